#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Core/Strings/EngineString.h"

// Severity that log handlers receive.
enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Output channel of the console printer and of its hook.
enum ConsoleType : int32_t
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlainPrint = 5,
};

// Mode bits of LogString. Each bit picks a severity and a console channel; 0x100 and
// 0x200 also ask for the file and line suffix. Callers mostly pass the combinations
// at the end of the list.
enum LogMessageFlags : int32_t
{
    kLogFlagNone = 0,
    kLogFlagError = 0x1,
    kLogFlagAssert = 0x2,
    kLogFlagLog = 0x4,
    kLogFlagFatal = 0x8,
    kLogFlagStandard = 0x10,
    kLogFlagBit5 = 0x20,
    kLogFlagScriptError = 0x40,
    kLogFlagScriptWarning = 0x80,
    kLogFlagErrorWithLocation = 0x100,
    kLogFlagWarningWithLocation = 0x200,
    kLogFlagPlainLog = 0x400,
    kLogFlagBit11 = 0x800,
    kLogFlagBit12 = 0x1000,
    kLogFlagBit13 = 0x2000,
    kLogFlagBit14 = 0x4000,
    kLogFlagBit15 = 0x8000,
    kLogFlagBit16 = 0x10000,
    kLogFlagException = 0x20000,
    kLogFlagBit20 = 0x100000,
    kLogFlagScriptAssert = 0x200000,

    // The combinations the engine passes.
    kLogFlagsError = kLogFlagError | kLogFlagStandard,          // 17
    kLogFlagsWarning = kLogFlagWarningWithLocation,             // 512
    kLogFlagsLog = kLogFlagLog,                                 // 4
    kLogFlagsOutOfMemory = kLogFlagsError | kLogFlagBit15,      // 32785
};

enum StackTraceLogMode : int32_t
{
    kStackTraceNone = 0,
    kStackTraceScriptOnly = 1,
    kStackTraceFull = 2,
};

// A log handler sees every message after its severity is known.
typedef void (*LogHandler)(const char* message, const char* stackTrace, LogType type, bool isMainThread);
// The console hook returns 0 when it has printed the text itself.
typedef int (*ConsoleCallback)(int consoleType, const char* format, va_list args);
// Installed by the scripting bridge: may fill both stack traces and change file and line.
typedef void (*LogPreprocessor)(const char* message, EngineString& stackTrace, EngineString& consoleStackTrace,
                                int errorNum, EngineString& file, int& line, int32_t flags, int32_t instanceID);

LogType LogTypeForFlags(int32_t flags);
int ConsoleTypeForFlags(int32_t flags);

// Where the console printer writes: errors, asserts and warnings to standard error, logs
// and plain prints to standard output (the hook sees every line first).
void PrintConsoleV(int consoleType, const char* format, va_list args);
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A plain line that says the program cannot go on (start-up's failures): printed as an
// error, on standard error, at every level.
void PrintConsoleFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetConsoleCallback(ConsoleCallback callback);

// How much of the engine's console output is printed (the hook included); the log
// handlers still see every message. Process-wide, kConsoleLevelAll by default.
enum ConsoleLevel : int32_t
{
    kConsoleLevelErrors = 0,   // errors, asserts and exceptions
    kConsoleLevelWarnings = 1, // and warnings
    kConsoleLevelAll = 2,      // and logs and plain prints
};
void SetConsoleLevel(ConsoleLevel level);
ConsoleLevel GetConsoleLevel();
// Whether a line of that console type is printed at the current level.
bool ConsoleTypeShown(int consoleType);
// True for the console types that go to standard error.
bool ConsoleTypeIsDiagnostic(int consoleType);
// The level named "error", "warning" or "info"; false for another name.
bool ParseConsoleLevel(std::string_view name, ConsoleLevel& level);
void SetLogPreprocessor(LogPreprocessor preprocessor);
void SetStackTraceMode(int mode);
int GetStackTraceMode();

// The one logging entry point of the engine.
void LogString(const char* message, int errorNum, const char* file, int line, int32_t flags, int32_t instanceID = 0,
               int32_t identifier = 0);
template <MemoryLabel kLabel>
inline void LogString(const BasicString<kLabel>& message, int errorNum, const char* file, int line, int32_t flags,
                      int32_t instanceID = 0, int32_t identifier = 0)
{
    LogString(message.c_str(), errorNum, file, line, flags, instanceID, identifier);
}
inline void LogString(const std::string& message, int errorNum, const char* file, int line, int32_t flags,
                      int32_t instanceID = 0, int32_t identifier = 0)
{
    LogString(message.c_str(), errorNum, file, line, flags, instanceID, identifier);
}
void WriteLogEntry(const char* message, const char* stackTrace, const char* consoleStackTrace, int errorNum,
                   const char* file, int line, int32_t flags, int32_t instanceID, int32_t identifier);

// Logs a message once per (text, flags, instance ID) until ClearLogOnceSet.
void LogStringOnce(const char* message, int32_t flags, int32_t instanceID = 0);
void ClearLogOnceSet();

// Prints a long text line by line, each cut to maxLineLength (1023 when -1).
void PrintLongText(const char* text, int maxLineLength = -1);

bool RegisterLogHandler(LogHandler handler);
void UnregisterLogHandler(LogHandler handler);

// Convenience calls: the caller's source file and line. They come from the builtins that
// std::source_location rests on, which clang 14 (the fuzz preset) offers although its
// std::source_location does not build with this standard library; the file is named by its
// path in the tree, as __FILE__ is (the build's macro prefix maps).
inline void ErrorString(const char* message, int callerLine = __builtin_LINE(),
                        const char* callerFile = __builtin_FILE())
{
    LogString(message, 0, callerFile, callerLine, kLogFlagsError, 0, 0);
}
template <MemoryLabel kLabel>
inline void ErrorString(const BasicString<kLabel>& message, int callerLine = __builtin_LINE(),
                        const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsError, 0, 0);
}
inline void ErrorString(const std::string& message, int callerLine = __builtin_LINE(),
                        const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsError, 0, 0);
}
inline void ErrorStringObject(const char* message, int32_t instanceID, int callerLine = __builtin_LINE(),
                              const char* callerFile = __builtin_FILE())
{
    LogString(message, 0, callerFile, callerLine, kLogFlagsError, instanceID, 0);
}
template <MemoryLabel kLabel>
inline void ErrorStringObject(const BasicString<kLabel>& message, int32_t instanceID, int callerLine = __builtin_LINE(),
                              const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsError, instanceID, 0);
}
inline void WarningString(const char* message, int callerLine = __builtin_LINE(),
                          const char* callerFile = __builtin_FILE())
{
    LogString(message, 0, callerFile, callerLine, kLogFlagsWarning, 0, 0);
}
template <MemoryLabel kLabel>
inline void WarningString(const BasicString<kLabel>& message, int callerLine = __builtin_LINE(),
                          const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsWarning, 0, 0);
}
inline void WarningString(const std::string& message, int callerLine = __builtin_LINE(),
                          const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsWarning, 0, 0);
}
inline void WarningStringObject(const char* message, int32_t instanceID, int callerLine = __builtin_LINE(),
                                const char* callerFile = __builtin_FILE())
{
    LogString(message, 0, callerFile, callerLine, kLogFlagsWarning, instanceID, 0);
}
template <MemoryLabel kLabel>
inline void WarningStringObject(const BasicString<kLabel>& message, int32_t instanceID,
                                int callerLine = __builtin_LINE(), const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsWarning, instanceID, 0);
}
inline void LogMessage(const char* message, int callerLine = __builtin_LINE(),
                       const char* callerFile = __builtin_FILE())
{
    LogString(message, 0, callerFile, callerLine, kLogFlagsLog, 0, 0);
}
template <MemoryLabel kLabel>
inline void LogMessage(const BasicString<kLabel>& message, int callerLine = __builtin_LINE(),
                       const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsLog, 0, 0);
}
inline void LogMessage(const std::string& message, int callerLine = __builtin_LINE(),
                       const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsLog, 0, 0);
}
inline void LogMessageObject(const char* message, int32_t instanceID, int callerLine = __builtin_LINE(),
                             const char* callerFile = __builtin_FILE())
{
    LogString(message, 0, callerFile, callerLine, kLogFlagsLog, instanceID, 0);
}
template <MemoryLabel kLabel>
inline void LogMessageObject(const BasicString<kLabel>& message, int32_t instanceID, int callerLine = __builtin_LINE(),
                             const char* callerFile = __builtin_FILE())
{
    LogString(message.c_str(), 0, callerFile, callerLine, kLogFlagsLog, instanceID, 0);
}
