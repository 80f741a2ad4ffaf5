// Batched drawing of mesh renderers: static-batch runs as one multi-range draw, small
// meshes of one layout transformed on the processor into one dynamic batch, anything
// else drawn alone; and the batch-building steps the device and the sprite batcher use.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

namespace
{
// Bits tested in an instance's transformType. An odd negative scale keeps a mesh out of dynamic
// batches, and a non-uniform scale asks for normals by the inverse transpose.
constexpr uint32_t kTransformOddNegativeScale = 4;
constexpr uint32_t kTransformNonUniformScale = 2;
// Bits 2 to 6, the same channels TransformBatchVertices walks from colour to the last texture
// coordinate. They are copied as raw bytes, so two meshes in one batch must agree on their formats
// exactly.
constexpr uint32_t kBatchCopiedChannels = 0x7Cu; // colour and texture coordinates

// Everything the run walk needs of one instance.
struct ResolvedInstance
{
    bool drawable = false; // has a mesh and its buffers could be made
    Mesh* mesh = nullptr;  // renderer entry
    MeshRenderer* renderer = nullptr;
    const SharedMeshData* data = nullptr;
    SharedMeshRenderingData* rendering = nullptr;
    int32_t staticBatchID = 0;
    bool hasAdditionalStreams = false;
    SubMesh subMesh;
    int32_t subMeshIndex = 0;
    uint32_t channels = 0;
    MeshBuffers buffers;
    ThreadSharedObject* customProperties = nullptr;
};

bool HasVertexBuffer(const ResolvedInstance& instance)
{
    return instance.buffers.streamCount > 0 && instance.buffers.streams[0].buffer != nullptr;
}

// A strip run counts one joining index for the first strip and three for each further one.
uint32_t RunIndexCount(const ResolvedInstance& instance, bool first)
{
    const uint32_t count = instance.subMesh.indexCount;
    // The extra indices are an upper bound on what AppendBatchIndices adds: one padding index for
    // an odd count, plus two joining indices after the first strip. Two strips of 5 indices count
    // as 5 + 1 and 5 + 3, which is 14 in total.
    if (instance.subMesh.topology != kPrimitiveTriangleStrip)
        return count;
    return count + (first ? 1u : 3u);
}

bool ClampSubMesh(const SharedMeshData& data, int32_t index, ResolvedInstance& out)
{
    const int32_t count = static_cast<int32_t>(data.m_SubMeshes.size());
    if (count <= 0)
        return false;
    // An index out of range is drawn as the nearest submesh rather than refused: with 3 submeshes,
    // 5 becomes 2 and -1 becomes 0. Only a mesh with no submeshes fails.
    out.subMeshIndex = std::clamp(index, 0, count - 1);
    out.subMesh = data.m_SubMeshes[static_cast<size_t>(out.subMeshIndex)];
    return true;
}

ResolvedInstance ResolveRendererInstance(const BatchInstanceData& instance, uint32_t usedChannels)
{
    ResolvedInstance out;
    BaseRenderer* base = instance.renderer;
    if (base == nullptr || base->GetRendererType() != MeshRenderer::kRendererType)
        return out;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(base);
    Mesh* mesh = renderer->GetCachedMesh();
    if (mesh == nullptr)
        return out;
    out.renderer = renderer;
    out.mesh = mesh;
    out.staticBatchID = renderer->GetStaticBatchMeshID();
    out.hasAdditionalStreams = renderer->GetAdditionalVertexStreams() != nullptr;
    // Set before the buffers are requested, so the property block of the batch's first entry is
    // still applied when that entry itself cannot be drawn.
    out.customProperties = renderer->GetPropertyBlock();
    if (!mesh->GetMeshBuffers(out.buffers, usedChannels))
        return out;
    out.data = &mesh->GetSharedMeshData();
    // The field is non-const because DrawDynamicBatch takes references on it for render nodes. For
    // a renderer it is only read.
    out.rendering = const_cast<SharedMeshRenderingData*>(&mesh->GetSharedMeshRenderingData());
    out.channels = mesh->GetAvailableChannels();
    // Set last, so each earlier return leaves drawable false. Code that has seen drawable true may
    // therefore use data, rendering, channels and subMesh without further tests.
    out.drawable = ClampSubMesh(*out.data, instance.subMeshIndex, out);
    return out;
}

// Builds the same record from a render node instead of a renderer. The mesh and renderer fields
// stay null here, so later code has to branch on the queue before it uses them.
ResolvedInstance ResolveNodeInstance(RenderNodeQueue& queue, const BatchInstanceData& instance,
                                     uint32_t usedChannels)
{
    ResolvedInstance out;
    if (instance.nodeIndex >= queue.GetNodeCount())
        return out;
    const RenderNode& node = queue.GetNode(instance.nodeIndex);
    out.customProperties = node.customProperties;
    if (node.rendererType != MeshRenderer::kRendererType || node.rendererDataOffset < 0)
        return out;
    MeshRenderNodeData data;
    // The node data sits in a raw byte blob. Copying it into a local avoids any demand on the
    // alignment of the offset.
    std::memcpy(&data, queue.GetBlobData<uint8_t>(static_cast<uint32_t>(node.rendererDataOffset)), sizeof(data));
    out.staticBatchID = node.rendererSpecific[1];
    out.hasAdditionalStreams = data.additionalRenderingData != nullptr;
    if (!GetMeshBuffersFromNodeData(data, usedChannels, out.buffers, false))
        return out;
    out.data = data.meshData;
    out.rendering = data.renderingData;
    out.channels = data.meshData->m_VertexData.GetChannelMask();
    out.drawable = ClampSubMesh(*out.data, instance.subMeshIndex, out);
    return out;
}

bool SameFormats(const VertexData& a, const VertexData& b, uint32_t channels)
{
    // Compares only the channels whose bit is set in the mask. Callers pass the copied channels,
    // because position, normal and tangent are held to float by HasFloatGeometry instead.
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        if (a.GetChannel(c).format != b.GetChannel(c).format || a.GetChannel(c).dimension != b.GetChannel(c).dimension)
            return false;
    }
    return true;
}

// The kernels read float positions, normals and tangents.
bool HasFloatGeometry(const VertexData& vertices, uint32_t channels)
{
    // Only geometry channels in the mask are checked, so a mesh whose normals are in another
    // format still passes when normals are not asked for. Position is checked whatever the mask
    // says.
    const uint32_t geometry = channels & (kVertexChannelMaskPosition | kVertexChannelMaskNormal |
                                          kVertexChannelMaskTangent);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((geometry & (1u << c)) != 0 && vertices.GetChannel(c).format != kVertexFormatFloat)
            return false;
    }
    // Position must open stream 0 at offset 0, because TransformBatchVertices passes the start of
    // that stream's vertex as the input pointer and gives no separate offset for position.
    return vertices.GetChannel(kVertexChannelPosition).format == kVertexFormatFloat &&
           vertices.GetChannel(kVertexChannelPosition).dimension >= 3 && vertices.GetStream(0).channelMask != 0 &&
           vertices.GetChannel(kVertexChannelPosition).stream == 0 &&
           vertices.GetChannel(kVertexChannelPosition).offset == 0;
}

int32_t PrimitiveCount(int32_t topology, int32_t indexCount)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return indexCount / 3;
        // Each strip index after the first two makes one triangle, so 5 indices give 3. The clamp
        // keeps a strip of 0 or 1 indices from giving a negative count.
        case kPrimitiveTriangleStrip: return std::max(indexCount - 2, 0);
        case kPrimitiveQuads: return indexCount / 4;
        case kPrimitiveLines: return indexCount / 2;
        case kPrimitiveLineStrip: return std::max(indexCount - 1, 0);
        case kPrimitivePoints: return indexCount;
        default: return 0;
    }
}

// Walks one batch from front to back and cuts it into runs. Run resolves each instance first, then
// hands the current position to StaticRun or DynamicRun, which look ahead for as long as
// neighbours fit, draw what they gathered and return the index to continue from; DrawAlone takes
// the rest. Order in the batch is kept, since a run only joins adjacent instances. A null queue
// means the instances name renderers, otherwise they name nodes in the queue.
class BatchDrawer
{
public:
    BatchDrawer(RenderNodeQueue* queue, const BatchRenderingInstances& batch, const VertexChannelBindings& channels,
                bool copyProperties)
        : m_Queue(queue), m_Batch(batch), m_Channels(channels), m_CopyProperties(copyProperties),
          m_Device(GetGfxDevice())
    {
    }

    void Run()
    {
        const uint32_t count = m_Batch.count;
        if (count == 0 || m_Batch.instances == nullptr)
            return;
        // All entries are resolved before the first draw because the runs look ahead. The array is
        // not resized afterwards, so the references the methods hold into it stay valid.
        m_Resolved.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            m_Resolved[i] = Resolve(i);
        // The first entry's properties are applied once and serve every static and dynamic run in
        // the batch, so whoever builds the batch must group instances whose properties match.
        if (ThreadSharedObject* properties = m_Resolved[0].customProperties)
        {
            const ShaderPropertySheet& sheet = *static_cast<ShaderPropertySheet*>(properties);
            if (m_CopyProperties)
                m_Device.ApplyShaderPropertiesCopy(sheet);
            else
                m_Device.ApplyShaderProperties(sheet);
        }
        uint32_t i = 0;
        while (i < count)
        {
            const ResolvedInstance& first = m_Resolved[i];
            if (!first.drawable)
            {
                ++i;
                continue;
            }
            // Tested before dynamic batching, so an instance with a static batch ID is never
            // transformed on the processor. DynamicRun stops at such instances for the same
            // reason.
            if (first.staticBatchID != 0)
            {
                i = StaticRun(i);
                continue;
            }
            if (m_Batch.dynamicBatchingAllowed != 0 && HasVertexBuffer(first) && CanStartDynamicBatch(i))
            {
                i = DynamicRun(i);
                continue;
            }
            DrawAlone(i, i + 1);
            ++i;
        }
    }

private:
    ResolvedInstance Resolve(uint32_t index) const
    {
        const BatchInstanceData& instance = m_Batch.instances[index];
        return m_Queue != nullptr ? ResolveNodeInstance(*m_Queue, instance, m_Channels.usedChannels)
                                  : ResolveRendererInstance(instance, m_Channels.usedChannels);
    }

    // Extends the run while instances share batch ID, topology and first vertex buffer, which lets
    // one draw call cover them with several ranges. It returns the index after the last instance
    // taken, always at least start + 1, so Run makes progress.
    uint32_t StaticRun(uint32_t start)
    {
        const ResolvedInstance& first = m_Resolved[start];
        const uint32_t used = m_Channels.usedChannels;
        uint32_t indices = RunIndexCount(first, true);
        uint32_t end = start + 1;
        for (; end < m_Batch.count; ++end)
        {
            const ResolvedInstance& next = m_Resolved[end];
            // The drawable test has to come first, since the other fields are only filled in for a
            // drawable instance. The channel test ignores differences the shader does not read:
            // with used 0x0D, masks 0x0F and 0x0D differ by 0x02, which the AND removes, so the
            // run goes on.
            if (!next.drawable || next.staticBatchID != first.staticBatchID ||
                next.subMesh.topology != first.subMesh.topology ||
                next.buffers.streams[0].buffer != first.buffers.streams[0].buffer ||
                ((next.channels ^ first.channels) & used) != 0)
                break;
            const uint32_t more = RunIndexCount(next, false);
            // Tested before the total grows, so the instance that would pass the limit is left out
            // and starts the next run. The first instance is taken whatever its size.
            if (indices + more > kStaticBatchMaxIndices)
                break;
            indices += more;
        }
        if (HasVertexBuffer(first))
            DrawStaticBatch(start, end);
        else
            DrawAlone(start, end);
        return end;
    }

    bool CanStartDynamicBatch(uint32_t index) const
    {
        const ResolvedInstance& first = m_Resolved[index];
        const uint32_t batchMask = BatchChannelMask(m_Channels.usedChannels);
        // Dereferences rendering and data, so it may only be called for a drawable instance. Line
        // strips are refused because they cannot be joined by degenerate triangles: two of them in
        // one index list would be linked by a visible segment. An odd negative scale mirrors the
        // mesh and turns its winding round, which does not fit a batch drawn with one facing.
        return CanDynamicBatchMesh(*first.rendering, batchMask, first.subMesh.vertexCount) &&
               !first.hasAdditionalStreams && first.subMesh.topology != kPrimitiveLineStrip &&
               RunIndexCount(first, true) <= kDynamicBatchMaxFirstIndices &&
               (m_Batch.instances[index].transformType & kTransformOddNegativeScale) == 0 &&
               HasFloatGeometry(first.data->m_VertexData, first.channels & batchMask);
    }

    // Gathers neighbours that can share one vertex layout and sums their vertices and indices, so
    // that DrawDynamicBatch can reserve room for all of them at once. The mesh at start must
    // already have passed CanStartDynamicBatch, as only the followers are checked here.
    uint32_t DynamicRun(uint32_t start)
    {
        const ResolvedInstance& first = m_Resolved[start];
        const uint32_t used = m_Channels.usedChannels;
        const uint32_t batchMask = BatchChannelMask(used);
        const uint32_t meshMask = first.channels & batchMask;
        uint32_t vertices = first.subMesh.vertexCount;
        uint32_t indices = RunIndexCount(first, true);
        uint32_t end = start + 1;
        for (; end < m_Batch.count; ++end)
        {
            const ResolvedInstance& next = m_Resolved[end];
            // Short-circuit order matters: drawable is tested before rendering is dereferenced.
            if ((m_Batch.instances[end].transformType & kTransformOddNegativeScale) != 0 || !next.drawable ||
                next.staticBatchID != 0 || next.hasAdditionalStreams ||
                next.subMesh.topology != first.subMesh.topology ||
                !CanDynamicBatchMesh(*next.rendering, batchMask, next.subMesh.vertexCount) || !HasVertexBuffer(next))
                break;
            const uint32_t moreIndices = RunIndexCount(next, false);
            if (vertices + next.subMesh.vertexCount > kDynamicBatchMaxVertices ||
                indices + moreIndices > kDynamicBatchMaxIndices)
                break;
            // All meshes of a batch are written with one stride and declaration, so a follower
            // needs the same available channels and the same colour and texture coordinate formats
            // as the first mesh.
            if ((next.channels & batchMask) != meshMask ||
                !SameFormats(first.data->m_VertexData, next.data->m_VertexData, batchMask & kBatchCopiedChannels) ||
                !HasFloatGeometry(next.data->m_VertexData, meshMask))
                break;
            vertices += next.subMesh.vertexCount;
            indices += moreIndices;
        }
        // Nothing in the run would produce a primitive, so the whole run is skipped without a
        // draw.
        if (vertices == 0 || indices == 0)
            return end;
        // With no neighbour to merge, transforming the vertices on the processor would save no
        // draw call, so the mesh goes the ordinary way.
        if (end - start == 1)
        {
            DrawAlone(start, end);
            return end;
        }
        DrawDynamicBatch(start, end, meshMask, vertices, indices);
        return end;
    }

    void DrawDynamicBatch(uint32_t start, uint32_t end, uint32_t meshMask, uint32_t vertices, uint32_t indices)
    {
        const uint32_t used = m_Channels.usedChannels;
        // Channels the shader reads but the meshes lack. They get a place in the layout with
        // default formats, and the flags below tell the vertex copy which ones to fill in.
        const uint32_t missing =
            used & ~meshMask &
            (kVertexChannelMaskNormal | kVertexChannelMaskColor | kVertexChannelMaskTexCoord0 |
             kVertexChannelMaskTangent);
        // Shifting by one moves normal, colour and first texture coordinate to bits 0, 1 and 2,
        // and tangent becomes bit 3. If normal and texture coordinate are missing, 0x02 | 0x08 =
        // 0x0A turns into flags 0x5.
        const uint32_t flags = ((missing >> 1) & 0x7u) | ((missing & kVertexChannelMaskTangent) != 0 ? 0x8u : 0u);
        bool begun = false;
        for (uint32_t i = start; i < end; ++i)
        {
            const ResolvedInstance& instance = m_Resolved[i];
            const uint16_t* indexData = nullptr;
            const SubMesh& subMesh = instance.subMesh;
            // Index data is used only when the submesh's range lies within the index buffer.
            // Otherwise the pointer stays null and the instance is left out of the batch.
            if (subMesh.LiesInside(instance.data->m_IndexBuffer.size()) && subMesh.indexCount != 0)
                indexData = reinterpret_cast<const uint16_t*>(instance.data->m_IndexBuffer.data() + subMesh.firstByte);
            if (indexData == nullptr || subMesh.vertexCount == 0)
                continue;
            // The batch is opened at the first instance that has something to add, and closed only
            // if it was opened. A run of unusable meshes thus never reaches the device. The vertex
            // and index totals passed here still count skipped instances, so they are upper
            // bounds.
            if (!begun)
            {
                ChannelInfo layout[kVertexChannelCount] = {};
                const int32_t stride = static_cast<int32_t>(CalculateInterleavedChannelLayout(
                    meshMask, instance.data->m_VertexData.GetChannelFormats(), missing, kDefaultChannelFormats,
                    layout));
                MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
                VertexDeclaration* declaration = format->GetVertexDeclaration(used, nullptr);
                m_Device.BeginDynamicBatching(m_Channels, meshMask | missing, stride, declaration,
                                              static_cast<int32_t>(vertices), static_cast<int32_t>(indices),
                                              static_cast<PrimitiveTopology>(subMesh.topology));
                begun = true;
            }
            const BatchInstanceData& source = m_Batch.instances[i];
            // Normals need the inverse transpose only when the scale differs between axes, so the
            // extra work is decided per instance and skipped if the shader reads no normals.
            const uint32_t instanceFlags =
                flags | ((source.transformType & kTransformNonUniformScale) != 0 &&
                                 (used & kVertexChannelMaskNormal) != 0
                             ? uint32_t(kTransformNormalsInverseTranspose)
                             : 0u);
            m_Device.DynamicBatchMesh(source.worldMatrix, instance.data->m_VertexData,
                                      static_cast<int32_t>(subMesh.firstVertex),
                                      static_cast<int32_t>(subMesh.vertexCount), indexData,
                                      static_cast<int32_t>(subMesh.indexCount), static_cast<int32_t>(instanceFlags));
            // The batch may still read the data when the device is threaded: it holds a reference.
            if (m_Queue != nullptr)
            {
                // This is the reference handed over by the next call. Keep the two together, or
                // the node's count goes out of balance.
                instance.rendering->AddRef();
                m_Device.ReleaseSharedVertexData(instance.rendering);
            }
            else
            {
                m_Device.ReleaseSharedVertexData(instance.mesh->AcquireSharedMeshData());
            }
        }
        if (begun)
            m_Device.EndDynamicBatching(0);
    }

    void DrawStaticBatch(uint32_t start, uint32_t end)
    {
        const uint32_t count = end - start;
        const ResolvedInstance& first = m_Resolved[start];
        const Matrix4x4f& matrix = m_Queue != nullptr
                                       ? m_Queue->GetNode(m_Batch.instances[start].nodeIndex).worldMatrix
                                       : m_Batch.instances[start].worldMatrix;
        // One matrix serves every range, taken from the first instance, so all instances with the
        // same static batch ID must share that transform.
        m_Device.SetWorldMatrixAndType(matrix, 0);
        const bool tessellating = m_Device.IsShaderActive(kShaderHull) || m_Device.IsShaderActive(kShaderDomain);
        constexpr size_t kStackRanges = (1999 - 15) / sizeof(DrawBuffersRange);
        DrawBuffersRange stackRanges[kStackRanges];
        dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
        DrawBuffersRange* ranges = stackRanges;
        // Short runs use the stack array, and longer ones allocate temporary memory for exactly
        // count ranges.
        if (count > kStackRanges)
        {
            heapRanges.resize_uninitialized(count);
            ranges = heapRanges.data();
        }
        int32_t primitives = 0;
        int32_t vertices = 0;
        int32_t written = 0;
        for (uint32_t i = start; i < end; ++i)
        {
            DrawBuffersRange& range = ranges[written];
            // A refused submesh does not advance written, so its slot is reused and the ranges
            // passed to the device have no gaps.
            if (!GetSubMeshDrawRange(*m_Resolved[i].data, m_Resolved[i].subMeshIndex, tessellating, range))
                continue;
            primitives += PrimitiveCount(range.topology, range.indexCount);
            vertices += range.vertexCount;
            ++written;
        }
        if (written == 0)
            return;
        m_Device.DrawBuffers(first.buffers.indexBuffer, first.buffers.streams, first.buffers.streamCount, ranges,
                             written, first.buffers.declaration, m_Channels);
        // Batch statistics are added only on the renderer path.
        if (m_Queue == nullptr)
            m_Device.AddBatchStats(primitives, vertices, written);
    }

    // Draws each instance in [start, end) with its own call. A node goes through its own
    // renderNode callback with its own properties, while a renderer sets its buffers, properties
    // and matrix here.
    void DrawAlone(uint32_t start, uint32_t end)
    {
        for (uint32_t i = start; i < end; ++i)
        {
            const BatchInstanceData& instance = m_Batch.instances[i];
            if (m_Queue != nullptr)
            {
                if (instance.nodeIndex >= m_Queue->GetNodeCount())
                    continue;
                const RenderNode& node = m_Queue->GetNode(instance.nodeIndex);
                if (node.customProperties != nullptr)
                {
                    const ShaderPropertySheet& sheet = *static_cast<ShaderPropertySheet*>(node.customProperties);
                    if (m_CopyProperties)
                        m_Device.ApplyShaderPropertiesCopy(sheet);
                    else
                        m_Device.ApplyShaderProperties(sheet);
                }
                // A node without a callback is passed over, although its properties have been
                // applied by then.
                if (node.renderNode != nullptr)
                    node.renderNode(*m_Queue, static_cast<int32_t>(instance.nodeIndex), m_Channels,
                                    instance.subMeshIndex);
                continue;
            }
            const ResolvedInstance& resolved = m_Resolved[i];
            if (resolved.renderer == nullptr)
                continue;
            MeshBuffers buffers;
            if (!resolved.renderer->PrepareMeshBuffers(buffers, m_Channels.usedChannels))
                continue;
            // Uses the properties of the batch's first entry, not those of instance i, in line
            // with what Run applied for the whole batch.
            if (ThreadSharedObject* properties = m_Resolved[0].customProperties)
                m_Device.ApplyShaderProperties(*static_cast<ShaderPropertySheet*>(properties));
            m_Device.SetWorldMatrixAndType(instance.worldMatrix, static_cast<int32_t>(instance.transformType));
            if (buffers.indexBuffer != nullptr)
                DrawMeshBuffers(buffers, *resolved.mesh, m_Channels, instance.subMeshIndex);
        }
    }

    RenderNodeQueue* m_Queue;
    // Held by reference, as are the channel bindings, so both must outlive the drawer. The entry
    // points below meet this by using a temporary that ends with the call.
    const BatchRenderingInstances& m_Batch;
    const VertexChannelBindings& m_Channels;
    bool m_CopyProperties;
    GfxDevice& m_Device;
    dynamic_array<ResolvedInstance> m_Resolved{kMemTempAlloc};
};
} // namespace

// Batch entries -------------------------------------------------------------------------------------

void MeshRenderer::RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings& channels,
                                  bool copyProperties)
{
    BatchDrawer(nullptr, batch, channels, copyProperties).Run();
}

void MeshRenderer::RenderMultipleNodes(RenderNodeQueue& queue, const BatchRenderingInstances& batch,
                                       const VertexChannelBindings& channels, bool copyProperties)
{
    BatchDrawer(&queue, batch, channels, copyProperties).Run();
}

// Shared steps --------------------------------------------------------------------------------------

bool GetSubMeshDrawRange(const SharedMeshData& data, int32_t subMeshIndex, bool tessellating, DrawBuffersRange& range)
{
    const int32_t count = static_cast<int32_t>(data.m_SubMeshes.size());
    if (count <= 0)
        return false;
    const SubMesh& subMesh = data.m_SubMeshes[static_cast<size_t>(std::clamp(subMeshIndex, 0, count - 1))];
    range.topology = static_cast<PrimitiveTopology>(subMesh.topology);
    range.firstIndexByte = static_cast<int32_t>(subMesh.firstByte);
    range.indexCount = static_cast<int32_t>(subMesh.indexCount);
    range.baseVertex = static_cast<int32_t>(subMesh.baseVertex);
    range.firstVertex = static_cast<int32_t>(subMesh.firstVertex);
    range.vertexCount = static_cast<int32_t>(subMesh.vertexCount);
    range.passThrough = subMesh.reserved;
    // The topology that must be swapped for the submesh's ready-made triangle list: quads in an
    // ordinary draw, triangle strips when a hull or domain shader is active. The byte offset and
    // index count have to change together with the topology, because the list lies elsewhere in
    // the index buffer.
    const int32_t replaced = tessellating ? kPrimitiveTriangleStrip : kPrimitiveQuads;
    if (subMesh.topology == replaced)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = static_cast<int32_t>(subMesh.triangleListFirstByte);
        range.indexCount = static_cast<int32_t>(subMesh.triangleListIndexCount);
    }
    return true;
}

bool CanDynamicBatchMesh(const SharedMeshRenderingData& rendering, uint32_t channelMask, uint32_t vertexCount)
{
    // The second limit bounds vertices times channels, so a mesh with many channels must have
    // fewer vertices to qualify. A mesh without a graphics index buffer is refused.
    return vertexCount <= kDynamicBatchMaxMeshVertices && rendering.m_GfxIndexBuffer != nullptr &&
           vertexCount * static_cast<uint32_t>(std::popcount(channelMask)) <= kDynamicBatchMaxMeshAttributes;
}

uint32_t BatchChannelMask(uint32_t usedChannels)
{
    const uint32_t range = usedChannels & kBatchCopiedChannels;
    if (range == 0)
        return usedChannels;
    const uint32_t low = static_cast<uint32_t>(std::countr_zero(range));
    const uint32_t high = 31u - static_cast<uint32_t>(std::countl_zero(range));
    // Fills the gaps between the lowest and highest copied channel, because TransformBatchVertices
    // copies them as one block and a channel in the middle must be counted too. For 0x15 the range
    // is 0x14, low is 2 and high is 4, so filled is 0x1C and the result is 0x1D.
    const uint32_t filled = ((2u << high) - 1u) & ~((1u << low) - 1u);
    return usedChannels | filled;
}

size_t AppendBatchIndices(uint16_t* out, const uint8_t* indexData, size_t byteOffset, size_t count, int32_t firstVertex,
                          int32_t baseVertex, bool strip)
{
    // Wraps modulo 65536 on purpose: moving a mesh from first vertex 10 to base 4 gives 65530, and
    // index 10 + 65530 comes out as 4 in 16 bits.
    const uint16_t delta = static_cast<uint16_t>(baseVertex - firstVertex);
    const uint8_t* source = indexData + byteOffset;
    size_t written = 0;
    if (count == 0)
        return 0;
    uint16_t firstIndex;
    std::memcpy(&firstIndex, source, sizeof(firstIndex));
    // Repeats the previous strip's last index and this strip's first, which makes zero-area
    // triangles between them. A non-zero baseVertex means something was written before, so out[-1]
    // must be a valid index of the same batch. After 0 1 2 3, a strip 10 11 12 moved to base 4 is
    // written as 3 4 4 5 6 6.
    if (baseVertex != 0 && strip)
    {
        out[0] = out[-1];
        out[1] = static_cast<uint16_t>(firstIndex + delta);
        written = 2;
    }
    for (size_t i = 0; i < count; ++i)
    {
        uint16_t index;
        std::memcpy(&index, source + i * 2, sizeof(index));
        out[written++] = static_cast<uint16_t>(index + delta);
    }
    // Pads an odd strip to an even length so that the next strip starts at an even position.
    // Triangles in a strip alternate their winding, and an odd start would turn the next mesh
    // inside out.
    if ((count & 1) != 0 && strip)
    {
        out[written] = out[written - 1];
        ++written;
    }
    return written;
}

// Gathers offsets from the mesh's channel table and leaves the work to TransformVerticesStrided.
// Position, normal and tangent are read from stream 0, and an offset of -1 marks a normal or
// tangent that is absent or not wanted.
void TransformBatchVertices(uint8_t* out, const Matrix4x4f& matrix, const VertexDataInfo& vertexData,
                            int32_t firstVertex, int32_t vertexCount, uint32_t channelMask, uint32_t flags)
{
    if (vertexCount <= 0 || vertexData.data == nullptr)
        return;
    const StreamInfo& stream0 = vertexData.streams[0];
    const int32_t stride = stream0.stride;
    const ChannelInfo* channels = vertexData.channels;
    const int32_t normalOffset = (channelMask & kVertexChannelMaskNormal) != 0 && channels[1].dimension != 0
                                     ? channels[kVertexChannelNormal].offset
                                     : -1;
    const int32_t tangentOffset = (channelMask & kVertexChannelMaskTangent) != 0 && channels[7].dimension != 0
                                      ? channels[kVertexChannelTangent].offset
                                      : -1;
    int32_t copyBytes = 0;
    int32_t copyOffset = -1;
    int32_t copyStride = 0;
    for (int c = kVertexChannelColor; c <= kVertexChannelTexCoord3; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || channels[c].dimension == 0)
            continue;
        // Only the first copied channel present sets the source and stride; the others merely add
        // to the size. They must therefore follow it without gaps in the same stream. A four-byte
        // colour and a two-float texture coordinate make one block of 4 + 8 = 12 bytes.
        if (copyOffset < 0)
        {
            const StreamInfo& stream = vertexData.streams[channels[c].stream];
            copyOffset = static_cast<int32_t>(stream.offset) + channels[c].offset;
            copyStride = stream.stride;
        }
        copyBytes += GetVertexFormatSize(channels[c].format) * channels[c].dimension;
    }
    const uint8_t* in = vertexData.data + stream0.offset + size_t(stride) * size_t(firstVertex);
    const uint8_t* copySource =
        copyBytes > 0 ? vertexData.data + size_t(copyStride) * size_t(firstVertex) + copyOffset : nullptr;
    TransformVerticesStrided(out, matrix, static_cast<uint32_t>(vertexCount), in, normalOffset, tangentOffset, stride,
                             copySource, copyBytes, copyStride, flags);
}

// Appends one sprite and moves both output pointers past it, so calls can follow one another on
// the same buffers. The caller supplies baseVertex, the number of vertices already in the batch:
// with base 8, indices 0 1 2 become 8 9 10.
void AppendSpriteToBatch(uint8_t** vertexOut, uint16_t** indexOut, uint32_t channelMask, const Matrix4x4f& matrix,
                         const uint8_t* spriteVertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t indexCount, uint32_t colour, int32_t baseVertex)
{
    const bool withNormal = (channelMask & kVertexChannelMaskNormal) != 0;
    // A tangent is written only along with a normal; asking for a tangent alone gives the smallest
    // vertex.
    const bool withTangent = withNormal && (channelMask & kVertexChannelMaskTangent) != 0;
    // The colour's bytes in memory order: red in the lowest.
    const ColorRGBA32 color(static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 24));
    if (vertexCount > 0)
        TransformSpriteVertices(*vertexOut, matrix, static_cast<uint32_t>(vertexCount), spriteVertices, color,
                                withNormal, withTangent);
    *vertexOut += size_t(std::max(vertexCount, 0)) * (withTangent ? 52u : withNormal ? 36u : 24u);
    uint16_t* target = *indexOut;
    for (int32_t i = 0; i < indexCount; ++i)
        target[i] = static_cast<uint16_t>(indices[i] + baseVertex);
    *indexOut += std::max(indexCount, 0);
}

// Services ------------------------------------------------------------------------------------------

namespace
{
int32_t CopyBatchVertices(uint8_t* dest, const Matrix4x4f& matrix, const VertexData& vertices, int32_t firstVertex,
                          int32_t vertexCount, uint32_t channels, int32_t flags)
{
    // The sum is made in 64 bits so that a large first vertex and count cannot wrap round and pass
    // the test. An empty range, or one past the end of the mesh, writes nothing and returns 0.
    if (vertexCount <= 0 || uint64_t(firstVertex) + uint64_t(vertexCount) > vertices.GetVertexCount())
        return 0;
    VertexDataInfo info;
    MakeVertexDataInfo(vertices, info);
    TransformBatchVertices(dest, matrix, info, firstVertex, vertexCount, channels, static_cast<uint32_t>(flags));
    return vertexCount;
}
} // namespace

// Hands the device layer the vertex copy above, which dynamic batching calls through a function
// pointer. Members of the routine table not set here keep their defaults.
void InstallDynamicBatchVertexCopy()
{
    DynamicBatchCopyRoutines routines;
    routines.copyVertices = &CopyBatchVertices;
    SetDynamicBatchCopyRoutines(routines);
}

void RemoveDynamicBatchVertexCopy()
{
    // A default-constructed table replaces the installed one, which takes CopyBatchVertices out of
    // use.
    SetDynamicBatchCopyRoutines(DynamicBatchCopyRoutines());
}
