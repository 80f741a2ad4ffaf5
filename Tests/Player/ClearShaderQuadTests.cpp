// Clears of part of a target through the built-in clear shader, in the player as it starts
// over the game's data (the shader comes from the built-in resources, installed by the
// shader module at graphics start-up). On OpenGL ES (llvmpipe), whose clear ignores the
// viewport, ClearRenderTarget on a smaller viewport draws the clear shader's pass: only the
// viewport's pixels change. On Metal a Clear inside an open pass draws that pass.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/PlayerServices.h"
#include "Classes/TalvoEngineEntries.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Tests/Player/PlayerProcess.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer asks this hook for its default options. With that detection on, locals may
    // live in heap-allocated fake frames, where a scan of the real stack would not find the
    // references they hold.
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;
using player_process::RunCommand;
using player_process::RunResult;

// With the viewport below, this leaves a border 8 pixels wide on every side (8 + 16 = 24, 32 - 24
// = 8): 256 pixels lie inside and 768 outside, so a clear that spills over in any direction shows.
constexpr int32_t kSide = 32;
// The viewport cleared: 16 x 16 pixels from (8, 8).
constexpr RectInt kViewport{8, 8, 16, 16};

// The headless display, running the check between two frames once the game presented ten.
class CheckingHost : public uikit::HeadlessHost
{
public:
    CheckingHost(const uikit::HeadlessHostOptions& options, std::function<void()> check)
        : uikit::HeadlessHost(options), m_Check(std::move(check))
    {
    }
    void LayerPresented(uikit::Layer& layer) override
    {
        uikit::HeadlessHost::LayerPresented(layer);
        // Equality rather than "at least" queues the check once, not again at each later present.
        // It is queued on the main run loop instead of called here, so it does not run inside the
        // present.
        if (PresentCount() == 10)
            uikit::RunLoop::Main().PerformBlock(m_Check);
    }

private:
    std::function<void()> m_Check;
};

// Starts the player program over the data with the check between two frames; the child
// ends with the check's report.
[[noreturn]] void RunWithCheck(const std::string& data, const std::string& home, bool metal,
                               const std::function<std::string()>& check)
{
    // The environment and the host are set before the player starts. The tests call this inside
    // EXPECT_EXIT, so the changes stay in the child process.
    setenv("HOME", home.c_str(), 1);
    setenv("TALVO_DEVICE_MODEL", "iPad5,3", 1);
    uikit::HeadlessHostOptions options;
    options.screenSize = {512, 384};
    options.orientationFromSize = true;
    options.scale = options.nativeScale = 1.0;
    // More frames than the ten the check waits for, so the block queued at the tenth still has
    // frames left to run in.
    options.frames = 30;
    std::string report;
    bool done = false;
    // The block writes to report and done by reference. Both are locals declared before the host,
    // so they outlive it and the player's run.
    CheckingHost host(options,
                      [&]
                      {
                          done = true;
                          report += check();
                      });
    uikit::SetHost(&host);
    if (metal)
        EnableSystemMetal();
    SetTalvoDataFolder(data.c_str());
    // The bundle is the folder that holds the data: for /tmp/x/Data it is /tmp/x.
    uikit::Bundle::SetMainBundlePath(fs::path(data).parent_path().string());
    char program[] = "talvo-player";
    char* arguments[] = {program, nullptr};
    const int status = RunPlayerProgram(1, arguments);
    uikit::SetHost(nullptr);
    if (status != 0)
        report += " the player ended with " + std::to_string(status);
    // A check that never ran leaves the report as empty as one that found nothing wrong; done
    // tells the two apart.
    if (!done)
        report += " the game presented too few frames";
    // Every problem has added text to the report, so the bare line "ok" stands for success alone.
    // The tests match this line.
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    // _exit does not flush the stdio buffers, so without this buffered output could be lost.
    std::fflush(nullptr);
    // The exit code is 0 even when the check failed: the verdict is in the text on standard error.
    // _exit also skips static destructors and atexit handlers, including those of the test program
    // this child was made from.
    _exit(0);
}

// A 32 x 32 colour target with depth, cleared black; the clear of flags over the viewport
// in red; what the target holds then.
std::string ClearPartOfATargetOnOpenGLES(uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    // On another renderer, or with a clear that keeps to the viewport by itself, the test would
    // prove nothing about the shader's pass. Both cases therefore return text, which fails the
    // test.
    if (device.GetRenderer() == kGfxRendererMetal)
        return " not on OpenGL ES";
    if (GetGraphicsCaps().clearHonoursViewport)
        return " this device's clear keeps to the viewport";
    RenderSurfaceBase* color =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSide, kSide, 1, 1, kTexDim2D, kRTFormatARGB32, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), kSide, kSide, 1, kTexDim2D, 2, 0);
    SetRenderTargetsSimple(device, 1, &color, depth, 0, -1, 0);
    // The whole target must start black, so the viewport is widened for this first clear and
    // narrowed only afterwards.
    device.SetViewport(RectInt{0, 0, kSide, kSide});
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.SetViewport(kViewport);
    ClearRenderTarget(flags, ColorRGBAf(1, 0, 0, 1), 0.0f, 0, *g_ShaderPassContext);
    // The filler 0x55 (85) passes for neither red nor black below, so a pixel the readback did not
    // write is counted as wrong.
    std::vector<uint8_t> pixels(kSide * kSide * 4, 0x55);
    ImageReference image(kSide, kSide, kSide * 4, kTexFormatRGBA32, pixels.data());
    const bool read = device.ReadbackImage(image, 0, 0, kSide, kSide, 0, 0);
    // The back buffer is bound again before the surfaces are destroyed, so they are not the
    // current targets when they go. A failed readback is reported only after this, so that path
    // releases them too.
    RenderSurfaceBase* back = device.GetBackBufferColorSurface();
    SetRenderTargetsSimple(device, 1, &back, device.GetBackBufferDepthSurface(), 0, -1, 0);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    if (!read)
        return " the target did not read back";
    int wrong = 0;
    const bool colourCleared = (flags & kGfxClearColor) != 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
        {
            // Rows are packed with four bytes a pixel: pixel (8, 8) starts at byte (8 * 32 + 8) *
            // 4 = 1056.
            const uint8_t* p = &pixels[(y * kSide + x) * 4];
            // The far edges are exclusive: x = 23 is inside and x = 24 is outside.
            const bool inside = x >= kViewport.x && x < kViewport.x + kViewport.width && y >= kViewport.y &&
                                y < kViewport.y + kViewport.height;
            const bool red = p[0] > 250 && p[1] < 5 && p[2] < 5;
            const bool black = p[0] < 5 && p[1] < 5 && p[2] < 5;
            // Without the colour flag even the inside must stay black. With it, a clear that drew
            // nothing gives 256 wrong pixels, and one that covered the whole target gives 768.
            wrong += (inside && colourCleared) ? !red : !black;
        }
    return wrong == 0 ? std::string()
                      : " flags " + std::to_string(flags) + ": " + std::to_string(wrong) + " pixels wrong";
}

class ClearShaderQuad : public ::testing::Test
{
protected:
    static fs::path Root()
    {
        // The process ID keeps runs side by side apart. The path is computed once, so a child
        // forked later keeps its parent's folder although its own ID differs.
        static const fs::path root = fs::temp_directory_path() / ("talvo-clear-quad-" + std::to_string(getpid()));
        return root;
    }
    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root() / "home");
        // Built once for the suite, as both tests only need the data to start a player. The result
        // is kept for SetUp, which stops each test with the builder's output if the build failed.
        s_Build = RunCommand("'" TALVO_DATABUILDER_EXECUTABLE "' '" +
                                 (Root() / "Data").string() + "'",
                             Root() / "builder.log");
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }
    void SetUp() override { ASSERT_EQ(0, s_Build.status) << s_Build.output << s_Build.log; }
    static std::string Data() { return (Root() / "Data").string(); }
    static std::string Home() { return (Root() / "home").string(); }

    static RunResult s_Build;
};
RunResult ClearShaderQuad::s_Build;

TEST_F(ClearShaderQuad, APartialClearOnOpenGLESChangesOnlyTheViewport)
{
    // RunWithCheck never returns, so it needs a child process. The pattern allows earlier log
    // lines but wants "ok" as the last one; " flags 3: 256 pixels wrong" would fail it.
    EXPECT_EXIT(RunWithCheck(Data(), Home(), false,
                             []
                             {
                                 std::string report;
                                 // Each set of flags gets a new target, and the reports add up, so
                                 // one failure does not hide the next.
                                 for (uint32_t flags : {1u, 3u, 7u, 2u})
                                     report += ClearPartOfATargetOnOpenGLES(flags);
                                 return report;
                             }),
                ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
}

TEST_F(ClearShaderQuad, AClearInsideAnOpenMetalPassDrawsTheClearPass)
{
    EXPECT_EXIT(RunWithCheck(Data(), Home(), true,
                             []() -> std::string
                             {
                                 GfxDeviceMetal* metal = GetMetalDeviceIfAny();
                                 if (metal == nullptr)
                                     return " not on the Metal device";
                                 GfxDevice& device = *metal;
                                 RenderSurfaceBase* color = device.CreateRenderColorSurface(
                                     device.CreateTextureID(), kSide, kSide, 1, 1, kTexDim2D, kRTFormatARGB32, 0);
                                 SetRenderTargetsSimple(device, 1, &color, nullptr, 0, -1, 0);
                                 // The first clear opens the pass with it as the load action.
                                 device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
                                 std::string report;
                                 // The second clear is only a test of drawing inside a pass if a
                                 // pass is already open here.
                                 if (!metal->IsRenderPassOpen() || metal->GetRenderEncoder() == nullptr)
                                     report += " the first clear opened no pass";
                                 // A copy taken between the two clears, so the comparison below
                                 // covers the second one alone.
                                 const GfxDeviceStats::DrawStats before = device.GetFrameStats().GetCounters().draws;
                                 device.SetViewport(kViewport);
                                 device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
                                 // The same pass has the clear shader's pass 1 and its draw.
                                 bool pipeline = false, drawn = false;
                                 // With no encoder the loop is skipped and both flags stay false,
                                 // which is reported below.
                                 if (mtl::RenderCommandEncoder* encoder = metal->GetRenderEncoder())
                                     for (const std::string& call : encoder->Calls())
                                     {
                                         // Order matters: a draw counts only after the clear
                                         // shader's pipeline was set, so an earlier draw in the
                                         // pass cannot satisfy the check. The rfind at position 0
                                         // tests for the prefix "draw".
                                         if (call == "setRenderPipelineState Hidden/Internal-Clear/Pass 1")
                                             pipeline = true;
                                         else if (pipeline && call.rfind("draw", 0) == 0)
                                             drawn = true;
                                     }
                                 if (!pipeline || !drawn)
                                     report += " the pass holds no draw of the clear shader's pass 1";
                                 if (device.GetFrameStats().GetCounters().draws.calls != before.calls)
                                     report += " the clear was counted as a draw";
                                 RenderSurfaceBase* back = device.GetBackBufferColorSurface();
                                 // The game goes on with its frames after the check, so its own
                                 // targets are put back before the colour surface is destroyed.
                                 SetRenderTargetsSimple(device, 1, &back, device.GetBackBufferDepthSurface(), 0, -1,
                                                        0);
                                 device.DestroyRenderSurface(color);
                                 return report;
                             }),
                ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
}
} // namespace
