#pragma once

// Avatar skeletons: a parent-first list of nodes with IDs and, for muscle-driven bones,
// their rotation frame and limits; poses of one transform per node, converted between local
// and global space; matrix poses of one affine matrix per node (what skinning reads); and a
// bone's three muscle values turned into its local rotation and back. Skeletons come from avatar data: a node whose parent does not come before it, or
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

// An affine matrix: the three axis columns, then the translation; the fourth row is not
// used (the identity has a zero fourth column).
struct alignas(16) float4x4
{
    float4 c0{1.0f, 0.0f, 0.0f, 0.0f};
    float4 c1{0.0f, 1.0f, 0.0f, 0.0f};
    float4 c2{0.0f, 0.0f, 1.0f, 0.0f};
    float4 c3{0.0f, 0.0f, 0.0f, 0.0f};
};

struct SkeletonMatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<float4x4> m_X;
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

// Matrix poses: one identity matrix per node at creation (a count of 0 gives no elements).
SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, memory::Allocator& allocator);
// destination[i] = the matrix of source[i] for the common prefix.
void SkeletonPoseToMatrices(const SkeletonPose& source, SkeletonMatrixPose& destination);
// destination[index[i]] = the matrix of source[i]; indices outside the destination are skipped.
void SkeletonPoseToMatricesAtIndices(const SkeletonPose& source, SkeletonMatrixPose& destination, uint32_t count,
                                     const int32_t* index);
// In node order (parents first), so local and global may be the same pose.
void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global);
void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local,
                                          SkeletonMatrixPose& global, int32_t node, int32_t ancestor);
// A parent whose 3x3 part cannot be inverted (zero scale) is taken as the identity there.
void SkeletonMatrixPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonMatrixPose& global,
                                         SkeletonMatrixPose& local, int32_t node, int32_t ancestor);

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

// Affine matrices.
float4x4 MatrixFromXform(const xform& x);
// a * b: b expressed in a's space.
float4x4 MatrixMul(const float4x4& a, const float4x4& b);
float4 MatrixMulPoint(const float4x4& m, const float4& p);
// The 3x3 part inverted by cofactors over the determinant (the identity when the
// determinant's magnitude is below 1e-6), the translation moved back through it.
float4x4 MatrixAffineInverse(const float4x4& m);
// Scale: the lengths of the three columns; rotation: of the orthonormalised columns (a
// column shorter than 0.000001 counts as zero).
xform XformFromMatrix(const float4x4& m);
} // namespace math
} // namespace pelorin
