#pragma once

// The on/off control (a check box, or a radio button inside a group): a click or a submit
// flips the value, the check mark fades to match, and an event tells the new value. A
// group keeps at most one of its toggles on and decides whether the last may go off.

#include "Managed/TalvoEngine.UI/Selectable.h"

namespace TalvoEngine::UI
{
class ToggleGroup;

class ToggleEvent final : public Events::ScriptEvent<bool>
{
    AOT_CLASS(ToggleEvent, Events::ScriptEvent<bool>)
    ToggleEvent() {}
};

enum class ToggleTransition : int32_t
{
    None = 0,
    Fade = 1,
};
AOT_ENUM(ToggleTransition)

class Toggle : public Selectable, public IPointerClickReceiver, public ISubmitReceiver, public UiRebuildElement
{
    AOT_CLASS(Toggle, Selectable)
    Toggle();

    bool get_isOn() { return m_IsOn; }
    void set_isOn(bool value) { Set(value, true); }
    void Set(bool value) { Set(value, true); }
    void Set(bool value, bool sendCallback);
    ToggleGroup* get_group() { return m_Group; }
    void set_group(ToggleGroup* value);

    void PointerClicked(PointerEventArgs* eventData) override;
    void Submitted(UiEventArgs* eventData) override;
    void InternalToggle();
    void OnEnable() override;
    void OnDisable() override;
    void Start() override { PlayEffect(true); }
    void OnDidApplyAnimationProperties() override;
    // Fades the check mark in or out over a fixed 0.1 s of real time.
    void PlayEffect(bool instant);
    void SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue);

    // ---- queued element: nothing to rebuild at run time
    void RunRebuildStage(UiRebuildStage) override {}
    Transform* get_transform() override { return Component::get_transform(); }
    void LayoutRebuildDone() override {}
    void GraphicRebuildDone() override {}
    bool IsGone() override { return UiComponent::IsGone(); }

    ToggleTransition toggleTransition;
    UiGraphic* graphic;
    ToggleGroup* m_Group;
    ToggleEvent* onValueChanged;
    bool m_IsOn;

private:
    // The group rule, the check mark and the event, for the value already stored.
    void ApplyValue(bool sendCallback);
};

class ToggleGroup : public UiComponent
{
    AOT_CLASS(ToggleGroup, UiComponent)
    using ToggleList = System::Collections::Generic::List<Toggle*>;
    ToggleGroup();

    bool get_allowSwitchOff() { return m_AllowSwitchOff; }
    void set_allowSwitchOff(bool value) { m_AllowSwitchOff = value; }
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    // Turns every other member off, in list order; a toggle that is not a member is an
    // argument error.
    void NotifyToggleOn(Toggle* toggle);
    bool AnyTogglesOn();
    // The members that are on, in list order.
    System::Collections::IEnumerator* ActiveToggles();
    void SetAllTogglesOff();

    bool m_AllowSwitchOff;
    ToggleList* m_Toggles;
};
} // namespace TalvoEngine::UI
