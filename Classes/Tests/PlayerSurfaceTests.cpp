// The player program as the system starts it, in process over the headless host: the
// frames it presents come through the main display's surface (the shell's OpenGL ES
// objects on the view's layer), so a camera's clear colour is what the screen shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Classes/PlayerProgram.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PresentFrameStats.h"

namespace
{
// Exit codes of the child.
enum : int
{
    // Exit statuses must fit in eight bits. The failure codes here do not overlap those of the
    // statistics run, which start at 20, so the number in a failed expectation tells which check
    // stopped it.
    kShowsTheClearColour = 0,
    kNoSurface = 10,
    kNoFrame = 11,
    kOtherColour = 12,
};

// Must run in a process of its own: it sets the process-wide host, data folder and bundle path,
// and its pass observers capture locals by reference, so the main loop must not run again after it
// returns.
int RunPlayerWithAGreenCamera(const std::string& data)
{
    uikit::HeadlessHostOptions options; // 320 x 568 points at scale 2, a manual clock
    options.frames = 16;
    uikit::HeadlessHost host(options);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    // The bundle is the folder that holds the data folder: for "root/Data" it is "root".
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());
    bool made = false;
    // Once the first scene runs, a camera clears the screen green (checked at the end of
    // every pass of the main loop).
    uikit::RunLoop::Main().AddPassObserver(
        [&]
        {
            // The observer runs again on later passes, so `made` keeps it to one camera. The
            // device and the render manager must exist before the camera is created.
            if (made || host.Frame() < 4 || !HasGfxDevice() || GetRenderManagerPtr() == nullptr)
                return;
            GameObject* object = CreateGameObject("green", "Transform", "Camera", nullptr);
            Camera& camera = *object->QueryComponent<Camera>();
            camera.SetClearFlags(Camera::kClearSolidColor);
            camera.SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
            made = true;
        });
    char program[] = "talvo-player";
    char batch[] = "-batchmode";
    char* argv[] = {program, batch, nullptr};
    // Latched while the loop runs, so one matching pass is enough. The null test keeps two missing
    // contexts from counting as a match.
    bool surface = false;
    uikit::RunLoop::Main().AddPassObserver(
        [&]
        {
            // The device's context is the main display surface's.
            if (TalvoGetMainDisplayContextGLES() != nullptr &&
                TalvoGetCurrentContextEAGL() == TalvoGetMainDisplayContextGLES())
                surface = true;
        });
    RunPlayerProgram(2, argv);
    // The host is a local, so the global pointer is cleared before it is destroyed. The object
    // itself is still alive for reading the last frame below.
    uikit::SetHost(nullptr);
    if (!surface)
        return kNoSurface;
    // 320 x 568 points at scale 2 are 640 x 1136 pixels upright, hence 1136 x 640 once turned. A
    // frame of another size returns before its pixels are read.
    const uikit::Image& frame = host.LastPresentedFrame();
    // The player data turns the screen to landscape.
    if (frame.width != 1136 || frame.height != 640)
        return kNoFrame;
    // The colour (0, 1, 0, 1) packs to 0x00FF00FF as RGBA: red 00, green FF, blue 00, alpha FF.
    // The centre (1136 / 2, 640 / 2) and a point near a corner must both match, so a clear that
    // covered just part of the screen fails.
    return frame.PixelRGBA(568, 320) == 0x00FF00FFu && frame.PixelRGBA(5, 5) == 0x00FF00FFu ? kShowsTheClearColour
                                                                                            : kOtherColour;
}

// An application controller that looks at the statistics each present brings.
class StatsReadingController : public TalvoAppController
{
    UIKIT_OBJECT_CLASS(StatsReadingController)
public:
    int presents = 0;
    int withoutStats = 0;
    int notTheFramesOwn = 0;
    int withTimings = 0;

    // Counts instead of asserting, since it runs inside the player; the totals become an exit code
    // after the program ends. The base method still gets the same pointer, null included.
    void CallbackPresent(const TalvoFrameStats* stats) override
    {
        ++presents;
        if (stats == nullptr)
            ++withoutStats;
        else
        {
            // Called inside the device's present: the loop's timings are not yet zeroed.
            const FrameTimings& now = GetFrameTimings();
            const GfxDeviceStats& device = GetGfxDevice().GetFrameStats();
            // The timings must match byte for byte, so any change to the loop's timings between
            // filling the statistics and this call counts as a mismatch.
            if (std::memcmp(&stats->timings, &now, sizeof(FrameTimings)) != 0 ||
                stats->device.GetFrameCount() != device.GetFrameCount() ||
                stats->device.GetCounters().draws.calls != device.GetCounters().draws.calls)
                ++notTheFramesOwn;
            if (stats->timings.behaviourUpdate > 0 || stats->timings.delayedCalls > 0)
                ++withTimings;
        }
        TalvoAppController::CallbackPresent(stats);
    }
};

uikit::Class& StatsReadingController::StaticClass()
{
    // Defined once, on the first call. The name must equal the one assigned to
    // ApplicationDelegateClassName.
    static uikit::Class& cls =
        uikit::Class::Define("PlayerSurfaceStatsReadingController", &TalvoAppController::StaticClass(),
                             uikit::FactoryFor<StatsReadingController>(), nullptr);
    return cls;
}

enum : int
{
    kEveryPresentBringsTheFramesStatistics = 0,
    kNoPresent = 20,
    kPresentWithoutStatistics = 21,
    kStatisticsOfAnotherFrame = 22,
    kNoTimings = 23,
};

int RunPlayerReadingFrameStatistics(const std::string& data)
{
    uikit::HeadlessHostOptions options;
    options.frames = 8;
    uikit::HeadlessHost host(options);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());
    // Called for its side effect: the class is defined before the program starts and its name is
    // needed.
    StatsReadingController::StaticClass();
    ApplicationDelegateClassName = "PlayerSurfaceStatsReadingController";
    int presents = 0, withoutStats = 0, notTheFramesOwn = 0, withTimings = 0;
    uikit::RunLoop::Main().AddPassObserver(
        [&]
        {
            // Totals are copied out on each pass, so the checks after the program ends do not
            // touch the controller. With no such controller the cast gives null and the locals
            // keep their values.
            if (auto* controller = dynamic_cast<StatsReadingController*>(TalvoAppController::Current()))
            {
                presents = controller->presents;
                withoutStats = controller->withoutStats;
                notTheFramesOwn = controller->notTheFramesOwn;
                withTimings = controller->withTimings;
            }
        });
    char program[] = "talvo-player";
    char batch[] = "-batchmode";
    char* argv[] = {program, batch, nullptr};
    RunPlayerProgram(2, argv);
    uikit::SetHost(nullptr);
    // Checked first, because with no presents the two failure counts are also zero and would look
    // like success.
    if (presents == 0)
        return kNoPresent;
    if (withoutStats != 0)
        return kPresentWithoutStatistics;
    if (notTheFramesOwn != 0)
        return kStatisticsOfAnotherFrame;
    // One present with a nonzero timing is enough; single frames may measure zero.
    return withTimings > 0 ? kEveryPresentBringsTheFramesStatistics : kNoTimings;
}
} // namespace

TEST(PlayerSurfaceTest, EachPresentHandsTheShellTheFramesStatistics)
{
    // The process id keeps parallel runs apart, and the removal below clears what an earlier
    // process with the same id left.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-player-stats-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    EXPECT_EQ(kEveryPresentBringsTheFramesStatistics,
              RunInChild([&] { _exit(RunPlayerReadingFrameStatistics(data)); }));
    std::filesystem::remove_all(root);
}

TEST(PlayerSurfaceTest, TheScreenShowsWhatTheEngineRenderedThroughTheMainDisplaysSurface)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-player-surface-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    // A nonzero status from the writer ends the test here, before the player starts on incomplete
    // data.
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    // The whole life runs in a child: start-up runs once per process.
    EXPECT_EQ(kShowsTheClearColour, RunInChild([&] { _exit(RunPlayerWithAGreenCamera(data)); }));
    std::filesystem::remove_all(root);
}
