/*
 * Carries a message from the logging calls to the registered log handlers and then to the console.
 * LogString lets the installed preprocessor add stack traces or change file and line, then
 * WriteLogEntry derives the severity from the flag bits, calls the handlers and formats the
 * console line. Console output passes through PrintConsoleV, which applies the level filter,
 * offers the text to the console hook and falls back to stdout or stderr. Hooks, level and stack
 * trace mode are process-wide atomics; the recursion guard is per thread.
 */
#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
std::atomic<ConsoleCallback> s_ConsoleCallback{nullptr};
std::atomic<LogPreprocessor> s_LogPreprocessor{nullptr};
// Tested here only against kStackTraceNone, so the other modes behave alike in this code.
std::atomic<int> s_StackTraceMode{kStackTraceNone};
std::atomic<int32_t> s_ConsoleLevel{kConsoleLevelAll};
// Per thread, so one thread's logging doesn't suppress messages from another.
thread_local bool t_InsideWriteLogEntry = false;

using UtilityString = BasicString<kMemUtility>;

struct LogOnceKey
{
    UtilityString message;
    int32_t flags;
    int32_t instanceID;

    // A strict ordering over all three fields, as std::set needs to recognise duplicates. The
    // integers go first, so texts are compared only when both match.
    bool operator<(const LogOnceKey& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (flags != other.flags)
            return flags < other.flags;
        return message < other.message;
    }
};

// Any thread may log once, so the set carries its own lock.
struct LogOnceSet
{
    Mutex mutex;
    std::set<LogOnceKey, std::less<LogOnceKey>, StlAllocator<LogOnceKey, kMemUtility>> keys;
};

// Reached through a function so that a log call from an earlier static initialiser
// finds the holder constructed; the namespace-scope reference below registers it
// with the start-up registry during static initialisation.
LazyStaticHolder<LogOnceSet>& LogOnceHolder()
{
    static LazyStaticHolder<LogOnceSet> s_Holder(kMemUtility, 16, kLazyStaticCreateAtInit, 0, "", "LogMessages");
    return s_Holder;
}
[[maybe_unused]] LazyStaticHolder<LogOnceSet>& s_LogOnceSetRegistration = LogOnceHolder();

void PrintConsoleTyped(int consoleType, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Turns printf-style arguments into the va_list that PrintConsoleV takes, while the format
// attribute keeps compile-time checking of the arguments.
void PrintConsoleTyped(int consoleType, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(consoleType, format, args);
    va_end(args);
}
}

// The first matching mask wins, so the order of the tests ranks the severities: exception, error,
// assert, warning, then plain log. For example 0x12 (assert plus standard) is an error, because
// 0x10 belongs to the error mask tested before the assert one.
LogType LogTypeForFlags(int32_t flags)
{
    if (flags & kLogFlagException)
        return kLogTypeException;
    if (flags & 0x102951)
        return kLogTypeError;
    if (flags & 0x200002)
        return kLogTypeAssert;
    if (flags & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// The tests run in another order than in LogTypeForFlags, and unmatched bits end as errors instead
// of logs. So 0x5 (error plus log) reaches the handlers as kLogTypeError but is printed as
// kConsoleLog, while kLogFlagsError (0x11) matches no mask and becomes kConsoleError.
int ConsoleTypeForFlags(int32_t flags)
{
    if (flags & 0x404)
        return kConsoleLog;
    if (flags & 0x280)
        return kConsoleWarning;
    if (flags & 0x200002)
        return kConsoleAssert;
    return kConsoleError;
}

bool ConsoleTypeIsDiagnostic(int consoleType)
{
    return consoleType == kConsoleError || consoleType == kConsoleAssert || consoleType == kConsoleWarning;
}

// Errors and asserts pass at every level, which PrintConsoleFailure relies on. At
// kConsoleLevelWarnings (1) a warning passes, since 1 >= 1, but logs and plain prints don't, since
// 1 < 2.
bool ConsoleTypeShown(int consoleType)
{
    const int32_t level = s_ConsoleLevel.load(std::memory_order_relaxed);
    if (consoleType == kConsoleError || consoleType == kConsoleAssert)
        return true;
    if (consoleType == kConsoleWarning)
        return level >= kConsoleLevelWarnings;
    return level >= kConsoleLevelAll;
}

void SetConsoleLevel(ConsoleLevel level)
{
    s_ConsoleLevel.store(level, std::memory_order_relaxed);
}

ConsoleLevel GetConsoleLevel()
{
    return static_cast<ConsoleLevel>(s_ConsoleLevel.load(std::memory_order_relaxed));
}

// Names must match exactly, including case; on false the caller's level is left untouched.
bool ParseConsoleLevel(std::string_view name, ConsoleLevel& level)
{
    if (name == "error")
        level = kConsoleLevelErrors;
    else if (name == "warning")
        level = kConsoleLevelWarnings;
    else if (name == "info")
        level = kConsoleLevelAll;
    else
        return false;
    return true;
}

void PrintConsoleV(int consoleType, const char* format, va_list args)
{
    if (!ConsoleTypeShown(consoleType))
        return;
    ConsoleCallback callback = s_ConsoleCallback.load(std::memory_order_acquire);
    if (callback != nullptr)
    {
        // The hook gets its own copy because reading a va_list uses it up, and args must still be
        // intact for vfprintf when the hook returns non-zero.
        va_list copy;
        va_copy(copy, args);
        int result = callback(consoleType, format, copy);
        va_end(copy);
        if (result == 0)
            return;
    }
    // What went wrong goes where a shell keeps it apart from the rest; each stream is
    // flushed after every line, so their lines keep their order within each.
    FILE* stream = ConsoleTypeIsDiagnostic(consoleType) ? stderr : stdout;
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}

void PrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(kConsolePlainPrint, format, args);
    va_end(args);
}

void PrintConsoleFailure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(kConsoleError, format, args);
    va_end(args);
}

void SetConsoleCallback(ConsoleCallback callback)
{
    // Pairs with the acquire load in PrintConsoleV, so whatever the installing thread wrote before
    // this store is visible to a thread that calls the hook.
    s_ConsoleCallback.store(callback, std::memory_order_release);
}

void SetLogPreprocessor(LogPreprocessor preprocessor)
{
    s_LogPreprocessor.store(preprocessor, std::memory_order_release);
}

void SetStackTraceMode(int mode)
{
    s_StackTraceMode.store(mode, std::memory_order_relaxed);
}

int GetStackTraceMode()
{
    return s_StackTraceMode.load(std::memory_order_relaxed);
}

void LogString(const char* message, int errorNum, const char* file, int line, int32_t flags, int32_t instanceID,
               int32_t identifier)
{
    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";
    LogPreprocessor preprocessor = s_LogPreprocessor.load(std::memory_order_acquire);
    if (preprocessor == nullptr)
    {
        WriteLogEntry(message, "", "", errorNum, file, line, flags, instanceID, identifier);
        return;
    }
    EngineString stackTrace;
    EngineString consoleStackTrace;
    EngineString fileText(file);
    // Both traces and fileText are passed by reference, and so is line, which changes this
    // function's own copy of the parameter.
    preprocessor(message, stackTrace, consoleStackTrace, errorNum, fileText, line, flags, instanceID);
    // Clearing happens after the preprocessor has run, so its changes to file and line survive
    // even with stack traces off.
    if (GetStackTraceMode() == kStackTraceNone)
    {
        stackTrace.clear();
        consoleStackTrace.clear();
    }
    WriteLogEntry(message, stackTrace.c_str(), consoleStackTrace.c_str(), errorNum, fileText.c_str(), line, flags,
                  instanceID, identifier);
}

void WriteLogEntry(const char* message, const char* stackTrace, const char* consoleStackTrace, int errorNum,
                   const char* file, int line, int32_t flags, int32_t instanceID, int32_t identifier)
{
    // A message raised while this thread is already logging is dropped.
    if (t_InsideWriteLogEntry)
        return;
    t_InsideWriteLogEntry = true;

    // Repeated from LogString because this function can also be called directly.
    if (message == nullptr)
        message = "";
    if (stackTrace == nullptr)
        stackTrace = "";
    if (file == nullptr)
        file = "";

    LogType type = LogTypeForFlags(flags);
    bool mainThread = IsMainThread();
    const CallbackArrayT<LogHandler>& handlers = GetEngineEventCallbacks().logHandlers;
    // Handlers run before any console filtering, so the console level doesn't affect them.
    // Anything they log on this thread is dropped by the guard above.
    for (uint32_t i = 0; i < handlers.Count(); ++i)
        handlers[i](message, stackTrace, type, mainThread);

    TempString consoleText(message);
    // Null and empty differ: a null console trace never adds a line break, while an empty one does
    // whenever stack traces are on.
    if (consoleStackTrace != nullptr && consoleStackTrace[0] != '\0')
    {
        consoleText += '\n';
        consoleText += consoleStackTrace;
    }
    else if (consoleStackTrace != nullptr && GetStackTraceMode() != kStackTraceNone)
    {
        // An empty trace still ends the message line.
        consoleText += '\n';
    }
    // A line break in the message itself counts too, and moves the location suffix to its own
    // line.
    bool multiLine = consoleText.find('\n') != TempString::npos;
    int consoleType = ConsoleTypeForFlags(flags);
    if (errorNum != 0)
    {
        // The text is passed as an argument and not as the format, so percent signs in a message
        // are printed as they are.
        PrintConsoleTyped(consoleType,
                          multiLine ? "%s \n(Error: %i Filename: %s Line: %i)\n\n" : "%s (Error: %i Filename: %s Line: %i)\n",
                          consoleText.c_str(), errorNum, file, line);
    }
    else if (GetStackTraceMode() != kStackTraceNone || (flags & (kLogFlagErrorWithLocation | kLogFlagWarningWithLocation)))
    {
        PrintConsoleTyped(consoleType, multiLine ? "%s \n(Filename: %s Line: %i)\n\n" : "%s (Filename: %s Line: %i)\n",
                          consoleText.c_str(), file, line);
    }
    else
    {
        PrintConsoleTyped(consoleType, "%s\n", message);
    }

    t_InsideWriteLogEntry = false;
}

// The insertion itself is the test: it fails for a key already present, so two threads racing with
// the same message log it once. Without a set the message is logged every time.
void LogStringOnce(const char* message, int32_t flags, int32_t instanceID)
{
    if (message == nullptr)
        message = "";
    LogOnceSet* set = LogOnceHolder().Get();
    if (set != nullptr)
    {
        // The lock ends with this block, before LogString runs, so a handler or hook that calls
        // LogStringOnce doesn't meet a mutex its own thread holds.
        Mutex::AutoLock lock(set->mutex);
        LogOnceKey key{UtilityString(message), flags, instanceID};
        if (!set->keys.insert(std::move(key)).second)
            return;
    }
    LogString(message, 0, "", 0, flags, instanceID, 0);
}

void ClearLogOnceSet()
{
    // Clearing doesn't need to create the set; null means there is nothing to forget.
    LogOnceSet* set = LogOnceHolder().GetIfCreated();
    if (set == nullptr)
        return;
    Mutex::AutoLock lock(set->mutex);
    set->keys.clear();
}

// Longer lines are continued in further pieces, not truncated, and blank lines vanish because runs
// of line breaks are skipped. With a maximum of 3, "abcde\nfg" prints as "abc", "de" and "fg". The
// pieces go to the console only, not to the log handlers.
void PrintLongText(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // Any negative maximum selects 1023, the most that piece can hold beside its terminator;
    // larger requests are capped to the same size below.
    size_t maxLength = maxLineLength < 0 ? 1023 : static_cast<size_t>(maxLineLength);
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    char piece[1024];
    while (*p != '\0')
    {
        size_t lineLength = std::strcspn(p, "\r\n");
        size_t take = lineLength < maxLength ? lineLength : maxLength;
        if (take > sizeof(piece) - 1)
            take = sizeof(piece) - 1;
        if (take == 0 && lineLength > 0)
            take = 1; // a zero maximum would never move on
        std::memcpy(piece, p, take);
        piece[take] = '\0';
        PrintConsole("%s\n", piece);
        p += take;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}

bool RegisterLogHandler(LogHandler handler)
{
    return GetEngineEventCallbacks().logHandlers.Register(handler);
}

void UnregisterLogHandler(LogHandler handler)
{
    GetEngineEventCallbacks().logHandlers.Unregister(handler);
}

// An ordinary error through LogString, so handlers already registered receive it as well.
void ReportCallbackArrayFull()
{
    LogString("Callback registration failed. Increase kMaxCallback.", 0, "", 25, kLogFlagsError, 0, 0);
}
