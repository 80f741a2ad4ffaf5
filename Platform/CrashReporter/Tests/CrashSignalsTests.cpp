#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/CrashReporter/CrashReporter.h"
#include "Platform/CrashReporter/CrashSignals.h"
#include "Platform/Dyld/DyldImage.h"

using namespace crashreporter;

namespace
{
namespace fs = std::filesystem;

// The crashing frames the report must name, kept apart so that they are frames of their own.
__attribute__((noinline)) void FaultInTheCrashedFrame()
{
    // A write to a page that takes none: a fault, as a wild pointer makes.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

__attribute__((noinline)) void SignalledInTheCrashedFrame()
{
    // Kept from being a tail call, which an optimised build makes of it: the report can only
    // name a frame that is still on the stack when the signal comes.
    volatile int sent = kill(getpid(), SIGSEGV);
    (void)sent;
}

struct Crash
{
    int status = 0;
    std::string log; // the child's standard error
};

// A child that installs the handlers with folder as the report folder and then crashes.
Crash CrashAChild(const fs::path& folder, void (*crash)())
{
    int pipes[2];
    Crash result;
    if (pipe(pipes) != 0)
        return result;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipes[0]);
        dup2(pipes[1], STDERR_FILENO);
        alarm(60);
        CrashProcessInfo info;
        info.process = "crash-test";
        info.identifier = "com.talvo.crashtest";
        info.version = "1.2";
        info.model = "iPhone6,1";
        info.os = "Linux test";
        if (!InstallCrashHandlers(info, folder.string()))
            _exit(3);
        crash();
        _exit(4);
    }
    close(pipes[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0)
        result.log.append(buffer, static_cast<size_t>(n));
    close(pipes[0]);
    waitpid(child, &result.status, 0);
    return result;
}

std::vector<fs::path> Reports(const fs::path& folder)
{
    std::vector<fs::path> reports;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        reports.push_back(entry.path());
    return reports;
}

std::string ReadReportFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ExecutableId()
{
    uint8_t uuid[16];
    if (!dyld::GetExecutableUUID(uuid))
        return std::string();
    std::string hex;
    char digits[3];
    for (uint8_t byte : uuid)
    {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        hex += digits;
    }
    return hex;
}
} // namespace

// A fault and a signal another process sends both leave a report of the stored form (in a
// folder made for it), the crashed thread's frames named down to the function that
// crashed, the executable first among the images by its build identifier, and one line on
// standard error saying where; then the crash goes on as it would have (no clean exit).
TEST(CrashSignals, ACrashLeavesAReportOfTheCrashedStackAndSaysWhere)
{
    struct Case
    {
        const char* what;
        void (*crash)();
        const char* function;
        const char* codes;
    };
    const Case cases[] = {
        {"a fault", &FaultInTheCrashedFrame, "FaultInTheCrashedFrame", "SEGV_ACCERR at 0x"},
        {"a signal sent", &SignalledInTheCrashedFrame, "SignalledInTheCrashedFrame", "sent by process "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path root = fs::temp_directory_path() / ("talvo-crash-signals-" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path folder = root / "caches" / "CrashReports";
        const Crash crash = CrashAChild(folder, c.crash);
        EXPECT_FALSE(WIFEXITED(crash.status) && WEXITSTATUS(crash.status) == 0) << crash.log;
#if !defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's runtime takes the signal the handler raises again as a crash of
        // its own and ends the process with its exit code, after the report is written.
        EXPECT_FALSE(WIFEXITED(crash.status) && WEXITSTATUS(crash.status) >= 3) << crash.log;
#endif

        const std::vector<fs::path> reports = Reports(folder);
        ASSERT_EQ(1u, reports.size()) << crash.log;
        const std::string name = reports[0].filename().string();
        EXPECT_EQ(0u, name.find("crash-")) << name;
        EXPECT_NE(std::string::npos,
                  crash.log.find("crash-test: crashed on SIGSEGV" + std::string(c.codes[0] == 's' ? " (sent by process " : "")))
            << crash.log;
        EXPECT_NE(std::string::npos, crash.log.find("; the crash report is '" + reports[0].string() + "'\n")) << crash.log;

        const std::string stored = ReadReportFile(reports[0]);
        CrashReport report;
        std::string error;
        ASSERT_TRUE(ParseCrashReport(stored.data(), stored.size(), report, &error)) << error << "\n" << stored;
        EXPECT_EQ("SIGSEGV", report.exceptionType);
        EXPECT_EQ(0u, report.exceptionCodes.find(c.codes)) << report.exceptionCodes;
        EXPECT_EQ("crash-test", report.process);
        EXPECT_EQ("com.talvo.crashtest", report.identifier);
        EXPECT_EQ("1.2", report.version);
        EXPECT_EQ("iPhone6,1", report.model);
        EXPECT_TRUE(report.hasTimestamp);
        EXPECT_EQ(0, report.crashedThread);
        ASSERT_EQ(1u, report.threads.size());
        bool named = false;
        for (const Frame& frame : report.threads[0].frames)
            named = named || frame.symbol.find(c.function) != std::string::npos;
        EXPECT_TRUE(named) << stored;
        ASSERT_FALSE(report.images.empty());
        EXPECT_EQ(ExecutableId(), report.images[0].uuid);
        EXPECT_EQ(fs::canonical("/proc/self/exe").string(), report.images[0].path);
        // The formatter demangles what the report stores as the linker's names.
        const std::string text = FormatCrashReport(report, kTextFormatiOS);
        EXPECT_NE(std::string::npos, text.find("Thread 0 Crashed:")) << text;
        EXPECT_NE(std::string::npos, text.find(std::string("(anonymous namespace)::") + c.function + "()")) << text;
        fs::remove_all(root);
    }
}

// A folder that cannot be made says so instead of where the report is.
TEST(CrashSignals, AFolderThatCannotBeMadeIsSaid)
{
    const fs::path root = fs::temp_directory_path() / ("talvo-crash-blocked-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "caches") << "a file in the way";
    const Crash crash = CrashAChild(root / "caches" / "CrashReports", &SignalledInTheCrashedFrame);
    EXPECT_FALSE(WIFEXITED(crash.status) && WEXITSTATUS(crash.status) == 0) << crash.log;
    EXPECT_NE(std::string::npos, crash.log.find("crash-test: crashed on SIGSEGV (sent by process ")) << crash.log;
    EXPECT_NE(std::string::npos, crash.log.find("; no crash report could be written into '" +
                                                (root / "caches" / "CrashReports").string() + "': not a folder\n"))
        << crash.log;
    fs::remove_all(root);
}

TEST(CrashSignals, ReportNamesSortByTime)
{
    EXPECT_EQ("crash-20260101-000000-42", CrashReportFileName(1767225600, 42));
    EXPECT_EQ("crash-19700101-000001-7", CrashReportFileName(1, 7));
    EXPECT_LT(CrashReportFileName(1767225600, 99999), CrashReportFileName(1767225601, 1));
}

TEST(CrashReporter, FramesOfTheLinkersNamesAreShownDemangled)
{
    CrashReport report;
    Thread thread;
    thread.frames.push_back({"talvo-player", 0x1000, "_ZN5Talvo4Loop3RunEv + 12"});
    thread.frames.push_back({"talvo-player", 0x2000, "_Zjunk + 1"});
    thread.frames.push_back({"libc.so.6", 0x3000, "raise + 203"});
    report.threads.push_back(thread);
    const std::string text = FormatCrashReport(report, kTextFormatiOS);
    EXPECT_NE(std::string::npos, text.find(" Talvo::Loop::Run() + 12\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" _Zjunk + 1\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" raise + 203\n")) << text;
}
