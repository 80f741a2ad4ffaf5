#pragma once

// The stored form of a mesh ("Mesh" version 8): sub-meshes, blend shapes, bind poses,
// bone name hashes, flags, then either the index buffer, skin and vertex data or, for a
// compressed mesh, the compressed record; bounds, usage flags and the baked collision
// meshes last. Included where Mesh::Transfer is instantiated.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexDataTransfer.h"

namespace mesh_transfer
{
inline constexpr int32_t kMeshSerializedVersion = 8;
// Stored mesh versions up to this one kept each vertex channel in its own array.
inline constexpr int32_t kLastSeparateArraysVersion = 5;
// Transfer flag: write and read the mesh uncompressed whatever its compression level.
inline constexpr int32_t kTransferMeshUncompressed = 0x4000;

// A colour of the separate-array layout: one 32-bit word whose stream bytes are r, g, b, a.
struct StoredColor32
{
    uint32_t rgba = 0;

    static const char* GetTypeName() { return "ColorRGBA"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 4;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
        // The bytes keep their stream order even when the stream's numbers are swapped.
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.IsSwapped())
                ReverseBytes(rgba);
        }
    }
};

// The raw index buffer, skin and vertex data of a compressed mesh: written empty, read
// and let go.
template <class TransferFunction>
void TransferUnusedRawFields(TransferFunction& transfer)
{
    dynamic_array<uint8_t> indexBuffer(kMemTempAlloc);
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    VertexData vertexData;
    transfer.Transfer(indexBuffer, "m_IndexBuffer", kMetaHidden);
    transfer.Align();
    transfer.Transfer(skin, "m_Skin", kMetaHidden);
    transfer.Transfer(vertexData, "m_VertexData", kMetaHidden);
    transfer.Align();
}

inline void SwapIndexBytes(dynamic_array<uint8_t>& indexBuffer)
{
    for (size_t i = 0; i + 1 < indexBuffer.size(); i += 2)
        std::swap(indexBuffer[i], indexBuffer[i + 1]);
}
} // namespace mesh_transfer

// The vertex arrays of meshes stored before the vertex data existed.
template <class TransferFunction>
void Mesh::TransferSeparateVertexArrays(TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<mesh_transfer::StoredColor32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kMetaHidden);
    transfer.Transfer(uv0, "m_UV", kMetaHidden);
    transfer.Transfer(uv1, "m_UV1", kMetaHidden);
    transfer.Transfer(tangents, "m_Tangents", kMetaHidden);
    transfer.Transfer(normals, "m_Normals", kMetaHidden);
    transfer.Transfer(colors, "m_Colors", kMetaHidden);

    uint32_t channels = 0;
    channels |= !vertices.empty() ? kVertexChannelMaskPosition : 0u;
    channels |= !normals.empty() ? kVertexChannelMaskNormal : 0u;
    channels |= !tangents.empty() ? kVertexChannelMaskTangent : 0u;
    channels |= !uv0.empty() ? kVertexChannelMaskTexCoord0 : 0u;
    channels |= !uv1.empty() ? kVertexChannelMaskTexCoord1 : 0u;
    channels |= !colors.empty() ? kVertexChannelMaskColor : 0u;
    const uint32_t vertexCount = static_cast<uint32_t>(vertices.size());
    if (vertexCount != GetVertexCount() || channels != GetAvailableChannels())
        ResizeVertices(vertexCount, channels, channels, kDefaultChannelFormats);

    const VertexData& vd = GetVertexData();
    auto fill = [&](int channel, const void* values, size_t count, size_t size)
    {
        if (!vd.HasChannel(channel) || vd.GetDataPtr() == nullptr)
            return;
        const size_t n = std::min<size_t>(count, vertexCount);
        uint8_t* dst = vd.GetDataPtr() + vd.GetChannelOffset(channel);
        const uint32_t stride = vd.GetChannelStride(channel);
        for (size_t i = 0; i < n; ++i)
            std::memcpy(dst + i * stride, static_cast<const uint8_t*>(values) + i * size, size);
    };
    fill(kVertexChannelPosition, vertices.data(), vertices.size(), sizeof(Vector3f));
    fill(kVertexChannelNormal, normals.data(), normals.size(), sizeof(Vector3f));
    fill(kVertexChannelTexCoord0, uv0.data(), uv0.size(), sizeof(Vector2f));
    fill(kVertexChannelTexCoord1, uv1.data(), uv1.size(), sizeof(Vector2f));
    fill(kVertexChannelTangent, tangents.data(), tangents.size(), sizeof(Vector4f));
    fill(kVertexChannelColor, colors.data(), colors.size(), sizeof(ColorRGBA32));
}

template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A mesh refers to no other object.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(mesh_transfer::kMeshSerializedVersion);
    if constexpr (TransferFunction::IsReading())
        UnshareMeshData();
    SharedMeshData& data = *m_SharedMeshData;

    transfer.Transfer(data.m_SubMeshes, "m_SubMeshes", kMetaHidden);
    transfer.Transfer(m_Shapes, "m_Shapes", kMetaHidden);
    transfer.Transfer(data.m_BindPose, "m_BindPose", kMetaHidden);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaHidden);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaHidden);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMetaHidden);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaHidden);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaHidden);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaHidden);
    transfer.Align();

    bool swapped = false;
    if constexpr (TransferFunction::IsReading())
        swapped = transfer.IsSwapped();
    const bool uncompressed =
        m_MeshCompression == 0 || (transfer.GetFlags() & mesh_transfer::kTransferMeshUncompressed) != 0;

    if (uncompressed || TransferFunction::IsBuildingTypeTree())
    {
        transfer.Transfer(data.m_IndexBuffer, "m_IndexBuffer", kMetaHidden);
        if (swapped)
            mesh_transfer::SwapIndexBytes(data.m_IndexBuffer);
        transfer.Align();
        transfer.Transfer(data.m_Skin, "m_Skin", kMetaHidden);
        bool separateArrays = false;
        if constexpr (TransferFunction::IsReadingWithTypeTree())
            separateArrays = transfer.IsStoredVersionAtMost(mesh_transfer::kLastSeparateArraysVersion);
        if (separateArrays)
            TransferSeparateVertexArrays(transfer);
        else
            transfer.Transfer(data.m_VertexData, "m_VertexData", kMetaHidden);
        transfer.Align();
        CompressedMesh unused;
        transfer.Transfer(unused, "m_CompressedMesh", kMetaHidden);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        mesh_transfer::TransferUnusedRawFields(transfer);
        CompressedMesh compressed;
        transfer.Transfer(compressed, "m_CompressedMesh", kMetaHidden);
        bool stored = true;
        if constexpr (TransferFunction::IsReadingWithTypeTree())
            stored = transfer.DidReadLastField();
        if (stored)
        {
            // The record brings its own skin; an earlier one does not stay behind.
            data.m_Skin.clear();
            compressed.Decompress(*this);
        }
    }
    else
    {
        mesh_transfer::TransferUnusedRawFields(transfer);
        CompressedMesh compressed;
        compressed.Compress(*this, GetMeshCompressionSettings(m_MeshCompression));
        transfer.Transfer(compressed, "m_CompressedMesh", kMetaHidden);
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaHidden);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaHidden);
    // Baked collision meshes are cooked bytes the physics module reads back into its own
    // meshes; they are always written empty.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMetaHidden);
    transfer.Align();
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMetaHidden);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (IPhysics* physics = GetIPhysics(); physics != nullptr && (!bakedConvex.empty() || !bakedTriangles.empty()))
        {
            // A mesh read again gives up the meshes of its earlier data.
            m_CollisionMesh.Release();
            if (!bakedConvex.empty())
                m_CollisionMesh.convexMesh = physics->CreateMeshFromCookedData(true, bakedConvex.data(), bakedConvex.size());
            if (!bakedTriangles.empty())
                m_CollisionMesh.triangleMesh =
                    physics->CreateMeshFromCookedData(false, bakedTriangles.data(), bakedTriangles.size());
        }
    }

    if constexpr (TransferFunction::IsReading())
    {
        CheckLoadedData();
        ClearSkinCache();
        m_VerticesDirty = true;
        m_IndicesDirty = true;
    }
}
