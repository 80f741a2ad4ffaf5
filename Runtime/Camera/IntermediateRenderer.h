#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class Camera;
class GfxBuffer;
class MemoryPool;
class ShaderPropertySheet;
class VertexDeclaration;
class CanvasBatchIntermediateRenderer;

// Renderer type of every intermediate renderer.
constexpr uint8_t kRendererIntermediate = 10;

// The membership of one canvas batch renderer in its canvas's list: the next node, the
// link that points at this node (the previous node's next, or the head's) and the owner.
struct CanvasBatchRendererListNode
{
    CanvasBatchRendererListNode* next = nullptr;
    CanvasBatchRendererListNode** previousNext = nullptr;
    CanvasBatchIntermediateRenderer* owner = nullptr;

    bool IsLinked() const { return previousNext != nullptr; }
    void Unlink();
};

// A canvas's batch renderers: a circular list whose sentinel head lives in the canvas,
// so a renderer can leave it without knowing the canvas, and the canvas can let go of
// every renderer still listed when it goes away.
class CanvasBatchRendererList
{
public:
    CanvasBatchRendererList();
    // Unlinks the remaining renderers (they stay alive in their intermediate list).
    ~CanvasBatchRendererList();
    CanvasBatchRendererList(const CanvasBatchRendererList&) = delete;
    CanvasBatchRendererList& operator=(const CanvasBatchRendererList&) = delete;

    void PushFront(CanvasBatchRendererListNode& node);
    bool empty() const { return m_Head.next == &m_Head; }
    size_t size() const;
    // First listed renderer (the most recently made), null when empty.
    CanvasBatchIntermediateRenderer* front() const { return empty() ? nullptr : m_Head.next->owner; }

private:
    CanvasBatchRendererListNode m_Head;
};

// A renderer without a game object, made for one frame (the canvas's batches) and
// destroyed by the list it was added to.
class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    // Fixes the renderer's placement; it never changes afterwards. A layer above 31 is
    // stored as 0.
    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialInstanceID,
                    int32_t layer, uint8_t castShadows, uint8_t receiveShadows);

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    // The one material, whatever the index.
    Object* GetMaterial(int32_t index) const override;
    void UpdateTransformInfo() override {}

    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    int32_t GetMaterialInstanceID() const { return m_Material; }
    // Releases what the renderer holds for drawing, keeping the renderer itself.
    virtual void ReleaseResources() = 0;
    // Destroys the renderer the way it was made (pooled renderers go back to their pool).
    virtual void Destroy() = 0;

protected:
    CanvasBatchRendererListNode m_ListNode;
    int32_t m_Material = 0;
    int32_t m_Layer = 0;
};

// One draw of a canvas batch, with the property overrides it owns (null: none).
struct CanvasSubBatch
{
    DrawBuffersRange drawRange;
    ShaderPropertySheet* properties;
};

// A canvas batch: draws ranges of the canvas's own geometry buffers, which it borrows.
class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    ~CanvasBatchIntermediateRenderer() override;

    // Makes, initialises and lists one batch renderer: in the canvas's list, and in the
    // camera's intermediate renderers (the scene-wide ones when camera is null). Null
    // when the pool is not there or out of memory.
    static CanvasBatchIntermediateRenderer* Create(CanvasBatchRendererList& canvas, GfxBuffer* vertexBuffer,
                                                   VertexDeclaration* declaration, int32_t vertexStride,
                                                   GfxBuffer* indexBuffer, const Matrix4x4f& worldMatrix,
                                                   uint16_t sortOrder, const AABB& localBounds,
                                                   int32_t materialInstanceID, int32_t layer, uint8_t castShadows,
                                                   uint8_t receiveShadows, Camera* camera);
    // Appends one draw; the properties are copied (null: no overrides).
    static void AddSubBatch(CanvasBatchIntermediateRenderer& renderer, const DrawBuffersRange& range,
                            const ShaderPropertySheet* properties);

    // Draws every sub-batch in order; the subset is not used.
    void Render(int32_t subsetIndex, const VertexChannelBindings& channels) override;
    int32_t GetSecondarySortOrder() const override { return m_SortOrder; }
    void ReleaseResources() override;
    void Destroy() override;

    uint16_t GetSortOrder() const { return m_SortOrder; }
    const dynamic_array<CanvasSubBatch>& GetSubBatches() const { return m_SubBatches; }
    bool IsInCanvasList() const { return m_ListNode.IsLinked(); }

private:
    CanvasBatchIntermediateRenderer();
    void ReleaseSubBatchProperties();

    uint16_t m_SortOrder = 0;
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
    int32_t m_VertexStride = 0;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    dynamic_array<CanvasSubBatch> m_SubBatches;
};

// The pool canvas batch renderers come from: made at start-up, destroyed at shutdown
// (tests make and destroy it themselves). Destroying it while renderers are alive is a
// caller error.
void CreateCanvasBatchRendererPool();
void DestroyCanvasBatchRendererPool();
MemoryPool* GetCanvasBatchRendererPool();

// The intermediate renderers of one camera or of the whole scene, as a node list for
// culling. The list owns its renderers: clearing destroys them.
class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    void Add(IntermediateRenderer& renderer);
    // Destroys the renderers from index start on and truncates to start.
    void Clear(size_t start = 0);

    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    size_t GetCount() const { return m_Nodes.size(); }
    IntermediateRenderer* GetRenderer(size_t index) const
    {
        return static_cast<IntermediateRenderer*>(m_Nodes[index].renderer);
    }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};
