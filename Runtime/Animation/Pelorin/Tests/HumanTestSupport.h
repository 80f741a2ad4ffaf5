/*
 * Builds a complete human in memory for the retarget tests: a skeleton of 19 nodes, its rest,
 * local and global poses, a left hand and the map from human bones to nodes. The constructor fills
 * the vectors first and then links the skeleton and poses to their storage, so the fixture owns
 * everything those structs refer to. A test may alter the human, then calls Retarget, which writes
 * the local pose and stores the work pose for inspection. RestHumanPose supplies the neutral input
 * that tests start from.
 */
#pragma once

#include <algorithm>
#include <vector>

#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"

namespace pelorin_test
{
using pelorin::BoneAxes;
using pelorin::Skeleton;
using pelorin::SkeletonNode;
using pelorin::SkeletonPose;
using namespace pelorin::human;

// A T-posed human built in code: root, hips one up, legs, spine, chest, neck, head, arms
// and one thumb phalanx on the left hand. No shoulders. Every bone node has axes of its own.
struct HumanFixture
{
    // The values index layout, rest, local and global alike, and every parent comes before its
    // children. A new node needs a layout row at the same position, and kNodeCount must stay last.
    enum Node
    {
        kRootNode, kHipsNode, kLUpLeg, kRUpLeg, kLLeg, kRLeg, kLFoot, kRFoot, kSpineNode, kChestNode, kNeckNode,
        kHeadNode, kLArm, kRArm, kLForeArm, kRForeArm, kLHand, kRHand, kLThumb, kNodeCount
    };

    // Skeleton and poses refer to the memory of these vectors, so nothing may be added to them
    // after construction: a reallocation would leave the links dangling.
    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<BoneAxes> axes;
    std::vector<xform> rest;
    std::vector<xform> local;
    std::vector<xform> global;
    Skeleton skeleton;
    SkeletonPose restPose, localPose, globalPose;
    Hand leftHand;
    Human human;

    HumanFixture()
    {
        // Parent index and offset from that parent. The left hand, for example, ends up at x =
        // -0.2 - 0.25 - 0.25 = -0.7.
        const struct
        {
            int32_t parent;
            float x, y, z;
        } layout[kNodeCount] = {{-1, 0, 0, 0},      {0, 0, 1, 0},       {1, -0.1f, 0, 0},   {1, 0.1f, 0, 0},
                                {2, 0, -0.45f, 0},  {3, 0, -0.45f, 0},  {4, 0, -0.45f, 0},  {5, 0, -0.45f, 0},
                                {1, 0, 0.1f, 0},    {8, 0, 0.2f, 0},    {9, 0, 0.2f, 0},    {10, 0, 0.1f, 0},
                                {9, -0.2f, 0.15f, 0}, {9, 0.2f, 0.15f, 0}, {12, -0.25f, 0, 0}, {13, 0.25f, 0, 0},
                                {14, -0.25f, 0, 0}, {15, 0.25f, 0, 0},  {16, -0.05f, 0, 0.03f}};
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            // The second value is the node's entry in axes: -1 for the root, which has none, and i
            // - 1 for the others, matching the order in which axes are pushed below.
            nodes.push_back(SkeletonNode{layout[i].parent, i == 0 ? -1 : i - 1});
            ids.push_back(static_cast<uint32_t>(100 + i));
            xform x;
            x.t = float4{layout[i].x, layout[i].y, layout[i].z, 0};
            rest.push_back(x);
            if (i > 0)
            {
                BoneAxes a{};
                a.m_PreQ = a.m_PostQ = pelorin::math::QuatIdentity();
                a.m_Sgn = float4{1, 1, 1, 1};
                // Limits are symmetric around zero and the pre and post rotations are the
                // identity, so a zero muscle leaves the node unrotated.
                a.m_LimitMin = float4{-1, -1, -1, 0};
                a.m_LimitMax = float4{1, 1, 1, 0};
                a.m_Length = 0.1f;
                a.m_Type = pelorin::kAxesCombined;
                axes.push_back(a);
            }
        }
        // Copied to get the right size; global holds parent-relative values until
        // SkeletonPoseComputeGlobal fills it.
        local = rest;
        global = rest;
        skeleton.m_Count = kNodeCount;
        // Linked only now, because push_back may have moved the vectors' storage while they grew.
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
        skeleton.m_AxesCount = static_cast<uint32_t>(axes.size());
        skeleton.m_AxesArray.Set(axes.data());
        Link(restPose, rest);
        Link(localPose, local);
        Link(globalPose, global);

        // -1 marks a finger bone as missing; only the first thumb bone gets a node.
        std::fill(std::begin(leftHand.m_HandBoneIndex), std::end(leftHand.m_HandBoneIndex), -1);
        leftHand.m_HandBoneIndex[0] = kLThumb;
        human.m_Skeleton.Set(&skeleton);
        human.m_SkeletonPose.Set(&restPose);
        human.m_LeftHand.Set(&leftHand);
        // Bones left out here, such as the shoulders and the jaw, get no node from the fixture.
        // Equal masses keep any mapped bone from outweighing another in the body centre.
        const int32_t bones[][2] = {{kHips, kHipsNode},       {kLeftUpperLeg, kLUpLeg},  {kRightUpperLeg, kRUpLeg},
                                    {kLeftLowerLeg, kLLeg},   {kRightLowerLeg, kRLeg},   {kLeftFoot, kLFoot},
                                    {kRightFoot, kRFoot},     {kSpine, kSpineNode},      {kChest, kChestNode},
                                    {kNeck, kNeckNode},       {kHead, kHeadNode},        {kLeftUpperArm, kLArm},
                                    {kRightUpperArm, kRArm},  {kLeftLowerArm, kLForeArm}, {kRightLowerArm, kRForeArm},
                                    {kLeftHand, kLHand},      {kRightHand, kRHand}};
        for (const auto& bone : bones)
        {
            human.m_HumanBoneIndex[bone[0]] = bone[1];
            human.m_HumanBoneMass[bone[0]] = 1.0f;
        }
    }
    // A copy would have its own vectors while its skeleton, poses and human still referred to the
    // source's.
    HumanFixture(const HumanFixture&) = delete;

    static void Link(SkeletonPose& pose, std::vector<xform>& x)
    {
        pose.m_Count = static_cast<uint32_t>(x.size());
        pose.m_X.Set(x.data());
    }

    // With goal left null, the goals come from the pose itself. The local pose is overwritten by
    // each call.
    void Retarget(const HumanPose& pose, const xform& avatar, const HumanPose* goal = nullptr)
    {
        HumanPose work;
        pelorin::human::HumanPoseToSkeletonPose(human, pose, goal, avatar, work, localPose, globalPose);
        lastWork = work;
    }

    // Work pose of the latest Retarget call, holding the scaled and shifted goals; meaningful only
    // after one.
    HumanPose lastWork;
};

inline HumanPose RestHumanPose()
{
    HumanPose pose;
    pelorin::human::HumanPoseInit(pose);
    return pose;
}

} // namespace pelorin_test
