/*
 * Turns drags, presses on the track and move keys into a value from 0 to 1 and shows it by writing
 * the handle's anchors. Each input handler ends in Set, which clamps, stores, redraws and, if
 * asked, notifies listeners. Drawing and dragging both need the container cached by
 * UpdateCachedReferences, and do nothing while it is null. A press starts a paging coroutine that
 * runs until a release or the start of a drag clears the shared flag. The tables at the end
 * describe the types to the runtime.
 */
#include "Managed/TalvoEngine.UI/Scrollbar.h"

#include "Managed/TalvoEngine/Coroutine.h"

namespace TalvoEngine::UI
{
void FlipLayoutForDirection(RectTransform* rect, SlideDirection before, SlideDirection after, bool includeRectLayouts)
{
    if (!includeRectLayouts)
        return;
    // The swap comes first because the mirroring below works along the new axis. LeftToRight to
    // BottomToTop only swaps; LeftToRight to TopToBottom swaps and then mirrors along axis 1;
    // LeftToRight to RightToLeft only mirrors along axis 0.
    if (AxisOf(before) != AxisOf(after))
        RectTransformUtility::FlipLayoutAxes(rect, true, true);
    if (IsReversed(before) != IsReversed(after))
        RectTransformUtility::FlipLayoutOnAxis(rect, AxisOf(after), true, true);
}

Scrollbar::Scrollbar()
{
    m_Size = 0.2f;
    // Set passes this through aot::Checked when it notifies, so an event object has to exist from
    // the start.
    m_OnValueChanged = aot::New<ScrollEvent>();
}

void Scrollbar::set_handleRect(RectTransform* value)
{
    if (!PropertySetter::SetReference(m_HandleRect, value))
        return;
    // The container is the handle's parent, so it must be looked up again before drawing. With a
    // null handle it becomes null and UpdateVisuals returns without touching anything.
    UpdateCachedReferences();
    UpdateVisuals();
}

void Scrollbar::set_direction(SlideDirection value)
{
    if (PropertySetter::SetValue(m_Direction, value))
        UpdateVisuals();
}

void Scrollbar::SetDirection(SlideDirection direction, bool includeRectLayouts)
{
    // Read before set_direction overwrites it; otherwise both directions would be equal and
    // nothing would flip. The value itself is kept, and what turns is the bar's own rectangle.
    SlideDirection before = m_Direction;
    set_direction(direction);
    FlipLayoutForDirection(aot::As<RectTransform*>(Component::get_transform()), before, direction, includeRectLayouts);
}

float Scrollbar::get_value()
{
    // With 0 or 1 steps the value is continuous, and the division by zero that 1 step would cause
    // is avoided. With 5 steps, 0.3 * 4 = 1.2 rounds to 1, giving 0.25.
    if (m_NumberOfSteps <= 1)
        return m_Value;
    const float steps = static_cast<float>(m_NumberOfSteps - 1);
    return Mathf::Round(m_Value * steps) / steps;
}

void Scrollbar::Set(float input, bool sendCallback)
{
    float old = m_Value;
    // The clamped input is stored unrounded; rounding happens on reading, in get_value. Drawing
    // and listeners use the rounded value, while paging builds on the stored one.
    m_Value = Mathf::Clamp01(input);
    float stepped = get_value();
    // Compares the previously stored value with the new rounded one. Without steps, setting the
    // value already held raises no event, which lets a listener write the same value back without
    // looping.
    if (old == stepped)
        return;
    // Redrawn before the event, so a listener that looks at the handle finds it in its new place.
    UpdateVisuals();
    if (sendCallback)
        aot::Checked(m_OnValueChanged)->Invoke(stepped);
}

void Scrollbar::set_size(float value)
{
    if (PropertySetter::SetValue(m_Size, Mathf::Clamp01(value)))
        UpdateVisuals();
}

void Scrollbar::set_numberOfSteps(int32_t value)
{
    if (!PropertySetter::SetValue(m_NumberOfSteps, value))
        return;
    // Raises the event when the stored value is off the new grid: 0.3 under 5 steps reports 0.25.
    Set(m_Value, true);
    // Set returns early if the stored value already fits. Going from 5 steps to none with 0.3
    // stored, Set sees 0.3 on both sides, and only this call moves the handle from 0.25 to 0.3.
    UpdateVisuals();
}

void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    // Brings a loaded value into 0..1 without notifying, so enabling the bar does not look like
    // user input. The redraw that follows covers the case where Set finds no change.
    Set(m_Value, false);
    UpdateVisuals();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    // A resize while the bar is not live can be ignored because OnEnable redraws.
    if (IsLive())
        UpdateVisuals();
}

void Scrollbar::UpdateCachedReferences()
{
    // Cleared first, so a missing handle or parent leaves null and not the container of an earlier
    // handle.
    m_ContainerRect = nullptr;
    if (Alive(m_HandleRect) && m_HandleRect->get_parent() != nullptr)
        m_ContainerRect = aot::As<RectTransform*>(m_HandleRect->get_parent());
}

void Scrollbar::UpdateVisuals()
{
    if (m_ContainerRect == nullptr)
        return;
    Vector2 anchorMin = Vector2::get_zero();
    Vector2 anchorMax = Vector2::get_one();
    // The handle travels over what its own length leaves free. Value 0.25 with size 0.2 gives 0.25
    // * 0.8 = 0.2, so the anchors run from 0.2 to 0.4, or from 0.6 to 0.8 when reversed. The other
    // axis keeps 0 to 1 and fills the container.
    const float movement = get_value() * (1.0f - m_Size);
    const int32_t axis = get_axis();
    if (get_reverseValue())
    {
        ComponentOf(anchorMin, axis) = 1.0f - movement - m_Size;
        ComponentOf(anchorMax, axis) = 1.0f - movement;
    }
    else
    {
        ComponentOf(anchorMin, axis) = movement;
        ComponentOf(anchorMax, axis) = movement + m_Size;
    }
    aot::Checked(m_HandleRect)->set_anchorMin(anchorMin);
    m_HandleRect->set_anchorMax(anchorMax);
}

bool Scrollbar::MayDrag(PointerEventArgs* eventData)
{
    return IsLive() && IsInteractable() && aot::Checked(eventData)->pointerButton == PointerButton::Left;
}

void Scrollbar::DragBegan(PointerEventArgs* eventData)
{
    // Cleared before the checks, so paging stops even when the drag itself is refused.
    isPointerDownAndNotDragging = false;
    if (!MayDrag(eventData) || m_ContainerRect == nullptr)
        return;
    // Zero means the pointer is off the handle, and the handle then centres on the pointer.
    // Otherwise the distance from the handle's centre is kept, so the grabbed point stays under
    // the pointer.
    m_Offset = Vector2::get_zero();
    Vector2 local;
    if (RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->location, eventData->get_hoverCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->location, eventData->get_pressCamera(), local))
        m_Offset = local - m_HandleRect->get_rect().get_center();
}

void Scrollbar::Dragged(PointerEventArgs* eventData)
{
    if (MayDrag(eventData) && m_ContainerRect != nullptr)
        UpdateDrag(eventData);
}

void Scrollbar::UpdateDrag(PointerEventArgs* eventData)
{
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left || m_ContainerRect == nullptr)
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(m_ContainerRect, eventData->location, eventData->get_pressCamera(), local))
        return;
    Rect container = m_ContainerRect->get_rect();
    Rect handle = m_HandleRect->get_rect();
    Vector2 handleSize(handle.get_width(), handle.get_height());
    // Finds the handle's lower-left corner measured from the container's. Subtracting sizeDelta
    // leaves the part of the handle spanned by its anchors. With a container 100 wide starting at
    // -50, a 20 wide handle, no sizeDelta, no offset and the pointer at 20, x is 20 + 50 - 10 =
    // 60.
    Vector2 corner = local - m_Offset - Vector2(container.get_x(), container.get_y()) - (handleSize - m_HandleRect->get_sizeDelta()) * 0.5f;
    const int32_t axis = get_axis();
    const float parentSize = axis == 0 ? container.get_width() : container.get_height();
    const float remaining = parentSize * (1.0f - m_Size);
    // A handle as long as its container has no room to move, and dividing by it would fail.
    if (remaining <= 0.0f)
        return;
    switch (m_Direction)
    {
    // Continuing the example, 60 of 80 free units gives 0.75, or 0.25 from right to left. Pointers
    // beyond the ends are clamped by Set.
    case SlideDirection::LeftToRight: Set(corner.x / remaining, true); break;
    case SlideDirection::RightToLeft: Set(1.0f - corner.x / remaining, true); break;
    case SlideDirection::BottomToTop: Set(corner.y / remaining, true); break;
    case SlideDirection::TopToBottom: Set(1.0f - corner.y / remaining, true); break;
    }
}

void Scrollbar::PointerPressed(PointerEventArgs* eventData)
{
    if (!MayDrag(eventData))
        return;
    Selectable::PointerPressed(eventData);
    // Must be set before the coroutine starts, because its loop tests the flag before doing
    // anything.
    isPointerDownAndNotDragging = true;
    // A second press before the first routine saw the release would otherwise page twice a
    // frame; the routine ends by itself once the flag is clear.
    if (m_PointerDownRepeat != nullptr)
        StopCoroutine(m_PointerDownRepeat);
    m_PointerDownRepeat = ClickRepeat(eventData);
    StartCoroutine(m_PointerDownRepeat);
}

void Scrollbar::PointerReleased(PointerEventArgs* eventData)
{
    Selectable::PointerReleased(eventData);
    // Runs for any button and ends the paging loop at its next test.
    isPointerDownAndNotDragging = false;
}

aot::Enumerator Scrollbar::ClickRepeat(PointerEventArgs* eventData)
{
    while (isPointerDownAndNotDragging)
    {
        Vector2 local;
        // Once the handle lies under the pointer nothing moves, but the loop keeps waiting until
        // the flag clears.
        if (!RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->location, eventData->get_hoverCamera()) &&
            RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->location, eventData->get_pressCamera(), local))
        {
            // Measured from the handle's own origin, whatever the direction.
            float coordinate = get_axis() == 0 ? local.x : local.y;
            // Adds to the stored value, not the rounded one. With 11 steps and size 0.04, 0.5
            // becomes 0.54 and then 0.58, which rounds to 0.6; starting from the rounded value
            // would stay at 0.5 for good.
            Set(coordinate < 0.0f ? m_Value - m_Size : m_Value + m_Size, true);
        }
        // Gives control back once per page; without it the loop would spin without letting a
        // release arrive.
        co_yield aot::New<WaitForEndOfFrame>();
    }
}

void Scrollbar::Moved(MoveEventArgs* eventData)
{
    if (!IsLive() || !IsInteractable())
    {
        Selectable::Moved(eventData);
        return;
    }
    const bool horizontal = get_axis() == 0;
    const float step = get_stepSize();
    const bool reverse = get_reverseValue();
    // A move along the bar's axis changes the value only if no neighbour lies that way; otherwise
    // it goes to the base class. Starting from get_value lands on the next step: with 5 steps, 0.5
    // goes to 0.75. At an end the move is still used up here.
    switch (aot::Checked(eventData)->direction)
    {
    case NavDirection::Left:
        if (horizontal && FindSelectableOnLeft() == nullptr)
            return Set(get_value() + (reverse ? step : -step), true);
        break;
    case NavDirection::Right:
        if (horizontal && FindSelectableOnRight() == nullptr)
            return Set(get_value() + (reverse ? -step : step), true);
        break;
    case NavDirection::Up:
        if (!horizontal && FindSelectableOnUp() == nullptr)
            return Set(get_value() + (reverse ? -step : step), true);
        break;
    case NavDirection::Down:
        if (!horizontal && FindSelectableOnDown() == nullptr)
            return Set(get_value() + (reverse ? step : -step), true);
        break;
    default:
        break;
    }
    Selectable::Moved(eventData);
}

Selectable* Scrollbar::FindSelectableOnLeft()
{
    // In automatic mode this reports no neighbour along the bar's own axis, which is what leaves
    // the key to Moved for changing the value. The three methods below do the same for their
    // directions.
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnLeft();
}

Selectable* Scrollbar::FindSelectableOnRight()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnRight();
}

Selectable* Scrollbar::FindSelectableOnUp()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnUp();
}

Selectable* Scrollbar::FindSelectableOnDown()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnDown();
}

// Names and numbers repeat the enum in the header and have to change together with it.
AOT_DEFINE_ENUM(SlideDirection, "TalvoEngine.UI", "SlideDirection", {"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2},
                {"TopToBottom", 3})

AOT_DEFINE_CLASS(ScrollEvent, "TalvoEngine.UI", "ScrollEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.DeclaringClass<Scrollbar>();
}

AOT_DEFINE_CLASS(Scrollbar, "TalvoEngine.UI", "Scrollbar")
{
    // One entry for each interface among the class's bases; a new base interface needs its line
    // here too.
    d.Interface<IDragInitReceiver>();
    d.Interface<IDragBeginReceiver>();
    d.Interface<IDragReceiver>();
    d.Interface<UiRebuildElement>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Scrollbar", 34>);
    // SetDirection treats the bar's own transform as a RectTransform, which this requirement backs
    // up.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    AOT_FIELD(m_HandleRect).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Direction).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Value).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<RangeAttribute>(&RangeAttribute::Of<0, 1>);
    AOT_FIELD(m_Size).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<RangeAttribute>(&RangeAttribute::Of<0, 1>);
    // The range is only metadata on the field; set_numberOfSteps applies no limit itself.
    AOT_FIELD(m_NumberOfSteps).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<RangeAttribute>(&RangeAttribute::Of<0, 11>);
    AOT_FIELD(m_OnValueChanged).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // Not saved: the container is found again in OnEnable, and the rest belongs to a press or drag
    // in progress.
    AOT_FIELD(m_ContainerRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_Offset).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_PointerDownRepeat).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(isPointerDownAndNotDragging).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_handleRect);
    AOT_METHOD(set_handleRect);
    AOT_METHOD(get_direction);
    AOT_METHOD(set_direction);
    AOT_METHOD(SetDirection);
    AOT_METHOD(get_value);
    AOT_METHOD(set_value);
    AOT_METHOD(get_size);
    AOT_METHOD(set_size);
    AOT_METHOD(get_numberOfSteps);
    AOT_METHOD(set_numberOfSteps);
    AOT_METHOD(get_onValueChanged);
    AOT_METHOD(set_onValueChanged);
    AOT_METHOD(get_stepSize);
    // The entries marked Virtual from here on are overrides in the header.
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnRectTransformDimensionsChange).Virtual();
    AOT_METHOD(DragInitialized).Virtual();
    AOT_METHOD(DragBegan).Virtual();
    AOT_METHOD(Dragged).Virtual();
    AOT_METHOD(PointerPressed).Virtual();
    AOT_METHOD(PointerReleased).Virtual();
    AOT_METHOD(Moved).Virtual();
    AOT_METHOD(FindSelectableOnLeft).Virtual();
    AOT_METHOD(FindSelectableOnRight).Virtual();
    AOT_METHOD(FindSelectableOnUp).Virtual();
    AOT_METHOD(FindSelectableOnDown).Virtual();
    AOT_METHOD(RunRebuildStage).Virtual();
    AOT_METHOD(LayoutRebuildDone).Virtual();
    AOT_METHOD(GraphicRebuildDone).Virtual();
}
} // namespace TalvoEngine::UI
