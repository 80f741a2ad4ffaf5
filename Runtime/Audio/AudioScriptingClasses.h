#pragma once

// The managed methods and class native audio code calls back into, looked up by name in
// the engine assembly once, on the first request (the configuration-change notification),
// and again after every load of the assemblies; freed when the scripting classes are.

#include "Runtime/Scripting/ScriptingTypes.h"

struct AudioScriptingClasses
{
    ScriptingMethodRef invokePCMReaderCallback_Internal = nullptr;
    ScriptingMethodRef invokePCMSetPositionCallback_Internal = nullptr;
    ScriptingMethodRef invokeOnAudioConfigurationChanged = nullptr;
    ScriptingClassRef webCamDevice = nullptr;
};

// Builds the record on first use (a missing method is logged by the lookup).
const AudioScriptingClasses& GetAudioScriptingClasses();
// Null until built, and after release.
const AudioScriptingClasses* FindAudioScriptingClasses();

// The class-cache callbacks.
void InitAudioScriptingClasses();
void ReleaseAudioScriptingClasses();

// Runs the managed AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged); its
// exceptions are logged by the invocation.
void InvokeManagedAudioConfigurationChanged(bool deviceWasChanged);
