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
// Adds the probe script to the game object of that managed wrapper; "ok" or what went wrong.
std::string AddGuiProbe(System::Object* gameObject);
// Clicks the probe's button has reported so far.
int32_t GuiProbeClicks();
// Two scripts that log the events their OnGUI sees ("name:Type ..."): the first uses
// automatic layout, the second (added after it) does not. "ok" or what went wrong.
std::string AddOrderProbes(System::Object* gameObject);
const std::string& OrderLog();

// The button's rectangle in GUI points (y down from the top of the screen).
constexpr float kButtonX = 20.0f;
constexpr float kButtonY = 70.0f;
constexpr float kButtonWidth = 120.0f;
constexpr float kButtonHeight = 30.0f;
} // namespace imgui_frames
