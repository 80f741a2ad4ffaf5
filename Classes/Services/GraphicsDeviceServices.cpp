#include "Classes/Services/GraphicsDeviceServices.h"

#include <cstdint>
#include <string>

#include "Classes/PlayerServices.h"
#include "Classes/Services/DisplaySurfaceServices.h"
#include "Classes/Services/ShaderServices.h"
#include "Classes/Talvo/MetalHelper.h"
#include "Classes/TalvoAppController.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"
#include "Runtime/GfxDevice/GLES/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Shaders/Parser/ShaderConstruction.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"
#include "Runtime/Shaders/ShaderTimeValues.h"

namespace
{
// The application controller's choice. An engine started without the controller (the
// in-process player tests) renders with OpenGL ES 3.
int32_t SelectedRenderingAPI()
{
    if (TalvoAppController::Current() != nullptr)
        return TalvoSelectedRenderingAPI();
    return kShellRenderingAPIOpenGLES3;
}

PlayerGfxThreading s_PlayerGfxThreading = kPlayerGfxDirect;

// Native plug-ins render through the device the player made.
void InstallPluginRenderDevice()
{
    PluginRenderDeviceHooks plugins;
    plugins.deviceExists = &HasGfxDevice;
    plugins.beginPluginRendering = [] { GetGfxDevice().BeginPluginRendering(); };
    plugins.endPluginRendering = [] { GetGfxDevice().EndPluginRendering(); };
    SetPluginRenderDeviceHooks(plugins);
}

// The device went: its statistics stop and plug-ins have nothing to render with.
void RemovePluginRenderDevice()
{
    EndFrameStatistics();
    SetPluginRenderDeviceHooks(PluginRenderDeviceHooks());
}

// Creates the device at graphics start-up; without a device the loop renders nothing. A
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
        InstallPluginRenderDevice();
        // The built-in textures need the device and its caps.
        CreateBuiltinTextures();
        return true;
    }
    return !HasGfxDeviceBackEnd(GetRequestedGfxRenderer());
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
} // namespace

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
        RemovePluginRenderDevice();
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
    hooks.gpuNotSupportedReason = &GpuNotSupportedReason;
    hooks.notifyGraphicsInitialized = []
    {
        NotifyShellGraphicsReady();
        // Generation requests are dropped until the device can take their results.
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->EnableGeneration();
    };
    SetEngineStartupHooks(hooks);
    // Shader texts from the player data are parsed and built into run-time shaders, which
    // serve the rest of the language (installed beside this below).
    ShaderLanguageServices language = GetShaderLanguageServices();
    language.parseShader = &ParseShaderForAsset;
    SetShaderLanguageServices(language);

    InstallShaderLanguageServices();
    // The device's dynamic batcher copies mesh vertices through the mesh code's kernels.
    InstallDynamicBatchVertexCopy();
}

void RemoveGraphicsServices()
{
    RemoveShaderLanguageServices();
    RemovePluginRenderDevice();
    // Normally the world's destruction has taken them; any left go before the device.
    DestroyBuiltinTextures();
    EngineStartupHooks hooks = GetEngineStartupHooks();
    hooks.createGraphicsDevice = nullptr;
    hooks.destroyGraphicsDevice = nullptr;
    hooks.gpuNotSupportedReason = nullptr;
    hooks.notifyGraphicsInitialized = nullptr;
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
    RemoveDynamicBatchVertexCopy();
}

void SetPlayerGfxThreading(PlayerGfxThreading threading)
{
    s_PlayerGfxThreading = threading;
}
