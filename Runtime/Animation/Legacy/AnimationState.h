#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Animation;

// Wrap modes of states, clips and components.
enum AnimationWrapMode : int32_t
{
    kAnimationWrapDefault = 0,
    kAnimationWrapOnce = 1,
    kAnimationWrapLoop = 2,
    kAnimationWrapPingPong = 4,
    kAnimationWrapClampForever = 8,
};

// The time manager's current time (0 without one): the clock of legacy animation.
double GetAnimationCurrentTime();

// The local time mapped into [range.first, range.second] by the wrap mode. A range of
// zero length has no wrapped time other than its start.
float WrapTime(std::pair<float, float> range, int32_t mode, float t);

// The play-back state of one clip inside one legacy Animation component: its time, the
// time mapped into the clip, its weight and the fade that moves it, and the cursor into
// the clip's events. Owned by its component.
class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kDestroyWhenStopped = 0x8,
        kOwnsCurves = 0x10,
        kEndFadeStarted = 0x20,
        kPendingDestruction = 0x40,
        kHasEvents = 0x80,
        kCursorFindAgain = 0x200,
        kCursorNoneAhead = 0x400,
        kCursorMask = 0x600,
    };
    enum ChangeFlags : int32_t
    {
        kRebuildBindings = 1,
        kResort = 2,
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const char* name, AnimationClip* clip, int32_t wrapMode, double now);
    void SetWrapMode(int32_t mode);
    void SetEnabled(bool on);
    void SetWeight(float weight, bool stopWhenFaded = false);
    void FadeTo(float target, float length, bool stopWhenFaded);
    // The weight alone: a running fade goes on from it.
    void WriteWeight(float weight) { m_Weight = weight; }
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void SetTime(double t);
    void Stop();
    // Advances to the game time `now`: events crossed fire, fades run. True when a fade
    // that stops the state stopped it in this call.
    bool AdvanceTime(Animation* animation, double now);
    void BeginFinalSample();
    void EndFinalSample();

    void AllocateCurves(size_t count);
    void ReleaseCurves();
    void ShareCurvesOf(AnimationState& other);
    // One entry per bound curve of the owner: the curve of this state's clip for it.
    void** GetCurves() const { return m_Curves; }

    // The clip's notification about its list of states (loaded: clip given; destroyed:
    // clip null).
    static void OnClipChanged(AnimationClip* clip, AnimationStateListNode& states);

    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void AddFlags(uint16_t flags) { m_Flags |= flags; }
    uint16_t GetFlags() const { return m_Flags; }
    float GetWeight() const { return m_Weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    float GetSpeed() const { return m_Speed; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer) { m_Layer = layer; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetStoppedAtWrappedTime() const { return m_StoppedAtWrappedTime; }
    std::pair<float, float> GetRange() const { return m_Range; }
    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Name; }
    int32_t TakeChangeFlags()
    {
        const int32_t flags = m_ChangeFlags;
        m_ChangeFlags = 0;
        return flags;
    }
    double GetLastGlobalTime() const { return m_LastGlobalTime; }
    // The handle of the managed TalvoEngine.AnimationState that wraps this state (0 for
    // none); GetAnimationStateScriptingWrapper makes it on first request.
    ScriptingGCHandle& GetManagedWrapperSlot() { return m_ManagedWrapper; }
    int32_t GetEventCursor() const { return m_EventCursor; }

private:
    bool UpdateFadeOut(float delta);
    bool StepFade(bool force, float dt);
    // Fires the events from the cursor up to `limit` (inclusive) in the direction of
    // play; false when a callback stopped or re-timed the state.
    bool FireEvents(Animation* animation, bool forward, float limit);
    void SetCursor(int32_t cursor)
    {
        m_EventCursor = cursor;
        m_Flags &= ~kCursorMask;
    }
    void SweepEvents(Animation* animation, float naive, float newWrapped, double oldTime, double newTime);

    ScriptingGCHandle m_ManagedWrapper = 0;
    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_EffectiveSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    uint16_t m_Flags = 0;
    int32_t m_EventCursor = -1;
    int32_t m_ChangeFlags = 0;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_StoppedAtWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    AnimationStateListNode m_ClipLink;
    EngineString m_Name;
};
