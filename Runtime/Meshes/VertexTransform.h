#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

class Matrix4x4f;

// What TransformVerticesStrided writes besides positions, normals and tangents.
enum TransformFlags : uint32_t
{
    kTransformWriteDefaultNormal = 0x01,  // the transformed +z axis for vertices without a normal
    kTransformWriteDefaultColor = 0x02,   // opaque white
    kTransformWriteDefaultUV = 0x04,      // texture coordinate (0, 0)
    kTransformWriteDefaultTangent = 0x08, // the transformed +x axis, w 1, for vertices without one
    kTransformNormalsInverseTranspose = 0x10,
};

// One packed output vertex per input vertex: position, normal, [colour], [uv], the
// copied bytes (copyBytes / 4 words from copySrc, advancing by copyStride), tangent.
// Offsets of -1 mean the input has no normal or tangent. Normals and tangents are not
// renormalised. Layouts the vector kernels cover take them; the rest go vertex by vertex.
void TransformVerticesStrided(uint8_t* out, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* in,
                              int32_t normalOffset, int32_t tangentOffset, int32_t inStride, const uint8_t* copySrc,
                              int32_t copyBytes, int32_t copyStride, uint32_t flags);

// Expands 20-byte sprite records (position, texture coordinate) into 24-byte (P),
// 36-byte (with normal) or 52-byte (with normal and tangent) vertices.
void TransformSpriteVertices(uint8_t* out, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* in,
                             ColorRGBA32 color, bool withNormal, bool withTangent);
