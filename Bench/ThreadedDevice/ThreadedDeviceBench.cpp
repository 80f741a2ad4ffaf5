// A frame of 300 small textured draws on real OpenGL ES (Mesa's llvmpipe, headless), each a
// quad of its own offset and one of four textures. Ours: the engine's path through the
// threaded device client, with the OpenGL ES device on its render thread
// "TalvoGfxDeviceWorker": per draw the pass's program and its property sheet
// (SetShadersMainThread, whose values the main thread prepares into the stream) and the
// draw (DrawBuffers). The peer: the same frame issued directly with raw GL on the calling
// thread, as a careful hand-written renderer would (one program, per draw a uniform, a
// texture bind, the vertex buffer and the draw).
//
// The time reported is the main thread's: from the frame's first call until its last call
// was issued (ours: written and published; the peer: returned from the driver). With a
// render thread the driver's work moves off the main thread; what stays is writing the
// commands and preparing the values. The counter "complete_us" is the time until the
// frame is done on the GPU (ours: FinishRendering, the peer: glFinish), without a target.
// Read the ratio ours / peer of the main thread's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <memory>
#include <vector>

#include "Bench/BenchMain.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr int kDrawsPerFrame = 300;
constexpr int kTextures = 4;
constexpr int kViewport = 64;
constexpr int kTextureSize = 8;

const char* const kProgram = "#version 300 es\n"
                             "#ifdef VERTEX\n"
                             "in vec4 in_POSITION0;\n"
                             "uniform vec4 _Offset;\n"
                             "out vec2 uv;\n"
                             "void main() { uv = in_POSITION0.xy + 0.5;\n"
                             "    gl_Position = vec4(in_POSITION0.xy * 0.1 + _Offset.xy, 0.0, 1.0); }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "precision mediump float;\n"
                             "in vec2 uv;\n"
                             "out vec4 color;\n"
                             "uniform sampler2D _MainTex;\n"
                             "void main() { color = texture(_MainTex, uv); }\n"
                             "#endif\n";
// Two triangles of a quad around the origin, wound clockwise (the engine's front faces).
const float kQuad[] = {-0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};

DisplayFramebufferGLES s_Display;
GLESTestContext* s_Context = nullptr;
bool DisplayFramebuffer(DisplayFramebufferGLES& out)
{
    out = s_Display;
    return s_Display.framebuffer != 0;
}
bool MakeContextCurrent()
{
    return eagl::Context::SetCurrentContext(s_Context->Get());
}
void ClearContext()
{
    eagl::Context::SetCurrentContext(nullptr);
}

Vector4f OffsetOf(int draw)
{
    return Vector4f(-0.9f + 0.1f * static_cast<float>(draw % 19), -0.9f + 0.1f * static_cast<float>(draw / 19), 0.0f,
                    0.0f);
}

// The device, the program, the textures and the per-draw sheets, made once on the main
// thread with the context current there.
struct BenchScene
{
    std::unique_ptr<GLESTestContext> context;
    GfxDeviceGLES* device = nullptr;
    GpuProgramCreateOutput output;
    std::unique_ptr<GlslGpuProgramGLES> program;
    TextureID textures[kTextures];
    std::vector<std::unique_ptr<ShaderPropertySheet>> sheets;
    // The peer's own objects.
    GLuint rawTextures[kTextures] = {};
    GLuint rawBuffer = 0;
    GLuint rawVertexArray = 0;
    GLint offsetLocation = -1;
    GLint textureLocation = -1;
    bool ready = false;
};

void MakeScene(BenchScene& scene)
{
    scene.context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
    if (!scene.context->IsCurrent())
        return;
    s_Context = scene.context.get();
    SetConsoleCallback([](int, const char*, va_list) { return 0; });
    s_Display = scene.context->MakeDisplay(kViewport, kViewport);
    PlatformGLES platform;
    platform.getDisplayFramebuffer = &DisplayFramebuffer;
    platform.makeContextCurrent = &MakeContextCurrent;
    platform.clearCurrentContext = &ClearContext;
    SetPlatformGLES(platform);
    GfxDevicePlatform devicePlatform;
    devicePlatform.selectedRenderingAPI = [] { return 3; };
    SetGfxDevicePlatform(devicePlatform);
    TextureIdMap::Initialize();
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    scene.device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    if (scene.device == nullptr)
        return;
    GfxDeviceGLES& device = *scene.device;
    FunctionTableGLES& gl = device.GetFunctions();
    scene.output.shaderName = "Bench/ThreadedDevice";
    scene.program = std::make_unique<GlslGpuProgramGLES>(gl, kProgram, scene.output);
    SetConsoleCallback(nullptr);
    if (!scene.program->IsSupported() || scene.output.parameters == nullptr)
        return;
    scene.program->SetParameterLayout(scene.output.parameters);

    const FastPropertyName offset = GetPropertyNameID("_Offset");
    const FastPropertyName mainTex = GetPropertyNameID("_MainTex");
    std::vector<uint8_t> pixels(kTextureSize * kTextureSize * 4);
    for (int t = 0; t < kTextures; ++t)
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * (t + 3));
        scene.textures[t] = device.CreateTextureID();
        device.UploadTexture2D(scene.textures[t], kTexDim2D, pixels.data(), pixels.size(), kTextureSize, kTextureSize,
                               kTexFormatRGBA32, 1, 0, 0, 0);
        // Point filtering and clamping, as the peer's textures have.
        device.SetTextureParams(scene.textures[t], kTexDim2D, 0, 1, 1, 0.0f, false, 0, 0);
        gl.glGenTextures(1, &scene.rawTextures[t]);
        gl.glBindTexture(GL_TEXTURE_2D, scene.rawTextures[t]);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    for (int draw = 0; draw < kDrawsPerFrame; ++draw)
    {
        auto sheet = std::make_unique<ShaderPropertySheet>(kMemShader);
        sheet->SetVector(offset, OffsetOf(draw));
        sheet->SetTextureID(mainTex, scene.textures[draw % kTextures], kTexDim2D);
        scene.sheets.push_back(std::move(sheet));
    }
    gl.glGenBuffers(1, &scene.rawBuffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, scene.rawBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glGenVertexArrays(1, &scene.rawVertexArray);
    scene.offsetLocation = gl.glGetUniformLocation(scene.program->GetGLProgram(), "_Offset");
    scene.textureLocation = gl.glGetUniformLocation(scene.program->GetGLProgram(), "_MainTex");
    device.FinishRendering();
    scene.ready = scene.offsetLocation >= 0;
}

BenchScene& Scene()
{
    static BenchScene s_Scene;
    static const bool s_Made = (MakeScene(s_Scene), true);
    (void)s_Made;
    return s_Scene;
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The last frame each side drew; both must be the same picture.
std::vector<uint8_t> s_Frames[2];

// A frame's pixels: how many are lit, and whether both sides drew the same once both have.
void CheckFrame(benchmark::State& state, int side, std::vector<uint8_t> pixels)
{
    size_t lit = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0 ? 1 : 0;
    state.counters["lit_pixels"] = benchmark::Counter(static_cast<double>(lit));
    s_Frames[side] = std::move(pixels);
    if (!s_Frames[0].empty() && !s_Frames[1].empty())
        state.counters["same_frame"] = benchmark::Counter(s_Frames[0] == s_Frames[1] ? 1.0 : 0.0);
}

void ReportFrames(benchmark::State& state, double completeSeconds)
{
    state.counters["complete_us"] =
        benchmark::Counter(completeSeconds * 1e6 / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}

void BM_Frame_ThreadedClient(benchmark::State& state)
{
    BenchScene& scene = Scene();
    if (!scene.ready)
    {
        state.SkipWithError("no OpenGL ES context or program");
        return;
    }
    double complete = 0.0;
    {
        // The client as the player makes it with --gfx-threading threaded; the render
        // thread takes the device (its context leaves this thread).
        GfxDeviceClient client(kGfxCreateThreaded);
        GfxDeviceWorker* worker =
            TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &client.GetMainCommandBuffer());
        worker->StartWithDevice(scene.device, true, false);
        client.AttachWorker(worker);
        client.AttachRealDevice(scene.device);
        VertexBuffer* quad = client.CreateVertexBuffer();
        client.UpdateBuffer(quad, 0, 0, sizeof(kQuad), kQuad, 0);
        ChannelInfo channels[kShaderChannelCount] = {};
        channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        VertexDeclaration* declaration = client.GetVertexDeclaration(channels);
        VertexChannelBindings bindings;
        bindings.Bind(0, kVertexCompVertex);
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 6, 1};
        const VertexStreamSource stream{quad, 12};
        GpuProgram* programs[kShaderTypeCount] = {scene.program.get()};
        // Opaque, no depth test, no culling: the state both sides draw with.
        GfxBlendState opaque;
        opaque.renderTargetWriteMask = 15;
        opaque.srcBlend = opaque.srcBlendAlpha = 1;
        opaque.dstBlend = opaque.dstBlendAlpha = 0;
        GfxDepthState always;
        always.depthFunc = 8;
        GfxRasterState noCull;
        const DeviceBlendState* blend = client.CreateBlendState(opaque);
        const DeviceDepthState* depth = client.CreateDepthState(always);
        const DeviceRasterState* raster = client.CreateRasterState(noCull);
        client.FinishRendering();
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            client.BeginFrame();
            client.SetViewport(RectInt{0, 0, kViewport, kViewport});
            client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            client.SetBlendState(blend);
            client.SetDepthState(depth);
            client.SetRasterState(raster);
            for (int draw = 0; draw < kDrawsPerFrame; ++draw)
            {
                const ShaderPropertySheet* sheets[2] = {scene.sheets[draw].get(), nullptr};
                client.SetShadersMainThread(programs, sheets);
                client.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, bindings);
            }
            client.EndFrame();
            client.GetMainCommandBuffer().PublishWritePosition();
            const auto issued = std::chrono::steady_clock::now();
            client.FinishRendering();
            const auto done = std::chrono::steady_clock::now();
            state.SetIterationTime(Seconds(start, issued));
            complete += Seconds(start, done);
        }
        std::vector<uint8_t> pixels(kViewport * kViewport * 4, 0);
        client.CaptureScreenshot(0, 0, kViewport, kViewport, pixels.data());
        CheckFrame(state, 0, std::move(pixels));
        client.DeleteBuffer(quad);
        client.FinishRendering();
        // The client's end gives the device back to this thread (the worker does not destroy it).
    }
    ReportFrames(state, complete);
}

void BM_Frame_DirectGL(benchmark::State& state)
{
    BenchScene& scene = Scene();
    if (!scene.ready)
    {
        state.SkipWithError("no OpenGL ES context or program");
        return;
    }
    FunctionTableGLES& gl = scene.device->GetFunctions();
    double complete = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Display.framebuffer);
        gl.glViewport(0, 0, kViewport, kViewport);
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_CULL_FACE);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glUseProgram(scene.program->GetGLProgram());
        gl.glUniform1i(scene.textureLocation, 0);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindVertexArray(scene.rawVertexArray);
        gl.glBindBuffer(GL_ARRAY_BUFFER, scene.rawBuffer);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            const Vector4f offset = OffsetOf(draw);
            gl.glUniform4fv(scene.offsetLocation, 1, &offset.x);
            gl.glBindTexture(GL_TEXTURE_2D, scene.rawTextures[draw % kTextures]);
            gl.glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        gl.glFlush();
        const auto issued = std::chrono::steady_clock::now();
        gl.glFinish();
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(start, issued));
        complete += Seconds(start, done);
    }
    std::vector<uint8_t> pixels(kViewport * kViewport * 4, 0);
    gl.glReadPixels(0, 0, kViewport, kViewport, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    CheckFrame(state, 1, std::move(pixels));
    gl.glBindVertexArray(0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glUseProgram(0);
    // The device's state cache forgets what the peer changed behind it.
    scene.device->InvalidateState();
    ReportFrames(state, complete);
}
} // namespace

BENCHMARK(BM_Frame_ThreadedClient)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_DirectGL)->UseManualTime()->Unit(benchmark::kMicrosecond);

TALVO_BENCHMARK_MAIN();
