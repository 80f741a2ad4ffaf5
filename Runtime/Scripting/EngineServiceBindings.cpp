/*
 * Native entry points for managed engine code: they create scriptable objects, list, read and
 * remove crash reports, and end the process after an unhandled exception. Each is a thin adapter
 * that turns managed strings into UTF-8, calls the native service and converts the answer back to
 * managed values. They keep no state between calls.
 */
#include "Runtime/Scripting/EngineServiceBindings.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Platform/iOS/CrashReports.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectRef self)
{
    CreateScriptableObjectForNew(self);
}

ScriptingObjectRef ScriptableObject_CUSTOM_CreateInstance(ScriptingStringArg className)
{
    // The UTF-8 copy is a temporary that lives until the end of this statement, so the pointer is
    // valid during the call only.
    return CreateScriptableObjectByName(className.ToUTF8().c_str());
}

ScriptingObjectRef ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectRef type)
{
    return CreateScriptableObjectFromType(type, true);
}

// Answers null only when the managed String class cannot be found; with no reports the result is
// an array of length 0.
ScriptingArrayRef CrashReport_CUSTOM_GetReports()
{
    ScriptingClassRef stringClass = FindScriptingClass("mscorlib.dll", "System", "String");
    if (stringClass == nullptr)
        return nullptr;
    // The local list owns the names for the whole loop, so the references taken from it below stay
    // valid while managed strings are made.
    const dynamic_array<EngineString> reports = GetCrashReports();
    const int count = static_cast<int>(reports.size());
    ScriptingArrayRef array = ScriptingArrayNew(stringClass, sizeof(ScriptingStringRef), count);
    for (int i = 0; i < count; ++i)
    {
        const EngineString& name = reports[static_cast<size_t>(i)];
        ScriptingArraySetElement(array, i, ScriptingStringNewWithLength(name.c_str(), name.size()));
    }
    return array;
}

void CrashReport_CUSTOM_GetReportData(ScriptingStringArg identifier, double* time, ScriptingStringRef* text)
{
    double reportTime = 0.0;
    EngineString reportText;
    // An unknown identifier returns before either output is written, so the caller's own initial
    // values of time and text stand. That is why the data is first read into locals.
    if (!GetCrashReportData(identifier.ToUTF8().c_str(), reportTime, reportText))
        return;
    *time = reportTime;
    *text = ScriptingStringNewWithLength(reportText.c_str(), reportText.size());
}

int32_t CrashReport_CUSTOM_RemoveReport(ScriptingStringArg identifier)
{
    // The result crosses to managed code as a 32-bit 1 or 0, not as a C++ bool.
    return RemoveCrashReport(identifier.ToUTF8().c_str()) ? 1 : 0;
}

void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler()
{
    // On any other thread the call does nothing and returns to its caller.
    if (!IsMainThread())
        return;
    if (void (*crash)() = GetShellCallbacks().crashNow)
        crash();
    // Reached when the shell installed no crash function, or when that function returned. The trap
    // ends the process abnormally, so on the main thread this function does not return normally.
    __builtin_trap();
}
