// The game at render sizes other than the display's, through the real plug-in road: a
// native plug-in (--plugin) sets the main surface's render size before it is built, the
// engine renders at that size and the shell scales the frame to the display. The workshop
// then shows its wood, title and labels as it does at the display's own size, and a finger
// burns where it touches the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tests/Player/PlayerSession.h"
#include "Tests/Player/PlayerProcess.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;
using player_frames::Frame;
using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;

// The iPhone 5s the player stands for by default: 320 x 568 points at scale 2.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 1136;

class RenderSizes : public player_frames::GameDataSuite<RenderSizes>
{
public:
    static constexpr const char* kFolderName = "render-sizes";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    // A start (a home of its own, the first-run guide seen, so no hint comes and goes with
    // the stroke) on the stepped clock with a stroke between frames 30 and 60, both written
    // into the folder; with a render size the test plug-in asks for it.
    static RunResult Start(const std::string& name, const std::string& renderSize)
    {
        std::ofstream(Root() / "stroke.txt") << "70 touch began 0 100 300\n74 touch moved 0 150 320\n"
                                                "78 touch moved 0 200 340\n82 touch ended 0 200 340\n";
        const fs::path home = Root() / (name + "-home");
        const fs::path frames = Root() / name;
        player_frames::MakeHomeWithGuideSeen(home);
        fs::remove_all(frames);
        fs::create_directories(frames);
        const std::string plugin = renderSize.empty() ? std::string()
                                                      : " --plugin '" TALVO_TEST_PLUGIN_GOOD "'";
        return RunCommand("HOME='" + home.string() + "' TALVO_TEST_PLUGIN_RENDER_SIZE=" + renderSize +
                              " TALVO_TEST_PLUGIN_LOG='" + (Root() / (name + ".plugin")).string() +
                              "' LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPhone6,1 "
                              "'" TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --headless --data '" +
                              Data().string() + "' --screen 320x568 --scale 2 --frames 130 --png-frames 30,60 --input '" +
                              (Root() / "stroke.txt").string() + "'" + plugin +
                              " --png-folder '" + frames.string() + "'",
                          Root() / (name + ".log"));
    }
    static fs::path Written(const std::string& name, int frame) { return player_frames::FramePath(Root() / name, frame); }
};

// The largest difference of two frames' colours averaged over blocks of size x size pixels:
// what is in the picture, not how sharp its edges came out of a scaled frame.
int LargestBlockDifference(const Frame& a, const Frame& b, int size, int& atX, int& atY)
{
    int largest = 0;
    for (int32_t top = 0; top + size <= a.height; top += size)
        for (int32_t left = 0; left + size <= a.width; left += size)
            for (int c = 0; c < 3; ++c)
            {
                int64_t sumA = 0, sumB = 0;
                for (int32_t y = top; y < top + size; ++y)
                    for (int32_t x = left; x < left + size; ++x)
                    {
                        sumA += a.At(x, y)[c];
                        sumB += b.At(x, y)[c];
                    }
                const int difference = static_cast<int>(std::llabs(sumA - sumB) / (size * size));
                if (difference > largest)
                {
                    largest = difference;
                    atX = left;
                    atY = top;
                }
            }
    return largest;
}

// The workshop's background colour, which shows where the wood is not drawn.
int BackgroundPixels(const Frame& frame)
{
    int count = 0;
    for (int32_t y = 150; y < 950; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
        {
            const uint8_t* p = frame.At(x, y);
            count += std::abs(p[0] - 41) <= 3 && std::abs(p[1] - 28) <= 3 && std::abs(p[2] - 18) <= 3 ? 1 : 0;
        }
    return count;
}

TEST_F(RenderSizes, TheWorkshopShowsItsWoodAndTitleAtEveryRenderSize)
{
    ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    const RunResult display = Start("display", "");
    ASSERT_EQ(0, display.status) << display.output << display.log;
    Frame reference[2];
    ASSERT_TRUE(reference[0].Read(Written("display", 30), kWidth, kHeight));
    ASSERT_TRUE(reference[1].Read(Written("display", 60), kWidth, kHeight));
    ASSERT_EQ(0, BackgroundPixels(reference[0]));
    // The stroke between the frames, at the tool's tip above the finger's path (100,300 to
    // 200,340 points), and nothing burnt below it (its smoke rises above; the surface
    // button's snapshot of the work, bottom right, shows it too).
    const player_frames::Area stroke{150, 450, 450, 650};
    const auto burntOutside = [&](const Frame& after, const Frame& before)
    {
        return player_frames::DarkerPixels(after, before, player_frames::Area{0, stroke.bottom, 460, kHeight}, 8);
    };
    const int burnt = player_frames::DarkerPixels(reference[1], reference[0], stroke, 8);
    ASSERT_GT(burnt, 500);
    ASSERT_EQ(0, burntOutside(reference[1], reference[0]));

    // Smaller, odd-sized and larger than the display; the display's own size through the
    // plug-in as well. Labels drawn at half the pixels come out a little apart from the
    // display's when scaled up; anything drawn wrongly (a missing wood, stray bars by a text)
    // is far beyond either allowance.
    const struct
    {
        const char* size;
        int allowance;
    } sizes[] = {{"320x568", 32}, {"639x1136", 12}, {"1280x2272", 12}, {"640x1136", 12}};
    for (const auto& [size, allowance] : sizes)
    {
        SCOPED_TRACE(size);
        const std::string name = std::string("render-") + size;
        const RunResult run = Start(name, size);
        ASSERT_EQ(0, run.status) << run.output << run.log;
        // The plug-in's display-ready callback hears the display's pixels, then its size
        // request is taken.
        const std::string heard = ReadWhole(Root() / (name + ".plugin"));
        EXPECT_NE(std::string::npos, heard.find("first mainDisplayInited: surface 640x1136\n")) << heard;
        Frame frames[2];
        for (int i = 0; i < 2; ++i)
        {
            Frame& shown = frames[i];
            ASSERT_TRUE(shown.Read(Written(name, i == 0 ? 30 : 60), kWidth, kHeight));
            EXPECT_EQ(0, BackgroundPixels(shown)) << "the wood is not drawn";
            int x = 0, y = 0;
            const int difference = LargestBlockDifference(shown, reference[i], 16, x, y);
            EXPECT_LE(difference, allowance) << "at " << x << "," << y << " of frame " << (i == 0 ? 30 : 60);
        }
        // The finger burnt where it touched the display: the engine measures touches in its
        // own screen, the render size.
        EXPECT_GT(player_frames::DarkerPixels(frames[1], frames[0], stroke, 8), burnt / 2);
        EXPECT_LE(burntOutside(frames[1], frames[0]), burnt / 50);
    }
}
} // namespace
