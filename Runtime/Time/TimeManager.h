#pragma once

#include <cstdint>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// The platform clock the time manager reads: monotonic seconds as a double.
typedef double (*TimeManagerClockFunction)();
// Null restores the platform's GetTimeSinceStartup. Tests install a fake clock before
// they create or reset the manager.
void SetTimeManagerClock(TimeManagerClockFunction clock);
double ReadTimeManagerClock();

// Owns every clock of the player: game time and its delta, the smoothed delta, real time
// since start-up, the fixed-step clock, the time scale and the frame counters.
//
// Per frame the player loop calls Update() once, first thing, then StepFixedTime() until
// it answers false. While a fixed step runs, the "active" values everybody reads (the
// Get...Time accessors below) are the fixed-step values; otherwise the frame values.
class TimeManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(TimeManager, GlobalGameManager, 5, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // Defaults of the serialized settings.
    static constexpr float kDefaultFixedDelta = 0.02f;
    static constexpr float kDefaultTimeScale = 1.0f;
    static constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f; // 0.33333334
    // The range the consistency check holds the fixed timestep to.
    static constexpr float kMinimumFixedDelta = 0.0001f;
    static constexpr float kMaximumFixedDelta = 10.0f;
    // The largest time scale accepted. Each frame runs up to (maximum timestep x time scale)
    // / fixed delta fixed steps, so an unbounded scale could stall a frame for good.
    static constexpr float kMaximumTimeScale = 100.0f;

    // One block of delta values; the fixed block has the same shape as the frame block
    // because it is copied whole into the active block during a fixed step.
    struct DeltaBlock
    {
        float delta;
        float smoothedDelta;
        float smoothingWeight;
        float inverseDelta;
    };

    TimeManager(MemoryLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    // The serialized defaults: fixed timestep 0.02, time scale 1, maximum timestep 1/3.
    void Reset() override;

    // All clocks to zero; "playing" starts the deltas at 0.02 (else 0). The first Update
    // afterwards only counts the frame.
    void ResetTime(bool playing);
    // Advances the frame clocks; the player loop's first step of every frame.
    virtual void Update();
    // True when another fixed step is due (the fixed values become active); false when not
    // (the frame values become active again).
    bool StepFixedTime();
    // A single scene was activated: time since level load restarts, and the next frames
    // do not count the loading gap.
    void NotifySceneActivated();
    // The player's run state changed: the next frame advances by 0.02 s x time scale
    // instead of the real gap.
    void SetPauseResumeFlag() { m_FirstFrameAfterPause = true; }

    // The platform clock minus the real-time zero, read live.
    double GetRealtimeSinceStartup() const;

    // Active values: the fixed step's inside one, the frame's elsewhere.
    double GetCurTime() const { return m_ActiveTime; }
    double GetLastTime() const { return m_ActiveLastTime; }
    float GetDeltaTime() const { return m_ActiveBlock.delta; }
    float GetSmoothDeltaTime() const { return m_ActiveBlock.smoothedDelta; }
    float GetInvDeltaTime() const { return m_ActiveBlock.inverseDelta; }
    const DeltaBlock& GetActiveDeltaBlock() const { return m_ActiveBlock; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }

    // The two clocks themselves.
    double GetFrameTime() const { return m_FrameTime; }
    double GetLastFrameTime() const { return m_LastFrameTime; }
    const DeltaBlock& GetFrameDeltaBlock() const { return m_FrameBlock; }
    double GetFixedTime() const { return m_FixedTime; }
    double GetLastFixedTime() const { return m_LastFixedTime; }

    // Real time, taken at the start of Update (what scripts see as unscaled time).
    double GetUnscaledTime() const { return m_RealtimeSinceStartup; }
    double GetUnscaledDeltaTime() const { return m_RealDelta; }
    // Active time since the last single scene was activated.
    double GetTimeSinceSceneLoad() const { return m_ActiveTime + m_LevelLoadOffset; }

    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    // For tools and tests that continue a count; negative counts become 0. Both counters
    // wrap to 0 after the largest int32 instead of overflowing.
    void SetFrameCounts(int32_t frameCount, int32_t renderFrameCount);

    float GetFixedDeltaTime() const { return m_FixedDelta; }
    // Held to [0.0001, 10] (NaN: refused); the maximum timestep follows when smaller.
    bool SetFixedDeltaTime(float seconds);
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    // Refuses NaN, infinity and values not above zero; never below the fixed timestep.
    bool SetMaximumDeltaTime(float seconds);
    float GetTimeScale() const { return m_TimeScale; }
    // Refuses (error, scale kept) NaN, infinity, negative values and values above 100.
    bool SetTimeScale(float scale);

    // Set by the player loop's frame pacing each frame; -1 until then.
    int32_t GetFrameRateTarget() const { return m_FrameRateTarget; }
    void SetFrameRateTarget(int32_t target) { m_FrameRateTarget = target; }

    bool IsFirstFrame() const { return m_FirstFrame; }
    bool IsFirstFrameAfterPause() const { return m_FirstFrameAfterPause; }

private:
    // Holds the serialized settings to sound values (a file may carry anything).
    void SanitizeSettings(bool report);
    void SyncFixedBlock();
    void MakeFrameValuesActive();

    double m_FixedTime = 0.0;
    double m_LastFixedTime = 0.0;
    float m_FixedDelta = kDefaultFixedDelta;
    DeltaBlock m_FixedBlock = {};
    double m_FrameTime = 0.0;
    double m_LastFrameTime = 0.0;
    DeltaBlock m_FrameBlock = {};
    double m_ActiveTime = 0.0;
    double m_ActiveLastTime = 0.0;
    DeltaBlock m_ActiveBlock = {};
    bool m_FirstFrame = true;
    bool m_FirstFrameAfterPause = true;
    bool m_FirstFixedFrame = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderFrameCount = 0;
    double m_GameToRealOffset = 0.0;
    double m_RealTimeZero = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_RealtimeSinceStartup = 0.0;
    double m_RealDelta = 0.0;
    bool m_InFixedStep = false;
    float m_TimeScale = kDefaultTimeScale;
    float m_MaximumTimestep = kDefaultMaximumTimestep;
    int32_t m_FrameRateTarget = -1;
};

// The manager in table slot 7 (only where it is known to be there).
TimeManager& GetTimeManager();
// Null while slot 7 is empty.
TimeManager* GetTimeManagerPtr();

// The delayed calls' clock over the time manager in slot 7 (the built-in manual clock
// while the slot is empty). Constructing a time manager installs it.
IDelayedCallClock& GetTimeManagerDelayedCallClock();
