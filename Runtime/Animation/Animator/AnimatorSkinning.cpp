/*
 * Turns an animator's skeleton pose into the matrices a skinned mesh needs when the skeleton has
 * no transform hierarchy. Binding comes first: bone name hashes are resolved once into 16-bit
 * skeleton node indices. The skinning job then uses such indices to pick node matrices from the
 * animator's written pose, or from a default pose computed on the spot. It writes them either as
 * they are or relative to the root bone and multiplied by the mesh's bind poses. Bones that cannot
 * be resolved at that point get the identity, so each of the job's output entries is written.
 */
#include "Runtime/Animation/Animator/AnimatorSkinning.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Simd/NeonVector.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"

const char* const kSkeletonBonesMismatchError =
    "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized "
    "mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";
const char* const kNoAnimatedPoseError = "no animated pose. thread failure.";

namespace
{
using pelorin::float4x4;

// The fourth lane is left out, since pose matrices may hold anything there.
float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero length, or one that is not a number, fails the comparison and gives the empty vector,
// which RootInverse takes as the sign of a degenerate axis.
float4 Normalized3(const float4& v)
{
    const float length = std::sqrt(Dot3(v, v));
    return length > 0.0f ? float4{v.x / length, v.y / length, v.z / length, 0.0f} : float4{};
}

// The root bone's inverse: the 3x3 part inverted (the identity for a degenerate one) and
// orthonormalised, the translation moved back through it.
float4x4 RootInverse(const float4x4& root)
{
    // Only the directions of this inverse are kept; its scale is dropped. For a root scaled by 2
    // and standing at (4, 0, 0), the first column (0.5, 0, 0) becomes (1, 0, 0) and the
    // translation becomes (-4, 0, 0), not (-2, 0, 0).
    float4x4 inverse = pelorin::math::MatrixAffineInverse(root);
    float4 a = Normalized3(inverse.c0);
    float4 b = inverse.c1;
    // Gram-Schmidt step: the part of b along a is removed before normalising, so shear in the root
    // cannot leave the axes skewed. The third axis is then their cross product.
    b = Normalized3(float4{b.x - a.x * Dot3(a, b), b.y - a.y * Dot3(a, b), b.z - a.z * Dot3(a, b), 0.0f});
    float4 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    if (Dot3(a, a) == 0.0f || Dot3(b, b) == 0.0f)
    {
        a = float4{1.0f, 0.0f, 0.0f, 0.0f};
        b = float4{0.0f, 1.0f, 0.0f, 0.0f};
        c = float4{0.0f, 0.0f, 1.0f, 0.0f};
    }
    inverse.c0 = a;
    inverse.c1 = b;
    inverse.c2 = c;
    const float4& t = root.c3;
    // The translation is recomputed from the cleaned axes, as minus the rotation applied to the
    // root's position; the one from the affine inverse would still carry the scale. This must
    // follow the fallback above so that it uses the final axes.
    inverse.c3 = float4{-(a.x * t.x + b.x * t.y + c.x * t.z), -(a.y * t.x + b.y * t.y + c.y * t.z),
                        -(a.z * t.x + b.z * t.y + c.z * t.z), 0.0f};
    return inverse;
}

void StoreWorld(const float4x4& m, Matrix4x4f& out)
{
    // Column-major, with the last row written out as (0, 0, 0, 1) because the source's fourth
    // lanes are not relied on.
    float* d = out.m_Data;
    d[0] = m.c0.x, d[1] = m.c0.y, d[2] = m.c0.z, d[3] = 0.0f;
    d[4] = m.c1.x, d[5] = m.c1.y, d[6] = m.c1.z, d[7] = 0.0f;
    d[8] = m.c2.x, d[9] = m.c2.y, d[10] = m.c2.z, d[11] = 0.0f;
    d[12] = m.c3.x, d[13] = m.c3.y, d[14] = m.c3.z, d[15] = 1.0f;
}

// The root's inverse as vectors, its fourth row made whole (0, 0, 0, 1).
struct AffineColumns
{
    neon::float4 c[4];
};

AffineColumns LoadAffine(const float4x4& m)
{
    return AffineColumns{{simde_vsetq_lane_f32(0.0f, simde_vld1q_f32(&m.c0.x), 3),
                          simde_vsetq_lane_f32(0.0f, simde_vld1q_f32(&m.c1.x), 3),
                          simde_vsetq_lane_f32(0.0f, simde_vld1q_f32(&m.c2.x), 3),
                          simde_vsetq_lane_f32(1.0f, simde_vld1q_f32(&m.c3.x), 3)}};
}

// root * node (both affine): the node's columns read as scalars, its fourth row taken as
// (0, 0, 0, 1) whatever the unused lanes hold.
inline AffineColumns RelativeToRoot(const AffineColumns& root, const float4x4& node)
{
    auto axis = [&](const float4& c)
    {
        neon::float4 r = simde_vmulq_n_f32(root.c[0], c.x);
        r = simde_vfmaq_n_f32(r, root.c[1], c.y);
        return simde_vfmaq_n_f32(r, root.c[2], c.z);
    };
    // The root's axis columns have 0 in their fourth lane and its translation has 1, so the
    // result's last row comes out as (0, 0, 0, 1) too. Only the node's translation column adds the
    // root's translation.
    return AffineColumns{{axis(node.c0), axis(node.c1), axis(node.c2), simde_vaddq_f32(axis(node.c3), root.c[3])}};
}

inline void StoreColumns(const AffineColumns& m, Matrix4x4f& out)
{
    for (int column = 0; column < 4; ++column)
        simde_vst1q_f32(out.m_Data + 4 * column, m.c[column]);
}

// m * bind (bind a full matrix), stored.
inline void StoreTimesBindPose(const AffineColumns& m, const Matrix4x4f& bind, Matrix4x4f& out)
{
    const float* b = bind.m_Data;
    for (int column = 0; column < 4; ++column, b += 4)
    {
        neon::float4 r = simde_vmulq_n_f32(m.c[0], b[0]);
        r = simde_vfmaq_n_f32(r, m.c[1], b[1]);
        r = simde_vfmaq_n_f32(r, m.c[2], b[2]);
        // The bind pose's fourth row takes part here: a 1 in its translation column is what brings
        // in m's own translation.
        simde_vst1q_f32(out.m_Data + 4 * column, simde_vfmaq_n_f32(r, m.c[3], b[3]));
    }
}
} // namespace

// On failure outIndices may already be partly filled, so callers must go by the return value. An
// animator with a transform hierarchy is turned down without an error.
bool GetAnimatorSkeletonIndices(Animator& animator, const uint32_t* boneHashes, size_t count, uint16_t* outIndices)
{
    if (animator.GetHasTransformHierarchy())
        return false;
    // Binding must come before the avatar constant is read below.
    if (!animator.IsBound())
        animator.Rebind();
    const pelorin::AvatarConstant* constant = animator.GetAvatarConstant();
    const pelorin::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t node = pelorin::FindSkeletonNode(*skeleton, boneHashes[i]);
        // Indices are stored in 16 bits: node 65535 still fits, while 65536 would wrap to 0 and
        // silently name another bone.
        if (node < 0 || node > 0xFFFF)
        {
            Avatar* avatar = animator.GetAvatar();
            ErrorStringObject(FormatString(kSkeletonBonesMismatchError, avatar != nullptr ? avatar->GetName() : "NULL"),
                              avatar != nullptr ? avatar->GetInstanceID() : 0);
            return false;
        }
        outIndices[i] = static_cast<uint16_t>(node);
    }
    return true;
}

void ComputeAnimatorSkinMatrices(const AnimatorSkinJobData& job)
{
    // The class is checked before the downcast. Any other object is treated as no animator, which
    // leads through the null constants below to the identity output.
    Animator* animator = job.animator != nullptr && job.animator->GetCachedClassID() == Animator::kClassID
                             ? static_cast<Animator*>(job.animator)
                             : nullptr;
    const pelorin::AvatarConstant* constant = animator != nullptr ? animator->GetAvatarConstant() : nullptr;
    const pelorin::AvatarMemory* memory = animator != nullptr ? animator->GetAvatarMemory() : nullptr;
    const pelorin::AvatarOutput* output = animator != nullptr ? animator->GetAvatarOutput() : nullptr;
    const pelorin::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;

    // The Animator's written pose, or its default pose where the avatar stands.
    pelorin::memory::PelorinAllocator scratch(kMemTempJobAlloc);
    // Stays null when the animator's own output is used; otherwise it owns the scratch pose that
    // both exits destroy.
    pelorin::SkeletonMatrixPose* temporary = nullptr;
    const pelorin::SkeletonMatrixPose* pose = nullptr;
    if (memory != nullptr && memory->m_SkeletonPoseOutputReady && output != nullptr && output->m_SkeletonMatrixOutput != nullptr)
    {
        pose = output->m_SkeletonMatrixOutput;
    }
    else if (skeleton != nullptr && memory != nullptr && skeleton->m_Count != 0)
    {
        temporary = pelorin::CreateSkeletonMatrixPose(*skeleton, scratch);
        const pelorin::SkeletonPose* defaults =
            !constant->m_AvatarDefaultPose.IsNull() ? constant->m_AvatarDefaultPose.Get() : constant->m_AvatarSkeletonPose.Get();
        if (temporary != nullptr && temporary->m_Count != 0)
        {
            if (defaults != nullptr)
                pelorin::SkeletonPoseToMatrices(*defaults, *temporary);
            // Node 0 takes the avatar's placement. This has to come after the default pose is
            // converted, which would overwrite it, and before the global pass, which carries it
            // down to the other nodes.
            temporary->m_X.Get()[0] = pelorin::math::MatrixFromXform(memory->m_AvatarX);
            pelorin::SkeletonMatrixPoseComputeGlobal(*skeleton, *temporary, *temporary);
            pose = temporary;
        }
    }

    const int32_t count = job.boneCount;
    if (pose == nullptr || pose->m_Count == 0 || pose->m_X.IsNull())
    {
        ErrorString(kNoAnimatedPoseError);
        // The output is filled even on failure, so the skinning that reads it never meets
        // unwritten matrices.
        for (int32_t i = 0; i < count; ++i)
            job.output[i] = Matrix4x4f::identity;
        pelorin::DestroySkeletonMatrixPose(temporary, scratch);
        return;
    }

    const float4x4* nodes = pose->m_X.Get();
    const uint32_t nodeCount = pose->m_Count;
    const SharedMeshData* mesh = job.meshData;
    const Matrix4x4f* bindPoses = mesh != nullptr ? mesh->m_BindPose.data() : nullptr;
    const int32_t bindPoseCount = mesh != nullptr ? static_cast<int32_t>(mesh->m_BindPose.size()) : 0;
    // The index is tested for being negative before the unsigned comparison. Without a usable root
    // a default matrix stands in.
    const float4x4 root = job.rootIndex >= 0 && static_cast<uint32_t>(job.rootIndex) < nodeCount ? nodes[job.rootIndex]
                                                                                                 : float4x4();
    const AffineColumns rootInverse = LoadAffine(RootInverse(root));
    // Bones beyond the mesh's bind poses are still written, only without one. With 50 bones and 48
    // bind poses, the first loop handles 0 to 47 and the second 48 and 49; without a mesh the
    // second handles them all.
    const int32_t withBindPose = bindPoses != nullptr ? std::min(count, bindPoseCount) : 0;
    // A mesh changed after binding may name a node the skeleton lacks: the identity.
    const uint16_t* bones = job.boneIndices;
    Matrix4x4f* out = job.output;
    // World-only jobs take the node matrices as they stand, using neither the root's inverse nor
    // the bind poses.
    if (job.worldOnly != 0)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (bones[i] < nodeCount)
                StoreWorld(nodes[bones[i]], out[i]);
            else
                out[i] = Matrix4x4f::identity;
        }
    }
    else
    {
        for (int32_t i = 0; i < withBindPose; ++i)
        {
            // Read right to left, the product takes a vertex by the bind pose into the bone's
            // space, by the node into the pose's space, and by the inverse into the root's.
            if (bones[i] < nodeCount)
                StoreTimesBindPose(RelativeToRoot(rootInverse, nodes[bones[i]]), bindPoses[i], out[i]);
            else
                out[i] = Matrix4x4f::identity;
        }
        for (int32_t i = withBindPose; i < count; ++i)
        {
            if (bones[i] < nodeCount)
                StoreColumns(RelativeToRoot(rootInverse, nodes[bones[i]]), out[i]);
            else
                out[i] = Matrix4x4f::identity;
        }
    }
    // Must stay last: nodes may point into this scratch pose while the loops run.
    pelorin::DestroySkeletonMatrixPose(temporary, scratch);
}
