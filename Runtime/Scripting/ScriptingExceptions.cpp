/*
 * Carries errors between native and managed code in both directions. Raising formats a message,
 * builds a managed exception from a class name and throws it; reporting turns an exception into
 * text and hands it to the log writer. A report goes from LogScriptingException through
 * ExtractStringFromException to PostprocessStackTrace, and the last two call managed helpers from
 * the engine class cache. Those helpers can throw or log themselves, so failures inside them are
 * reported by simpler means, and two flags, one for the process and one for each thread, keep the
 * reporting from calling itself without end.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <atomic>
#include <cstdio>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

// ---- Raising ----------------------------------------------------------------------------------

namespace
{
// Does not return: control leaves through the raise, so code after a call to this or to a function
// built on it does not run.
[[noreturn]] void RaiseFromImage(ScriptingImageRef image, const char* nameSpace, const char* className, const char* format, va_list args)
{
    char message[kScriptingExceptionMessageSize];
    // The result is cut to fit the buffer, including its closing zero. A null format gives an
    // empty message.
    std::vsnprintf(message, sizeof(message), format != nullptr ? format : "", args);
    ScriptingExceptionRef exception = aot::ExceptionFromName(image, nameSpace, className, message);
    aot::Raise(exception);
}
} // namespace

void RaiseManagedExceptionV(const char* nameSpace, const char* className, const char* format, va_list args)
{
    // Finds classes of the core library only. A class from another image needs RaiseFromImage with
    // that image, as RaiseTalvoException does.
    RaiseFromImage(ScriptingGetCorlib(), nameSpace, className, format, args);
}

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseManagedExceptionV(nameSpace, className, format, args);
}

void RaiseTalvoException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(GetScriptingEngineImage(), "TalvoEngine", "TalvoException", format, args);
}

// A variadic function cannot pass its own "..." on, so each generated function opens a va_list and
// calls the V form.
#define TALVO_RAISE_CORLIB(FunctionName, Namespace, ClassName)    \
    void FunctionName(const char* format, ...)                    \
    {                                                             \
        va_list args;                                             \
        va_start(args, format);                                   \
        RaiseManagedExceptionV(Namespace, ClassName, format, args); \
    }

TALVO_RAISE_CORLIB(RaiseNullReferenceException, "System", "NullReferenceException")
TALVO_RAISE_CORLIB(RaiseArgumentException, "System", "ArgumentException")
TALVO_RAISE_CORLIB(RaiseInvalidOperationException, "System", "InvalidOperationException")
TALVO_RAISE_CORLIB(RaiseSecurityException, "System.Security", "SecurityException")
#undef TALVO_RAISE_CORLIB

void RaiseNullReferenceForObject(ScriptingObjectRef)
{
    RaiseNullReferenceException("%s", "");
}

// ---- StackTraceUtility methods ------------------------------------------------------------------

namespace
{
std::atomic<bool> s_ProjectFolderSet{false};
// The pre-processor calls managed code, which may log: that log must not ask
// for a stack trace again.
thread_local bool t_InsidePreprocessor = false;
// A message logged with this flag gets no managed stack trace.
constexpr int32_t kLogFlagNoManagedStackTrace = 0x40000;

// The cached helper, or null while the engine class cache is not built.
ScriptingMethodRef CachedStackTraceMethod(ScriptingMethodRef EngineScriptingClasses::*entry)
{
    // The caller names the field and not the method, and the cache is asked at each call. No
    // handle is kept here that could go stale when the cache is rebuilt.
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    return classes != nullptr ? classes->*entry : nullptr;
}
} // namespace

void ResetStackTracePostprocessingForTests()
{
    // Makes the next PostprocessStackTrace pass the project folder again.
    s_ProjectFolderSet.store(false);
}

namespace
{
// Null selects WriteLogEntry. Atomic, because the writer can be replaced while another thread
// logs.
std::atomic<ScriptingLogEntryWriter> s_LogEntryWriter{nullptr};
}

void SetScriptingLogEntryWriter(ScriptingLogEntryWriter writer)
{
    s_LogEntryWriter.store(writer);
}

// ---- Reporting ------------------------------------------------------------------------------------

void PostprocessStackTrace(const char* text, EngineString& out)
{
    // Once per process; the flag is set first so that a failure is not retried.
    ScriptingMethodRef setProjectFolder = CachedStackTraceMethod(&EngineScriptingClasses::setProjectFolder);
    // exchange returns the old value, so of several threads arriving together just one makes the
    // call. It also ends a recursion: if the call throws, LogScriptingException comes back into
    // this function, finds the flag set and skips this block.
    if (!s_ProjectFolderSet.exchange(true) && setProjectFolder != nullptr)
    {
        ScriptingInvocation setFolder(setProjectFolder);
        setFolder.logException = false;
        setFolder.arguments.AddString("TARNIXTOBEIMPLEMENTED");
        ScriptingExceptionRef exception = nullptr;
        setFolder.Invoke(&exception);
        if (exception != nullptr)
            LogScriptingException(exception, 0, nullptr);
    }
    ScriptingMethodRef postprocessStacktrace = CachedStackTraceMethod(&EngineScriptingClasses::postprocessStacktrace);
    // out is written only when the helper succeeds; with no helper, or one that throws, it keeps
    // what the caller had in it.
    if (postprocessStacktrace == nullptr)
        return;
    ScriptingInvocation postprocess(postprocessStacktrace);
    postprocess.logException = false;
    postprocess.arguments.AddString(text != nullptr ? text : "");
    postprocess.arguments.AddBoolean(true);
    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectRef result = postprocess.Invoke(&exception);
    if (exception != nullptr)
    {
        // Goes to the console and not through LogScriptingException, which would post-process the
        // new exception's trace with the same helper and could fail again in the same way.
        PrintConsole("Failed to postprocess stacktrace\n");
        return;
    }
    out = ScriptingStringToUTF8(static_cast<ScriptingStringRef>(result));
}

void ExtractStringFromException(ScriptingExceptionRef exception, ScriptingExceptionRecord& record)
{
    // Cleared first, so that the early return below leaves no text of an earlier exception behind.
    record = ScriptingExceptionRecord();
    // The managed helper fills both slots through their addresses, so they have to stay in place
    // until it returns.
    ScriptingStringRef messageSlot = nullptr;
    ScriptingStringRef stackTraceSlot = nullptr;
    ScriptingMethodRef extractString = CachedStackTraceMethod(&EngineScriptingClasses::extractStringFromExceptionInternal);
    if (extractString != nullptr)
    {
        ScriptingInvocation extract(extractString);
        extract.logException = false;
        extract.arguments.AddObject(exception);
        extract.arguments.AddStruct(&messageSlot);
        extract.arguments.AddStruct(&stackTraceSlot);
        ScriptingExceptionRef failure = nullptr;
        extract.Invoke(&failure);
        if (failure != nullptr)
        {
            // Names only the class of the second exception, since getting its text would need the
            // helper that has just failed. LogString is used because LogScriptingException would
            // lead back here.
            EngineString text("Couldn't extract exception string from exception (another exception of class '");
            const char* name = ScriptingClassGetName(ScriptingObjectGetClass(failure));
            text += name != nullptr ? name : "";
            text += "' was thrown while processing the stack trace)";
            LogString(text.c_str(), 0, "", 0, kLogFlagError, 0);
            return;
        }
    }
    else if (exception != nullptr)
    {
        // Without the managed helper the exception's own message and trace still say
        // what went wrong, rather than an empty entry.
        messageSlot = exception->m_Message;
        stackTraceSlot = exception->m_StackTrace;
    }
    record.message = ScriptingStringToUTF8(messageSlot);
    record.rawStackTrace = ScriptingStringToUTF8(stackTraceSlot);
    // Works on the raw trace, which therefore has to be set before. Both forms are kept, and the
    // log entry gets both.
    PostprocessStackTrace(record.rawStackTrace.c_str(), record.stackTrace);
    record.errorNumber = 0;
    record.file = kScriptingExceptionFile;
    record.line = -1;
}

// stackTrace receives the managed trace and strippedStackTrace its post-processed form. The early
// exits leave both as they came in, so a log message without a managed trace keeps what it had. An
// empty managed trace still replaces stackTrace but leaves strippedStackTrace alone.
void AppendManagedStackTraceToLog(const char* message, EngineString& strippedStackTrace, EngineString& stackTrace, int,
                                  EngineString& file, int& line, int32_t logFlags, int32_t)
{
    (void)message;
    if ((logFlags & kLogFlagNoManagedStackTrace) != 0)
        return;
    // A thread unknown to the runtime cannot call managed code. The second test stops a message
    // that was logged by the managed code called below.
    if (ScriptingThreadCurrent() == nullptr || t_InsidePreprocessor)
        return;
    ScriptingClassRef utility = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "StackTraceUtility");
    ScriptingMethodRef extract = utility != nullptr ? ScriptingClassFindMethod(utility, "ExtractStackTrace", 0, 0) : nullptr;
    if (extract == nullptr)
        return;
    // Each way out from here on has to clear the flag again; otherwise this thread would get no
    // managed traces any more.
    t_InsidePreprocessor = true;
    ScriptingInvocationNoArgs invocation(extract);
    invocation.logException = false;
    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectRef result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        t_InsidePreprocessor = false;
        PrintConsole("Failed to extract tarnix stacktrace from Log message\n");
        return;
    }
    stackTrace = ScriptingStringToUTF8(static_cast<ScriptingStringRef>(result));
    if (!stackTrace.empty())
    {
        if ((logFlags & kLogFlagBit14) == 0)
        {
            char lineText[32];
            std::snprintf(lineText, sizeof(lineText), "%d", line);
            EngineString withLocation(stackTrace);
            withLocation += "\n[";
            withLocation += file.c_str();
            withLocation += " line ";
            withLocation += lineText;
            withLocation += "]";
            stackTrace = withLocation;
        }
        PostprocessStackTrace(stackTrace.c_str(), strippedStackTrace);
    }
    t_InsidePreprocessor = false;
}

void LogScriptingException(ScriptingExceptionRef exception, int32_t instanceID, const char* prefix)
{
    ScriptingExceptionRecord record;
    ExtractStringFromException(exception, record);
    // The prefix goes in front of the message only: "Load: " and "bad data" give "Load: bad data".
    // Both traces stay as they are.
    if (prefix != nullptr && prefix[0] != '\0')
    {
        EngineString prefixed(prefix);
        prefixed += record.message;
        record.message = prefixed;
    }
    // Loaded once into a local, so the null test and the call see the same writer even if it is
    // replaced in between.
    ScriptingLogEntryWriter writer = s_LogEntryWriter.load();
    (writer != nullptr ? writer : &WriteLogEntry)(record.message.c_str(), record.stackTrace.c_str(), record.rawStackTrace.c_str(), 0, kScriptingExceptionFile, -1,
                  kLogFlagsScriptingException, instanceID, 0);
}
