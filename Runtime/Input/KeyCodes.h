#pragma once

#include <cstdint>

// A key or button: 0 is "none", keyboard keys follow their ASCII-like codes, mouse button
// N is 323 + N, joystick buttons are 330 + N (any joystick) and 350 + 20 * (J - 1) + N
// (joystick J of 1..11, button N of 0..19).
typedef int32_t KeyCode;

constexpr KeyCode kKeyNone = 0;
constexpr KeyCode kKeyCodeCount = 570;
constexpr KeyCode kKeyMouse0 = 323;
constexpr int32_t kMouseButtonCount = 7;
constexpr KeyCode kKeyJoystickButton0 = 330;
constexpr KeyCode kKeyJoystick1Button0 = 350;

inline bool IsValidKeyCode(KeyCode code)
{
    return code >= 0 && code < kKeyCodeCount;
}

// The key's table name; "" for a code without a name or outside 0..569.
const char* KeyToString(KeyCode code);
// Exact, case-sensitive lookup; 0 for null, "" or a name not in the table.
KeyCode StringToKey(const char* name);

// Builds and drops the name-to-code map. The lookups build it on first use too, so
// these only move the work to class registration and shutdown.
void InitializeKeyNames();
void CleanupKeyNames();
