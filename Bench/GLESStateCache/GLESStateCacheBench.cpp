// A frame's worth of render-state requests on real OpenGL ES (Mesa's llvmpipe, headless):
// through the GL state cache, which drops the redundant ones, against issuing every one of
// them to GL. The requests are those of 300 draws of a few materials: mostly the same
// enables, program, textures and buffers again. Read the ratio ours/raw.
#include "Bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

namespace
{
// Sets up one shared headless context, then times two loops that ask for the same state 300 times
// per iteration, once through the table's wrapper methods and once through its raw gl entries.
// Bench() builds the context, function table, programs, textures and buffers on its first call,
// outside the timed loops, and both benchmarks read that one static object. Neither loop issues a
// draw, so the times cover state setting alone. If no context becomes current, both benchmarks
// report an error and skip.
constexpr int kDrawsPerFrame = 300;
constexpr int kMaterials = 3;

struct BenchGL
{
    // Declared before table, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<FunctionTableGLES> table;
    ContextDefaultsGLES defaults;
    GLuint programs[kMaterials] = {};
    GLuint textures[kMaterials * 2] = {};
    GLuint buffers[2] = {};
    bool ready = false;
};

int QuietConsole(int, const char*, va_list)
{
    return 0;
}

GLuint MakeBenchProgram(FunctionTableGLES& gl)
{
    const char* vertex = "attribute vec4 p;\nvoid main() { gl_Position = p; }\n";
    const char* fragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const GLuint program = gl.glCreateProgram();
    for (const auto& [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}})
    {
        const GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &source, nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(program, shader);
        // An attached shader is only flagged for deletion here; GL frees it once the program no
        // longer holds it.
        gl.glDeleteShader(shader);
    }
    gl.glLinkProgram(program);
    return program;
}

BenchGL& Bench()
{
    static BenchGL s_Bench = [] {
        BenchGL bench;
        bench.context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        // This exit leaves ready false and table null, so callers must test ready before they
        // dereference table.
        if (!bench.context->IsCurrent())
            return bench;
        SetConsoleCallback(&QuietConsole);
        bench.table = std::make_unique<FunctionTableGLES>();
        bench.table->Init(2);
        SetConsoleCallback(nullptr);
        FunctionTableGLES& gl = *bench.table;
        // The framebuffer has to exist before ResetState, which is handed the defaults that name
        // it.
        bench.defaults.defaultFramebuffer = bench.context->MakeDisplayFramebuffer(gl, 64, 64);
        gl.ResetState(bench.defaults);
        for (GLuint& program : bench.programs)
            program = MakeBenchProgram(gl);
        gl.glGenTextures(kMaterials * 2, bench.textures);
        gl.glGenBuffers(2, bench.buffers);
        bench.ready = true;
        return bench;
    }();
    return s_Bench;
}

// Draw i uses material (i / 100): long runs of equal state, as sorted rendering gives.
void BM_StateCacheFrame(benchmark::State& state)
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
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            // Multiplying first matters in integer arithmetic: draw 99 gives 297 / 300 = 0, draw
            // 100 gives 1 and draw 299 gives 2, whereas kMaterials / kDrawsPerFrame alone would be
            // 0.
            const int material = draw * kMaterials / kDrawsPerFrame;
            gl.Enable(kGLCapDepthTest);
            gl.Disable(kGLCapBlend);
            gl.SetCullMode(2);
            gl.UseProgram(bench.programs[material], false);
            gl.BindTexture(0, bench.textures[material * 2], kTexDim2D);
            gl.BindTexture(1, bench.textures[material * 2 + 1], kTexDim2D);
            gl.BindElementArrayBuffer(bench.buffers[0]);
            gl.EnableVertexAttrib(0, bench.buffers[1], 0, 3, kGLVertexFloat, 12, 0);
            gl.BindFramebuffer(0, bench.defaults.defaultFramebuffer);
        }
    }
    // Items are draws, not calls, in both benchmarks, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}

// Spends 14 GL calls on the nine requests of BM_StateCacheFrame: culling, each texture and the
// vertex attribute need more than one call. A request added to one loop needs its counterpart in
// the other.
void BM_RawGLFrame(benchmark::State& state)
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
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            const int material = draw * kMaterials / kDrawsPerFrame;
            gl.glEnable(GL_DEPTH_TEST);
            gl.glDisable(GL_BLEND);
            gl.glCullFace(GL_BACK);
            gl.glEnable(GL_CULL_FACE);
            gl.glUseProgram(bench.programs[material]);
            gl.glActiveTexture(GL_TEXTURE0);
            gl.glBindTexture(GL_TEXTURE_2D, bench.textures[material * 2]);
            gl.glActiveTexture(GL_TEXTURE1);
            gl.glBindTexture(GL_TEXTURE_2D, bench.textures[material * 2 + 1]);
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bench.buffers[0]);
            gl.glEnableVertexAttribArray(0);
            // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at that
            // moment, so this bind must come first; the nullptr is then offset 0 in it.
            gl.glBindBuffer(GL_ARRAY_BUFFER, bench.buffers[1]);
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bench.defaults.defaultFramebuffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
} // namespace

BENCHMARK(BM_StateCacheFrame);
BENCHMARK(BM_RawGLFrame);
TALVO_BENCHMARK_MAIN();
