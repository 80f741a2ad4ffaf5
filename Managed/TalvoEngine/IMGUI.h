#pragma once

// The immediate-mode GUI's managed half: the event a script's OnGUI sees, contents, styles
// and skins, the GUI state and the controls, and the entry points the engine's GUI module
// calls around every OnGUI (GUIUtility.BeginGUI, EndGUI, EndGUIFromException;
// Event.Internal_MakeMasterEventCurrent; GUITargetAttribute.GetGUITargetAttrValue). Styles,
// style states, offsets and events are handle classes over native records.

#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/Material.h"
#include "Managed/TalvoEngine/SendMouseEvents.h"
#include "Managed/TalvoEngine/TextGenerator.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Managed/TalvoEngine/Vector.h"
#include "Platform/AotRuntime/AotCollections.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
enum class EventType : int32_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    DragUpdated = 9,
    DragPerform = 10,
    Ignore = 11,
    Used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
    DragExited = 15,
    ContextClick = 16,
};
AOT_ENUM(EventType)

enum class EventModifiers : int32_t
{
    None = 0,
    Shift = 1,
    Control = 2,
    Alt = 4,
    Command = 8,
    Numeric = 16,
    CapsLock = 32,
    FunctionKey = 64,
};
AOT_ENUM(EventModifiers)

enum class FocusType : int32_t
{
    Native = 0,
    Keyboard = 1,
    Passive = 2,
};
AOT_ENUM(FocusType)

enum class ImagePosition : int32_t
{
    ImageLeft = 0,
    ImageAbove = 1,
    ImageOnly = 2,
    TextOnly = 3,
};
AOT_ENUM(ImagePosition)

enum class TextureScaleMode : int32_t
{
    Stretch = 0,
    Crop = 1,
    Fit = 2,
};
AOT_ENUM(TextureScaleMode)

enum class TextClipping : int32_t
{
    Overflow = 0,
    Clip = 1,
};
AOT_ENUM(TextClipping)

// One GUI event over its native record.
class Event final : public System::Object
{
    AOT_CLASS(Event, System::Object)
    Event() { Init(0); }
    explicit Event(int32_t displayIndex) { Init(displayIndex); }

    // Releases the native record; the base finalizer runs whatever happens.
    void Finalize() override;

    EventType get_rawType();
    // The type as the GUI lets this event be seen (disabled GUI, clipped mouse).
    EventType get_type();
    void set_type(EventType value);
    Vector2 get_mousePosition();
    EventModifiers get_modifiers();
    void set_modifiers(EventModifiers value);
    bool get_shift() { return (static_cast<int32_t>(get_modifiers()) & 1) != 0; }
    bool get_alt() { return (static_cast<int32_t>(get_modifiers()) & 4) != 0; }
    int32_t get_clickCount();
    uint16_t get_character();
    void set_character(uint16_t value);
    System::String* get_commandName();
    KeyCode get_keyCode();
    void set_keyCode(KeyCode value);
    void set_displayIndex(int32_t value);
    bool get_isKey();
    bool get_isMouse();
    void Use();

    // A key-down event from a key string: prefix characters "#" Shift, "^" Control, "&" Alt,
    // "%" Command, then a key name, one character, or a KeyCode member's name.
    static Event* KeyboardEvent(System::String* key);
    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override;
    System::String* ToString() override;

    static Event* get_current() { return s_Current; }
    static void set_current(Event* value);
    // Moves the oldest queued GUI event into outEvent; false when none waits.
    static bool PopEvent(Event* outEvent);
    // Called by the GUI module before every dispatch.
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);

    void* m_Ptr; // the native record
    static Event* s_Current;
    static Event* s_MasterEvent;

private:
    void Init(int32_t displayIndex);
    void Cleanup();
    static void Internal_SetNativeEvent(void* record);
};
static_assert(AOT_OFFSETOF(Event, m_Ptr) == 16, "a handle class keeps its native record first");

// What a control shows.
class GUIContent final : public System::Object
{
    AOT_CLASS(GUIContent, System::Object)
    GUIContent();
    explicit GUIContent(System::String* text);
    explicit GUIContent(GUIContent* src);

    System::String* get_text() { return m_Text; }
    void set_text(System::String* value) { m_Text = value; }
    Texture* get_image() { return m_Image; }
    void set_image(Texture* value) { m_Image = value; }

    // The shared empty content (made on first use).
    static GUIContent* get_none();
    static GUIContent* none;
    static GUIContent* Temp(System::String* text);
    static GUIContent* Temp(Texture* image);
    static void ClearStaticCache();

    System::String* m_Text;
    Texture* m_Image;
    System::String* m_Tooltip;

    static GUIContent* s_Text;
    static GUIContent* s_Image;
    static GUIContent* s_TextImage;
};
static_assert(AOT_OFFSETOF(GUIContent, m_Text) == 16 && AOT_OFFSETOF(GUIContent, m_Image) == 24 &&
              AOT_OFFSETOF(GUIContent, m_Tooltip) == 32);

class GUIStyle;

// One appearance of a style: its background and text colour.
class GUIStyleState final : public System::Object
{
    AOT_CLASS(GUIStyleState, System::Object)
    GUIStyleState();
    // A state that belongs to the style's native record.
    static GUIStyleState* ProduceGUIStyleStateFromDeserialization(GUIStyle* style, void* source);
    static GUIStyleState* GetGUIStyleState(GUIStyle* style, void* source);
    void Finalize() override;

    Texture2D* get_background();
    void set_background(Texture2D* value);
    void set_textColor(Color value);

    void* m_Ptr;
    GUIStyle* m_SourceStyle;
    Texture2D* m_Background;
};
static_assert(AOT_OFFSETOF(GUIStyleState, m_Ptr) == 16);

// The style drawing request the engine reads by reference.
struct Internal_DrawArguments
{
    AOT_STRUCT(Internal_DrawArguments)
    void* target;
    Rect position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};
static_assert(sizeof(Internal_DrawArguments) == 40 && offsetof(Internal_DrawArguments, isHover) == 24);

// A text control's drawing request with its selection, read by reference (84 bytes, packed
// to 4 so that no padding follows the last flag).
#pragma pack(push, 4)
struct Internal_DrawWithTextSelectionArguments
{
    AOT_STRUCT(Internal_DrawWithTextSelectionArguments)
    void* target;
    Rect position;
    int32_t firstPos;
    int32_t lastPos;
    Color cursorColor;
    Color selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};
#pragma pack(pop)
static_assert(sizeof(Internal_DrawWithTextSelectionArguments) == 84);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, position) == 8);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, firstPos) == 24);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, lastPos) == 28);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, cursorColor) == 32);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, selectionColor) == 48);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, isHover) == 64);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, isActive) == 68);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, on) == 72);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, hasKeyboardFocus) == 76);
static_assert(offsetof(Internal_DrawWithTextSelectionArguments, drawSelectionAsComposition) == 80);

// How a control looks; the native style draws and measures.
class GUIStyle final : public System::Object
{
    AOT_CLASS(GUIStyle, System::Object)
    GUIStyle();
    explicit GUIStyle(GUIStyle* other);
    void Finalize() override;

    System::String* get_name();
    void set_name(System::String* value);
    GUIStyleState* get_normal() { return State(m_Normal, 0); }
    void set_normal(GUIStyleState* value) { AssignState(0, value); }
    GUIStyleState* get_hover() { return State(m_Hover, 1); }
    void set_hover(GUIStyleState* value) { AssignState(1, value); }
    GUIStyleState* get_active() { return State(m_Active, 2); }
    void set_active(GUIStyleState* value) { AssignState(2, value); }
    GUIStyleState* get_focused() { return State(m_Focused, 3); }
    void set_focused(GUIStyleState* value) { AssignState(3, value); }
    GUIStyleState* get_onNormal() { return State(m_OnNormal, 4); }
    void set_onNormal(GUIStyleState* value) { AssignState(4, value); }
    GUIStyleState* get_onHover() { return State(m_OnHover, 5); }
    void set_onHover(GUIStyleState* value) { AssignState(5, value); }
    GUIStyleState* get_onActive() { return State(m_OnActive, 6); }
    void set_onActive(GUIStyleState* value) { AssignState(6, value); }
    GUIStyleState* get_onFocused() { return State(m_OnFocused, 7); }
    void set_onFocused(GUIStyleState* value) { AssignState(7, value); }
    RectOffset* get_border() { return Offset(m_Border, 0); }
    void set_border(RectOffset* value) { AssignOffset(0, value); }
    RectOffset* get_margin() { return Offset(m_Margin, 1); }
    void set_margin(RectOffset* value) { AssignOffset(1, value); }
    RectOffset* get_padding() { return Offset(m_Padding, 2); }
    void set_padding(RectOffset* value) { AssignOffset(2, value); }
    RectOffset* get_overflow() { return Offset(m_Overflow, 3); }
    void set_overflow(RectOffset* value) { AssignOffset(3, value); }
    ImagePosition get_imagePosition();
    void set_imagePosition(ImagePosition value);
    TextAnchor get_alignment();
    void set_alignment(TextAnchor value);
    bool get_wordWrap();
    void set_wordWrap(bool value);
    TextClipping get_clipping();
    void set_clipping(TextClipping value);
    Vector2 get_contentOffset();
    void set_contentOffset(Vector2 value);
    // Where the text is cut when a field scrolls it.
    void set_Internal_clipOffset(Vector2 value);
    float get_fixedWidth();
    void set_fixedWidth(float value);
    float get_fixedHeight();
    void set_fixedHeight(float value);
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_stretchHeight(bool value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    FontStyle get_fontStyle();
    void set_fontStyle(FontStyle value);
    bool get_richText();
    void set_richText(bool value);
    Font* get_font();
    void set_font(Font* value);
    float get_lineHeight();
    // Called by the engine once a stored style was read into this one (possibly on the
    // loading thread): the font and the eight state wrappers follow the new record.
    void InternalOnAfterDeserialize();

    void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, System::String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, GUIContent* content, int32_t controlID);
    void Draw(Rect position, GUIContent* content, int32_t controlID, bool on);
    void DrawPrefixLabel(Rect position, GUIContent* content, int32_t controlID, bool on);
    // The text with its selection (or, as a composition, underlined) and cursor, in any event.
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                               int32_t lastSelectedCharacter);
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                               int32_t lastSelectedCharacter, bool drawSelectionAsComposition);
    Vector2 CalcSize(GUIContent* content);
    Vector2 CalcSizeWithConstraints(GUIContent* content, Vector2 constraints);
    void CalcMinMaxWidth(GUIContent* content, float& minWidth, float& maxWidth);
    Vector2 GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex);
    int32_t GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition);
    int32_t GetNumCharactersThatFitWithinWidth(System::String* text, float width);
    // Only in repaint events; blinks by the current skin's cursor settings.
    void DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t character);
    bool get_isHeightDependantOnWidth();
    static float Internal_GetCursorFlashOffset();
    float CalcHeight(GUIContent* content, float width);
    System::String* ToString();

    static GUIStyle* get_none();
    static void SetDefaultFont(Font* font);

    void* m_Ptr;
    GUIStyleState* m_Normal;
    GUIStyleState* m_Hover;
    GUIStyleState* m_Active;
    GUIStyleState* m_Focused;
    GUIStyleState* m_OnNormal;
    GUIStyleState* m_OnHover;
    GUIStyleState* m_OnActive;
    GUIStyleState* m_OnFocused;
    RectOffset* m_Border;
    RectOffset* m_Padding;
    RectOffset* m_Margin;
    RectOffset* m_Overflow;
    Font* m_FontInternal;
    static GUIStyle* s_None;
    // Whether DrawWithTextSelection shows keyboard focus.
    static bool showKeyboardFocus;

private:
    // The skin's cursor colour, or transparent in the dark half of a blink.
    static Color BlinkingCursorColor();
    GUIStyleState* State(GUIStyleState*& field, int32_t index);
    void AssignState(int32_t index, GUIStyleState* value);
    RectOffset* Offset(RectOffset*& field, int32_t index);
    void AssignOffset(int32_t index, RectOffset* value);
};
static_assert(AOT_OFFSETOF(GUIStyle, m_Ptr) == 16);

// Text-editing settings of a skin.
class GUISettings final : public System::Object
{
    AOT_CLASS(GUISettings, System::Object)
    GUISettings();
    bool get_doubleClickSelectsWord() { return m_DoubleClickSelectsWord; }
    bool get_tripleClickSelectsLine() { return m_TripleClickSelectsLine; }
    Color get_cursorColor() { return m_CursorColor; }
    float get_cursorFlashSpeed();
    Color get_selectionColor() { return m_SelectionColor; }

    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    float m_CursorFlashSpeed;
    Color m_SelectionColor;
};

// The styles of the standard controls, custom styles and the editing settings.
class GUISkin final : public ScriptableObject
{
    AOT_CLASS(GUISkin, ScriptableObject)
    GUISkin();

    static constexpr int32_t kSlotCount = 20;

    void OnEnable() { Apply(); }
    Font* get_font() { return m_Font; }
    void set_font(Font* value);
    GUIStyle* get_box() { return m_box; }
    void set_box(GUIStyle* value) { SetSlot(m_box, value); }
    GUIStyle* get_button() { return m_button; }
    void set_button(GUIStyle* value) { SetSlot(m_button, value); }
    GUIStyle* get_toggle() { return m_toggle; }
    void set_toggle(GUIStyle* value) { SetSlot(m_toggle, value); }
    GUIStyle* get_label() { return m_label; }
    void set_label(GUIStyle* value) { SetSlot(m_label, value); }
    GUIStyle* get_textField() { return m_textField; }
    void set_textField(GUIStyle* value) { SetSlot(m_textField, value); }
    GUIStyle* get_textArea() { return m_textArea; }
    void set_textArea(GUIStyle* value) { SetSlot(m_textArea, value); }
    GUIStyle* get_window() { return m_window; }
    void set_window(GUIStyle* value) { SetSlot(m_window, value); }
    GUIStyle* get_horizontalSlider() { return m_horizontalSlider; }
    void set_horizontalSlider(GUIStyle* value) { SetSlot(m_horizontalSlider, value); }
    GUIStyle* get_horizontalSliderThumb() { return m_horizontalSliderThumb; }
    void set_horizontalSliderThumb(GUIStyle* value) { SetSlot(m_horizontalSliderThumb, value); }
    GUIStyle* get_verticalSlider() { return m_verticalSlider; }
    void set_verticalSlider(GUIStyle* value) { SetSlot(m_verticalSlider, value); }
    GUIStyle* get_verticalSliderThumb() { return m_verticalSliderThumb; }
    void set_verticalSliderThumb(GUIStyle* value) { SetSlot(m_verticalSliderThumb, value); }
    GUIStyle* get_horizontalScrollbar() { return m_horizontalScrollbar; }
    void set_horizontalScrollbar(GUIStyle* value) { SetSlot(m_horizontalScrollbar, value); }
    GUIStyle* get_horizontalScrollbarThumb() { return m_horizontalScrollbarThumb; }
    void set_horizontalScrollbarThumb(GUIStyle* value) { SetSlot(m_horizontalScrollbarThumb, value); }
    GUIStyle* get_horizontalScrollbarLeftButton() { return m_horizontalScrollbarLeftButton; }
    void set_horizontalScrollbarLeftButton(GUIStyle* value) { SetSlot(m_horizontalScrollbarLeftButton, value); }
    GUIStyle* get_horizontalScrollbarRightButton() { return m_horizontalScrollbarRightButton; }
    void set_horizontalScrollbarRightButton(GUIStyle* value) { SetSlot(m_horizontalScrollbarRightButton, value); }
    GUIStyle* get_verticalScrollbar() { return m_verticalScrollbar; }
    void set_verticalScrollbar(GUIStyle* value) { SetSlot(m_verticalScrollbar, value); }
    GUIStyle* get_verticalScrollbarThumb() { return m_verticalScrollbarThumb; }
    void set_verticalScrollbarThumb(GUIStyle* value) { SetSlot(m_verticalScrollbarThumb, value); }
    GUIStyle* get_verticalScrollbarUpButton() { return m_verticalScrollbarUpButton; }
    void set_verticalScrollbarUpButton(GUIStyle* value) { SetSlot(m_verticalScrollbarUpButton, value); }
    GUIStyle* get_verticalScrollbarDownButton() { return m_verticalScrollbarDownButton; }
    void set_verticalScrollbarDownButton(GUIStyle* value) { SetSlot(m_verticalScrollbarDownButton, value); }
    GUIStyle* get_scrollView() { return m_scrollView; }
    void set_scrollView(GUIStyle* value) { SetSlot(m_scrollView, value); }
    aot::Array<GUIStyle*>* get_customStyles() { return m_CustomStyles; }
    void set_customStyles(aot::Array<GUIStyle*>* value);
    GUISettings* get_settings() { return m_Settings; }

    void Apply();
    GUIStyle* FindStyle(System::String* styleName);
    GUIStyle* GetStyle(System::String* styleName);
    // Makes this the current skin and tells skinChanged.
    void MakeCurrent();
    // The styles of the lookup table (built first when missing).
    System::Collections::IEnumerator* GetEnumerator();

    static GUIStyle* get_error();

    // Called by MakeCurrent each time a skin becomes current.
    class SkinChangedCallback;
    static SkinChangedCallback* skinChanged;

    Font* m_Font;
    GUIStyle* m_box;
    GUIStyle* m_button;
    GUIStyle* m_toggle;
    GUIStyle* m_label;
    GUIStyle* m_textField;
    GUIStyle* m_textArea;
    GUIStyle* m_window;
    GUIStyle* m_horizontalSlider;
    GUIStyle* m_horizontalSliderThumb;
    GUIStyle* m_verticalSlider;
    GUIStyle* m_verticalSliderThumb;
    GUIStyle* m_horizontalScrollbar;
    GUIStyle* m_horizontalScrollbarThumb;
    GUIStyle* m_horizontalScrollbarLeftButton;
    GUIStyle* m_horizontalScrollbarRightButton;
    GUIStyle* m_verticalScrollbar;
    GUIStyle* m_verticalScrollbarThumb;
    GUIStyle* m_verticalScrollbarUpButton;
    GUIStyle* m_verticalScrollbarDownButton;
    GUIStyle* m_scrollView;
    aot::Array<GUIStyle*>* m_CustomStyles;
    GUISettings* m_Settings;
    aot::Array<System::String*>* m_StyleKeys; // lower-cased names, beside m_StyleValues
    aot::Array<GUIStyle*>* m_StyleValues;

    static GUISkin* current;
    static GUIStyle* ms_Error;

private:
    void SetSlot(GUIStyle*& slot, GUIStyle* value);
    void BuildStyleCache();
};

class GUISkin::SkinChangedCallback final : public aot::DelegateOf<void()>
{
    AOT_CLASS(SkinChangedCallback, aot::DelegateOf<void()>)
    SkinChangedCallback() {}
};

// Walks the styles of a skin's lookup table.
class GUISkinStyleEnumerator final : public System::Object, public System::Collections::IEnumerator
{
    AOT_CLASS(GUISkinStyleEnumerator, System::Object)
    explicit GUISkinStyleEnumerator(aot::Array<GUIStyle*>* styles_) : styles(styles_), index(-1) {}

    System::Object* get_Current() override;
    bool MoveNext() override;
    void Reset() override { index = -1; }

    aot::Array<GUIStyle*>* styles;
    int32_t index;
};

// Marks an OnGUI with the displays it draws on (a bit per display).
class GUITargetAttribute final : public System::Attribute
{
    AOT_CLASS(GUITargetAttribute, System::Attribute)
    GUITargetAttribute() { displayMask = -1; }
    explicit GUITargetAttribute(int32_t displayIndex) { displayMask = 1 << displayIndex; }
    static int32_t GetGUITargetAttrValue(System::Type* klass, System::String* methodName);

    int32_t displayMask;
};

// Thrown to leave the current GUI pass quietly.
class ExitGUIException final : public System::Exception
{
    AOT_CLASS(ExitGUIException, System::Exception)
    ExitGUIException() {}
};

// The GUI state shared by every control: control IDs, hot and keyboard control, the copy
// buffer, the default skin, and the frame entry points the GUI module calls.
class GUIUtility final : public System::Object
{
    AOT_CLASS(GUIUtility, System::Object)
    static int32_t GetControlID(FocusType focus) { return GetControlID(0, focus); }
    static int32_t GetControlID(int32_t hint, FocusType focus);
    static int32_t get_hotControl();
    static void set_hotControl(int32_t value);
    static int32_t get_keyboardControl();
    static void set_keyboardControl(int32_t value);
    static System::String* get_systemCopyBuffer();
    static void set_systemCopyBuffer(System::String* value);
    static void set_textFieldInput(bool value);
    static float get_pixelsPerPoint();
    static void ExitGUI();
    // The state object of a control (a text field's editor): the one stored under the ID
    // when it is exactly of that type, else a new one made with the type's parameterless
    // constructor and stored in its place.
    static System::Object* GetStateObject(System::Type* type, int32_t controlID);

    static GUISkin* GetDefaultSkin();
    static int32_t Internal_GetGUIDepth();
    static void Internal_ExitGUI();
    static void CheckOnGUI();

    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    static void EndGUI(int32_t layoutType);
    static bool EndGUIFromException(System::Exception* exception);

    static int32_t s_SkinMode;
    static int32_t s_OriginalID;
    static GUISkin* s_BuiltSkin; // the skin made here when the player data holds none
    static System::Collections::Generic::Dictionary<int32_t, System::Object*>* s_StateObjects;
};

// The controls drawn at explicit rectangles and the GUI-wide state.
class TouchScreenKeyboard;

class GUI final : public System::Object
{
    AOT_CLASS(GUI, System::Object)
    class WindowFunction;

    static GUISkin* get_skin();
    static void set_skin(GUISkin* value);
    static Color get_color();
    static void set_color(Color value);
    static void set_contentColor(Color value);
    static void set_enabled(bool value);
    static void set_changed(bool value);
    static Material* get_blendMaterial();
    static Material* get_blitMaterial();

    static void Label(Rect position, System::String* text);
    static void Label(Rect position, System::String* text, GUIStyle* style);
    static void Label(Rect position, GUIContent* content, GUIStyle* style);
    static void Box(Rect position, System::String* text);
    static void Box(Rect position, System::String* text, GUIStyle* style);
    static void Box(Rect position, GUIContent* content, GUIStyle* style);
    static bool Button(Rect position, System::String* text);
    static bool Button(Rect position, System::String* text, GUIStyle* style);
    static bool Button(Rect position, GUIContent* content, GUIStyle* style);
    static void DrawTexture(Rect position, Texture* image);
    static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode);
    static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend);
    static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect);
    // The destination and source rectangles of a texture drawn by the mode; false for a
    // mode that draws nothing.
    static bool CalculateScaledTextureRects(Rect position, TextureScaleMode scaleMode, float imageAspect, Rect& screenRect,
                                            Rect& sourceRect);

    // A movable window whose contents the function draws; its rectangle as the engine keeps it.
    static Rect Window(int32_t id, Rect clientRect, WindowFunction* function, System::String* text);
    static Rect Window(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style);
    static Rect DoWindow(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style,
                         GUISkin* skin, bool forceRectOnLayout);
    // The engine runs every window's function through this, with the window's skin.
    static void CallWindowDelegate(WindowFunction* function, int32_t id, GUISkin* skin, int32_t forceRect, float width,
                                   float height, GUIStyle* style);

    static System::String* TextField(Rect position, System::String* text);
    // The edited text is left in the content.
    static void TextFieldCore(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                              GUIStyle* style, System::String* secureText, uint16_t maskChar);
    static void TextFieldCore(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                              GUIStyle* style)
    {
        TextFieldCore(position, id, content, multiline, maxLength, style, nullptr, 0);
    }
    static System::String* MaskedText(System::String* text, uint16_t maskChar);

    static GUISkin* s_Skin;
    static int32_t s_BoxHash;
    static bool s_HashesMade;
    static int32_t s_TouchFieldId;

private:
    static void DoSetSkin(GUISkin* newSkin);
    static int32_t BoxHash();
    static void HandleTextFieldPointer(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                                       GUIStyle* style);
    static void HandleTextFieldTouch(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                                     GUIStyle* style, System::String* secureText, uint16_t maskChar);
};

class GUI::WindowFunction final : public aot::DelegateOf<void(int32_t)>
{
    AOT_CLASS(WindowFunction, aot::DelegateOf<void(int32_t)>)
    WindowFunction() {}
};
// The legacy screen GUI's text and texture elements, as scripts reach them.
class GUIText final : public GUIElement
{
    AOT_CLASS(GUIText, GUIElement)
    GUIText() {}
    Material* get_material();
};

class GUITexture final : public GUIElement
{
    AOT_CLASS(GUITexture, GUIElement)
    GUITexture() {}
    Color get_color();
    void set_color(Color value);
    void set_texture(Texture* value);
};
} // namespace TalvoEngine
