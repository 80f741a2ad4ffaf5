#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Containers/IndexHandleAllocator.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"

namespace
{
// The engine-wide allocator of mesh handles, made by the start-up registry.
LazyStaticHolder<IndexHandleAllocator> gMeshHandleAllocator(kMemResource, 16, kLazyStaticCreateAtInit, 0, "Meshes",
                                                            "MeshHandleAllocator");

constexpr float kNormalizeEpsilon = 0.00001f;

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kNormalizeEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

AABB BoundsFromMinMax(const Vector3f& min, const Vector3f& max)
{
    return AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

// Copies or converts one channel of every vertex into a packed array of `format`.
template <class T>
void ExtractMeshChannel(const VertexData& vd, int channel, ChannelFormat format, dynamic_array<T>& out,
                        size_t elementsPerVertex = 1)
{
    out.clear();
    out.resize(size_t(vd.GetVertexCount()) * elementsPerVertex);
    VertexData view(out.data(), vd.GetVertexCount(), static_cast<VertexChannel>(channel), format);
    CopyChannels(vd.GetVertexCount(), 1u << channel, vd, view);
}
} // namespace

// SharedMeshData --------------------------------------------------------------------------

SharedMeshData::SharedMeshData(MemoryLabel label)
    : m_IndexBuffer(kMemVertexData), m_SubMeshes(kMemGeometry), m_BindPose(label), m_Skin(label), m_Skin2Cache(label),
      m_Skin1Cache(label)
{
}

SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : ThreadSharedObject(), m_VertexData(other.m_VertexData), m_IndexBuffer(other.m_IndexBuffer),
      m_SubMeshes(other.m_SubMeshes), m_BindPose(other.m_BindPose), m_Skin(other.m_Skin),
      m_Skin2Cache(other.m_Skin2Cache), m_Skin1Cache(other.m_Skin1Cache)
{
}

// Mesh ------------------------------------------------------------------------------------

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedMeshData(nullptr), m_SharedMeshRenderingData(nullptr), m_MeshCompression(0),
      m_IsReadable(true), m_KeepVertices(false), m_KeepIndices(false), m_VerticesDirty(true), m_IndicesDirty(true),
      m_IsDynamic(false), m_LocalAABB(), m_BoneNameHashes(label), m_RootBoneNameHash(0), m_MaxBoneIndex(-1),
      m_MeshUsageFlags(0), m_MeshHandle(0)
{
    m_SharedMeshData = TALVO_NEW(SharedMeshData, kMemVertexData)(label);
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
    m_SharedMeshRenderingData = TALVO_NEW(SharedMeshRenderingData, kMemVertexData)();
}

// Collision meshes --------------------------------------------------------------------------

void CollisionMeshData::Bake(Mesh& mesh, int32_t usageFlags)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    if ((usageFlags & kMeshUsageTriangleCollision) != 0 && triangleMesh == nullptr)
        triangleMesh = physics->CreateMeshFromMesh(mesh, false, Matrix4x4f::identity, 0);
    if ((usageFlags & kMeshUsageConvexCollision) != 0 && convexMesh == nullptr)
        convexMesh = physics->CreateMeshFromMesh(mesh, true, Matrix4x4f::identity, 0);
}

void CollisionMeshData::Release()
{
    if (IPhysics* physics = GetIPhysics())
    {
        if (triangleMesh != nullptr)
            physics->ReleaseTriangleMesh(triangleMesh);
        if (convexMesh != nullptr)
            physics->ReleaseConvexMesh(convexMesh);
    }
    triangleMesh = nullptr;
    convexMesh = nullptr;
    dirty = false;
}

Mesh::~Mesh()
{
    m_CollisionMesh.Release();
    DeleteSkinBuffers();
    ReleaseSharedData();
    if (m_MeshHandle != 0)
    {
        if (IndexHandleAllocator* handles = gMeshHandleAllocator.GetIfCreated())
            handles->Free(m_MeshHandle);
        m_MeshHandle = 0;
    }
}

void Mesh::ReleaseSharedData()
{
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release(kMemVertexData);
    m_SharedMeshData = nullptr;
    if (m_SharedMeshRenderingData != nullptr)
        m_SharedMeshRenderingData->Release(kMemVertexData);
    m_SharedMeshRenderingData = nullptr;
}

void Mesh::InitializeClass()
{
    gMeshHandleAllocator.GetOrCreate();
}

void Mesh::PrepareForDestroy()
{
    MessagePayload payload = MessagePayload::FromPointer(this, kClassID);
    m_ObjectUsers.TakeEach([&](Object* user) { SendMessageToObject(user, kOnDidModifyMeshDelete, payload); });
    m_IntermediateUsers.TakeEach([&](IntermediateMeshUser* user) { user->OnMeshGone(*this); });
    m_CollisionMesh.Release();
    DeleteSkinBuffers();
    if (m_SharedMeshRenderingData != nullptr)
        m_SharedMeshRenderingData->DeleteBuffers();
    ReleaseSharedData();
    if (m_MeshHandle != 0)
    {
        if (IndexHandleAllocator* handles = gMeshHandleAllocator.GetIfCreated())
            handles->Free(m_MeshHandle);
        m_MeshHandle = 0;
    }
}

void Mesh::AwakeAfterLoad(int32_t mode)
{
    UploadMeshData(!m_IsReadable);
    if (m_MeshHandle == 0)
    {
        if (IndexHandleAllocator* handles = gMeshHandleAllocator.Get())
            m_MeshHandle = handles->Allocate();
    }
}

void Mesh::AwakeAfterLoadOnLoadingThread()
{
    m_CollisionMesh.Bake(*this, m_MeshUsageFlags);
}

// Sharing --------------------------------------------------------------------------------

void Mesh::UnshareMeshData()
{
    if (m_SharedMeshData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = TALVO_NEW(SharedMeshData, kMemVertexData)(*m_SharedMeshData);
    m_SharedMeshData->Release(kMemVertexData);
    m_SharedMeshData = copy;
}

SharedMeshData* Mesh::AcquireSharedMeshData() const
{
    m_SharedMeshData->AddRef();
    return m_SharedMeshData;
}

SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData() const
{
    m_SharedMeshRenderingData->AddRef();
    return m_SharedMeshRenderingData;
}

void MakeVertexDataInfo(const VertexData& vd, VertexDataInfo& out)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
        out.channels[c] = vd.GetChannel(c);
    for (int s = 0; s < kMaxVertexStreams; ++s)
        out.streams[s] = vd.GetStream(s);
    out.data = vd.GetDataPtr();
    out.dataSize = vd.GetDataSize();
    out.vertexCount = vd.GetVertexCount();
}

void Mesh::GetVertexDataInfo(VertexDataInfo& out) const
{
    MakeVertexDataInfo(m_SharedMeshData->m_VertexData, out);
}

// Vertex layout -----------------------------------------------------------------------------

VertexStreamsLayout Mesh::GetStreamsLayout() const
{
    if (!m_SharedMeshData->m_Skin.empty() || !m_Shapes.channels.empty())
        return kSkinningStreamLayout;
    VertexStreamsLayout layout = m_SharedMeshData->m_VertexData.GetStreamMasks();
    layout[0] = kVertexChannelMaskAll & ~(layout[1] | layout[2] | layout[3]);
    return layout;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels, const ChannelFormats& formats,
                          const VertexStreamsLayout& layout)
{
    const VertexData& current = m_SharedMeshData->m_VertexData;
    const uint32_t currentChannels = current.GetChannelMask();
    if (count == current.GetVertexCount() && reformatChannels == 0 && channels == currentChannels)
        return;
    UnshareMeshData();
    VertexData& vd = m_SharedMeshData->m_VertexData;
    vd.Resize(count, reformatChannels | (channels & ~currentChannels), currentChannels & ~channels, layout, formats);
    if (!m_SharedMeshData->m_Skin.empty())
        m_SharedMeshData->m_Skin.resize(count);
    m_VerticesDirty = true;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels, uint32_t reformatChannels, const ChannelFormats& formats)
{
    ResizeVertices(count, channels, reformatChannels, formats, GetStreamsLayout());
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels)
{
    ResizeVertices(count, channels, 0, kDefaultChannelFormats, GetStreamsLayout());
}

void Mesh::SetChannelFormat(int channel, uint8_t format, uint8_t dimension)
{
    ChannelFormats formats = kDefaultChannelFormats;
    formats[channel] = ChannelFormat{format, dimension};
    const uint32_t bit = 1u << channel;
    ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit, bit, formats);
}

void Mesh::RemoveChannel(int channel)
{
    ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~(1u << channel));
}

void Mesh::EnsureChannelFormat(int channel, uint8_t format, uint8_t dimension)
{
    const ChannelInfo& info = GetVertexData().GetChannel(channel);
    if (GetVertexData().HasChannel(channel) && info.format == format && info.dimension == dimension)
        return;
    SetChannelFormat(channel, format, dimension);
}

// Change tracking ---------------------------------------------------------------------------

void Mesh::SetChannelsDirty(uint32_t channels, bool indicesChanged)
{
    if (channels != 0)
        m_VerticesDirty = true;
    if (indicesChanged)
        m_IndicesDirty = true;
    if ((channels & kVertexChannelMaskPosition) != 0 || indicesChanged)
        m_CollisionMesh.MarkDirty();
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const MessageDefinition& message)
{
    MessagePayload payload = MessagePayload::FromPointer(this, kClassID);
    m_ObjectUsers.ForEach([&](Object* user) { SendMessageToObject(user, message, payload); });
}

void Mesh::SendBoundsChanged()
{
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    m_IntermediateUsers.ForEach([&](IntermediateMeshUser* user) { user->OnMeshBoundsChanged(*this); });
}

// Bounds -----------------------------------------------------------------------------------

StrideIterator<Vector3f> Mesh::AccessPositions(dynamic_array<Vector3f>& scratch) const
{
    const VertexData& vd = m_SharedMeshData->m_VertexData;
    if (!vd.HasChannel(kVertexChannelPosition) || vd.GetDataPtr() == nullptr)
        return StrideIterator<Vector3f>();
    const ChannelInfo& info = vd.GetChannel(kVertexChannelPosition);
    if (info.format == kVertexFormatFloat && info.dimension >= 3 && info.offset % 4 == 0 &&
        vd.GetChannelStride(kVertexChannelPosition) % 4 == 0)
        return vd.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
    ExtractVertexArray(scratch);
    return StrideIterator<Vector3f>(scratch.data(), sizeof(Vector3f));
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    const uint32_t vertexCount = GetVertexCount();
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    const StrideIterator<Vector3f> positions = AccessPositions(scratch);
    if (vertexCount == 0 || positions.GetPointer() == nullptr)
    {
        m_LocalAABB = AABB();
    }
    else
    {
        const float inf = std::numeric_limits<float>::infinity();
        Vector3f min(inf, inf, inf);
        Vector3f max(-inf, -inf, -inf);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            min = Min(min, positions[v]);
            max = Max(max, positions[v]);
        }
        // Every blend-shape frame applied at full weight, one at a time.
        for (const BlendShapeVertex& shapeVertex : m_Shapes.vertices)
        {
            if (shapeVertex.index >= vertexCount)
                continue;
            const Vector3f p = positions[shapeVertex.index] + shapeVertex.vertex;
            min = Min(min, p);
            max = Max(max, p);
        }
        m_LocalAABB = BoundsFromMinMax(min, max);
    }
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        RecalculateSubMeshBounds(s);
}

void Mesh::RecalculateBoundsAndNotify()
{
    RecalculateBounds();
    SendBoundsChanged();
}

// Whole-mesh edits -------------------------------------------------------------------------

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    SharedMeshData& data = *m_SharedMeshData;
    data.m_SubMeshes.clear();
    data.m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    data.m_IndexBuffer.clear_dealloc();

    const uint32_t channels = GetAvailableChannels();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
        {
            ResizeVertices(0, channels);
        }
        else
        {
            VertexData empty;
            data.m_VertexData.Swap(empty);
            m_VerticesDirty = true;
        }
    }
    data.m_Skin.clear_dealloc();
    ClearSkinCache();
    SetChannelsDirty(channels, true);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    // Hold the source's data: unsharing below then copies ours away from it, so reading
    // the source stays valid even when both meshes share one snapshot.
    SharedMeshData* sourceData = source.AcquireSharedMeshData();
    const bool sameData = sourceData == m_SharedMeshData;
    UnshareMeshData();

    const VertexData& from = sourceData->m_VertexData;
    const uint32_t channels = from.GetChannelMask();
    const uint32_t vertexCount = from.GetVertexCount();
    ChannelFormats formats = from.GetChannelFormats();
    // Transformed channels are written as floats whatever the source stores.
    formats[kVertexChannelPosition] = ChannelFormat{kVertexFormatFloat, 3};
    formats[kVertexChannelNormal] = ChannelFormat{kVertexFormatFloat, 3};
    formats[kVertexChannelTangent] = ChannelFormat{kVertexFormatFloat, 4};
    m_SharedMeshData->m_VertexData.Resize(vertexCount, channels, kVertexChannelMaskAll, source.GetStreamsLayout(),
                                          formats);
    VertexData& to = m_SharedMeshData->m_VertexData;

    if ((channels & kVertexChannelMaskPosition) != 0)
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        ExtractMeshChannel(from, kVertexChannelPosition, ChannelFormat{kVertexFormatFloat, 3}, positions);
        const StrideIterator<Vector3f> out = to.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
        TransformPoints3x4Strided(matrix, positions.data(), sizeof(Vector3f), out.GetBytes(), out.GetStride(),
                                  vertexCount);
    }
    if ((channels & kVertexChannelMaskNormal) != 0)
    {
        Matrix3x3f normalMatrix(matrix);
        normalMatrix.InvertTranspose();
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        ExtractMeshChannel(from, kVertexChannelNormal, ChannelFormat{kVertexFormatFloat, 3}, normals);
        const StrideIterator<Vector3f> out = to.MakeStrideIterator<Vector3f>(kVertexChannelNormal);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const Vector3f& n = normals[v];
            out[v] = NormalizeOrZero(
                Vector3f(normalMatrix.Get(0, 0) * n.x + normalMatrix.Get(0, 1) * n.y + normalMatrix.Get(0, 2) * n.z,
                         normalMatrix.Get(1, 0) * n.x + normalMatrix.Get(1, 1) * n.y + normalMatrix.Get(1, 2) * n.z,
                         normalMatrix.Get(2, 0) * n.x + normalMatrix.Get(2, 1) * n.y + normalMatrix.Get(2, 2) * n.z));
        }
    }
    if ((channels & kVertexChannelMaskTangent) != 0)
    {
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        ExtractMeshChannel(from, kVertexChannelTangent, ChannelFormat{kVertexFormatFloat, 4}, tangents);
        const StrideIterator<Vector4f> out = to.MakeStrideIterator<Vector4f>(kVertexChannelTangent);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const Vector4f& t = tangents[v];
            const Vector3f xyz = NormalizeOrZero(matrix.MultiplyVector3(Vector3f(t.x, t.y, t.z)));
            out[v] = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
        }
    }
    if (!sameData)
    {
        m_SharedMeshData->m_IndexBuffer = sourceData->m_IndexBuffer;
        m_SharedMeshData->m_SubMeshes = sourceData->m_SubMeshes;
        m_SharedMeshData->m_Skin = sourceData->m_Skin;
    }
    CopyChannels(vertexCount, channels & (kVertexChannelMaskColor | kVertexChannelMaskTexCoords), from, to);
    m_LocalAABB = source.m_LocalAABB;
    sourceData->Release(kMemVertexData);

    m_CollisionMesh.MarkDirty();
    SetChannelsDirty(channels, true);
    ClearSkinCache();
}

// Whole channels ---------------------------------------------------------------------------

void Mesh::ExtractVertexArray(dynamic_array<Vector3f>& out) const
{
    ExtractMeshChannel(GetVertexData(), kVertexChannelPosition, ChannelFormat{kVertexFormatFloat, 3}, out);
}

void Mesh::ExtractNormalArray(dynamic_array<Vector3f>& out) const
{
    ExtractMeshChannel(GetVertexData(), kVertexChannelNormal, ChannelFormat{kVertexFormatFloat, 3}, out);
}

void Mesh::ExtractTangentArray(dynamic_array<Vector4f>& out) const
{
    ExtractMeshChannel(GetVertexData(), kVertexChannelTangent, ChannelFormat{kVertexFormatFloat, 4}, out);
}

void Mesh::ExtractColorArray32(dynamic_array<ColorRGBA32>& out) const
{
    ExtractMeshChannel(GetVertexData(), kVertexChannelColor, ChannelFormat{kVertexFormatColor, 4}, out);
}

void Mesh::ExtractColorArray(dynamic_array<ColorRGBAf>& out) const
{
    ExtractMeshChannel(GetVertexData(), kVertexChannelColor, ChannelFormat{kVertexFormatFloat, 4}, out);
}

void Mesh::ExtractUVArray(int uvIndex, dynamic_array<float>& out, int dimension) const
{
    out.clear();
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    ExtractMeshChannel(GetVertexData(), kVertexChannelTexCoord0 + uvIndex,
                       ChannelFormat{kVertexFormatFloat, static_cast<uint8_t>(dimension)}, out, size_t(dimension));
}

// Skin ------------------------------------------------------------------------------------

void Mesh::SetBoneWeights(const BoneInfluence* influences, uint32_t count)
{
    UnshareMeshData();
    dynamic_array<BoneInfluence>& skin = m_SharedMeshData->m_Skin;
    if (influences == nullptr || count == 0)
        skin.clear_dealloc();
    else
        skin.assign(influences, influences + count);
    ClearSkinCache();
    SetChannelsDirty(0, false);
}

void Mesh::SetBindPose(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    dynamic_array<Matrix4x4f>& bindPose = m_SharedMeshData->m_BindPose;
    if (poses == nullptr || count == 0)
        bindPose.clear_dealloc();
    else
        bindPose.assign(poses, poses + count);
    SetChannelsDirty(0, false);
}

const void* Mesh::GetBoneWeights(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedMeshData;
    if (data.m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        return data.m_Skin.data();
    case 2:
        // Derived values: every holder of this snapshot would build the same array, so
        // the cache is filled without unsharing.
        if (data.m_Skin2Cache.size() != data.m_Skin.size())
        {
            data.m_Skin2Cache.resize(data.m_Skin.size());
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
            {
                const BoneInfluence& in = data.m_Skin[v];
                BoneInfluence2& out = data.m_Skin2Cache[v];
                const float sum = in.weight[0] + in.weight[1];
                if (sum > 0.0f)
                {
                    out.weight[0] = in.weight[0] / sum;
                    out.weight[1] = in.weight[1] / sum;
                }
                else
                {
                    // Both weights 0: the vertex follows its first bone alone rather
                    // than taking the NaN weights of a division by zero.
                    out.weight[0] = 1.0f;
                    out.weight[1] = 0.0f;
                }
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return data.m_Skin2Cache.data();
    case 1:
        if (data.m_Skin1Cache.size() != data.m_Skin.size())
        {
            data.m_Skin1Cache.resize(data.m_Skin.size());
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
                data.m_Skin1Cache[v] = data.m_Skin[v].boneIndex[0];
        }
        return data.m_Skin1Cache.data();
    default:
        return nullptr;
    }
}

bool Mesh::VerifyBoneIndices(int32_t boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex < boneCount;
    m_MaxBoneIndex = -2;
    int32_t largest = 0;
    for (const BoneInfluence& influence : m_SharedMeshData->m_Skin)
    {
        for (int k = 0; k < 4; ++k)
        {
            if (influence.boneIndex[k] < 0)
                return false;
            largest = std::max(largest, influence.boneIndex[k]);
        }
    }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

void Mesh::ClearSkinCache()
{
    m_SharedMeshData->m_Skin2Cache.clear_dealloc();
    m_SharedMeshData->m_Skin1Cache.clear_dealloc();
    m_MaxBoneIndex = -1;
}

// Blend shapes ----------------------------------------------------------------------------

int BlendShapeData::GetChannelIndex(const char* name) const
{
    for (size_t i = 0; i < channels.size(); ++i)
    {
        if (std::strcmp(channels[i].name.c_str(), name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    while (!channels.empty())
        channels.pop_back();
    channels.clear_dealloc();
    fullWeights.clear_dealloc();
}

void RegisterMeshClass()
{
    RegisterClass<Mesh>();
}
