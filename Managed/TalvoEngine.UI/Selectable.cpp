/*
 * Decides which look a control should have, draws it, and works out where the selection goes next.
 * Event handlers write the flags isPointerInside, isPointerDown and hasSelection; EvaluateState
 * condenses them into m_CurrentSelectionState, and RefreshState hands a state to
 * ApplyStateTransition, which picks the tint, sprite or trigger. A flag therefore has to be
 * written before EvaluateState is called. Enabled controls share one static list, joined in
 * OnEnable and left in OnDisable, which the directional search scans. The last part describes the
 * types, fields and methods to the runtime's reflection.
 */
#include "Managed/TalvoEngine.UI/Selectable.h"

#include <cmath>
#include <limits>

#include "Managed/TalvoEngine.UI/EventSystem.h"

namespace TalvoEngine::UI
{
namespace
{
Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return Color32::op_Implicit(Color32(r, g, b, a));
}

bool IsNullOrEmpty(System::String* text)
{
    return text == nullptr || text->Length() == 0;
}

// Binding flags of a public instance method call through reflection.
constexpr int32_t kInvokePublicMethod = 308;

// A null argument selects a call with no parameters, not a call that passes null: args stays null
// and no array is built. The method is found by name at run time, so a misspelt name shows up only
// when the call is made.
System::Object* CallAnimator(Component* animator, System::String* method, System::String* argument)
{
    aot::Array<System::Object*>* args = nullptr;
    if (argument != nullptr)
    {
        args = aot::Array<System::Object*>::New(1);
        args->Items()[0] = argument;
    }
    return animator->GetType()->InvokeMember(method, kInvokePublicMethod, nullptr, animator, args, nullptr, nullptr, nullptr);
}
} // namespace

Selectable::SelectableList* Selectable::s_Selectables = nullptr;

// The braces zero the value first, so the four explicit links start as null and only the mode is
// set.
Navigation Navigation::get_defaultNavigation()
{
    Navigation navigation{};
    navigation.m_Mode = Mode::Automatic;
    return navigation;
}

// The links count in every mode: changing m_SelectOnUp while the mode is Automatic still makes two
// values unequal, so set_navigation stores the new one and refreshes.
bool Navigation::Equals(Navigation other)
{
    return m_Mode == other.m_Mode && Same(m_SelectOnUp, other.m_SelectOnUp) && Same(m_SelectOnDown, other.m_SelectOnDown) &&
           Same(m_SelectOnLeft, other.m_SelectOnLeft) && Same(m_SelectOnRight, other.m_SelectOnRight);
}

// Highlighted dims white slightly, 245 of 255 or about 0.96, and pressed dims it more, 200 of 255
// or about 0.78. Disabled shares the pressed grey and differs from it only by its alpha of 128,
// about half.
ColorBlock ColorBlock::get_defaultColorBlock()
{
    ColorBlock block{};
    block.m_NormalColor = FromBytes(255, 255, 255, 255);
    block.m_HighlightedColor = FromBytes(245, 245, 245, 255);
    block.m_PressedColor = FromBytes(200, 200, 200, 255);
    block.m_DisabledColor = FromBytes(200, 200, 200, 128);
    // ApplyStateTransition multiplies each tint by this, so it must not stay at the zero the
    // braces give: all states would then fade to the same colour.
    block.m_ColorMultiplier = 1.0f;
    block.m_FadeDuration = 0.1f;
    return block;
}

bool ColorBlock::Equals(ColorBlock other)
{
    return m_NormalColor == other.m_NormalColor && m_HighlightedColor == other.m_HighlightedColor &&
           m_PressedColor == other.m_PressedColor && m_DisabledColor == other.m_DisabledColor &&
           m_ColorMultiplier == other.m_ColorMultiplier && m_FadeDuration == other.m_FadeDuration;
}

bool SpriteState::Equals(SpriteState other)
{
    return Same(m_HighlightedSprite, other.m_HighlightedSprite) && Same(m_PressedSprite, other.m_PressedSprite) &&
           Same(m_DisabledSprite, other.m_DisabledSprite);
}

// FireTrigger sends these names to the animator as they stand, so its controller needs trigger
// parameters spelt the same way.
AnimationTriggers::AnimationTriggers()
{
    m_NormalTrigger = AOT_STRING("Normal");
    m_HighlightedTrigger = AOT_STRING("Highlighted");
    m_PressedTrigger = AOT_STRING("Pressed");
    m_DisabledTrigger = AOT_STRING("Disabled");
}

Selectable::Selectable()
{
    m_Navigation = Navigation::get_defaultNavigation();
    m_Transition = SelectableTransition::ColorTint;
    m_Colors = ColorBlock::get_defaultColorBlock();
    m_AnimationTriggers = aot::New<AnimationTriggers>();
    m_Interactable = true;
    // Starts as allowed because OnCanvasGroupChanged refreshes only when its answer differs from
    // this field.
    m_CanvasGroupsAllowInteraction = true;
    // One list per control, reused for each ancestor in OnCanvasGroupChanged, so the walk up the
    // hierarchy does not create a list at every step.
    m_CanvasGroupCache = aot::New<GroupList>();
}

// Creates the list on first use, without a lock around the test. Callers receive the list itself,
// so adding or removing a control during a walk by index shifts the items under that walk.
Selectable::SelectableList* Selectable::AllSelectables()
{
    if (s_Selectables == nullptr)
        s_Selectables = aot::New<SelectableList>();
    return s_Selectables;
}

// The value is stored before the refresh because RefreshState reads the fields. The refresh here
// and in the setters that follow is not instant, so a tint changed from code fades over
// m_FadeDuration.
void Selectable::set_navigation(Navigation value)
{
    if (PropertySetter::SetValue(m_Navigation, value))
        RefreshState(false);
}

void Selectable::set_transition(SelectableTransition value)
{
    if (PropertySetter::SetValue(m_Transition, value))
        RefreshState(false);
}

void Selectable::set_colors(ColorBlock value)
{
    if (PropertySetter::SetValue(m_Colors, value))
        RefreshState(false);
}

void Selectable::set_spriteState(SpriteState value)
{
    if (PropertySetter::SetValue(m_SpriteState, value))
        RefreshState(false);
}

// AnimationTriggers defines no Equals of its own, so handing back the same instance after editing
// its names counts as no change and refreshes nothing. The edited names are read the next time a
// trigger is fired.
void Selectable::set_animationTriggers(AnimationTriggers* value)
{
    if (PropertySetter::SetReference(m_AnimationTriggers, value))
        RefreshState(false);
}

// Only the new graphic receives the present look; the one targeted before keeps the tint or sprite
// it last had.
void Selectable::set_targetGraphic(UiGraphic* value)
{
    if (PropertySetter::SetReference(m_TargetGraphic, value))
        RefreshState(false);
}

void Selectable::set_interactable(bool value)
{
    if (!PropertySetter::SetValue(m_Interactable, value))
        return;
    // A control that stops taking input gives up the keyboard focus, so submits and moves
    // do not keep arriving at a control that ignores them.
    EventSystem* system = EventSystem::get_current();
    // m_Interactable already holds the new value, so this passes only when the control has just
    // been switched off. A selection held by another object is left alone.
    if (!m_Interactable && Alive(system) && Same(system->get_selectedObject(), get_gameObject()))
        system->SelectObject(nullptr);
    RefreshState(false);
}

// The type is looked up by its assembly-qualified name, so nothing here depends on the animator
// class when compiling. Callers get a plain Component and reach its methods through CallAnimator.
Component* Selectable::get_animator()
{
    System::Type* type = System::Type::GetType(AOT_STRING("TalvoEngine.Animator, TalvoEngine"));
    return type == nullptr ? nullptr : GetComponent(type);
}

void Selectable::Awake()
{
    // An assigned graphic is kept, even one on another object such as a child. If none is found
    // here either, TweenToColor and SwapSprite do nothing.
    if (m_TargetGraphic == nullptr)
        m_TargetGraphic = GetComponent<UiGraphic>();
}

void Selectable::OnEnable()
{
    UiComponent::OnEnable();
    // Joining the list makes this control a candidate for directional search. It goes in at the
    // end, and that order settles ties in FindSelectableInDirection.
    AllSelectables()->Add(this);
    // OnDisable cleared hasSelection, so after a disable it is true here only if a selection
    // arrived since. The state is set anew because m_CurrentSelectionState still holds its value
    // from before the disable.
    m_CurrentSelectionState = hasSelection ? SelectionState::Highlighted : SelectionState::Normal;
    // Instant, so the control appears in its look at once instead of fading from an earlier tint.
    RefreshState(true);
}

void Selectable::OnDisable()
{
    // Undoes the one Add made in OnEnable. It comes first, so nothing run by the steps below can
    // still find this control in the list.
    AllSelectables()->Remove(this);
    ClearStateInstantly();
    UiComponent::OnDisable();
}

// Works out afresh whether the canvas groups on this object and its ancestors allow input. Say the
// nearest group is interactable and ignores its parents, while one further up is not interactable:
// the walk ends at the nearest group and input stays allowed. Without the ignore setting the walk
// would reach the upper group and input would be refused.
void Selectable::OnCanvasGroupChanged()
{
    bool allow = true;
    for (Transform* t = get_transform(); t != nullptr; t = t->get_parent())
    {
        t->GetComponents<CanvasGroup>(m_CanvasGroupCache);
        bool stop = false;
        for (int32_t i = 0; i < m_CanvasGroupCache->get_Count(); ++i)
        {
            CanvasGroup* group = m_CanvasGroupCache->get_Item(i);
            if (!group->get_interactable())
            {
                allow = false;
                stop = true;
            }
            if (group->get_ignoreParentGroups())
                stop = true;
        }
        // Tested after the inner loop, so every group on one object is consulted: a second group
        // can still refuse input after the first has asked to stop.
        if (stop)
            break;
    }
    if (allow != m_CanvasGroupsAllowInteraction)
    {
        m_CanvasGroupsAllowInteraction = allow;
        RefreshState(false);
    }
}

// Disabled is laid over the stored state for this one call and is not written to
// m_CurrentSelectionState. A control made interactable again therefore returns to its last
// computed state without needing a new event. While IsLive is false the stored state is passed on
// unchanged.
void Selectable::RefreshState(bool instant)
{
    SelectionState state = m_CurrentSelectionState;
    if (IsLive() && !IsInteractable())
        state = SelectionState::Disabled;
    ApplyStateTransition(state, instant);
}

void Selectable::EvaluateState(UiEventArgs* eventData)
{
    // The handlers have already stored their flag by now; only the state and the look are left as
    // they were. OnEnable sets the state again later.
    if (!IsLive())
        return;
    ComputeSelectionState(eventData);
    RefreshState(false);
}

// The order of the tests is the priority: a selected control held down with the pointer inside is
// Pressed, not Highlighted. Disabled is never a result here, because RefreshState adds it.
void Selectable::ComputeSelectionState(UiEventArgs* eventData)
{
    if (IsPressed())
        m_CurrentSelectionState = SelectionState::Pressed;
    else if (IsHighlighted(eventData))
        m_CurrentSelectionState = SelectionState::Highlighted;
    else
        m_CurrentSelectionState = SelectionState::Normal;
}

bool Selectable::IsHighlighted(UiEventArgs* eventData)
{
    if (!IsLive() || IsPressed())
        return false;
    // Selection is enough by itself, so a selected control stays highlighted when the pointer is
    // elsewhere.
    if (hasSelection)
        return true;
    if (auto* pointer = aot::As<PointerEventArgs*>(eventData))
    {
        GameObject* pressed = pointer->get_pressTarget();
        bool pressedHere = Same(pressed, get_gameObject());
        // The press began here and the pointer was dragged off with the button held, so the
        // highlight marks the control that still owns the press. Button down with the pointer
        // inside cannot get this far, as IsPressed has already ended the method.
        if (isPointerDown && !isPointerInside && pressedHere)
            return true;
        // Hovering counts only when no other object owns the press. If a drag began on another
        // control, pressed is alive and is not this object, so passing over this control does not
        // highlight it.
        return !isPointerDown && isPointerInside && (pressedHere || !Alive(pressed));
    }
    // Other events, such as a selection change, carry no press target, so hovering alone decides.
    return isPointerInside;
}

void Selectable::ApplyStateTransition(SelectionState state, bool instant)
{
    Color tint;
    Sprite* sprite = nullptr;
    System::String* trigger = nullptr;
    // Read whatever the transition mode is, so m_AnimationTriggers must not be null even on a
    // control that only tints.
    AnimationTriggers* triggers = aot::Checked(m_AnimationTriggers);
    switch (state)
    {
    // The sprite stays null in this state, so SwapSprite sets no substitute; that is why
    // SpriteState has no field for the normal look.
    case SelectionState::Normal:
        tint = m_Colors.m_NormalColor;
        trigger = triggers->m_NormalTrigger;
        break;
    case SelectionState::Highlighted:
        tint = m_Colors.m_HighlightedColor;
        sprite = m_SpriteState.m_HighlightedSprite;
        trigger = triggers->m_HighlightedTrigger;
        break;
    case SelectionState::Pressed:
        tint = m_Colors.m_PressedColor;
        sprite = m_SpriteState.m_PressedSprite;
        trigger = triggers->m_PressedTrigger;
        break;
    case SelectionState::Disabled:
        tint = m_Colors.m_DisabledColor;
        sprite = m_SpriteState.m_DisabledSprite;
        trigger = triggers->m_DisabledTrigger;
        break;
    default:
        tint = Color::get_black();
        trigger = System::String::Empty();
        break;
    }
    // An inactive object takes no look now; OnEnable applies one through RefreshState when the
    // control is enabled.
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    switch (m_Transition)
    {
    case SelectableTransition::ColorTint:
        TweenToColor(tint * m_Colors.m_ColorMultiplier, instant);
        break;
    case SelectableTransition::SpriteSwap:
        SwapSprite(sprite);
        break;
    case SelectableTransition::Animation:
        FireTrigger(trigger);
        break;
    default:
        break;
    }
}

// Goes straight to the three looks instead of through ApplyStateTransition, whose test for an
// active hierarchy could stop the reset while the object is being deactivated.
// m_CurrentSelectionState is left as it was, and OnEnable replaces it.
void Selectable::ClearStateInstantly()
{
    isPointerInside = false;
    isPointerDown = false;
    hasSelection = false;
    switch (m_Transition)
    {
    case SelectableTransition::ColorTint:
        // Plain white, not m_NormalColor: neither the configured colours nor the multiplier play a
        // part in the reset.
        TweenToColor(Color::get_white(), true);
        break;
    case SelectableTransition::SpriteSwap:
        SwapSprite(nullptr);
        break;
    case SelectableTransition::Animation:
        FireTrigger(aot::Checked(m_AnimationTriggers)->m_NormalTrigger);
        break;
    default:
        break;
    }
}

void Selectable::TweenToColor(Color target, bool instant)
{
    if (!Alive(m_TargetGraphic))
        return;
    m_TargetGraphic->FadeColorTo(target, instant ? 0.0f : m_Colors.m_FadeDuration, true, true);
}

// Has an effect only when the target graphic is an Image, since get_image gives null for other
// kinds. A null sprite removes the substitute, as happens in the normal state or in a state with
// no sprite assigned.
void Selectable::SwapSprite(Sprite* sprite)
{
    Image* image = get_image();
    if (!Alive(image))
        return;
    image->set_substituteSprite(sprite);
}

void Selectable::FireTrigger(System::String* trigger)
{
    Component* animator = get_animator();
    if (!Alive(animator) || IsNullOrEmpty(trigger))
        return;
    // Whether a component is enabled is asked of Behaviour, while get_animator returns a plain
    // Component, hence the cast.
    auto* behaviour = aot::As<Behaviour*>(animator);
    if (behaviour == nullptr || !behaviour->get_isActiveAndEnabled())
        return;
    // Triggers are parameters of the controller, so without one there is nothing to reset or set.
    if (CallAnimator(animator, AOT_STRING("get_runtimeAnimatorController"), nullptr) == nullptr)
        return;
    AnimationTriggers* triggers = aot::Checked(m_AnimationTriggers);
    System::String* reset = AOT_STRING("ResetTrigger");
    // A trigger stays set until a transition consumes it. Clearing all four first keeps one left
    // from an earlier state from firing later: a quick move from Highlighted to Pressed leaves
    // just the pressed trigger waiting. The reset has to come before SetTrigger, or it would clear
    // the new one too.
    CallAnimator(animator, reset, triggers->m_NormalTrigger);
    CallAnimator(animator, reset, triggers->m_PressedTrigger);
    CallAnimator(animator, reset, triggers->m_HighlightedTrigger);
    CallAnimator(animator, reset, triggers->m_DisabledTrigger);
    CallAnimator(animator, AOT_STRING("SetTrigger"), trigger);
}

// Explicit mode returns the configured link as it is, even null, and does not fall back to a
// search. Otherwise the direction is the control's own left, turned by its rotation: on a control
// turned 90 degrees about z, (-1, 0, 0) becomes (0, -1, 0). The other three directions work the
// same way.
Selectable* Selectable::FindSelectableOnLeft()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return m_Navigation.m_SelectOnLeft;
    if (m_Navigation.AllowsHorizontal())
        return FindSelectableInDirection(get_transform()->get_rotation() * Vector3(-1.0f, 0.0f, 0.0f));
    return nullptr;
}

Selectable* Selectable::FindSelectableOnRight()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return m_Navigation.m_SelectOnRight;
    if (m_Navigation.AllowsHorizontal())
        return FindSelectableInDirection(get_transform()->get_rotation() * Vector3(1.0f, 0.0f, 0.0f));
    return nullptr;
}

Selectable* Selectable::FindSelectableOnUp()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return m_Navigation.m_SelectOnUp;
    if (m_Navigation.AllowsVertical())
        return FindSelectableInDirection(get_transform()->get_rotation() * Vector3(0.0f, 1.0f, 0.0f));
    return nullptr;
}

Selectable* Selectable::FindSelectableOnDown()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Explicit)
        return m_Navigation.m_SelectOnDown;
    if (m_Navigation.AllowsVertical())
        return FindSelectableInDirection(get_transform()->get_rotation() * Vector3(0.0f, -1.0f, 0.0f));
    return nullptr;
}

// Scores each enabled control by its distance along the direction divided by its squared distance,
// which favours near controls and well aligned ones together. With direction (1, 0, 0), an offset
// of (100, 0, 0) scores 100 / 10000 = 0.01, (50, 0, 0) scores 0.02, and (50, 50, 0) scores 50 /
// 5000 = 0.01. Returns null when nothing lies ahead.
Selectable* Selectable::FindSelectableInDirection(Vector3 direction)
{
    direction = Vector3::Normalize(direction);
    Transform* own = get_transform();
    // PointOnRectEdge works in the rectangle's own axes, so the world direction is turned back by
    // the rotation before the call, and the resulting point is brought to world space afterwards.
    Vector3 local = Quaternion::Inverse(own->get_rotation()) * direction;
    Vector3 start = own->TransformPoint(PointOnRectEdge(aot::As<RectTransform*>(own), Vector2::op_Implicit(local)));
    Selectable* best = nullptr;
    float bestScore = -std::numeric_limits<float>::infinity();
    SelectableList* all = AllSelectables();
    for (int32_t i = 0; i < all->get_Count(); ++i)
    {
        Selectable* candidate = all->get_Item(i);
        if (candidate == this || !Alive(candidate))
            continue;
        // Mode None works both ways: such a control neither searches nor is found by a search. An
        // explicit link to it is not tested here and still leads there.
        if (!candidate->IsInteractable() || candidate->m_Navigation.m_Mode == Navigation::Mode::None)
            continue;
        Transform* place = candidate->get_transform();
        Vector3 centre = Vector3::get_zero();
        if (auto* rect = aot::As<RectTransform*>(place))
            centre = Vector2::op_Implicit(rect->get_rect().get_center());
        // Measured from the edge of this control to the centre of the candidate, so a wide control
        // does not measure from its own middle.
        Vector3 toward = place->TransformPoint(centre) - start;
        float ahead = Vector3::Dot(direction, toward);
        // Drops candidates behind or exactly beside the starting point. It also keeps the division
        // below from dividing by zero, since a zero offset has a zero dot product.
        if (ahead <= 0.0f)
            continue;
        float score = ahead / Vector3::SqrMagnitude(toward);
        // Strictly greater, so of two equal scores the control enabled earlier is kept.
        if (score > bestScore)
        {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

Vector3 Selectable::PointOnRectEdge(RectTransform* rect, Vector2 direction)
{
    if (rect == nullptr)
        return Vector3::get_zero();
    // Stretches the direction until its larger component is 1 or -1, which puts the point on the
    // border of the box. Take a 200 by 40 rectangle centred on zero and the direction (0.6, 0.8):
    // it becomes (0.75, 1), then half of that times the size gives (75, 20), a point on the top
    // edge. A zero direction skips the division and yields the centre.
    if (direction != Vector2::get_zero())
        direction = direction / std::max(std::fabs(direction.x), std::fabs(direction.y));
    Rect area = rect->get_rect();
    Vector2 point = area.get_center() + Vector2::Scale(Vector2(area.get_width(), area.get_height()), direction * 0.5f);
    return Vector2::op_Implicit(point);
}

// Explicit links can be null, destroyed or switched off, and this test turns such a move into no
// move. The new selection is written through the event record, which is needed only when the
// target passes.
void Selectable::MoveSelectionTo(UiEventArgs* eventData, Selectable* target)
{
    if (Alive(target) && target->IsLive())
        aot::Checked(eventData)->set_selected(target->get_gameObject());
}

void Selectable::Select()
{
    EventSystem* system = EventSystem::get_current();
    // A call made while the event system is already changing the selection is dropped, so a
    // selection handler cannot start a second change inside the first.
    if (!Alive(system) || system->get_isSelecting())
        return;
    system->SelectObject(get_gameObject());
}

// In mode None, or along an axis the mode does not allow, the search returns null and
// MoveSelectionTo leaves the selection alone.
void Selectable::Moved(MoveEventArgs* eventData)
{
    switch (aot::Checked(eventData)->direction)
    {
    case NavDirection::Left:
        MoveSelectionTo(eventData, FindSelectableOnLeft());
        break;
    case NavDirection::Up:
        MoveSelectionTo(eventData, FindSelectableOnUp());
        break;
    case NavDirection::Right:
        MoveSelectionTo(eventData, FindSelectableOnRight());
        break;
    case NavDirection::Down:
        MoveSelectionTo(eventData, FindSelectableOnDown());
        break;
    default:
        break;
    }
}

void Selectable::PointerPressed(PointerEventArgs* eventData)
{
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left)
        return;
    EventSystem* system = EventSystem::get_current();
    // A press also takes the selection, except on controls that refuse input or have navigation
    // switched off.
    if (IsInteractable() && m_Navigation.m_Mode != Navigation::Mode::None && Alive(system))
        system->SelectObject(get_gameObject(), eventData);
    // Set even when the control is not interactable: RefreshState shows Disabled over it, and the
    // flag stays paired with the release that follows.
    isPointerDown = true;
    EvaluateState(eventData);
}

void Selectable::PointerReleased(PointerEventArgs* eventData)
{
    // The same button test as in PointerPressed, so releasing another button does not end a left
    // press.
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left)
        return;
    isPointerDown = false;
    EvaluateState(eventData);
}

void Selectable::PointerEntered(PointerEventArgs* eventData)
{
    isPointerInside = true;
    EvaluateState(eventData);
}

void Selectable::PointerExited(PointerEventArgs* eventData)
{
    isPointerInside = false;
    EvaluateState(eventData);
}

void Selectable::Selected(UiEventArgs* eventData)
{
    hasSelection = true;
    EvaluateState(eventData);
}

void Selectable::Deselected(UiEventArgs* eventData)
{
    hasSelection = false;
    EvaluateState(eventData);
}

AOT_DEFINE_CLASS(PropertySetter, "TalvoEngine.UI", "PropertySetter")
{
    // Sealed together with abstract is how metadata describes a static class. The two template
    // setters have no single address to register, so only SetColor is listed.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(SetColor);
}

// The names and numbers repeat the enum in the header by hand, so the two must be changed
// together.
AOT_DEFINE_ENUM(Navigation::Mode, "TalvoEngine.UI", "Navigation/Mode", {"None", 0}, {"Horizontal", 1}, {"Vertical", 2},
                {"Automatic", 3}, {"Explicit", 4})

AOT_DEFINE_CLASS(Navigation, "TalvoEngine.UI", "Navigation")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Flags(aot::kTypeAttrSerializable);
    // Reflection sees the field as private although the C++ member is public. The earlier name
    // lets data saved under it still load into this field; without it, such data would lose the
    // value.
    AOT_FIELD(m_Mode).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"mode">);
    AOT_FIELD(m_SelectOnUp).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"selectOnUp">);
    AOT_FIELD(m_SelectOnDown)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"selectOnDown">);
    AOT_FIELD(m_SelectOnLeft)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"selectOnLeft">);
    AOT_FIELD(m_SelectOnRight)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"selectOnRight">);
    AOT_METHOD(get_mode);
    AOT_METHOD(set_mode);
    AOT_METHOD(get_selectOnUp);
    AOT_METHOD(set_selectOnUp);
    AOT_METHOD(get_selectOnDown);
    AOT_METHOD(set_selectOnDown);
    AOT_METHOD(get_selectOnLeft);
    AOT_METHOD(set_selectOnLeft);
    AOT_METHOD(get_selectOnRight);
    AOT_METHOD(set_selectOnRight);
    AOT_METHOD(get_defaultNavigation);
    AOT_METHOD(Equals);
}

AOT_DEFINE_CLASS(ColorBlock, "TalvoEngine.UI", "ColorBlock")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD(m_NormalColor)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"normalColor">);
    // Two earlier names, so data saved under either one is accepted.
    AOT_FIELD(m_HighlightedColor)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"highlightedColor">)
        .Attribute<EarlierName>(&EarlierName::Named<"m_SelectedColor">);
    AOT_FIELD(m_PressedColor)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"pressedColor">);
    AOT_FIELD(m_DisabledColor)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"disabledColor">);
    // The range of 1 to 5 is an attribute on the field; set_colorMultiplier stores any value
    // without clamping it.
    AOT_FIELD(m_ColorMultiplier).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<RangeAttribute>(&RangeAttribute::Of<1, 5>);
    AOT_FIELD(m_FadeDuration)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"fadeDuration">);
    AOT_METHOD(get_normalColor);
    AOT_METHOD(set_normalColor);
    AOT_METHOD(get_highlightedColor);
    AOT_METHOD(set_highlightedColor);
    AOT_METHOD(get_pressedColor);
    AOT_METHOD(set_pressedColor);
    AOT_METHOD(get_disabledColor);
    AOT_METHOD(set_disabledColor);
    AOT_METHOD(get_colorMultiplier);
    AOT_METHOD(set_colorMultiplier);
    AOT_METHOD(get_fadeDuration);
    AOT_METHOD(set_fadeDuration);
    AOT_METHOD(get_defaultColorBlock);
    AOT_METHOD(Equals);
}

AOT_DEFINE_CLASS(SpriteState, "TalvoEngine.UI", "SpriteState")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD(m_HighlightedSprite)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"highlightedSprite">)
        .Attribute<EarlierName>(&EarlierName::Named<"m_SelectedSprite">);
    AOT_FIELD(m_PressedSprite)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"pressedSprite">);
    AOT_FIELD(m_DisabledSprite)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"disabledSprite">);
    AOT_METHOD(get_highlightedSprite);
    AOT_METHOD(set_highlightedSprite);
    AOT_METHOD(get_pressedSprite);
    AOT_METHOD(set_pressedSprite);
    AOT_METHOD(get_disabledSprite);
    AOT_METHOD(set_disabledSprite);
    AOT_METHOD(Equals);
}

AOT_DEFINE_CLASS(AnimationTriggers, "TalvoEngine.UI", "AnimationTriggers")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD(m_NormalTrigger)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"normalTrigger">);
    AOT_FIELD(m_HighlightedTrigger)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"highlightedTrigger">)
        .Attribute<EarlierName>(&EarlierName::Named<"m_SelectedTrigger">);
    AOT_FIELD(m_PressedTrigger)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"pressedTrigger">);
    AOT_FIELD(m_DisabledTrigger)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"disabledTrigger">);
    AOT_METHOD(get_normalTrigger);
    AOT_METHOD(set_normalTrigger);
    AOT_METHOD(get_highlightedTrigger);
    AOT_METHOD(set_highlightedTrigger);
    AOT_METHOD(get_pressedTrigger);
    AOT_METHOD(set_pressedTrigger);
    AOT_METHOD(get_disabledTrigger);
    AOT_METHOD(set_disabledTrigger);
}

// Registered as nested in Selectable, although the C++ enum stands at namespace level, so lookups
// by name must use the nested form.
AOT_DEFINE_ENUM(SelectableTransition, "TalvoEngine.UI", "Selectable/Transition", {"None", 0}, {"ColorTint", 1}, {"SpriteSwap", 2},
                {"Animation", 3})

AOT_DEFINE_ENUM(SelectionState, "TalvoEngine.UI", "Selectable/SelectionState", {"Normal", 0}, {"Highlighted", 1}, {"Pressed", 2},
                {"Disabled", 3})

AOT_DEFINE_CLASS(Selectable, "TalvoEngine.UI", "Selectable")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    // These entries repeat the receiver interfaces in the class's base list; one added there has
    // to be added here as well.
    d.Interface<IMoveReceiver>();
    d.Interface<IPointerDownReceiver>();
    d.Interface<IPointerUpReceiver>();
    d.Interface<IPointerEnterReceiver>();
    d.Interface<IPointerExitReceiver>();
    d.Interface<ISelectReceiver>();
    d.Interface<IDeselectReceiver>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Selectable", 70>);
    d.Attribute<RunsInEditModeAttribute>();
    d.Attribute<SelectionRootAttribute>();
    AOT_FIELD(m_Navigation).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"navigation">);
    AOT_FIELD(m_Transition).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"transition">);
    AOT_FIELD(m_Colors).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"colors">);
    AOT_FIELD(m_SpriteState).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"spriteState">);
    AOT_FIELD(m_AnimationTriggers)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"animationTriggers">);
    AOT_FIELD(m_Interactable).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_TargetGraphic)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"m_HighlightGraphic">)
        .Attribute<EarlierName>(&EarlierName::Named<"highlightGraphic">);
    // Run-time state from here on is kept out of saved data, so a loaded control starts from its
    // constructor's values and not from an old hover or press.
    AOT_FIELD(m_CanvasGroupsAllowInteraction).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_CurrentSelectionState).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    // Marked as assigned only at construction: the constructor creates the list, and afterwards
    // just its contents change.
    AOT_FIELD(m_CanvasGroupCache).Flags(aot::kFieldPrivate | aot::kFieldInitOnly).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(isPointerInside).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(isPointerDown).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(hasSelection).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_STATIC_FIELD(s_Selectables).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(get_navigation);
    AOT_METHOD(set_navigation);
    AOT_METHOD(get_transition);
    AOT_METHOD(set_transition);
    AOT_METHOD(get_colors);
    AOT_METHOD(set_colors);
    AOT_METHOD(get_spriteState);
    AOT_METHOD(set_spriteState);
    AOT_METHOD(get_animationTriggers);
    AOT_METHOD(set_animationTriggers);
    AOT_METHOD(get_targetGraphic);
    AOT_METHOD(set_targetGraphic);
    AOT_METHOD(get_interactable);
    AOT_METHOD(set_interactable);
    AOT_METHOD(get_image);
    AOT_METHOD(set_image);
    AOT_METHOD(get_animator);
    AOT_METHOD(get_currentSelectionState);
    AOT_METHOD(get_isPointerInside);
    AOT_METHOD(get_isPointerDown);
    AOT_METHOD(get_hasSelection);
    AOT_METHOD(AllSelectables);
    AOT_METHOD(Awake).Virtual();
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnCanvasGroupChanged).Virtual();
    AOT_METHOD(OnDidApplyAnimationProperties).Virtual();
    AOT_METHOD(IsInteractable).Virtual();
    AOT_METHOD(ClearStateInstantly).Virtual();
    AOT_METHOD(ApplyStateTransition).Virtual();
    AOT_METHOD(FindSelectableOnLeft).Virtual();
    AOT_METHOD(FindSelectableOnRight).Virtual();
    AOT_METHOD(FindSelectableOnUp).Virtual();
    AOT_METHOD(FindSelectableOnDown).Virtual();
    AOT_METHOD(RefreshState);
    AOT_METHOD(EvaluateState);
    AOT_METHOD(IsHighlighted);
    // IsPressed has two overloads, so its bare name would be ambiguous; the signature picks the
    // one without parameters.
    AOT_METHOD_SIG(IsPressed, bool (Self::*)());
    AOT_METHOD(FindSelectableInDirection);
    AOT_METHOD(PointOnRectEdge);
    AOT_METHOD(MoveSelectionTo);
    AOT_METHOD(Select).Virtual();
    AOT_METHOD(Moved).Virtual();
    AOT_METHOD(PointerPressed).Virtual();
    AOT_METHOD(PointerReleased).Virtual();
    AOT_METHOD(PointerEntered).Virtual();
    AOT_METHOD(PointerExited).Virtual();
    AOT_METHOD(Selected).Virtual();
    AOT_METHOD(Deselected).Virtual();
}
} // namespace TalvoEngine::UI
