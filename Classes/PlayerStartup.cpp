#include "Classes/PlayerStartup.h"

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Player/EngineStartup.h"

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
    PlayerStaticInitialize(0, nullptr);
    InitializeEngine();
    gInitialized = true;
}

void PlayerShutdownRuntime()
{
    if (!gInitialized)
        return;
    gInitialized = false;
    CleanupEngine();
    // Without player data there is no persistent manager to take the read manager with it.
    DestroyAsyncReadManager();
    PlayerStaticCleanup();
}

bool IsPlayerRuntimeInitialized()
{
    return gInitialized;
}
