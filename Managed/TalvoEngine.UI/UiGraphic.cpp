/*
 * Turns changes into queued rebuilds: the marking methods set a flag and register the graphic with
 * UiRebuildRegistry, and RunRebuildStage later consumes the flags by refilling the mesh or
 * material on the canvas renderer. The mesh and the vertex builder are static scratch objects, so
 * a rebuild has to fill them and hand them over before another one starts. The engine messages
 * keep the cached canvas and the UiGraphicRegistry entry in step, removing the graphic under the
 * canvas it was added with. Hit tests and colour fades bypass the queue: one climbs the
 * transforms, the other writes the renderer's colour.
 */
#include "Managed/TalvoEngine.UI/UiGraphic.h"

#include "Managed/TalvoEngine.UI/LayoutRebuildEntry.h"
#include "Managed/TalvoEngine/Texture.h"

namespace TalvoEngine::UI
{
using ComponentList = System::Collections::Generic::List<Component*>;
using CanvasList = System::Collections::Generic::List<Canvas*>;

// Filled on first use by GetSharedDefaultMaterial. Graphics without a material of their own draw
// with this one object, so a change to it shows on all of them.
Material* UiGraphic::sharedDefaultMaterial = nullptr;
// Fetched in OnEnable, ahead of the material pass that reads it through get_drawTexture.
Texture* UiGraphic::sharedWhiteTexture = nullptr;
// Scratch space: it holds the geometry of whichever graphic rebuilt last, so it says nothing about
// any other graphic.
Mesh* UiGraphic::sharedMesh = nullptr;
VertexHelper* UiGraphic::sharedVertexBuilder = nullptr;

namespace
{
// One builder serves every graphic: graphics rebuild one after the other on the main
// thread and the renderer keeps what it was handed.
VertexHelper* SharedBuilder()
{
    if (UiGraphic::sharedVertexBuilder == nullptr)
        UiGraphic::sharedVertexBuilder = aot::New<VertexHelper>();
    return UiGraphic::sharedVertexBuilder;
}

// A zero width or height still passes; a negative one does not, and the callers then produce an
// empty mesh instead of an inside-out quad.
bool HasDrawableRect(RectTransform* rectTransform)
{
    if (!Alive(rectTransform))
        return false;
    Rect rect = rectTransform->get_rect();
    return rect.get_width() >= 0.0f && rect.get_height() >= 0.0f;
}

// Combine returns the resulting list and accepts a null one, so the first listener needs no
// special case. The caller has to store the result.
UiGraphic::Callback* Combined(UiGraphic::Callback* list, UiGraphic::Callback* action)
{
    return aot::CastClass<UiGraphic::Callback*>(System::Delegate::Combine(list, action));
}

// Remove returns null once the last listener is gone, which is why the marking methods test for
// null before Invoke.
UiGraphic::Callback* Removed(UiGraphic::Callback* list, UiGraphic::Callback* action)
{
    return aot::CastClass<UiGraphic::Callback*>(System::Delegate::Remove(list, action));
}
} // namespace

UiGraphic::UiGraphic()
{
    color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    acceptsRaycasts = true;
    // New graphics take the Mesh-based path in ApplyGeometry until set_useLegacyMeshPath(false) is
    // called.
    useLegacyMeshPath = true;
    if (colorTweenRunner == nullptr)
        colorTweenRunner = aot::New<TweenRunner<ColorTween>>();
    colorTweenRunner->Init(this);
}

Mesh* UiGraphic::get_sharedMesh()
{
    // Tests Alive and not just null, so a mesh that has been destroyed is replaced on the next
    // rebuild.
    if (!Alive(sharedMesh))
    {
        sharedMesh = aot::New<Mesh>();
        sharedMesh->set_name(AOT_STRING("UI Graphic Shared Mesh"));
        sharedMesh->set_hideFlags(static_cast<HideFlags>(61));
    }
    return sharedMesh;
}

void UiGraphic::set_color(Color value)
{
    // Exact comparison of the four channels: setting white on a freshly constructed graphic
    // returns here and queues nothing.
    if (color.r == value.r && color.g == value.g && color.b == value.b && color.a == value.a)
        return;
    color = value;
    // The colour is baked into the vertices by OnPopulateMesh, so the mesh has to be rebuilt while
    // the material can stay.
    MarkVerticesDirty();
}

void UiGraphic::MarkAllDirty()
{
    MarkLayoutDirty();
    MarkVerticesDirty();
    MarkMaterialDirty();
}

// Layout has no flag of its own and does not enter the graphic queue; the request goes straight to
// the layout system for this rectangle.
void UiGraphic::MarkLayoutDirty()
{
    if (!IsLive())
        return;
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
    if (onLayoutDirty != nullptr)
        onLayoutDirty->Invoke();
}

void UiGraphic::MarkVerticesDirty()
{
    if (!IsLive())
        return;
    // The flag tells RunRebuildStage what to redo; registration alone would bring the graphic to
    // the pass with nothing to do.
    verticesDirty = true;
    UiRebuildRegistry::RegisterForGraphicRebuild(this);
    // Listeners hear about every mark, even when the flag was already set.
    if (onVerticesDirty != nullptr)
        onVerticesDirty->Invoke();
}

void UiGraphic::MarkMaterialDirty()
{
    if (!IsLive())
        return;
    materialDirty = true;
    UiRebuildRegistry::RegisterForGraphicRebuild(this);
    if (onMaterialDirty != nullptr)
        onMaterialDirty->Invoke();
}

// A stored material that has been destroyed counts as none, so the fallback takes over without the
// field being reset.
Material* UiGraphic::get_assignedMaterial()
{
    return Alive(assignedMaterial) ? assignedMaterial : get_fallbackMaterial();
}

void UiGraphic::set_assignedMaterial(Material* value)
{
    // Compares with the stored field, not with the getter. Storing null is therefore a real
    // change, and it switches the graphic to the fallback.
    if (Same(assignedMaterial, value))
        return;
    assignedMaterial = value;
    MarkMaterialDirty();
}

// The modifiers form a chain in component order, each receiving the previous one's result. Calling
// this has side effects: Mask and UiMaskableGraphic swap their cached stencil variants in
// ModifyMaterial, and Mask also sets the renderer's pop material.
Material* UiGraphic::get_renderMaterial()
{
    ComponentList* components = UiListPool<Component*>::Get();
    GetComponents(aot::TypeObjectOf<UiMaterialModifier>(), components);
    Material* material = get_assignedMaterial();
    for (int32_t i = 0; i < components->get_Count(); ++i)
        if (auto* modifier = aot::As<UiMaterialModifier*>(components->get_Item(i)))
            material = modifier->ModifyMaterial(material);
    // The list is borrowed from a pool and must go back on every path; the same holds for the
    // other pooled lists here.
    UiListPool<Component*>::Release(components);
    return material;
}

void UiGraphic::RunRebuildStage(UiRebuildStage stage)
{
    bool culled = aot::Checked(get_cachedRenderer())->get_cull();
    // A culled graphic leaves with its flags still set. When UiMaskableGraphic::SetCulled shows it
    // again it marks the vertices, which queues the graphic, and a material change left pending is
    // then applied in the same run.
    if (stage != UiRebuildStage::BeforeRender || culled)
        return;
    if (verticesDirty)
    {
        ApplyGeometry();
        verticesDirty = false;
    }
    if (materialDirty)
    {
        ApplyMaterial();
        materialDirty = false;
    }
}

void UiGraphic::ApplyMaterial()
{
    if (!IsLive())
        return;
    CanvasRenderer* renderer = aot::Checked(get_cachedRenderer());
    // The slot count is set first, so that slot 0 exists when the material is stored in it.
    renderer->set_materialCount(1);
    renderer->SetMaterial(get_renderMaterial(), 0);
    renderer->SetTexture(get_drawTexture());
}

void UiGraphic::ApplyGeometry()
{
    if (useLegacyMeshPath)
        GenerateLegacyMesh();
    else
        GenerateMesh();
}

// Works on the vertex builder to the end: fill, let the modifiers edit the streams, then write the
// mesh once.
void UiGraphic::GenerateMesh()
{
    VertexHelper* builder = SharedBuilder();
    if (HasDrawableRect(get_rectTransform()))
        OnPopulateMesh(builder);
    else
        builder->ClearStreams();
    ComponentList* components = UiListPool<Component*>::Get();
    GetComponents(aot::TypeObjectOf<IMeshModifier>(), components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
        if (auto* modifier = aot::As<IMeshModifier*>(components->get_Item(i)))
            modifier->ModifyMesh(builder);
    UiListPool<Component*>::Release(components);
    // The write goes through the getter, which recreates a dead mesh, so the static read on the
    // next line is valid.
    builder->WriteToMesh(get_sharedMesh());
    aot::Checked(get_cachedRenderer())->SetMesh(sharedMesh);
}

// Same steps as GenerateMesh, but the mesh is written before the modifiers run, and they receive
// the Mesh and not the builder.
void UiGraphic::GenerateLegacyMesh()
{
    Mesh* mesh = get_sharedMesh();
    if (HasDrawableRect(get_rectTransform()))
        OnPopulateMesh(mesh);
    else
        mesh->Clear();
    ComponentList* components = UiListPool<Component*>::Get();
    GetComponents(aot::TypeObjectOf<IMeshModifier>(), components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
        if (auto* modifier = aot::As<IMeshModifier*>(components->get_Item(i)))
            modifier->ModifyMesh(mesh);
    UiListPool<Component*>::Release(components);
    aot::Checked(get_cachedRenderer())->SetMesh(mesh);
}

// Bridges the Mesh-based path to the builder-based one, so a subclass that overrides just the
// VertexHelper version works with both settings of useLegacyMeshPath.
void UiGraphic::OnPopulateMesh(Mesh* mesh)
{
    VertexHelper* builder = SharedBuilder();
    OnPopulateMesh(builder);
    builder->WriteToMesh(mesh);
}

// A rectangle at (-50, -50) sized 100 by 100 gives the corners (-50, -50), (-50, 50), (50, 50) and
// (50, -50), with texture coordinates spanning 0 to 1 both ways.
void UiGraphic::OnPopulateMesh(VertexHelper* vh)
{
    Rect r = PixelAdjustedRect();
    float x0 = r.get_x();
    float y0 = r.get_y();
    float x1 = r.get_x() + r.get_width();
    float y1 = r.get_y() + r.get_height();
    Color32 c = Color32::op_Implicit(color);
    // Required because the builder is shared; the indices below also count from 0 and would
    // otherwise point at older vertices.
    aot::Checked(vh)->ClearStreams();
    vh->AddVertex(Vector3(x0, y0, 0.0f), c, Vector2(0.0f, 0.0f));
    vh->AddVertex(Vector3(x0, y1, 0.0f), c, Vector2(0.0f, 1.0f));
    vh->AddVertex(Vector3(x1, y1, 0.0f), c, Vector2(1.0f, 1.0f));
    vh->AddVertex(Vector3(x1, y0, 0.0f), c, Vector2(1.0f, 0.0f));
    // The two triangles share the diagonal between vertices 0 and 2 and wind the same way round.
    vh->AddTriangleIndices(0, 1, 2);
    vh->AddTriangleIndices(2, 3, 0);
}

// Looked up until found, then kept by this getter. The class metadata requires a RectTransform on
// the object.
RectTransform* UiGraphic::get_rectTransform()
{
    if (rectTransform == nullptr)
        rectTransform = GetComponent<RectTransform>();
    return rectTransform;
}

// Looks again once the cached renderer is dead. The result can still be null or dead, so OnDisable
// and FadeColorTo test it before use.
CanvasRenderer* UiGraphic::get_cachedRenderer()
{
    if (!Alive(cachedRenderer))
        cachedRenderer = GetComponent<CanvasRenderer>();
    return cachedRenderer;
}

// Can return null when no canvas lies above, and then searches again on the next call. Callers
// have to test the result.
Canvas* UiGraphic::get_owningCanvas()
{
    if (!Alive(owningCanvas))
        CacheCanvas();
    return owningCanvas;
}

Material* UiGraphic::GetSharedDefaultMaterial()
{
    if (!Alive(sharedDefaultMaterial))
        sharedDefaultMaterial = Canvas::GetDefaultCanvasMaterial();
    return sharedDefaultMaterial;
}

Vector2 UiGraphic::PixelAdjustPoint(Vector2 point)
{
    Canvas* canvas = get_owningCanvas();
    if (!Alive(canvas) || !canvas->get_pixelPerfect())
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, get_transform(), canvas);
}

// The rectangle stays in the graphic's local space; it is snapped to pixels just for a live canvas
// that has pixelPerfect set.
Rect UiGraphic::PixelAdjustedRect()
{
    Canvas* canvas = get_owningCanvas();
    if (!Alive(canvas) || !canvas->get_pixelPerfect())
        return aot::Checked(get_rectTransform())->get_rect();
    return RectTransformUtility::PixelAdjustRect(get_rectTransform(), canvas);
}

// Takes the nearest enabled canvas, the object's own included. The false argument leaves canvases
// on inactive objects out of the search.
void UiGraphic::CacheCanvas()
{
    CanvasList* canvases = UiListPool<Canvas*>::Get();
    get_gameObject()->GetComponentsInParent<Canvas>(false, canvases);
    if (canvases->get_Count() == 0)
    {
        owningCanvas = nullptr;
    }
    else
    {
        for (int32_t i = 0; i < canvases->get_Count(); ++i)
            if (canvases->get_Item(i)->get_isActiveAndEnabled())
            {
                owningCanvas = canvases->get_Item(i);
                break;
            }
    }
    UiListPool<Canvas*>::Release(canvases);
}

void UiGraphic::OnEnable()
{
    // Must come before AddGraphic, which files the graphic under this canvas.
    CacheCanvas();
    UiGraphicRegistry::AddGraphic(owningCanvas, this);
    if (!Alive(sharedWhiteTexture))
        sharedWhiteTexture = Texture2D::get_whiteTexture();
    // Marks made while the graphic was not live were dropped, so everything is queued afresh.
    MarkAllDirty();
}

void UiGraphic::OnDisable()
{
    UiGraphicRegistry::RemoveGraphic(owningCanvas, this);
    // Takes the graphic out of the queues, so a rebuild requested earlier does not run on a
    // disabled graphic.
    UiRebuildRegistry::UnregisterFromRebuild(this);
    CanvasRenderer* renderer = get_cachedRenderer();
    if (Alive(renderer))
        renderer->Clear();
    // Calls the layout system directly because MarkLayoutDirty ignores a graphic that is not live,
    // and the surrounding layout still has to close the gap.
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void UiGraphic::OnRectTransformDimensionsChange()
{
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    // Vertex positions come from the rectangle, so a new size always means a new mesh.
    MarkVerticesDirty();
    // During a layout pass the resize is normally the layout's own doing, and marking again would
    // ask for another layout of the same rectangle.
    if (!UiRebuildRegistry::IsRebuildingLayout())
        MarkLayoutDirty();
}

// Runs while the old parent and canvas are still in place: the registry entry is found under the
// old canvas, and the old surroundings get their layout refreshed.
void UiGraphic::OnBeforeTransformParentChanged()
{
    UiGraphicRegistry::RemoveGraphic(owningCanvas, this);
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void UiGraphic::OnTransformParentChanged()
{
    // Cleared even when the graphic is not live, so a disabled graphic does not keep the canvas of
    // its former parent. OnEnable or get_owningCanvas looks it up again.
    owningCanvas = nullptr;
    if (!IsLive())
        return;
    CacheCanvas();
    UiGraphicRegistry::AddGraphic(owningCanvas, this);
    MarkAllDirty();
}

void UiGraphic::OnDidApplyAnimationProperties()
{
    // The message does not say which property was animated, so layout, mesh and material are all
    // marked.
    MarkAllDirty();
}

void UiGraphic::OnCanvasHierarchyChanged()
{
    Canvas* previous = owningCanvas;
    owningCanvas = nullptr;
    if (!IsLive())
        return;
    CacheCanvas();
    // Same canvas as before: the existing registry entry is still right and is left alone.
    if (Same(previous, owningCanvas))
        return;
    UiGraphicRegistry::RemoveGraphic(previous, this);
    if (IsLive())
        UiGraphicRegistry::AddGraphic(owningCanvas, this);
}

// Climbs from this object to the root, or to a canvas that overrides sorting, and lets any filter
// on the way veto the point. Filters are asked even when disabled, so they must accept the point
// themselves in that state, as Mask does.
bool UiGraphic::HitTest(Vector2 screenPoint, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    ComponentList* components = UiListPool<Component*>::Get();
    Transform* t = get_transform();
    bool ignoreGroups = false;
    while (Alive(t))
    {
        t->GetComponents(aot::TypeObjectOf<Component>(), components);
        bool keepClimbing = true;
        for (int32_t i = 0; i < components->get_Count(); ++i)
        {
            Component* component = components->get_Item(i);
            auto* canvas = aot::As<Canvas*>(component);
            // Ends the climb after this object; the remaining components on it are still asked.
            if (canvas != nullptr && canvas->get_overrideSorting())
                keepClimbing = false;
            auto* filter = aot::As<UiRaycastFilter*>(component);
            if (filter == nullptr)
                continue;
            if (auto* group = aot::As<CanvasGroup*>(component))
            {
                // Once a group says to ignore its parents, the groups checked after it are
                // skipped, but masks and other filters further up can still reject the point.
                if (ignoreGroups)
                    continue;
                if (!filter->AcceptsRaycastAt(screenPoint, eventCamera))
                {
                    UiListPool<Component*>::Release(components);
                    return false;
                }
                ignoreGroups = group->get_ignoreParentGroups();
                continue;
            }
            if (!filter->AcceptsRaycastAt(screenPoint, eventCamera))
            {
                UiListPool<Component*>::Release(components);
                return false;
            }
        }
        t = keepClimbing ? t->get_parent() : nullptr;
    }
    UiListPool<Component*>::Release(components);
    return true;
}

void UiGraphic::SetRendererColor(Color value)
{
    aot::Checked(get_cachedRenderer())->SetColor(value);
}

void UiGraphic::FadeColorTo(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = get_cachedRenderer();
    // With neither RGB nor alpha selected there is nothing to fade, and a fade already running is
    // left to go on.
    if (!Alive(renderer) || (!useRGB && !useAlpha))
        return;
    // Starts from what the renderer shows now, so a fade requested halfway through another one
    // continues without a jump.
    Color current = renderer->GetColor();
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b && current.a == targetColor.a)
    {
        // Already there: a fade still running toward another colour would carry the
        // graphic away from the one asked for last.
        colorTweenRunner->StopTween();
        return;
    }
    ColorTween tween{};
    tween.m_StartColor = current;
    tween.m_TargetColor = targetColor;
    tween.m_Duration = duration;
    tween.m_IgnoreTimeScale = ignoreTimeScale;
    // Both flags false has already returned above, so the last case means alpha alone.
    tween.m_TweenMode = useRGB && useAlpha ? ColorTween::Mode::All : (useRGB ? ColorTween::Mode::RGB : ColorTween::Mode::Alpha);
    tween.AddOnChangedCallback(aot::BindDelegate<Events::ScriptEventAction<Color>, &UiGraphic::SetRendererColor>(this));
    colorTweenRunner->StartTween(tween);
}

// The black RGB in the target is a filler: useRGB is false, so the mode is Alpha and those
// channels are not faded.
void UiGraphic::FadeAlphaTo(float alpha, float duration, bool ignoreTimeScale)
{
    FadeColorTo(Color(0.0f, 0.0f, 0.0f, alpha), duration, ignoreTimeScale, true, false);
}

// Adding the same action twice makes it run twice per mark, and each removal takes out one of
// them.
void UiGraphic::AddLayoutDirtyListener(Callback* action)
{
    onLayoutDirty = Combined(onLayoutDirty, action);
}
void UiGraphic::RemoveLayoutDirtyListener(Callback* action)
{
    onLayoutDirty = Removed(onLayoutDirty, action);
}
void UiGraphic::AddVerticesDirtyListener(Callback* action)
{
    onVerticesDirty = Combined(onVerticesDirty, action);
}
void UiGraphic::RemoveVerticesDirtyListener(Callback* action)
{
    onVerticesDirty = Removed(onVerticesDirty, action);
}
void UiGraphic::AddMaterialDirtyListener(Callback* action)
{
    onMaterialDirty = Combined(onMaterialDirty, action);
}
void UiGraphic::RemoveMaterialDirtyListener(Callback* action)
{
    onMaterialDirty = Removed(onMaterialDirty, action);
}

// Registers the interface with the runtime's type data; get_renderMaterial searches for components
// by this type.
AOT_DEFINE_CLASS(UiMaterialModifier, "TalvoEngine.UI", "UiMaterialModifier")
{
    AOT_METHOD(ModifyMaterial);
}

AOT_DEFINE_CLASS(UiGraphic, "TalvoEngine.UI", "UiGraphic")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    // Abstract in the type data: components are made from subclasses.
    d.Flags(aot::kTypeAttrAbstract);
    d.Interface<UiRebuildElement>();
    // The cached getters for the rectangle and the renderer rely on these two required components.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<CanvasRenderer>);
    d.Attribute<DisallowMultipleInclusionAttribute>();
    // The former name lets data saved under "m_Mat" load into this field.
    AOT_FIELD(assignedMaterial).Flags(aot::kFieldFamily).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_Mat">);
    AOT_FIELD(color).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(acceptsRaycasts).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // The caches, flags and listeners from here to colorTweenRunner are run-time state and are not
    // saved with the object.
    AOT_FIELD(rectTransform).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(cachedRenderer).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(owningCanvas).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(verticesDirty).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(materialDirty).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(onLayoutDirty).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(onVerticesDirty).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(onMaterialDirty).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(colorTweenRunner).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(useLegacyMeshPath).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(sharedDefaultMaterial).Flags(aot::kFieldFamily | aot::kFieldStatic);
    AOT_STATIC_FIELD(sharedWhiteTexture).Flags(aot::kFieldFamily | aot::kFieldStatic);
    AOT_STATIC_FIELD(sharedMesh).Flags(aot::kFieldFamily | aot::kFieldStatic);
    AOT_STATIC_FIELD(sharedVertexBuilder).Flags(aot::kFieldFamily | aot::kFieldStatic);
    AOT_METHOD(MarkAllDirty).Virtual();
    AOT_METHOD(MarkLayoutDirty).Virtual();
    AOT_METHOD(MarkVerticesDirty).Virtual();
    AOT_METHOD(MarkMaterialDirty).Virtual();
    AOT_METHOD(get_fallbackMaterial).Virtual();
    AOT_METHOD(get_assignedMaterial).Virtual();
    AOT_METHOD(set_assignedMaterial).Virtual();
    AOT_METHOD(get_renderMaterial).Virtual();
    AOT_METHOD(get_drawTexture).Virtual();
    AOT_METHOD(RunRebuildStage).Virtual();
    AOT_METHOD(get_transform).Virtual();
    AOT_METHOD(LayoutRebuildDone).Virtual();
    AOT_METHOD(GraphicRebuildDone).Virtual();
    AOT_METHOD(IsGone).Virtual();
    AOT_METHOD(ApplyMaterial).Virtual();
    AOT_METHOD(ApplyGeometry).Virtual();
    AOT_METHOD(FillVertexList).Virtual().Attribute<ObsoleteInPlayerAttribute>();
    // Two overloads share this name, so each is picked by its full signature; the same goes for
    // FadeColorTo.
    AOT_METHOD_SIG(OnPopulateMesh, void (Self::*)(Mesh*)).Virtual().Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD_SIG(OnPopulateMesh, void (Self::*)(VertexHelper*)).Virtual();
    AOT_METHOD(MatchNativeSize).Virtual();
    AOT_METHOD(HitTest).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnRectTransformDimensionsChange).Virtual();
    AOT_METHOD(OnBeforeTransformParentChanged).Virtual();
    AOT_METHOD(OnTransformParentChanged).Virtual();
    AOT_METHOD(OnDidApplyAnimationProperties).Virtual();
    AOT_METHOD(OnCanvasHierarchyChanged).Virtual();
    AOT_METHOD(get_color);
    AOT_METHOD(set_color);
    AOT_METHOD(get_acceptsRaycasts);
    AOT_METHOD(set_acceptsRaycasts);
    AOT_METHOD(get_useLegacyMeshPath);
    AOT_METHOD(set_useLegacyMeshPath);
    AOT_METHOD(get_drawDepth);
    AOT_METHOD(get_rectTransform);
    AOT_METHOD(get_cachedRenderer);
    AOT_METHOD(get_owningCanvas);
    AOT_METHOD(GetSharedDefaultMaterial);
    AOT_METHOD(PixelAdjustPoint);
    AOT_METHOD(PixelAdjustedRect);
    AOT_METHOD_SIG(FadeColorTo, void (Self::*)(Color, float, bool, bool, bool));
    AOT_METHOD_SIG(FadeColorTo, void (Self::*)(Color, float, bool, bool));
    AOT_METHOD(FadeAlphaTo);
    AOT_METHOD(AddLayoutDirtyListener);
    AOT_METHOD(RemoveLayoutDirtyListener);
    AOT_METHOD(AddVerticesDirtyListener);
    AOT_METHOD(RemoveVerticesDirtyListener);
    AOT_METHOD(AddMaterialDirtyListener);
    AOT_METHOD(RemoveMaterialDirtyListener);
    AOT_METHOD(CacheCanvas);
}
} // namespace TalvoEngine::UI
