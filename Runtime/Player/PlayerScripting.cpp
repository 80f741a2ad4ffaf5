#include "Runtime/Player/PlayerScripting.h"

#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"

namespace
{
// The "Managed" folder is both the assemblies' and the configuration folder; the runtime
// sees the program's arguments.
bool StartPlayerScriptingRuntime(const char* managedFolder)
{
    return InitializeScriptingRuntime(managedFolder, managedFolder, GetCommandLineArgc(), GetCommandLineArgv());
}

// "SendMouseEvents.DoSendMouseEvents" with the skip-render-texture-cameras flag; nothing
// while the engine class cache is not built (no scripting manager awake).
void SendMouseEventsToScripts(int32_t skipRenderTextureCameras)
{
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    if (classes == nullptr || classes->doSendMouseEvents == nullptr)
        return;
    ScriptingInvocation invocation(classes->doSendMouseEvents);
    invocation.arguments.AddInt(skipRenderTextureCameras);
    invocation.InvokeObject();
}
} // namespace

void InstallPlayerScriptingHooks()
{
    EngineStartupHooks hooks = GetEngineStartupHooks();
    hooks.initializeScriptingRuntime = &StartPlayerScriptingRuntime;
    hooks.shutdownScriptingRuntime = &ShutdownScriptingRuntime;
    SetEngineStartupHooks(hooks);
    GetPlayerLoopServices().sendMouseEvents = &SendMouseEventsToScripts;
}

void RemovePlayerScriptingHooks()
{
    EngineStartupHooks hooks = GetEngineStartupHooks();
    if (hooks.initializeScriptingRuntime == &StartPlayerScriptingRuntime)
        hooks.initializeScriptingRuntime = nullptr;
    if (hooks.shutdownScriptingRuntime == &ShutdownScriptingRuntime)
        hooks.shutdownScriptingRuntime = nullptr;
    SetEngineStartupHooks(hooks);
    if (GetPlayerLoopServices().sendMouseEvents == &SendMouseEventsToScripts)
        GetPlayerLoopServices().sendMouseEvents = nullptr;
}
