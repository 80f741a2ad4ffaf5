#pragma once

// The script bindings of sprite renderers.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Stores the colour the sprite's vertices are tinted with; nothing else changes.
void SpriteRenderer_CUSTOM_INTERNAL_set_color(ScriptingObjectRef self, const ColorRGBAf* value);
