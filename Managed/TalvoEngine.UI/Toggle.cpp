/*
 * Keeps a toggle's value, its check mark, its event and its group in step. Clicks, submits and
 * set_isOn all end in Set, which stores the value first and then has ApplyValue run the group
 * rule, the fade and the event in that order. Toggle and group call each other: NotifyToggleOn
 * switches the other members off through set_isOn, which enters Set again on each of them. A
 * toggle is listed in its group only while it is live, though it remembers the group when
 * disabled.
 */
#include "Managed/TalvoEngine.UI/Toggle.h"

#include <string>

namespace TalvoEngine::UI
{
namespace
{
// The fixed time of the check mark's fade, whatever the colour block says.
constexpr float kCheckMarkFadeSeconds = 0.1f;

// Runs lazily: the list and each value are read as the enumerator advances, so a member switched
// off before its turn is not returned.
aot::Enumerator TogglesThatAreOn(ToggleGroup::ToggleList* toggles)
{
    for (int32_t i = 0; i < toggles->get_Count(); ++i)
    {
        Toggle* toggle = toggles->get_Item(i);
        if (toggle->get_isOn())
            co_yield toggle;
    }
}
} // namespace

Toggle::Toggle()
{
    toggleTransition = ToggleTransition::Fade;
    onValueChanged = aot::New<ToggleEvent>();
}

void Toggle::set_group(ToggleGroup* value)
{
    SetToggleGroup(value, true);
    PlayEffect(true);
}

void Toggle::Set(bool value, bool sendCallback)
{
    // Ends the calls between toggle and group: members already off return here, without a fade or
    // an event.
    if (value == m_IsOn)
        return;
    // Must be stored before ApplyValue, because AnyTogglesOn reads the value back through the
    // group.
    m_IsOn = value;
    ApplyValue(sendCallback);
}

// Say A is on and B is switched on in the same group. B notifies the group, which sets A off; A
// asks AnyTogglesOn, finds B on and stays off. A's event is therefore sent before B's.
void Toggle::ApplyValue(bool sendCallback)
{
    // A toggle that is not live has left the group's list, and NotifyToggleOn would raise for it.
    if (m_Group != nullptr && IsLive())
    {
        if (m_IsOn)
        {
            m_Group->NotifyToggleOn(this);
        }
        else if (!m_Group->AnyTogglesOn() && !m_Group->get_allowSwitchOff())
        {
            // The group wants one toggle on: this one stays on.
            m_IsOn = true;
            m_Group->NotifyToggleOn(this);
        }
    }
    PlayEffect(toggleTransition == ToggleTransition::None);
    // Sends the value left by the group rule, so a refused switch-off reports true. Leaving the
    // callback out silences this toggle only; members the group switches off still send theirs.
    if (sendCallback)
        aot::Checked(onValueChanged)->Invoke(m_IsOn);
}

void Toggle::PointerClicked(PointerEventArgs* eventData)
{
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left)
        return;
    InternalToggle();
}

void Toggle::Submitted(UiEventArgs*)
{
    InternalToggle();
}

void Toggle::InternalToggle()
{
    // Only user input is held back here; code calling set_isOn can change a toggle that is not
    // interactable.
    if (!IsLive() || !IsInteractable())
        return;
    set_isOn(!m_IsOn);
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    // Joins the list again with the remembered group. As old and new group are the same, the other
    // members are not notified.
    SetToggleGroup(m_Group, false);
    PlayEffect(true);
}

void Toggle::OnDisable()
{
    // Leaves the list but keeps m_Group for the next enable. SetToggleGroup would register the
    // toggle again if IsLive were still true at this point.
    SetToggleGroup(nullptr, false);
    Selectable::OnDisable();
}

void Toggle::OnDidApplyAnimationProperties()
{
    // A check mark whose native object, or whose canvas renderer, is gone shows nothing to
    // compare with: skipped, as PlayEffect skips it.
    CanvasRenderer* renderer = Alive(graphic) ? graphic->get_cachedRenderer() : nullptr;
    if (Alive(renderer))
    {
        // An animation writes m_IsOn directly, so the check mark's alpha stands for the last
        // applied value. With alpha 0 and m_IsOn now true the two differ and the change is
        // applied. Set would not do: it would find the value already stored and return.
        bool visible = !Mathf::Approximately(renderer->GetColor().a, 0.0f);
        if (visible != m_IsOn)
            ApplyValue(true);
    }
    Selectable::OnDidApplyAnimationProperties();
}

void Toggle::PlayEffect(bool instant)
{
    if (!Alive(graphic))
        return;
    graphic->FadeAlphaTo(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : kCheckMarkFadeSeconds, true);
}

void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue)
{
    // Kept before m_Group may be overwritten; the last test needs it to tell a real change of
    // group.
    ToggleGroup* oldGroup = m_Group;
    if (m_Group != nullptr)
        m_Group->UnregisterToggle(this);
    if (setMemberValue)
        m_Group = newGroup;
    if (m_Group != nullptr && IsLive())
        m_Group->RegisterToggle(this);
    // An on toggle entering another group switches that group's members off. This has to follow
    // RegisterToggle, since the group refuses a notice from a non-member.
    if (newGroup != nullptr && newGroup != oldGroup && m_IsOn && IsLive())
        m_Group->NotifyToggleOn(this);
}

ToggleGroup::ToggleGroup()
{
    m_Toggles = aot::New<ToggleList>();
}

void ToggleGroup::RegisterToggle(Toggle* toggle)
{
    if (!m_Toggles->Contains(toggle))
        m_Toggles->Add(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle)
{
    if (m_Toggles->Contains(toggle))
        m_Toggles->Remove(toggle);
}

// The toggle's own value must already be true. Otherwise, in a group that does not allow switching
// off, the last other member to go off would find none on and turn itself back on.
void ToggleGroup::NotifyToggleOn(Toggle* toggle)
{
    if (toggle == nullptr || !m_Toggles->Contains(toggle))
    {
        std::string message = "The toggle " + TextOf(toggle) + " is not a member of the toggle group " + TextOf(this) + ".";
        aot::RaiseArgument(message.c_str());
    }
    for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
    {
        Toggle* other = m_Toggles->get_Item(i);
        if (other != toggle)
            other->set_isOn(false);
    }
}

bool ToggleGroup::AnyTogglesOn()
{
    for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
    {
        if (m_Toggles->get_Item(i)->get_isOn())
            return true;
    }
    return false;
}

System::Collections::IEnumerator* ToggleGroup::ActiveToggles()
{
    return TogglesThatAreOn(m_Toggles);
}

void ToggleGroup::SetAllTogglesOff()
{
    // Without lifting the rule for the walk, the last member would switch itself on again. Each
    // member that was on still sends its event.
    bool allowed = m_AllowSwitchOff;
    m_AllowSwitchOff = true;
    for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
        m_Toggles->get_Item(i)->set_isOn(false);
    m_AllowSwitchOff = allowed;
}

AOT_DEFINE_CLASS(ToggleEvent, "TalvoEngine.UI", "ToggleEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.DeclaringClass<Toggle>();
}

AOT_DEFINE_ENUM(ToggleTransition, "TalvoEngine.UI", "Toggle/ToggleTransition", {"None", 0}, {"Fade", 1})

AOT_DEFINE_CLASS(Toggle, "TalvoEngine.UI", "Toggle")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Interface<IPointerClickReceiver>();
    d.Interface<ISubmitReceiver>();
    d.Interface<UiRebuildElement>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Toggle", 31>);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<RectTransform>);
    AOT_FIELD(toggleTransition);
    AOT_FIELD(graphic);
    AOT_FIELD(m_Group).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(onValueChanged);
    // Data saved under the earlier field name still loads into this field.
    AOT_FIELD(m_IsOn).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_IsActive">);
    AOT_METHOD(get_isOn);
    AOT_METHOD(set_isOn);
    // Set is overloaded, so the signature picks the one-argument form.
    AOT_METHOD_SIG(Set, void (Self::*)(bool));
    AOT_METHOD(get_group);
    AOT_METHOD(set_group);
    AOT_METHOD(PointerClicked).Virtual();
    AOT_METHOD(Submitted).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(Start).Virtual();
    AOT_METHOD(OnDidApplyAnimationProperties).Virtual();
    AOT_METHOD(RunRebuildStage).Virtual();
    AOT_METHOD(LayoutRebuildDone).Virtual();
    AOT_METHOD(GraphicRebuildDone).Virtual();
}

AOT_DEFINE_CLASS(ToggleGroup, "TalvoEngine.UI", "ToggleGroup")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Toggle Group", 32>);
    d.Attribute<DisallowMultipleInclusionAttribute>();
    AOT_FIELD(m_AllowSwitchOff).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // Not saved: toggles enter the list as they are enabled.
    AOT_FIELD(m_Toggles).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_allowSwitchOff);
    AOT_METHOD(set_allowSwitchOff);
    AOT_METHOD(RegisterToggle);
    AOT_METHOD(UnregisterToggle);
    AOT_METHOD(NotifyToggleOn);
    AOT_METHOD(AnyTogglesOn);
    AOT_METHOD(ActiveToggles);
    AOT_METHOD(SetAllTogglesOff);
}
} // namespace TalvoEngine::UI
