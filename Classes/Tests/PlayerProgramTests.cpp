// The player program as the system starts it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Classes/ManagedImages.h"
#include "Platform/AotRuntime/AotRuntime.h"

namespace
{
struct ProgramResult
{
    int status = -1;
    std::string output;
};

ProgramResult RunPlayer(const std::string& dataFolder)
{
    ProgramResult result;
    const std::string command = "TALVO_DATA_PATH='" + dataFolder + "' '" TALVO_PLAYER_EXECUTABLE "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
} // namespace

// Start-up first starts the managed runtime over Data/Managed, then reads the player data.
TEST(PlayerProgramTest, IncompletePlayerDataEndsStartUpWithStatusOne)
{
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("talvo-program-" + std::to_string(getpid())) / "Data";
    std::filesystem::create_directories(data);
    const std::string metadata = (data / "Managed" / "global-metadata.dat").string();

    ProgramResult result = RunPlayer(data.string());
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("Could not open the managed metadata file '" + metadata +
                  "': the player data is incomplete.\n   TARNIX intialization failed\n",
              result.output);

    // This program registers the same managed images as the player, so its metadata file
    // is the player's.
    std::filesystem::create_directories(data / "Managed");
    RegisterManagedImages();
    ASSERT_TRUE(aot::WriteMetadataFile(metadata.c_str()));
    result = RunPlayer(data.string());
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("No GlobalGameManagers file was found, quitting player!\n   engine intialization failed\n",
              result.output);
    std::filesystem::remove_all(data.parent_path());
}
