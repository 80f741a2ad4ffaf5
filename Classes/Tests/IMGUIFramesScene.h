#pragma once

// The managed half of the immediate-mode GUI frames: a script whose OnGUI draws a box, a
// label and a button and counts the button's clicks. Kept apart from the engine's headers
// (the managed API has classes of the same names); objects cross as managed wrappers.
#include <cstdint>
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace imgui_frames
{
aot::Class* GuiProbeClass();
aot::Class* LayoutProbeClass();
aot::Class* PlainProbeClass();
// A script named as the user-authorization dialog's, logging as "dialog".
aot::Class* DialogProbeClass();
void ClearOrderLog();
// Adds the probe script to the game object of that managed wrapper; "ok" or what went wrong.
std::string AddGuiProbe(System::Object* gameObject);
// Clicks the probe's button has reported so far.
int32_t GuiProbeClicks();
// Two scripts that log the events their OnGUI sees ("name:Type ..."): the first uses
// automatic layout, the second (added after it) does not. "ok" or what went wrong.
std::string AddOrderProbes(System::Object* gameObject);
const std::string& OrderLog();

// A script whose OnGUI puts a label on the screen and a window laid out automatically with a
// label, a text field and a button (all through the auto-layout controls).
aot::Class* WindowProbeClass();
std::string AddWindowProbe(System::Object* gameObject);
struct WindowProbeState
{
    float window[4];  // the window's rectangle as the last GUI.Window call returned it
    float field[4];   // the field's and the button's rectangles inside the window
    float button[4];
    std::string text; // what the text field returned last
    int32_t clicks;
};
WindowProbeState GetWindowProbeState();

// A script without automatic layout whose OnGUI shows one text field at kFieldRect.
aot::Class* KeyFieldProbeClass();
std::string AddKeyFieldProbe(System::Object* gameObject, const char* text);
std::string KeyFieldText();
void SetKeyFieldText(const char* text);
// The probe draws a text area of the height (multiline) or the one-line field.
void SetKeyFieldLines(bool multiline, float height);
// Where the field draws the cursor at the index (GUI points, its x or its top).
float KeyFieldCursorPosition(int32_t index, bool vertical);
// The focused field's editor: "cursor C select S scroll X,Y selected \"...\"".
std::string KeyFieldEditorState();
constexpr float kFieldX = 10.0f;
constexpr float kFieldY = 10.0f;
constexpr float kFieldWidth = 120.0f;
constexpr float kFieldHeight = 24.0f;

// A script without automatic layout whose OnGUI draws "H", a grinning face emoji and "H"
// (spaces between) in white at each size of kEmojiLineSizes, each line's top at its
// kEmojiLineTops (GUI points, y down), in the default font.
aot::Class* EmojiLineProbeClass();
std::string AddEmojiLineProbe(System::Object* gameObject);
constexpr int32_t kEmojiLineSizes[3] = {12, 32, 200};
constexpr float kEmojiLineTops[3] = {6.0f, 30.0f, 84.0f};
constexpr float kEmojiLineLeft = 8.0f;

// Checks of the layout containers, the layout driver and the text editor with the engine's
// real styles, outside any OnGUI; each line is one mismatch (empty when all hold).
std::string RunLayoutChecks();
std::string RunTextEditorChecks();
// The skin's twenty slots, its lookup table and enumeration, and skinChanged.
std::string RunSkinSlotChecks();

// The button's rectangle in GUI points (y down from the top of the screen).
constexpr float kButtonX = 20.0f;
constexpr float kButtonY = 70.0f;
constexpr float kButtonWidth = 120.0f;
constexpr float kButtonHeight = 30.0f;
} // namespace imgui_frames
