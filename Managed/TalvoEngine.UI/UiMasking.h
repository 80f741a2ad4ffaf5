#pragma once

// Two ways to limit what a panel's descendants draw. A Mask turns its object's graphic
// into a stencil shape: the graphic writes its level, maskable graphics below draw only
// where every level above them is set, and the graphic's pop material takes the level out
// again after the children. A RectMask2D clips its graphics to the intersection of its
// rectangle with every rectangle mask above it, once a frame, and culls those wholly
// outside.

#include "Managed/TalvoEngine.UI/UiGraphic.h"

namespace TalvoEngine::UI
{
class RectMask2D;

class UiClippable
{
    AOT_INTERFACE(UiClippable)
    virtual void RefreshClipParent() = 0;
    virtual RectTransform* get_rectTransform() = 0;
    virtual void CullAgainst(Rect clipRect, bool valid) = 0;
    virtual void ApplyClipRect(Rect clipRect, bool valid) = 0;
};

class UiMaskable
{
    AOT_INTERFACE(UiMaskable)
    virtual void RefreshStencil() = 0;
};

class UiClipper
{
    AOT_INTERFACE(UiClipper)
    virtual void ApplyClipping() = 0;
};

class UiCullStateEvent final : public Events::ScriptEvent<bool>
{
    AOT_CLASS(UiCullStateEvent, Events::ScriptEvent<bool>)
    UiCullStateEvent() {}
};

// The base of images, raw images and texts: stencil depth and stencil-testing material,
// attachment to the nearest rectangle mask, clip rectangle and culled state.
class UiMaskableGraphic : public UiGraphic, public UiClippable, public UiMaskable, public UiMaterialModifier
{
    AOT_CLASS(UiMaskableGraphic, UiGraphic)
    using CornerArray = aot::Array<Vector3>;

    UiMaskableGraphic();

    bool get_allowMasking() { return allowMasking; }
    void set_allowMasking(bool value);
    UiCullStateEvent* get_cullStateChanged() { return cullStateChanged; }
    void set_cullStateChanged(UiCullStateEvent* value) { cullStateChanged = value; }

    Material* ModifyMaterial(Material* baseMaterial) override;
    void CullAgainst(Rect clipRect, bool valid) override;
    void ApplyClipRect(Rect clipRect, bool valid) override;
    void RefreshClipParent() override { ReattachToRectMask(); }
    void RefreshStencil() override;
    RectTransform* get_rectTransform() override { return UiGraphic::get_rectTransform(); }
    // Obsolete; does nothing.
    void OnParentMaskChanged() {}

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

    // The graphic's rectangle in the space of its root canvas.
    Rect get_rootCanvasSpaceRect();
    void SetCulled(bool culled);
    void ReattachToRectMask();

    bool recalculateStencil;
    Material* stencilTestMaterial;
    RectMask2D* parentRectMask;
    bool allowMasking;
    bool m_IncludeForMaskingObsolete; // not used any more
    UiCullStateEvent* cullStateChanged;
    bool m_ShouldRecalculateObsolete; // not used any more
    // The clip rectangle the graphic was last culled against: a changed rectangle re-culls
    // it even when it did not move.
    Rect culledAgainstRect;
    bool culledAgainstValid;
    bool hasCulledAgainst;
    int32_t stencilDepth;
    CornerArray* cornerBuffer;

private:
    void NotifyOwnStencilChange();
};

class Mask final : public UiComponent, public UiRaycastFilter, public UiMaterialModifier
{
    AOT_CLASS(Mask, UiComponent)
    Mask() { showGraphic = true; }

    bool get_showGraphic() { return showGraphic; }
    void set_showGraphic(bool value);
    UiGraphic* get_maskGraphic();
    RectTransform* get_rectTransform();
    bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera) override;
    Material* ModifyMaterial(Material* baseMaterial) override;
    void OnEnable() override;
    void OnDisable() override;
    // Obsolete: use `enabled`.
    bool IsMaskingEnabled();
    // Obsolete; does nothing.
    void OnSiblingGraphicToggled() {}

    RectTransform* rectTransform;
    bool showGraphic;
    UiGraphic* maskGraphic;
    Material* stencilMaterial;
    Material* popMaterial;
};

class UiRectVertexClipper final : public System::Object
{
    AOT_CLASS(UiRectVertexClipper, System::Object)
    UiRectVertexClipper();

    // Corners 0 and 2 of the rectangle in the canvas's local space; zero without a canvas.
    Rect CanvasSpaceRectOf(RectTransform* rectTransform, Canvas* canvas);

    aot::Array<Vector3>* worldCorners;
    aot::Array<Vector3>* canvasCorners;
};

class RectMask2D final : public UiComponent, public UiClipper, public UiRaycastFilter
{
    AOT_CLASS(RectMask2D, UiComponent)
    using ClippableList = System::Collections::Generic::List<UiClippable*>;
    using MaskList = System::Collections::Generic::List<RectMask2D*>;

    RectMask2D();

    Rect get_canvasSpaceRect();
    RectTransform* get_rectTransform();
    void AddClipTarget(UiClippable* clippable);
    void RemoveClipTarget(UiClippable* clippable);
    void ApplyClipping() override;
    bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override { recalculateClipMasks = true; }
    void OnCanvasHierarchyChanged() override { recalculateClipMasks = true; }

    UiRectVertexClipper* vertexClipper;
    RectTransform* rectTransform;
    ClippableList* clipTargets;
    bool recalculateClipMasks;
    MaskList* clipMasks;
    Rect lastClipRect;
    bool lastClipRectValid;
    bool forceClip;
};

class UiStencilCacheEntry final : public System::Object
{
    AOT_CLASS(UiStencilCacheEntry, System::Object)
    UiStencilCacheEntry() { compare = 8; }

    Material* baseMaterial;
    Material* customMaterial;
    int32_t count;
    int32_t stencilId;
    int32_t operation;
    int32_t compare;
    int32_t readMask;
    int32_t writeMask;
    bool useAlphaClip;
    int32_t colorMask;
};

// Stencil variants of materials, shared and counted by their users.
class UiStencilMaterialCache final : public System::Object
{
    AOT_CLASS(UiStencilMaterialCache, System::Object)
    using EntryList = System::Collections::Generic::List<UiStencilCacheEntry*>;

    static Material* Add(Material* baseMaterial, int32_t stencilId, int32_t operation, int32_t compare, int32_t colorMask,
                         int32_t readMask, int32_t writeMask);
    static Material* Add(Material* baseMaterial, int32_t stencilId, int32_t operation, int32_t compare, int32_t colorMask)
    {
        return Add(baseMaterial, stencilId, operation, compare, colorMask, 255, 255);
    }
    static void Remove(Material* customMaterial);
    static void ClearAll();
    // Obsolete two-value form.
    static Material* AddObsolete(Material* baseMaterial, int32_t stencilId) { return nullptr; }

    static EntryList* get_entries();
    static EntryList* s_Entries;
};

// The rectangle masks that clip between the layout and the graphic pass.
class UiClipperRegistry final : public System::Object
{
    AOT_CLASS(UiClipperRegistry, System::Object)
    UiClipperRegistry() { clippers = aot::New<UiIndexedSet<UiClipper*>>(); }

    static UiClipperRegistry* get_instance();
    static void Register(UiClipper* clipper);
    static void Unregister(UiClipper* clipper);
    static void CullAll();

    UiIndexedSet<UiClipper*>* clippers;
    static UiClipperRegistry* s_Instance;
};

class UiClipUtility final : public System::Object
{
    AOT_CLASS(UiClipUtility, System::Object)
    static Rect FindClipRect(RectMask2D::MaskList* masks, bool& valid);
    static Rect IntersectRects(Rect a, Rect b);
};

class UiMaskUtility final : public System::Object
{
    AOT_CLASS(UiMaskUtility, System::Object)
    static void NotifyStencilChange(Component* mask);
    static void NotifyRectMaskChange(Component* mask);
    // The nearest canvas that overrides sorting, else the outermost one.
    static Transform* FindSortingRootCanvas(Transform* start);
    // Levels of live masks with a live graphic above `transform`, up to `stopAfter`.
    static int32_t StencilDepthOf(Transform* transform, Transform* stopAfter);
    static RectMask2D* FindRectMaskFor(UiClippable* clippable);
    static void CollectRectMasksAbove(RectMask2D* clipper, RectMask2D::MaskList* masks);
};

class UiObjectDisposal final : public System::Object
{
    AOT_CLASS(UiObjectDisposal, System::Object)
    static void DestroyImmediate(TalvoEngine::Object* target);
    static void Destroy(TalvoEngine::Object* target);
};

// The names the UI shaders give the stencil state and the alpha clip; the canvas's
// default shader declares all of them.
struct UiStencilNames
{
    static System::String* Reference();
    static System::String* Operation();
    static System::String* Comparison();
    static System::String* ReadMask();
    static System::String* WriteMask();
    static System::String* ColorMask();
    static System::String* AlphaClip();
    static System::String* AlphaClipKeyword();
};
} // namespace TalvoEngine::UI
