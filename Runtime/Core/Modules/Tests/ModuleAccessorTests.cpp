/*
 * Exercises the module slots, the colour-space lookup, the segment bounds helpers and the
 * advertising identifier service, with small fakes standing in for real modules. The code under
 * test takes plain function pointers, so the fakes read their answers from the g_ variables, which
 * a test sets before each call. Slots and the colour-space source are process-wide, so the tests
 * that fill them put null back at the end. The identifier tests each get a fresh service from the
 * fixture and compare one shared log, which shows who was told, in what order and with which
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/AdvertisingIdService.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
class FakePhysics : public IPhysics
{
};
class FakeAudio : public IAudio
{
};

TEST(ModuleInterfaces, SlotsHoldWhatModulesRegister)
{
    // These null checks hold only while nothing else in the test process has left a module
    // registered.
    EXPECT_EQ(GetIPhysics(), nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
    EXPECT_EQ(GetITextRendering(), nullptr);
    FakePhysics physics;
    FakeAudio audio;
    SetIPhysics(&physics);
    SetIAudio(&audio);
    EXPECT_EQ(GetIPhysics(), &physics);
    EXPECT_EQ(GetIAudio(), &audio);
    // Both fakes are locals, so the slots must be emptied before they go out of scope; otherwise
    // later getters would return dangling pointers.
    SetIPhysics(nullptr);
    SetIAudio(nullptr);

    EXPECT_EQ(GetITerrainManager(), nullptr);
    EXPECT_EQ(GetIOcclusionCulling(), nullptr);
    EXPECT_EQ(GetIVRDevice(), nullptr);
    EXPECT_EQ(GetIOptionalPlayerHooks(), nullptr);
    EXPECT_EQ(GetIOptionalFrameHooks(), nullptr);
    // With no VR device registered, the value comes back unchanged.
    EXPECT_EQ(AdjustForVRDevice(7), 7);
}

bool g_SettingsLoaded = false;
bool SettingsLoaded()
{
    return g_SettingsLoaded;
}
int32_t LinearColorSpace()
{
    return 1;
}
bool g_SRGB = true;
bool SupportsSRGB()
{
    return g_SRGB;
}

TEST(ModuleInterfaces, ActiveColorSpace)
{
    // The cached value outlives a single test, so it is cleared before the first expectation.
    ResetCachedActiveColorSpace();
    EXPECT_EQ(GetActiveColorSpace(), -1); // no settings source at all
    const ActiveColorSpaceSource source = {&SettingsLoaded, &LinearColorSpace, &SupportsSRGB};
    SetActiveColorSpaceSource(&source);
    // An installed source whose settings are not loaded still answers -1, and the cache stays
    // unset.
    g_SettingsLoaded = false;
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(GetCachedActiveColorSpace(), -1);
    g_SettingsLoaded = true;
    EXPECT_EQ(GetActiveColorSpace(), 1);
    EXPECT_EQ(GetCachedActiveColorSpace(), 1);
    // The source still asks for 1, but without sRGB support the answer falls back to 0.
    g_SRGB = false;
    EXPECT_EQ(GetActiveColorSpace(), 0);
    g_SettingsLoaded = false;
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(GetCachedActiveColorSpace(), 0); // the cache keeps the last computed value
    // The source is a local of this test, so it is uninstalled before it goes out of scope.
    SetActiveColorSpaceSource(nullptr);
    ResetCachedActiveColorSpace();
}

TEST(ModuleInterfaces, SegmentBounds)
{
    // Neither end is the smaller one on every axis: x falls from 1 to -1, y rises from 2 to 5 and
    // z falls from 3 to 0. The bounds must therefore be taken per axis.
    const RaycastSegment segments[] = {{0, Vector3f(1, 2, 3), Vector3f(-1, 5, 0), 0}};
    Vector3f minimum, maximum;
    ComputeSegmentsBounds(segments, 1, minimum, maximum);
    EXPECT_EQ(minimum, Vector3f(-1, 2, 0));
    EXPECT_EQ(maximum, Vector3f(1, 5, 3));
    // No segments give an inverted box, from plus infinity to minus infinity.
    ComputeSegmentsBounds(segments, 0, minimum, maximum);
    EXPECT_TRUE(std::isinf(minimum.x) && minimum.x > 0);
    EXPECT_TRUE(std::isinf(maximum.z) && maximum.z < 0);

    // Segment box: centre (1, 0, 0), extent (1, 0, 0).
    const RaycastSegment segment = {0, Vector3f(0, 0, 0), Vector3f(2, 0, 0), 0};
    // The segment box ends at x = 2. This box spans x 2 to 4, so a shared face counts as overlap;
    // the next one starts at 2.5, and the third misses on y, spanning 2 to 4 against 0.
    const SegmentBoundsBox touching = {Vector3f(3, 0, 0), Vector3f(1, 1, 1)};
    const SegmentBoundsBox apart = {Vector3f(3.5f, 0, 0), Vector3f(1, 1, 1)};
    const SegmentBoundsBox aside = {Vector3f(1, 3, 0), Vector3f(1, 1, 1)};
    EXPECT_TRUE(SegmentBoundsOverlapAny(segment, &touching, 1));
    EXPECT_FALSE(SegmentBoundsOverlapAny(segment, &apart, 1));
    const SegmentBoundsBox boxes[] = {apart, aside, touching};
    // A count of 2 stops before the touching box, and a count of 3 reaches it.
    EXPECT_FALSE(SegmentBoundsOverlapAny(segment, boxes, 2));
    EXPECT_TRUE(SegmentBoundsOverlapAny(segment, boxes, 3));
    EXPECT_FALSE(SegmentBoundsOverlapAny(segment, boxes, 0));
}

// Logs each answer as "name:identifier:on or off:error". Both strings are appended to a
// std::string, so neither may be null.
struct RecordingListener : IAdsIdListener
{
    std::vector<std::string>* log = nullptr;
    std::string name;
    AdvertisingIdService* service = nullptr;
    int askAgain = 0;

    void AdvertisingIdentifierReceived(const char* identifier, bool tracking, const char* error) override
    {
        log->push_back(name + ":" + identifier + ":" + (tracking ? "on" : "off") + ":" + error);
        // The count drops before the request because a held value is answered inside that call,
        // re-entering this method; lowering it afterwards would recurse without end.
        if (askAgain > 0)
        {
            --askAgain;
            service->RequestAdvertisingIdentifier(this);
        }
    }
};

double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

int g_Fetches = 0;
bool g_FetchAnswersNow = true;
// Stores "id-1" in either mode; the return value says whether the answer is ready. With false, the
// listeners stay waiting until FetchCompleted.
bool CountingFetcher(AdvertisingIdService& service)
{
    ++g_Fetches;
    service.SetIdentifier("id-1", true);
    return g_FetchAnswersNow;
}

class AdvertisingIdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The globals keep their values between tests, so every one the fetcher or clock reads is
        // reset here.
        g_Now = 10.0;
        g_Fetches = 0;
        g_FetchAnswersNow = true;
        service.SetClock(&FakeClock);
    }
    // The returned listener points at the fixture's log and service, which outlive the listeners
    // local to a test body.
    RecordingListener Make(const char* name)
    {
        RecordingListener l;
        l.log = &log;
        l.name = name;
        l.service = &service;
        return l;
    }

    AdvertisingIdService service;
    std::vector<std::string> log;
};

TEST_F(AdvertisingIdTest, DefaultIsAllZerosWithTrackingOff)
{
    RecordingListener a = Make("a"), b = Make("b");
    // No fetcher is installed here, so the default value is delivered within the request itself.
    EXPECT_TRUE(service.RequestAdvertisingIdentifier(&a));
    EXPECT_TRUE(service.RequestAdvertisingIdentifier(&b));
    EXPECT_EQ(log, (std::vector<std::string>{"a:00000000-0000-0000-0000-000000000000:off:",
                                             "b:00000000-0000-0000-0000-000000000000:off:"}));
    EXPECT_EQ(service.GetWaitingListenerCount(), 0u);
    EXPECT_EQ(&GetAdvertisingIdService(), &GetAdvertisingIdService());
}

TEST_F(AdvertisingIdTest, HeldValueIsReusedForTwoMinutes)
{
    service.SetFetcher(&CountingFetcher);
    RecordingListener a = Make("a");
    service.RequestAdvertisingIdentifier(&a);
    // The fetch happened at 10, so 130 is exactly 120 seconds later and still reuses the value;
    // 130.5 is past the limit and fetches again.
    g_Now += 120.0;
    service.RequestAdvertisingIdentifier(&a);
    EXPECT_EQ(g_Fetches, 1);
    g_Now += 0.5;
    service.RequestAdvertisingIdentifier(&a);
    EXPECT_EQ(g_Fetches, 2);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(AdvertisingIdTest, PendingFetchTellsEveryWaitingListenerOnceInOrder)
{
    service.SetFetcher(&CountingFetcher);
    g_FetchAnswersNow = false;
    RecordingListener a = Make("a"), b = Make("b"), gone = Make("gone");
    service.RequestAdvertisingIdentifier(&a);
    service.RequestAdvertisingIdentifier(&gone);
    service.RequestAdvertisingIdentifier(&b);
    // Cancelling the middle listener must leave the order of the other two unchanged.
    service.CancelRequest(&gone);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(service.GetWaitingListenerCount(), 2u);

    service.FetchCompleted("id-2", false, "");
    EXPECT_EQ(log, (std::vector<std::string>{"a:id-2:off:", "b:id-2:off:"}));
    EXPECT_EQ(service.GetWaitingListenerCount(), 0u);
}

TEST_F(AdvertisingIdTest, ListenerAskingAgainFromItsCallbackIsKept)
{
    service.SetFetcher(&CountingFetcher);
    g_FetchAnswersNow = false;
    RecordingListener a = Make("a"), b = Make("b");
    a.askAgain = 1;
    service.RequestAdvertisingIdentifier(&a);
    service.RequestAdvertisingIdentifier(&b);
    // A failed fetch is not held, so the listener's retry starts a new, pending fetch.
    service.FetchCompleted("", false, "timed out");
    EXPECT_EQ(log, (std::vector<std::string>{"a::off:timed out", "b::off:timed out"}));
    // The request made inside the callback waits for the next value instead of being lost
    // when the told listeners are dropped.
    ASSERT_EQ(service.GetWaitingListenerCount(), 1u);
    service.FetchCompleted("id-3", true, "");
    EXPECT_EQ(log.back(), "a:id-3:on:");
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(service.GetWaitingListenerCount(), 0u);

    // With a held value the repeated request is answered at once, inside the first answer,
    // and the other waiting listener is still told once.
    a.askAgain = 1;
    log.clear();
    g_FetchAnswersNow = false;
    service.RequestAdvertisingIdentifier(&a);
    // The clock has not moved since "id-3" arrived, so no fetch is needed. The nested request,
    // made as askAgain goes from 1 to 0, writes the second line.
    EXPECT_EQ(log, (std::vector<std::string>{"a:id-3:on:", "a:id-3:on:"}));
    EXPECT_EQ(service.GetWaitingListenerCount(), 0u);
}
} // namespace
