/*
 * Sets up and takes down the player's services by walking a table of function pairs. One flag
 * guards both walks: an installation does nothing while the services are in, and a removal does
 * nothing while they are out. After a removal the next installation walks the whole table again,
 * so installers of areas without a removal run again over what they left behind. The flag is a
 * plain bool without a lock, so the calls need to come from one thread at a time.
 */
#include "Classes/PlayerServices.h"

#include <cstddef>
#include <iterator>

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
#include "Classes/Services/TextureServices.h"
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
// Changes at the start of each walk, not at its end: true says that installation has begun, not
// that the last row has run.
bool gServicesInstalled = false;

// One row of the table. In each row exactly one of remove and kept is null: either the area can be
// undone, or the row carries the reason it is not.
struct PlayerServiceArea
{
    const char* name;
    // Called without a null check, so a new row must have an installer.
    void (*install)();
    // May be null; the removal walk then skips the row.
    void (*remove)();
    // Why nothing is removed, where remove is null.
    const char* kept;
};

// The order is part of the behaviour. An area that uses another belongs below it: "textures" comes
// after "graphics device", so it is installed over an existing device and removed while that
// device's services are still there. "run settings" comes first and therefore goes last. Moving a
// row changes both walks.
const PlayerServiceArea kPlayerServiceAreas[] = {
    {"run settings", &InstallRunSettings, &RemoveRunSettings, nullptr},
    {"application controller", &InstallPlayerAppController, &RemovePlayerAppController, nullptr},
    {"error log", &InstallPlayerErrorLogHandler, &RemovePlayerErrorLogHandler, nullptr},
    {"user folders", &InstallUserFolderServices, &RemoveUserFolderServices, nullptr},
    {"native plug-ins", &InstallPlayerPluginLibraries, nullptr, "a loaded library stays for the process"},

    // Rendering: the device and its platforms, then what renders through it.
    {"graphics device", &InstallGraphicsServices, &RemoveGraphicsServices, nullptr},
    {"textures", &InstallTextureServices, &RemoveTextureServices, nullptr},
    {"cameras", &InstallCameraServices, &RemoveCameraServices, nullptr},
    {"shadows", &InstallShadowServices, nullptr, "the interned property names stay for the process"},
    {"render settings", &InstallRenderSettingsServices, &RemoveRenderSettingsServices, nullptr},
    {"script cameras", &InstallScriptingCameraHooks, &RemoveScriptingCameraHooks, nullptr},
    {"render textures", &InstallRenderTextureServices, &RemoveRenderTextureServices, nullptr},
    {"player data decoders", &InstallPlayerDataDecoders, &RemovePlayerDataDecoders, nullptr},

    // Scripts and the modules' places in the player loop.
    {"scripting", &InstallPlayerScriptingHooks, &RemovePlayerScriptingHooks, nullptr},
    {"animation", &InstallAnimationServices, &RemoveAnimationServices, nullptr},
    {"physics", &InstallPhysicsServices, &RemovePhysicsServices, nullptr},
    {"terrain renderers", &InstallTerrainRendererStartup, nullptr,
     "the start-up registry runs the renderers' start and end; this only keeps them linked"},
    {"GI", &InstallGIServices, &RemoveGIServices, nullptr},
    {"script command lists", &InstallScriptCommandListRelease, &RemoveScriptCommandListRelease, nullptr},

    // The sources modules read, the hardware report and the platform services.
    {"module sources", &InstallModuleSources, &RemoveModuleSources, nullptr},
    {"hardware report", &InstallHardwareReport, &RemoveHardwareReport, nullptr},
    {"platform services", &InstallPlatformServiceHooks, &RemovePlatformServiceHooks, nullptr},

    // The shell: its clock, functions, screens, frame questions and audio.
    {"engine clocks", &InstallEngineClocks, &RemoveEngineClocks, nullptr},
    {"shell functions", &InstallShellFunctions, &RemoveShellFunctions, nullptr},
    {"input shell functions", &InstallInputShellFunctions, &RemoveInputShellFunctions, nullptr},
    {"screen", &InstallScreenServices, &RemoveScreenServices, nullptr},
    {"frame shell", &InstallFrameShellServices, &RemoveFrameShellServices, nullptr},
    {"audio", &InstallAudioServices, &RemoveAudioServices, nullptr},
    {"network endpoints", &InstallNetworkEndpoints, nullptr,
     "the endpoints are plain settings; the next installation sets them again"},
    {"touch table", &InstallTouchTable, &RemoveTouchTable, nullptr},
    {"advertising identifier", &InstallAdvertisingIdFetcher, nullptr,
     "the service goes with the engine's static clean-up, fetcher and all"},

    // Web requests, Game Center, the shell's media and the native utilities.
    {"web connection classes", &InstallWebConnectionClasses, nullptr,
     "classes are registered by name for the process"},
    {"web requests", &InstallWebRequests, &RemoveWebRequests, nullptr},
    {"Game Center", &InstallGameCenter, &RemoveGameCenter, nullptr},
    {"media shell", &InstallMediaShellServices, &RemoveMediaShellServices, nullptr},
    {"native utilities", &InstallNativeUtilities, &RemoveNativeUtilities, nullptr},
};
} // namespace

// Reached through PreparePlayerProgram, after ShellInitRuntime and before the engine starts, so
// the hooks are in place when the engine first asks for them.
void InstallPlayerServices()
{
    // A second call without a removal between would run each installer twice.
    if (gServicesInstalled)
        return;
    // Set before the walk, so an installer that asks ArePlayerServicesInstalled already gets true,
    // and one that led back here would return at once instead of starting a second walk.
    gServicesInstalled = true;
    // Installers return nothing, so the walk has no result to check and goes on to the next row
    // whatever an area managed to do.
    for (const PlayerServiceArea& area : kPlayerServiceAreas)
        area.install();
}

// StopPlayerProgram calls this after ShellCleanupEngine, because the engine's shutdown may still
// reach the hooks that are removed here.
void RemovePlayerServices()
{
    // Without an installation the removals would run over hooks that were never set; this also
    // makes a repeated removal harmless.
    if (!gServicesInstalled)
        return;
    gServicesInstalled = false;
    // The test compares the old value and then decrements, so with three rows the body sees 2, 1
    // and 0. A condition i >= 0 would never turn false, since size_t is unsigned.
    for (size_t i = std::size(kPlayerServiceAreas); i-- > 0;)
        if (kPlayerServiceAreas[i].remove != nullptr)
            kPlayerServiceAreas[i].remove();
}

// Also true while the installation walk is still running, and already false during the removal
// walk.
bool ArePlayerServicesInstalled()
{
    return gServicesInstalled;
}
