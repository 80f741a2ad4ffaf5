#pragma once

// Internal calls of TalvoEngine.Resources: loading assets of the player's resources by
// path, at once or in the background. Registered by the scripting bridge's start-up list
// fragment.

#include "Runtime/Scripting/ScriptingBackend.h"

// Resource paths from scripts: UTF-8 with every backslash turned into a slash (the table
// lowers them itself).
EngineString ResourcePathFromScripting(ScriptingStringArg path);

ScriptingObjectRef Resources_CUSTOM_Load(ScriptingStringArg path, ScriptingObjectRef systemType);
// What Resources.Load waits for before it answers: the procedural work its objects started
// (installed by the player's composition root; null waits for nothing).
void SetResourceLoadWait(void (*wait)());
ScriptingObjectRef Resources_CUSTOM_LoadAsync(ScriptingStringArg path, ScriptingObjectRef systemType);
