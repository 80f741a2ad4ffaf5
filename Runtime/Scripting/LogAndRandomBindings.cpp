#include "Runtime/Scripting/LogAndRandomBindings.h"

#include <bit>

#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// Slightly above 2^-23: scripts' random floats have always been scaled by exactly this.
const float kRandomFloatScale = std::bit_cast<float>(0x34000001u);

int32_t ContextInstanceID(ScriptingObjectRef context)
{
    return context != nullptr ? ScriptingObjectGetInstanceID(context) : 0;
}
} // namespace

float Random_CUSTOM_Range(float minimum, float maximum)
{
    const float f = static_cast<float>(GetGlobalRandom().Get() & 0x7FFFFFu) * kRandomFloatScale;
    // The blend rounds: an empty range would come back a few units off its one value. The
    // draw still happens, so the generator advances as for any other range.
    if (minimum == maximum)
        return minimum;
    return f * minimum + (1.0f - f) * maximum;
}

int32_t Random_CUSTOM_RandomRangeInt(int32_t minimum, int32_t maximum)
{
    if (minimum == maximum)
        return minimum;
    const uint32_t draw = GetGlobalRandom().Get();
    // The span is taken in unsigned arithmetic so that the full int range does not overflow.
    if (minimum < maximum)
    {
        const uint32_t span = static_cast<uint32_t>(maximum) - static_cast<uint32_t>(minimum);
        return static_cast<int32_t>(static_cast<uint32_t>(minimum) + draw % span);
    }
    const uint32_t span = static_cast<uint32_t>(minimum) - static_cast<uint32_t>(maximum);
    return static_cast<int32_t>(static_cast<uint32_t>(minimum) - draw % span);
}

int32_t LogModeFlagsForLogType(int32_t logType)
{
    switch (logType)
    {
    case 0:
        return 0x4100; // Error
    case 1:
        return 0x204000; // Assert
    case 2:
        return 0x4200; // Warning
    case 3:
        return 0x4400; // Log
    case 4:
        return 0x24000; // Exception
    default:
        return 0x204000;
    }
}

void DebugLogHandler_CUSTOM_Internal_Log(int32_t logType, ScriptingStringArg message, ScriptingObjectRef context)
{
    const EngineString text = message.ToUTF8();
    LogString(text.c_str(), 0, __FILE__, __LINE__, LogModeFlagsForLogType(logType), ContextInstanceID(context));
}

void DebugLogHandler_CUSTOM_Internal_LogException(ScriptingExceptionRef exception, ScriptingObjectRef context)
{
    LogScriptingException(exception, ContextInstanceID(context));
}
