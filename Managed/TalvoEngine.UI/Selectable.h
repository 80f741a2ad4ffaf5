/*
 * Keeps a control's settings in small types that the control stores as fields. Navigation,
 * ColorBlock and SpriteState are passed by value, so editing a returned copy changes nothing until
 * it goes back through the setter, whereas AnimationTriggers is an object that is shared by
 * pointer. Most setters go through PropertySetter and redraw only on a real change. The flags and
 * the current state are run-time data, written by the event overrides and read when the look is
 * chosen.
 */
#pragma once

// The base of every interactive control: it turns pointer and selection events into one of
// four states, shows the state by tint, sprite swap or animator trigger, and finds the
// control to move to on keyboard navigation. Also the value types that configure it and
// the store-if-changed helper every control's setters use.

#include "Managed/TalvoEngine.UI/Image.h"
#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/Canvas.h"

namespace TalvoEngine::UI
{
// Declared ahead because Navigation holds pointers to controls and is itself a field of the full
// class.
class Selectable;

// Stores a value only when it changed, and says whether it did.
class PropertySetter final : public System::Object
{
    AOT_CLASS(PropertySetter, System::Object)

    // Exact channel comparison: a fade target a hair away still counts as a change.
    static bool SetColor(Color& field, Color value)
    {
        if (field.r == value.r && field.g == value.g && field.b == value.b && field.a == value.a)
            return false;
        field = value;
        return true;
    }
    // T is deduced from both parameters, so the value must have exactly the field's type; an int
    // passed for a float field does not compile.
    template <typename T>
    static bool SetValue(T& field, T value)
    {
        if (ValueEquals(field, value))
            return false;
        field = value;
        return true;
    }
    // Engine equality for engine objects: a destroyed one counts as null.
    template <typename T>
    static bool SetReference(T*& field, T* value)
    {
        // Settles the case of two nulls, because the next test may call Equals on the field, which
        // must not be null. A null field with a new object passes both tests and is stored.
        if (field == nullptr && value == nullptr)
            return false;
        if (field != nullptr && ReferenceEquals(field, value))
            return false;
        field = value;
        return true;
    }

private:
    // Uses the type's own Equals where there is one, as for Navigation, ColorBlock and
    // SpriteState, and == for the rest, such as bool and enums. A float NaN is unequal to itself,
    // so storing it again counts as a change each time.
    template <typename T>
    static bool ValueEquals(T a, T b)
    {
        if constexpr (requires { a.Equals(b); })
            return a.Equals(b);
        else
            return a == b;
    }
    // The branch is chosen from the static type when compiling, so T must be a complete class
    // here; a forward declaration is not enough for the base class test.
    template <typename T>
    static bool ReferenceEquals(T* a, T* b)
    {
        if constexpr (std::is_base_of_v<TalvoEngine::Object, T>)
            return Same(a, b);
        else if constexpr (std::is_base_of_v<System::Object, T>)
            return aot::Checked(static_cast<System::Object*>(a))->Equals(b);
        else
            return a == b;
    }
};

struct Navigation
{
    AOT_STRUCT(Navigation)
    enum class Mode : int32_t
    {
        // The first four values work as bits: 1 allows horizontal moves, 2 vertical ones, and
        // Automatic is 1 + 2 = 3. Explicit is 4 and contains neither bit, so renumbering would
        // break AllowsHorizontal and AllowsVertical.
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        Automatic = 3,
        Explicit = 4,
    };

    Mode get_mode() { return m_Mode; }
    void set_mode(Mode value) { m_Mode = value; }
    Selectable* get_selectOnUp() { return m_SelectOnUp; }
    void set_selectOnUp(Selectable* value) { m_SelectOnUp = value; }
    Selectable* get_selectOnDown() { return m_SelectOnDown; }
    void set_selectOnDown(Selectable* value) { m_SelectOnDown = value; }
    Selectable* get_selectOnLeft() { return m_SelectOnLeft; }
    void set_selectOnLeft(Selectable* value) { m_SelectOnLeft = value; }
    Selectable* get_selectOnRight() { return m_SelectOnRight; }
    void set_selectOnRight(Selectable* value) { m_SelectOnRight = value; }
    static Navigation get_defaultNavigation();
    bool Equals(Navigation other);
    // Automatic gives 3 & 1 = 1, so true; Vertical gives 2 & 1 = 0 and Explicit 4 & 1 = 0, so
    // false. The finders therefore test for Explicit before they ask this.
    bool AllowsHorizontal() { return (static_cast<int32_t>(m_Mode) & 1) != 0; }
    bool AllowsVertical() { return (static_cast<int32_t>(m_Mode) & 2) != 0; }

    Mode m_Mode;
    // The links are followed only in Explicit mode; in other modes they are kept but have no
    // effect on movement.
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;
};
AOT_ENUM(Navigation::Mode)

struct ColorBlock
{
    AOT_STRUCT(ColorBlock)

    Color get_normalColor() { return m_NormalColor; }
    void set_normalColor(Color value) { m_NormalColor = value; }
    Color get_highlightedColor() { return m_HighlightedColor; }
    void set_highlightedColor(Color value) { m_HighlightedColor = value; }
    Color get_pressedColor() { return m_PressedColor; }
    void set_pressedColor(Color value) { m_PressedColor = value; }
    Color get_disabledColor() { return m_DisabledColor; }
    void set_disabledColor(Color value) { m_DisabledColor = value; }
    float get_colorMultiplier() { return m_ColorMultiplier; }
    void set_colorMultiplier(float value) { m_ColorMultiplier = value; }
    float get_fadeDuration() { return m_FadeDuration; }
    void set_fadeDuration(float value) { m_FadeDuration = value; }
    static ColorBlock get_defaultColorBlock();
    bool Equals(ColorBlock other);

    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    // Scales the tint when a state is applied; the colours above stay as configured.
    float m_ColorMultiplier;
    // Used for changes that are not instant; an instant one passes a duration of zero instead.
    float m_FadeDuration;
};

struct SpriteState
{
    AOT_STRUCT(SpriteState)

    Sprite* get_highlightedSprite() { return m_HighlightedSprite; }
    void set_highlightedSprite(Sprite* value) { m_HighlightedSprite = value; }
    Sprite* get_pressedSprite() { return m_PressedSprite; }
    void set_pressedSprite(Sprite* value) { m_PressedSprite = value; }
    Sprite* get_disabledSprite() { return m_DisabledSprite; }
    void set_disabledSprite(Sprite* value) { m_DisabledSprite = value; }
    bool Equals(SpriteState other);

    // A null sprite is a valid setting and means that the state shows no substitute.
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;
};

// Two controls given the same instance share its names, so an edit through one affects both. The
// setters here only store; they do not refresh any control.
class AnimationTriggers final : public System::Object
{
    AOT_CLASS(AnimationTriggers, System::Object)
    AnimationTriggers();

    System::String* get_normalTrigger() { return m_NormalTrigger; }
    void set_normalTrigger(System::String* value) { m_NormalTrigger = value; }
    System::String* get_highlightedTrigger() { return m_HighlightedTrigger; }
    void set_highlightedTrigger(System::String* value) { m_HighlightedTrigger = value; }
    System::String* get_pressedTrigger() { return m_PressedTrigger; }
    void set_pressedTrigger(System::String* value) { m_PressedTrigger = value; }
    System::String* get_disabledTrigger() { return m_DisabledTrigger; }
    void set_disabledTrigger(System::String* value) { m_DisabledTrigger = value; }

    System::String* m_NormalTrigger;
    System::String* m_HighlightedTrigger;
    System::String* m_PressedTrigger;
    System::String* m_DisabledTrigger;
};

enum class SelectableTransition : int32_t
{
    None = 0,
    ColorTint = 1,
    SpriteSwap = 2,
    Animation = 3,
};
AOT_ENUM(SelectableTransition)

enum class SelectionState : int32_t
{
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    // Drawn but not stored: RefreshState chooses it for a control that refuses input, while
    // m_CurrentSelectionState keeps the state underneath.
    Disabled = 3,
};
AOT_ENUM(SelectionState)

class Selectable : public UiComponent,
                   public IMoveReceiver,
                   public IPointerDownReceiver,
                   public IPointerUpReceiver,
                   public IPointerEnterReceiver,
                   public IPointerExitReceiver,
                   public ISelectReceiver,
                   public IDeselectReceiver
{
    AOT_CLASS(Selectable, UiComponent)
    using SelectableList = System::Collections::Generic::List<Selectable*>;
    using GroupList = System::Collections::Generic::List<CanvasGroup*>;

    Selectable();

    // ---- configuration (a changed value refreshes the look)
    Navigation get_navigation() { return m_Navigation; }
    void set_navigation(Navigation value);
    SelectableTransition get_transition() { return m_Transition; }
    void set_transition(SelectableTransition value);
    ColorBlock get_colors() { return m_Colors; }
    void set_colors(ColorBlock value);
    SpriteState get_spriteState() { return m_SpriteState; }
    void set_spriteState(SpriteState value);
    AnimationTriggers* get_animationTriggers() { return m_AnimationTriggers; }
    void set_animationTriggers(AnimationTriggers* value);
    UiGraphic* get_targetGraphic() { return m_TargetGraphic; }
    void set_targetGraphic(UiGraphic* value);
    bool get_interactable() { return m_Interactable; }
    void set_interactable(bool value);
    // Null when the target graphic is some other kind of graphic, in which case a sprite swap does
    // nothing.
    Image* get_image() { return aot::As<Image*>(m_TargetGraphic); }
    // Stores without a refresh, unlike set_targetGraphic, so the new image takes the control's
    // look at the next refresh.
    void set_image(Image* value) { m_TargetGraphic = value; }
    // The animator on this object, looked up at every call; null while the engine has none.
    Component* get_animator();

    // Does not report Disabled; ask IsInteractable to learn whether the control refuses input.
    SelectionState get_currentSelectionState() { return m_CurrentSelectionState; }
    bool get_isPointerInside() { return isPointerInside; }
    // Like the other two flag setters below, changes the flag alone; EvaluateState has to follow
    // for the state and look to catch up.
    void set_isPointerInside(bool value) { isPointerInside = value; }
    bool get_isPointerDown() { return isPointerDown; }
    void set_isPointerDown(bool value) { isPointerDown = value; }
    bool get_hasSelection() { return hasSelection; }
    void set_hasSelection(bool value) { hasSelection = value; }
    // The list itself, in enabling order: walk it, do not change it.
    static SelectableList* AllSelectables();

    // ---- engine messages
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    // An animation writes the fields without going through the setters, so the refresh they would
    // have made happens here.
    void OnDidApplyAnimationProperties() override { RefreshState(false); }

    // ---- state
    virtual bool IsInteractable() { return m_CanvasGroupsAllowInteraction && m_Interactable; }
    virtual void ClearStateInstantly();
    // Receives the state to draw, which may be Disabled, and not necessarily the stored one.
    virtual void ApplyStateTransition(SelectionState state, bool instant);
    // Redraws from the stored state without looking at the flags; EvaluateState is the one that
    // recomputes first.
    void RefreshState(bool instant);
    void EvaluateState(UiEventArgs* eventData);
    void ComputeSelectionState(UiEventArgs* eventData);
    // Needs both flags, so dragging off the control ends the pressed state, and coming back with
    // the button still held restores it.
    bool IsPressed() { return IsLive() && isPointerInside && isPointerDown; }
    // Kept for old scripts: the record is not needed.
    bool IsPressed(UiEventArgs*) { return IsPressed(); }
    bool IsHighlighted(UiEventArgs* eventData);

    // ---- navigation
    virtual Selectable* FindSelectableOnLeft();
    virtual Selectable* FindSelectableOnRight();
    virtual Selectable* FindSelectableOnUp();
    virtual Selectable* FindSelectableOnDown();
    Selectable* FindSelectableInDirection(Vector3 direction);
    // Both the direction and the result are in the rectangle's local space; a null rectangle gives
    // the local origin.
    static Vector3 PointOnRectEdge(RectTransform* rect, Vector2 direction);
    void MoveSelectionTo(UiEventArgs* eventData, Selectable* target);
    virtual void Select();

    // ---- events
    void Moved(MoveEventArgs* eventData) override;
    void PointerPressed(PointerEventArgs* eventData) override;
    void PointerReleased(PointerEventArgs* eventData) override;
    void PointerEntered(PointerEventArgs* eventData) override;
    void PointerExited(PointerEventArgs* eventData) override;
    void Selected(UiEventArgs* eventData) override;
    void Deselected(UiEventArgs* eventData) override;

    // ---- the three looks
    void TweenToColor(Color target, bool instant);
    void SwapSprite(Sprite* sprite);
    void FireTrigger(System::String* trigger);

    // Serialized.
    Navigation m_Navigation;
    SelectableTransition m_Transition;
    ColorBlock m_Colors;
    SpriteState m_SpriteState;
    AnimationTriggers* m_AnimationTriggers;
    // The control's own switch. Input also needs m_CanvasGroupsAllowInteraction, so true here does
    // not by itself make the control interactable.
    bool m_Interactable;
    // May be null or destroyed; tinting and sprite swaps test it before use.
    UiGraphic* m_TargetGraphic;
    // Run time.
    bool m_CanvasGroupsAllowInteraction;
    SelectionState m_CurrentSelectionState;
    GroupList* m_CanvasGroupCache;
    // These three flags are the input from which the state is computed, and ClearStateInstantly
    // resets them together.
    bool isPointerInside;
    bool isPointerDown;
    bool hasSelection;

    // Shared by all controls and created on demand, so go through AllSelectables instead of
    // reading it directly.
    static SelectableList* s_Selectables;
};
} // namespace TalvoEngine::UI
