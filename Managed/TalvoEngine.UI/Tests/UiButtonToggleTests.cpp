/*
 * Drives buttons and toggles through pointer, submit and property calls and checks what their
 * listeners heard and what their renderers show. The listeners push words into s_Heard, which the
 * fixtures of both controls share and clear in TearDown. Fades run as coroutines that the base
 * fixture holds, so a colour moves on when a test calls Step, Settle or Shown. The makers settle a
 * control before they return it, so a test starts with the set-up fades finished.
 */
#include <string>
#include <vector>

#include "Managed/TalvoEngine.UI/Tests/UiControlWorld.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace UiTests
{
namespace
{
// What the listeners heard, in order. Plain static data: no managed references.
std::vector<std::string> s_Heard;
Button* s_SwitchOff = nullptr; // a button the click listener makes non-interactable

// Gives each test a button whose one listener journals "click" and can switch a button off from
// inside the click.
class UiButtons : public UiControlWorld
{
protected:
    void TearDown() override
    {
        s_Heard.clear();
        // The pointer is static and would otherwise carry a button of this test's world into the
        // next test's clicks.
        s_SwitchOff = nullptr;
        UiControlWorld::TearDown();
    }
    Button* MakeButton(const char* name)
    {
        auto* button = MakeControl<Button>(name);
        // The lambda captures nothing, so the button to switch off reaches it through s_SwitchOff.
        // The word is pushed before the switch-off, so a click that disables its own button still
        // counts as one.
        button->get_onClick()->AddListener(aot::MakeDelegate<Events::ScriptEventAction<>>([] {
            s_Heard.push_back("click");
            if (s_SwitchOff != nullptr)
                s_SwitchOff->set_interactable(false);
        }));
        // Runs out the coroutines started during set-up, so that frames counted by a test belong
        // to what the test itself triggers.
        Settle();
        return button;
    }
};

TEST_F(UiButtons, OnlyALeftClickOnALiveInteractableButtonClicks)
{
    Button* button = MakeButton("Button");
    button->PointerClicked(Pointer(PointerButton::Right));
    button->PointerClicked(Pointer(PointerButton::Middle));
    EXPECT_TRUE(s_Heard.empty());
    button->PointerClicked(Pointer(PointerButton::Left));
    EXPECT_EQ(1u, s_Heard.size());
    button->set_interactable(false);
    // Pointer() defaults to the left button, so the missing interactability alone has to stop this
    // click. Submitted is the second way in and must obey the same condition, which is why the
    // count stays at 1.
    button->PointerClicked(Pointer());
    button->Submitted(aot::New<UiEventArgs>(m_System));
    EXPECT_EQ(1u, s_Heard.size());
    // Interactability comes back first, so that being disabled is the one reason left for Press to
    // do nothing. Press is called directly and so skips the check of the pointer's button.
    button->set_interactable(true);
    Disable(button);
    button->Press();
    EXPECT_EQ(1u, s_Heard.size());
}

TEST_F(UiButtons, SubmitFlashesThePressedLookForOneFadeOfRealTime)
{
    Button* button = MakeButton("Button");
    // Three frames of 0.04 s add up to 0.12 s, just past the 0.1 s fade. The pressed tint is then
    // fully reached while the way back to white does not show yet.
    SetUnscaledStep(0.04f);
    button->Submitted(aot::New<UiEventArgs>(m_System));
    EXPECT_EQ(1u, s_Heard.size());
    // The tint fade (0.1 s) and the finishing routine run side by side.
    for (int frame = 0; frame < 3; ++frame)
        Step();
    Color pressed = Color32::op_Implicit(Color32(200, 200, 200, 255));
    EXPECT_TRUE(SameColor(pressed, RendererOf(button->get_targetGraphic()).color));
    // The flash changes the tint and not the state: the button reads as Normal even while it looks
    // pressed.
    EXPECT_EQ(SelectionState::Normal, button->get_currentSelectionState());
    Settle();
    EXPECT_TRUE(SameColor(Color::get_white(), RendererOf(button->get_targetGraphic()).color));
}

TEST_F(UiButtons, AListenerThatSwitchesTheButtonOffPreventsTheFlash)
{
    Button* button = MakeButton("Button");
    // The listener switches off the very button being submitted, so it is no longer interactable
    // once the click has been raised and the flash would be due.
    s_SwitchOff = button;
    button->Submitted(aot::New<UiEventArgs>(m_System));
    EXPECT_EQ(1u, s_Heard.size());
    // The disabled tint has the same red, green and blue as the pressed one (200, 200, 200). Alpha
    // 128 against 255 is what tells them apart, and SameColor compares alpha too.
    Color disabled = Color32::op_Implicit(Color32(200, 200, 200, 128));
    EXPECT_TRUE(SameColor(disabled, Shown(button)));
}

TEST_F(UiButtons, ANonPositiveFadeEndsTheFlashAtOnce)
{
    Button* button = MakeButton("Button");
    // This is a local copy of the block; the new duration reaches the button through set_colors
    // below.
    ColorBlock colors = button->get_colors();
    colors.m_FadeDuration = 0.0f;
    button->set_colors(colors);
    Settle();
    button->Submitted(aot::New<UiEventArgs>(m_System));
    // Frame one ends the finishing routine, which asks for the normal tint; frame two
    // applies that zero-length fade.
    Step();
    // Step walks a copy of the routine table taken at the start of the frame, so a fade started
    // during frame one takes its first step here.
    Step();
    EXPECT_EQ(0, Running());
    EXPECT_TRUE(SameColor(Color::get_white(), RendererOf(button->get_targetGraphic()).color));
}

// Builds toggles with a separate check mark graphic, alone or in a group, and reads the check
// mark's alpha back from its renderer.
class UiToggles : public UiControlWorld
{
protected:
    void TearDown() override
    {
        s_Heard.clear();
        UiControlWorld::TearDown();
    }
    // A toggle with a check mark of its own that journals its events as "name:on/off".
    Toggle* MakeToggle(const char* name, ToggleGroup* group = nullptr, bool on = false)
    {
        GameObject* go = MakeUi(name, m_Canvas->get_gameObject());
        AddGraphic<TestGraphic>(go);
        // The toggle is added disabled so that its graphic, group and starting value are in place
        // before Awake and Enable run. The value goes straight into the field, past the setter and
        // its group rule.
        auto* toggle = Add<Toggle>(go, false);
        toggle->graphic = AddGraphic<TestGraphic>(MakeUi("Check", go));
        toggle->m_Group = group;
        toggle->m_IsOn = on;
        toggle->Awake();
        Enable(toggle);
        std::string label = name;
        static std::vector<std::string> labels; // listeners capture only an index
        // The vector outlives the fixture and is not shortened, so an index stays valid even when
        // push_back moves the strings to new storage.
        labels.push_back(label);
        size_t index = labels.size() - 1;
        // The listener is added after Awake and Enable, so a toggle that starts on leaves no "on"
        // in the journal from its set-up.
        toggle->onValueChanged->AddListener(aot::MakeDelegate<Events::ScriptEventAction<bool>>(
            [index](bool value) { s_Heard.push_back(labels[index] + (value ? ":on" : ":off")); }));
        Settle();
        return toggle;
    }
    ToggleGroup* MakeGroup(bool allowSwitchOff)
    {
        auto* group = Enable(Add<ToggleGroup>(MakeUi("Group", m_Canvas->get_gameObject()), false));
        group->set_allowSwitchOff(allowSwitchOff);
        return group;
    }
    // Alpha stands for the visible state: 0 is hidden, 1 is fully shown, and values between appear
    // while a fade runs.
    float CheckAlpha(Toggle* toggle) { return RendererOf(toggle->graphic).color.a; }
};

// The toggle's part of the stored-keys cases (the keys themselves load in the player's
// UiStoredKeysTest): animated properties applied after its check mark went.
class UiStoredKeysTest : public UiToggles
{
};

TEST_F(UiStoredKeysTest, AToggleWhoseCheckMarkIsGoneTakesAnimatedProperties)
{
    Toggle* toggle = MakeToggle("Gone");
    // As in the engine, a renderer whose native object is gone refuses its colour.
    ManagedTests::Stub<"TalvoEngine.CanvasRenderer::INTERNAL_CALL_GetColor(TalvoEngine.CanvasRenderer,TalvoEngine.Color&)",
                       void(CanvasRenderer*, Color*)>::Set([](CanvasRenderer* r, Color* c) {
        // A live renderer answers opaque white here; one without its native pointer raises, so a
        // toggle that still asks the dead renderer would fail the expectations below.
        if (r->m_CachedPtr == nullptr)
            aot::RaiseNullReference();
        *c = Color(1.0f, 1.0f, 1.0f, 1.0f);
    });
    // The check mark's renderer goes first, its graphic staying; then the graphic goes too.
    Destroy(toggle->graphic->get_cachedRenderer());
    // "nothing" is the answer when the call raised no managed exception.
    EXPECT_EQ("nothing", ManagedTests::RaisedClass([&] { toggle->OnDidApplyAnimationProperties(); }));
    Destroy(toggle->graphic);
    EXPECT_EQ("nothing", ManagedTests::RaisedClass([&] { toggle->OnDidApplyAnimationProperties(); }));
    EXPECT_TRUE(s_Heard.empty());
}

TEST_F(UiToggles, TurningOneOnTurnsTheOthersOffFirst)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("a", group, true);
    Toggle* b = MakeToggle("b", group);
    Toggle* c = MakeToggle("c", group);
    (void)b;
    c->set_isOn(true);
    // The old toggle reports before the new one, so a listener does not see two on at once. The
    // toggle b was already off and does not appear, as its value did not change.
    EXPECT_EQ((std::vector<std::string>{"a:off", "c:on"}), s_Heard);
    EXPECT_FALSE(a->get_isOn());
    EXPECT_TRUE(c->get_isOn());
    // Asking for the same value raises nothing.
    s_Heard.clear();
    c->set_isOn(true);
    EXPECT_TRUE(s_Heard.empty());
}

TEST_F(UiToggles, TheLastToggleOnStaysOnUnlessTheGroupAllowsSwitchingOff)
{
    ToggleGroup* strict = MakeGroup(false);
    Toggle* only = MakeToggle("only", strict, true);
    only->PointerClicked(Pointer());
    EXPECT_TRUE(only->get_isOn());
    // The refused switch-off still notifies the listener, with the unchanged value on. That
    // differs from setting the same value through set_isOn, which stays silent.
    EXPECT_EQ((std::vector<std::string>{"only:on"}), s_Heard);

    s_Heard.clear();
    ToggleGroup* loose = MakeGroup(true);
    Toggle* free = MakeToggle("free", loose, true);
    // Submit is used here instead of a click, so both ways of flipping a toggle are covered.
    free->Submitted(aot::New<UiEventArgs>(m_System));
    EXPECT_FALSE(free->get_isOn());
    EXPECT_EQ((std::vector<std::string>{"free:off"}), s_Heard);
}

TEST_F(UiToggles, SetAllTogglesOffBypassesTheRuleAndRestoresIt)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("a", group, true);
    Toggle* b = MakeToggle("b", group);
    group->SetAllTogglesOff();
    EXPECT_FALSE(a->get_isOn());
    EXPECT_FALSE(b->get_isOn());
    // The group ends with no toggle on although its rule forbids that for clicks. The flag must
    // read false again, or later clicks could switch the last toggle off.
    EXPECT_FALSE(group->get_allowSwitchOff());
    EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(UiToggles, OnlyEnabledTogglesBelongToTheirGroup)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("a", group, true);
    Toggle* b = MakeToggle("b", group);
    // Disabling takes the toggle out of the group's members but keeps its reference to the group,
    // which is how it can join again on enabling.
    Disable(a);
    EXPECT_FALSE(group->AnyTogglesOn());
    EXPECT_TRUE(Same(group, a->get_group()));
    // Enabling joins again without switching the others off.
    b->set_isOn(true);
    Enable(a);
    EXPECT_TRUE(a->get_isOn());
    EXPECT_TRUE(b->get_isOn());
    // The enumerator is untyped, so each element is cast back to Toggle.
    System::Collections::IEnumerator* on = group->ActiveToggles();
    std::vector<Toggle*> seen;
    while (on->MoveNext())
        seen.push_back(aot::CastClass<Toggle*>(on->get_Current()));
    // The order is that of joining: a left when it was disabled and came back behind b.
    EXPECT_EQ((std::vector<Toggle*>{b, a}), seen);
}

TEST_F(UiToggles, ANonMemberIsAnArgumentError)
{
    ToggleGroup* group = MakeGroup(false);
    Toggle* stranger = MakeToggle("stranger");
    try
    {
        group->NotifyToggleOn(stranger);
        FAIL();
    }
    catch (const aot::ManagedException& error)
    {
        // The exact class name is compared, so a derived exception would not pass. For null,
        // below, any managed exception will do.
        EXPECT_STREQ("System.ArgumentException", aot::ObjectGetClass(error.Get())->fullName.c_str());
    }
    EXPECT_THROW(group->NotifyToggleOn(nullptr), aot::ManagedException);
}

TEST_F(UiToggles, TheCheckMarkFadesOrSnaps)
{
    Toggle* fading = MakeToggle("fading");
    EXPECT_FLOAT_EQ(0.0f, CheckAlpha(fading));
    // Two frames of 0.025 s cover 0.05 s, half of a 0.1 s fade, hence the alpha of 0.5.
    SetUnscaledStep(0.025f);
    fading->set_isOn(true);
    Step();
    Step();
    EXPECT_NEAR(0.5f, CheckAlpha(fading), 1e-4f);
    Settle();
    EXPECT_FLOAT_EQ(1.0f, CheckAlpha(fading));

    Toggle* snapping = MakeToggle("snapping");
    // The step is still 0.025 s, so a fade would stand at about 0.25 after one frame. Reaching 1
    // at once shows that no fade ran.
    snapping->toggleTransition = ToggleTransition::None;
    snapping->set_isOn(true);
    Step();
    EXPECT_FLOAT_EQ(1.0f, CheckAlpha(snapping));
}

TEST_F(UiToggles, AnimatedCheckMarkIsPutBackToTheValue)
{
    Toggle* toggle = MakeToggle("t", nullptr, true);
    RendererOf(toggle->graphic).color.a = 0.0f; // an animation hid the check mark
    toggle->OnDidApplyAnimationProperties();
    Settle();
    EXPECT_TRUE(toggle->get_isOn());
    EXPECT_FLOAT_EQ(1.0f, CheckAlpha(toggle));
    // The stored value wins over the animated alpha, and the listener hears that value once.
    EXPECT_EQ((std::vector<std::string>{"t:on"}), s_Heard);
}
} // namespace
} // namespace UiTests
