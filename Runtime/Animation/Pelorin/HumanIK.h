#pragma once

// Correcting a retargeted human skeleton pose: limbs reach for their goals (position with
// stretch and a middle-joint hint, then rotation with the twist handed to the middle bone),
// the body, head and eyes look at a target, and the twist of the hands, forearms, feet and
// lower legs is spread over the limb segments. Works on one evaluation's local and global
// skeleton poses; nothing is allocated.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
struct SkeletonPose;

namespace human
{
struct Human;

struct Limb
{
    int32_t top, middle, end; // human bones
};
// The limb of goal 0-3 (left foot, right foot, left hand, right hand).
Limb GoalLimb(int32_t goal);

float4 GoalAxisRotation(int32_t goal);
// (1 - w)^4 through the fast logarithm and power.
float FastPowerOfFour(float x);

float4 HumanGoalHint(const Human& human, const SkeletonPose& global, int32_t goal);

void LimbStretch(const Human& human, const Limb& limb, const float4& target, float stretch, SkeletonPose& local,
                 SkeletonPose& global);
void LimbSolve(const Human& human, const Limb& limb, const float4& target, float weight, SkeletonPose& local,
               SkeletonPose& global);
void LimbHint(const Human& human, const Limb& limb, const float4& hint, float weight, SkeletonPose& local,
              SkeletonPose& global);
void LimbRotationGoal(const Human& human, const Limb& limb, const float4& rotation, float weight, SkeletonPose& local,
                      SkeletonPose& global);

// pose: goals and look-at in avatar space. scratch has one transform per skeleton node.
void HumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
             SkeletonPose& scratch);
void HumanTwistDistribution(const Human& human, SkeletonPose& local, SkeletonPose& global);
} // namespace human
} // namespace pelorin
