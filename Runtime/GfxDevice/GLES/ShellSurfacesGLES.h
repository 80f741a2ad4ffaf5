#pragma once

#include <cstdint>

#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

class BlitDeviceGLES;
class BlitProgramGLES;
class FunctionTableGLES;

// The OpenGL ES device's side of the shell's surfaces and contexts.
//
// The surface table: the shell's GL objects become the device's render surfaces (a texture
// identifier records a GL texture), framebuffers are registered for surface pairs and bound
// through the state cache, the main display's surfaces become the back buffer, and the
// system buffers get the rendering-resolution image through the blit program. Each entry
// does nothing while there is no OpenGL ES device.
const ShellSurfaceDevice& GetShellSurfaceDeviceGLES();
// What ShellForgetDisplayBuffers asks of the cameras: every camera whose target is one of
// the surfaces lets go of it (installed by the composition root; null: no cameras).
void SetShellSurfaceCameraDetach(void (*detach)(RenderSurfaceBase* color, RenderSurfaceBase* depth));
// The texture that stands for the rendered image when the system buffers get it at another
// size (the screen manager's lower-resolution blit texture): given the image's size, it
// records it as its data size and answers its texture ID, which the blit then names the
// image's GL texture by. Installed by the composition root; null: the image's own ID.
void SetShellLowerResBlitTexture(TextureID (*prepare)(int32_t width, int32_t height));
// Gives back every surface the table made that the shell has not destroyed, and the blit
// program (the device is going; its context is current).
void ReleaseShellSurfacesGLES();

// The context glue: what the device asks of the shell's contexts. Installed by the
// composition root; null entries answer null or do nothing.
struct ContextGlueShellGLES
{
    void* (*selectionContext)() = nullptr; // the context the shell chose the API with
    void (*initMainDisplayRendering)() = nullptr;
    void* (*mainDisplayContext)() = nullptr; // null until the main display's record exists
    bool (*makeCurrentContext)(void* context) = nullptr;
    void* (*currentContext)() = nullptr;
    // Not the shell's: the on-screen cameras with an implicit aspect recompute it once the
    // main display's surfaces give the screen its size.
    void (*recomputeImplicitAspects)() = nullptr;
};
void SetContextGlueShellGLES(const ContextGlueShellGLES& shell);

// The device's initialisation: adopts the resource context, lets the shell make the main
// display's record, makes its context current and lets cameras with an implicit aspect
// recompute it. Whether a resource context exists.
bool InitContextGLES();
void* GetResourceContextGLES();
// Makes the main context current, asking the shell for it at most twice while it is not
// known. Always true.
bool AcquireContextGLES();
void ReleaseContextGLES();
void* GetCurrentContextGLES();
// The context is never lost on this platform.
bool IsValidStateGLES();
bool HandleInvalidStateGLES(bool& reset);
// Forgets the contexts (the device is gone).
void ResetContextGlueGLES();

// The texture-copy program, built on first use (alpha mode 0, no sRGB conversion).
BlitProgramGLES* GetBlitProgramGLES(BlitDeviceGLES& device, FunctionTableGLES& gl);
void ReleaseBlitProgramGLES(FunctionTableGLES& gl);
