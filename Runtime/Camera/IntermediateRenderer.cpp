/*
 * Makes, draws and destroys the short-lived renderers of canvas batches. Create builds one in a
 * block of a shared memory pool and enters it in two lists: the canvas's circular list, which
 * merely refers to it, and the IntermediateRenderers of a camera or of the scene, which owns it.
 * Sub-batches are appended afterwards and drawn by Render in that order. Clearing the owning list
 * calls Destroy, which unlinks the renderer from its canvas and gives the block back, so the pool
 * has to outlive the renderers made from it.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/PPtr.h"

// ---- Canvas list ---------------------------------------------------------------------------

void CanvasBatchRendererListNode::Unlink()
{
    // A null previousNext marks an unlinked node, so a second Unlink, or one on a node that was
    // never listed, does nothing.
    if (previousNext == nullptr)
        return;
    *previousNext = next;
    // No test for the end is needed: the list is circular, and the last node's next is the
    // sentinel head.
    next->previousNext = previousNext;
    next = nullptr;
    previousNext = nullptr;
}

CanvasBatchRendererList::CanvasBatchRendererList()
{
    // An empty list is a head that points at itself, so PushFront and Unlink can write through
    // both links without a special case.
    m_Head.next = &m_Head;
    m_Head.previousNext = &m_Head.next;
}

CanvasBatchRendererList::~CanvasBatchRendererList()
{
    // Listed nodes hold pointers into m_Head, which would dangle once the canvas is gone. Each
    // Unlink moves m_Head.next on, which ends the loop.
    while (!empty())
        m_Head.next->Unlink();
}

void CanvasBatchRendererList::ReleaseAll()
{
    while (!empty())
    {
        CanvasBatchRendererListNode* node = m_Head.next;
        if (node->owner != nullptr)
            node->owner->ReleaseResources();
        // ReleaseResources leaves the node listed, so this call is what moves the loop forward.
        // The renderer lives on in its owning list with nothing left to draw.
        node->Unlink();
    }
}

void CanvasBatchRendererList::PushFront(CanvasBatchRendererListNode& node)
{
    // Keeps a node in one list at most: pushing a listed node moves it.
    node.Unlink();
    node.next = m_Head.next;
    node.previousNext = &m_Head.next;
    // Has to run while m_Head.next still names the old first node. In an empty list that is the
    // head itself, and this write closes the circle.
    m_Head.next->previousNext = &node.next;
    m_Head.next = &node;
}

size_t CanvasBatchRendererList::size() const
{
    size_t count = 0;
    for (const CanvasBatchRendererListNode* n = m_Head.next; n != &m_Head; n = n->next)
        ++count;
    return count;
}

// ---- IntermediateRenderer ------------------------------------------------------------------

namespace
{
// 0 no scale, 1 uniform scale, 2 non-uniform: from the lengths of the matrix's axes.
int32_t ComputeMatrixTransformType(const Matrix4x4f& m, float tolerance)
{
    // Each axis is the first three floats of a group of four in m_Data. Axis lengths 1, 1, 1
    // answer 0; 2, 2, 2 have a ratio of 1 and answer 1; 1, 2, 1 have a ratio of 2 and answer 2.
    float lengths[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float x = m.m_Data[axis * 4 + 0];
        const float y = m.m_Data[axis * 4 + 1];
        const float z = m.m_Data[axis * 4 + 2];
        lengths[axis] = std::sqrt(x * x + y * y + z * z);
    }
    bool unit = true;
    for (float length : lengths)
        unit = unit && std::fabs(length - 1.0f) <= tolerance;
    if (unit)
        return 0;
    const float smallest = std::min({lengths[0], lengths[1], lengths[2]});
    const float largest = std::max({lengths[0], lengths[1], lengths[2]});
    // The zero test comes first to keep the division defined. A matrix flattened along one axis,
    // such as lengths 1, 1, 0, therefore counts as non-uniform.
    if (smallest != 0.0f && largest / smallest < 1.0f + tolerance)
        return 1;
    return 2;
}
} // namespace

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate)
{
}

IntermediateRenderer::~IntermediateRenderer() = default;

void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds,
                                      int32_t materialInstanceID, int32_t layer, uint8_t castShadows,
                                      uint8_t receiveShadows)
{
    m_Material = materialInstanceID;
    // Negative layers become 0 as well, which keeps the shift in GetLayerMask within 32 bits.
    m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    m_WorldMatrix = worldMatrix;
    m_TransformType = ComputeMatrixTransformType(worldMatrix, 1e-5f);
    m_LocalAABB = localBounds;
    m_WorldAABB = TransformAABB(localBounds, worldMatrix);
    BecameVisible();
    // Transform type and world bounds were just computed, and UpdateTransformInfo is empty for
    // this class, so nothing may be left marked for a later update.
    m_TransformInfoDirty = 0;
    m_BoundsDirty = 0;
}

Object* IntermediateRenderer::GetMaterial(int32_t /*index*/) const
{
    // Resolved from the instance ID at each call; the renderer keeps no pointer to the material.
    return PPtr<Talvo::Material>(m_Material);
}

// ---- Pool ----------------------------------------------------------------------------------

namespace
{
MemoryPool* g_CanvasBatchRendererPool = nullptr;

void InitializeCanvasBatchRendererPoolCallback(void*)
{
    CreateCanvasBatchRendererPool();
}

void CleanupCanvasBatchRendererPoolCallback(void*)
{
    DestroyCanvasBatchRendererPool();
}

// Made before the renderer scene and destroyed after it: the scene's list hands its
// renderers back to the pool when it goes.
const InitCleanupRegistration s_CanvasBatchRendererPoolRegistration(&InitializeCanvasBatchRendererPoolCallback,
                                                                    &CleanupCanvasBatchRendererPoolCallback, -1);
} // namespace

void CreateCanvasBatchRendererPool()
{
    if (g_CanvasBatchRendererPool != nullptr)
        return;
    // Blocks are sized for exactly this class, so a derived class with more fields would not fit
    // in them.
    g_CanvasBatchRendererPool =
        TALVO_NEW(MemoryPool, kMemPoolAlloc)(true, "CanvasBatchIntermediateRenderer",
                                             static_cast<int>(sizeof(CanvasBatchIntermediateRenderer)), 64 * 1024,
                                             kMemPoolAlloc, 16);
}

void DestroyCanvasBatchRendererPool()
{
    if (g_CanvasBatchRendererPool == nullptr)
        return;
    TALVO_DELETE(g_CanvasBatchRendererPool, kMemPoolAlloc);
    // With the pointer back at null, Create answers null, and the pool can be made again.
    g_CanvasBatchRendererPool = nullptr;
}

MemoryPool* GetCanvasBatchRendererPool()
{
    return g_CanvasBatchRendererPool;
}

// ---- CanvasBatchIntermediateRenderer -------------------------------------------------------

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer() : m_SubBatches(kMemDynamicArray)
{
    // The node is embedded in the renderer; owner is the way back from a list entry to its
    // renderer.
    m_ListNode.owner = this;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // The array holds the owning pointers to the property sheets, so they are released before its
    // memory goes. Unlinking next keeps the canvas from reaching a dead renderer.
    ReleaseSubBatchProperties();
    m_ListNode.Unlink();
    m_SubBatches.clear_dealloc();
    m_IsVisibleInScene = 0;
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(
    CanvasBatchRendererList& canvas, GfxBuffer* vertexBuffer, VertexDeclaration* declaration, int32_t vertexStride,
    GfxBuffer* indexBuffer, const Matrix4x4f& worldMatrix, uint16_t sortOrder, const AABB& localBounds,
    int32_t materialInstanceID, int32_t layer, uint8_t castShadows, uint8_t receiveShadows, Camera* camera)
{
    MemoryPool* pool = g_CanvasBatchRendererPool;
    if (pool == nullptr)
        return nullptr;
    void* block = pool->Allocate(sizeof(CanvasBatchIntermediateRenderer));
    if (block == nullptr)
        return nullptr;
    // The block is raw pool memory, so the constructor runs by placement new, and Destroy has to
    // undo both steps itself.
    CanvasBatchIntermediateRenderer* renderer = new (block) CanvasBatchIntermediateRenderer();
    canvas.PushFront(renderer->m_ListNode);
    renderer->m_SortOrder = sortOrder;
    renderer->m_VertexBuffer = vertexBuffer;
    renderer->m_IndexBuffer = indexBuffer;
    renderer->m_VertexStride = vertexStride;
    renderer->m_VertexDeclaration = declaration;
    // Must precede Add, which copies the layer and world bounds into its own arrays; values set
    // later would not reach them.
    renderer->Initialize(worldMatrix, localBounds, materialInstanceID, layer, castShadows, receiveShadows);

    if (camera != nullptr)
        camera->GetIntermediateRenderers().Add(*renderer);
    else if (RendererScene* scene = GetRendererScenePtr())
        scene->GetIntermediateRenderers().Add(*renderer);
    else
    {
        // Nobody would ever destroy it: give the block back at once.
        renderer->Destroy();
        return nullptr;
    }
    return renderer;
}

void CanvasBatchIntermediateRenderer::AddSubBatch(CanvasBatchIntermediateRenderer& renderer,
                                                  const DrawBuffersRange& range,
                                                  const ShaderPropertySheet* properties)
{
    dynamic_array<CanvasSubBatch>& batches = renderer.m_SubBatches;
    // Capacity doubles when full: five sub-batches grow it through 1, 2, 4 and 8.
    if (batches.size() == batches.capacity())
        batches.reserve(batches.capacity() == 0 ? 1 : batches.capacity() * 2);
    CanvasSubBatch batch;
    batch.drawRange = range;
    // The renderer owns this copy, so the caller may change or free its own sheet before the batch
    // is drawn.
    batch.properties =
        properties != nullptr ? TALVO_NEW(ShaderPropertySheet, kMemShader)(kMemRenderer, *properties) : nullptr;
    batches.push_back(batch);
}

void CanvasBatchIntermediateRenderer::Render(int32_t /*subsetIndex*/, const VertexChannelBindings& channels)
{
    GfxDevice& device = GetGfxDevice();
    const VertexStreamSource stream{m_VertexBuffer, m_VertexStride};
    for (const CanvasSubBatch& batch : m_SubBatches)
    {
        // Overrides have to reach the device before the draw that uses them.
        if (batch.properties != nullptr)
            device.ApplyShaderProperties(*batch.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &batch.drawRange, 1, m_VertexDeclaration, channels);
    }
}

void CanvasBatchIntermediateRenderer::ReleaseSubBatchProperties()
{
    for (CanvasSubBatch& batch : m_SubBatches)
    {
        // The label matches the one the sheet was allocated with in AddSubBatch.
        if (batch.properties != nullptr)
            batch.properties->Release(kMemShader);
        batch.properties = nullptr;
    }
}

void CanvasBatchIntermediateRenderer::ReleaseResources()
{
    // Leaves an empty batch list, so Render then draws nothing and the destructor's own release
    // finds nothing to do.
    ReleaseSubBatchProperties();
    m_SubBatches.clear_dealloc();
}

void CanvasBatchIntermediateRenderer::Destroy()
{
    // A plain delete would hand pool memory to the wrong allocator. No member may be touched after
    // this call; only the address is still used.
    this->~CanvasBatchIntermediateRenderer();
    if (g_CanvasBatchRendererPool != nullptr)
        g_CanvasBatchRendererPool->Deallocate(this);
}

// ---- IntermediateRenderers -----------------------------------------------------------------

IntermediateRenderers::IntermediateRenderers() : m_Nodes(kMemRenderer), m_Bounds(kMemRenderer)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear(0);
}

void IntermediateRenderers::Add(IntermediateRenderer& renderer)
{
    // m_Nodes and m_Bounds run in parallel: entry i of both describes the same renderer, so they
    // grow and shrink together.
    SceneNode node{};
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    node.scratchIndex = -1;
    node.rendererType = renderer.GetRendererType();
    m_Nodes.push_back(node);
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    m_Bounds.push_back(bounds);
}

void IntermediateRenderers::Clear(size_t start)
{
    if (start >= m_Nodes.size())
        return;
    // With five renderers and start 3, entries 3 and 4 are destroyed and 0 to 2 stay, so a caller
    // can drop just what was added after a remembered count.
    for (size_t i = start; i < m_Nodes.size(); ++i)
    {
        if (m_Nodes[i].renderer != nullptr)
            static_cast<IntermediateRenderer*>(m_Nodes[i].renderer)->Destroy();
        m_Nodes[i].renderer = nullptr;
    }
    m_Nodes.resize(start);
    m_Bounds.resize(start);
}
