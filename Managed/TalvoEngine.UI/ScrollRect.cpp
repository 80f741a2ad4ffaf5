/*
 * Scrolls a content rectangle inside a view rectangle by drag, wheel, scrollbar or normalized
 * position, and keeps the scrollbars in step. Both rectangles are held as boxes in the view's
 * local space; UpdateBounds refreshes them, and the offset, position and bar calculations read
 * them, so it has to run first. Input handlers move the content at once, while LateUpdate adds
 * inertia and elastic return, then reports changes against the values saved by UpdatePrevData.
 * During a layout rebuild, UpdateCachedData decides whether bars may take room from the view, and
 * the two Apply methods then size the view and the bars.
 */
#include "Managed/TalvoEngine.UI/ScrollRect.h"

#include <cmath>
#include <limits>

#include "Managed/TalvoEngine/Application.h"

namespace TalvoEngine::UI
{
namespace
{
// Returns a reference, so callers can also write the chosen component. Axis 0 is x and any other
// value is y.
float& ComponentOf3(Vector3& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

// A flat box with no depth, in the same local space as the rect.
Bounds BoxOf(Rect rect)
{
    return Bounds(Vector2::op_Implicit(rect.get_center()), Vector3(rect.get_width(), rect.get_height(), 0.0f));
}
} // namespace

ScrollRect::ScrollRect()
{
    m_Horizontal = true;
    m_Vertical = true;
    m_MovementType = ScrollMovement::Elastic;
    m_Elasticity = 0.1f;
    m_Inertia = true;
    // The share of speed left after one second of gliding: 1000 units per second falls to 135.
    m_DecelerationRate = 0.135f;
    m_ScrollSensitivity = 1.0f;
    m_OnValueChanged = aot::New<ScrollRectEvent>();
    // Scratch space that GetContentBounds refills on each call, which avoids an allocation each
    // time.
    m_Corners = aot::Array<Vector3>::New(4);
    // Created once and kept, so that the delegate removed in Unsubscribe is the very one added in
    // Subscribe.
    m_HorizontalListener = aot::BindDelegate<Callback, &ScrollRect::SetHorizontalNormalizedPosition>(this);
    m_VerticalListener = aot::BindDelegate<Callback, &ScrollRect::SetVerticalNormalizedPosition>(this);
}

void ScrollRect::set_viewport(RectTransform* value)
{
    m_Viewport = value;
    // The view is looked up again, so a new viewport takes effect after the first use too.
    m_ViewRect = nullptr;
    // The rebuild this requests runs UpdateCachedData, which works out again whether the new view
    // may be resized.
    SetDirtyCaching();
}

void ScrollRect::Subscribe(Scrollbar* bar, Callback* listener)
{
    // Enabling subscribes again: never twice.
    bar->get_onValueChanged()->RemoveListener(listener);
    bar->get_onValueChanged()->AddListener(listener);
}

void ScrollRect::Unsubscribe(Scrollbar* bar, Callback* listener)
{
    bar->get_onValueChanged()->RemoveListener(listener);
}

void ScrollRect::set_horizontalScrollbar(Scrollbar* value)
{
    // The old bar is released before the field changes; otherwise it would go on moving this
    // content.
    if (Alive(m_HorizontalScrollbar))
        Unsubscribe(m_HorizontalScrollbar, m_HorizontalListener);
    m_HorizontalScrollbar = value;
    if (Alive(m_HorizontalScrollbar))
        Subscribe(m_HorizontalScrollbar, m_HorizontalListener);
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbar(Scrollbar* value)
{
    if (Alive(m_VerticalScrollbar))
        Unsubscribe(m_VerticalScrollbar, m_VerticalListener);
    m_VerticalScrollbar = value;
    if (Alive(m_VerticalScrollbar))
        Subscribe(m_VerticalScrollbar, m_VerticalListener);
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbarVisibility(ScrollbarVisibility value)
{
    m_HorizontalScrollbarVisibility = value;
    // Visibility feeds the expand flags computed in UpdateCachedData, so a plain layout mark would
    // not be enough.
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbarVisibility(ScrollbarVisibility value)
{
    m_VerticalScrollbarVisibility = value;
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbarSpacing(float value)
{
    m_HorizontalScrollbarSpacing = value;
    // Spacing is read directly during layout and is no part of the cached data, so SetDirty is
    // enough here.
    SetDirty();
}

void ScrollRect::set_verticalScrollbarSpacing(float value)
{
    m_VerticalScrollbarSpacing = value;
    SetDirty();
}

void ScrollRect::SetDirty()
{
    // IsLive also asks for live content, so without content nothing is marked.
    if (IsLive())
        LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

void ScrollRect::SetDirtyCaching()
{
    if (!IsLive())
        return;
    // Registering this element brings the BeforeLayout stage, where the cached bar rects and flags
    // are refreshed, in addition to the layout itself.
    UiRebuildRegistry::RegisterForLayoutRebuild(this);
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
}

RectTransform* ScrollRect::get_viewRect()
{
    // Tries the cached rect, then the assigned viewport, then this object's own rect. The answer
    // stays cached until it dies or set_viewport clears it.
    if (!Alive(m_ViewRect))
        m_ViewRect = m_Viewport;
    if (!Alive(m_ViewRect))
        m_ViewRect = aot::As<RectTransform*>(Component::get_transform());
    return m_ViewRect;
}

RectTransform* ScrollRect::get_rectTransform()
{
    if (m_Rect == nullptr)
        m_Rect = GetComponent<RectTransform>();
    return m_Rect;
}

bool ScrollRect::IsLive()
{
    // Drag and wheel handlers rely on this to use m_Content without testing it again.
    return UiComponent::IsLive() && Alive(m_Content);
}

void ScrollRect::set_normalizedPosition(Vector2 value)
{
    // The axes are applied one after the other, each with freshly computed boxes.
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

// Gives how far the view has travelled over the hidden part of the content. With a view from 0 to
// 100 and content from -50 to 250, the result is (0 + 50) / (300 - 100) = 0.25.
float ScrollRect::NormalizedPositionOf(int32_t axis)
{
    UpdateBounds();
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 viewSize = m_ViewBounds.get_size();
    Vector3 contentMin = m_ContentBounds.get_min();
    Vector3 viewMin = m_ViewBounds.get_min();
    // With nothing hidden the division below would be by zero or a negative size, so the answer is
    // just one end or the other. Small content lands here too, since UpdateBounds has grown it to
    // the view's size.
    if (ComponentOf3(contentSize, axis) <= ComponentOf3(viewSize, axis))
        return ComponentOf3(viewMin, axis) > ComponentOf3(contentMin, axis) ? 1.0f : 0.0f;
    return (ComponentOf3(viewMin, axis) - ComponentOf3(contentMin, axis)) / (ComponentOf3(contentSize, axis) - ComponentOf3(viewSize, axis));
}

// The reverse of NormalizedPositionOf: finds where the content's lower edge must lie and shifts
// the content by the difference. The value is not clamped, so one outside 0 to 1 moves the content
// past its edge.
void ScrollRect::SetNormalizedPosition(float value, int32_t axis)
{
    if (!Alive(m_Content))
        return;
    // The sizes below mean little until a layout has run, for example when a script sets the
    // position right after enabling.
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 viewSize = m_ViewBounds.get_size();
    Vector3 viewMin = m_ViewBounds.get_min();
    Vector3 boxMin = m_ContentBounds.get_min();
    const float hidden = ComponentOf3(contentSize, axis) - ComponentOf3(viewSize, axis);
    // With a view from 0 to 100, content 300 wide and value 0.25, 200 units are hidden and the
    // content must start at 0 - 0.25 * 200 = -50.
    const float contentMin = ComponentOf3(viewMin, axis) - value * hidden;
    Vector3 local = m_Content->get_localPosition();
    const float newLocal = ComponentOf3(local, axis) + contentMin - ComponentOf3(boxMin, axis);
    // A shift of 0.01 or less is ignored, which also leaves the current velocity alone.
    if (std::fabs(ComponentOf3(local, axis) - newLocal) > 0.01f)
    {
        ComponentOf3(local, axis) = newLocal;
        m_Content->set_localPosition(local);
        // Stops the glide on this axis only, so inertia does not carry the content away from the
        // position just set.
        ComponentOf(m_Velocity, axis) = 0.0f;
        UpdateBounds();
    }
}

void ScrollRect::OnEnable()
{
    UiComponent::OnEnable();
    if (Alive(m_HorizontalScrollbar))
        Subscribe(m_HorizontalScrollbar, m_HorizontalListener);
    if (Alive(m_VerticalScrollbar))
        Subscribe(m_VerticalScrollbar, m_VerticalListener);
    // Gets the AfterLayout stage to run, which sets the first boxes, bar values and saved state.
    UiRebuildRegistry::RegisterForLayoutRebuild(this);
}

void ScrollRect::OnDisable()
{
    UiRebuildRegistry::UnregisterFromRebuild(this);
    if (Alive(m_HorizontalScrollbar))
        Unsubscribe(m_HorizontalScrollbar, m_HorizontalListener);
    if (Alive(m_VerticalScrollbar))
        Unsubscribe(m_VerticalScrollbar, m_VerticalListener);
    // After the next enable, a layout has to run again before positions are trusted.
    m_HasRebuiltLayout = false;
    // Keeps an interrupted glide from resuming when the component is enabled again.
    m_Velocity = Vector2::get_zero();
    // Marked directly because SetDirty does nothing once IsLive is false.
    LayoutRebuildEntry::MarkForRebuild(get_rectTransform());
    UiComponent::OnDisable();
}

void ScrollRect::RunRebuildStage(UiRebuildStage stage)
{
    if (stage == UiRebuildStage::BeforeLayout)
    {
        // Must come before layout, because ApplyWidthLayout reads the flags and bar sizes cached
        // here.
        UpdateCachedData();
    }
    else if (stage == UiRebuildStage::AfterLayout)
    {
        // Boxes first, then the bars that are computed from them, then the snapshot. Taking the
        // snapshot last means LateUpdate does not report the layout's own result as a scroll.
        UpdateBounds();
        UpdateScrollbars(Vector2::get_zero());
        UpdatePrevData();
        m_HasRebuiltLayout = true;
    }
}

void ScrollRect::EnsureLayoutHasRebuilt()
{
    // Forces an update only while no layout has finished since enabling. It is skipped during a
    // layout rebuild, which would otherwise be entered again from inside itself.
    if (!m_HasRebuiltLayout && !UiRebuildRegistry::IsRebuildingLayout())
        Canvas::ForceUpdateCanvases();
}

void ScrollRect::UpdateBounds()
{
    // Callers that move the content must call this again, since the boxes are copies and do not
    // follow the transform.
    m_ViewBounds = BoxOf(get_viewRect()->get_rect());
    m_ContentBounds = GetContentBounds();
    // Without content the box stays at the default from GetContentBounds, and there is no pivot to
    // read.
    if (m_Content == nullptr)
        return;
    // Content smaller than the view counts as view-sized, grown away from its pivot.
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 contentCentre = m_ContentBounds.get_center();
    Vector3 excess = m_ViewBounds.get_size() - contentSize;
    Vector2 pivot = m_Content->get_pivot();
    if (excess.x > 0.0f)
    {
        // With a view 100 wide, content from 0 to 60 and pivot 0, the excess is 40 and the centre
        // moves from 30 to 50. The box becomes 0 to 100, its left edge unmoved. With pivot 1 the
        // right edge would stay instead.
        contentCentre.x -= excess.x * (pivot.x - 0.5f);
        contentSize.x = m_ViewBounds.get_size().x;
    }
    if (excess.y > 0.0f)
    {
        contentCentre.y -= excess.y * (pivot.y - 0.5f);
        contentSize.y = m_ViewBounds.get_size().y;
    }
    m_ContentBounds.set_size(contentSize);
    m_ContentBounds.set_center(contentCentre);
}

Bounds ScrollRect::GetContentBounds()
{
    if (m_Content == nullptr)
        return Bounds();
    // The corners go from world space into the view's local space, so the result can be compared
    // with m_ViewBounds. Rotated content yields the upright box around its four corners.
    m_Content->GetWorldCorners(m_Corners);
    Matrix4x4 toView = get_viewRect()->get_worldToLocalMatrix();
    constexpr float kMax = std::numeric_limits<float>::max();
    // Starts with min and max reversed, so the first corner replaces both.
    Vector3 min(kMax, kMax, kMax);
    Vector3 max(-kMax, -kMax, -kMax);
    for (int32_t i = 0; i < 4; ++i)
    {
        Vector3 corner = toView.MultiplyPoint3x4(m_Corners->Items()[i]);
        min = Vector3::Min(corner, min);
        max = Vector3::Max(corner, max);
    }
    // A box of no size at the lowest corner, stretched to the highest one.
    Bounds box(min, Vector3::get_zero());
    box.Encapsulate(max);
    return box;
}

// Returns the correction that brings the content back to the view's edge if it were moved by
// delta. With a view from 0 to 100 and content from 0 to 300, delta 20 gives -20, and delta -220
// leaves the right edge at 80 and gives 20. Zero means no gap would open.
Vector2 ScrollRect::CalculateOffset(Vector2 delta)
{
    Vector2 offset = Vector2::get_zero();
    // Unrestricted content may leave the view, so there is never a correction.
    if (m_MovementType == ScrollMovement::Unrestricted)
        return offset;
    Vector2 min = Vector2::op_Implicit(m_ContentBounds.get_min());
    Vector2 max = Vector2::op_Implicit(m_ContentBounds.get_max());
    Vector3 viewMin = m_ViewBounds.get_min();
    Vector3 viewMax = m_ViewBounds.get_max();
    // A disabled axis keeps a zero offset, even if the content lies off the edge there.
    if (m_Horizontal)
    {
        min.x += delta.x;
        max.x += delta.x;
        if (min.x > viewMin.x)
            offset.x = viewMin.x - min.x;
        else if (max.x < viewMax.x)
            offset.x = viewMax.x - max.x;
    }
    if (m_Vertical)
    {
        min.y += delta.y;
        max.y += delta.y;
        // The top edge is tested first here, as the left edge is above, so it wins if both edges
        // show a gap.
        if (max.y < viewMax.y)
            offset.y = viewMax.y - max.y;
        else if (min.y > viewMin.y)
            offset.y = viewMin.y - min.y;
    }
    return offset;
}

// Turns the distance pulled past an edge into a smaller visible one that approaches viewSize but
// does not reach it. For 100 units in a view of 200: 100 * 0.55 / 200 = 0.275, and (1 - 1 / 1.275)
// * 200 is about 43. The sign follows the input.
float ScrollRect::RubberDelta(float overStretching, float viewSize)
{
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * Mathf::Sign(overStretching);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position)
{
    Vector2 current = m_Content->get_anchoredPosition();
    // Locked axes keep their present value, so callers may pass a full two-axis position.
    if (!m_Horizontal)
        position.x = current.x;
    if (!m_Vertical)
        position.y = current.y;
    // An unchanged position writes nothing to the transform and leaves the boxes as they are.
    if (position != current)
    {
        m_Content->set_anchoredPosition(position);
        UpdateBounds();
    }
}

void ScrollRect::DragInitialized(PointerEventArgs* eventData)
{
    // Ends a remaining glide before the drag starts; other buttons leave it running.
    if (aot::Checked(eventData)->pointerButton == PointerButton::Left)
        m_Velocity = Vector2::get_zero();
}

void ScrollRect::DragBegan(PointerEventArgs* eventData)
{
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left || !IsLive())
        return;
    UpdateBounds();
    // Stays at zero if the screen point cannot be mapped into the view.
    m_PointerStartLocalCursor = Vector2::get_zero();
    Vector2 local;
    if (RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->location, eventData->get_pressCamera(), local))
        m_PointerStartLocalCursor = local;
    // Together with the cursor position this is the fixed origin of the drag. Dragged computes
    // from these two values each time, so rounding and edge corrections do not add up.
    m_ContentStartPosition = m_Content->get_anchoredPosition();
    m_Dragging = true;
}

void ScrollRect::DragEnded(PointerEventArgs* eventData)
{
    // Does not ask for IsLive, so the flag is cleared even if the content vanished during the
    // drag. LateUpdate may then glide or spring back.
    if (aot::Checked(eventData)->pointerButton == PointerButton::Left)
        m_Dragging = false;
}

void ScrollRect::Dragged(PointerEventArgs* eventData)
{
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left || !IsLive())
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->location, eventData->get_pressCamera(), local))
        return;
    UpdateBounds();
    // Pointer travel since the start is added to the starting position: content at 10 and a cursor
    // that went from 50 to 80 give 40.
    Vector2 position = m_ContentStartPosition + (local - m_PointerStartLocalCursor);
    // The boxes describe the content where it is now, so the delta is taken from the current
    // position and not from the start of the drag.
    Vector2 offset = CalculateOffset(position - m_Content->get_anchoredPosition());
    position = position + offset;
    if (m_MovementType == ScrollMovement::Elastic)
    {
        Vector3 viewSize = m_ViewBounds.get_size();
        // The position now lies exactly on the edge, and the damped stretch is put back. Pulled
        // 100 past the edge of a 200 wide view, offset is -100, and subtracting about -43 leaves
        // the content 43 past it.
        if (offset.x != 0.0f)
            position.x -= RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y -= RubberDelta(offset.y, viewSize.y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::Scrolled(PointerEventArgs* eventData)
{
    if (!IsLive())
        return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector2 delta = aot::Checked(eventData)->scrollAmount;
    // A positive wheel amount lowers the content's y position.
    delta.y = -delta.y;
    if (m_Vertical && !m_Horizontal)
    {
        // With one axis enabled, the stronger wheel direction drives it, so a sideways wheel still
        // scrolls a vertical list. An amount of (3, 1) becomes (3, -1) after the flip and then
        // scrolls y by 3.
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (m_Horizontal && !m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    Vector2 current = m_Content->get_anchoredPosition();
    Vector2 position = current + delta * m_ScrollSensitivity;
    // Only Clamped stops at the edge here. Elastic content may overshoot and is pulled back by
    // LateUpdate.
    if (m_MovementType == ScrollMovement::Clamped)
        position = position + CalculateOffset(position - current);
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

void ScrollRect::LateUpdate()
{
    if (!Alive(m_Content))
        return;
    EnsureLayoutHasRebuilt();
    // Bars are shown or hidden from the boxes of the last refresh; the boxes are recomputed just
    // after.
    UpdateScrollbarVisibility();
    UpdateBounds();
    // Unscaled time, so scrolling goes on while the game's time scale is zero.
    const float dt = Time::get_unscaledDeltaTime();
    // A zero delta asks how far the content is past the edge right now.
    Vector2 offset = CalculateOffset(Vector2::get_zero());
    // During a drag the pointer alone decides the position. Otherwise there is work only when the
    // content is past an edge or still moving.
    if (!m_Dragging && (offset != Vector2::get_zero() || m_Velocity != Vector2::get_zero()))
    {
        Vector2 current = m_Content->get_anchoredPosition();
        Vector2 position = current;
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            // A reference into m_Velocity, so each branch below updates the stored speed as well.
            float& speed = ComponentOf(m_Velocity, axis);
            if (m_MovementType == ScrollMovement::Elastic && ComponentOf(offset, axis) != 0.0f)
            {
                const float from = ComponentOf(current, axis);
                // The target is the edge itself, and m_Elasticity is the approximate time taken to
                // reach it. SmoothDamp changes speed, which carries the motion into the next
                // frame.
                ComponentOf(position, axis) =
                    Mathf::SmoothDamp(from, from + ComponentOf(offset, axis), speed, m_Elasticity, std::numeric_limits<float>::infinity(), dt);
            }
            else if (m_Inertia)
            {
                // The power makes the decay independent of frame rate: two steps of 0.01 seconds
                // slow as much as one of 0.02. At rate 0.135 and dt 0.02, a speed of 1000 becomes
                // about 961.
                speed *= std::pow(m_DecelerationRate, dt);
                // The decay alone would never reach zero, so anything slower than one unit per
                // second is stopped.
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                ComponentOf(position, axis) += speed * dt;
            }
            else
            {
                speed = 0.0f;
            }
        }
        if (m_Velocity != Vector2::get_zero())
        {
            if (m_MovementType == ScrollMovement::Clamped)
            {
                // Computed again for the planned position, so a glide ends at the edge. The new
                // offset is also the one handed to UpdateScrollbars below.
                offset = CalculateOffset(position - current);
                position = position + offset;
            }
            SetContentAnchoredPosition(position);
        }
    }
    // A frame without time (paused, or the first one) has no speed to measure.
    if (m_Dragging && m_Inertia && dt > 0.0f)
    {
        // m_PrevPosition still holds the last recorded position here, so this must come before
        // UpdatePrevData.
        Vector2 measured = (m_Content->get_anchoredPosition() - m_PrevPosition) / dt;
        // Blending smooths uneven pointer steps. At dt 0.02 the weight is 0.2, so a velocity of 0
        // and a measured 500 give 100; from dt 0.1 on, the measured value is taken whole.
        m_Velocity = Vector2::Lerp(m_Velocity, measured, Mathf::Clamp01(dt * 10.0f));
    }
    // A resized view or content counts as a change too, because it alters the normalized position
    // even when the content stays put.
    if (m_ViewBounds != m_PrevViewBounds || m_ContentBounds != m_PrevContentBounds || m_Content->get_anchoredPosition() != m_PrevPosition)
    {
        UpdateScrollbars(offset);
        aot::Checked(m_OnValueChanged)->Invoke(get_normalizedPosition());
        // Saved after the event, so a position set by a listener is already part of the snapshot
        // and does not raise another event next frame.
        UpdatePrevData();
    }
}

void ScrollRect::UpdatePrevData()
{
    // Without content the position is recorded as zero.
    m_PrevPosition = m_Content == nullptr ? Vector2::get_zero() : m_Content->get_anchoredPosition();
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
}

bool ScrollRect::NeedsScrolling(int32_t axis)
{
    // Outside play mode every axis counts as scrollable, so automatic bars stay visible.
    if (!Application::get_isPlaying())
        return true;
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 viewSize = m_ViewBounds.get_size();
    // The margin of 0.01 keeps rounding noise from switching a bar on and off.
    return ComponentOf3(contentSize, axis) > ComponentOf3(viewSize, axis) + 0.01f;
}

void ScrollRect::UpdateScrollbars(Vector2 offset)
{
    Vector3 contentSize = m_ContentBounds.get_size();
    Vector3 viewSize = m_ViewBounds.get_size();
    if (Alive(m_HorizontalScrollbar))
    {
        // The handle shows the visible share: a view of 100 over content of 400 gives 0.25. Pulled
        // 40 past the edge it shrinks to 60 / 400 = 0.15. Content without width gets a full
        // handle, which avoids dividing by zero.
        m_HorizontalScrollbar->set_size(contentSize.x > 0.0f ? Mathf::Clamp01((viewSize.x - std::fabs(offset.x)) / contentSize.x) : 1.0f);
        m_HorizontalScrollbar->Set(get_horizontalNormalizedPosition(), true);
    }
    if (Alive(m_VerticalScrollbar))
    {
        m_VerticalScrollbar->set_size(contentSize.y > 0.0f ? Mathf::Clamp01((viewSize.y - std::fabs(offset.y)) / contentSize.y) : 1.0f);
        m_VerticalScrollbar->Set(get_verticalNormalizedPosition(), true);
    }
}

void ScrollRect::UpdateScrollbarVisibility()
{
    // Both automatic modes hide the bar's object; only Permanent leaves its active state alone.
    if (Alive(m_VerticalScrollbar) && m_VerticalScrollbarVisibility != ScrollbarVisibility::Permanent)
    {
        GameObject* bar = m_VerticalScrollbar->get_gameObject();
        // SetActive is called only on a change, not each frame.
        if (bar->get_activeSelf() != NeedsScrolling(1))
            bar->SetActive(NeedsScrolling(1));
    }
    if (Alive(m_HorizontalScrollbar) && m_HorizontalScrollbarVisibility != ScrollbarVisibility::Permanent)
    {
        GameObject* bar = m_HorizontalScrollbar->get_gameObject();
        if (bar->get_activeSelf() != NeedsScrolling(0))
            bar->SetActive(NeedsScrolling(0));
    }
}

// Collects what the layout pass needs to know about the bars: their rects, their thickness and
// whether the view may give room to them.
void ScrollRect::UpdateCachedData()
{
    Transform* own = Component::get_transform();
    m_HorizontalScrollbarRect = m_HorizontalScrollbar == nullptr ? nullptr : aot::As<RectTransform*>(m_HorizontalScrollbar->Component::get_transform());
    m_VerticalScrollbarRect = m_VerticalScrollbar == nullptr ? nullptr : aot::As<RectTransform*>(m_VerticalScrollbar->Component::get_transform());
    // False when get_viewRect fell back to this object's own rect, so the component does not
    // resize itself to make room for bars.
    const bool viewIsChild = Same(get_viewRect()->get_parent(), own);
    // A missing bar counts as a child, so it does not keep the other bar from expanding the view.
    const bool horizontalIsChild = m_HorizontalScrollbarRect == nullptr || Same(m_HorizontalScrollbarRect->get_parent(), own);
    const bool verticalIsChild = m_VerticalScrollbarRect == nullptr || Same(m_VerticalScrollbarRect->get_parent(), own);
    const bool allAreChildren = viewIsChild && horizontalIsChild && verticalIsChild;
    // Expansion writes positions relative to this rect, so it needs the view and the present bars
    // as direct children, along with the expanding visibility mode.
    m_HSliderExpand = allAreChildren && m_HorizontalScrollbarRect != nullptr &&
                      m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    m_VSliderExpand = allAreChildren && m_VerticalScrollbarRect != nullptr &&
                      m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    // Thickness across the scroll direction; zero for a missing bar.
    m_HSliderHeight = m_HorizontalScrollbarRect == nullptr ? 0.0f : m_HorizontalScrollbarRect->get_rect().get_height();
    m_VSliderWidth = m_VerticalScrollbarRect == nullptr ? 0.0f : m_VerticalScrollbarRect->get_rect().get_width();
}

// Unlike UpdateBounds, this does not grow small content to the view's size; layout compares the
// real sizes.
void ScrollRect::RecomputeBoxes()
{
    m_ViewBounds = BoxOf(get_viewRect()->get_rect());
    m_ContentBounds = GetContentBounds();
}

// Starts with the view at full size and takes away room only for the bars that turn out to be
// needed. The order matters, since each bar's room can make the other one necessary. If neither
// bar expands, the view's rect is left untouched.
void ScrollRect::ApplyWidthLayout()
{
    RectTransform* view = get_viewRect();
    if (m_HSliderExpand || m_VSliderExpand)
    {
        // Anchors at both corners with no size difference make the view fill its parent, which
        // removes the room given to bars in an earlier pass.
        view->set_anchorMin(Vector2::get_zero());
        view->set_anchorMax(Vector2::get_one());
        view->set_sizeDelta(Vector2::get_zero());
        view->set_anchoredPosition(Vector2::get_zero());
        // The content is laid out at full view size first, so the tests below measure its real
        // extent.
        if (Alive(m_Content))
            LayoutRebuildEntry::RebuildNow(m_Content);
        RecomputeBoxes();
    }
    // Negative because it shrinks the stretched view: a bar 20 wide with spacing -3 gives -17.
    const float verticalRoom = -(m_VSliderWidth + m_VerticalScrollbarSpacing);
    if (m_VSliderExpand && NeedsScrolling(1))
    {
        view->set_sizeDelta(Vector2(verticalRoom, view->get_sizeDelta().y));
        // A narrower view can make content taller, for instance by wrapping text, so it is laid
        // out and measured again.
        if (Alive(m_Content))
            LayoutRebuildEntry::RebuildNow(m_Content);
        RecomputeBoxes();
    }
    if (m_HSliderExpand && NeedsScrolling(0))
    {
        view->set_sizeDelta(Vector2(view->get_sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)));
        RecomputeBoxes();
    }
    // The horizontal bar's room can make vertical scrolling needed only now.
    Vector2 size = view->get_sizeDelta();
    // An x of zero means no room was given to the vertical bar yet, and a negative y means the
    // horizontal bar took some. Content 95 high fits a view of 100, but not one cut to 80 by a bar
    // 20 high.
    if (m_VSliderExpand && NeedsScrolling(1) && size.x == 0.0f && size.y < 0.0f)
        view->set_sizeDelta(Vector2(verticalRoom, size.y));
}

void ScrollRect::ApplyHeightLayout()
{
    // Relies on ApplyWidthLayout having settled the view's size, since the bars' lengths depend on
    // which axes still need scrolling.
    UpdateScrollbarLayout();
    RecomputeBoxes();
}

void ScrollRect::UpdateScrollbarLayout()
{
    // Each bar's length depends on the other bar's expand flag, because it is the other bar that
    // occupies the shared corner.
    if (m_VSliderExpand && m_HorizontalScrollbarRect != nullptr)
    {
        RectTransform* bar = m_HorizontalScrollbarRect;
        // Only the x parts change; the bar's height and vertical placement stay as set up.
        bar->set_anchorMin(Vector2(0.0f, bar->get_anchorMin().y));
        bar->set_anchorMax(Vector2(1.0f, bar->get_anchorMax().y));
        bar->set_anchoredPosition(Vector2(0.0f, bar->get_anchoredPosition().y));
        // Ends the bar short of the vertical one, by the same amount the view was narrowed; with
        // no vertical bar needed it runs the full width.
        const float width = NeedsScrolling(1) ? -(m_VSliderWidth + m_VerticalScrollbarSpacing) : 0.0f;
        bar->set_sizeDelta(Vector2(width, bar->get_sizeDelta().y));
    }
    if (m_HSliderExpand && m_VerticalScrollbarRect != nullptr)
    {
        RectTransform* bar = m_VerticalScrollbarRect;
        bar->set_anchorMin(Vector2(bar->get_anchorMin().x, 0.0f));
        bar->set_anchorMax(Vector2(bar->get_anchorMax().x, 1.0f));
        bar->set_anchoredPosition(Vector2(bar->get_anchoredPosition().x, 0.0f));
        // The same for the vertical bar, which stops above the room held by the horizontal one.
        const float height = NeedsScrolling(0) ? -(m_HSliderHeight + m_HorizontalScrollbarSpacing) : 0.0f;
        bar->set_sizeDelta(Vector2(bar->get_sizeDelta().x, height));
    }
}

AOT_DEFINE_CLASS(ScrollRectEvent, "TalvoEngine.UI", "ScrollRectEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    // Registered as a type nested in ScrollRect.
    d.DeclaringClass<ScrollRect>();
}

// The registered names differ from the C++ ones: this enum appears as MovementType inside
// ScrollRect.
AOT_DEFINE_ENUM(ScrollMovement, "TalvoEngine.UI", "ScrollRect/MovementType", {"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2})
AOT_DEFINE_ENUM(ScrollbarVisibility, "TalvoEngine.UI", "ScrollRect/ScrollbarVisibility", {"Permanent", 0}, {"AutoHide", 1},
                {"AutoHideAndExpandViewport", 2})

AOT_DEFINE_CLASS(ScrollRect, "TalvoEngine.UI", "ScrollRect")
{
    d.Interface<IDragInitReceiver>();
    d.Interface<IDragBeginReceiver>();
    d.Interface<IDragEndReceiver>();
    d.Interface<IDragReceiver>();
    d.Interface<IScrollReceiver>();
    d.Interface<UiRebuildElement>();
    d.Interface<ILayoutSizeSource>();
    d.Interface<IChildLayoutApplier>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Scroll Rect", 37>);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    d.Attribute<SelectionRootAttribute>();
    // Runs in edit mode too, which is why NeedsScrolling has to ask whether the application is
    // playing.
    d.Attribute<RunsInEditModeAttribute>();
    // Fields from here to m_OnValueChanged are the saved settings.
    AOT_FIELD(m_Content).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Horizontal).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Vertical).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_MovementType).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Elasticity).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Inertia).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_DecelerationRate).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ScrollSensitivity).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Viewport).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_HorizontalScrollbar).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_VerticalScrollbar).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_HorizontalScrollbarVisibility).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_VerticalScrollbarVisibility).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_HorizontalScrollbarSpacing).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_VerticalScrollbarSpacing).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_OnValueChanged).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // Fields from here on are working state, rebuilt at run time and kept out of saved data.
    AOT_FIELD(m_PointerStartLocalCursor).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_ContentStartPosition).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_ViewRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_ContentBounds).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_ViewBounds).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_Velocity).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_Dragging).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_PrevPosition).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_PrevContentBounds).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_PrevViewBounds).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_HasRebuiltLayout).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_HSliderExpand).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_VSliderExpand).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_HSliderHeight).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_VSliderWidth).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_Rect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_HorizontalScrollbarRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_VerticalScrollbarRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    // Init-only, as the array is assigned just once in the constructor and only its elements
    // change.
    AOT_FIELD(m_Corners).Flags(aot::kFieldPrivate | aot::kFieldInitOnly).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_HorizontalListener).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_VerticalListener).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_content);
    AOT_METHOD(set_content);
    AOT_METHOD(get_horizontal);
    AOT_METHOD(set_horizontal);
    AOT_METHOD(get_vertical);
    AOT_METHOD(set_vertical);
    AOT_METHOD(get_movementType);
    AOT_METHOD(set_movementType);
    AOT_METHOD(get_elasticity);
    AOT_METHOD(set_elasticity);
    AOT_METHOD(get_inertia);
    AOT_METHOD(set_inertia);
    AOT_METHOD(get_decelerationRate);
    AOT_METHOD(set_decelerationRate);
    AOT_METHOD(get_scrollSensitivity);
    AOT_METHOD(set_scrollSensitivity);
    AOT_METHOD(get_onValueChanged);
    AOT_METHOD(set_onValueChanged);
    AOT_METHOD(get_velocity);
    AOT_METHOD(set_velocity);
    AOT_METHOD(StopMovement);
    AOT_METHOD(get_viewport);
    AOT_METHOD(set_viewport);
    AOT_METHOD(get_horizontalScrollbar);
    AOT_METHOD(set_horizontalScrollbar);
    AOT_METHOD(get_verticalScrollbar);
    AOT_METHOD(set_verticalScrollbar);
    AOT_METHOD(get_horizontalScrollbarVisibility);
    AOT_METHOD(set_horizontalScrollbarVisibility);
    AOT_METHOD(get_verticalScrollbarVisibility);
    AOT_METHOD(set_verticalScrollbarVisibility);
    AOT_METHOD(get_horizontalScrollbarSpacing);
    AOT_METHOD(set_horizontalScrollbarSpacing);
    AOT_METHOD(get_verticalScrollbarSpacing);
    AOT_METHOD(set_verticalScrollbarSpacing);
    AOT_METHOD(get_normalizedPosition);
    AOT_METHOD(set_normalizedPosition);
    AOT_METHOD(get_horizontalNormalizedPosition);
    AOT_METHOD(set_horizontalNormalizedPosition);
    AOT_METHOD(get_verticalNormalizedPosition);
    AOT_METHOD(set_verticalNormalizedPosition);
    // These two are the targets of the listeners bound in the constructor, through which a
    // scrollbar moves the content.
    AOT_METHOD(SetHorizontalNormalizedPosition);
    AOT_METHOD(SetVerticalNormalizedPosition);
    AOT_METHOD(IsLive).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnRectTransformDimensionsChange).Virtual();
    AOT_METHOD(LateUpdate);
    AOT_METHOD(DragInitialized).Virtual();
    AOT_METHOD(DragBegan).Virtual();
    AOT_METHOD(DragEnded).Virtual();
    AOT_METHOD(Dragged).Virtual();
    AOT_METHOD(Scrolled).Virtual();
    AOT_METHOD(SetContentAnchoredPosition).Virtual();
    AOT_METHOD(RunRebuildStage).Virtual();
    AOT_METHOD(LayoutRebuildDone).Virtual();
    AOT_METHOD(GraphicRebuildDone).Virtual();
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(ComputeHeightInputs).Virtual();
    AOT_METHOD(get_widthMinimum).Virtual();
    AOT_METHOD(get_widthPreferred).Virtual();
    AOT_METHOD(get_widthFlexible).Virtual();
    AOT_METHOD(get_heightMinimum).Virtual();
    AOT_METHOD(get_heightPreferred).Virtual();
    AOT_METHOD(get_heightFlexible).Virtual();
    AOT_METHOD(get_sizePriority).Virtual();
    AOT_METHOD(ApplyWidthLayout).Virtual();
    AOT_METHOD(ApplyHeightLayout).Virtual();
}
} // namespace TalvoEngine::UI
