// The player program as the system starts it.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Classes/ManagedImages.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Tests/Player/PlayerProcess.h"
#include "Tests/Support/PrivateTempFolder.h"

namespace
{
struct ProgramResult
{
    int status = -1;
    std::string output; // standard output
    std::string log;    // standard error: the device log
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramResult RunPlayer(const std::string& dataFolder, const std::string& options = std::string(),
                        const std::string& environment = std::string())
{
    ProgramResult result;
    const std::string logPath = dataFolder + "/../player-" + std::to_string(getpid()) + ".log";
    const std::string home = std::filesystem::path(dataFolder).parent_path() / ("home-" + std::to_string(getpid()));
    // The album and the outbox beside the data: the program's output is the engine's alone.
    const std::string command = environment + " " + player_process::OwnHome(home) + "TALVO_PHOTO_ALBUM='" + dataFolder +
                                "/../album' TALVO_SHARE_OUTBOX='" + dataFolder + "/../outbox' TALVO_DATA_PATH='" +
                                dataFolder + "' '" TALVO_PLAYER_EXECUTABLE "' " + player_process::kTestSeed + " " +
                                options + " 2>'" + logPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.log = ReadWhole(logPath);
    return result;
}

} // namespace

// Start-up first starts the managed runtime over Data/Managed, then reads the player data.
// Standard output is a pipe here, so the shell's entry begins it with a newline and the
// engine's lines are also written to the device log.
TEST(PlayerProgramTest, IncompletePlayerDataEndsStartUpWithStatusOne)
{
    const PrivateTempFolder folder("program");
    const std::filesystem::path data = folder / "Data";
    std::filesystem::create_directories(data);
    const std::string metadata = (data / "Managed" / "global-metadata.dat").string();

    ProgramResult result = RunPlayer(data.string());
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("\n-> applicationDidFinishLaunching()\nCould not open the managed metadata file '" + metadata +
                  "': the player data is incomplete.\n   TARNIX intialization failed\n",
              result.output);
    EXPECT_EQ(0u, result.log.find("-> registered mono modules 0x")) << result.log;

    // This program registers the same managed images as the player, so its metadata file
    // is the player's.
    std::filesystem::create_directories(data / "Managed");
    RegisterManagedImages();
    ASSERT_TRUE(aot::WriteMetadataFile(metadata.c_str()));
    result = RunPlayer(data.string());
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("\n-> applicationDidFinishLaunching()\nNo GlobalGameManagers file was found, quitting player!\n"
              "   engine intialization failed\n",
              result.output);
}

// Headless over complete player data: launch, the start at the first activation, the
// frames asked for, then the application's termination.
TEST(PlayerProgramTest, RunsHeadlessOverPlayerDataForTheFramesAskedFor)
{
    const PrivateTempFolder folder("program-run");
    const std::filesystem::path& root = folder.Path();
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));

    // The whole life, to the process's exit, frees what it made (the leak checker of the
    // sanitizer builds is on).
    const ProgramResult result =
        RunPlayer(data,
                  "--headless --screen 375x667 --scale 2 --system-version 9.0 --frames 20 -batchmode "
                  "--png-frames 2,9999 --png-folder " + root.string(),
                  "");
    // Frame 9999 is never presented: the run ends as it should, then says so and fails.
    EXPECT_EQ(1, result.status) << result.output << result.log;
    EXPECT_EQ(std::string::npos, result.log.find("LeakSanitizer")) << result.log;
    EXPECT_NE(std::string::npos,
              result.log.find("talvo-player: warning: --png-frames asked for frame 9999, but the run presented "))
        << result.log;
    // The run's home is new: the preferences' folder is made at the first start.
    const std::string home = root.string() + "/home-" + std::to_string(getpid());
    EXPECT_EQ(0u, result.output.find("\n-> applicationDidFinishLaunching()\nCreating user config folder: " + home +
                                     "/.config/Talvo\n-> applicationDidBecomeActive()\n"))
        << result.output;
    const std::string ending = "-> applicationWillTerminate()\n";
    ASSERT_GE(result.output.size(), ending.size());
    EXPECT_EQ(ending, result.output.substr(result.output.size() - ending.size())) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("failed")) << result.output;

    // The chosen presented frame is written as a PNG of the screen's pixels (the player data
    // asks for landscape, so the surface is rebuilt turned); a frame the run never reaches
    // is not.
    std::FILE* png = std::fopen((root / "frame-00002.png").c_str(), "rb");
    ASSERT_NE(png, nullptr);
    unsigned char header[24] = {};
    EXPECT_EQ(sizeof(header), std::fread(header, 1, sizeof(header), png));
    std::fclose(png);
    EXPECT_EQ(0, std::memcmp(header, "\x89PNG", 4));
    const auto be32 = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
    EXPECT_EQ(1334, be32(16));
    EXPECT_EQ(750, be32(20));
    EXPECT_FALSE(std::filesystem::exists(root / "frame-09999.png"));

    // A malformed option is refused before anything starts.
    const ProgramResult refused = RunPlayer(data, "--frames many");
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("", refused.output);
    EXPECT_EQ(0u, refused.log.find("talvo-player: --frames takes a count of 0 or more, not 'many'\n")) << refused.log;
    for (const char* option : {"--fixed-fps 0", "--seed -1", "--job-workers 65"})
    {
        const ProgramResult wrong = RunPlayer(data, option);
        EXPECT_EQ(2, wrong.status) << option;
        const std::string name = std::string(option).substr(0, std::string(option).find(' '));
        EXPECT_EQ(0u, wrong.log.find("talvo-player: " + name + " takes ")) << wrong.log;
    }
}
