/*
 * Carries calls from the managed GUI classes to native code. Each managed object holds a handle to
 * a native record (InputEvent, GUIStyle or GUIStyleState): an Init call allocates it, the
 * accessors resolve it or raise, and Cleanup clears the handle before deleting. Drawing and
 * measuring calls resolve the style, turn the managed content into a GUIContent that borrows its
 * strings, and pass both to the current display's GUIState. Textures and fonts are kept as
 * instance IDs and turned back into wrappers when asked for. Event records are also listed in a
 * map under a mutex, so that ReleaseManagedEventRecords can free those never cleaned up.
 */
#include "Runtime/IMGUI/IMGUIBindings.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Text/Font.h"

using namespace IMGUI;

namespace
{
// The native records of live managed events. The master event is held by a managed static, so
// its finalizer never runs: the module lets go of whatever is still here when it goes.
std::mutex gEventRecordsMutex;
// Maps each native record to the managed event that owns it, so that teardown can find the event
// whose handle has to be cleared. Init adds an entry, Cleanup erases it and
// ReleaseManagedEventRecords takes them all; every access holds gEventRecordsMutex.
std::unordered_map<InputEvent*, ScriptingObjectRef> gEventRecords;

// Managed GUIContent: m_Text, m_Image, m_Tooltip from the first field on.
constexpr int32_t kContentTextOffset = 16;
// Each field is one 8-byte reference, hence 16, 24, 32. ReadContent reads raw memory at these
// offsets, so a change to the field order of the managed class has to be matched here; the
// compiler cannot notice a mismatch.
constexpr int32_t kContentImageOffset = 24;
constexpr int32_t kContentTooltipOffset = 32;

// Copies a field straight out of a managed object's memory. The object must not be null, which
// ReadContent checks first, and T must be a plain type that can be copied byte by byte, such as a
// reference.
template <typename T>
T ReadField(ScriptingObjectRef object, int32_t offset)
{
    T value;
    // Copying the bytes avoids reading the object through a pointer of an unrelated type, which
    // the language does not define.
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

// Gives the native record behind a wrapper, or raises when there is none. The reference is to the
// record itself, so setters write through it; it must not be kept past the call, because the
// wrapper's Cleanup deletes the record.
template <typename T>
T& RecordOrThrow(ScriptingObjectRef self)
{
    return *GetHandleRecordOrThrow<T>(self);
}

// The counterpart of RecordOrThrow for calls that receive the native GUIStyle pointer itself
// instead of its managed wrapper. A null pointer raises the same exception; any other value is
// taken to be a live GUIStyle without a check.
GUIStyle& StyleOrThrow(void* style)
{
    if (style == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<GUIStyle*>(style);
}

// Turns a managed object into the ID that styles and contents store. A null wrapper and a wrapper
// whose native object is gone both give 0, the value for no object, so assigning either one clears
// the stored reference.
int32_t InstanceIDOf(ScriptingObjectRef wrapper)
{
    if (wrapper == nullptr)
        return 0;
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper));
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The reverse of InstanceIDOf: 0 gives null without a lookup, and so does an ID that no object
// answers to. The lookup is allowed to load the object, so a plain getter may cause a load;
// loading code uses LoadedWrapperOf instead.
ScriptingObjectRef WrapperOf(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = LookupObjectByInstanceID(instanceID, kLookupMayLoad);
    return object != nullptr ? GetOrCreateScriptingObject(object) : nullptr;
}

// The wrapper of a reference a style just read, resolved as the loading thread may (the
// object map under its lock, else the persistent manager's locked load). A reference to an
// object of another class (damaged or foreign data) is dropped and reported: the style
// then draws as if it had none.
template <class Expected>
ScriptingObjectRef LoadedWrapperOf(int32_t& instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The class can be checked only when the wrapper has a native object. If it has none, the
    // wrapper is returned as it is and the stored ID is kept.
    ScriptingObjectRef wrapper = ResolveScriptingObjectForRead(instanceID, kTransferOnLoadingThread);
    const Object* native = wrapper != nullptr ? static_cast<const Object*>(ScriptingObjectGetCachedPtr(wrapper)) : nullptr;
    if (native != nullptr && !IsDerivedFromClassID(native->GetClassID(), Expected::kClassID))
    {
        EngineString message("A stored GUI style refers to an object of class ");
        message += native->GetClassName();
        message += " where a ";
        message += Expected::GetClassNameStatic();
        message += " belongs; the reference is dropped.";
        ErrorString(message);
        // instanceID refers to the style's own field, so this clears the stored reference itself.
        // A second read then stops at the test for 0 and the message is not repeated. For example,
        // a font's ID in m_Background is reported once, becomes 0, and gives null from then on.
        instanceID = 0;
        return nullptr;
    }
    return wrapper;
}

// The managed content as the native record, borrowing its strings for the call.
GUIContent ReadContent(ScriptingObjectRef content)
{
    // Starts as an empty content, and the parts that are null in the managed object keep their
    // defaults. A content with just an image therefore comes out with its image and no text.
    GUIContent out;
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return out;
    }
    if (ScriptingStringRef text = ReadField<ScriptingStringRef>(content, kContentTextOffset))
    {
        // Points into the managed string without copying, so the result is good only while that
        // string lives and must not be stored beyond the call. The length goes along with the
        // pointer, counted in 16-bit units and not in UTF-8 bytes.
        out.m_Text = reinterpret_cast<const uint16_t*>(text->Chars());
        out.m_TextLength = text->Length();
    }
    if (ScriptingStringRef tooltip = ReadField<ScriptingStringRef>(content, kContentTooltipOffset))
    {
        out.m_Tooltip = reinterpret_cast<const uint16_t*>(tooltip->Chars());
        out.m_TooltipLength = tooltip->Length();
    }
    // The image is held as an instance ID, not as a pointer; a missing or destroyed texture
    // becomes 0.
    out.m_Image = InstanceIDOf(ReadField<ScriptingObjectRef>(content, kContentImageOffset));
    return out;
}
} // namespace

// Event ----------------------------------------------------------------------------------------

void Event_CUSTOM_Init(ScriptingObjectRef self, int32_t displayIndex)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    InputEvent* record = new InputEvent(displayIndex);
    {
        std::lock_guard<std::mutex> lock(gEventRecordsMutex);
        // Listed before the handle is set, so that a record reachable from a managed event is
        // already known to the teardown.
        gEventRecords[record] = self;
    }
    SetHandleRecord(self, record);
}

// Frees the record in an order that leaves no pointer to it behind: out of the map, so that
// teardown cannot delete it a second time; out of any GUI state that borrowed it; out of the
// managed handle; and then deleted. When the handle is already empty, after an earlier Cleanup or
// after ReleaseManagedEventRecords, nothing happens.
void Event_CUSTOM_Cleanup(ScriptingObjectRef self)
{
    InputEvent* record = GetHandleRecord<InputEvent>(self);
    if (record == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(gEventRecordsMutex);
        gEventRecords.erase(record);
    }
    ForgetBorrowedGUIEvent(record);
    SetHandleRecord(self, nullptr);
    delete record;
}

int32_t Event_CUSTOM_get_rawType(ScriptingObjectRef self)
{
    return static_cast<int32_t>(RecordOrThrow<InputEvent>(self).type);
}

// Unlike rawType, the stored type passes through the filter of the GUI state, so the two can
// differ for one event. The state is that of the event's own display, which need not be the
// current one.
int32_t Event_CUSTOM_get_type(ScriptingObjectRef self)
{
    const InputEvent& event = RecordOrThrow<InputEvent>(self);
    return static_cast<int32_t>(GetGUIStateForDisplay(event.displayIndex).FilterEventType(event.type));
}

void Event_CUSTOM_set_type(ScriptingObjectRef self, int32_t type)
{
    RecordOrThrow<InputEvent>(self).type = type;
}

void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectRef self, Vector2f* value)
{
    *value = RecordOrThrow<InputEvent>(self).mousePosition;
}

int32_t Event_CUSTOM_get_modifiers(ScriptingObjectRef self)
{
    return RecordOrThrow<InputEvent>(self).modifiers;
}

void Event_CUSTOM_set_modifiers(ScriptingObjectRef self, int32_t modifiers)
{
    RecordOrThrow<InputEvent>(self).modifiers = modifiers;
}

int32_t Event_CUSTOM_get_clickCount(ScriptingObjectRef self)
{
    return RecordOrThrow<InputEvent>(self).clickCount;
}

uint16_t Event_CUSTOM_get_character(ScriptingObjectRef self)
{
    return RecordOrThrow<InputEvent>(self).character;
}

void Event_CUSTOM_set_character(ScriptingObjectRef self, uint16_t character)
{
    RecordOrThrow<InputEvent>(self).character = character;
}

ScriptingStringRef Event_CUSTOM_get_commandName(ScriptingObjectRef self)
{
    // The record may have no command name; the null is replaced because ScriptingStringNew is to
    // be given a real string.
    const char* name = RecordOrThrow<InputEvent>(self).GetCommandName();
    return ScriptingStringNew(name != nullptr ? name : "");
}

int32_t Event_CUSTOM_get_keyCode(ScriptingObjectRef self)
{
    return RecordOrThrow<InputEvent>(self).keyCode;
}

void Event_CUSTOM_set_keyCode(ScriptingObjectRef self, int32_t keyCode)
{
    // The record keeps key codes in 16 bits, so higher bits are cut off: 65537 would be stored as
    // 1.
    RecordOrThrow<InputEvent>(self).keyCode = static_cast<uint16_t>(keyCode);
}

// Makes a native record the event of its display's GUI state. The state borrows the pointer and
// does not own it, which is why both places that delete records call ForgetBorrowedGUIEvent first.
// A null record is ignored and leaves the borrowed event as it was.
void Event_CUSTOM_Internal_SetNativeEvent(void* record)
{
    if (record == nullptr)
        return;
    InputEvent* event = static_cast<InputEvent*>(record);
    GetGUIStateForDisplay(event->displayIndex).SetBorrowedEvent(event);
}

void Event_CUSTOM_set_displayIndex(ScriptingObjectRef self, int32_t displayIndex)
{
    // The index later selects a GUI state, so it is kept within 0 to kDisplayCount - 1. Anything
    // else, such as -1 or kDisplayCount itself, becomes display 0 instead of raising.
    RecordOrThrow<InputEvent>(self).displayIndex = displayIndex >= 0 && displayIndex < kDisplayCount ? displayIndex : 0;
}

// Overwrites the stored type, so after this call rawType reports kUsed as well and the former type
// cannot be read back from the event.
void Event_CUSTOM_Use(ScriptingObjectRef self)
{
    RecordOrThrow<InputEvent>(self).type = InputEvent::kUsed;
}

// Hands the caller's own record to the queue to be filled in, so no new event is allocated. The
// record is resolved first, so an event without one raises even when there is no queue; without a
// queue the answer is false.
int32_t Event_CUSTOM_PopEvent(ScriptingObjectRef event)
{
    InputEvent& record = RecordOrThrow<InputEvent>(event);
    GUIEventManager* queue = GetGUIEventManagerPtr();
    return ScriptingBoolOut(queue != nullptr && queue->PopEvent(record));
}

// GUI ------------------------------------------------------------------------------------------

void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf* value)
{
    *value = GetCurrentGUIState().color;
}

void GUI_CUSTOM_INTERNAL_set_color(const ColorRGBAf* value)
{
    GetCurrentGUIState().color = *value;
}

void GUI_CUSTOM_INTERNAL_set_contentColor(const ColorRGBAf* value)
{
    GetCurrentGUIState().contentColor = *value;
}

void GUI_CUSTOM_set_changed(int32_t value)
{
    // Brings whatever the managed side passes as true down to 1, so the state holds just 0 or 1.
    GetCurrentGUIState().changed = ScriptingBoolIn(value) ? 1 : 0;
}

void GUI_CUSTOM_set_enabled(int32_t value)
{
    GetCurrentGUIState().enabled = ScriptingBoolIn(value) ? 1 : 0;
}

void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectRef content, void* style)
{
    // The style is resolved in a statement of its own, ahead of the content: a null style raises
    // before a null content can be warned about.
    GUIStyle& native = StyleOrThrow(style);
    DoLabel(GetCurrentGUIState(), *position, ReadContent(content), native);
}

int32_t GUI_CUSTOM_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectRef content, void* style)
{
    GUIStyle& native = StyleOrThrow(style);
    return ScriptingBoolOut(DoButton(GetCurrentGUIState(), *position, ReadContent(content), native));
}

// Here style and skin are managed objects, unlike the native style pointer of DoLabel and
// DoButton, because a window holds on to them through handles. Without a GUI manager the window is
// not recorded and the result is an empty rectangle.
void GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, const Rectf* clientRect, ScriptingObjectRef function,
                                       ScriptingObjectRef content, ScriptingObjectRef style, ScriptingObjectRef skin,
                                       int32_t forceRect, Rectf* result)
{
    GUIState& state = GetCurrentGUIState();
    GUIManager* manager = GetGUIManagerPtr();
    if (manager == nullptr)
    {
        *result = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // The list is dereferenced without a test, so this call depends on getting one when it passes
    // true. The rectangle queries below pass false and work with a pointer that may be null.
    GUIWindowList& list = *manager->GetWindowList(state.display, true);
    *result = DoWindow(state, list, id, *clientRect, function, ReadContent(content), style, skin,
                       ScriptingBoolIn(forceRect));
}

// The list is null when there is no manager and may be null when the display has none; it is
// passed on as a pointer, so GetWindowRect has to deal with that case.
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* result)
{
    GUIManager* manager = GetGUIManagerPtr();
    *result = GetWindowRect(manager != nullptr ? manager->GetWindowList(GetCurrentGUIState().display, false) : nullptr,
                            windowID);
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect)
{
    GUIManager* manager = GetGUIManagerPtr();
    MoveWindow(manager != nullptr ? manager->GetWindowList(GetCurrentGUIState().display, false) : nullptr, windowID,
               *rect);
}

// The managed blend material is the one the GUI uses for clipped drawing. Null is returned while
// that material does not exist.
ScriptingObjectRef GUI_CUSTOM_get_blendMaterial()
{
    Talvo::Material* material = GetGUIClipMaterial();
    return material != nullptr ? GetOrCreateScriptingObject(material) : nullptr;
}

ScriptingObjectRef GUI_CUSTOM_get_blitMaterial()
{
    Talvo::Material* material = GetGUIBlitMaterial();
    return material != nullptr ? GetOrCreateScriptingObject(material) : nullptr;
}

float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed()
{
    return 2.0f;
}

// GUIStyleState --------------------------------------------------------------------------------

void GUIStyleState_CUSTOM_Init(ScriptingObjectRef self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    SetHandleRecord(self, new GUIStyleState());
}

void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectRef self)
{
    GUIStyleState* record = GetHandleRecord<GUIStyleState>(self);
    if (record == nullptr)
        return;
    // The handle is emptied before the record goes, so that a repeated Cleanup finds null and
    // returns.
    SetHandleRecord(self, nullptr);
    delete record;
}

ScriptingObjectRef GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectRef self)
{
    return WrapperOf(RecordOrThrow<GUIStyleState>(self).m_Background);
}

ScriptingObjectRef GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObjectRef self)
{
    // The field is passed by reference, so a background of the wrong class is also erased from the
    // record; the ordinary getter above leaves the field alone.
    return LoadedWrapperOf<Texture2D>(RecordOrThrow<GUIStyleState>(self).m_Background);
}

void GUIStyleState_CUSTOM_SetBackgroundInternal(ScriptingObjectRef self, ScriptingObjectRef texture)
{
    // Stores the ID alone. Nothing here checks the class of the texture, and a null texture clears
    // the background.
    RecordOrThrow<GUIStyleState>(self).m_Background = InstanceIDOf(texture);
}

void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectRef self, const ColorRGBAf* value)
{
    RecordOrThrow<GUIStyleState>(self).m_TextColor = *value;
}

// GUIStyle -------------------------------------------------------------------------------------

void GUIStyle_CUSTOM_Init(ScriptingObjectRef self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    SetHandleRecord(self, new GUIStyle());
}

// Makes an independent record with the copy constructor, so later changes to one style's own
// fields do not touch the other's. The source is resolved before the allocation: if it has no
// record, the call raises with nothing allocated and self unchanged.
void GUIStyle_CUSTOM_InitCopy(ScriptingObjectRef self, ScriptingObjectRef other)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    const GUIStyle& source = RecordOrThrow<GUIStyle>(other);
    SetHandleRecord(self, new GUIStyle(source));
}

void GUIStyle_CUSTOM_Cleanup(ScriptingObjectRef self)
{
    GUIStyle* record = GetHandleRecord<GUIStyle>(self);
    if (record == nullptr)
        return;
    SetHandleRecord(self, nullptr);
    delete record;
}

ScriptingStringRef GUIStyle_CUSTOM_get_name(ScriptingObjectRef self)
{
    const EngineString& name = RecordOrThrow<GUIStyle>(self).m_Name;
    // The length is passed explicitly, so the name does not depend on a terminating zero.
    return ScriptingStringNewWithLength(name.c_str(), name.size());
}

void GUIStyle_CUSTOM_set_name(ScriptingObjectRef self, ScriptingStringRef name)
{
    RecordOrThrow<GUIStyle>(self).m_Name = ScriptingStringToUTF8(name);
}

// Hands out a pointer to a state that belongs to this style, so writes through it change the
// style, and it must not be used after the style's Cleanup. The result may be null, a case
// AssignStyleState allows for.
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectRef self, int32_t index)
{
    return RecordOrThrow<GUIStyle>(self).GetState(index);
}

// Copies the values of the source into the style's own state; the source stays with its owner and
// is not referred to afterwards. If the index has no state or the source is null, the style is
// left unchanged and nothing is raised.
void GUIStyle_CUSTOM_AssignStyleState(ScriptingObjectRef self, int32_t index, void* source)
{
    GUIStyleState* target = RecordOrThrow<GUIStyle>(self).GetState(index);
    if (target != nullptr && source != nullptr)
        *target = *static_cast<const GUIStyleState*>(source);
}

void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectRef self, int32_t index)
{
    return RecordOrThrow<GUIStyle>(self).GetOffset(index);
}

// Works as AssignStyleState does, by value and with nulls ignored, on the style's RectOffset
// records.
void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObjectRef self, int32_t index, void* source)
{
    RectOffset* target = RecordOrThrow<GUIStyle>(self).GetOffset(index);
    if (target != nullptr && source != nullptr)
        *target = *static_cast<const RectOffset*>(source);
}

// Each use defines a getter and setter pair by joining the name to a fixed prefix: (fontSize,
// m_FontSize) yields GUIStyle_CUSTOM_get_fontSize and GUIStyle_CUSTOM_set_fontSize. Values are
// stored as given, without a range check.
#define TALVO_GUISTYLE_INT_PROPERTY(name, field)                                                                      \
    int32_t GUIStyle_CUSTOM_get_##name(ScriptingObjectRef self) { return RecordOrThrow<GUIStyle>(self).field; }      \
    void GUIStyle_CUSTOM_set_##name(ScriptingObjectRef self, int32_t value) { RecordOrThrow<GUIStyle>(self).field = value; }
// Booleans cross the managed boundary as 32-bit integers, so this variant converts in both
// directions.
#define TALVO_GUISTYLE_BOOL_PROPERTY(name, field)                                                                     \
    int32_t GUIStyle_CUSTOM_get_##name(ScriptingObjectRef self)                                                       \
    {                                                                                                                 \
        return ScriptingBoolOut(RecordOrThrow<GUIStyle>(self).field);                                                 \
    }                                                                                                                 \
    void GUIStyle_CUSTOM_set_##name(ScriptingObjectRef self, int32_t value)                                           \
    {                                                                                                                 \
        RecordOrThrow<GUIStyle>(self).field = ScriptingBoolIn(value);                                                 \
    }
// The floating-point variant; like the integer one it stores the value unchanged.
#define TALVO_GUISTYLE_FLOAT_PROPERTY(name, field)                                                                    \
    float GUIStyle_CUSTOM_get_##name(ScriptingObjectRef self) { return RecordOrThrow<GUIStyle>(self).field; }        \
    void GUIStyle_CUSTOM_set_##name(ScriptingObjectRef self, float value) { RecordOrThrow<GUIStyle>(self).field = value; }

// The first argument must match a declaration in the header exactly. A misspelt name would still
// compile here, as a new function, and leave the declared one undefined.
TALVO_GUISTYLE_INT_PROPERTY(imagePosition, m_ImagePosition)
TALVO_GUISTYLE_INT_PROPERTY(alignment, m_Alignment)
TALVO_GUISTYLE_BOOL_PROPERTY(wordWrap, m_WordWrap)
TALVO_GUISTYLE_INT_PROPERTY(clipping, m_TextClipping)
TALVO_GUISTYLE_FLOAT_PROPERTY(fixedWidth, m_FixedWidth)
TALVO_GUISTYLE_FLOAT_PROPERTY(fixedHeight, m_FixedHeight)
TALVO_GUISTYLE_BOOL_PROPERTY(stretchWidth, m_StretchWidth)
TALVO_GUISTYLE_BOOL_PROPERTY(stretchHeight, m_StretchHeight)
TALVO_GUISTYLE_INT_PROPERTY(fontSize, m_FontSize)
TALVO_GUISTYLE_INT_PROPERTY(fontStyle, m_FontStyle)
TALVO_GUISTYLE_BOOL_PROPERTY(richText, m_RichText)

void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObjectRef self, Vector2f* value)
{
    *value = RecordOrThrow<GUIStyle>(self).m_ContentOffset;
}

void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectRef self, const Vector2f* value)
{
    RecordOrThrow<GUIStyle>(self).m_ContentOffset = *value;
}

void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObjectRef self, Vector2f* value)
{
    *value = RecordOrThrow<GUIStyle>(self).m_ClipOffset;
}

void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObjectRef self, const Vector2f* value)
{
    RecordOrThrow<GUIStyle>(self).m_ClipOffset = *value;
}

float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style)
{
    return StyleOrThrow(style).GetLineHeight();
}

void GUIStyle_CUSTOM_SetFontInternal(ScriptingObjectRef self, ScriptingObjectRef font)
{
    RecordOrThrow<GUIStyle>(self).m_Font = InstanceIDOf(font);
}

ScriptingObjectRef GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectRef self)
{
    return WrapperOf(RecordOrThrow<GUIStyle>(self).m_Font);
}

ScriptingObjectRef GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(ScriptingObjectRef self)
{
    // The loading counterpart of GUIStyle_CUSTOM_GetFontInternal: it resolves the ID in the way
    // allowed during loading, and sets m_Font to 0 if the object is not a font.
    return LoadedWrapperOf<TextRendering::Font>(RecordOrThrow<GUIStyle>(self).m_Font);
}

void GUIStyle_CUSTOM_Internal_Draw(ScriptingObjectRef content, GUIDrawArguments* arguments)
{
    GUIStyle& style = StyleOrThrow(arguments->target);
    // The flags arrive as 32-bit integers, and any value other than 0 counts as true.
    style.Draw(GetCurrentGUIState(), arguments->position, ReadContent(content), arguments->hover != 0,
               arguments->active != 0, arguments->on != 0, arguments->keyFocus != 0);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* position, ScriptingObjectRef content,
                                                  int32_t controlID, int32_t on)
{
    // The style is resolved before the arguments are evaluated, an order C++17 guarantees for a
    // member call, so a null style raises without a content warning. The calculating calls below
    // rely on the same order.
    StyleOrThrow(style).DrawWithControlID(GetCurrentGUIState(), *position, ReadContent(content), controlID,
                                          ScriptingBoolIn(on));
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, const Rectf* position,
                                                            ScriptingObjectRef content, int32_t controlID, int32_t on)
{
    // Read on its own: a prefix label is drawn beside the control whose content is in use.
    const GUIContent label = ReadContent(content);
    // The label was read before the style is checked, so a null content is warned about here even
    // if the style then raises.
    StyleOrThrow(style).DrawWithControlID(GetCurrentGUIState(), *position, label, controlID, ScriptingBoolIn(on));
}

void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObjectRef content,
                                                    GUIDrawWithTextSelectionArguments* arguments)
{
    GUIStyle& style = StyleOrThrow(arguments->target);
    // The request is unpacked field by field because its layout is fixed by the managed side,
    // while the native selection uses real booleans and may be laid out freely.
    GUITextSelection selection;
    selection.firstPos = arguments->firstSelected;
    selection.lastPos = arguments->lastSelected;
    selection.cursorColor = arguments->cursorColor;
    selection.selectionColor = arguments->selectionColor;
    selection.isHover = arguments->hover != 0;
    selection.isActive = arguments->active != 0;
    selection.on = arguments->on != 0;
    selection.hasKeyboardFocus = arguments->keyFocus != 0;
    selection.asComposition = arguments->asComposition != 0;
    style.DrawWithTextSelection(GetCurrentGUIState(), arguments->position, ReadContent(content), selection);
}

// Reports the time of the last input on the current display, or 0 without a manager.
float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset()
{
    GUIManager* manager = GetGUIManagerPtr();
    return manager != nullptr ? manager->GetLastInputTime(GetCurrentDisplay()) : 0.0f;
}

void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectRef font)
{
    SetGUIStyleDefaultFont(InstanceIDOf(font));
}

void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectRef content, Vector2f* result)
{
    *result = StyleOrThrow(style).CalcSize(GetCurrentGUIState(), ReadContent(content));
}

float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectRef content, float width)
{
    return StyleOrThrow(style).CalcHeight(GetCurrentGUIState(), ReadContent(content), width);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptingObjectRef content,
                                                                    const Vector2f* constraints, Vector2f* result)
{
    *result = StyleOrThrow(style).CalcSizeWithConstraints(GetCurrentGUIState(), ReadContent(content), *constraints);
}

void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectRef content, float* minWidth,
                                              float* maxWidth)
{
    // The results go through locals that start at 0, so the caller's variables are written once,
    // after the measuring has returned, and get defined values.
    float low = 0.0f;
    float high = 0.0f;
    StyleOrThrow(style).CalcMinMaxWidth(GetCurrentGUIState(), ReadContent(content), low, high);
    *minWidth = low;
    *maxWidth = high;
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf* position,
                                                                   ScriptingObjectRef content, int32_t index,
                                                                   Vector2f* result)
{
    *result = StyleOrThrow(style).GetCursorPixelPosition(GetCurrentGUIState(), *position, ReadContent(content), index);
}

int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, const Rectf* position,
                                                                    ScriptingObjectRef content, const Vector2f* point)
{
    return StyleOrThrow(style).GetCursorStringIndex(GetCurrentGUIState(), *position, ReadContent(content), *point);
}

int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptingStringRef text, float width)
{
    GUIStyle& native = StyleOrThrow(style);
    GUIContent content;
    // This call receives a bare string, so the content is built by hand. A null string counts as
    // empty text, without the warning that ReadContent gives for a null content.
    if (text != nullptr)
    {
        content.m_Text = reinterpret_cast<const uint16_t*>(text->Chars());
        content.m_TextLength = text->Length();
    }
    return native.GetNumCharactersThatFitWithinWidth(GetCurrentGUIState(), content, width);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(void* style, const Rectf* position, ScriptingObjectRef content,
                                                       int32_t index, const ColorRGBAf* cursorColor)
{
    StyleOrThrow(style).DrawCursor(GetCurrentGUIState(), *position, ReadContent(content), index, *cursorColor);
}

// GUIUtility -----------------------------------------------------------------------------------

float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint()
{
    return GetCurrentGUIState().pixelsPerPoint;
}

int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType)
{
    return GetCurrentGUIState().GetControlID(hint, focusType);
}

int32_t GUIUtility_CUSTOM_Internal_GetHotControl()
{
    // The hot control is kept in the state shared by all displays, whereas keyboardControl below
    // belongs to the current display's state.
    return GetGUIStateShared().hotControl;
}

void GUIUtility_CUSTOM_Internal_SetHotControl(int32_t value)
{
    GetGUIStateShared().hotControl = value;
}

int32_t GUIUtility_CUSTOM_get_keyboardControl()
{
    return GetCurrentGUIState().keyboardControl;
}

void GUIUtility_CUSTOM_set_keyboardControl(int32_t value)
{
    GetCurrentGUIState().keyboardControl = value;
}

ScriptingStringRef GUIUtility_CUSTOM_get_systemCopyBuffer()
{
    const std::string& text = GetGUICopyBuffer();
    return ScriptingStringNewWithLength(text.data(), text.size());
}

void GUIUtility_CUSTOM_set_systemCopyBuffer(ScriptingStringRef value)
{
    const EngineString text = ScriptingStringToUTF8(value);
    // The buffer is built from pointer and length, so a zero character inside the text does not
    // cut it short.
    SetGUICopyBuffer(std::string(text.c_str(), text.size()));
}

ScriptingObjectRef GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t)
{
    // The skin mode chooses nothing: every mode gets the one default skin.
    return WrapperOf(GetDefaultGUISkinInstanceID());
}

void GUIUtility_CUSTOM_Internal_ExitGUI() {}

int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth()
{
    return GetCurrentGUIState().onGUIDepth;
}

void GUIUtility_CUSTOM_set_textFieldInput(int32_t value)
{
    // Without an input manager the setting is dropped, not remembered.
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(ScriptingBoolIn(value));
}

void ReleaseManagedEventRecords()
{
    std::unordered_map<InputEvent*, ScriptingObjectRef> records;
    {
        std::lock_guard<std::mutex> lock(gEventRecordsMutex);
        // The whole map is taken in one step, so the lock is held briefly and the calls below run
        // without it. Cleanup calls that come later find an empty handle and return, so no record
        // is deleted twice.
        records.swap(gEventRecords);
    }
    for (const auto& [record, self] : records)
    {
        // Same order as in Event_CUSTOM_Cleanup: the borrowed pointer and the managed handle are
        // dropped before the memory is freed.
        ForgetBorrowedGUIEvent(record);
        SetHandleRecord(self, nullptr);
        delete record;
    }
}
