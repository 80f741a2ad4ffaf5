// The game on the Metal device as a user starts it: talvo-databuilder writes the Data
// folder, talvo-player --metal starts headless from it, opens the settings and shares the
// picture. Draws are recorded, not rasterised, so every presented frame and the shared
// picture hold the workshop camera's clear colour.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;

// The frame of --screen 512x384 --scale 1, in portrait.
constexpr int32_t kMetalFrameWidth = 384, kMetalFrameHeight = 512;
// The workshop camera's clear colour (0.16, 0.11, 0.07) as bytes.
constexpr uint8_t kWorkshopClear[3] = {41, 28, 18};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct MetalRun
{
    int status = -1;
    std::string output;
    std::string log;
};

MetalRun RunWithLog(const std::string& command, const fs::path& logPath)
{
    MetalRun result;
    FILE* pipe = popen((command + " 2>'" + logPath.string() + "'").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.log = ReadAll(logPath);
    return result;
}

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
        s_Build = RunWithLog("ASAN_OPTIONS=detect_leaks=0 '" TALVO_DATABUILDER_EXECUTABLE "' '" +
                                 (Root() / "Data").string() + "'",
                             Root() / "builder.log");
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }

    void SetUp() override { ASSERT_EQ(0, s_Build.status) << s_Build.output << s_Build.log; }

    static MetalRun Player(const std::string& options)
    {
        const std::string command = "HOME='" + (Root() / "home").string() +
                                    "' TALVO_DEVICE_MODEL=iPad5,3 ASAN_OPTIONS=detect_leaks=0 TALVO_DATA_PATH='" +
                                    (Root() / "Data").string() + "' TALVO_SHARE_OUTBOX='" +
                                    (Root() / "outbox").string() + "' '" TALVO_PLAYER_EXECUTABLE
                                    "' --headless --screen 512x384 --scale 1 " + options;
        return RunWithLog(command, Root() / "player.log");
    }

    static MetalRun s_Build;
};
MetalRun MetalPlayerFrames::s_Build;

TEST_F(MetalPlayerFrames, TheGameRunsOnTheMetalDeviceAndSharesThroughItsReadBack)
{
    fs::create_directories(Root() / "outbox");
    fs::create_directories(Root() / "frames");
    // The settings button, then the settings' Share.
    std::ofstream(Root() / "share.txt") << "5 touch began 9 329 132\n6 touch ended 9 329 132\n"
                                           "21 touch began 9 131 306\n22 touch ended 9 131 306\n";
    std::string frames;
    for (int i = 1; i <= 27; ++i)
        frames += (i > 1 ? "," : "") + std::to_string(i);
    const MetalRun run = Player("--metal --frames 50 --input '" + (Root() / "share.txt").string() +
                                "' --png-frames " + frames + " --png-folder '" + (Root() / "frames").string() +
                                "' --frame-stats '" + (Root() / "stats.txt").string() + "'");
    ASSERT_EQ(0, run.status) << run.output << run.log;

    // Metal was chosen and made the device; OpenGL ES never started.
    EXPECT_NE(std::string::npos, run.output.find("Init: screen size 384x512\n")) << run.output;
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

    // The share read the back buffer through the device: the screen's size, the clear colour.
    std::vector<uint8_t> shared;
    ASSERT_TRUE(golden_image::ReadPNG((Root() / "outbox/share-1.png").string(), kMetalFrameWidth, kMetalFrameHeight,
                                      shared))
        << run.output;
    EXPECT_EQ(0, NotClear(shared));
}

TEST_F(MetalPlayerFrames, WithoutTheOptionThePlayerRunsOpenGLES)
{
    const MetalRun run = Player("--frames 5");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(std::string::npos, run.output.find("Metal")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Creating OpenGL ES 3.0 graphics device")) << run.output;
}
} // namespace
