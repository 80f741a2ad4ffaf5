// A frame's constant-buffer traffic on real OpenGL ES (Mesa's llvmpipe, headless): 200
// draws, each filling a constant buffer of 64 to 1024 bytes, binding it to a uniform slot
// and letting it go at the end of the frame. Through BufferPoolGLES, which recycles buffers
// once their frame has completed, against glGenBuffers / glBufferData / glDeleteBuffers for
// every buffer of every frame. Each frame ends with glFlush, as a presented frame would.
// Read the ratio ours/raw.
#include "Bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"

namespace
{
// Compares two ways of supplying a frame's uniform data, on one context and function table that
// PoolBench sets up once for both benchmarks. Without a context, ready stays false and each
// benchmark skips with the reason. Both loops take their sizes from ConstantBufferSize and their
// bytes from the same constants, and count one item per buffer, so their rates compare directly.
// The draw number is only an index: no draw call is issued.
constexpr int kBuffersPerFrame = 200;

// Members are destroyed in reverse order, so the function table goes while the context still
// exists.
struct PoolBenchGL
{
    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<FunctionTableGLES> table;
    ContextDefaultsGLES defaults;
    // As long as the largest size ConstantBufferSize returns, so no upload reads past its end.
    std::vector<uint8_t> constants = std::vector<uint8_t>(1024, 0x5A);
    bool ready = false;
};

int QuietPoolBenchConsole(int, const char*, va_list)
{
    return 0;
}

PoolBenchGL& PoolBench()
{
    static PoolBenchGL s_Bench = [] {
        PoolBenchGL bench;
        bench.context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        if (!bench.context->IsCurrent())
            return bench;
        SetConsoleCallback(&QuietPoolBenchConsole);
        bench.table = std::make_unique<FunctionTableGLES>();
        bench.table->Init(2);
        SetConsoleCallback(nullptr);
        bench.defaults.defaultFramebuffer = bench.context->MakeDisplayFramebuffer(*bench.table, 64, 64);
        bench.table->ResetState(bench.defaults);
        // The table lives on the heap, so this pointer stays valid when bench is returned by
        // value.
        SetCurrentFunctionTableGLES(bench.table.get());
        bench.ready = true;
        return bench;
    }();
    return s_Bench;
}

// Sizes repeat every five draws: draw 7 gives 64 << 2 = 256. A frame of 200 has 40 buffers of each
// size, 79,360 bytes in all.
int32_t ConstantBufferSize(int draw)
{
    return 64 << (draw % 5); // 64, 128, 256, 512, 1024
}

void BM_BufferPoolFrame(benchmark::State& state)
{
    PoolBenchGL& bench = PoolBench();
    if (!bench.ready)
    {
        state.SkipWithError(eagl::UnavailableReason().c_str());
        return;
    }
    FunctionTableGLES& gl = *bench.table;
    BufferPoolGLES pool;
    std::vector<DataBufferGLES*> frame;
    frame.reserve(kBuffersPerFrame);
    for (auto _ : state)
    {
        for (int draw = 0; draw < kBuffersPerFrame; ++draw)
        {
            const int32_t size = ConstantBufferSize(draw);
            DataBufferGLES* buffer = pool.AcquireBuffer(size, kDataBufferUsageConstant, false);
            buffer->Upload(0, size, bench.constants.data());
            gl.BindUniformBuffer(0, buffer->GetName());
            buffer->RecordRender();
            frame.push_back(buffer);
        }
        // Buffers go back only after the last draw, so the 200 held within a frame are all
        // different.
        for (DataBufferGLES* buffer : frame)
            pool.ReleaseBuffer(buffer);
        frame.clear();
        gl.Submit(0);
        pool.AdvanceFrame();
    }
    state.SetItemsProcessed(state.iterations() * kBuffersPerFrame);
    // Leaves slot 0 without a buffer before the pool, a local, is destroyed.
    gl.BindUniformBuffer(0, 0);
}

void BM_FreshGLBuffersFrame(benchmark::State& state)
{
    PoolBenchGL& bench = PoolBench();
    if (!bench.ready)
    {
        state.SkipWithError(eagl::UnavailableReason().c_str());
        return;
    }
    FunctionTableGLES& gl = *bench.table;
    std::vector<GLuint> frame(kBuffersPerFrame, 0);
    for (auto _ : state)
    {
        for (int draw = 0; draw < kBuffersPerFrame; ++draw)
        {
            const int32_t size = ConstantBufferSize(draw);
            gl.glGenBuffers(1, &frame[static_cast<size_t>(draw)]);
            gl.glBindBuffer(GL_UNIFORM_BUFFER, frame[static_cast<size_t>(draw)]);
            gl.glBufferData(GL_UNIFORM_BUFFER, size, bench.constants.data(), GL_DYNAMIC_DRAW);
            // glBufferData works through the generic binding made above; this call attaches the
            // buffer to indexed slot 0, the slot the pool's loop uses too.
            gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame[static_cast<size_t>(draw)]);
        }
        // The deleted names stay in the vector until glGenBuffers overwrites them in the next
        // iteration.
        gl.glDeleteBuffers(kBuffersPerFrame, frame.data());
        gl.glFlush();
    }
    state.SetItemsProcessed(state.iterations() * kBuffersPerFrame);
}
} // namespace

BENCHMARK(BM_BufferPoolFrame);
BENCHMARK(BM_FreshGLBuffersFrame);
TALVO_BENCHMARK_MAIN();
