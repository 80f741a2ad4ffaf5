/*
 * Implements the immediate-mode GUI on top of engine calls: events, styles, skins, controls and
 * the calls that open and close a GUI pass. BeginGUI stores the skin mode and instance id, resets
 * the skin and selects the layout record; controls then look at the current event and react to its
 * type; EndGUI computes the layout on Layout events and leaves the GUI. The parts share static
 * state: the current event, the current skin, the reusable GUIContent objects and the state
 * objects kept per control id. Because the content objects are reused, a control has to finish
 * with one before the next text or image is wrapped.
 */
#include "Managed/TalvoEngine/IMGUI.h"

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Graphics.h"
#include "Managed/TalvoEngine/IMGUILayout.h"
#include "Managed/TalvoEngine/IMGUITextEditor.h"
#include "Managed/TalvoEngine/InternalCalls.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Platform/AotRuntime/AotRuntime.h"

#include <cmath>
#include <cstring>
#include <string>

namespace TalvoEngine
{
namespace
{
template <typename T>
T* Checked(T* p)
{
    return aot::Checked(p);
}

// ASCII letters lower-cased: skin lookups ignore case.
System::String* LowerKey(System::String* name)
{
    // A null name stays null, and SameKey matches null with nothing, so looking up a null style
    // name simply finds no style.
    if (name == nullptr)
        return nullptr;
    const int32_t n = name->Length();
    // The new string is edited in place, which leaves the caller's string with its own spelling.
    System::String* key = System::String::NewUTF16(name->Chars(), n);
    char16_t* chars = key->Chars();
    for (int32_t i = 0; i < n; ++i)
    {
        // Only A to Z move, by 32: 'B' (66) becomes 'b' (98). Letters outside ASCII keep their
        // case, so names that differ in the case of such a letter stay different keys.
        if (chars[i] >= u'A' && chars[i] <= u'Z')
            chars[i] = static_cast<char16_t>(chars[i] + (u'a' - u'A'));
    }
    return key;
}

// Two nulls do not count as the same key. Custom styles without a name therefore each take an
// entry of their own in the style table, and no lookup reaches them.
bool SameKey(System::String* a, System::String* b)
{
    return a != nullptr && b != nullptr && a->EqualsString(b);
}
} // namespace

// ---- Event --------------------------------------------------------------------------------------

Event* Event::s_Current = nullptr;
// The reusable event that set_current falls back to when it is given null. It is made on the first
// call of Internal_MakeMasterEventCurrent.
Event* Event::s_MasterEvent = nullptr;

// Not only a construction step: Internal_MakeMasterEventCurrent calls it again on an existing
// event whose native record is gone.
void Event::Init(int32_t displayIndex)
{
    AOT_ICALL(void (*)(Event*, int32_t), "TalvoEngine.Event::Init(System.Int32)")(this, displayIndex);
}

void Event::Cleanup()
{
    AOT_ICALL(void (*)(Event*), "TalvoEngine.Event::Cleanup()")(this);
}

void Event::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { Cleanup(); });
}

EventType Event::get_rawType()
{
    return static_cast<EventType>(AOT_ICALL(int32_t (*)(Event*), "TalvoEngine.Event::get_rawType()")(this));
}

EventType Event::get_type()
{
    return static_cast<EventType>(AOT_ICALL(int32_t (*)(Event*), "TalvoEngine.Event::get_type()")(this));
}

void Event::set_type(EventType value)
{
    AOT_ICALL(void (*)(Event*, int32_t), "TalvoEngine.Event::set_type(TalvoEngine.EventType)")(
        this, static_cast<int32_t>(value));
}

Vector2 Event::get_mousePosition()
{
    Vector2 value;
    AOT_ICALL(void (*)(Event*, Vector2*), "TalvoEngine.Event::Internal_GetMousePosition(TalvoEngine.Vector2&)")(this,
                                                                                                             &value);
    return value;
}

EventModifiers Event::get_modifiers()
{
    return static_cast<EventModifiers>(AOT_ICALL(int32_t (*)(Event*), "TalvoEngine.Event::get_modifiers()")(this));
}

void Event::set_modifiers(EventModifiers value)
{
    AOT_ICALL(void (*)(Event*, int32_t), "TalvoEngine.Event::set_modifiers(TalvoEngine.EventModifiers)")(
        this, static_cast<int32_t>(value));
}

int32_t Event::get_clickCount()
{
    return AOT_ICALL(int32_t (*)(Event*), "TalvoEngine.Event::get_clickCount()")(this);
}

uint16_t Event::get_character()
{
    return AOT_ICALL(uint16_t (*)(Event*), "TalvoEngine.Event::get_character()")(this);
}

void Event::set_character(uint16_t value)
{
    AOT_ICALL(void (*)(Event*, uint16_t), "TalvoEngine.Event::set_character(System.Char)")(this, value);
}

System::String* Event::get_commandName()
{
    return AOT_ICALL(System::String* (*)(Event*), "TalvoEngine.Event::get_commandName()")(this);
}

KeyCode Event::get_keyCode()
{
    return static_cast<KeyCode>(AOT_ICALL(int32_t (*)(Event*), "TalvoEngine.Event::get_keyCode()")(this));
}

void Event::set_keyCode(KeyCode value)
{
    AOT_ICALL(void (*)(Event*, int32_t), "TalvoEngine.Event::set_keyCode(TalvoEngine.KeyCode)")(
        this, static_cast<int32_t>(value));
}

void Event::set_displayIndex(int32_t value)
{
    AOT_ICALL(void (*)(Event*, int32_t), "TalvoEngine.Event::set_displayIndex(System.Int32)")(this, value);
}

// Asks the engine for the type once and compares the copy, so both tests see the same value.
bool Event::get_isKey()
{
    const EventType type = get_type();
    return type == EventType::KeyDown || type == EventType::KeyUp;
}

bool Event::get_isMouse()
{
    // The mouse types are numbered 0 to 3 (MouseDown, MouseUp, MouseMove, MouseDrag), so one
    // comparison covers them. ScrollWheel (6) and ContextClick (16) do not count as mouse events
    // here. Renumbering EventType would break this test.
    return static_cast<int32_t>(get_type()) < 4;
}

void Event::Use()
{
    AOT_ICALL(void (*)(Event*), "TalvoEngine.Event::Use()")(this);
}

// Null means "back to the master event". s_Current ends up null only when there is no master event
// yet, and in that case the native side is not told anything.
void Event::set_current(Event* value)
{
    s_Current = value != nullptr ? value : s_MasterEvent;
    // The engine keeps its own idea of the current event, so the native record is switched
    // together with the managed reference.
    if (s_Current != nullptr)
        Internal_SetNativeEvent(s_Current->m_Ptr);
}

bool Event::PopEvent(Event* outEvent)
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool (*)(Event*), "TalvoEngine.Event::PopEvent(TalvoEngine.Event)")(outEvent));
}

void Event::Internal_SetNativeEvent(void* record)
{
    AOT_ICALL(void (*)(void*), "TalvoEngine.Event::Internal_SetNativeEvent(System.IntPtr)")(record);
}

// Makes the shared event on the first call and reuses it afterwards. By the time its record is
// handed to the engine, one of the two branches has made sure that Init has run for it.
void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    if (s_MasterEvent == nullptr)
        s_MasterEvent = aot::New<Event>(displayIndex);
    else if (s_MasterEvent->m_Ptr == nullptr)
        s_MasterEvent->Init(displayIndex); // the GUI module let go of its record when it stopped
    // A reused event still carries the display of the previous call, so the index is written again
    // even right after creation.
    s_MasterEvent->set_displayIndex(displayIndex);
    s_Current = s_MasterEvent;
    Internal_SetNativeEvent(s_MasterEvent->m_Ptr);
}

namespace
{
// How a key name sets the event.
enum KeyNameKind
{
    kCharacterAndKey, // character and key code, modifiers untouched
    kFunctionKey,     // key code and the FunctionKey bit
    kKeyOnly,         // key code alone
    kPrintableKey,    // character and key code, FunctionKey bit cleared
};

// One row of the key table. The character matters only for kCharacterAndKey and kPrintableKey; the
// other two kinds ignore it and carry 0.
struct KeyName
{
    // Must be written in lower case, because KeyboardEvent lowers the wanted name before comparing
    // and SameName compares exactly.
    const char* name;
    uint16_t character;
    int32_t keyCode;
    KeyNameKind kind;
};

// The names a key string may use, in table order.
const KeyName kKeyNames[] = {
    {"[0]", '0', 256, kCharacterAndKey}, {"[1]", '1', 257, kCharacterAndKey}, {"[2]", '2', 258, kCharacterAndKey},
    {"[3]", '3', 259, kCharacterAndKey}, {"[4]", '4', 260, kCharacterAndKey}, {"[5]", '5', 261, kCharacterAndKey},
    {"[6]", '6', 262, kCharacterAndKey}, {"[7]", '7', 263, kCharacterAndKey}, {"[8]", '8', 264, kCharacterAndKey},
    {"[9]", '9', 265, kCharacterAndKey}, {"[.]", '.', 266, kCharacterAndKey}, {"[/]", '/', 267, kCharacterAndKey},
    {"[-]", '-', 269, kCharacterAndKey}, {"[+]", '+', 270, kCharacterAndKey}, {"[=]", '=', 272, kCharacterAndKey},
    {"[equals]", '=', 272, kCharacterAndKey}, {"[enter]", 10, 271, kCharacterAndKey},
    {"up", 0, 273, kFunctionKey}, {"down", 0, 274, kFunctionKey}, {"left", 0, 276, kFunctionKey},
    {"right", 0, 275, kFunctionKey}, {"insert", 0, 277, kFunctionKey}, {"home", 0, 278, kFunctionKey},
    {"end", 0, 279, kFunctionKey}, {"pgdown", 0, 281, kFunctionKey}, {"page up", 0, 280, kFunctionKey},
    {"pgup", 0, 280, kFunctionKey}, {"page down", 0, 281, kFunctionKey}, {"backspace", 0, 8, kFunctionKey},
    {"delete", 0, 127, kFunctionKey}, {"tab", 0, 9, kKeyOnly}, {"f1", 0, 282, kFunctionKey},
    {"f2", 0, 283, kFunctionKey}, {"f3", 0, 284, kFunctionKey}, {"f4", 0, 285, kFunctionKey},
    {"f5", 0, 286, kFunctionKey}, {"f6", 0, 287, kFunctionKey}, {"f7", 0, 288, kFunctionKey},
    {"f8", 0, 289, kFunctionKey}, {"f9", 0, 290, kFunctionKey}, {"f10", 0, 291, kFunctionKey},
    {"f11", 0, 292, kFunctionKey}, {"f12", 0, 293, kFunctionKey}, {"f13", 0, 294, kFunctionKey},
    {"f14", 0, 295, kFunctionKey}, {"f15", 0, 296, kFunctionKey}, {"escape", 0, 27, kKeyOnly},
    {"return", 10, 13, kPrintableKey}, {"space", ' ', 32, kPrintableKey},
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 49, "the key-name table has 49 entries");

// The same values as the EventModifiers members registered further down, kept as plain integers so
// that they combine with | and ~ without casts.
constexpr int32_t kShift = 1;
constexpr int32_t kControl = 2;
constexpr int32_t kAlt = 4;
constexpr int32_t kCommand = 8;
constexpr int32_t kCapsLock = 32;
constexpr int32_t kFunctionKeyBit = 64;

// Whole-name comparison of a UTF-16 string with a zero-terminated ASCII name.
bool SameName(const std::u16string& lower, const char* name)
{
    size_t i = 0;
    for (; name[i] != 0; ++i)
    {
        // The length is tested before the character is read: "f" compared with "f1" stops at index
        // 1 and does not read past its end.
        if (i >= lower.size() || lower[i] != static_cast<char16_t>(name[i]))
            return false;
    }
    // Rejects a wanted name that merely starts with the table name: for "f12" against "f1" the
    // loop ends with i = 2 while the size is 3.
    return i == lower.size();
}

// The KeyCode member named so, ignoring case; false when none is.
bool ParseKeyCode(const std::u16string& lower, int32_t& value)
{
    // The names come from the enum's metadata, so any registered KeyCode member is accepted
    // without a row in the key table.
    const aot::Class* klass = aot::ClassOf<KeyCode>();
    for (const aot::Field* field : klass->fields)
    {
        // Enum members are literal fields with a stored value; other fields have nothing to
        // compare or to read.
        if ((field->flags & aot::kFieldLiteral) == 0 || field->staticAddress == nullptr)
            continue;
        const std::string& name = field->name;
        // Equal lengths are what make lower[i] valid for every i in the loop below.
        if (name.size() != lower.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
        {
            char c = name[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = static_cast<char16_t>(c) == lower[i];
        }
        if (same)
        {
            // Four raw bytes are copied, which relies on the enum being stored as a 32-bit
            // integer. The output is written only on a match.
            std::memcpy(&value, field->staticAddress, sizeof(value));
            return true;
        }
    }
    return false;
}

// This and IsMouseType repeat get_isKey and get_isMouse for a type that was already fetched, which
// spares the engine call inside those getters.
bool IsKeyType(EventType type)
{
    return type == EventType::KeyDown || type == EventType::KeyUp;
}

bool IsMouseType(EventType type)
{
    return static_cast<int32_t>(type) < 4;
}
} // namespace

// Builds a KeyDown event from a text such as "^c" or "#f1". Leading signs become modifiers; the
// remainder is tried as a table name, then as a single character, then as a KeyCode member. For
// "#f1" the sign gives 1, the table row adds the FunctionKey bit (1 | 64 = 65) and the key code
// becomes 282.
Event* Event::KeyboardEvent(System::String* key)
{
    Event* result = aot::New<Event>(0);
    result->set_type(EventType::KeyDown);
    // A null or empty text is not an error: the result is a KeyDown event with nothing further
    // set.
    if (key == nullptr || key->Length() == 0)
        return result;
    const char16_t* chars = key->Chars();
    const int32_t length = key->Length();
    int32_t modifiers = static_cast<int32_t>(result->get_modifiers());
    int32_t i = 0;
    // Signs may come in any order, and repeating one has no further effect since bits are or-ed
    // in. The first other character ends the prefix, so "#^c" yields 1 | 2 = 3 and leaves "c".
    for (; i < length; ++i)
    {
        const char16_t c = chars[i];
        if (c == u'#')
            modifiers |= kShift;
        else if (c == u'^')
            modifiers |= kControl;
        else if (c == u'%')
            modifiers |= kCommand;
        else if (c == u'&')
            modifiers |= kAlt;
        else
            break;
    }
    // Written already here because the single-character and KeyCode paths below return without
    // touching the modifiers again.
    result->set_modifiers(static_cast<EventModifiers>(modifiers));
    std::u16string rest(chars + i, chars + length);
    // Case carries no meaning in the key text: "A" is read as "a" and does not add Shift.
    for (char16_t& c : rest)
    {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    // The table goes before the KeyCode names, so a name found in both gets the character and
    // FunctionKey handling of its row.
    for (const KeyName& entry : kKeyNames)
    {
        if (!SameName(rest, entry.name))
            continue;
        switch (entry.kind)
        {
            case kCharacterAndKey: result->set_character(entry.character); break;
            // Only the local copy changes in this switch; the set_modifiers call after it stores
            // the result in the event.
            case kFunctionKey: modifiers |= kFunctionKeyBit; break;
            case kKeyOnly: break;
            case kPrintableKey:
                result->set_character(entry.character);
                modifiers &= ~kFunctionKeyBit;
                break;
        }
        // A second write is needed because the row may have set or cleared the FunctionKey bit
        // since the first one.
        result->set_modifiers(static_cast<EventModifiers>(modifiers));
        result->set_keyCode(static_cast<KeyCode>(entry.keyCode));
        return result;
    }
    // One character serves as both character and key code: "a" gives 97 for each.
    if (rest.size() == 1)
    {
        result->set_character(static_cast<uint16_t>(rest[0]));
        result->set_keyCode(static_cast<KeyCode>(rest[0]));
        // With a modifier held the key types no text, so the character is cleared: "^c" ends with
        // key code 99 and character 0.
        if (modifiers != 0)
            result->set_character(0);
        return result;
    }
    int32_t code = 0;
    if (ParseKeyCode(rest, code))
    {
        result->set_keyCode(static_cast<KeyCode>(code));
        return result;
    }
    // The message shows the lowered remainder without its modifier signs. A text made of signs
    // alone, such as "#", also ends here, with an empty remainder.
    Debug::LogError(System::String::Format(AOT_STRING("Unable to find key name that matches '{0}'"),
                                           System::String::NewUTF16(rest.data(), static_cast<int32_t>(rest.size()))));
    // Callers still receive a KeyDown event, not null, and can tell the failure by KeyCode::None.
    result->set_keyCode(KeyCode::None);
    return result;
}

// Compares cheap things first: reference, class, event type, modifiers, and then the key code or
// the mouse position depending on the type.
bool Event::Equals(System::Object* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    Event* event = aot::As<Event*>(other);
    if (event == nullptr)
        return false;
    const EventType type = get_type();
    if (type != event->get_type())
        return false;
    // Caps lock is masked out on both sides, so Shift with caps lock (33) equals Shift alone (1).
    if ((static_cast<int32_t>(get_modifiers()) & ~kCapsLock) != (static_cast<int32_t>(event->get_modifiers()) & ~kCapsLock))
        return false;
    if (IsKeyType(type))
        return get_keyCode() == event->get_keyCode();
    if (IsMouseType(type))
        return Vector2::op_Equality(get_mousePosition(), event->get_mousePosition());
    // Events that are neither key nor mouse, such as Repaint or Layout, equal only the very same
    // object, which was handled at the top.
    return false;
}

int32_t Event::GetHashCode()
{
    int32_t hash = 1;
    const EventType type = get_type();
    if (IsKeyType(type))
        hash = static_cast<int32_t>(get_keyCode());
    if (IsMouseType(type))
    {
        Vector2 position = get_mousePosition();
        hash = position.GetHashCode();
    }
    return hash * 37 | static_cast<int32_t>(get_modifiers());
}

// The wording depends on the kind of event. The type and modifiers are boxed with their enum
// classes first, since the format call takes objects and should see enum values rather than bare
// integers.
System::String* Event::ToString()
{
    const EventType type = get_type();
    System::Object* boxedType = aot::Box(aot::ClassOf<EventType>(), &type);
    const EventModifiers modifiers = get_modifiers();
    System::Object* boxedModifiers = aot::Box(aot::ClassOf<EventModifiers>(), &modifiers);
    if (IsKeyType(type))
    {
        const KeyCode key = get_keyCode();
        System::Object* boxedKey = aot::Box(aot::ClassOf<KeyCode>(), &key);
        const uint16_t character = get_character();
        // Without a character the text leaves that part out instead of printing a zero code.
        if (character == 0)
            return System::String::Format(AOT_STRING("Event:{0}   Modifiers:{1}   KeyCode:{2}"), boxedType,
                                          boxedModifiers, boxedKey);
        // The character is shown as its number: 'a' prints as \97.
        const int32_t code = character;
        // Four values are passed as an array, where the shorter texts pass theirs as separate
        // arguments.
        aot::Array<System::Object*>* arguments = aot::Array<System::Object*>::New(4);
        (*arguments)[0] = boxedType;
        (*arguments)[1] = aot::Box(aot::ClassOf<int32_t>(), &code);
        (*arguments)[2] = boxedModifiers;
        (*arguments)[3] = boxedKey;
        return System::String::Format(AOT_STRING("Event:{0}   Character:\\{1}   Modifiers:{2}   KeyCode:{3}"),
                                      arguments);
    }
    if (IsMouseType(type))
        return System::String::Format(AOT_STRING("Event: {0}   Position: {1} Modifiers: {2}"), boxedType,
                                      get_mousePosition().ToString(), boxedModifiers);
    // Command events are told apart by their name, so it is printed in quotes after the type.
    if (type == EventType::ValidateCommand || type == EventType::ExecuteCommand)
        return System::String::Format(AOT_STRING("Event: {0}  \"{1}\""), boxedType, get_commandName());
    return System::String::Format(AOT_STRING("{0}"), boxedType);
}

// ---- GUIContent ---------------------------------------------------------------------------------

GUIContent* GUIContent::none = nullptr;
// The reusable objects behind Temp, one per overload, so that drawing plain text or an image does
// not allocate a new content object each time.
GUIContent* GUIContent::s_Text = nullptr;
GUIContent* GUIContent::s_Image = nullptr;
GUIContent* GUIContent::s_TextImage = nullptr;

GUIContent::GUIContent()
{
    m_Text = AOT_STRING("");
    m_Image = nullptr;
    m_Tooltip = AOT_STRING("");
}

// The default constructor runs first and supplies the empty tooltip and missing image. A null text
// replaces the empty one it set.
GUIContent::GUIContent(System::String* text) : GUIContent()
{
    m_Text = text;
}

// Copies references only: both contents then share the same strings and texture, but changing a
// field of one does not touch the other.
GUIContent::GUIContent(GUIContent* src)
{
    m_Text = Checked(src)->m_Text;
    m_Image = src->m_Image;
    m_Tooltip = src->m_Tooltip;
}

// One shared object, made on first use. Draw without content passes it on, so writing to it would
// show up in those calls.
GUIContent* GUIContent::get_none()
{
    if (none == nullptr)
        none = aot::New<GUIContent>(AOT_STRING(""));
    return none;
}

// Returns the shared s_Text object, whose text lasts until the next Temp call with a string. Code
// that needs the content for longer has to copy it.
GUIContent* GUIContent::Temp(System::String* text)
{
    if (s_Text == nullptr)
        s_Text = aot::New<GUIContent>();
    s_Text->m_Text = text;
    // Clears the tooltip that an earlier user of the shared object may have left behind.
    s_Text->m_Tooltip = AOT_STRING("");
    return s_Text;
}

GUIContent* GUIContent::Temp(Texture* image)
{
    if (s_Image == nullptr)
        s_Image = aot::New<GUIContent>();
    s_Image->m_Image = image;
    s_Image->m_Tooltip = AOT_STRING("");
    return s_Image;
}

// EndGUI calls this so that the reusable objects stop referring to the last pass's strings and
// textures. The objects themselves stay and are filled again by the next Temp call.
void GUIContent::ClearStaticCache()
{
    if (s_Text != nullptr)
    {
        s_Text->m_Text = nullptr;
        s_Text->m_Tooltip = AOT_STRING("");
    }
    if (s_Image != nullptr)
    {
        s_Image->m_Image = nullptr;
        s_Image->m_Tooltip = AOT_STRING("");
    }
    if (s_TextImage != nullptr)
    {
        s_TextImage->m_Text = nullptr;
        s_TextImage->m_Image = nullptr;
    }
}

// ---- GUIStyleState -----------------------------------------------------------------

GUIStyleState::GUIStyleState()
{
    // A state created this way leaves m_SourceStyle unset, which is how Finalize knows that the
    // native record is the state's own to release.
    AOT_ICALL(void (*)(GUIStyleState*), "TalvoEngine.GUIStyleState::Init()")(this);
}

// Wraps a record that lies inside a style. ObjectNew allocates without running the constructor;
// otherwise Init would first create a separate record, only for m_Ptr to be overwritten.
GUIStyleState* GUIStyleState::GetGUIStyleState(GUIStyle* style, void* source)
{
    GUIStyleState* state = static_cast<GUIStyleState*>(aot::ObjectNew(aot::ClassOf<GUIStyleState>()));
    state->m_Ptr = source;
    // Marks the record as borrowed: with a source style set, Finalize leaves the native side
    // alone. It also keeps the style reachable through the state.
    state->m_SourceStyle = style;
    // The engine call receives nothing but the state, so m_Ptr has to be in place before the
    // background is asked for.
    state->m_Background = aot::As<Texture2D*>(AOT_ICALL(System::Object * (*)(GUIStyleState*),
                                                       "TalvoEngine.GUIStyleState::GetBackgroundInternal()")(state));
    return state;
}

// The counterpart of GetGUIStyleState for InternalOnAfterDeserialize. Steps and ownership are the
// same, but the background comes from the engine call made for deserialization, since this may run
// on the loading thread.
GUIStyleState* GUIStyleState::ProduceGUIStyleStateFromDeserialization(GUIStyle* style, void* source)
{
    GUIStyleState* state = static_cast<GUIStyleState*>(aot::ObjectNew(aot::ClassOf<GUIStyleState>()));
    state->m_Ptr = source;
    state->m_SourceStyle = style;
    state->m_Background = aot::As<Texture2D*>(
        AOT_ICALL(System::Object * (*)(GUIStyleState*),
                  "TalvoEngine.GUIStyleState::GetBackgroundInternalFromDeserialization()")(state));
    return state;
}

void GUIStyleState::Finalize()
{
    // A state of a style belongs to the style's native record.
    if (m_SourceStyle != nullptr)
    {
        System::Object::Finalize();
        return;
    }
    // Reached only by a state that owns its record.
    ReleaseBeforeBaseFinalizer(this, [this]
                               { AOT_ICALL(void (*)(GUIStyleState*), "TalvoEngine.GUIStyleState::Cleanup()")(this); });
}

Texture2D* GUIStyleState::get_background()
{
    return m_Background;
}

void GUIStyleState::set_background(Texture2D* value)
{
    AOT_ICALL(void (*)(GUIStyleState*, Texture2D*), "TalvoEngine.GUIStyleState::SetBackgroundInternal(TalvoEngine.Texture2D)")(
        this, value);
    // get_background answers from this field without asking the engine, so both sides must be
    // written together.
    m_Background = value;
}

void GUIStyleState::set_textColor(Color value)
{
    AOT_ICALL(void (*)(GUIStyleState*, Color*), "TalvoEngine.GUIStyleState::INTERNAL_set_textColor(TalvoEngine.Color&)")(
        this, &value);
}

// ---- GUIStyle -----------------------------------------------------------------------------------

GUIStyle* GUIStyle::s_None = nullptr;
// When this is false, DrawWithTextSelection reports no keyboard focus even for the control that
// has it.
bool GUIStyle::showKeyboardFocus = true;

GUIStyle::GUIStyle()
{
    AOT_ICALL(void (*)(GUIStyle*), "TalvoEngine.GUIStyle::Init()")(this);
}

// Only the native record is copied. The state and offset wrappers of the other style are not taken
// over; State and Offset make new ones over this style's record when they are first needed.
GUIStyle::GUIStyle(GUIStyle* other)
{
    AOT_ICALL(void (*)(GUIStyle*, GUIStyle*), "TalvoEngine.GUIStyle::InitCopy(TalvoEngine.GUIStyle)")(this, other);
}

void GUIStyle::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { AOT_ICALL(void (*)(GUIStyle*), "TalvoEngine.GUIStyle::Cleanup()")(this); });
}

// Fetches a state wrapper on first use and caches it in the member passed by reference, so
// repeated calls return the same object. The index must belong to that member: 0 is m_Normal and 7
// is m_OnFocused, in the order listed in InternalOnAfterDeserialize.
GUIStyleState* GUIStyle::State(GUIStyleState*& field, int32_t index)
{
    if (field == nullptr)
    {
        void* native = AOT_ICALL(void* (*)(GUIStyle*, int32_t), "TalvoEngine.GUIStyle::GetStyleStatePtr(System.Int32)")(
            this, index);
        field = GUIStyleState::GetGUIStyleState(this, native);
    }
    return field;
}

// The engine is given the native pointer of the other state, not the managed object.
void GUIStyle::AssignState(int32_t index, GUIStyleState* value)
{
    AOT_ICALL(void (*)(GUIStyle*, int32_t, void*), "TalvoEngine.GUIStyle::AssignStyleState(System.Int32,System.IntPtr)")(
        this, index, Checked(value)->m_Ptr);
}

// Works like State for the border, padding, margin and overflow wrappers: made once, then returned
// from the cached member.
RectOffset* GUIStyle::Offset(RectOffset*& field, int32_t index)
{
    if (field == nullptr)
    {
        void* native = AOT_ICALL(void* (*)(GUIStyle*, int32_t), "TalvoEngine.GUIStyle::GetRectOffsetPtr(System.Int32)")(
            this, index);
        // The style's own record: the wrapper reads and writes it in place.
        RectOffset* offset = static_cast<RectOffset*>(aot::ObjectNew(aot::ClassOf<RectOffset>()));
        // Set by hand because the object was allocated without its constructor; the wrapper then
        // points into the style instead of at a record of its own.
        offset->m_Ptr = native;
        field = offset;
    }
    return field;
}

void GUIStyle::AssignOffset(int32_t index, RectOffset* value)
{
    AOT_ICALL(void (*)(GUIStyle*, int32_t, void*), "TalvoEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)")(
        this, index, Checked(value)->m_Ptr);
}

System::String* GUIStyle::get_name()
{
    return AOT_ICALL(System::String* (*)(GUIStyle*), "TalvoEngine.GUIStyle::get_name()")(this);
}

void GUIStyle::set_name(System::String* value)
{
    AOT_ICALL(void (*)(GUIStyle*, System::String*), "TalvoEngine.GUIStyle::set_name(System.String)")(this, value);
}

// Generates a getter and setter pair that carries the value across as a 32-bit integer. The
// property name is pasted into the engine signature and the last argument supplies the parameter
// type: imagePosition becomes get_imagePosition() and
// set_imagePosition(TalvoEngine.ImagePosition). A misspelt name compiles, since it is only part of
// a string.
#define TALVO_GUISTYLE_ENUM(Type, name, getter, setter, managed)                                                      \
    Type GUIStyle::getter()                                                                                           \
    {                                                                                                                 \
        return static_cast<Type>(AOT_ICALL(int32_t (*)(GUIStyle*), "TalvoEngine.GUIStyle::get_" #name "()")(this));   \
    }                                                                                                                 \
    void GUIStyle::setter(Type value)                                                                                 \
    {                                                                                                                 \
        AOT_ICALL(void (*)(GUIStyle*, int32_t), "TalvoEngine.GUIStyle::set_" #name "(" managed ")")(                  \
            this, static_cast<int32_t>(value));                                                                       \
    }
// Same pattern for flags; icall::Bool is the type at the boundary, so values are converted in both
// directions.
#define TALVO_GUISTYLE_BOOL(name, getter, setter)                                                                     \
    bool GUIStyle::getter()                                                                                           \
    {                                                                                                                 \
        return icall::FromNative(AOT_ICALL(icall::Bool (*)(GUIStyle*), "TalvoEngine.GUIStyle::get_" #name "()")(this)); \
    }                                                                                                                 \
    void GUIStyle::setter(bool value)                                                                                 \
    {                                                                                                                 \
        AOT_ICALL(void (*)(GUIStyle*, icall::Bool), "TalvoEngine.GUIStyle::set_" #name "(System.Boolean)")(           \
            this, icall::ToNative(value));                                                                            \
    }
// Floats cross the boundary as they are, with no conversion.
#define TALVO_GUISTYLE_FLOAT(name, getter, setter)                                                                    \
    float GUIStyle::getter() { return AOT_ICALL(float (*)(GUIStyle*), "TalvoEngine.GUIStyle::get_" #name "()")(this); } \
    void GUIStyle::setter(float value)                                                                                \
    {                                                                                                                 \
        AOT_ICALL(void (*)(GUIStyle*, float), "TalvoEngine.GUIStyle::set_" #name "(System.Single)")(this, value);     \
    }

// The list also sends fontSize through the enum macro: its type is already int32_t, so the casts
// change nothing and only the signature text differs.
TALVO_GUISTYLE_ENUM(ImagePosition, imagePosition, get_imagePosition, set_imagePosition, "TalvoEngine.ImagePosition")
TALVO_GUISTYLE_ENUM(TextAnchor, alignment, get_alignment, set_alignment, "TalvoEngine.TextAnchor")
TALVO_GUISTYLE_ENUM(TextClipping, clipping, get_clipping, set_clipping, "TalvoEngine.TextClipping")
TALVO_GUISTYLE_ENUM(int32_t, fontSize, get_fontSize, set_fontSize, "System.Int32")
TALVO_GUISTYLE_ENUM(FontStyle, fontStyle, get_fontStyle, set_fontStyle, "TalvoEngine.FontStyle")
TALVO_GUISTYLE_BOOL(wordWrap, get_wordWrap, set_wordWrap)
TALVO_GUISTYLE_BOOL(stretchWidth, get_stretchWidth, set_stretchWidth)
TALVO_GUISTYLE_BOOL(stretchHeight, get_stretchHeight, set_stretchHeight)
TALVO_GUISTYLE_BOOL(richText, get_richText, set_richText)
TALVO_GUISTYLE_FLOAT(fixedWidth, get_fixedWidth, set_fixedWidth)
TALVO_GUISTYLE_FLOAT(fixedHeight, get_fixedHeight, set_fixedHeight)

Vector2 GUIStyle::get_contentOffset()
{
    Vector2 value;
    AOT_ICALL(void (*)(GUIStyle*, Vector2*), "TalvoEngine.GUIStyle::INTERNAL_get_contentOffset(TalvoEngine.Vector2&)")(
        this, &value);
    return value;
}

void GUIStyle::set_Internal_clipOffset(Vector2 value)
{
    AOT_ICALL(void (*)(GUIStyle*, Vector2*),
              "TalvoEngine.GUIStyle::INTERNAL_set_Internal_clipOffset(TalvoEngine.Vector2&)")(this, &value);
}

void GUIStyle::set_contentOffset(Vector2 value)
{
    AOT_ICALL(void (*)(GUIStyle*, Vector2*), "TalvoEngine.GUIStyle::INTERNAL_set_contentOffset(TalvoEngine.Vector2&)")(
        this, &value);
}

// Asks the engine each time instead of returning m_FontInternal.
Font* GUIStyle::get_font()
{
    return aot::As<Font*>(AOT_ICALL(System::Object * (*)(GUIStyle*), "TalvoEngine.GUIStyle::GetFontInternal()")(this));
}

void GUIStyle::InternalOnAfterDeserialize()
{
    // Runs where the style was read, the loading thread too: only the two calls meant for it.
    m_FontInternal = aot::As<Font*>(AOT_ICALL(System::Object * (*)(GUIStyle*),
                                              "TalvoEngine.GUIStyle::GetFontInternalDuringLoadingThread()")(this));
    // The position in this list is the index given to GetStyleStatePtr, so the order is part of
    // the contract with the engine: m_Normal is 0, m_Focused is 3, m_OnNormal is 4.
    GUIStyleState** states[] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                                &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    for (int32_t i = 0; i < 8; ++i)
    {
        // Unlike State, this does not wait for first use and replaces a wrapper that is already
        // there, because the style has just been read anew.
        void* native = AOT_ICALL(void* (*)(GUIStyle*, int32_t), "TalvoEngine.GUIStyle::GetStyleStatePtr(System.Int32)")(
            this, i);
        *states[i] = GUIStyleState::ProduceGUIStyleStateFromDeserialization(this, native);
    }
}

void GUIStyle::set_font(Font* value)
{
    AOT_ICALL(void (*)(GUIStyle*, Font*), "TalvoEngine.GUIStyle::SetFontInternal(TalvoEngine.Font)")(this, value);
    // Keeps the managed reference next to the native setting.
    m_FontInternal = value;
}

// The engine's height is rounded, so callers add up whole line heights: 15.6 becomes 16.
float GUIStyle::get_lineHeight()
{
    const float height =
        AOT_ICALL(float (*)(void*), "TalvoEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)")(m_Ptr);
    return Mathf::Round(height);
}

void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    Draw(position, GUIContent::get_none(), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::Draw(Rect position, System::String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // The text travels in the shared Temp object, which is needed only until the inner call
    // returns.
    Draw(position, GUIContent::Temp(text), isHover, isActive, on, hasKeyboardFocus);
}

// Here the caller decides hover, active, on and focus. The overloads with a control id pass the id
// instead and leave these flags to the engine.
void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // The block lives on the stack and is passed by address; the flags in it are stored as 1 or 0.
    Internal_DrawArguments arguments;
    arguments.target = m_Ptr;
    arguments.position = position;
    arguments.isHover = isHover ? 1 : 0;
    arguments.isActive = isActive ? 1 : 0;
    arguments.on = on ? 1 : 0;
    arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
    AOT_ICALL(void (*)(GUIContent*, Internal_DrawArguments*),
              "TalvoEngine.GUIStyle::Internal_Draw(TalvoEngine.GUIContent,TalvoEngine.Internal_DrawArguments&)")(
        content, &arguments);
}

void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID)
{
    Draw(position, content, controlID, false);
}

void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // A null content is logged and nothing is drawn.
    if (content == nullptr)
    {
        Debug::LogError(AOT_STRING("Style.Draw may not be called with GUIContent that is null."));
        return;
    }
    AOT_ICALL(void (*)(void*, Rect*, GUIContent*, int32_t, icall::Bool),
              "TalvoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,TalvoEngine.Rect&,TalvoEngine."
              "GUIContent,System.Int32,System.Boolean)")(m_Ptr, &position, content, controlID, icall::ToNative(on));
}

Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    Vector2 result;
    AOT_ICALL(void (*)(void*, GUIContent*, Vector2*),
              "TalvoEngine.GUIStyle::Internal_CalcSize(System.IntPtr,TalvoEngine.GUIContent,TalvoEngine.Vector2&)")(
        m_Ptr, content, &result);
    return result;
}

Vector2 GUIStyle::CalcSizeWithConstraints(GUIContent* content, Vector2 constraints)
{
    Vector2 result;
    AOT_ICALL(void (*)(void*, GUIContent*, Vector2*, Vector2*),
              "TalvoEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints(System.IntPtr,TalvoEngine."
              "GUIContent,TalvoEngine.Vector2&,TalvoEngine.Vector2&)")(m_Ptr, content, &constraints, &result);
    return result;
}

void GUIStyle::CalcMinMaxWidth(GUIContent* content, float& minWidth, float& maxWidth)
{
    // The engine writes straight into the caller's two floats.
    AOT_ICALL(void (*)(void*, GUIContent*, float*, float*),
              "TalvoEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,TalvoEngine.GUIContent,System.Single&,"
              "System.Single&)")(m_Ptr, content, &minWidth, &maxWidth);
}

Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex)
{
    Vector2 result;
    AOT_ICALL(void (*)(void*, Rect*, GUIContent*, int32_t, Vector2*),
              "TalvoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,TalvoEngine.Rect&,"
              "TalvoEngine.GUIContent,System.Int32,TalvoEngine.Vector2&)")(m_Ptr, &position, content,
                                                                          cursorStringIndex, &result);
    return result;
}

int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition)
{
    return AOT_ICALL(int32_t (*)(void*, Rect*, GUIContent*, Vector2*),
                     "TalvoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr,TalvoEngine."
                     "Rect&,TalvoEngine.GUIContent,TalvoEngine.Vector2&)")(m_Ptr, &position, content,
                                                                          &cursorPixelPosition);
}

int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(System::String* text, float width)
{
    return AOT_ICALL(int32_t (*)(void*, System::String*, float),
                     "TalvoEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth(System.IntPtr,System.String,"
                     "System.Single)")(m_Ptr, text, width);
}

// The width matters for the height only if lines can wrap: the style has no fixed height (0 stands
// for none), word wrap is on and text is shown at all.
bool GUIStyle::get_isHeightDependantOnWidth()
{
    return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != ImagePosition::ImageOnly;
}

float GUIStyle::Internal_GetCursorFlashOffset()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.GUIStyle::Internal_GetCursorFlashOffset()")();
}

// Works out the cursor colour for this instant: the skin's colour during the first half of each
// flash period and fully transparent during the second. Without a skin or settings the cursor is
// plain white and does not blink.
Color GUIStyle::BlinkingCursorColor()
{
    GUISkin* skin = GUISkin::current;
    GUISettings* settings = skin != nullptr ? skin->get_settings() : nullptr;
    Color cursorColor = settings != nullptr ? settings->get_cursorColor() : Color(1.0f, 1.0f, 1.0f, 1.0f);
    const float speed = settings != nullptr ? settings->get_cursorFlashSpeed() : 0.0f;
    // Zero means a steady cursor, and the test also keeps the divisor below from being zero.
    if (speed != 0.0f)
    {
        // The remainder is the time since the current period began. With a speed of 2 and 5
        // seconds elapsed the phase is 1 and the ratio 0.5, so the cursor is hidden; at 4.5
        // seconds the ratio is 0.25 and it shows.
        const float phase = std::fmod(Time::get_realtimeSinceStartup() - Internal_GetCursorFlashOffset(), speed);
        if (!(phase / speed < 0.5f))
            cursorColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return cursorColor;
}

void GUIStyle::DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t character)
{
    (void)controlID;
    // Drawing belongs to the Repaint event; for other events, or with no event, the call does
    // nothing.
    Event* current = Event::get_current();
    if (current == nullptr || current->get_type() != EventType::Repaint)
        return;
    Color cursorColor = BlinkingCursorColor();
    AOT_ICALL(void (*)(void*, Rect*, GUIContent*, int32_t, Color*),
              "TalvoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,TalvoEngine.Rect&,TalvoEngine."
              "GUIContent,System.Int32,TalvoEngine.Color&)")(m_Ptr, &position, content, character, &cursorColor);
}

void GUIStyle::DrawPrefixLabel(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    AOT_ICALL(void (*)(void*, Rect*, GUIContent*, int32_t, icall::Bool),
              "TalvoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel(System.IntPtr,TalvoEngine.Rect&,"
              "TalvoEngine.GUIContent,System.Int32,System.Boolean)")(m_Ptr, &position, content, controlID,
                                                                     icall::ToNative(on));
}

void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
                                     int32_t firstSelectedCharacter, int32_t lastSelectedCharacter)
{
    DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
}

void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
                                     int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                     bool drawSelectionAsComposition)
{
    // The skin, its settings and the event may each be missing here, and every use below has a
    // substitute for that case.
    GUISkin* skin = GUISkin::current;
    GUISettings* settings = skin != nullptr ? skin->get_settings() : nullptr;
    Event* current = Event::get_current();
    // The position without an event is only a placeholder: isHover is 0 then whatever the
    // rectangle covers.
    const Vector2 mouse = current != nullptr ? current->get_mousePosition() : Vector2(-1.0f, -1.0f);
    Internal_DrawWithTextSelectionArguments arguments;
    arguments.target = m_Ptr;
    arguments.position = position;
    arguments.firstPos = firstSelectedCharacter;
    arguments.lastPos = lastSelectedCharacter;
    arguments.cursorColor = BlinkingCursorColor();
    // The fallback is the same blue that a new GUISettings starts with.
    arguments.selectionColor = settings != nullptr ? settings->get_selectionColor() : Color(0.5f, 0.5f, 1.0f, 1.0f);
    arguments.isHover = current != nullptr && position.Contains(mouse) ? 1 : 0;
    arguments.isActive = controlID == GUIUtility::get_hotControl() ? 1 : 0;
    arguments.on = 0;
    // Holding the keyboard control is not enough; showKeyboardFocus can switch the focused look
    // off for all fields drawn this way.
    arguments.hasKeyboardFocus = controlID == GUIUtility::get_keyboardControl() && showKeyboardFocus ? 1 : 0;
    arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
    AOT_ICALL(void (*)(GUIContent*, Internal_DrawWithTextSelectionArguments*),
              "TalvoEngine.GUIStyle::Internal_DrawWithTextSelection(TalvoEngine.GUIContent,TalvoEngine."
              "Internal_DrawWithTextSelectionArguments&)")(content, &arguments);
}

float GUIStyle::CalcHeight(GUIContent* content, float width)
{
    return AOT_ICALL(float (*)(void*, GUIContent*, float),
                     "TalvoEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,TalvoEngine.GUIContent,System.Single)")(
        m_Ptr, content, width);
}

System::String* GUIStyle::ToString()
{
    return System::String::Format(AOT_STRING("GUIStyle '{0}'"), get_name());
}

// Shared and made on first use, like GUIContent::get_none; changes to it affect everyone who asked
// for it.
GUIStyle* GUIStyle::get_none()
{
    if (s_None == nullptr)
        s_None = aot::New<GUIStyle>();
    return s_None;
}

void GUIStyle::SetDefaultFont(Font* font)
{
    AOT_ICALL(void (*)(Font*), "TalvoEngine.GUIStyle::SetDefaultFont(TalvoEngine.Font)")(font);
}

// ---- GUISettings and GUISkin --------------------------------------------------------------------

GUISettings::GUISettings()
{
    m_DoubleClickSelectsWord = true;
    m_TripleClickSelectsLine = true;
    m_CursorColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    // A negative value means "not set": get_cursorFlashSpeed then asks the engine.
    m_CursorFlashSpeed = -1.0f;
    m_SelectionColor = Color(0.5f, 0.5f, 1.0f, 1.0f);
}

float GUISettings::get_cursorFlashSpeed()
{
    // A stored 0 is a real setting, not a missing one. It is returned here and makes
    // BlinkingCursorColor keep the cursor steady.
    if (m_CursorFlashSpeed >= 0.0f)
        return m_CursorFlashSpeed;
    return AOT_ICALL(float (*)(), "TalvoEngine.GUISettings::Internal_GetCursorFlashSpeed()")();
}

// Set by MakeCurrent. The cursor and selection drawing above take their colours from this skin.
GUISkin* GUISkin::current = nullptr;
// One style shared by all skins, returned by GetStyle for names that are not found.
GUIStyle* GUISkin::ms_Error = nullptr;
GUISkin::SkinChangedCallback* GUISkin::skinChanged = nullptr;

namespace
{
// The slots' registration names, in slot order (box is slot 1).
const char* const kSlotNames[GUISkin::kSlotCount] = {
    "box",
    "button",
    "toggle",
    "label",
    "textfield",
    "textarea",
    "window",
    "horizontalslider",
    "horizontalsliderthumb",
    "verticalslider",
    "verticalsliderthumb",
    "horizontalscrollbar",
    "horizontalscrollbarthumb",
    "horizontalscrollbarleftbutton",
    "horizontalscrollbarrightbutton",
    "verticalscrollbar",
    "verticalscrollbarthumb",
    "verticalscrollbarupbutton",
    "verticalscrollbardownbutton",
    "scrollview",
};
// Slots 1, 2, 3, 4, 7, 5, 6, then 8 to 20.
const int32_t kRegistrationOrder[GUISkin::kSlotCount] = {0, 1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// Maps a slot index from 0 to 19 to the member that holds it. The order must match kSlotNames:
// index 4 is "textfield" there and m_textField here. The address is returned, not the style, so
// that BuildStyleCache can fill an empty member.
GUIStyle** SlotOf(GUISkin* skin, int32_t index)
{
    GUIStyle** slots[GUISkin::kSlotCount] = {
        &skin->m_box,
        &skin->m_button,
        &skin->m_toggle,
        &skin->m_label,
        &skin->m_textField,
        &skin->m_textArea,
        &skin->m_window,
        &skin->m_horizontalSlider,
        &skin->m_horizontalSliderThumb,
        &skin->m_verticalSlider,
        &skin->m_verticalSliderThumb,
        &skin->m_horizontalScrollbar,
        &skin->m_horizontalScrollbarThumb,
        &skin->m_horizontalScrollbarLeftButton,
        &skin->m_horizontalScrollbarRightButton,
        &skin->m_verticalScrollbar,
        &skin->m_verticalScrollbarThumb,
        &skin->m_verticalScrollbarUpButton,
        &skin->m_verticalScrollbarDownButton,
        &skin->m_scrollView,
    };
    return slots[index];
}
} // namespace

GUISkin::GUISkin()
{
    m_Settings = aot::New<GUISettings>();
    // One empty entry instead of null: Apply has nothing to report, and BuildStyleCache passes
    // over the null style.
    m_CustomStyles = aot::Array<GUIStyle*>::New(1);
}

void GUISkin::set_font(Font* value)
{
    m_Font = value;
    // The engine's default font follows the skin in use. For another skin the new font is applied
    // later, when MakeCurrent runs.
    if (current == this)
        GUIStyle::SetDefaultFont(m_Font);
    Apply();
}

// Stores the style and rebuilds the table, which would otherwise still return the old style under
// that name. A null value does not last: the rebuild puts a fresh style into the empty slot.
void GUISkin::SetSlot(GUIStyle*& slot, GUIStyle* value)
{
    slot = value;
    Apply();
}

void GUISkin::set_customStyles(aot::Array<GUIStyle*>* value)
{
    m_CustomStyles = value;
    Apply();
}

// Missing custom styles are only logged; the table is still built from the twenty slots.
void GUISkin::Apply()
{
    if (m_CustomStyles == nullptr)
        Debug::Log(AOT_STRING("custom styles is null"));
    BuildStyleCache();
}

// Fills two parallel arrays in which value i belongs to key i: first the slots, then the custom
// styles. New arrays are made on each call, so an enumeration already running keeps walking the
// old ones.
void GUISkin::BuildStyleCache()
{
    const int32_t custom = m_CustomStyles != nullptr ? m_CustomStyles->Length() : 0;
    // Room for the case in which no name occurs twice; the end of the method trims what stays
    // empty.
    m_StyleKeys = aot::Array<System::String*>::New(kSlotCount + custom);
    m_StyleValues = aot::Array<GUIStyle*>::New(kSlotCount + custom);
    int32_t count = 0;
    // Adds a style, or replaces the one already stored under that key. A later style wins but
    // takes the earlier position: a custom style named "Button" answers to "button" from then on,
    // while m_button itself is unchanged.
    auto store = [&](System::String* key, GUIStyle* style)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (SameKey((*m_StyleKeys)[i], key))
            {
                (*m_StyleValues)[i] = style;
                // Leaves only the lambda, and before count grows, because no new entry was used.
                return;
            }
        }
        (*m_StyleKeys)[count] = key;
        (*m_StyleValues)[count] = style;
        ++count;
    };
    // The values are slot indices, not running positions; this sequence decides where each style
    // sits in the table and so the order of enumeration.
    for (int32_t slot : kRegistrationOrder)
    {
        GUIStyle*& style = *SlotOf(this, slot);
        // style is a reference to the member, so the new style also lands in the skin.
        // BuildDefaultSkin relies on this when it fetches its styles after Apply.
        if (style == nullptr)
            style = aot::New<GUIStyle>();
        System::String* name = System::String::New(kSlotNames[slot]);
        store(name, style);
        // The slot's name overrides whatever name the style had.
        style->set_name(name);
    }
    for (int32_t i = 0; i < custom; ++i)
    {
        // Null entries are skipped. The name is lowered here because FindStyle lowers the name it
        // looks for.
        if (GUIStyle* style = (*m_CustomStyles)[i])
            store(LowerKey(style->get_name()), style);
    }
    // Lookup and enumeration go by the array length, so unused entries must not remain. With 2
    // custom styles, one of them named "Label", there is room for 22 but only 21 are used, and
    // both arrays are copied at that length.
    if (count < m_StyleKeys->Length())
    {
        // Names given twice leave the table shorter than its room.
        aot::Array<System::String*>* keys = aot::Array<System::String*>::New(count);
        aot::Array<GUIStyle*>* values = aot::Array<GUIStyle*>::New(count);
        for (int32_t i = 0; i < count; ++i)
        {
            (*keys)[i] = (*m_StyleKeys)[i];
            (*values)[i] = (*m_StyleValues)[i];
        }
        m_StyleKeys = keys;
        m_StyleValues = values;
    }
    // Makes the shared error style stand out in red. It is static, so each rebuild of any skin
    // writes the same settings again.
    GUIStyle* error = get_error();
    error->set_stretchHeight(true);
    error->get_normal()->set_textColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
}

GUIStyle* GUISkin::FindStyle(System::String* styleName)
{
    // A skin that fails the engine's object test is reported, and null goes back to the caller.
    if (!TalvoEngine::Object::op_Implicit(this))
    {
        Debug::LogError(AOT_STRING("GUISkin is NULL"));
        return nullptr;
    }
    // Covers a skin on which nothing has triggered Apply yet; later lookups reuse the table.
    if (m_StyleKeys == nullptr)
        BuildStyleCache();
    // Both sides are in lower case by now, so "Box" and "BOX" find the entry "box".
    System::String* key = LowerKey(styleName);
    for (int32_t i = 0; i < m_StyleKeys->Length(); ++i)
    {
        if (SameKey((*m_StyleKeys)[i], key))
            return (*m_StyleValues)[i];
    }
    return nullptr;
}

// Like FindStyle, but a miss is logged and answered with the error style, so that the caller still
// has something to draw with.
GUIStyle* GUISkin::GetStyle(System::String* styleName)
{
    if (GUIStyle* style = FindStyle(styleName))
        return style;
    Event* current = Event::get_current();
    const EventType currentType = current != nullptr ? current->get_type() : EventType::Ignore;
    // Without a current event the last placeholder of the message is filled with null.
    System::Object* type = current != nullptr ? aot::Box(aot::ClassOf<EventType>(), &currentType) : nullptr;
    Debug::LogWarning(System::String::Format(AOT_STRING("Unable to find style '{0}' in skin '{1}' {2}"), styleName,
                                             get_name(), type));
    return get_error();
}

// The new skin and its font are in place before the callback runs, so a handler that reads the
// current skin sees this one.
void GUISkin::MakeCurrent()
{
    current = this;
    GUIStyle::SetDefaultFont(m_Font);
    if (skinChanged != nullptr)
        skinChanged->Invoke();
}

System::Collections::IEnumerator* GUISkin::GetEnumerator()
{
    // The enumerator walks the value array directly, so that array must exist first.
    if (m_StyleValues == nullptr)
        BuildStyleCache();
    return aot::New<GUISkinStyleEnumerator>(m_StyleValues);
}

// The index stops at the count: with 3 styles the call after the last moves it from 2 to 3 and
// returns false, and further calls leave it at 3.
bool GUISkinStyleEnumerator::MoveNext()
{
    const int32_t count = styles != nullptr ? styles->Length() : 0;
    if (index < count)
        ++index;
    return index < count;
}

System::Object* GUISkinStyleEnumerator::get_Current()
{
    // Valid only after MoveNext has returned true, when the index points at an entry.
    return (*aot::Checked(styles))[index];
}

GUIStyle* GUISkin::get_error()
{
    if (ms_Error == nullptr)
        ms_Error = aot::New<GUIStyle>();
    return ms_Error;
}

// ---- GUITargetAttribute and the frame entry points ------------------------------------------------

int32_t GUITargetAttribute::GetGUITargetAttrValue(System::Type* klass, System::String* methodName)
{
    // A missing type or method name, an unknown method and a method without the attribute all give
    // the same answer, -1.
    aot::Class* c = klass != nullptr ? aot::ClassFromSystemType(klass) : nullptr;
    if (c == nullptr || methodName == nullptr)
        return -1;
    // Method names are ASCII.
    std::string name;
    for (int32_t i = 0; i < methodName->Length(); ++i)
        name.push_back(static_cast<char>(methodName->Chars()[i]));
    // Base classes are searched too, so an inherited method counts; static methods do not.
    aot::Method* method = aot::FindMethodInHierarchy(c, name.c_str(), aot::kSearchInstanceOnly);
    if (method == nullptr)
        return -1;
    for (System::Object* attribute : aot::MethodGetAttributes(method))
    {
        // The class must match exactly; an attribute derived from this one is not recognised. The
        // first match decides.
        if (attribute != nullptr && aot::ObjectGetClass(attribute) == aot::ClassOf<GUITargetAttribute>())
            return static_cast<GUITargetAttribute*>(attribute)->displayMask;
    }
    return -1;
}

// The mode of the pass in progress, kept because GetDefaultSkin needs it later than BeginGUI
// receives it.
int32_t GUIUtility::s_SkinMode = 0;
// The instance id given to BeginGUI. EndGUI needs it to return to that script's layout record
// after windows have selected theirs.
int32_t GUIUtility::s_OriginalID = 0;
// The fallback skin, kept so that it is built once and not on every pass.
GUISkin* GUIUtility::s_BuiltSkin = nullptr;

int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus)
{
    return AOT_ICALL(int32_t (*)(int32_t, int32_t), "TalvoEngine.GUIUtility::GetControlID(System.Int32,TalvoEngine.FocusType)")(
        hint, static_cast<int32_t>(focus));
}

int32_t GUIUtility::get_hotControl()
{
    return AOT_ICALL(int32_t (*)(), "TalvoEngine.GUIUtility::Internal_GetHotControl()")();
}

void GUIUtility::set_hotControl(int32_t value)
{
    AOT_ICALL(void (*)(int32_t), "TalvoEngine.GUIUtility::Internal_SetHotControl(System.Int32)")(value);
}

int32_t GUIUtility::get_keyboardControl()
{
    return AOT_ICALL(int32_t (*)(), "TalvoEngine.GUIUtility::get_keyboardControl()")();
}

void GUIUtility::set_keyboardControl(int32_t value)
{
    AOT_ICALL(void (*)(int32_t), "TalvoEngine.GUIUtility::set_keyboardControl(System.Int32)")(value);
}

System::String* GUIUtility::get_systemCopyBuffer()
{
    return AOT_ICALL(System::String* (*)(), "TalvoEngine.GUIUtility::get_systemCopyBuffer()")();
}

void GUIUtility::set_systemCopyBuffer(System::String* value)
{
    AOT_ICALL(void (*)(System::String*), "TalvoEngine.GUIUtility::set_systemCopyBuffer(System.String)")(value);
}

void GUIUtility::set_textFieldInput(bool value)
{
    AOT_ICALL(void (*)(icall::Bool), "TalvoEngine.GUIUtility::set_textFieldInput(System.Boolean)")(icall::ToNative(value));
}

float GUIUtility::get_pixelsPerPoint()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.GUIUtility::Internal_GetPixelsPerPoint()")();
}

// Holds one object per control id, whatever its class. This is how a control such as a text field
// keeps its cursor and selection from one event to the next.
System::Collections::Generic::Dictionary<int32_t, System::Object*>* GUIUtility::s_StateObjects = nullptr;

// Returns the object stored for this id if it is exactly of the wanted class; otherwise it creates
// one and stores it under the id. Two calls with the same type and id therefore share one object,
// which the text field methods rely on.
System::Object* GUIUtility::GetStateObject(System::Type* type, int32_t controlID)
{
    if (s_StateObjects == nullptr)
        s_StateObjects = aot::New<System::Collections::Generic::Dictionary<int32_t, System::Object*>>();
    aot::Class* klass = aot::ClassFromSystemType(aot::Checked(type));
    System::Object* stored = nullptr;
    if (s_StateObjects->TryGetValue(controlID, stored) && stored != nullptr && aot::ObjectGetClass(stored) == klass)
        return stored;
    // The class is known only at run time, so allocation and constructor call are two separate
    // steps.
    System::Object* made = aot::ObjectNew(klass);
    aot::ObjectConstruct(made);
    // Overwrites an object of another class that was stored under the same id.
    s_StateObjects->set_Item(controlID, made);
    return made;
}

// Leaves the GUI code by unwinding. EndGUIFromException recognises this exception class and treats
// it as a normal end of the pass.
void GUIUtility::ExitGUI()
{
    aot::Raise(aot::New<ExitGUIException>());
}

int32_t GUIUtility::Internal_GetGUIDepth()
{
    return AOT_ICALL(int32_t (*)(), "TalvoEngine.GUIUtility::Internal_GetGUIDepth()")();
}

void GUIUtility::Internal_ExitGUI()
{
    AOT_ICALL(void (*)(), "TalvoEngine.GUIUtility::Internal_ExitGUI()")();
}

// A depth of zero or less means that no GUI pass is open, and the exception stops the control
// before it touches any GUI state.
void GUIUtility::CheckOnGUI()
{
    if (Internal_GetGUIDepth() <= 0)
        aot::RaiseByName("System", "ArgumentException", "You can only call GUI functions from inside OnGUI.");
}

namespace
{
// A small opaque texture with a lighter one-pixel edge: the built skin's backgrounds.
Texture2D* MakeSkinTexture(Color fill, Color edge)
{
    constexpr int32_t kSize = 8;
    Texture2D* texture = aot::New<Texture2D>(kSize, kSize, TextureFormat::ARGB32, false);
    // Pixels are stored row by row, so the one at x = 3, y = 2 has index 2 * 8 + 3 = 19.
    aot::Array<Color>* pixels = aot::Array<Color>::New(kSize * kSize);
    for (int32_t y = 0; y < kSize; ++y)
    {
        for (int32_t x = 0; x < kSize; ++x)
        {
            // True for the outer ring, 28 of the 64 pixels.
            const bool border = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            (*pixels)[y * kSize + x] = border ? edge : fill;
        }
    }
    texture->SetPixels(pixels);
    texture->Apply(false, false);
    return texture;
}

// Gives one state its picture and text colour. The border belongs to the style as a whole, so
// calling this for several states of a style writes the same 2s again.
void SetUpBackground(GUIStyle* style, GUIStyleState* state, Texture2D* background, Color text)
{
    state->set_background(background);
    state->set_textColor(text);
    style->get_border()->set_left(2);
    style->get_border()->set_right(2);
    style->get_border()->set_top(2);
    style->get_border()->set_bottom(2);
}

// The skin used when the player data has no built-in skin: grey panels, light text.
GUISkin* BuildDefaultSkin()
{
    GUISkin* skin = ScriptableObject::CreateInstance<GUISkin>();
    // Passed on as null; GetDefaultSkin and DoSetSkin can both deal with that.
    if (skin == nullptr)
        return nullptr;
    skin->set_name(AOT_STRING("GameSkin"));
    const Color text(0.9f, 0.9f, 0.9f, 1.0f);
    // Fills the empty slots with styles. It has to come before the getters below, whose results
    // are used without a null test.
    skin->Apply();

    GUIStyle* box = skin->get_box();
    SetUpBackground(box, box->get_normal(), MakeSkinTexture(Color(0.15f, 0.15f, 0.15f, 0.8f), Color(0.4f, 0.4f, 0.4f, 0.8f)),
                    text);
    box->set_alignment(TextAnchor::UpperCenter);
    box->get_padding()->set_left(4);
    box->get_padding()->set_right(4);
    box->get_padding()->set_top(4);
    box->get_padding()->set_bottom(4);

    GUIStyle* button = skin->get_button();
    // Three states are set up: normal, a lighter hover and a darker active one, the last two with
    // pure white text.
    SetUpBackground(button, button->get_normal(),
                    MakeSkinTexture(Color(0.3f, 0.3f, 0.3f, 1.0f), Color(0.55f, 0.55f, 0.55f, 1.0f)), text);
    SetUpBackground(button, button->get_hover(),
                    MakeSkinTexture(Color(0.38f, 0.38f, 0.38f, 1.0f), Color(0.65f, 0.65f, 0.65f, 1.0f)), Color(1.0f, 1.0f, 1.0f, 1.0f));
    SetUpBackground(button, button->get_active(),
                    MakeSkinTexture(Color(0.2f, 0.2f, 0.2f, 1.0f), Color(0.5f, 0.5f, 0.5f, 1.0f)), Color(1.0f, 1.0f, 1.0f, 1.0f));
    button->set_alignment(TextAnchor::MiddleCenter);
    button->get_padding()->set_left(6);
    button->get_padding()->set_right(6);
    button->get_padding()->set_top(3);
    button->get_padding()->set_bottom(3);

    GUIStyle* label = skin->get_label();
    label->get_normal()->set_textColor(text);
    label->set_wordWrap(true);
    label->get_padding()->set_left(2);
    label->get_padding()->set_right(2);
    label->get_padding()->set_top(3);
    label->get_padding()->set_bottom(3);

    // Automatic layout spaces buttons and fields by their margins.
    auto setOffsets = [](RectOffset* o, int32_t left, int32_t right, int32_t top, int32_t bottom) {
        o->set_left(left);
        o->set_right(right);
        o->set_top(top);
        o->set_bottom(bottom);
    };
    setOffsets(button->get_margin(), 4, 4, 3, 3);

    GUIStyle* field = skin->get_textField();
    SetUpBackground(field, field->get_normal(),
                    MakeSkinTexture(Color(0.1f, 0.1f, 0.1f, 1.0f), Color(0.45f, 0.45f, 0.45f, 1.0f)), text);
    // Only the edge and the text get brighter with focus; the fill stays the same as in the normal
    // state.
    SetUpBackground(field, field->get_focused(),
                    MakeSkinTexture(Color(0.1f, 0.1f, 0.1f, 1.0f), Color(0.8f, 0.8f, 0.8f, 1.0f)), Color(1.0f, 1.0f, 1.0f, 1.0f));
    field->set_alignment(TextAnchor::MiddleLeft);
    field->set_clipping(TextClipping::Clip);
    setOffsets(field->get_padding(), 3, 3, 3, 3);
    setOffsets(field->get_margin(), 4, 4, 3, 3);

    GUIStyle* window = skin->get_window();
    SetUpBackground(window, window->get_normal(),
                    MakeSkinTexture(Color(0.2f, 0.2f, 0.22f, 0.95f), Color(0.5f, 0.5f, 0.55f, 1.0f)), text);
    SetUpBackground(window, window->get_onNormal(),
                    MakeSkinTexture(Color(0.24f, 0.24f, 0.27f, 0.95f), Color(0.7f, 0.7f, 0.75f, 1.0f)), text);
    window->set_alignment(TextAnchor::UpperCenter);
    window->set_stretchWidth(false);
    // The top padding of 18 keeps the contents clear of the title, and the offset below takes 16
    // of it back, so the title sits 2 below the upper edge.
    setOffsets(window->get_padding(), 4, 4, 18, 4);
    window->set_contentOffset(Vector2(0.0f, -16.0f));
    return skin;
}
} // namespace

// The engine's skin for the current mode has priority. Only if there is none is the grey skin
// used, which is built on first need.
GUISkin* GUIUtility::GetDefaultSkin()
{
    System::Object* builtin =
        AOT_ICALL(System::Object * (*)(int32_t), "TalvoEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)")(s_SkinMode);
    if (GUISkin* skin = aot::As<GUISkin*>(builtin))
        return skin;
    // Built again if the kept skin no longer passes the engine's object test.
    if (s_BuiltSkin == nullptr || !TalvoEngine::Object::op_Implicit(s_BuiltSkin))
        s_BuiltSkin = BuildDefaultSkin();
    return s_BuiltSkin;
}

// Opens a GUI pass. The skin mode has to be stored first, because setting a null skin leads to
// GetDefaultSkin, which reads it.
void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    s_SkinMode = skinMode;
    s_OriginalID = instanceID;
    // Selects the default skin, so a skin chosen by the previous script does not carry over.
    // set_skin checks the GUI depth, so the engine must have entered the GUI already.
    GUI::set_skin(nullptr);
    if (useGUILayout != 0)
    {
        // The record of this instance is selected before BeginFrame works with it. Scripts that do
        // not use automatic layout skip both calls.
        GUILayoutUtility::SelectRecord(instanceID, false);
        GUILayoutUtility::BeginFrame(instanceID);
    }
    GUI::set_changed(false);
}

// Closes the pass that BeginGUI opened. Whatever happens in the body, Internal_ExitGUI runs once:
// either in the handler, which then rethrows, or at the end.
void GUIUtility::EndGUI(int32_t layoutType)
{
    try
    {
        Event* current = Event::get_current();
        // Positions are computed only on the Layout event. Type 1 and type 2 choose the two ways
        // of laying out; any other value does none.
        if (current != nullptr && current->get_type() == EventType::Layout)
        {
            if (layoutType == 1)
                GUILayoutUtility::LayoutScreen();
            else if (layoutType == 2)
                GUILayoutUtility::LayoutFullScreen();
        }
        // Window calls select records of their own, so the script's record is selected again
        // before leaving.
        GUILayoutUtility::SelectRecord(s_OriginalID, false);
        GUIContent::ClearStaticCache();
    }
    catch (...)
    {
        Internal_ExitGUI();
        throw;
    }
    Internal_ExitGUI();
}

// Returns true if the exception came from ExitGUI, and has then already left the GUI. On false
// nothing was closed and the caller still has to deal with the exception.
bool GUIUtility::EndGUIFromException(System::Exception* exception)
{
    if (exception == nullptr)
        return false;
    aot::Class* exit = aot::ClassOf<ExitGUIException>();
    // The exit exception may arrive wrapped in another one; a single level of wrapping is looked
    // through.
    System::Exception* inner = exception->get_InnerException();
    if (aot::ObjectGetClass(exception) != exit && (inner == nullptr || aot::ObjectGetClass(inner) != exit))
        return false;
    Internal_ExitGUI();
    return true;
}

// ---- GUI ----------------------------------------------------------------------------------------

GUISkin* GUI::s_Skin = nullptr;
int32_t GUI::s_BoxHash = 0;
// A separate flag is needed because 0 is also a possible hash value.
bool GUI::s_HashesMade = false;
// The id of the text field that last opened the on-screen keyboard, -1 while there was none.
int32_t GUI::s_TouchFieldId = -1;

// Hint for the control ids of boxes, computed on first use and then kept.
int32_t GUI::BoxHash()
{
    if (!s_HashesMade)
    {
        s_HashesMade = true;
        s_BoxHash = AOT_STRING("Box")->GetHashCode();
    }
    return s_BoxHash;
}

GUISkin* GUI::get_skin()
{
    GUIUtility::CheckOnGUI();
    return s_Skin;
}

// Passing null selects the default skin. Outside a GUI pass the call raises instead.
void GUI::set_skin(GUISkin* value)
{
    GUIUtility::CheckOnGUI();
    DoSetSkin(value);
}

// Replaces a missing or no longer valid skin by the default one before storing it, then makes it
// the current skin together with its font.
void GUI::DoSetSkin(GUISkin* newSkin)
{
    if (newSkin == nullptr || !TalvoEngine::Object::op_Implicit(newSkin))
        newSkin = GUIUtility::GetDefaultSkin();
    s_Skin = newSkin;
    // Even the default can be null, if creating the fallback skin failed.
    if (newSkin != nullptr)
        newSkin->MakeCurrent();
}

Color GUI::get_color()
{
    Color value;
    AOT_ICALL(void (*)(Color*), "TalvoEngine.GUI::INTERNAL_get_color(TalvoEngine.Color&)")(&value);
    return value;
}

void GUI::set_color(Color value)
{
    AOT_ICALL(void (*)(Color*), "TalvoEngine.GUI::INTERNAL_set_color(TalvoEngine.Color&)")(&value);
}

void GUI::set_contentColor(Color value)
{
    AOT_ICALL(void (*)(Color*), "TalvoEngine.GUI::INTERNAL_set_contentColor(TalvoEngine.Color&)")(&value);
}

void GUI::set_enabled(bool value)
{
    AOT_ICALL(void (*)(icall::Bool), "TalvoEngine.GUI::set_enabled(System.Boolean)")(icall::ToNative(value));
}

void GUI::set_changed(bool value)
{
    AOT_ICALL(void (*)(icall::Bool), "TalvoEngine.GUI::set_changed(System.Boolean)")(icall::ToNative(value));
}

Material* GUI::get_blendMaterial()
{
    return aot::As<Material*>(AOT_ICALL(System::Object * (*)(), "TalvoEngine.GUI::get_blendMaterial()")());
}

Material* GUI::get_blitMaterial()
{
    return aot::As<Material*>(AOT_ICALL(System::Object * (*)(), "TalvoEngine.GUI::get_blitMaterial()")());
}

void GUI::Label(Rect position, System::String* text)
{
    // Goes through get_skin, so this overload raises outside a GUI pass before the label is drawn.
    Label(position, GUIContent::Temp(text), Checked(get_skin())->get_label());
}

void GUI::Label(Rect position, System::String* text, GUIStyle* style)
{
    Label(position, GUIContent::Temp(text), style);
}

void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    AOT_ICALL(void (*)(Rect*, GUIContent*, void*),
              "TalvoEngine.GUI::INTERNAL_CALL_DoLabel(TalvoEngine.Rect&,TalvoEngine.GUIContent,System.IntPtr)")(
        &position, content, Checked(style)->m_Ptr);
}

void GUI::Box(Rect position, System::String* text)
{
    Box(position, GUIContent::Temp(text), Checked(get_skin())->get_box());
}

void GUI::Box(Rect position, System::String* text, GUIStyle* style)
{
    Box(position, GUIContent::Temp(text), style);
}

void GUI::Box(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    // The id is requested on every event, not just on Repaint: ids are handed out in call order,
    // and skipping one would shift those of the controls that follow.
    const int32_t id = GUIUtility::GetControlID(BoxHash(), FocusType::Passive);
    Event* current = Event::get_current();
    if (current != nullptr && current->get_type() == EventType::Repaint)
        Checked(style)->Draw(position, content, id);
}

bool GUI::Button(Rect position, System::String* text)
{
    GUIUtility::CheckOnGUI();
    return Button(position, GUIContent::Temp(text), Checked(get_skin())->get_button());
}

bool GUI::Button(Rect position, System::String* text, GUIStyle* style)
{
    return Button(position, GUIContent::Temp(text), style);
}

bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(Rect*, GUIContent*, void*),
                                       "TalvoEngine.GUI::INTERNAL_CALL_DoButton(TalvoEngine.Rect&,TalvoEngine."
                                       "GUIContent,System.IntPtr)")(&position, content, Checked(style)->m_Ptr));
}

void GUI::DrawTexture(Rect position, Texture* image)
{
    // An aspect of 0 stands for "use the image's own proportions", which the full overload works
    // out.
    DrawTexture(position, image, TextureScaleMode::Stretch, true, 0.0f);
}

void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode)
{
    DrawTexture(position, image, scaleMode, true, 0.0f);
}

void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend)
{
    DrawTexture(position, image, scaleMode, alphaBlend, 0.0f);
}

// Computes where on the screen the image goes and which part of it is shown, the latter in 0 to 1
// coordinates. A mode outside the three known ones returns false and leaves both rectangles
// unwritten.
bool GUI::CalculateScaledTextureRects(Rect position, TextureScaleMode scaleMode, float imageAspect, Rect& screenRect,
                                      Rect& sourceRect)
{
    const float destAspect = position.get_width() / position.get_height();
    switch (scaleMode)
    {
        case TextureScaleMode::Stretch:
            screenRect = position;
            sourceRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
            return true;
        case TextureScaleMode::Crop:
            screenRect = position;
            if (destAspect > imageAspect)
            {
                // The target is wider than the image, so the top and bottom are cut. For 200 by
                // 100 and a square image s = 1 / 2 = 0.5, and the source starts at 0.25 with
                // height 0.5, the middle half.
                const float s = imageAspect / destAspect;
                sourceRect = Rect(0.0f, (1.0f - s) * 0.5f, 1.0f, s);
            }
            else
            {
                // The target is narrower, so the sides are cut: for 100 by 200 and a square image
                // s = 0.5 and the source covers x from 0.25 to 0.75.
                const float s = destAspect / imageAspect;
                sourceRect = Rect(0.5f - s * 0.5f, 0.0f, s, 1.0f);
            }
            return true;
        case TextureScaleMode::Fit:
            sourceRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
            if (destAspect > imageAspect)
            {
                // The whole image is kept and centred with free space left and right: for 200 by
                // 100 and a square image s = 0.5, so it is 100 wide and moved 50 to the right.
                const float s = imageAspect / destAspect;
                screenRect = Rect(position.get_x() + position.get_width() * (1.0f - s) * 0.5f, position.get_y(),
                                  s * position.get_width(), position.get_height());
            }
            else
            {
                // Free space above and below: for 100 by 200 and a square image the height becomes
                // 100 and y moves down by 50.
                const float s = destAspect / imageAspect;
                screenRect = Rect(position.get_x(), position.get_y() + position.get_height() * (1.0f - s) * 0.5f,
                                  position.get_width(), s * position.get_height());
            }
            return true;
    }
    return false;
}

// The other overloads end up here. Nothing is drawn unless the event is Repaint, so a null image
// is also reported only then and not on every event.
void GUI::DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend, float imageAspect)
{
    GUIUtility::CheckOnGUI();
    Event* current = Event::get_current();
    if (current == nullptr || current->get_type() != EventType::Repaint)
        return;
    if (image == nullptr)
    {
        Debug::LogWarning(AOT_STRING("null texture passed to GUI.DrawTexture"));
        return;
    }
    // The casts avoid integer division: 100 by 200 gives 0.5, not 0.
    if (imageAspect == 0.0f)
        imageAspect = static_cast<float>(image->get_width()) / static_cast<float>(image->get_height());
    InternalDrawTextureArguments arguments;
    if (!CalculateScaledTextureRects(position, scaleMode, imageAspect, arguments.screenRect, arguments.sourceRect))
        return;
    arguments.texture = image;
    // No border is kept: the image is scaled as a whole.
    arguments.leftBorder = arguments.rightBorder = arguments.topBorder = arguments.bottomBorder = 0;
    const Color tint = get_color();
    // Truncated, not rounded: the GUI's own colour conversion.
    auto channel = [](float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f); };
    // Each channel is clamped before it is scaled, so 1.2 gives 255 and does not run past a byte;
    // 0.5 gives 127.5, cut to 127.
    arguments.color = Color32(channel(tint.r), channel(tint.g), channel(tint.b), channel(tint.a));
    // The choice of material is what switches alpha blending on or off.
    arguments.material = alphaBlend ? get_blendMaterial() : get_blitMaterial();
    Graphics::DrawTexture(arguments);
}

// ---- windows ------------------------------------------------------------------------------------

Rect GUI::Window(int32_t id, Rect clientRect, WindowFunction* function, System::String* text)
{
    GUIUtility::CheckOnGUI();
    return Window(id, clientRect, function, GUIContent::Temp(text), Checked(get_skin())->get_window());
}

Rect GUI::Window(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    return DoWindow(id, clientRect, function, title, style, get_skin(), true);
}

// The engine only receives the function here; it is invoked in CallWindowDelegate. The rectangle
// comes back through the last argument.
Rect GUI::DoWindow(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style,
                   GUISkin* skin, bool forceRectOnLayout)
{
    Rect result;
    AOT_ICALL(void (*)(int32_t, Rect*, WindowFunction*, GUIContent*, GUIStyle*, GUISkin*, icall::Bool, Rect*),
              "TalvoEngine.GUI::INTERNAL_CALL_DoWindow(System.Int32,TalvoEngine.Rect&,TalvoEngine.GUI/"
              "WindowFunction,TalvoEngine.GUIContent,TalvoEngine.GUIStyle,TalvoEngine.GUISkin,System.Boolean,"
              "TalvoEngine.Rect&)")(id, &clientRect, function, title, style, skin, icall::ToNative(forceRectOnLayout),
                                    &result);
    return result;
}

// Runs the contents of one window: selects the window's layout record, starts its frame, invokes
// the function under the window's skin, finishes the layout and puts the previous skin back.
void GUI::CallWindowDelegate(WindowFunction* function, int32_t id, GUISkin* skin, int32_t forceRect, float width,
                             float height, GUIStyle* style)
{
    GUILayoutUtility::SelectRecord(id, true);
    GUISkin* kept = get_skin();
    Event* current = Event::get_current();
    if (current != nullptr && current->get_type() == EventType::Layout)
    {
        // A forced rectangle becomes two layout constraints, the exact width and height; otherwise
        // the window frame starts without any.
        if (forceRect != 0)
        {
            GUILayoutConstraints* size = GUILayoutConstraints::New(2);
            (*size)[0] = GUILayoutControls::Width(width);
            (*size)[1] = GUILayoutControls::Height(height);
            GUILayoutUtility::BeginWindowFrame(id, style, size);
        }
        else
            GUILayoutUtility::BeginWindowFrame(id, style, nullptr);
    }
    set_skin(skin);
    // A window without a function is allowed and just stays empty.
    if (function != nullptr)
        function->Invoke(id);
    // Read again, because the window's function may have used the event or made another one
    // current.
    current = Event::get_current();
    if (current != nullptr && current->get_type() == EventType::Layout)
        GUILayoutUtility::LayoutScreen();
    set_skin(kept);
}

// ---- text fields --------------------------------------------------------------------------------

System::String* GUI::TextField(Rect position, System::String* text)
{
    GUIUtility::CheckOnGUI();
    // The content is the shared Temp object. TextFieldCore writes the edited text into it, and it
    // is read back before anything else can reuse it.
    GUIContent* content = GUIContent::Temp(text);
    const int32_t id = GUIUtility::GetControlID(0, FocusType::Keyboard);
    // The -1 switches off the length limit, as CutTo returns the text unchanged for a negative
    // maximum.
    TextFieldCore(position, id, content, false, -1, Checked(get_skin())->get_textField());
    return content->get_text();
}

// Hides the text only for Repaint and MouseDown; other events get the real text, so that editing
// works on the true characters.
System::String* GUI::MaskedText(System::String* text, uint16_t maskChar)
{
    Event* current = Event::get_current();
    const EventType type = current != nullptr ? current->get_type() : EventType::Ignore;
    if (text == nullptr || (type != EventType::Repaint && type != EventType::MouseDown))
        return text;
    // One mask character per UTF-16 unit keeps the length, so character positions stay the same:
    // "abc" with '*' gives "***".
    std::u16string masked(static_cast<size_t>(text->Length()), static_cast<char16_t>(maskChar));
    return System::String::NewUTF16(masked.data(), static_cast<int32_t>(masked.size()));
}

namespace
{
// A negative maximum means no limit. Otherwise the text is cut by UTF-16 units: "hello" with 3
// becomes "hel", and 0 gives an empty string.
System::String* CutTo(System::String* text, int32_t maxLength)
{
    if (text == nullptr || maxLength < 0 || text->Length() <= maxLength)
        return text;
    return System::String::NewUTF16(text->Chars(), maxLength);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the line between two adjoining fields hits only one of them.
bool Inside(Rect r, Vector2 p)
{
    return r.get_x() <= p.x && p.x < r.get_x() + r.get_width() && r.get_y() <= p.y && p.y < r.get_y() + r.get_height();
}
} // namespace

// The common path of text fields: it loads the content into the editor kept for this id, then lets
// the touch or the pointer handler process the event. The result is left in the content object.
void GUI::TextFieldCore(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                        GUIStyle* style, System::String* secureText, uint16_t maskChar)
{
    GUIContent* field = Checked(content);
    // Called for the check alone, ahead of any change to the content or editor.
    Checked(style);
    field->set_text(CutTo(field->get_text(), maxLength));
    GUIUtility::CheckOnGUI();
    // The editor is looked up by control id, so cursor and selection survive between events as
    // long as the field keeps its id.
    TextEditor* editor = aot::As<TextEditor*>(
        GUIUtility::GetStateObject(aot::ClassGetSystemType(aot::ClassOf<TextEditor>()), id));
    editor = Checked(editor);
    // The caller's text is loaded on every event, so a change made by the script between two
    // events takes effect. The backup after it then holds this text.
    editor->set_text(field->get_text());
    editor->SaveBackup();
    editor->set_position(position);
    // Style, line mode and id are set each time as well, since the editor may be new or the caller
    // may pass something else than before.
    editor->style = style;
    editor->multiline = multiline;
    editor->controlID = id;
    editor->DetectFocusChange();
    if (TouchScreenKeyboard::get_isSupported())
        HandleTextFieldTouch(position, id, field, multiline, maxLength, style, secureText, maskChar);
    else
        HandleTextFieldPointer(position, id, field, multiline, maxLength, style);
    editor->UpdateScrollOffsetIfNeeded();
}

void GUI::HandleTextFieldPointer(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                                 GUIStyle* style)
{
    // The same object that TextFieldCore has just prepared, found again by type and id.
    TextEditor* editor = aot::As<TextEditor*>(
        GUIUtility::GetStateObject(aot::ClassGetSystemType(aot::ClassOf<TextEditor>()), id));
    Event* e = Checked(Event::get_current());
    // Raised where the text is edited. The block at the end then publishes the new text in a
    // single place.
    bool changed = false;
    switch (e->get_type())
    {
        case EventType::MouseDown:
            if (Inside(position, e->get_mousePosition()))
            {
                // Taking the hot control ties the following drag and release events to this field
                // even when the pointer leaves its rectangle.
                GUIUtility::set_hotControl(id);
                GUIUtility::set_keyboardControl(id);
                editor->hasFocus = true;
                // The cursor is moved under the mouse before a word or paragraph is selected.
                editor->MoveCursorToPosition(e->get_mousePosition());
                GUISettings* settings = Checked(get_skin())->get_settings();
                // The skin can switch off either selection. The counts are compared exactly, so a
                // third click takes the second branch and not both.
                if (e->get_clickCount() == 2 && settings->get_doubleClickSelectsWord())
                {
                    editor->SelectCurrentWord();
                    editor->DblClickSnap(0);
                    editor->MouseDragSelectsWholeWords(true);
                }
                if (e->get_clickCount() == 3 && settings->get_tripleClickSelectsLine())
                {
                    editor->SelectCurrentParagraph();
                    editor->MouseDragSelectsWholeWords(true);
                    editor->DblClickSnap(1);
                }
                e->Use();
            }
            break;
        case EventType::MouseDrag:
            // Ownership decides here, not position: without the hot control the drag began
            // somewhere else.
            if (GUIUtility::get_hotControl() == id)
            {
                if (e->get_shift())
                    editor->MoveCursorToPosition(e->get_mousePosition());
                else
                    editor->SelectToPosition(e->get_mousePosition());
                e->Use();
            }
            break;
        case EventType::MouseUp:
            if (GUIUtility::get_hotControl() == id)
            {
                editor->MouseDragSelectsWholeWords(false);
                // Zero means no hot control, so the pointer is free for other controls again.
                GUIUtility::set_hotControl(0);
                e->Use();
            }
            break;
        case EventType::KeyDown:
        {
            // The event is left unused, so the field that does have the focus can still handle it.
            if (GUIUtility::get_keyboardControl() != id)
                return;
            // The editor gets the first look at the key. Only what it does not handle is treated
            // as text to insert.
            if (editor->HandleKeyEvent(e))
            {
                e->Use();
                changed = true;
                content->set_text(editor->get_text());
                break;
            }
            const uint16_t c = e->get_character();
            // Tab is left unused, whether it arrives as a key code or as a character, and is not
            // inserted.
            if (static_cast<int32_t>(e->get_keyCode()) == 9 || c == 9)
                return;
            // In a single-line field Enter is left for others to handle, unless Alt is held.
            if (c == 10 && !multiline && !e->get_alt())
                return;
            // The style's own font comes first, then the skin's; both may be missing.
            Font* font = style->get_font();
            if (font == nullptr)
                font = Checked(get_skin())->get_font();
            // Without a font of its own or of the skin the field draws with the built-in font,
            // which has every printable character.
            const bool drawable = font != nullptr ? font->HasCharacter(static_cast<char16_t>(c)) : c >= 32 && c != 127;
            // A line break is accepted without asking the font. A break that has come this far is
            // in a multi-line field or was typed with Alt.
            if (c == 10 || (c != 0 && drawable))
            {
                editor->Insert(c);
                changed = true;
            }
            else if (c == 0)
            {
                // A key event without a character may belong to text being composed by an input
                // method. While there is composed text, the selection is deleted to make room for
                // it. The event counts as used either way.
                System::String* composition = Input::get_compositionString();
                if (composition != nullptr && composition->Length() > 0)
                {
                    editor->ReplaceSelection(System::String::Empty());
                    changed = true;
                }
                e->Use();
            }
            break;
        }
        case EventType::Repaint:
            // The focused field is drawn by its editor, including cursor and selection; the others
            // are drawn by the style as ordinary content.
            if (GUIUtility::get_keyboardControl() == id)
                editor->DrawCursor(content->get_text());
            else
                style->Draw(position, content, id, false);
            break;
        default:
            break;
    }
    // Tells the engine that the keyboard is currently going into a text field.
    if (GUIUtility::get_keyboardControl() == id)
        GUIUtility::set_textFieldInput(true);
    if (changed)
    {
        set_changed(true);
        // The limit is applied again, since an edit can have made the text longer than allowed.
        content->set_text(CutTo(editor->get_text(), maxLength));
        // Inserted characters have not used the event before this point.
        e->Use();
    }
}

// On touch devices the on-screen keyboard does the editing: a press opens it, and each Repaint
// copies its text into the content until it reports that it is done.
void GUI::HandleTextFieldTouch(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                               GUIStyle* style, System::String* secureText, uint16_t maskChar)
{
    System::Type* editorType = aot::ClassGetSystemType(aot::ClassOf<TextEditor>());
    TextEditor* editor = aot::As<TextEditor*>(GUIUtility::GetStateObject(editorType, id));
    Event* e = Checked(Event::get_current());
    switch (e->get_type())
    {
        case EventType::MouseDown:
            if (Inside(position, e->get_mousePosition()))
            {
                GUIUtility::set_hotControl(id);
                // Only one field at a time may follow the keyboard. The field that had it before
                // drops its reference, or it would go on copying text meant for this one.
                if (s_TouchFieldId != -1 && s_TouchFieldId != id)
                {
                    if (TextEditor* other = aot::As<TextEditor*>(GUIUtility::GetStateObject(editorType, s_TouchFieldId)))
                        other->keyboardOnScreen = nullptr;
                }
                s_TouchFieldId = id;
                if (GUIUtility::get_keyboardControl() != id)
                    GUIUtility::set_keyboardControl(id);
                // With a secure text the keyboard starts from that text and is opened in secure
                // mode.
                editor->keyboardOnScreen =
                    TouchScreenKeyboard::Open(secureText != nullptr ? secureText : content->get_text(),
                                              TouchScreenKeyboardType::Default, true, multiline, secureText != nullptr);
                e->Use();
            }
            break;
        case EventType::Repaint:
        {
            if (editor->keyboardOnScreen != nullptr)
            {
                content->set_text(CutTo(editor->keyboardOnScreen->get_text(), maxLength));
                // Once the keyboard is done the field lets go of it, and only then is the change
                // flag raised, after the last text has been copied.
                if (editor->keyboardOnScreen->get_done())
                {
                    editor->keyboardOnScreen = nullptr;
                    set_changed(true);
                }
            }
            // The real text is set aside, the masked one is drawn, and the real one is put back
            // afterwards, so the caller does not receive the mask characters as its new text.
            System::String* kept = content->get_text();
            if (secureText != nullptr)
                content->set_text(MaskedText(kept, maskChar));
            style->Draw(position, content, id, false);
            content->set_text(kept);
            break;
        }
        default:
            break;
    }
}

// ---- legacy screen GUI elements -------------------------------------------------------------------

Material* GUIText::get_material()
{
    return AOT_ICALL(Material* (*)(GUIText*), "TalvoEngine.GUIText::get_material()")(this);
}

Color GUITexture::get_color()
{
    Color value;
    AOT_ICALL(void (*)(GUITexture*, Color*), "TalvoEngine.GUITexture::INTERNAL_get_color(TalvoEngine.Color&)")(this,
                                                                                                             &value);
    return value;
}

void GUITexture::set_color(Color value)
{
    AOT_ICALL(void (*)(GUITexture*, Color*), "TalvoEngine.GUITexture::INTERNAL_set_color(TalvoEngine.Color&)")(this,
                                                                                                             &value);
}

void GUITexture::set_texture(Texture* value)
{
    AOT_ICALL(void (*)(GUITexture*, Texture*), "TalvoEngine.GUITexture::set_texture(TalvoEngine.Texture)")(this, value);
}

// ---- metadata -----------------------------------------------------------------------------------

AOT_DEFINE_ENUM(EventType, "TalvoEngine", "EventType", {"MouseDown", 0}, {"MouseUp", 1}, {"MouseMove", 2},
                {"MouseDrag", 3}, {"KeyDown", 4}, {"KeyUp", 5}, {"ScrollWheel", 6}, {"Repaint", 7}, {"Layout", 8},
                {"DragUpdated", 9}, {"DragPerform", 10}, {"Ignore", 11}, {"Used", 12}, {"ValidateCommand", 13},
                {"ExecuteCommand", 14}, {"DragExited", 15}, {"ContextClick", 16})
AOT_DEFINE_ENUM(EventModifiers, "TalvoEngine", "EventModifiers", {"None", 0}, {"Shift", 1}, {"Control", 2},
                {"Alt", 4}, {"Command", 8}, {"Numeric", 16}, {"CapsLock", 32}, {"FunctionKey", 64})
AOT_DEFINE_ENUM(FocusType, "TalvoEngine", "FocusType", {"Native", 0}, {"Keyboard", 1}, {"Passive", 2})
AOT_DEFINE_ENUM(ImagePosition, "TalvoEngine", "ImagePosition", {"ImageLeft", 0}, {"ImageAbove", 1}, {"ImageOnly", 2},
                {"TextOnly", 3})
AOT_DEFINE_ENUM(TextureScaleMode, "TalvoEngine", "TextureScaleMode", {"Stretch", 0}, {"Crop", 1}, {"Fit", 2})
AOT_DEFINE_ENUM(TextClipping, "TalvoEngine", "TextClipping", {"Overflow", 0}, {"Clip", 1})
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(TalvoEngine::Event, "TalvoEngine", "Event")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Current);
    AOT_STATIC_FIELD(s_MasterEvent);
    AOT_METHOD(Internal_MakeMasterEventCurrent);
    AOT_METHOD(PopEvent);
    AOT_METHOD(Use);
    AOT_METHOD(get_type);
    AOT_METHOD(get_current);
    AOT_METHOD(KeyboardEvent);
}

AOT_DEFINE_CLASS(TalvoEngine::GUIContent, "TalvoEngine", "GUIContent")
{
    AOT_FIELD(m_Text).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Image).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Tooltip).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(none);
    AOT_STATIC_FIELD(s_Text);
    AOT_STATIC_FIELD(s_Image);
    AOT_STATIC_FIELD(s_TextImage);
}

AOT_DEFINE_CLASS(TalvoEngine::GUIStyleState, "TalvoEngine", "GUIStyleState")
{
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_SourceStyle).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Background).Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::Internal_DrawArguments, "TalvoEngine", "Internal_DrawArguments")
{
    AOT_FIELD(target);
    AOT_FIELD(position);
    AOT_FIELD(isHover);
    AOT_FIELD(isActive);
    AOT_FIELD(on);
    AOT_FIELD(hasKeyboardFocus);
}

AOT_DEFINE_CLASS(TalvoEngine::Internal_DrawWithTextSelectionArguments, "TalvoEngine",
                 "Internal_DrawWithTextSelectionArguments")
{
    AOT_FIELD(target);
    AOT_FIELD(position);
    AOT_FIELD(firstPos);
    AOT_FIELD(lastPos);
    AOT_FIELD(cursorColor);
    AOT_FIELD(selectionColor);
    AOT_FIELD(isHover);
    AOT_FIELD(isActive);
    AOT_FIELD(on);
    AOT_FIELD(hasKeyboardFocus);
    AOT_FIELD(drawSelectionAsComposition);
}

AOT_DEFINE_CLASS(TalvoEngine::GUIStyle, "TalvoEngine", "GUIStyle")
{
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Normal).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Hover).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Active).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Focused).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_OnNormal).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_OnHover).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_OnActive).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_OnFocused).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Border).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Padding).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Margin).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Overflow).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_FontInternal).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_None);
    AOT_STATIC_FIELD(showKeyboardFocus);
    AOT_METHOD(InternalOnAfterDeserialize).Flags(aot::kMethodPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::GUISettings, "TalvoEngine", "GUISettings")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    // The second attribute names the field's former spelling, so settings saved under the older
    // name still load into this one.
    AOT_FIELD(m_DoubleClickSelectsWord).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_SelectWordOnDoubleClick">);
    AOT_FIELD(m_TripleClickSelectsLine).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_SelectLineOnTripleClick">);
    AOT_FIELD(m_CursorColor).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CursorFlashSpeed).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_SelectionColor).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
}

AOT_DEFINE_CLASS(TalvoEngine::GUISkin, "TalvoEngine", "GUISkin")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    // The stored layout of a skin asset: the font, the twenty slots in slot order, the
    // custom styles and the settings.
    d.Flags(aot::kTypeAttrSealed);
    // Stored data refers to these fields by name. Renaming one needs an EarlierName attribute, as
    // on m_Settings below, or saved skins lose that value.
    AOT_FIELD(m_Font).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_box).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_button).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_toggle).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_label).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_textField).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_textArea).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_window).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_horizontalSlider).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_horizontalSliderThumb).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_verticalSlider).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_verticalSliderThumb).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_horizontalScrollbar).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_horizontalScrollbarThumb).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_horizontalScrollbarLeftButton).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_horizontalScrollbarRightButton).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_verticalScrollbar).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_verticalScrollbarThumb).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_verticalScrollbarUpButton).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_verticalScrollbarDownButton).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_scrollView).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CustomStyles).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Settings).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_SkinSettings">);
    AOT_STATIC_FIELD(current);
    AOT_STATIC_FIELD(ms_Error);
    AOT_STATIC_FIELD(skinChanged);
    AOT_METHOD(OnEnable);
    AOT_METHOD(GetEnumerator);
}

AOT_DEFINE_CLASS(TalvoEngine::GUISkin::SkinChangedCallback, "TalvoEngine", "SkinChangedCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<TalvoEngine::GUISkin>();
}

AOT_DEFINE_CLASS(TalvoEngine::GUISkinStyleEnumerator, "TalvoEngine", "GUISkinStyleEnumerator")
{
    d.Flags(aot::kTypeAttrSealed);
    // GetEnumerator returns the interface type, so the three methods are registered as virtual to
    // be reached through it.
    d.Interface<System::Collections::IEnumerator>();
    AOT_FIELD(styles).Flags(aot::kFieldPrivate);
    AOT_FIELD(index).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Current).Virtual();
    AOT_METHOD(MoveNext).Virtual();
    AOT_METHOD(Reset).Virtual();
}

AOT_DEFINE_CLASS(TalvoEngine::GUITargetAttribute, "TalvoEngine", "GUITargetAttribute")
{
    AOT_FIELD(displayMask);
    AOT_METHOD(GetGUITargetAttrValue);
}

// It needs no members: EndGUIFromException recognises the exception by its class alone.
AOT_DEFINE_CLASS(TalvoEngine::ExitGUIException, "TalvoEngine", "ExitGUIException") {}

AOT_DEFINE_CLASS(TalvoEngine::GUIUtility, "TalvoEngine", "GUIUtility")
{
    AOT_STATIC_FIELD(s_SkinMode);
    AOT_STATIC_FIELD(s_OriginalID);
    AOT_STATIC_FIELD(s_BuiltSkin);
    AOT_STATIC_FIELD(s_StateObjects);
    AOT_METHOD(BeginGUI);
    AOT_METHOD(EndGUI);
    AOT_METHOD(EndGUIFromException);
    AOT_METHOD(GetDefaultSkin);
}

AOT_DEFINE_CLASS(TalvoEngine::GUI, "TalvoEngine", "GUI")
{
    AOT_STATIC_FIELD(s_Skin);
    AOT_STATIC_FIELD(s_BoxHash);
    AOT_STATIC_FIELD(s_HashesMade);
    AOT_STATIC_FIELD(s_TouchFieldId);
    AOT_METHOD(CallWindowDelegate);
}

AOT_DEFINE_CLASS(TalvoEngine::GUI::WindowFunction, "TalvoEngine", "WindowFunction") {}

AOT_DEFINE_CLASS(TalvoEngine::GUIText, "TalvoEngine", "GUIText")
{
    d.Flags(aot::kTypeAttrSealed);
}

AOT_DEFINE_CLASS(TalvoEngine::GUITexture, "TalvoEngine", "GUITexture")
{
    d.Flags(aot::kTypeAttrSealed);
}
