// Frames that are the same on every run: talvo-player over the game's own data plays one
// session (a stroke with the line tool and its smoke, the settings opened to choose the dot
// tool, three short dabs whose dots burn at levels drawn from the engine's random numbers,
// then the settings and their info panel fading in) on its stepped clock with a seed. The
// written frames are compared byte for byte: a second run, a run with every job on the
// main thread and one with six job workers give the same bytes as the first; a run with
// another seed burns its dots at other levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "Tests/Player/PlayerProcess.h"
#include "Tests/Player/PlayerSession.h"

namespace deterministic_frames_test
{
namespace fs = std::filesystem;

using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;

// The frames compared: the stroke with its smoke, the dabs, the panels fading in.
const int kFrames[] = {10, 60, 120};

// Script lines of a touch held at a point for the refreshes given (moved or not).
std::string Tap(int refresh, int x, int y, int finger = 9, int held = 2)
{
    std::string script = std::to_string(refresh) + " touch began " + std::to_string(finger) + " " + std::to_string(x) +
                         " " + std::to_string(y) + "\n";
    for (int at = refresh + 2; at < refresh + held; at += 2)
        script += std::to_string(at) + " touch stationary " + std::to_string(finger) + " " + std::to_string(x) + " " +
                  std::to_string(y) + "\n";
    return script + std::to_string(refresh + held) + " touch ended " + std::to_string(finger) + " " + std::to_string(x) +
           " " + std::to_string(y) + "\n";
}

// The session on a tablet held sideways (512 x 384 points; the engine steps every other
// refresh, so frame N shows refresh 2N - 4).
std::string Session()
{
    // A slow stroke with the line tool, the first start's, from refresh 4 to 42.
    std::string script = "4 touch began 0 100 250\n";
    for (int step = 1; step <= 18; ++step)
        script += std::to_string(4 + 2 * step) + " touch moved 0 " + std::to_string(100 + 100 * step / 18) + " " +
                  std::to_string(250 + 12 * step / 18) + "\n";
    script += "42 touch ended 0 200 262\n";
    // The settings (top right), the dot tool, the panel closed.
    script += Tap(46, 439, 35) + Tap(60, 186, 262) + Tap(70, 256, 325);
    // Three dabs of three frames each: a dot's level is drawn from the random numbers.
    script += Tap(80, 300, 200, 3, 6) + Tap(90, 340, 200, 3, 6) + Tap(100, 380, 200, 3, 6);
    // The settings again and their info button, whose panel fades in over them at frame 120.
    return script + Tap(220, 439, 35) + Tap(230, 401, 35);
}

class DeterministicFrames : public player_frames::GameDataSuite<DeterministicFrames>
{
public:
    static constexpr const char* kFolderName = "deterministic";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    static void SetUpTestSuite()
    {
        GameDataSuite::SetUpTestSuite();
        std::ofstream(Root() / "session.txt") << Session();
    }
    static void TearDownTestSuite()
    {
        if (!s_Kept)
            GameDataSuite::TearDownTestSuite();
    }

    // One run of the session in a folder (and home) of its own, the first-run guide seen.
    static RunResult Run(const std::string& name, const std::string& options)
    {
        const fs::path folder = Root() / name;
        fs::remove_all(folder);
        player_frames::MakeHomeWithGuideSeen(folder / "home");
        std::string frames;
        for (int frame : kFrames)
            frames += (frames.empty() ? "" : ",") + std::to_string(frame);
        return RunCommand("TALVO_DEVICE_MODEL=iPad5,3 LANGUAGE= LC_MESSAGES= "
                          "LC_ALL=en_US.UTF-8 " +
                              player_process::OwnHome(folder / "home") + "TALVO_DATA_PATH='" + Data().string() + "' '" +
                              TALVO_PLAYER_EXECUTABLE "' --headless --screen 512x384 --scale 1 --frames 260 --input '" +
                              (Root() / "session.txt").string() + "' --png-frames " + frames + " --png-folder '" +
                              folder.string() + "' " + options,
                          folder / "player.log");
    }

    static std::string Png(const std::string& name, int frame)
    {
        return ReadWhole(player_frames::FramePath(Root() / name, frame));
    }

    static bool s_Kept;
};
bool DeterministicFrames::s_Kept = false;

TEST_F(DeterministicFrames, TheGamesSessionIsTheSameOnEveryRunAndWorkerCountAndFollowsTheSeed)
{
    ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    // The runs go side by side: each keeps its own clock, whatever the others take.
    const struct
    {
        const char* name;
        const char* options;
    } runs[] = {
        {"first", "--seed 7"},
        {"again", "--seed 7"},
        {"main-thread", "--seed 7 --job-workers 0"},
        {"six-workers", "--seed 7 --job-workers 6"},
        {"other-seed", "--seed 8"},
    };
    std::vector<std::future<RunResult>> running;
    for (const auto& run : runs)
        running.push_back(std::async(std::launch::async, [&run] { return Run(run.name, run.options); }));
    for (size_t i = 0; i < running.size(); ++i)
    {
        const RunResult result = running[i].get();
        ASSERT_EQ(0, result.status) << runs[i].name << "\n" << result.output << result.log;
    }

    for (int frame : kFrames)
    {
        const std::string first = Png("first", frame);
        ASSERT_FALSE(first.empty()) << "frame " << frame << " was not written";
        for (const char* same : {"again", "main-thread", "six-workers"})
            EXPECT_TRUE(Png(same, frame) == first) << "frame " << frame << " of the run " << same << " differs";
    }
    // The stroke burns before any dot is drawn; the dabs' dots follow the seed.
    EXPECT_TRUE(Png("other-seed", 10) == Png("first", 10));
    EXPECT_FALSE(Png("other-seed", 60) == Png("first", 60)) << "the dots burnt the same with another seed";
    // The frames stay for a look when something differed.
    s_Kept = HasFailure();
}
} // namespace deterministic_frames_test
