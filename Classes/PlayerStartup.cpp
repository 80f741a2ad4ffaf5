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
    // Last: the allocators go and the fallback heap serves the static destructors.
    GetMemoryManager().FrameMaintenance(true);
    GetMemoryManager().ThreadCleanup();
}

bool IsPlayerRuntimeInitialized()
{
    return gInitialized;
}
