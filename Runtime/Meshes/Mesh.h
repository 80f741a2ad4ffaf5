#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/MeshUsers.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class IndexBuffer;
class Mesh;
class MeshVertexFormat;
class VertexBuffer;
struct MeshBuffers;
struct MessageDefinition;

// A mesh's CPU data, shared by reference with the render thread and jobs. Only the
// mesh writes it, and only after making its copy private (Mesh::UnshareMeshData).
class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemoryLabel label);
    // Deep copy, caches included, with a reference count of 1.
    SharedMeshData(const SharedMeshData& other);

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer; // the UInt16 indices of every sub-mesh
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin; // one per vertex, or empty
    dynamic_array<BoneInfluence2> m_Skin2Cache;
    dynamic_array<int32_t> m_Skin1Cache;
};

// The device-side data of a mesh, shared like the CPU data: its index buffer, one vertex
// buffer per stream (a null buffer ends the list) and its vertex format. A copy refers to
// the same buffers and takes them over; only the one that still owns them deletes them.
class SharedMeshRenderingData : public ThreadSharedObject
{
public:
    struct Stream
    {
        VertexBuffer* buffer = nullptr;
        int32_t stride = 0;
    };

    SharedMeshRenderingData() = default;
    // Pointers and strides only; the copy becomes the owner of the buffers.
    SharedMeshRenderingData(SharedMeshRenderingData& other);
    ~SharedMeshRenderingData() override;

    // Deletes the index buffer, then the stream buffers, through the current device.
    void DeleteBuffers();

    IndexBuffer* m_GfxIndexBuffer = nullptr;
    Stream m_GfxVertexStreams[kMaxVertexStreams];
    MeshVertexFormat* m_VertexFormat = nullptr;
    bool m_OwnsBuffers = true;
};

// What the physics module made of the mesh; both handles stay null while no physics
// module is present.
struct CollisionMeshData
{
    // Asks the physics module for the meshes the usage flags want and that do not exist.
    void Bake(Mesh& mesh, int32_t usageFlags);
    // Gives both handles back to the physics module (triangles first) and clears them.
    void Release();

    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    bool dirty = false;

    // The geometry changed: flagged only when a collision mesh exists.
    void MarkDirty()
    {
        if (convexMesh != nullptr || triangleMesh != nullptr)
            dirty = true;
    }
};

// An intermediate renderer that draws the mesh and is told when it goes or its bounds move.
class IntermediateMeshUser
{
public:
    virtual ~IntermediateMeshUser() = default;
    virtual void OnMeshGone(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) {}
};

// A plain copy of the vertex tables for the drawing code.
struct VertexDataInfo
{
    ChannelInfo channels[kVertexChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    uint8_t* data;
    uint32_t dataSize;
    uint32_t vertexCount;
};

// The tables and data of vertex data as the drawing code reads them.
void MakeVertexDataInfo(const VertexData& vertices, VertexDataInfo& out);

// m_MeshUsageFlags bits.
enum MeshUsageFlags : int32_t
{
    kMeshUsageConvexCollision = 2,
    kMeshUsageTriangleCollision = 4,
};

// SetIndices option bits.
enum MeshSetIndicesOptions : uint32_t
{
    kMeshIndicesAre16Bit = 1,
    kMeshIndicesMarkCollisionDirty = 4,
};

// Indices are unsigned 16-bit, so a mesh holds at most this many vertices.
constexpr uint32_t kMeshMaxVertexCount = 65535;

// The geometry asset: vertex data in up to eight channels, one 16-bit index buffer
// shared by the sub-meshes, bounds, skin and blend shapes. Every edit first makes the
// shared CPU data private, so holders of a snapshot never see it change.
class Mesh : public NamedObject
{
    TALVO_OBJECT_CLASS(Mesh, NamedObject, 43, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Mesh(MemoryLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    bool IgnoresGarbageDependencies() const override { return true; }

    // Sharing ------------------------------------------------------------------------
    void UnshareMeshData();
    // One more reference for the caller, dropped with Release(kMemVertexData).
    SharedMeshData* AcquireSharedMeshData() const;
    SharedMeshRenderingData* AcquireSharedMeshRenderingData() const;
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedMeshData; }
    const SharedMeshRenderingData& GetSharedMeshRenderingData() const { return *m_SharedMeshRenderingData; }
    void UnshareRenderingData();
    void GetVertexDataInfo(VertexDataInfo& out) const;

    // Vertex layout ------------------------------------------------------------------
    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }
    uint32_t GetVertexCount() const { return m_SharedMeshData->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedMeshData->m_VertexData.GetChannelMask(); }
    VertexStreamsLayout GetStreamsLayout() const;
    void ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels, const ChannelFormats& formats,
                        const VertexStreamsLayout& layout);
    void ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels, const ChannelFormats& formats);
    void ResizeVertices(uint32_t count, uint32_t channels);
    void SetChannelFormat(int channel, uint8_t format, uint8_t dimension);
    void RemoveChannel(int channel);

    // Change tracking ----------------------------------------------------------------
    void SetChannelsDirty(uint32_t channels, bool indicesChanged);
    void NotifyObjectUsers(const MessageDefinition& message);
    void AddObjectUser(MeshUserNode<Object>& node) { m_ObjectUsers.PushBack(node); }
    void AddIntermediateUser(MeshUserNode<IntermediateMeshUser>& node) { m_IntermediateUsers.PushBack(node); }
    bool GetVerticesDirty() const { return m_VerticesDirty; }
    bool GetIndicesDirty() const { return m_IndicesDirty; }
    void ClearDirtyFlags()
    {
        m_VerticesDirty = false;
        m_IndicesDirty = false;
    }

    // Bounds -------------------------------------------------------------------------
    void RecalculateBounds();
    void RecalculateBoundsAndNotify();
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds) { m_LocalAABB = bounds; }

    // Whole-mesh edits -----------------------------------------------------------------
    void Clear(bool keepVertexLayout);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    bool IsDynamic() const { return m_IsDynamic; }
    void SetIsDynamic(bool dynamic) { m_IsDynamic = dynamic; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    // Which collision meshes the physics module makes of the mesh when it is loaded.
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    uint32_t GetMeshHandle() const { return m_MeshHandle; }
    const CollisionMeshData& GetCollisionMesh() const { return m_CollisionMesh; }

    // Indices and sub-meshes -------------------------------------------------------------
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SharedMeshData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedMeshData->m_SubMeshes[index]; }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_SharedMeshData->m_IndexBuffer; }
    // The sub-mesh's first index, or null when its range does not lie inside the buffer.
    const uint16_t* GetSubMeshIndexData(uint32_t subMesh) const;
    // 32-bit input (without kMeshIndicesAre16Bit) keeps the low 16 bits of each index.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options);
    bool SetTriangles(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    SubMeshDrawRange GetSubMeshForDrawing(uint32_t subMesh, bool convertStrips) const;

    // Whole channels (scripting) ---------------------------------------------------------
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUVs(int uvIndex, const float* values, int dimension, uint32_t count);
    void SetUVs(int uvIndex, const Vector2f* values, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void ExtractVertexArray(dynamic_array<Vector3f>& out) const;
    void ExtractNormalArray(dynamic_array<Vector3f>& out) const;
    void ExtractTangentArray(dynamic_array<Vector4f>& out) const;
    void ExtractColorArray32(dynamic_array<ColorRGBA32>& out) const;
    void ExtractColorArray(dynamic_array<ColorRGBAf>& out) const;
    // dimension floats per vertex.
    void ExtractUVArray(int uvIndex, dynamic_array<float>& out, int dimension) const;
    void RecalculateNormals();

    // Skin and blend shapes --------------------------------------------------------------
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_SharedMeshData->m_Skin; }
    void SetBoneWeights(const BoneInfluence* influences, uint32_t count);
    const dynamic_array<Matrix4x4f>& GetBindPose() const { return m_SharedMeshData->m_BindPose; }
    void SetBindPose(const Matrix4x4f* poses, uint32_t count);
    // 4: the skin itself; 2 and 1: the cached reduced forms, built on first request.
    // Null for other counts or an empty skin.
    const void* GetBoneWeights(int bonesPerVertex);
    bool VerifyBoneIndices(int32_t boneCount);
    void ClearSkinCache();
    int32_t GetMaxBoneIndexCache() const { return m_MaxBoneIndex; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }

    // Device upload ----------------------------------------------------------------------
    // Uploads what changed: the vertex streams, the indices (strips and quads with a
    // triangle-list copy behind them). Nothing happens without a device.
    void CreateMesh();
    // The buffers and declaration of a draw; false when the mesh has nothing to draw or
    // the streams do not fit the record (buffers.streamsDropped is then set).
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t neededChannels, const Mesh* additionalStreams = nullptr,
                        bool append = false);
    // Widens the vertex formats the device cannot read.
    void FormatVertices();
    // The load-time upload; a mesh no longer readable then gives up its CPU copies
    // (unless kept or skinned on the processor).
    void UploadMeshData(bool markNoLongerReadable);
    void DeleteSkinBuffers();
    // The skin for 1, 2 or 4 bones in a vertex buffer of its own, made on first request.
    VertexBuffer* GetSkinBuffer(int bonesPerVertex);
    MeshVertexFormat* GetVertexFormat() const { return m_SharedMeshRenderingData->m_VertexFormat; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }

    // Makes the handle allocator when the start-up registry has not (tools, tests).
    static void InitializeClass();

    // Reverses the two bytes of every index (data of the other byte order).
    void SwapIndexBufferBytes();

private:
    friend class CompressedMesh;

    // Positions as float triples: the channel itself when stored that way, else a copy
    // converted into scratch. Null when the mesh has no positions.
    StrideIterator<Vector3f> AccessPositions(dynamic_array<Vector3f>& scratch) const;
    // Makes the channel `format` x `dimension` (re-created when it differs).
    void EnsureChannelFormat(int channel, uint8_t format, uint8_t dimension);
    void SetWholeChannel(int channel, const void* values, uint32_t count, ChannelFormat format, const char* name);
    void SendBoundsChanged();
    void ReleaseSharedData();
    bool IndexBufferHasIndexAtLeast(uint32_t limit) const;
    template <class TransferFunction>
    void TransferSeparateVertexArrays(TransferFunction& transfer);
    // After a read: sub-mesh ranges and indices, skin length and blend shapes checked
    // against the data really there; what does not fit is dropped with an error.
    void CheckLoadedData();

    SharedMeshData* m_SharedMeshData;
    SharedMeshRenderingData* m_SharedMeshRenderingData;
    VertexBuffer* m_SkinBuffers[3] = {nullptr, nullptr, nullptr}; // 4, 2 and 1 bones
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    bool m_VerticesDirty;
    bool m_IndicesDirty;
    bool m_IsDynamic;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash;
    int32_t m_MaxBoneIndex; // -1 not computed, -2 a negative index seen, else the largest
    CollisionMeshData m_CollisionMesh;
    int32_t m_MeshUsageFlags;
    uint32_t m_MeshHandle;
    MeshUserList<Object> m_ObjectUsers;
    MeshUserList<IntermediateMeshUser> m_IntermediateUsers;
};

// The factory's register function (NamedObject first when missing).
void RegisterMeshClass();
