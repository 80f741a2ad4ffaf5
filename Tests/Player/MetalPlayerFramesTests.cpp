// The game on the Metal device as a user starts it: talvo-databuilder writes the Data
// folder, talvo-player --metal starts headless from it, opens the settings and shares the
// picture. Draws are recorded, not rasterised, so every presented frame and the shared
// picture hold the workshop camera's clear colour. And the same start in this process
// (the player program over the headless host, Metal offered as --metal offers it), where
// every texture of the game's data is read back from its Metal texture.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Tests/Player/PlayerProcess.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;

// The frame of --screen 512x384 --scale 1: the tablet held sideways.
constexpr int32_t kMetalFrameWidth = 512, kMetalFrameHeight = 384;
// The workshop camera's clear colour (0.16, 0.11, 0.07) as bytes.
constexpr uint8_t kWorkshopClear[3] = {41, 28, 18};

using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;

// Pixels of the image that are not the clear colour (each channel within 1).
int NotClear(const std::vector<uint8_t>& rgba)
{
    int count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(rgba[i + c] - kWorkshopClear[c]) > 1)
            {
                ++count;
                break;
            }
    return count;
}

class MetalPlayerFrames : public ::testing::Test
{
protected:
    static fs::path Root()
    {
        static const fs::path root = fs::temp_directory_path() / ("talvo-metal-frames-" + std::to_string(getpid()));
        return root;
    }

    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root() / "home");
        s_Build = RunCommand("'" TALVO_DATABUILDER_EXECUTABLE "' '" +
                                 (Root() / "Data").string() + "'",
                             Root() / "builder.log");
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }

    void SetUp() override { ASSERT_EQ(0, s_Build.status) << s_Build.output << s_Build.log; }

    static RunResult Player(const std::string& options, const std::string& environment = "")
    {
        const std::string command = environment + " " + player_process::OwnHome(Root() / "home") +
                                    " TALVO_DEVICE_MODEL=iPad5,3 TALVO_DATA_PATH='" +
                                    (Root() / "Data").string() + "' TALVO_SHARE_OUTBOX='" +
                                    (Root() / "outbox").string() +
                                    "' '" TALVO_PLAYER_EXECUTABLE "' --headless --screen 512x384 --scale 1 " + player_process::kTestSeed + " " + options;
        return RunCommand(command, Root() / "player.log");
    }

    static RunResult s_Build;
};
RunResult MetalPlayerFrames::s_Build;

TEST_F(MetalPlayerFrames, TheGameRunsOnTheMetalDeviceAndSharesThroughItsReadBack)
{
    fs::create_directories(Root() / "outbox");
    fs::create_directories(Root() / "frames");
    // The settings button, then the settings' Share (points of the sideways screen).
    std::ofstream(Root() / "share.txt") << "5 touch began 9 439 35\n6 touch ended 9 439 35\n"
                                           "21 touch began 9 344 262\n22 touch ended 9 344 262\n";
    std::string frames;
    for (int i = 1; i <= 27; ++i)
        frames += (i > 1 ? "," : "") + std::to_string(i);
    const RunResult run = Player("--metal --frames 50 --input '" + (Root() / "share.txt").string() + "' --png-frames " +
                                     frames + " --png-folder '" + (Root() / "frames").string() + "' --frame-stats '" +
                                     (Root() / "stats.txt").string() + "'",
                                 "TALVO_METAL_RECORD='" + (Root() / "record.txt").string() + "'");
    ASSERT_EQ(0, run.status) << run.output << run.log;

    // Metal was chosen and made the device, at the sideways screen's size (the game launched
    // in landscape); OpenGL ES never started.
    EXPECT_NE(std::string::npos, run.output.find("Init: screen size 512x384\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Initializing Metal device caps: Talvo Metal Device\n")) << run.output;
    for (const char* gles : {"OpenGL", "GLES", "Renderer:"})
        EXPECT_EQ(std::string::npos, run.output.find(gles)) << gles << "\n" << run.output;
    // Every upload fitted its texture and nothing of the layer was left alive at exit.
    for (const char* problem : {"Metal:", "refused", "still alive at exit"})
    {
        EXPECT_EQ(std::string::npos, run.output.find(problem)) << problem << "\n" << run.output;
        EXPECT_EQ(std::string::npos, run.log.find(problem)) << problem << "\n" << run.log;
    }

    // The presented frames came through drawables, cleared by the camera.
    int presented = 0;
    for (const auto& entry : fs::directory_iterator(Root() / "frames"))
    {
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(golden_image::ReadPNG(entry.path().string(), kMetalFrameWidth, kMetalFrameHeight, pixels))
            << entry.path();
        EXPECT_EQ(0, NotClear(pixels)) << entry.path();
        ++presented;
    }
    EXPECT_GT(presented, 10);
    // Each frame shown when its command buffer committed has its statistics line.
    std::ifstream stats(Root() / "stats.txt");
    int lines = 0;
    for (std::string line; std::getline(stats, line);)
        ++lines;
    EXPECT_EQ(presented, lines);
    // The record holds every committed command buffer, each frame's back-buffer pass among
    // them, cleared and stored.
    std::istringstream record(ReadWhole(Root() / "record.txt"));
    int buffers = 0, backBufferPasses = 0;
    for (std::string line; std::getline(record, line);)
    {
        buffers += line.rfind("commandBuffer ", 0) == 0 ? 1 : 0;
        backBufferPasses +=
            line.find("color0 512x384 format 80 samples 1 level 0 slice 0 load 2 store 1") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(buffers, presented);
    EXPECT_GE(backBufferPasses, presented);

    // The share read the back buffer through the device: the screen's size, the clear colour.
    std::vector<uint8_t> shared;
    ASSERT_TRUE(
        golden_image::ReadPNG((Root() / "outbox/share-1.png").string(), kMetalFrameWidth, kMetalFrameHeight, shared))
        << run.output;
    EXPECT_EQ(0, NotClear(shared));
}

// What a Metal texture of the device holds at level 0 against the texture's own image:
// empty when equal. RGB images are uploaded as RGBA with an opaque alpha.
std::string TextureDifference(Texture2D& texture)
{
    const std::string name = std::string("'") + texture.GetName() + "'";
    const SharedTextureData* image = texture.GetSharedTextureData();
    auto* metal =
        static_cast<mtl::Texture*>(GetGfxDevice().GetNativeTexturePointer(texture.GetTextureIDForRendering()));
    if (metal == nullptr)
        return " " + name + " has no Metal texture";
    if (image == nullptr || !image->HasData())
    {
        // The font's glyph cache keeps no image: it writes rendered glyphs into the texture
        // alone. The game's text has put some there.
        if (std::string(texture.GetName()) != "Font Texture")
            return " " + name + " has no image to compare";
        if (metal->PixelFormat() != mtl::kPixelFormatA8Unorm)
            return " " + name + " is not an alpha texture";
        std::vector<uint8_t> glyphs(static_cast<size_t>(metal->Width()) * metal->Height());
        if (!metal->GetBytes(glyphs.data(), metal->Width(), mtl::MakeRegion2D(0, 0, metal->Width(), metal->Height()),
                             0))
            return " " + name + " does not read back";
        return std::count(glyphs.begin(), glyphs.end(), 0) == static_cast<std::ptrdiff_t>(glyphs.size())
                   ? " " + name + " holds no glyph"
                   : std::string();
    }
    const uint32_t width = static_cast<uint32_t>(image->GetWidth()), height = static_cast<uint32_t>(image->GetHeight());
    if (metal->Width() != width || metal->Height() != height)
        return " " + name + " uploaded at another size";
    const uint32_t metalTexel = mtl::BytesPerPixel(metal->PixelFormat());
    const uint32_t sourceTexel = image->GetFormat() == kTexFormatRGB24 ? 3u : metalTexel;
    if (metalTexel == 0 ||
        static_cast<size_t>(width) * height * sourceTexel > static_cast<size_t>(image->GetImageSize()))
        return " " + name + " in format " + std::to_string(image->GetFormat()) + " is not compared here";
    std::vector<uint8_t> read(static_cast<size_t>(width) * height * metalTexel);
    if (!metal->GetBytes(read.data(), width * metalTexel, mtl::MakeRegion2D(0, 0, width, height), 0))
        return " " + name + " does not read back";
    std::vector<uint8_t> expected(read.size());
    const uint8_t* source = image->GetData();
    for (size_t texel = 0; texel < static_cast<size_t>(width) * height; ++texel)
        for (uint32_t c = 0; c < metalTexel; ++c)
            expected[texel * metalTexel + c] = c < sourceTexel ? source[texel * sourceTexel + c] : 255;
    return read == expected ? std::string() : " " + name + " holds other bytes";
}

// The headless display, asking for a check between frames once the game has presented
// twenty of them.
class TextureCheckingHost : public uikit::HeadlessHost
{
public:
    TextureCheckingHost(const uikit::HeadlessHostOptions& options, std::function<void()> check)
        : uikit::HeadlessHost(options), m_Check(std::move(check))
    {
    }

    void LayerPresented(uikit::Layer& layer) override
    {
        uikit::HeadlessHost::LayerPresented(layer);
        if (PresentCount() == 20)
            uikit::RunLoop::Main().PerformBlock(m_Check);
    }

private:
    std::function<void()> m_Check;
};

// The player program started as talvo-player --metal starts it; between two frames every
// uploaded texture is read back.
[[noreturn]] void RunGameTexturesReadBack(const std::string& data, const std::string& home)
{
    setenv("HOME", home.c_str(), 1);
    setenv("TALVO_DEVICE_MODEL", "iPad5,3", 1);
    uikit::HeadlessHostOptions options;
    options.screenSize = {512, 384};
    options.orientationFromSize = true;
    options.scale = options.nativeScale = 1.0;
    options.frames = 60;
    std::string report;
    int checked = 0;
    bool done = false;
    const auto check = [&]
    {
        done = true;
        if (GetGfxDevice().GetRenderer() != kGfxRendererMetal)
            report += " not on the Metal device";
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindLoadedObjectsOfClass(Texture2D::kClassID, textures, true);
        for (Object* object : textures)
        {
            auto* texture = dynamic_cast<Texture2D*>(object);
            if (texture == nullptr || !texture->IsUploaded())
                continue;
            report += TextureDifference(*texture);
            ++checked;
        }
    };
    TextureCheckingHost host(options, check);
    uikit::SetHost(&host);
    EnableSystemMetal();
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(fs::path(data).parent_path().string());
    char program[] = "talvo-player";
    char* arguments[] = {program, nullptr};
    const int status = RunPlayerProgram(1, arguments);
    uikit::SetHost(nullptr);
    if (status != 0)
        report += " the player ended with " + std::to_string(status);
    if (!done)
        report += " the game presented too few frames (" + std::to_string(host.PresentCount()) + " in " +
                  std::to_string(host.Frame()) + ")";
    // The game's pictures, thumbnails, sprites and font: some forty.
    if (checked < 20)
        report += " only " + std::to_string(checked) + " textures uploaded";
    std::fprintf(stderr, "%d textures\n%s\n", checked, report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

TEST_F(MetalPlayerFrames, EveryTextureOfTheGameReadsBackAsItsImage)
{
    EXPECT_EXIT(RunGameTexturesReadBack((Root() / "Data").string(), (Root() / "home").string()),
                ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
}

TEST_F(MetalPlayerFrames, WithoutTheOptionThePlayerRunsOpenGLES)
{
    const RunResult run = Player("--frames 5");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(std::string::npos, run.output.find("Metal")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Creating OpenGL ES 3.0 graphics device")) << run.output;
}
} // namespace
