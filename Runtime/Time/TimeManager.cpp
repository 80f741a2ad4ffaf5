#include "Runtime/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Time.h"

namespace
{
// Below this a frame counts as no time at all; the clock still moves on by this much
// (scaled) so that game time strictly increases while the scale is positive.
constexpr double kMinimumElapsed = 0.00001;
constexpr float kMinimumDelta = 0.00001f;
// The step used for the first frame after a pause or a scene activation, in place of the
// real gap (which may be seconds of loading or of the application in the background).
constexpr float kPauseResumeStep = 0.02f;

TimeManagerClockFunction gClock = nullptr;

// Frame counters wrap to 0 rather than overflow: at 60 frames a second a signed 32-bit
// count runs out after about 414 days.
int32_t NextCount(int32_t count)
{
    return count == std::numeric_limits<int32_t>::max() ? 0 : count + 1;
}

// Follows whichever time manager is in slot 7, so that it never outlives it.
class TimeManagerDelayedCallClock : public IDelayedCallClock
{
public:
    double GetFixedStepTime() const override
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFixedTime() : GetDefaultDelayedCallClock().GetFixedStepTime();
    }
    double GetFrameTime() const override
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameTime() : GetDefaultDelayedCallClock().GetFrameTime();
    }
    double GetCurrentTime() const override
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetCurTime() : GetDefaultDelayedCallClock().GetCurrentTime();
    }
    int32_t GetFrameCount() const override
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : GetDefaultDelayedCallClock().GetFrameCount();
    }
};

TimeManagerDelayedCallClock gDelayedCallClock;

void InstallDelayedCallClock()
{
    if (&GetDelayedCallClock() != &gDelayedCallClock)
        SetDelayedCallClock(&gDelayedCallClock);
}
} // namespace

void SetTimeManagerClock(TimeManagerClockFunction clock)
{
    gClock = clock;
}

double ReadTimeManagerClock()
{
    return gClock != nullptr ? gClock() : GetTimeSinceStartup();
}

IDelayedCallClock& GetTimeManagerDelayedCallClock()
{
    return gDelayedCallClock;
}

// Settings only: "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", after the
// (empty) global-manager fields. The clocks themselves are never stored.
template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_FixedDelta, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    if constexpr (TransferFunction::IsReading())
    {
        SanitizeSettings(true);
        SyncFixedBlock();
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedDelta = kDefaultFixedDelta;
    m_FrameRateTarget = -1;
    SyncFixedBlock();
    ResetTime(IsGameRunning());
    // The loading thread leaves the installing to AwakeAfterLoad on the main thread.
    if (mode != kCreateObjectFromNonMainThread)
        InstallDelayedCallClock();
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedDelta = kDefaultFixedDelta;
    m_TimeScale = kDefaultTimeScale;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    SyncFixedBlock();
}

void TimeManager::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    SanitizeSettings(false);
    SyncFixedBlock();
    InstallDelayedCallClock();
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    SanitizeSettings(false);
    SyncFixedBlock();
}

void TimeManager::SanitizeSettings(bool report)
{
    if (std::isnan(m_FixedDelta))
    {
        if (report)
            WarningString(FormatString("TimeManager: Fixed Timestep %g is not a number, using %g",
                                       static_cast<double>(m_FixedDelta), static_cast<double>(kDefaultFixedDelta)));
        m_FixedDelta = kDefaultFixedDelta;
    }
    m_FixedDelta = std::clamp(m_FixedDelta, kMinimumFixedDelta, kMaximumFixedDelta);

    // An infinite bound would let one stalled frame demand any number of fixed steps.
    if (!std::isfinite(m_MaximumTimestep))
    {
        if (report)
            WarningString(FormatString("TimeManager: Maximum Allowed Timestep %g is not a finite number, using %g",
                                       static_cast<double>(m_MaximumTimestep),
                                       static_cast<double>(kDefaultMaximumTimestep)));
        m_MaximumTimestep = kDefaultMaximumTimestep;
    }
    m_MaximumTimestep = std::max(m_MaximumTimestep, m_FixedDelta);

    // A negative scale would run game time backwards (and never reach a fixed step); a
    // NaN would poison every clock.
    if (!std::isfinite(m_TimeScale) || m_TimeScale < 0.0f)
    {
        if (report)
            WarningString(FormatString("TimeManager: time scale %g is not a number from 0 to %g, using %g",
                                       static_cast<double>(m_TimeScale), static_cast<double>(kMaximumTimeScale),
                                       static_cast<double>(kDefaultTimeScale)));
        m_TimeScale = kDefaultTimeScale;
    }
    else if (m_TimeScale > kMaximumTimeScale)
    {
        if (report)
            WarningString(FormatString("TimeManager: time scale %g is above %g, using %g",
                                       static_cast<double>(m_TimeScale), static_cast<double>(kMaximumTimeScale),
                                       static_cast<double>(kMaximumTimeScale)));
        m_TimeScale = kMaximumTimeScale;
    }
}

void TimeManager::SyncFixedBlock()
{
    m_FixedBlock.delta = m_FixedDelta;
    m_FixedBlock.smoothedDelta = m_FixedDelta;
    m_FixedBlock.inverseDelta = 1.0f / m_FixedDelta;
    if (m_InFixedStep)
        m_ActiveBlock = m_FixedBlock;
}

void TimeManager::MakeFrameValuesActive()
{
    m_ActiveBlock = m_FrameBlock;
    m_ActiveTime = m_FrameTime;
    m_ActiveLastTime = m_LastFrameTime;
    m_InFixedStep = false;
}

void TimeManager::ResetTime(bool playing)
{
    m_LastFrameTime = 0.0;
    m_FixedTime = 0.0;
    m_LastFixedTime = 0.0;
    m_FrameTime = 0.0;
    m_FrameBlock.smoothedDelta = 0.0f;
    m_FrameBlock.smoothingWeight = 0.0f;
    m_FrameBlock.delta = playing ? kPauseResumeStep : 0.0f;
    m_FrameBlock.inverseDelta = playing ? 1.0f / kPauseResumeStep : 0.0f;

    SyncFixedBlock();
    m_InFixedStep = false;
    MakeFrameValuesActive();

    m_FirstFrame = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrame = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    const double now = ReadTimeManagerClock();
    m_GameToRealOffset = now;
    m_RealTimeZero = now;
    m_RealtimeSinceStartup = 0.0;
    m_RealDelta = 0.0;
    m_LevelLoadOffset = 0.0;
}

void TimeManager::Update()
{
    m_FrameCount = NextCount(m_FrameCount);
    m_RenderFrameCount = NextCount(m_RenderFrameCount);

    const double now = ReadTimeManagerClock();
    const double sinceStartup = now - m_RealTimeZero;
    m_RealDelta = sinceStartup - m_RealtimeSinceStartup;
    m_RealtimeSinceStartup = sinceStartup;

    // Time does not move on the first frame after a reset.
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }

    const double t0 = m_FrameTime;
    double t;
    if (m_FirstFrameAfterPause)
    {
        t = t0 + static_cast<double>(m_TimeScale * kPauseResumeStep);
    }
    else
    {
        const double elapsed = (now - m_GameToRealOffset) - t0;
        if (elapsed > static_cast<double>(m_MaximumTimestep))
            t = t0 + static_cast<double>(m_MaximumTimestep * m_TimeScale);
        else if (elapsed < kMinimumElapsed)
            t = t0 + static_cast<double>(m_TimeScale * static_cast<float>(kMinimumElapsed));
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            t = now - m_GameToRealOffset; // tracks real time exactly, no rounding builds up
        else
            t = t0 + static_cast<double>(m_TimeScale * static_cast<float>(elapsed));
    }

    m_LastFrameTime = t0;
    m_FrameTime = t;
    m_FrameBlock.delta = static_cast<float>(t - t0);
    m_FrameBlock.inverseDelta = m_FrameBlock.delta > kMinimumDelta ? 1.0f / m_FrameBlock.delta : 1.0f;

    // After a reset or a pause the weight is 0, so the first smoothed value is the delta.
    m_FrameBlock.smoothingWeight = m_FrameBlock.smoothingWeight * 0.8f + 0.2f;
    const float k = 0.2f / m_FrameBlock.smoothingWeight;
    m_FrameBlock.smoothedDelta = (1.0f - k) * m_FrameBlock.smoothedDelta + k * m_FrameBlock.delta;

    MakeFrameValuesActive();
    m_GameToRealOffset = now - t;

    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        m_FrameBlock.smoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    if (m_FrameTime < m_FixedTime + static_cast<double>(m_FixedDelta))
    {
        if (!m_FirstFixedFrame)
        {
            MakeFrameValuesActive();
            return false;
        }
        // The first fixed step after a reset runs at the current fixed time.
        m_LastFixedTime = m_FixedTime;
    }
    else
    {
        m_LastFixedTime = m_FixedTime;
        if (!m_FirstFixedFrame)
            m_FixedTime += static_cast<double>(m_FixedDelta);
    }

    m_ActiveBlock = m_FixedBlock;
    m_ActiveTime = m_FixedTime;
    m_ActiveLastTime = m_LastFixedTime;
    m_InFixedStep = true;
    m_FirstFixedFrame = false;
    return true;
}

void TimeManager::NotifySceneActivated()
{
    m_LevelLoadOffset = -m_FrameTime;
    m_FirstFrame = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::SetFrameCounts(int32_t frameCount, int32_t renderFrameCount)
{
    m_FrameCount = std::max(frameCount, 0);
    m_RenderFrameCount = std::max(renderFrameCount, 0);
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return ReadTimeManagerClock() - m_RealTimeZero;
}

bool TimeManager::SetFixedDeltaTime(float seconds)
{
    if (std::isnan(seconds))
    {
        ErrorString("Fixed timestep refused: it is not a number");
        return false;
    }
    m_FixedDelta = seconds;
    SanitizeSettings(false);
    SyncFixedBlock();
    return true;
}

bool TimeManager::SetMaximumDeltaTime(float seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0.0f))
    {
        ErrorString(
            FormatString("Maximum timestep %g refused: it must be a positive number", static_cast<double>(seconds)));
        return false;
    }
    m_MaximumTimestep = std::max(seconds, m_FixedDelta);
    return true;
}

bool TimeManager::SetTimeScale(float scale)
{
    if (!std::isfinite(scale) || scale < 0.0f || scale > kMaximumTimeScale)
    {
        ErrorString(FormatString("Time scale %g refused: it must be a number from 0 to %g", static_cast<double>(scale),
                                 static_cast<double>(kMaximumTimeScale)));
        return false;
    }
    m_TimeScale = scale;
    return true;
}

TimeManager* GetTimeManagerPtr()
{
    return ObjectCast<TimeManager>(FindGameManager(kTimeManagerManagerSlot));
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}
