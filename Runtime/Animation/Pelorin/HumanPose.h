#pragma once

// Muscle-space human poses (the record lives with the clips' stored form): the pose mask,
// the muscle table of the 24 human bones and every operation that mixes poses. Plain
// functions over caller-owned records; nothing is allocated.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
namespace human
{
enum HumanGoalIndex : int32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal = 1,
    kLeftHandGoal = 2,
    kRightHandGoal = 3,
};

// 66 bits: 0 the root, 1-52 the muscles, 53-56 the goals, 57 and 58 the left and right
// fingers, 59-65 the translation offsets.
struct HumanPoseMask
{
    uint32_t words[3] = {0, 0, 0};

    bool Test(int32_t bit) const { return (words[bit / 32] >> (bit % 32) & 1u) != 0; }
    void Set(int32_t bit, bool value)
    {
        if (value)
            words[bit / 32] |= 1u << (bit % 32);
        else
            words[bit / 32] &= ~(1u << (bit % 32));
    }
    bool operator==(const HumanPoseMask& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2];
    }
};
constexpr int32_t kMaskRootBit = 0;
constexpr int32_t kMaskFirstMuscleBit = 1;
constexpr int32_t kMaskFirstGoalBit = 53;
constexpr int32_t kMaskLeftFingersBit = 57;
constexpr int32_t kMaskRightFingersBit = 58;
constexpr int32_t kMaskFirstTDoFBit = 59;
constexpr int32_t kMaskBitCount = 66;

HumanPoseMask FullHumanPoseMask();
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

// The muscles driving bone b's (z, y, x) degree-of-freedom components, -1 for none.
int32_t BoneMuscleIndex(int32_t bone, int32_t component);
// The bone moved by translation offset i (0-6), -1 for any other index.
int32_t TDoFBoneIndex(int32_t index);

void HandPoseInit(HandPose& hand);
void HandPoseCopyDoF(const HandPose& source, HandPose& destination);
void HumanPoseInit(HumanPose& pose);
void HumanPoseClear(HumanPose& pose);
void HumanPoseZero(HumanPose& pose);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly = false);
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& out, const HumanPose& pose, float weight);
void HumanPoseMirror(HumanPose& pose);
void HumanPoseBlend(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
void HumanPoseAddAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float weight);
void HumanPoseAccumulateFinish(HumanPose& pose, float weightSum);
} // namespace human
} // namespace pelorin
