/*
 * Passes trigger changes, the controller lookup and name hashing on to the engine through internal
 * calls, keeping no state of its own here. The class definitions then describe the animator and
 * the two bone records to the managed runtime.
 */
#include "Managed/TalvoEngine/Animator.h"

namespace TalvoEngine
{
void Animator::SetTrigger(System::String* name)
{
    // The engine's entry is named SetTriggerString, not SetTrigger; the text must match the name
    // it is registered under.
    AOT_ICALL(void (*)(Animator*, System::String*), "TalvoEngine.Animator::SetTriggerString(System.String)")(this, name);
}

void Animator::ResetTrigger(System::String* name)
{
    AOT_ICALL(void (*)(Animator*, System::String*), "TalvoEngine.Animator::ResetTriggerString(System.String)")(this, name);
}

RuntimeAnimatorController* Animator::get_runtimeAnimatorController()
{
    return AOT_ICALL(RuntimeAnimatorController * (*)(Animator*),
                     "TalvoEngine.Animator::get_runtimeAnimatorController()")(this);
}

// Needs no animator, so the state, transition and tag tests in Animation.cpp can call it directly.
int32_t Animator::StringToHash(System::String* name)
{
    return AOT_ICALL(int32_t(*)(System::String*), "TalvoEngine.Animator::StringToHash(System.String)")(name);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(RuntimeAnimatorController, "TalvoEngine", "RuntimeAnimatorController")
{
}

AOT_DEFINE_CLASS(Animator, "TalvoEngine", "Animator")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(SetTrigger);
    AOT_METHOD(ResetTrigger);
    AOT_METHOD(get_runtimeAnimatorController);
    AOT_METHOD(StringToHash);
}

AOT_DEFINE_CLASS(HumanBone, "TalvoEngine", "HumanBone")
{
    // Private to the runtime and reached through the accessors below, whereas the SkeletonBone
    // fields carry no private flag.
    AOT_FIELD(m_BoneName).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_HumanName).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_boneName);
    AOT_METHOD(set_boneName);
    AOT_METHOD(get_humanName);
    AOT_METHOD(set_humanName);
}

AOT_DEFINE_CLASS(SkeletonBone, "TalvoEngine", "SkeletonBone")
{
    AOT_FIELD(name);
    AOT_FIELD(position);
    AOT_FIELD(rotation);
    AOT_FIELD(scale);
}
