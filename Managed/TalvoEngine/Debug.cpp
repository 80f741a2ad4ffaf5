/*
 * Passes log messages and exceptions from scripts to the engine, and keeps the stored crash
 * reports sorted by time. A call on Debug goes to the shared logger from get_logger, which checks
 * the type, turns the message into text and calls its handler; DebugLogHandler then formats the
 * string and makes the internal call. Unhandled exceptions take the same path through
 * Debug::LogError before the engine's own handler runs. Crash reports are separate state, read
 * into one list under a lock that listing and removal take as well. The definition blocks at the
 * end describe these types to the runtime.
 */
#include "Managed/TalvoEngine/Debug.h"

#include <mutex>
#include <utility>

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine
{
// ---- Logger -----------------------------------------------------------------------------------

Logger::Logger(ILogHandler* logHandler)
{
    // Stored as the plain object behind the interface; get_logHandler converts it back on each
    // use.
    m_LogHandler = aot::ToObject(logHandler);
    m_LogEnabled = true;
    // Log (3) is the highest value the comparison in IsLogTypeAllowed has to admit, so a new
    // logger lets every type through.
    m_FilterLogType = LogType::Log;
}

bool Logger::IsLogTypeAllowed(LogType logType)
{
    if (!m_LogEnabled)
        return false;
    // Lower values are more severe. With the filter at Warning (2), Error (0), Assert (1) and
    // Warning (2) pass and Log (3) is held back. Exception has the highest value, 4, and would
    // fail the comparison under each of those filters, so it is let through by name.
    return logType == LogType::Exception || static_cast<int32_t>(logType) <= static_cast<int32_t>(m_FilterLogType);
}

System::String* Logger::GetString(System::Object* message)
{
    // A null message is logged as the word Null instead of failing on the ToString call.
    return message != nullptr ? message->ToString() : AOT_STRING("Null");
}

void Logger::Log(LogType logType, System::Object* message)
{
    AOT_FRAME("TalvoEngine.Logger:Log");
    // The check comes before GetString, so a message that is filtered out never costs a ToString
    // call.
    if (!IsLogTypeAllowed(logType))
        return;
    auto* arguments = aot::Array<System::Object*>::New(1);
    arguments->Items()[0] = GetString(message);
    // The text travels as an argument of "{0}" and not as the format itself. A message such as
    // "slot {3}" would otherwise be read as a placeholder for an argument that is not there. The
    // handler is called directly, not through Logger::LogFormat, so the filter is applied once.
    aot::Checked(get_logHandler())->LogFormat(logType, nullptr, AOT_STRING("{0}"), arguments);
}

void Logger::Log(LogType logType, System::Object* message, TalvoEngine::Object* context)
{
    AOT_FRAME("TalvoEngine.Logger:Log");
    if (!IsLogTypeAllowed(logType))
        return;
    auto* arguments = aot::Array<System::Object*>::New(1);
    arguments->Items()[0] = GetString(message);
    aot::Checked(get_logHandler())->LogFormat(logType, context, AOT_STRING("{0}"), arguments);
}

void Logger::LogFormat(LogType logType, TalvoEngine::Object* context, System::String* format, aot::Array<System::Object*>* args)
{
    AOT_FRAME("TalvoEngine.Logger:LogFormat");
    // Format and arguments are handed over unformatted; the handler does that work, and only for
    // messages that pass. A null handler therefore matters only once a message is allowed.
    if (IsLogTypeAllowed(logType))
        aot::Checked(get_logHandler())->LogFormat(logType, context, format, args);
}

void Logger::LogException(System::Exception* exception, TalvoEngine::Object* context)
{
    AOT_FRAME("TalvoEngine.Logger:LogException");
    // The type filter does not apply to exceptions; only switching logging off stops them.
    if (m_LogEnabled)
        aot::Checked(get_logHandler())->LogException(exception, context);
}

// ---- DebugLogHandler ----------------------------------------------------------------------------

void DebugLogHandler::Internal_Log(LogType level, System::String* message, TalvoEngine::Object* context)
{
    // The function type in the cast has to agree with the engine's function of that name, because
    // the name is all that links the two.
    AOT_ICALL(void (*)(LogType, System::String*, TalvoEngine::Object*), LoggingCalls::Internal_Log)(level, message, context);
}

void DebugLogHandler::Internal_LogException(System::Exception* exception, TalvoEngine::Object* context)
{
    AOT_ICALL(void (*)(System::Exception*, TalvoEngine::Object*), LoggingCalls::Internal_LogException)(exception, context);
}

void DebugLogHandler::LogFormat(LogType logType, TalvoEngine::Object* context, System::String* format, aot::Array<System::Object*>* args)
{
    AOT_FRAME("TalvoEngine.DebugLogHandler:LogFormat");
    // The format is resolved on this side, so the engine receives one finished string.
    Internal_Log(logType, System::String::Format(format, args), context);
}

void DebugLogHandler::LogException(System::Exception* exception, TalvoEngine::Object* context)
{
    AOT_FRAME("TalvoEngine.DebugLogHandler:LogException");
    Internal_LogException(exception, context);
}

// ---- Debug ----------------------------------------------------------------------------------------

System::Object* Debug::s_Logger = nullptr;

ILogger* Debug::get_logger()
{
    // The class's static constructor: runs once, whichever thread logs first.
    static const bool s_Constructed = [] {
        // Runs inside the initializer of a function-local static: other threads that arrive
        // meanwhile wait until it is done, and if it throws, the next call tries again. Neither
        // constructor may log through Debug, since that would enter the same initializer again on
        // the same thread.
        s_Logger = aot::New<Logger>(aot::New<DebugLogHandler>());
        return true;
    }();
    (void)s_Constructed;
    return aot::FromObject<ILogger*>(s_Logger);
}

void Debug::Log(System::Object* message)
{
    AOT_FRAME("TalvoEngine.Debug:Log");
    get_logger()->Log(LogType::Log, message);
}

void Debug::LogError(System::Object* message)
{
    AOT_FRAME("TalvoEngine.Debug:LogError");
    get_logger()->Log(LogType::Error, message);
}

void Debug::LogError(System::Object* message, TalvoEngine::Object* context)
{
    AOT_FRAME("TalvoEngine.Debug:LogError");
    get_logger()->Log(LogType::Error, message, context);
}

void Debug::LogWarning(System::Object* message)
{
    AOT_FRAME("TalvoEngine.Debug:LogWarning");
    get_logger()->Log(LogType::Warning, message);
}

void Debug::LogWarning(System::Object* message, TalvoEngine::Object* context)
{
    AOT_FRAME("TalvoEngine.Debug:LogWarning");
    get_logger()->Log(LogType::Warning, message, context);
}

void Debug::LogException(System::Exception* exception)
{
    AOT_FRAME("TalvoEngine.Debug:LogException");
    // Takes the exception path of the logger and not Log, so the type filter is not consulted and
    // the exception reaches the handler as an object, not as text.
    get_logger()->LogException(exception, nullptr);
}

void Debug::LogException(System::Exception* exception, TalvoEngine::Object* context)
{
    AOT_FRAME("TalvoEngine.Debug:LogException");
    get_logger()->LogException(exception, context);
}

// ---- UnhandledExceptionHandler ---------------------------------------------------------------------

void UnhandledExceptionHandler::RegisterUECatcher()
{
    // The engine calls this at every load of its assemblies, and the one application
    // domain outlives them: subscribe once, or each exception would be logged (and handed
    // to the engine) once per load.
    System::AppDomain* domain = System::AppDomain::get_CurrentDomain();
    auto* handler = aot::BindStaticDelegate<System::UnhandledExceptionEventHandler, &UnhandledExceptionHandler::HandleUnhandledException>();
    // Takes out the subscription left by an earlier load; on the first load there is none to
    // remove. It has to come before the add, or the handler just added would be the one removed.
    domain->remove_UnhandledException(handler);
    domain->add_UnhandledException(handler);
}

void UnhandledExceptionHandler::HandleUnhandledException(System::Object*, System::UnhandledExceptionEventArgs* args)
{
    // A thrown object need not be an Exception. For any other object the cast gives null and
    // nothing is printed, but the engine is still told.
    if (auto* exception = aot::As<System::Exception*>(aot::Checked(args)->get_ExceptionObject()))
        PrintException(AOT_STRING("Unhandled Exception: "), exception);
    NativeUnhandledExceptionHandler();
}

void UnhandledExceptionHandler::PrintException(System::String* title, System::Exception* exception)
{
    // Goes through the ordinary logger as an Error, so a script that has switched logging off sees
    // no text from here.
    Debug::LogError(System::String::Concat(title, exception->ToString()));
    // Follows the chain from the outside in, one log entry per exception: A wrapping B gives
    // "Unhandled Exception: " with A, then "Inner Exception: " with B. The recursion ends at the
    // exception that has no inner one.
    if (System::Exception* inner = exception->get_InnerException())
        PrintException(AOT_STRING("Inner Exception: "), inner);
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler()
{
    AOT_ICALL(void (*)(), LoggingCalls::NativeUnhandledExceptionHandler)();
}

// ---- CrashReport --------------------------------------------------------------------------------------

System::Collections::Generic::List<CrashReport*>* CrashReport::s_Reports = nullptr;

namespace
{
// Guards the list of reports (the class's lock object).
std::mutex& CrashReportLock()
{
    // Created on first call, so the lock is ready however early it is needed. It is not recursive:
    // code that holds it must not call PopulateReports or get_reports.
    static std::mutex mutex;
    return mutex;
}
} // namespace

CrashReport::CrashReport(System::String* id, System::DateTime time, System::String* text)
{
    m_Id = id;
    m_Time = time;
    m_Text = text;
}

int32_t CrashReport::Compare(CrashReport* a, CrashReport* b)
{
    // Negative when a is earlier, zero for equal times, positive when a is later. Neither argument
    // may be null.
    return System::DateTime::Compare(a->m_Time, b->m_Time);
}

void CrashReport::PopulateReports()
{
    // Held for the whole read, so two threads asking at once cannot both build a list; the second
    // finds it filled and returns.
    std::lock_guard<std::mutex> lock(CrashReportLock());
    if (s_Reports != nullptr)
        return;
    aot::Array<System::String*>* ids = aot::Checked(GetReports());
    auto* reports = aot::New<System::Collections::Generic::List<CrashReport*>>(ids->Length());
    const System::DateTime epoch(1970, 1, 1);
    for (System::String* id : *ids)
    {
        // These start values remain if the engine writes nothing: the report then carries the
        // epoch as its time and a null text.
        double seconds = 0.0;
        System::String* text = nullptr;
        GetReportData(id, seconds, text);
        // The platform gives seconds since 1970, so 86400 becomes midnight on 2 January 1970.
        reports->Add(aot::New<CrashReport>(id, epoch.AddSeconds(seconds), text));
    }
    // Earliest first. An insertion sort in place: the list is short, and the reports must
    // stay where the collector sees them while they move.
    CrashReport** items = reports->begin();
    // Times 30, 10, 20 become 10, 30, 20 and then 10, 20, 30. The strict comparison leaves reports
    // of equal time in the order the platform gave them.
    for (int32_t i = 1; i < reports->get_Count(); ++i)
        for (int32_t j = i; j > 0 && Compare(items[j - 1], items[j]) > 0; --j)
            std::swap(items[j - 1], items[j]);
    // Published only when complete and sorted. If an exception leaves the method earlier, the
    // field is still null and the next call reads everything again.
    s_Reports = reports;
}

aot::Array<CrashReport*>* CrashReport::get_reports()
{
    // Must finish before the lock is taken below, because it takes the same lock itself.
    PopulateReports();
    std::lock_guard<std::mutex> lock(CrashReportLock());
    // The caller gets a copy, so a later Remove does not change an array already handed out.
    return s_Reports->ToArray();
}

void CrashReport::Remove()
{
    // The platform deletes first, outside the lock. If it refuses, the list keeps the report and
    // stays in step with what is stored.
    if (!RemoveReport(m_Id))
        return;
    std::lock_guard<std::mutex> lock(CrashReportLock());
    if (s_Reports != nullptr)
        s_Reports->Remove(this);
}

aot::Array<System::String*>* CrashReport::GetReports()
{
    return AOT_ICALL(aot::Array<System::String*>* (*)(), LoggingCalls::GetReports)();
}

void CrashReport::GetReportData(System::String* id, double& secondsSince1970, System::String*& text)
{
    // The references are passed on as pointers, through which the engine writes both results into
    // the caller's variables.
    AOT_ICALL(void (*)(System::String*, double*, System::String**), LoggingCalls::GetReportData)(id, &secondsSince1970, &text);
}

bool CrashReport::RemoveReport(System::String* id)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(System::String*), LoggingCalls::RemoveReport)(id));
}
} // namespace TalvoEngine

namespace TalvoEngine
{
// Repeats the names and values of the enum in the header; a change there has to be made here too.
AOT_DEFINE_ENUM(LogType, "TalvoEngine", "LogType", {"Error", 0}, {"Assert", 1}, {"Warning", 2}, {"Log", 3}, {"Exception", 4})
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::ILogHandler, "TalvoEngine", "ILogHandler")
{
    AOT_METHOD(LogFormat);
    AOT_METHOD(LogException);
}

AOT_DEFINE_CLASS(TalvoEngine::ILogger, "TalvoEngine", "ILogger")
{
    d.Interface<TalvoEngine::ILogHandler>();
    // Log is overloaded, so its name alone is ambiguous; the signature picks the overload to
    // register.
    AOT_METHOD_SIG(Log, void (Self::*)(TalvoEngine::LogType, System::Object*));
    AOT_METHOD_SIG(Log, void (Self::*)(TalvoEngine::LogType, System::Object*, TalvoEngine::Object*));
}

AOT_DEFINE_CLASS(TalvoEngine::Logger, "TalvoEngine", "Logger")
{
    d.Interface<TalvoEngine::ILogger>();
    // Registered with the interface type, although the C++ member is declared as a plain object.
    d.template AddField<TalvoEngine::ILogHandler*>("m_LogHandler", AOT_OFFSETOF(Self, m_LogHandler)).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LogEnabled).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_FilterLogType).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR(TalvoEngine::ILogHandler*);
    AOT_METHOD(get_logHandler);
    AOT_METHOD(set_logHandler);
    AOT_METHOD(get_logEnabled);
    AOT_METHOD(set_logEnabled);
    AOT_METHOD(get_filterLogType);
    AOT_METHOD(set_filterLogType);
    AOT_METHOD(IsLogTypeAllowed);
    AOT_METHOD(GetString).Flags(aot::kMethodPrivate);
    AOT_METHOD_SIG(Log, void (Self::*)(TalvoEngine::LogType, System::Object*)).Virtual();
    AOT_METHOD_SIG(Log, void (Self::*)(TalvoEngine::LogType, System::Object*, TalvoEngine::Object*)).Virtual();
    AOT_METHOD(LogFormat).Virtual();
    AOT_METHOD(LogException).Virtual();
}

AOT_DEFINE_CLASS(TalvoEngine::DebugLogHandler, "TalvoEngine", "DebugLogHandler")
{
    d.Flags(aot::kTypeAttrSealed);
    d.Interface<TalvoEngine::ILogHandler>();
    AOT_METHOD(Internal_Log).Flags(aot::kMethodPrivate);
    AOT_METHOD(Internal_LogException).Flags(aot::kMethodPrivate);
    AOT_METHOD(LogFormat).Virtual();
    AOT_METHOD(LogException).Virtual();
}

AOT_DEFINE_CLASS(TalvoEngine::Debug, "TalvoEngine", "Debug")
{
    d.Flags(aot::kTypeAttrSealed);
    d.template AddStaticField("s_Logger", &Self::s_Logger).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_logger);
    AOT_METHOD(Log);
    AOT_METHOD_SIG(LogError, void (*)(System::Object*));
    AOT_METHOD_SIG(LogError, void (*)(System::Object*, TalvoEngine::Object*));
    AOT_METHOD_SIG(LogWarning, void (*)(System::Object*));
    AOT_METHOD_SIG(LogWarning, void (*)(System::Object*, TalvoEngine::Object*));
    AOT_METHOD_SIG(LogException, void (*)(System::Exception*));
    AOT_METHOD_SIG(LogException, void (*)(System::Exception*, TalvoEngine::Object*));
}

AOT_DEFINE_CLASS(TalvoEngine::UnhandledExceptionHandler, "TalvoEngine", "UnhandledExceptionHandler")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(RegisterUECatcher);
    AOT_METHOD(HandleUnhandledException).Flags(aot::kMethodPrivate);
    AOT_METHOD(PrintException).Flags(aot::kMethodPrivate);
    AOT_METHOD(NativeUnhandledExceptionHandler).Flags(aot::kMethodPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::CrashReport, "TalvoEngine", "CrashReport")
{
    d.Flags(aot::kTypeAttrSealed);
    // The registered names of these three fields differ from the C++ ones: the runtime knows them
    // as id, time and text.
    AOT_FIELD_NAMED(m_Id, "id").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_Time, "time").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_Text, "text").Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Reports).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_reports);
    AOT_METHOD(Remove);
    AOT_METHOD(get_time);
    AOT_METHOD(get_text);
}
