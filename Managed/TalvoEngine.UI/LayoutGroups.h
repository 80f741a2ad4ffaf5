#pragma once

// Groups that size and place the child rectangles of their own rectangle: in a row, in a
// column, or in a grid of equal cells. Each is a size source (what its children need)
// and a child applier (where they go).

#include "Managed/TalvoEngine.UI/LayoutSystem.h"
#include "Managed/TalvoEngine/TextGenerator.h"

namespace TalvoEngine::UI
{
class LayoutGroupBase : public UiComponent, public ILayoutSizeSource, public IChildLayoutApplier
{
    AOT_CLASS(LayoutGroupBase, UiComponent)
    using RectList = System::Collections::Generic::List<RectTransform*>;
    LayoutGroupBase();

    RectOffset* get_edgeInsets() { return m_EdgeInsets; }
    void set_edgeInsets(RectOffset* value);
    TextAnchor get_childAnchor() { return m_ChildAnchor; }
    void set_childAnchor(TextAnchor value);

    // Collects the children that take part; the derived groups add their aggregates.
    void ComputeWidthInputs() override;
    float get_widthMinimum() override { return aggregateMinimum.x; }
    float get_widthPreferred() override { return aggregatePreferred.x; }
    float get_widthFlexible() override { return aggregateFlexible.x; }
    float get_heightMinimum() override { return aggregateMinimum.y; }
    float get_heightPreferred() override { return aggregatePreferred.y; }
    float get_heightFlexible() override { return aggregateFlexible.y; }
    int32_t get_sizePriority() override { return 0; }

    void OnEnable() override { MarkLayoutDirty(); }
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { MarkLayoutDirty(); }
    void OnRectTransformDimensionsChange() override;
    virtual void OnTransformChildrenChanged() { MarkLayoutDirty(); }
    void MarkLayoutDirty();

    RectTransform* get_rectTransform() { return CachedRect(this, m_Rect); }
    RectList* get_placedChildren() { return placedChildren; }
    bool get_isTopmostGroup();

    RectOffset* m_EdgeInsets;
    TextAnchor m_ChildAnchor;
    RectTransform* m_Rect;
    DrivenPropertyTracker m_Tracker;
    Vector2 aggregateMinimum;
    Vector2 aggregatePreferred;
    Vector2 aggregateFlexible;
    RectList* placedChildren;

protected:
    void StoreAggregates(float minimum, float preferred, float flexible, int32_t axis);
    float AlignedStart(int32_t axis, float requiredWithoutInsets);
    void PlaceChild(RectTransform* child, int32_t axis, float position, float size);
    float InsetsAlong(int32_t axis);

    template <typename T>
    void AssignAndMarkDirty(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        MarkLayoutDirty();
    }
};

// The row and the column: children one after the other along the main axis.
class LinearLayoutGroup : public LayoutGroupBase
{
    AOT_CLASS(LinearLayoutGroup, LayoutGroupBase)
    LinearLayoutGroup();

    float get_gap() { return m_Gap; }
    void set_gap(float value) { AssignAndMarkDirty(m_Gap, value); }
    bool get_growChildWidth() { return m_GrowChildWidth; }
    void set_growChildWidth(bool value) { AssignAndMarkDirty(m_GrowChildWidth, value); }
    bool get_growChildHeight() { return m_GrowChildHeight; }
    void set_growChildHeight(bool value) { AssignAndMarkDirty(m_GrowChildHeight, value); }

    float m_Gap;
    bool m_GrowChildWidth;
    bool m_GrowChildHeight;

protected:
    void AggregateAlongAxis(int32_t axis, bool vertical);
    void PlaceChildrenAlongAxis(int32_t axis, bool vertical);

private:
    void ChildSizes(RectTransform* child, int32_t axis, float& minimum, float& preferred, float& flexible);
};

class HorizontalLayoutGroup final : public LinearLayoutGroup
{
    AOT_CLASS(HorizontalLayoutGroup, LinearLayoutGroup)
    HorizontalLayoutGroup() {}

    void ComputeWidthInputs() override;
    void ComputeHeightInputs() override { AggregateAlongAxis(1, false); }
    void ApplyWidthLayout() override { PlaceChildrenAlongAxis(0, false); }
    void ApplyHeightLayout() override { PlaceChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup final : public LinearLayoutGroup
{
    AOT_CLASS(VerticalLayoutGroup, LinearLayoutGroup)
    VerticalLayoutGroup() {}

    void ComputeWidthInputs() override;
    void ComputeHeightInputs() override { AggregateAlongAxis(1, true); }
    void ApplyWidthLayout() override { PlaceChildrenAlongAxis(0, true); }
    void ApplyHeightLayout() override { PlaceChildrenAlongAxis(1, true); }
};

enum class GridStartCorner : int32_t
{
    UpperLeft = 0,
    UpperRight = 1,
    LowerLeft = 2,
    LowerRight = 3,
};
AOT_ENUM(GridStartCorner)

enum class GridStartAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};
AOT_ENUM(GridStartAxis)

enum class GridConstraint : int32_t
{
    Flexible = 0,
    FixedColumnCount = 1,
    FixedRowCount = 2,
};
AOT_ENUM(GridConstraint)

class GridLayoutGroup final : public LayoutGroupBase
{
    AOT_CLASS(GridLayoutGroup, LayoutGroupBase)
    GridLayoutGroup();

    GridStartCorner get_originCorner() { return m_OriginCorner; }
    void set_originCorner(GridStartCorner value) { AssignAndMarkDirty(m_OriginCorner, value); }
    GridStartAxis get_fillAxis() { return m_FillAxis; }
    void set_fillAxis(GridStartAxis value) { AssignAndMarkDirty(m_FillAxis, value); }
    Vector2 get_cellDimensions() { return m_CellDimensions; }
    void set_cellDimensions(Vector2 value);
    Vector2 get_cellGap() { return m_CellGap; }
    void set_cellGap(Vector2 value);
    GridConstraint get_countRule() { return m_CountRule; }
    void set_countRule(GridConstraint value) { AssignAndMarkDirty(m_CountRule, value); }
    int32_t get_fixedCount() { return m_FixedCount; }
    void set_fixedCount(int32_t value) { AssignAndMarkDirty(m_FixedCount, value < 1 ? 1 : value); }

    void ComputeWidthInputs() override;
    void ComputeHeightInputs() override;
    void ApplyWidthLayout() override { PlaceCellsAlongAxis(0); }
    void ApplyHeightLayout() override { PlaceCellsAlongAxis(1); }

    GridStartCorner m_OriginCorner;
    GridStartAxis m_FillAxis;
    Vector2 m_CellDimensions;
    Vector2 m_CellGap;
    GridConstraint m_CountRule;
    int32_t m_FixedCount;

private:
    void PlaceCellsAlongAxis(int32_t axis);
    // The stored count, floored at 1 here too: stored data may hold anything.
    int32_t FixedCount() { return m_FixedCount < 1 ? 1 : m_FixedCount; }
    // Cells that fit along an axis; a step of 0 or less fits "all of them".
    int32_t CellsFitting(float space, float insets, int32_t axis);
};
} // namespace TalvoEngine::UI
