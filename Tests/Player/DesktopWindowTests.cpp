// The game in a window on a desktop without a touch screen, used as a person at the desk
// uses it: on an X server of the test's own (Xvfb, 1280 x 1024, no window manager) through
// SDL's X11 driver, worked with the server's own pointer, wheel and keyboard. The window
// fits the screen; the left button burns, the wheel zooms, both buttons drag the zoomed
// work piece; O opens the surface list, K logs where its row lies and P closes it; a
// desktop without a sound device plays silently without the sound system's complaints.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "Tests/Player/PlayerSession.h"
#include "Tests/Player/PlayerProcess.h"
// Last: it brings Xlib's macros.
#include "Tests/Player/VirtualDesktop.h"

#include <X11/keysym.h>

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
using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;
using virtual_desktop::DesktopUser;
using virtual_desktop::StartedCommand;
using virtual_desktop::VirtualDisplay;

// The desktop, and the default phone (320 x 568 points, scale 2 on the device) in the
// largest quarter scale that fits it: 1.75.
constexpr int kDesktopWidth = 1280;
constexpr int kDesktopHeight = 1024;
constexpr int kWidth = 560;
constexpr int kHeight = 994;

class DesktopWindow : public player_frames::GameDataSuite<DesktopWindow>
{
public:
    static constexpr const char* kFolderName = "desktop-window";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    static fs::path Home() { return Root() / "home"; }
    static fs::path Frames() { return Root() / "frames"; }
    static fs::path Written(int frame) { return player_frames::FramePath(Frames(), frame); }
};

// The mean brightness of a frame's middle.
double MiddleBrightness(const Frame& frame)
{
    double sum = 0;
    int64_t count = 0;
    for (int32_t y = frame.height / 4; y < frame.height * 3 / 4; ++y)
        for (int32_t x = frame.width / 4; x < frame.width * 3 / 4; ++x, ++count)
            sum += frame.At(x, y)[0] + frame.At(x, y)[1] + frame.At(x, y)[2];
    return count == 0 ? 0.0 : sum / static_cast<double>(count) / 3.0;
}

TEST_F(DesktopWindow, TheWindowFitsAndTakesTheMouseTheWheelAndKeys)
{
    ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    VirtualDisplay display(kDesktopWidth, kDesktopHeight);
    if (!display.Started())
        GTEST_SKIP() << "no X server: " << display.Failure();
    DesktopUser user(display.Display());
    ASSERT_TRUE(user.Connected()) << display.Display();
    ASSERT_EQ(kDesktopWidth, user.ScreenWidth());

    // A first start whose first-run guide has been seen, in a home of its own. ALSA without
    // any device (as without a sound card).
    player_frames::MakeHomeWithGuideSeen(Home());
    fs::remove_all(Frames());
    fs::create_directories(Frames());
    std::ofstream(Root() / "alsa-without-cards.conf").close();
    // The frames the steps below wait for (the clock steps one refresh per frame; frames
    // enough for ten minutes, so only the close ends the run in time).
    std::string frames = "10,40,60,80,100,104,110,150,160,200";
    for (int frame = 12; frame <= 38; frame += 2)
        frames += "," + std::to_string(frame);
    for (int frame = 82; frame <= 98; frame += 2)
        frames += "," + std::to_string(frame);
    StartedCommand player("exec env DISPLAY=" + display.Display() + " WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11 "
                              "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH='" + (Root() / "alsa-without-cards.conf").string() +
                              "' HOME='" + Home().string() +
                              "' LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL= '"
                              TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --window --data '" + Data().string() +
                              "' --frames 36000 --png-frames " + frames + " --png-folder '" + Frames().string() + "'",
                          Root() / "player.out", Root() / "player.log");
    const auto reached = [&](int frame) { return player.WaitFor([&] { return fs::exists(Written(frame)); }, 120); };

    // The window appears at the scale that fits, its title naming the device the default
    // screen stands for, whole on the screen.
    Window window = 0;
    std::string title;
    ASSERT_TRUE(player.WaitFor([&] { return (window = user.FindShownWindow("Talvo", title)) != 0; }, 120))
        << player.Result().output << player.Result().log;
    EXPECT_EQ("Talvo - iPhone 5s, 320 x 568 points at scale 1.75", title);
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(user.Geometry(window, left, top, width, height));
    EXPECT_EQ(kWidth, width);
    EXPECT_EQ(kHeight, height);
    EXPECT_TRUE(left >= 0 && top >= 0 && left + width <= kDesktopWidth && top + height <= kDesktopHeight)
        << left << "," << top << " " << width << "x" << height;
    user.Focus(window);
    ASSERT_TRUE(reached(10)) << player.OutputSoFar() << player.LogSoFar();

    // The left button held and dragged across the wood, one step a presented frame (points
    // 60 to 160 at 320 down, 1.75 pixels a point).
    user.MovePointer(left + 105, top + 560);
    ASSERT_TRUE(reached(12));
    user.Button(1, true);
    for (int step = 1; step <= 12; ++step)
    {
        ASSERT_TRUE(reached(12 + 2 * step));
        user.MovePointer(left + 105 + 175 * step / 12, top + 560);
    }
    ASSERT_TRUE(reached(38));
    user.Button(1, false);

    // Five notches of the wheel towards the screen.
    ASSERT_TRUE(reached(60));
    for (int notch = 0; notch < 5; ++notch)
    {
        user.Button(4, true);
        user.Button(4, false);
    }

    // The right button, then the left beside it, and the pair dragged 70 pixels (40 points)
    // to the right; let go one after the other.
    ASSERT_TRUE(reached(80));
    user.Button(3, true);
    ASSERT_TRUE(reached(82));
    user.Button(1, true);
    for (int step = 1; step <= 7; ++step)
    {
        ASSERT_TRUE(reached(82 + 2 * step));
        user.MovePointer(left + 105 + 175 + 10 * step, top + 560);
    }
    ASSERT_TRUE(reached(100));
    user.Button(1, false);
    ASSERT_TRUE(reached(104));
    user.Button(3, false);

    // O opens the surface list, K logs where its row lies, P closes it.
    ASSERT_TRUE(reached(110));
    user.Key(XK_o);
    ASSERT_TRUE(reached(150));
    user.Key(XK_k);
    ASSERT_TRUE(reached(160));
    user.Key(XK_p);
    ASSERT_TRUE(reached(200));
    user.Close(window);
    ASSERT_TRUE(player.Ends(60)) << "the player did not end when its window was closed";
    const RunResult& run = player.Result();
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", player_frames::Problems(run.output + run.log, {"rror", "failed", "Exception", "OpenGLES", "ALSA"}))
        << run.output << run.log;
    EXPECT_NE(std::string::npos,
              run.output.find("talvo-player: the window shows the screen at scale 1.75 (560 x 994 pixels) to fit the "
                              "desktop's 1280 x 1024"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Audio: no sound device")) << run.output;

    Frame start, burnt, zoomed, dragged, listed, closed;
    ASSERT_TRUE(start.Read(Written(10), kWidth, kHeight));
    ASSERT_TRUE(burnt.Read(Written(40), kWidth, kHeight));
    ASSERT_TRUE(zoomed.Read(Written(80), kWidth, kHeight));
    ASSERT_TRUE(dragged.Read(Written(100), kWidth, kHeight));
    ASSERT_TRUE(listed.Read(Written(150), kWidth, kHeight));
    ASSERT_TRUE(closed.Read(Written(200), kWidth, kHeight));
    // The stroke burns at the tool's tip, above the pointer's path.
    EXPECT_GT(player_frames::DarkerPixels(burnt, start, Area{90, 470, 300, 540}, 8), 800) << "no stroke";
    // The wheel zoomed the wood, and the zoom is kept at leaving.
    EXPECT_GT(player_frames::DifferingShare(zoomed, burnt, Area{0, 560, kWidth, 900}), 0.5);
    EXPECT_EQ("1.5", player_frames::PreferenceValue(Home() / ".config/Talvo/prefs", "DrawingZoom"));
    // Both buttons dragged it with the pointer.
    EXPECT_NEAR(70, player_frames::SidewaysShift(dragged, zoomed, 600, 900, 120), 3);
    // The list opened over the darkened workshop, and closed again.
    EXPECT_LT(MiddleBrightness(listed), MiddleBrightness(dragged) * 0.6);
    EXPECT_GT(MiddleBrightness(closed), MiddleBrightness(dragged) * 0.85);
    // K logged the row's anchored position, "(x, y)", while the list was open.
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n\(-?[0-9.]+, -?[0-9.]+\)\n)"))) << run.output;
}
} // namespace
