#pragma once

#include <cstdint>

#include "Runtime/Meshes/PackedBitVector.h"

class Mesh;

// Bits per channel kind for one compression level.
struct MeshCompressionSettings
{
    int vertexBits;
    int normalBits; // normals and tangents
    int uvBits;
    int colorBits;
};

// Levels 0 (off) to 3 (high); other levels answer the row of level 0.
const MeshCompressionSettings& GetMeshCompressionSettings(int level);

// A mesh's vertices, indices and bone weights quantised into bit vectors: what a
// compressed mesh stores instead of its vertex data, index buffer and skin.
class CompressedMesh
{
public:
    void Compress(Mesh& mesh, const MeshCompressionSettings& settings);
    // Fills the mesh's vertex data, index buffer and skin. A record whose counts or bit
    // vectors do not hold together logs "Corrupt compressed mesh", leaves the mesh as it
    // was and answers false.
    bool Decompress(Mesh& mesh) const;

    static const char* GetTypeName() { return "CompressedMesh"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedIntVector m_NormalSigns;
    PackedFloatVector m_Tangents;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_Weights;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    // 4 bits per texture-coordinate set k at bit 4k: bit 2 present, bits 0-1 dimension - 1.
    uint32_t m_UVInfo = 0;
};
