#pragma once

// Avatar skeletons: a parent-first list of nodes with IDs and, for muscle-driven bones,
// their rotation frame and limits; poses of one transform per node, converted between local
// and global space; and a bone's three muscle values turned into its local rotation and
// back. Skeletons come from avatar data: a node whose parent does not come before it, or
// whose axes index is outside the axes, is treated as having none.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
namespace memory
{
class Allocator;
}

struct SkeletonNode
{
    int32_t m_ParentId; // -1 for the root
    int32_t m_AxesId;   // -1 without axes
};

enum BoneAxesKind : int32_t
{
    kAxesCombined = 0,
    kAxesSwingAfterTwist = 1,
    kAxesTwistAfterSwing = 2,
    kAxesEuler = 3,
};

struct alignas(16) BoneAxes
{
    float4 m_PreQ;
    float4 m_PostQ;
    float4 m_Sgn;
    float4 m_LimitMin;
    float4 m_LimitMax;
    float m_Length;
    int32_t m_Type;
};

struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<BoneAxes> m_AxesArray;
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;
};

// The node's parent when it comes before the node, else -1.
int32_t SkeletonParent(const Skeleton& skeleton, int32_t node);
// The node's axes when it has valid ones, else null.
const BoneAxes* SkeletonAxes(const Skeleton& skeleton, int32_t node);

int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id);
// out has one entry per source node.
void BuildSkeletonNodeMap(int32_t* out, const Skeleton& source, const Skeleton& destination);
// out has one entry per destination node.
void InvertSkeletonNodeMap(int32_t* out, const int32_t* map, const Skeleton& source, const Skeleton& destination);

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
// destination[index[i]] = source[i]; indices outside the destination are skipped.
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index);

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// Refreshes the global transforms from ancestor down to node.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                                    int32_t ancestor);
// Local transforms of node up to ancestor from the globals.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                   int32_t ancestor);
void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                            int32_t node, int32_t ancestor);
void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                           int32_t node, int32_t ancestor);

// The node's local rotation from three muscle values (x twist, y, z) and back; nodes
// without axes are left alone (and give zero muscles).
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& dof, int32_t node);
float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

namespace math
{
// The runtime's fast polynomial functions (the IK and muscle conversions share them).
float FastCosTurns(float turns);
float FastSinTurns(float turns);
float FastAsin(float x);
float FastAtanNearZero(float x);
} // namespace math
} // namespace pelorin
