#pragma once

// Internal calls of TalvoEngine.ScriptableObject (instances made by scripts),
// TalvoEngine.CrashReport (the reports the platform layer keeps) and the last step of
// TalvoEngine.UnhandledExceptionHandler. Registered by the scripting bridge's start-up list
// fragment.

#include "Runtime/Scripting/ScriptingBackend.h"

// For an object a script made with new: warns and gives it a native object.
void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectRef self);
ScriptingObjectRef ScriptableObject_CUSTOM_CreateInstance(ScriptingStringArg className);
// Null for a null type, silently.
ScriptingObjectRef ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectRef type);

// The identifiers of the reports on the device, as a new string array.
ScriptingArrayRef CrashReport_CUSTOM_GetReports();
// The report's time (whole seconds since 1970) and text; both stay as they were when the
// report cannot be read (which is logged).
void CrashReport_CUSTOM_GetReportData(ScriptingStringArg identifier, double* time, ScriptingStringRef* text);
// 1 when the report was removed (managed CrashReport.Remove drops it from its list then).
int32_t CrashReport_CUSTOM_RemoveReport(ScriptingStringArg identifier);

// On the main thread the process ends at once, through the shell's crash when it has one,
// else a trap of our own; on any other thread nothing happens.
void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
