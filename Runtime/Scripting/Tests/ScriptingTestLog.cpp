/*
 * Puts one live log capture between the scripting layer and its log outputs and keeps what arrives
 * in three lists. The constructor publishes the object through a static pointer before it installs
 * the static callbacks, which find their target through that pointer; the destructor undoes this
 * in reverse. Since there is one pointer, captures must not overlap.
 */
#include "Runtime/Scripting/Tests/ScriptingTestLog.h"

#include <cstdio>

#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"

namespace ScriptingTests
{
LogCapture* LogCapture::s_Current = nullptr;

LogCapture::LogCapture()
{
    s_Current = this;
    SetScriptingLogEntryWriter(&Write);
    RegisterLogHandler(&Handle);
    SetConsoleCallback(&Console);
}

LogCapture::~LogCapture()
{
    SetConsoleCallback(nullptr);
    UnregisterLogHandler(&Handle);
    SetScriptingLogEntryWriter(nullptr);
    s_Current = nullptr;
}

void LogCapture::Write(const char* message, const char* stackTrace, const char* consoleStackTrace, int errorNumber, const char* file,
                       int line, int32_t flags, int32_t instanceID, int32_t)
{
    if (s_Current != nullptr)
        s_Current->entries.push_back({message, stackTrace, consoleStackTrace, errorNumber, file, line, flags, instanceID});
}

void LogCapture::Handle(const char* message, const char* stackTrace, LogType type, bool)
{
    if (s_Current != nullptr)
        s_Current->messages.push_back({message, stackTrace, type});
}

int LogCapture::Console(int consoleType, const char* format, va_list args)
{
    if (s_Current == nullptr)
        return 1;
    if (consoleType == kConsolePlainPrint)
    {
        // Text beyond 1023 characters is cut, as vsnprintf keeps the last byte for the terminator.
        char text[1024];
        std::vsnprintf(text, sizeof(text), format, args);
        s_Current->console.push_back(text);
    }
    return 0; // printed (swallowed) here
}

void LogCapture::Clear()
{
    entries.clear();
    messages.clear();
    console.clear();
}

void ResetManagedHelpers(LogCapture& log)
{
    TalvoEngine::StackTraceUtility::s_ThrowInExtract = 0;
    TalvoEngine::StackTraceUtility::s_ThrowInPostprocess = 0;
    TalvoEngine::StackTraceUtility::s_SetProjectFolderCalls = 0;
    TalvoEngine::StackTraceUtility::s_ProjectFolder = nullptr;
    ResetStackTracePostprocessingForTests();
    SetLogPreprocessor(nullptr);
    // A fresh engine class cache; the test image lacks most of the engine's classes,
    // whose messages are of no interest here.
    InitEngineScriptingClasses();
    // Clearing comes last because rebuilding the class cache above logs messages of its own, which
    // would otherwise count as the test's.
    log.Clear();
}
} // namespace ScriptingTests
