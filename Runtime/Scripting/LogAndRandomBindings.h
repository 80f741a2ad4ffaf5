#pragma once

// Internal calls of TalvoEngine.Random (the engine's global generator, shared with every
// engine caller) and TalvoEngine.DebugLogHandler (scripts writing to the engine log).
// Registered by the scripting bridge's start-up list fragment.

#include <cstdint>

#include "Runtime/Scripting/ScriptingBackend.h"

float Random_CUSTOM_Range(float minimum, float maximum);
int32_t Random_CUSTOM_RandomRangeInt(int32_t minimum, int32_t maximum);

// The log mode flags of a managed LogType; unknown types log as assertions.
int32_t LogModeFlagsForLogType(int32_t logType);
void DebugLogHandler_CUSTOM_Internal_Log(int32_t logType, ScriptingStringArg message, ScriptingObjectRef context);
void DebugLogHandler_CUSTOM_Internal_LogException(ScriptingExceptionRef exception, ScriptingObjectRef context);
