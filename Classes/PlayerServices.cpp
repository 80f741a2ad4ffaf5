#include "Classes/PlayerServices.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/Loading/LoadOperation.h"

#include "Classes/DesktopInput.h"
#include "Classes/IOSVersionFlags.h"
#include "Classes/MainDisplayGLES.h"
#include "Classes/PlayerErrorLog.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/Talvo/MetalHelper.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Classes/Sensors.h"
#include "Classes/Talvo/MediaShell.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/UncaughtExceptionHandler.h"
#include "Classes/Talvo/WWWConnection.h"
#include "Platform/GameKit/GameKit.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Network/Web/WWWBindings.h"
#include "Runtime/Network/Web/WebRequest.h"
#include "Classes/TalvoAppController.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/PlayerShellRequests.h"
#include "Classes/PluginBase/PluginLoader.h"
#include "Classes/UI/TalvoView.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine/Physics.h"
#include "Managed/TalvoEngine/Physics2D.h"
#include "Platform/EAGL/EAGL.h"
#include "Platform/Foundation/FoundationText.h"
#include "Platform/NativeUtilities/NativeUtilities.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKitNotifications/LocalNotification.h"
#include "Platform/URLLoading/URLLoading.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Legacy/AnimationEventInvoker.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderHooks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Lights/ForwardLighting.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/Lights/ObjectLighting.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows/ShadowHooks.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/MainThreadWorkQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/AdvertisingIdService.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"
#include "Runtime/GfxDevice/GLES/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/FoundationObjects.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/MeshDraws.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureAsyncUpload.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSetup.h"
#include "Runtime/Meshes/BillboardParameters.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"
#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Platform/Services/URLConnectionExtension.h"
#include "Runtime/Platform/Services/WebViewController.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Platform/iOS/HardwareReport.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Platform/iOS/SystemLanguage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Physics/PhysicsHooks.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Player/PresentFrameStats.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptMessageQueue.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Audio/AudioManager.h"
#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Parser/ShaderConstruction.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/ShaderLanguageRuntime.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Shaders/ShaderTimeValues.h"
#include "Runtime/Shaders/TerrainShaderNames.h"
#include "Runtime/Shaders/WindZones.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugView.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Scripting/ResourceBindings.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/UI/CanvasManager.h"

namespace
{
bool gServicesInstalled = false;
// The device's statistics have begun (after the first scene): frames end and begin them.
bool gFrameStatsBegun = false;
std::vector<std::string> gPluginFiles;

// The program's application controller: the shell's, with the render delegates the native
// plug-ins offered attached when graphics are ready.
class TalvoPlayerAppController : public TalvoAppController
{
    UIKIT_OBJECT_CLASS(TalvoPlayerAppController)
public:
    TalvoPlayerAppController() = default;
    void ShouldAttachRenderDelegate() override
    {
        if (uikit::Ref<uikit::Object> delegate = MakeOfferedRenderDelegate())
            SetRenderDelegate(delegate.Get());
    }
};

// Graphics ------------------------------------------------------------------------------

// The application controller's choice. An engine started without the controller (the
// in-process player tests) renders with OpenGL ES 3.
int32_t SelectedRenderingAPI()
{
    if (TalvoAppController::Current() != nullptr)
        return TalvoSelectedRenderingAPI();
    return kShellRenderingAPIOpenGLES3;
}

// The OpenGL ES layer's current context is the platform layer's EAGL context.
void* CurrentEAGLContext()
{
    return eagl::Context::CurrentContext();
}

// On Linux the GL is Mesa's, which offers much that the devices the game ships for lack. The
// player narrows it to an iOS-class OpenGL ES 3.0 device unless TALVO_GLES_CAPS_PROFILE asks
// for another profile ("driver": Mesa's own capabilities).
const CapsProfileGLES* SelectedCapsProfileGLES()
{
    const char* requested = std::getenv("TALVO_GLES_CAPS_PROFILE");
    if (requested == nullptr || requested[0] == '\0')
        return &GetIOSES3CapsProfile();
    bool known = false;
    const CapsProfileGLES* profile = FindCapsProfileGLES(requested, known);
    if (known)
        return profile;
    PrintConsole("Unknown OpenGL ES capability profile '%s' in TALVO_GLES_CAPS_PROFILE; using '%s'\n", requested,
                 GetIOSES3CapsProfile().name);
    return &GetIOSES3CapsProfile();
}

// The screen's size is known or changed: on-screen cameras with an implicit aspect follow.
void RecomputeImplicitCameraAspects()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->OnScreenSizeChanged();
}

// A display whose buffers go away (a screen disconnected, a drawable without texture): the
// cameras that target them let go.
void DetachCamerasFromDisplayBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    for (const dynamic_array<int32_t>* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        for (size_t i = 0; i < list->size(); ++i)
        {
            Object* object = LookupObjectByInstanceID((*list)[i], kLookupMayLoad);
            Camera* camera = object != nullptr && object->GetCachedClassID() == Camera::kClassID
                                 ? static_cast<Camera*>(object)
                                 : nullptr;
            if (camera == nullptr)
                continue;
            bool targets = camera->GetTargetDepthBuffer() != nullptr &&
                           (camera->GetTargetDepthBuffer() == color || camera->GetTargetDepthBuffer() == depth);
            for (int32_t b = 0; !targets && b < camera->GetTargetColorBufferCount(); ++b)
                targets = camera->GetTargetColorBuffer(b) != nullptr &&
                          (camera->GetTargetColorBuffer(b) == color || camera->GetTargetColorBuffer(b) == depth);
            if (!targets)
                continue;
            RenderSurfaceBase* none = nullptr;
            camera->SetTargetBuffers(nullptr, 1, &none, nullptr, nullptr);
        }
}

// The displays' surfaces: the OpenGL ES and Metal work of the display manager, the
// engine's surface entries filled by the OpenGL ES device, and the context glue through
// which the device reaches the shell's contexts.
void InstallDisplaySurfaces()
{
    SetDisplaySurfaceVariant(kTalvoAPIOpenGLES2, &GetDisplaySurfaceVariantGLES());
    SetDisplaySurfaceVariant(kTalvoAPIMetal, &GetDisplaySurfaceVariantMTL());
    SetShellSurfaceDevice(&GetShellSurfaceDeviceGLES());
    SetShellSurfaceCameraDetach(&DetachCamerasFromDisplayBuffers);
    // A frame rendered below the display's size reaches it through the screen manager's
    // lower-resolution blit texture.
    SetShellLowerResBlitTexture(
        [](int32_t width, int32_t height)
        {
            ScreenManager* screen = GetScreenManager();
            LowerResBlitTexture* texture = screen != nullptr ? screen->GetLowerResBlitTexture() : nullptr;
            if (texture == nullptr)
                return TextureID();
            texture->SetDataSize(width, height);
            return texture->GetTextureID();
        });
    ShellSurfaceShell shell;
    shell.selectedAPI = &TalvoSelectedRenderingAPI;
    shell.startFrameRendering = &TalvoStartFrameRendering;
    SetShellSurfaceShell(shell);
    ContextGlueShellGLES glue;
    glue.selectionContext = &TalvoGetSelectionContextEAGL;
    glue.initMainDisplayRendering = &TalvoInitMainDisplayRendering;
    glue.mainDisplayContext = [] { return static_cast<void*>(TalvoGetMainDisplayContextGLES()); };
    glue.makeCurrentContext = [](void* context)
    { return TalvoMakeCurrentContextEAGL(static_cast<eagl::Context*>(context)); };
    glue.currentContext = [] { return static_cast<void*>(TalvoGetCurrentContextEAGL()); };
    glue.recomputeImplicitAspects = &RecomputeImplicitCameraAspects;
    SetContextGlueShellGLES(glue);
}

void RemoveDisplaySurfaces()
{
    SetContextGlueShellGLES(ContextGlueShellGLES());
    SetShellSurfaceShell(ShellSurfaceShell());
    SetShellSurfaceCameraDetach(nullptr);
    SetShellLowerResBlitTexture(nullptr);
    SetShellSurfaceDevice(nullptr);
    SetDisplaySurfaceVariant(kTalvoAPIMetal, nullptr);
    SetDisplaySurfaceVariant(kTalvoAPIOpenGLES2, nullptr);
}

void InstallOpenGLESPlatform()
{
    InstallDisplaySurfaces();
    PlatformGLES platform;
    platform.currentContext = &CurrentEAGLContext;
    platform.capsProfile = SelectedCapsProfileGLES();
    AddMainDisplayGLES(platform);
    SetPlatformGLES(platform);
    GfxDeviceBackEnds backEnds = GetGfxDeviceBackEnds();
    backEnds.newDeviceGLES = &NewGfxDeviceGLES;
    backEnds.createDeviceClient = &CreateDeviceClient;
    SetGfxDeviceBackEnds(backEnds);
}

// The Metal device over the shell's Metal objects; its surface table replaces the OpenGL ES
// one when it is made, and the OpenGL ES one comes back when it goes.
GfxDevice* CreatePlayerMetalDevice()
{
    GfxDevice* device = CreateGfxDeviceMetal();
    if (device != nullptr)
        SetShellSurfaceDevice(&GetShellSurfaceDeviceMetal());
    return device;
}

void InstallMetalPlatform()
{
    MetalPlatform platform;
    platform.metalDevice = &TalvoGetMetalDevice;
    platform.metalBundle = &TalvoGetMetalBundle;
    platform.initMainDisplayRendering = &TalvoInitMainDisplayRendering;
    platform.screenSize = [](uint32_t& width, uint32_t& height)
    {
        // The size the view last gave the platform layer.
        const IOSScreenState& screen = GetIOSScreenState();
        width = static_cast<uint32_t>(std::max(screen.surfaceWidth, 0));
        height = static_cast<uint32_t>(std::max(screen.surfaceHeight, 0));
    };
    platform.mainCommandQueue = &TalvoGetMainDisplayCommandQueue;
    platform.startFrameRendering = &TalvoStartFrameRendering;
    platform.isSystemAtLeast81 = [] { return GetIOSVersionFlags().isAtLeast81; };
    SetMetalPlatform(platform);
    GfxDeviceBackEnds backEnds = GetGfxDeviceBackEnds();
    backEnds.createDeviceMetal = &CreatePlayerMetalDevice;
    SetGfxDeviceBackEnds(backEnds);
}

void RemoveMetalPlatform()
{
    ReleaseShellSurfacesMetal();
    GfxDeviceBackEnds backEnds = GetGfxDeviceBackEnds();
    backEnds.createDeviceMetal = nullptr;
    SetGfxDeviceBackEnds(backEnds);
    SetMetalPlatform(MetalPlatform());
}

// The run's clock, chance and workers -------------------------------------------------------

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

// The graphics device -------------------------------------------------------------------------

PlayerGfxThreading s_PlayerGfxThreading = kPlayerGfxDirect;

void InstallDeviceFrameServices()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    services.deviceIsValid = [] { return GetGfxDevice().IsValidState(); };
    services.deviceHandleInvalidState = [] { return GetGfxDevice().HandleInvalidState(); };
    services.deviceIsInsideFrame = [] { return GetGfxDevice().IsInsideFrame(); };
    services.deviceBeginFrame = [] { GetGfxDevice().BeginFrame(); };
    services.deviceEndFrame = [] { GetGfxDevice().EndFrame(); };
    services.devicePresent = []
    {
        // The shell has no present preparation of its own yet: a pending screen capture
        // reads the finished back buffer here, just before it is presented.
        // The player's --capture requests are stored just before the frame they name.
        BeforeEnginePresent();
        if (IsScreenshotPending())
        {
            RenderTexture::SetActive(nullptr, 0, -1, kRTActivateKeepViewport);
            CaptureScreenshotAtEndOfFrame();
        }
        GfxDevice& device = GetGfxDevice();
        // The frame's rendering time ends with its present (it began after the previous
        // frame's statistics were reset).
        if (gFrameStatsBegun)
            device.EndFrameStats();
        device.Present();
        // Chunks of the dynamic vertex buffer live for one frame; the next one reuses it.
        const uint32_t finishedFrame = DynamicVBO::AdvanceFrame();
        if (device.HasDynamicVBO())
            device.AdvanceDynamicVBOFrame(finishedFrame);
        // The shell presents the displays with the frame's statistics; the loop zeroes its
        // timings once this returns.
        TalvoFrameStats stats;
        // With a render thread the shell's present is GL work of this thread: the device is
        // taken over for it, and the counters are then the finished frame's.
        GfxDeviceThreadOwnershipScope ownership;
        // A device client counts on the real device; its copy is brought up to date here.
        device.SynchronizeStats();
        stats.device = device.GetFrameStats();
        stats.timings = GetFrameTimings();
        TalvoNotifyPresent(&stats);
    };
    services.deviceGetSRGBWrite = [] { return GetGfxDevice().GetSRGBWrite(); };
    services.deviceSetSRGBWrite = [](bool enabled) { GetGfxDevice().SetSRGBWrite(enabled); };
    services.processPendingShaderFallbacks = &Shader::ProcessPendingFallbacks;
    // Each present hands the shell one frame's counters; once the first scene began the
    // statistics, each frame's timing starts with the reset.
    services.resetFrameStats = []
    {
        GfxDevice& device = GetGfxDevice();
        device.ResetFrameStats();
        if (gFrameStatsBegun)
            device.BeginFrameStats();
    };

    PluginRenderDeviceHooks plugins;
    plugins.deviceExists = &HasGfxDevice;
    plugins.beginPluginRendering = [] { GetGfxDevice().BeginPluginRendering(); };
    plugins.endPluginRendering = [] { GetGfxDevice().EndPluginRendering(); };
    SetPluginRenderDeviceHooks(plugins);
}

void RemoveDeviceFrameServices()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    services.deviceIsValid = nullptr;
    services.deviceHandleInvalidState = nullptr;
    services.deviceIsInsideFrame = nullptr;
    services.deviceBeginFrame = nullptr;
    services.deviceEndFrame = nullptr;
    services.devicePresent = nullptr;
    services.deviceGetSRGBWrite = nullptr;
    services.deviceSetSRGBWrite = nullptr;
    services.processPendingShaderFallbacks = nullptr;
    services.resetFrameStats = nullptr;
    gFrameStatsBegun = false;
    SetPluginRenderDeviceHooks(PluginRenderDeviceHooks());
}

// Creates the device at graphics start-up. The frame entries of the player loop belong to
// the device and are installed with it: without a device the loop renders nothing. A
// renderer without a back end in this build is not a failure; the player runs without
// graphics as it always has.
bool CreateGraphicsDevice()
{
    SetGfxDeviceCreationDirect(s_PlayerGfxThreading == kPlayerGfxDirect);
    const uint32_t flags = s_PlayerGfxThreading == kPlayerGfxThreaded ? kGfxCreateThreaded : 0u;
    if (InitializeGfxDevice(flags) != nullptr)
    {
        // The device's dynamic vertex buffer exists before the first frame fills it.
        GetGfxDevice().GetDynamicVBO();
        InstallDeviceFrameServices();
        // The built-in textures need the device and its caps.
        CreateBuiltinTextures();
        return true;
    }
    return !HasGfxDeviceBackEnd(GetRequestedGfxRenderer());
}

// Textures ---------------------------------------------------------------------------------

void InstallTextureServices()
{
    InstallTextureUploadServices();
    QualitySettingsHooks hooks = GetQualitySettingsHooks();
    hooks.setAnisotropicFilteringMode = [](int32_t mode) { Texture::SetAnisotropicFilteringMode(mode, false); };
    hooks.setMasterTextureLimit = [](int32_t limit, bool reupload) { Texture::SetMasterTextureLimit(limit, reupload); };
    SetQualitySettingsHooks(hooks);
    // Sprite texture coordinates divide by the uploaded size, which a reload may change.
    TextureReloadHooks reload = GetTextureReloadHooks();
    reload.markAllSpritesForUVUpdate = &Sprite::MarkAllSpritesForUVUpdate;
    // Procedural textures are generated again (or show their baked data) after a reload.
    reload.reloadProceduralMaterials = &ReloadProceduralMaterials;
    SetTextureReloadHooks(reload);
    // The graphics settings' preloaded variant collections are warmed up at start-up.
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.warmUpVariantCollection = &WarmUpVariantCollection;
    SetGraphicsSettingsHooks(graphics);
    // A renderer's own copy of a procedural material is a procedural material.
    Talvo::Material::SetCloneHook(&CloneProceduralMaterial);
    PreloadProceduralHooks preload;
    preload.isProcessing = []
    {
        SubstanceSystem* system = GetSubstanceSystem();
        return system != nullptr && system->IsProcessing();
    };
    preload.update = [](bool flush)
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->Update(flush);
    };
    preload.noteStartedLoad = []
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->NoteStartedLoad();
    };
    SetPreloadProceduralHooks(preload);
    SetResourceLoadWait([]
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->WaitForProcessing();
    });
    // Once a frame: the worker's results integrated, animated materials moved on. On the
    // stepped clock generation takes no time: the frame waits for what it asked for, so the
    // textures it shows do not depend on how fast the worker was.
    GetPlayerLoopHooks().proceduralUpdate = []
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
        {
            system->Update(false);
            if (IsSteppedPlayerRun())
                system->WaitForProcessing();
        }
    };
}

void RemoveTextureServices()
{
    QualitySettingsHooks hooks = GetQualitySettingsHooks();
    hooks.setAnisotropicFilteringMode = nullptr;
    hooks.setMasterTextureLimit = nullptr;
    SetQualitySettingsHooks(hooks);
    TextureReloadHooks reload = GetTextureReloadHooks();
    reload.markAllSpritesForUVUpdate = nullptr;
    reload.reloadProceduralMaterials = nullptr;
    SetTextureReloadHooks(reload);
    Talvo::Material::SetCloneHook(nullptr);
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.warmUpVariantCollection = nullptr;
    SetGraphicsSettingsHooks(graphics);
    SetPreloadProceduralHooks(PreloadProceduralHooks());
    SetResourceLoadWait(nullptr);
    GetPlayerLoopHooks().proceduralUpdate = nullptr;
    RemoveTextureUploadServices();
}

// The device exists: the main display gets its surface record and the shell builds it.
void NotifyShellGraphicsReady()
{
    if (!HasGfxDevice())
        return;
    TalvoInitMainDisplayRendering();
    TalvoNotifyGfxInited();
    // Shaders drawn before the first camera read sensible time values.
    SetShaderTimeParameters(-1.0f);
}

const char* GpuNotSupportedReason()
{
    static std::string s_Reason;
    s_Reason = GetGPURequirementMessage(GetGraphicsCaps());
    return s_Reason.c_str();
}

// Grab passes copy what the camera rendering now has drawn into textures of the
// temporary pool.
bool CurrentGrabCamera(GrabPassCamera& grab)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    grab.pixelRect = camera->GetPixelRect();
    grab.viewportRect = grab.pixelRect;
    grab.hdr = camera->GetHDRActive();
    return true;
}

bool ActiveGrabTargetSize(int32_t& width, int32_t& height)
{
    RenderTexture* active = RenderTexture::GetActive();
    if (active == nullptr)
        return false;
    width = active->GetWidth();
    height = active->GetHeight();
    return true;
}

Texture* TemporaryGrabTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t format, int32_t readWrite,
                              int32_t antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    return pool != nullptr ? pool->GetTempBuffer(width, height, depthFormat, format, 0, readWrite, antiAliasing)
                           : nullptr;
}

void ReleaseGrabTexture(Texture* texture)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
        pool->ReleaseTempBuffer(static_cast<RenderTexture*>(texture));
}

void GrabIntoTexture(Texture* texture, const RectT<int32_t>& rect)
{
    RenderTexture::GrabPixels(static_cast<RenderTexture*>(texture), rect.x, rect.y, rect.width, rect.height);
}

// The run-time shaders' operations (the parser installs parsing beside them), and the
// parameter writer reading values through the shader language's lookups.
void InstallShaderLanguageServices()
{
    ShaderLanguageServices language = GetShaderLanguageServices();
    FillRuntimeShaderServices(language);
    SetShaderLanguageServices(language);
    SetShaderValueLookups(GetShaderLanguageValueLookups());
    GrabPassHooks grabs;
    grabs.getCurrentCamera = &CurrentGrabCamera;
    grabs.getActiveRenderTextureSize = &ActiveGrabTargetSize;
    grabs.getTemporaryTexture = &TemporaryGrabTexture;
    grabs.releaseTemporaryTexture = &ReleaseGrabTexture;
    grabs.grabPixels = &GrabIntoTexture;
    SetGrabPassHooks(grabs);
}

void RemoveShaderLanguageServices()
{
    // The pool went with the render textures: forget the grabs without releasing them.
    ResetGrabTextures();
    SetGrabPassHooks(GrabPassHooks());
    SetShaderValueLookups(ShaderValueLookups{});
    ShaderLanguageServices language = GetShaderLanguageServices();
    ShaderLanguageServices runtime;
    FillRuntimeShaderServices(runtime);
    // Only what this installed goes; parsing belongs to the parser's installation.
    auto clear = [](auto& entry, auto installed)
    {
        if (entry == installed)
            entry = nullptr;
    };
    clear(language.postParse, runtime.postParse);
    clear(language.removeUnsupportedSubShaders, runtime.removeUnsupportedSubShaders);
    clear(language.destroyParsedShader, runtime.destroyParsedShader);
    clear(language.applyPass, runtime.applyPass);
    clear(language.computeFixedProgramValuesHash, runtime.computeFixedProgramValuesHash);
    clear(language.computeStatePropertiesHash, runtime.computeStatePropertiesHash);
    clear(language.updatePassStates, runtime.updatePassStates);
    SetShaderLanguageServices(language);
}

// Meshes drawn with an explicit matrix are seen from the camera rendering now.
bool CurrentCameraView(Matrix4x4f& view)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    view = camera->GetWorldToCameraMatrix();
    return true;
}

// Graphics start-up loads the graphics settings' always-included shaders (and parses a
// shader whose text waits), so that their first use finds them ready.
void LoadAlwaysIncludedShaders()
{
    const GraphicsSettings* settings = FindGraphicsSettings();
    if (settings == nullptr)
        return;
    for (const ShaderReference& reference : settings->m_AlwaysIncludedShaders)
        EnsureShaderParsed(dynamic_cast<Shader*>(reference.Resolve()));
}

void InstallGraphicsServices()
{
    GfxDevicePlatform platform;
    platform.selectedRenderingAPI = &SelectedRenderingAPI;
    platform.physicalMemoryMB = &GetPhysicalMemoryMB;
    platform.runPluginRenderEvent = &RunPluginRenderEvent;
    SetGfxDevicePlatform(platform);
    InstallOpenGLESPlatform();
    InstallMetalPlatform();
    // Shader programs of the OpenGL ES and Metal devices; the factory has no other way to
    // reach them.
    GpuProgramBackEnds backEnds = GetGpuProgramBackEnds();
    backEnds.createGlsl = &CreateGlslGpuProgramGLES;
    backEnds.createMetal = &CreateGpuProgramMetal;
    SetGpuProgramBackEnds(backEnds);

    EngineStartupHooks hooks = GetEngineStartupHooks();
    hooks.createGraphicsDevice = &CreateGraphicsDevice;
    hooks.destroyGraphicsDevice = []
    {
        RemoveDeviceFrameServices();
        // The vertex formats' declarations were made by this device.
        ClearMeshVertexFormatDeclarations();
        // The surfaces made for the shell go with the device that made them.
        ReleaseShellSurfacesGLES();
        ReleaseShellSurfacesMetal();
        ShutdownGfxDevice();
        SetShellSurfaceDevice(&GetShellSurfaceDeviceGLES());
        // The displays' Metal textures were the device's to render into.
        ReleaseDisplayTexturesMTL();
    };
    hooks.graphicsDeviceExists = &HasGfxDevice;
    hooks.finishRendering = [] { GetGfxDevice().FinishRendering(); };
    hooks.invalidateDeviceState = [] { GetGfxDevice().InvalidateState(); };
    hooks.loadAlwaysIncludedShaders = &LoadAlwaysIncludedShaders;
    hooks.beginFrameStats = []
    {
        if (!HasGfxDevice())
            return;
        GetGfxDevice().BeginFrameStats();
        gFrameStatsBegun = true;
    };
    hooks.gpuNotSupportedReason = &GpuNotSupportedReason;
    hooks.notifyGraphicsInitialized = []
    {
        NotifyShellGraphicsReady();
        // Generation requests are dropped until the device can take their results.
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->EnableGeneration();
    };
    // The error shader every unusable shader falls back to, loaded with the built-in
    // resources and released with them.
    hooks.loadDefaultShaders = &Shader::LoadDefaultShaders;
    hooks.releaseDefaultShaders = &Shader::CleanupShaders;
    SetEngineStartupHooks(hooks);
    // Shader texts from the player data are parsed and built into run-time shaders, which
    // serve the rest of the language (installed beside this below).
    ShaderLanguageServices language = GetShaderLanguageServices();
    language.parseShader = &ParseShaderForAsset;
    SetShaderLanguageServices(language);

    MeshDrawServices meshDraws = GetMeshDrawServices();
    meshDraws.getCurrentCameraView = &CurrentCameraView;
    SetMeshDrawServices(meshDraws);
    InstallShaderLanguageServices();
    // Meshes prepare their buffers and the dynamic batcher copies their vertices.
    InstallMeshDrawServices();
    // Skinned renderers without cloth deform once a frame.
    GetPlayerLoopServices().updateSkinnedMeshes = [] { SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr); };
}

void RemoveGraphicsServices()
{
    GetPlayerLoopServices().updateSkinnedMeshes = nullptr;
    RemoveShaderLanguageServices();
    RemoveDeviceFrameServices();
    // Normally the world's destruction has taken them; any left go before the device.
    DestroyBuiltinTextures();
    EngineStartupHooks hooks = GetEngineStartupHooks();
    hooks.createGraphicsDevice = nullptr;
    hooks.destroyGraphicsDevice = nullptr;
    hooks.graphicsDeviceExists = nullptr;
    hooks.finishRendering = nullptr;
    hooks.invalidateDeviceState = nullptr;
    hooks.loadAlwaysIncludedShaders = nullptr;
    hooks.beginFrameStats = nullptr;
    hooks.gpuNotSupportedReason = nullptr;
    hooks.notifyGraphicsInitialized = nullptr;
    hooks.loadDefaultShaders = nullptr;
    hooks.releaseDefaultShaders = nullptr;
    SetEngineStartupHooks(hooks);
    ShaderLanguageServices language = GetShaderLanguageServices();
    if (language.parseShader == &ParseShaderForAsset)
        language.parseShader = nullptr;
    SetShaderLanguageServices(language);
    ClearMeshVertexFormatDeclarations();
    ReleaseShellSurfacesGLES();
    RemoveMetalPlatform();
    ShutdownGfxDevice();
    RemoveDisplaySurfaces();
    GfxDeviceBackEnds backEnds = GetGfxDeviceBackEnds();
    backEnds.newDeviceGLES = nullptr;
    backEnds.createDeviceClient = nullptr;
    SetGfxDeviceBackEnds(backEnds);
    SetGfxDeviceCreationDirect(true);
    GpuProgramBackEnds programBackEnds = GetGpuProgramBackEnds();
    programBackEnds.createGlsl = nullptr;
    programBackEnds.createMetal = nullptr;
    SetGpuProgramBackEnds(programBackEnds);
    SetPlatformGLES(PlatformGLES());
    SetGfxDevicePlatform(GfxDevicePlatform());
    MeshDrawServices meshDraws = GetMeshDrawServices();
    meshDraws.getCurrentCameraView = nullptr;
    SetMeshDrawServices(meshDraws);
    RemoveMeshDrawServices();
}

// Render textures -----------------------------------------------------------------------------

int32_t ScreenManagerWidth()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t ScreenManagerHeight()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

bool CurrentCameraPixelRect(bool onlyWhileRendering, RectInt& rect)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr || (onlyWhileRendering && !camera->GetIsRendering()))
        return false;
    rect = camera->GetPixelRectInt();
    return true;
}

// The on-screen cameras a super-size screen capture renders with sub-pixel offsets, with
// the viewports they had.
std::vector<std::pair<int32_t, Rectf>> gSuperSizeCameras;

void MakeCameraProjectionImplicit(Camera& camera)
{
    CameraMatrixStateAll state;
    camera.GetCameraMatrixStateAll(state);
    state.implicitProjection = true;
    state.implicitNonObliqueProjection = true;
    camera.SetCameraMatrixStateAll(state);
}

void BeginSuperSizeCapture()
{
    gSuperSizeCameras.clear();
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        for (int32_t id : manager->GetOnscreenCameras())
        {
            if (Camera* camera = dynamic_cast<Camera*>(FindObjectInMap(id)))
                gSuperSizeCameras.emplace_back(id, camera->GetNormalizedViewportRect());
        }
    }
}

void OffsetSuperSizeCameras(int32_t row, int32_t column, int32_t factor)
{
    for (const auto& [id, viewport] : gSuperSizeCameras)
    {
        Camera* camera = dynamic_cast<Camera*>(FindObjectInMap(id));
        if (camera == nullptr)
            continue;
        MakeCameraProjectionImplicit(*camera);
        const Rectf pixels = camera->GetPixelRect();
        Matrix4x4f projection = camera->GetProjectionMatrix();
        const float n = static_cast<float>(factor);
        const float dx = (static_cast<float>(column) / n - 0.5f) / (pixels.width * 0.5f);
        const float dy = (static_cast<float>(row) / n - 0.5f) / (pixels.height * 0.5f);
        if (camera->GetOrthographic())
        {
            projection[12] -= dx;
            projection[13] -= dy;
        }
        else
        {
            projection[8] += dx;
            projection[9] += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

// Where the immediate-mode GUI runs in the player loop: its queued events before the
// scripts' Update, each display's repaint after that display's cameras.
void InstallIMGUIFrameHooks(void (*processEvents)(), void (*repaintDisplay)(int32_t display))
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.imguiAfterFixedSteps = processEvents;
    hooks.imguiRenderDisplay = repaintDisplay;
}

// Where the canvas module's frame steps run in the player loop.
void InstallCanvasFrameHooks(const UI::CanvasFrameHooks& canvas)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.canvasPreUpdate = canvas.updateTransforms;
    hooks.canvasUpdate = canvas.placeCameraCanvases;
    hooks.canvasWillRender = canvas.willRender;
    hooks.canvasPrepareOverlays = canvas.addWorldCanvases;
    hooks.canvasRenderOverlays = canvas.addCameraCanvases;
    hooks.canvasPerDisplay = canvas.renderOverlays;
    // A camera rendered on its own (Camera.Render) places and notifies the canvases first,
    // then takes the canvases it draws.
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.canvasStandalonePrepare = canvas.placeCameraCanvases;
    renderHooks.canvasStandaloneEmit = canvas.willRender;
    SetCameraRenderHooks(renderHooks);
    AddStandaloneCameraRenderCallback(&UI::CanvasHookAddCanvasesToCamera);
}

void EndSuperSizeCapture()
{
    for (const auto& [id, viewport] : gSuperSizeCameras)
    {
        if (Camera* camera = dynamic_cast<Camera*>(FindObjectInMap(id)))
        {
            camera->SetNormalizedViewportRect(viewport);
            MakeCameraProjectionImplicit(*camera);
        }
    }
    gSuperSizeCameras.clear();
}

// Render textures reach the cameras and the screen; the device's start-up and context-loss
// recovery reach render textures; the frame ages the temporary pool; engine start-up and
// clean-up make and empty it; a super-size screen capture renders through the cameras.
void InstallRenderTextureServices(bool install)
{
    RenderTextureHooks hooks;
    if (install)
    {
        hooks.onRenderSurfaceDestroyed = [](RenderSurfaceBase* surface, Object* texture)
        {
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->OnRenderSurfaceReleased(surface, texture);
        };
        hooks.onRenderTextureDestroyed = [](Object& texture)
        {
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->OnRenderTextureReleased(texture);
        };
        hooks.currentCameraPixelRect = &CurrentCameraPixelRect;
        hooks.screenWidth = &ScreenManagerWidth;
        hooks.screenHeight = &ScreenManagerHeight;
    }
    SetRenderTextureHooks(hooks);

    GfxDeviceResourceHooks resources = GetGfxDeviceResourceHooks();
    resources.createRenderTextureRegistry = install ? &RenderTexture::InitializeClass : nullptr;
    resources.activateBackBuffer = install ? +[] { RenderTexture::SetActive(nullptr, 0, -1, 0); } : nullptr;
    resources.recreateAllRenderTextures = install ? &RenderTexture::ReleaseAll : nullptr;
    SetGfxDeviceResourceHooks(resources);

    CameraTargetHooks targets = GetCameraTargetHooks();
    targets.getRenderTextureSize = !install ? nullptr : +[](Object& texture, int32_t& width, int32_t& height)
    {
        RenderTexture* rt = dynamic_cast<RenderTexture*>(&texture);
        if (rt == nullptr)
            return false;
        width = rt->GetWidth();
        height = rt->GetHeight();
        return true;
    };
    targets.getRenderTextureSurfaces =
        !install ? nullptr : +[](Object& texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
    {
        RenderTexture* rt = RenderTexture::EnsureCreated(dynamic_cast<RenderTexture*>(&texture));
        color = rt != nullptr ? rt->GetColorSurface() : nullptr;
        depth = rt != nullptr ? rt->GetDepthSurface() : nullptr;
    };
    targets.releaseRenderTexture = !install ? nullptr : +[](Object& texture)
    {
        if (RenderTexture* rt = dynamic_cast<RenderTexture*>(&texture))
            rt->Release();
    };
    targets.getBackBufferSurfaces = !install ? nullptr : +[](RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
    {
        GfxDevice* device = PeekGfxDevice();
        color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
        depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    };
    SetCameraTargetHooks(targets);

    GetPlayerLoopServices().ageTempRenderTextures = !install ? nullptr : +[]
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
            pool->AgeTempBuffers(15);
    };
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.createTempRenderTexturePool = install ? &CreateTempRenderTexturePool : nullptr;
    startup.releaseTempRenderTextures = !install ? nullptr : +[]
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
            pool->ReleaseAll();
    };
    startup.destroyTempRenderTexturePool = !install ? nullptr : +[]
    {
        DestroyTempRenderTexturePool();
        WaitForScreenshotSave();
    };
    startup.releaseUnusedTempRenderTextures = !install ? nullptr : +[]
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
            pool->ReleaseUnusedTemporaryTextures(0);
    };
    SetEngineStartupHooks(startup);

    ScreenCaptureHooks capture;
    if (install)
    {
        capture.beginSuperSize = &BeginSuperSizeCapture;
        capture.offsetCameras = &OffsetSuperSizeCameras;
        capture.renderFrame = &RenderFrameForCapture; // the loop's render phase, again
        capture.endSuperSize = &EndSuperSizeCapture;
    }
    SetScreenCaptureHooks(capture);
}

// Scene loading ---------------------------------------------------------------------------

void CompleteSceneActivation()
{
    GetEngineEventCallbacks().sceneActivationCompleted.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->NotifySceneActivated();
}

// Module sources --------------------------------------------------------------------------

// No graphics device reports sRGB support yet: the answer is gamma (0) once the settings
// exist, -1 before.
const ActiveColorSpaceSource kColorSpaceSource = {
    []() { return FindPlayerSettings() != nullptr; },
    []() { return GetPlayerSettings().GetColorSpace(); },
    nullptr,
};

bool QualityLevelUploadSettings(int32_t& timeSliceMs, int32_t& bufferSizeMB)
{
    const QualitySettings* quality = FindQualitySettings();
    if (quality == nullptr)
        return false;
    timeSliceMs = quality->GetCurrent().asyncUploadTimeSlice;
    bufferSizeMB = quality->GetCurrent().asyncUploadBufferSize;
    return true;
}

// Hardware report -------------------------------------------------------------------------

bool IsBatchOrAutomatedRun()
{
    return IsBatchMode() || HasCommandLineArgument("automated");
}

// The statistics service this player reports to: the base address TALVO_STATS_URL names
// (this project has no service of its own, so nothing is sent unless one is named). An
// address that is not http or https is refused with one warning.
const char* StatsServiceBase()
{
    static bool s_Checked = false;
    static std::string s_Base;
    if (!s_Checked)
    {
        s_Checked = true;
        const char* configured = std::getenv("TALVO_STATS_URL");
        const std::string text = configured != nullptr ? configured : "";
        if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0)
            s_Base = text;
        else if (!text.empty())
            WarningString("TALVO_STATS_URL is not an http or https address; the hardware report is not sent.");
    }
    return s_Base.empty() ? nullptr : s_Base.c_str();
}

// Analytics run only where there is a service to report to: without one the installation
// has not reported anything, and "StatsDone" stays unset.
bool PlayerSubmitsAnalytics()
{
    const PlayerSettings* settings = FindPlayerSettings();
    return settings != nullptr && settings->GetSubmitAnalytics() && StatsServiceBase() != nullptr;
}

EngineString ReadStatsDone()
{
    return PlayerPrefs::GetString("StatsDone", "");
}

void WriteStatsDone(const char* value)
{
    PlayerPrefs::SetString("StatsDone", value);
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

void GatherHardwareReport(HardwareReportValues& values)
{
    FillHardwareReportSystemValues(values);
    values.processorCount = QueryProcessorCount();
    values.deviceIdentifier = TextOrEmpty(QueryDeviceIdentifier());
    values.machineModel = TextOrEmpty(QueryMachineModel());
    if (const PlayerSettings* settings = FindPlayerSettings())
    {
        values.bundleIdentifier = settings->bundleIdentifier;
        values.cloudProjectId = settings->cloudProjectId;
    }
    if (const BuildSettings* build = GetBuildSettingsPtr())
        values.buildVersion = build->GetVersion();
    // The report starts once the graphics device exists: its capabilities and the screen.
    if (HasGfxDevice())
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        values.rendererName = caps.rendererString.c_str();
        values.vendorName = caps.vendorString.c_str();
        values.versionText = caps.versionString.c_str();
        values.driverText = caps.driverString.c_str();
        values.shaderLevel = caps.shaderCaps;
        values.hasGraphicsDevice = true;
        values.rendererKind = static_cast<int32_t>(GetGfxDevice().GetRenderer());
        // Bit n: texture (render-texture) format n is supported, for the first 32 formats.
        for (int format = 0; format < 32; ++format)
        {
            if (format < GraphicsCaps::kTextureFormatCount && caps.supportsTextureFormat[format] != 0)
                values.textureFormats |= 1u << format;
            if (format < GraphicsCaps::kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format] != 0)
                values.renderTextureFormats |= 1u << format;
        }
        // Device features: render textures, compute, instancing, 3D textures, multisampled
        // render textures, full non-power-of-two textures, anisotropic filtering, timer queries.
        const bool features[] = {caps.hasRenderTextures != 0, caps.hasComputeShaders != 0, caps.hasInstancing != 0,
                                 caps.has3DTextures != 0, caps.hasMultisampledRenderTextures != 0,
                                 caps.npotSupport == 2, caps.hasAnisoFilter != 0, caps.hasTimerQuery != 0};
        for (size_t bit = 0; bit < sizeof(features) / sizeof(features[0]); ++bit)
            if (features[bit])
                values.deviceFlags |= 1u << bit;
        values.videoMemoryMB = caps.videoMemoryMB;
    }
    if (const ScreenManager* screen = GetScreenManager())
    {
        values.hasScreenManager = true;
        values.screenWidth = static_cast<uint32_t>(std::max(0, screen->GetWidth()));
        values.screenHeight = static_cast<uint32_t>(std::max(0, screen->GetHeight()));
        values.screenDpi = screen->GetDPI();
    }
}

void GatherUpdateReport(EngineString& cloudProjectId, EngineString& operatingSystem, EngineString& bundleIdentifier,
                        EngineString& deviceIdentifier)
{
    HardwareReportValues values;
    GatherHardwareReport(values);
    cloudProjectId = values.cloudProjectId;
    operatingSystem = values.operatingSystem;
    bundleIdentifier = values.bundleIdentifier;
    deviceIdentifier = values.deviceIdentifier;
}

// The report goes to the configured service, under the report's own path ("HWStats.cgi",
// "HWStatsUpdate.cgi"), as an ordinary web request POST. The request is kept until the
// reporter shuts down; its answer is never read.
void* SendHardwareReportRequest(const char* url, const EngineString& body, const char* headerName,
                                const char* headerValue)
{
    const char* base = StatsServiceBase();
    if (base == nullptr || url == nullptr)
        return nullptr;
    const char* slash = std::strrchr(url, '/');
    std::string address = base;
    if (address.empty() || address.back() != '/')
        address.push_back('/');
    address += slash != nullptr ? slash + 1 : url;
    WWWHeaders headers;
    headers[headerName] = headerValue;
    return WWW::Create(address.c_str(), body.data(), static_cast<int32_t>(body.size()), headers);
}

void ReleaseHardwareReportRequest(void* request)
{
    WWW::Release(static_cast<WWW*>(request));
}

// The hardware report's date: the calendar's, whatever clock the run keeps.
int64_t SecondsSinceEpoch()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// Engine event list 20 carries no argument: its listeners read the run state.
void (*gPauseListener)(bool paused) = nullptr;

void ForwardPauseChange()
{
    if (gPauseListener != nullptr)
        gPauseListener(GetPlayerRunState() == kPlayerPaused);
}

bool RegisterPauseListener(void (*listener)(bool paused))
{
    gPauseListener = listener;
    if (GetEngineEventCallbacks().event20.IsRegistered(&ForwardPauseChange))
        return true;
    return GetEngineEventCallbacks().event20.Register(&ForwardPauseChange);
}

void UnregisterPauseListener(void (*listener)(bool paused))
{
    if (listener != gPauseListener)
        return;
    GetEngineEventCallbacks().event20.Unregister(&ForwardPauseChange);
    gPauseListener = nullptr;
}

HardwareReporterHooks MakeHardwareReporterHooks()
{
    HardwareReporterHooks hooks;
    hooks.isBatchOrAutomatedMode = &IsBatchOrAutomatedRun;
    hooks.getSubmitAnalytics = &PlayerSubmitsAnalytics;
    hooks.getStatsDonePreference = &ReadStatsDone;
    hooks.setStatsDonePreference = &WriteStatsDone;
    hooks.gatherValues = &GatherHardwareReport;
    hooks.gatherUpdateValues = &GatherUpdateReport;
    hooks.sendRequest = &SendHardwareReportRequest;
    hooks.releaseRequest = &ReleaseHardwareReportRequest;
    hooks.now = &SecondsSinceEpoch;
    hooks.registerPauseListener = &RegisterPauseListener;
    hooks.unregisterPauseListener = &UnregisterPauseListener;
    return hooks;
}

// Web downloads ---------------------------------------------------------------------------

// The engine's transport speaks to the shell's connection; the shell answers through the
// transport's five callbacks.
void* CreateWebConnection(void* userData, const char* method, const WebHeaderTable* headers, const char* url)
{
    if (headers == nullptr)
        return WebConnectionCreate(userData, method, nullptr, url);
    foundation::MutableDictionary dictionary(headers->size());
    for (const auto& [name, value] : *headers)
        dictionary.SetObject(foundation::String::FromUTF8(value.data(), value.size()),
                             foundation::String::FromUTF8(name.data(), name.size()));
    return WebConnectionCreate(userData, method, &dictionary, url);
}

const WebRequestShellFunctions kWebRequestShell = {
    &CreateWebConnection,
    [](void* connection, const void* body, uint32_t length, bool wait)
    { WebConnectionStart(static_cast<TalvoWWWConnectionDelegate*>(connection), body, length, wait); },
    [](void* connection) { return WebConnectionIsDone(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
    [](void* connection) { WebConnectionWaitUntilDone(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
    [](void* connection) { WebConnectionAbort(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
    [](void* connection) { WebConnectionDestroy(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
};

const WebConnectionEngineCallbacks kWebConnectionCallbacks = {
    &WebRequestOnError, &WebRequestOnResponse, &WebRequestOnData, &WebRequestOnFinished, &WebRequestOnBodySent,
};

void InstallWebRequests(bool install)
{
    SetWebConnectionEngineCallbacks(install ? &kWebConnectionCallbacks : nullptr);
    SetWebRequestShellFunctions(install ? &kWebRequestShell : nullptr);
    // Coroutines that yield a WWW wait on it through delayed calls.
    SetCoroutineDownloadWait(install ? CoroutineDownloadWait{&WaitForManagedDownload, &WWW::PollWait}
                                     : CoroutineDownloadWait{});
    // Servers see the engine and its version in every request's "User-Agent".
    uikit::SetDefaultUserAgent(install ? std::string("Talvo/") + kWWWEngineVersion : std::string("Talvo"));
}

// Game Center ------------------------------------------------------------------------------

// The kit's local player lives in the folder TALVO_GAME_CENTER names (none: no Game Center);
// queued answers reach the scripts one per frame near the end of the frame.
void InstallGameCenter(bool install)
{
    if (install)
    {
        const char* folder = std::getenv("TALVO_GAME_CENTER");
        gamekit::SetSettings({folder != nullptr ? folder : ""});
        GetPlayerLoopServices().deliverSocialCallback = &DeliverGameCenterCallback;
        return;
    }
    GetPlayerLoopServices().deliverSocialCallback = nullptr;
    ShutdownGameCenter();
    gamekit::SetSettings({});
}

// The shell's functions and the platform layer ------------------------------------------------

// The system opens URLs through the application; the UIKit layer records them.
void OpenURLWithApplication(const char* url)
{
    uikit::Ref<uikit::URL> address = uikit::URL::FromString(url);
    if (address)
        uikit::Application::Shared().OpenURL(address.Get());
}

// The shell's device facts, URL opener, quit, crash, rotation attempt and display manager, and the
// platform layer's deferred pause event, over whatever else the shell installed in the table.
// The game's photo picker and share sheet: on this platform an album folder and an outbox
// folder (PlayerPhotoAlbumFolder, PlayerShareOutboxFolder).
// The album turns a photo stored sideways upright with the engine's own codecs: it decodes
// the JPEG into pixels, turns them, and hands the game a PNG of the upright picture.
bool DecodePickedPicture(const std::vector<uint8_t>& file, nativeutils::PickedPixels& pixels)
{
    ImageBuffer image;
    if (!DecodeImageFromMemory(file.data(), file.size(), image))
        return false;
    ImageBuffer rgb(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    rgb.BlitImage(image);
    pixels.width = rgb.GetWidth();
    pixels.height = rgb.GetHeight();
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 3;
    pixels.rgb.resize(rowBytes * static_cast<size_t>(pixels.height));
    // Engine images keep their bottom row first.
    for (int32_t y = 0; y < pixels.height; ++y)
        std::memcpy(&pixels.rgb[rowBytes * static_cast<size_t>(y)], rgb.GetRowPtr(pixels.height - 1 - y), rowBytes);
    return true;
}

bool EncodePickedPicture(const nativeutils::PickedPixels& pixels, std::vector<uint8_t>& file)
{
    ImageBuffer rgb(pixels.width, pixels.height, kTexFormatRGB24);
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 3;
    if (!rgb.IsValid() || pixels.rgb.size() != rowBytes * static_cast<size_t>(pixels.height))
        return false;
    for (int32_t y = 0; y < pixels.height; ++y)
        std::memcpy(rgb.GetRowPtr(pixels.height - 1 - y), &pixels.rgb[rowBytes * static_cast<size_t>(y)], rowBytes);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(rgb, bytes))
        return false;
    file.assign(bytes.begin(), bytes.end());
    return true;
}

void InstallNativeUtilities(bool install)
{
    if (!install)
    {
        nativeutils::Reset();
        return;
    }
    nativeutils::SetPictureCodec({&DecodePickedPicture, &EncodePickedPicture});
    nativeutils::Config config;
    config.photoAlbumFolder = PlayerPhotoAlbumFolder();
    config.shareOutbox = PlayerShareOutboxFolder();
    nativeutils::Configure(config);
}

// The environment's folder, else this one of the user's data folder, where the saved work's
// "Documents" is too, so that "+" and Share do what they say without any setting.
std::string UserFolderOr(const char* variable, const char* name)
{
    if (const char* folder = std::getenv(variable); folder != nullptr && *folder != '\0')
        return folder;
    const std::string documents = foundation::GetUserDirectory(foundation::kDocumentDirectory);
    if (documents.empty())
        return std::string();
    const size_t slash = documents.rfind('/');
    return (slash == std::string::npos ? documents : documents.substr(0, slash)) + "/" + name;
}

void InstallShellFunctions(bool install)
{
    ShellCallbacks shell = GetShellCallbacks();
    shell.raiseDeferredPauseEvent = install ? &RaiseDeferredPauseEvent : nullptr;
    shell.queryProcessorCount = install ? &QueryProcessorCount : nullptr;
    shell.queryMachineModel = install ? &QueryMachineModel : nullptr;
    shell.queryDeviceIdentifier = install ? &QueryDeviceIdentifier : nullptr;
    shell.querySystemName = install ? &QuerySystemName : nullptr;
    shell.querySystemVersion = install ? &QuerySystemVersion : nullptr;
    // The engine's folders are the shell's, computed by the shell once.
    shell.bundlePath = install ? &TalvoBundlePath : nullptr;
    shell.documentsPath = install ? &TalvoDocumentsPath : nullptr;
    shell.libraryPath = install ? &TalvoLibraryPath : nullptr;
    shell.cachesPath = install ? &TalvoCachesPath : nullptr;
    shell.queryAdvertisingId = install ? &QueryAdvertisingId : nullptr;
    shell.queryAdTrackingEnabled = install ? &QueryAdTrackingEnabled : nullptr;
    shell.queryScreenDpi = install ? &QueryScreenDpi : nullptr;
    shell.queryDeviceGeneration = install ? &QueryDeviceGeneration : nullptr;
    shell.openURL = install ? &OpenURLWithApplication : nullptr;
    shell.quitApplication = install ? &TalvoQuitApplication : nullptr;
    shell.crashNow = install ? &CrashNow : nullptr;
    shell.attemptRotation = install ? &TalvoAttemptRotation : nullptr;
    shell.displayAvailable = install ? &TalvoDisplayManagerDisplayAvailable : nullptr;
    shell.displayRenderingResolution = install ? &TalvoDisplayManagerRenderingResolution : nullptr;
    SetShellCallbacks(shell);
    // The text module falls back on the shell's font families.
    const FontFallbackListQuery fallbacks = []() -> const char* const* { return TalvoFontFallbackList(); };
    SetFontFallbackListQuery(install ? fallbacks : nullptr);
}

// The on-screen keyboard, the motion poll and location for the engine, and the host's
// sensor readings for the motion and location layers.
void InstallInputShellFunctions(bool install)
{
    // Removal leaves an entry another part of the shell installed since.
    auto set = [install](auto& slot, auto ours)
    {
        if (install)
            slot = ours;
        else if (slot == ours)
            slot = nullptr;
    };
    ShellCallbacks shell = GetShellCallbacks();
    set(shell.keyboardOpen, &OnScreenKeyboardOpen);
    set(shell.keyboardShow, &OnScreenKeyboardShow);
    set(shell.keyboardHide, &OnScreenKeyboardHide);
    set(shell.keyboardSetText, &OnScreenKeyboardSetText);
    set(shell.keyboardGetText, &OnScreenKeyboardGetText);
    set(shell.keyboardIsActive, &OnScreenKeyboardIsActive);
    set(shell.keyboardIsDone, &OnScreenKeyboardIsDone);
    set(shell.keyboardCanceled, &OnScreenKeyboardCanceled);
    set(shell.keyboardSetHideInput, &OnScreenKeyboardSetHideInput);
    set(shell.updateMotionData, &UpdateMotionData);
    set(shell.locationSetDesiredAccuracy, &SetLocationDesiredAccuracy);
    set(shell.locationSetDistanceFilter, &SetLocationDistanceFilter);
    set(shell.locationStart, &StartLocationService);
    SetShellCallbacks(shell);

    EngineStartupHooks startup = GetEngineStartupHooks();
    set(startup.startMotionSensors, &StartMotionSensors);
    SetEngineStartupHooks(startup);
    ConnectHostSensors(install);
    ConnectHostDesktopInput(install);
    if (!install)
    {
        StopMotionSensors();
        ResetLocationService();
    }
}

// A scene load hides the on-screen keyboard (audio's part waits for the audio module).
void PrepareSceneChange()
{
    HideKeyboard();
}

// Audio runs through the audio module: its fixed update in every fixed step, its frame
// update in the canvas-and-audio phase, and the player's pause (the application going to
// the background, or quitting) pauses every sound. The manager's DSP state tells effects
// whether the player is paused.
void AudioFixedUpdate()
{
    if (IAudio* audio = GetIAudio())
        audio->FixedUpdate();
}

void AudioFrameUpdate()
{
    if (IAudio* audio = GetIAudio())
        audio->Update();
}

void AudioEndOfFrame()
{
    if (IAudio* audio = GetIAudio())
        audio->EndOfFrameUpdate();
}

void SetAudioPaused(bool paused)
{
    if (IAudio* audio = GetIAudio())
        audio->SetPause(paused);
}

void StopAudioAtQuit()
{
    SetAudioPaused(true);
}

bool IsPlayerPausedForAudio()
{
    return GetPlayerRunState() != kPlayerRunning;
}

// Which output the sound kit plays to is the host's choice: the window host offers the
// SDL2 devices (Classes/main.cpp); a headless run stays silent and deterministic unless
// TALVO_AUDIO_OUTPUT=sdl asks for them.
void ChooseAudioOutput(bool install)
{
    static bool chosenHere = false;
    const char* wanted = std::getenv("TALVO_AUDIO_OUTPUT");
    if (install && wanted != nullptr && std::strcmp(wanted, "sdl") == 0)
    {
        FMOD::SetSDLOutput(true);
        chosenHere = true;
    }
    else if (!install && chosenHere)
    {
        FMOD::SetSDLOutput(false);
        chosenHere = false;
    }
}

void InstallAudioServices(bool install)
{
    ChooseAudioOutput(install);
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.audioFixedUpdate = install ? &AudioFixedUpdate : nullptr;
    loop.audioUpdate = install ? &AudioFrameUpdate : nullptr;
    loop.audioEndOfFrame = install ? &AudioEndOfFrame : nullptr;
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.setAudioPaused = install ? &SetAudioPaused : nullptr;
    startup.stopAudio = install ? &StopAudioAtQuit : nullptr;
    SetEngineStartupHooks(startup);
    SetAudioPlayerPausedQuery(install ? &IsPlayerPausedForAudio : nullptr);
}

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

// Cameras ----------------------------------------------------------------------------------

// The render manager lives with the graphics settings' class (init to clean-up); the
// renderer scene and the render manager take their steps of every frame.
void InstallCameraServices()
{
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.createRenderManager = &CreateRenderManager;
    graphics.destroyRenderManager = &DestroyRenderManager;
    // The render-path materials (the light pre-pass lighting, deferred shading and
    // reflections) are made from the shaders the settings name.
    graphics.activeSubShaderPassCount = [](Object& object) -> int32_t
    {
        const Shader* shader = ObjectCast<Shader>(&object);
        return shader != nullptr ? shader->GetPassCount() : 0;
    };
    graphics.getMaterialShader = [](Object& material) -> Object*
    {
        const Talvo::Material* cast = ObjectCast<Talvo::Material>(&material);
        return cast != nullptr ? cast->GetShader() : nullptr;
    };
    graphics.setMaterialShader = [](Object& material, Object& shader)
    {
        if (Talvo::Material* cast = ObjectCast<Talvo::Material>(&material))
            cast->SetShader(ObjectCast<Shader>(&shader));
    };
    graphics.createMaterial = [](Object& shader, uint32_t hideFlags) -> Object*
    {
        Shader* cast = ObjectCast<Shader>(&shader);
        return cast != nullptr ? Talvo::Material::CreateMaterial(cast, hideFlags) : nullptr;
    };
    SetGraphicsSettingsHooks(graphics);

    PlayerLoopServices& services = GetPlayerLoopServices();
    services.notifyInvisibleRenderers = []
    {
        if (RendererScene* scene = GetRendererScenePtr())
            scene->NotifyInvisible();
    };
    services.updateAllRenderers = []
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->UpdateAllRenderers();
    };
    services.renderOffscreenCameras = []
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RenderOffscreenCameras();
    };
    services.renderCameras = [](int32_t display)
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RenderCameras(display);
    };
    services.clearIntermediateRenderers = []
    {
        if (RendererScene* scene = GetRendererScenePtr())
            scene->ClearIntermediateRenderers();
    };

    // Every camera the render manager walks is culled into results that live for its render.
    CameraRenderSteps steps = GetCameraRenderSteps();
    // Each camera's render starts with the time values of now; its grab textures go back
    // to the pool with its other temporaries.
    steps.createCullResults = [](Camera&) -> void*
    {
        SetShaderTimeParameters(-1.0f);
        return TALVO_NEW(CullResults, kMemTempJobAlloc)();
    };
    steps.cullDefault = [](Camera& camera, void* results)
    { Camera::CullDefault(camera, *static_cast<CullResults*>(results)); };
    steps.releaseCullResults = [](void* results)
    {
        TALVO_DELETE(static_cast<CullResults*>(results), kMemTempJobAlloc);
        ReleaseGrabTextures();
    };
    // Renderers enabled or activated since the last cull join the scene before it.
    steps.applyPendingRendererSceneChanges = &Renderer::ProcessPendingRenderers;
    // The culled camera renders: its render loop, image filters and clean-up.
    steps.renderWithCullResults = [](Camera& camera, void* results, int32_t renderFlags)
    { camera.RenderWithCullResults(*static_cast<CullResults*>(results), static_cast<uint32_t>(renderFlags)); };
    SetCameraRenderSteps(steps);

    // A camera render hands its grab textures back with its other temporaries and sets
    // the shader time values (stand-alone renders make no cull results through the steps).
    // Render settings, flares, command buffers, depth textures and the UI canvas's
    // stand-alone hooks are installed here as they land; until then they stay null.
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.releaseGrabTextures = &ReleaseGrabTextures;
    renderHooks.setShaderTimeValues = [] { SetShaderTimeParameters(-1.0f); };
    // Billboards face the camera's position or its view plane as the quality level says.
    renderHooks.setBillboardParameters = [](ShaderPassContext& passContext, const Matrix4x4f& worldToCamera,
                                            const Vector3f& position)
    {
        // Player data without quality settings faces the view plane.
        const QualitySettings* quality = FindQualitySettings();
        const bool faceCameraPosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
        SetBillboardParameters(passContext.keywords, GetGfxDevice().GetBuiltinParamValues(), faceCameraPosition,
                               worldToCamera, position);
    };
    // The legacy GUI layer draws after the camera's final image filters.
    renderHooks.renderGUILayer = &TextRendering::GUILayer::Render;
    // Renderers made for one camera (canvas batches) live for that camera's render.
    renderHooks.clearIntermediateRenderers = [](Camera& camera) { camera.ClearIntermediateRenderers(0); };
    SetCameraRenderHooks(renderHooks);

    // Scenes loaded additively and unloaded move the lightmap indices of renderer components.
    LightmapSettingsHooks lighting = GetLightmapSettingsHooks();
    lighting.asRenderer = [](Object& object) -> BaseRenderer* { return dynamic_cast<Renderer*>(&object); };
    SetLightmapSettingsHooks(lighting);

    // The quality level's LOD bias and maximum level reach the LOD group manager.
    QualitySettingsHooks quality = GetQualitySettingsHooks();
    quality.setLODBias = [](float bias)
    {
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->SetLODBias(bias);
    };
    quality.setMaximumLODLevel = [](int32_t level)
    {
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->SetMaximumLODLevel(level);
    };
    SetQualitySettingsHooks(quality);

    // Cameras without a target render to the screen: its size comes from the screen
    // manager, and a change of it reaches the cameras' implicit aspect ratios.
    CameraTargetHooks targets = GetCameraTargetHooks();
    targets.getScreenWidth = []() -> int32_t
    {
        ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? screen->GetWidth() : 0;
    };
    targets.getScreenHeight = []() -> int32_t
    {
        ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? screen->GetHeight() : 0;
    };
    SetCameraTargetHooks(targets);
    SetScreenSizeChangedFunction(&RecomputeImplicitCameraAspects);

    // After a scene woke, the renderers its objects enabled join the scene at once (the
    // animation module keeps no frame state of its own to end).
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.finishAnimationAndRendererFrame = [] { Renderer::ProcessPendingRenderers(true); };
    SetEngineStartupHooks(startup);
}

void RemoveCameraServices()
{
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.finishAnimationAndRendererFrame = nullptr;
    SetEngineStartupHooks(startup);
    SetScreenSizeChangedFunction(nullptr);
    CameraTargetHooks targets = GetCameraTargetHooks();
    targets.getScreenWidth = nullptr;
    targets.getScreenHeight = nullptr;
    SetCameraTargetHooks(targets);

    QualitySettingsHooks quality = GetQualitySettingsHooks();
    quality.setLODBias = nullptr;
    quality.setMaximumLODLevel = nullptr;
    SetQualitySettingsHooks(quality);
    CameraRenderSteps steps = GetCameraRenderSteps();
    steps.createCullResults = nullptr;
    steps.cullDefault = nullptr;
    steps.releaseCullResults = nullptr;
    steps.applyPendingRendererSceneChanges = nullptr;
    steps.renderWithCullResults = nullptr;
    SetCameraRenderSteps(steps);
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.releaseGrabTextures = nullptr;
    renderHooks.setShaderTimeValues = nullptr;
    renderHooks.canvasStandalonePrepare = nullptr;
    renderHooks.canvasStandaloneEmit = nullptr;
    renderHooks.setBillboardParameters = nullptr;
    renderHooks.renderGUILayer = nullptr;
    renderHooks.clearIntermediateRenderers = nullptr;
    SetCameraRenderHooks(renderHooks);
    LightmapSettingsHooks lighting = GetLightmapSettingsHooks();
    lighting.asRenderer = nullptr;
    SetLightmapSettingsHooks(lighting);

    PlayerLoopServices& services = GetPlayerLoopServices();
    services.notifyInvisibleRenderers = nullptr;
    services.updateAllRenderers = nullptr;
    services.renderOffscreenCameras = nullptr;
    services.renderCameras = nullptr;
    services.clearIntermediateRenderers = nullptr;

    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.createRenderManager = nullptr;
    graphics.destroyRenderManager = nullptr;
    graphics.activeSubShaderPassCount = nullptr;
    graphics.getMaterialShader = nullptr;
    graphics.setMaterialShader = nullptr;
    graphics.createMaterial = nullptr;
    SetGraphicsSettingsHooks(graphics);
}
// The forward loop's lights, and the lightmaps and light probes of the loaded lightmap
// settings for the render loops.
void InstallLightingServices()
{
    InstallForwardLightingHooks();

    LightmapRenderHooks lightmaps;
    lightmaps.setupObjectLightmaps = [](uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context)
    { SetupObjectLightmaps(FindLightmapSettings(), staticIndex, dynamicIndex, context); };
    lightmaps.setLightmapDecodeValues = [](ShaderPassContext& context)
    { SetLightmapDecodeValues(FindLightmapSettings(), context); };
    SetLightmapRenderHooks(lightmaps);

    LightProbeHooks probes;
    probes.hasTetrahedra = []
    {
        const LightmapSettings* settings = FindLightmapSettings();
        return settings != nullptr && settings->HasLightProbeTetrahedra();
    };
    probes.hasProbeData = []
    {
        const LightmapSettings* settings = FindLightmapSettings();
        return settings != nullptr && settings->HasLightProbeData();
    };
    probes.interpolateLightProbes = [](const Vector3f& position, int32_t& hint, SphericalHarmonicsL2& out)
    {
        if (const LightmapSettings* settings = FindLightmapSettings())
            settings->InterpolateLightProbes(position, hint, out);
    };
    probes.getLightProbeSH = [](int32_t probeIndex, SphericalHarmonicsL2& out)
    {
        if (const LightmapSettings* settings = FindLightmapSettings())
            settings->GetLightProbeSH(probeIndex, out);
    };
    SetLightProbeHooks(probes);

    // The lighting manager's light probes are the scene's light-probe asset.
    LightmapSettingsHooks lighting = GetLightmapSettingsHooks();
    lighting.resolveLightProbes = [](int32_t instanceID) -> LightProbes* { return ResolveLightProbeData(instanceID); };
    SetLightmapSettingsHooks(lighting);
}

void RemoveLightingServices()
{
    LightmapSettingsHooks lighting = GetLightmapSettingsHooks();
    lighting.resolveLightProbes = nullptr;
    SetLightmapSettingsHooks(lighting);
    SetLightProbeHooks(LightProbeHooks());
    SetLightmapRenderHooks(LightmapRenderHooks());
    RemoveForwardLightingHooks();
}

// Command buffers: the cameras' and the lights' event lists run where the loops, the
// shadow maps and the screen-space masks reach their events.
void InstallCommandBufferServices(bool install)
{
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.runCommandBuffers =
        install ? [](Camera& camera, int32_t event) { camera.GetCommandBuffers().Execute(event, *g_ShaderPassContext); }
                : static_cast<void (*)(Camera&, int32_t)>(nullptr);
    SetCameraRenderHooks(renderHooks);
    ForwardRenderLoopHooks forward = GetForwardRenderLoopHooks();
    forward.runCommandBuffers = renderHooks.runCommandBuffers;
    SetForwardRenderLoopHooks(forward);
    LightCommandBufferHooks lights;
    if (install)
        lights.runLightCommandBuffers = [](const SharedLightData& light, int32_t event)
        { light.GetCommandBuffers().Execute(event, *g_ShaderPassContext); };
    SetLightCommandBufferHooks(lights);
}

// Shadows: the forward loop's shadow maps, screen-space masks and receivers, the
// shadow-caster culling of the lights' cull, the cameras' depth and depth-normals textures
// and the property names shadows use.
void InstallShadowServices()
{
    InitShadowPropertyNames();
    SetForwardShadowHooks(MakeForwardShadowHooks());
    SetLightShadowCullingHooks(MakeLightShadowCullingHooks());
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.renderDepthTextures = &Camera::RenderDepthTextures;
    renderHooks.getDepthNormalsShader = &Camera::GetDepthNormalsShader;
    SetCameraRenderHooks(renderHooks);
}

void RemoveShadowServices()
{
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.renderDepthTextures = nullptr;
    renderHooks.getDepthNormalsShader = nullptr;
    SetCameraRenderHooks(renderHooks);
    SetLightShadowCullingHooks(LightShadowCullingHooks());
    SetForwardShadowHooks(ForwardShadowHooks());
}

// Render settings and the effects around lights --------------------------------------------

// The halo manager lives with the render manager (and the skybox's buffers go with it);
// lights reach the halo and flare managers through their effect hooks; the reflection
// probes take their step after the target-texture cameras.
void InstallRenderSettingsServices(bool install)
{
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.createRenderManager = install ? []
    {
        CreateRenderManager();
        CreateHaloManager();
    } : static_cast<void (*)()>(nullptr);
    graphics.destroyRenderManager = install ? []
    {
        DestroyHaloManager();
        ReleaseSkyboxBuffers();
        DestroyRenderManager();
    } : static_cast<void (*)()>(nullptr);
    SetGraphicsSettingsHooks(graphics);

    CameraRenderSteps steps = GetCameraRenderSteps();
    steps.updateReflectionProbes = install ? []
    {
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->Update();
    } : static_cast<void (*)()>(nullptr);
    SetCameraRenderSteps(steps);

    LightEffectHooks effects;
    if (install)
    {
        effects.getEffectSettings = [](const Light&, LightEffectSettings& out)
        {
            const RenderSettings* settings = FindRenderSettings();
            if (settings == nullptr)
                return false;
            out.haloStrength = settings->m_HaloStrength;
            out.flareStrength = settings->m_FlareStrength;
            out.flareFadeSpeed = settings->m_FlareFadeSpeed;
            return true;
        };
        effects.addHalo = []() -> int32_t
        {
            HaloManager* halos = GetHaloManager();
            return halos != nullptr ? halos->AddHalo() : 0;
        };
        effects.updateHalo = [](int32_t handle, const Vector3f& position, const ColorRGBA32& color, uint32_t layerMask,
                                Light& light, float size)
        {
            if (HaloManager* halos = GetHaloManager())
                halos->UpdateHalo(handle, position, color, layerMask, &light, size);
        };
        effects.deleteHalo = [](int32_t handle)
        {
            if (HaloManager* halos = GetHaloManager())
                halos->DeleteHalo(handle);
        };
        effects.addFlare = []() -> int32_t { return GetFlareManager().AddFlare(); };
        effects.updateFlare = [](int32_t slot, Object& flare, const Vector3f& position, bool directional,
                                 const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                                 float fadeSpeed)
        {
            GetFlareManager().UpdateFlare(slot, flare.GetInstanceID(), position, directional, color, layerMask,
                                          ignoreLayers, brightness, fadeSpeed);
        };
        effects.deleteFlare = [](int32_t slot)
        {
            if (FlareManager* flares = FindFlareManager())
                flares->DeleteFlare(slot);
        };
        effects.getSpotCookie = []() -> Texture*
        {
            const RenderSettings* settings = FindRenderSettings();
            return settings != nullptr ? settings->GetSpotCookie() : nullptr;
        };
    }
    SetLightEffectHooks(effects);

    // A light's flare is the Flare asset it names; colliders of the 3D physics hide it.
    SetFlareLookup(install ? [](int32_t instanceID) -> const Flare*
    {
        return instanceID != 0 ? ObjectCast<Flare>(LookupObjectByInstanceID(instanceID, kLookupMayLoad)) : nullptr;
    } : static_cast<FlareLookupFunction>(nullptr));
    SetFlareRaycast(install ? [](const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                 uint32_t layerMask)
    {
        IRaycast* physics = GetIRaycast();
        const float length = Magnitude(direction);
        if (physics == nullptr || !(length > 0.0f))
            return false;
        return physics->RaycastFirstGameObject(origin, direction / length, maxDistance, layerMask) != nullptr;
    } : static_cast<FlareRaycastFunction>(nullptr));

    // Cameras clear with the scene's skybox, switch its fog around passes that must not
    // fog, and draw its lens flares.
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.getRenderSettingsSkybox = install ? []() -> Object*
    {
        const RenderSettings* settings = FindRenderSettings();
        return settings != nullptr ? static_cast<Talvo::Material*>(settings->GetSkyboxMaterial()) : nullptr;
    } : static_cast<Object* (*)()>(nullptr);
    renderHooks.getFog = install ? []
    {
        const RenderSettings* settings = FindRenderSettings();
        return settings != nullptr && settings->m_Fog;
    } : static_cast<bool (*)()>(nullptr);
    renderHooks.setFog = install ? [](bool fog)
    {
        if (RenderSettings* settings = FindRenderSettings())
            settings->SetUseFog(fog);
    } : static_cast<void (*)(bool)>(nullptr);
    renderHooks.renderFlares = install ? &RenderFlaresForCamera : nullptr;
    SetCameraRenderHooks(renderHooks);

    // Objects of the forward loop take the scene's ambient light; the sky's sun is the
    // brightest directional light when the scene names none.
    ForwardRenderLoopHooks forward = GetForwardRenderLoopHooks();
    forward.getAmbientSH = install ? [](float* sh)
    {
        const RenderSettings* settings = FindRenderSettings();
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            sh[i] = settings != nullptr ? settings->m_AmbientProbeRuntime.sh[i] : 0.0f;
    } : static_cast<void (*)(float*)>(nullptr);
    SetForwardRenderLoopHooks(forward);
    RenderSettingsLightHooks lights = GetRenderSettingsLightHooks();
    lights.findBrightestDirectionalLight = install ? [] { return FindBrightestDirectionalLight(true); }
                                                   : static_cast<Light* (*)()>(nullptr);
    SetRenderSettingsLightHooks(lights);
}

// Scripts and cameras --------------------------------------------------------------------------

// A script on a camera's game object filters the camera's picture (OnRenderImage), and
// every camera render calls the scripts that draw after the scene (OnRenderObject).
void RunScriptImageFilter(Object& component, RenderTexture* source, RenderTexture* destination)
{
    if (MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component))
        behaviour->RenderImageFilter(source, destination);
}

ImageFilter CameraImageFilterOf(const ScriptImageFilter& filter)
{
    ImageFilter cameraFilter;
    cameraFilter.componentInstanceID = filter.behaviour != nullptr ? filter.behaviour->GetInstanceID() : 0;
    cameraFilter.callback = &RunScriptImageFilter;
    cameraFilter.transformsToLDR = filter.transformsToLDR;
    cameraFilter.opaque = filter.opaque;
    return cameraFilter;
}

void InstallScriptingCameraHooks(bool install)
{
    ScriptingCameraHooks hooks;
    if (install)
    {
        hooks.addImageFilter = [](Component& component, const ScriptImageFilter& filter)
        {
            if (Camera* camera = ObjectCast<Camera>(&component))
                camera->AddImageFilter(CameraImageFilterOf(filter));
        };
        hooks.removeImageFilter = [](Component& component, const ScriptImageFilter& filter)
        {
            if (Camera* camera = ObjectCast<Camera>(&component))
                camera->RemoveImageFilter(CameraImageFilterOf(filter));
        };
        hooks.addRenderObjectReceiver = [](BehaviourListNode& node)
        {
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->AddOnRenderObjectCallback(node);
        };
    }
    SetScriptingCameraHooks(hooks);
}

// The director advances graph time and processes its players at the loop's nine director
// points: time after the time manager's update and at each fixed step's start, then one
// phase after FixedUpdate, after the fixed step, after Update, after the coroutines, after
// the legacy animation, after LateUpdate and before rendering.
void InstallDirectorFrameHooks(bool install)
{
    const DirectorFrameHooks& director = GetDirectorFrameHooks();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.directorPrepareFrame = install ? director.advanceGameTime : nullptr;
    hooks.directorFixedStep = install ? director.advanceFixedTime : nullptr;
    hooks.directorFixedUpdate = install ? director.phase[kDirectorFixedStep] : nullptr;
    hooks.directorAfterFixedStep = install ? director.phase[kDirectorFixedStepEnd] : nullptr;
    hooks.directorUpdate = install ? director.phase[kDirectorAfterUpdate] : nullptr;
    hooks.directorAnimationBegin = install ? director.phase[kDirectorAfterCoroutines] : nullptr;
    hooks.directorAnimationEnd = install ? director.phase[kDirectorAfterLegacyAnimation] : nullptr;
    hooks.directorLateUpdate = install ? director.phase[kDirectorAfterLateUpdate] : nullptr;
    hooks.directorAfterMessages = install ? director.phase[kDirectorBeforeRender] : nullptr;
}

// 3D physics puts its step, write-back, interpolation and cloth frame in the loop's
// physics places when its kit starts, and takes them out when it stops.
void InstallPhysicsLoopHooks(const PhysicsLoopHooks& physics)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physicsFirstFixedStep = physics.beforeFixedSteps;
    hooks.physicsFixedStep = physics.fixedStep;
    hooks.physicsAfterFixedSteps = physics.afterFixedSteps;
    hooks.physicsAfterAudio = physics.lateFrame;
}

// 2D physics steps its world in the fixed steps and interpolates after them.
void InstallPhysics2DLoopHooks(const Physics2DLoopHooks& physics)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physics2DFixedStep = physics.fixedStep;
    hooks.physics2DAfterFixedSteps = physics.afterFixedSteps;
}

// The UI's physics raycasters ask the scripts' physics queries.
aot::Array<TalvoEngine::RaycastHit>* UiRaycastAll(TalvoEngine::Ray ray, float length, int32_t layerMask)
{
    return TalvoEngine::Physics::RaycastAll(ray, length, layerMask);
}

bool UiRaycastNearest(TalvoEngine::Ray ray, float length, int32_t layerMask, float& distance)
{
    TalvoEngine::RaycastHit hit{};
    if (!TalvoEngine::Physics::Raycast(ray, hit, length, layerMask))
        return false;
    distance = hit.m_Distance;
    return true;
}

// The UI's 2D raycasters ask the scripts' 2D queries.
aot::Array<TalvoEngine::RaycastHit2D>* UiRayIntersectionAll2D(TalvoEngine::Ray ray, float length, int32_t layerMask)
{
    return TalvoEngine::Physics2D::GetRayIntersectionAll(ray, length, layerMask);
}

bool UiRaycastNearest2D(TalvoEngine::Vector2 origin, TalvoEngine::Vector2 direction, float length, int32_t layerMask,
                        float& fraction)
{
    const TalvoEngine::RaycastHit2D hit = TalvoEngine::Physics2D::Raycast(origin, direction, length, layerMask);
    if (hit.m_Collider == nullptr)
        return false;
    fraction = hit.m_Fraction;
    return true;
}
} // namespace

std::string PlayerPhotoAlbumFolder()
{
    return UserFolderOr("TALVO_PHOTO_ALBUM", "Album");
}

std::string PlayerShareOutboxFolder()
{
    return UserFolderOr("TALVO_SHARE_OUTBOX", "Outbox");
}

namespace
{
void RefreshGIDebugViewAfterRender(Camera&)
{
    RefreshGIDebugViewAfterCameraRender();
}

void InstallGIDebugViewCameraStep(bool install)
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.updateRealtimeGI = install ? &RefreshGIDebugViewAfterRender : nullptr;
    SetCameraRenderHooks(hooks);
}
} // namespace

void InstallPlayerServices()
{
    if (gServicesInstalled)
        return;
    gServicesInstalled = true;

    InstallRunSettings();

    // Unless a test chose a controller of its own.
    TalvoPlayerAppController::StaticClass();
    if (std::string_view(ApplicationDelegateClassName) == "TalvoAppController")
        ApplicationDelegateClassName = "TalvoPlayerAppController";

    // The run's errors go to the error log when the program was given one (--error-log).
    if (IsPlayerErrorLogOpen())
        RegisterLogHandler(&AppendToPlayerErrorLog);
    // Native plug-ins join before the application starts; they stay for the process.
    static bool s_PluginsLoaded = false;
    if (!s_PluginsLoaded)
    {
        s_PluginsLoaded = true;
        LoadNativePluginLibraries(gPluginFiles);
    }

    InstallGraphicsServices();
    InstallTextureServices();
    InstallCameraServices();
    InstallLightingServices();
    InstallShadowServices();
    InstallCommandBufferServices(true);
    InstallRenderSettingsServices(true);
    InstallScriptingCameraHooks(true);
    InstallRenderTextureServices(true);
    // CPU reads of block-compressed images decode through the software decoders.
    SetCompressedImageDecoder(&DecompressNativeTextureFormat);
    // GPU programs read from player data mark their keywords by the engine's registry.
    SetGpuProgramKeywordIndexFunction(&GetShaderKeywordIndex);

    InstallPlayerScriptingHooks();
    InstallDirectorFrameHooks(true);
    // Animation events call their methods on the animated game object's scripts.
    SetAnimationEventInvoker(&InvokeAnimationEventOnScripts);
    // Animator curves named after muscle-curve slots bind as human curves.
    SetHumanCurveIndexFunction(&pelorin::clip::FindMuscleCurveSlot);
    // The text module's per-frame step (its generator cache) is the loop's text hook.
    TextRendering::SetTextFrameHookInstaller([](void (*hook)()) { GetPlayerLoopHooks().textFrameStart = hook; });
    SetPhysicsHookInstaller(&InstallPhysicsLoopHooks);
    SetPhysics2DHookInstaller(&InstallPhysics2DLoopHooks);
    TalvoEngine::UI::PhysicsQueries::raycastAll = &UiRaycastAll;
    TalvoEngine::UI::PhysicsQueries::raycast = &UiRaycastNearest;
    TalvoEngine::UI::PhysicsQueries::rayIntersectionAll = &UiRayIntersectionAll2D;
    TalvoEngine::UI::PhysicsQueries::raycast2D = &UiRaycastNearest2D;
    // Tree winds follow the frame's time (the manager is made by the start-up registry).
    GetPlayerLoopHooks().windUpdate = &SpeedTreeWindUpdateHook;
    // Playing particle systems are prepared after Update and simulated on the job workers
    // while LateUpdate and the audio run; the end of the particle phase completes them.
    GetPlayerLoopHooks().particlesUpdate = &ParticleSystemManager::BeginUpdateAll;
    GetPlayerLoopHooks().particlesAfterAudio = &ParticleSystemManager::EndUpdateAll;
    // The terrain renderers' property names, node pool and buffer slots register with
    // the start-up registry from their own source; naming its start-up pair keeps that
    // source in the program, which nothing else reaches yet.
    static void (*volatile s_TerrainStartup)(void*) = &InitTerrainRendererStartup;
    (void)s_TerrainStartup;
    // Real-time GI solves once a frame after the particles and before skinning; the module
    // puts its step into the loop's GI hook when the start-up registry starts it.
    SetGIFrameHookInstaller([](void (*hook)()) { GetPlayerLoopHooks().giUpdate = hook; });
    // On the stepped clock a frame shows its own solve, however fast the workers are.
    SetGISolvesWithinTheirFrame(IsSteppedPlayerRun());
    // After each camera renders, the GI debug view refreshes (an idle view only compares).
    InstallGIDebugViewCameraStep(true);
    // The canvas module's six frame steps go into the loop's canvas hook points.
    UI::SetCanvasFrameHookInstaller(&InstallCanvasFrameHooks);
    // Scripts' OnGUI runs once per queued GUI event and once per display repaint.
    IMGUI::SetIMGUIFrameHookInstaller(&InstallIMGUIFrameHooks);
    // Laid-out texts are cached as meshes, collected once a frame and released with the
    // module and whenever a font texture is rebuilt.
    TextRendering::InstallTextMeshGeneratorCache();
    // Native plugins' texts reach the scripts once a frame, after LateUpdate.
    GetPlayerLoopServices().deliverNativeMessages = &DeliverScriptMessages;
    // Script classes' cached command lists go with their script caches.
    MonoScriptCache::SetCommandListsRelease(&ReleaseScriptCommandLists);

    SceneLoadingHooks loading = GetSceneLoadingHooks();
    loading.sceneActivationCompleted = &CompleteSceneActivation;
    SetSceneLoadingHooks(loading);

    SetActiveColorSpaceSource(&kColorSpaceSource);

    AsyncUploadSettingsSource upload = GetAsyncUploadSettingsSource();
    upload.getQualitySettings = &QualityLevelUploadSettings;
    SetAsyncUploadSettingsSource(upload);

    HardwareInfoReporter::SetHooks(MakeHardwareReporterHooks());

    SetWebViewPlayerRunStateFunction(&SetPlayerRunState);
    SetPreferredLanguageQuery(&QueryPreferredLanguage);
    ConnectLocalNotificationDelivery();

    // The engine's time reads the shell's clock, the one that stamps display refreshes and
    // touches: a headless run over a frame count drives it one refresh at a time, so its
    // frames come out the same on a loaded machine as on an idle one. The LOD groups step
    // their cross-fades at most once a millisecond of that clock, however fast the frames.
    SetTimeManagerClock(&uikit::CurrentTime);
    LODGroupManager::SetClock(&uikit::CurrentTime);
    InstallShellFunctions(true);
    InstallInputShellFunctions(true);
    InstallScreenServices(true);
    InstallFrameShellServices(true);
    InstallAudioServices(true);
    // The multiplayer layer learns the device's outgoing address by routing toward a
    // public address (no traffic is sent); the address is the player's setting.
    SetLocalIPProbeAddress(kDefaultLocalIPProbeAddress);
    // The outside services of the multiplayer layer (master server, relay proxy, NAT
    // facilitator, connection tester) are named by the player's settings, "host" or
    // "host:port" each. Unset, nothing is contacted and an operation needing one fails with
    // its resolve error.
    NetworkEndpoints endpoints;
    ParseNetworkEndpoint(std::getenv("TALVO_MASTER_SERVER"), endpoints.masterServerHost, endpoints.masterServerPort);
    ParseNetworkEndpoint(std::getenv("TALVO_NETWORK_PROXY"), endpoints.proxyHost, endpoints.proxyPort);
    ParseNetworkEndpoint(std::getenv("TALVO_NAT_FACILITATOR"), endpoints.facilitatorHost, endpoints.facilitatorPort);
    ParseNetworkEndpoint(std::getenv("TALVO_CONNECTION_TESTER"), endpoints.connectionTesterHost,
                         endpoints.connectionTesterPort);
    if (const char* password = std::getenv("TALVO_NETWORK_PROXY_PASSWORD"))
        endpoints.proxyPassword = password;
    SetNetworkEndpoints(endpoints);
    // Touches reach the touch table through the UIKit layer's objects. The table goes with
    // the engine's static clean-up, before the memory it lives in.
    CreateTalvoTouchTable();
    static bool s_TouchTableCleanupRegistered = false;
    if (!s_TouchTableCleanupRegistered)
    {
        s_TouchTableCleanupRegistered = true;
        InitCleanupRegistry::Add(
            nullptr, [](void*) { DestroyTouchTable(); }, 0);
    }
    GetAdvertisingIdService().SetFetcher(&GetAdvertisingIdentifier);

    // Web requests' connection classes are named by the build settings and looked up by
    // name; the platform layer adds its class method to the URL connection. Both are
    // class registrations that last for the process.
    RegisterWWWConnectionClasses();
    InstallURLConnectionExtension();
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

    UnregisterLogHandler(&AppendToPlayerErrorLog);

    // The advertising-identifier service goes with the engine's static clean-up, fetcher
    // and all.
    InstallNativeUtilities(false);
    InstallMediaShellServices(false);
    ResetPlayerShellRequests();
    if (std::string_view(ApplicationDelegateClassName) == "TalvoPlayerAppController")
        ApplicationDelegateClassName = "TalvoAppController";
    InstallGameCenter(false);
    InstallWebRequests(false);
    DestroyTalvoTouchTable();
    InstallAudioServices(false);
    InstallFrameShellServices(false);
    InstallScreenServices(false);
    InstallInputShellFunctions(false);
    InstallShellFunctions(false);
    LODGroupManager::SetClock(nullptr);
    SetTimeManagerClock(nullptr);
    RemoveRunSettings();

    uikit::GetLocalNotificationScheduler().SetDeliveryHandler(nullptr);
    SetPreferredLanguageQuery(nullptr);
    SetWebViewPlayerRunStateFunction(nullptr);

    HardwareInfoReporter::SetHooks(HardwareReporterHooks());

    AsyncUploadSettingsSource upload = GetAsyncUploadSettingsSource();
    upload.getQualitySettings = nullptr;
    SetAsyncUploadSettingsSource(upload);

    SetActiveColorSpaceSource(nullptr);
    ResetCachedActiveColorSpace();

    SceneLoadingHooks loading = GetSceneLoadingHooks();
    loading.sceneActivationCompleted = nullptr;
    SetSceneLoadingHooks(loading);

    GetPlayerLoopServices().deliverNativeMessages = nullptr;
    GetPlayerLoopHooks().particlesUpdate = nullptr;
    GetPlayerLoopHooks().particlesAfterAudio = nullptr;
    TextRendering::SetTextFrameHookInstaller(nullptr);
    SetPhysicsHookInstaller(nullptr);
    SetPhysics2DHookInstaller(nullptr);
    TalvoEngine::UI::PhysicsQueries::raycastAll = &TalvoEngine::UI::PhysicsQueries::NoHits;
    TalvoEngine::UI::PhysicsQueries::raycast = &TalvoEngine::UI::PhysicsQueries::NoHit;
    TalvoEngine::UI::PhysicsQueries::rayIntersectionAll = &TalvoEngine::UI::PhysicsQueries::NoHits2D;
    TalvoEngine::UI::PhysicsQueries::raycast2D = &TalvoEngine::UI::PhysicsQueries::NoHit2D;
    SetGIFrameHookInstaller(nullptr);
    GetPlayerLoopHooks().giUpdate = nullptr;
    SetGISolvesWithinTheirFrame(false);
    InstallGIDebugViewCameraStep(false);
    UI::SetCanvasFrameHookInstaller(nullptr);
    IMGUI::SetIMGUIFrameHookInstaller(nullptr);
    RemoveStandaloneCameraRenderCallback(&UI::CanvasHookAddCanvasesToCamera);
    TextRendering::ReleaseTextMeshGenerators();
    TextRendering::SetTextMeshGeneratorHooks(nullptr, nullptr);
    MonoScriptCache::SetCommandListsRelease(nullptr);
    InstallDirectorFrameHooks(false);
    SetAnimationEventInvoker(nullptr);
    SetHumanCurveIndexFunction(nullptr);
    RemovePlayerScriptingHooks();

    SetGpuProgramKeywordIndexFunction(nullptr);
    SetCompressedImageDecoder(nullptr);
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

uikit::Class& TalvoPlayerAppController::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("TalvoPlayerAppController", &TalvoAppController::StaticClass(),
                                                    uikit::FactoryFor<TalvoPlayerAppController>(),
                                                    [](uikit::Class::Definition&) {});
    return cls;
}

void SetPlayerPluginFiles(std::vector<std::string> files)
{
    gPluginFiles = std::move(files);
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

void SetPlayerGfxThreading(PlayerGfxThreading threading)
{
    s_PlayerGfxThreading = threading;
}

bool ArePlayerServicesInstalled()
{
    return gServicesInstalled;
}

void EnableSystemMetal()
{
    uikit::SetFrameworkAvailable(uikit::Framework::kMetal, true);
    mtl::RegisterMetalFunctions();
}
