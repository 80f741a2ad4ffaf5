// The player over the game's own data with the graphics device created through the device
// client (--gfx-threading client) next to the same session with the real device alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Player/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
struct ClientRun
{
    // Stays -1 when the command could not be started or its shell did not exit normally, so it
    // never equals an expected exit code.
    int status = -1;
    std::string output;
};

// A file that cannot be opened reads as an empty string, with no error. Callers that compare two
// files must first check that one is not empty.
std::string ReadClientFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ClientRun RunClientCommand(const std::string& command)
{
    ClientRun result;
    // Standard error joins standard output, so one string holds both the log and the error
    // messages the tests search for.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    size_t read = 0;
    // Reads to the end of the output before pclose, so the command is not cut off while it still
    // writes. The length passed to append keeps any zero bytes.
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: an exit with 1 must be unpacked to become 1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class ClientPlayerFrames : public ::testing::Test
{
protected:
    static fs::path Root()
    {
        static const fs::path root = fs::temp_directory_path() / ("talvo-client-frames-" + std::to_string(getpid()));
        return root;
    }
    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root());
        s_Build = RunClientCommand("'" TALVO_DATABUILDER_EXECUTABLE "' '" +
                                   (Root() / "Data").string() + "'");
        // A stroke, then the settings opened and closed.
        std::ofstream(Root() / "touches.txt") << "5 touch began 0 80 300\n7 touch moved 0 104 300\n"
                                                  "9 touch moved 0 128 300\n11 touch ended 0 152 300\n"
                                                  "15 touch began 9 329 132\n16 touch ended 9 329 132\n"
                                                  "27 touch began 9 252 306\n28 touch ended 9 252 306\n"
                                                  "55 app resign\n";
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }
    void SetUp() override { ASSERT_EQ(0, s_Build.status) << s_Build.output; }

    // One session with the given device creation; frames and statistics into its folder.
    static ClientRun Session(const std::string& threading)
    {
        // The threading value names both the folder and the option, so the two sessions do not
        // overwrite each other. The folder is emptied first, so frames of an earlier run cannot
        // pass for this one's.
        const fs::path out = Root() / threading;
        fs::remove_all(out);
        fs::create_directories(out / "home");
        // Seed, locale, device model, screen and touches are the same for both sessions. Apart
        // from the output paths only --gfx-threading differs, so a difference in the results
        // points to the device creation.
        return RunClientCommand(player_process::OwnHome(out / "home") +
                                " LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPad5,3 "
                                "TALVO_DATA_PATH='" +
                                (Root() / "Data").string() + "' '" TALVO_PLAYER_EXECUTABLE
                                "' --headless --screen 512x384 --scale 1 " + player_process::kTestSeed + " --frames 60 --input '" +
                                (Root() / "touches.txt").string() + "' --png-frames 6,14,26 --png-folder '" +
                                out.string() + "' --frame-stats '" + (out / "stats.txt").string() +
                                "' --gfx-threading " + threading);
    }

    static ClientRun s_Build;
};
ClientRun ClientPlayerFrames::s_Build;
} // namespace

TEST_F(ClientPlayerFrames, TheClientPresentsTheSameFramesAndCountsAsTheDirectDevice)
{
    // The direct session is the reference. It must succeed first, and its log must lack the
    // client's line, or the comparison would be client against client.
    const ClientRun direct = Session("direct");
    ASSERT_EQ(0, direct.status) << direct.output;
    EXPECT_EQ(std::string::npos, direct.output.find("creating device client")) << "direct stays without a client";

    const ClientRun client = Session("client");
    ASSERT_EQ(0, client.status) << client.output;
    EXPECT_NE(std::string::npos, client.output.find("GfxDevice: creating device client; threaded=0\n"));
    EXPECT_EQ(std::string::npos, client.output.find("OpenGLES error")) << client.output;

    for (const char* frame : {"frame-00006.png", "frame-00014.png", "frame-00026.png"})
    {
        const std::string expected = ReadClientFile(Root() / "direct" / frame);
        // Two missing files would both read as empty and compare equal, so the reference frame
        // must have content.
        EXPECT_FALSE(expected.empty()) << frame;
        // Compared inside EXPECT_TRUE, so a failure prints the frame's name and not the bytes of
        // two PNG files.
        EXPECT_TRUE(expected == ReadClientFile(Root() / "client" / frame)) << frame << " differs";
    }
    const std::string directStats = ReadClientFile(Root() / "direct" / "stats.txt");
    // The same guard as for the frames: statistics missing from both sessions must not count as a
    // match.
    EXPECT_FALSE(directStats.empty());
    EXPECT_EQ(directStats, ReadClientFile(Root() / "client" / "stats.txt"));
}

TEST_F(ClientPlayerFrames, UnknownValuesStopTheStart)
{
    const ClientRun wrong = RunClientCommand(player_process::OwnHome(Root() / "home") + "'" TALVO_PLAYER_EXECUTABLE "' --headless --gfx-threading sideways");
    // An unknown choice stops the start with status 1 and the values there are.
    EXPECT_EQ(1, wrong.status);
    // Another start-up failure could also end with status 1, so the message must name the option
    // and the rejected value.
    EXPECT_NE(std::string::npos,
              wrong.output.find("--gfx-threading takes direct, client or threaded, not 'sideways'"));
}
