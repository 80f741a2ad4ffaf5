#include "Classes/PlayerStartup.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
bool gInitialized = false;
bool gStarted = false;
} // namespace

void PlayerInitializeRuntime()
{
    if (gStarted)
        return;
    gStarted = true;
    GetMemoryManager().ThreadInitialize();
    InitializeFileSystemLayer();
    SetStaticModuleRegistration(&RegisterStaticModules);
    GetGlobalCallbacks().RunStaticInitialization();

    RegisterEngineClasses();
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    gInitialized = true;
}

void PlayerShutdownRuntime()
{
    if (!gInitialized)
        return;
    gInitialized = false;
    RunClassCleanupCallbacks();
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    InitCleanupRegistry::RunCleanups();
    CleanupFileSystemLayer();
    // The main thread's MemoryManager::ThreadCleanup would come last; it is left out
    // while destroying the allocators drops the bookkeeping of their page map without
    // freeing it (reported as leaks at exit). The process ends right after this anyway.
}

bool IsPlayerRuntimeInitialized()
{
    return gInitialized;
}
