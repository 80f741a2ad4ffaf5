// The game as a user runs it: talvo-databuilder writes the Data folder, talvo-player starts
// headless from it, plays a short touch script, leaves (so the work is saved) and starts
// again over the saved work.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/ManagedImages.h"
#include "Game/BurnMarkManager.h"
#include "Game/BurnMarks.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Tests/Player/KnownStartupErrors.h"
#include "Tests/Player/PlayerProcess.h"
#include "Tests/Player/PlayerSession.h"
#include "Tests/Player/SavedWorkFiles.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;

using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;
using player_frames::DarkerPixels;
using player_frames::DifferingShare;
using saved_work_files::DescribeSavedWork;
using saved_work_files::WriteSavedWork;

// The engine's random generator is seeded with the second at which the game's golden frames
// were first made (1 January 2026, 00:00 UTC), so the dab's random levels burn as they show.
constexpr const char* kGameSeed = "--seed 1767225600";

// Whether a line is one that every start logs today until another issue removes it.
bool IsKnownStartupError(const std::string& line)
{
    for (const KnownStartupError& entry : kKnownStartupErrors)
    {
        if (line == entry.line)
            return true;
    }
    return false;
}

// Lines of the player's output that say the data or the game went wrong.
std::string FirstProblem(const std::string& output)
{
    const char* const signs[] = {"could not be loaded", "corrupted", "serialization layout", "Unable to load",
                                 "not derived from", "refused", "failed", "Exception", "does not match", "OpenGLES error",
                                 // a shader the device could not make programs of
                                 "Unsupported", "creation error", "binary shader data", "link error",
                                 // a class or method the engine requires of the managed images
                                 "Unable to find"};
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        if (IsKnownStartupError(line))
            continue;
        for (const char* sign : signs)
        {
            if (line.find(sign) != std::string::npos)
                return line;
        }
    }
    return std::string();
}

class GameRunTest : public player_frames::GameDataSuite<GameRunTest>
{
public:
    static constexpr const char* kFolderName = "game-run";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    static void SetUpTestSuite()
    {
        GameDataSuite::SetUpTestSuite();
        fs::create_directories(Root() / "home");
    }

    void SetUp() override
    {
        ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    }

    // The player on a tablet with the user's folders under the test's home.
    static RunResult Player(const std::string& options)
    {
        const std::string command = player_process::OwnHome(Root() / "home") + " TALVO_DEVICE_MODEL=iPad5,3" +
                                    " TALVO_DATA_PATH='" + Data().string() + "' '" +
                                    TALVO_PLAYER_EXECUTABLE "' --headless --screen 1024x768 --scale 2 " + kGameSeed + " " + options;
        return RunCommand(command, Root() / "player.log");
    }
};

TEST_F(GameRunTest, ThePlayerRunsFromItsOwnDataAndKeepsTheWorkAcrossStarts)
{
    // A stroke, a dab and a two-finger pinch, then the player leaves the application.
    const fs::path script = Root() / "touches.txt";
    std::ofstream(script) << "# a stroke\n"
                             "5 touch began 0 300 300\n6 touch moved 0 340 310\n7 touch moved 0 380 330\n"
                             "8 touch ended 0 400 340\n"
                             "# a dab\n"
                             "10 touch began 1 500 400\n11 touch stationary 1 500 400\n12 touch stationary 1 500 400\n"
                             "13 touch ended 1 500 400\n"
                             "# a pinch\n"
                             "15 touch began 2 400 400\n15 touch began 3 600 400\n16 touch moved 2 380 400\n"
                             "16 touch moved 3 620 400\n17 touch ended 2 370 400\n17 touch ended 3 630 400\n"
                             "25 app resign\n";
    const RunResult first = Player("--frames 40 --input '" + script.string() + "'");
    ASSERT_EQ(0, first.status) << first.output << first.log;
    // The launch is the application's first step (after the player's own lines).
    const size_t launched = first.output.find("\n-> applicationDidFinishLaunching()\n");
    EXPECT_NE(std::string::npos, launched) << first.output;
    EXPECT_EQ(std::string::npos, first.output.rfind("-> application", launched)) << first.output;
    EXPECT_NE(std::string::npos, first.output.find("-> applicationWillResignActive()\n")) << first.output;
    const std::string ending = "-> applicationWillTerminate()\n";
    ASSERT_GE(first.output.size(), ending.size());
    EXPECT_EQ(ending, first.output.substr(first.output.size() - ending.size()));
    EXPECT_EQ("", FirstProblem(first.output)) << first.output;

    // Leaving saved the work into the user's documents.
    const fs::path saved = Root() / "home/.local/share/Talvo/Wood Burning/Documents/savedwork.dat";
    ASSERT_TRUE(fs::is_regular_file(saved));
    const std::string work = ReadWhole(saved);
    EXPECT_FALSE(work.empty());
    EXPECT_FALSE(fs::exists(saved.string() + ".part"));

    // Started again, the game reads the saved work back and saves it unchanged.
    std::ofstream(Root() / "leave.txt") << "10 app resign\n";
    const RunResult again = Player("--frames 20 --input '" + (Root() / "leave.txt").string() + "'");
    ASSERT_EQ(0, again.status) << again.output << again.log;
    EXPECT_EQ("", FirstProblem(again.output)) << again.output;
    EXPECT_EQ(work, ReadWhole(saved));
}

// Marks saved by an earlier session come back through the data's dot prefab and stroke
// material, and leaving saves them again as they were.
TEST_F(GameRunTest, SavedMarksLoadBackThroughTheGamesData)
{
    const fs::path documents = Root() / "home/.local/share/Talvo/Wood Burning/Documents";
    fs::create_directories(documents);
    const fs::path saved = documents / "savedwork.dat";
    ASSERT_EQ(0, WriteSavedWork(saved, {{Game::BurnMarkRecord::kStroke, {{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}},
                                         {1, 2, 3}, {0.2f, 0.2f, 0.1f}}, {Game::BurnMarkRecord::kDot, {{1, 2, 0}}, {2}, {0.4f}}}));
    const std::string expected = "stroke (0,0) (1,0) (2,0.5) levels 1 2 3\ndot (1,2) levels 2\n";
    ASSERT_EQ(expected, DescribeSavedWork(saved, Root() / "work.txt"));

    std::ofstream(Root() / "leave.txt") << "10 app resign\n";
    const RunResult run = Player("--frames 20 --input '" + (Root() / "leave.txt").string() + "'");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", FirstProblem(run.output)) << run.output;
    EXPECT_EQ(expected, DescribeSavedWork(saved, Root() / "work.txt")) << run.output << run.log;
}

// The number, kinds and levels of the marks in a description of the saved work.
struct MarkSummary
{
    std::vector<std::string> kinds;
    std::vector<std::vector<int>> levels;
    std::vector<size_t> points;
};
MarkSummary Summarise(const std::string& description)
{
    MarkSummary summary;
    std::istringstream lines(description);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        summary.kinds.push_back(word);
        summary.levels.emplace_back();
        size_t points = 0;
        bool inLevels = false;
        while (words >> word)
        {
            if (word == "levels")
                inLevels = true;
            else if (inLevels)
                summary.levels.back().push_back(std::stoi(word));
            else
                ++points;
        }
        summary.points.push_back(points);
    }
    return summary;
}

// Touches burn through the game's tools: a stroke in the first run (the default tool mode
// burns lines at the tool's tip), a dab and a pinch in the second with the dot tool chosen in
// the preferences, a stroke under the finger in the third; each run leaves, so the work is
// saved, and each starts from the one before.
TEST_F(GameRunTest, TouchesBurnMarksThatTheSavedWorkKeeps)
{
    const fs::path documents = Root() / "home/.local/share/Talvo/Wood Burning/Documents";
    const fs::path saved = documents / "savedwork.dat";
    // A work of nothing: without the save, a start would go on from its backup.
    fs::remove(saved);
    fs::remove(saved.string() + ".backup");
    fs::remove_all(Root() / "home/.config");
    // The engine steps every other display refresh: one event every two frames.
    std::ofstream(Root() / "stroke.txt") << "5 touch began 0 300 300\n7 touch moved 0 340 310\n9 touch moved 0 380 330\n"
                                            "11 touch moved 0 420 350\n13 touch ended 0 420 350\n"
                                            "# a pinch burns nothing\n"
                                            "17 touch began 1 400 400\n17 touch began 2 600 400\n19 touch moved 1 380 400\n"
                                            "19 touch moved 2 620 400\n21 touch moved 1 360 400\n21 touch moved 2 640 400\n"
                                            "23 touch ended 1 360 400\n23 touch ended 2 640 400\n"
                                            "27 app resign\n";
    const RunResult first = Player("--frames 40 --input '" + (Root() / "stroke.txt").string() + "'");
    ASSERT_EQ(0, first.status) << first.output << first.log;
    EXPECT_EQ("", FirstProblem(first.output)) << first.output;
    const MarkSummary stroke = Summarise(DescribeSavedWork(saved, Root() / "work.txt"));
    ASSERT_EQ(std::vector<std::string>{"stroke"}, stroke.kinds) << ReadWhole(Root() / "work.txt");
    EXPECT_GE(stroke.points[0], 2u);
    ASSERT_EQ(stroke.levels[0].size(), stroke.points[0]);
    for (int level : stroke.levels[0])
        EXPECT_TRUE(level >= 0 && level < 5) << level;

    // The dot tool, chosen as the player would have left it.
    fs::create_directories(Root() / "home/.config/Talvo/Wood Burning");
    std::ofstream(Root() / "home/.config/Talvo/Wood Burning/prefs") << "i 15 1\nDrawingToolMode2\n";
    std::ofstream(Root() / "dab.txt") << "5 touch began 0 500 400\n7 touch stationary 0 500 400\n9 touch stationary 0 500 400\n"
                                         "11 touch stationary 0 500 400\n13 touch ended 0 500 400\n"
                                         "# a pinch apart zooms in\n"
                                         "17 touch began 1 400 400\n17 touch began 2 600 400\n19 touch moved 1 380 400\n"
                                         "19 touch moved 2 620 400\n21 touch moved 1 340 400\n21 touch moved 2 660 400\n"
                                         "23 touch ended 1 340 400\n23 touch ended 2 660 400\n"
                                         "27 app resign\n";
    const RunResult second = Player("--frames 40 --input '" + (Root() / "dab.txt").string() + "'");
    ASSERT_EQ(0, second.status) << second.output << second.log;
    EXPECT_EQ("", FirstProblem(second.output)) << second.output;
    const MarkSummary both = Summarise(DescribeSavedWork(saved, Root() / "work.txt"));
    ASSERT_EQ((std::vector<std::string>{"stroke", "dot"}), both.kinds) << ReadWhole(Root() / "work.txt");
    EXPECT_EQ(stroke.levels[0], both.levels[0]) << "the stroke came back as it was";
    ASSERT_EQ(1u, both.levels[1].size());
    EXPECT_TRUE(both.levels[1][0] >= 0 && both.levels[1][0] < 5) << both.levels[1][0];
    // Leaving also kept the settings: the pinch zoomed in.
    const std::string prefs = ReadWhole(Root() / "home/.config/Talvo/Wood Burning/prefs");
    const size_t zoom = prefs.find("\nDrawingZoom");
    ASSERT_NE(std::string::npos, zoom) << prefs;
    EXPECT_GT(std::stof(prefs.substr(zoom + std::strlen("\nDrawingZoom"))), 1.0f) << prefs;

    // Lines under the finger (the tool hidden), at full view again.
    std::ofstream(Root() / "home/.config/Talvo/Wood Burning/prefs") << "i 15 1\nDrawingToolMode1\n";
    std::ofstream(Root() / "finger.txt") << "5 touch began 0 200 500\n7 touch moved 0 200 460\n9 touch moved 0 200 420\n"
                                            "11 touch ended 0 200 420\n19 app resign\n";
    const RunResult third = Player("--frames 30 --input '" + (Root() / "finger.txt").string() + "'");
    ASSERT_EQ(0, third.status) << third.output << third.log;
    EXPECT_EQ("", FirstProblem(third.output)) << third.output;
    const MarkSummary all = Summarise(DescribeSavedWork(saved, Root() / "work.txt"));
    ASSERT_EQ((std::vector<std::string>{"stroke", "dot", "stroke"}), all.kinds) << ReadWhole(Root() / "work.txt");
    EXPECT_GE(all.points[2], 2u);
    EXPECT_EQ(both.levels[1], all.levels[1]) << "the dot came back as it was";
    fs::remove_all(Root() / "home/.config");
    fs::remove(saved);
    fs::remove(saved.string() + ".backup");
}

// A dot saved before a stroke: both come back, in their order.
TEST_F(GameRunTest, ADotSavedBeforeAStrokeLoadsBackWithTheStroke)
{
    const fs::path documents = Root() / "home/.local/share/Talvo/Wood Burning/Documents";
    fs::create_directories(documents);
    const fs::path saved = documents / "savedwork.dat";
    ASSERT_EQ(0, WriteSavedWork(saved, {{Game::BurnMarkRecord::kDot, {{1, 2, 0}}, {2}, {0.4f}},
                                        {Game::BurnMarkRecord::kStroke, {{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}}, {1, 2, 3}, {0.2f, 0.2f, 0.1f}}}));
    const std::string expected = "dot (1,2) levels 2\nstroke (0,0) (1,0) (2,0.5) levels 1 2 3\n";
    ASSERT_EQ(expected, DescribeSavedWork(saved, Root() / "work.txt"));

    std::ofstream(Root() / "leave.txt") << "10 app resign\n";
    const RunResult run = Player("--frames 20 --input '" + (Root() / "leave.txt").string() + "'");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", FirstProblem(run.output)) << run.output;
    EXPECT_EQ(expected, DescribeSavedWork(saved, Root() / "work.txt")) << run.output << run.log;
}

// A build that cannot finish leaves the Data folder that was there, whole, and no half
// folder beside it.
TEST_F(GameRunTest, AFailedBuildLeavesThePreviousDataInPlace)
{
    const std::string before = ReadWhole(Data() / "level1");
    const fs::path noAssets = Root() / "no-assets";
    fs::create_directories(noAssets);
    const RunResult failed = RunCommand("'" TALVO_DATABUILDER_EXECUTABLE "' --assets '" +
                                     noAssets.string() + "' '" + Data().string() + "'",
                                 Root() / "builder.log");
    EXPECT_EQ(1, failed.status);
    // The engine's built-in shaders come from the builder's own copy; the game's first
    // shader is missing from the folder given for the game's.
    EXPECT_EQ("talvo-databuilder: cannot read the shader '" + noAssets.string() + "/Shaders/BurnStroke.shader'\n",
              failed.log);
    EXPECT_EQ(before, ReadWhole(Data() / "level1"));
    for (const auto& entry : fs::directory_iterator(Root()))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".building-")) << entry.path();

    // Without a folder, or with an argument it does not know, the usage on standard error
    // and status 2; asked for, the usage on standard output and status 0.
    const RunResult usage = RunCommand("'" TALVO_DATABUILDER_EXECUTABLE "'", Root() / "builder.log");
    EXPECT_EQ(2, usage.status);
    EXPECT_EQ(0u, usage.log.find("talvo-databuilder: no Data folder given\nusage: talvo-databuilder [options] <Data folder>\n"))
        << usage.log;
    const RunResult unknown = RunCommand("ASAN_OPTIONS=detect_leaks=0 '" TALVO_DATABUILDER_EXECUTABLE "' --fast '" +
                                             Data().string() + "'",
                                         Root() / "builder.log");
    EXPECT_EQ(2, unknown.status);
    EXPECT_EQ(0u, unknown.log.find("talvo-databuilder: unknown argument '--fast'\nusage: ")) << unknown.log;
    const RunResult help =
        RunCommand("ASAN_OPTIONS=detect_leaks=0 '" TALVO_DATABUILDER_EXECUTABLE "' --help", Root() / "builder.log");
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.output.find("usage: talvo-databuilder [options] <Data folder>\n")) << help.output;
    EXPECT_NE(std::string::npos, help.output.find("  --version ")) << help.output;
    EXPECT_EQ("", help.log);
    // Both programs name themselves and the engine's version.
    for (const char* program : {TALVO_DATABUILDER_EXECUTABLE, TALVO_PLAYER_EXECUTABLE})
    {
        const RunResult version = RunCommand("ASAN_OPTIONS=detect_leaks=0 '" + std::string(program) + "' --version",
                                             Root() / "builder.log");
        EXPECT_EQ(0, version.status) << program;
        EXPECT_EQ(fs::path(program).filename().string() + ", engine 5.3.5p8 (4ff20829e874)\n", version.output);
        EXPECT_EQ("", version.log);
    }
}
} // namespace

namespace
{
// The tablet's frames: a 512 x 384 screen held sideways, as its size implies.
constexpr int32_t kTabletWidth = 512;
constexpr int32_t kTabletHeight = 384;
// llvmpipe draws the same frame to the bit on one machine; the tolerance only absorbs
// rounding between driver builds.
constexpr int kFrameTolerance = 8;

// A written frame, of the tablet unless read at another size.
struct Frame : player_frames::Frame
{
    bool Read(const fs::path& path, int32_t w = kTabletWidth, int32_t h = kTabletHeight)
    {
        return player_frames::Frame::Read(path, w, h);
    }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A rectangle of the frame (top-left origin, right and bottom excluded).
struct Area : player_frames::Area
{
    static Area Around(int32_t x, int32_t y, int32_t reach)
    {
        return {std::max(0, x - reach), std::max(0, y - reach), x + reach + 1, y + reach + 1};
    }
};

// Points of a frame that are clearly darker than in another of the same size (a burn, or
// the tool over the wood), within area.
std::vector<std::pair<int32_t, int32_t>> DarkerPoints(const Frame& frame, const Frame& base, const Area& area)
{
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t y = area.top; y < std::min(area.bottom, frame.height); ++y)
    {
        for (int32_t x = area.left; x < std::min(area.right, frame.width); ++x)
        {
            const uint8_t* now = frame.At(x, y);
            const uint8_t* was = base.At(x, y);
            if (now[0] + 25 < was[0] && now[1] + 25 < was[1])
                points.emplace_back(x, y);
        }
    }
    return points;
}

// The colour difference at which a pixel counts as changed in DifferingShare, unless a
// check gives its own.
constexpr int kShareTolerance = 24;

// The device a session runs on: its screen in points (wider than tall is held sideways)
// and its model, which chooses the scene.
struct Device
{
    int32_t width;
    int32_t height;
    const char* model;
};
constexpr Device kTablet{kTabletWidth, kTabletHeight, "iPad5,3"};
constexpr Device kPhone{375, 667, "iPhone8,1"};
constexpr Device kTabletUpright{384, 512, "iPad5,3"};

class GameFramesTest : public GameRunTest
{
protected:
    // Failing frames and their difference images stay here after the run.
    static fs::path Output()
    {
        static const fs::path output = fs::current_path() / "GameFramesOutput";
        return output;
    }

    void SetUp() override
    {
        GameRunTest::SetUp();
        fs::remove_all(Root() / "home");
        fs::create_directories(Root() / "home");
        fs::remove_all(Output());
        fs::create_directories(Output());
    }

    // The player in the given locale over a script, writing the presented frames listed;
    // extra is put before the command (environment settings).
    static RunResult Session(const std::string& locale, const std::string& script, const std::string& frames,
                             int32_t length = 50, const Device& device = kTablet, const std::string& extra = "")
    {
        const fs::path pictures = Root() / "frames";
        fs::remove_all(pictures);
        fs::create_directories(pictures);
        std::ofstream(Root() / "session.txt") << script;
        const std::string command = extra + " " + player_process::OwnHome(Root() / "home") + " LANGUAGE= LC_MESSAGES= LC_ALL=" + locale +
                                    " TALVO_DEVICE_MODEL=" + device.model +
                                    " TALVO_DATA_PATH='" +
                                    Data().string() + "' '" TALVO_PLAYER_EXECUTABLE "' --headless " + kGameSeed + " --screen " +
                                    std::to_string(device.width) + "x" + std::to_string(device.height) + " --scale 1 --frames " +
                                    std::to_string(length) + " --input '" + (Root() / "session.txt").string() + "' --png-frames " +
                                    frames + " --png-folder '" + pictures.string() + "'";
        return RunCommand(command, Root() / "player.log");
    }
    // A session that must run clean: the player ends well and reports no problem.
    static void Play(const std::string& locale, const std::string& script, const std::string& frames, int32_t length = 50,
                     const Device& device = kTablet, const std::string& extra = "")
    {
        const RunResult run = Session(locale, script, frames, length, device, extra);
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", FirstProblem(run.output)) << run.output;
    }

    static fs::path Written(uint64_t frame)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%05llu.png", static_cast<unsigned long long>(frame));
        return Root() / "frames" / name;
    }

    // Compares a frame with its golden image; a failing frame and its difference image are
    // kept in the output folder.
    static std::string Compare(const std::string& name, const Frame& frame)
    {
        const fs::path before = fs::current_path();
        fs::current_path(Output());
        const std::string result =
            golden_image::CompareWithGolden(TALVO_GAME_GOLDEN_DIR, name, frame.width, frame.height, frame.pixels, kFrameTolerance);
        fs::current_path(before);
        return result;
    }

    static void SeenGuide(const std::string& more = "")
    {
        fs::create_directories(Root() / "home/.config/Talvo/Wood Burning");
        std::ofstream(Root() / "home/.config/Talvo/Wood Burning/prefs") << "i 17 1\nFirstRunGuideSeen1\n" << more;
    }
};

// Taps in frame points (a press and, a frame later, its release).
std::string Tap(int32_t frame, int32_t x, int32_t y)
{
    return std::to_string(frame) + " touch began 9 " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(frame + 1) + " touch ended 9 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// A finger's straight drag from one point to another in steps two frames apart (the engine
// steps every other display refresh), starting at frame first.
std::string Drag(int32_t finger, int32_t first, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t steps)
{
    const std::string name = " " + std::to_string(finger) + " ";
    std::string script = std::to_string(first) + " touch began" + name + std::to_string(x0) + " " + std::to_string(y0) + "\n";
    for (int32_t step = 1; step <= steps; ++step)
    {
        const int32_t x = x0 + (x1 - x0) * step / steps;
        const int32_t y = y0 + (y1 - y0) * step / steps;
        script += std::to_string(first + 2 * step) + " touch moved" + name + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    script += std::to_string(first + 2 * steps + 2) + " touch ended" + name + std::to_string(x1) + " " + std::to_string(y1) + "\n";
    return script;
}

// A stroke from the left towards the middle, starting at frame first; the tool's tip (and
// the smoke) rides above the finger.
std::string Stroke(int32_t first)
{
    return Drag(0, first, 80, 300, 152, 300, 6);
}

// Two fingers moving together (a pan) or apart (a pinch) in steps two frames apart.
std::string TwoFingers(int32_t first, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t dax, int32_t day, int32_t dbx,
                       int32_t dby, int32_t steps)
{
    std::string script = std::to_string(first) + " touch began 1 " + std::to_string(ax) + " " + std::to_string(ay) + "\n" +
                         std::to_string(first) + " touch began 2 " + std::to_string(bx) + " " + std::to_string(by) + "\n";
    for (int32_t step = 1; step <= steps; ++step)
    {
        const int32_t frame = first + 2 * step;
        script += std::to_string(frame) + " touch moved 1 " + std::to_string(ax + dax * step) + " " + std::to_string(ay + day * step) + "\n";
        script += std::to_string(frame) + " touch moved 2 " + std::to_string(bx + dbx * step) + " " + std::to_string(by + dby * step) + "\n";
    }
    const int32_t end = first + 2 * steps + 2;
    script += std::to_string(end) + " touch ended 1 " + std::to_string(ax + dax * steps) + " " + std::to_string(ay + day * steps) + "\n";
    script += std::to_string(end) + " touch ended 2 " + std::to_string(bx + dbx * steps) + " " + std::to_string(by + dby * steps) + "\n";
    return script;
}

// Where the controls are on the tablet held sideways (the controls' canvas is 1536 x 1152
// units there, three units a point): the corners' buttons and the settings' rows.
constexpr int32_t kSettingsButtonX = 439, kSettingsButtonY = 37;
constexpr int32_t kSurfaceButtonX = 458, kSurfaceButtonY = 341;
constexpr int32_t kSmokeToggleX = 344, kSmokeToggleY = 155;
constexpr int32_t kPickPictureX = 401, kPickPictureY = 215;
constexpr int32_t kShareX = 344, kShareY = 275;
constexpr int32_t kCloseX = 256, kCloseY = 339;
constexpr int32_t kInfoX = 399, kInfoY = 35;

// The player's own frames of a session over the game's data: the workshop as it starts
// (English, and German for a regional German locale), the tool where a stroke ended, and a
// dab's burn mark through the work piece's capture.
TEST_F(GameFramesTest, ASessionDrawsTheFramesOfTheGoldenImages)
{
    // The workshop, then a stroke with the line tool (the first start's tool), drawn slowly
    // (under two points a frame) so that it burns dark.
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", Drag(0, 5, 150, 250, 190, 266, 25) + "75 app resign\n", "4,35", 80));
    Frame start;
    Frame afterStroke;
    ASSERT_TRUE(start.Read(Written(4)));
    ASSERT_TRUE(afterStroke.Read(Written(35)));
    EXPECT_EQ("", Compare("game_workshop_start", start));
    // The stroke burns at the tool's tip, above the finger.
    EXPECT_GT(DarkerPixels(afterStroke, start, Area{160, 200, 215, 265}), 20) << "no stroke above the finger";

    // A dab with the dot tool, over the saved stroke. Its level is drawn at random, so its
    // square is checked for a mark. A later start: the first-run guide has been seen and
    // shows no hint.
    // The dab is held for two thirds of a second: each further dot burns over the last, so it
    // ends darker than the lightest level whatever the first draws were.
    SeenGuide("i 15 1\nDrawingToolMode2\n");
    std::string dab = "5 touch began 0 250 200\n";
    for (int32_t frame = 7; frame <= 45; frame += 2)
        dab += std::to_string(frame) + " touch stationary 0 250 200\n";
    dab += "47 touch ended 0 250 200\n75 app resign\n";
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", dab, "36", 80));
    Frame afterDab;
    ASSERT_TRUE(afterDab.Read(Written(36)));
    // The mark burns at the tool's tip, above the finger.
    EXPECT_GE(DarkerPixels(afterDab, start, Area::Around(250, 180, 10)), 3) << "no burn mark above the dab";

    // A regional German locale gets the German table.
    fs::remove_all(Root() / "home");
    fs::create_directories(Root() / "home");
    ASSERT_NO_FATAL_FAILURE(Play("de_AT.UTF-8", "10 app resign\n", "4"));
    Frame germanStart;
    ASSERT_TRUE(germanStart.Read(Written(4)));
    EXPECT_EQ("", Compare("game_workshop_start_german", germanStart));
    EXPECT_NE(start.pixels, germanStart.pixels) << "the labels did not change with the language";
}

// The surface button opens the surface list over the darkened workshop, centred on the
// default surface; dragging the row sideways brings the third surface to the middle, and a
// tap on it chooses it: the wood changes and the choice is kept.
TEST_F(GameFramesTest, TheSurfaceListIsDraggedToTheThirdSurfaceAndItIsChosen)
{
    SeenGuide();
    // Each drag moves the row by about two items (140 points each); the row glides to the
    // nearest item between drags.
    std::string script = Tap(5, kSurfaceButtonX, kSurfaceButtonY);
    for (int32_t swipe = 0; swipe < 5; ++swipe)
        script += Drag(0, 45 + 30 * swipe, 145, 200, 445, 200, 6);
    script += Tap(205, 256, 192) + "260 app resign\n";
    // Presented frames are every other display refresh: 20 is refresh 40.
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", script, "4,20,100,125", 265));
    Frame before;
    Frame list;
    Frame dragged;
    Frame after;
    ASSERT_TRUE(before.Read(Written(4)));
    ASSERT_TRUE(list.Read(Written(20)));
    ASSERT_TRUE(dragged.Read(Written(100)));
    ASSERT_TRUE(after.Read(Written(125)));
    EXPECT_EQ("", Compare("game_surface_list", list));
    // The row moved: the middle of the list shows another surface.
    EXPECT_GT(DifferingShare(list, dragged, Area{220, 170, 292, 214}, kShareTolerance), 0.2);
    const std::string prefs = ReadWhole(Root() / "home/.config/Talvo/Wood Burning/prefs");
    EXPECT_NE(std::string::npos, prefs.find("DrawingSurface2\n")) << prefs;
    // The wood is another (the third wood is close in tone to the first start's: most of it
    // differs by more than a twentieth of the range).
    EXPECT_GT(DifferingShare(before, after, Area{100, 120, 400, 280}, 12), 0.5);
}

// Zoomed in twice and panned, a stroke still burns under the finger, and a mark burnt
// before the zoom lies on the same wood, twice as far from the middle.
TEST_F(GameFramesTest, MarksFollowTheZoomAndAStrokeLandsUnderTheFinger)
{
    // The finger tool burns under the finger (no tip above it); no smoke hides the marks.
    SeenGuide("i 15 1\nDrawingToolMode1\ni 12 1\nDrawingSmoke0\n");
    // A short stroke right of the middle at zoom 1, then a pinch about the middle to zoom 2.
    // Strokes are drawn slowly (two points a frame), so that they burn dark.
    std::string script = Drag(0, 5, 300, 150, 320, 150, 10);
    script += TwoFingers(31, 236, 250, 276, 250, -30, 0, 30, 0, 4);
    // A pan to the left and up, then a stroke drawn while zoomed and panned.
    script += TwoFingers(55, 300, 300, 340, 300, -10, -6, -10, -6, 4);
    script += Drag(0, 71, 120, 260, 220, 260, 50);
    script += "181 app resign\n";
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", script, "2,17,26,35,90", 185));
    Frame start, marked, zoomed, panned, stroked;
    ASSERT_TRUE(start.Read(Written(2)));
    ASSERT_TRUE(marked.Read(Written(17)));
    ASSERT_TRUE(zoomed.Read(Written(26)));
    ASSERT_TRUE(panned.Read(Written(35)));
    ASSERT_TRUE(stroked.Read(Written(90)));
    const std::string prefs = ReadWhole(Root() / "home/.config/Talvo/Wood Burning/prefs");
    ASSERT_NE(std::string::npos, prefs.find("DrawingZoom2\n")) << prefs;

    // The first stroke, from x 300 to 320 at y 150 (the middle is 256, 192).
    const auto first = DarkerPoints(marked, start, Area{280, 130, 350, 170});
    ASSERT_GT(first.size(), 20u) << "the first stroke burnt nothing";
    // At zoom 2 about the middle it lies from x 344 to 384 at y 108, on the same grain: each
    // of its points, moved twice as far from the middle, is on a mark there (darker than the
    // wood a little above and below it in the same frame; the grain runs up and down).
    auto onMark = [&zoomed](int32_t x, int32_t y) {
        for (int32_t dy = -1; dy <= 1; ++dy)
        {
            for (int32_t dx = -1; dx <= 1; ++dx)
            {
                const int32_t px = x + dx;
                const int32_t py = y + dy;
                if (!zoomed.Inside(px, py - 12) || !zoomed.Inside(px, py + 12))
                    continue;
                const int value = zoomed.At(px, py)[0];
                if (value + 20 < zoomed.At(px, py - 12)[0] && value + 20 < zoomed.At(px, py + 12)[0])
                    return true;
            }
        }
        return false;
    };
    int onGrain = 0;
    for (const auto& [x, y] : first)
        onGrain += onMark(256 + (x - 256) * 2, 192 + (y - 192) * 2) ? 1 : 0;
    EXPECT_GT(onGrain, static_cast<int>(first.size()) * 9 / 10) << "the mark left its place on the wood";

    // The stroke drawn while zoomed and panned: every burnt column lies under the finger's
    // path (y 260) within 2 points, and it reaches from near where the finger began (its
    // first points burn lighter while the finger's pace settles).
    const auto stroke = DarkerPoints(stroked, panned, Area{100, 250, 240, 272});
    ASSERT_GT(stroke.size(), 40u) << "the zoomed stroke burnt nothing";
    std::map<int32_t, std::pair<int64_t, int32_t>> columns;
    for (const auto& [x, y] : stroke)
    {
        columns[x].first += y;
        ++columns[x].second;
    }
    for (const auto& [x, sum] : columns)
    {
        const double middle = static_cast<double>(sum.first) / sum.second;
        EXPECT_NEAR(260.0, middle, 2.0) << "column " << x;
    }
    EXPECT_LE(columns.begin()->first, 140);
    EXPECT_GE(columns.rbegin()->first, 205);
}

// A picture picked from the album shows on the work piece, half see-through over the wood;
// sharing hands on the work itself, without the settings panel over it.
TEST_F(GameFramesTest, APickedPictureShowsAndTheShareHoldsTheWork)
{
    SeenGuide();
    // A plain blue picture in the album.
    const fs::path album = Root() / "album";
    const fs::path outbox = Root() / "outbox";
    fs::remove_all(album);
    fs::remove_all(outbox);
    fs::create_directories(album);
    fs::create_directories(outbox);
    std::vector<uint8_t> blue(static_cast<size_t>(64 * 48 * 4));
    for (size_t i = 0; i < blue.size(); i += 4)
    {
        blue[i] = 20;
        blue[i + 1] = 60;
        blue[i + 2] = 230;
        blue[i + 3] = 255;
    }
    ASSERT_TRUE(golden_image::WritePNG((album / "picture.png").string(), 64, 48, blue));
    const std::string script = Tap(5, kSettingsButtonX, kSettingsButtonY) + Tap(21, kPickPictureX, kPickPictureY) +
                               Tap(31, kCloseX, kCloseY) + Tap(45, kSettingsButtonX, kSettingsButtonY) +
                               Tap(61, kShareX, kShareY) + "95 app resign\n";
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", script, "2,20,29", 100, kTablet,
                                 "TALVO_PHOTO_ALBUM='" + album.string() + "' TALVO_SHARE_OUTBOX='" + outbox.string() + "'"));
    Frame start, picture, panel;
    ASSERT_TRUE(start.Read(Written(2)));
    ASSERT_TRUE(picture.Read(Written(20)));
    ASSERT_TRUE(panel.Read(Written(29)));
    // The middle of the work piece turned blue.
    int bluer = 0;
    const Area middle{156, 142, 356, 242};
    for (int32_t y = middle.top; y < middle.bottom; ++y)
        for (int32_t x = middle.left; x < middle.right; ++x)
            bluer += picture.At(x, y)[2] > start.At(x, y)[2] + 40 && picture.At(x, y)[0] + 30 < start.At(x, y)[0] ? 1 : 0;
    EXPECT_GT(bluer, 200 * 100 * 9 / 10) << "the picture does not show";

    // The shared image is the screen without the controls: the work with its picture,
    // where the panel stood over it a frame before.
    Frame shared;
    ASSERT_TRUE(shared.Read(outbox / "share-1.png")) << "nothing was shared";
    EXPECT_LT(DifferingShare(shared, picture, Area{100, 100, 412, 300}, kShareTolerance), 0.02);
    EXPECT_GT(DifferingShare(panel, picture, Area{100, 100, 412, 300}, kShareTolerance), 0.5);

    // On a phone held upright the same 4:3 picture fits the screen whole, its aspect kept: as
    // wide as the screen (375 points), three quarters of that high (281), in the middle.
    SeenGuide();
    const std::string phoneScript = Tap(5, 303, 36) + Tap(41, 329, 356) + Tap(61, 187, 477) + "95 app resign\n";
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", phoneScript, "2,48", 100, kPhone, "TALVO_PHOTO_ALBUM='" + album.string() + "'"));
    Frame phoneStart, phonePicture;
    ASSERT_TRUE(phoneStart.Read(Written(2), kPhone.width, kPhone.height));
    ASSERT_TRUE(phonePicture.Read(Written(48), kPhone.width, kPhone.height));
    auto blueAt = [&](int32_t x, int32_t y) {
        return phonePicture.At(x, y)[2] > phoneStart.At(x, y)[2] + 40 && phonePicture.At(x, y)[0] + 30 < phoneStart.At(x, y)[0];
    };
    int32_t top = kPhone.height, bottom = -1, left = kPhone.width, right = -1;
    for (int32_t y = 0; y < kPhone.height; ++y)
    {
        for (int32_t x = 0; x < kPhone.width; ++x)
        {
            if (!blueAt(x, y))
                continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    EXPECT_LE(left, 1) << "the picture does not reach the left edge";
    EXPECT_GE(right, kPhone.width - 2) << "the picture does not reach the right edge";
    EXPECT_NEAR(281, bottom - top + 1, 3) << "the picture's aspect changed";
    EXPECT_NEAR(kPhone.height / 2, (top + bottom) / 2, 2) << "the picture is not in the middle";
}

// Turned sideways and back, on a phone and a tablet: the controls stay inside the screen
// (the settings button in the top right corner, the surface button in the bottom right),
// the wood fills the screen without bars, and a round dab stays round.
TEST_F(GameFramesTest, BothOrientationsFitOnPhoneAndTablet)
{
    for (const Device& device : {kPhone, kTabletUpright})
    {
        SCOPED_TRACE(device.model);
        SeenGuide("i 15 1\nDrawingToolMode2\n");
        const int32_t w = device.width;
        const int32_t h = device.height;
        // A dab in the middle held for two thirds of a second, then (once its smoke has gone)
        // the device turns sideways and back.
        const std::string middle = " 0 " + std::to_string(w / 2) + " " + std::to_string(h / 2) + "\n";
        std::string script = "5 touch began" + middle;
        for (int32_t frame = 7; frame <= 45; frame += 2)
            script += std::to_string(frame) + " touch stationary" + middle;
        script += "47 touch ended" + middle + "120 orientation 3\n160 orientation 1\n195 app resign\n";
        // Each dot of a dab burns at a level drawn from the engine's random numbers: the run's
        // seed (kGameSeed) makes the dab burn as dark as in the golden images on every run.
        ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", script, "2,55,75,95", 200, device));
        Frame start, upright, sideways, back;
        ASSERT_TRUE(start.Read(Written(2), w, h));
        ASSERT_TRUE(upright.Read(Written(55), w, h));
        ASSERT_TRUE(sideways.Read(Written(75), h, w)) << "the frame did not turn";
        ASSERT_TRUE(back.Read(Written(95), w, h));
        if (device.model == kPhone.model)
        {
            EXPECT_EQ("", Compare("game_phone_upright", upright));
            EXPECT_EQ("", Compare("game_phone_sideways", sideways));
        }
        for (Frame* frame : {&upright, &sideways, &back})
        {
            // No bars: every edge of the screen shows the wood, never the camera's background.
            int bars = 0;
            for (int32_t x = 0; x < frame->width; ++x)
                for (int32_t y : {0, frame->height / 2, frame->height - 1})
                    bars += frame->At(x, y)[0] == 41 && frame->At(x, y)[1] == 28 && frame->At(x, y)[2] == 18 ? 1 : 0;
            EXPECT_EQ(0, bars);
            // The settings button's panel colour in the top right corner, wholly inside.
            const uint8_t* settings = frame->At(frame->width - 20, 18);
            EXPECT_LT(std::abs(settings[0] - 82) + std::abs(settings[1] - 56) + std::abs(settings[2] - 35), 40)
                << "no settings button in the top right corner";
        }
        // The dab is as wide as it is high, upright, sideways and back: upright against the
        // wood before it, sideways (where no frame without it exists) by its burnt colour,
        // far darker than any wood.
        auto expectRound = [](const std::vector<std::pair<int32_t, int32_t>>& dark, const char* when) {
            ASSERT_GT(dark.size(), 4u) << when;
            int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
            for (const auto& [x, y] : dark)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            EXPECT_NEAR(right - left, bottom - top, 1) << "the dab is not round " << when;
        };
        const Area uprightMiddle{w / 2 - 40, h / 2 - 70, w / 2 + 41, h / 2 + 10};
        expectRound(DarkerPoints(upright, start, uprightMiddle), "upright");
        expectRound(DarkerPoints(back, start, uprightMiddle), "turned back");
        std::vector<std::pair<int32_t, int32_t>> burnt;
        for (int32_t y = h / 2 - 70; y < h / 2 + 10; ++y)
            for (int32_t x = w / 2 - 40; x < w / 2 + 41; ++x)
                if (sideways.Inside(x + (h - w) / 2, y + (w - h) / 2) && sideways.At(x + (h - w) / 2, y + (w - h) / 2)[0] < 110)
                    burnt.emplace_back(x, y);
        expectRound(burnt, "sideways");
    }
}

// The settings open over the workshop with their controls apart, and the smoke toggle there
// switches the tools' smoke off: a stroke then draws no smoke above its tip.
TEST_F(GameFramesTest, TheSettingsOpenAndTheirSmokeToggleStopsTheSmoke)
{
    // Smoke as the game starts: puffs rise from the tip while the stroke burns.
    SeenGuide();
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8", Drag(0, 33, 80, 300, 152, 300, 6) + "55 app resign\n", "22", 60));
    Frame smoking;
    ASSERT_TRUE(smoking.Read(Written(22)));

    // The settings opened, the smoke switched off and the settings closed, then the same stroke.
    SeenGuide();
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8",
                                 Tap(5, kSettingsButtonX, kSettingsButtonY) + Tap(21, kSmokeToggleX, kSmokeToggleY) +
                                     Tap(27, kCloseX, kCloseY) + Drag(0, 33, 80, 300, 152, 300, 6) + "55 app resign\n",
                                 "9,22", 60));
    Frame settings;
    Frame clear;
    ASSERT_TRUE(settings.Read(Written(9)));
    ASSERT_TRUE(clear.Read(Written(22)));
    EXPECT_EQ("", Compare("game_settings_open", settings));

    // Above the tip, the smoking frame is greyer where it differs from the clear one.
    const Area aboveTip{70, 200, 165, 270};
    int greyer = 0;
    for (int32_t y = aboveTip.top; y < aboveTip.bottom; ++y)
    {
        for (int32_t x = aboveTip.left; x < aboveTip.right; ++x)
        {
            const uint8_t* with = smoking.At(x, y);
            const uint8_t* without = clear.At(x, y);
            if (std::abs(with[0] - without[0]) + std::abs(with[2] - without[2]) > 20 && with[0] - with[2] < without[0] - without[2])
                ++greyer;
        }
    }
    EXPECT_GT(greyer, 40) << "no smoke above the stroke's tip";
    // Below the finger nothing differs: the smoke rises.
    const Area belowFinger{60, 315, 200, 340};
    int differing = 0;
    for (int32_t y = belowFinger.top; y < belowFinger.bottom; ++y)
        for (int32_t x = belowFinger.left; x < belowFinger.right; ++x)
            differing += std::equal(smoking.At(x, y), smoking.At(x, y) + 3, clear.At(x, y)) ? 0 : 1;
    EXPECT_EQ(0, differing);
}

// The settings' info button shows the info panel while its clip plays, then hides it.
TEST_F(GameFramesTest, TheInfoButtonShowsTheInfoPanelForItsClip)
{
    SeenGuide();
    // The settings fade in fully before the info button is pressed.
    ASSERT_NO_FATAL_FAILURE(Play("en_US.UTF-8",
                                 Tap(5, kSettingsButtonX, kSettingsButtonY) + Tap(65, kInfoX, kInfoY) + "210 app resign\n",
                                 "30,47,102", 215));
    Frame settings;
    Frame shown;
    Frame after;
    ASSERT_TRUE(settings.Read(Written(30)));
    ASSERT_TRUE(shown.Read(Written(47)));
    ASSERT_TRUE(after.Read(Written(102)));
    EXPECT_EQ("", Compare("game_info_panel", shown));
    // Once its clip ended the panel is gone and the settings show as before.
    EXPECT_LT(DifferingShare(after, settings, Area{0, 0, kTabletWidth, kTabletHeight}, kShareTolerance), 0.01);
}
} // namespace

namespace
{
// A player started as its own process, ended from outside: its standard output and error go
// to files beside the data.
class SpawnedPlayer
{
public:
    // With a waiting signal the player starts with that signal blocked and already sent, as
    // from a launcher that blocked it: it arrives once the player takes it. bash keeps the
    // blocked signal through its exec; dash would take it itself.
    SpawnedPlayer(const std::string& command, const fs::path& output, const fs::path& log, int waitingSignal = 0)
        : m_Output(output), m_Log(log)
    {
        std::fflush(nullptr);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            const std::string line = "exec env " + command + " >'" + output.string() + "' 2>'" + log.string() + "'";
            if (waitingSignal != 0)
            {
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, waitingSignal);
                sigprocmask(SIG_BLOCK, &blocked, nullptr);
                kill(getpid(), waitingSignal);
                execl("/bin/bash", "bash", "-c", line.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~SpawnedPlayer()
    {
        if (m_Pid > 0 && !m_Ended)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Started() const { return m_Pid > 0; }
    // Waits (bounded) until the condition holds while the process runs.
    template <class Condition>
    bool WaitFor(Condition condition, int seconds = 240)
    {
        for (int tick = 0; tick < seconds * 20; ++tick)
        {
            if (condition())
                return true;
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            {
                m_Ended = true;
                m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return condition();
            }
            usleep(50 * 1000);
        }
        return false;
    }
    // Sends the signal (0 sends none), waits for the end; the exit status (-1 when killed by a
    // signal).
    RunResult EndWith(int signal)
    {
        if (!m_Ended)
        {
            kill(m_Pid, signal);
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Ended = true;
            m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        RunResult result;
        result.status = m_Status;
        result.output = ReadWhole(m_Output);
        result.log = ReadWhole(m_Log);
        return result;
    }

private:
    pid_t m_Pid = -1;
    bool m_Ended = false;
    int m_Status = -1;
    fs::path m_Output;
    fs::path m_Log;
};

const char kQuitAnnouncements[] =
    "-> applicationWillResignActive()\n-> applicationDidEnterBackground()\n-> applicationWillTerminate()\n";

// Every way out of the Linux hosts keeps the work: the application resigns, goes to the
// background and terminates, and the game saves on losing the focus.
class HostQuitSavesWork : public GameFramesTest
{
protected:
    static std::string PlayerCommand(const std::string& options)
    {
        return player_process::OwnHome(Root() / "home") +
               " LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPad5,3 "
               "TALVO_DATA_PATH='" + Data().string() + "' '" TALVO_PLAYER_EXECUTABLE "' " + kGameSeed + " " + options;
    }
    static fs::path Saved() { return Root() / "home/.local/share/Talvo/Wood Burning/Documents/savedwork.dat"; }

    // A stroke, then the run ends by a signal in real time once the stroke is well over.
    static RunResult StrokeEndedBy(int signal)
    {
        std::ofstream(Root() / "session.txt") << Stroke(5);
        const fs::path pictures = Root() / "frames";
        fs::remove_all(pictures);
        fs::create_directories(pictures);
        SpawnedPlayer player(PlayerCommand("--headless --screen 512x384 --scale 1 --input '" +
                                           (Root() / "session.txt").string() + "' --png-frames 30 --png-folder '" +
                                           pictures.string() + "'"),
                             Root() / "spawned.out", Root() / "spawned.log");
        EXPECT_TRUE(player.Started());
        EXPECT_TRUE(player.WaitFor([&] { return fs::exists(Written(30)); })) << ReadWhole(Root() / "spawned.log");
        return player.EndWith(signal);
    }

    // What the second start shows where the stroke burned, against the first start before it.
    static int StrokePixelsOnRestart(Frame& before)
    {
        const RunResult again = Session("en_US.UTF-8", "", "8", 20);
        EXPECT_EQ(0, again.status) << again.output << again.log;
        EXPECT_EQ("", FirstProblem(again.output)) << again.output;
        Frame restarted;
        EXPECT_TRUE(restarted.Read(Written(8)));
        m_Restarted = restarted;
        // The quick stroke burns the lightest level, a little darker than most of the wood
        // but lighter than its dark grain: every pixel it changed counts.
        const Area stroke{70, 255, 165, 285};
        return static_cast<int>(DifferingShare(restarted, before, stroke, 10) * (stroke.right - stroke.left) *
                                (stroke.bottom - stroke.top));
    }
    static Frame m_Restarted;
};
Frame HostQuitSavesWork::m_Restarted;

TEST_F(HostQuitSavesWork, AStrokeSurvivesTheFrameLimitSignalsAndTheWindowsClose)
{
    // The frame limit: the run ends after its frames (no "app resign" in the script).
    const RunResult limited = Session("en_US.UTF-8", Stroke(5), "4", 40);
    ASSERT_EQ(0, limited.status) << limited.output << limited.log;
    EXPECT_EQ("", FirstProblem(limited.output)) << limited.output;
    ASSERT_GE(limited.output.size(), std::strlen(kQuitAnnouncements));
    EXPECT_EQ(kQuitAnnouncements, limited.output.substr(limited.output.size() - std::strlen(kQuitAnnouncements)));
    Frame before;
    ASSERT_TRUE(before.Read(Written(4)));
    const MarkSummary byLimit = Summarise(DescribeSavedWork(Saved(), Root() / "work.txt"));
    ASSERT_EQ(std::vector<std::string>{"stroke"}, byLimit.kinds) << ReadWhole(Root() / "work.txt");
    EXPECT_GE(byLimit.points[0], 2u);
    // The second start shows it.
    EXPECT_GT(StrokePixelsOnRestart(before), 40);
    EXPECT_EQ("", Compare("game_saved_stroke", m_Restarted));

    // SIGTERM and SIGINT in real time.
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        fs::remove_all(Root() / "home");
        fs::create_directories(Root() / "home");
        const RunResult ended = StrokeEndedBy(signal);
        ASSERT_EQ(0, ended.status) << ended.output << ended.log;
        EXPECT_EQ("", FirstProblem(ended.output)) << ended.output;
        ASSERT_GE(ended.output.size(), std::strlen(kQuitAnnouncements));
        EXPECT_EQ(kQuitAnnouncements, ended.output.substr(ended.output.size() - std::strlen(kQuitAnnouncements)));
        const MarkSummary bySignal = Summarise(DescribeSavedWork(Saved(), Root() / "work.txt"));
        ASSERT_EQ(std::vector<std::string>{"stroke"}, bySignal.kinds) << ReadWhole(Root() / "work.txt");
        EXPECT_GE(bySignal.points[0], 2u);
        EXPECT_GT(StrokePixelsOnRestart(before), 40);
    }

    // The window host (SDL's offscreen video) closed by SDL's quit event, which SDL makes of
    // a SIGTERM: the work read at its start is saved again.
    ASSERT_TRUE(fs::exists(Saved()));
    const std::string work = ReadWhole(Saved());
    fs::last_write_time(Saved(), fs::file_time_type::clock::now() - std::chrono::hours(24));
    const auto stamped = fs::last_write_time(Saved());
    SpawnedPlayer window("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                             PlayerCommand("--window --screen 512x384 --scale 1"),
                         Root() / "window.out", Root() / "window.log");
    ASSERT_TRUE(window.Started());
    // SDL turns the signal into its quit event once its video is up; the host takes the
    // event when it runs, after the engine started.
    ASSERT_TRUE(window.WaitFor([&] { return ReadWhole(Root() / "window.log").find("registered mono modules") != std::string::npos; }))
        << ReadWhole(Root() / "window.log");
    const RunResult closed = window.EndWith(SIGTERM);
    ASSERT_EQ(0, closed.status) << closed.output << closed.log;
    EXPECT_EQ("", FirstProblem(closed.output)) << closed.output;
    EXPECT_NE(std::string::npos, closed.output.find(kQuitAnnouncements)) << closed.output;
    EXPECT_NE(stamped, fs::last_write_time(Saved())) << "the window's close saved nothing";
    EXPECT_EQ(work, ReadWhole(Saved()));
}

// A quit signal while the engine starts ends the process there, with status 0 and without
// any of the engine's life-cycle steps.
// A crash leaves a report in the game's caches and one line saying where; the next start
// reads the report as the engine reads reports and tells of it once.
TEST_F(HostQuitSavesWork, ACrashLeavesAReportThatTheNextStartReadsAndTellsOfOnce)
{
    fs::remove_all(Root() / "home");
    fs::create_directories(Root() / "home");
    const fs::path reports = Root() / "home/.cache/Talvo/Wood Burning/CrashReports";
    const RunResult crashed = StrokeEndedBy(SIGSEGV);
    EXPECT_NE(0, crashed.status) << crashed.output << crashed.log;
    std::vector<fs::path> written;
    if (fs::is_directory(reports))
        for (const auto& entry : fs::directory_iterator(reports))
            written.push_back(entry.path());
    ASSERT_EQ(1u, written.size()) << crashed.log;
    const std::string name = written[0].filename().string();
    EXPECT_EQ(0u, name.find("crash-")) << name;
    const std::string said = "talvo-player: crashed on SIGSEGV (sent by process " + std::to_string(getpid()) +
                             "); the crash report is '" + written[0].string() + "'\n";
    const size_t saidAt = crashed.log.find(said);
    EXPECT_NE(std::string::npos, saidAt) << crashed.log;
    EXPECT_EQ(saidAt, crashed.log.rfind(said)) << "said once";
    const std::string report = ReadWhole(written[0]);
    EXPECT_EQ(0u, report.find("TalvoCrashReport 1\n")) << report;
    for (const char* line : {"\nprocess talvo-player\n", "\nexception SIGSEGV\n", "\nidentifier ", "\nthread 0",
                             "\nframe ", "\nimage "})
        EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;

    // The next start tells of it, the one after says nothing more.
    const std::string told = "talvo-player: the run of ";
    const RunResult next = Session("en_US.UTF-8", "", "4", 20);
    ASSERT_EQ(0, next.status) << next.output << next.log;
    const size_t at = next.output.find(told);
    ASSERT_NE(std::string::npos, at) << next.output;
    const std::string line = next.output.substr(at, next.output.find('\n', at) - at);
    EXPECT_NE(std::string::npos, line.find(" crashed (SIGSEGV, sent by process ")) << line;
    EXPECT_NE(std::string::npos, line.find("; its report: '" + written[0].string() + "'")) << line;
    const RunResult after = Session("en_US.UTF-8", "", "4", 20);
    ASSERT_EQ(0, after.status) << after.output << after.log;
    EXPECT_EQ(std::string::npos, after.output.find(told)) << after.output;
}

// A save and settings from before the game had folders of its own, in the engine's folders,
// are found: they move into the game's, and the work loads.
TEST_F(HostQuitSavesWork, TheWorkSavedInTheEnginesEarlierFolderIsFound)
{
    fs::remove_all(Root() / "home");
    fs::create_directories(Root() / "home");
    const RunResult first = Session("en_US.UTF-8", Stroke(5), "4", 40);
    ASSERT_EQ(0, first.status) << first.output << first.log;
    Frame before;
    ASSERT_TRUE(before.Read(Written(4)));
    ASSERT_TRUE(fs::exists(Saved()));
    const std::string work = ReadWhole(Saved());
    // Where the engine kept them before.
    const fs::path earlier = Root() / "home/.local/share/Talvo/Documents/savedwork.dat";
    fs::create_directories(earlier.parent_path());
    fs::rename(Saved(), earlier);
    fs::remove_all(Root() / "home/.local/share/Talvo/Wood Burning");
    const fs::path prefs = Root() / "home/.config/Talvo/Wood Burning/prefs";
    const std::string settings = ReadWhole(prefs);
    ASSERT_FALSE(settings.empty());
    fs::rename(prefs, Root() / "home/.config/Talvo/prefs");
    fs::remove_all(Root() / "home/.config/Talvo/Wood Burning");

    EXPECT_GT(StrokePixelsOnRestart(before), 40);
    EXPECT_TRUE(fs::exists(Saved()));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_EQ(0u, ReadWhole(prefs).find(settings.substr(0, settings.find('\n')))) << ReadWhole(prefs);
}

// A quit signal that comes before the engine starts ends the process there: status 0,
// none of the engine's life-cycle steps, no save. It waits from before the player's first
// line, so that it comes at start-up whatever the machine's speed; the frame limit ends a
// player that missed it the usual way, which the test sees.
TEST_F(HostQuitSavesWork, ASignalDuringStartUpEndsThePlayerQuietly)
{
    fs::remove_all(Root() / "home");
    fs::create_directories(Root() / "home");
    SpawnedPlayer player(PlayerCommand("--headless --screen 512x384 --scale 1 --frames 30"), Root() / "early.out",
                         Root() / "early.log", SIGTERM);
    ASSERT_TRUE(player.Started());
    const RunResult ended = player.EndWith(0);
    EXPECT_EQ(0, ended.status) << ended.output << ended.log;
    EXPECT_EQ(std::string::npos, ended.output.find("-> applicationWillTerminate()")) << ended.output;
    EXPECT_EQ(std::string::npos, ended.output.find("-> applicationDidEnterBackground()")) << ended.output;
    EXPECT_EQ("", FirstProblem(ended.output + ended.log)) << ended.output << ended.log;
    EXPECT_FALSE(fs::exists(Saved()));
}
} // namespace

namespace
{
// One request the loopback statistics service received.
struct ReceivedRequest
{
    std::string requestLine;
    std::string headers; // the header lines as sent
    std::string body;
};

// A small HTTP service of the test on 127.0.0.1 (a port the system picks): it answers
// every request with an empty 200 and keeps what it got. It stops with the test.
class LoopbackStatsService
{
public:
    LoopbackStatsService()
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (m_Socket < 0 || bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Socket, 8) != 0 || getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~LoopbackStatsService()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Socket >= 0)
            close(m_Socket);
    }
    int Port() const { return m_Port; }
    std::vector<ReceivedRequest> Received()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received;
    }

private:
    void Serve()
    {
        while (!m_Stop)
        {
            pollfd waiting{m_Socket, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = accept(m_Socket, nullptr, nullptr);
            if (connection < 0)
                continue;
            ReceivedRequest request;
            if (ReadRequest(connection, request))
            {
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)!write(connection, answer, sizeof(answer) - 1);
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Received.push_back(request);
            }
            close(connection);
        }
    }
    // The head up to the blank line, then Content-Length bytes of body (bounded, and a
    // slow client is given up after a few seconds).
    static bool ReadRequest(int connection, ReceivedRequest& request)
    {
        std::string data;
        size_t headEnd = std::string::npos;
        size_t wanted = 0;
        for (int rounds = 0; rounds < 100; ++rounds)
        {
            pollfd readable{connection, POLLIN, 0};
            if (poll(&readable, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(connection, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            data.append(buffer, static_cast<size_t>(got));
            if (data.size() > (1u << 20))
                return false;
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos)
            {
                const std::string head = data.substr(0, headEnd);
                std::string lower = head;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
                const size_t field = lower.find("\r\ncontent-length:");
                wanted = field != std::string::npos ? std::strtoul(head.c_str() + field + 17, nullptr, 10) : 0;
                const size_t lineEnd = head.find("\r\n");
                request.requestLine = head.substr(0, lineEnd);
                request.headers = lineEnd != std::string::npos ? head.substr(lineEnd + 2) : std::string();
            }
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted)
            {
                request.body = data.substr(headEnd + 4, wanted);
                return true;
            }
        }
        return false;
    }

    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::vector<ReceivedRequest> m_Received;
};

// The names of a form body's fields, in order.
std::vector<std::string> FormFieldNames(const std::string& body)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= body.size())
    {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string field = body.substr(start, end - start);
        names.push_back(field.substr(0, field.find('=')));
        start = end + 1;
    }
    return names;
}

class HardwareReportSent : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        fs::remove_all(Root() / "home");
        fs::create_directories(Root() / "home");
    }
    static RunResult PlayerWithStats(const std::string& statsAddress, const std::string& options = std::string())
    {
        return RunCommand("TALVO_STATS_URL='" + statsAddress + "' " + player_process::OwnHome(Root() / "home") +
                              " TALVO_DEVICE_MODEL=iPad5,3 TALVO_DATA_PATH='" + Data().string() + "' '" +
                              TALVO_PLAYER_EXECUTABLE "' --headless --frames 20 " + kGameSeed + " " + options,
                          Root() / "player.log");
    }
};

TEST_F(HardwareReportSent, OneReportPerInstallationGoesToTheConfiguredService)
{
    LoopbackStatsService service;
    ASSERT_NE(0, service.Port());
    const std::string address = "http://127.0.0.1:" + std::to_string(service.Port());
    const RunResult first = PlayerWithStats(address);
    ASSERT_EQ(0, first.status) << first.output << first.log;
    EXPECT_EQ("", FirstProblem(first.output)) << first.output;
    EXPECT_EQ(std::string::npos, first.output.find("Hardware report")) << first.output;
    // Fire and forget: the request may still be on its way when the player ends.
    for (int tick = 0; tick < 100 && service.Received().empty(); ++tick)
        usleep(50 * 1000);
    const std::vector<ReceivedRequest> received = service.Received();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ("POST /HWStats.cgi HTTP/1.1", received[0].requestLine);
    EXPECT_NE(std::string::npos, received[0].headers.find("Content-Type: application/x-www-form-urlencoded\r\n"))
        << received[0].headers;
    const std::vector<std::string> expected = {"os",       "cpu",      "gfxname", "gfxvendor", "gfxversion", "gfxdriver",
                                               "gfxshader", "gfxapi",  "gfxtex",  "gfxrt",     "gfxflags",   "cpucount",
                                               "cpufreq",  "ram",      "vram",    "screen",    "dpi",        "platform",
                                               "flags",    "hash",     "appId",   "uuid",      "model",      "talvo",
                                               "build"};
    std::vector<std::string> names = FormFieldNames(received[0].body);
    // The project id comes last, and only when the settings name one.
    if (!names.empty() && names.back() == "projectId")
        names.pop_back();
    EXPECT_EQ(expected, names) << received[0].body;
    EXPECT_NE(std::string::npos, received[0].body.find("&platform=8&")) << received[0].body;
    // The screen as the engine has it at graphics start-up: the default screen's pixels
    // (320 x 568 points at scale 2) and the model's density.
    EXPECT_NE(std::string::npos, received[0].body.find("&screen=640+x+1136&dpi=264&")) << received[0].body;

    // The installation has reported: a second start sends nothing.
    const RunResult second = PlayerWithStats(address);
    ASSERT_EQ(0, second.status) << second.output << second.log;
    usleep(500 * 1000);
    EXPECT_EQ(1u, service.Received().size());
}

// The report's screen is width by height as the game is shown: a tablet held sideways
// launches the game in landscape, so its screen is wide from graphics start-up on, as the
// frames it presents are.
TEST_F(HardwareReportSent, TheScreenIsReportedTheWayRoundTheGameShowsIt)
{
    struct Case
    {
        const char* screen;
        const char* reported;
        int32_t frameWidth, frameHeight;
    };
    const Case cases[] = {
        {"1024x768", "&screen=2048+x+1536&", 2048, 1536},
        {"768x1024", "&screen=1536+x+2048&", 1536, 2048},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.screen);
        fs::remove_all(Root() / "home");
        fs::create_directories(Root() / "home");
        fs::remove_all(Root() / "report-frames");
        fs::create_directories(Root() / "report-frames");
        LoopbackStatsService service;
        ASSERT_NE(0, service.Port());
        const RunResult run =
            PlayerWithStats("http://127.0.0.1:" + std::to_string(service.Port()),
                            std::string("--screen ") + c.screen + " --scale 2 --png-frames 1 --png-folder '" +
                                (Root() / "report-frames").string() + "'");
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", FirstProblem(run.output)) << run.output;
        for (int tick = 0; tick < 100 && service.Received().empty(); ++tick)
            usleep(50 * 1000);
        const std::vector<ReceivedRequest> received = service.Received();
        ASSERT_EQ(1u, received.size());
        EXPECT_NE(std::string::npos, received[0].body.find(c.reported)) << received[0].body;
        // The first frame the game presents has the same shape.
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(golden_image::ReadPNG((Root() / "report-frames" / "frame-00001.png").string(), c.frameWidth,
                                          c.frameHeight, rgba));
    }
    fs::remove_all(Root() / "report-frames");
}

TEST_F(HardwareReportSent, WithoutAWebAddressNothingIsSent)
{
    // An address that is not http or https: one warning naming the variable.
    const RunResult refused = PlayerWithStats("ftp://127.0.0.1/stats");
    ASSERT_EQ(0, refused.status) << refused.output << refused.log;
    const std::string warning = "TALVO_STATS_URL is not an http or https address; the hardware report is not sent.";
    const size_t at = refused.log.find(warning);
    EXPECT_NE(std::string::npos, at) << refused.log;
    EXPECT_EQ(at, refused.log.rfind(warning)) << "warned once";

    // None at all: not a word about it.
    fs::remove_all(Root() / "home");
    fs::create_directories(Root() / "home");
    const RunResult none = Player("--frames 20");
    ASSERT_EQ(0, none.status) << none.output << none.log;
    EXPECT_EQ(std::string::npos, (none.output + none.log).find("Hardware report")) << none.output << none.log;
    EXPECT_EQ(std::string::npos, (none.output + none.log).find("TALVO_STATS_URL")) << none.output << none.log;
}

// The counters of each presented frame, from the player's --frame-stats file.
struct FrameCounters
{
    uint64_t frame = 0;
    int draws = 0, batches = 0, triangles = 0, vertices = 0, setPasses = 0;
};

std::vector<FrameCounters> ReadFrameStats(const fs::path& path)
{
    std::vector<FrameCounters> lines;
    std::istringstream text(ReadWhole(path));
    FrameCounters counters;
    while (text >> counters.frame >> counters.draws >> counters.batches >> counters.triangles >> counters.vertices >>
           counters.setPasses)
        lines.push_back(counters);
    return lines;
}

class FrameStatsPerFrame : public GameFramesTest
{
};

TEST_F(FrameStatsPerFrame, AStillSceneCountsTheSameEveryFrame)
{
    const fs::path file = Root() / "stats.txt";
    const std::string command = player_process::OwnHome(Root() / "home") +
                                " LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPad5,3 "
                                "TALVO_DATA_PATH='" + Data().string() +
                                "' '" TALVO_PLAYER_EXECUTABLE "' --headless --screen 512x384 --scale 1 --frames 90 " + kGameSeed + " "
                                "--frame-stats '" + file.string() + "'";
    const RunResult still = RunCommand(command, Root() / "player.log");
    ASSERT_EQ(0, still.status) << still.output << still.log;
    const std::vector<FrameCounters> lines = ReadFrameStats(file);
    ASSERT_GE(lines.size(), 40u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(i + 1, lines[i].frame);
    const FrameCounters& first = lines[19];
    EXPECT_GT(first.draws, 0);
    EXPECT_GT(first.triangles, 0);
    for (size_t i = 20; i < 40; ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(lines[i].frame));
        EXPECT_EQ(first.draws, lines[i].draws);
        EXPECT_EQ(first.triangles, lines[i].triangles);
        EXPECT_EQ(first.vertices, lines[i].vertices);
    }

    // A stroke changes them while it grows; once it is over they are still again.
    std::ofstream(Root() / "stroke.txt") << Stroke(5);
    const RunResult stroked = RunCommand(command + " --input '" + (Root() / "stroke.txt").string() + "'",
                                         Root() / "player.log");
    ASSERT_EQ(0, stroked.status) << stroked.output << stroked.log;
    const std::vector<FrameCounters> withStroke = ReadFrameStats(file);
    ASSERT_GE(withStroke.size(), 40u);
    const FrameCounters& last = withStroke.back();
    for (size_t i = withStroke.size() - 5; i < withStroke.size(); ++i)
    {
        EXPECT_EQ(last.draws, withStroke[i].draws);
        EXPECT_EQ(last.triangles, withStroke[i].triangles);
    }
    EXPECT_NE(first.triangles, last.triangles) << "the stroke's mark draws too";
}

TEST_F(FrameStatsPerFrame, AFileThatCannotBeWrittenStopsTheStart)
{
    const RunResult run = RunCommand(player_process::OwnHome(Root() / "home") + "'" TALVO_PLAYER_EXECUTABLE "' --headless --frame-stats '" +
                                         (Root() / "no-such-folder/stats.txt").string() + "'",
                                     Root() / "player.log");
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("talvo-player: cannot write the frame statistics to '" + (Root() / "no-such-folder/stats.txt").string() +
                  "': No such file or directory\n",
              run.log);
}
} // namespace
