// The Metal device's side of the shell's surface entries: the shell's textures become
// render surfaces, the main display's pair becomes the back buffer each frame, the frame's
// command buffer is committed, and a display with its own target texture gets the final
// blit.
#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

namespace
{
// The surfaces this table made and the shell still holds; given back at the device's end.
std::vector<RenderSurfaceBase*> gMetalSurfaces;

// The shell can ask again for a surface it already holds, and the same pointer then comes back
// here. Keeping each pointer once matters, because the release loop at the device's end gives back
// every entry and a duplicate would be freed twice. Null is ignored.
void TrackSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr && std::find(gMetalSurfaces.begin(), gMetalSurfaces.end(), surface) == gMetalSurfaces.end())
        gMetalSurfaces.push_back(surface);
}

// Makes the field hold one reference to the new texture and drops its reference to the old one.
// Passing null just empties the field.
void SetSurfaceTexture(mtl::Texture*& field, void* value)
{
    auto* texture = static_cast<mtl::Texture*>(value);
    // The new texture is retained before the old one is released, so assigning the texture already
    // in the field is harmless. With a count of 1 it goes to 2 and back to 1, where the opposite
    // order would reach 0 first.
    if (texture != nullptr)
        texture->Retain();
    if (field != nullptr)
        field->Release();
    field = texture;
}

// Both sides must lie in 1 to 16384 inclusive: 16384 by 1 passes, while 16385 by 1 or 0 by 100 is
// refused.
bool ValidShellSize(const ShellSurfaceSize& size)
{
    return size.width > 0 && size.height > 0 && size.width <= 16384 && size.height <= 16384;
}

// Shared path of colour and depth creation; `second` is the resolve texture for colour and the
// stencil texture for depth. Every early exit returns `existing`, so on failure the caller keeps
// the surface it had, or null if it had none.
RenderSurfaceBase* MakeSurface(RenderSurfaceBase* existing, bool isColor, void* texture, void* second,
                               const ShellSurfaceSize& size)
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    if (device == nullptr || !ValidShellSize(size))
        return existing;
    const int32_t description[5] = {size.width, size.height, 1, size.samples, 1};
    auto* surface = static_cast<RenderSurfaceMetal*>(
        InitRenderSurfaceMetal(existing, isColor, kTexDim2D, existing != nullptr ? existing->textureID : TextureID(),
                               0, 0, description));
    if (surface == nullptr)
        return existing;
    // The surface takes its own references, so the shell's references to these textures stay its
    // own to release.
    SetSurfaceTexture(surface->texture, texture);
    SetSurfaceTexture(surface->secondTexture, second);
    // A colour surface's texture is reachable by identifier (the final blit's source).
    if (isColor && surface->texture != nullptr)
        surface->textureID = RegisterSurfaceTextureMetal(surface, surface->secondTexture != nullptr
                                                                      ? surface->secondTexture
                                                                      : surface->texture);
    TrackSurface(surface);
    return surface;
}

RenderSurfaceBase* CreateColor(RenderSurfaceBase* existing, void* texture, void* resolve, const ShellSurfaceSize& size)
{
    return MakeSurface(existing, true, texture, resolve, size);
}

RenderSurfaceBase* CreateDepth(RenderSurfaceBase* existing, void* depth, void* stencil, const ShellSurfaceSize& size)
{
    return MakeSurface(existing, false, depth, stencil, size);
}

// Makes a surface with no texture behind it. An existing surface is reinitialised rather than
// replaced, so what it held must be let go first.
RenderSurfaceBase* CreateDummy(RenderSurfaceBase* existing, int32_t isColor, const ShellSurfaceSize& size)
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    if (device == nullptr || !ValidShellSize(size))
        return existing;
    const int32_t description[5] = {size.width, size.height, 1, size.samples, 1};
    RenderSurfaceBase* surface = existing;
    if (surface != nullptr)
    {
        auto* metal = static_cast<RenderSurfaceMetal*>(surface);
        // Textures and identifier are dropped before the reinitialisation, which is given a blank
        // TextureID; afterwards the old identifier could no longer be read from the surface to
        // unregister it.
        SetSurfaceTexture(metal->texture, nullptr);
        SetSurfaceTexture(metal->secondTexture, nullptr);
        if (metal->textureID.IsValid())
            UnregisterMetalTexture(metal->textureID);
        surface = InitRenderSurfaceMetal(surface, isColor != 0, kTexDim2D, TextureID(), 0, kSurfaceCreateNeverUsed,
                                         description);
    }
    else
        surface = CreateNoTextureSurfaceMetal(isColor != 0, description);
    TrackSurface(surface);
    return surface;
}

// Common teardown for a single destroy and for the device's end. The surface is deallocated last
// because the identifier and both texture references are read out of it; callers handle its entry
// in the list themselves.
void GiveBack(GfxDeviceMetal& device, RenderSurfaceBase* surface)
{
    auto* metal = static_cast<RenderSurfaceMetal*>(surface);
    if (metal->textureID.IsValid())
        UnregisterMetalTexture(metal->textureID);
    SetSurfaceTexture(metal->texture, nullptr);
    SetSurfaceTexture(metal->secondTexture, nullptr);
    device.DeallocRenderSurface(surface);
}

void DestroySurface(RenderSurfaceBase* surface)
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    // The lookup compares pointer values only and doesn't read through `surface`, so null or a
    // surface given back earlier simply isn't found.
    auto found = std::find(gMetalSurfaces.begin(), gMetalSurfaces.end(), surface);
    if (device == nullptr || found == gMetalSurfaces.end())
        return; // not one of ours (or already given back)
    gMetalSurfaces.erase(found);
    // The surface may be the display's colour or its depth, so it is passed as both. The device
    // must drop the pointer before the memory goes.
    device->ForgetDisplaySurfaces(surface, surface);
    GiveBack(*device, surface);
}

void SetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDeviceMetal* device = GetMetalDeviceIfAny())
        device->BeginMetalFrame(color, depth);
}

void CommitFrame()
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    if (device == nullptr)
        return;
    // A null buffer means the frame left nothing to commit. Otherwise EndMetalFrame hands over a
    // reference, which is released here once the buffer is committed.
    if (mtl::CommandBuffer* buffer = device->EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
}

void ForgetDisplayBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDeviceMetal* device = GetMetalDeviceIfAny())
        device->ForgetDisplaySurfaces(color, depth);
}

void DisplaySurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDeviceMetal* device = GetMetalDeviceIfAny())
        device->SetMetalBackBufferSurfaces(color, depth);
}

// The source's texture drawn over the display's own surfaces.
void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    // Depth may be null, but a source and a colour target are required.
    if (device == nullptr || source == nullptr || color == nullptr)
        return;
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device->ApplyRenderTargetSetup(setup);
    FinalBlitMetal& blit = GetFinalBlitMetal();
    // The target is bound before Prepare, and a failed Prepare skips only the draw. The source is
    // read through its textureID, which for a surface with a resolve texture names the resolved
    // image.
    if (blit.Prepare(*device, color))
        blit.Blit(*device, source->textureID);
}

bool IsPendingMetal()
{
    return GetMetalDeviceIfAny() != nullptr && IsScreenshotPending();
}

void CaptureMetal()
{
    if (GetMetalDeviceIfAny() != nullptr)
        CaptureScreenshotAtEndOfFrame();
}

// Goes through the same device call as DisplaySurfaceRecreated, so choosing a screenshot source
// also changes the pair the device treats as its back buffer.
void SetScreenshotSource(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDeviceMetal* device = GetMetalDeviceIfAny())
        device->SetMetalBackBufferSurfaces(color, depth);
}

void* CurrentCommandBuffer()
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    return device != nullptr ? device->GetMetalCommandBuffer() : nullptr;
}

// Filled by a lambda during static initialisation, which lets the table be const although its
// entries are assigned one by one.
const ShellSurfaceDevice kMetalTable = []
{
    ShellSurfaceDevice d;
    d.setBackBuffers = &SetBackBuffers;
    d.commitFrame = &CommitFrame;
    d.createMetalColorSurface = &CreateColor;
    d.createMetalDepthSurface = &CreateDepth;
    d.createDummyRenderSurface = &CreateDummy;
    d.destroyRenderSurface = &DestroySurface;
    d.forgetDisplayBuffers = &ForgetDisplayBuffers;
    d.blitToSystemBuffers = &BlitToSystemBuffers;
    d.displaySurfaceRecreated = &DisplaySurfaceRecreated;
    d.isScreenshotPending = &IsPendingMetal;
    d.captureScreenshot = &CaptureMetal;
    d.setScreenshotSourceMetal = &SetScreenshotSource;
    d.currentMetalCommandBuffer = &CurrentCommandBuffer;
    return d;
}();
} // namespace

const ShellSurfaceDevice& GetShellSurfaceDeviceMetal()
{
    return kMetalTable;
}

// Needs the device to be still alive to free the surfaces; without one, the list is only emptied.
void ReleaseShellSurfacesMetal()
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    // Calls GiveBack directly, since DestroySurface erases from the list and would invalidate this
    // loop's iterator.
    if (device != nullptr)
        for (RenderSurfaceBase* surface : gMetalSurfaces)
            GiveBack(*device, surface);
    // With the list empty, a late DestroySurface from the shell finds nothing and returns.
    gMetalSurfaces.clear();
    GetFinalBlitMetal().Release();
}

// Each slot is compared with both arguments, so a surface is forgotten whichever role it is passed
// in. Slots holding other surfaces are left alone.
void GfxDeviceMetal::ForgetDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (m_DisplayColor == color || m_DisplayColor == depth)
        m_DisplayColor = nullptr;
    if (m_DisplayDepth == color || m_DisplayDepth == depth)
        m_DisplayDepth = nullptr;
}
