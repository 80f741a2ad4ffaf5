#pragma once

// What the draw paths need of meshes: sub-mesh draw ranges, the batch-building steps the
// device's dynamic batcher and the sprite batcher call, and the dynamic batcher's vertex
// copy, which the device reaches from below.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Meshes/VertexTransform.h"

class Mesh;
class SharedMeshData;
class SharedMeshRenderingData;
struct VertexDataInfo;

// Limits of dynamic batching.
constexpr uint32_t kDynamicBatchMaxMeshVertices = 300;
constexpr uint32_t kDynamicBatchMaxMeshAttributes = 900;
constexpr uint32_t kDynamicBatchMaxFirstIndices = 31999;
constexpr uint32_t kDynamicBatchMaxIndices = 32000;
constexpr uint32_t kDynamicBatchMaxVertices = 65535;
constexpr uint32_t kStaticBatchMaxIndices = 49152;

// The sub-mesh's range (clamped to the last sub-mesh) with the triangle-list copy in
// place of strips while tessellating and of quads otherwise. False without sub-meshes.
bool GetSubMeshDrawRange(const SharedMeshData& data, int32_t subMeshIndex, bool tessellating,
                         DrawBuffersRange& range);

// Small enough to be transformed on the processor: at most 300 vertices and 900
// attributes for the channels, with an index buffer.
bool CanDynamicBatchMesh(const SharedMeshRenderingData& rendering, uint32_t channelMask, uint32_t vertexCount);

// The batch channel mask: the used channels with the gaps between colour and texture
// coordinates filled.
uint32_t BatchChannelMask(uint32_t usedChannels);

// Appends count indices (+ baseVertex - firstVertex); strips at a non-zero base are
// joined by two degenerate indices and padded to even length. Answers the values written.
size_t AppendBatchIndices(uint16_t* out, const uint8_t* indexData, size_t byteOffset, size_t count, int32_t firstVertex,
                          int32_t baseVertex, bool strip);

// Transforms a mesh's vertices into the batch layout (position, normal, the copied
// colour and texture coordinates, tangent) through the vector kernels.
void TransformBatchVertices(uint8_t* out, const Matrix4x4f& matrix, const VertexDataInfo& vertexData,
                            int32_t firstVertex, int32_t vertexCount, uint32_t channelMask, uint32_t flags);

// Appends a sprite's vertices (52, 36 or 24 bytes each by the mask) and indices.
void AppendSpriteToBatch(uint8_t** vertexOut, uint16_t** indexOut, uint32_t channelMask, const Matrix4x4f& matrix,
                         const uint8_t* spriteVertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t indexCount, uint32_t colour, int32_t baseVertex);

// Installs the dynamic batcher's vertex copy (the player's composition root; tests that
// batch meshes).
void InstallDynamicBatchVertexCopy();
void RemoveDynamicBatchVertexCopy();
