// The player's error log: which messages it keeps, each as one whole line, from any thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerErrorLog.h"

namespace
{
namespace fs = std::filesystem;

// Lines are split at "\n" alone and the file is read as binary, so a stray "\r" would stay in its
// line and fail the comparison. An empty line comes back as an empty string.
std::vector<std::string> ErrorLogLines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class PlayerErrorLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process ID keeps test processes that run at once out of each other's folder.
        m_Folder = fs::temp_directory_path() / ("talvo-error-log-" + std::to_string(getpid()));
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
    }
    void TearDown() override
    {
        // The open log outlives a test that stops at a failed ASSERT, so it is closed here before
        // its folder goes. Tests that closed it themselves come through here too, so a second
        // close has to be harmless.
        ClosePlayerErrorLog();
        fs::remove_all(m_Folder);
    }
    fs::path m_Folder;
};
} // namespace

TEST_F(PlayerErrorLogTest, KeepsErrorsAssertsAndExceptionsOneALine)
{
    const fs::path path = m_Folder / "errors.log";
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the log opens. It is missing from the expected lines: opening must start the file afresh.
    std::ofstream(path) << "a line of an earlier run\n";
    std::string error;
    ASSERT_TRUE(OpenPlayerErrorLog(path.c_str(), &error)) << error;
    EXPECT_TRUE(IsPlayerErrorLogOpen());
    const struct
    {
        const char* message;
        LogType type;
    } messages[] = {
        {"an error", kLogTypeError},
        {"a warning", kLogTypeWarning},
        {"a log", kLogTypeLog},
        {"an assert", kLogTypeAssert},
        {"NullReferenceException: the object is gone\n", kLogTypeException},
        {"two\nlines\r\nand a return\n\n", kLogTypeError},
        {"", kLogTypeError},
    };
    // The stack trace goes in with every message and must not reach the file.
    for (const auto& m : messages)
        AppendToPlayerErrorLog(m.message, "a stack trace\n", m.type, true);
    const std::string longMessage(5000, 'x');
    AppendToPlayerErrorLog(longMessage.c_str(), "", kLogTypeError, false);
    ClosePlayerErrorLog();
    EXPECT_FALSE(IsPlayerErrorLogOpen());
    // The file is read only after this call, so a message written after the close would show up as
    // an extra line.
    AppendToPlayerErrorLog("after the close", "", kLogTypeError, true);

    // The warning and the plain log are dropped. Inner line breaks become the visible characters
    // \n and \r, those at the end are cut, and an empty error still takes a line.
    EXPECT_EQ(ErrorLogLines(path), (std::vector<std::string>{"an error", "an assert", "NullReferenceException: the object is gone",
                                                             "two\\nlines\\r\\nand a return", "", longMessage}));
}

// Eight threads log at once: every line arrives whole, none twice, none lost.
TEST_F(PlayerErrorLogTest, LinesOfManyThreadsArriveWhole)
{
    const fs::path path = m_Folder / "errors.log";
    ASSERT_TRUE(OpenPlayerErrorLog(path.c_str(), nullptr));
    constexpr int kThreads = 8;
    constexpr int kMessages = 200;
    std::vector<std::thread> threads;
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
    {
        // The filler runs from 0 to 2999 letters, one letter for each thread: thread 1, message 10
        // gets (131 + 170) % 3000 = 301 times 'b'. The numbers in front make every text unique.
        for (int m = 0; m < kMessages; ++m)
            expected.insert("thread " + std::to_string(t) + " message " + std::to_string(m) + " " + std::string((t * 131 + m * 17) % 3000, 'a' + t));
        threads.emplace_back([t] {
            for (int m = 0; m < kMessages; ++m)
            {
                // This must build the same text as the expected set above.
                const std::string text = "thread " + std::to_string(t) + " message " + std::to_string(m) + " " +
                                         std::string((t * 131 + m * 17) % 3000, 'a' + t);
                AppendToPlayerErrorLog(text.c_str(), "", kLogTypeError, false);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ClosePlayerErrorLog();
    const std::vector<std::string> lines = ErrorLogLines(path);
    // The count of 1600 finds a line written twice, which the set below would hide; the set finds
    // torn or foreign lines.
    EXPECT_EQ(static_cast<size_t>(kThreads * kMessages), lines.size());
    EXPECT_EQ(expected, std::set<std::string>(lines.begin(), lines.end()));
}

TEST_F(PlayerErrorLogTest, AFileThatCannotBeCreatedIsRefusedWithTheReason)
{
    // SetUp makes only the folder above "missing", so the open fails, and the log must not create
    // the folder itself.
    const fs::path path = m_Folder / "missing" / "errors.log";
    std::string error;
    EXPECT_FALSE(OpenPlayerErrorLog(path.c_str(), &error));
    EXPECT_EQ("cannot write the error log '" + path.string() + "': No such file or directory", error);
    EXPECT_FALSE(IsPlayerErrorLogOpen());
}
