#include "Runtime/Player/PlayerScripting.h"

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingEngineHooks.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"

namespace
{
// The "Managed" folder is both the assemblies' and the configuration folder; the runtime
// sees the program's arguments.
bool StartPlayerScriptingRuntime(const char* managedFolder)
{
    return InitializeScriptingRuntime(managedFolder, managedFolder, GetCommandLineArgc(), GetCommandLineArgv());
}

// What the object model, the loader and the unloading of assets wait for from the bridge:
// script components, the loading thread's attachment, the managed side of unloading, and
// the wrappers of engine objects handed to static managed methods.
void InstallScriptingBridgeHooks()
{
    SetScriptComponentHooks(MakeScriptComponentHooks());
    SetScriptingWrapperProvider(&GetOrCreateScriptingObject);

    PreloadScriptingHooks preload;
    preload.getCurrentDomain = &GetScriptingDomainForLoadingThread;
    preload.attachThread = &AttachLoadingThreadToScripting;
    preload.detachThread = &DetachLoadingThreadFromScripting;
    SetPreloadScriptingHooks(preload);

    UnloadScriptingHooks unload;
    unload.livenessBegin = &BeginScriptingLivenessWalk;
    unload.livenessFromStatics = &ScriptingLivenessWalkFromStatics;
    unload.livenessFromBehaviour = &ScriptingLivenessWalkFromScriptComponent;
    unload.livenessEnd = &EndScriptingLivenessWalk;
    unload.getScriptInstanceID = &GetScriptComponentScriptID;
    unload.willUnloadScriptInstance = &WillUnloadScriptInstance;
    SetUnloadScriptingHooks(unload);

    SetPrepareScriptForLoadFunction(&PrepareScriptComponentForLoad);
    SetScriptExecutionOrderFunction(&GetScriptComponentExecutionOrder);
    SetSerializedFileScriptClassNameFunction(&DescribeScriptComponentClass);
    SetSerializedFileScriptTypeFunction(&DescribeScriptComponentType);
}

void RemoveScriptingBridgeHooks()
{
    SetSerializedFileScriptTypeFunction(nullptr);
    SetSerializedFileScriptClassNameFunction(nullptr);
    SetScriptExecutionOrderFunction(nullptr);
    SetPrepareScriptForLoadFunction(nullptr);
    SetUnloadScriptingHooks(UnloadScriptingHooks());
    SetPreloadScriptingHooks(PreloadScriptingHooks());
    SetScriptingWrapperProvider(nullptr);
    SetScriptComponentHooks(ScriptComponentHooks());
}
} // namespace

void SendMouseEventsToScripts(int32_t skipRenderTextureCameras)
{
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    if (classes == nullptr || classes->doSendMouseEvents == nullptr)
        return;
    ScriptingInvocation invocation(classes->doSendMouseEvents);
    invocation.arguments.AddInt(skipRenderTextureCameras);
    invocation.InvokeObject();
}

void InstallPlayerScriptingHooks()
{
    EngineStartupHooks hooks = GetEngineStartupHooks();
    hooks.initializeScriptingRuntime = &StartPlayerScriptingRuntime;
    hooks.shutdownScriptingRuntime = &ShutdownScriptingRuntime;
    // The managed garbage of a scene that left is collected once its successor woke.
    hooks.collectScriptingGarbage = &ScriptingCollectGarbage;
    SetEngineStartupHooks(hooks);
    InstallScriptingBridgeHooks();
}

void RemovePlayerScriptingHooks()
{
    EngineStartupHooks hooks = GetEngineStartupHooks();
    if (hooks.initializeScriptingRuntime == &StartPlayerScriptingRuntime)
        hooks.initializeScriptingRuntime = nullptr;
    if (hooks.shutdownScriptingRuntime == &ShutdownScriptingRuntime)
        hooks.shutdownScriptingRuntime = nullptr;
    if (hooks.collectScriptingGarbage == &ScriptingCollectGarbage)
        hooks.collectScriptingGarbage = nullptr;
    SetEngineStartupHooks(hooks);
    RemoveScriptingBridgeHooks();
}
