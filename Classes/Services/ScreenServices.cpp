#include "Classes/Services/ScreenServices.h"

#include "Classes/PlayerShellRequests.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/TalvoAppController.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// A scene load hides the on-screen keyboard. Audio's part of a scene change walks a registry
// of players that no audio component registers in, so there is nothing to call.
void PrepareSceneChange()
{
    HideKeyboard();
}
} // namespace

// The frame asks the shell how many displays it has (again after each display); the
// shell stores the requests that name a frame just before its present and presents the
// displays with the frame's statistics.
static void ConnectFrameShellServices(bool install)
{
    PlayerShellFrameHooks& shell = GetPlayerShellFrameHooks();
    shell.displayCount = install ? &TalvoDisplayManagerDisplayCount : nullptr;
    shell.beforePresent = install ? &BeforeEnginePresent : nullptr;
    shell.presented = install ? &TalvoNotifyPresent : nullptr;
}

void InstallFrameShellServices()
{
    ConnectFrameShellServices(true);
}

void RemoveFrameShellServices()
{
    ConnectFrameShellServices(false);
    // The requests the shell stored for a frame go with the frame's questions.
    ResetPlayerShellRequests();
}

// The screen manager's place in the quality settings and the scene load; the shell's
// events reach scripts in the frame after they happen.
static void ConnectScreenServices(bool install)
{
    QualitySettingsHooks quality = GetQualitySettingsHooks();
    quality.requestCurrentResolutionAgain = install ? &ReapplyScreenResolution : nullptr;
    SetQualitySettingsHooks(quality);

    SceneLoadingHooks loading = GetSceneLoadingHooks();
    loading.prepareSceneChange = install ? &PrepareSceneChange : nullptr;
    SetSceneLoadingHooks(loading);
}

void InstallScreenServices()
{
    ConnectScreenServices(true);
}

void RemoveScreenServices()
{
    ConnectScreenServices(false);
}
