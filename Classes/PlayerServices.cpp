#include "Classes/PlayerServices.h"

#include <string>

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// The shell that chooses between Metal and OpenGL ES is not built; on Linux the player
// renders with OpenGL ES 3.
int32_t SelectedRenderingAPI()
{
    return kShellRenderingAPIOpenGLES3;
}

// The graphics device -------------------------------------------------------------------------

void InstallDeviceFrameServices()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    services.deviceIsValid = [] { return GetGfxDevice().IsValidState(); };
    services.deviceHandleInvalidState = [] { return GetGfxDevice().HandleInvalidState(); };
    services.deviceIsInsideFrame = [] { return GetGfxDevice().IsInsideFrame(); };
    services.deviceBeginFrame = [] { GetGfxDevice().BeginFrame(); };
    services.deviceEndFrame = [] { GetGfxDevice().EndFrame(); };
    services.devicePresent = [] { GetGfxDevice().Present(); };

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
    SetPluginRenderDeviceHooks(PluginRenderDeviceHooks());
}

// Creates the device at graphics start-up. The frame entries of the player loop belong to
// the device and are installed with it: without a device the loop renders nothing. A
// renderer without a back end in this build is not a failure; the player runs without
// graphics as it always has.
bool CreateGraphicsDevice()
{
    if (InitializeGfxDevice(0) != nullptr)
    {
        InstallDeviceFrameServices();
        return true;
    }
    return !HasGfxDeviceBackEnd(GetRequestedGfxRenderer());
}

const char* GpuNotSupportedReason()
{
    static std::string s_Reason;
    s_Reason = GetGPURequirementMessage(GetGraphicsCaps());
    return s_Reason.c_str();
}

void InstallGraphicsServices()
{
    GfxDevicePlatform platform;
    platform.selectedRenderingAPI = &SelectedRenderingAPI;
    platform.physicalMemoryMB = &GetPhysicalMemoryMB;
    platform.runPluginRenderEvent = &RunPluginRenderEvent;
    SetGfxDevicePlatform(platform);

    EngineStartupHooks hooks = GetEngineStartupHooks();
    hooks.createGraphicsDevice = &CreateGraphicsDevice;
    hooks.graphicsDeviceExists = &HasGfxDevice;
    hooks.finishRendering = [] { GetGfxDevice().FinishRendering(); };
    hooks.beginFrameStats = []
    {
        if (HasGfxDevice())
            GetGfxDevice().BeginFrameStats();
    };
    hooks.gpuNotSupportedReason = &GpuNotSupportedReason;
    SetEngineStartupHooks(hooks);
}

void RemoveGraphicsServices()
{
    RemoveDeviceFrameServices();
    EngineStartupHooks hooks = GetEngineStartupHooks();
    hooks.createGraphicsDevice = nullptr;
    hooks.graphicsDeviceExists = nullptr;
    hooks.finishRendering = nullptr;
    hooks.beginFrameStats = nullptr;
    hooks.gpuNotSupportedReason = nullptr;
    SetEngineStartupHooks(hooks);
    ShutdownGfxDevice();
    SetGfxDevicePlatform(GfxDevicePlatform());
}
} // namespace

void InstallPlayerServices()
{
    InstallGraphicsServices();
    // CPU reads of block-compressed images decode through the software decoders.
    SetCompressedImageDecoder(&DecompressNativeTextureFormat);
}

void RemovePlayerServices()
{
    SetCompressedImageDecoder(nullptr);
    RemoveGraphicsServices();
}
