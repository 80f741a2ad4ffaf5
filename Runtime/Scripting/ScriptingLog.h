#pragma once

// The bridge's own messages: errors (log flags 1) and warnings (512), with the engine
// object concerned as context (0 for none) and no file or line.

#include <cstdint>

#include "Runtime/Core/Logging/LogAssert.h"

inline void LogScriptingError(const char* message, int32_t instanceID = 0)
{
    LogString(message, 0, "", 0, kLogFlagError, instanceID);
}
inline void LogScriptingError(const EngineString& message, int32_t instanceID = 0)
{
    LogScriptingError(message.c_str(), instanceID);
}
inline void LogScriptingWarning(const char* message, int32_t instanceID = 0)
{
    LogString(message, 0, "", 0, kLogFlagsWarning, instanceID);
}
inline void LogScriptingWarning(const EngineString& message, int32_t instanceID = 0)
{
    LogScriptingWarning(message.c_str(), instanceID);
}
