#include "Managed/TalvoEngine.UI/LayoutSystem.h"

namespace TalvoEngine::UI
{
UiObjectPool<LayoutRebuildEntry>* LayoutRebuildEntry::s_Pool = nullptr;
RectTransform::ReapplyDrivenProperties* LayoutRebuildEntry::s_ReapplyHandler = nullptr;

namespace
{
using ComponentList = System::Collections::Generic::List<Component*>;

// Fills `list` with the components of `rect` that are T, in component order.
template <typename T>
void CollectOfKind(RectTransform* rect, ComponentList* list, bool liveOnly)
{
    list->Clear();
    auto* all = UiListPool<Component*>::Get();
    rect->GetComponents<Component>(all);
    for (int32_t i = 0; i < all->get_Count(); ++i)
    {
        Component* component = all->get_Item(i);
        if (aot::As<T*>(component) != nullptr && (!liveOnly || TakesPart(component)))
            list->Add(component);
    }
    UiListPool<Component*>::Release(all);
}

template <typename T>
bool HasLive(RectTransform* rect, ComponentList* scratch)
{
    if (!Alive(rect))
        return false;
    CollectOfKind<T>(rect, scratch, true);
    return scratch->get_Count() > 0;
}

using SizeOperation = void (*)(ILayoutSizeSource*);
using ApplyOperation = void (*)(ILayoutApplier*);

// Children first, then the sources of this object; an object without a live source
// ends the descent.
void ComputeInputsRecursive(RectTransform* rect, SizeOperation operation)
{
    if (!Alive(rect))
        return;
    auto* list = UiListPool<Component*>::Get();
    CollectOfKind<ILayoutSizeSource>(rect, list, true);
    if (list->get_Count() > 0)
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            ComputeInputsRecursive(aot::As<RectTransform*>(rect->GetChild(i)), operation);
        for (int32_t i = 0; i < list->get_Count(); ++i)
            operation(aot::FromObject<ILayoutSizeSource*>(list->get_Item(i)));
    }
    UiListPool<Component*>::Release(list);
}

// Self appliers, then the others, then the children.
void ApplyLayoutRecursive(RectTransform* rect, ApplyOperation operation)
{
    if (!Alive(rect))
        return;
    auto* list = UiListPool<Component*>::Get();
    CollectOfKind<ILayoutApplier>(rect, list, true);
    if (list->get_Count() > 0)
    {
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (aot::As<ISelfLayoutApplier*>(list->get_Item(i)) != nullptr)
                operation(aot::FromObject<ILayoutApplier*>(list->get_Item(i)));
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (aot::As<ISelfLayoutApplier*>(list->get_Item(i)) == nullptr)
                operation(aot::FromObject<ILayoutApplier*>(list->get_Item(i)));
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            ApplyLayoutRecursive(aot::As<RectTransform*>(rect->GetChild(i)), operation);
    }
    UiListPool<Component*>::Release(list);
}
} // namespace

bool TakesPart(Component* component)
{
    Behaviour* behaviour = aot::As<Behaviour*>(component);
    return behaviour == nullptr || behaviour->get_isActiveAndEnabled();
}

RectTransform* CachedRect(Component* owner, RectTransform*& cache)
{
    if (!Alive(cache))
        cache = owner->GetComponent<RectTransform>();
    return cache;
}

// ---- LayoutRebuildEntry --------------------------------------------------------------------

UiObjectPool<LayoutRebuildEntry>* LayoutRebuildEntry::Pool()
{
    if (s_Pool == nullptr)
    {
        s_Pool = aot::New<UiObjectPool<LayoutRebuildEntry>>(
            nullptr, aot::BindStaticDelegate<UiObjectPool<LayoutRebuildEntry>::Callback, &LayoutRebuildEntry::ClearEntry>());
        s_ReapplyHandler = aot::BindStaticDelegate<RectTransform::ReapplyDrivenProperties, &LayoutRebuildEntry::OnReapplyDrivenProperties>();
        RectTransform::add_reapplyDrivenProperties(s_ReapplyHandler);
    }
    return s_Pool;
}

void LayoutRebuildEntry::ClearEntry(LayoutRebuildEntry* entry)
{
    aot::Checked(entry)->root = nullptr;
    entry->cachedHash = 0;
}

void LayoutRebuildEntry::OnReapplyDrivenProperties(RectTransform* driven)
{
    MarkForRebuild(driven);
}

void LayoutRebuildEntry::Bind(RectTransform* rect)
{
    root = rect;
    cachedHash = aot::Checked(rect)->GetInstanceID();
}

void LayoutRebuildEntry::MarkForRebuild(RectTransform* rect)
{
    if (!Alive(rect))
        return;
    auto* scratch = UiListPool<Component*>::Get();
    RectTransform* candidate = rect;
    for (;;)
    {
        auto* parent = aot::As<RectTransform*>(candidate->get_parent());
        if (!HasLive<IChildLayoutApplier>(parent, scratch))
            break;
        candidate = parent;
    }
    if (candidate != rect)
        QueueRoot(candidate);
    else if (HasLive<ILayoutApplier>(rect, scratch))
        QueueRoot(rect);
    UiListPool<Component*>::Release(scratch);
}

void LayoutRebuildEntry::QueueRoot(RectTransform* rect)
{
    if (rect == nullptr)
        return;
    LayoutRebuildEntry* entry = Pool()->Get();
    entry->Bind(rect);
    if (!UiRebuildRegistry::TryRegisterForLayoutRebuild(entry))
        Pool()->Release(entry);
}

void LayoutRebuildEntry::RebuildNow(RectTransform* root)
{
    LayoutRebuildEntry* entry = Pool()->Get();
    try
    {
        entry->Bind(root);
        entry->RunRebuildStage(UiRebuildStage::Layout);
    }
    catch (...)
    {
        Pool()->Release(entry);
        throw;
    }
    Pool()->Release(entry);
}

void LayoutRebuildEntry::RunRebuildStage(UiRebuildStage stage)
{
    if (stage == UiRebuildStage::Layout)
        RunLayout(root);
}

void LayoutRebuildEntry::RunLayout(RectTransform* root)
{
    ComputeInputsRecursive(root, [](ILayoutSizeSource* source) { source->ComputeWidthInputs(); });
    ApplyLayoutRecursive(root, [](ILayoutApplier* applier) { applier->ApplyWidthLayout(); });
    ComputeInputsRecursive(root, [](ILayoutSizeSource* source) { source->ComputeHeightInputs(); });
    ApplyLayoutRecursive(root, [](ILayoutApplier* applier) { applier->ApplyHeightLayout(); });
}

void LayoutRebuildEntry::LayoutRebuildDone()
{
    Pool()->Release(this);
}

bool LayoutRebuildEntry::Equals(System::Object* other)
{
    auto* entry = aot::As<LayoutRebuildEntry*>(other);
    return entry != nullptr && entry->cachedHash == cachedHash;
}

System::String* LayoutRebuildEntry::ToString()
{
    std::string text = "Layout rebuild for " + TextOf(root);
    return System::String::New(text.c_str());
}

// ---- LayoutQuery ---------------------------------------------------------------------------

float LayoutQuery::QueryValue(RectTransform* rect, Selector selector, float defaultValue)
{
    ILayoutSizeSource* source = nullptr;
    return QueryValue(rect, selector, defaultValue, source);
}

float LayoutQuery::QueryValue(RectTransform* rect, Selector selector, float defaultValue, ILayoutSizeSource*& source)
{
    source = nullptr;
    if (!Alive(rect))
        return 0.0f;
    float best = defaultValue;
    int32_t bestPriority = INT32_MIN;
    auto* list = UiListPool<Component*>::Get();
    CollectOfKind<ILayoutSizeSource>(rect, list, false);
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        Component* component = list->get_Item(i);
        if (!TakesPart(component))
            continue;
        auto* candidate = aot::FromObject<ILayoutSizeSource*>(component);
        int32_t priority = candidate->get_sizePriority();
        if (priority < bestPriority)
            continue;
        float value = selector(candidate);
        if (value < 0.0f)
            continue;
        if (priority > bestPriority)
        {
            best = value;
            bestPriority = priority;
            source = candidate;
        }
        else if (value > best)
        {
            best = value;
            source = candidate;
        }
    }
    UiListPool<Component*>::Release(list);
    return best;
}

namespace
{
float WidthMinimum(ILayoutSizeSource* s)
{
    return s->get_widthMinimum();
}
float WidthPreferred(ILayoutSizeSource* s)
{
    return s->get_widthPreferred();
}
float WidthFlexible(ILayoutSizeSource* s)
{
    return s->get_widthFlexible();
}
float HeightMinimum(ILayoutSizeSource* s)
{
    return s->get_heightMinimum();
}
float HeightPreferred(ILayoutSizeSource* s)
{
    return s->get_heightPreferred();
}
float HeightFlexible(ILayoutSizeSource* s)
{
    return s->get_heightFlexible();
}
} // namespace

float LayoutQuery::MinimumAlong(RectTransform* rect, int32_t axis)
{
    return QueryValue(rect, axis == 0 ? &WidthMinimum : &HeightMinimum, 0.0f);
}

float LayoutQuery::PreferredAlong(RectTransform* rect, int32_t axis)
{
    float minimum = QueryValue(rect, axis == 0 ? &WidthMinimum : &HeightMinimum, 0.0f);
    float preferred = QueryValue(rect, axis == 0 ? &WidthPreferred : &HeightPreferred, 0.0f);
    return Mathf::Max(minimum, preferred);
}

float LayoutQuery::FlexibleAlong(RectTransform* rect, int32_t axis)
{
    return QueryValue(rect, axis == 0 ? &WidthFlexible : &HeightFlexible, 0.0f);
}

// ---- LayoutElement -------------------------------------------------------------------------

LayoutElement::LayoutElement()
{
    m_ExcludedFromLayout = false;
    m_WidthMinimum = -1.0f;
    m_HeightMinimum = -1.0f;
    m_WidthPreferred = -1.0f;
    m_HeightPreferred = -1.0f;
    m_WidthFlexible = -1.0f;
    m_HeightFlexible = -1.0f;
}

void LayoutElement::set_excludedFromLayout(bool value)
{
    Assign(m_ExcludedFromLayout, value);
}
void LayoutElement::set_widthMinimum(float value)
{
    Assign(m_WidthMinimum, value);
}
void LayoutElement::set_heightMinimum(float value)
{
    Assign(m_HeightMinimum, value);
}
void LayoutElement::set_widthPreferred(float value)
{
    Assign(m_WidthPreferred, value);
}
void LayoutElement::set_heightPreferred(float value)
{
    Assign(m_HeightPreferred, value);
}
void LayoutElement::set_widthFlexible(float value)
{
    Assign(m_WidthFlexible, value);
}
void LayoutElement::set_heightFlexible(float value)
{
    Assign(m_HeightFlexible, value);
}

void LayoutElement::MarkLayoutDirty()
{
    if (IsLive())
        LayoutRebuildEntry::MarkForRebuild(aot::As<RectTransform*>(get_transform()));
}

// ---- ContentSizeFitter ---------------------------------------------------------------------

void ContentSizeFitter::set_widthFit(SizeFitMode value)
{
    if (m_WidthFit == value)
        return;
    m_WidthFit = value;
    MarkLayoutDirty();
}

void ContentSizeFitter::set_heightFit(SizeFitMode value)
{
    if (m_HeightFit == value)
        return;
    m_HeightFit = value;
    MarkLayoutDirty();
}

void ContentSizeFitter::MarkLayoutDirty()
{
    if (IsLive())
        LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void ContentSizeFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void ContentSizeFitter::ApplyWidthLayout()
{
    m_Tracker.Clear();
    FitAlongAxis(0);
}

void ContentSizeFitter::FitAlongAxis(int32_t axis)
{
    SizeFitMode mode = axis == 0 ? m_WidthFit : m_HeightFit;
    RectTransform* rect = get_rectTransform();
    if (mode == SizeFitMode::Unconstrained)
    {
        m_Tracker.Add(this, rect, 0);
        return;
    }
    m_Tracker.Add(this, rect, axis == 0 ? kDrivenSizeDeltaX : kDrivenSizeDeltaY);
    float size = mode == SizeFitMode::MinSize ? LayoutQuery::MinimumAlong(rect, axis) : LayoutQuery::PreferredAlong(rect, axis);
    aot::Checked(rect)->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
}

// ---- AspectRatioFitter ---------------------------------------------------------------------

void AspectRatioFitter::set_fitMode(AspectFitMode value)
{
    if (m_FitMode == value)
        return;
    m_FitMode = value;
    MarkLayoutDirty();
}

void AspectRatioFitter::set_ratio(float value)
{
    if (m_Ratio == value)
        return;
    m_Ratio = value;
    MarkLayoutDirty();
}

void AspectRatioFitter::MarkLayoutDirty()
{
    if (IsLive())
        ApplyAspect();
}

void AspectRatioFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

Vector2 AspectRatioFitter::ParentSize()
{
    auto* parent = aot::As<RectTransform*>(aot::Checked(get_rectTransform())->get_parent());
    if (!Alive(parent))
        return Vector2::get_zero();
    return parent->get_rect().get_size();
}

float AspectRatioFitter::SizeDeltaFor(float size, int32_t axis)
{
    RectTransform* rect = get_rectTransform();
    float span = rect->get_anchorMax().get_Item(axis) - rect->get_anchorMin().get_Item(axis);
    return size - ParentSize().get_Item(axis) * span;
}

void AspectRatioFitter::ApplyAspect()
{
    if (!IsLive())
        return;
    m_Tracker.Clear();
    RectTransform* rect = aot::Checked(get_rectTransform());
    switch (m_FitMode)
    {
    case AspectFitMode::WidthControlsHeight:
        m_Tracker.Add(this, rect, kDrivenSizeDeltaY);
        rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, rect->get_rect().get_width() / m_Ratio);
        break;
    case AspectFitMode::HeightControlsWidth:
        m_Tracker.Add(this, rect, kDrivenSizeDeltaX);
        rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, rect->get_rect().get_height() * m_Ratio);
        break;
    case AspectFitMode::FitInParent:
    case AspectFitMode::EnvelopeParent:
    {
        m_Tracker.Add(this, rect, kDrivenPlacement);
        rect->set_anchorMin(Vector2::get_zero());
        rect->set_anchorMax(Vector2::get_one());
        rect->set_anchoredPosition(Vector2::get_zero());
        Vector2 sizeDelta = Vector2::get_zero();
        Vector2 parent = ParentSize();
        if ((parent.y * m_Ratio < parent.x) == (m_FitMode == AspectFitMode::FitInParent))
            sizeDelta.x = SizeDeltaFor(parent.y * m_Ratio, 0);
        else
            sizeDelta.y = SizeDeltaFor(parent.x / m_Ratio, 1);
        rect->set_sizeDelta(sizeDelta);
        break;
    }
    default:
        break;
    }
}

// ---- Metadata ------------------------------------------------------------------------------

AOT_DEFINE_CLASS(ILayoutSizeSource, "TalvoEngine.UI", "ILayoutSizeSource")
{
    AOT_METHOD(ComputeWidthInputs);
    AOT_METHOD(ComputeHeightInputs);
    AOT_METHOD(get_widthMinimum);
    AOT_METHOD(get_widthPreferred);
    AOT_METHOD(get_widthFlexible);
    AOT_METHOD(get_heightMinimum);
    AOT_METHOD(get_heightPreferred);
    AOT_METHOD(get_heightFlexible);
    AOT_METHOD(get_sizePriority);
}

AOT_DEFINE_CLASS(ILayoutApplier, "TalvoEngine.UI", "ILayoutApplier")
{
    AOT_METHOD(ApplyWidthLayout);
    AOT_METHOD(ApplyHeightLayout);
}

AOT_DEFINE_CLASS(ISelfLayoutApplier, "TalvoEngine.UI", "ISelfLayoutApplier")
{
    d.Interface<ILayoutApplier>();
}

AOT_DEFINE_CLASS(IChildLayoutApplier, "TalvoEngine.UI", "IChildLayoutApplier")
{
    d.Interface<ILayoutApplier>();
}

AOT_DEFINE_CLASS(ILayoutExclusion, "TalvoEngine.UI", "ILayoutExclusion")
{
    AOT_METHOD(get_excludedFromLayout);
}

AOT_DEFINE_CLASS(LayoutRebuildEntry, "TalvoEngine.UI", "LayoutRebuildEntry")
{
    d.Interface<UiRebuildElement>();
    AOT_FIELD(root).Flags(aot::kFieldPrivate);
    AOT_FIELD(cachedHash).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Pool).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_ReapplyHandler).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(MarkForRebuild);
    AOT_METHOD(RebuildNow);
    AOT_METHOD(RunRebuildStage).Virtual();
    AOT_METHOD(get_transform).Virtual();
    AOT_METHOD(LayoutRebuildDone).Virtual();
    AOT_METHOD(GraphicRebuildDone).Virtual();
    AOT_METHOD(IsGone).Virtual();
}

AOT_DEFINE_CLASS(LayoutQuery, "TalvoEngine.UI", "LayoutQuery")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_METHOD(MinimumAlong);
    AOT_METHOD(PreferredAlong);
    AOT_METHOD(FlexibleAlong);
    AOT_METHOD(WidthMinimumOf);
    AOT_METHOD(WidthPreferredOf);
    AOT_METHOD(WidthFlexibleOf);
    AOT_METHOD(HeightMinimumOf);
    AOT_METHOD(HeightPreferredOf);
    AOT_METHOD(HeightFlexibleOf);
}

AOT_DEFINE_CLASS(LayoutElement, "TalvoEngine.UI", "LayoutElement")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"Layout/Layout Element">);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Interface<ILayoutSizeSource>();
    d.Interface<ILayoutExclusion>();
    AOT_FIELD(m_ExcludedFromLayout).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_IgnoreLayout">);
    AOT_FIELD(m_WidthMinimum).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_MinWidth">);
    AOT_FIELD(m_HeightMinimum).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_MinHeight">);
    AOT_FIELD(m_WidthPreferred).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_PreferredWidth">);
    AOT_FIELD(m_HeightPreferred).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_PreferredHeight">);
    AOT_FIELD(m_WidthFlexible).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_FlexibleWidth">);
    AOT_FIELD(m_HeightFlexible).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_FlexibleHeight">);
    AOT_METHOD(get_excludedFromLayout).Virtual();
    AOT_METHOD(set_excludedFromLayout);
    AOT_METHOD(get_widthMinimum).Virtual();
    AOT_METHOD(set_widthMinimum);
    AOT_METHOD(get_heightMinimum).Virtual();
    AOT_METHOD(set_heightMinimum);
    AOT_METHOD(get_widthPreferred).Virtual();
    AOT_METHOD(set_widthPreferred);
    AOT_METHOD(get_heightPreferred).Virtual();
    AOT_METHOD(set_heightPreferred);
    AOT_METHOD(get_widthFlexible).Virtual();
    AOT_METHOD(set_widthFlexible);
    AOT_METHOD(get_heightFlexible).Virtual();
    AOT_METHOD(set_heightFlexible);
    AOT_METHOD(get_sizePriority).Virtual();
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(ComputeHeightInputs).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnDidApplyAnimationProperties).Virtual();
    AOT_METHOD(OnBeforeTransformParentChanged).Virtual();
    AOT_METHOD(OnTransformParentChanged).Virtual();
}

AOT_DEFINE_ENUM(SizeFitMode, "TalvoEngine.UI", "SizeFitMode", {"Unconstrained", 0}, {"MinSize", 1}, {"PreferredSize", 2})

AOT_DEFINE_ENUM(ContentSizeFitterFitMode, "TalvoEngine.UI", "ContentSizeFitter/FitMode", {"Unconstrained", 0}, {"MinSize", 1},
                {"PreferredSize", 2})

AOT_DEFINE_CLASS(ContentSizeFitter, "TalvoEngine.UI", "ContentSizeFitter")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"Layout/Content Size Fitter">);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Interface<ISelfLayoutApplier>();
    AOT_FIELD(m_WidthFit).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_HorizontalFit">);
    AOT_FIELD(m_HeightFit).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_VerticalFit">);
    AOT_FIELD(m_Rect).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(m_Tracker).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_METHOD(get_widthFit);
    AOT_METHOD(set_widthFit);
    AOT_METHOD(get_heightFit);
    AOT_METHOD(set_heightFit);
    AOT_METHOD(get_horizontalFit);
    AOT_METHOD(set_horizontalFit);
    AOT_METHOD(get_verticalFit);
    AOT_METHOD(set_verticalFit);
    AOT_METHOD(ApplyWidthLayout).Virtual();
    AOT_METHOD(ApplyHeightLayout).Virtual();
    AOT_METHOD(SetLayoutHorizontal).Virtual();
    AOT_METHOD(SetLayoutVertical).Virtual();
    AOT_METHOD(SetDirty);
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnRectTransformDimensionsChange).Virtual();
}

AOT_DEFINE_ENUM(AspectFitMode, "TalvoEngine.UI", "AspectFitMode", {"None", 0}, {"WidthControlsHeight", 1}, {"HeightControlsWidth", 2},
                {"FitInParent", 3}, {"EnvelopeParent", 4})

AOT_DEFINE_CLASS(AspectRatioFitter, "TalvoEngine.UI", "AspectRatioFitter")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"Layout/Aspect Ratio Fitter">);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Interface<ISelfLayoutApplier>();
    AOT_FIELD(m_FitMode).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Ratio).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Rect).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(m_Tracker).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_METHOD(get_fitMode);
    AOT_METHOD(set_fitMode);
    AOT_METHOD(get_ratio);
    AOT_METHOD(set_ratio);
    AOT_METHOD(ApplyAspect);
    AOT_METHOD(ApplyWidthLayout).Virtual();
    AOT_METHOD(ApplyHeightLayout).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnRectTransformDimensionsChange).Virtual();
}
} // namespace TalvoEngine::UI
