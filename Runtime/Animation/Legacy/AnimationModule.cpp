#include "Runtime/Animation/Legacy/AnimationModule.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorSkinning.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Legacy/AnimationScriptBinding.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
PelorinAnimation* g_Module = nullptr;

Animator* AsAnimator(Behaviour& behaviour)
{
    return behaviour.GetCachedClassID() == Animator::kClassID ? static_cast<Animator*>(&behaviour) : nullptr;
}
} // namespace

bool PelorinAnimation::GetBoneSkeletonIndices(Behaviour& animator, const uint32_t* boneHashes, size_t count,
                                              uint16_t* outIndices)
{
    Animator* target = AsAnimator(animator);
    return target != nullptr && GetAnimatorSkeletonIndices(*target, boneHashes, count, outIndices);
}

const AnimatorSkinningData* PelorinAnimation::GetAnimatorSkinningData(Behaviour& animator)
{
    Animator* target = AsAnimator(animator);
    return target != nullptr ? &target->GetSkinningData() : nullptr;
}

void PelorinAnimation::RegisterAnimationBinding(int32_t classID, int32_t customType, IAnimationBinding* binding)
{
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
        ::RegisterAnimationBinding(*cache, classID, customType, binding);
}

void InitializeAnimationModule()
{
    // The cache exists before anyone can register a binding through the module.
    CreateAnimationBindingCache();
    // Curves on script components bind through the scripting side.
    SetScriptBindingSupport(&GetAnimationScriptBindingSupport());
    // Clips name their muscle curves by hash; the slots are found through this table.
    pelorin::clip::BuildMuscleCurveNameTable();
    // Published with the skinning job's function: skinned renderers reach it from here on.
    if (g_Module == nullptr)
        g_Module = TALVO_NEW(PelorinAnimation, kMemAnimation)();
    SetIAnimation(g_Module);
    SetAnimatorSkinningHook(&ComputeAnimatorSkinMatrices);
}

void CleanupAnimationModule()
{
    if (GetAnimatorSkinningHook() == &ComputeAnimatorSkinMatrices)
        SetAnimatorSkinningHook(nullptr);
    if (GetIAnimation() == g_Module)
        SetIAnimation(nullptr);
    TALVO_DELETE(g_Module, kMemAnimation);
    g_Module = nullptr;
    if (GetScriptBindingSupport() == &GetAnimationScriptBindingSupport())
        SetScriptBindingSupport(nullptr);
    DestroyAnimationBindingCache();
    pelorin::clip::ClearMuscleCurveNameTable();
}
