#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Objects/SharedConstString.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferBase.h"

// How a sub-mesh's indices form primitives: the device's PrimitiveTopology (triangles 0,
// strip 1, quads 2, lines 3, line strip 4, points 5), stored in mesh data.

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

    // Whether the range lies wholly inside an index buffer of that many bytes.
    bool LiesInside(size_t bufferBytes) const
    {
        return firstByte % 2 == 0 && uint64_t(firstByte) + uint64_t(indexCount) * 2 <= uint64_t(bufferBytes);
    }

    // Stored as "SubMesh" version 2 (44 bytes); version 1 also held isTriStrip.
    static const char* GetTypeName() { return "SubMesh"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 44;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        if constexpr (TransferFunction::IsReadingWithTypeTree())
        {
            if (transfer.IsStoredVersion(1))
            {
                // Older data marked strips with a flag; without it the sub-mesh is triangles.
                uint32_t isTriStrip = 0;
                transfer.Transfer(isTriStrip, "isTriStrip");
                topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
            }
        }
    }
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

    static const char* GetTypeName() { return "BoneInfluence"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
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

    static const char* GetTypeName() { return "BlendShapeVertex"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 40;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};

// One frame: a run of blend-shape vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeName() { return "MeshBlendShape"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 10;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        transfer.Align();
    }
};

// A named run of frames.
struct MeshBlendShapeChannel
{
    SharedConstString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeName() { return "MeshBlendShapeChannel"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        EngineString text(name.c_str());
        transfer.Transfer(text, "name");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            name.SetText(text.c_str(), kMemString);
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

class BlendShapeData
{
public:
    BlendShapeData()
        : vertices(kMemDynamicArray), shapes(kMemDynamicArray), channels(kMemDynamicArray),
          fullWeights(kMemDynamicArray)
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

    static const char* GetTypeName() { return "BlendShapeData"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};
