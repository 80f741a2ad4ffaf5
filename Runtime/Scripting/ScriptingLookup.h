#pragma once

// Classes and methods by name across the loaded assemblies. The scripting manager
// owns the assembly list; until it installs its finder, the core library and then
// every registered image are searched, in registration order.

#include "Runtime/Scripting/ScriptingTypes.h"

typedef ScriptingClassRef (*ScriptingClassFinder)(const char* assemblyName, const char* nameSpace, const char* className);
void SetScriptingClassFinder(ScriptingClassFinder finder); // null restores the default search

// The engine assembly's image ("TalvoEngine.dll" unless set): where TalvoEngine
// classes such as TalvoException and StackTraceUtility are looked up.
void SetScriptingEngineImage(ScriptingImageRef image);
ScriptingImageRef GetScriptingEngineImage();

ScriptingClassRef FindScriptingClass(const char* assemblyName, const char* nameSpace, const char* className);
// Logs "Unable to find type [%s]%s.%s" when absent.
ScriptingClassRef RequireScriptingClass(const char* assemblyName, const char* nameSpace, const char* className);
ScriptingMethodRef FindScriptingMethod(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
// Logs "Unable to find method %s in [%s]%s.%s" when absent.
ScriptingMethodRef RequireScriptingMethod(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
