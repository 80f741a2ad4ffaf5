#include "Classes/PlayerServices.h"

#include <cstddef>
#include <iterator>

#include "Classes/PlayerShellRequests.h"
#include "Classes/Services/AnimationServices.h"
#include "Classes/Services/ApplicationServices.h"
#include "Classes/Services/AudioServices.h"
#include "Classes/Services/CameraServices.h"
#include "Classes/Services/GIServices.h"
#include "Classes/Services/GraphicsDeviceServices.h"
#include "Classes/Services/HardwareReportServices.h"
#include "Classes/Services/ModuleSourceServices.h"
#include "Classes/Services/NativeUtilityServices.h"
#include "Classes/Services/PhysicsServices.h"
#include "Classes/Services/RenderSettingsServices.h"
#include "Classes/Services/RenderTextureServices.h"
#include "Classes/Services/RunSettingsServices.h"
#include "Classes/Services/SceneModuleServices.h"
#include "Classes/Services/ScreenServices.h"
#include "Classes/Services/ScriptingServices.h"
#include "Classes/Services/ShadowServices.h"
#include "Classes/Services/ShellFunctionServices.h"
#include "Classes/Services/TextServices.h"
#include "Classes/Services/TextureServices.h"
#include "Classes/Services/UIServices.h"
#include "Classes/Services/UserFolderServices.h"
#include "Classes/Services/WebServices.h"
#include "Classes/Talvo/MediaShell.h"
#include "Runtime/Player/PlayerScripting.h"

// The player's composition root: one table of the areas' installers (each area's providers
// live in Classes/Services/, Classes/README.md lists them), walked forward at start-up and
// backward at removal, so what was installed last goes first. An area without a removal
// says why.

namespace
{
bool gServicesInstalled = false;

struct PlayerServiceArea
{
    const char* name;
    void (*install)();
    void (*remove)();
    // Why nothing is removed, where remove is null.
    const char* kept;
};

const PlayerServiceArea kPlayerServiceAreas[] = {
    {"run settings", &InstallRunSettings, &RemoveRunSettings, nullptr},
    {"application controller", &InstallPlayerAppController, &RemovePlayerAppController, nullptr},
    {"error log", &InstallPlayerErrorLogHandler, &RemovePlayerErrorLogHandler, nullptr},
    {"user folders", [] { InstallUserFolderServices(true); }, [] { InstallUserFolderServices(false); }, nullptr},
    {"native plug-ins", &LoadPlayerPluginLibraries, nullptr, "a loaded library stays for the process"},

    // Rendering: the device and its platforms, then what renders through it.
    {"graphics device", &InstallGraphicsServices, &RemoveGraphicsServices, nullptr},
    {"textures", &InstallTextureServices, &RemoveTextureServices, nullptr},
    {"cameras", &InstallCameraServices, &RemoveCameraServices, nullptr},
    {"shadows", &InstallShadowServices, nullptr, "the interned property names stay for the process"},
    {"render settings", [] { InstallRenderSettingsServices(true); }, [] { InstallRenderSettingsServices(false); }, nullptr},
    {"script cameras", [] { InstallScriptingCameraHooks(true); }, [] { InstallScriptingCameraHooks(false); }, nullptr},
    {"render textures", [] { InstallRenderTextureServices(true); }, [] { InstallRenderTextureServices(false); }, nullptr},
    {"player data decoders", &InstallPlayerDataDecoders, &RemovePlayerDataDecoders, nullptr},

    // Scripts and the modules' places in the player loop.
    {"scripting", &InstallPlayerScriptingHooks, &RemovePlayerScriptingHooks, nullptr},
    {"director", [] { InstallDirectorFrameHooks(true); }, [] { InstallDirectorFrameHooks(false); }, nullptr},
    {"animation", &InstallAnimationServices, &RemoveAnimationServices, nullptr},
    {"text frame", &InstallTextFrameHook, &RemoveTextFrameHook, nullptr},
    {"physics", &InstallPhysicsServices, &RemovePhysicsServices, nullptr},
    {"scene modules", &InstallSceneModuleFrameHooks, &RemoveSceneModuleFrameHooks, nullptr},
    {"GI", &InstallGIServices, &RemoveGIServices, nullptr},
    {"UI", &InstallUIServices, &RemoveUIServices, nullptr},
    {"text meshes", &InstallTextMeshCache, &RemoveTextMeshCache, nullptr},
    {"script command lists", &InstallScriptCommandListRelease, &RemoveScriptCommandListRelease, nullptr},

    // The sources modules read, the hardware report and the platform services.
    {"module sources", &InstallModuleSources, &RemoveModuleSources, nullptr},
    {"hardware report", &InstallHardwareReport, &RemoveHardwareReport, nullptr},
    {"platform services", &InstallPlatformServiceHooks, &RemovePlatformServiceHooks, nullptr},

    // The shell: its clock, functions, screens, frame questions and audio.
    {"engine clocks", &InstallEngineClocks, &RemoveEngineClocks, nullptr},
    {"shell functions", [] { InstallShellFunctions(true); }, [] { InstallShellFunctions(false); }, nullptr},
    {"input shell functions", [] { InstallInputShellFunctions(true); }, [] { InstallInputShellFunctions(false); }, nullptr},
    {"screen", [] { InstallScreenServices(true); }, [] { InstallScreenServices(false); }, nullptr},
    // The requests the shell stored for a frame go with the frame's questions.
    {"frame shell", [] { InstallFrameShellServices(true); },
     []
     {
         InstallFrameShellServices(false);
         ResetPlayerShellRequests();
     },
     nullptr},
    {"audio", [] { InstallAudioServices(true); }, [] { InstallAudioServices(false); }, nullptr},
    {"network endpoints", &InstallNetworkEndpoints, nullptr,
     "the endpoints are plain settings; the next installation sets them again"},
    {"touch table", &InstallTouchTable, &RemoveTouchTable, nullptr},
    {"advertising identifier", &InstallAdvertisingIdFetcher, nullptr,
     "the service goes with the engine's static clean-up, fetcher and all"},

    // Web requests, Game Center, the shell's media and the native utilities.
    {"web connection classes", &RegisterWebConnectionClasses, nullptr,
     "classes are registered by name for the process"},
    {"web requests", [] { InstallWebRequests(true); }, [] { InstallWebRequests(false); }, nullptr},
    {"Game Center", [] { InstallGameCenter(true); }, [] { InstallGameCenter(false); }, nullptr},
    {"media shell", [] { InstallMediaShellServices(true); }, [] { InstallMediaShellServices(false); }, nullptr},
    {"native utilities", [] { InstallNativeUtilities(true); }, [] { InstallNativeUtilities(false); }, nullptr},
};
} // namespace

void InstallPlayerServices()
{
    if (gServicesInstalled)
        return;
    gServicesInstalled = true;
    for (const PlayerServiceArea& area : kPlayerServiceAreas)
        area.install();
}

void RemovePlayerServices()
{
    if (!gServicesInstalled)
        return;
    gServicesInstalled = false;
    for (size_t i = std::size(kPlayerServiceAreas); i-- > 0;)
        if (kPlayerServiceAreas[i].remove != nullptr)
            kPlayerServiceAreas[i].remove();
}

bool ArePlayerServicesInstalled()
{
    return gServicesInstalled;
}
