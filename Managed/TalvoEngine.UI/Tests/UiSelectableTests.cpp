/*
 * Drives Selectable controls by calling their pointer, move and enable handlers directly, then
 * checks the state they report, the tint or sprite they show and what the event system has
 * selected. Input changes the flags a control keeps, the flags give its state, and the transition
 * turns that state into something visible. Navigation mode matters well beyond moves: it decides
 * whether a press also selects the control, and a selected control stays highlighted after the
 * pointer has gone. Further tests cover the directional search, the edge point helper, the
 * property setters and the equality of the value types.
 */
#include <string>

#include "Managed/TalvoEngine.UI/Tests/UiControlWorld.h"

namespace UiTests
{
namespace
{
class UiSelectables : public UiControlWorld
{
protected:
    // Builds the colour expected on screen from byte values. The multiplier acts after the
    // conversion to floats and nothing is clamped: grey 200 with multiplier 2 is 200 / 255 * 2,
    // about 1.57.
    Color Tint(uint8_t grey, uint8_t alpha = 255, float multiplier = 1.0f)
    {
        return Color32::op_Implicit(Color32(grey, grey, grey, alpha)) * multiplier;
    }
};

// What a pointer did to a control, as a string of steps: E enter, X exit, D left down,
// U left up, R right down.
void Play(Selectable* control, PointerEventArgs* left, PointerEventArgs* right, const std::string& steps)
{
    // The right event is touched only by R, so callers without that step may pass null. FAIL
    // returns from Play alone, not from the calling test, and it compiles here because Play
    // returns void.
    for (char step : steps)
    {
        switch (step)
        {
        case 'E': control->PointerEntered(left); break;
        case 'X': control->PointerExited(left); break;
        case 'D': control->PointerPressed(left); break;
        case 'U': control->PointerReleased(left); break;
        case 'R': control->PointerPressed(right); break;
        default: FAIL() << step;
        }
    }
}

TEST_F(UiSelectables, PointerStepsLeadToTheirStateAndTint)
{
    struct Case
    {
        const char* steps;
        SelectionState state;
        uint8_t grey;
    };
    // The greys are those of the default colour block: 255 normal, 245 highlighted, 200 pressed.
    // The empty string checks an untouched control, and ER shows that a right press does not count
    // as pressing.
    const Case cases[] = {
        {"", SelectionState::Normal, 255},
        {"E", SelectionState::Highlighted, 245},
        {"ED", SelectionState::Pressed, 200},
        {"EDU", SelectionState::Highlighted, 245},
        // Pressed and dragged off: still highlighted while the button is held.
        {"EDX", SelectionState::Highlighted, 245},
        {"ER", SelectionState::Highlighted, 245},
        {"EX", SelectionState::Normal, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.steps);
        auto* control = MakeControl<Selectable>("Control");
        control->set_navigation([] {
            Navigation none = Navigation::get_defaultNavigation();
            none.m_Mode = Navigation::Mode::None; // no selection: only the pointer counts
            return none;
        }());
        GameObject* go = control->get_gameObject();
        Play(control, Pointer(PointerButton::Left, go), Pointer(PointerButton::Right, go), c.steps);
        EXPECT_EQ(c.state, control->get_currentSelectionState());
        EXPECT_TRUE(SameColor(Tint(c.grey), Shown(control)));
    }
}

TEST_F(UiSelectables, ReleasingOutsideReturnsToNormalUnlessSelected)
{
    auto* plain = MakeControl<Selectable>("Plain");
    Navigation none = Navigation::get_defaultNavigation();
    none.m_Mode = Navigation::Mode::None;
    plain->set_navigation(none);
    PointerEventArgs* onPlain = Pointer(PointerButton::Left, plain->get_gameObject());
    // Press, drag off, release outside. Afterwards the pointer is neither inside nor down and
    // nothing is selected, so Normal is all that is left.
    Play(plain, onPlain, nullptr, "EDXU");
    EXPECT_EQ(SelectionState::Normal, plain->get_currentSelectionState());

    auto* selecting = MakeControl<Selectable>("Selecting");
    PointerEventArgs* onSelecting = Pointer(PointerButton::Left, selecting->get_gameObject());
    // The same steps with default navigation: the press also selects the control, and the
    // selection outlives the release, so it ends Highlighted.
    Play(selecting, onSelecting, nullptr, "EDXU");
    EXPECT_TRUE(Same(selecting->get_gameObject(), m_System->get_selectedObject()));
    EXPECT_EQ(SelectionState::Highlighted, selecting->get_currentSelectionState());
}

TEST_F(UiSelectables, CanvasGroupShowsDisabledAndKeepsTheStoredState)
{
    auto* control = MakeControl<Selectable>("Control");
    ColorBlock colors = control->get_colors();
    colors.m_ColorMultiplier = 2.0f;
    control->set_colors(colors);
    // The pointer enters before the group is switched off, so there is a Highlighted state to be
    // kept underneath.
    control->PointerEntered(Pointer(PointerButton::Left, nullptr));
    CanvasGroup* group = Add<CanvasGroup>(m_Canvas->get_gameObject());
    SetInteractable(group, false);
    // The control takes up the group's new setting through this call.
    control->OnCanvasGroupChanged();
    EXPECT_FALSE(control->IsInteractable());
    // Multiplied and passed on unclamped.
    EXPECT_TRUE(SameColor(Tint(200, 128, 2.0f), Shown(control)));
    // Disabled is only what is shown. The stored state survives, which is why the highlight tint
    // returns below without another pointer event.
    EXPECT_EQ(SelectionState::Highlighted, control->get_currentSelectionState());

    SetInteractable(group, true);
    control->OnCanvasGroupChanged();
    EXPECT_TRUE(SameColor(Tint(245, 255, 2.0f), Shown(control)));
}

TEST_F(UiSelectables, AGroupThatIgnoresItsParentsEndsTheWalk)
{
    GameObject* panel = MakeUi("Panel", m_Canvas->get_gameObject());
    auto* control = MakeControl<Selectable>("Control", true, panel);
    CanvasGroup* outer = Add<CanvasGroup>(m_Canvas->get_gameObject());
    SetInteractable(outer, false);
    CanvasGroup* inner = Add<CanvasGroup>(panel);
    // The inner group is interactable and ignores its parents, so the walk up from the control
    // stops there and never meets the outer group that says no.
    SetGroup(inner, true, true);
    control->OnCanvasGroupChanged();
    EXPECT_TRUE(control->IsInteractable());
    // Now the inner group no longer ignores its parents. The walk goes on to the canvas, and one
    // non-interactable group is enough to disable the control.
    SetGroup(inner, true, false);
    control->OnCanvasGroupChanged();
    EXPECT_FALSE(control->IsInteractable());
}

TEST_F(UiSelectables, DisablingClearsInputAndTintsWhite)
{
    auto* control = MakeControl<Selectable>("Control");
    control->PointerEntered(Pointer());
    control->PointerPressed(Pointer(PointerButton::Left, control->get_gameObject()));
    Disable(control);
    // Without this clearing, a control switched off under a held button would come back still
    // pressed.
    EXPECT_FALSE(control->get_isPointerInside());
    EXPECT_FALSE(control->get_isPointerDown());
    EXPECT_FALSE(control->get_hasSelection());
    EXPECT_FALSE(Selectable::AllSelectables()->Contains(control));
    // White, not the normal colour.
    ColorBlock colors = control->get_colors();
    // The default normal colour is itself white, so it is made red first; only then can the check
    // tell white from normal.
    colors.m_NormalColor = Color(1.0f, 0.0f, 0.0f, 1.0f);
    // The field is written directly because set_colors would refresh the control by itself. This
    // way the tint comes from ClearStateInstantly alone.
    control->m_Colors = colors;
    control->ClearStateInstantly();
    EXPECT_TRUE(SameColor(Color::get_white(), Shown(control)));
}

TEST_F(UiSelectables, EqualValuesDoNotRefreshAndChangedOnesDo)
{
    auto* control = MakeControl<Selectable>("Control");
    // Running() has to start from 0, so that a refresh caused by one of the setters shows up as a
    // count.
    Settle();
    control->set_colors(ColorBlock::get_defaultColorBlock());
    control->set_navigation(Navigation::get_defaultNavigation());
    control->set_transition(SelectableTransition::ColorTint);
    control->set_interactable(true);
    EXPECT_EQ(0, Running());
    // One real change starts exactly one transition, towards the disabled colour.
    control->set_interactable(false);
    EXPECT_EQ(1, Running());
    EXPECT_TRUE(SameColor(Tint(200, 128), Shown(control)));
}

TEST_F(UiSelectables, LosingInteractabilityDropsTheSelection)
{
    auto* control = MakeControl<Selectable>("Control");
    control->Select();
    EXPECT_TRUE(control->get_hasSelection());
    // A control that can no longer be used must not stay the event system's selected object, or
    // input would keep going to it. Making it interactable again does not bring the selection
    // back.
    control->set_interactable(false);
    EXPECT_EQ(nullptr, m_System->get_selectedObject());
    EXPECT_FALSE(control->get_hasSelection());
    control->set_interactable(true);
    EXPECT_EQ(nullptr, m_System->get_selectedObject());
}

TEST_F(UiSelectables, SpriteSwapSetsTheSubstituteSprite)
{
    GameObject* go = MakeUi("Swap", m_Canvas->get_gameObject());
    Image* image = AddGraphic<Image>(go);
    Sprite* pressed = MakeAsset<Sprite>("pressed");
    // Awake is called by hand and Enable comes last, so the transition and its sprites are in
    // place before the control becomes active.
    auto* control = Add<Selectable>(go, false);
    control->Awake();
    control->set_transition(SelectableTransition::SpriteSwap);
    SpriteState sprites{};
    // Only the pressed sprite is filled in, so the substitute found after the press can come from
    // no other state.
    sprites.m_PressedSprite = pressed;
    control->set_spriteState(sprites);
    Enable(control);
    EXPECT_TRUE(Same(control->get_image(), image));
    control->PointerEntered(Pointer());
    control->PointerPressed(Pointer(PointerButton::Left, go));
    EXPECT_TRUE(Same(pressed, image->m_SubstituteSprite));
    // Clearing takes the substitute away and puts no other sprite in its place.
    control->ClearStateInstantly();
    EXPECT_EQ(nullptr, image->m_SubstituteSprite);
}

TEST_F(UiSelectables, DirectionalSearchPicksTheClosestStraightAhead)
{
    // Every control is a 20 by 20 box centred on its position, so its edges lie 10 units from the
    // given point.
    auto place = [this](const char* name, float x, float y) {
        auto* control = MakeControl<Selectable>(name);
        PlaceOf(control->get_gameObject()).rect = Rect(-10.0f, -10.0f, 20.0f, 20.0f);
        PlaceOf(control->get_gameObject()).position = Vector3(x, y, 0.0f);
        return control;
    };
    Selectable* origin = place("Origin", 0.0f, 0.0f);
    Selectable* near = place("Near", 100.0f, 0.0f);
    Selectable* twin = place("Twin", 100.0f, 0.0f);
    Selectable* far = place("Far", 300.0f, 0.0f);
    Selectable* above = place("Above", 0.0f, 100.0f);
    // Seen from the middle of Origin's right edge, (10, 0), this centre lies at (0, -200): no part
    // of that points right. From the bottom edge, (0, -10), it lies at (10, -190), nearly straight
    // down.
    Selectable* side = place("Side", 10.0f, -200.0f); // right edge x = 10: sideways, not ahead
    Selectable* behind = place("Behind", -100.0f, 0.0f);
    (void)far;
    // Same score: the one enabled first.
    EXPECT_EQ(near, origin->FindSelectableOnRight());
    EXPECT_EQ(above, origin->FindSelectableOnUp());
    EXPECT_EQ(behind, origin->FindSelectableOnLeft());
    EXPECT_EQ(side, origin->FindSelectableOnDown());
    // The search passes over controls that are not interactable. Nothing else lies below Origin,
    // so the answer becomes null.
    side->set_interactable(false);
    EXPECT_EQ(nullptr, origin->FindSelectableOnDown());
    Navigation none = Navigation::get_defaultNavigation();
    none.m_Mode = Navigation::Mode::None;
    // A candidate whose own mode is None is passed over too, which leaves Twin at the same spot as
    // the next best.
    near->set_navigation(none);
    EXPECT_EQ(twin, origin->FindSelectableOnRight());
    Navigation vertical = Navigation::get_defaultNavigation();
    vertical.m_Mode = Navigation::Mode::Vertical;
    // The searching control's mode counts as well: Vertical closes left and right, though Twin is
    // still there, and leaves up and down open.
    origin->set_navigation(vertical);
    EXPECT_EQ(nullptr, origin->FindSelectableOnRight());
    EXPECT_EQ(above, origin->FindSelectableOnUp());
}

TEST_F(UiSelectables, MovesFollowExplicitLinksEvenToNonInteractableTargets)
{
    auto* from = MakeControl<Selectable>("From");
    auto* to = MakeControl<Selectable>("To");
    // The directional search would skip this target; an explicit link is followed regardless.
    to->set_interactable(false);
    Navigation links = Navigation::get_defaultNavigation();
    links.m_Mode = Navigation::Mode::Explicit;
    links.m_SelectOnDown = to;
    from->set_navigation(links);
    from->Select();
    auto* move = aot::New<MoveEventArgs>(m_System);
    // No link is set for Up, so the move does nothing and the selection stays where it is.
    move->direction = NavDirection::Up;
    from->Moved(move);
    EXPECT_TRUE(Same(from->get_gameObject(), m_System->get_selectedObject()));
    move->direction = NavDirection::Down;
    from->Moved(move);
    EXPECT_TRUE(Same(to->get_gameObject(), m_System->get_selectedObject()));
    EXPECT_TRUE(to->get_hasSelection());
    EXPECT_FALSE(from->get_hasSelection());
}

TEST_F(UiSelectables, PointOnRectEdgeScalesTheLargerComponentToTheEdge)
{
    auto* control = MakeControl<Selectable>("Control");
    PlaceOf(control->get_gameObject()).rect = Rect(0.0f, 0.0f, 40.0f, 20.0f);
    RectTransform* rect = RectOf(control->get_gameObject());
    struct Case
    {
        Vector2 direction;
        Vector3 point;
    };
    // The rect's centre is (20, 10) and its half size 20 by 10. Direction (-0.5, 0.5) is divided
    // by its larger component, 0.5, to (-1, 1), giving (20 - 20, 10 + 10) = (0, 20), a corner. The
    // zero direction is not divided and yields the centre.
    const Case cases[] = {
        {Vector2(1.0f, 0.0f), Vector3(40.0f, 10.0f, 0.0f)},
        {Vector2(-0.5f, 0.5f), Vector3(0.0f, 20.0f, 0.0f)},
        {Vector2(0.0f, 0.0f), Vector3(20.0f, 10.0f, 0.0f)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Selectable::PointOnRectEdge(rect, c.direction) == c.point);
    // Without a rect there is no edge, and the answer is the zero vector.
    EXPECT_TRUE(Selectable::PointOnRectEdge(nullptr, Vector2(1.0f, 0.0f)) == Vector3::get_zero());
}

TEST_F(UiSelectables, PropertySetterStoresOnlyChanges)
{
    Color color = Color(0.5f, 0.5f, 0.5f, 1.0f);
    // A setter returns false and leaves the field alone when the value is equal, and returns true
    // after storing, so a caller can refresh on real changes only.
    EXPECT_FALSE(PropertySetter::SetColor(color, Color(0.5f, 0.5f, 0.5f, 1.0f)));
    // Colour equality would call these equal; the setter compares exactly.
    EXPECT_TRUE(PropertySetter::SetColor(color, Color(0.5f, 0.5f, 0.5f, 0.999999f)));
    int32_t number = 3;
    EXPECT_FALSE(PropertySetter::SetValue(number, 3));
    EXPECT_TRUE(PropertySetter::SetValue(number, 4));
    EXPECT_EQ(4, number);
    Sprite* a = MakeAsset<Sprite>("a");
    Sprite* field = nullptr;
    EXPECT_FALSE(PropertySetter::SetReference<Sprite>(field, nullptr));
    EXPECT_TRUE(PropertySetter::SetReference(field, a));
    EXPECT_FALSE(PropertySetter::SetReference(field, a));
    Destroy(a);
    // A destroyed object equals null: storing null is no change.
    EXPECT_FALSE(PropertySetter::SetReference<Sprite>(field, nullptr));
}

TEST_F(UiSelectables, ValueTypesCompareAsTheEngineDoes)
{
    ColorBlock a = ColorBlock::get_defaultColorBlock();
    ColorBlock b = a;
    // Floats just below 1 are about 6e-8 apart, so adding 1e-7 really changes the stored value;
    // the blocks are equal only because colours compare with a tolerance.
    b.m_PressedColor.r += 1e-7f; // within colour equality
    EXPECT_TRUE(a.Equals(b));
    // This is off 0.1f by about as much as the red above was shifted, yet here it makes the blocks
    // unequal.
    b.m_FadeDuration = 0.1000001f; // durations compare exactly
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(SameColor(Color32::op_Implicit(Color32(200, 200, 200, 128)), a.m_DisabledColor));

    auto* target = MakeControl<Selectable>("Target");
    Navigation x = Navigation::get_defaultNavigation();
    Navigation y = x;
    // One differing link is enough to make two navigations unequal while its target lives.
    y.m_SelectOnUp = target;
    EXPECT_FALSE(x.Equals(y));
    Destroy(target);
    // The destroyed target now compares as null, so y matches x, which has no link there at all.
    EXPECT_TRUE(x.Equals(y));
}

TEST_F(UiSelectables, NoAnimatorMeansNoTrigger)
{
    auto* control = MakeControl<Selectable>("Control");
    // The control's object carries no animator, so this transition has nothing to trigger.
    // Entering must pass quietly, without an exception or a log line.
    control->set_transition(SelectableTransition::Animation);
    control->PointerEntered(Pointer());
    EXPECT_EQ(nullptr, control->get_animator());
    EXPECT_TRUE(TakeLog().empty());
}
} // namespace
} // namespace UiTests
