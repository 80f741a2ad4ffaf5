#pragma once

#include "Runtime/Scripting/ScriptingTypes.h"

// The object's own class also while one of its base classes' constructors runs, when
// ScriptingObjectGetClass still answers that base class: native records made from a
// managed base constructor (playables) look up what the script's class defines.
ScriptingClassRef ScriptingObjectGetRuntimeClass(ScriptingObjectRef object);
