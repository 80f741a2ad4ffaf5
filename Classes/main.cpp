// The program's entry: it stands in for the application shell on Linux. It starts the
// engine through the platform entry points in the order the shell calls them, then
// drives one player loop per display refresh until the engine quits or the process is
// asked to terminate.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/PlayerProgram.h"
#include "Runtime/Player/ShellEntries.h"

namespace
{
std::atomic<bool> gTerminate{false};

void OnTerminate(int)
{
    gTerminate.store(true);
}

// The player data sits in the "Data" folder beside the program, as in an application
// bundle. TALVO_DATA_PATH overrides it for tools and tests.
std::filesystem::path DataFolder(const char* argv0)
{
    if (const char* env = std::getenv("TALVO_DATA_PATH"); env && *env)
        return env;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::absolute(argv0);
    return exe.parent_path() / "Data";
}
} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Termination by the system is the application's termination: the engine shuts down.
    std::signal(SIGINT, &OnTerminate);
    std::signal(SIGTERM, &OnTerminate);

    const std::filesystem::path data = std::filesystem::absolute(DataFolder(argv[0]));
    // Start-up failures print their line and end the process with status 1.
    StartPlayerProgram(argc, argv, data.c_str());

    // The display link: one frame per refresh at the application's target rate.
    auto next = std::chrono::steady_clock::now();
    while (!gTerminate.load() && RunPlayerFrame())
    {
        next += std::chrono::microseconds(1000000 / ShellTargetFrameRate());
        std::this_thread::sleep_until(next);
    }
    StopPlayerProgram();
    return 0;
}
