#pragma once

// The text of managed stack traces and exceptions that the engine shows beside a log
// message. The engine calls ExtractStackTrace, PostprocessStacktrace (after
// SetProjectFolder once) and ExtractStringFromExceptionInternal by name.
//
// A formatted frame reads "Ns.Class:Method(Param, Param)", followed by
// " (at file:line)" when the frame knows its source file (relative to the project
// folder when it lies under it).

#include "Platform/AotRuntime/AotDiagnostics.h"

namespace TalvoEngine
{
class StackTraceUtility final : public System::Object
{
    AOT_CLASS(StackTraceUtility, System::Object)

    static void SetProjectFolder(System::String* folder);
    // The current call stack less this method's own frame.
    static System::String* ExtractStackTrace();
    // Message: the innermost exception's class name and message; stack trace: each
    // exception's trace from the innermost out, the outer ones introduced by a rethrow
    // line, then the current call stack.
    static void ExtractStringFromExceptionInternal(System::Object* exceptionObject, System::String*& message, System::String*& stackTrace);
    // Drops blank and internal lines, folds runs of engine and class-library frames into
    // their last one (when stripping), removes the project folder and writes slashes.
    static System::String* PostprocessStacktrace(System::String* oldString, bool stripEngineInternalInformation);

    static System::String* ExtractFormattedStackTrace(System::Diagnostics::StackTrace* stackTrace);
    static bool IsSystemStacktraceType(System::Object* name);

    static System::String* s_ProjectFolder;
};
} // namespace TalvoEngine
