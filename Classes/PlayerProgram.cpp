#include "Classes/PlayerProgram.h"

#include <string>

#include "Classes/IOSVersionFlags.h"
#include "Classes/ManagedImages.h"
#include "Classes/PlayerServices.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/Talvo/UncaughtExceptionHandler.h"
#include "Runtime/Player/ShellEntries.h"

void StartPlayerProgram(int argc, const char* const* argv, const char* dataFolder)
{
    // The uncaught-exception hook keeps any handler installed before it; the
    // system-version flags are read once.
    InstallUncaughtExceptionHandler();
    ComputeIOSVersionFlags();
    ShellInitRuntime(argc, argv);
    // The managed runtime starts over these when the engine initialises.
    RegisterManagedImages();
    InstallPlayerServices();
    ApplyBuildFeatures();

    // The bundle is the data folder's parent, as in an application bundle.
    const std::string data = dataFolder != nullptr ? dataFolder : "Data";
    const size_t slash = data.find_last_of('/');
    const std::string bundle = slash == std::string::npos ? std::string() : data.substr(0, slash);
    ShellInitEngineWithDataFolder(data.c_str(), bundle.c_str());
    ShellStartEngine();
    ShellLoadFirstLevel();
}

bool RunPlayerFrame()
{
    if (IsEngineShutDown())
        return false;
    if (!ShellIsPaused())
    {
        ShellPrepareFrameInput();
        ShellPlayerLoop(); // shuts the engine down after a frame in which a script quit
    }
    return !IsEngineShutDown();
}

void StopPlayerProgram()
{
    ShellCleanupEngine(); // nothing when a script's quit already shut the engine down
    RemovePlayerServices();
}
