/*
 * Moves skeleton poses between local and global space, as transforms or as matrices, and turns a
 * bone's joint values into its local rotation and back. Global passes and chains rely on a parent
 * having a lower index than its child, which SkeletonParent enforces by treating a node that
 * breaks the rule as a root. The chain functions update the nodes from one node up to an ancestor
 * and take the rest of the pose as current. Created poses are two blocks from the caller's
 * allocator and must go back to the same one.
 */
#include "Runtime/Animation/Pelorin/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Animation/Clips/ChainedAllocator.h"
#include "Runtime/Animation/Pelorin/Math.h"

namespace pelorin
{
namespace math
{
float FastCosTurns(float turns)
{
    // Adding 2^23 moves the value to where floats are whole numbers, so subtracting it again
    // leaves turns rounded to the nearest integer; the copied sign does the same for negative
    // input. For 0.7, rounded is 1, r is -0.05 and the cosine about -0.309. Float reassociation
    // (fast-math) would cancel the pair and lose the rounding.
    const float big = std::copysign(8388608.0f, turns);
    const float rounded = (turns + big) - big;
    const float r = 0.25f - std::fabs(turns - rounded);
    const float r2 = r * r;
    return r * (6.2831855f - 41.283184f * r2 + 76.03546f * r2 * r2);
}

float FastSinTurns(float turns)
{
    return FastCosTurns(turns - 0.25f);
}

// Works on |x| and restores the sign at the end, so the fit only has to cover 0 to 1. Input beyond
// 1 counts as 1, which keeps the square root real.
float FastAsin(float x)
{
    const float a = std::min(std::fabs(x), 1.0f);
    return std::copysign(1.57046f + (-0.0472596f * a * a + 0.202755f * a - 1.57046f) * std::sqrt(1.0f - a), x);
}

// An odd cubic without a division: 0.5 gives 0.4616 against a true 0.4636. The error grows quickly
// beyond 1.
float FastAtanNearZero(float x)
{
    return x * (0.97056276f - 0.18951416f * x * x);
}

namespace
{
float4 Cross3(const float4& a, const float4& b)
{
    return float4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// m's 3x3 part applied to v (v's w ignored).
float4 Apply3x3(const float4x4& m, const float4& v)
{
    return float4{m.c0.x * v.x + m.c1.x * v.y + m.c2.x * v.z, m.c0.y * v.x + m.c1.y * v.y + m.c2.y * v.z,
                  m.c0.z * v.x + m.c1.z * v.y + m.c2.z * v.z, 0.0f};
}

// A vector shorter than minimum gives zero, which XformFromMatrix reads as a missing axis.
float4 Unit3(const float4& v, float minimum)
{
    const float length = std::sqrt(Dot3(v, v));
    return length < minimum ? float4{} : float4{v.x / length, v.y / length, v.z / length, 0.0f};
}

constexpr float kColumnFloor = 0.000001f;
} // namespace

// Each column is a rotated axis times its scale; x.q must have unit length. The fourth component
// is 0 in c3 too, so translation has to be added by MatrixMulPoint and would be lost in a plain
// 4x4 product.
float4x4 MatrixFromXform(const xform& x)
{
    const float4& q = x.q;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float4x4 m;
    m.c0 = float4{(1.0f - 2.0f * (yy + zz)) * x.s.x, 2.0f * (xy + wz) * x.s.x, 2.0f * (xz - wy) * x.s.x, 0.0f};
    m.c1 = float4{2.0f * (xy - wz) * x.s.y, (1.0f - 2.0f * (xx + zz)) * x.s.y, 2.0f * (yz + wx) * x.s.y, 0.0f};
    m.c2 = float4{2.0f * (xz + wy) * x.s.z, 2.0f * (yz - wx) * x.s.z, (1.0f - 2.0f * (xx + yy)) * x.s.z, 0.0f};
    m.c3 = float4{x.t.x, x.t.y, x.t.z, 0.0f};
    return m;
}

// Applies b first, then a. Only c3 goes through MatrixMulPoint, since the axes are directions and
// must not pick up a's translation.
float4x4 MatrixMul(const float4x4& a, const float4x4& b)
{
    float4x4 m;
    m.c0 = Apply3x3(a, b.c0);
    m.c1 = Apply3x3(a, b.c1);
    m.c2 = Apply3x3(a, b.c2);
    m.c3 = MatrixMulPoint(a, b.c3);
    return m;
}

float4 MatrixMulPoint(const float4x4& m, const float4& p)
{
    const float4 r = Apply3x3(m, p);
    return float4{r.x + m.c3.x, r.y + m.c3.y, r.z + m.c3.z, 0.0f};
}

float4x4 MatrixAffineInverse(const float4x4& m)
{
    // These cross products are the rows of the inverse times the determinant, hence the transposed
    // fill below.
    const float4 r0 = Cross3(m.c1, m.c2);
    const float4 r1 = Cross3(m.c2, m.c0);
    const float4 r2 = Cross3(m.c0, m.c1);
    const float determinant = Dot3(m.c0, r0);
    float4x4 inverse;
    // A near-singular matrix keeps the 3x3 part that float4x4's default constructor gives. The
    // bound is on volume, so a uniform scale of 0.005 (determinant 1.25e-7) already falls below
    // it.
    if (std::fabs(determinant) >= 1e-6f)
    {
        const float k = 1.0f / determinant;
        inverse.c0 = float4{r0.x * k, r1.x * k, r2.x * k, 0.0f};
        inverse.c1 = float4{r0.y * k, r1.y * k, r2.y * k, 0.0f};
        inverse.c2 = float4{r0.z * k, r1.z * k, r2.z * k, 0.0f};
    }
    const float4 t = Apply3x3(inverse, m.c3);
    inverse.c3 = float4{-t.x, -t.y, -t.z, 0.0f};
    return inverse;
}

xform XformFromMatrix(const float4x4& m)
{
    xform x;
    x.t = float4{m.c3.x, m.c3.y, m.c3.z, 0.0f};
    // Lengths carry no sign, so a mirrored matrix comes back with positive scale and, as c is
    // rebuilt from a and b, a proper rotation.
    x.s = float4{std::sqrt(Dot3(m.c0, m.c0)), std::sqrt(Dot3(m.c1, m.c1)), std::sqrt(Dot3(m.c2, m.c2)), 1.0f};
    // Orthonormal axes from the columns; a missing one is made from the other two.
    float4 a = Unit3(m.c0, kColumnFloor), b = Unit3(m.c1, kColumnFloor), c = Unit3(m.c2, kColumnFloor);
    const bool hasA = Dot3(a, a) > 0.0f, hasB = Dot3(b, b) > 0.0f, hasC = Dot3(c, c) > 0.0f;
    // One axis does not fix a rotation, so it becomes identity; translation and scale are still
    // returned.
    if (hasA + hasB + hasC < 2)
    {
        x.q = QuatIdentity();
        return x;
    }
    if (!hasA)
        a = Unit3(Cross3(b, c), 0.0f);
    // Removes the part of b along a, which makes skewed columns perpendicular. If b was parallel
    // to a, what is left is under the floor and the next test rebuilds b from c and a.
    b = hasB ? Unit3(Sub(b, Scale(a, Dot3(a, b))), kColumnFloor) : Unit3(Cross3(c, a), 0.0f);
    if (Dot3(b, b) == 0.0f)
        b = Unit3(Cross3(c, a), 0.0f);
    const float4 proper = Unit3(Cross3(a, b), 0.0f);
    c = proper;
    if (Dot3(a, a) == 0.0f || Dot3(b, b) == 0.0f || Dot3(c, c) == 0.0f)
    {
        x.q = QuatIdentity();
        return x;
    }
    // The branches pick a component that is far from zero, so the divisor stays large. The
    // identity has trace 3: k = 0.25 and w = 1. Half a turn about x has trace -1 and a.x = 1: k =
    // 4, x = 1 and the rest 0.
    const float trace = a.x + b.y + c.z;
    float4 q;
    if (trace > 0.0f)
    {
        const float k = 0.5f / std::sqrt(trace + 1.0f);
        q = float4{(b.z - c.y) * k, (c.x - a.z) * k, (a.y - b.x) * k, 0.25f / k};
    }
    else if (a.x > b.y && a.x > c.z)
    {
        const float k = 2.0f * std::sqrt(1.0f + a.x - b.y - c.z);
        q = float4{0.25f * k, (b.x + a.y) / k, (c.x + a.z) / k, (b.z - c.y) / k};
    }
    else if (b.y > c.z)
    {
        const float k = 2.0f * std::sqrt(1.0f + b.y - a.x - c.z);
        q = float4{(b.x + a.y) / k, 0.25f * k, (c.y + b.z) / k, (c.x - a.z) / k};
    }
    else
    {
        const float k = 2.0f * std::sqrt(1.0f + c.z - a.x - b.y);
        q = float4{(c.x + a.z) / k, (c.y + b.z) / k, 0.25f * k, (a.y - b.x) / k};
    }
    x.q = Normalize4(q);
    return x;
}
} // namespace math

namespace
{
using namespace math;

constexpr float kRadiansToTurns = 0.15915494f;
// Just under pi / 2, where the tangent in SkeletonSetDoF would divide by a zero cosine.
constexpr float kHalfAngleLimit = 1.5707954f;
constexpr float kPi = 3.14159265358979f;

float MuscleToAngle(float muscle, float minimum, float maximum)
{
    if (muscle >= 0.0f)
        return maximum > 0.0f ? muscle * maximum : (maximum < 0.0f ? muscle : 0.0f);
    return minimum < 0.0f ? -muscle * minimum : (minimum > 0.0f ? muscle : 0.0f);
}

// Inverse of MuscleToAngle case by case: -0.4 with a minimum of -0.8 gives -0.5. A locked
// direction answers 0 whatever the angle.
float AngleToMuscle(float angle, float minimum, float maximum)
{
    if (angle >= 0.0f)
        return maximum > 0.0f ? angle / maximum : (maximum < 0.0f ? angle : 0.0f);
    return minimum < 0.0f ? angle / -minimum : (minimum > 0.0f ? angle : 0.0f);
}

// The half of an angle wrapped into (-pi, pi], kept just inside a quarter turn.
float HalfAngle(float angle)
{
    // A NaN would pass through the clamp below and end up in the bone's rotation.
    if (!std::isfinite(angle))
        return 0.0f;
    // 1.5 pi becomes -0.5 pi here, and its half -0.25 pi. The remainder can be -pi itself, which
    // is moved to pi.
    float wrapped = std::remainder(angle, 2.0f * kPi);
    if (wrapped <= -kPi)
        wrapped += 2.0f * kPi;
    return std::clamp(0.5f * wrapped, -kHalfAngleLimit, kHalfAngleLimit);
}

// Turns about x first, then y, then z, with angles in radians; the product of the three half-angle
// quaternions written out.
float4 EulerRotation(float x, float y, float z)
{
    const float hx = 0.5f * x * kRadiansToTurns, hy = 0.5f * y * kRadiansToTurns, hz = 0.5f * z * kRadiansToTurns;
    const float sx = FastSinTurns(hx), cx = FastCosTurns(hx);
    const float sy = FastSinTurns(hy), cy = FastCosTurns(hy);
    const float sz = FastSinTurns(hz), cz = FastCosTurns(hz);
    return float4{sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz};
}

float4 EulerAngles(const float4& q)
{
    const float sinPitch = 2.0f * (q.w * q.y - q.z * q.x);
    // This close to the pole, both arguments of each atan2 below would be near zero. The branch
    // also catches a sine that rounding pushed past 1, which asin could not take.
    if (sinPitch * sinPitch >= 0.99999595f)
    {
        // Near the gimbal: the twist and the turn share one axis; put it all on z.
        return float4{0.0f, std::copysign(0.5f * kPi, sinPitch), -2.0f * std::atan2(q.x, q.w) * std::copysign(1.0f, sinPitch), 0.0f};
    }
    return float4{std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)), std::asin(sinPitch),
                  std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)), 0.0f};
}

// The three components' limits and signs of a bone, indexable.
struct AxisLimits
{
    float minimum[3];
    float maximum[3];
    float sign[3];

    explicit AxisLimits(const BoneAxes& axes)
        : minimum{axes.m_LimitMin.x, axes.m_LimitMin.y, axes.m_LimitMin.z},
          maximum{axes.m_LimitMax.x, axes.m_LimitMax.y, axes.m_LimitMax.z}, sign{axes.m_Sgn.x, axes.m_Sgn.y, axes.m_Sgn.z}
    {
    }
};

// The nodes that the skeleton and both poses have in common. An absent array counts as no nodes,
// so callers may fetch a null pointer but never index it.
uint32_t NodeCount(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b)
{
    if (skeleton.m_Node.IsNull())
        return 0;
    return std::min({skeleton.m_Count, a.m_X.IsNull() ? 0u : a.m_Count, b.m_X.IsNull() ? 0u : b.m_Count});
}

bool InRange(int32_t node, uint32_t count)
{
    return node >= 0 && static_cast<uint32_t>(node) < count;
}

// Recurses to the top of the chain first and fills global on the way back. In a chain 0-1-2-3 with
// node 3 and ancestor 2 it writes 2, then 3, and reads global[1] as it stands. Rotation-only mode
// leaves global translations and scales untouched.
void GlobalChain(const Skeleton& skeleton, const xform* local, xform* global, int32_t node, int32_t ancestor, bool rotationOnly)
{
    const int32_t parent = SkeletonParent(skeleton, node);
    if (parent < 0)
    {
        if (rotationOnly)
            global[node].q = local[node].q;
        else
            global[node] = local[node];
        return;
    }
    if (node != ancestor)
        GlobalChain(skeleton, local, global, parent, ancestor, rotationOnly);
    if (rotationOnly)
        global[node].q = Normalize4(QuatMul(global[parent].q, local[node].q));
    else
        global[node] = XformMul(global[parent], local[node]);
}

// Walks from node towards the root, ending after ancestor (or at the root).
void LocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t ancestor,
                bool rotationOnly)
{
    const uint32_t count = NodeCount(skeleton, global, local);
    const xform* g = global.m_X.Get();
    xform* l = local.m_X.Get();
    // Goes child first: a parent's global is read before the parent's own local is written, so the
    // walk also works when both poses are the same object.
    while (InRange(node, count))
    {
        const int32_t parent = SkeletonParent(skeleton, node);
        if (parent < 0)
        {
            if (rotationOnly)
                l[node].q = g[node].q;
            else
                l[node] = g[node];
            return;
        }
        const xform& p = g[parent];
        const float4 inverse = QuatConj(p.q);
        l[node].q = Normalize4(QuatMul(inverse, g[node].q));
        if (!rotationOnly)
        {
            // The parent's scale lies along its own axes, so the offset is rotated into that frame
            // before the division.
            const float4 t = Rotate(inverse, Sub(g[node].t, p.t));
            l[node].t = float4{t.x / p.s.x, t.y / p.s.y, t.z / p.s.z, t.w};
            l[node].s = float4{g[node].s.x / p.s.x, g[node].s.y / p.s.y, g[node].s.z / p.s.z, g[node].s.w};
        }
        if (node == ancestor)
            return;
        node = parent;
    }
}
} // namespace

// Gives -1 for a root, a node out of range, or a stored parent that is not lower than the node,
// such as 5 on node 3. Walks towards the root therefore reach a lower index at each step and must
// end.
int32_t SkeletonParent(const Skeleton& skeleton, int32_t node)
{
    if (skeleton.m_Node.IsNull() || !InRange(node, skeleton.m_Count))
        return -1;
    const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
    return parent >= 0 && parent < node ? parent : -1;
}

// An axes index outside the array, such as -1, means the node has none; the DoF functions test for
// the null.
const BoneAxes* SkeletonAxes(const Skeleton& skeleton, int32_t node)
{
    if (skeleton.m_Node.IsNull() || skeleton.m_AxesArray.IsNull() || !InRange(node, skeleton.m_Count))
        return nullptr;
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    return InRange(axes, skeleton.m_AxesCount) ? skeleton.m_AxesArray.Get() + axes : nullptr;
}

// Of duplicate ids the lowest node wins.
int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id)
{
    if (skeleton.m_ID.IsNull())
        return -1;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID.Get()[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}

// out needs source.m_Count entries; a source node without a counterpart gets -1. Each one is a
// linear search, so the cost grows with the product of the two node counts.
void BuildSkeletonNodeMap(int32_t* out, const Skeleton& source, const Skeleton& destination)
{
    for (uint32_t i = 0; i < source.m_Count; ++i)
        out[i] = source.m_ID.IsNull() ? -1 : FindSkeletonNode(destination, source.m_ID.Get()[i]);
}

// out needs destination.m_Count entries. If several source nodes share a destination, the last one
// stays: map {2, -1, 2} onto 3 nodes gives {-1, -1, 2}.
void InvertSkeletonNodeMap(int32_t* out, const int32_t* map, const Skeleton& source, const Skeleton& destination)
{
    std::fill(out, out + destination.m_Count, -1);
    for (uint32_t i = 0; i < source.m_Count; ++i)
        if (InRange(map[i], destination.m_Count))
            out[map[i]] = static_cast<int32_t>(i);
}

// If the second allocation fails, the first is given back and the caller gets null. An empty
// skeleton still yields a pose, with no transforms.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonPose), 8);
    if (memory == nullptr)
        return nullptr;
    SkeletonPose* pose = new (memory) SkeletonPose();
    if (skeleton.m_Count == 0)
        return pose;
    xform* transforms = static_cast<xform*>(allocator.Allocate(sizeof(xform) * skeleton.m_Count, 16));
    if (transforms == nullptr)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    std::fill(transforms, transforms + skeleton.m_Count, XformIdentity());
    pose->m_Count = skeleton.m_Count;
    pose->m_X.Set(transforms);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    // The array goes first, because its address is stored in the pose.
    if (xform* transforms = pose->m_X.Get())
        allocator.Deallocate(transforms);
    allocator.Deallocate(pose);
}

// Destination nodes past the shorter pose keep their values.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    if (count != 0)
        std::copy(source.m_X.Get(), source.m_X.Get() + count, destination.m_X.Get());
}

// index[i] is the destination of source node i, the layout BuildSkeletonNodeMap writes; entries of
// -1 are skipped.
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index)
{
    count = std::min(count, source.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        if (InRange(index[i], destination.m_Count))
            destination.m_X.Get()[index[i]] = source.m_X.Get()[i];
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = NodeCount(skeleton, local, global);
    const xform* l = local.m_X.Get();
    xform* g = global.m_X.Get();
    // One pass in index order is enough, as g[parent] is finished before a child reads it.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = SkeletonParent(skeleton, static_cast<int32_t>(i));
        g[i] = parent < 0 ? l[i] : XformMul(g[parent], l[i]);
    }
}

// The global transform of ancestor's parent must already be current, since it is read and not
// recomputed. An ancestor of -1, or one not above node, rebuilds the chain from the root. A node
// out of range changes nothing.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                                    int32_t ancestor)
{
    if (InRange(node, NodeCount(skeleton, local, global)))
        GlobalChain(skeleton, local.m_X.Get(), global.m_X.Get(), node, ancestor, false);
}

void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                            int32_t node, int32_t ancestor)
{
    if (InRange(node, NodeCount(skeleton, local, global)))
        GlobalChain(skeleton, local.m_X.Get(), global.m_X.Get(), node, ancestor, true);
}

void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                   int32_t ancestor)
{
    LocalChain(skeleton, global, local, node, ancestor, false);
}

void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                           int32_t node, int32_t ancestor)
{
    LocalChain(skeleton, global, local, node, ancestor, true);
}

SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonMatrixPose), 8);
    if (memory == nullptr)
        return nullptr;
    SkeletonMatrixPose* pose = new (memory) SkeletonMatrixPose();
    if (skeleton.m_Count == 0)
        return pose;
    auto* matrices = static_cast<float4x4*>(allocator.Allocate(sizeof(float4x4) * skeleton.m_Count, alignof(float4x4)));
    if (matrices == nullptr)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    std::fill(matrices, matrices + skeleton.m_Count, float4x4());
    pose->m_Count = skeleton.m_Count;
    pose->m_X.Set(matrices);
    return pose;
}

void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (float4x4* matrices = pose->m_X.Get())
        allocator.Deallocate(matrices);
    allocator.Deallocate(pose);
}

void SkeletonPoseToMatrices(const SkeletonPose& source, SkeletonMatrixPose& destination)
{
    const uint32_t count = std::min(source.m_X.IsNull() ? 0u : source.m_Count, destination.m_X.IsNull() ? 0u : destination.m_Count);
    const xform* x = source.m_X.Get();
    float4x4* m = destination.m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
        m[i] = MatrixFromXform(x[i]);
}

void SkeletonPoseToMatricesAtIndices(const SkeletonPose& source, SkeletonMatrixPose& destination, uint32_t count,
                                     const int32_t* index)
{
    count = std::min(count, source.m_X.IsNull() ? 0u : source.m_Count);
    const uint32_t limit = destination.m_X.IsNull() ? 0u : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        if (InRange(index[i], limit))
            destination.m_X.Get()[index[i]] = MatrixFromXform(source.m_X.Get()[i]);
}

namespace
{
uint32_t MatrixNodeCount(const Skeleton& skeleton, const SkeletonMatrixPose& a, const SkeletonMatrixPose& b)
{
    if (skeleton.m_Node.IsNull())
        return 0;
    return std::min({skeleton.m_Count, a.m_X.IsNull() ? 0u : a.m_Count, b.m_X.IsNull() ? 0u : b.m_Count});
}

// Same recursion as GlobalChain, but a matrix product also keeps the skew a rotated child gets
// under an unevenly scaled parent, which an xform has no field for.
void MatrixGlobalChain(const Skeleton& skeleton, const float4x4* local, float4x4* global, int32_t node, int32_t ancestor)
{
    const int32_t parent = SkeletonParent(skeleton, node);
    if (parent < 0)
    {
        global[node] = local[node];
        return;
    }
    if (node != ancestor)
        MatrixGlobalChain(skeleton, local, global, parent, ancestor);
    global[node] = MatrixMul(global[parent], local[node]);
}
} // namespace

void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global)
{
    const uint32_t count = MatrixNodeCount(skeleton, local, global);
    const float4x4* l = local.m_X.Get();
    float4x4* g = global.m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = SkeletonParent(skeleton, static_cast<int32_t>(i));
        g[i] = parent < 0 ? l[i] : MatrixMul(g[parent], l[i]);
    }
}

void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local,
                                          SkeletonMatrixPose& global, int32_t node, int32_t ancestor)
{
    if (InRange(node, MatrixNodeCount(skeleton, local, global)))
        MatrixGlobalChain(skeleton, local.m_X.Get(), global.m_X.Get(), node, ancestor);
}

void SkeletonMatrixPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonMatrixPose& global,
                                         SkeletonMatrixPose& local, int32_t node, int32_t ancestor)
{
    const uint32_t count = MatrixNodeCount(skeleton, global, local);
    const float4x4* g = global.m_X.Get();
    float4x4* l = local.m_X.Get();
    while (InRange(node, count))
    {
        const int32_t parent = SkeletonParent(skeleton, node);
        if (parent < 0)
        {
            l[node] = g[node];
            return;
        }
        // Undoes the product in MatrixGlobalChain. The parent's global matrix must be current,
        // also for ancestor's parent.
        l[node] = MatrixMul(MatrixAffineInverse(g[parent]), g[node]);
        if (node == ancestor)
            return;
        node = parent;
    }
}

// Euler axes take dof in radians, the others as muscles mapped through the limits. Only the bone's
// rotation is written; a node without axes or outside the pose stays as it is.
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& dof, int32_t node)
{
    const BoneAxes* axes = SkeletonAxes(skeleton, node);
    if (axes == nullptr || !InRange(node, local.m_X.IsNull() ? 0 : local.m_Count))
        return;
    float4 rotation;
    if (axes->m_Type == kAxesEuler)
    {
        rotation = EulerRotation(dof.x, dof.y, dof.z);
    }
    else
    {
        const float m[3] = {dof.x, dof.y, dof.z};
        const AxisLimits limits(*axes);
        float t[3];
        for (int c = 0; c < 3; ++c)
        {
            const float half = HalfAngle(MuscleToAngle(m[c], limits.minimum[c], limits.maximum[c])) * kRadiansToTurns;
            // The tangent of the half angle is the ratio of the vector part to w for a turn about
            // one axis, which lets the cases below use w = 1 and normalize afterwards.
            t[c] = limits.sign[c] * (FastSinTurns(half) / FastCosTurns(half));
        }
        // The product of a swing (0, t1, t2, 1) and a twist about x (t0, 0, 0, 1), multiplied out;
        // swapping the factors flips the sign of the cross terms. t = (0.5, 0, 0.2) gives (0.5,
        // 0.1, 0.2, 1) here.
        if (axes->m_Type == kAxesSwingAfterTwist)
            rotation = Normalize4(float4{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f});
        else if (axes->m_Type == kAxesTwistAfterSwing)
            rotation = Normalize4(float4{t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f});
        else
            rotation = Normalize4(float4{t[0], t[1], t[2], 1.0f});
    }
    // SkeletonGetDoF undoes this product with the conjugates in the same places, so the two must
    // change together.
    local.m_X.Get()[node].q = Normalize4(QuatMul(QuatMul(axes->m_PreQ, rotation), QuatConj(axes->m_PostQ)));
}

float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const BoneAxes* axes = SkeletonAxes(skeleton, node);
    if (axes == nullptr || !InRange(node, local.m_X.IsNull() ? 0 : local.m_Count))
        return float4{};
    const float4 r = QuatMul(QuatMul(QuatConj(axes->m_PreQ), local.m_X.Get()[node].q), axes->m_PostQ);
    if (axes->m_Type == kAxesEuler)
        return EulerAngles(r);
    // Dividing by w cancels both the normalization and the sign of the quaternion, leaving the
    // values SkeletonSetDoF built.
    const float x = r.x / r.w, y = r.y / r.w, z = r.z / r.w;
    // Determinant of the two cross-term equations, at least 1. For (0.5, 0.1, 0.2) it is 1.25, so
    // t[1] = (0.1 - 0.1) / 1.25 = 0 and t[2] = (0.2 + 0.05) / 1.25 = 0.2, the values that went in.
    const float d = 1.0f + x * x;
    float t[3] = {x, y, z};
    if (axes->m_Type == kAxesSwingAfterTwist)
    {
        t[1] = (y - x * z) / d;
        t[2] = (z + x * y) / d;
    }
    else if (axes->m_Type == kAxesTwistAfterSwing)
    {
        t[1] = (y + x * z) / d;
        t[2] = (z - x * y) / d;
    }
    const AxisLimits limits(*axes);
    float muscle[3];
    // atan gives the half angle, hence the 2. A bone bent past its limit yields a muscle beyond 1
    // or -1, as nothing is clamped.
    for (int c = 0; c < 3; ++c)
        muscle[c] = AngleToMuscle(2.0f * std::atan(t[c]) * limits.sign[c], limits.minimum[c], limits.maximum[c]);
    return float4{muscle[0], muscle[1], muscle[2], 0.0f};
}
} // namespace pelorin
