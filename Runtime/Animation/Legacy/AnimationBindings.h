#pragma once

// The script bindings of the legacy Animation component.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

int32_t Animation_CUSTOM_get_isPlaying(ScriptingObjectRef self);
// Plays (or with mode 1 queues) the state of that name; always true.
int32_t Animation_CUSTOM_Play(ScriptingObjectRef self, ScriptingStringRef animation, int32_t mode);
int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectRef self);
