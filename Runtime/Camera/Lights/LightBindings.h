#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed TalvoEngine.Light's internal calls: the receiver first, the
// colour by the address of a caller-owned copy. A receiver whose light is gone raises
// the managed null-reference error.

void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectRef self, ColorRGBAf* value);
void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectRef self, const ColorRGBAf* value);
