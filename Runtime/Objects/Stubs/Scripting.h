#pragma once

#include <cstdint>

// Interim scripting-bridge surface used by the object model: the managed wrapper of an
// engine object and its GC handle. The scripting bridge replaces this file.
class Object;

struct ScriptingObject;
using ScriptingObjectPtr = ScriptingObject*;

// Strong handle that keeps the wrapper alive; never 0 for a non-null wrapper.
uint32_t ScriptingGCHandleNew(ScriptingObjectPtr object);
void ScriptingGCHandleFree(uint32_t handle);

// The wrapper's instance-ID field (+16) and native-object reference (+24).
void ScriptingObjectSetInstanceID(ScriptingObjectPtr wrapper, int32_t instanceID);
void ScriptingObjectSetCachedPtr(ScriptingObjectPtr wrapper, Object* object);
