#pragma once

// Records what the scripting layer logs: the exception entries it writes directly
// (every field) and the messages that go through LogString (via a log handler).

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace ScriptingTests
{
struct LoggedEntry
{
    std::string message;
    std::string stackTrace;
    std::string consoleStackTrace;
    int errorNumber = 0;
    std::string file;
    int line = 0;
    int32_t flags = 0;
    int32_t instanceID = 0;
};

struct HandledMessage
{
    std::string message;
    std::string stackTrace;
    LogType type;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedEntry> entries;     // LogScriptingException's entries
    std::vector<HandledMessage> messages; // everything that reached the log handlers
    std::vector<std::string> console;     // plain console prints

    void Clear();

private:
    static void Write(const char* message, const char* stackTrace, const char* consoleStackTrace, int errorNumber, const char* file,
                      int line, int32_t flags, int32_t instanceID, int32_t identifier);
    static void Handle(const char* message, const char* stackTrace, LogType type, bool isMainThread);
    static int Console(int consoleType, const char* format, va_list args);
    static LogCapture* s_Current;
};

// Fresh stack-trace helpers and switches for each test; the log starts empty.
void ResetManagedHelpers(LogCapture& log);
} // namespace ScriptingTests
