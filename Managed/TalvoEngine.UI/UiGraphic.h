#pragma once

// The base of every drawable UI element. A property change only marks the graphic dirty
// and queues it; the graphic pass rebuilds its mesh through the shared vertex builder and
// the mesh modifiers on its object, and its material through the material modifiers,
// then hands both to its canvas renderer.

#include "Managed/TalvoEngine.UI/ColorTween.h"
#include "Managed/TalvoEngine.UI/UiRebuildRegistry.h"
#include "Managed/TalvoEngine.UI/VertexHelper.h"

namespace TalvoEngine::UI
{
// Replaces the material a graphic draws with (masks chain their stencil variants here).
class UiMaterialModifier
{
    AOT_INTERFACE(UiMaterialModifier)
    virtual Material* ModifyMaterial(Material* baseMaterial) = 0;
};

class UiGraphic : public UiComponent, public UiRebuildElement
{
    AOT_CLASS(UiGraphic, UiComponent)
    using Callback = aot::DelegateOf<void()>;

    UiGraphic();

    // ---- queued element
    void RunRebuildStage(UiRebuildStage stage) override;
    Transform* get_transform() override { return Component::get_transform(); }
    void LayoutRebuildDone() override {}
    void GraphicRebuildDone() override {}
    bool IsGone() override { return UiComponent::IsGone(); }

    // ---- dirty marking (nothing while the graphic is not live)
    virtual void MarkAllDirty();
    virtual void MarkLayoutDirty();
    virtual void MarkVerticesDirty();
    virtual void MarkMaterialDirty();

    // ---- materials and textures
    virtual Material* get_fallbackMaterial() { return GetSharedDefaultMaterial(); }
    // The stored material, or the fallback while none is stored.
    virtual Material* get_assignedMaterial();
    virtual void set_assignedMaterial(Material* value);
    // The assigned material through every material modifier on the object.
    virtual Material* get_renderMaterial();
    virtual Texture* get_drawTexture() { return sharedWhiteTexture; }

    virtual void ApplyMaterial();
    virtual void ApplyGeometry();
    // Older list-based hook: nothing calls it.
    virtual void FillVertexList(System::Collections::Generic::List<UIVertex>* vertices) {}
    virtual void OnPopulateMesh(Mesh* mesh);
    // One quad over the pixel-adjusted rectangle in the graphic's colour.
    virtual void OnPopulateMesh(VertexHelper* vh);
    virtual void MatchNativeSize() {}
    // Whether the raycast filters up to the nearest sorting boundary let the point through.
    virtual bool HitTest(Vector2 screenPoint, Camera* eventCamera);

    // ---- engine messages
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;
    void OnDidApplyAnimationProperties() override;
    void OnCanvasHierarchyChanged() override;

    // ---- plain operations
    Color get_color() { return color; }
    void set_color(Color value);
    bool get_acceptsRaycasts() { return acceptsRaycasts; }
    void set_acceptsRaycasts(bool value) { acceptsRaycasts = value; }
    bool get_useLegacyMeshPath() { return useLegacyMeshPath; }
    void set_useLegacyMeshPath(bool value) { useLegacyMeshPath = value; }
    // -1 while the renderer belongs to no canvas.
    int32_t get_drawDepth() { return aot::Checked(get_cachedRenderer())->get_absoluteDepth(); }
    RectTransform* get_rectTransform();
    CanvasRenderer* get_cachedRenderer();
    Canvas* get_owningCanvas();
    static Material* GetSharedDefaultMaterial();
    Vector2 PixelAdjustPoint(Vector2 point);
    Rect PixelAdjustedRect();
    // Fades the renderer's colour (not `color`, not the mesh). A target the renderer already
    // shows stops any running fade, so the last request always wins.
    void FadeColorTo(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    void FadeColorTo(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        FadeColorTo(targetColor, duration, ignoreTimeScale, useAlpha, true);
    }
    void FadeAlphaTo(float alpha, float duration, bool ignoreTimeScale);
    void AddLayoutDirtyListener(Callback* action);
    void RemoveLayoutDirtyListener(Callback* action);
    void AddVerticesDirtyListener(Callback* action);
    void RemoveVerticesDirtyListener(Callback* action);
    void AddMaterialDirtyListener(Callback* action);
    void RemoveMaterialDirtyListener(Callback* action);

    void CacheCanvas();
    void GenerateMesh();
    void GenerateLegacyMesh();
    static Mesh* get_sharedMesh();

    Material* assignedMaterial;
    Color color;
    bool acceptsRaycasts;
    RectTransform* rectTransform;
    CanvasRenderer* cachedRenderer;
    Canvas* owningCanvas;
    bool verticesDirty;
    bool materialDirty;
    Callback* onLayoutDirty;
    Callback* onVerticesDirty;
    Callback* onMaterialDirty;
    TweenRunner<ColorTween>* colorTweenRunner;
    bool useLegacyMeshPath;

    static Material* sharedDefaultMaterial;
    static Texture* sharedWhiteTexture;
    static Mesh* sharedMesh;
    static VertexHelper* sharedVertexBuilder;

private:
    // The renderer's colour setter, as the colour fades' callback.
    void SetRendererColor(Color color);
};
} // namespace TalvoEngine::UI
