/*
 * Lends the OpenGL ES device to the platform shell: the shell's GL textures and renderbuffers
 * become render surfaces, and its contexts are made current for the device. The table's functions
 * look up the live device and pass the work on to its framebuffer state, function table or surface
 * storage. They share a list of tracked surfaces and a list of framebuffers per colour surface, so
 * a framebuffer has to be set up before its surface becomes the back buffer. The context functions
 * work through installed callbacks and two remembered contexts. One blit program, built on demand,
 * serves the copy to the system buffers and outside callers.
 */
#include "Runtime/GfxDevice/GLES/ShellSurfacesGLES.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenCapture.h"

namespace
{
// The surfaces this table made and the shell still holds; given back at the device's end.
std::vector<RenderSurfaceBase*> gSurfaces;
// The framebuffer the shell made for each colour surface.
std::vector<std::pair<RenderSurfaceBase*, uint32_t>> gFramebuffers;
// Owned here and shared by every caller of GetBlitProgramGLES; null until the first of them asks.
BlitProgramGLES* gBlitProgram = nullptr;
void (*gDetachCameras)(RenderSurfaceBase*, RenderSurfaceBase*) = nullptr;

// Its callbacks are null until SetContextGlueShellGLES installs them, so each one is tested before
// it is called.
ContextGlueShellGLES gShell;
void* gResourceContext = nullptr;
void* gMainContext = nullptr;

// Every entry is the shell's GL work on the device: with a render thread it takes the device
// over for the call (GfxDeviceThreadOwnershipScope).
GfxDeviceGLES* Device()
{
    // The dynamic_cast gives null when the running device belongs to another back end, so callers
    // treat that case like having no device.
    return HasGfxDevice() ? dynamic_cast<GfxDeviceGLES*>(&GetRealGfxDevice()) : nullptr;
}

void Track(RenderSurfaceBase* surface)
{
    // Creating over an existing surface can hand back a pointer that is already listed. A second
    // entry would make ReleaseShellSurfacesGLES deallocate the surface twice.
    if (surface != nullptr && std::find(gSurfaces.begin(), gSurfaces.end(), surface) == gSurfaces.end())
        gSurfaces.push_back(surface);
}

void Forget(RenderSurfaceBase* surface)
{
    // Both lists are searched by address alone, without reading the surface. They have to be
    // purged before its memory goes, or a new surface at the same address would inherit the old
    // framebuffer.
    gSurfaces.erase(std::remove(gSurfaces.begin(), gSurfaces.end(), surface), gSurfaces.end());
    gFramebuffers.erase(std::remove_if(gFramebuffers.begin(), gFramebuffers.end(),
                                       [&](const auto& entry) { return entry.first == surface; }),
                        gFramebuffers.end());
}

// Answers 0, GL's name for the default framebuffer, when none was set up for this colour surface.
uint32_t FramebufferOf(RenderSurfaceBase* color)
{
    for (const auto& entry : gFramebuffers)
        if (entry.first == color)
            return entry.second;
    return 0;
}

RenderSurfaceBase Description(const ShellSurfaceSize& size)
{
    RenderSurfaceBase desc{};
    desc.width = size.width;
    desc.height = size.height;
    desc.depth = 1;
    desc.samples = size.samples;
    desc.backBuffer = 1; // the shell's: never destroyed with render textures
    return desc;
}

bool ValidSize(const ShellSurfaceSize& size)
{
    // Both sides have to lie between 1 and 16384: 16384 x 1 passes, 16385 x 1 and 0 x 600 do not.
    return size.width > 0 && size.height > 0 && size.width <= 16384 && size.height <= 16384;
}

// Wraps a GL object of the shell in a new surface, or refills the existing one. Giving both a
// texture and a renderbuffer, or neither, is refused like a bad size, and the caller then gets
// back the surface it passed in, which may be null.
RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, int32_t isColor, uint32_t texture,
                                           uint32_t renderbuffer, uint32_t glFormat, const ShellSurfaceSize& size)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    // Exactly one GL object names the storage.
    if (device == nullptr || (texture == 0) == (renderbuffer == 0) || !ValidSize(size))
        return existing;
    FunctionTableGLES& gl = device->GetFunctions();
    RenderSurfaceGLES* surface = AsGLES(existing);
    // A surface being refilled keeps its texture identifier, so whoever refers to the texture by
    // that identifier reaches the new GL texture.
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (texture != 0)
    {
        if (!id.IsValid())
            id = device->CreateTextureID();
        // The shell's texture name goes straight into the record. As it is not 0,
        // GetOrCreateTextureNameGLES will not make a texture of its own for this identifier.
        GetOrCreateTextureRecordGLES(id).name = texture;
    }
    else
        id = TextureID();
    const uint32_t formatIndex = EnumTablesGLES::GetFormatIndexFromInternalFormat(glFormat);
    surface = CreateSurfaceFromGLObjects(*device, gl, surface, isColor != 0, kTexDim2D, id, renderbuffer, formatIndex,
                                         0, Description(size));
    Track(surface);
    return surface;
}

// Makes a surface of the given size with neither texture nor renderbuffer behind it, marked with
// kSurfaceCreateNeverUsed. It is tracked and given back like the others.
RenderSurfaceBase* CreateDummyRenderSurface(RenderSurfaceBase* existing, int32_t isColor, const ShellSurfaceSize& size)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    if (device == nullptr || !ValidSize(size))
        return existing;
    RenderSurfaceBase* surface =
        CreateSurfaceFromGLObjects(*device, device->GetFunctions(), AsGLES(existing), isColor != 0, kTexDim2D,
                                   TextureID(), 0, 0, kSurfaceCreateNeverUsed, Description(size));
    Track(surface);
    return surface;
}

void DestroyRenderSurface(RenderSurfaceBase* surface)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    // The pointer is looked up before it is followed, so destroying a surface twice, or passing
    // one made elsewhere, does nothing.
    if (device == nullptr || std::find(gSurfaces.begin(), gSurfaces.end(), surface) == gSurfaces.end())
        return; // not one of ours (or already given back)
    Forget(surface);
    // The GL objects are the shell's; only the identifier's record goes.
    if (surface->textureID.IsValid())
        EraseTextureRecordGLES(surface->textureID);
    // Has to come last, because the texture identifier is still read from the surface above.
    device->DeallocRenderSurface(surface);
}

// Each colour surface has one framebuffer here, and setting it up again replaces the name. The
// pair is also registered with the active framebuffer state, which ties this render target setup
// to the shell's framebuffer.
void SetupFramebufferForSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    if (device == nullptr || color == nullptr)
        return;
    bool found = false;
    for (auto& entry : gFramebuffers)
        if (entry.first == color)
        {
            entry.second = framebuffer;
            found = true;
        }
    if (!found)
        gFramebuffers.emplace_back(color, framebuffer);
    RenderTargetSetup setup;
    FramebufferManagerGLES::InitRenderTargetSetup(setup, color, depth);
    device->GetActiveFramebufferState().RegisterFramebuffer(setup, framebuffer);
}

void SetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    if (device == nullptr || color == nullptr)
        return;
    // The framebuffer state and the device each hold the back buffer, so both are told. The
    // framebuffer is the one SetupFramebufferForSurfaces stored for this colour surface, or 0 if
    // it has not run.
    device->GetActiveFramebufferState().SetBackBuffer(AsGLES(color), AsGLES(depth), FramebufferOf(color));
    device->SetBackBufferColorDepthSurface(color, depth);
}

void DisplaySurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceThreadOwnershipScope ownership;
    SetBackBuffers(color, depth);
    if (GfxDeviceGLES* device = Device())
    {
        RenderTargetSetup setup;
        FramebufferManagerGLES::InitRenderTargetSetup(setup, color, depth);
        // The back buffers are replaced first; then the new pair becomes the current render
        // target.
        device->SetRenderTargets(setup);
    }
}

// Goes through the function table so that its record of bound framebuffers stays right. A direct
// glBindFramebuffer would let a later cached bind be skipped wrongly.
void BindFramebuffer(int32_t target, uint32_t framebuffer)
{
    GfxDeviceThreadOwnershipScope ownership;
    if (GfxDeviceGLES* device = Device())
        device->GetFunctions().BindFramebuffer(target, framebuffer);
}

bool HasGLExtension(const char* name)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    return device != nullptr && device->GetFunctions().QueryExtension(name);
}

void FinishRendering()
{
    GfxDeviceThreadOwnershipScope ownership;
    if (GfxDeviceGLES* device = Device())
        device->FinishRendering();
}

void ForgetDisplayBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    if (device == nullptr)
        return;
    // Rendering is finished before cameras and framebuffers let go of the surfaces. The surfaces
    // themselves stay tracked until DestroyRenderSurface or the release at the device's end.
    device->FinishRendering();
    if (gDetachCameras != nullptr)
        gDetachCameras(color, depth);
    // The device keeps copies of its back buffer; the framebuffers of the pair are forgotten
    // so that no later frame binds them.
    for (RenderSurfaceBase* surface : {color, depth})
        gFramebuffers.erase(std::remove_if(gFramebuffers.begin(), gFramebuffers.end(),
                                           [&](const auto& entry) { return entry.first == surface; }),
                            gFramebuffers.end());
}

// Scales the source's texture over the whole system colour buffer.
void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    if (device == nullptr || source == nullptr || color == nullptr || !source->textureID.IsValid())
        return;
    FunctionTableGLES& gl = device->GetFunctions();
    RenderTargetSetup setup;
    FramebufferManagerGLES::InitRenderTargetSetup(setup, color, depth);
    device->SetRenderTargets(setup);
    // The viewport takes the size of the destination, which is what scales the image: a 1280 x 720
    // source fills a 1920 x 1080 buffer.
    device->SetViewport(RectInt{0, 0, color->width, color->height});
    if (BlitProgramGLES* blit = GetBlitProgramGLES(*device, gl))
        blit->Blit(*device, gl, source->textureID);
}

bool IsPending()
{
    return Device() != nullptr && IsScreenshotPending();
}

void Capture()
{
    if (Device() != nullptr)
        CaptureScreenshotAtEndOfFrame();
}

const ShellSurfaceDevice kTable = []
{
    ShellSurfaceDevice d;
    d.setBackBuffers = &SetBackBuffers;
    d.createGLESRenderSurface = &CreateGLESRenderSurface;
    d.createDummyRenderSurface = &CreateDummyRenderSurface;
    d.destroyRenderSurface = &DestroyRenderSurface;
    d.forgetDisplayBuffers = &ForgetDisplayBuffers;
    d.blitToSystemBuffers = &BlitToSystemBuffers;
    d.setupFramebufferForSurfaces = &SetupFramebufferForSurfaces;
    d.displaySurfaceRecreated = &DisplaySurfaceRecreated;
    d.bindFramebuffer = &BindFramebuffer;
    d.hasGLExtension = &HasGLExtension;
    d.finishRendering = &FinishRendering;
    d.isScreenshotPending = &IsPending;
    d.captureScreenshot = &Capture;
    return d;
}();
} // namespace

const ShellSurfaceDevice& GetShellSurfaceDeviceGLES()
{
    return kTable;
}

void SetShellSurfaceCameraDetach(void (*detach)(RenderSurfaceBase* color, RenderSurfaceBase* depth))
{
    gDetachCameras = detach;
}

// The blit program goes first, while the device's GL functions can still delete it. Without a
// device, only the lists and the program object are dropped and no GL call is made.
void ReleaseShellSurfacesGLES()
{
    GfxDeviceThreadOwnershipScope ownership;
    GfxDeviceGLES* device = Device();
    if (device != nullptr)
    {
        ReleaseBlitProgramGLES(device->GetFunctions());
        // The device keeps copies of its back buffer: every surface here is ours to give back.
        for (RenderSurfaceBase* surface : gSurfaces)
        {
            if (surface->textureID.IsValid())
                EraseTextureRecordGLES(surface->textureID);
            // Forget is not used here, since it would erase from the list this loop is walking;
            // both lists are cleared afterwards.
            device->DeallocRenderSurface(surface);
        }
    }
    gSurfaces.clear();
    gFramebuffers.clear();
    delete gBlitProgram;
    gBlitProgram = nullptr;
}

// ---- Context glue ------------------------------------------------------------------------------

void SetContextGlueShellGLES(const ContextGlueShellGLES& shell)
{
    gShell = shell;
}

bool InitContextGLES()
{
    gResourceContext = gShell.selectionContext != nullptr ? gShell.selectionContext() : nullptr;
    if (gShell.initMainDisplayRendering != nullptr)
        gShell.initMainDisplayRendering();
    // Asked only after initMainDisplayRendering, because the context is null until the main
    // display's record exists.
    gMainContext = gShell.mainDisplayContext != nullptr ? gShell.mainDisplayContext() : nullptr;
    if (gMainContext != nullptr && gShell.makeCurrentContext != nullptr)
        gShell.makeCurrentContext(gMainContext);
    if (gShell.recomputeImplicitAspects != nullptr)
        gShell.recomputeImplicitAspects();
    gBlitProgram = nullptr;
    // Reports on the resource context alone. The main context may still be null here, and
    // AcquireContextGLES then asks for it again.
    return gResourceContext != nullptr;
}

void* GetResourceContextGLES()
{
    return gResourceContext;
}

bool AcquireContextGLES()
{
    // With the context known the loop body never runs. If both attempts fail, makeCurrentContext
    // is called with null.
    for (int attempt = 0; gMainContext == nullptr && attempt < 2; ++attempt)
        gMainContext = gShell.mainDisplayContext != nullptr ? gShell.mainDisplayContext() : nullptr;
    if (gShell.makeCurrentContext != nullptr)
        gShell.makeCurrentContext(gMainContext);
    return true;
}

void ReleaseContextGLES()
{
    if (gShell.makeCurrentContext != nullptr)
        gShell.makeCurrentContext(nullptr);
}

void* GetCurrentContextGLES()
{
    return gShell.currentContext != nullptr ? gShell.currentContext() : nullptr;
}

bool IsValidStateGLES()
{
    return true;
}

bool HandleInvalidStateGLES(bool& reset)
{
    reset = false;
    return true;
}

// The installed callbacks stay, so InitContextGLES can run again for a later device.
void ResetContextGlueGLES()
{
    gResourceContext = nullptr;
    gMainContext = nullptr;
}

BlitProgramGLES* GetBlitProgramGLES(BlitDeviceGLES& device, FunctionTableGLES& gl)
{
    if (gBlitProgram == nullptr)
        gBlitProgram = new BlitProgramGLES();
    // A failed Create keeps the object but answers null, so the next call tries to build it again;
    // BlitToSystemBuffers skips its copy meanwhile.
    if (!gBlitProgram->IsValid() && !gBlitProgram->Create(device, gl, 0, false))
        return nullptr;
    return gBlitProgram;
}

void ReleaseBlitProgramGLES(FunctionTableGLES& gl)
{
    if (gBlitProgram == nullptr)
        return;
    // The GL side has to be destroyed before the object that holds it is deleted. Clearing the
    // pointer makes a second release do nothing.
    gBlitProgram->Destroy(gl);
    delete gBlitProgram;
    gBlitProgram = nullptr;
}
