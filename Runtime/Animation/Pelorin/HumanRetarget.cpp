/*
 * Converts a pose held as muscle values into local transforms for one avatar's skeleton nodes.
 * HumanPoseToSkeletonPose runs the sequence: start from the rest pose, fold the values of absent
 * bones into a neighbour, write the muscles to the nodes, then measure the body's mass centre and
 * orientation and store the hips relative to them. If a goal pose is given, its muscles then
 * replace the first ones; translation offsets and the root come last. The work and global poses
 * are scratch space that these steps overwrite.
 */
#include "Runtime/Animation/Pelorin/HumanRetarget.h"

#include <algorithm>

#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"

namespace pelorin
{
namespace human
{
namespace
{
using namespace math;

// Entry k is the bone in whose frame translation offset k is measured; the order must stay in step
// with TDoFBoneIndex, which names the bone that moves.
constexpr int32_t kTDoFReferenceBones[HumanPose::kTDoFCount] = {kHips, kSpine, kChest, kHips, kHips, kChest, kChest};

uint32_t PoseCount(const SkeletonPose& pose)
{
    return pose.m_X.IsNull() ? 0 : pose.m_Count;
}

const Skeleton* HumanSkeleton(const Human& human)
{
    return human.m_Skeleton.Get();
}

// Global position of a bone's node; the origin for a missing one.
float4 P(const Human& human, const SkeletonPose& global, int32_t bone)
{
    const int32_t node = HumanBoneNode(human, bone);
    if (node < 0 || static_cast<uint32_t>(node) >= PoseCount(global))
        return float4{};
    float4 t = global.m_X.Get()[node].t;
    t.w = 0.0f;
    return t;
}

float4 Mid(const float4& a, const float4& b)
{
    return Scale(Add(a, b), 0.5f);
}

float4 Cross(const float4& a, const float4& b)
{
    return float4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float4 Normalize3(const float4& v)
{
    return Scale(v, Rsqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}

bool Has(const Human& human, int32_t bone)
{
    return HumanBoneNode(human, bone) >= 0;
}

// Columns X, Y, Z to a quaternion by the four-branch conversion.
float4 MatrixToQuat(const float4& x, const float4& y, const float4& z)
{
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    float4 q;
    // The diagonal decides which component is built from it, so that this term is at least 1 and
    // the vector normalised below is never near zero. For the identity, m11 + m22 = 2 leads to (0,
    // 0, 0, 4), which becomes (0, 0, 0, 1).
    if (m00 >= 0.0f)
    {
        if (m11 + m22 < 0.0f)
            q = float4{1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12};
        else
            q = float4{m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22};
    }
    else
    {
        if (m11 - m22 < 0.0f)
            q = float4{m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01};
        else
            q = float4{m01 + m10, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20};
    }
    return Normalize4(q);
}

void ApplyHand(const Human& human, const Hand* hand, const HandPose& pose, SkeletonPose& local)
{
    const Skeleton* skeleton = HumanSkeleton(human);
    if (hand == nullptr || skeleton == nullptr)
        return;
    // A finger has three nodes but four muscles: finger 2, phalanx 1 uses node slot 7 and muscle
    // 10, while its first phalanx takes muscles 8 and 9 together.
    for (int32_t finger = 0; finger < 5; ++finger)
    {
        for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
        {
            const int32_t node = hand->m_HandBoneIndex[3 * finger + phalanx];
            if (node < 0 || static_cast<uint32_t>(node) >= skeleton->m_Count)
                continue;
            // Muscles per finger: 1 Stretched, Spread, 2 Stretched, 3 Stretched.
            const int32_t stretch = phalanx == 0 ? 0 : phalanx + 1;
            const float spread = phalanx == 0 ? pose.m_DoFArray[4 * finger + 1] : 0.0f;
            SkeletonSetDoF(*skeleton, local, float4{0.0f, spread, pose.m_DoFArray[4 * finger + stretch], 0.0f}, node);
        }
    }
}
} // namespace

Human::Human()
{
    std::fill(std::begin(m_HumanBoneIndex), std::end(m_HumanBoneIndex), -1);
    std::fill(std::begin(m_ColliderIndex), std::end(m_ColliderIndex), -1);
}

int32_t HumanBoneNode(const Human& human, int32_t bone)
{
    if (bone < 0 || bone >= kHumanBoneCount)
        return -1;
    const Skeleton* skeleton = HumanSkeleton(human);
    const int32_t node = human.m_HumanBoneIndex[bone];
    if (skeleton == nullptr || node < 0 || static_cast<uint32_t>(node) >= skeleton->m_Count)
        return -1;
    return node;
}

float4 HumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone)
{
    auto p = [&](int32_t b) { return P(human, global, b); };
    switch (bone)
    {
    case kHips:
        return Scale(Add(Add(p(kLeftUpperLeg), p(kRightUpperLeg)), p(kSpine)), 1.0f / 3.0f);
    case kLeftUpperLeg:
        return Mid(p(kLeftUpperLeg), p(kLeftLowerLeg));
    case kRightUpperLeg:
        return Mid(p(kRightUpperLeg), p(kRightLowerLeg));
    case kLeftLowerLeg:
        return Mid(p(kLeftLowerLeg), p(kLeftFoot));
    case kRightLowerLeg:
        return Mid(p(kRightLowerLeg), p(kRightFoot));
    case kSpine:
        if (Has(human, kChest))
            return Mid(p(kSpine), p(kChest));
        return Add(Scale(p(kSpine), 0.1f), Scale(Add(p(kLeftUpperArm), p(kRightUpperArm)), 0.45f));
    case kChest:
        // A missing bone reads as the origin and would drag the average towards it, so the
        // four-point form is used when its three other bones exist.
        if (Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder))
            return Scale(Add(Add(p(kChest), p(kNeck)), Add(p(kLeftShoulder), p(kRightShoulder))), 0.25f);
        return Scale(Add(Add(p(kChest), p(kLeftUpperArm)), p(kRightUpperArm)), 1.0f / 3.0f);
    case kNeck:
        return Mid(p(kNeck), p(kHead));
    case kLeftShoulder:
        return Mid(p(kLeftShoulder), p(kLeftUpperArm));
    case kRightShoulder:
        return Mid(p(kRightShoulder), p(kRightUpperArm));
    case kLeftUpperArm:
        return Mid(p(kLeftUpperArm), p(kLeftLowerArm));
    case kRightUpperArm:
        return Mid(p(kRightUpperArm), p(kRightLowerArm));
    case kLeftLowerArm:
        // The stored bodies' centres were made with the upper arm on this side.
        return Mid(p(kLeftUpperArm), p(kLeftHand));
    case kRightLowerArm:
        return Mid(p(kRightLowerArm), p(kRightHand));
    default:
        return p(bone);
    }
}

// Builds the body's axes from the limb roots: y runs from between the upper legs to between the
// upper arms, l from left to right. l need not be perpendicular to y, so z and then x come from
// cross products. With y = (0, 1, 0) and l = (1, 0, 0), z is (0, 0, 1) and x is (1, 0, 0).
float4 HumanBodyRotation(const Human& human, const SkeletonPose& global)
{
    auto p = [&](int32_t b) { return P(human, global, b); };
    const float4 y = Normalize3(Sub(Mid(p(kLeftUpperArm), p(kRightUpperArm)), Mid(p(kLeftUpperLeg), p(kRightUpperLeg))));
    const float4 l =
        Normalize3(Add(Sub(p(kRightUpperLeg), p(kLeftUpperLeg)), Sub(p(kRightUpperArm), p(kLeftUpperArm))));
    const float4 z = Cross(l, y);
    const float4 x = Cross(y, z);
    // Taking the stored root rotation off on the right makes a skeleton whose axes match m_RootX.q
    // give the identity.
    return Normalize4(QuatMul(MatrixToQuat(x, y, z), QuatConj(human.m_RootX.q)));
}

xform HumanComputeBodyX(const Human& human, const SkeletonPose& global)
{
    float4 sum;
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!Has(human, bone))
            continue;
        sum = Add(sum, Scale(HumanBoneCenter(human, global, bone), human.m_HumanBoneMass[bone]));
        mass += human.m_HumanBoneMass[bone];
    }
    xform body;
    body.t = mass != 0.0f ? Scale(sum, 1.0f / mass) : float4{};
    body.t.w = 0.0f;
    body.q = HumanBodyRotation(human, global);
    return body;
}

// Hands the values of bones the avatar lacks to a neighbour so their motion is not lost. It edits
// the pose in place, which is why the caller passes its work copy; the source values are zeroed,
// so a second call adds nothing. Without a chest, m[1] = 0.2 and m[4] = 0.3 become 0.5 and 0.
void HumanFoldMissingBones(const Human& human, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    if (!Has(human, kChest))
    {
        for (int i = 0; i < 3; ++i)
        {
            m[i] += m[3 + i];
            m[3 + i] = 0.0f;
        }
    }
    if (!Has(human, kNeck))
    {
        for (int i = 0; i < 3; ++i)
        {
            m[9 + i] += m[6 + i];
            m[6 + i] = 0.0f;
        }
    }
    if (!Has(human, kLeftShoulder))
    {
        // Shoulder values are scaled before they are added, unlike those above: m[34] = 0.4 raises
        // m[36] by 0.06.
        m[36] += 0.15f * m[34];
        m[37] += 0.28125f * m[35];
        m[34] = m[35] = 0.0f;
    }
    if (!Has(human, kRightShoulder))
    {
        m[45] += 0.15f * m[43];
        m[46] += 0.28125f * m[44];
        m[43] = m[44] = 0.0f;
    }
}

void HumanApplyMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    const Skeleton* skeleton = HumanSkeleton(human);
    if (skeleton == nullptr)
        return;
    // Starts after bone 0, the hips, which HumanPoseToSkeletonPose places from the body transform
    // instead.
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        const int32_t node = HumanBoneNode(human, bone);
        if (node < 0)
            continue;
        // The table lists each bone's (z, y, x) muscles.
        auto muscle = [&](int32_t component) {
            const int32_t index = BoneMuscleIndex(bone, component);
            return index >= 0 ? pose.m_DoFArray[index] : 0.0f;
        };
        SkeletonSetDoF(*skeleton, local, float4{muscle(2), muscle(1), muscle(0), 0.0f}, node);
    }
    if (human.m_HasLeftHand)
        ApplyHand(human, human.m_LeftHand.Get(), pose.m_LeftHandPose, local);
    if (human.m_HasRightHand)
        ApplyHand(human, human.m_RightHand.Get(), pose.m_RightHandPose, local);
}

void HumanApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* skeleton = HumanSkeleton(human);
    if (!human.m_HasTDoF || skeleton == nullptr)
        return;
    const uint32_t count = std::min(PoseCount(local), PoseCount(global));
    for (int32_t k = 0; k < static_cast<int32_t>(HumanPose::kTDoFCount); ++k)
    {
        const int32_t a = HumanBoneNode(human, TDoFBoneIndex(k));
        const int32_t r = HumanBoneNode(human, kTDoFReferenceBones[k]);
        if (a < 0 || r < 0 || static_cast<uint32_t>(std::max(a, r)) >= count)
            continue;
        xform* g = global.m_X.Get();
        const int32_t parent = SkeletonParent(*skeleton, r);
        // With the parent's global set to identity and the reference bone started from its local
        // transform, the chain to the moved bone is worked out in the parent's space and needs
        // nothing above it. Afterwards global no longer holds a consistent pose.
        if (parent >= 0)
            g[parent] = xform{};
        g[r] = local.m_X.Get()[r];
        SkeletonPoseComputeGlobalChain(*skeleton, local, global, a, r);
        const BoneAxes* axes = SkeletonAxes(*skeleton, r);
        const float4 post = axes != nullptr ? axes->m_PostQ : QuatIdentity();
        // The offset is scaled by the reference bone's scale and the avatar's size, then turned
        // out of the reference bone's axes, post rotation included. An offset of 0.1 with bone
        // scale 1 and m_Scale 2 moves the bone by 0.2.
        const float4 offset = Scale(Mul(g[r].s, pose.m_TDoFArray[k]), human.m_Scale);
        const float4 moved = Rotate(Normalize4(QuatMul(g[r].q, post)), offset);
        g[a].t = Add(g[a].t, float4{moved.x, moved.y, moved.z, 0.0f});
        SkeletonPoseComputeLocalChain(*skeleton, global, local, a, a);
    }
}

void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goal, const xform& avatarX,
                             HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* skeleton = HumanSkeleton(human);
    const SkeletonPose* rest = human.m_SkeletonPose.Get();
    if (skeleton == nullptr || rest == nullptr)
        return;

    HumanPoseCopy(work, pose);
    work.m_RootX.t = Scale(work.m_RootX.t, human.m_Scale);
    work.m_RootX = XformMul(avatarX, work.m_RootX);
    const HumanPose& goals = goal != nullptr ? *goal : pose;
    for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
    {
        xform x = goals.m_GoalArray[g].m_X;
        x.t = Scale(x.t, human.m_Scale);
        x = XformMul(avatarX, x);
        if (g == kLeftFootGoal || g == kRightFootGoal)
        {
            // A foot goal is moved back along its own x axis by the length in the foot's axes;
            // without axes the length is 0 and the goal stays put. With no rotation, scale 1 and
            // length 0.1, an x of 0.5 becomes 0.4.
            const BoneAxes* axes = SkeletonAxes(*skeleton, HumanBoneNode(human, g == kLeftFootGoal ? kLeftFoot : kRightFoot));
            const float length = axes != nullptr ? axes->m_Length : 0.0f;
            x.t = Sub(x.t, Rotate(x.q, float4{x.s.x * length, 0.0f, 0.0f, 0.0f}));
        }
        work.m_GoalArray[g].m_X = x;
    }

    SkeletonPoseCopy(*rest, local);
    HumanFoldMissingBones(human, work);
    HumanApplyMuscles(human, work, local);

    // The body transform is measured from global positions, so these must be computed after the
    // muscles are in local and before the hips are rewritten.
    SkeletonPoseComputeGlobal(*skeleton, local, global);
    const xform body = HumanComputeBodyX(human, global);
    const int32_t hips = HumanBoneNode(human, kHips);
    const uint32_t count = std::min(PoseCount(local), PoseCount(global));
    if (hips >= 0 && static_cast<uint32_t>(hips) < count)
    {
        const xform& h = global.m_X.Get()[hips];
        xform& l = local.m_X.Get()[hips];
        const float4 inverse = QuatConj(body.q);
        // Node 0 receives the root transform at the end and stands for the body, so the hips are
        // stored relative to the measured body. Hips at height 1 and a mass centre at 1.1, with no
        // rotation, give a local height of -0.1.
        l.t = Rotate(inverse, Sub(h.t, body.t));
        l.q = Normalize4(QuatMul(inverse, h.q));
        l.s = h.s;
    }

    if (goal != nullptr)
    {
        // The hips keep the placement measured from the first pose while the bones take the goal's
        // muscles. The copy is limited to muscles because the root worked out above is still
        // needed below, and the fresh values have to be folded again.
        HumanPoseCopy(work, *goal, true);
        HumanFoldMissingBones(human, work);
        HumanApplyMuscles(human, work, local);
    }
    HumanApplyTDoF(human, work, local, global);
    if (count > 0)
        local.m_X.Get()[0] = work.m_RootX;
}
} // namespace human
} // namespace pelorin
