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

// What a test puts before talvo-player's command line so that the run sees only its own
// user state: its home (preferences under .config, saved work under .local/share, caches,
// the GL driver's shader cache) and the folder variables pointing into it, whatever the
// environment of the test says. Runs beside it, and the user's own, share nothing with it.
// The folders are made when missing (the GL driver makes only the last folder of its cache).
inline std::string OwnHome(const std::filesystem::path& home)
{
    std::error_code ignored;
    for (const char* folder : {".config", ".local/share", ".cache"})
        std::filesystem::create_directories(home / folder, ignored);
    const std::string h = home.string();
    return "HOME='" + h + "' XDG_CONFIG_HOME='" + h + "/.config' XDG_DATA_HOME='" + h + "/.local/share' XDG_CACHE_HOME='" +
           h + "/.cache' ";
}

// The seed of the engine's random generator in every test's start of the player (--seed):
// the frames, marks and counts a test compares must not follow the calendar.
inline constexpr const char* kTestSeed = "--seed 7";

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
