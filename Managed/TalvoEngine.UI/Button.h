#pragma once

// The push button: a selectable that raises one event on a left click or a submit, and
// flashes its pressed look after a submit.

#include "Managed/TalvoEngine.UI/Selectable.h"
#include "Platform/AotRuntime/AotCoroutine.h"

namespace TalvoEngine::UI
{
class ButtonClickedEvent final : public Events::ScriptEvent<>
{
    AOT_CLASS(ButtonClickedEvent, Events::ScriptEvent<>)
    ButtonClickedEvent() {}
};

class Button : public Selectable, public IPointerClickReceiver, public ISubmitReceiver
{
    AOT_CLASS(Button, Selectable)
    Button();

    ButtonClickedEvent* get_onClick() { return m_OnClick; }
    void set_onClick(ButtonClickedEvent* value) { m_OnClick = value; }
    // Only a live, interactable button raises its event.
    void Press();
    void PointerClicked(PointerEventArgs* eventData) override;
    void Submitted(UiEventArgs* eventData) override;
    // Holds the pressed look for one fade duration of real time, then shows the state the
    // button really has.
    aot::Enumerator FinishSubmit();

    ButtonClickedEvent* m_OnClick;
};
} // namespace TalvoEngine::UI
