#pragma once

// The script bindings of the particle system: whether it plays, play and stop. Each
// completes the frame's particle jobs before it reads or changes the system.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

int32_t ParticleSystem_CUSTOM_get_isPlaying(ScriptingObjectRef self);
int32_t ParticleSystem_CUSTOM_Internal_Play(ScriptingObjectRef self);
int32_t ParticleSystem_CUSTOM_Internal_Stop(ScriptingObjectRef self);
