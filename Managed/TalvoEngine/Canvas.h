#pragma once

// What the UI framework draws through: the canvas (scale, sorting, camera, and the event
// raised just before the canvases are batched), the canvas group shared by a subtree, and
// the canvas renderer of one element with the vertex-stream conversions. The native
// canvas classes answer the internal calls.

#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Material.h"
#include "Managed/TalvoEngine/Mesh.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Managed/TalvoEngine/TextGenerator.h"
#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
// A UI element's say in whether a raycast at a screen point may hit it.
class UiRaycastFilter
{
    AOT_INTERFACE(UiRaycastFilter)
    virtual bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera) = 0;
};

class Canvas final : public Behaviour
{
    AOT_CLASS(Canvas, Behaviour)
    Canvas() {}

    class WillRenderCanvases;

    int32_t get_renderMode();
    bool get_isRootCanvas();
    Camera* get_worldCamera();
    // The root canvas's values.
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    // A nested canvas that does not override sorting reads its ancestor's; the value is
    // stored as a signed 16-bit number.
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    Canvas* get_rootCanvas();
    static Material* GetDefaultCanvasMaterial();

    static void add_willRenderCanvases(WillRenderCanvases* handler);
    static void remove_willRenderCanvases(WillRenderCanvases* handler);
    // Called by the native canvases, by name, before they are batched. Handlers run in the
    // order they were added; one that throws stops the rest and reaches the engine.
    static void SendWillRenderCanvases();
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

    static WillRenderCanvases* willRenderCanvases;
};

class Canvas::WillRenderCanvases final : public aot::DelegateOf<void()>
{
    AOT_CLASS(WillRenderCanvases, aot::DelegateOf<void()>)
    WillRenderCanvases() {}
};

class CanvasGroup final : public Component, public UiRaycastFilter
{
    AOT_CLASS(CanvasGroup, Component)
    CanvasGroup() {}

    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    void set_interactable(bool value);
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // The same answer for every point and camera: whether the group blocks raycasts.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) { return get_blocksRaycasts(); }
    bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera) override
    {
        return IsRaycastLocationValid(screenPoint, eventCamera);
    }
};

class CanvasRenderer final : public Component
{
    AOT_CLASS(CanvasRenderer, Component)
    CanvasRenderer() {}

    void SetColor(Color color);
    Color GetColor();
    // In canvas space.
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    void SetMaterial(Material* material, int32_t index);
    // At least one slot; the material goes into slot 0, the texture beside it.
    void SetMaterial(Material* material, Texture* texture);
    // Drawn after the element's children.
    void set_popMaterialCount(int32_t value);
    void SetPopMaterial(Material* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    // -1 while the element has no place in a batch.
    int32_t get_absoluteDepth();
    bool get_hasMoved();

    // The native side fills the lists in place, growing their item arrays when needed:
    // element i of each attribute list from vertex i, the indices 0 .. n - 1.
    static void SplitUIVertexStreams(System::Collections::Generic::List<UIVertex>* verts,
                                     System::Collections::Generic::List<Vector3>* positions,
                                     System::Collections::Generic::List<Color32>* colors,
                                     System::Collections::Generic::List<Vector2>* uv0S,
                                     System::Collections::Generic::List<Vector2>* uv1S,
                                     System::Collections::Generic::List<Vector3>* normals,
                                     System::Collections::Generic::List<Vector4>* tangents,
                                     System::Collections::Generic::List<int32_t>* indices);
    // One vertex per index, every attribute taken at that index.
    static void CreateUIVertexStream(System::Collections::Generic::List<UIVertex>* verts,
                                     System::Collections::Generic::List<Vector3>* positions,
                                     System::Collections::Generic::List<Color32>* colors,
                                     System::Collections::Generic::List<Vector2>* uv0S,
                                     System::Collections::Generic::List<Vector2>* uv1S,
                                     System::Collections::Generic::List<Vector3>* normals,
                                     System::Collections::Generic::List<Vector4>* tangents,
                                     System::Collections::Generic::List<int32_t>* indices);
    static void AddUIVertexStream(System::Collections::Generic::List<UIVertex>* verts,
                                  System::Collections::Generic::List<Vector3>* positions,
                                  System::Collections::Generic::List<Color32>* colors,
                                  System::Collections::Generic::List<Vector2>* uv0S,
                                  System::Collections::Generic::List<Vector2>* uv1S,
                                  System::Collections::Generic::List<Vector3>* normals,
                                  System::Collections::Generic::List<Vector4>* tangents);
};

// Which rectangle-transform properties a layout component drives; the player keeps nothing.
struct DrivenPropertyTracker
{
    AOT_STRUCT(DrivenPropertyTracker)
    void Add(TalvoEngine::Object* driver, RectTransform* rectTransform, int32_t properties) {}
    void Clear() {}
};
} // namespace TalvoEngine
