#pragma once

// The managed half of the input frames: an event system with the touch module, and an input
// field and a dropdown from the default control factory under a canvas the native half made,
// their texts in the font it loaded. Every builder answers "ok" or what went wrong.
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace ui_frames
{
std::string BuildInputScene(System::Object* canvas, System::Object* font);
// "text '<text>' focused|unfocused caption '<caption>' open|closed".
std::string DescribeInputScene();
// What the controls' events told since the last call.
std::string HeardInInputScene();
// Left clicks delivered as the pointer module delivers them.
std::string ClickInputField();
std::string ClickDropdown();
std::string ClickOption(int32_t index);
// A script setting the field's text.
std::string TypeIntoField(const char* text);
void ForgetInputScene();
} // namespace ui_frames
