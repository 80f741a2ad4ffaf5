/*
 * Declares the slider control and the float event it raises. The inline accessors only read or
 * forward, while setters that affect the range, direction or rectangles are defined out of line
 * because they must also redraw. Assigning a value goes through set_value into Set, and get_axis
 * and get_reverseValue give the drawing, dragging and key code one shared reading of m_Direction.
 */
#pragma once

// Picks a number between a minimum and a maximum: dragged by its handle, jumping to a
// click on its track, stepping with the move keys. Drives the anchors of a fill and a
// handle rectangle (or the fill amount of a filled image) from its normalised value.

#include "Managed/TalvoEngine.UI/Scrollbar.h"

namespace TalvoEngine::UI
{
class SliderEvent final : public Events::ScriptEvent<float>
{
    AOT_CLASS(SliderEvent, Events::ScriptEvent<float>)
    SliderEvent() {}
};

// Inherits selection and navigation from Selectable, and adds drag handling and the rebuild
// interface, whose stages do nothing here.
class Slider : public Selectable, public IDragInitReceiver, public IDragReceiver, public UiRebuildElement
{
    AOT_CLASS(Slider, Selectable)
    Slider();

    RectTransform* get_fillRect() { return m_FillRect; }
    void set_fillRect(RectTransform* value);
    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    SlideDirection get_direction() { return m_Direction; }
    void set_direction(SlideDirection value);
    void SetDirection(SlideDirection direction, bool includeRectLayouts);
    float get_minValue() { return m_MinValue; }
    void set_minValue(float value);
    float get_maxValue() { return m_MaxValue; }
    void set_maxValue(float value);
    bool get_wholeNumbers() { return m_WholeNumbers; }
    void set_wholeNumbers(bool value);
    virtual float get_value();
    // Notifies listeners when the clamped value differs; call Set with false to stay silent.
    virtual void set_value(float value) { Set(value, true); }
    float get_normalizedValue();
    void set_normalizedValue(float value);
    SliderEvent* get_onValueChanged() { return m_OnValueChanged; }
    // Replaces the whole event object, so listeners attached to the previous one are no longer
    // reached by this slider.
    void set_onValueChanged(SliderEvent* value) { m_OnValueChanged = value; }
    // One key press moves a tenth of the range, such as 2 on a range of 0 to 20, or exactly 1 with
    // whole numbers whatever the range.
    float get_stepSize() { return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f; }
    int32_t get_axis() { return AxisOf(m_Direction); }
    bool get_reverseValue() { return IsReversed(m_Direction); }
    float ClampValue(float input);
    // Virtual, so an override sees the changes made by setters, drags and keys, but not the direct
    // write in OnDidApplyAnimationProperties.
    virtual void Set(float input, bool sendCallback);

    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;
    void OnDidApplyAnimationProperties() override;
    void UpdateCachedReferences();
    void UpdateVisuals();
    bool MayDrag(PointerEventArgs* eventData);
    void UpdateDrag(PointerEventArgs* eventData, Camera* camera);

    // Turns the drag threshold off for this pointer, so that small movements count as dragging
    // from the start.
    void DragInitialized(PointerEventArgs* eventData) override { aot::Checked(eventData)->applyDragThreshold = false; }
    void Dragged(PointerEventArgs* eventData) override;
    void PointerPressed(PointerEventArgs* eventData) override;
    void Moved(MoveEventArgs* eventData) override;
    Selectable* FindSelectableOnLeft() override;
    Selectable* FindSelectableOnRight() override;
    Selectable* FindSelectableOnUp() override;
    Selectable* FindSelectableOnDown() override;

    // ---- queued element: nothing to rebuild at run time
    void RunRebuildStage(UiRebuildStage) override {}
    // Both Component and the rebuild interface are bases, so this override settles on Component's
    // transform.
    Transform* get_transform() override { return Component::get_transform(); }
    void LayoutRebuildDone() override {}
    void GraphicRebuildDone() override {}
    bool IsGone() override { return UiComponent::IsGone(); }

    // Serialized.
    RectTransform* m_FillRect;
    RectTransform* m_HandleRect;
    SlideDirection m_Direction;
    float m_MinValue;
    float m_MaxValue;
    bool m_WholeNumbers;
    // May be outside the range or fractional until Set or ClampValue has run on it; read it
    // through get_value.
    float m_Value;
    SliderEvent* m_OnValueChanged;
    // Run time.
    Image* m_FillImage;
    Transform* m_FillTransform;
    // Parent of the fill, or null when the fill cannot be driven; code tests this rather than
    // m_FillRect.
    RectTransform* m_FillContainerRect;
    Transform* m_HandleTransform;
    RectTransform* m_HandleContainerRect;
    // Grab point in the handle's local space, zero after a press on the track. UpdateDrag
    // subtracts it so the handle does not jump under the pointer.
    Vector2 m_Offset;
};
} // namespace TalvoEngine::UI
