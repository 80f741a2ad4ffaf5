/*
 * Keeps a renderer's cached transform, bounds and lighting settings and copies them into nodes of
 * a render queue. The queue holds fixed-size nodes and a byte blob for their variable-length
 * arrays, which nodes refer to by offset. Cached transform data is refreshed on demand when either
 * dirty flag is set. Property blocks are reference counted: the renderer holds one reference and
 * each node it adds holds another, given back when the queue is cleared.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"

namespace
{
// Blob entries are read as 8-byte records: keep every block 8-aligned.
size_t AlignBlobSize(size_t bytes)
{
    // Rounds up to a multiple of 8: 13 becomes 16, while 16 and 0 stay as they are.
    return (bytes + 7u) & ~size_t(7u);
}
} // namespace

// A null block hashes to 0. Any other block is taken to be a ShaderPropertySheet, as the cast does
// not check it.
int32_t GetPropertyBlockHash(const ThreadSharedObject* block)
{
    return block != nullptr ? static_cast<int32_t>(static_cast<const ShaderPropertySheet*>(block)->GetHash()) : 0;
}

// RenderNodeQueue ----------------------------------------------------------------------------

RenderNodeQueue::RenderNodeQueue(MemoryLabel label) : m_Nodes(label), m_Blob(label) {}

RenderNodeQueue::~RenderNodeQueue()
{
    Clear();
}

// Capacity doubles when full, which keeps repeated adds cheap. Growth can move the nodes, so a
// returned reference must not be held across another add; keep the index instead.
RenderNode& RenderNodeQueue::AddNode()
{
    if (m_Nodes.size() == m_Nodes.capacity())
        m_Nodes.reserve(m_Nodes.capacity() == 0 ? 1 : m_Nodes.capacity() * 2);
    return m_Nodes.push_back();
}

// Returns an offset rather than a pointer, because a later reservation can move the blob. Offsets
// are multiples of 8, since each reservation is rounded up. With 40 bytes used and a capacity of
// 64, a request for 30 takes 32, needs 72 and grows the capacity to 128. The reserved bytes are
// uninitialized and the caller has to fill them.
uint32_t RenderNodeQueue::ReserveBlob(size_t bytes)
{
    const size_t offset = m_Blob.size();
    const size_t needed = offset + AlignBlobSize(bytes);
    if (needed > m_Blob.capacity())
    {
        size_t capacity = m_Blob.capacity() == 0 ? 1 : m_Blob.capacity() * 2;
        while (capacity < needed)
            capacity *= 2;
        m_Blob.reserve(capacity);
    }
    m_Blob.resize_uninitialized(needed);
    return static_cast<uint32_t>(offset);
}

void RenderNodeQueue::Reserve(size_t nodes, size_t blobBytes)
{
    if (nodes > m_Nodes.capacity())
        m_Nodes.reserve(nodes);
    if (blobBytes > m_Blob.capacity())
        m_Blob.reserve(blobBytes);
}

// Also run by the destructor, so nodes still queued give back their references.
void RenderNodeQueue::Clear()
{
    for (RenderNode& node : m_Nodes)
    {
        // Cleanup runs while the nodes, the blob and the node's property block are all still
        // there, so the callback may read them.
        if (node.cleanup != nullptr)
            node.cleanup(*this, node);
        if (node.customProperties != nullptr)
            node.customProperties->Release(kMemShader);
    }
    m_Nodes.clear();
    m_Blob.clear();
}

// BaseRenderer -------------------------------------------------------------------------------

BaseRenderer::BaseRenderer(uint8_t rendererType) : m_RendererType(rendererType)
{
    m_WorldMatrix.SetIdentity();
}

BaseRenderer::~BaseRenderer()
{
    SetPropertyBlock(nullptr);
}

// The new block gains its reference before the old one loses its own; setting the block already
// held would otherwise risk freeing it in between. Null just drops the current block, as the
// destructor does.
void BaseRenderer::SetPropertyBlock(ThreadSharedObject* block)
{
    if (block != nullptr)
        block->AddRef();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release(kMemShader);
    m_CustomProperties = block;
}

// Usage 1 needs tetrahedra and usage 2 needs bit 0 of the data flags. Either lightmap index below
// 0xFFFE rules probes out, so a renderer with index 3 in one of them returns false.
bool BaseRenderer::UsesLightProbes(bool tetrahedraExist, int32_t dataFlags) const
{
    const bool probes = (m_LightProbeUsage == 1 && tetrahedraExist) || (m_LightProbeUsage == 2 && (dataFlags & 1) != 0);
    return probes && m_LightmapIndex >= 0xFFFE && m_LightmapIndexDynamic >= 0xFFFE;
}

// When it returns false, out has not been written.
bool BaseRenderer::GetLightProbeSH(const AABB& worldBounds, SphericalHarmonicsL2& out) const
{
    // The probes are the active scene's lighting manager's; without one there are none.
    const LightmapSettings* lighting = FindLightmapSettings();
    if (lighting == nullptr)
        return false;
    // Here the stored index is used directly to fetch a probe, with no position involved; usage 1
    // below passes the same field along with a position.
    if (m_LightProbeUsage == 2)
    {
        lighting->GetLightProbeSH(m_LastLightProbeTetIndex, out);
        return true;
    }
    if (m_LightProbeUsage != 1)
        return false;
    const Transform* anchor = GetProbeAnchor();
    // The anchor's position wins over the bounds' centre, so renderers sharing an anchor are lit
    // from the same point.
    const Vector3f position = anchor != nullptr ? anchor->GetPosition() : worldBounds.GetCenter();
    lighting->InterpolateLightProbes(position, m_LastLightProbeTetIndex, out);
    return true;
}

void BaseRenderer::GetWorldAABB(AABB& out)
{
    // One refresh serves both flags and both bounds, so whichever getter runs first does the work
    // for the other. The flags are cleared only after the update.
    if (m_TransformInfoDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformInfoDirty = 0;
        m_BoundsDirty = 0;
    }
    out = m_WorldAABB;
}

void BaseRenderer::GetLocalAABB(AABB& out)
{
    if (m_TransformInfoDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformInfoDirty = 0;
        m_BoundsDirty = 0;
    }
    out = m_LocalAABB;
}

void BaseRenderer::GetTransformInfo(Matrix4x4f& worldMatrix, AABB& worldAABB, AABB& localAABB, int32_t& transformType)
{
    // This call comes first because it does any pending refresh; the members copied below would
    // otherwise be stale.
    GetWorldAABB(worldAABB);
    worldMatrix = m_WorldMatrix;
    localAABB = m_LocalAABB;
    transformType = m_TransformType;
}

// Appends one node and returns its index, which is the node count before the add. The node's
// pointer to this renderer is not counted, so the renderer has to outlive its use in the queue.
int32_t BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t listIndex, int32_t nodeIndex, int32_t tagId)
{
    const int32_t index = static_cast<int32_t>(queue.GetNodeCount());
    queue.AddNode();
    if (m_TransformInfoDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformInfoDirty = 0;
        m_BoundsDirty = 0;
    }
    const int32_t materialCount = GetMaterialCount();
    // A negative count would turn into a huge size in the multiplications below, so it is treated
    // as no materials.
    const int32_t count = materialCount > 0 ? materialCount : 0;

    // One block for both arrays: the material records (8-aligned), then the subset indices.
    const size_t materialBytes = sizeof(RenderNodeMaterial) * static_cast<size_t>(count);
    // For three materials this is three records followed by 12 bytes of indices. With none,
    // nothing is reserved and both offsets are equal.
    const uint32_t materialsOffset = queue.ReserveBlob(materialBytes + sizeof(int32_t) * static_cast<size_t>(count));
    const uint32_t subsetOffset = materialsOffset + static_cast<uint32_t>(materialBytes);
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNodeMaterial record{nullptr, -1};
        // The address is worked out from the offset on each pass, so no pointer into the blob is
        // kept across the GetSubsetIndex call.
        std::memcpy(queue.GetBlobData<uint8_t>(materialsOffset) + sizeof(RenderNodeMaterial) * i, &record,
                    sizeof(record));
        const int32_t subset = GetSubsetIndex(i);
        std::memcpy(queue.GetBlobData<uint8_t>(subsetOffset) + sizeof(int32_t) * i, &subset, sizeof(subset));
    }

    // The node is looked up by index only now, after the calls that fill the blob, rather than
    // kept from AddNode.
    RenderNode& node = queue.GetNode(index);
    node.reflectionProbeUsage = m_ReflectionProbeUsage;
    node.rendererType = m_RendererType;
    node.renderer = this;
    node.materialCount = count;
    node.listIndex = listIndex;
    node.nodeIndex = nodeIndex;
    node.rendererSpecific[0] = 0;
    node.rendererSpecific[1] = 0;
    node.customPropertiesHash = GetPropertyBlockHash(m_CustomProperties);
    node.worldMatrix = m_WorldMatrix;
    node.transformType = m_TransformType;
    node.worldAABB = m_WorldAABB;
    if (RendererScene::SampleProbeAnchor(GetProbeAnchor(), node.worldAABB) == nullptr)
    {
        node.probeData = -1;
        node.probeDataIndex = -1;
    }
    node.lightmapTilingOffset = m_LightmapTilingOffset;
    node.lightmapTilingOffsetDynamic = m_LightmapTilingOffsetDynamic;
    node.lightmapIndices[0] = m_LightmapIndex;
    node.lightmapIndices[1] = m_LightmapIndexDynamic;
    node.flags = static_cast<uint8_t>((CanRenderBatched() ? RenderNode::kFlagCanRenderBatched : 0) |
                                      (m_CastShadows == kShadowCastingTwoSided ? RenderNode::kFlagTwoSidedShadows : 0) |
                                      (m_ReceiveShadows != 0 ? RenderNode::kFlagReceiveShadows : 0));
    node.materialsOffset = materialsOffset;
    node.subsetIndicesOffset = subsetOffset;
    node.rendererDataOffset = -1;
    node.renderNode = nullptr;
    node.renderBatch = nullptr;
    // Null makes Clear skip the callback for this node.
    node.cleanup = nullptr;
    node.reserved = 0;
    node.customProperties = m_CustomProperties;
    // The node's own reference keeps the block alive even if the renderer changes its block before
    // the queue is cleared.
    if (m_CustomProperties != nullptr)
        m_CustomProperties->AddRef();
    return index;
}
