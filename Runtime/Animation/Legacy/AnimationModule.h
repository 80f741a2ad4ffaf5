#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// The animation module as the engine core reaches it: other modules register the
// properties their classes expose to animation curves through it, and skinned renderers
// bind to and wait for Animators without a transform hierarchy (their skin matrices come
// through the skinning hook the module installs).
class PelorinAnimation : public IAnimation
{
public:
    bool GetBoneSkeletonIndices(Behaviour& animator, const uint32_t* boneHashes, size_t count,
                                uint16_t* outIndices) override;
    void RegisterAnimationBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) override;
    const AnimatorSkinningData* GetAnimatorSkinningData(Behaviour& animator) override;
};

// The module's start-up (binding cache, then the module published as IAnimation with the
// Animator's skinning hook) and shutdown, in the start-up lists.
void InitializeAnimationModule();
void CleanupAnimationModule();
