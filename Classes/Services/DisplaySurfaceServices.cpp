#include "Classes/Services/DisplaySurfaceServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/IOSVersionFlags.h"
#include "Classes/MainDisplayGLES.h"
#include "Classes/PlayerServices.h"
#include "Classes/Services/ServiceSupport.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/Talvo/MetalHelper.h"
#include "Classes/TalvoAppController.h"
#include "Platform/EAGL/EAGL.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/FoundationObjects.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"
#include "Runtime/GfxDevice/GLES/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/LowerResBlitTexture.h"

namespace
{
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
} // namespace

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

namespace
{
// The Metal device over the shell's Metal objects; its surface table replaces the OpenGL ES
// one when it is made, and the OpenGL ES one comes back when it goes.
GfxDevice* CreatePlayerMetalDevice()
{
    GfxDevice* device = CreateGfxDeviceMetal();
    if (device != nullptr)
        SetShellSurfaceDevice(&GetShellSurfaceDeviceMetal());
    return device;
}
} // namespace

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

void EnableSystemMetal()
{
    uikit::SetFrameworkAvailable(uikit::Framework::kMetal, true);
    mtl::RegisterMetalFunctions();
}
