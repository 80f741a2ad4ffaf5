#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/SharedConstString.h"

// How a sub-mesh's indices form primitives.
enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// One contiguous range of the mesh's 16-bit index buffer.
struct SubMesh
{
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstByte = 0; // twice the first index's position
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0; // added to the indices when drawn; no operation sets it
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0; // largest index used - firstVertex + 1
    int32_t reserved = 0;     // carried into the draw range
    // For a strip or quad sub-mesh: its triangle-list copy in the uploaded index buffer.
    uint32_t triangleListFirstByte = 0;
    uint32_t triangleListIndexCount = 0;
    AABB localAABB;
};

// The first seven fields of a sub-mesh as the device draws them (28 bytes).
struct SubMeshDrawRange
{
    int32_t topology;
    uint32_t firstByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    int32_t reserved;
};
static_assert(sizeof(SubMeshDrawRange) == 28, "a draw range is seven 32-bit fields");

// Up to four bones moving one vertex.
struct BoneInfluence
{
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t boneIndex[4] = {0, 0, 0, 0};
};
static_assert(sizeof(BoneInfluence) == 32, "skin kernels read 32-byte influences");

// The two strongest of them, weights renormalised.
struct BoneInfluence2
{
    float weight[2] = {0.0f, 0.0f};
    int32_t boneIndex[2] = {0, 0};
};
static_assert(sizeof(BoneInfluence2) == 16, "skin kernels read 16-byte influences");

// Offsets of one vertex in one blend-shape frame.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0; // the vertex moved
};

// One frame: a run of blend-shape vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

// A named run of frames.
struct MeshBlendShapeChannel
{
    SharedConstString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

class BlendShapeData
{
public:
    BlendShapeData()
        : vertices(kMemDynamicArray), shapes(kMemDynamicArray), channels(kMemDynamicArray), fullWeights(kMemDynamicArray)
    {
    }

    // Index of the first channel named exactly `name`, or -1.
    int GetChannelIndex(const char* name) const;
    // Frees and empties all four arrays; channels are destroyed last to first.
    void Clear();

    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    // Per frame: the channel weight at which the frame applies fully.
    dynamic_array<float> fullWeights;
};
