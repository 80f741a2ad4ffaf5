#pragma once

// The Animator as scripts see it: triggers by name, the controller, the name hash; the
// controller objects it plays; and the two bone records of avatar descriptions.

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
// A controller an Animator plays (the engine's controller assets are of this class).
class RuntimeAnimatorController : public TalvoEngine::Object
{
    AOT_CLASS(RuntimeAnimatorController, TalvoEngine::Object)
    RuntimeAnimatorController() {}
};

class Animator final : public Behaviour
{
    AOT_CLASS(Animator, Behaviour)
    Animator() {}

    void SetTrigger(System::String* name);
    void ResetTrigger(System::String* name);
    RuntimeAnimatorController* get_runtimeAnimatorController();
    // The hash the animator names parameters and states by (0 for null and "").
    static int32_t StringToHash(System::String* name);
};

// A bone of a human description: the skeleton bone's name and the human bone it stands for.
struct HumanBone
{
    AOT_STRUCT(HumanBone)
    System::String* m_BoneName;
    System::String* m_HumanName;

    System::String* get_boneName() { return m_BoneName; }
    void set_boneName(System::String* value) { m_BoneName = value; }
    System::String* get_humanName() { return m_HumanName; }
    void set_humanName(System::String* value) { m_HumanName = value; }
};

// A bone of an avatar's skeleton in its rest pose.
struct SkeletonBone
{
    AOT_STRUCT(SkeletonBone)
    System::String* name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};
} // namespace TalvoEngine
