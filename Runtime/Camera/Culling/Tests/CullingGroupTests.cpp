/*
 * Drives culling groups through a fixed camera and checks the state byte of each sphere, the
 * events sent, the registry slots and the deferred destruction. A state has the visibility in bit
 * 7 and the distance band in the low bits, so 0x81 is visible in band 1. The fixture replaces the
 * event sender and the log handler with recorders that append to static lists, which the tests
 * read after each cull. Most groups come from Make, which registers them and leaves their deletion
 * to TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// One entry per invocation of the sender, so an invocation without changes still shows up as an
// entry with an empty list.
struct SentEvents
{
    CullingGroup* group;
    std::vector<SphereStateChange> changes;
};

// The sender is a plain function without a context argument, so what it records has to live in
// static storage; it outlasts a test, which is why SetUp clears it.
std::vector<SentEvents>& Sent()
{
    static std::vector<SentEvents> sent;
    return sent;
}

std::vector<std::string>& Logged()
{
    static std::vector<std::string> logged;
    return logged;
}

void Record(CullingGroup& group, const SphereStateChange* changes, int32_t count)
{
    // The changes are copied, so the checks don't depend on how long the caller's array lives.
    Sent().push_back(SentEvents{&group, std::vector<SphereStateChange>(changes, changes + count)});
}

void Capture(const char* message, const char*, LogType, bool)
{
    Logged().push_back(message);
}

constexpr int32_t kCamera = 1234;

// Owns the groups and the sphere arrays they point to, and gives each test a fresh registry.
class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateCullingGroupRegistry();
        SetCullingGroupEventSender(&Record);
        Sent().clear();
        Logged().clear();
        RegisterLogHandler(&Capture);
        // A camera at the origin looking down -z, near 0.5, far 100.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.5f, 100.0f);
        // The planes must be extracted before PrepareOptimizedPlanes, which derives the second
        // plane set from them. At depth 10 the 60 degree view reaches about 5.8 units to each
        // side, so the spheres placed on the axis are well inside.
        ExtractProjectionPlanes(projection, params.cullingPlanes);
        params.cullingPlaneCount = 6;
        PrepareOptimizedPlanes(params.cullingPlanes, 6, params.cullingPlanesSoA);
    }
    void TearDown() override
    {
        UnregisterLogHandler(&Capture);
        // Deleting a group also takes it out of the registry, so this has to come before the
        // registry is destroyed.
        for (CullingGroup* group : made)
            delete group;
        SetCullingGroupEventSender(nullptr);
        DestroyCullingGroupRegistry();
    }

    // Registers a new group over its own copy of sphereSet. The reference stays valid as more
    // groups are made, since each group is a separate heap object.
    CullingGroup& Make(const std::vector<Sphere>& sphereSet, int32_t target = kCamera)
    {
        spheres.push_back(sphereSet);
        auto* group = new CullingGroup();
        made.push_back(group);
        group->SetBoundingSpheres(spheres.back().data(), static_cast<int32_t>(spheres.back().size()));
        group->SetTargetCamera(target);
        GetCullingGroupRegistry()->Add(*group);
        return *group;
    }

    void Cull(int32_t camera = kCamera) { CullCullingGroups(*GetCullingGroupRegistry(), params, camera, JobFence()); }

    SceneCullingParameters params;
    std::vector<CullingGroup*> made;
    // Groups read these arrays directly, so a test can move a sphere between culls by editing
    // them. List nodes stay in place when further sets are added.
    std::list<std::vector<Sphere>> spheres;
};

TEST_F(CullingGroupTest, VisibilityWithoutBandsAndTheTwoInvocations)
{
    CullingGroup& group = Make({Sphere(Vector3f(0, 0, -10), 1), Sphere(Vector3f(0, 0, 10), 1)});
    Cull();
    EXPECT_EQ(0x80, group.GetCurrentStates()[0]);
    EXPECT_EQ(0x00, group.GetCurrentStates()[1]);
    // First the newly visible sphere, then (empty) the others: two invocations.
    ASSERT_EQ(2u, Sent().size());
    ASSERT_EQ(1u, Sent()[0].changes.size());
    EXPECT_EQ(0, Sent()[0].changes[0].index);
    EXPECT_EQ(0x00, Sent()[0].changes[0].previousState);
    EXPECT_EQ(0x80, Sent()[0].changes[0].newState);
    EXPECT_TRUE(Sent()[1].changes.empty());

    // One becomes visible and one invisible in the same cull.
    spheres.back()[0].center = Vector3f(0, 0, 10);
    // The spheres swap sides: index 1 goes from 0x00 to 0x80 and lands in the first invocation,
    // index 0 goes from 0x80 to 0x00 and lands in the second.
    spheres.back()[1].center = Vector3f(0, 0, -10);
    Sent().clear();
    Cull();
    ASSERT_EQ(2u, Sent().size());
    ASSERT_EQ(1u, Sent()[0].changes.size());
    EXPECT_EQ(1, Sent()[0].changes[0].index);
    ASSERT_EQ(1u, Sent()[1].changes.size());
    EXPECT_EQ(0, Sent()[1].changes[0].index);
    EXPECT_EQ(0x80, Sent()[1].changes[0].previousState);
    EXPECT_EQ(0x00, Sent()[1].changes[0].newState);
}

TEST_F(CullingGroupTest, DistanceBandsAtThresholds)
{
    // v = |centre - reference|^2 - radius^2; thresholds 25 and 100.
    CullingGroup& group = Make({Sphere(Vector3f(0, 0, -3), 0),  // v 9: band 0
                                Sphere(Vector3f(0, 0, -5), 0),  // v 25: at the threshold, stays in band 0
                                Sphere(Vector3f(0, 0, -6), 0),  // v 36: band 1
                                Sphere(Vector3f(0, 0, -12), 2), // v 140: band 2
                                Sphere(Vector3f(0, 0, 8), 0)}); // v 64, behind the camera: band 1
    // Thresholds are compared with squared distances, so 25 and 100 stand for 5 and 10 units. The
    // fourth sphere gives 12 * 12 - 2 * 2 = 140, past both, hence band 2.
    const float thresholds[] = {25.0f, 100.0f};
    group.SetDistanceThresholds(thresholds, 2);
    EXPECT_EQ(3u, group.GetCullingMode());
    Cull();
    const uint8_t* states = group.GetCurrentStates();
    EXPECT_EQ(0x80, states[0]);
    EXPECT_EQ(0x80, states[1]);
    EXPECT_EQ(0x81, states[2]);
    EXPECT_EQ(0x82, states[3]);
    EXPECT_EQ(0x01, states[4]);

    // Not kept beyond the last band: band 2 is reported invisible inside the frustum.
    group.SetKeepBeyondLastBand(false);
    Cull();
    // Only the visibility bit is lost: the band is still 2. The sphere in band 1 keeps its 0x81.
    EXPECT_EQ(0x02, group.GetCurrentStates()[3]);
    EXPECT_EQ(0x81, group.GetCurrentStates()[2]);
}

TEST_F(CullingGroupTest, AnotherCameraClearsVisibilityKeepsBandsAndSendsNothing)
{
    // The squared distance less the squared radius is 100 - 1 = 99, above the single threshold of
    // 50, so the sphere is in band 1.
    CullingGroup& group = Make({Sphere(Vector3f(0, 0, -10), 1)});
    const float threshold = 50.0f;
    group.SetDistanceThresholds(&threshold, 1);
    Cull();
    EXPECT_EQ(0x81, group.GetCurrentStates()[0]);
    Sent().clear();
    Cull(kCamera + 1);
    EXPECT_EQ(0x01, group.GetCurrentStates()[0]) << "the band stays, the visibility bit goes";
    EXPECT_TRUE(Sent().empty());
    // The target camera's next cull reports against what it last reported.
    Cull();
    // Both invocations still happen, but 0x81 equals the state last reported, so the first one is
    // empty. A comparison with the 0x01 left by the other camera would have listed the sphere as
    // newly visible.
    EXPECT_EQ(2u, Sent().size());
    EXPECT_TRUE(Sent()[0].changes.empty());
}

TEST_F(CullingGroupTest, NoGroupsOrNoSpheresSendNothing)
{
    Cull();
    EXPECT_TRUE(Sent().empty());
    Make({}, kCamera + 1);
    Cull();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CullingGroupTest, RegistryRemovalSwapsTheLastGroupIn)
{
    CullingGroup& a = Make({});
    CullingGroup& b = Make({});
    CullingGroup& c = Make({});
    CullingGroupRegistry& registry = *GetCullingGroupRegistry();
    // Removing the last group leaves the others alone.
    registry.Remove(c);
    EXPECT_EQ(-1, c.GetRegistryIndex());
    EXPECT_EQ(0, a.GetRegistryIndex());
    EXPECT_EQ(1, b.GetRegistryIndex());
    // Adding appends, so c returns to slot 2 and is again the last group when a is removed.
    registry.Add(c);
    // Removing the first moves the last into slot 0.
    registry.Remove(a);
    EXPECT_EQ(-1, a.GetRegistryIndex());
    EXPECT_EQ(0, c.GetRegistryIndex());
    EXPECT_EQ(1, b.GetRegistryIndex());
    ASSERT_EQ(2u, registry.groups.size());
    EXPECT_EQ(&c, registry.groups[0]);
    EXPECT_EQ(&b, registry.groups[1]);
    // Destruction unregisters.
    made.erase(std::find(made.begin(), made.end(), &b));
    delete &b;
    ASSERT_EQ(1u, registry.groups.size());
    EXPECT_EQ(&c, registry.groups[0]);
}

TEST_F(CullingGroupTest, JobsOverManyGroupsMatchThePlainTest)
{
    CreateJobSystem("Talvo Job System", "Worker Thread", 6);
    XorshiftRandom random;
    // A fixed seed gives the same spheres on every run, so a failing index can be reproduced.
    random.SetSeed(5);
    std::vector<CullingGroup*> groups;
    // Small and large groups, cut across jobs.
    for (int32_t size : {3, 700, 1, 0, 2500, 40, 260})
    {
        std::vector<Sphere> set;
        for (int32_t i = 0; i < size; ++i)
        {
            set.push_back(Sphere(Vector3f(random.GetFloat() * 200 - 100, random.GetFloat() * 200 - 100,
                                          random.GetFloat() * 200 - 150),
                                 random.GetFloat() * 4));
        }
        groups.push_back(&Make(set));
    }
    Cull();
    // The job system goes down before the checks, because a failing ASSERT leaves the test at once
    // and would skip this call.
    DestroyJobSystem();
    for (CullingGroup* group : groups)
    {
        for (int32_t i = 0; i < group->GetSphereCount(); ++i)
        {
            const Sphere& sphere = group->GetBoundingSpheres()[i];
            bool inside = true;
            // The reference test: a sphere counts as visible unless it lies wholly behind one of
            // the six planes, so touching a plane is enough.
            for (int p = 0; p < 6; ++p)
                inside = inside && params.cullingPlanes[p].GetDistanceToPoint(sphere.center) >= -sphere.radius;
            ASSERT_EQ(inside ? 0x80 : 0x00, group->GetCurrentStates()[i]) << i;
        }
    }
}

// The managed group keeps the native address in its first field.
struct FakeManagedGroup
{
    // Set and Get use the same slot at byte 16, which lets a test see that the binding has cleared
    // the address. They go through memcpy because the storage is a byte array.
    alignas(8) unsigned char bytes[32] = {};
    void Set(CullingGroup* group) { std::memcpy(bytes + 16, &group, sizeof(group)); }
    CullingGroup* Get() const
    {
        CullingGroup* group = nullptr;
        std::memcpy(&group, bytes + 16, sizeof(group));
        return group;
    }
    ScriptingObjectRef Ref() { return reinterpret_cast<ScriptingObjectRef>(bytes); }
};

TEST_F(CullingGroupTest, FinalizerFailureDuringACullDestroysAfterIt)
{
    static std::vector<Sphere> s_Spheres = {Sphere(Vector3f(0, 0, -10), 1)};
    // Not created through Make: the bindings destroy this group, so it must not be in the list
    // that TearDown deletes.
    CullingGroup* group = TALVO_NEW(CullingGroup, kMemCulling)();
    group->SetBoundingSpheres(s_Spheres.data(), 1);
    group->SetTargetCamera(kCamera);
    GetCullingGroupRegistry()->Add(*group);
    FakeManagedGroup managed;
    managed.Set(group);
    {
        // The inner block marks a cull as running; leaving it ends the cull and triggers the
        // postponed destruction checked below.
        CullingGroupCullScope cull;
        CullingGroup_CUSTOM_FinalizerFailure(managed.Ref());
        ASSERT_EQ(1u, Logged().size());
        EXPECT_EQ(std::string(kCullingGroupNotDisposedError), Logged()[0]);
        EXPECT_EQ(nullptr, managed.Get()) << "the managed side lets go at once";
        // Still alive and registered while the cull runs; it reports nothing.
        ASSERT_EQ(1u, GetCullingGroupRegistry()->groups.size());
        Cull();
        // The states are still computed for a group waiting to be destroyed; only its events are
        // held back.
        EXPECT_EQ(0x80, group->GetCurrentStates()[0]);
        EXPECT_TRUE(Sent().empty());
    }
    EXPECT_TRUE(GetCullingGroupRegistry()->groups.empty()) << "destroyed once the cull is over";
    EXPECT_FALSE(IsCullingGroupCullRunning());

    // Outside a cull Dispose destroys at once, silently; a second call finds nothing.
    CullingGroup* second = TALVO_NEW(CullingGroup, kMemCulling)();
    GetCullingGroupRegistry()->Add(*second);
    managed.Set(second);
    CullingGroup_CUSTOM_Dispose(managed.Ref());
    EXPECT_TRUE(GetCullingGroupRegistry()->groups.empty());
    EXPECT_EQ(nullptr, managed.Get());
    CullingGroup_CUSTOM_Dispose(managed.Ref());
    // The count is still the one error from the finalizer, so neither Dispose call logged
    // anything.
    EXPECT_EQ(1u, Logged().size());
}
} // namespace
