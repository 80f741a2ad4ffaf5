// Switching render targets on real OpenGL ES (Mesa's llvmpipe, headless): four sets of
// surfaces of different sizes made current in turn through FramebufferManagerGLES
// (SetRenderTargets, then the first draw's PrepareForDraw: a map look-up of the set's
// framebuffer, the bind, viewport and scissor) against binding the same framebuffers
// with glBindFramebuffer, glViewport and glScissor directly. Our extra cost is building
// and comparing the cache key and copying the setup. Read the ratio ours/raw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Bench/BenchMain.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace
{
// Measures only the CPU cost of changing targets: neither loop draws or flushes. Bench builds the
// context, function table, manager and four colour and depth pairs once, and has the manager
// create the framebuffer for each pair before any timing starts. Both benchmarks then walk the
// same targets in the same order, the first through the manager with the prepared setups, the
// second with the framebuffer names that manager returned. Without a context both skip with the
// reason.
constexpr int kTargets = 4;
constexpr int kSwitchesPerFrame = 100;

// The device services the manager asks for; none is reached while switching.
class BenchDevice : public RecordingGfxDevice, public FramebufferDeviceGLES
{
public:
    GfxDevice& GetGfxDevice() override { return *this; }
    void BindProgram(uint32_t) override {}
    // Finds the GL name through the texture's record; a texture without a record gives 0, which is
    // no texture in GL.
    uint32_t GetTextureName(TextureID texture) override
    {
        const TextureRecordGLES* record = FindTextureRecordGLES(texture);
        return record != nullptr ? record->name : 0;
    }
    void ClearMasked(uint32_t, const ColorRGBAf&, float, int32_t) override {}
    void AddPendingMipmap(RenderSurfaceBase*) override {}
    void RemovePendingMipmap(RenderSurfaceBase*) override {}
    void GenerateMipsForPendingSurfaces() override {}
    void IssuePendingBarrier(int32_t, TextureID) override {}
    size_t GetRenderSurfaceSize(bool) const override { return sizeof(RenderSurfaceGLES); }
};

// The manager is constructed from the table and the device, so it is declared after them:
// destruction runs in reverse, and the manager goes first, the context last.
struct BenchGL
{
    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<FunctionTableGLES> table;
    std::unique_ptr<BenchDevice> device;
    std::unique_ptr<FramebufferManagerGLES> manager;
    ContextDefaultsGLES defaults;
    RenderSurfaceGLES colors[kTargets] = {};
    RenderSurfaceGLES depths[kTargets] = {};
    RenderTargetSetup setups[kTargets] = {};
    uint32_t fbos[kTargets] = {};
    bool ready = false;
};

int QuietConsole(int, const char*, va_list)
{
    return 0;
}

BenchGL& Bench()
{
    static BenchGL s_Bench = [] {
        BenchGL bench;
        bench.context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        // Everything below needs a current context; returning here leaves ready false, which the
        // benchmarks test before they touch any other member.
        if (!bench.context->IsCurrent())
            return bench;
        SetConsoleCallback(&QuietConsole);
        bench.table = std::make_unique<FunctionTableGLES>();
        bench.table->Init(2);
        SetConsoleCallback(nullptr);
        FunctionTableGLES& gl = *bench.table;
        // The default framebuffer has to be in defaults before ResetState is given them.
        bench.defaults.defaultFramebuffer = bench.context->MakeDisplayFramebuffer(gl, 64, 64);
        gl.ResetState(bench.defaults);
        // Comes before the loop below, which allocates a texture ID for each colour surface.
        TextureIdMap::Initialize();
        bench.device = std::make_unique<BenchDevice>();
        bench.manager = std::make_unique<FramebufferManagerGLES>(gl, *bench.device, nullptr);
        // No two sizes are equal, so every switch also changes the viewport and scissor; target 2,
        // for example, is 64 wide and 32 high.
        const int32_t sizes[kTargets][2] = {{64, 64}, {32, 32}, {64, 32}, {16, 16}};
        for (int i = 0; i < kTargets; ++i)
        {
            // The colour and depth surfaces of a target get the same size and sample count, and
            // have to be described before their storage is created from these fields.
            for (RenderSurfaceGLES* surface : {&bench.colors[i], &bench.depths[i]})
            {
                surface->width = sizes[i][0];
                surface->height = sizes[i][1];
                surface->depth = 1;
                surface->samples = 1;
                surface->dimension = kTexDim2D;
            }
            // Only the colour surface is marked and given a texture ID; the depth surface keeps
            // the zeros it was initialised with.
            bench.colors[i].isColor = 1;
            bench.colors[i].textureID = AllocateTextureID();
            CreateColorSurfaceStorage(*bench.device, gl, bench.colors[i], 3);
            CreateDepthSurfaceStorage(*bench.device, gl, bench.depths[i], 30);
            FramebufferManagerGLES::InitRenderTargetSetup(bench.setups[i], &bench.colors[i], &bench.depths[i]);
            // Creating the framebuffer here keeps that cost out of the timed loops, and the name
            // kept in fbos lets the raw loop bind the very same object.
            bench.fbos[i] = bench.manager->GetOrCreateFramebuffer(bench.setups[i]);
        }
        bench.ready = true;
        return bench;
    }();
    return s_Bench;
}

void BM_FramebufferManagerSwitches(benchmark::State& state)
{
    BenchGL& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError(eagl::UnavailableReason().c_str());
        return;
    }
    FramebufferManagerGLES& manager = *bench.manager;
    for (auto _ : state)
    {
        for (int i = 0; i < kSwitchesPerFrame; ++i)
        {
            // Successive targets differ, even across frames: the last switch, 99, uses target 3
            // and the next frame starts at target 0. Each target comes up 25 times a frame.
            manager.SetRenderTargets(bench.setups[i % kTargets]);
            // Called after every SetRenderTargets because the bind, viewport and scissor happen
            // here; without it the loop would leave out the work the raw side does.
            manager.PrepareForDraw();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSwitchesPerFrame);
}

void BM_RawGLSwitches(benchmark::State& state)
{
    BenchGL& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError(eagl::UnavailableReason().c_str());
        return;
    }
    FunctionTableGLES& gl = *bench.table;
    for (auto _ : state)
    {
        for (int i = 0; i < kSwitchesPerFrame; ++i)
        {
            const int target = i % kTargets;
            gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bench.fbos[target]);
            // Viewport and scissor cover the whole colour surface, whose size the depth surface
            // shares.
            gl.glViewport(0, 0, bench.colors[target].width, bench.colors[target].height);
            gl.glScissor(0, 0, bench.colors[target].width, bench.colors[target].height);
        }
    }
    // One item is one switch, as in the manager's benchmark, so the two rates can be divided
    // directly.
    state.SetItemsProcessed(state.iterations() * kSwitchesPerFrame);
}
} // namespace

BENCHMARK(BM_FramebufferManagerSwitches);
BENCHMARK(BM_RawGLSwitches);
TALVO_BENCHMARK_MAIN();
