#pragma once

// Retargeting a muscle-space human pose onto one avatar's human skeleton: the human
// constant that maps the 24 human bones (and the fingers) onto skeleton nodes, the body
// transform (mass centre and orientation) of a skeleton pose, and the conversion of a pose
// into local bone transforms. The constant comes from avatar data: a bone or finger node
// outside the skeleton counts as missing, and a missing required bone reads as the origin.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
struct Skeleton;
struct SkeletonPose;

namespace human
{
constexpr int32_t kHumanBoneCount = 24;

enum HumanBone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
};

// 15 nodes, finger-major (thumb, index, middle, ring, little), each proximal,
// intermediate, distal; -1 for a missing phalanx.
struct Hand
{
    int32_t m_HandBoneIndex[15];
};

struct alignas(16) Human
{
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint64_t m_Reserved[4] = {};
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount] = {};
    int32_t m_ColliderIndex[kHumanBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();
};

// The skeleton node of a human bone, or -1 when missing or outside the skeleton.
int32_t HumanBoneNode(const Human& human, int32_t bone);

float4 HumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone);
float4 HumanBodyRotation(const Human& human, const SkeletonPose& global);
xform HumanComputeBodyX(const Human& human, const SkeletonPose& global);
void HumanFoldMissingBones(const Human& human, HumanPose& pose);
void HumanApplyMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local);
void HumanApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
// goal may be null; work, local and global have one transform per skeleton node.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goal, const xform& avatarX,
                             HumanPose& work, SkeletonPose& local, SkeletonPose& global);
} // namespace human
} // namespace pelorin
