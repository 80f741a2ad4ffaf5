#pragma once

// Managed exceptions in both directions: internal calls raise them into the calling
// managed code, and exceptions thrown by managed code that the engine called are
// turned into one log entry with the message and the managed stack trace. The managed
// helpers of TalvoEngine.StackTraceUtility come from the engine class cache
// (EngineScriptingClasses.h); without it, or without one of them, that step is left out.

#include <cstdarg>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Formatted messages of the raising functions are cut to this size (with the NUL).
constexpr size_t kScriptingExceptionMessageSize = 5120;
// The file every managed exception entry names.
inline constexpr const char kScriptingExceptionFile[] = "currently not available on tarnix";
// Log flags of a managed exception entry (exception bit 0x20000 included).
constexpr int32_t kLogFlagsScriptingException = 0x20104;

// ---- Raising (only inside an internal call: managed code is below on the stack) ----

[[noreturn]] void RaiseManagedExceptionV(const char* nameSpace, const char* className, const char* format, va_list args);
[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseTalvoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An empty-message System.NullReferenceException for a receiver without native object.
[[noreturn]] void RaiseNullReferenceForObject(ScriptingObjectRef wrapper);

template <typename T>
T RaiseIfNullArgument(T reference)
{
    if (reference == nullptr)
        RaiseNullReferenceException("(null)");
    return reference;
}

// ---- Reporting ---------------------------------------------------------------------

struct ScriptingExceptionRecord
{
    EngineString message;
    EngineString stackTrace;    // post-processed, for the log handlers
    EngineString rawStackTrace; // as the managed side produced it, for the console
    int32_t errorNumber = 0;
    EngineString file;
    int32_t line = 0;
};

void ExtractStringFromException(ScriptingExceptionRef exception, ScriptingExceptionRecord& record);
void PostprocessStackTrace(const char* text, EngineString& out);
// The log pre-processor (install with SetLogPreprocessor once the assemblies are loaded).
void AppendManagedStackTraceToLog(const char* message, EngineString& strippedStackTrace, EngineString& stackTrace, int errorNumber,
                                  EngineString& file, int& line, int32_t logFlags, int32_t instanceID);
void LogScriptingException(ScriptingExceptionRef exception, int32_t instanceID, const char* prefix = nullptr);

// Where LogScriptingException writes its entry (WriteLogEntry unless replaced;
// null restores it). Lets tests see every field of the entry.
typedef void (*ScriptingLogEntryWriter)(const char* message, const char* stackTrace, const char* consoleStackTrace, int errorNumber,
                                        const char* file, int line, int32_t flags, int32_t instanceID, int32_t identifier);
void SetScriptingLogEntryWriter(ScriptingLogEntryWriter writer);

// For tests: forget that the project folder was handed to the managed side.
void ResetStackTracePostprocessingForTests();
