// One render texture a frame on the real OpenGL ES device (Mesa's llvmpipe, headless): a
// 256 x 256 target with depth made the target, cleared, left for the back buffer and given
// up. Ours lends it from the temporary pool, which reuses the texture and its framebuffer
// surfaces and ages it once a frame; the peer makes a RenderTexture, creates its surfaces
// and destroys it every frame, as code without the pool would. Read the ratio pool/direct.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <memory>

#include "Bench/BenchMain.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace
{
constexpr int32_t kSide = 256;
DisplayFramebufferGLES s_Display;

int QuietConsole(int, const char*, va_list)
{
    return 0;
}

struct BenchGL
{
    std::unique_ptr<GLESTestContext> context;
    GfxDeviceGLES* device = nullptr;
    bool ready = false;
};

BenchGL& Bench()
{
    static BenchGL s_Bench = []
    {
        BenchGL bench;
        bench.context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        if (!bench.context->IsCurrent())
            return bench;
        SetConsoleCallback(&QuietConsole);
        FunctionTableGLES loader;
        loader.Init(2);
        s_Display.framebuffer = bench.context->MakeDisplayFramebuffer(loader, 64, 64);
        s_Display.width = 64;
        s_Display.height = 64;
        PlatformGLES platform;
        platform.capsProfile = &GetIOSES3CapsProfile();
        platform.getDisplayFramebuffer = [](DisplayFramebufferGLES& out)
        {
            out = s_Display;
            return true;
        };
        SetPlatformGLES(platform);
        GfxDevicePlatform devicePlatform;
        devicePlatform.selectedRenderingAPI = [] { return 3; };
        SetGfxDevicePlatform(devicePlatform);
        TextureIdMap::Initialize();
        InitializeTextureClassesForTests();
        bench.device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        SetConsoleCallback(nullptr);
        if (bench.device == nullptr)
            return bench;
        SetGfxDevice(bench.device);
        RenderTextureHooks hooks;
        hooks.screenWidth = [] { return 64; };
        hooks.screenHeight = [] { return 64; };
        SetRenderTextureHooks(hooks);
        bench.device->BeginFrame();
        bench.ready = true;
        return bench;
    }();
    return s_Bench;
}

// What a frame does with its texture.
void UseForFrame(GfxDevice& device, RenderTexture* rt)
{
    RenderTexture::SetActive(rt);
    device.Clear(1 | 2, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    RenderTexture::SetActive(nullptr);
}

void BM_PoolTempBufferPerFrame(benchmark::State& state)
{
    BenchGL& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError(eagl::UnavailableReason().c_str());
        return;
    }
    TempRenderTexturePool pool;
    for (auto _ : state)
    {
        RenderTexture* rt = pool.GetTempBuffer(kSide, kSide, kDepthFormat24, 0, 0, 1, 1);
        UseForFrame(*bench.device, rt);
        pool.ReleaseTempBuffer(rt);
        pool.AgeTempBuffers(15);
        bench.device->FinishRendering();
    }
    pool.ReleaseAll();
}

void BM_DirectRenderTexturePerFrame(benchmark::State& state)
{
    BenchGL& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError(eagl::UnavailableReason().c_str());
        return;
    }
    for (auto _ : state)
    {
        RenderTexture* rt = CreateRenderTexture();
        rt->SetWidth(kSide);
        rt->SetHeight(kSide);
        rt->Create();
        UseForFrame(*bench.device, rt);
        DestroyObject(rt);
        bench.device->FinishRendering();
    }
}
} // namespace

BENCHMARK(BM_PoolTempBufferPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectRenderTexturePerFrame)->Unit(benchmark::kMicrosecond);

TALVO_BENCHMARK_MAIN();
