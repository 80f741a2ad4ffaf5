/*
 * Passes the shell's surface calls on to a function table supplied by the graphics device. Most
 * entries only look up the current table, check that it has the wanted function and call it,
 * answering a fixed fallback otherwise. ShellSetBackBuffers and ShellCommitFrame also ask the
 * shell which graphics API is selected, since their work differs between OpenGL ES and the rest.
 * The device table is held by pointer, while the shell's two functions are copied.
 */
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

#include <atomic>

namespace
{
std::atomic<const ShellSurfaceDevice*> gDevice{nullptr};
ShellSurfaceShell gShell;

// The acquire load pairs with the release store in SetShellSurfaceDevice, so a thread that sees
// the pointer also sees the table entries written before it was installed.
const ShellSurfaceDevice* Device()
{
    return gDevice.load(std::memory_order_acquire);
}

bool SelectedGLES()
{
    // Without an installed query the value is 0, which counts as not OpenGL ES, so frames are then
    // committed through the device.
    const int32_t api = gShell.selectedAPI != nullptr ? gShell.selectedAPI() : 0;
    return api == 2 || api == 3;
}
} // namespace

void SetShellSurfaceDevice(const ShellSurfaceDevice* device)
{
    // Storing null returns the entries to their fallbacks.
    gDevice.store(device, std::memory_order_release);
}

const ShellSurfaceDevice* GetShellSurfaceDevice()
{
    return Device();
}

void SetShellSurfaceShell(const ShellSurfaceShell& shell)
{
    // The struct is copied, so the caller's object may be a temporary. A new installation replaces
    // both functions, including with null.
    gShell = shell;
}

// Calls the device's entry when there is a device that has it; otherwise answers fallback.
#define TALVO_FORWARD(member, fallback, ...)                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        const ShellSurfaceDevice* device = Device();                                                                   \
        if (device == nullptr || device->member == nullptr)                                                            \
            return fallback;                                                                                           \
        return device->member(__VA_ARGS__);                                                                            \
    } while (0)

void ShellSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Written out instead of using TALVO_FORWARD, because the macro returns from the function and
    // the frame start below would not be reached.
    const ShellSurfaceDevice* device = Device();
    if (device == nullptr)
        return;
    if (device->setBackBuffers != nullptr)
        device->setBackBuffers(color, depth);
    // The frame starts after the device has its back buffers. It also starts when the table lacks
    // setBackBuffers, but not when there is no device at all.
    if (SelectedGLES() && gShell.startFrameRendering != nullptr)
        gShell.startFrameRendering();
}

void ShellCommitFrame()
{
    // With API 2 or 3 nothing is forwarded, even if the table has a commitFrame entry.
    if (SelectedGLES())
        return;
    // The empty fallback turns the macro's early exit into a plain return for void entries. The
    // macro reads the device once into a local, so the check and the call use the same table even
    // if another is installed in between.
    TALVO_FORWARD(commitFrame, , );
}

RenderSurfaceBase* ShellCreateGLESRenderSurface(RenderSurfaceBase* existing, int32_t isColor, uint32_t texture,
                                                uint32_t renderbuffer, uint32_t glFormat, const ShellSurfaceSize& size)
{
    // A null answer can mean that there is no device or no such entry, so callers have to expect
    // it even for valid arguments. The other create entries behave the same way.
    TALVO_FORWARD(createGLESRenderSurface, nullptr, existing, isColor, texture, renderbuffer, glFormat, size);
}

RenderSurfaceBase* ShellCreateMetalColorSurface(RenderSurfaceBase* existing, void* texture, void* resolveTexture,
                                                const ShellSurfaceSize& size)
{
    TALVO_FORWARD(createMetalColorSurface, nullptr, existing, texture, resolveTexture, size);
}

RenderSurfaceBase* ShellCreateMetalDepthSurface(RenderSurfaceBase* existing, void* depthTexture, void* stencilTexture,
                                                const ShellSurfaceSize& size)
{
    TALVO_FORWARD(createMetalDepthSurface, nullptr, existing, depthTexture, stencilTexture, size);
}

RenderSurfaceBase* ShellCreateDummyRenderSurface(RenderSurfaceBase* existing, int32_t isColor,
                                                 const ShellSurfaceSize& size)
{
    TALVO_FORWARD(createDummyRenderSurface, nullptr, existing, isColor, size);
}

void ShellDestroyRenderSurface(RenderSurfaceBase* surface)
{
    // Null is dropped here, so the device's function is never called with a null surface.
    if (surface == nullptr)
        return;
    TALVO_FORWARD(destroyRenderSurface, , surface);
}

void ShellForgetDisplayBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    TALVO_FORWARD(forgetDisplayBuffers, , color, depth);
}

void ShellBlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    TALVO_FORWARD(blitToSystemBuffers, , source, color, depth);
}

void ShellSetupFramebufferForSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    TALVO_FORWARD(setupFramebufferForSurfaces, , color, depth, framebuffer);
}

void ShellDisplaySurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    TALVO_FORWARD(displaySurfaceRecreated, , color, depth);
}

void ShellBindFramebuffer(int32_t target, uint32_t framebuffer)
{
    TALVO_FORWARD(bindFramebuffer, , target, framebuffer);
}

bool ShellHasGLExtension(const char* name)
{
    // A null name counts as an absent extension and does not reach the device.
    if (name == nullptr)
        return false;
    TALVO_FORWARD(hasGLExtension, false, name);
}

void ShellFinishRendering()
{
    TALVO_FORWARD(finishRendering, , );
}

bool ShellIsScreenshotPending()
{
    // Without a device no screenshot counts as pending.
    TALVO_FORWARD(isScreenshotPending, false, );
}

void ShellCaptureScreenshot()
{
    TALVO_FORWARD(captureScreenshot, , );
}

void ShellSetScreenshotSourceMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    TALVO_FORWARD(setScreenshotSourceMetal, , color, depth);
}

void* ShellCurrentMetalCommandBuffer()
{
    // Null when no device is installed or its table leaves this entry out.
    TALVO_FORWARD(currentMetalCommandBuffer, nullptr, );
}
