/*
 * Ties a renderer to its mesh and draws it, either directly or through queued render nodes.
 * UpdateCachedMesh resolves the mesh reference and enters the renderer in the mesh's user list,
 * through which change and delete messages come back. Render draws from the cached mesh at once.
 * AddAsRenderNode instead stores counted references to the mesh's data in the queue,
 * DrawMeshRenderNode later draws from those alone, and the node's cleanup releases them. A node
 * must therefore be filled, drawn and cleaned up in that order.
 */
#include "Runtime/Meshes/MeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"

const char* const kTooManyVertexStreamsMessage =
    "The mesh, its additional vertex streams and the default streams need more than 4 vertex streams; the "
    "renderer draws nothing";

namespace
{
void MeshChanged(Object* receiver, int32_t, MessagePayload&)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(receiver);
    renderer->SetTransformDirty();
    renderer->SetDirty();
}

void MeshDeleted(Object* receiver, int32_t, MessagePayload&)
{
    // The dying mesh has emptied its user list already.
    static_cast<MeshRenderer*>(receiver)->ForgetCachedMesh();
}

// Copies the record out because it lies in the queue's blob as raw bytes. The copy takes no
// references of its own; those still belong to the node.
MeshRenderNodeData ReadNodeData(RenderNodeQueue& queue, const RenderNode& node)
{
    MeshRenderNodeData data;
    std::memcpy(&data, queue.GetBlobData<uint8_t>(static_cast<uint32_t>(node.rendererDataOffset)), sizeof(data));
    return data;
}

// Releases the references that FillMeshRenderNode acquired. Setting the offset to -1 makes a
// second cleanup do nothing and makes DrawMeshRenderNode skip the node, so no reference is
// released twice or used afterwards.
void CleanupMeshRenderNode(RenderNodeQueue& queue, RenderNode& node)
{
    if (node.rendererDataOffset < 0)
        return;
    const MeshRenderNodeData data = ReadNodeData(queue, node);
    data.meshData->Release(kMemVertexData);
    data.renderingData->Release(kMemVertexData);
    if (data.additionalMeshData != nullptr)
        data.additionalMeshData->Release(kMemVertexData);
    if (data.additionalRenderingData != nullptr)
        data.additionalRenderingData->Release(kMemVertexData);
    node.rendererDataOffset = -1;
}

} // namespace

// MeshRenderer ---------------------------------------------------------------------------------

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererType), m_MeshNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    m_MeshNode.Unlink();
}

void MeshRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMeshBounds, &MeshChanged, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &MeshChanged, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &MeshDeleted, 0);
}

void MeshRenderer::PrepareForDestroy()
{
    // Leaves the mesh's user list before the base class tears down, so the mesh no longer reaches
    // a renderer that is being destroyed.
    m_MeshNode.Unlink();
    Renderer::PrepareForDestroy();
}

void MeshRenderer::AwakeAfterLoad(int32_t mode)
{
    Renderer::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh = PPtr<Mesh>(meshInstanceID);
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    // Resolves the reference and stops if it is the mesh already cached, which keeps the subset
    // indices and the user-list entry untouched. When no mesh was cached before, as on the first
    // call after loading, subset indices already present are kept too.
    Mesh* mesh = m_Mesh;
    if (mesh == m_CachedMesh)
        return;
    // Static-batch subsets name sub-meshes of the old mesh.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    SetTransformDirty();
    SetDirty();
    // The node can be in one mesh's list at a time, so it leaves the old list before joining the
    // new one. With no new mesh it stays unlinked.
    m_MeshNode.Unlink();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshNode);
}

void MeshRenderer::UpdateLocalAABB()
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
    {
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    const dynamic_array<uint32_t>& subsets = GetSubsetIndices();
    if (subsets.empty())
    {
        m_LocalAABB = mesh->GetBounds();
        return;
    }
    const uint32_t subMeshCount = mesh->GetSubMeshCount();
    // With one material only the first subset counts, and its sub-mesh box is used as it stands.
    // An index past the last sub-mesh falls back to the bounds of the whole mesh.
    if (GetMaterialCount() == 1)
    {
        m_LocalAABB = subsets[0] < subMeshCount ? mesh->GetSubMesh(subsets[0]).localAABB : mesh->GetBounds();
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    bool any = false;
    for (uint32_t subset : subsets)
    {
        // Subsets name sub-meshes of this mesh; one that does not is left out.
        if (subset >= subMeshCount)
            continue;
        const AABB& bounds = mesh->GetSubMesh(subset).localAABB;
        minimum = Min(minimum, bounds.GetMin());
        maximum = Max(maximum, bounds.GetMax());
        any = true;
    }
    // Turns the corners into centre and half size: boxes reaching from 0 to 2 and from 4 to 6
    // along x give centre 3 and half size 3. If every subset was left out, the corners are still
    // infinite, so the mesh's own bounds are taken.
    m_LocalAABB = any ? AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f) : mesh->GetBounds();
}

bool MeshRenderer::PrepareMeshBuffers(MeshBuffers& buffers, uint32_t neededChannels)
{
    if (m_CachedMesh == nullptr)
        return false;
    // Cleared first, so that streamsDropped below tells of this call and not of an earlier use of
    // the buffers.
    buffers = MeshBuffers();
    const bool ok = m_CachedMesh->GetMeshBuffers(buffers, neededChannels, m_AdditionalVertexStreams);
    // Reported once per renderer; without the flag the message would come again with every draw.
    if (buffers.streamsDropped && !m_ReportedTooManyStreams)
    {
        m_ReportedTooManyStreams = true;
        ErrorStringObject(kTooManyVertexStreamsMessage, GetInstanceID());
    }
    return ok;
}

void MeshRenderer::Render(int32_t subsetIndex, const VertexChannelBindings& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_CustomProperties != nullptr)
        device.ApplyShaderPropertiesCopy(*static_cast<ShaderPropertySheet*>(m_CustomProperties));
    MeshBuffers buffers;
    if (PrepareMeshBuffers(buffers, channels.usedChannels) && buffers.indexBuffer != nullptr)
        DrawMeshBuffers(buffers, *m_CachedMesh, channels, subsetIndex);
}

int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t listIndex, int32_t nodeIndex, int32_t tagId)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    // The node takes the mesh's handle and rendering data as they are now, so pending vertex or
    // index changes have to be built first.
    if (mesh->GetVerticesDirty() || mesh->GetIndicesDirty())
        mesh->CreateMesh();
    const int32_t index = Renderer::AddAsRenderNode(queue, listIndex, nodeIndex, tagId);
    FillMeshRenderNode(queue, index, *mesh, m_AdditionalVertexStreams, GetInstanceID(), nullptr, kRendererType, true);
    // Has to follow FillMeshRenderNode, which sets this slot to 0.
    queue.GetNode(static_cast<size_t>(index)).rendererSpecific[1] = GetStaticBatchMeshID();
    return index;
}

void FillMeshRenderNode(RenderNodeQueue& queue, int32_t index, Mesh& mesh, Mesh* additional,
                        int32_t rendererInstanceID, VertexBuffer* stream0Buffer, uint8_t rendererType, bool batchable)
{
    const uint32_t offset = queue.ReserveBlob(sizeof(MeshRenderNodeData));
    RenderNode& node = queue.GetNode(static_cast<size_t>(index));
    node.rendererType = rendererType;
    node.rendererSpecific[0] = static_cast<int32_t>(mesh.GetMeshHandle());
    node.rendererSpecific[1] = 0;
    // The node keeps an offset, not a pointer, and readers look the record up through the queue
    // each time.
    node.rendererDataOffset = static_cast<int32_t>(offset);

    MeshRenderNodeData data{};
    // Each acquire here is matched by a release in CleanupMeshRenderNode, so the data outlives
    // changes to the mesh until the node is cleaned up. Null additional pointers stay null from
    // the initialiser, and the cleanup tests for that.
    data.meshData = mesh.AcquireSharedMeshData();
    data.renderingData = mesh.AcquireSharedMeshRenderingData();
    if (additional != nullptr)
    {
        data.additionalMeshData = additional->AcquireSharedMeshData();
        data.additionalRenderingData = additional->AcquireSharedMeshRenderingData();
    }
    data.rendererInstanceID = rendererInstanceID;
    // Kept as a bare pointer: no reference is taken here and the cleanup releases none, so the
    // caller must keep the buffer alive until the node has been drawn.
    data.stream0Buffer = stream0Buffer;
    std::memcpy(queue.GetBlobData<uint8_t>(offset), &data, sizeof(data));

    node.renderNode = &DrawMeshRenderNode;
    node.renderBatch = batchable ? &MeshRenderer::RenderMultipleNodes : nullptr;
    node.cleanup = &CleanupMeshRenderNode;
}

void MeshRenderer::RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings& channels)
{
    RenderMultiple(batch, channels, true);
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    // 0 stands for a renderer that has no mesh or is not statically batched.
    return m_CachedMesh != nullptr && IsStaticBatched() ? m_CachedMesh->GetInstanceID() : 0;
}

intptr_t MeshRenderer::GetMeshHandle() const
{
    return m_CachedMesh != nullptr ? static_cast<intptr_t>(m_CachedMesh->GetMeshHandle()) : 0;
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

void RegisterMeshRendererClass()
{
    RegisterClass<MeshRenderer>();
}

// Render nodes ---------------------------------------------------------------------------------

bool GetMeshBuffersFromNodeData(const MeshRenderNodeData& node, uint32_t neededChannels, MeshBuffers& buffers,
                                bool append)
{
    // Collects streams in a fixed order: the mesh's own, with the node's buffer in place of the
    // first, then the additional ones, then defaults for channels nobody supplies. It works from
    // the node's data alone and never goes back to the Mesh.
    const SharedMeshRenderingData& rendering = *node.renderingData;
    const uint32_t vertexCount = node.meshData->m_VertexData.GetVertexCount();
    if (rendering.m_VertexFormat == nullptr || vertexCount == 0 || rendering.m_GfxVertexStreams[0].buffer == nullptr)
    {
        buffers = MeshBuffers();
        return false;
    }
    // When appending, the caller's index buffer and earlier streams stay. The default streams and
    // the vertex declaration are left out further down as well, so the caller has to provide them.
    if (!append)
    {
        buffers.indexBuffer = rendering.m_GfxIndexBuffer;
        buffers.streamCount = 0;
    }
    const int32_t firstStream = buffers.streamCount;
    int32_t appended = 0;
    bool fits = AppendMeshStreams(buffers, rendering, appended);
    if (fits && node.stream0Buffer != nullptr)
    {
        if (appended == 0)
        {
            if (buffers.streamCount < MeshBuffers::kMaxStreams)
                buffers.streams[buffers.streamCount++] = VertexStreamSource{node.stream0Buffer, 0};
            else
                fits = false;
        }
        else
        {
            // The mesh's first stream is at firstStream, not always at 0: if the caller already
            // had two streams, it is slot 2 that gets replaced.
            buffers.streams[firstStream].buffer = node.stream0Buffer;
        }
    }
    // Gathers the channels the streams really supply; a needed channel missing from this mask gets
    // a default stream.
    uint32_t present = node.meshData->m_VertexData.GetChannelMask();
    MeshVertexFormat* additionalFormat = nullptr;
    if (fits && node.additionalRenderingData != nullptr)
    {
        fits = AppendMeshStreams(buffers, *node.additionalRenderingData, appended);
        if (appended > 0)
        {
            if (node.additionalMeshData != nullptr)
                present |= node.additionalMeshData->m_VertexData.GetChannelMask();
            additionalFormat = node.additionalRenderingData->m_VertexFormat;
        }
    }
    if (fits && !append)
    {
        // Counted before any default stream is set up: with 3 streams in use and 2 defaults
        // needed, 5 exceeds the limit of 4 and the draw is refused whole.
        fits = buffers.streamCount + CountDefaultStreams(neededChannels, present) <= MeshBuffers::kMaxStreams;
        if (fits)
        {
            SetupDefaultStreams(GetGfxDevice(), buffers, static_cast<int32_t>(vertexCount), neededChannels, present);
            buffers.declaration = rendering.m_VertexFormat->GetVertexDeclaration(neededChannels, additionalFormat);
        }
    }
    // Clears everything, including streams an appending caller brought along, so a partly filled
    // set is never drawn. The flag distinguishes this case from a mesh with nothing to draw.
    if (!fits)
    {
        buffers = MeshBuffers();
        buffers.streamsDropped = true;
        return false;
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

void DrawMeshRenderNode(RenderNodeQueue& queue, int32_t nodeIndex, const VertexChannelBindings& channels,
                        int32_t subMeshIndex)
{
    RenderNode& node = queue.GetNode(static_cast<size_t>(nodeIndex));
    if (node.rendererDataOffset < 0)
        return;
    const MeshRenderNodeData data = ReadNodeData(queue, node);
    MeshBuffers buffers;
    if (!GetMeshBuffersFromNodeData(data, channels.usedChannels, buffers, false))
        return;
    GfxDevice& device = GetGfxDevice();
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange range;
    if (!GetSubMeshDrawRange(*data.meshData, subMeshIndex, tessellating, range) || range.vertexCount == 0)
        return;
    // Matrix and properties are set only after all checks have passed, so a skipped node leaves
    // the device's state alone.
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.customProperties != nullptr)
        device.ApplyShaderProperties(*static_cast<ShaderPropertySheet*>(node.customProperties));
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                       channels);
}
