// The game worked with a desktop's mouse: a headless run whose input script holds mouse
// lines stands for a desktop without a touch screen, and the work-piece controller takes
// the mouse's way. The left button burns, a click on a control works the control and burns
// nothing, the wheel zooms and both buttons held drag the zoomed work piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
using player_frames::Area;
using player_frames::Frame;
using player_process::RunCommand;
using player_process::RunResult;

// The iPhone 5s the player stands for by default: 320 x 568 points at scale 2.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 1136;

class MousePath : public player_frames::GameDataSuite<MousePath>
{
public:
    static constexpr const char* kFolderName = "mouse-path";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    static fs::path Home() { return Root() / "home"; }
    static fs::path Frames() { return Root() / "frames"; }
    static fs::path Written(int frame) { return player_frames::FramePath(Frames(), frame); }

    void SetUp() override
    {
        ASSERT_EQ(0, Built().status) << Built().output << Built().log;
        player_frames::MakeHomeWithGuideSeen(Home());
        fs::remove_all(Frames());
        fs::create_directories(Frames());
    }

    // The player on its stepped clock over the script, writing the frames listed.
    static RunResult Play(const std::string& script, int refreshes, const std::string& frames)
    {
        const fs::path root = Root();
        std::ofstream(root / "script.txt") << script;
        return RunCommand("HOME='" + Home().string() +
                              "' LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPhone6,1 "
                              "'" TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --headless --data '" +
                              Data().string() + "' --screen 320x568 --scale 2 --frames " +
                              std::to_string(refreshes) + " --input '" + (root / "script.txt").string() +
                              "' --png-frames " + frames + " --png-folder '" + Frames().string() + "'",
                          root / "player.log");
    }
};

// The mouse moving from (x0, y) to (x1, y) in points, one step every other refresh.
std::string MouseMoves(int first, int x0, int x1, int y, int steps)
{
    std::string script;
    for (int step = 1; step <= steps; ++step)
        script += std::to_string(first + 2 * (step - 1)) + " mouse move " + std::to_string(x0 + (x1 - x0) * step / steps) +
                  " " + std::to_string(y) + "\n";
    return script;
}

TEST_F(MousePath, TheLeftButtonBurnsAndAClickOnAControlWorksTheControl)
{
    // A slow drag with the left button held (the line tool burns at its tip, above the
    // pointer), then a click on the settings button and one on the panel's Close.
    const std::string script = "10 mouse move 60 300\n12 mouse down 0 60 300\n" + MouseMoves(14, 60, 160, 300, 12) +
                               "38 mouse up 0 160 300\n"
                               "60 mouse move 259 32\n62 mouse down 0 259 32\n66 mouse up 0 259 32\n"
                               "100 mouse move 160 406\n102 mouse down 0 160 406\n106 mouse up 0 160 406\n";
    const RunResult run = Play(script, 150, "4,28,45,72");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", player_frames::Problems(run.output)) << run.output;
    Frame before, burnt, settings, closed;
    ASSERT_TRUE(before.Read(Written(4), kWidth, kHeight));
    ASSERT_TRUE(burnt.Read(Written(28), kWidth, kHeight));
    ASSERT_TRUE(settings.Read(Written(45), kWidth, kHeight));
    ASSERT_TRUE(closed.Read(Written(72), kWidth, kHeight));

    // The stroke: along the drag (x 120 to 320 pixels), a tool's height above the pointer
    // (600 pixels down), in the lightest level a quick stroke burns; below it nothing but the
    // surface button's snapshot of the work (bottom right) changed.
    EXPECT_GT(player_frames::DarkerPixels(burnt, before, Area{100, 480, 340, 520}, 8), 1000) << "no stroke";
    EXPECT_EQ(0, player_frames::DarkerPixels(burnt, before, Area{0, 660, 460, kHeight}, 8)) << "a burn below the pointer";

    // The click opened the settings: the panel's dark square over the middle of the screen.
    const uint8_t* middle = settings.At(kWidth / 2, kHeight / 2);
    EXPECT_LT(middle[0] + middle[1] + middle[2], 150) << "the settings did not open";
    // Closed again; nothing burnt under the settings button or the Close button.
    EXPECT_LT(player_frames::DifferingShare(closed, burnt, Area{380, 10, 630, 110}), 0.01);
    EXPECT_EQ(0, player_frames::DarkerPixels(closed, burnt, Area{0, 660, 460, kHeight}, 8));
}

TEST_F(MousePath, TheWheelZoomsAndBothButtonsDragTheZoomedPiece)
{
    // Five notches towards the screen zoom by half (the scroll axis reads a tenth of a
    // notch); then the right button, the left beside it, and the pair dragged 40 points to
    // the right; the buttons let go one after the other (together they would toggle the menu).
    const std::string script = "10 mouse move 160 300\n20 mouse wheel 0 5\n"
                               "60 mouse down 1 160 300\n64 mouse down 0 160 300\n" +
                               MouseMoves(68, 160, 200, 300, 8) + "96 mouse up 0 200 300\n100 mouse up 1 200 300\n";
    const RunResult run = Play(script, 120, "8,16,33,46");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", player_frames::Problems(run.output)) << run.output;
    Frame flat, zoomed, held, dragged;
    ASSERT_TRUE(flat.Read(Written(8), kWidth, kHeight));
    ASSERT_TRUE(zoomed.Read(Written(16), kWidth, kHeight));
    ASSERT_TRUE(held.Read(Written(33), kWidth, kHeight));
    ASSERT_TRUE(dragged.Read(Written(46), kWidth, kHeight));

    // The wood grows: most of it changed, and the setting kept at leaving is 1.5.
    EXPECT_GT(player_frames::DifferingShare(zoomed, flat, Area{0, 150, kWidth, 950}), 0.5);
    EXPECT_EQ("1.5", player_frames::PreferenceValue(Home() / ".config/Talvo/prefs", "DrawingZoom"));
    // Both buttons held before the drag: nothing moved yet.
    EXPECT_EQ(0, player_frames::SidewaysShift(held, zoomed, 300, 800, 120));
    // Dragged 40 points (80 pixels) to the right: the wood went with the pointer.
    EXPECT_NEAR(80, player_frames::SidewaysShift(dragged, zoomed, 300, 800, 120), 2);
}
} // namespace
