#pragma once

#include <cstdint>

struct RenderSurfaceBase;

// The rendering-surface entries the shell calls (main thread, after ShellStartEngine made
// the graphics device). Each forwards into the table the graphics device fills; without a
// table (no device) the entries do nothing and answer null or false.

// The size description of a surface: pixels and samples.
struct ShellSurfaceSize
{
    int32_t width;
    int32_t height;
    int32_t samples;
};

struct ShellSurfaceDevice
{
    void (*setBackBuffers)(RenderSurfaceBase* color, RenderSurfaceBase* depth) = nullptr;
    void (*commitFrame)() = nullptr;
    // existing may be null (a new surface); exactly one of texture and renderbuffer is not 0.
    RenderSurfaceBase* (*createGLESRenderSurface)(RenderSurfaceBase* existing, int32_t isColor, uint32_t texture,
                                                  uint32_t renderbuffer, uint32_t glFormat,
                                                  const ShellSurfaceSize& size) = nullptr;
    RenderSurfaceBase* (*createMetalColorSurface)(RenderSurfaceBase* existing, void* texture, void* resolveTexture,
                                                  const ShellSurfaceSize& size) = nullptr;
    RenderSurfaceBase* (*createMetalDepthSurface)(RenderSurfaceBase* existing, void* depthTexture,
                                                  void* stencilTexture, const ShellSurfaceSize& size) = nullptr;
    RenderSurfaceBase* (*createDummyRenderSurface)(RenderSurfaceBase* existing, int32_t isColor,
                                                   const ShellSurfaceSize& size) = nullptr;
    void (*destroyRenderSurface)(RenderSurfaceBase* surface) = nullptr;
    void (*forgetDisplayBuffers)(RenderSurfaceBase* color, RenderSurfaceBase* depth) = nullptr;
    void (*blitToSystemBuffers)(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth) = nullptr;
    void (*setupFramebufferForSurfaces)(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                        uint32_t framebuffer) = nullptr;
    void (*displaySurfaceRecreated)(RenderSurfaceBase* color, RenderSurfaceBase* depth) = nullptr;
    // target 0 draw, 1 read.
    void (*bindFramebuffer)(int32_t target, uint32_t framebuffer) = nullptr;
    bool (*hasGLExtension)(const char* name) = nullptr;
    void (*finishRendering)() = nullptr;
    bool (*isScreenshotPending)() = nullptr;
    void (*captureScreenshot)() = nullptr;
    void (*setScreenshotSourceMetal)(RenderSurfaceBase* color, RenderSurfaceBase* depth) = nullptr;
};
// The device's table (null: no device). The table must outlive its installation.
void SetShellSurfaceDevice(const ShellSurfaceDevice* device);
const ShellSurfaceDevice* GetShellSurfaceDevice();

// What these entries ask of the shell: the selected API (GLES is 2 or 3) and the start of
// the displays' frame rendering. Installed by the composition root.
struct ShellSurfaceShell
{
    int32_t (*selectedAPI)() = nullptr;
    void (*startFrameRendering)() = nullptr;
};
void SetShellSurfaceShell(const ShellSurfaceShell& shell);

// With OpenGL ES the surfaces become the device's back buffer and the shell starts its
// frame; with Metal the device takes them.
void ShellSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Metal only: commits the device's command buffer of the frame.
void ShellCommitFrame();
RenderSurfaceBase* ShellCreateGLESRenderSurface(RenderSurfaceBase* existing, int32_t isColor, uint32_t texture,
                                                uint32_t renderbuffer, uint32_t glFormat, const ShellSurfaceSize& size);
RenderSurfaceBase* ShellCreateMetalColorSurface(RenderSurfaceBase* existing, void* texture, void* resolveTexture,
                                                const ShellSurfaceSize& size);
RenderSurfaceBase* ShellCreateMetalDepthSurface(RenderSurfaceBase* existing, void* depthTexture, void* stencilTexture,
                                                const ShellSurfaceSize& size);
RenderSurfaceBase* ShellCreateDummyRenderSurface(RenderSurfaceBase* existing, int32_t isColor,
                                                 const ShellSurfaceSize& size);
void ShellDestroyRenderSurface(RenderSurfaceBase* surface);
void ShellForgetDisplayBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void ShellBlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth);
void ShellSetupFramebufferForSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
void ShellDisplaySurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void ShellBindFramebuffer(int32_t target, uint32_t framebuffer);
bool ShellHasGLExtension(const char* name);
void ShellFinishRendering();
bool ShellIsScreenshotPending();
void ShellCaptureScreenshot();
void ShellSetScreenshotSourceMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth);
