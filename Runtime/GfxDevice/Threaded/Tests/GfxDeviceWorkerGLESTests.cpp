// The OpenGL ES device on the render thread over a real context (Mesa, llvmpipe): its EGL
// context is current on the thread that owns the device and on no other.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <vector>

#include "Platform/EAGL/EAGL.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/TestSupport/RecordingGL.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace
{
GLESTestContext* g_OwnedContext = nullptr;
DisplayFramebufferGLES g_OwnedDisplay;
pthread_t g_TestThread;
// What the render thread sees: its current context in a plug-in callback, and right after
// it let the device go.
std::atomic<void*> g_RenderThreadCurrent{nullptr};
std::atomic<void*> g_RenderThreadAfterRelease{reinterpret_cast<void*>(1)};

bool OwnedDisplay(DisplayFramebufferGLES& out)
{
    out = g_OwnedDisplay;
    return g_OwnedDisplay.framebuffer != 0;
}

// The platform's glue as the shell gives it: the device's context made current on the
// calling thread, or let go.
bool MakeOwnedContextCurrent()
{
    return eagl::Context::SetCurrentContext(g_OwnedContext->Get());
}

void ClearOwnedContext()
{
    eagl::Context::SetCurrentContext(nullptr);
    if (pthread_equal(pthread_self(), g_TestThread) == 0)
        g_RenderThreadAfterRelease = eglGetCurrentContext();
}

void NoteRenderThreadContext(int32_t)
{
    g_RenderThreadCurrent = eglGetCurrentContext();
}
} // namespace

TEST(GfxDeviceWorker, TheEGLContextFollowsTheDeviceBetweenTheThreads)
{
    if (!ClaimProcessForGLSetup("threaded-llvmpipe"))
        GTEST_SKIP() << "runs in a process of its own";
    g_TestThread = pthread_self();
    ResetGraphicsCaps();
    GLESTestContext context(eagl::kRenderingAPIOpenGLES3);
    ASSERT_TRUE(context.IsCurrent()) << eagl::UnavailableReason();
    g_OwnedContext = &context;
    g_OwnedDisplay = context.MakeDisplay(4, 4);
    PlatformGLES platform;
    platform.getDisplayFramebuffer = &OwnedDisplay;
    platform.makeContextCurrent = &MakeOwnedContextCurrent;
    platform.clearCurrentContext = &ClearOwnedContext;
    SetPlatformGLES(platform);
    GfxDevicePlatform devicePlatform;
    devicePlatform.selectedRenderingAPI = [] { return 3; };
    SetGfxDevicePlatform(devicePlatform);
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = nullptr;
    // The driver's description goes to the console; these tests keep it quiet.
    SetConsoleCallback([](int, const char*, va_list) { return 0; });
    device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    SetConsoleCallback(nullptr);
    ASSERT_NE(nullptr, device);
    void* const native = context.Get()->NativeContext();
    {
        GfxDeviceClient client(kGfxCreateThreaded);
        GfxDeviceWorker* worker =
            TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &client.GetMainCommandBuffer());
        // The worker destroys the device at its end, as the registered real device.
        worker->StartWithDevice(device, true, true);
        client.AttachWorker(worker);
        client.AttachRealDevice(device);

        // The render thread owns the device: the context is current there, not here, and
        // the device draws and reads back on that thread.
        client.BeginFrame();
        client.SetViewport(RectInt{0, 0, 4, 4});
        client.Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        std::vector<uint8_t> pixel(4, 0);
        EXPECT_TRUE(client.CaptureScreenshot(1, 1, 1, 1, pixel.data()));
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel);
        client.RunPluginRenderCallback(&NoteRenderThreadContext, 0);
        client.FinishRendering();
        EXPECT_EQ(native, g_RenderThreadCurrent.load());
        EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());

        // Taken by this thread for a call: the render thread let the context go first.
        client.AcquireDeviceThreadOwnership();
        EXPECT_EQ(native, eglGetCurrentContext());
        EXPECT_EQ(EGL_NO_CONTEXT, g_RenderThreadAfterRelease.load());
        client.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        pixel.assign(4, 0);
        EXPECT_TRUE(client.CaptureScreenshot(2, 2, 1, 1, pixel.data()));
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), pixel) << "drawn on this thread";
        client.ReleaseDeviceThreadOwnership();

        // Given back: current on the render thread again, not here.
        EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
        g_RenderThreadCurrent = nullptr;
        client.RunPluginRenderCallback(&NoteRenderThreadContext, 0);
        client.EndFrame();
        client.FinishRendering();
        EXPECT_EQ(native, g_RenderThreadCurrent.load());
    }
    // The device ended on this thread, which holds the context again.
    EXPECT_EQ(native, eglGetCurrentContext());
    g_OwnedContext = nullptr;
    TextureIdMap::Uninitialize();
    SetPlatformGLES(PlatformGLES());
    SetGfxDevicePlatform(GfxDevicePlatform());
    SetRealGfxDevice(nullptr);
    ResetGraphicsCaps();
}
