/*
 * Holds one number, m_Value, inside a range and mirrors it in the anchors of a fill and a handle.
 * Property setters, pointer drags and move keys end in Set, which clamps, stores, redraws and then
 * raises the event. Animation is the exception: it writes the fields directly, so
 * OnDidApplyAnimationProperties clamps and notifies by itself. UpdateCachedReferences must run
 * before UpdateVisuals or a drag can reach newly assigned rectangles, because both work from the
 * cached parent containers. Pointer positions become a 0 to 1 fraction of the container, then a
 * value. The tables at the end describe the classes to the runtime.
 */
#include "Managed/TalvoEngine.UI/Slider.h"

namespace TalvoEngine::UI
{
// The event object is created here because Set and OnDidApplyAnimationProperties invoke it through
// aot::Checked without testing for null themselves.
Slider::Slider()
{
    m_MaxValue = 1.0f;
    m_OnValueChanged = aot::New<SliderEvent>();
}

// When SetReference returns false nothing further runs. Otherwise the caches are refreshed first,
// since UpdateVisuals looks at m_FillContainerRect and m_FillImage rather than searching for them
// again.
void Slider::set_fillRect(RectTransform* value)
{
    if (!PropertySetter::SetReference(m_FillRect, value))
        return;
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::set_handleRect(RectTransform* value)
{
    if (!PropertySetter::SetReference(m_HandleRect, value))
        return;
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::set_direction(SlideDirection value)
{
    if (PropertySetter::SetValue(m_Direction, value))
        UpdateVisuals();
}

// Unlike set_direction, this also passes the change to FlipLayoutForDirection, so the slider's own
// rectangle can follow the new direction.
void Slider::SetDirection(SlideDirection direction, bool includeRectLayouts)
{
    // Must be read before set_direction, which overwrites m_Direction; afterwards the old and new
    // directions would be the same.
    SlideDirection before = m_Direction;
    set_direction(direction);
    FlipLayoutForDirection(aot::As<RectTransform*>(Component::get_transform()), before, direction, includeRectLayouts);
}

void Slider::set_minValue(float value)
{
    if (!PropertySetter::SetValue(m_MinValue, value))
        return;
    // Clamps the current value into the new range and raises the event only if that moved it.
    Set(m_Value, true);
    // Needed even when the value stays put, because Set then returns before redrawing. With value
    // 5 in 0 to 10, raising the minimum to 2 keeps 5 but moves the normalised position from 0.5 to
    // 0.375.
    UpdateVisuals();
}

void Slider::set_maxValue(float value)
{
    if (!PropertySetter::SetValue(m_MaxValue, value))
        return;
    // Lowering the maximum can pull the value down: 8 in 0 to 10 becomes 6 when the maximum
    // becomes 6, and listeners receive 6.
    Set(m_Value, true);
    UpdateVisuals();
}

void Slider::set_wholeNumbers(bool value)
{
    if (!PropertySetter::SetValue(m_WholeNumbers, value))
        return;
    // Turning whole numbers on rounds the stored value, so 2.6 becomes 3 and listeners are told.
    // Turning them off again does not bring the lost fraction back.
    Set(m_Value, true);
    UpdateVisuals();
}

// Rounds on reading as well as in ClampValue, because m_Value can be written without passing
// through Set, for instance by animation.
float Slider::get_value()
{
    return m_WholeNumbers ? Mathf::Round(m_Value) : m_Value;
}

float Slider::get_normalizedValue()
{
    // An empty range has no meaningful fraction; returning 0 here avoids dividing by a zero width.
    if (Mathf::Approximately(m_MinValue, m_MaxValue))
        return 0.0f;
    // Goes through get_value, so the visuals snap along with whole numbers: a stored 2.8 in 0 to 4
    // reads as 3 and gives 0.75.
    return Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
}

// Maps a fraction back onto the range: 0.25 between 10 and 30 gives 15. Fractions outside 0 to 1
// are clamped first, and the result goes through the virtual set_value, so listeners are notified
// if it changes anything.
void Slider::set_normalizedValue(float value)
{
    set_value(m_MinValue + (m_MaxValue - m_MinValue) * Mathf::Clamp01(value));
}

// With a range of 0 to 10 and whole numbers on, 3.6 becomes 4 and 12.3 is first cut to 10. Without
// whole numbers 3.6 passes unchanged.
float Slider::ClampValue(float input)
{
    float clamped = Mathf::Clamp(input, m_MinValue, m_MaxValue);
    return m_WholeNumbers ? Mathf::Round(clamped) : clamped;
}

// Common path for value changes. Pass false for sendCallback to update the value and visuals
// silently, as OnEnable does.
void Slider::Set(float input, bool sendCallback)
{
    float next = ClampValue(input);
    // Compares after clamping, so pushing past an end that is already reached does nothing: no
    // redraw and no event. Callers that changed the range or direction must therefore call
    // UpdateVisuals themselves.
    if (m_Value == next)
        return;
    m_Value = next;
    UpdateVisuals();
    // Raised last, so a listener that reads the slider finds the new value stored and the anchors
    // already moved. The local copy is sent, not a fresh read of m_Value.
    if (sendCallback)
        aot::Checked(m_OnValueChanged)->Invoke(next);
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    // The container and image caches are not serialized, so they have to be rebuilt from the two
    // serialized rectangles before anything is drawn.
    UpdateCachedReferences();
    // Brings a serialized value into range without notifying listeners. The redraw below is still
    // required, because Set skips its own when the value was already valid.
    Set(m_Value, false);
    UpdateVisuals();
}

void Slider::OnRectTransformDimensionsChange()
{
    // A size change that arrives while IsLive is false is dropped; OnEnable redraws
    // unconditionally later.
    if (IsLive())
        UpdateVisuals();
}

// Animation writes fields directly, so the previous value is gone by the time this runs. The old
// position is recovered from what UpdateVisuals last wrote into the fill image or the anchors,
// then compared with the new normalised value to decide whether to raise the event.
void Slider::OnDidApplyAnimationProperties()
{
    m_Value = ClampValue(m_Value);
    // Fallback for a slider with neither container: old then equals the current position, so the
    // comparison at the end finds no change and no event is raised.
    float old = get_normalizedValue();
    const int32_t axis = get_axis();
    if (m_FillContainerRect != nullptr)
    {
        if (m_FillImage != nullptr && m_FillImage->get_drawMode() == ImageDrawMode::Fill)
        {
            old = m_FillImage->get_fillFraction();
        }
        else
        {
            Vector2 anchorMin = m_FillRect->get_anchorMin();
            Vector2 anchorMax = m_FillRect->get_anchorMax();
            // Undoes the mapping in UpdateVisuals. A reversed fill showing 0.3 has its lower
            // anchor at 0.7, and 1 - 0.7 gives 0.3 back; a normal fill carries the position in its
            // upper anchor.
            old = get_reverseValue() ? 1.0f - ComponentOf(anchorMin, axis) : ComponentOf(anchorMax, axis);
        }
    }
    else if (m_HandleContainerRect != nullptr)
    {
        Vector2 anchorMin = m_HandleRect->get_anchorMin();
        old = get_reverseValue() ? 1.0f - ComponentOf(anchorMin, axis) : ComponentOf(anchorMin, axis);
    }
    // Has to follow the reads above, since it overwrites the anchors and fill fraction they depend
    // on.
    UpdateVisuals();
    if (old != get_normalizedValue())
        aot::Checked(m_OnValueChanged)->Invoke(m_Value);
}

// Derives the parent containers and the optional fill image from the two assigned rectangles. A
// container is set only while its rectangle passed the Alive test, which is why other methods test
// the container and then use the rectangle.
void Slider::UpdateCachedReferences()
{
    // Cleared first, so that removing the fill, or giving it no parent, leaves null here and
    // UpdateVisuals skips that half.
    m_FillContainerRect = nullptr;
    m_FillImage = nullptr;
    if (Alive(m_FillRect))
    {
        m_FillTransform = m_FillRect;
        m_FillImage = m_FillRect->GetComponent<Image>();
        if (m_FillTransform->get_parent() != nullptr)
            m_FillContainerRect = m_FillTransform->get_parent()->GetComponent<RectTransform>();
    }
    m_HandleContainerRect = nullptr;
    if (Alive(m_HandleRect))
    {
        m_HandleTransform = m_HandleRect;
        if (m_HandleTransform->get_parent() != nullptr)
            m_HandleContainerRect = m_HandleTransform->get_parent()->GetComponent<RectTransform>();
    }
}

// Positions both parts by anchors, as fractions of their parents, so no pixel sizes are needed.
// Fill and handle are independent, and either may be absent.
void Slider::UpdateVisuals()
{
    const float shown = get_normalizedValue();
    const int32_t axis = get_axis();
    if (m_FillContainerRect != nullptr)
    {
        // Starts from a full stretch and then moves a single edge. At 0.25 the fill spans 0 to
        // 0.25 along the axis, or 0.75 to 1 when reversed; the other axis stays 0 to 1.
        Vector2 anchorMin = Vector2::get_zero();
        Vector2 anchorMax = Vector2::get_one();
        // An image in Fill mode shows the value through its fraction, so its anchors stay fully
        // stretched. The reversed flag is not applied to the fraction.
        if (m_FillImage != nullptr && m_FillImage->get_drawMode() == ImageDrawMode::Fill)
            m_FillImage->set_fillFraction(shown);
        else if (get_reverseValue())
            ComponentOf(anchorMin, axis) = 1.0f - shown;
        else
            ComponentOf(anchorMax, axis) = shown;
        aot::Checked(m_FillRect)->set_anchorMin(anchorMin);
        m_FillRect->set_anchorMax(anchorMax);
    }
    if (m_HandleContainerRect != nullptr)
    {
        Vector2 anchorMin = Vector2::get_zero();
        Vector2 anchorMax = Vector2::get_one();
        // Both anchors get the same number along the axis, which pins the handle to a point there
        // while it still stretches across the other axis. At 0.25 that point is 0.25, or 0.75 when
        // reversed.
        ComponentOf(anchorMin, axis) = ComponentOf(anchorMax, axis) = get_reverseValue() ? 1.0f - shown : shown;
        aot::Checked(m_HandleRect)->set_anchorMin(anchorMin);
        m_HandleRect->set_anchorMax(anchorMax);
    }
}

// Shared gate for presses and drags. The event is examined only after the two state tests pass, so
// a disabled slider returns false without touching it.
bool Slider::MayDrag(PointerEventArgs* eventData)
{
    return IsLive() && IsInteractable() && aot::Checked(eventData)->pointerButton == PointerButton::Left;
}

// A press on the handle records where it was grabbed and leaves the value alone; a press elsewhere
// jumps to the pointer at once. Presses that MayDrag refuses do not reach the base class either.
void Slider::PointerPressed(PointerEventArgs* eventData)
{
    if (!MayDrag(eventData))
        return;
    Selectable::PointerPressed(eventData);
    // Reset on each accepted press, so the grab point of an earlier handle drag cannot shift a
    // later click on the track.
    m_Offset = Vector2::get_zero();
    if (m_HandleContainerRect != nullptr &&
        RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->location, eventData->get_hoverCamera()))
    {
        // Grabbing the handle keeps the value; the drag keeps the grab point.
        Vector2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->location, eventData->get_pressCamera(), local))
            m_Offset = local;
        return;
    }
    UpdateDrag(eventData, eventData->get_pressCamera());
}

void Slider::Dragged(PointerEventArgs* eventData)
{
    if (MayDrag(eventData))
        UpdateDrag(eventData, eventData->get_pressCamera());
}

// Turns the pointer position into a fraction along the container and sets the value from it. A
// missing container, a zero or negative extent, or a failed conversion leaves the value as it was.
void Slider::UpdateDrag(PointerEventArgs* eventData, Camera* camera)
{
    // The handle's parent is preferred as the track; a slider with only a fill is dragged across
    // the fill's parent instead.
    RectTransform* clickRect = m_HandleContainerRect != nullptr ? m_HandleContainerRect : m_FillContainerRect;
    if (clickRect == nullptr)
        return;
    Rect area = clickRect->get_rect();
    Vector2 size(area.get_width(), area.get_height());
    const int32_t axis = get_axis();
    // The extent is the divisor below, so a collapsed container must stop here.
    if (ComponentOf(size, axis) <= 0.0f)
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, aot::Checked(eventData)->location, camera, local))
        return;
    // Subtracting the rectangle's corner makes the position start at 0, wherever the pivot lies.
    // With x -50, width 100, pointer at 10 and offset 5, the result is 55, so t is 0.55; reversed
    // it becomes 0.45. On a range of 0 to 20 those give 11 and 9.
    Vector2 along = local - Vector2(area.get_x(), area.get_y()) - m_Offset;
    const float t = Mathf::Clamp01(ComponentOf(along, axis) / ComponentOf(size, axis));
    set_normalizedValue(get_reverseValue() ? 1.0f - t : t);
}

// Steps the value when the move runs along the slider's axis and no neighbour is found on that
// side; otherwise the event goes on to Selectable. At the end of the range a step is still
// consumed, although Set changes nothing.
void Slider::Moved(MoveEventArgs* eventData)
{
    if (!IsLive() || !IsInteractable())
    {
        Selectable::Moved(eventData);
        return;
    }
    const bool horizontal = get_axis() == 0;
    const float step = get_stepSize();
    const bool reverse = get_reverseValue();
    switch (aot::Checked(eventData)->direction)
    {
    case NavDirection::Left:
        // The sign follows the direction. With a range of 0 to 20 the step is 2, so from 12 a left
        // move gives 10, or 14 on a reversed slider.
        if (horizontal && FindSelectableOnLeft() == nullptr)
            return Set(get_value() + (reverse ? step : -step), true);
        break;
    case NavDirection::Right:
        if (horizontal && FindSelectableOnRight() == nullptr)
            return Set(get_value() + (reverse ? -step : step), true);
        break;
    case NavDirection::Up:
        // Up raises the value on a vertical slider that is not reversed, and lowers it on a
        // reversed one.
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

// Under automatic navigation a horizontal slider reports no neighbour to its left or right. Moved
// relies on that null to treat those keys as value steps; other navigation modes can still supply
// a neighbour, which then takes priority over stepping.
Selectable* Slider::FindSelectableOnLeft()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnLeft();
}

Selectable* Slider::FindSelectableOnRight()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnRight();
}

// The vertical counterpart, for axis 1: up and down are kept for stepping, while left and right
// still search for a neighbour.
Selectable* Slider::FindSelectableOnUp()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnUp();
}

Selectable* Slider::FindSelectableOnDown()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Automatic && get_axis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnDown();
}

AOT_DEFINE_CLASS(SliderEvent, "TalvoEngine.UI", "SliderEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    // Describes the event as nested in Slider, although in C++ it is declared beside it in the
    // namespace.
    d.DeclaringClass<Slider>();
}

AOT_DEFINE_CLASS(Slider, "TalvoEngine.UI", "Slider")
{
    d.Interface<IDragInitReceiver>();
    d.Interface<IDragReceiver>();
    d.Interface<UiRebuildElement>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Slider", 33>);
    // SetDirection casts the object's transform to RectTransform, which this requirement matches.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    AOT_FIELD(m_FillRect).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_HandleRect).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Direction).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_MinValue).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_MaxValue).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_WholeNumbers).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Value).Flags(aot::kFieldFamily).Attribute<SerializeField>();
    AOT_FIELD(m_OnValueChanged).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // From here on the fields are working state that is not saved: UpdateCachedReferences refills
    // the caches, and each accepted press resets m_Offset.
    AOT_FIELD(m_FillImage).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_FillTransform).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_FillContainerRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_HandleTransform).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_HandleContainerRect).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_Offset).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_fillRect);
    AOT_METHOD(set_fillRect);
    AOT_METHOD(get_handleRect);
    AOT_METHOD(set_handleRect);
    AOT_METHOD(get_direction);
    AOT_METHOD(set_direction);
    AOT_METHOD(SetDirection);
    AOT_METHOD(get_minValue);
    AOT_METHOD(set_minValue);
    AOT_METHOD(get_maxValue);
    AOT_METHOD(set_maxValue);
    AOT_METHOD(get_wholeNumbers);
    AOT_METHOD(set_wholeNumbers);
    // Virtual() here goes with the methods that the header declares virtual or override; keep the
    // two in step when changing a signature.
    AOT_METHOD(get_value).Virtual();
    AOT_METHOD(set_value).Virtual();
    AOT_METHOD(get_normalizedValue);
    AOT_METHOD(set_normalizedValue);
    AOT_METHOD(get_onValueChanged);
    AOT_METHOD(set_onValueChanged);
    AOT_METHOD(Set).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnRectTransformDimensionsChange).Virtual();
    AOT_METHOD(OnDidApplyAnimationProperties).Virtual();
    AOT_METHOD(DragInitialized).Virtual();
    AOT_METHOD(Dragged).Virtual();
    AOT_METHOD(PointerPressed).Virtual();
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
