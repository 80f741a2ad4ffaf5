#pragma once

// The managed half of the message test buttons' player test: the game's script on a game
// object with a listener that records the messages it hears. Kept apart from the engine's
// headers (the managed API has classes of the same names); objects cross as wrappers.
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace message_buttons
{
aot::Class* ListenerClass();
// Adds the listener, then the buttons script, to the game object of that wrapper; "ok" or
// what went wrong.
std::string AddButtonsWithListener(System::Object* gameObject);
// What the listener heard, one "message(argument)" per message, in order.
const std::string& Heard();
// The buttons' rectangles in GUI points, from the top left.
constexpr float kButtonX = 10.0f;
constexpr float kNumberButtonY = 10.0f;
constexpr float kTextButtonY = 60.0f;
constexpr float kButtonWidth = 150.0f;
constexpr float kButtonHeight = 40.0f;
} // namespace message_buttons
