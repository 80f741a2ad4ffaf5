#pragma once

// What skinned renderers reach of an Animator whose transform hierarchy is optimised away
// (through the animation module's IAnimation and its skinning hook): the skeleton nodes of
// a mesh's bones and the skin matrices of one renderer computed
// from the Animator's global matrix pose (or, before it has written one, from its avatar's
// default pose placed where the avatar stands).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"

class Animator;
struct AnimatorSkinJobData;

extern const char* const kSkeletonBonesMismatchError;
extern const char* const kNoAnimatedPoseError;

// The skeleton node of each bone-name hash. False with a transform hierarchy, without a
// skeleton, or (with the error naming the avatar, "NULL" without one) at the first hash
// the skeleton lacks. A count of 0 binds.
bool GetAnimatorSkeletonIndices(Animator& animator, const uint32_t* boneHashes, size_t count, uint16_t* outIndices);
// On a job worker: job.boneCount matrices into job.output: world matrices, the bones
// relative to the root bone, or those times the bind poses. A bone index outside the
// skeleton gives the identity.
void ComputeAnimatorSkinMatrices(const AnimatorSkinJobData& job);
