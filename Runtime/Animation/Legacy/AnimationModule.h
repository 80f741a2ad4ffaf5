#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// The animation module as the engine core reaches it: other modules register the
// properties their classes expose to animation curves through it, and skinned renderers
// bind to, wait for and take their skin matrices from Animators without a transform
// hierarchy.
class PelorinAnimation : public IAnimation
{
public:
    bool GetSkeletonIndices(Behaviour& animator, const uint32_t* boneHashes, size_t count, uint16_t* outIndices) override;
    void RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) override;
    JobFence* GetJobFence(Behaviour& animator) override;
    void ComputeSkinMatrices(const AnimatorSkinJobData& job) override;
};

// The module's start-up (binding cache, then the module published as IAnimation) and
// shutdown, in the start-up lists.
void InitializeAnimationModule();
void CleanupAnimationModule();
