// A mesh's way to the graphics device: the device buffers of its rendering data, what a
// draw collects of them, format widening, the load-time upload and the skin buffers.
#include <cstring>

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/MeshBuffers.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
// The pointer is nulled even when no device is left to take the buffer, so a second call on the
// same pointer does nothing.
void DeleteDeviceBuffer(GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    if (GfxDevice* device = PeekGfxDevice())
        device->DeleteBuffer(buffer);
    buffer = nullptr;
}

// A T*& cannot bind to a GfxBuffer*&, so the buffer goes through a local base pointer and the
// caller's typed pointer is nulled separately.
template <class T>
void DeleteTypedBuffer(T*& buffer)
{
    GfxBuffer* base = buffer;
    DeleteDeviceBuffer(base);
    buffer = nullptr;
}

// Appends the triangle lists of the strip and quad sub-meshes behind the indices and
// records their ranges. Sub-meshes whose range is outside the buffer get no list.
void AppendTriangleLists(dynamic_array<uint16_t>& indices, size_t sourceBytes, dynamic_array<SubMesh>& subMeshes)
{
    for (SubMesh& subMesh : subMeshes)
    {
        const bool strip = subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount > 2;
        const bool quads = subMesh.topology == kPrimitiveQuads && subMesh.indexCount > 3;
        // The bound is the source size, not the growing array, so a sub-mesh cannot take its
        // indices from lists appended for earlier ones. An odd firstByte is rejected too, since
        // halving it would round it down.
        if ((!strip && !quads) || !subMesh.LiesInside(sourceBytes))
            continue;
        const size_t first = indices.size();
        const size_t start = subMesh.firstByte / 2;
        const uint32_t count = subMesh.indexCount;
        if (strip)
        {
            // Each index from the third on closes one triangle. On odd steps the first two corners
            // are swapped to keep the winding: 0 1 2 3 gives (0,1,2) and (2,1,3).
            for (uint32_t j = 0; j + 2 < count; ++j)
            {
                const uint16_t a = indices[start + j], b = indices[start + j + 1], c = indices[start + j + 2];
                // A triangle with a repeated index covers no area. Skipping it still advances j,
                // so the winding of the following triangles stays right.
                if (a == b || b == c || a == c)
                    continue;
                const uint16_t triangle[3] = {(j & 1) == 0 ? a : b, (j & 1) == 0 ? b : a, c};
                indices.insert(indices.end(), triangle, triangle + 3);
            }
        }
        else
        {
            // A quad a b c d splits along a-c into (a,b,c) and (a,c,d). Leftover indices are
            // ignored: 7 indices give one quad and 6 list indices.
            for (uint32_t q = 0; q + 4 <= count; q += 4)
            {
                const uint16_t a = indices[start + q], b = indices[start + q + 1], c = indices[start + q + 2],
                               d = indices[start + q + 3];
                const uint16_t triangles[6] = {a, b, c, a, c, d};
                indices.insert(indices.end(), triangles, triangles + 6);
            }
        }
        // Behind 10 source indices, a four-index strip without repeats gets first byte 20 and
        // count 6, and the next list starts at byte 32. A strip made solely of repeats records a
        // count of 0.
        subMesh.triangleListFirstByte = static_cast<uint32_t>(first * 2);
        subMesh.triangleListIndexCount = static_cast<uint32_t>(indices.size() - first);
    }
}

// Resets everything but streamsDropped, so a drop noted earlier on the same buffers is not lost
// when a later mesh clears them.
void ClearBuffers(MeshBuffers& buffers)
{
    const bool dropped = buffers.streamsDropped;
    buffers = MeshBuffers();
    buffers.streamsDropped = dropped;
}
} // namespace

// SharedMeshRenderingData ----------------------------------------------------------------------

SharedMeshRenderingData::SharedMeshRenderingData(SharedMeshRenderingData& other)
    : ThreadSharedObject(), m_GfxIndexBuffer(other.m_GfxIndexBuffer), m_VertexFormat(other.m_VertexFormat),
      m_OwnsBuffers(other.m_OwnsBuffers)
{
    for (int i = 0; i < kMaxVertexStreams; ++i)
        m_GfxVertexStreams[i] = other.m_GfxVertexStreams[i];
    // Ownership moves with the copy: both objects now name the same buffers, but the source no
    // longer deletes them. If the source did not own them, neither does the copy.
    other.m_OwnsBuffers = false;
}

SharedMeshRenderingData::~SharedMeshRenderingData()
{
    // An object whose buffers were taken over by a copy must leave them alone, or the copy would
    // be left with deleted buffers.
    if (m_OwnsBuffers)
        DeleteBuffers();
}

void SharedMeshRenderingData::DeleteBuffers()
{
    DeleteTypedBuffer(m_GfxIndexBuffer);
    for (Stream& stream : m_GfxVertexStreams)
    {
        DeleteTypedBuffer(stream.buffer);
        stream.stride = 0;
    }
    // The format belongs to the MeshVertexFormatManager, so it is forgotten here, not deleted. A
    // null format makes GetMeshBuffers report nothing to draw.
    m_VertexFormat = nullptr;
}

// Mesh -------------------------------------------------------------------------------------------

void Mesh::UnshareRenderingData()
{
    // A sole user may change its rendering data in place; otherwise this mesh moves to an object
    // of its own before CreateMesh writes to it.
    if (m_SharedMeshRenderingData->GetRefCount() == 1)
        return;
    // The copy is made while this mesh still holds its reference, which keeps the source alive
    // until its fields have been read.
    SharedMeshRenderingData* copy = TALVO_NEW(SharedMeshRenderingData, kMemVertexData)(*m_SharedMeshRenderingData);
    m_SharedMeshRenderingData->Release(kMemVertexData);
    m_SharedMeshRenderingData = copy;
}

// Sends the dirty parts of the mesh data to the device, reusing device buffers that already exist.
// Without a device it returns with the dirty flags still set, which tells UploadMeshData that the
// CPU copy must stay.
void Mesh::CreateMesh()
{
    GfxDevice* device = PeekGfxDevice();
    if (device == nullptr)
        return;
    SharedMeshData* data = AcquireSharedMeshData();
    UnshareRenderingData();
    SharedMeshRenderingData& rendering = *m_SharedMeshRenderingData;

    if (m_VerticesDirty)
    {
        const VertexData& vertices = data->m_VertexData;
        const uint32_t vertexCount = vertices.GetVertexCount();
        DeleteSkinBuffers();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            SharedMeshRenderingData::Stream& target = rendering.m_GfxVertexStreams[s];
            // A stream that no channel uses, or that has no vertices or data, takes the other
            // branch and loses its old buffer, so outdated vertices do not stay bound to the mesh.
            if (stream.channelMask != 0 && vertexCount >= 1 && vertices.GetDataPtr() != nullptr)
            {
                if (target.buffer == nullptr)
                    target.buffer = device->CreateVertexBuffer();
                if (target.buffer == nullptr)
                {
                    target.stride = 0;
                    continue;
                }
                // The size is the stride times the vertex count: 100 vertices of 32 bytes send
                // 3200 bytes, starting at the stream's offset in the shared vertex block.
                device->UpdateBuffer(target.buffer, 0, m_IsDynamic ? 1 : 0, size_t(stream.stride) * vertexCount,
                                     vertices.GetDataPtr() + stream.offset, 1);
                device->SetBufferName(target.buffer, GetName());
                target.stride = stream.stride;
            }
            else
            {
                DeleteTypedBuffer(target.buffer);
                target.stride = 0;
            }
        }
        ChannelInfo layout[kVertexChannelCount];
        for (int c = 0; c < kVertexChannelCount; ++c)
            layout[c] = vertices.GetChannel(c);
        // The format is looked up by the layout's content, so meshes with equal channel layouts
        // share one format and its cached declarations.
        rendering.m_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }

    if (m_IndicesDirty)
    {
        const dynamic_array<uint8_t>& source = data->m_IndexBuffer;
        // Indices are 16-bit, so an odd last byte is left out: 5 bytes count as 2 indices.
        const size_t indexCount = source.size() / 2;
        if (indexCount < 1)
        {
            DeleteTypedBuffer(rendering.m_GfxIndexBuffer);
        }
        else
        {
            if (rendering.m_GfxIndexBuffer == nullptr)
                rendering.m_GfxIndexBuffer = device->CreateIndexBuffer();
            if (rendering.m_GfxIndexBuffer != nullptr)
            {
                bool needsLists = false;
                for (const SubMesh& subMesh : data->m_SubMeshes)
                    needsLists |= subMesh.topology == kPrimitiveTriangleStrip || subMesh.topology == kPrimitiveQuads;
                if (needsLists)
                {
                    // The lists are appended to a temporary copy, so the CPU index buffer keeps
                    // its original size and contents while the device buffer holds both.
                    dynamic_array<uint16_t> indices(indexCount, kMemTempAlloc);
                    std::memcpy(indices.data(), source.data(), indexCount * 2);
                    // The ranges are derived from the indices, like the skin caches: written in place.
                    AppendTriangleLists(indices, indexCount * 2, data->m_SubMeshes);
                    device->UpdateBuffer(rendering.m_GfxIndexBuffer, 0, m_IsDynamic ? 1 : 0, indices.size() * 2,
                                         indices.data(), 0);
                }
                else
                {
                    device->UpdateBuffer(rendering.m_GfxIndexBuffer, 0, m_IsDynamic ? 1 : 0, indexCount * 2,
                                         source.data(), 1);
                }
            }
        }
    }

    // The data acquired at the start is released after the last update that reads from it.
    device->ReleaseSharedVertexData(data);
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    // This also runs after an index-only upload, so GetSkinBuffer builds its buffers anew after
    // any CreateMesh that had a device.
    DeleteSkinBuffers();
}

// Collects streams in a fixed order: this mesh's, those of additionalStreams, then the default
// streams. BuildLayout numbers them in the same order, so changing one means changing the other.
// With append, the index buffer, declaration and existing streams in buffers are kept and no
// default streams are added.
bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t neededChannels, const Mesh* additionalStreams, bool append)
{
    // UploadMeshData may have freed the CPU vertices of a mesh that is neither readable nor told
    // to keep them, so such a mesh is not uploaded from here.
    if ((m_IsReadable || m_KeepVertices) && (m_VerticesDirty || m_IndicesDirty))
        CreateMesh();
    // The second mesh may be drawn nowhere else: its changes go up the same way.
    Mesh* more = const_cast<Mesh*>(additionalStreams);
    if (more != nullptr && more != this && (more->m_IsReadable || more->m_KeepVertices) &&
        (more->m_VerticesDirty || more->m_IndicesDirty))
        more->CreateMesh();
    const SharedMeshRenderingData& rendering = *m_SharedMeshRenderingData;
    // No vertex stream went up (a vertex count without channels, a refused buffer): there
    // is nothing to draw, and the count alone must not size the default streams.
    if (rendering.m_VertexFormat == nullptr || GetVertexCount() == 0 ||
        rendering.m_GfxVertexStreams[0].buffer == nullptr)
    {
        ClearBuffers(buffers);
        return false;
    }
    if (!append)
    {
        buffers.indexBuffer = rendering.m_GfxIndexBuffer;
        buffers.streamCount = 0;
    }
    int32_t appended = 0;
    bool fits = AppendMeshStreams(buffers, rendering, appended);
    uint32_t present = GetAvailableChannels();
    MeshVertexFormat* additionalFormat = nullptr;
    if (fits && additionalStreams != nullptr && additionalStreams != this)
    {
        const SharedMeshRenderingData& more = *additionalStreams->m_SharedMeshRenderingData;
        fits = AppendMeshStreams(buffers, more, appended);
        // AppendMeshStreams restarts the count on each call, so this tests the second mesh alone.
        // If it added no stream, its channels and format must not enter the declaration.
        if (appended > 0)
        {
            present |= additionalStreams->GetAvailableChannels();
            additionalFormat = more.m_VertexFormat;
        }
    }
    if (fits && !append)
    {
        // Room for the default streams is checked before any is added, since they go behind the
        // streams already collected.
        fits = buffers.streamCount + CountDefaultStreams(neededChannels, present) <= MeshBuffers::kMaxStreams;
        if (fits)
        {
            SetupDefaultStreams(GetGfxDevice(), buffers, static_cast<int32_t>(GetVertexCount()), neededChannels,
                                present);
            buffers.declaration = rendering.m_VertexFormat->GetVertexDeclaration(neededChannels, additionalFormat);
        }
    }
    if (!fits)
    {
        // Drawing with some streams missing would read past the bound buffers: nothing is drawn.
        ClearBuffers(buffers);
        buffers.streamsDropped = true;
        return false;
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

// Widens half-float channels to full floats when the device lacks half formats. UploadMeshData
// calls it before CreateMesh, so the upload already sees the new layout.
void Mesh::FormatVertices()
{
    const VertexData& vertices = m_SharedMeshData->m_VertexData;
    const GraphicsCaps& caps = GetGraphicsCaps();
    ChannelFormats formats = vertices.GetChannelFormats();
    uint32_t changed = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!vertices.HasChannel(c))
            continue;
        // The devices of this platform read byte components; only half floats may need widening.
        if (formats[c].format == kVertexFormatFloat16 && caps.hasHalfVertexFormat == 0)
        {
            formats[c].format = kVertexFormatFloat;
            // A widened normal is stored with three components, whatever count its half-float form
            // had.
            if (c == kVertexChannelNormal)
                formats[c].dimension = 3;
            changed |= 1u << c;
        }
    }
    // Leaving early spares unsharing and rebuilding the vertex data when no channel needs it.
    if (changed == 0)
        return;
    UnshareMeshData();
    m_SharedMeshData->m_VertexData.Resize(vertices.GetVertexCount(), changed, 0, GetStreamsLayout(), formats);
    m_VerticesDirty = true;
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    // The flag is set before the device check, so it holds even when the upload itself cannot
    // happen yet.
    if (markNoLongerReadable)
        m_IsReadable = false;
    // Without a device there is nothing to upload to, and its formats are not known yet.
    if (PeekGfxDevice() == nullptr)
        return;
    ClearSkinCache();
    FormatVertices();
    if (m_VerticesDirty || m_IndicesDirty)
        CreateMesh();
    // Not uploaded (no device yet): the CPU copy is all there is.
    if (m_VerticesDirty || m_IndicesDirty)
        return;
    // A mesh with skin data keeps its CPU copy even when it is not readable.
    if (m_IsReadable || !m_SharedMeshData->m_Skin.empty())
        return;
    // Other meshes may share this data, so the mesh takes its own before freeing anything.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedMeshData->m_VertexData.Deallocate();
    if (!m_KeepIndices)
        m_SharedMeshData->m_IndexBuffer.clear_dealloc();
}

void Mesh::DeleteSkinBuffers()
{
    for (VertexBuffer*& buffer : m_SkinBuffers)
        DeleteTypedBuffer(buffer);
}

// Returns the mesh's own buffer of bone influences, built on first use. CreateMesh deletes these
// buffers, so a caller should ask again instead of keeping the pointer.
VertexBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    // The sizes 32 and 16 match BoneInfluence and BoneInfluence2. With two bones, 100 vertices
    // take slot 1 and 1600 bytes.
    int slot = 0;
    size_t elementSize = 0;
    switch (bonesPerVertex)
    {
        case 4: slot = 0, elementSize = 32; break;
        case 2: slot = 1, elementSize = 16; break;
        case 1: slot = 2, elementSize = 4; break;
        default: return nullptr;
    }
    const void* skin = GetBoneWeights(bonesPerVertex);
    if (skin == nullptr)
        return nullptr;
    MeshBuffers buffers;
    // This must come before the slot is read: it may run CreateMesh, which deletes the skin
    // buffers, and a pointer read earlier would then be dangling.
    if (!GetMeshBuffers(buffers, GetAvailableChannels()) || buffers.indexBuffer == nullptr)
        return nullptr;
    VertexBuffer*& buffer = m_SkinBuffers[slot];
    if (buffer != nullptr)
        return buffer;
    GfxDevice* device = PeekGfxDevice();
    if (device == nullptr)
        return nullptr;
    // The reference stores the result straight into the slot. If creation fails the slot stays
    // null, and the next call tries again.
    buffer = device->CreateVertexBuffer();
    if (buffer != nullptr)
        device->UpdateBuffer(buffer, 0, 0, size_t(GetVertexCount()) * elementSize, skin, 0);
    return buffer;
}
