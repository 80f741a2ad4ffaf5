#include "Classes/Services/ScreenServices.h"

#include "Classes/Talvo/DisplayManager.h"
#include "Runtime/Core/Jobs/MainThreadWorkQueue.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Serialize/Loading/LoadOperation.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// A scene load hides the on-screen keyboard (audio's part waits for the audio module).
void PrepareSceneChange()
{
    HideKeyboard();
}
} // namespace

// The frame asks the shell how many displays it has (again after each display), and runs
// the work other threads queued for the main thread.
void InstallFrameShellServices(bool install)
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.displayCount = install ? &TalvoDisplayManagerDisplayCount : nullptr;
    loop.runMainThreadWorkItems = install ? &RunMainThreadWorkQueue : nullptr;
}

// The screen manager's places in start-up, the frame and the quality settings; the shell's
// events reach scripts in the frame after they happen.
void InstallScreenServices(bool install)
{
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.initializeOrientations = install ? &InitializeScreenOrientations : nullptr;
    startup.releaseCursor = install ? &ReleaseScreenCursor : nullptr;
    SetEngineStartupHooks(startup);

    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.applyPendingResolution = install ? &ApplyPendingScreenResolution : nullptr;
    loop.displayRefreshRate = install ? &GetScreenRefreshRate : nullptr;
    loop.dispatchPlatformEvents = install ? &DeliverPendingEvents : nullptr;

    QualitySettingsHooks quality = GetQualitySettingsHooks();
    quality.requestCurrentResolutionAgain = install ? &ReapplyScreenResolution : nullptr;
    SetQualitySettingsHooks(quality);

    SceneLoadingHooks loading = GetSceneLoadingHooks();
    loading.prepareSceneChange = install ? &PrepareSceneChange : nullptr;
    SetSceneLoadingHooks(loading);
}
