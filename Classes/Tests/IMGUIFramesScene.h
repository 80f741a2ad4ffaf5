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
// Adds the probe script to the game object of that managed wrapper; "ok" or what went wrong.
std::string AddGuiProbe(System::Object* gameObject);
// Clicks the probe's button has reported so far.
int32_t GuiProbeClicks();
// The button's rectangle in GUI points (y down from the top of the screen).
constexpr float kButtonX = 20.0f;
constexpr float kButtonY = 70.0f;
constexpr float kButtonWidth = 120.0f;
constexpr float kButtonHeight = 30.0f;
} // namespace imgui_frames
