/*
 * Limits where UI elements draw, in two ways. Mask marks the stencil with one bit per nesting
 * level and UiMaskableGraphic tests those bits, both through material variants borrowed from the
 * reference-counted UiStencilMaterialCache. RectMask2D uses no stencil: when
 * UiClipperRegistry::CullAll runs, it intersects its rectangle with those of the masks above and
 * passes the result to its targets for clipping and culling. Enabling or disabling a mask notifies
 * the components below it, so that they work out their depth or parent mask again.
 */
#include "Managed/TalvoEngine.UI/UiMasking.h"

#include <climits>
#include <string>

#include "Managed/TalvoEngine/Application.h"

namespace TalvoEngine::UI
{
using ComponentList = System::Collections::Generic::List<Component*>;
using CanvasList = System::Collections::Generic::List<Canvas*>;

// Shared by all masks and maskable graphics; created by get_entries on first use.
UiStencilMaterialCache::EntryList* UiStencilMaterialCache::s_Entries = nullptr;
UiClipperRegistry* UiClipperRegistry::s_Instance = nullptr;

// The "UI/Default" shader declares these; other UI shaders that want masking must too.
System::String* UiStencilNames::Reference() { return AOT_STRING("_StencilRef"); }
System::String* UiStencilNames::Operation() { return AOT_STRING("_StencilPass"); }
System::String* UiStencilNames::Comparison() { return AOT_STRING("_StencilCompare"); }
System::String* UiStencilNames::ReadMask() { return AOT_STRING("_StencilReadMask"); }
System::String* UiStencilNames::WriteMask() { return AOT_STRING("_StencilWriteMask"); }
System::String* UiStencilNames::ColorMask() { return AOT_STRING("_ColorWriteMask"); }
// Optional, unlike the six names above: Add checks that the material has this property and carries
// on without it.
System::String* UiStencilNames::AlphaClip() { return AOT_STRING("_UiAlphaClip"); }
// A shader keyword, not a property; Add switches it together with the alpha clip setting.
System::String* UiStencilNames::AlphaClipKeyword() { return AOT_STRING("TALVO_UI_ALPHACLIP"); }

namespace
{
// One stencil bit per level: depths 0 to 7 use the bits 1 to 128, which fills the 8-bit stencil.
constexpr int32_t kMaxMaskDepth = 8;
// These operation, comparison and colour values reach the shader as plain integers through SetInt,
// so they must keep the numbering the shader's render state expects.
constexpr int32_t kStencilKeep = 0;
constexpr int32_t kStencilZero = 1;
constexpr int32_t kStencilReplace = 2;
constexpr int32_t kCompareEqual = 3;
constexpr int32_t kCompareAlways = 8;
// Four bits, one per colour channel: 8 + 4 + 2 + 1. A colour mask of 0 writes the stencil and no
// visible pixels.
constexpr int32_t kColorWriteAll = 15;

// The bits 0 .. count-1 set; the stencil is 8 bits wide, deeper levels only repeat it.
int32_t LowBits(int32_t count)
{
    // LowBits(3) is (1 << 3) - 1 = 7. From 31 on the shift would leave the range of a signed
    // 32-bit integer, so the largest value is returned instead.
    return count >= 31 ? INT32_MAX : (1 << count) - 1;
}

// Makes log and material names possible for a dead object, whose name is not read.
std::string NameOf(TalvoEngine::Object* object)
{
    return Alive(object) ? aot::StringToUTF8(object->get_name()) : std::string("Null");
}

// Walks backwards because RemoveAt moves the later items down. The order of the rest is kept, so
// item 0 is still the nearest mask for FindRectMaskFor.
template <typename T>
void DropDisabled(System::Collections::Generic::List<T*>* list)
{
    for (int32_t i = list->get_Count() - 1; i >= 0; --i)
        if (!Alive(list->get_Item(i)) || !list->get_Item(i)->get_isActiveAndEnabled())
            list->RemoveAt(i);
}

// Uses two opposite corners: (10, 20) and (110, 70) give a rectangle at (10, 20) sized 100 by 50.
// For a flipped element the size comes out negative, which CullAgainst allows for in its overlap
// test.
Rect SpanOfCorners(aot::Array<Vector3>* corners)
{
    Vector3 c0 = corners->Items()[0];
    Vector3 c2 = corners->Items()[2];
    return Rect(c0.x, c0.y, c2.x - c0.x, c2.y - c0.y);
}
} // namespace

// ---- UiMaskableGraphic -----------------------------------------------------------------

UiMaskableGraphic::UiMaskableGraphic()
{
    // Makes the first ModifyMaterial compute the depth instead of trusting the field's initial
    // value.
    recalculateStencil = true;
    allowMasking = true;
    m_ShouldRecalculateObsolete = true;
    cullStateChanged = aot::New<UiCullStateEvent>();
    // Reused by each get_rootCanvasSpaceRect call, so that the culling pass allocates no array per
    // graphic.
    cornerBuffer = CornerArray::New(4);
}

void UiMaskableGraphic::set_allowMasking(bool value)
{
    if (allowMasking == value)
        return;
    allowMasking = value;
    // ModifyMaterial caches the depth, so without this flag the rebuild would go on using the
    // value from the old setting.
    recalculateStencil = true;
    MarkMaterialDirty();
}

// Runs as a link in the get_renderMaterial chain. The depth is found by climbing the hierarchy, so
// it is cached and recomputed just after something has set recalculateStencil.
Material* UiMaskableGraphic::ModifyMaterial(Material* baseMaterial)
{
    if (recalculateStencil)
    {
        Transform* t = get_transform();
        // With masking off the depth is 0 and the base material passes through unchanged.
        stencilDepth = allowMasking ? UiMaskUtility::StencilDepthOf(t, UiMaskUtility::FindSortingRootCanvas(t)) : 0;
        recalculateStencil = false;
    }
    // An object that carries a Mask leaves the stencil state to that Mask's own ModifyMaterial.
    if (stencilDepth > 0 && !Alive(GetComponent<Mask>()))
    {
        int32_t bits = LowBits(stencilDepth);
        // At depth 2 the bits are 3: pixels are drawn where the stencil holds both low bits, and
        // the write mask of 0 with Keep leaves the stencil as it is.
        Material* variant = UiStencilMaterialCache::Add(baseMaterial, bits, kStencilKeep, kCompareEqual, kColorWriteAll, bits, 0);
        // Release comes after Add on purpose. If both are the same variant, its count goes from 1
        // to 2 and back to 1; the other way round it would reach 0 and the material would be
        // destroyed and built again.
        UiStencilMaterialCache::Remove(stencilTestMaterial);
        stencilTestMaterial = variant;
        return variant;
    }
    return baseMaterial;
}

// Called for each target on each clipping pass, so it returns early unless the clip rectangle, its
// validity or the renderer's position has changed.
void UiMaskableGraphic::CullAgainst(Rect clipRect, bool valid)
{
    // hasCulledAgainst makes the first call after attaching count as a change, whatever the stored
    // rectangle holds.
    bool rectChanged = !hasCulledAgainst || valid != culledAgainstValid || clipRect.m_XMin != culledAgainstRect.m_XMin ||
                       clipRect.m_YMin != culledAgainstRect.m_YMin || clipRect.m_Width != culledAgainstRect.m_Width ||
                       clipRect.m_Height != culledAgainstRect.m_Height;
    if (!rectChanged && !aot::Checked(get_cachedRenderer())->get_hasMoved())
        return;
    hasCulledAgainst = true;
    culledAgainstRect = clipRect;
    culledAgainstValid = valid;
    // An invalid clip means that nothing can be visible. Otherwise a clip of (0, 0) sized 100 by
    // 100 culls a graphic whose rectangle starts at x = 150. The true argument lets rectangles
    // with negative sizes be compared.
    bool culled = !valid || !clipRect.Overlaps(get_rootCanvasSpaceRect(), true);
    SetCulled(culled);
}

void UiMaskableGraphic::SetCulled(bool culled)
{
    CanvasRenderer* renderer = aot::Checked(get_cachedRenderer());
    bool changed = renderer->get_cull() != culled;
    // Must precede MarkVerticesDirty: the rebuild reads this flag and skips culled graphics, so a
    // graphic coming back into view has to be uncovered first.
    renderer->set_cull(culled);
    if (!changed)
        return;
    aot::Checked(cullStateChanged)->Invoke(culled);
    MarkVerticesDirty();
}

// Invalid lifts the clipping altogether. During a normal pass that shows nothing extra, because
// CullAgainst hides the graphic for an invalid clip.
void UiMaskableGraphic::ApplyClipRect(Rect clipRect, bool valid)
{
    CanvasRenderer* renderer = aot::Checked(get_cachedRenderer());
    if (valid)
        renderer->EnableRectClipping(clipRect);
    else
        renderer->DisableRectClipping();
}

// Just leaves a note; the depth is counted in the next material rebuild. The flag stays set even
// if the mark is dropped because the graphic is not live.
void UiMaskableGraphic::RefreshStencil()
{
    recalculateStencil = true;
    MarkMaterialDirty();
}

// The result is in the space of the root canvas, the same one RectMask2D::get_canvasSpaceRect aims
// for, so that CullAgainst compares like with like. Without a live canvas the corners stay in
// world space.
Rect UiMaskableGraphic::get_rootCanvasSpaceRect()
{
    aot::Checked(get_rectTransform())->GetWorldCorners(cornerBuffer);
    Canvas* canvas = get_owningCanvas();
    if (Alive(canvas))
    {
        Transform* root = aot::Checked(canvas->get_rootCanvas())->get_transform();
        // Converts in place: the world corners are overwritten one by one.
        for (int32_t i = 0; i < 4; ++i)
            cornerBuffer->Items()[i] = root->InverseTransformPoint(cornerBuffer->Items()[i]);
    }
    return SpanOfCorners(cornerBuffer);
}

// Moves the graphic between rectangle masks. With masking off or the graphic not live the new mask
// is null, so the same call also serves to leave a mask.
void UiMaskableGraphic::ReattachToRectMask()
{
    RectMask2D* newMask = allowMasking && IsLive() ? UiMaskUtility::FindRectMaskFor(this) : nullptr;
    if (!Same(newMask, parentRectMask) && Alive(parentRectMask))
    {
        parentRectMask->RemoveClipTarget(this);
        // The old mask will not call CullAgainst for this graphic again, so a graphic it had
        // culled would stay hidden without this.
        SetCulled(false);
        hasCulledAgainst = false;
    }
    // Also done when the mask is unchanged: the mask ignores the duplicate but is told to send out
    // its clip rectangle again.
    if (Alive(newMask))
        newMask->AddClipTarget(this);
    parentRectMask = newMask;
}

// StencilDepthOf counts a Mask just while its graphic is live, so switching this graphic on or off
// changes the depth of everything below.
void UiMaskableGraphic::NotifyOwnStencilChange()
{
    if (Alive(GetComponent<Mask>()))
        UiMaskUtility::NotifyStencilChange(this);
}

void UiMaskableGraphic::OnEnable()
{
    // The base call comes first: it finds the canvas and registers the graphic before the mask
    // state is worked out.
    UiGraphic::OnEnable();
    // The parent may have changed while the graphic was disabled, when OnTransformParentChanged
    // returns before setting the flag.
    recalculateStencil = true;
    ReattachToRectMask();
    MarkMaterialDirty();
    NotifyOwnStencilChange();
}

void UiMaskableGraphic::OnDisable()
{
    UiGraphic::OnDisable();
    recalculateStencil = true;
    MarkMaterialDirty();
    // With the graphic no longer live this finds no mask, so it leaves the current one and drops
    // its clipping.
    ReattachToRectMask();
    UiStencilMaterialCache::Remove(stencilTestMaterial);
    // The reference has been given back; clearing the field keeps a later Remove from releasing it
    // a second time.
    stencilTestMaterial = nullptr;
    NotifyOwnStencilChange();
}

void UiMaskableGraphic::OnTransformParentChanged()
{
    UiGraphic::OnTransformParentChanged();
    if (!get_isActiveAndEnabled())
        return;
    // A new parent means other masks above, both for the stencil depth and for the rectangle.
    recalculateStencil = true;
    ReattachToRectMask();
    MarkMaterialDirty();
}

void UiMaskableGraphic::OnCanvasHierarchyChanged()
{
    UiGraphic::OnCanvasHierarchyChanged();
    if (!get_isActiveAndEnabled())
        return;
    // The depth count stops at the nearest canvas that overrides sorting, so a canvas change can
    // alter it although no mask has changed.
    recalculateStencil = true;
    ReattachToRectMask();
    MarkMaterialDirty();
}

// ---- Mask --------------------------------------------------------------------------------

UiGraphic* Mask::get_maskGraphic()
{
    // Can stay null, since the metadata does not require a graphic on a Mask; callers test Alive.
    // A mask without a live graphic is not counted as a stencil level.
    if (maskGraphic == nullptr)
        maskGraphic = GetComponent<UiGraphic>();
    return maskGraphic;
}

RectTransform* Mask::get_rectTransform()
{
    if (rectTransform == nullptr)
        rectTransform = GetComponent<RectTransform>();
    return rectTransform;
}

// Affects just the colour mask chosen in ModifyMaterial, so the graphic needs a new material but
// not a new mesh.
void Mask::set_showGraphic(bool value)
{
    if (showGraphic == value)
        return;
    showGraphic = value;
    UiGraphic* graphic = get_maskGraphic();
    if (Alive(graphic))
        graphic->MarkMaterialDirty();
}

bool Mask::AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera)
{
    // A disabled mask must let every point through, because UiGraphic::HitTest asks filters
    // without looking at their enabled state.
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), screenPoint, eventCamera);
}

// Produces two variants: one that marks this mask's area in the stencil, returned for the graphic
// to draw with, and a pop variant, given to the renderer, that restores the value the outer masks
// had left.
Material* Mask::ModifyMaterial(Material* baseMaterial)
{
    UiGraphic* graphic = get_maskGraphic();
    if (!Alive(graphic) || !get_isActiveAndEnabled())
        return baseMaterial;
    Transform* t = get_transform();
    // Counts the masks above and not this one, so the outermost mask gets 0.
    int32_t depth = UiMaskUtility::StencilDepthOf(t, UiMaskUtility::FindSortingRootCanvas(t));
    if (depth >= kMaxMaskDepth)
    {
        Debug::LogError(AOT_STRING("A mask is nested more than eight levels deep; masks below the eighth level do nothing."),
                        get_gameObject());
        return baseMaterial;
    }
    // Depth 0 gives bit 1, depth 2 gives bit 4; depth 8 would need 256, which no longer fits the
    // stencil.
    int32_t bit = 1 << depth;
    int32_t colour = showGraphic ? kColorWriteAll : 0;
    CanvasRenderer* renderer = aot::Checked(graphic->get_cachedRenderer());
    Material* maskVariant;
    Material* popVariant;
    if (depth == 0)
    {
        // The outermost mask depends on no earlier value: it writes 1 over the whole byte wherever
        // its graphic draws.
        maskVariant = UiStencilMaterialCache::Add(baseMaterial, 1, kStencilReplace, kCompareAlways, colour, 255, 255);
        UiStencilMaterialCache::Remove(stencilMaterial);
        stencilMaterial = maskVariant;
        // Sets the same area back to 0 without touching the colours.
        popVariant = UiStencilMaterialCache::Add(baseMaterial, 1, kStencilZero, kCompareAlways, 0, 255, 255);
        UiStencilMaterialCache::Remove(popMaterial);
        popMaterial = popVariant;
    }
    else
    {
        // At depth 2 the bit is 4 and levels is 4 | 3 = 7, this mask's bit together with those of
        // all masks outside it.
        int32_t levels = bit | (bit - 1);
        // At depth 2 this passes where the low two bits already equal 3, that is inside both outer
        // masks, and writes 7 there. A pixel outside either of them stays unmarked.
        maskVariant = UiStencilMaterialCache::Add(baseMaterial, levels, kStencilReplace, kCompareEqual, colour, bit - 1, levels);
        UiStencilMaterialCache::Remove(stencilMaterial);
        stencilMaterial = maskVariant;
        renderer->set_hasPopInstruction(true);
        // Undoes that step: the reference is 3 and the write mask 7, so a stencil value of 7 goes
        // back to 3.
        popVariant = UiStencilMaterialCache::Add(baseMaterial, bit - 1, kStencilReplace, kCompareEqual, 0, bit - 1, levels);
        UiStencilMaterialCache::Remove(popMaterial);
        popMaterial = popVariant;
    }
    // The pop slot has to exist before SetPopMaterial fills it.
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(popMaterial, 0);
    return stencilMaterial;
}

void Mask::OnEnable()
{
    UiGraphic* graphic = get_maskGraphic();
    if (Alive(graphic))
    {
        aot::Checked(graphic->get_cachedRenderer())->set_hasPopInstruction(true);
        // Brings the graphic back through get_renderMaterial, where this mask now supplies the
        // material.
        graphic->MarkMaterialDirty();
    }
    // Runs even without a graphic; the components below simply recount and arrive at the same
    // depth.
    UiMaskUtility::NotifyStencilChange(this);
}

void Mask::OnDisable()
{
    UiGraphic* graphic = get_maskGraphic();
    if (Alive(graphic))
    {
        graphic->MarkMaterialDirty();
        CanvasRenderer* renderer = aot::Checked(graphic->get_cachedRenderer());
        renderer->set_hasPopInstruction(false);
        // The renderer lets go of the pop material before the reference below is released, since
        // that release may destroy it.
        renderer->set_popMaterialCount(0);
    }
    UiStencilMaterialCache::Remove(stencilMaterial);
    stencilMaterial = nullptr;
    UiStencilMaterialCache::Remove(popMaterial);
    popMaterial = nullptr;
    // Comes last, when this mask no longer counts, so that the graphics below drop one level.
    UiMaskUtility::NotifyStencilChange(this);
}

bool Mask::IsMaskingEnabled()
{
    // Raises on every call, so control does not reach the end of the function and no value is
    // returned.
    aot::RaiseNotSupported("Mask.IsMaskingEnabled is no longer supported; read the mask's enabled flag instead.");
}

// ---- Rectangle masks ---------------------------------------------------------------------

UiRectVertexClipper::UiRectVertexClipper()
{
    worldCorners = aot::Array<Vector3>::New(4);
    canvasCorners = aot::Array<Vector3>::New(4);
}

// Reads the corners in world space and converts them to the canvas's local space. Without a live
// canvas the result is an empty rectangle, which FindClipRect goes on to report as invalid.
Rect UiRectVertexClipper::CanvasSpaceRectOf(RectTransform* rt, Canvas* canvas)
{
    if (!Alive(canvas))
        return Rect();
    aot::Checked(rt)->GetWorldCorners(worldCorners);
    Transform* canvasTransform = canvas->get_transform();
    for (int32_t i = 0; i < 4; ++i)
        canvasCorners->Items()[i] = canvasTransform->InverseTransformPoint(worldCorners->Items()[i]);
    return SpanOfCorners(canvasCorners);
}

RectMask2D::RectMask2D()
{
    vertexClipper = aot::New<UiRectVertexClipper>();
    clipTargets = aot::New<ClippableList>();
    clipMasks = aot::New<MaskList>();
}

RectTransform* RectMask2D::get_rectTransform()
{
    if (rectTransform == nullptr)
        rectTransform = GetComponent<RectTransform>();
    return rectTransform;
}

// Measured in the outermost canvas, the last in the list, so that nested masks can be intersected
// with each other even when canvases lie between them.
Rect RectMask2D::get_canvasSpaceRect()
{
    CanvasList* canvases = UiListPool<Canvas*>::Get();
    get_gameObject()->GetComponentsInParent<Canvas>(false, canvases);
    Canvas* outermost = canvases->get_Count() > 0 ? canvases->get_Item(canvases->get_Count() - 1) : nullptr;
    UiListPool<Canvas*>::Release(canvases);
    return vertexClipper->CanvasSpaceRectOf(get_rectTransform(), outermost);
}

void RectMask2D::AddClipTarget(UiClippable* clippable)
{
    if (clippable == nullptr)
        return;
    // The list holds each target once, so RemoveClipTarget needs to take out just one entry.
    if (!clipTargets->Contains(clippable))
        clipTargets->Add(clippable);
    // Set for a known target too, because it may have lost its clip rectangle while this mask's
    // own rectangle stayed the same.
    forceClip = true;
}

void RectMask2D::RemoveClipTarget(UiClippable* clippable)
{
    if (clippable == nullptr)
        return;
    // Lifts the clipping before letting go. This does not depend on the list, so it also works
    // after OnDisable has emptied it.
    clippable->ApplyClipRect(Rect(), false);
    clipTargets->Remove(clippable);
    forceClip = true;
}

// Called through UiClipperRegistry::CullAll. It finds the clip rectangle, sends it out if needed,
// then has each target decide whether it is culled.
void RectMask2D::ApplyClipping()
{
    // Collecting the masks above climbs the hierarchy, so the list is kept until something flags
    // it; the rectangles themselves are read afresh on each pass.
    if (recalculateClipMasks)
    {
        UiMaskUtility::CollectRectMasksAbove(this, clipMasks);
        recalculateClipMasks = false;
    }
    bool valid = false;
    Rect clipRect = UiClipUtility::FindClipRect(clipMasks, valid);
    // Validity needs no comparison of its own: an invalid result is an empty rectangle and a valid
    // one has a positive width and height, so the two always differ.
    bool changed = clipRect.m_XMin != lastClipRect.m_XMin || clipRect.m_YMin != lastClipRect.m_YMin ||
                   clipRect.m_Width != lastClipRect.m_Width || clipRect.m_Height != lastClipRect.m_Height;
    if (changed || forceClip)
    {
        for (int32_t i = 0; i < clipTargets->get_Count(); ++i)
            clipTargets->get_Item(i)->ApplyClipRect(clipRect, valid);
        lastClipRect = clipRect;
        lastClipRectValid = valid;
    }
    // Runs even when the clip rectangle is unchanged, since a target may have moved in or out of
    // it, as happens in scrolling.
    for (int32_t i = 0; i < clipTargets->get_Count(); ++i)
        clipTargets->get_Item(i)->CullAgainst(lastClipRect, lastClipRectValid);
}

bool RectMask2D::AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera)
{
    // Disabled means no restriction, as for Mask. HitTest meets nested masks one by one, so a
    // point has to lie inside each of them.
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), screenPoint, eventCamera);
}

void RectMask2D::OnEnable()
{
    recalculateClipMasks = true;
    UiClipperRegistry::Register(this);
    // The components below look for their nearest mask again and can now find this one.
    UiMaskUtility::NotifyRectMaskChange(this);
}

void RectMask2D::OnDisable()
{
    // The targets are dropped without a call to each; the notification below is what makes them
    // look for another mask.
    clipTargets->Clear();
    clipMasks->Clear();
    UiClipperRegistry::Unregister(this);
    UiMaskUtility::NotifyRectMaskChange(this);
}

// ---- Stencil material cache --------------------------------------------------------------

UiStencilMaterialCache::EntryList* UiStencilMaterialCache::get_entries()
{
    if (s_Entries == nullptr)
        s_Entries = aot::New<EntryList>();
    return s_Entries;
}

// Returns a shared variant of the base material with the given stencil state. Each call that
// returns a variant takes one reference, to be given back with Remove. When the base material
// itself comes back nothing was counted, and Remove ignores it.
Material* UiStencilMaterialCache::Add(Material* baseMaterial, int32_t stencilId, int32_t operation, int32_t compare, int32_t colorMask,
                                      int32_t readMask, int32_t writeMask)
{
    // No stencil value to use and all colours written: the base material already does that.
    if ((stencilId <= 0 && colorMask == kColorWriteAll) || !Alive(baseMaterial))
        return baseMaterial;
    System::String* required[] = {UiStencilNames::Reference(), UiStencilNames::Operation(), UiStencilNames::Comparison(),
                                  UiStencilNames::ReadMask(),  UiStencilNames::WriteMask(), UiStencilNames::ColorMask()};
    // All six properties are needed, so the first one lacking turns masking off for this material;
    // it is still drawn, just unmasked.
    for (System::String* property : required)
        if (!baseMaterial->HasProperty(property))
        {
            std::string text = "Material " + NameOf(baseMaterial) + " cannot be used for masking: its shader has no " +
                               aot::StringToUTF8(property) + " property.";
            Debug::LogWarning(System::String::New(text.c_str()), baseMaterial);
            return baseMaterial;
        }
    EntryList* entries = get_entries();
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        UiStencilCacheEntry* entry = entries->get_Item(i);
        // The base material and all six settings must agree. Graphics at the same depth with the
        // same base material therefore share one variant.
        if (Same(entry->baseMaterial, baseMaterial) && entry->stencilId == stencilId && entry->operation == operation &&
            entry->compare == compare && entry->readMask == readMask && entry->writeMask == writeMask && entry->colorMask == colorMask)
        {
            ++entry->count;
            return entry->customMaterial;
        }
    }
    auto* entry = aot::New<UiStencilCacheEntry>();
    entry->count = 1;
    entry->baseMaterial = baseMaterial;
    // A separate material, so the stencil settings below leave the base material as it was.
    entry->customMaterial = aot::New<Material>(baseMaterial);
    entry->customMaterial->set_hideFlags(static_cast<HideFlags>(61));
    entry->stencilId = stencilId;
    entry->operation = operation;
    entry->compare = compare;
    entry->readMask = readMask;
    entry->writeMask = writeMask;
    entry->colorMask = colorMask;
    // On for variants that write the stencil: Replace with write mask 255 turns it on, while Keep
    // with write mask 0, as used by UiMaskableGraphic, leaves it off.
    entry->useAlphaClip = operation != kStencilKeep && writeMask > 0;
    // The name helps to recognise the variant in tools; the search above compares the entry's
    // fields and not this text.
    std::string name = "Stencil variant id " + std::to_string(stencilId) + ", op " + std::to_string(operation) + ", compare " +
                       std::to_string(compare) + ", write " + std::to_string(writeMask) + ", read " + std::to_string(readMask) +
                       ", colour " + std::to_string(colorMask) + ", alpha clip " + (entry->useAlphaClip ? "True" : "False") + " of " +
                       NameOf(baseMaterial);
    Material* variant = entry->customMaterial;
    variant->set_name(System::String::New(name.c_str()));
    variant->SetInt(UiStencilNames::Reference(), stencilId);
    variant->SetInt(UiStencilNames::Operation(), operation);
    variant->SetInt(UiStencilNames::Comparison(), compare);
    variant->SetInt(UiStencilNames::ReadMask(), readMask);
    variant->SetInt(UiStencilNames::WriteMask(), writeMask);
    variant->SetInt(UiStencilNames::ColorMask(), colorMask);
    if (variant->HasProperty(UiStencilNames::AlphaClip()))
        variant->SetInt(UiStencilNames::AlphaClip(), entry->useAlphaClip ? 1 : 0);
    if (entry->useAlphaClip)
        variant->EnableKeyword(UiStencilNames::AlphaClipKeyword());
    else
        variant->DisableKeyword(UiStencilNames::AlphaClipKeyword());
    entries->Add(entry);
    return variant;
}

// Gives back one reference. Null, dead or uncached materials are ignored, so callers may pass
// whatever they hold.
void UiStencilMaterialCache::Remove(Material* customMaterial)
{
    if (!Alive(customMaterial))
        return;
    EntryList* entries = get_entries();
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        UiStencilCacheEntry* entry = entries->get_Item(i);
        if (!Same(entry->customMaterial, customMaterial))
            continue;
        // With three users the count runs 3, 2, 1, and the third Remove destroys the material.
        if (--entry->count == 0)
        {
            UiObjectDisposal::DestroyImmediate(entry->customMaterial);
            entry->baseMaterial = nullptr;
            entries->RemoveAt(i);
        }
        // A variant belongs to a single entry, so the search ends here; after RemoveAt the index
        // would also point at the following entry.
        return;
    }
}

// Destroys the variants whatever their counts. Holders that call Remove afterwards find no entry,
// and nothing happens.
void UiStencilMaterialCache::ClearAll()
{
    EntryList* entries = get_entries();
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        UiStencilCacheEntry* entry = entries->get_Item(i);
        UiObjectDisposal::DestroyImmediate(entry->customMaterial);
        entry->baseMaterial = nullptr;
    }
    entries->Clear();
}

// ---- Registries and utilities ------------------------------------------------------------

UiClipperRegistry* UiClipperRegistry::get_instance()
{
    if (s_Instance == nullptr)
        s_Instance = aot::New<UiClipperRegistry>();
    return s_Instance;
}

void UiClipperRegistry::Register(UiClipper* clipper)
{
    if (clipper == nullptr)
        return;
    // Enabling a mask that is already registered must not make it clip twice in a pass.
    get_instance()->clippers->AddIfAbsent(clipper);
}

void UiClipperRegistry::Unregister(UiClipper* clipper)
{
    get_instance()->clippers->Remove(clipper);
}

// Runs the clipping of every registered clipper. The count is read again at each step, so the loop
// stays within the set if it shrinks on the way.
void UiClipperRegistry::CullAll()
{
    UiIndexedSet<UiClipper*>* clippers = get_instance()->clippers;
    for (int32_t i = 0; i < clippers->get_Count(); ++i)
        aot::Checked(clippers->get_Item(i))->ApplyClipping();
}

// (0, 0) sized 100 by 100 and (50, 20) sized 100 by 50 meet in (50, 20) sized 50 by 50. Rectangles
// that just touch give a zero width or height here, which FindClipRect rejects.
Rect UiClipUtility::IntersectRects(Rect a, Rect b)
{
    float xMin = Mathf::Max(a.m_XMin, b.m_XMin);
    float xMax = Mathf::Min(a.m_XMin + a.m_Width, b.m_XMin + b.m_Width);
    float yMin = Mathf::Max(a.m_YMin, b.m_YMin);
    float yMax = Mathf::Min(a.m_YMin + a.m_Height, b.m_YMin + b.m_Height);
    if (xMax >= xMin && yMax >= yMin)
        return Rect(xMin, yMin, xMax - xMin, yMax - yMin);
    return Rect();
}

// Intersects the rectangles of all the masks given. With no masks or no common area valid is
// false, and callers must check it before using the rectangle.
Rect UiClipUtility::FindClipRect(RectMask2D::MaskList* masks, bool& valid)
{
    valid = false;
    if (masks == nullptr || masks->get_Count() == 0)
        return Rect();
    Rect r = aot::Checked(masks->get_Item(0))->get_canvasSpaceRect();
    // Starting at 0 again is harmless, since a rectangle cut with itself stays the same. Once the
    // result is empty no later mask can make it grow.
    for (int32_t i = 0; i < masks->get_Count(); ++i)
        r = IntersectRects(r, aot::Checked(masks->get_Item(i))->get_canvasSpaceRect());
    if (r.m_Width <= 0.0f || r.m_Height <= 0.0f)
        return Rect();
    valid = true;
    return Rect(r.m_XMin, r.m_YMin, (r.m_XMin + r.m_Width) - r.m_XMin, (r.m_YMin + r.m_Height) - r.m_YMin);
}

namespace
{
// Every live component at and below `source`, except those on its own object.
template <typename I, typename Call>
void NotifyBelow(Component* source, Call call)
{
    ComponentList* components = UiListPool<Component*>::Get();
    aot::Checked(source)->GetComponentsInChildren<Component>(false, components);
    GameObject* own = source->get_gameObject();
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        Component* component = components->get_Item(i);
        // The object's own components are left out: they handle the change themselves, as
        // Mask::OnEnable does by marking its graphic.
        if (!Alive(component) || Same(component->get_gameObject(), own))
            continue;
        if (I* target = aot::As<I*>(component))
            call(target);
    }
    UiListPool<Component*>::Release(components);
}
} // namespace

// Each target just sets a flag, so switching several masks at once costs one recount per graphic,
// at its next material rebuild.
void UiMaskUtility::NotifyStencilChange(Component* mask)
{
    NotifyBelow<UiMaskable>(mask, [](UiMaskable* target) { target->RefreshStencil(); });
}

void UiMaskUtility::NotifyRectMaskChange(Component* mask)
{
    NotifyBelow<UiClippable>(mask, [](UiClippable* target) { target->RefreshClipParent(); });
}

// Finds where the stencil count has to stop: the nearest canvas that overrides sorting, the start
// object included, otherwise the outermost canvas. Null when there is no canvas above.
Transform* UiMaskUtility::FindSortingRootCanvas(Transform* start)
{
    CanvasList* canvases = UiListPool<Canvas*>::Get();
    aot::Checked(start)->GetComponentsInParent<Canvas>(false, canvases);
    Canvas* remembered = nullptr;
    for (int32_t i = 0; i < canvases->get_Count(); ++i)
    {
        remembered = canvases->get_Item(i);
        if (remembered->get_overrideSorting())
            break;
    }
    UiListPool<Canvas*>::Release(canvases);
    return remembered != nullptr ? remembered->get_transform() : nullptr;
}

// Counts the masks that enclose the object, itself excluded. With Canvas > Mask A > Mask B >
// Image, the Image gets 2, Mask B gets 1 and Mask A gets 0.
int32_t UiMaskUtility::StencilDepthOf(Transform* transform, Transform* stopAfter)
{
    // An object that carries the sorting canvas is not affected by masks above that canvas.
    if (Same(transform, stopAfter))
        return 0;
    int32_t depth = 0;
    ComponentList* masks = UiListPool<Component*>::Get();
    for (Transform* p = aot::Checked(transform)->get_parent(); p != nullptr; p = p->get_parent())
    {
        p->GetComponents(aot::TypeObjectOf<Mask>(), masks);
        for (int32_t i = 0; i < masks->get_Count(); ++i)
        {
            auto* mask = aot::As<Mask*>(masks->get_Item(i));
            // A mask that is off, or whose graphic is off, draws nothing into the stencil.
            // Counting it would make the graphics below test for a bit that is not set.
            if (!Alive(mask) || !mask->IsLive())
                continue;
            UiGraphic* graphic = mask->get_maskGraphic();
            if (Alive(graphic) && graphic->IsLive())
            {
                ++depth;
                // One object adds at most one level.
                break;
            }
        }
        // Checked after the count, so a mask on the canvas object itself is included. With a null
        // stop the climb goes to the root.
        if (Same(p, stopAfter))
            break;
    }
    UiListPool<Component*>::Release(masks);
    return depth;
}

// The nearest enabled mask is enough, because that mask intersects its own rectangle with those of
// the masks above it.
RectMask2D* UiMaskUtility::FindRectMaskFor(UiClippable* clippable)
{
    auto* masks = UiListPool<RectMask2D*>::Get();
    aot::Checked(aot::Checked(clippable)->get_rectTransform())->GetComponentsInParent<RectMask2D>(false, masks);
    DropDisabled(masks);
    RectMask2D* found = masks->get_Count() > 0 ? masks->get_Item(0) : nullptr;
    UiListPool<RectMask2D*>::Release(masks);
    return found;
}

// Refills the caller's list. The search begins at the mask's own object, so an enabled mask is
// part of its own list and its rectangle counts as well.
void UiMaskUtility::CollectRectMasksAbove(RectMask2D* clipper, RectMask2D::MaskList* masks)
{
    aot::Checked(masks)->Clear();
    aot::Checked(clipper)->GetComponentsInParent<RectMask2D>(false, masks);
    DropDisabled(masks);
}

void UiObjectDisposal::DestroyImmediate(TalvoEngine::Object* target)
{
    if (!Alive(target))
        return;
    // Outside the editor this becomes a deferred Destroy, so callers must drop their references
    // themselves and not count on the object being gone at once.
    if (Application::get_isEditor())
        TalvoEngine::Object::DestroyImmediate(target);
    else
        TalvoEngine::Object::Destroy(target);
}

void UiObjectDisposal::Destroy(TalvoEngine::Object* target)
{
    if (!Alive(target))
        return;
    // Outside play mode the object is removed at once instead of by the deferred Destroy.
    if (!Application::get_isPlaying())
    {
        TalvoEngine::Object::DestroyImmediate(target);
        return;
    }
    // The object lives on until the deferred destruction happens; detaching it first keeps it from
    // still being found among its parent's children.
    if (auto* go = aot::As<GameObject*>(target))
        go->get_transform()->set_parent(nullptr);
    TalvoEngine::Object::Destroy(target);
}

// ---- Metadata ----------------------------------------------------------------------------

AOT_DEFINE_CLASS(UiClippable, "TalvoEngine.UI", "UiClippable")
{
    AOT_METHOD(RefreshClipParent);
    AOT_METHOD(get_rectTransform);
    AOT_METHOD(CullAgainst);
    AOT_METHOD(ApplyClipRect);
}

AOT_DEFINE_CLASS(UiMaskable, "TalvoEngine.UI", "UiMaskable")
{
    AOT_METHOD(RefreshStencil);
}

AOT_DEFINE_CLASS(UiClipper, "TalvoEngine.UI", "UiClipper")
{
    AOT_METHOD(ApplyClipping);
}

AOT_DEFINE_CLASS(UiCullStateEvent, "TalvoEngine.UI", "UiCullStateEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    // Declared inside UiMaskableGraphic in the type data, although it is a separate class here.
    d.DeclaringClass<UiMaskableGraphic>();
}

AOT_DEFINE_CLASS(UiMaskableGraphic, "TalvoEngine.UI", "UiMaskableGraphic")
{
    d.Flags(aot::kTypeAttrAbstract);
    d.Interface<UiClippable>();
    d.Interface<UiMaskable>();
    d.Interface<UiMaterialModifier>();
    AOT_FIELD(recalculateStencil).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(stencilTestMaterial).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(parentRectMask).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    // Not saved, so a loaded graphic starts with the constructor's value of true.
    AOT_FIELD(allowMasking).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_IncludeForMaskingObsolete).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>().Attribute<ObsoleteInPlayerAttribute>();
    // Saved with the object, unlike the run-time state around it.
    AOT_FIELD(cullStateChanged).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ShouldRecalculateObsolete).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>().Attribute<ObsoleteInPlayerAttribute>();
    AOT_FIELD(stencilDepth).Flags(aot::kFieldFamily).Attribute<System::NonSerializedAttribute>();
    // Init-only refers to the array reference; the four corners in it are rewritten on each use.
    AOT_FIELD(cornerBuffer).Flags(aot::kFieldPrivate | aot::kFieldInitOnly).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(culledAgainstRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(culledAgainstValid).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(hasCulledAgainst).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_allowMasking);
    AOT_METHOD(set_allowMasking);
    AOT_METHOD(get_cullStateChanged);
    AOT_METHOD(set_cullStateChanged);
    AOT_METHOD(ModifyMaterial).Virtual();
    AOT_METHOD(CullAgainst).Virtual();
    AOT_METHOD(ApplyClipRect).Virtual();
    AOT_METHOD(RefreshClipParent).Virtual();
    AOT_METHOD(RefreshStencil).Virtual();
    AOT_METHOD(OnParentMaskChanged).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnTransformParentChanged).Virtual();
    AOT_METHOD(OnCanvasHierarchyChanged).Virtual();
    AOT_METHOD(get_rootCanvasSpaceRect);
    AOT_METHOD(SetCulled);
    AOT_METHOD(ReattachToRectMask);
}

AOT_DEFINE_CLASS(Mask, "TalvoEngine.UI", "Mask")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    // HitTest and get_renderMaterial find a Mask through these two interfaces.
    d.Interface<UiRaycastFilter>();
    d.Interface<UiMaterialModifier>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Mask", 13>);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Attribute<DisallowMultipleInclusionAttribute>();
    AOT_FIELD(rectTransform).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    // Data saved under "m_ShowGraphic" still loads into this field.
    AOT_FIELD(showGraphic).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_ShowGraphic">);
    AOT_FIELD(maskGraphic).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(stencilMaterial).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(popMaterial).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_showGraphic);
    AOT_METHOD(set_showGraphic);
    AOT_METHOD(get_maskGraphic);
    AOT_METHOD(get_rectTransform);
    AOT_METHOD(AcceptsRaycastAt).Virtual();
    AOT_METHOD(ModifyMaterial).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(IsMaskingEnabled).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(OnSiblingGraphicToggled).Attribute<ObsoleteInPlayerAttribute>();
}

AOT_DEFINE_CLASS(UiRectVertexClipper, "TalvoEngine.UI", "UiRectVertexClipper")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(worldCorners).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    AOT_FIELD(canvasCorners).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    AOT_METHOD(CanvasSpaceRectOf);
}

AOT_DEFINE_CLASS(RectMask2D, "TalvoEngine.UI", "RectMask2D")
{
    // The first interface lets UiClipperRegistry drive the clipping, the second lets HitTest
    // reject points outside the rectangle.
    d.Interface<UiClipper>();
    d.Interface<UiRaycastFilter>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/2D Rect Mask", 13>);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Attribute<DisallowMultipleInclusionAttribute>();
    AOT_FIELD(vertexClipper).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(rectTransform).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(clipTargets).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(recalculateClipMasks).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(clipMasks).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(lastClipRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(lastClipRectValid).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(forceClip).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_canvasSpaceRect);
    AOT_METHOD(get_rectTransform);
    AOT_METHOD(AddClipTarget);
    AOT_METHOD(RemoveClipTarget);
    AOT_METHOD(ApplyClipping).Virtual();
    AOT_METHOD(AcceptsRaycastAt).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnTransformParentChanged).Virtual();
    AOT_METHOD(OnCanvasHierarchyChanged).Virtual();
}

AOT_DEFINE_CLASS(UiStencilCacheEntry, "TalvoEngine.UI", "UiStencilCacheEntry")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(baseMaterial);
    AOT_FIELD(customMaterial);
    AOT_FIELD(count);
    AOT_FIELD(stencilId);
    AOT_FIELD(operation);
    AOT_FIELD(compare);
    AOT_FIELD(readMask);
    AOT_FIELD(writeMask);
    AOT_FIELD(useAlphaClip);
    AOT_FIELD(colorMask);
}

AOT_DEFINE_CLASS(UiStencilMaterialCache, "TalvoEngine.UI", "UiStencilMaterialCache")
{
    // Sealed together with abstract is how the type data expresses a static class; the utility
    // classes below use the same pair.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_STATIC_FIELD(s_Entries).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    // Picks the overload by signature, since the name Add is registered twice.
    AOT_METHOD_SIG(Add, Material* (*)(Material*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t));
    AOT_METHOD_SIG(Add, Material* (*)(Material*, int32_t, int32_t, int32_t, int32_t));
    AOT_METHOD(Remove);
    AOT_METHOD(ClearAll);
    AOT_METHOD(AddObsolete).Attribute<ObsoleteInPlayerAttribute>();
}

AOT_DEFINE_CLASS(UiClipperRegistry, "TalvoEngine.UI", "UiClipperRegistry")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(clippers).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    AOT_STATIC_FIELD(s_Instance).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(get_instance);
    AOT_METHOD(Register);
    AOT_METHOD(Unregister);
    AOT_METHOD(CullAll);
}

AOT_DEFINE_CLASS(UiClipUtility, "TalvoEngine.UI", "UiClipUtility")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(FindClipRect);
    AOT_METHOD(IntersectRects);
}

AOT_DEFINE_CLASS(UiMaskUtility, "TalvoEngine.UI", "UiMaskUtility")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(NotifyStencilChange);
    AOT_METHOD(NotifyRectMaskChange);
    AOT_METHOD(FindSortingRootCanvas);
    AOT_METHOD(StencilDepthOf);
    AOT_METHOD(FindRectMaskFor);
    AOT_METHOD(CollectRectMasksAbove);
}

AOT_DEFINE_CLASS(UiObjectDisposal, "TalvoEngine.UI", "UiObjectDisposal")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(DestroyImmediate);
    AOT_METHOD(Destroy);
}
} // namespace TalvoEngine::UI
