// The stored form of a mesh and the checks that a mesh read from a file holds together:
// every count and index of stored data is checked against what is really there, and a
// part that does not fit is dropped with a logged error.
#include "Runtime/Meshes/MeshTransfer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

void Mesh::SwapIndexBufferBytes()
{
    // The data may also be held by render nodes, so the mesh takes its own before the bytes change
    // in place. Swapping twice restores the original order.
    UnshareMeshData();
    mesh_transfer::SwapIndexBytes(m_SharedMeshData->m_IndexBuffer);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

void Mesh::CheckLoadedData()
{
    // Runs at the end of a reading Transfer, which has already unshared the data, so the repairs
    // below can be made in place.
    SharedMeshData& data = *m_SharedMeshData;
    const uint32_t vertexCount = GetVertexCount();
    const char* name = GetName();

    dynamic_array<uint8_t>& indexBuffer = data.m_IndexBuffer;
    // Indices are 16-bit, so a buffer of 7 bytes is cut to 6, which hold three. This comes before
    // the loop so that sub-meshes are measured against the trimmed size.
    if (indexBuffer.size() % 2 != 0)
    {
        ErrorStringObject(
            FormatString("Mesh '%s' has an index buffer of odd size; its last byte is dropped", name).c_str(),
            GetInstanceID());
        indexBuffer.resize(indexBuffer.size() - 1);
    }
    for (size_t s = 0; s < data.m_SubMeshes.size(); ++s)
    {
        SubMesh& subMesh = data.m_SubMeshes[s];
        // Must be settled before the indices are read, because the scan below goes through a raw
        // pointer with no bounds test of its own.
        bool fits = subMesh.LiesInside(indexBuffer.size());
        if (!fits)
        {
            ErrorStringObject(FormatString("Mesh '%s': sub-mesh %d lies outside the index buffer and is emptied", name,
                                           static_cast<int>(s))
                                  .c_str(),
                              GetInstanceID());
        }
        else
        {
            const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexBuffer.data() + subMesh.firstByte);
            uint32_t largest = 0;
            // The highest 16-bit value, so the first index replaces or equals it. A sub-mesh
            // without indices keeps both starting values, which is why the tests below look at
            // indexCount first.
            uint32_t smallest = 0xFFFF;
            for (uint32_t i = 0; i < subMesh.indexCount; ++i)
            {
                largest = std::max<uint32_t>(largest, indices[i]);
                smallest = std::min<uint32_t>(smallest, indices[i]);
            }
            // Indices are unsigned, so testing the largest covers the rest: with 100 vertices, 99
            // passes and 100 does not.
            if (subMesh.indexCount != 0 && largest >= vertexCount)
            {
                ErrorStringObject(FormatString("Mesh '%s': sub-mesh %d uses vertex %d of %d vertices and is emptied",
                                               name, static_cast<int>(s), static_cast<int>(largest),
                                               static_cast<int>(vertexCount))
                                      .c_str(),
                                  GetInstanceID());
                fits = false;
            }
            else if (uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount)
            {
                // The stored vertex range would let a draw reach past the vertices: take it
                // from the indices instead.
                subMesh.firstVertex = subMesh.indexCount != 0 ? smallest : 0;
                // Both ends count: indices 4, 9 and 6 give first vertex 4 and a count of 6.
                subMesh.vertexCount = subMesh.indexCount != 0 ? largest - smallest + 1 : 0;
            }
        }
        if (!fits)
        {
            // The emptied sub-mesh stays in the list, so later ones keep their numbers. Its start
            // is held within the buffer and rounded down to an even byte: in 600 bytes, 4001
            // becomes 600 and 13 becomes 12.
            subMesh.firstByte = std::min<uint32_t>(subMesh.firstByte, static_cast<uint32_t>(indexBuffer.size())) & ~1u;
            subMesh.indexCount = 0;
            subMesh.firstVertex = 0;
            subMesh.vertexCount = 0;
        }
    }

    // An empty skin is valid; otherwise there must be one entry per vertex.
    if (!data.m_Skin.empty() && data.m_Skin.size() != vertexCount)
    {
        ErrorStringObject(FormatString("Mesh '%s' has bone weights for %d vertices but %d vertices; they are dropped",
                                       name, static_cast<int>(data.m_Skin.size()), static_cast<int>(vertexCount))
                              .c_str(),
                          GetInstanceID());
        data.m_Skin.clear_dealloc();
    }

    // Channels point to runs of shapes, shapes to runs of shape vertices, and those to mesh
    // vertices. Each link is checked, and one bad link drops the whole set.
    bool shapesFit = m_Shapes.fullWeights.size() == m_Shapes.shapes.size();
    for (const MeshBlendShape& shape : m_Shapes.shapes)
        shapesFit = shapesFit && uint64_t(shape.firstVertex) + shape.vertexCount <= m_Shapes.vertices.size();
    for (const BlendShapeVertex& shapeVertex : m_Shapes.vertices)
        shapesFit = shapesFit && shapeVertex.index < vertexCount;
    for (const MeshBlendShapeChannel& channel : m_Shapes.channels)
    {
        // Both fields are signed, so negatives are ruled out separately, and the sum is taken in
        // 64 bits so it cannot overflow. A channel with frameIndex 2 and frameCount 3 needs at
        // least five shapes.
        shapesFit = shapesFit && channel.frameIndex >= 0 && channel.frameCount >= 0 &&
                    int64_t(channel.frameIndex) + channel.frameCount <= int64_t(m_Shapes.shapes.size());
    }
    if (!shapesFit)
    {
        ErrorStringObject(
            FormatString("Mesh '%s' has blend shapes that do not fit its vertices; they are dropped", name).c_str(),
            GetInstanceID());
        m_Shapes.Clear();
    }
}
