#pragma once

// A handle that slides inside its container: the value (0..1) is where the handle sits, the
// size (0..1) how long it is. Dragged by the handle, paging while the track is held, stepping
// with the move keys, optionally in a number of discrete steps.

#include "Managed/TalvoEngine.UI/Selectable.h"
#include "Platform/AotRuntime/AotCoroutine.h"

namespace TalvoEngine::UI
{
// The direction in which the value of a slider or scrollbar grows.
enum class SlideDirection : int32_t
{
    LeftToRight = 0,
    RightToLeft = 1,
    BottomToTop = 2,
    TopToBottom = 3,
};
AOT_ENUM(SlideDirection)

// Axis 0 for the horizontal directions, 1 for the vertical ones.
inline int32_t AxisOf(SlideDirection direction)
{
    return direction == SlideDirection::LeftToRight || direction == SlideDirection::RightToLeft ? 0 : 1;
}
inline bool IsReversed(SlideDirection direction)
{
    return direction == SlideDirection::RightToLeft || direction == SlideDirection::TopToBottom;
}
inline float& ComponentOf(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
// Stores the direction and, when asked, turns the rectangle's layout to match: axes swapped
// when the axis changed, mirrored along the new axis when the reversal changed.
void FlipLayoutForDirection(RectTransform* rect, SlideDirection before, SlideDirection after, bool includeRectLayouts);

class ScrollEvent final : public Events::ScriptEvent<float>
{
    AOT_CLASS(ScrollEvent, Events::ScriptEvent<float>)
    ScrollEvent() {}
};

class Scrollbar : public Selectable, public IDragInitReceiver, public IDragBeginReceiver, public IDragReceiver, public UiRebuildElement
{
    AOT_CLASS(Scrollbar, Selectable)
    Scrollbar();

    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    SlideDirection get_direction() { return m_Direction; }
    void set_direction(SlideDirection value);
    void SetDirection(SlideDirection direction, bool includeRectLayouts);
    // The nearest step when there are steps.
    float get_value();
    void set_value(float value) { Set(value, true); }
    void Set(float input, bool sendCallback);
    float get_size() { return m_Size; }
    void set_size(float value);
    int32_t get_numberOfSteps() { return m_NumberOfSteps; }
    void set_numberOfSteps(int32_t value);
    ScrollEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(ScrollEvent* value) { m_OnValueChanged = value; }
    float get_stepSize() { return m_NumberOfSteps > 1 ? 1.0f / static_cast<float>(m_NumberOfSteps - 1) : 0.1f; }
    int32_t get_axis() { return AxisOf(m_Direction); }
    bool get_reverseValue() { return IsReversed(m_Direction); }

    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;
    void UpdateCachedReferences();
    void UpdateVisuals();
    bool MayDrag(PointerEventArgs* eventData);
    void UpdateDrag(PointerEventArgs* eventData);

    void DragInitialized(PointerEventArgs* eventData) override { aot::Checked(eventData)->applyDragThreshold = false; }
    void DragBegan(PointerEventArgs* eventData) override;
    void Dragged(PointerEventArgs* eventData) override;
    void PointerPressed(PointerEventArgs* eventData) override;
    void PointerReleased(PointerEventArgs* eventData) override;
    void Moved(MoveEventArgs* eventData) override;
    Selectable* FindSelectableOnLeft() override;
    Selectable* FindSelectableOnRight() override;
    Selectable* FindSelectableOnUp() override;
    Selectable* FindSelectableOnDown() override;
    // Pages one handle size a frame toward the pointer while the track is held.
    aot::Enumerator ClickRepeat(PointerEventArgs* eventData);

    // ---- queued element: nothing to rebuild at run time
    void RunRebuildStage(UiRebuildStage) override {}
    Transform* get_transform() override { return Component::get_transform(); }
    void LayoutRebuildDone() override {}
    void GraphicRebuildDone() override {}
    bool IsGone() override { return UiComponent::IsGone(); }

    // Serialized.
    RectTransform* m_HandleRect;
    SlideDirection m_Direction;
    float m_Value;
    float m_Size;
    int32_t m_NumberOfSteps;
    ScrollEvent* m_OnValueChanged;
    // Run time.
    RectTransform* m_ContainerRect;
    Vector2 m_Offset;
    System::Collections::IEnumerator* m_PointerDownRepeat;
    bool isPointerDownAndNotDragging;
};
} // namespace TalvoEngine::UI
