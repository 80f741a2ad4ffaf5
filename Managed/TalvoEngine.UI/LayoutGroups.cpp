#include "Managed/TalvoEngine.UI/LayoutGroups.h"

#include <climits>

namespace TalvoEngine::UI
{
// ---- LayoutGroupBase -----------------------------------------------------------------------

LayoutGroupBase::LayoutGroupBase()
{
    if (m_EdgeInsets == nullptr)
        m_EdgeInsets = aot::New<RectOffset>();
    m_ChildAnchor = TextAnchor::UpperLeft;
    aggregateMinimum = Vector2::get_zero();
    aggregatePreferred = Vector2::get_zero();
    aggregateFlexible = Vector2::get_zero();
    placedChildren = aot::New<RectList>();
}

void LayoutGroupBase::set_edgeInsets(RectOffset* value)
{
    // Insets objects compare by identity: new ones with the same values still mark.
    if (m_EdgeInsets == nullptr && value == nullptr)
        return;
    if (m_EdgeInsets != nullptr && m_EdgeInsets == value)
        return;
    m_EdgeInsets = value;
    MarkLayoutDirty();
}

void LayoutGroupBase::set_childAnchor(TextAnchor value)
{
    AssignAndMarkDirty(m_ChildAnchor, value);
}

void LayoutGroupBase::ComputeWidthInputs()
{
    placedChildren->Clear();
    RectTransform* rect = get_rectTransform();
    auto* exclusions = UiListPool<Component*>::Get();
    auto* components = UiListPool<Component*>::Get();
    for (int32_t i = 0; Alive(rect) && i < rect->get_childCount(); ++i)
    {
        auto* child = aot::As<RectTransform*>(rect->GetChild(i));
        if (!Alive(child) || !aot::Checked(child->get_gameObject())->get_activeInHierarchy())
            continue;
        exclusions->Clear();
        child->GetComponents<Component>(components);
        for (int32_t c = 0; c < components->get_Count(); ++c)
            if (aot::As<ILayoutExclusion*>(components->get_Item(c)) != nullptr)
                exclusions->Add(components->get_Item(c));
        if (exclusions->get_Count() == 0)
        {
            placedChildren->Add(child);
            continue;
        }
        for (int32_t c = 0; c < exclusions->get_Count(); ++c)
            if (!aot::FromObject<ILayoutExclusion*>(exclusions->get_Item(c))->get_excludedFromLayout())
            {
                placedChildren->Add(child);
                break;
            }
    }
    UiListPool<Component*>::Release(components);
    UiListPool<Component*>::Release(exclusions);
    m_Tracker.Clear();
}

void LayoutGroupBase::MarkLayoutDirty()
{
    if (IsLive())
        LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void LayoutGroupBase::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void LayoutGroupBase::OnRectTransformDimensionsChange()
{
    if (get_isTopmostGroup())
        MarkLayoutDirty();
}

bool LayoutGroupBase::get_isTopmostGroup()
{
    Transform* parent = aot::Checked(get_rectTransform())->get_parent();
    if (!Alive(parent))
        return true;
    auto* components = UiListPool<Component*>::Get();
    parent->GetComponents<Component>(components);
    bool found = false;
    for (int32_t i = 0; i < components->get_Count() && !found; ++i)
        found = aot::As<IChildLayoutApplier*>(components->get_Item(i)) != nullptr;
    UiListPool<Component*>::Release(components);
    return !found;
}

void LayoutGroupBase::StoreAggregates(float minimum, float preferred, float flexible, int32_t axis)
{
    aggregateMinimum.set_Item(axis, minimum);
    aggregatePreferred.set_Item(axis, preferred);
    aggregateFlexible.set_Item(axis, flexible);
}

float LayoutGroupBase::InsetsAlong(int32_t axis)
{
    RectOffset* insets = aot::Checked(m_EdgeInsets);
    return static_cast<float>(axis == 0 ? insets->get_horizontal() : insets->get_vertical());
}

float LayoutGroupBase::AlignedStart(int32_t axis, float requiredWithoutInsets)
{
    float required = requiredWithoutInsets + InsetsAlong(axis);
    float surplus = aot::Checked(get_rectTransform())->get_rect().get_size().get_Item(axis) - required;
    int32_t anchor = static_cast<int32_t>(m_ChildAnchor);
    float factor = axis == 0 ? static_cast<float>(anchor % 3) * 0.5f : static_cast<float>(anchor / 3) * 0.5f;
    float start = static_cast<float>(axis == 0 ? m_EdgeInsets->get_left() : m_EdgeInsets->get_top());
    return start + surplus * factor;
}

void LayoutGroupBase::PlaceChild(RectTransform* child, int32_t axis, float position, float size)
{
    if (!Alive(child))
        return;
    m_Tracker.Add(this, child, kDrivenPlacement);
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, position, size);
}

// ---- LinearLayoutGroup ---------------------------------------------------------------------

LinearLayoutGroup::LinearLayoutGroup()
{
    m_Gap = 0.0f;
    m_GrowChildWidth = true;
    m_GrowChildHeight = true;
}

void LinearLayoutGroup::ChildSizes(RectTransform* child, int32_t axis, float& minimum, float& preferred, float& flexible)
{
    minimum = LayoutQuery::MinimumAlong(child, axis);
    preferred = LayoutQuery::PreferredAlong(child, axis);
    flexible = LayoutQuery::FlexibleAlong(child, axis);
    if (axis == 0 ? m_GrowChildWidth : m_GrowChildHeight)
        flexible = Mathf::Max(flexible, 1.0f);
}

void LinearLayoutGroup::AggregateAlongAxis(int32_t axis, bool vertical)
{
    float inset = InsetsAlong(axis);
    float totalMin = inset;
    float totalPreferred = inset;
    float totalFlexible = 0.0f;
    bool across = (axis == 1) != vertical;
    int32_t count = placedChildren->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        float minimum, preferred, flexible;
        ChildSizes(placedChildren->get_Item(i), axis, minimum, preferred, flexible);
        if (across)
        {
            totalMin = Mathf::Max(inset + minimum, totalMin);
            totalPreferred = Mathf::Max(inset + preferred, totalPreferred);
            totalFlexible = Mathf::Max(flexible, totalFlexible);
        }
        else
        {
            totalMin += minimum + m_Gap;
            totalPreferred += preferred + m_Gap;
            totalFlexible += flexible;
        }
    }
    if (!across && count > 0)
    {
        totalMin -= m_Gap;
        totalPreferred -= m_Gap;
    }
    totalPreferred = Mathf::Max(totalMin, totalPreferred);
    StoreAggregates(totalMin, totalPreferred, totalFlexible, axis);
}

void LinearLayoutGroup::PlaceChildrenAlongAxis(int32_t axis, bool vertical)
{
    float size = aot::Checked(get_rectTransform())->get_rect().get_size().get_Item(axis);
    bool across = (axis == 1) != vertical;
    int32_t count = placedChildren->get_Count();
    if (across)
    {
        float inner = size - InsetsAlong(axis);
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = placedChildren->get_Item(i);
            float minimum, preferred, flexible;
            ChildSizes(child, axis, minimum, preferred, flexible);
            float limit = flexible > 0.0f ? size : preferred;
            float childSize = inner < minimum ? minimum : (inner > limit ? limit : inner);
            PlaceChild(child, axis, AlignedStart(axis, childSize), childSize);
        }
        return;
    }
    float totalMin = aggregateMinimum.get_Item(axis);
    float totalPreferred = aggregatePreferred.get_Item(axis);
    float totalFlexible = aggregateFlexible.get_Item(axis);
    float pos = static_cast<float>(axis == 0 ? m_EdgeInsets->get_left() : m_EdgeInsets->get_top());
    if (totalFlexible == 0.0f && totalPreferred < size)
        pos = AlignedStart(axis, totalPreferred - InsetsAlong(axis));
    float t = totalMin == totalPreferred ? 0.0f : Mathf::Clamp01((size - totalMin) / (totalPreferred - totalMin));
    float share = size > totalPreferred && totalFlexible > 0.0f ? (size - totalPreferred) / totalFlexible : 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = placedChildren->get_Item(i);
        float minimum, preferred, flexible;
        ChildSizes(child, axis, minimum, preferred, flexible);
        float childSize = minimum + (preferred - minimum) * t + flexible * share;
        PlaceChild(child, axis, pos, childSize);
        pos += childSize + m_Gap;
    }
}

void HorizontalLayoutGroup::ComputeWidthInputs()
{
    LayoutGroupBase::ComputeWidthInputs();
    AggregateAlongAxis(0, false);
}

void VerticalLayoutGroup::ComputeWidthInputs()
{
    LayoutGroupBase::ComputeWidthInputs();
    AggregateAlongAxis(0, true);
}

// ---- GridLayoutGroup -----------------------------------------------------------------------

GridLayoutGroup::GridLayoutGroup()
{
    m_OriginCorner = GridStartCorner::UpperLeft;
    m_FillAxis = GridStartAxis::Horizontal;
    m_CellDimensions = Vector2(100.0f, 100.0f);
    m_CellGap = Vector2::get_zero();
    m_CountRule = GridConstraint::Flexible;
    m_FixedCount = 2;
}

void GridLayoutGroup::set_cellDimensions(Vector2 value)
{
    if (m_CellDimensions.x == value.x && m_CellDimensions.y == value.y)
        return;
    m_CellDimensions = value;
    MarkLayoutDirty();
}

void GridLayoutGroup::set_cellGap(Vector2 value)
{
    if (m_CellGap.x == value.x && m_CellGap.y == value.y)
        return;
    m_CellGap = value;
    MarkLayoutDirty();
}

namespace
{
// ceil(n / lineLength - 0.001) in floats: the lines n cells fill.
int32_t LinesFor(int32_t n, int32_t lineLength)
{
    return Mathf::CeilToInt(static_cast<float>(n) / static_cast<float>(lineLength) - 0.001f);
}
} // namespace

int32_t GridLayoutGroup::CellsFitting(float space, float insets, int32_t axis)
{
    float step = m_CellDimensions.get_Item(axis) + m_CellGap.get_Item(axis);
    if (step <= 0.0f)
        return INT32_MAX;
    return Mathf::Max(1, Mathf::FloorToInt((space - insets + m_CellGap.get_Item(axis) + 0.001f) / step));
}

void GridLayoutGroup::ComputeWidthInputs()
{
    LayoutGroupBase::ComputeWidthInputs();
    int32_t n = placedChildren->get_Count();
    int32_t minColumns;
    int32_t preferredColumns;
    if (m_CountRule == GridConstraint::FixedColumnCount)
        minColumns = preferredColumns = FixedCount();
    else if (m_CountRule == GridConstraint::FixedRowCount)
        minColumns = preferredColumns = LinesFor(n, FixedCount());
    else
    {
        minColumns = 1;
        preferredColumns = Mathf::CeilToInt(Mathf::Sqrt(static_cast<float>(n)));
    }
    float insets = InsetsAlong(0);
    float step = m_CellDimensions.x + m_CellGap.x;
    StoreAggregates(insets + step * static_cast<float>(minColumns) - m_CellGap.x,
                    insets + step * static_cast<float>(preferredColumns) - m_CellGap.x, -1.0f, 0);
}

void GridLayoutGroup::ComputeHeightInputs()
{
    int32_t n = placedChildren->get_Count();
    int32_t minRows;
    if (m_CountRule == GridConstraint::FixedColumnCount)
        minRows = LinesFor(n, FixedCount());
    else if (m_CountRule == GridConstraint::FixedRowCount)
        minRows = FixedCount();
    else
    {
        float width = aot::Checked(get_rectTransform())->get_rect().get_width();
        int32_t columns = CellsFitting(width, InsetsAlong(0), 0);
        minRows = Mathf::CeilToInt(static_cast<float>(n) / static_cast<float>(columns));
    }
    float space = InsetsAlong(1) + (m_CellDimensions.y + m_CellGap.y) * static_cast<float>(minRows) - m_CellGap.y;
    StoreAggregates(space, space, -1.0f, 1);
}

void GridLayoutGroup::PlaceCellsAlongAxis(int32_t axis)
{
    int32_t n = placedChildren->get_Count();
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            RectTransform* child = placedChildren->get_Item(i);
            if (!Alive(child))
                continue;
            m_Tracker.Add(this, child, kDrivenPlacement);
            child->set_anchorMin(Vector2(0.0f, 1.0f));
            child->set_anchorMax(Vector2(0.0f, 1.0f));
            child->set_sizeDelta(m_CellDimensions);
        }
        return;
    }
    if (n == 0)
        return;
    Vector2 size = aot::Checked(get_rectTransform())->get_rect().get_size();
    int32_t countX;
    int32_t countY;
    if (m_CountRule == GridConstraint::FixedColumnCount)
    {
        countX = FixedCount();
        countY = LinesFor(n, countX);
    }
    else if (m_CountRule == GridConstraint::FixedRowCount)
    {
        countY = FixedCount();
        countX = LinesFor(n, countY);
    }
    else
    {
        countX = CellsFitting(size.x, InsetsAlong(0), 0);
        countY = CellsFitting(size.y, InsetsAlong(1), 1);
    }
    int32_t cornerX = static_cast<int32_t>(m_OriginCorner) % 2;
    int32_t cornerY = static_cast<int32_t>(m_OriginCorner) / 2;
    bool horizontal = m_FillAxis == GridStartAxis::Horizontal;
    // At least one cell per line: every count above is 1 or more for n > 0.
    int32_t perLine = Mathf::Max(1, horizontal ? countX : countY);
    int32_t lines = Mathf::CeilToInt(static_cast<float>(n) / static_cast<float>(perLine));
    int32_t usedX;
    int32_t usedY;
    if (horizontal)
    {
        usedX = Mathf::Clamp(countX, 1, n);
        usedY = Mathf::Clamp(countY, 1, lines);
    }
    else
    {
        usedY = Mathf::Clamp(countY, 1, n);
        usedX = Mathf::Clamp(countX, 1, lines);
    }
    Vector2 cell = m_CellDimensions;
    Vector2 gap = m_CellGap;
    float requiredX = static_cast<float>(usedX) * cell.x + static_cast<float>(usedX - 1) * gap.x;
    float requiredY = static_cast<float>(usedY) * cell.y + static_cast<float>(usedY - 1) * gap.y;
    float startX = AlignedStart(0, requiredX);
    float startY = AlignedStart(1, requiredY);
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t col = horizontal ? i % perLine : i / perLine;
        int32_t row = horizontal ? i / perLine : i % perLine;
        if (cornerX == 1)
            col = usedX - 1 - col;
        if (cornerY == 1)
            row = usedY - 1 - row;
        RectTransform* child = placedChildren->get_Item(i);
        PlaceChild(child, 0, startX + (cell.x + gap.x) * static_cast<float>(col), cell.x);
        PlaceChild(child, 1, startY + (cell.y + gap.y) * static_cast<float>(row), cell.y);
    }
}

// ---- Metadata ------------------------------------------------------------------------------

AOT_DEFINE_CLASS(LayoutGroupBase, "TalvoEngine.UI", "LayoutGroupBase")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Flags(aot::kTypeAttrAbstract);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Interface<ILayoutSizeSource>();
    d.Interface<IChildLayoutApplier>();
    AOT_FIELD(m_EdgeInsets).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_Padding">);
    AOT_FIELD(m_ChildAnchor).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_Alignment">).Attribute<EarlierName>(&EarlierName::Named<"m_ChildAlignment">);
    AOT_FIELD(m_Rect).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(m_Tracker).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(aggregateMinimum).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(aggregatePreferred).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(aggregateFlexible).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(placedChildren).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_METHOD(get_edgeInsets);
    AOT_METHOD(set_edgeInsets);
    AOT_METHOD(get_childAnchor);
    AOT_METHOD(set_childAnchor);
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(get_widthMinimum).Virtual();
    AOT_METHOD(get_widthPreferred).Virtual();
    AOT_METHOD(get_widthFlexible).Virtual();
    AOT_METHOD(get_heightMinimum).Virtual();
    AOT_METHOD(get_heightPreferred).Virtual();
    AOT_METHOD(get_heightFlexible).Virtual();
    AOT_METHOD(get_sizePriority).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnDidApplyAnimationProperties).Virtual();
    AOT_METHOD(OnRectTransformDimensionsChange).Virtual();
    AOT_METHOD(OnTransformChildrenChanged);
}

AOT_DEFINE_CLASS(LinearLayoutGroup, "TalvoEngine.UI", "LinearLayoutGroup")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_FIELD(m_Gap).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_GrowChildWidth).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_GrowChildHeight).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_gap);
    AOT_METHOD(set_gap);
    AOT_METHOD(get_growChildWidth);
    AOT_METHOD(set_growChildWidth);
    AOT_METHOD(get_growChildHeight);
    AOT_METHOD(set_growChildHeight);
}

AOT_DEFINE_CLASS(HorizontalLayoutGroup, "TalvoEngine.UI", "HorizontalLayoutGroup")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"Layout/Horizontal Layout Group">);
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(ComputeHeightInputs).Virtual();
    AOT_METHOD(ApplyWidthLayout).Virtual();
    AOT_METHOD(ApplyHeightLayout).Virtual();
}

AOT_DEFINE_CLASS(VerticalLayoutGroup, "TalvoEngine.UI", "VerticalLayoutGroup")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"Layout/Vertical Layout Group">);
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(ComputeHeightInputs).Virtual();
    AOT_METHOD(ApplyWidthLayout).Virtual();
    AOT_METHOD(ApplyHeightLayout).Virtual();
}

AOT_DEFINE_ENUM(GridStartCorner, "TalvoEngine.UI", "GridStartCorner", {"UpperLeft", 0}, {"UpperRight", 1}, {"LowerLeft", 2}, {"LowerRight", 3})
AOT_DEFINE_ENUM(GridStartAxis, "TalvoEngine.UI", "GridStartAxis", {"Horizontal", 0}, {"Vertical", 1})
AOT_DEFINE_ENUM(GridConstraint, "TalvoEngine.UI", "GridConstraint", {"Flexible", 0}, {"FixedColumnCount", 1}, {"FixedRowCount", 2})

AOT_DEFINE_CLASS(GridLayoutGroup, "TalvoEngine.UI", "GridLayoutGroup")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"Layout/Grid Layout Group">);
    AOT_FIELD(m_OriginCorner).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_FillAxis).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CellDimensions).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CellGap).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CountRule).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_FixedCount).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_originCorner);
    AOT_METHOD(set_originCorner);
    AOT_METHOD(get_fillAxis);
    AOT_METHOD(set_fillAxis);
    AOT_METHOD(get_cellDimensions);
    AOT_METHOD(set_cellDimensions);
    AOT_METHOD(get_cellGap);
    AOT_METHOD(set_cellGap);
    AOT_METHOD(get_countRule);
    AOT_METHOD(set_countRule);
    AOT_METHOD(get_fixedCount);
    AOT_METHOD(set_fixedCount);
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(ComputeHeightInputs).Virtual();
    AOT_METHOD(ApplyWidthLayout).Virtual();
    AOT_METHOD(ApplyHeightLayout).Virtual();
}
} // namespace TalvoEngine::UI
