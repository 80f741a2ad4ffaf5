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

float FastAsin(float x)
{
    const float a = std::min(std::fabs(x), 1.0f);
    return std::copysign(1.57046f + (-0.0472596f * a * a + 0.202755f * a - 1.57046f) * std::sqrt(1.0f - a), x);
}

float FastAtanNearZero(float x)
{
    return x * (0.97056276f - 0.18951416f * x * x);
}
} // namespace math

namespace
{
using namespace math;

constexpr float kRadiansToTurns = 0.15915494f;
constexpr float kHalfAngleLimit = 1.5707954f;
constexpr float kPi = 3.14159265358979f;

float MuscleToAngle(float muscle, float minimum, float maximum)
{
    if (muscle >= 0.0f)
        return maximum > 0.0f ? muscle * maximum : (maximum < 0.0f ? muscle : 0.0f);
    return minimum < 0.0f ? -muscle * minimum : (minimum > 0.0f ? muscle : 0.0f);
}

float AngleToMuscle(float angle, float minimum, float maximum)
{
    if (angle >= 0.0f)
        return maximum > 0.0f ? angle / maximum : (maximum < 0.0f ? angle : 0.0f);
    return minimum < 0.0f ? angle / -minimum : (minimum > 0.0f ? angle : 0.0f);
}

// The half of an angle wrapped into (-pi, pi], kept just inside a quarter turn.
float HalfAngle(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    float wrapped = std::remainder(angle, 2.0f * kPi);
    if (wrapped <= -kPi)
        wrapped += 2.0f * kPi;
    return std::clamp(0.5f * wrapped, -kHalfAngleLimit, kHalfAngleLimit);
}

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

int32_t SkeletonParent(const Skeleton& skeleton, int32_t node)
{
    if (skeleton.m_Node.IsNull() || !InRange(node, skeleton.m_Count))
        return -1;
    const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
    return parent >= 0 && parent < node ? parent : -1;
}

const BoneAxes* SkeletonAxes(const Skeleton& skeleton, int32_t node)
{
    if (skeleton.m_Node.IsNull() || skeleton.m_AxesArray.IsNull() || !InRange(node, skeleton.m_Count))
        return nullptr;
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    return InRange(axes, skeleton.m_AxesCount) ? skeleton.m_AxesArray.Get() + axes : nullptr;
}

int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id)
{
    if (skeleton.m_ID.IsNull())
        return -1;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID.Get()[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}

void BuildSkeletonNodeMap(int32_t* out, const Skeleton& source, const Skeleton& destination)
{
    for (uint32_t i = 0; i < source.m_Count; ++i)
        out[i] = source.m_ID.IsNull() ? -1 : FindSkeletonNode(destination, source.m_ID.Get()[i]);
}

void InvertSkeletonNodeMap(int32_t* out, const int32_t* map, const Skeleton& source, const Skeleton& destination)
{
    std::fill(out, out + destination.m_Count, -1);
    for (uint32_t i = 0; i < source.m_Count; ++i)
        if (InRange(map[i], destination.m_Count))
            out[map[i]] = static_cast<int32_t>(i);
}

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
    if (xform* transforms = pose->m_X.Get())
        allocator.Deallocate(transforms);
    allocator.Deallocate(pose);
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    if (count != 0)
        std::copy(source.m_X.Get(), source.m_X.Get() + count, destination.m_X.Get());
}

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
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = SkeletonParent(skeleton, static_cast<int32_t>(i));
        g[i] = parent < 0 ? l[i] : XformMul(g[parent], l[i]);
    }
}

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
            t[c] = limits.sign[c] * (FastSinTurns(half) / FastCosTurns(half));
        }
        if (axes->m_Type == kAxesSwingAfterTwist)
            rotation = Normalize4(float4{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f});
        else if (axes->m_Type == kAxesTwistAfterSwing)
            rotation = Normalize4(float4{t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f});
        else
            rotation = Normalize4(float4{t[0], t[1], t[2], 1.0f});
    }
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
    const float x = r.x / r.w, y = r.y / r.w, z = r.z / r.w;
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
    for (int c = 0; c < 3; ++c)
        muscle[c] = AngleToMuscle(2.0f * std::atan(t[c]) * limits.sign[c], limits.minimum[c], limits.maximum[c]);
    return float4{muscle[0], muscle[1], muscle[2], 0.0f};
}
} // namespace pelorin
