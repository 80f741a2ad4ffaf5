#pragma once

#include "Runtime/Core/Math/Color.h"

#include <string_view>

// Parses a colour written as "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or as one of
// the engine's colour names (ASCII case ignored). out is set to opaque white first
// and stays so when the text is not a colour; the result says whether it was.
bool ParseColorText(std::string_view text, ColorRGBA32& out);
