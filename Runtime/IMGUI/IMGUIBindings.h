/*
 * Declares the functions the managed GUI classes call, together with the two argument records they
 * share with native code. Calls on a managed object take it as self and work on the native record
 * behind it; most drawing and measuring calls take the native GUIStyle pointer as a void pointer
 * instead. Rectangles, vectors and colours cross by pointer, with results written to an output
 * parameter, and booleans cross as 32-bit integers. Init must come before any other call on an
 * object, and Cleanup ends the life of its record.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Scripting/InternalCallConventions.h"

// Native side of the managed immediate-mode GUI classes (Event, GUI, GUISettings,
// GUIStyleState, GUIStyle, GUIUtility; a style's offsets are the engine's RectOffset records). Every call works on the current
// display's GUI state. A wrapper without its native record raises
// System.NullReferenceException "GetRef"; a null GUIContent is warned about and drawn empty.

// The style drawing request, passed by reference (its exact layout).
struct GUIDrawArguments
{
    // The native GUIStyle to draw with, not its managed wrapper; null raises. It takes 8 bytes, so
    // position starts at 8 and the four flags at 24, 28, 32 and 36, which ends the record at 40.
    void* target;
    Rectf position;
    // This and the flags after it are 32-bit integers in which anything but 0 means true. They
    // must not become bool, which would change the layout.
    int32_t hover;
    int32_t active;
    int32_t on;
    int32_t keyFocus;
};
// Holds for 8-byte pointers: 8 + 16 + 4 * 4 = 40. With 4-byte pointers the record would be 36
// bytes and the build would stop here.
static_assert(sizeof(GUIDrawArguments) == 40, "the managed argument record is 40 bytes");

// A text control's drawing request with its selection, passed by reference (84 bytes: packed
// to 4 so that no tail padding follows the last flag).
#pragma pack(push, 4)
struct GUIDrawWithTextSelectionArguments
{
    // The native GUIStyle, as in GUIDrawArguments. This pointer would give the record an alignment
    // of 8 and round its 84 bytes up to 88 if the packing were removed.
    void* target;
    Rectf position;
    // The two ends of the selection, handed on as firstPos and lastPos without being sorted or
    // checked against the text length.
    int32_t firstSelected;
    int32_t lastSelected;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t hover;
    int32_t active;
    int32_t on;
    int32_t keyFocus;
    int32_t asComposition;
};
#pragma pack(pop)
// The sum is 8 + 16 + 2 * 4 + 2 * 16 + 5 * 4 = 84.
static_assert(sizeof(GUIDrawWithTextSelectionArguments) == 84, "the managed argument record is 84 bytes");
// The size alone would not reveal two fields of equal size that changed places, such as the two
// colours. These checks tie each name to its offset, so such a swap fails to compile.
static_assert(offsetof(GUIDrawWithTextSelectionArguments, position) == 8);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, firstSelected) == 24);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, lastSelected) == 28);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, cursorColor) == 32);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, selectionColor) == 48);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, hover) == 64);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, active) == 68);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, on) == 72);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, keyFocus) == 76);
static_assert(offsetof(GUIDrawWithTextSelectionArguments, asComposition) == 80);

// Event
// Frees the native records of managed events still alive (the master event lives as long as
// the managed runtime); their managed events are left without one.
void ReleaseManagedEventRecords();
// Gives the managed event a new native record, which the event owns until Cleanup or
// ReleaseManagedEventRecords frees it.
void Event_CUSTOM_Init(ScriptingObjectRef self, int32_t displayIndex);
void Event_CUSTOM_Cleanup(ScriptingObjectRef self);
int32_t Event_CUSTOM_get_rawType(ScriptingObjectRef self);
// The type as the GUI state of the event's display lets it through; get_rawType gives the stored
// one.
int32_t Event_CUSTOM_get_type(ScriptingObjectRef self);
void Event_CUSTOM_set_type(ScriptingObjectRef self, int32_t type);
void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectRef self, Vector2f* value);
int32_t Event_CUSTOM_get_modifiers(ScriptingObjectRef self);
void Event_CUSTOM_set_modifiers(ScriptingObjectRef self, int32_t modifiers);
int32_t Event_CUSTOM_get_clickCount(ScriptingObjectRef self);
uint16_t Event_CUSTOM_get_character(ScriptingObjectRef self);
void Event_CUSTOM_set_character(ScriptingObjectRef self, uint16_t character);
ScriptingStringRef Event_CUSTOM_get_commandName(ScriptingObjectRef self);
int32_t Event_CUSTOM_get_keyCode(ScriptingObjectRef self);
void Event_CUSTOM_set_keyCode(ScriptingObjectRef self, int32_t keyCode);
// Takes the native record, not the managed event. The record must stay alive while it is borrowed
// or be removed through Cleanup.
void Event_CUSTOM_Internal_SetNativeEvent(void* record);
void Event_CUSTOM_set_displayIndex(ScriptingObjectRef self, int32_t displayIndex);
void Event_CUSTOM_Use(ScriptingObjectRef self);
// Overwrites the given event with the next one from the queue and returns whether there was one.
int32_t Event_CUSTOM_PopEvent(ScriptingObjectRef event);

// GUI
void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf* value);
void GUI_CUSTOM_INTERNAL_set_color(const ColorRGBAf* value);
void GUI_CUSTOM_INTERNAL_set_contentColor(const ColorRGBAf* value);
void GUI_CUSTOM_set_changed(int32_t value);
void GUI_CUSTOM_set_enabled(int32_t value);
// The style is a native pointer, but the content is the managed object, read anew on each call.
void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectRef content, void* style);
int32_t GUI_CUSTOM_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectRef content, void* style);
// The rectangle comes back through result, which is written in every case, with zeros when no
// window could be recorded.
void GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, const Rectf* clientRect, ScriptingObjectRef function,
                                       ScriptingObjectRef content, ScriptingObjectRef style, ScriptingObjectRef skin,
                                       int32_t forceRect, Rectf* result);
// May return null, as may get_blitMaterial, so the managed caller has to expect it.
ScriptingObjectRef GUI_CUSTOM_get_blendMaterial();
ScriptingObjectRef GUI_CUSTOM_get_blitMaterial();

float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed();

// GUIStyleState
void GUIStyleState_CUSTOM_Init(ScriptingObjectRef self);
void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectRef self);
ScriptingObjectRef GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectRef self);
// For use while a style is being loaded. Unlike GetBackgroundInternal it checks the class of the
// object, and it may change the record by dropping a reference that does not fit.
ScriptingObjectRef GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObjectRef self);
void GUIStyleState_CUSTOM_SetBackgroundInternal(ScriptingObjectRef self, ScriptingObjectRef texture);
void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectRef self, const ColorRGBAf* value);

// GUIStyle
void GUIStyle_CUSTOM_Init(ScriptingObjectRef self);
// other must already have its record; self receives a new one of its own.
void GUIStyle_CUSTOM_InitCopy(ScriptingObjectRef self, ScriptingObjectRef other);
void GUIStyle_CUSTOM_Cleanup(ScriptingObjectRef self);
ScriptingStringRef GUIStyle_CUSTOM_get_name(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_name(ScriptingObjectRef self, ScriptingStringRef name);
// The pointer stays the property of the style and becomes invalid with the style's Cleanup; the
// caller must not free it.
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectRef self, int32_t index);
void GUIStyle_CUSTOM_AssignStyleState(ScriptingObjectRef self, int32_t index, void* source);
void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectRef self, int32_t index);
void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObjectRef self, int32_t index, void* source);
// This pair and the other plain property accessors, from alignment to richText, are generated by
// the TALVO_GUISTYLE macros in the source file, so a search for the full function name finds no
// definition. To add a property, declare the pair here and add one macro line there.
int32_t GUIStyle_CUSTOM_get_imagePosition(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_imagePosition(ScriptingObjectRef self, int32_t value);
int32_t GUIStyle_CUSTOM_get_alignment(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_alignment(ScriptingObjectRef self, int32_t value);
// A boolean property: the getter returns a managed boolean in an int32_t, and the setter takes
// one. stretchWidth, stretchHeight and richText work the same way.
int32_t GUIStyle_CUSTOM_get_wordWrap(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_wordWrap(ScriptingObjectRef self, int32_t value);
int32_t GUIStyle_CUSTOM_get_clipping(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_clipping(ScriptingObjectRef self, int32_t value);
void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObjectRef self, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectRef self, const Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObjectRef self, Vector2f* value);
void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObjectRef self, const Vector2f* value);
float GUIStyle_CUSTOM_get_fixedWidth(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_fixedWidth(ScriptingObjectRef self, float value);
float GUIStyle_CUSTOM_get_fixedHeight(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_fixedHeight(ScriptingObjectRef self, float value);
int32_t GUIStyle_CUSTOM_get_stretchWidth(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_stretchWidth(ScriptingObjectRef self, int32_t value);
int32_t GUIStyle_CUSTOM_get_stretchHeight(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_stretchHeight(ScriptingObjectRef self, int32_t value);
// From here on, calls with a void pointer named style expect the native record and raise if it is
// null.
float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style);
void GUIStyle_CUSTOM_SetFontInternal(ScriptingObjectRef self, ScriptingObjectRef font);
ScriptingObjectRef GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectRef self);
ScriptingObjectRef GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(ScriptingObjectRef self);
int32_t GUIStyle_CUSTOM_get_fontSize(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_fontSize(ScriptingObjectRef self, int32_t value);
int32_t GUIStyle_CUSTOM_get_fontStyle(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_fontStyle(ScriptingObjectRef self, int32_t value);
int32_t GUIStyle_CUSTOM_get_richText(ScriptingObjectRef self);
void GUIStyle_CUSTOM_set_richText(ScriptingObjectRef self, int32_t value);
// The style is not a parameter of its own here; it travels in the target field of the arguments.
void GUIStyle_CUSTOM_Internal_Draw(ScriptingObjectRef content, GUIDrawArguments* arguments);
// Passes a control ID instead of the separate hover, active and focus flags of Internal_Draw, and
// leaves those to be worked out by the style.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* position, ScriptingObjectRef content,
                                                  int32_t controlID, int32_t on);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, const Rectf* position,
                                                            ScriptingObjectRef content, int32_t controlID, int32_t on);
void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObjectRef content,
                                                    GUIDrawWithTextSelectionArguments* arguments);
float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset();
void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectRef font);
void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectRef content, Vector2f* result);
float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectRef content, float width);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptingObjectRef content,
                                                                    const Vector2f* constraints, Vector2f* result);
// Both outputs are written together after the measurement, so neither is changed if the style
// raises.
void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectRef content, float* minWidth,
                                              float* maxWidth);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf* position,
                                                                   ScriptingObjectRef content, int32_t index,
                                                                   Vector2f* result);
int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, const Rectf* position,
                                                                    ScriptingObjectRef content, const Vector2f* point);
// Takes a plain string where its neighbours take a GUIContent; null is treated as empty text.
int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptingStringRef text, float width);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(void* style, const Rectf* position, ScriptingObjectRef content,
                                                       int32_t index, const ColorRGBAf* cursorColor);

// GUILayoutUtility
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* result);
// Concerns the windows of the current display; an ID is not searched for on other displays.
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect);

// GUIUtility
float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint();
int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType);
// One value for all displays, while the keyboard control below is kept per display. Code that
// switches displays must not expect the two to change together.
int32_t GUIUtility_CUSTOM_Internal_GetHotControl();
void GUIUtility_CUSTOM_Internal_SetHotControl(int32_t value);
int32_t GUIUtility_CUSTOM_get_keyboardControl();
void GUIUtility_CUSTOM_set_keyboardControl(int32_t value);
ScriptingStringRef GUIUtility_CUSTOM_get_systemCopyBuffer();
void GUIUtility_CUSTOM_set_systemCopyBuffer(ScriptingStringRef value);
// skinMode has no effect on the result, which is null when the default skin cannot be found.
ScriptingObjectRef GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t skinMode);
void GUIUtility_CUSTOM_Internal_ExitGUI();
int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth();
void GUIUtility_CUSTOM_set_textFieldInput(int32_t value);
