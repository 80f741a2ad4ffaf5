/*
 * Runs the clock of a legacy animation state: playing time, wrapped clip time, the events passed
 * on the way and weight fades. AdvanceTime adds the scaled step, wraps it, lets SweepEvents and
 * FireEvents call the events in between, and ends in UpdateFadeOut, whose true result means the
 * state has just stopped. Event callbacks may change the state meanwhile, so the cursor and the
 * wrapped time are checked again after them. The state also sits in its clip's list, through which
 * OnClipChanged refreshes or detaches it.
 */
#include "Runtime/Animation/Legacy/AnimationState.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();


// Floor instead of truncation keeps times before the start inside the range: for s 1 and length 2,
// t 3.5 gives 1.5 and t 0.5 gives 2.5. The length must be above zero.
float LoopValue(float s, float length, float t)
{
    const float u = t - s;
    return s + (u - length * std::floor(u / length));
}

// A full swing lasts twice the length: for s 0 and length 2, t 1 gives 1, t 2 gives 2 and t 3 is
// back at 1.
float PingPongValue(float s, float length, float t)
{
    const float u = t - s;
    const float r = std::fabs(u - 2.0f * length * std::floor(u / (2.0f * length)) - length);
    return s + (length - r);
}

// floor((t - s) / L) as the float of a double division, rounded down for negatives.
int32_t PingPongCycle(double t, float s, float length)
{
    float cycle = static_cast<float>((t - s) / length);
    // For t -0.5, s 0 and length 1 the quotient -0.5 becomes about -1.5, which the cast cuts to
    // -1.
    if (cycle < 0.0f)
        cycle += -0.99999994f;
    return static_cast<int32_t>(cycle);
}
} // namespace

double GetAnimationCurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// A time equal to the range's end counts as outside: it clamps to the end in the once and clamp
// modes and wraps to the start when looping. The default mode returns t unwrapped.
float WrapTime(std::pair<float, float> range, int32_t mode, float t)
{
    const float s = range.first;
    const float e = range.second;
    const float length = e - s;
    if (t >= s && t < e)
        return t;
    const bool clamp = mode == kAnimationWrapOnce || mode == kAnimationWrapClampForever;
    if (clamp)
        return t >= e ? e : s;
    if (mode == kAnimationWrapLoop || mode == kAnimationWrapPingPong)
    {
        // Nothing to wrap over in a range of zero length.
        if (!(length > 0.0f))
            return s;
        return mode == kAnimationWrapLoop ? LoopValue(s, length, t) : PingPongValue(s, length, t);
    }
    return t;
}

AnimationState::AnimationState()
{
    m_ClipLink.owner = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    ReleaseCurves();
    m_ClipLink.Unlink();
    if (m_ManagedWrapper != 0)
    {
        // A script may keep the handle object: it must no longer reach this record.
        if (ScriptingObjectRef wrapper = ScriptingGCHandleGetTarget(m_ManagedWrapper))
        {
            // The native pointer sits directly behind the object header; only it is cleared, and
            // the managed object stays for whoever holds it.
            void* none = nullptr;
            std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &none, sizeof(none));
        }
        ScriptingGCHandleFree(m_ManagedWrapper);
        m_ManagedWrapper = 0;
    }
}

// With a null clip the present clip, range and name stay, and only the playback values are reset.
void AnimationState::Init(const char* name, AnimationClip* clip, int32_t wrapMode, double now)
{
    if (clip != nullptr)
    {
        m_Clip = clip;
        m_Range = clip->GetRange();
        m_ClipLink.InsertAtEnd(clip->GetStateList());
        m_Name = name;
        if (clip->HasEvents())
            m_Flags |= kHasEvents;
        else
            m_Flags &= ~kHasEvents;
    }
    m_BlendMode = 0;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventCursor = -1;
    m_Time = 0.0;
    m_LastGlobalTime = now;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_EffectiveSpeed = 1.0f;
    // Curve ownership has to survive the reset, or ReleaseCurves would no longer free the array.
    m_Flags = static_cast<uint16_t>((m_Flags & (kOwnsCurves | kHasEvents)) | kCursorFindAgain);
    // Comes after range, speed and time are set, since the stop time and the wrapped time are
    // worked out from them.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(m_Range, wrapMode, 0.0f);
    m_ChangeFlags = kRebuildBindings | kResort;
}

// Only the default and once modes have a finite stop time: for a range 0 to 2 it is 2 at speed 1
// and 0 at speed -1.
void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(m_Range, mode, static_cast<float>(m_Time));
    if (mode == kAnimationWrapDefault || mode == kAnimationWrapOnce)
        m_StopTime = m_Speed >= 0.0f ? m_Range.second : m_Range.first;
    else
        m_StopTime = m_Speed >= 0.0f ? kFloatInfinity : -kFloatInfinity;
}

void AnimationState::SetEnabled(bool on)
{
    // Moves the clock reference to now, so the next AdvanceTime does not jump over the time spent
    // disabled. For a state already enabled this would lose playing time.
    if (on && !IsEnabled())
        m_LastGlobalTime = GetAnimationCurrentTime();
    if (on)
        m_Flags |= kEnabled;
    else
        m_Flags &= ~kEnabled;
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags &= ~(kFading | kEndFadeStarted | kStopWhenFaded);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

// Turns the length into weight change per second: from 0.25 to 1 in 0.5 seconds is 1.5. Lengths up
// to 0.001 get a very steep rate instead of a division by almost nothing.
void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    float rate;
    if (static_cast<double>(length) > 0.001)
        rate = (target - m_Weight) / length;
    else
        rate = (target - m_Weight) * 100000.0f;
    // The faster of two fades to the same target wins.
    const bool keep = IsFading() && std::fabs(m_FadeTarget - target) < 1e-4f && std::fabs(m_FadeSpeed) > std::fabs(rate);
    if (!keep)
        m_FadeSpeed = rate;
    // With the weight already at the target the rate is 0, and StepFade, which ends a fade only
    // once the weight is past the target, would never finish it.
    if (std::fabs(m_FadeSpeed) <= 1e-4f)
        m_FadeSpeed = 100000.0f;
    m_FadeTarget = target;
    m_Flags &= ~(kStopWhenFaded | kEndFadeStarted);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    m_Flags |= kFading;
}

// After a jump the cursor no longer fits, so the next FireEvents searches from the new wrapped
// time. Events in between do not fire.
void AnimationState::SetTime(double t)
{
    m_Time = t;
    m_WrappedTime = WrapTime(m_Range, m_WrapMode, static_cast<float>(t));
    m_Flags = static_cast<uint16_t>((m_Flags & ~kCursorMask) | kCursorFindAgain);
}

void AnimationState::Stop()
{
    // Tested before the enabled flag goes, so stopping a state that is not running does not mark
    // it for destruction.
    if (IsEnabled() && HasFlag(kDestroyWhenStopped))
        m_Flags |= kPendingDestruction;
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(m_Range, m_WrapMode, 0.0f);
    m_Flags = static_cast<uint16_t>((m_Flags & ~kCursorMask) | kCursorFindAgain);
}

// Fires events from the cursor up to and including limit, in either direction; they have to be in
// ascending time order. True lets the caller go on with a second pass; false means a callback
// moved the state or changed the events, and the sweep must be given up.
bool AnimationState::FireEvents(Animation* animation, bool forward, float limit)
{
    if (m_Clip == nullptr)
        return true;
    AnimationClip::Events& events = m_Clip->GetEvents();
    const int32_t n = static_cast<int32_t>(events.size());
    // Searches from the wrapped time, which AdvanceTime has not yet replaced, so this is where the
    // step began.
    if ((m_Flags & kCursorMask) == kCursorFindAgain)
    {
        int32_t found = -1;
        if (forward)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                if (events[i].time >= m_WrappedTime)
                {
                    found = i;
                    break;
                }
            }
        }
        else
        {
            for (int32_t i = n - 1; i >= 0; --i)
            {
                if (events[i].time <= m_WrappedTime)
                {
                    found = i;
                    break;
                }
            }
        }
        if (found >= 0)
        {
            SetCursor(found);
        }
        else
        {
            m_EventCursor = forward ? n : -1;
            m_Flags = static_cast<uint16_t>((m_Flags & ~kCursorMask) | kCursorNoneAhead);
        }
    }
    if (m_EventCursor < 0)
        return true;
    while (m_EventCursor < n)
    {
        const float t = events[m_EventCursor].time;
        if (forward ? t > limit : t < limit)
            break;
        if (animation != nullptr)
            FireAnimationEvent(events[m_EventCursor], *animation, this, nullptr, nullptr);
        // SetTime and Stop put this mark back, so a callback that called one of them ends the walk
        // here.
        if ((m_Flags & kCursorMask) == kCursorFindAgain)
            return false;
        // A callback may have changed the clip's events; the walk stays inside them.
        if (m_Clip == nullptr || static_cast<int32_t>(m_Clip->GetEvents().size()) != n)
            return false;
        // Stepping past the fired event keeps it from firing again: with events at 0.2 and 0.5, a
        // forward limit of 0.5 fires both and leaves the cursor at 2.
        m_EventCursor += forward ? 1 : -1;
        if (m_EventCursor < 0)
            break;
    }
    return true;
}

void AnimationState::SweepEvents(Animation* animation, float naive, float newWrapped, double oldTime, double newTime)
{
    const float s = m_Range.first;
    const float e = m_Range.second;
    const float length = e - s;
    const bool forward = m_EffectiveSpeed >= 0.0f;
    const int32_t n = m_Clip != nullptr ? static_cast<int32_t>(m_Clip->GetEvents().size()) : 0;
    switch (m_WrapMode)
    {
    case kAnimationWrapOnce:
    case kAnimationWrapClampForever:
        FireEvents(animation, forward, static_cast<float>(newTime));
        break;
    case kAnimationWrapLoop:
        if (naive >= e)
        {
            // For a range 0 to 1, a step from 0.9 to 1.1 fires up to 1, then from the first event
            // up to 0.1.
            if (FireEvents(animation, true, e))
            {
                SetCursor(0);
                FireEvents(animation, true, newWrapped);
            }
        }
        else if (naive < s)
        {
            if (FireEvents(animation, false, s))
            {
                SetCursor(n - 1);
                FireEvents(animation, false, newWrapped);
            }
        }
        else
        {
            FireEvents(animation, forward, newWrapped);
        }
        break;
    case kAnimationWrapPingPong:
    {
        if (!(length > 0.0f))
            break;
        const int32_t oldCycle = PingPongCycle(oldTime, s, length);
        const int32_t newCycle = PingPongCycle(newTime, s, length);
        // Even cycles run from start to end and odd ones back, so forward play in an odd cycle
        // walks the events backward. For a range 0 to 1, time 1.3 is cycle 1 and lies at 0.7.
        const bool inClipForward = forward != ((newCycle & 1) != 0);
        if (oldCycle == newCycle)
        {
            FireEvents(animation, inClipForward, newWrapped);
        }
        else if (!inClipForward)
        {
            if (FireEvents(animation, true, e))
            {
                // An event exactly at the turning point has just fired in the first pass, so the
                // way back starts one before it.
                const bool lastAtEnd = n > 0 && m_Clip->GetEvents()[n - 1].time == e;
                SetCursor(lastAtEnd ? n - 2 : n - 1);
                FireEvents(animation, false, newWrapped);
            }
        }
        else
        {
            if (FireEvents(animation, false, s))
            {
                const bool firstAtStart = n > 0 && m_Clip->GetEvents()[0].time == s;
                SetCursor(firstAtStart ? 1 : 0);
                FireEvents(animation, true, newWrapped);
            }
        }
        break;
    }
    default:
        FireEvents(animation, forward, naive);
        break;
    }
}

bool AnimationState::AdvanceTime(Animation* animation, double now)
{
    const float delta = static_cast<float>(now - m_LastGlobalTime);
    m_LastGlobalTime = now;
    const float step = m_EffectiveSpeed * delta;
    // A step of 0 leaves time and events alone, but the fade below still moves, by the delta
    // without the speed.
    if (step != 0.0f)
    {
        const double oldTime = m_Time;
        m_Time += step;
        const float naive = m_WrappedTime + step;
        const float w0 = m_WrappedTime;
        const float s = m_Range.first;
        const float e = m_Range.second;
        const float length = e - s;
        float wrapped = naive;
        switch (m_WrapMode)
        {
        case kAnimationWrapDefault:
            break;
        case kAnimationWrapOnce:
        case kAnimationWrapClampForever:
            wrapped = m_Time < s ? s : (m_Time > e ? e : static_cast<float>(m_Time));
            break;
        case kAnimationWrapLoop:
            if (length > 0.0f)
            {
                // Wraps the running total in double precision instead of adding to the last
                // wrapped value: for a range 0 to 1, a total of 3.25 gives 0.25.
                const double u = m_Time - s;
                wrapped = static_cast<float>(s + (u - length * std::floor(u / length)));
            }
            else
            {
                wrapped = s;
            }
            break;
        case kAnimationWrapPingPong:
            wrapped = length > 0.0f ? PingPongValue(s, length, static_cast<float>(m_Time)) : s;
            break;
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        if (HasFlag(kHasEvents))
            SweepEvents(animation, naive, wrapped, oldTime, m_Time);
        // A callback may have moved the state; only an untouched wrapped time takes the new value,
        // so the jump is not overwritten.
        if (m_WrappedTime == w0)
            m_WrappedTime = wrapped;
    }
    return UpdateFadeOut(delta);
}

bool AnimationState::UpdateFadeOut(float delta)
{
    bool result = false;
    if (!HasFlag(kEndFadeStarted) &&
        (m_WrapMode == kAnimationWrapDefault || m_WrapMode == kAnimationWrapOnce))
    {
        // How far the time is past the point where the end fade begins: with stop time 2 and fade
        // length 0.5 that point is 1.5, so time 1.6 gives 0.1. Played backward, the point lies
        // above the stop time.
        const double over = m_Speed >= 0.0f ? m_Time - (double(m_StopTime) - m_FadeOutLength)
                                            : (double(m_StopTime) + m_FadeOutLength) - m_Time;
        const float overFloat = static_cast<float>(over);
        if (overFloat > 0.0f)
        {
            FadeTo(0.0f, m_FadeOutLength, true);
            // Set after FadeTo, which clears this flag; without it later steps would start the end
            // fade again.
            m_Flags |= kEndFadeStarted;
            result = StepFade(m_FadeOutLength == 0.0f, overFloat);
        }
    }
    if (IsFading())
        result = StepFade(false, delta);
    return result;
}

// True only when the finished fade also stopped the state. An overshoot lands on the target: for
// target 1, weight 0.9 at 2 per second over 0.1 seconds reaches 1.1 and becomes 1.
bool AnimationState::StepFade(bool force, float dt)
{
    m_Weight += m_FadeSpeed * dt;
    const bool reached =
        force || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!reached)
        return false;
    m_Weight = m_FadeTarget;
    const bool stop = HasFlag(kStopWhenFaded);
    m_Flags &= ~(kFading | kEndFadeStarted);
    if (stop)
    {
        // Saved before Stop rewinds the wrapped time, because BeginFinalSample returns the state
        // to this place.
        m_StoppedAtWrappedTime = m_WrappedTime;
        Stop();
        return true;
    }
    return false;
}

// Puts a stopped state back to where it stopped, enabled and with a substitute weight.
// EndFinalSample must follow to swap the time back, restore the weight and disable the state
// again.
void AnimationState::BeginFinalSample()
{
    m_SavedWeight = m_Weight;
    std::swap(m_WrappedTime, m_StoppedAtWrappedTime);
    uint32_t bits = 0x38D1ECC8u;
    std::memcpy(&m_Weight, &bits, sizeof(m_Weight));
    m_Flags |= kEnabled;
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedAtWrappedTime);
    m_Weight = m_SavedWeight;
    m_Flags &= ~kEnabled;
}

void AnimationState::AllocateCurves(size_t count)
{
    ReleaseCurves();
    m_Curves = new void*[count == 0 ? 1 : count]();
    m_Flags |= kOwnsCurves;
}

// Frees the array only when this state owns it; what the slots point to is not touched.
void AnimationState::ReleaseCurves()
{
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    m_Flags &= ~kOwnsCurves;
}

// Borrows the array: the other state must keep it for as long as this one uses it.
void AnimationState::ShareCurvesOf(AnimationState& other)
{
    ReleaseCurves();
    m_Curves = other.m_Curves;
    m_Flags &= ~kOwnsCurves;
}

// With a clip, each listed state takes over its range and event flag and asks for new bindings.
// Null detaches the states from their clip and empties the list.
void AnimationState::OnClipChanged(AnimationClip* clip, AnimationStateListNode& states)
{
    if (clip != nullptr)
    {
        for (AnimationStateListNode* node = states.next; node != nullptr; node = node->next)
        {
            AnimationState& state = *node->owner;
            state.m_Range = clip->GetRange();
            if (clip->HasEvents())
                state.m_Flags |= kHasEvents;
            else
                state.m_Flags &= ~kHasEvents;
            state.m_ChangeFlags |= kRebuildBindings;
        }
        return;
    }
    AnimationStateListNode* node = states.next;
    while (node != nullptr)
    {
        // Read before the links are cleared, or the walk would end after the first node.
        AnimationStateListNode* next = node->next;
        AnimationState& state = *node->owner;
        state.m_Clip = nullptr;
        state.m_Flags &= ~kHasEvents;
        state.m_ChangeFlags |= kRebuildBindings;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    states.next = nullptr;
}
