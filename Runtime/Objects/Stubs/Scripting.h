#pragma once

// The object model's view of the scripting bridge: the managed wrapper of an engine
// object and its GC handle, provided by the scripting backend.
#include "Runtime/Scripting/ScriptingBackend.h"

class Object;

using ScriptingObjectPtr = ScriptingObjectRef;
