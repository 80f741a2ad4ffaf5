#include "Classes/PlayerServices.h"

#include "Classes/PlayerShellRequests.h"
#include "Classes/Services/AnimationServices.h"
#include "Classes/Services/ApplicationServices.h"
#include "Classes/Services/AudioServices.h"
#include "Classes/Services/CameraServices.h"
#include "Classes/Services/GIServices.h"
#include "Classes/Services/GraphicsDeviceServices.h"
#include "Classes/Services/HardwareReportServices.h"
#include "Classes/Services/LightingServices.h"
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
#include "Classes/Services/WebServices.h"
#include "Classes/Talvo/MediaShell.h"
#include "Runtime/Player/PlayerScripting.h"

// The player's composition root: the ordered lists of the areas' installers. Each area's
// providers live in Classes/Services/ (Classes/README.md lists them); the order of these
// calls is the start-up order, and removal runs its own order, mostly the reverse.

namespace
{
bool gServicesInstalled = false;
} // namespace

void InstallPlayerServices()
{
    if (gServicesInstalled)
        return;
    gServicesInstalled = true;

    InstallRunSettings();
    InstallPlayerAppController();
    InstallPlayerErrorLogHandler();
    LoadPlayerPluginLibraries();

    // Rendering: the device and its platforms, then what renders through it.
    InstallGraphicsServices();
    InstallTextureServices();
    InstallCameraServices();
    InstallLightingServices();
    InstallShadowServices();
    InstallCommandBufferServices(true);
    InstallRenderSettingsServices(true);
    InstallScriptingCameraHooks(true);
    InstallRenderTextureServices(true);
    InstallPlayerDataDecoders();

    // Scripts and the modules' places in the player loop.
    InstallPlayerScriptingHooks();
    InstallDirectorFrameHooks(true);
    InstallAnimationServices();
    InstallTextFrameHook();
    InstallPhysicsServices();
    InstallSceneModuleFrameHooks();
    InstallGIServices();
    InstallUIServices();
    InstallTextMeshCache();
    InstallScriptCommandListRelease();

    // The sources modules read, the hardware report and the platform services.
    InstallModuleSources();
    InstallHardwareReport();
    InstallPlatformServiceHooks();

    // The shell: its clock, functions, screens, frame questions and audio.
    InstallEngineClocks();
    InstallShellFunctions(true);
    InstallInputShellFunctions(true);
    InstallScreenServices(true);
    InstallFrameShellServices(true);
    InstallAudioServices(true);
    InstallNetworkEndpoints();
    InstallTouchTable();
    InstallAdvertisingIdFetcher();

    // Web requests, Game Center, the shell's media and the native utilities.
    RegisterWebConnectionClasses();
    InstallWebRequests(true);
    InstallGameCenter(true);
    InstallMediaShellServices(true);
    InstallNativeUtilities(true);
}

void RemovePlayerServices()
{
    if (!gServicesInstalled)
        return;
    gServicesInstalled = false;

    RemovePlayerErrorLogHandler();

    // The advertising-identifier service goes with the engine's static clean-up, fetcher
    // and all.
    InstallNativeUtilities(false);
    InstallMediaShellServices(false);
    ResetPlayerShellRequests();
    RemovePlayerAppController();
    InstallGameCenter(false);
    InstallWebRequests(false);
    RemoveTouchTable();
    InstallAudioServices(false);
    InstallFrameShellServices(false);
    InstallScreenServices(false);
    InstallInputShellFunctions(false);
    InstallShellFunctions(false);
    RemoveEngineClocks();
    RemoveRunSettings();

    RemovePlatformServiceHooks();
    RemoveHardwareReport();
    RemoveModuleSources();

    RemoveSceneModuleFrameHooks();
    RemoveTextFrameHook();
    RemovePhysicsServices();
    RemoveGIServices();
    RemoveUIServices();
    RemoveTextMeshCache();
    RemoveScriptCommandListRelease();
    InstallDirectorFrameHooks(false);
    RemoveAnimationServices();
    RemovePlayerScriptingHooks();

    RemovePlayerDataDecoders();
    InstallRenderTextureServices(false);
    InstallCommandBufferServices(false);
    RemoveShadowServices();
    RemoveLightingServices();
    InstallScriptingCameraHooks(false);
    InstallRenderSettingsServices(false);
    RemoveCameraServices();
    RemoveTextureServices();
    RemoveGraphicsServices();
}

bool ArePlayerServicesInstalled()
{
    return gServicesInstalled;
}
