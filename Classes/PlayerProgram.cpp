#include "Classes/PlayerProgram.h"

#include <csignal>
#include <string>

#include "Classes/IOSVersionFlags.h"
#include "Classes/ManagedImages.h"
#include "Classes/PlayerServices.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/Talvo/UncaughtExceptionHandler.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Player/ShellEntries.h"

namespace
{
// The bundle is the data folder's parent, as in an application bundle.
std::string BundleOfDataFolder(const std::string& data)
{
    const size_t slash = data.find_last_of('/');
    return slash == std::string::npos ? std::string() : data.substr(0, slash);
}
} // namespace

void PreparePlayerProgram(int argc, const char* const* argv)
{
    ShellInitRuntime(argc, argv);
    // The managed runtime starts over these when the engine initialises.
    RegisterManagedImages();
    // The pointer only tells that the registration ran.
    static const int s_ModulesRegistered = 1;
    uikit::Log("-> registered mono modules %p\n", static_cast<const void*>(&s_ModulesRegistered));
    InstallPlayerServices();
    ApplyBuildFeatures();
}

int RunPlayerProgram(int argc, char** argv)
{
    int status = 0;
    {
        uikit::AutoreleasePool pool;
        // A host that steps the clock has it before the engine reads any time: taken only
        // once the host runs, the first frames would count the gap between the machine's
        // clock and the stepped one as game time.
        if (uikit::GetHost()->StepsClock() && !uikit::IsClockManual())
            uikit::ManualClock::Install();
        TalvoInitShell();
        PreparePlayerProgram(argc, argv);
        // Writes to closed sockets fail with an error instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        TalvoAppController::StaticClass(); // known by name before UIKit looks it up
        status = uikit::ApplicationMain(argc, argv, nullptr, ApplicationDelegateClassName);
    }
    RemovePlayerServices();
    return status;
}

void StartPlayerProgram(int argc, const char* const* argv, const char* dataFolder)
{
    InstallUncaughtExceptionHandler();
    ComputeIOSVersionFlags();
    PreparePlayerProgram(argc, argv);
    const std::string data = dataFolder != nullptr ? dataFolder : "Data";
    ShellInitEngineWithDataFolder(data.c_str(), BundleOfDataFolder(data).c_str());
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
    // On the run's stepped clock the refresh takes exactly its step, after the frame, so
    // the first frame sees the time start-up ended at.
    if (GetPlayerRunSettings().fixedStep > 0.0 && uikit::IsClockManual())
        uikit::ManualClock::Advance(GetPlayerRunSettings().fixedStep);
    return !IsEngineShutDown();
}

void StopPlayerProgram()
{
    ShellCleanupEngine(); // nothing when a script's quit already shut the engine down
    RemovePlayerServices();
}
