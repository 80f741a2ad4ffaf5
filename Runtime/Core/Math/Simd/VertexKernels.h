#pragma once

#include <cstdint>

class Matrix4x4f;

// Hand-vectorised vertex kernels: strided transforms by one matrix (batching), sprite
// expansion and skinning with one, two or four bones per vertex. Plain functions over
// raw pointers: the caller guarantees counts and layouts. Every kernel processes at
// least one vertex, reads nothing past its input arrays and writes nothing past the
// last output vertex.

// Strided transform: `in` is the first vertex's position, its normal (kinds with one)
// in the 12 bytes after it; `tangentSrc` the first tangent (kind 2); `copySrc` the bytes
// copied unchanged. All three advance by `stride`; the loop ends when `in` reaches
// `inEnd`. Output, packed: position, normal (kinds 1 and 2), copied bytes, tangent (kind 2).
typedef void (*TransformVerticesKernel)(const uint8_t* in, const uint8_t* inEnd, const uint8_t* copySrc,
                                        const Matrix4x4f* m, uint8_t* out, int stride, const uint8_t* tangentSrc);

#define TALVO_DECLARE_TRANSFORM_KERNELS(KIND)                                                                          \
    void Transform##KIND##0(const uint8_t*, const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, int,          \
                            const uint8_t*);                                                                           \
    void Transform##KIND##4(const uint8_t*, const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, int,          \
                            const uint8_t*);                                                                           \
    void Transform##KIND##8(const uint8_t*, const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, int,          \
                            const uint8_t*);                                                                           \
    void Transform##KIND##12(const uint8_t*, const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, int,         \
                             const uint8_t*);                                                                          \
    void Transform##KIND##16(const uint8_t*, const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, int,         \
                             const uint8_t*);                                                                          \
    void Transform##KIND##20(const uint8_t*, const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, int,         \
                             const uint8_t*);
TALVO_DECLARE_TRANSFORM_KERNELS(P)
TALVO_DECLARE_TRANSFORM_KERNELS(PN)
TALVO_DECLARE_TRANSFORM_KERNELS(PNT)
#undef TALVO_DECLARE_TRANSFORM_KERNELS

// Indexed by kind * 6 + copied bytes / 4: kind 0 position only, 1 with normal, 2 with
// normal and tangent; copied bytes 0, 4, 8, 12, 16 or 20.
constexpr int kTransformVerticesKernelCount = 18;
extern const TransformVerticesKernel TransformVerticesKernelTable[kTransformVerticesKernelCount];

// Sprite expansion of 20-byte records (position, texture coordinate) into position,
// [normal -z axis, [tangent x axis with w -1,]] colour and texture coordinate:
// 24, 36 or 52 bytes a vertex. The loop runs while `in` is below `inEnd`.
void TransformSpriteVerticesP(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out,
                              uint32_t colour);
void TransformSpriteVerticesPN(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out,
                               uint32_t colour);
void TransformSpriteVerticesPNT(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out,
                                uint32_t colour);

// Skinning of packed vertices (12, 24 or 40 bytes: position, normal, tangent) with
// influences of 4 (index), 16 (two weights, two indices) or 32 bytes (four weights,
// four indices) a vertex. Weights are used as stored. Output packed like the input.
typedef void (*SkinVerticesKernel)(const Matrix4x4f* bones, const uint8_t* in, const uint8_t* inEnd,
                                   const void* influences, uint8_t* out);
void SkinVertices1BoneP(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices1BonePN(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices1BonePNT(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices2BonesP(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices2BonesPN(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices2BonesPNT(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices4BonesP(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices4BonesPN(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
void SkinVertices4BonesPNT(const Matrix4x4f*, const uint8_t*, const uint8_t*, const void*, uint8_t*);
