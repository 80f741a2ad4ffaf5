// Quitting while web requests are in flight, on the player's real start-up path: the hardware
// report posts to a server that accepts and never answers, and a script's download is fed a
// byte at a time and never ends. The shell's connection threads allocate through the memory
// manager, so they must be stopped and joined before its allocators go at the end of the
// shutdown; a thread left running meets freed allocator records (a use after free the
// sanitizers report, a crash in the release player). The quit is repeated many times, each
// in a child of its own (start-up runs once per process), a few children at a time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Talvo/WWWConnection.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Managed/TalvoEngine/WWW.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"

namespace quit_with_requests_test
{
// ThreadSanitizer sees the unordered frees in any run where both sides happen, so it needs
// far fewer quits than AddressSanitizer and the release heap, which need the interleaving.
#if defined(__SANITIZE_THREAD__)
constexpr int kQuits = 20;
#else
constexpr int kQuits = 200;
#endif
constexpr int kChildrenAtOnce = 3;

// Exit statuses of a child that did not get as far as the quit.
constexpr int kFrameFailed = 4;
constexpr int kRequestsNotInFlight = 5;
constexpr int kWorkersLeft = 6;

// One start, two requests in flight, one quit. Runs in a child; its exit status says how far
// it got (0: quit with every connection thread joined).
[[noreturn]] void QuitWithRequestsInFlight(const std::string& data, const std::filesystem::path& home)
{
    std::atomic<bool> over{false};
    std::optional<loopback::HTTPServer> silent;
    silent.emplace(
        [&](const loopback::HTTPRequest&, loopback::ResponseWriter&)
        {
            while (!over.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    std::atomic<int> dripped{0};
    std::optional<loopback::HTTPServer> dripping;
    dripping.emplace(
        [&](const loopback::HTTPRequest&, loopback::ResponseWriter& writer)
        {
            if (!writer.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n"))
                return;
            while (!over.load() && writer.Write("x"))
            {
                ++dripped;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    // The report goes to the silent server as soon as graphics start.
    setenv("TALVO_STATS_URL", silent->URL("/").c_str(), 1);

    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str()); // a failed start ends the child
    // A script's download it never disposes of: still running when the player quits.
    aot::New<TalvoEngine::WWW>(System::String::New(dripping->URL("/drip").c_str()));
    bool inFlight = false;
    for (int frame = 0; frame < 2000 && !inFlight; ++frame)
    {
        if (!RunPlayerFrame())
            _exit(kFrameFailed);
        inFlight = silent->RequestCount() >= 1 && dripped.load() >= 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!inFlight)
        _exit(kRequestsNotInFlight);
    StopPlayerProgram();
    // Nothing of the shell's connections runs any more; a thread left behind would show here
    // or in the sanitizers' report while the process goes on.
    const bool joined = GetWebOperationQueue().WorkerCount() == 0 && GetFileOperationQueue().WorkerCount() == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The servers' threads are joined before the child ends.
    over = true;
    silent.reset();
    dripping.reset();
    std::fflush(nullptr);
    _exit(joined ? 0 : kWorkersLeft);
}

TEST(QuitWithRequestsTest, EveryQuitStopsTheConnectionThreadsBeforeTheMemoryGoes)
{
    const PlayerDataFolder folder = MakePlayerDataFolder("quit-with-requests");
    ASSERT_EQ(0, folder.written);

    std::vector<std::string> failures;
    int started = 0;
    int running = 0;
    while (started < kQuits || running > 0)
    {
        while (running < kChildrenAtOnce && started < kQuits)
        {
            const std::filesystem::path home = folder.root / ("home-" + std::to_string(started));
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                QuitWithRequestsInFlight(folder.data, home);
            ++started;
            ++running;
        }
        int status = 0;
        const pid_t ended = wait(&status);
        ASSERT_GT(ended, 0);
        --running;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failures.push_back(WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status)));
    }
    std::string seen;
    for (const std::string& failure : failures)
        seen += failure + "; ";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kQuits << " quits failed: " << seen;
    std::filesystem::remove_all(folder.root);
}
} // namespace quit_with_requests_test
