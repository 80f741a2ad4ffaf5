/*
 * Runs vertex streams through matrices with three loop templates: a strided transform, a sprite
 * expansion and a skinning loop. Each loads or blends its matrix into four column vectors,
 * transforms positions with translation and directions without it, and stores exactly the bytes
 * that belong to the vertex. Kind, copy size, bone count and channel count are template arguments,
 * so their branches are settled at compile time. The macros and wrappers at the end give each
 * combination a plain function name, and the strided ones also go into a table. Every loop tests
 * its end after the work, so callers must pass at least one vertex.
 */
#include "Runtime/Core/Math/Simd/VertexKernels.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Simd/NeonVector.h"

namespace
{
using neon::float4;

// The four columns of a matrix held in registers: three axes and, in c3, the translation.
struct KernelMatrix
{
    float4 c0, c1, c2, c3;
};

// Takes a copy of all sixteen floats, so the loops that load once need not read the matrix again
// after each store to out.
inline KernelMatrix LoadKernelMatrix(const Matrix4x4f* m)
{
    const float* p = m->m_Data;
    return KernelMatrix{simde_vld1q_f32(p), simde_vld1q_f32(p + 4), simde_vld1q_f32(p + 8), simde_vld1q_f32(p + 12)};
}

// (c3 + c0 x) + c1 y + c2 z: the first term fused, the other two multiplied and added.
inline float4 KernelTransformPoint(const KernelMatrix& m, const uint8_t* p)
{
    // The fourth lane also gets a value, from the matrix's bottom row, but callers store three
    // lanes and there is no divide by it.
    float4 r = simde_vfmaq_n_f32(m.c3, m.c0, neon::LoadFloat(p));
    r = simde_vaddq_f32(r, simde_vmulq_n_f32(m.c1, neon::LoadFloat(p + 4)));
    r = simde_vaddq_f32(r, simde_vmulq_n_f32(m.c2, neon::LoadFloat(p + 8)));
    return r;
}

// c0 x + c1 y + c2 z: no translation.
inline float4 KernelTransformDirection(const KernelMatrix& m, const uint8_t* p)
{
    // The matrix is applied as it stands and the result is not normalised: under a uniform scale
    // of 2, a unit normal comes out with length 2.
    float4 r = simde_vmulq_n_f32(m.c0, neon::LoadFloat(p));
    r = simde_vfmaq_n_f32(r, m.c1, neon::LoadFloat(p + 4));
    r = simde_vfmaq_n_f32(r, m.c2, neon::LoadFloat(p + 8));
    return r;
}

// Kind 0: position; 1: and normal; 2: and tangent. The copy size is fixed per entry so
// that the copy is a constant-size move.
template <int kKind, int kCopyBytes>
void TransformStridedKernel(const uint8_t* in, const uint8_t* inEnd, const uint8_t* copySrc, const Matrix4x4f* matrix,
                      uint8_t* out, int stride, const uint8_t* tangentSrc)
{
    const KernelMatrix m = LoadKernelMatrix(matrix);
    // The first vertex is handled before the test, so in equal to inEnd would still process one.
    do
    {
        // The output pointer moves by what is written, the input pointers by the stride. Kind 1
        // with 8 copied bytes writes 12 + 12 + 8 = 32 bytes a vertex, whatever the stride.
        neon::Store3(out, KernelTransformPoint(m, in));
        out += 12;
        if constexpr (kKind >= 1)
        {
            neon::Store3(out, KernelTransformDirection(m, in + 12));
            out += 12;
        }
        // With a size of 0 this block is not compiled in, so copySrc is never read or advanced and
        // may be null.
        if constexpr (kCopyBytes > 0)
        {
            __builtin_memcpy(out, copySrc, kCopyBytes);
            out += kCopyBytes;
            copySrc += stride;
        }
        if constexpr (kKind == 2)
        {
            // The handedness w passes through unchanged.
            float4 t = KernelTransformDirection(m, tangentSrc);
            // The transform leaves a bottom-row sum in lane 3, so the input's w has to be put in
            // after it, not before.
            t = simde_vsetq_lane_f32(neon::LoadFloat(tangentSrc + 12), t, 3);
            neon::Store4(out, t);
            out += 16;
            tangentSrc += stride;
        }
        in += stride;
    } while (in < inEnd);
}

// Kinds as in the strided kernel, but the records carry no normal or tangent: both are derived
// from the matrix, and one colour is written to every vertex.
template <int kKind>
void TransformSprite(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* matrix, uint8_t* out, uint32_t colour)
{
    const KernelMatrix m = LoadKernelMatrix(matrix);
    // The same normal and tangent for every vertex: the matrix's -z and x axes.
    const float4 normal = simde_vnegq_f32(m.c2);
    // Lane 3 of the x axis holds a bottom-row element, so it is replaced by the constant w of -1.
    const float4 tangent = simde_vsetq_lane_f32(-1.0f, m.c0, 3);
    do
    {
        neon::Store3(out, KernelTransformPoint(m, in));
        out += 12;
        if constexpr (kKind >= 1)
        {
            neon::Store3(out, normal);
            out += 12;
        }
        if constexpr (kKind == 2)
        {
            neon::Store4(out, tangent);
            out += 16;
        }
        // The colour goes in front of the texture coordinate, which sits at byte 12 of the input
        // record. For kind 1 the colour lands at byte 24, the coordinate at 28, and the vertex
        // ends at 36.
        __builtin_memcpy(out, &colour, 4);
        __builtin_memcpy(out + 4, in + 12, 8);
        out += 12;
        in += 20;
    } while (in < inEnd);
}

// The index is a signed count of matrices, not bytes, and is used without a range check; the
// caller must keep it inside the bone array.
inline const Matrix4x4f* BoneAt(const Matrix4x4f* bones, const uint8_t* indexBytes)
{
    return bones + neon::LoadInt(indexBytes);
}

// Weighted sum of bone matrices: one multiply, then fused multiply-adds in index order.
template <int kBones>
inline KernelMatrix BlendBones(const Matrix4x4f* bones, const uint8_t* influence)
{
    if constexpr (kBones == 1)
    {
        // With one bone the influence is the index itself, so the matrix is used whole and no
        // weight is read.
        return LoadKernelMatrix(BoneAt(bones, influence));
    }
    else
    {
        // The indices follow all the weights: with four bones, weights fill bytes 0 to 15 and
        // indices bytes 16 to 31.
        const uint8_t* indices = influence + 4 * kBones;
        const KernelMatrix b0 = LoadKernelMatrix(BoneAt(bones, indices));
        const float w0 = neon::LoadFloat(influence);
        // The weights are not normalised: if they sum to 0.5, the blended matrix is half size,
        // translation included.
        KernelMatrix r{simde_vmulq_n_f32(b0.c0, w0), simde_vmulq_n_f32(b0.c1, w0), simde_vmulq_n_f32(b0.c2, w0),
                       simde_vmulq_n_f32(b0.c3, w0)};
        for (int k = 1; k < kBones; ++k)
        {
            const KernelMatrix b = LoadKernelMatrix(BoneAt(bones, indices + 4 * k));
            const float w = neon::LoadFloat(influence + 4 * k);
            r.c0 = simde_vfmaq_n_f32(r.c0, b.c0, w);
            r.c1 = simde_vfmaq_n_f32(r.c1, b.c1, w);
            r.c2 = simde_vfmaq_n_f32(r.c2, b.c2, w);
            r.c3 = simde_vfmaq_n_f32(r.c3, b.c3, w);
        }
        return r;
    }
}

// kChannels: 1 position, 2 and normal, 3 and tangent.
template <int kBones, int kChannels>
void SkinVertices(const Matrix4x4f* bones, const uint8_t* in, const uint8_t* inEnd, const void* influences,
                  uint8_t* out)
{
    // Gives 4, 16 or 32 bytes for one, two or four bones. It must agree with the offsets
    // BlendBones reads, or every vertex after the first would take the wrong influence.
    constexpr int kInfluenceSize = kBones == 1 ? 4 : 8 * kBones;
    constexpr int kVertexSize = kChannels == 1 ? 12 : (kChannels == 2 ? 24 : 40);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    do
    {
        // Blending the matrices first means the position, normal and tangent of a vertex share one
        // blend.
        const KernelMatrix m = BlendBones<kBones>(bones, influence);
        // The translation is added last here, whereas KernelTransformPoint starts from it. The two
        // can differ in the last bits, so swapping one for the other may change results slightly.
        float4 p = simde_vmulq_n_f32(m.c0, neon::LoadFloat(in));
        p = simde_vfmaq_n_f32(p, m.c1, neon::LoadFloat(in + 4));
        p = simde_vfmaq_n_f32(p, m.c2, neon::LoadFloat(in + 8));
        p = simde_vaddq_f32(p, m.c3);
        neon::Store3(out, p);
        if constexpr (kChannels >= 2)
            neon::Store3(out + 12, KernelTransformDirection(m, in + 12));
        if constexpr (kChannels == 3)
        {
            float4 t = KernelTransformDirection(m, in + 24);
            // The tangent starts at byte 24 of the vertex, so its w is at 36; it is carried over
            // unblended.
            t = simde_vsetq_lane_f32(neon::LoadFloat(in + 36), t, 3);
            neon::Store4(out + 24, t);
        }
        in += kVertexSize;
        out += kVertexSize;
        influence += kInfluenceSize;
    } while (in < inEnd);
}
} // namespace

// Wraps one template instance in a function with external linkage, since the templates are local
// to this file and the header declares plain names.
#define TALVO_DEFINE_TRANSFORM_KERNEL(NAME, KIND, COPY)                                                                \
    void NAME(const uint8_t* in, const uint8_t* inEnd, const uint8_t* copySrc, const Matrix4x4f* m, uint8_t* out,      \
              int stride, const uint8_t* tangentSrc)                                                                   \
    {                                                                                                                  \
        TransformStridedKernel<KIND, COPY>(in, inEnd, copySrc, m, out, stride, tangentSrc);                                  \
    }
// Pastes the size onto the prefix: PN with 12 defines TransformPN12. Each size appears in both the
// name and the argument, and the two must agree.
#define TALVO_DEFINE_TRANSFORM_KERNELS(PREFIX, KIND)                                                                   \
    TALVO_DEFINE_TRANSFORM_KERNEL(Transform##PREFIX##0, KIND, 0)                                                       \
    TALVO_DEFINE_TRANSFORM_KERNEL(Transform##PREFIX##4, KIND, 4)                                                       \
    TALVO_DEFINE_TRANSFORM_KERNEL(Transform##PREFIX##8, KIND, 8)                                                       \
    TALVO_DEFINE_TRANSFORM_KERNEL(Transform##PREFIX##12, KIND, 12)                                                     \
    TALVO_DEFINE_TRANSFORM_KERNEL(Transform##PREFIX##16, KIND, 16)                                                     \
    TALVO_DEFINE_TRANSFORM_KERNEL(Transform##PREFIX##20, KIND, 20)
// The second argument is the kind and must match the row that these names take in the table below.
TALVO_DEFINE_TRANSFORM_KERNELS(P, 0)
TALVO_DEFINE_TRANSFORM_KERNELS(PN, 1)
TALVO_DEFINE_TRANSFORM_KERNELS(PNT, 2)
#undef TALVO_DEFINE_TRANSFORM_KERNELS
#undef TALVO_DEFINE_TRANSFORM_KERNEL

const TransformVerticesKernel TransformVerticesKernelTable[kTransformVerticesKernelCount] = {
    &TransformP0,   &TransformP4,   &TransformP8,   &TransformP12,   &TransformP16,   &TransformP20,
    &TransformPN0,  &TransformPN4,  &TransformPN8,  &TransformPN12,  &TransformPN16,  &TransformPN20,
    &TransformPNT0, &TransformPNT4, &TransformPNT8, &TransformPNT12, &TransformPNT16, &TransformPNT20,
};

void TransformSpriteVerticesP(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out,
                              uint32_t colour)
{
    TransformSprite<0>(in, inEnd, m, out, colour);
}
void TransformSpriteVerticesPN(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out,
                               uint32_t colour)
{
    TransformSprite<1>(in, inEnd, m, out, colour);
}
void TransformSpriteVerticesPNT(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out,
                                uint32_t colour)
{
    TransformSprite<2>(in, inEnd, m, out, colour);
}

// The signature must stay that of SkinVerticesKernel, so that the functions can be called through
// pointers of that type.
#define TALVO_DEFINE_SKIN_KERNEL(NAME, BONES, CHANNELS)                                                                \
    void NAME(const Matrix4x4f* bones, const uint8_t* in, const uint8_t* inEnd, const void* influences, uint8_t* out)  \
    {                                                                                                                  \
        SkinVertices<BONES, CHANNELS>(bones, in, inEnd, influences, out);                                              \
    }
// The numbers are bones, then channels, and must match the name: 2 and 3 read 16-byte influences
// and 40-byte vertices.
TALVO_DEFINE_SKIN_KERNEL(SkinVertices1BoneP, 1, 1)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices1BonePN, 1, 2)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices1BonePNT, 1, 3)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices2BonesP, 2, 1)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices2BonesPN, 2, 2)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices2BonesPNT, 2, 3)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices4BonesP, 4, 1)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices4BonesPN, 4, 2)
TALVO_DEFINE_SKIN_KERNEL(SkinVertices4BonesPNT, 4, 3)
#undef TALVO_DEFINE_SKIN_KERNEL
