/*
 * Gives scripts the legacy animation component, the state and transition records of an animator,
 * and the event record passed to script methods. Playback and state access go straight to the
 * engine through internal calls, and the enumerator walks the states using the same count and
 * index calls. Name and tag tests hash the string with Animator::StringToHash and compare it with
 * stored hashes. An event carries a source number that tells which of its sender fields apply. The
 * class definitions at the end describe these types to the managed runtime.
 */
#include "Managed/TalvoEngine/Animation.h"

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/InternalCalls.h"
#include "Managed/TalvoEngine/Mathf.h"

namespace TalvoEngine
{
bool Animation::get_isPlaying()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(Animation*), "TalvoEngine.Animation::get_isPlaying()")(this));
}

bool Animation::Play(System::String* animation, PlayMode mode)
{
    // The mode crosses as its integer value, so StopAll arrives as 4; FromNative turns the
    // engine's Bool into a C++ bool.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(Animation*, System::String*, int32_t),
                                       "TalvoEngine.Animation::Play(System.String,TalvoEngine.PlayMode)")(
        this, animation, static_cast<int32_t>(mode)));
}

int32_t Animation::GetStateCount()
{
    return AOT_ICALL(int32_t(*)(Animation*), "TalvoEngine.Animation::GetStateCount()")(this);
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    return AOT_ICALL(AnimationState * (*)(Animation*, int32_t), "TalvoEngine.Animation::GetStateAtIndex(System.Int32)")(
        this, index);
}

System::Collections::IEnumerator* Animation::GetEnumerator()
{
    // Each call makes a separate enumerator, placed before the first state, so MoveNext has to
    // succeed before get_Current is read.
    return aot::New<Enumerator>(this);
}

bool Animation::Enumerator::MoveNext()
{
    // Checked before the index moves, so a null component raises and leaves the position as it
    // was.
    const int32_t count = aot::Checked(outer)->GetStateCount();
    // With two states the index goes from -1 to 0 and 1, returning true, then to 2, returning
    // false. Further calls keep raising it until Reset sets it back to -1.
    ++currentIndex;
    return currentIndex < count;
}

bool AnimatorStateInfo::IsName(System::String* name)
{
    // The string is hashed once and may match any of the three stored hashes, so both the full
    // path and the short name of a state are accepted. Only hashes are compared: two strings with
    // the same hash are not told apart.
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_FullPath || hash == m_Name || hash == m_Path;
}

bool AnimatorStateInfo::IsTag(System::String* tag)
{
    return Animator::StringToHash(tag) == m_Tag;
}

// The user name is not considered here; IsUserName tests it separately.
bool AnimatorTransitionInfo::IsName(System::String* name)
{
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_Name || hash == m_FullPath;
}

bool AnimatorTransitionInfo::IsUserName(System::String* name)
{
    return Animator::StringToHash(name) == m_UserName;
}

// The source starts at 0, so an event made by a script reports neither sender until the engine
// fills it in. The initializers follow the field order of the class, which is also the order the
// engine writes.
AnimationEvent::AnimationEvent()
    : m_Time(0.0f), m_FunctionName(AOT_STRING("")), m_StringParameter(AOT_STRING("")),
      m_ObjectReferenceParameter(nullptr), m_FloatParameter(0.0f), m_IntParameter(0), m_MessageOptions(0),
      m_Source(0), m_StateSender(nullptr), m_AnimatorStateInfo{}, m_AnimatorClipInfo{}
{
}

AnimationState* AnimationEvent::get_animationState()
{
    // A wrong source is only logged and execution goes on, so a caller should test
    // get_isFiredByLegacy first. On an event made by the constructor the result is null.
    if (m_Source != 1)
        Debug::LogError(AOT_STRING("AnimationEvent was not fired by an Animation component: it has no animation state."));
    return m_StateSender;
}

AnimatorStateInfo AnimationEvent::get_animatorStateInfo()
{
    // For an event made by the constructor the returned record is all zeros, so its length and
    // speed read as 0.
    if (m_Source != 2)
        Debug::LogError(AOT_STRING("AnimationEvent was not fired by an Animator: it has no animator state info."));
    return m_AnimatorStateInfo;
}

AnimatorClipInfo AnimationEvent::get_animatorClipInfo()
{
    if (m_Source != 2)
        Debug::LogError(AOT_STRING("AnimationEvent was not fired by an Animator: it has no animator clip info."));
    return m_AnimatorClipInfo;
}

int32_t AnimationEvent::GetHashCode()
{
    // Only the function name and time take part, so events that differ elsewhere share a hash, and
    // changing either one changes it. A null name counts as 0.
    const int32_t name = m_FunctionName != nullptr ? m_FunctionName->GetHashCode() : 0;
    const int32_t time = mathbits::Hash(m_Time);
    // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined. Hashes of 2
    // and 5 give 2 * 33 + 5 = 71; -1 and 5 give -28.
    return static_cast<int32_t>(static_cast<uint32_t>(name) * 33u + static_cast<uint32_t>(time));
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Animation, "TalvoEngine", "Animation")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_isPlaying);
    AOT_METHOD(GetStateCount);
    AOT_METHOD(GetStateAtIndex);
    AOT_METHOD(GetEnumerator);
}

AOT_DEFINE_CLASS(TalvoEngine::Animation::Enumerator, "TalvoEngine", "Enumerator")
{
    d.Flags(aot::kTypeAttrSealed);
    // Records the nesting inside Animation, which the plain name Enumerator does not show.
    d.DeclaringClass<TalvoEngine::Animation>();
    d.Interface<System::Collections::IEnumerator>();
    AOT_FIELD(outer).Flags(aot::kFieldPrivate);
    AOT_FIELD(currentIndex).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Current).Virtual();
    AOT_METHOD(MoveNext).Virtual();
    AOT_METHOD(Reset).Virtual();
}

AOT_DEFINE_CLASS(TalvoEngine::AnimationState, "TalvoEngine", "AnimationState")
{
    d.Flags(aot::kTypeAttrSealed);
}

AOT_DEFINE_CLASS(TalvoEngine::AnimatorStateInfo, "TalvoEngine", "AnimatorStateInfo")
{
    // These nine fields of 4 bytes make up the 36 bytes the engine copies, so their types and
    // order in the struct must match the engine's record.
    AOT_FIELD(m_Name).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Path).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_FullPath).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_NormalizedTime).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Length).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Speed).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_SpeedMultiplier).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Tag).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Loop).Flags(aot::kFieldPrivate);
    AOT_METHOD(IsName);
    AOT_METHOD(get_fullPathHash);
    AOT_METHOD(get_nameHash);
    AOT_METHOD(get_shortNameHash);
    AOT_METHOD(get_normalizedTime);
    AOT_METHOD(get_length);
    AOT_METHOD(get_speed);
    AOT_METHOD(get_speedMultiplier);
    AOT_METHOD(get_tagHash);
    AOT_METHOD(IsTag);
    AOT_METHOD(get_loop);
}

AOT_DEFINE_CLASS(TalvoEngine::AnimatorTransitionInfo, "TalvoEngine", "AnimatorTransitionInfo")
{
    AOT_FIELD(m_FullPath).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_UserName).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Name).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_NormalizedTime).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_AnyState).Flags(aot::kFieldPrivate);
    // A set of bits read by get_entry and get_exit: 2 gives entry only, 4 exit only, 6 both.
    AOT_FIELD(m_TransitionType).Flags(aot::kFieldPrivate);
    AOT_METHOD(IsName);
    AOT_METHOD(IsUserName);
    AOT_METHOD(get_fullPathHash);
    AOT_METHOD(get_nameHash);
    AOT_METHOD(get_userNameHash);
    AOT_METHOD(get_normalizedTime);
    AOT_METHOD(get_anyState);
    AOT_METHOD(get_entry);
    AOT_METHOD(get_exit);
}

AOT_DEFINE_CLASS(TalvoEngine::AnimatorClipInfo, "TalvoEngine", "AnimatorClipInfo")
{
    AOT_FIELD(m_ClipInstanceID).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Weight).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_weight);
}

AOT_DEFINE_CLASS(TalvoEngine::AnimationEvent, "TalvoEngine", "AnimationEvent")
{
    d.Flags(aot::kTypeAttrSealed);
    // With 8-byte pointers the fields span 100 bytes: 8 for the time and its padding, 24 for three
    // pointers, 16 for four 4-byte values, 8 for the sender, then 36 and 8 for the two records.
    AOT_FIELD(m_Time).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_FunctionName).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_StringParameter).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ObjectReferenceParameter).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_FloatParameter).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_IntParameter).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_MessageOptions).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Source).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_StateSender).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_AnimatorStateInfo).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_AnimatorClipInfo).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR();
    AOT_METHOD(get_time);
    AOT_METHOD(set_time);
    AOT_METHOD(get_functionName);
    AOT_METHOD(set_functionName);
    AOT_METHOD(get_stringParameter);
    AOT_METHOD(set_stringParameter);
    AOT_METHOD(get_data);
    AOT_METHOD(set_data);
    AOT_METHOD(get_objectReferenceParameter);
    AOT_METHOD(set_objectReferenceParameter);
    AOT_METHOD(get_floatParameter);
    AOT_METHOD(set_floatParameter);
    AOT_METHOD(get_intParameter);
    AOT_METHOD(set_intParameter);
    AOT_METHOD(get_messageOptions);
    AOT_METHOD(set_messageOptions);
    AOT_METHOD(get_isFiredByLegacy);
    AOT_METHOD(get_isFiredByAnimator);
    AOT_METHOD(get_animationState);
    AOT_METHOD(get_animatorStateInfo);
    AOT_METHOD(get_animatorClipInfo);
}
