// A frame of small draws on real OpenGL ES (Mesa's llvmpipe, headless) with a one-pixel
// viewport, so that the CPU side of submission dominates: 300 one-triangle draws over
// three programs, three vertex buffers and two blend states, in runs of ten as sorted
// rendering gives. Ours goes through GfxDeviceGLES (created as the player creates it, at
// level 2); the peer issues the same draws with raw GL calls, changing program and blend
// only when they change, as a careful hand-written renderer would. Read the ratio ours/raw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "Bench/BenchMain.h"
#include "Bench/GLESBenchDevice.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
// Sends the same sequence of draws down two paths that share one context, one set of programs and
// one display framebuffer. Bench creates all of that on first use, and both benchmarks skip if it
// could not. MaterialOf and BlendOf turn a draw number into its state, which keeps the two
// sequences identical. Each frame ends in glFinish on both sides, so a time includes the rendering
// itself and no work runs over into the next iteration.
constexpr int kDrawsPerFrame = 300;
constexpr int kMaterials = 3;
// 300 draws make 30 runs, and neighbouring runs use different materials, so a frame has 30 program
// changes.
constexpr int kRun = 10;

const char* const kVertex = "#version 300 es\n"
                            "layout(location = 0) in vec3 a_position;\n"
                            "void main() { gl_Position = vec4(a_position, 1.0); }\n";
const char* const kFragment = "#version 300 es\n"
                              "precision mediump float;\n"
                              "out vec4 o_color;\n"
                              "void main() { o_color = vec4(1.0, 0.5, 0.25, 1.0); }\n";
// Three vertices of three floats, 36 bytes in all, which is where the stride of 12 in both loops
// comes from.
const float kTriangle[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};

// The programs serve both sides, while the vertex data exists twice: buffers belongs to the device
// and rawBuffers to plain GL, with the same bytes in each.
struct BenchDevice : GLESBenchDevice
{
    uint32_t programs[kMaterials] = {};
    VertexBuffer* buffers[kMaterials] = {};
    GLuint rawBuffers[kMaterials] = {};
    const DeviceBlendState* blends[2] = {};
    VertexDeclaration* declaration = nullptr;
    bool ready = false;
};

BenchDevice& Bench()
{
    static BenchDevice s_Bench = [] {
        BenchDevice bench;
        if (CreateGLESBenchDevice(bench, [] { return 3; }) == nullptr)
            return bench;
        GfxDeviceGLES& device = *bench.device;
        FunctionTableGLES& gl = device.GetFunctions();
        // The three programs have the same source but are separate objects, so going from one
        // material to the next is a real program switch.
        for (uint32_t& program : bench.programs)
        {
            uint32_t vs = gl.CreateShader(0, kVertex);
            uint32_t fs = gl.CreateShader(4, kFragment);
            program = gl.CreateProgram(vs, 0, 0, 0, fs);
            gl.LinkProgram(program);
            // A linked program keeps its executable, so the shader objects are no longer needed.
            gl.DeleteShader(vs);
            gl.DeleteShader(fs);
        }
        for (int m = 0; m < kMaterials; ++m)
        {
            bench.buffers[m] = device.CreateVertexBuffer();
            device.UpdateBuffer(bench.buffers[m], 0, 0, sizeof(kTriangle), kTriangle, 0);
            gl.glGenBuffers(1, &bench.rawBuffers[m]);
            gl.glBindBuffer(GL_ARRAY_BUFFER, bench.rawBuffers[m]);
            gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
        }
        GfxBlendState opaque, alpha;
        opaque.srcBlend = opaque.srcBlendAlpha = 1;
        opaque.dstBlend = opaque.dstBlendAlpha = 0;
        alpha.srcBlend = alpha.srcBlendAlpha = 5;
        alpha.dstBlend = alpha.dstBlendAlpha = 10;
        // The order matters: BlendOf returns 0 or 1 as the index here, and BM_RawGLDraws takes 0
        // as blending switched off.
        bench.blends[0] = device.CreateBlendState(opaque);
        bench.blends[1] = device.CreateBlendState(alpha);
        // The other channels stay zeroed; only channel 0 is described, as three floats, matching
        // the single vec3 input of the vertex shader.
        ChannelInfo channels[kShaderChannelCount] = {};
        channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        bench.declaration = device.GetVertexDeclaration(channels);
        bench.ready = true;
        return bench;
    }();
    return s_Bench;
}

// Draws 0 to 9 give 0, 10 to 19 give 1, 20 to 29 give 2, and draw 30 starts again at 0. Draw 47
// gives 47 / 10 = 4, then 4 % 3 = 1.
int MaterialOf(int draw)
{
    return (draw / kRun) % kMaterials;
}
// The state flips after each full round of materials, every 30 draws, so a frame has ten blend
// groups. Draw 47 gives 47 / 30 = 1, the second state.
int BlendOf(int draw)
{
    return (draw / (kRun * kMaterials)) % 2;
}

void BM_DeviceDraws(benchmark::State& state)
{
    BenchDevice& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxDeviceGLES& device = *bench.device;
    VertexChannelBindings bindings;
    bindings.Bind(0, kVertexCompVertex);
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    for (auto _ : state)
    {
        device.BeginFrame();
        device.SetViewport(RectInt{0, 0, 1, 1});
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            // Blend state and program are handed over for every draw, even when nothing changed;
            // the raw loop compares first and skips the call.
            device.SetBlendState(bench.blends[BlendOf(draw)]);
            device.BindProgram(bench.programs[MaterialOf(draw)], false, 0);
            const VertexStreamSource stream{bench.buffers[MaterialOf(draw)], 12};
            device.DrawBuffers(nullptr, &stream, 1, &range, 1, bench.declaration, bindings);
        }
        device.EndFrame();
        // Waits for the frame to be rendered, as the raw loop does at its end.
        device.GetFunctions().glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}

void BM_RawGLDraws(benchmark::State& state)
{
    BenchDevice& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    FunctionTableGLES& gl = bench.device->GetFunctions();
    GLuint vertexArray = 0;
    // Made once, outside the timing; it holds the attribute state the loop sets.
    gl.glGenVertexArrays(1, &vertexArray);
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, gles_bench::Display().framebuffer);
        gl.glViewport(0, 0, 1, 1);
        gl.glBindVertexArray(vertexArray);
        gl.glEnableVertexAttribArray(0);
        // -1 matches no index, so draw 0 sets both blend and program. This has to happen in each
        // frame, because the last draw, 299, leaves blending on and program 2 in use.
        int program = -1, blend = -1;
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            if (BlendOf(draw) != blend)
            {
                blend = BlendOf(draw);
                if (blend == 0)
                {
                    gl.glDisable(GL_BLEND);
                }
                else
                {
                    gl.glEnable(GL_BLEND);
                    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                }
            }
            if (MaterialOf(draw) != program)
            {
                program = MaterialOf(draw);
                gl.glUseProgram(bench.programs[program]);
            }
            // glVertexAttribPointer records the buffer bound at the time of the call, so the bind
            // has to come first, and the pointer is set again for each draw. The null pointer
            // means offset 0 in that buffer.
            gl.glBindBuffer(GL_ARRAY_BUFFER, bench.rawBuffers[MaterialOf(draw)]);
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        gl.glFinish();
    }
    // Unbinds the vertex array before deleting it, leaving the default one current.
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
} // namespace

BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLDraws)->Unit(benchmark::kMicrosecond);

TALVO_BENCHMARK_MAIN();
