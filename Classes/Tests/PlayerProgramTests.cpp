// The player program as the system starts it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

TEST(PlayerProgramTest, WithoutGlobalManagersThePlayerQuitsWithStatusOne)
{
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("talvo-program-" + std::to_string(getpid())) / "Data";
    std::filesystem::create_directories(data);
    const ProgramResult result = RunPlayer(data.string());
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("No GlobalGameManagers file was found, quitting player!\n   engine intialization failed\n",
              result.output);
    std::filesystem::remove_all(data.parent_path());
}
