/*
 * Turns left clicks and submits into one click event, with Press as the gate that both go through.
 * A submit also plays the pressed look, which the FinishSubmit coroutine ends.
 */
#include "Managed/TalvoEngine.UI/Button.h"

namespace TalvoEngine::UI
{
Button::Button()
{
    m_OnClick = aot::New<ButtonClickedEvent>();
}

void Button::Press()
{
    if (!IsLive() || !IsInteractable())
        return;
    aot::Checked(m_OnClick)->Invoke();
}

void Button::PointerClicked(PointerEventArgs* eventData)
{
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left)
        return;
    Press();
}

void Button::Submitted(UiEventArgs*)
{
    Press();
    // A listener may have switched the button off or made it non-interactable.
    if (!IsLive() || !IsInteractable())
        return;
    ApplyStateTransition(SelectionState::Pressed, false);
    StartCoroutine(FinishSubmit());
}

aot::Enumerator Button::FinishSubmit()
{
    float fadeTime = m_Colors.m_FadeDuration;
    float elapsed = 0.0f;
    // A fade duration of 0 skips the loop, so the look is restored without a pause.
    while (elapsed < fadeTime)
    {
        // Unscaled time lets the flash end even while the game's time scale is 0.
        elapsed += Time::get_unscaledDeltaTime();
        co_yield nullptr;
    }
    // Read after the wait, so a state change during the fade is the one shown.
    ApplyStateTransition(m_CurrentSelectionState, false);
}

AOT_DEFINE_CLASS(ButtonClickedEvent, "TalvoEngine.UI", "ButtonClickedEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.DeclaringClass<Button>();
}

AOT_DEFINE_CLASS(Button, "TalvoEngine.UI", "Button")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Interface<IPointerClickReceiver>();
    d.Interface<ISubmitReceiver>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Button", 30>);
    // Data saved under the earlier name onClick still fills this field.
    AOT_FIELD(m_OnClick).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"onClick">);
    AOT_METHOD(get_onClick);
    AOT_METHOD(set_onClick);
    AOT_METHOD(Press);
    AOT_METHOD(PointerClicked).Virtual();
    AOT_METHOD(Submitted).Virtual();
}
} // namespace TalvoEngine::UI
