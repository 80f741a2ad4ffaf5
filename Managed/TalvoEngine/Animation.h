#pragma once

// The legacy animation component as scripts see it.

#include "Managed/TalvoEngine/Animator.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Transform.h"

namespace TalvoEngine
{
// How Play treats the other states of the component.
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
    StopAll = 4,
};

// One state of a legacy Animation: a handle of the engine's record.
class AnimationState final : public TrackedReference
{
    AOT_CLASS(AnimationState, TrackedReference)
    AnimationState() {}
};

// How an animator describes its current state, as the engine copies it.
struct AnimatorStateInfo
{
    AOT_STRUCT(AnimatorStateInfo)
    // The full path, then the short name, then the path.
    bool IsName(System::String* name);
    int32_t get_fullPathHash() { return m_FullPath; }
    // Superseded: the path hash ("Use AnimatorStateInfo.fullPathHash instead.").
    int32_t get_nameHash() { return m_Path; }
    int32_t get_shortNameHash() { return m_Name; }
    float get_normalizedTime() { return m_NormalizedTime; }
    float get_length() { return m_Length; }
    float get_speed() { return m_Speed; }
    float get_speedMultiplier() { return m_SpeedMultiplier; }
    int32_t get_tagHash() { return m_Tag; }
    bool IsTag(System::String* tag);
    bool get_loop() { return m_Loop != 0; }

    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    int32_t m_Loop;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the engine copies 36 bytes");

// How an animator describes a transition.
struct AnimatorTransitionInfo
{
    AOT_STRUCT(AnimatorTransitionInfo)
    bool IsName(System::String* name);
    bool IsUserName(System::String* name);
    int32_t get_fullPathHash() { return m_FullPath; }
    int32_t get_nameHash() { return m_Name; }
    int32_t get_userNameHash() { return m_UserName; }
    float get_normalizedTime() { return m_NormalizedTime; }
    bool get_anyState() { return m_AnyState; }
    // From an entry node (bit 2) or into an exit node (bit 4).
    bool get_entry() { return (m_TransitionType & 2) != 0; }
    bool get_exit() { return (m_TransitionType & 4) != 0; }

    int32_t m_FullPath;
    int32_t m_UserName;
    int32_t m_Name;
    float m_NormalizedTime;
    bool m_AnyState;
    int32_t m_TransitionType;
};

struct AnimatorClipInfo
{
    AOT_STRUCT(AnimatorClipInfo)
    float get_weight() { return m_Weight; }

    int32_t m_ClipInstanceID;
    float m_Weight;
};
static_assert(sizeof(AnimatorClipInfo) == 8, "the engine copies 8 bytes");

// The record a script method called from an animation receives. The engine fills a new
// one in field order; a script may also make its own.
class AnimationEvent final : public System::Object
{
    AOT_CLASS(AnimationEvent, System::Object)
    AnimationEvent();

    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    System::String* get_functionName() { return m_FunctionName; }
    void set_functionName(System::String* value) { m_FunctionName = value; }
    System::String* get_stringParameter() { return m_StringParameter; }
    void set_stringParameter(System::String* value) { m_StringParameter = value; }
    // Superseded by stringParameter; the same field.
    System::String* get_data() { return m_StringParameter; }
    void set_data(System::String* value) { m_StringParameter = value; }
    TalvoEngine::Object* get_objectReferenceParameter() { return m_ObjectReferenceParameter; }
    void set_objectReferenceParameter(TalvoEngine::Object* value) { m_ObjectReferenceParameter = value; }
    float get_floatParameter() { return m_FloatParameter; }
    void set_floatParameter(float value) { m_FloatParameter = value; }
    int32_t get_intParameter() { return m_IntParameter; }
    void set_intParameter(int32_t value) { m_IntParameter = value; }
    int32_t get_messageOptions() { return m_MessageOptions; }
    void set_messageOptions(int32_t value) { m_MessageOptions = value; }
    bool get_isFiredByLegacy() { return m_Source == 1; }
    bool get_isFiredByAnimator() { return m_Source == 2; }
    // The three getters below log an error for an event of another source and return
    // the field anyway.
    AnimationState* get_animationState();
    AnimatorStateInfo get_animatorStateInfo();
    AnimatorClipInfo get_animatorClipInfo();
    int32_t GetHashCode() override;

    float m_Time;
    System::String* m_FunctionName;
    System::String* m_StringParameter;
    TalvoEngine::Object* m_ObjectReferenceParameter;
    float m_FloatParameter;
    int32_t m_IntParameter;
    int32_t m_MessageOptions;
    int32_t m_Source; // 0 none, 1 a legacy Animation, 2 an Animator
    AnimationState* m_StateSender;
    AnimatorStateInfo m_AnimatorStateInfo;
    AnimatorClipInfo m_AnimatorClipInfo;
};
static_assert(AOT_OFFSETOF(AnimationEvent, m_AnimatorClipInfo) + sizeof(AnimatorClipInfo) -
                      AOT_OFFSETOF(AnimationEvent, m_Time) ==
                  100,
              "the engine fills 100 bytes of fields");

class Animation final : public Behaviour
{
    AOT_CLASS(Animation, Behaviour)
    Animation() {}
    class Enumerator;

    bool get_isPlaying();
    // Plays the state of that name; false when there is no such state.
    bool Play(System::String* animation, PlayMode mode);
    bool Play(System::String* animation) { return Play(animation, PlayMode::StopSameLayer); }
    int32_t GetStateCount();
    // Null for an index outside the states (the internal call raises).
    AnimationState* GetStateAtIndex(int32_t index);
    System::Collections::IEnumerator* GetEnumerator();
};

// The states of an Animation in order; the count is read again at every step, so states
// added or removed meanwhile are seen.
class Animation::Enumerator final : public System::Object, public System::Collections::IEnumerator
{
    AOT_CLASS(Enumerator, System::Object)
    explicit Enumerator(Animation* outer_) : outer(outer_), currentIndex(-1) {}

    System::Object* get_Current() override { return aot::Checked(outer)->GetStateAtIndex(currentIndex); }
    bool MoveNext() override;
    void Reset() override { currentIndex = -1; }

    Animation* outer;
    int32_t currentIndex;
};
} // namespace TalvoEngine
