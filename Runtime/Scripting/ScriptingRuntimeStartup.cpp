#include "Runtime/Scripting/ScriptingRuntimeStartup.h"

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/InternalCallGroups.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassCache.h"

bool InitializeScriptingRuntime(const char* managedFolder, const char*, int, const char* const*)
{
    // The table must be complete before any managed code runs: a managed wrapper
    // resolves its internal call on first use and caches the answer.
    RegisterInternalCallGroups(&ScriptingRegisterInternalCall);
    // The runtime reads no command line and no configuration folder of its own.
    aot::InitOptions options;
    options.rootDomainName = "TARNIX Root Domain";
    options.managedDirectory = managedFolder;
    return aot::Initialize(options);
}

void ShutdownScriptingRuntime()
{
    SetLogPreprocessor(nullptr);
    // The class caches point into the runtime's metadata: none may outlive it.
    RunScriptingClassCacheCleanupCallbacks();
    aot::Shutdown();
}

void RunScriptingFinalizers()
{
    if (aot::IsInitialized())
        aot::RunPendingFinalizers();
}
