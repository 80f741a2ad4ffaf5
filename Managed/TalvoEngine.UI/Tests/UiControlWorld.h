#pragma once

// The controls' side of the UI tests: coroutines the controls start are kept and stepped
// frame by frame by the test, unscaled time advances by a step the test sets, canvas groups
// answer whether they are interactable, and an event system hands out pointer records.

#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"
#include "Managed/TalvoEngine.UI/Toggle.h"

namespace UiTests
{
class UiControlWorld : public UiGraphicWorld
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A control on a new UI object under the canvas, awake and enabled, with a graphic of its
    // own as target (or none).
    template <typename C>
    C* MakeControl(const char* name, bool withGraphic = true, GameObject* parent = nullptr)
    {
        GameObject* go = MakeUi(name, parent != nullptr ? parent : m_Canvas->get_gameObject());
        if (withGraphic)
            AddGraphic<TestGraphic>(go);
        C* control = Add<C>(go, false);
        control->Awake();
        return Enable(control);
    }
    // One frame: every running coroutine takes one step.
    static void Step();
    // Frames until no coroutine runs (at most 200).
    static void Settle();
    static int Running();
    static void SetUnscaledStep(float seconds);
    static void SetInteractable(CanvasGroup* group, bool interactable);
    PointerEventArgs* Pointer(PointerButton button = PointerButton::Left, GameObject* pressed = nullptr);
    // The colour the control's target graphic shows once every fade is over.
    Color Shown(Selectable* control);

    Canvas* m_Canvas = nullptr;
    EventSystem* m_System = nullptr;
};

inline bool SameColor(Color a, Color b)
{
    return std::fabs(a.r - b.r) < 1e-4f && std::fabs(a.g - b.g) < 1e-4f && std::fabs(a.b - b.b) < 1e-4f && std::fabs(a.a - b.a) < 1e-4f;
}
} // namespace UiTests
