#pragma once

// CPU deformation of skinned meshes: one SkinMeshInfo per renderer per frame describes
// the source vertices (stream 0 of the mesh: position, [normal], [tangent]), the bone
// matrices, the bone influences and the active blend-shape weights; a job deforms the
// vertices into the mapped vertex buffer (or any output) with the vector kernels where
// the layout allows and with the generic loops otherwise.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/GeometryJobs.h"

class BlendShapeData;
class SharedMeshData;
class VertexBuffer;

// Weights at or below this count as zero.
constexpr float kBlendShapeEpsilon = 0.0001f;

struct SkinMeshInfo
{
    // Written by the device's geometry-job service before the job runs.
    GeometryJobData mapped;
    int32_t bonesPerVertex;
    const void* influences; // 4, 16 or 32 bytes per vertex by bonesPerVertex
    int32_t boneCount;
    const uint8_t* input;
    uint8_t* output;
    int32_t inStride;
    int32_t outStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    Matrix4x4f* skinMatrices; // boneCount matrices in the record's block (null: none)
    float* blendWeights;      // activeBlendShapes weights in the record's block
    int32_t activeBlendShapes;
    const BlendShapeData* blendShapes;
    JobFence waitFence;
    bool freeAfterSkinning;
    bool gpuSkinning;
    VertexBuffer* gpuWeightSource;
    SharedMeshData* meshData; // a reference of the record's own, or null

    // One block: the record, its matrices (64-byte aligned) and its weights; zero-filled
    // except freeAfterSkinning = true. Always room for one matrix.
    static SkinMeshInfo* Create(int32_t boneCount, int32_t blendShapeCount);
    // Null-safe: waits for the wait fence, drops the mesh-data reference, frees the block.
    static void Release(SkinMeshInfo* info);
};

// How many leading blend-shape weights matter: one past the last weight above the epsilon
// among the first min(channelCount, weightCount).
int32_t CalculateActiveBlendShapeCount(const float* weights, size_t weightCount, size_t channelCount);

// Adds the active channels' frames to the vertices (vertexCount vertices of stride bytes,
// position at offset 0). Frames are interpolated by the channel weight; a weight past the
// last frame's full weight applies the last frame fully. Channels, frames and vertex
// indices that the data does not hold are skipped, never written.
void ApplyBlendShapes(const BlendShapeData& data, const float* weights, int32_t activeCount, uint8_t* vertices,
                      uint32_t vertexCount, uint32_t stride, int32_t normalOffset, int32_t tangentOffset,
                      bool hasNormals, bool hasTangents);

// The kernels for the packed layouts (12, 24 or 40 bytes, normal at 12, tangent at 24);
// false for anything else (a tangent without a normal, other strides or offsets).
bool SkinMeshOptimized(SkinMeshInfo& info);
// Any stride and offsets; without normals only positions are deformed. Bytes other than
// the deformed channels are copied from the input.
void SkinMeshGeneric(SkinMeshInfo& info);

// Blend shapes, then bones (or a plain copy when neither applies) into info.output.
void DeformSkinnedMesh(SkinMeshInfo& info);
// The geometry job: the mapped vertices become the output when they hold every vertex
// (a mapping too small is left alone); frees the record when asked to.
void DeformSkinnedMeshJob(void* info);
