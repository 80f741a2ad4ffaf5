#pragma once

// Internal calls of TalvoEngine.Component and TalvoEngine.GameObject that scripts reach on
// every frame: a component's game object, the component fast path and messages to scripts.
// Registered by the scripting bridge's start-up list fragment.

#include <cstdint>

#include "Runtime/Scripting/ScriptingBackend.h"

ScriptingObjectRef Component_CUSTOM_get_gameObject(ScriptingObjectRef self);
// resultEnd is the address just past the caller's one-pointer result slot.
void Component_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd);
void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd);
// The options are accepted and not used: a message nobody receives is dropped silently.
void Component_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                  int32_t options);
void GameObject_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                   int32_t options);
