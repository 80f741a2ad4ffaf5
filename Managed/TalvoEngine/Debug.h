#pragma once

// Logging from scripts: the static facade Debug over one default Logger, which filters by
// log type and hands what passes to a log handler (by default DebugLogHandler, whose two
// internal calls put the message into the engine's log). UnhandledExceptionHandler logs
// exceptions nothing caught; CrashReport lists the crash reports the platform kept.
// Logging may be called from any thread.

#include "Managed/TalvoEngine/Object.h"
#include "Platform/AotRuntime/AotDateTime.h"
#include "Platform/AotRuntime/AotDiagnostics.h"

namespace TalvoEngine
{
// Full names of the internal calls of logging and crash reports, as the engine knows them.
struct LoggingCalls
{
    static constexpr char Internal_Log[] = "TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)";
    static constexpr char Internal_LogException[] = "TalvoEngine.DebugLogHandler::Internal_LogException(System.Exception,TalvoEngine.Object)";
    static constexpr char NativeUnhandledExceptionHandler[] = "TalvoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler()";
    static constexpr char GetReports[] = "TalvoEngine.CrashReport::GetReports()";
    static constexpr char GetReportData[] = "TalvoEngine.CrashReport::GetReportData(System.String,System.Double&,System.String&)";
    static constexpr char RemoveReport[] = "TalvoEngine.CrashReport::RemoveReport(System.String)";
};

enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};
AOT_ENUM(LogType)

class ILogHandler
{
    AOT_INTERFACE(ILogHandler)
    virtual void LogFormat(LogType logType, TalvoEngine::Object* context, System::String* format, aot::Array<System::Object*>* args) = 0;
    virtual void LogException(System::Exception* exception, TalvoEngine::Object* context) = 0;
};

class ILogger : public ILogHandler
{
    AOT_INTERFACE(ILogger)
    virtual void Log(LogType logType, System::Object* message) = 0;
    virtual void Log(LogType logType, System::Object* message, TalvoEngine::Object* context) = 0;
};

// Passes a message on when its type is allowed: never while disabled; exceptions always
// otherwise; other types up to the filter (errors first, plain messages last).
class Logger final : public System::Object, public ILogger
{
    AOT_CLASS(Logger, System::Object)
    explicit Logger(ILogHandler* logHandler);

    ILogHandler* get_logHandler() { return aot::FromObject<ILogHandler*>(m_LogHandler); }
    void set_logHandler(ILogHandler* value) { m_LogHandler = aot::ToObject(value); }
    bool get_logEnabled() { return m_LogEnabled; }
    void set_logEnabled(bool value) { m_LogEnabled = value; }
    LogType get_filterLogType() { return m_FilterLogType; }
    void set_filterLogType(LogType value) { m_FilterLogType = value; }

    bool IsLogTypeAllowed(LogType logType);
    static System::String* GetString(System::Object* message);
    void Log(LogType logType, System::Object* message) override;
    void Log(LogType logType, System::Object* message, TalvoEngine::Object* context) override;
    void LogFormat(LogType logType, TalvoEngine::Object* context, System::String* format, aot::Array<System::Object*>* args) override;
    void LogException(System::Exception* exception, TalvoEngine::Object* context) override;

    System::Object* m_LogHandler; // an ILogHandler, kept as its object for native readers
    bool m_LogEnabled;
    LogType m_FilterLogType;
};

// Puts messages into the engine's log with the script's context object.
class DebugLogHandler final : public System::Object, public ILogHandler
{
    AOT_CLASS(DebugLogHandler, System::Object)
    DebugLogHandler() {}

    static void Internal_Log(LogType level, System::String* message, TalvoEngine::Object* context);
    static void Internal_LogException(System::Exception* exception, TalvoEngine::Object* context);
    void LogFormat(LogType logType, TalvoEngine::Object* context, System::String* format, aot::Array<System::Object*>* args) override;
    void LogException(System::Exception* exception, TalvoEngine::Object* context) override;
};

class Debug final : public System::Object
{
    AOT_CLASS(Debug, System::Object)

    static ILogger* get_logger();
    static void Log(System::Object* message);
    static void LogError(System::Object* message);
    static void LogError(System::Object* message, TalvoEngine::Object* context);
    static void LogWarning(System::Object* message);
    static void LogWarning(System::Object* message, TalvoEngine::Object* context);
    static void LogException(System::Exception* exception);
    static void LogException(System::Exception* exception, TalvoEngine::Object* context);

    static System::Object* s_Logger; // the default ILogger, made on the class's first use
};

// Logs what nothing caught, then hands over to the engine (which ends the process when
// that happens on the main thread).
class UnhandledExceptionHandler final : public System::Object
{
    AOT_CLASS(UnhandledExceptionHandler, System::Object)

    static void RegisterUECatcher();
    static void HandleUnhandledException(System::Object* sender, System::UnhandledExceptionEventArgs* args);
    static void PrintException(System::String* title, System::Exception* exception);
    static void NativeUnhandledExceptionHandler();
};

// One crash report the platform layer kept.
class CrashReport final : public System::Object
{
    AOT_CLASS(CrashReport, System::Object)
    CrashReport(System::String* id, System::DateTime time, System::String* text);

    // The known reports, earliest first (read from the platform once).
    static aot::Array<CrashReport*>* get_reports();
    // Deletes the report; it leaves the list when the platform removed it.
    void Remove();
    System::DateTime get_time() { return m_Time; }
    System::String* get_text() { return m_Text; }

    static void PopulateReports();
    static int32_t Compare(CrashReport* a, CrashReport* b);
    static aot::Array<System::String*>* GetReports();
    static void GetReportData(System::String* id, double& secondsSince1970, System::String*& text);
    static bool RemoveReport(System::String* id);

    System::String* m_Id;
    System::DateTime m_Time;
    System::String* m_Text;

    static System::Collections::Generic::List<CrashReport*>* s_Reports; // null until first read
};
} // namespace TalvoEngine
