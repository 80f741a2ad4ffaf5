/*
 * Drives a TimeManager by hand through a fake platform clock and checks game time, fixed steps,
 * real time, serialized settings and the clock that delayed calls use. The fixture builds a fresh
 * object model for each test and puts one manager in its slot. Frame moves the fake clock and then
 * updates the manager; RunFixedSteps afterwards drains the fixed steps that frame made due, in the
 * order a player loop would use. Tests that change settings do so before StartRunning, because
 * ResetTime clears the clocks but keeps the settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Time/TimeBindings.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

namespace
{
// The fake platform clock every test drives by hand.
double gNow = 0.0;

double FakeClock()
{
    return gNow;
}

// Handed to RegisterClassCallbacks in SetUp, so both classes are known by the time Make creates
// objects by class ID.
void RegisterClasses()
{
    RegisterClass<TimeManager>();
    RegisterClass<DelayedCallManager>();
}

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A start of 100 rather than 0 means the small times expected below hold only if the
        // manager subtracts the reading it stored in ResetTime.
        gNow = 100.0;
        // Must come before Make: the TimeManager constructor calls ResetTime, which reads the
        // clock at once.
        SetTimeManagerClock(&FakeClock);
        InitializeObjectModel();
        RegisterClassCallbacks(TimeManager::kClassID, &RegisterClasses, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        time = Make<TimeManager>();
        SetGameManager(kTimeManagerManagerSlot, time);
    }

    void TearDown() override
    {
        // Both slots are emptied before the objects are destroyed, so no lookup through a slot can
        // reach a dead manager.
        SetGameManager(kTimeManagerManagerSlot, nullptr);
        SetGameManager(kDelayedCallManagerSlot, nullptr);
        for (Object* object : made)
            DestroyObject(object);
        // The TimeManager constructor installed its own delayed-call clock globally; this undoes
        // it, and the next line wipes any time a test set on the manual clock.
        SetDelayedCallClock(nullptr);
        GetDefaultDelayedCallClock() = ManualDelayedCallClock();
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        SetTimeManagerClock(nullptr);
    }

    // Every object made here is recorded and destroyed in TearDown, so tests must not destroy one
    // themselves. The cast relies on kClassID naming exactly the class T.
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(object);
        return object;
    }

    // One frame: the platform clock moves on by `gap`, then the manager advances.
    void Frame(double gap)
    {
        gNow += gap;
        time->Update();
    }

    // Reset with "playing", then the two frames after which time follows the real gaps
    // (the first only counts, the second advances by the resume step).
    void StartRunning()
    {
        // Afterwards the frame count is 2, unscaled time is 0.5 and game time is 0.02 times the
        // scale. No fixed step has run yet, so the first one is still owed at fixed time 0.
        time->ResetTime(true);
        Frame(0.25);
        Frame(0.25);
    }

    // The player loop's fixed-step loop: the fixed times each step ran at.
    std::vector<double> RunFixedSteps()
    {
        std::vector<double> steps;
        while (time->StepFixedTime())
        {
            EXPECT_TRUE(time->IsUsingFixedTimeStep());
            steps.push_back(time->GetCurTime());
            // The cap ends a runaway loop. Leaving this way keeps the fixed values active, so the
            // check after the loop fails instead of the test hanging.
            if (steps.size() > 100000)
                break;
        }
        EXPECT_FALSE(time->IsUsingFixedTimeStep());
        return steps;
    }

    TimeManager* time = nullptr;
    std::vector<Object*> made;
};

TEST_F(TimeManagerTest, ResetStartsFromZeroAndTheFirstFrameOnlyCounts)
{
    EXPECT_EQ(TimeManager::kClassID, 5);
    EXPECT_EQ(time, GetTimeManagerPtr());
    EXPECT_EQ(-1, time->GetFrameRateTarget());

    time->ResetTime(true);
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_EQ(50.0f, time->GetInvDeltaTime());
    // Update counts the frame and takes the real time before its early return for a first frame,
    // so these values change while game time stays at 0.
    Frame(0.5);
    EXPECT_EQ(0.0, time->GetCurTime());
    EXPECT_EQ(1, time->GetFrameCount());
    EXPECT_EQ(1, time->GetRenderFrameCount());
    EXPECT_DOUBLE_EQ(0.5, time->GetUnscaledTime());
    EXPECT_DOUBLE_EQ(0.5, time->GetUnscaledDeltaTime());

    // The second frame moves by the resume step, whatever the real gap.
    Frame(3.0);
    // Widened from float just as Update does it, so the comparison can be exact; the double 0.02
    // is a slightly different number.
    const double resumeStep = static_cast<double>(0.02f);
    EXPECT_EQ(resumeStep, time->GetCurTime());
    EXPECT_FLOAT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_FLOAT_EQ(0.02f, time->GetSmoothDeltaTime());
    EXPECT_DOUBLE_EQ(3.5, time->GetUnscaledTime());
    EXPECT_DOUBLE_EQ(3.0, time->GetUnscaledDeltaTime());

    // From the third on the real gaps count.
    Frame(0.125);
    // The resume frame re-based the offset between real and game time, so the 3 second gap is not
    // made up here and only the new 0.125 counts.
    EXPECT_NEAR(resumeStep + 0.125, time->GetCurTime(), 1e-12);
    EXPECT_EQ(resumeStep, time->GetLastTime());
    EXPECT_FLOAT_EQ(0.125f, time->GetDeltaTime());
    EXPECT_FLOAT_EQ(8.0f, time->GetInvDeltaTime());

    // Not playing: the deltas start at 0 (and so does the inverse).
    time->ResetTime(false);
    EXPECT_EQ(0.0f, time->GetDeltaTime());
    EXPECT_EQ(0.0f, time->GetInvDeltaTime());
    EXPECT_EQ(0, time->GetFrameCount());
    EXPECT_EQ(0.0, time->GetUnscaledTime());
}

TEST_F(TimeManagerTest, FrameAdvanceFollowsScaleAndClamps)
{
    struct Case
    {
        const char* name;
        float timeScale;
        float maximumTimestep;
        double gap;
        // How far game time should move in the frame under test, not its absolute value.
        double expected;
    };
    const float third = TimeManager::kDefaultMaximumTimestep;
    // The real gap is compared with the maximum first and the scale is applied afterwards. At
    // scale 2 a 5 s stall therefore gives 0.33333334 * 2, about 0.667 s, not 0.333.
    const Case cases[] = {
        {"stall of 5 s is clamped", 1.0f, third, 5.0, static_cast<double>(0.33333334f)},
        {"clamp is scaled", 2.0f, third, 5.0, static_cast<double>(third * 2.0f)},
        {"clamp follows the setting", 1.0f, 0.1f, 0.5, static_cast<double>(0.1f)},
        {"ordinary frame", 1.0f, third, 0.0625, 0.0625},
        {"half speed", 0.5f, third, 0.25, static_cast<double>(0.5f * 0.25f)},
        {"no gap still moves on", 1.0f, third, 0.0, static_cast<double>(0.00001f)},
        {"scale 0 stands still", 0.0f, third, 0.25, 0.0},
        {"scale 0 after a stall", 0.0f, third, 5.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(time->SetTimeScale(c.timeScale));
        ASSERT_TRUE(time->SetMaximumDeltaTime(c.maximumTimestep));
        StartRunning();
        const double before = time->GetCurTime();
        Frame(c.gap);
        EXPECT_NEAR(c.expected, time->GetCurTime() - before, 1e-9);
        EXPECT_FLOAT_EQ(static_cast<float>(c.expected), time->GetDeltaTime());
        const float delta = time->GetDeltaTime();
        // Deltas up to 0.00001 report an inverse of 1 instead of dividing. This covers both scale
        // 0 and the row without a gap, where 1 / delta would be about 100000.
        EXPECT_EQ(delta > 0.00001f ? 1.0f / delta : 1.0f, time->GetInvDeltaTime());
    }
}

TEST_F(TimeManagerTest, AtScaleOneGameTimeIsRealTimeMinusAFixedOffset)
{
    StartRunning();
    // The same subtraction that Update made for its own offset on the last frame, so both start
    // from an identical value.
    const double offset = gNow - time->GetCurTime();
    // Gaps that do not add up exactly in binary.
    const double gaps[] = {1.0 / 60.0, 1.0 / 30.0, 0.1, 0.017, 1.0 / 3.0 - 0.01};
    // All five gaps lie between the 0.00001 minimum and the default maximum of about 0.333, so
    // each frame takes the branch that subtracts the offset from the clock. Adding up deltas
    // instead would let rounding errors grow and break the exact comparison.
    for (int i = 0; i < 5000; ++i)
    {
        Frame(gaps[i % 5]);
        ASSERT_EQ(gNow - offset, time->GetCurTime()) << "frame " << i;
    }
}

TEST_F(TimeManagerTest, SmoothedDeltaWeighsRecentFrames)
{
    StartRunning();
    // The weight restarted after the resume frame: the first smoothed value is the delta.
    Frame(0.25);
    EXPECT_FLOAT_EQ(0.25f, time->GetSmoothDeltaTime());
    float weight = 0.2f;
    float smoothed = 0.25f;
    for (double gap : {0.125, 0.0625, 0.25})
    {
        Frame(gap);
        // Mirrors the formula in Update. For the first gap the weight becomes 0.2 * 0.8 + 0.2 =
        // 0.36 and k = 0.2 / 0.36, about 0.556, so the smoothed value goes from 0.25 to about
        // 0.181.
        weight = weight * 0.8f + 0.2f;
        const float k = 0.2f / weight;
        smoothed = (1.0f - k) * smoothed + k * static_cast<float>(gap);
        EXPECT_FLOAT_EQ(smoothed, time->GetSmoothDeltaTime());
    }
}

TEST_F(TimeManagerTest, FixedStepsFillTheFrame)
{
    time->ResetTime(true);
    // The first fixed step after a reset runs at fixed time 0 without advancing it.
    Frame(0.25);
    // Frame time is still 0, so no step is due by the clock; the first-step flag grants one
    // anyway, and the next call returns false.
    EXPECT_EQ(std::vector<double>{0.0}, RunFixedSteps());
    Frame(0.25); // frame time 0.02: one step due
    std::vector<double> steps = RunFixedSteps();
    ASSERT_EQ(1u, steps.size());
    EXPECT_DOUBLE_EQ(static_cast<double>(0.02f), steps[0]);

    // Every later frame runs as many steps as fit between fixed time and frame time.
    for (double gap : {0.05, 0.005, 0.005, 0.1, 0.3})
    {
        Frame(gap);
        const double fixedBefore = time->GetFixedTime();
        steps = RunFixedSteps();
        const double fixedDelta = static_cast<double>(time->GetFixedDeltaTime());
        // The part of a frame too short for a step carries over. The 0.05 gap gives (0.07 - 0.02)
        // / 0.02 = 2.5, so two steps; the next gap leaves (0.075 - 0.06) / 0.02 = 0.75, so none.
        // The 1e-9 keeps a quotient just under a whole number from losing a step.
        EXPECT_EQ(static_cast<size_t>((time->GetFrameTime() - fixedBefore) / fixedDelta + 1e-9), steps.size());
        EXPECT_LE(time->GetFixedTime(), time->GetFrameTime());
        EXPECT_LT(time->GetFrameTime(), time->GetFixedTime() + fixedDelta);
        // Back to the frame values once no step is due.
        EXPECT_EQ(time->GetFrameTime(), time->GetCurTime());
        EXPECT_EQ(time->GetFrameDeltaBlock().delta, time->GetDeltaTime());
    }
}

TEST_F(TimeManagerTest, InsideAFixedStepTheFixedValuesAreActive)
{
    // 0.0625 is 1/16, exact in binary, so the delta and its inverse of 16 can be compared without
    // tolerance.
    ASSERT_TRUE(time->SetFixedDeltaTime(0.0625f));
    StartRunning();
    Frame(0.2);
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_TRUE(time->IsUsingFixedTimeStep());
    EXPECT_EQ(0.0625f, time->GetDeltaTime());
    EXPECT_EQ(0.0625f, time->GetSmoothDeltaTime());
    EXPECT_EQ(16.0f, time->GetInvDeltaTime());
    EXPECT_EQ(time->GetFixedTime(), time->GetCurTime());
    EXPECT_EQ(time->GetLastFixedTime(), time->GetLastTime());
    // The loop has to run until StepFixedTime returns false, because that last call is what makes
    // the frame values active again.
    while (time->StepFixedTime())
    {
    }
    EXPECT_EQ(time->GetFrameTime(), time->GetCurTime());
    EXPECT_EQ(time->GetLastFrameTime(), time->GetLastTime());
    EXPECT_EQ(time->GetFrameDeltaBlock().delta, time->GetDeltaTime());
}

TEST_F(TimeManagerTest, AStalledFrameRunsABoundedNumberOfSteps)
{
    StartRunning();
    // Brings fixed time level with the frame time of 0.02, so the count after the stall is just
    // 0.33333334 / 0.02 = 16.67, cut to 16.
    RunFixedSteps();
    Frame(5.0);
    // 0.33333334 s of game time at 0.02 s a step.
    EXPECT_EQ(16u, RunFixedSteps().size());
    // Even at the largest time scale a stall stays bounded.
    ASSERT_TRUE(time->SetTimeScale(TimeManager::kMaximumTimeScale));
    Frame(3600.0);
    // 33.333334 s of game time: 1666 or 1667 steps depending on where the last one fell.
    const size_t steps = RunFixedSteps().size();
    EXPECT_GE(steps, 1666u);
    EXPECT_LE(steps, 1667u);
}

TEST_F(TimeManagerTest, TimeScaleZeroRunsNoFixedStepAfterTheFirst)
{
    ASSERT_TRUE(time->SetTimeScale(0.0f));
    time->ResetTime(true);
    Frame(0.1);
    // This one step comes from the first-step flag and runs at fixed time 0; with frame time
    // frozen, no later step can come due.
    EXPECT_EQ(1u, RunFixedSteps().size());
    for (int i = 0; i < 20; ++i)
    {
        Frame(i % 2 == 0 ? 0.5 : 0.01);
        EXPECT_EQ(0.0, time->GetCurTime());
        EXPECT_EQ(0.0f, time->GetDeltaTime());
        EXPECT_EQ(1.0f, time->GetInvDeltaTime());
        EXPECT_TRUE(RunFixedSteps().empty());
    }
    // Real time goes on regardless.
    EXPECT_NEAR(0.1 + 10 * 0.51, time->GetUnscaledTime(), 1e-9);
    ASSERT_TRUE(time->SetTimeScale(1.0f));
    // Each frozen frame still re-based the offset to the current clock, so the 5.2 s spent at
    // scale 0 are not made up and only this gap counts.
    Frame(0.1);
    EXPECT_NEAR(0.1, time->GetCurTime(), 1e-9);
}

TEST_F(TimeManagerTest, TimeScaleRefusesWhatIsNotAScale)
{
    LogCapture log;
    ASSERT_TRUE(time->SetTimeScale(0.5f));
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), -0.5f, -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity(), 100.5f};
    for (float scale : refused)
    {
        // A refused value leaves the previous scale in place and logs one message, hence five
        // messages for five values.
        EXPECT_FALSE(time->SetTimeScale(scale)) << scale;
        EXPECT_EQ(0.5f, time->GetTimeScale());
    }
    EXPECT_EQ(5u, LogCapture::Messages().size());
    EXPECT_EQ("Time scale nan refused: it must be a number from 0 to 100", LogCapture::Messages()[0]);
    for (float scale : {0.0f, 100.0f, 1.0f})
        EXPECT_TRUE(time->SetTimeScale(scale));

    // NaN is the only value this setter refuses; other numbers, infinities included, are accepted
    // and clamped into range. The setter for the maximum instead refuses zero, negative and
    // non-finite values.
    EXPECT_FALSE(time->SetFixedDeltaTime(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(0.02f, time->GetFixedDeltaTime());
    EXPECT_FALSE(time->SetMaximumDeltaTime(0.0f));
    EXPECT_FALSE(time->SetMaximumDeltaTime(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(TimeManager::kDefaultMaximumTimestep, time->GetMaximumDeltaTime());
}

TEST_F(TimeManagerTest, PauseAndSceneActivationSkipTheGap)
{
    ASSERT_TRUE(time->SetTimeScale(0.5f));
    StartRunning();
    Frame(0.1);
    const double before = time->GetCurTime();
    time->SetPauseResumeFlag();
    // Ten seconds in the background count as one short frame.
    Frame(10.0);
    EXPECT_NEAR(static_cast<double>(0.5f * 0.02f), time->GetCurTime() - before, 1e-9);
    // The smoothing starts again from the next real frame.
    Frame(0.2);
    // At half speed the 0.2 s gap gives 0.1. The resume frame set the smoothing weight back to 0,
    // so k is 1 and the smoothed value equals the delta.
    EXPECT_FLOAT_EQ(0.1f, time->GetDeltaTime());
    EXPECT_FLOAT_EQ(0.1f, time->GetSmoothDeltaTime());

    // A scene activation: one frame stands still, one moves by the resume step, and the
    // time since the scene was loaded counts from the activation.
    const double activatedAt = time->GetFrameTime();
    time->NotifySceneActivated();
    EXPECT_EQ(0.0, time->GetTimeSinceSceneLoad());
    // The first-frame flag makes Update return before it touches game time or the offset. The
    // following frame then takes the resume branch, so 8 s of real time add only 0.01 s.
    Frame(4.0);
    EXPECT_EQ(activatedAt, time->GetCurTime());
    Frame(4.0);
    EXPECT_NEAR(static_cast<double>(0.5f * 0.02f), time->GetTimeSinceSceneLoad(), 1e-9);
    Frame(0.2);
    EXPECT_NEAR(static_cast<double>(0.5f * 0.02f) + 0.1, time->GetTimeSinceSceneLoad(), 1e-6);
}

TEST_F(TimeManagerTest, RealtimeSinceStartupIsLive)
{
    time->ResetTime(true);
    gNow += 1.5;
    EXPECT_DOUBLE_EQ(1.5, time->GetRealtimeSinceStartup());
    EXPECT_EQ(0.0, time->GetUnscaledTime()); // taken only at the start of a frame
    // As the first frame after a reset this leaves game time alone, but the real time is stored
    // before the early return.
    time->Update();
    EXPECT_DOUBLE_EQ(1.5, time->GetUnscaledTime());
}

TEST_F(TimeManagerTest, FrameCountersWrapInsteadOfOverflowing)
{
    StartRunning();
    // The two counters start one apart, so they wrap on different frames and show that each wraps
    // on its own.
    time->SetFrameCounts(std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::max());
    Frame(0.01);
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), time->GetFrameCount());
    EXPECT_EQ(0, time->GetRenderFrameCount());
    Frame(0.01);
    EXPECT_EQ(0, time->GetFrameCount());
    EXPECT_EQ(1, time->GetRenderFrameCount());
    // Negative counts are raised to 0.
    time->SetFrameCounts(-5, -1);
    EXPECT_EQ(0, time->GetFrameCount());
    EXPECT_EQ(0, time->GetRenderFrameCount());
}

TEST_F(TimeManagerTest, ScriptsReadTheActiveValues)
{
    StartRunning();
    Frame(0.125);
    gNow += 0.25; // live real time runs on between frames
    EXPECT_FLOAT_EQ(static_cast<float>(time->GetFrameTime()), Time_CUSTOM_get_time());
    EXPECT_EQ(0.125f, Time_CUSTOM_get_deltaTime());
    EXPECT_EQ(0.625f, Time_CUSTOM_get_unscaledTime());
    EXPECT_EQ(0.125f, Time_CUSTOM_get_unscaledDeltaTime());
    // 0.25 + 0.25 + 0.125 gives the 0.625 stored at the last frame start; the live reading adds
    // the 0.25 that passed since.
    EXPECT_EQ(0.875f, Time_CUSTOM_get_realtimeSinceStartup());
    // The first step after a reset runs at fixed time 0, so the time scripts read drops from about
    // 0.145 to 0 here.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_FLOAT_EQ(static_cast<float>(time->GetFixedTime()), Time_CUSTOM_get_time());
    EXPECT_EQ(0.02f, Time_CUSTOM_get_deltaTime());

    SetGameManager(kTimeManagerManagerSlot, nullptr);
    EXPECT_EQ(0.0f, Time_CUSTOM_get_time());
    EXPECT_EQ(0.0f, Time_CUSTOM_get_realtimeSinceStartup());
}

// --- Serialized settings ---

dynamic_array<uint8_t> Floats(std::initializer_list<float> values, bool swapped)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (float value : values)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        // Bytes go out in the host's order, or reversed to imitate data from a machine of the
        // other byte order.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(raw[swapped ? 3 - i : i]);
    }
    return bytes;
}

TEST_F(TimeManagerTest, SettingsRoundTripInOrder)
{
    // All three values are exact in binary and within the allowed ranges, and the maximum exceeds
    // the fixed step, so the checks made on reading leave them unchanged.
    ASSERT_TRUE(time->SetFixedDeltaTime(0.015625f));
    ASSERT_TRUE(time->SetMaximumDeltaTime(0.25f));
    ASSERT_TRUE(time->SetTimeScale(0.75f));
    const dynamic_array<uint8_t> bytes = WriteFields(*time);
    // Exactly the three floats, in their stored order.
    EXPECT_EQ(Floats({0.015625f, 0.25f, 0.75f}, false), bytes);

    TimeManager* copy = Make<TimeManager>();
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(*copy, bytes));
    EXPECT_EQ(0.015625f, copy->GetFixedDeltaTime());
    EXPECT_EQ(0.25f, copy->GetMaximumDeltaTime());
    EXPECT_EQ(0.75f, copy->GetTimeScale());

    TimeManager* swapped = Make<TimeManager>();
    ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*swapped, Floats({0.015625f, 0.25f, 0.75f}, true)));
    EXPECT_EQ(0.015625f, swapped->GetFixedDeltaTime());
    EXPECT_EQ(0.25f, swapped->GetMaximumDeltaTime());
    EXPECT_EQ(0.75f, swapped->GetTimeScale());
    // The fixed block follows the read value.
    swapped->ResetTime(true);
    // No frame has run, but the first step after a reset is granted anyway. It makes the fixed
    // block active, whose inverse is 1 / 0.015625 = 64.
    ASSERT_TRUE(swapped->StepFixedTime());
    EXPECT_EQ(64.0f, swapped->GetInvDeltaTime());

    TypeTree tree;
    BuildObjectTypeTree(*time, tree, 0);
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ((std::vector<std::string>{"Fixed Timestep:float", "Maximum Allowed Timestep:float", "m_TimeScale:float"}),
              fields);
    EXPECT_STREQ("TimeManager", tree.Root().Type());

    TimeManager* fromTree = Make<TimeManager>();
    MemoryCacheReader cache(bytes.data(), bytes.size());
    TypeTreeReadTransfer transfer;
    // The bytes written above are read through the tree built from the same object, so the
    // described layout and the written data have to agree.
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemBaseObject).InitRead(cache, 0, bytes.size());
    fromTree->ReadFieldsWithTypeTree(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(0.015625f, fromTree->GetFixedDeltaTime());
    EXPECT_EQ(0.75f, fromTree->GetTimeScale());
}

TEST_F(TimeManagerTest, UnsoundSettingsInTheDataAreReplaced)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float fixed, maximum, scale;
        float expectedFixed, expectedMaximum, expectedScale;
        size_t warnings;
    };
    // Warnings come from a NaN fixed step, a non-finite maximum and a bad scale; clamping the
    // fixed step or raising the maximum to it is silent. In the third row 20 is clamped to 10 and
    // the maximum of 1 is raised to 10, yet only the infinite scale warns.
    const Case cases[] = {
        {nan, nan, nan, 0.02f, TimeManager::kDefaultMaximumTimestep, 1.0f, 3},
        {0.0f, inf, -2.0f, 0.0001f, TimeManager::kDefaultMaximumTimestep, 1.0f, 2},
        {20.0f, 1.0f, inf, 10.0f, 10.0f, 1.0f, 1},
        {0.02f, 0.1f, 1000.0f, 0.02f, 0.1f, 100.0f, 1},
        {0.02f, 0.1f, 0.0f, 0.02f, 0.1f, 0.0f, 0},
        {-1.0f, -1.0f, 1.0f, 0.0001f, 0.0001f, 1.0f, 0},
        {0.05f, 0.01f, 1.0f, 0.05f, 0.05f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        LogCapture log;
        TimeManager* read = Make<TimeManager>();
        ASSERT_TRUE(ReadFields<StreamReadTransfer>(*read, Floats({c.fixed, c.maximum, c.scale}, false)));
        EXPECT_EQ(c.expectedFixed, read->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedMaximum, read->GetMaximumDeltaTime());
        EXPECT_EQ(c.expectedScale, read->GetTimeScale());
        EXPECT_EQ(c.warnings, LogCapture::Messages().size());
        // The load-time checks leave sound settings as they are.
        read->CheckConsistency();
        read->AwakeAfterLoad(3);
        EXPECT_EQ(c.expectedFixed, read->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedMaximum, read->GetMaximumDeltaTime());
        // Whatever the data said, the clocks stay finite and move forward.
        read->ResetTime(true);
        SetGameManager(kTimeManagerManagerSlot, read);
        for (int i = 0; i < 4; ++i)
        {
            gNow += 0.05;
            read->Update();
            int steps = 0;
            // Even the smallest fixed step of 0.0001 needs only about 500 steps for a 0.05 s
            // frame, so reaching the cap means that time ran away.
            while (read->StepFixedTime() && steps < 100000)
                ++steps;
            EXPECT_LT(steps, 100000);
        }
        EXPECT_TRUE(std::isfinite(read->GetCurTime()));
        EXPECT_GE(read->GetCurTime(), 0.0);
        SetGameManager(kTimeManagerManagerSlot, time);
    }
    EXPECT_EQ("TimeManager: Fixed Timestep nan is not a number, using 0.02",
              [&]
              {
                  // The message is copied into the returned string while this capture is still
                  // alive.
                  LogCapture log;
                  Make<TimeManager>();
                  ReadFields<StreamReadTransfer>(*made.back(), Floats({nan, 0.5f, 1.0f}, false));
                  return LogCapture::Messages().empty() ? std::string() : LogCapture::Messages()[0];
              }());
}

TEST_F(TimeManagerTest, ResetRestoresTheDefaults)
{
    // This also raises the maximum timestep from 0.333 to 0.5, since it may not be below the fixed
    // step, so the last check below covers a value that really changed.
    ASSERT_TRUE(time->SetFixedDeltaTime(0.5f));
    ASSERT_TRUE(time->SetTimeScale(3.0f));
    time->Reset();
    EXPECT_EQ(0.02f, time->GetFixedDeltaTime());
    EXPECT_EQ(1.0f, time->GetTimeScale());
    EXPECT_EQ(0.33333334f, time->GetMaximumDeltaTime());
}

// --- Delayed calls on the time manager's clock ---

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

void Record(Object*, void* userData)
{
    Calls().push_back(static_cast<const char*>(userData));
}

TEST_F(TimeManagerTest, DelayedCallsFollowTheInstalledClock)
{
    // The list is static and outlives a single test, so entries from an earlier run must go first.
    Calls().clear();
    EXPECT_EQ(&GetTimeManagerDelayedCallClock(), &GetDelayedCallClock());
    DelayedCallManager* calls = Make<DelayedCallManager>();
    SetGameManager(kDelayedCallManagerSlot, calls);
    const int32_t target = time->GetInstanceID();

    StartRunning(); // frame time 0.02, frame 2
    RunFixedSteps();
    // The calls carry plain pointers to these arrays, which must live until the last call has run.
    // They are arrays because a string literal cannot be passed as a non-const void pointer.
    char afterUpdate[] = "after update";
    char fixed[] = "fixed";
    char nextFrame[] = "next frame";
    // Delays count from the current time of 0.02, so this call is due at 0.52 and the fixed one at
    // 0.11.
    ASSERT_TRUE(ScheduleDelayedCall(&Record, target, afterUpdate, nullptr, kRunAfterUpdate, 0.5f, 0.0f));
    ASSERT_TRUE(ScheduleDelayedCall(&Record, target, fixed, nullptr, kRunFixedStep, 0.09f, 0.0f));
    ASSERT_TRUE(ScheduleDelayedCall(&Record, target, nextFrame, nullptr, kRunAfterUpdate | kWaitNextFrame, 0.0f, 0.0f));

    // One frame of the player loop, as far as time and delayed calls go.
    auto frame = [&](double gap)
    {
        Frame(gap);
        calls->Update(kRunAtTimeAdvance);
        while (time->StepFixedTime())
        {
            const size_t before = Calls().size();
            calls->Update(kRunFixedStep);
            // Tags a call made in this step with the active time in hundredths of a second. Inside
            // the loop that is the fixed time, so a step at 0.12 yields "@12".
            if (Calls().size() > before)
                Calls().back() += "@" + std::to_string(static_cast<int>(std::lround(time->GetCurTime() * 100)));
        }
        calls->Update(kRunAfterUpdate);
    };

    calls->Update(kRunAfterUpdate); // same frame: the next-frame call waits
    EXPECT_TRUE(Calls().empty());
    frame(0.05); // frame time 0.07
    EXPECT_EQ(std::vector<std::string>{"next frame"}, Calls());
    frame(0.05); // 0.12: fixed steps at 0.08, 0.1, 0.12; the fixed call is due at 0.11
    EXPECT_EQ((std::vector<std::string>{"next frame", "fixed@12"}), Calls());
    for (int i = 0; i < 7; ++i)
        frame(0.05); // 0.47
    EXPECT_EQ(2u, Calls().size());
    frame(0.06); // 0.53
    EXPECT_EQ((std::vector<std::string>{"next frame", "fixed@12", "after update"}), Calls());

    // Without a time manager in its slot the delayed calls fall back to the manual clock.
    SetGameManager(kTimeManagerManagerSlot, nullptr);
    // The time manager's clock object stays installed; it looks the manager up on each query and
    // forwards to the manual clock when the slot is empty.
    GetDefaultDelayedCallClock().SetTime(7.0);
    EXPECT_EQ(7.0, GetDelayedCallClock().GetCurrentTime());
    SetGameManager(kTimeManagerManagerSlot, time);
    EXPECT_NEAR(0.53, GetDelayedCallClock().GetCurrentTime(), 1e-6);
}
} // namespace
