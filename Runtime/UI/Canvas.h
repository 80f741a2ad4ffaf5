#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/UI/CanvasTypes.h"

class Mutex;

class Camera;
class Transform;

namespace UI
{
class RectTransform;
class CanvasRenderer;

// Render modes as stored.
enum CanvasRenderMode : int32_t
{
    kScreenSpaceOverlay = 0,
    kScreenSpaceCamera = 1,
    kWorldSpace = 2,
};

// The component that makes a subtree of rectangle transforms with canvas renderers into
// drawable UI. A root canvas (no enabled canvas above it) owns the render mode, camera,
// scale factor and reference pixels per unit; a nested canvas takes them from its root and
// either draws in its parent's order or, with override sorting, sorts on its own. Main
// thread only; everything that touches instructions or batches waits for the canvas's jobs.
class Canvas : public Behaviour
{
    TALVO_OBJECT_CLASS(Canvas, Behaviour, 223, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Canvas(MemoryLabel label, ObjectCreationMode mode);
    ~Canvas() override;

    // Message handlers, the manager and its hooks (the class's init); clean-up undoes them.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The graphics layer dropped its buffers: rebuild everything later.
    virtual void ReleaseBatchResources();

    // Terms every canvas operation uses.
    int32_t GetRenderMode() const;
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    void SetStoredRenderMode(int32_t mode) { m_RenderMode = mode; }
    Canvas* GetRootCanvas();
    const Canvas* GetRootCanvas() const;
    Canvas* GetSortingRoot();
    const Canvas* GetSortingRoot() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    PPtr<Camera> GetWorldCamera() const;
    void SetCamera(Camera* camera) { m_Camera = camera; }
    // The root's camera when it is loaded (never loads one); null otherwise.
    Camera* GetLoadedWorldCamera() const;

    bool GetPixelPerfect() const;
    void SetStoredPixelPerfect(bool value) { m_PixelPerfect = value; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    int32_t GetSortingLayerID() const;
    int32_t GetSortingOrder() const;
    int32_t GetOwnSortingOrder() const { return m_SortingOrder; }
    int32_t GetOwnSortingLayerID() const { return m_SortingLayerID; }
    int32_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    int32_t GetTargetDisplay() const;
    void SetTargetDisplay(int32_t display) { m_TargetDisplay = static_cast<int8_t>(display); }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance) { m_PlaneDistance = distance; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    float GetScaleFactor() const { return GetRootCanvas()->m_ScaleFactor; }
    float GetReferencePixelsPerUnit() const { return GetRootCanvas()->m_ReferencePixelsPerUnit; }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }

    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetOverrideSorting(bool value);
    void SetSortingLayerID(int32_t id);
    void SetSortingOrder(int16_t value);

    void UpdateParentCanvas();
    void UpdateCanvasRectTransform(bool placeInFrontOfCamera);
    int32_t PlaceInFrontOfCamera();
    void ApplyCameraPlacement();
    void AddChildCanvas(Canvas* child);
    void RemoveChildCanvas(Canvas* child);
    Matrix4x4f ComputeCanvasSpace() const;
    void MarkOrderDirtyRecursive();
    const std::vector<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }

    void OnTransformChanged(int32_t mask);
    void OnCanvasHierarchyChanged();
    void MarkRenderersMoved();
    // Every renderer naming this canvas is linked here, so that none keeps the pointer
    // after the canvas is gone.
    void LinkRenderer(CanvasRenderer* renderer);
    void UnlinkRenderer(CanvasRenderer* renderer);
    void ForgetRenderers();
    // Held around every change of a renderer's link: canvases and renderers are also
    // destroyed on the batch-delete thread while the main thread links others.
    static ::Mutex& RendererLinkMutex();

    // Instructions: the renderers attach and detach through these.
    void AppendInstruction(InstructionHandle& handle);
    void RemoveInstruction(InstructionHandle& handle);
    RenderInstruction& GetInstruction(const InstructionHandle& handle) { return m_Instructions[handle.index]; }
    const dynamic_array<RenderInstruction>& GetInstructions() const { return m_Instructions; }
    // Drops every instruction and detaches every handle (its renderer is attached again at
    // the next gathering); keeps the arrays' storage.
    void ClearInstructions();
    // As ClearInstructions, freeing the storage.
    void ReleaseInstructions();
    // When the order is dirty: gathers every renderer below the canvas again (nested
    // canvases as placeholders, pops after descendants), orders the nested canvases and
    // numbers every renderer through the sorting root.
    void RebuildInstructionOrder();
    // The canvas's part of the will-render step: pending renderer changes, the order, and
    // the batch jobs when anything changed; then the nested canvases.
    void UpdateBatches(bool force);
    // The canvas-group alpha of this canvas, its parents' included.
    float GetCanvasGroupAlpha();
    // The grid cell size of the draw-entry sort.
    int32_t GetSortingBucketSize() const;
    void WaitForBatchJobs() { m_BatchData.WaitForJobs(); }
    // Lets every render node made from this canvas drop its draws and leave the list.
    void ReleaseRenderNodes() { m_RenderNodes.ReleaseAll(); }
    CanvasBatchRendererList& GetRenderNodes() { return m_RenderNodes; }

    uint16_t GetCanvasDirty() const { return m_CanvasDirty; }
    void SetCanvasDirty(uint16_t bits) { m_CanvasDirty |= bits; }
    void ClearCanvasDirty() { m_CanvasDirty = 0; }
    uint32_t& TotalVertexCount() { return m_TotalVertexCount; }
    uint32_t& TotalIndexCount() { return m_TotalIndexCount; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    const Matrix4x4f& GetCanvasSpace() const { return m_CanvasSpace; }
    const MinMaxAABB& GetHierarchyBounds();
    void SetBoundsDirtyUpward();
    int32_t GetOrderInParent() const { return m_OrderInParent; }

    // Snapping of UI geometry to whole pixels of a screen-space canvas.
    static Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
    static Rectf PixelAdjustRect(RectTransform* element, Canvas* canvas);

private:
    RectTransform* GetRectTransform() const;
    void SendToHierarchy(const struct MessageDefinition& message);
    void SetBothDirty() { m_CanvasDirty |= kCanvasRebuildBatches | kCanvasReorder; }
    void GatherInstructions(Transform& node, int32_t& placeholders);
    void AssignDepths();
    void AssignDepthsFrom(int32_t& counter);

    int32_t m_RenderMode = kWorldSpace;
    PPtr<Camera> m_Camera;
    Matrix4x4f m_CanvasSpace = Matrix4x4f::identity;
    dynamic_array<InstructionHandle*> m_InstructionSlots{kMemDynamicArray};
    dynamic_array<RenderInstruction> m_Instructions{kMemDynamicArray};
    uint32_t m_TotalVertexCount = 0;
    uint32_t m_TotalIndexCount = 0;
    uint16_t m_CanvasDirty = 0;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas = nullptr;
    int32_t m_OrderInParent = 0;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;
    bool m_OverrideSorting = false;
    MinMaxAABB m_HierarchyBounds;
    bool m_BoundsDirty = true;
    bool m_RectTransformDirty = false;
    float m_SortingBucketNormalizedSize = 0.0f;
    int16_t m_SortingLayerValue = 0;
    std::vector<Canvas*> m_ChildCanvases;
    CanvasBatchRendererList m_RenderNodes;
    std::vector<CanvasRenderer*> m_LinkedRenderers;

    friend class CanvasRenderer;
};

template <class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", kMetaIntegerAsBool);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize", kMetaAlignAfter);
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaHidden);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaHidden);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kMetaHidden);
}

void RegisterCanvasClass();
} // namespace UI
