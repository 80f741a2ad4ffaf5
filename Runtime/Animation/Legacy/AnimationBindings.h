#pragma once

// The script bindings of the legacy Animation component.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

int32_t Animation_CUSTOM_get_isPlaying(ScriptingObjectRef self);
// Plays (or with mode 1 queues) the state of that name; always true.
int32_t Animation_CUSTOM_Play(ScriptingObjectRef self, ScriptingStringRef animation, int32_t mode);
int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectRef self);
// The state at that index in the current order (states built when needed); raises "Animation
// State out of bounds!" for an index outside them.
ScriptingObjectRef Animation_CUSTOM_GetStateAtIndex(ScriptingObjectRef self, int32_t index);

class AnimationState;
// The managed TalvoEngine.AnimationState of a state, made on first request and kept
// through the state's handle; null when the class is not loaded.
ScriptingObjectRef GetAnimationStateScriptingWrapper(AnimationState& state);
