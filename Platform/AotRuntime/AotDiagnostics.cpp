/*
 * Captures the calling thread's managed frames as objects that managed code can read, and passes
 * uncaught exceptions to the handlers kept in the process's one domain object. A StackTrace copies
 * its frames once, in its constructor, and GetFrame later reads only that copy. The domain object
 * and its handler field are shared between threads and guarded by one mutex.
 * ReportUnhandledException picks up the handlers under that mutex and runs them after releasing
 * it.
 */
#include "Platform/AotRuntime/AotDiagnostics.h"

#include <algorithm>
#include <mutex>

AOT_DEFINE_CLASS(System::Diagnostics::StackFrame, "System.Diagnostics", "StackFrame")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD_NAMED(m_Method, "methodBase").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_FileName, "fileName").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_LineNumber, "lineNumber").Flags(aot::kFieldPrivate);
    AOT_METHOD(GetMethod).Virtual();
    AOT_METHOD(GetFileName).Virtual();
    AOT_METHOD(GetFileLineNumber).Virtual();
}

AOT_DEFINE_CLASS(System::Diagnostics::StackTrace, "System.Diagnostics", "StackTrace")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD_NAMED(m_Frames, "frames").Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR(int32_t, bool);
    AOT_METHOD(get_FrameCount).Virtual();
    AOT_METHOD(GetFrame).Virtual();
}

AOT_DEFINE_CLASS(System::UnhandledExceptionEventArgs, "System", "UnhandledExceptionEventArgs")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD_NAMED(m_Exception, "exception").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_IsTerminating, "m_isTerminating").Flags(aot::kFieldPrivate);
    AOT_METHOD(get_ExceptionObject);
    AOT_METHOD(get_IsTerminating);
}

AOT_DEFINE_CLASS(System::UnhandledExceptionEventHandler, "System", "UnhandledExceptionEventHandler")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
}

AOT_DEFINE_CLASS(System::AppDomain, "System", "AppDomain")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD_NAMED(m_UnhandledException, "UnhandledException").Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_CurrentDomain).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_CurrentDomain);
    AOT_METHOD(add_UnhandledException);
    AOT_METHOD(remove_UnhandledException);
}

namespace System::Diagnostics
{
StackTrace::StackTrace(int32_t skipFrames, bool needFileInfo)
{
    if (skipFrames < 0)
        aot::RaiseArgumentOutOfRange("skipFrames");
    std::vector<aot::FrameInfo> frames = aot::CurrentFrames();
    // Clamping keeps the array length from going negative: 3 frames with skipFrames 5 skip 3 and
    // give an empty trace. With skipFrames 1, frames 1 and 2 land in slots 0 and 1.
    size_t skipped = std::min(frames.size(), static_cast<size_t>(skipFrames));
    m_Frames = aot::Array<StackFrame*>::New(static_cast<int32_t>(frames.size() - skipped));
    for (size_t i = skipped; i < frames.size(); ++i)
    {
        StackFrame* frame = aot::New<StackFrame>();
        frame->m_Method = const_cast<aot::Method*>(aot::FrameMethod(frames[i]));
        // The line is stored only together with a file name, so a frame pushed without a file
        // leaves both fields alone even when needFileInfo is true.
        if (needFileInfo && frames[i].file != nullptr)
        {
            frame->m_FileName = String::New(frames[i].file);
            frame->m_LineNumber = frames[i].line;
        }
        m_Frames->Items()[i - skipped] = frame;
    }
}

StackFrame* StackTrace::GetFrame(int32_t index)
{
    // Out of range gives null, as the core library's does.
    return index >= 0 && index < m_Frames->Length() ? m_Frames->Items()[index] : nullptr;
}
} // namespace System::Diagnostics

namespace System
{
AppDomain* AppDomain::s_CurrentDomain = nullptr;

namespace
{
std::mutex& DomainMutex()
{
    // Built on the first call, so the mutex is ready even when a static initialiser elsewhere asks
    // for the domain early.
    static std::mutex mutex;
    return mutex;
}
} // namespace

AppDomain* AppDomain::get_CurrentDomain()
{
    // The lock spans both the check and the creation; otherwise two threads could each make a
    // domain, and handlers added to the losing one would never run.
    std::lock_guard<std::mutex> lock(DomainMutex());
    if (s_CurrentDomain == nullptr)
        s_CurrentDomain = aot::New<AppDomain>();
    return s_CurrentDomain;
}

void AppDomain::add_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::lock_guard<std::mutex> lock(DomainMutex());
    m_UnhandledException = aot::CombineDelegates(m_UnhandledException, handler);
}

void AppDomain::remove_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::lock_guard<std::mutex> lock(DomainMutex());
    m_UnhandledException = aot::RemoveDelegate(m_UnhandledException, handler);
}
} // namespace System

namespace aot
{
bool ReportUnhandledException(System::Exception* exception, bool isTerminating)
{
    // Has to come before the lock below: get_CurrentDomain takes the same mutex, which is not
    // recursive.
    System::AppDomain* domain = System::AppDomain::get_CurrentDomain();
    System::UnhandledExceptionEventHandler* handlers;
    {
        std::lock_guard<std::mutex> lock(System::DomainMutex());
        // Only the pointer is read under the lock. The handlers run without it, so one of them may
        // add or remove handlers without deadlocking.
        handlers = domain->m_UnhandledException;
    }
    if (handlers == nullptr)
        return false;
    auto* arguments = New<System::UnhandledExceptionEventArgs>(exception, isTerminating);
    for (int32_t i = 0; i < handlers->InvocationCount(); ++i)
    {
        auto* handler = static_cast<System::UnhandledExceptionEventHandler*>(handlers->InvocationAt(i));
        // The try sits inside the loop so that one failing handler does not end it. Only
        // ManagedException is caught; another C++ exception would leave the function and skip the
        // remaining handlers.
        try
        {
            handler->Invoke(domain, arguments);
        }
        catch (const ManagedException& e)
        {
            std::string message = StringToUTF8(e.Get() != nullptr ? e.Get()->get_Message() : nullptr);
            ReportError("An exception was thrown by a handler of unhandled exceptions: %s", message.c_str());
        }
    }
    return true;
}
} // namespace aot
