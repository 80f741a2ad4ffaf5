// What the player says of the machine it runs on, as a new user meets it: where the game's
// picture album and share outbox are when nothing names them (and that Share then writes
// there), and one error naming the folder and the reason when the home takes no files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Player/PlayerProcess.h"
#include "Tests/Player/PlayerSession.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;
using player_process::RunCommand;
using player_process::RunResult;

class HostMessages : public player_frames::GameDataSuite<HostMessages>
{
public:
    static constexpr const char* kFolderName = "host-messages";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    void SetUp() override { ASSERT_EQ(0, Built().status) << Built().output << Built().log; }

    // The player on the default phone, stepped, over a script; prefix comes before the
    // command (a namespace of its own, environment settings).
    static RunResult Play(const fs::path& home, const std::string& script, int refreshes,
                          const std::string& prefix = std::string())
    {
        std::ofstream(Root() / "script.txt") << script;
        return RunCommand(prefix + " env HOME='" + home.string() +
                              "' XDG_DATA_HOME= TALVO_PHOTO_ALBUM= TALVO_SHARE_OUTBOX= LANGUAGE= LC_MESSAGES= "
                              "LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPhone6,1 '"
                              TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --headless --data '" + Data().string() +
                              "' --screen 320x568 --scale 2 --frames " + std::to_string(refreshes) + " --input '" +
                              (Root() / "script.txt").string() + "'",
                          Root() / "player.log");
    }
};

// How often text holds part.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Without a setting the album and the outbox are folders of the user's data folder, said
// once at start; the album is there for pictures, and Share writes the work into the outbox.
TEST_F(HostMessages, TheAlbumAndOutboxAreTheUsersFoldersAndShareWritesThere)
{
    const fs::path home = Root() / "home";
    player_frames::MakeHomeWithGuideSeen(home);
    // The settings, then Share (the panel's row below the picture's, right column).
    const RunResult run = Play(home,
                               "20 touch began 0 259 32\n22 touch ended 0 259 32\n"
                               "80 touch began 0 234 353\n82 touch ended 0 234 353\n",
                               160);
    ASSERT_EQ(0, run.status) << run.output << run.log;
    const fs::path folder = home / ".local/share/Talvo";
    const std::string said = "talvo-player: \"+\" picks the first picture in '" + (folder / "Album").string() +
                             "'; Share writes into '" + (folder / "Outbox").string() + "'\n";
    EXPECT_EQ(1u, Count(run.output, said)) << run.output;
    EXPECT_TRUE(fs::is_directory(folder / "Album"));
    EXPECT_TRUE(fs::exists(folder / "Outbox/share-1.png")) << run.output;
    EXPECT_GT(fs::file_size(folder / "Outbox/share-1.png"), 1000u);
}

// A home that takes no files (mounted read-only in a mount namespace of the test's own):
// the run plays and leaves as ever, and says once which folder cannot be made and why.
TEST_F(HostMessages, AReadOnlyHomeIsOneErrorNamingTheFolderAndTheReason)
{
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace of the test's own here (unshare -rm)";
    const fs::path home = Root() / "read-only home";
    fs::create_directories(home);
    const RunResult run = Play(home,
                               "20 touch began 0 60 300\n24 touch moved 0 100 310\n28 touch moved 0 140 320\n"
                               "32 touch ended 0 140 320\n",
                               80, "unshare -rm sh -c 'mount -t tmpfs -o ro tmpfs \"$0\" && exec \"$@\"' '" + home.string() + "'");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    const std::string error = "The data folder '" + (home / ".local/share/Talvo/Documents").string() +
                              "' cannot be made ('" + (home / ".local").string() +
                              "': Read-only file system): nothing the game saves will be kept.";
    EXPECT_EQ(1u, Count(run.output, error)) << run.output;
    EXPECT_EQ(0u, Count(run.output, "CreateDirectory")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> applicationWillTerminate()")) << run.output;
}
} // namespace
