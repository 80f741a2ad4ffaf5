#pragma once

// Running the player's programs (talvo-player, talvo-databuilder) as a user does, from a
// shell command line, for the tests that start them as processes.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace player_process
{
// A whole file's bytes (empty when it cannot be read).
inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunResult
{
    int status = -1;
    std::string output; // standard output
    std::string log;    // standard error
};

// Runs the command through the shell and waits for it: its standard error goes to the
// file given (and is read back into the result), its exit status is -1 when it did not exit.
inline RunResult RunCommand(const std::string& command, const std::filesystem::path& logPath)
{
    RunResult result;
    FILE* pipe = popen((command + " 2>'" + logPath.string() + "'").c_str(), "r");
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
} // namespace player_process
