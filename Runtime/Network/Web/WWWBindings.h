#pragma once

// The native side of the managed TalvoEngine.WWW: a handle class whose first field is the
// native download, which holds one reference for the managed object from InitWWW until
// DestroyWWW. Every call but those two refuses a disposed object.

#include <cstdint>

#include "Runtime/Scripting/ScriptingBackend.h"

class MonoBehaviour;
struct Coroutine;

void WWW_CUSTOM_InitWWW(ScriptingObjectRef self, ScriptingStringArg url, ScriptingArrayRef postData,
                        ScriptingArrayRef headers);
void WWW_CUSTOM_DestroyWWW(ScriptingObjectRef self, int32_t cancel);
int32_t WWW_CUSTOM_get_isDone(ScriptingObjectRef self);
ScriptingStringRef WWW_CUSTOM_get_error(ScriptingObjectRef self);
ScriptingStringRef WWW_CUSTOM_get_responseHeadersString(ScriptingObjectRef self);
ScriptingArrayRef WWW_CUSTOM_get_bytes(ScriptingObjectRef self);
ScriptingObjectRef WWW_CUSTOM_GetTexture(ScriptingObjectRef self, int32_t markNonReadable);

// A coroutine yielding a managed WWW: false when no download is behind it; else the wait
// holds the coroutine's reference and resumes it once the download is done.
bool WaitForManagedDownload(ScriptingObjectRef download, MonoBehaviour& behaviour, Coroutine& record);
