#pragma once

// Stack traces over the shadow stack of managed frames, and the application domain's
// event for exceptions that nothing caught.

#include "Platform/AotRuntime/AotDelegate.h"

namespace System::Diagnostics
{
// One frame: its method (null when the frame names none the metadata knows), and its
// source file and line when the frame was pushed with them and file information was
// asked for.
class StackFrame final : public Object
{
    AOT_CLASS(StackFrame, Object)
    StackFrame() {}

    aot::Method* GetMethod() { return m_Method; }
    String* GetFileName() { return m_FileName; }
    int32_t GetFileLineNumber() { return m_LineNumber; }

    aot::Method* m_Method;
    String* m_FileName;
    int32_t m_LineNumber;
};

// The calling thread's managed frames, innermost first, less the `skipFrames`
// innermost ones.
class StackTrace final : public Object
{
    AOT_CLASS(StackTrace, Object)
    StackTrace() : StackTrace(0, false) {}
    StackTrace(int32_t skipFrames, bool needFileInfo);

    int32_t get_FrameCount() { return m_Frames->Length(); }
    StackFrame* GetFrame(int32_t index);

    aot::Array<StackFrame*>* m_Frames;
};
} // namespace System::Diagnostics

namespace System
{
class UnhandledExceptionEventArgs final : public Object
{
    AOT_CLASS(UnhandledExceptionEventArgs, Object)
    UnhandledExceptionEventArgs(Object* exception, bool isTerminating)
    {
        m_Exception = exception;
        m_IsTerminating = isTerminating;
    }

    Object* get_ExceptionObject() { return m_Exception; }
    bool get_IsTerminating() { return m_IsTerminating; }

    Object* m_Exception;
    bool m_IsTerminating;
};

class UnhandledExceptionEventHandler final : public aot::DelegateOf<void(Object*, UnhandledExceptionEventArgs*)>
{
    AOT_CLASS(UnhandledExceptionEventHandler, aot::DelegateOf<void(Object*, UnhandledExceptionEventArgs*)>)
    UnhandledExceptionEventHandler() {}
};

// The one application domain of the process.
class AppDomain final : public Object
{
    AOT_CLASS(AppDomain, Object)
    AppDomain() {}

    static AppDomain* get_CurrentDomain();
    void add_UnhandledException(UnhandledExceptionEventHandler* handler);
    void remove_UnhandledException(UnhandledExceptionEventHandler* handler);

    UnhandledExceptionEventHandler* m_UnhandledException;

    static AppDomain* s_CurrentDomain;
};
} // namespace System

namespace aot
{
// Hands an exception that no managed code caught to the handlers of the current domain's
// UnhandledException event, in the order they were added; an exception from a handler is
// reported as a runtime error and the next handler still runs. Returns whether any
// handler was registered.
bool ReportUnhandledException(System::Exception* exception, bool isTerminating);
} // namespace aot
