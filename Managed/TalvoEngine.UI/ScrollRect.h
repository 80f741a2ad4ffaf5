/*
 * Declares the scroll view component, whose state falls into serialized settings, run-time boxes
 * and drag state, and two listener objects for the scrollbars. Movement requests arrive through
 * the pointer receiver interfaces, through the normalised-position setters, and from the
 * scrollbars, whose float events end in those same setters. The per-axis accessors funnel into one
 * reader and one writer that take an axis number, 0 for horizontal and 1 for vertical. Setters in
 * the plain-field group store a value and do nothing else. Towards the layout system it states no
 * size wish, yet it takes part as the one that arranges children.
 */
#pragma once

// Moves a content rectangle inside a viewport: dragged, scrolled by the wheel, coasting
// after release, and clamped, springing back or free beyond the content's edges. Couples
// two-way with a horizontal and a vertical scrollbar, hides them when the content fits and
// can shrink its viewport to make room for the ones shown.

#include "Managed/TalvoEngine.UI/LayoutSystem.h"
#include "Managed/TalvoEngine.UI/Scrollbar.h"
#include "Managed/TalvoEngine/Geometry.h"

namespace TalvoEngine::UI
{
// Carries a Vector2, so one notification covers both axes, whereas the scrollbar's ScrollEvent
// carries a single float for its one axis.
class ScrollRectEvent final : public Events::ScriptEvent<Vector2>
{
    AOT_CLASS(ScrollRectEvent, Events::ScriptEvent<Vector2>)
    ScrollRectEvent() {}
};

// The numbers are spelled out because m_MovementType is a serialized field: renumbering these, or
// inserting one in the middle, would change what saved data means.
enum class ScrollMovement : int32_t
{
    Unrestricted = 0,
    Elastic = 1,
    Clamped = 2,
};
AOT_ENUM(ScrollMovement)

enum class ScrollbarVisibility : int32_t
{
    // Horizontal and vertical bars each have their own field of this type, so one can stay
    // permanent while the other hides. The numbers are bound to saved data as in ScrollMovement.
    Permanent = 0,
    AutoHide = 1,
    AutoHideAndExpandViewport = 2,
};
AOT_ENUM(ScrollbarVisibility)

class ScrollRect : public UiComponent,
                   public IDragInitReceiver,
                   public IDragBeginReceiver,
                   public IDragEndReceiver,
                   public IDragReceiver,
                   public IScrollReceiver,
                   public UiRebuildElement,
                   public ILayoutSizeSource,
                   public IChildLayoutApplier
{
    // Names the base class only. The interfaces are not part of this macro; Scrollbar.cpp shows
    // the pattern, where each one is registered with its own d.Interface call.
    AOT_CLASS(ScrollRect, UiComponent)
    using Callback = Events::ScriptEventAction<float>;
    ScrollRect();

    // ---- plain fields
    RectTransform* get_content() { return m_Content; }
    // Stores the pointer and leaves velocity, drag state and the boxes held for the previous
    // content as they are, so a caller swapping content during a coast may want StopMovement as
    // well.
    void set_content(RectTransform* value) { m_Content = value; }
    bool get_horizontal() { return m_Horizontal; }
    void set_horizontal(bool value) { m_Horizontal = value; }
    bool get_vertical() { return m_Vertical; }
    void set_vertical(bool value) { m_Vertical = value; }
    ScrollMovement get_movementType() { return m_MovementType; }
    void set_movementType(ScrollMovement value) { m_MovementType = value; }
    float get_elasticity() { return m_Elasticity; }
    void set_elasticity(float value) { m_Elasticity = value; }
    bool get_inertia() { return m_Inertia; }
    // Switching inertia off here does not zero m_Velocity; the stored velocity stays until
    // something else writes it.
    void set_inertia(bool value) { m_Inertia = value; }
    float get_decelerationRate() { return m_DecelerationRate; }
    void set_decelerationRate(float value) { m_DecelerationRate = value; }
    float get_scrollSensitivity() { return m_ScrollSensitivity; }
    void set_scrollSensitivity(float value) { m_ScrollSensitivity = value; }
    ScrollRectEvent* get_onValueChanged() { return m_OnValueChanged; }
    // Swaps the whole event object. Listeners added to the previous one stay with that object and
    // do not carry over.
    void set_onValueChanged(ScrollRectEvent* value) { m_OnValueChanged = value; }
    Vector2 get_velocity() { return m_Velocity; }
    void set_velocity(Vector2 value) { m_Velocity = value; }
    // Clears the velocity only. m_Dragging and the content's position are untouched, so this does
    // not end a drag in progress.
    void StopMovement() { m_Velocity = Vector2::get_zero(); }

    // ---- fields whose change re-lays the view
    RectTransform* get_viewport() { return m_Viewport; }
    void set_viewport(RectTransform* value);
    Scrollbar* get_horizontalScrollbar() { return m_HorizontalScrollbar; }
    void set_horizontalScrollbar(Scrollbar* value);
    Scrollbar* get_verticalScrollbar() { return m_VerticalScrollbar; }
    void set_verticalScrollbar(Scrollbar* value);
    ScrollbarVisibility get_horizontalScrollbarVisibility() { return m_HorizontalScrollbarVisibility; }
    void set_horizontalScrollbarVisibility(ScrollbarVisibility value);
    ScrollbarVisibility get_verticalScrollbarVisibility() { return m_VerticalScrollbarVisibility; }
    void set_verticalScrollbarVisibility(ScrollbarVisibility value);
    float get_horizontalScrollbarSpacing() { return m_HorizontalScrollbarSpacing; }
    void set_horizontalScrollbarSpacing(float value);
    float get_verticalScrollbarSpacing() { return m_VerticalScrollbarSpacing; }
    void set_verticalScrollbarSpacing(float value);
    void SetDirty();
    void SetDirtyCaching();

    RectTransform* get_viewRect();
    RectTransform* get_rectTransform();
    bool IsLive() override;

    // ---- normalised position (not clamped: an overshooting content leaves 0..1)
    Vector2 get_normalizedPosition() { return Vector2(get_horizontalNormalizedPosition(), get_verticalNormalizedPosition()); }
    void set_normalizedPosition(Vector2 value);
    float get_horizontalNormalizedPosition() { return NormalizedPositionOf(0); }
    void set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float get_verticalNormalizedPosition() { return NormalizedPositionOf(1); }
    void set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    // Same effect as the property setters above. The shape, one float in and nothing out, is what
    // Callback needs. A scrollbar hands over its rounded value, so a bar with 5 steps can only ask
    // for 0, 0.25, 0.5, 0.75 or 1.
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    float NormalizedPositionOf(int32_t axis);
    void SetNormalizedPosition(float value, int32_t axis);

    // ---- engine messages
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { SetDirty(); }
    void LateUpdate();

    // ---- pointer events
    void DragInitialized(PointerEventArgs* eventData) override;
    void DragBegan(PointerEventArgs* eventData) override;
    void DragEnded(PointerEventArgs* eventData) override;
    void Dragged(PointerEventArgs* eventData) override;
    void Scrolled(PointerEventArgs* eventData) override;

    // ---- movement
    virtual void SetContentAnchoredPosition(Vector2 position);
    void UpdateBounds();
    Bounds GetContentBounds();
    Vector2 CalculateOffset(Vector2 delta);
    // Static, so the result rests on the two arguments alone and not on the view's current state.
    static float RubberDelta(float overStretching, float viewSize);
    void EnsureLayoutHasRebuilt();
    void UpdatePrevData();

    // ---- scrollbars and layout
    void UpdateScrollbars(Vector2 offset);
    void UpdateScrollbarVisibility();
    void UpdateCachedData();
    void UpdateScrollbarLayout();
    bool NeedsScrolling(int32_t axis);

    // ---- queued element
    void RunRebuildStage(UiRebuildStage stage) override;
    // Both the component base and the rebuild interface ask for a transform; this override gives
    // them one answer.
    Transform* get_transform() override { return Component::get_transform(); }
    void LayoutRebuildDone() override {}
    void GraphicRebuildDone() override {}
    // Forwards to the component's own test, so a rebuild queue holding this object as a
    // UiRebuildElement gets the same answer as code holding it as a component.
    bool IsGone() override { return UiComponent::IsGone(); }

    // ---- layout: no size preference of its own; places the viewport and scrollbars
    void ComputeWidthInputs() override {}
    void ComputeHeightInputs() override {}
    // All six sizes are -1, which stands for no preference; 0 would instead be a real size. The
    // two Compute methods above are empty because there is nothing to measure for these constants.
    float get_widthMinimum() override { return -1.0f; }
    float get_widthPreferred() override { return -1.0f; }
    float get_widthFlexible() override { return -1.0f; }
    float get_heightMinimum() override { return -1.0f; }
    float get_heightPreferred() override { return -1.0f; }
    float get_heightFlexible() override { return -1.0f; }
    int32_t get_sizePriority() override { return -1; }
    void ApplyWidthLayout() override;
    void ApplyHeightLayout() override;

    // Serialized.
    RectTransform* m_Content;
    bool m_Horizontal;
    bool m_Vertical;
    ScrollMovement m_MovementType;
    float m_Elasticity;
    bool m_Inertia;
    float m_DecelerationRate;
    float m_ScrollSensitivity;
    // The viewport as configured. m_ViewRect, among the run-time fields, is separate state, and
    // get_viewport returns this field and not that one.
    RectTransform* m_Viewport;
    Scrollbar* m_HorizontalScrollbar;
    Scrollbar* m_VerticalScrollbar;
    ScrollbarVisibility m_HorizontalScrollbarVisibility;
    ScrollbarVisibility m_VerticalScrollbarVisibility;
    float m_HorizontalScrollbarSpacing;
    float m_VerticalScrollbarSpacing;
    ScrollRectEvent* m_OnValueChanged;
    // Run time.
    Vector2 m_PointerStartLocalCursor;
    Vector2 m_ContentStartPosition;
    RectTransform* m_ViewRect;
    Bounds m_ContentBounds;
    Bounds m_ViewBounds;
    // Run-time state outside the serialized group, though callers can write it through
    // set_velocity.
    Vector2 m_Velocity;
    bool m_Dragging;
    Vector2 m_PrevPosition;
    Bounds m_PrevContentBounds;
    Bounds m_PrevViewBounds;
    bool m_HasRebuiltLayout;
    bool m_HSliderExpand;
    bool m_VSliderExpand;
    float m_HSliderHeight;
    float m_VSliderWidth;
    RectTransform* m_Rect;
    RectTransform* m_HorizontalScrollbarRect;
    RectTransform* m_VerticalScrollbarRect;
    aot::Array<Vector3>* m_Corners;
    // The two position setters as the scrollbars' listeners, made once so that removing
    // finds the same ones.
    Callback* m_HorizontalListener;
    Callback* m_VerticalListener;

private:
    void RecomputeBoxes();
    // Bar and listener go together as a pair: the horizontal bar with m_HorizontalListener, the
    // vertical one with m_VerticalListener. Crossing them would make a bar drive the other axis.
    void Subscribe(Scrollbar* bar, Callback* listener);
    void Unsubscribe(Scrollbar* bar, Callback* listener);
};
} // namespace TalvoEngine::UI
