#include "Classes/Services/RunSettingsServices.h"

#include <atomic>

#include "Classes/PlayerServices.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
PlayerRunSettings gRunSettings;
// The services were installed over a stepped clock: work the engine hands to other threads
// is waited for where the real clock would let a frame go on without it.
bool gSteppedRun = false;
// The shell's clock when the engine's time since start-up was put on it.
std::atomic<double> gEngineClockZero{0.0};

double EngineTimeOnShellClock()
{
    return uikit::CurrentTime() - gEngineClockZero.load();
}
} // namespace

void InstallRunSettings()
{
    if (gRunSettings.fixedStep > 0.0 && !uikit::IsClockManual())
        uikit::ManualClock::Install();
    // On a stepped clock (this run's, or one a test installed) every engine reading of time
    // follows it; the real clock's readers keep the platform's monotonic clock.
    gSteppedRun = uikit::IsClockManual();
    if (gSteppedRun)
    {
        gEngineClockZero.store(uikit::CurrentTime());
        SetTimeSinceStartupClock(&EngineTimeOnShellClock);
    }
    if (gRunSettings.seedGiven)
        GetGlobalRandom().SetSeed(gRunSettings.seed);
    SetJobSystemWorkerCount(gRunSettings.jobWorkers);
}

void RemoveRunSettings()
{
    gSteppedRun = false;
    SetTimeSinceStartupClock(nullptr);
    SetJobSystemWorkerCount(-1);
}

void SetPlayerRunSettings(const PlayerRunSettings& settings)
{
    gRunSettings = settings;
}

const PlayerRunSettings& GetPlayerRunSettings()
{
    return gRunSettings;
}

bool IsSteppedPlayerRun()
{
    return gSteppedRun;
}

void InstallEngineClocks()
{
    // The engine's time reads the shell's clock, the one that stamps display refreshes and
    // touches: a headless run over a frame count drives it one refresh at a time, so its
    // frames come out the same on a loaded machine as on an idle one. The LOD groups step
    // their cross-fades at most once a millisecond of that clock, however fast the frames.
    SetTimeManagerClock(&uikit::CurrentTime);
    LODGroupManager::SetClock(&uikit::CurrentTime);
}

void RemoveEngineClocks()
{
    LODGroupManager::SetClock(nullptr);
    SetTimeManagerClock(nullptr);
}
