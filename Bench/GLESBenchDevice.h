#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

#include "Platform/EAGL/EAGL.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureIdMap.h"

// The OpenGL ES device a benchmark measures: Mesa's llvmpipe through EGL (surfaceless), a
// one-pixel display framebuffer, and the device created as the player creates it for the
// shell's rendering API (3: ES 3.0, device level 2; 4: ES 3.1, level 3). The device lives as
// long as the process, as the player's does. Null without an OpenGL ES context.
struct GLESBenchDevice
{
    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<FunctionTableGLES> loader;
    GfxDeviceGLES* device = nullptr;
};

namespace gles_bench
{
inline DisplayFramebufferGLES& Display()
{
    static DisplayFramebufferGLES s_Display;
    return s_Display;
}
inline bool DisplayFramebuffer(DisplayFramebufferGLES& out)
{
    out = Display();
    return out.framebuffer != 0;
}
inline int QuietConsole(int, const char*, va_list)
{
    return 0;
}
// The bench's context, so that a render thread can take the device (threaded client) and
// give it back.
inline GLESTestContext*& Context()
{
    static GLESTestContext* s_Context = nullptr;
    return s_Context;
}
inline bool MakeContextCurrent()
{
    return eagl::Context::SetCurrentContext(Context()->Get());
}
inline void ClearContext()
{
    eagl::Context::SetCurrentContext(nullptr);
}
} // namespace gles_bench

inline GfxDeviceGLES* CreateGLESBenchDevice(GLESBenchDevice& bench, int32_t (*renderingAPI)())
{
    bench.context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
    if (!bench.context->IsCurrent())
        return nullptr;
    gles_bench::Context() = bench.context.get();
    SetConsoleCallback(&gles_bench::QuietConsole);
    bench.loader = std::make_unique<FunctionTableGLES>();
    bench.loader->Load(2);
    DisplayFramebufferGLES& display = gles_bench::Display();
    display.framebuffer = bench.context->MakeDisplayFramebuffer(*bench.loader, 1, 1);
    display.colorInternalFormat = GL_RGBA8;
    display.width = display.height = 1;
    PlatformGLES platform;
    platform.getDisplayFramebuffer = &gles_bench::DisplayFramebuffer;
    platform.makeContextCurrent = &gles_bench::MakeContextCurrent;
    platform.clearCurrentContext = &gles_bench::ClearContext;
    SetPlatformGLES(platform);
    GfxDevicePlatform devicePlatform;
    devicePlatform.selectedRenderingAPI = renderingAPI;
    SetGfxDevicePlatform(devicePlatform);
    TextureIdMap::Initialize();
    bench.device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    SetConsoleCallback(nullptr);
    return bench.device;
}
