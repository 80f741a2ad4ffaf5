#pragma once

// The managed half of the built-in skin's player test: a script whose OnGUI draws a button
// and a focused text field with a selection, and notes the skin it was given. Kept apart
// from the engine's headers (the managed API has classes of the same names).
#include <cstdint>
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace imgui_skin_player
{
constexpr const char* kScriptAssembly = "IMGUISkinPlayer.dll";
aot::Class* SkinProbeClass();
// Adds the probe to the game object of that managed wrapper; "ok" or what went wrong.
std::string AddSkinProbe(System::Object* gameObject);

// What the probe's OnGUI saw of GUI.skin.
struct SkinSeen
{
    int32_t calls = 0;
    int32_t skinInstanceID = 0;
    std::string skinName;
    // The instance IDs of the button's normal and the field's focused backgrounds.
    int32_t buttonBackground = 0;
    int32_t fieldFocusedBackground = 0;
    bool hasHintStyle = false;
};
SkinSeen GetSkinSeen();
// Where the field's cursor and the other end of its selection are, in "ash" (at first the
// cursor at the end and "sh" selected).
void SetFieldSelection(int32_t cursor, int32_t select);

// Where the probe draws, in GUI points (the player's headless screen is 64 x 64).
constexpr float kButtonX = 2.0f;
constexpr float kButtonY = 4.0f;
constexpr float kButtonWidth = 60.0f;
constexpr float kButtonHeight = 22.0f;
constexpr float kFieldX = 2.0f;
constexpr float kFieldY = 34.0f;
constexpr float kFieldWidth = 60.0f;
constexpr float kFieldHeight = 24.0f;
} // namespace imgui_skin_player
