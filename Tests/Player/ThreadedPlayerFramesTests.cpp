// The player over the game's own data with the real device on the render thread
// (--gfx-threading threaded) next to the same session with the real device alone: the same
// driver gets the same commands, so the presented frames, the shared picture (read back
// through a waiting command) and the draw counts are equal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tests/Player/PlayerProcess.h"

namespace fs = std::filesystem;
using player_process::ReadWhole;
using player_process::RunResult;

namespace
{
// Both streams of a run: the player's messages go to either.
struct ThreadedRun
{
    // Stays -1 until a run fills it in, so a build that never ran fails the check in SetUp instead
    // of passing as 0.
    int status = -1;
    std::string output;
};

// Joins the two streams, output first and log after it, so that one search finds a message
// whichever stream it went to.
ThreadedRun RunThreadedCommand(const std::string& command, const fs::path& logPath)
{
    const RunResult run = player_process::RunCommand(command, logPath);
    return ThreadedRun{run.status, run.output + run.log};
}

class ThreadedPlayerFrames : public ::testing::Test
{
protected:
    static fs::path Root()
    {
        // Worked out once, on the first call. The process id keeps test processes running at the
        // same time out of each other's folders.
        static const fs::path root = fs::temp_directory_path() / ("talvo-threaded-frames-" + std::to_string(getpid()));
        return root;
    }
    static void SetUpTestSuite()
    {
        // A folder left behind under the same process id goes first. The new one must exist before
        // the build, whose log and data go into it.
        fs::remove_all(Root());
        fs::create_directories(Root());
        // The data is built once for the suite and read by both sessions. The result is only kept
        // here; SetUp checks it.
        s_Build = RunThreadedCommand("'" TALVO_DATABUILDER_EXECUTABLE "' '" +
                                         (Root() / "Data").string() + "'",
                                     Root() / "build.log");
        // A stroke, a pinch, the settings opened, Share (the share sheet then holds the
        // screen) and the panel's Close.
        std::ofstream(Root() / "touches.txt") << "5 touch began 0 80 300\n7 touch moved 0 104 300\n"
                                                 "9 touch moved 0 128 300\n11 touch ended 0 152 300\n"
                                                 "13 touch began 1 200 200\n13 touch began 2 300 200\n"
                                                 "14 touch moved 1 180 200\n14 touch moved 2 320 200\n"
                                                 "15 touch ended 1 170 200\n15 touch ended 2 330 200\n"
                                                 "18 touch began 9 439 35\n19 touch ended 9 439 35\n"
                                                 "23 touch began 9 344 262\n24 touch ended 9 344 262\n"
                                                 "26 touch began 9 256 324\n27 touch ended 9 256 324\n";
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }
    // A failed assertion here makes gtest skip the test's body, so no session starts over data
    // that was not built.
    void SetUp() override { ASSERT_EQ(0, s_Build.status) << s_Build.output; }

    // The threading word serves twice, as the option's value and as the folder's name; the test
    // finds the results under "direct" and "threaded".
    static ThreadedRun Session(const std::string& threading)
    {
        const fs::path out = Root() / threading;
        // Emptied first, so a picture from an earlier session cannot stand in for one this session
        // failed to write.
        fs::remove_all(out);
        fs::create_directories(out / "home");
        fs::create_directories(out / "outbox");
        // Data, touches, seed, screen and frame count are the same for both sessions. Only the
        // threading option and the session's own paths differ, which is what makes their files
        // comparable.
        return RunThreadedCommand(
            player_process::OwnHome(out / "home") +
                " LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPad5,3 "
                "TALVO_DATA_PATH='" +
                (Root() / "Data").string() + "' TALVO_SHARE_OUTBOX='" + (out / "outbox").string() +
                "' '" TALVO_PLAYER_EXECUTABLE "' --headless --screen 512x384 --scale 1 " + player_process::kTestSeed + " --frames 40 --input '" +
                (Root() / "touches.txt").string() + "' --png-frames 6,12,16,21 --png-folder '" + out.string() +
                "' --frame-stats '" + (out / "stats.txt").string() + "' --error-log '" + (out / "errors.txt").string() +
                "' --gfx-threading " + threading,
            out / "stderr.txt");
    }

    static ThreadedRun s_Build;
};
ThreadedRun ThreadedPlayerFrames::s_Build;
} // namespace

TEST_F(ThreadedPlayerFrames, TheRenderThreadPresentsTheSameFramesPictureAndCountsAsTheDirectDevice)
{
    const ThreadedRun direct = Session("direct");
    ASSERT_EQ(0, direct.status) << direct.output;
    const ThreadedRun threaded = Session("threaded");
    ASSERT_EQ(0, threaded.status) << threaded.output;
    // Shows that the threaded device was really created; without it, two direct runs would also
    // compare equal.
    EXPECT_NE(std::string::npos, threaded.output.find("GfxDevice: creating device client; threaded=1\n"))
        << threaded.output;
    for (const char* problem : {"OpenGLES error", "Gfx command not handled", "Illegal offset/size"})
        EXPECT_EQ(std::string::npos, threaded.output.find(problem)) << problem << "\n" << threaded.output;
    EXPECT_EQ("", ReadWhole(Root() / "threaded" / "errors.txt"));

    // The names follow --png-frames, padded to five digits: 6 gives frame-00006.png. Frame 6 falls
    // within the stroke (5 to 11), 12 after it, 16 after the pinch ends at 15, 21 after the tap of
    // 18 and 19.
    for (const char* frame : {"frame-00006.png", "frame-00012.png", "frame-00016.png", "frame-00021.png"})
    {
        const std::string expected = ReadWhole(Root() / "direct" / frame);
        // Two empty reads would compare equal, so the direct picture must hold something.
        EXPECT_FALSE(expected.empty()) << frame;
        // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print the pictures' raw bytes
        // on a failure.
        EXPECT_TRUE(expected == ReadWhole(Root() / "threaded" / frame)) << frame << " differs";
    }
    const std::string sharedDirect = ReadWhole(Root() / "direct" / "outbox" / "share-1.png");
    ASSERT_FALSE(sharedDirect.empty()) << direct.output;
    EXPECT_TRUE(sharedDirect == ReadWhole(Root() / "threaded" / "outbox" / "share-1.png"))
        << "the shared picture differs";
    // Plain EXPECT_EQ suits the counts: a mismatch prints both texts.
    const std::string directStats = ReadWhole(Root() / "direct" / "stats.txt");
    EXPECT_FALSE(directStats.empty());
    EXPECT_EQ(directStats, ReadWhole(Root() / "threaded" / "stats.txt"));
}
