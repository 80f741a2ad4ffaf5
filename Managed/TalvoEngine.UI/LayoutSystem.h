#pragma once

// Automatic layout: components report the sizes they want (size sources), others write
// sizes and positions (appliers), and a child may opt out of its group. A change marks
// the topmost rectangle whose layout depends on it (the layout root); once per frame the
// root's subtree runs four passes: widths bottom-up, horizontal placement top-down,
// heights bottom-up, vertical placement top-down.

#include "Managed/TalvoEngine.UI/UiComponent.h"
#include "Managed/TalvoEngine.UI/UiRebuildRegistry.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/RectTransform.h"

namespace TalvoEngine::UI
{
// A negative value means "no opinion" and is skipped by the queries.
class ILayoutSizeSource
{
    AOT_INTERFACE(ILayoutSizeSource)
    virtual void ComputeWidthInputs() = 0;
    virtual void ComputeHeightInputs() = 0;
    virtual float get_widthMinimum() = 0;
    virtual float get_widthPreferred() = 0;
    virtual float get_widthFlexible() = 0;
    virtual float get_heightMinimum() = 0;
    virtual float get_heightPreferred() = 0;
    virtual float get_heightFlexible() = 0;
    virtual int32_t get_sizePriority() = 0;
};

class ILayoutApplier
{
    AOT_INTERFACE(ILayoutApplier)
    virtual void ApplyWidthLayout() = 0;
    virtual void ApplyHeightLayout() = 0;
};

// Sizes its own rectangle; runs before the child appliers of the same object.
class ISelfLayoutApplier : public virtual ILayoutApplier
{
    AOT_INTERFACE(ISelfLayoutApplier)
};

// Places the children of its rectangle.
class IChildLayoutApplier : public virtual ILayoutApplier
{
    AOT_INTERFACE(IChildLayoutApplier)
};

class ILayoutExclusion
{
    AOT_INTERFACE(ILayoutExclusion)
    virtual bool get_excludedFromLayout() = 0;
};

// Whether a component takes part: a behaviour only while enabled on an active object;
// other components always.
bool TakesPart(Component* component);

// One queued layout root. Entries are pooled; two entries for the same root are equal,
// so the registry's queue holds at most one per root.
class LayoutRebuildEntry final : public System::Object, public UiRebuildElement
{
    AOT_CLASS(LayoutRebuildEntry, System::Object)
    LayoutRebuildEntry() {}

    static void MarkForRebuild(RectTransform* rect);
    // Runs the layout of the subtree at once; raises the null-reference error for null.
    static void RebuildNow(RectTransform* root);

    void RunRebuildStage(UiRebuildStage stage) override;
    Transform* get_transform() override { return root; }
    void LayoutRebuildDone() override;
    void GraphicRebuildDone() override {}
    bool IsGone() override { return !Alive(root); }

    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override { return cachedHash; }
    System::String* ToString() override;

    // The four passes over root's subtree.
    static void RunLayout(RectTransform* root);
    static UiObjectPool<LayoutRebuildEntry>* Pool();

    RectTransform* root;
    int32_t cachedHash;

    static UiObjectPool<LayoutRebuildEntry>* s_Pool;
    static RectTransform::ReapplyDrivenProperties* s_ReapplyHandler;

private:
    void Bind(RectTransform* rect);
    static void QueueRoot(RectTransform* rect);
    static void ClearEntry(LayoutRebuildEntry* entry);
    static void OnReapplyDrivenProperties(RectTransform* driven);
};

// How large a rectangle wants to be, from all size sources on its object: the highest
// priority with any non-negative value wins; within it the largest value.
class LayoutQuery final : public System::Object
{
    AOT_CLASS(LayoutQuery, System::Object)
    using Selector = float (*)(ILayoutSizeSource*);

    static float MinimumAlong(RectTransform* rect, int32_t axis);
    // Never below the minimum.
    static float PreferredAlong(RectTransform* rect, int32_t axis);
    static float FlexibleAlong(RectTransform* rect, int32_t axis);
    static float WidthMinimumOf(RectTransform* rect) { return MinimumAlong(rect, 0); }
    static float WidthPreferredOf(RectTransform* rect) { return PreferredAlong(rect, 0); }
    static float WidthFlexibleOf(RectTransform* rect) { return FlexibleAlong(rect, 0); }
    static float HeightMinimumOf(RectTransform* rect) { return MinimumAlong(rect, 1); }
    static float HeightPreferredOf(RectTransform* rect) { return PreferredAlong(rect, 1); }
    static float HeightFlexibleOf(RectTransform* rect) { return FlexibleAlong(rect, 1); }
    static float QueryValue(RectTransform* rect, Selector selector, float defaultValue);
    static float QueryValue(RectTransform* rect, Selector selector, float defaultValue, ILayoutSizeSource*& source);
};

// The rectangle transform of a layout component, looked up again once destroyed.
RectTransform* CachedRect(Component* owner, RectTransform*& cache);

class LayoutElement final : public UiComponent, public ILayoutSizeSource, public ILayoutExclusion
{
    AOT_CLASS(LayoutElement, UiComponent)
    LayoutElement();

    void ComputeWidthInputs() override {}
    void ComputeHeightInputs() override {}
    float get_widthMinimum() override { return m_WidthMinimum; }
    float get_widthPreferred() override { return m_WidthPreferred; }
    float get_widthFlexible() override { return m_WidthFlexible; }
    float get_heightMinimum() override { return m_HeightMinimum; }
    float get_heightPreferred() override { return m_HeightPreferred; }
    float get_heightFlexible() override { return m_HeightFlexible; }
    int32_t get_sizePriority() override { return 1; }
    bool get_excludedFromLayout() override { return m_ExcludedFromLayout; }

    void set_excludedFromLayout(bool value);
    void set_widthMinimum(float value);
    void set_heightMinimum(float value);
    void set_widthPreferred(float value);
    void set_heightPreferred(float value);
    void set_widthFlexible(float value);
    void set_heightFlexible(float value);

    void OnEnable() override { MarkLayoutDirty(); }
    void OnDisable() override { MarkLayoutDirty(); }
    void OnDidApplyAnimationProperties() override { MarkLayoutDirty(); }
    void OnBeforeTransformParentChanged() override { MarkLayoutDirty(); }
    void OnTransformParentChanged() override { MarkLayoutDirty(); }
    void MarkLayoutDirty();

    bool m_ExcludedFromLayout;
    float m_WidthMinimum;
    float m_HeightMinimum;
    float m_WidthPreferred;
    float m_HeightPreferred;
    float m_WidthFlexible;
    float m_HeightFlexible;

private:
    template <typename T>
    void Assign(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        MarkLayoutDirty();
    }
};

enum class SizeFitMode : int32_t
{
    Unconstrained = 0,
    MinSize = 1,
    PreferredSize = 2,
};
AOT_ENUM(SizeFitMode)

// The fitter's mode under its other name, ContentSizeFitter.FitMode: the same values.
enum class ContentSizeFitterFitMode : int32_t
{
    Unconstrained = 0,
    MinSize = 1,
    PreferredSize = 2,
};
AOT_ENUM(ContentSizeFitterFitMode)

// One component under both sets of names scripts use: widthFit/heightFit with
// ApplyWidthLayout/ApplyHeightLayout, and horizontalFit/verticalFit with
// SetLayoutHorizontal/SetLayoutVertical and SetDirty. Each pair reads and writes the same
// two fields; stored data is read under either field name (m_HorizontalFit and
// m_VerticalFit are the earlier names) and written under the first.
class ContentSizeFitter final : public UiComponent, public ISelfLayoutApplier
{
    AOT_CLASS(ContentSizeFitter, UiComponent)
    ContentSizeFitter() {}
    using FitMode = ContentSizeFitterFitMode;

    SizeFitMode get_widthFit() { return m_WidthFit; }
    void set_widthFit(SizeFitMode value);
    SizeFitMode get_heightFit() { return m_HeightFit; }
    void set_heightFit(SizeFitMode value);
    FitMode get_horizontalFit() { return static_cast<FitMode>(m_WidthFit); }
    void set_horizontalFit(FitMode value) { set_widthFit(static_cast<SizeFitMode>(value)); }
    FitMode get_verticalFit() { return static_cast<FitMode>(m_HeightFit); }
    void set_verticalFit(FitMode value) { set_heightFit(static_cast<SizeFitMode>(value)); }

    void ApplyWidthLayout() override;
    void ApplyHeightLayout() override { FitAlongAxis(1); }
    void SetLayoutHorizontal() { ApplyWidthLayout(); }
    void SetLayoutVertical() { ApplyHeightLayout(); }
    void SetDirty() { MarkLayoutDirty(); }

    void OnEnable() override { MarkLayoutDirty(); }
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { MarkLayoutDirty(); }
    void MarkLayoutDirty();
    RectTransform* get_rectTransform() { return CachedRect(this, m_Rect); }

    SizeFitMode m_WidthFit;
    SizeFitMode m_HeightFit;
    RectTransform* m_Rect;
    DrivenPropertyTracker m_Tracker;

private:
    void FitAlongAxis(int32_t axis);
};

enum class AspectFitMode : int32_t
{
    None = 0,
    WidthControlsHeight = 1,
    HeightControlsWidth = 2,
    FitInParent = 3,
    EnvelopeParent = 4,
};
AOT_ENUM(AspectFitMode)

// Applies the aspect at once when something changes, never inside the rebuild passes.
class AspectRatioFitter final : public UiComponent, public ISelfLayoutApplier
{
    AOT_CLASS(AspectRatioFitter, UiComponent)
    AspectRatioFitter() { m_Ratio = 1.0f; }

    AspectFitMode get_fitMode() { return m_FitMode; }
    void set_fitMode(AspectFitMode value);
    float get_ratio() { return m_Ratio; }
    void set_ratio(float value);

    void ApplyWidthLayout() override {}
    void ApplyHeightLayout() override {}
    void ApplyAspect();

    void OnEnable() override { MarkLayoutDirty(); }
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { ApplyAspect(); }
    void MarkLayoutDirty();
    RectTransform* get_rectTransform() { return CachedRect(this, m_Rect); }

    AspectFitMode m_FitMode;
    float m_Ratio;
    RectTransform* m_Rect;
    DrivenPropertyTracker m_Tracker;

private:
    Vector2 ParentSize();
    float SizeDeltaFor(float size, int32_t axis);
};

// Driven-property masks.
constexpr int32_t kDrivenSizeDeltaX = 4096;
constexpr int32_t kDrivenSizeDeltaY = 8192;
constexpr int32_t kDrivenPlacement = 16134;
} // namespace TalvoEngine::UI
