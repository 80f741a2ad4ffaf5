/*
 * Checks the logging calls by their visible results: a test logs or prints, then compares what the
 * registered handlers and the console callback received with exact expected text. LogCapture does
 * the collecting in the tests that need it, while the tests about standard output and standard
 * error read the real streams through gtest. Stack trace mode, console level, console callback and
 * the set behind LogStringOnce are shared by the whole process, so the tests pin the ones their
 * expectations depend on and put them back or clear them afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Pins the stack trace mode for one scope, because the console text of the same call differs by
// mode. The destructor restores the old mode also when a failed ASSERT_ macro returns from the
// test early.
struct StackTraceModeScope
{
    // The old mode is read in the initialiser, before the body replaces it; the other order would
    // save the new mode and restore nothing.
    explicit StackTraceModeScope(int mode) : m_Old(GetStackTraceMode()) { SetStackTraceMode(mode); }
    ~StackTraceModeScope() { SetStackTraceMode(m_Old); }
    int m_Old;
};

TEST(LogString, ErrorWithoutStackTraceModePrintsBareMessage)
{
    StackTraceModeScope mode(kStackTraceNone);
    LogCapture capture;
    LogString("Overflow in memory allocator.", 0, "", 1087, 17, 0, 0);

    auto console = capture.console();
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].consoleType, kConsoleError);
    // The console copy ends in a line break, while the handler gets the bare message. The empty
    // file name is why no file note follows here, although a line number is passed.
    EXPECT_EQ(console[0].text, "Overflow in memory allocator.\n");
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, kLogTypeError);
    EXPECT_EQ(messages[0].text, "Overflow in memory allocator.");
    EXPECT_TRUE(messages[0].mainThread);
}

TEST(LogString, FullStackTraceModeUsesMultiLineFileNote)
{
    StackTraceModeScope mode(kStackTraceFull);
    LogCapture capture;
    LogString("Overflow in memory allocator.", 0, "", 1087, 17, 0, 0);
    // In this mode the note is printed even with an empty file name, which leaves two spaces
    // between "Filename:" and "Line:".
    EXPECT_EQ(capture.ConsoleText(), "Overflow in memory allocator.\n \n(Filename:  Line: 1087)\n\n");
}

TEST(LogString, ConsoleFormats)
{
    struct Case
    {
        const char* message;
        int errorNum;
        const char* file;
        int line;
        int32_t flags;
        int consoleType;
        const char* expected;
    };
    // The rows vary one thing at a time. Errors and warnings with a file name get a note, a
    // non-zero error number is put in front of it, and a line break inside the message moves the
    // note to a line of its own. A plain log gets no note even with a file name, and neither does
    // a message whose file name is empty.
    const Case cases[] = {
        {"warn", 0, "a.cpp", 7, 512, kConsoleWarning, "warn (Filename: a.cpp Line: 7)\n"},
        {"err", 0, "b.cpp", 3, 0x100, kConsoleError, "err (Filename: b.cpp Line: 3)\n"},
        {"numbered", 12, "c.cpp", 9, 1, kConsoleError, "numbered (Error: 12 Filename: c.cpp Line: 9)\n"},
        {"two\nlines", 5, "d.cpp", 1, 1, kConsoleError, "two\nlines \n(Error: 5 Filename: d.cpp Line: 1)\n\n"},
        {"two\nlines", 0, "e.cpp", 2, 512, kConsoleWarning, "two\nlines \n(Filename: e.cpp Line: 2)\n\n"},
        {"plain", 0, "f.cpp", 4, 4, kConsoleLog, "plain\n"},
        {"assert", 0, "", 0, 2, kConsoleAssert, "assert\n"},
        {"oom", 0, "", 1045, 32785, kConsoleError, "oom\n"},
    };
    StackTraceModeScope mode(kStackTraceNone);
    for (const Case& c : cases)
    {
        // A new capture for each row empties the lists, so the size check below counts the lines
        // of this row alone.
        LogCapture capture;
        LogString(c.message, c.errorNum, c.file, c.line, c.flags);
        auto console = capture.console();
        ASSERT_EQ(console.size(), 1u) << c.message;
        EXPECT_EQ(console[0].consoleType, c.consoleType) << c.message;
        EXPECT_EQ(console[0].text, c.expected) << c.message;
    }
}

TEST(LogString, FlagsMapToSeverityAndConsole)
{
    struct Case
    {
        int32_t flags;
        LogType type;
        int console;
    };
    // The single flags come first, then combinations that show which flag wins. 32785 is 0x8000 +
    // 0x10 + 0x1 and counts as an error, although 0x8000 alone is a plain log. Type and console
    // are decided separately: 0x20000 | 0x4 stays an exception for the handlers but goes to the
    // console as a log, and 0x1000 is a warning there but an error on the console.
    const Case cases[] = {
        {0x1, kLogTypeError, kConsoleError},         {0x2, kLogTypeAssert, kConsoleAssert},
        {0x4, kLogTypeLog, kConsoleLog},             {0x8, kLogTypeLog, kConsoleError},
        {0x10, kLogTypeError, kConsoleError},        {0x20, kLogTypeLog, kConsoleError},
        {0x40, kLogTypeError, kConsoleError},        {0x80, kLogTypeWarning, kConsoleWarning},
        {0x100, kLogTypeError, kConsoleError},       {0x200, kLogTypeWarning, kConsoleWarning},
        {0x400, kLogTypeLog, kConsoleLog},           {0x800, kLogTypeError, kConsoleError},
        {0x1000, kLogTypeWarning, kConsoleError},    {0x2000, kLogTypeError, kConsoleError},
        {0x4000, kLogTypeLog, kConsoleError},        {0x8000, kLogTypeLog, kConsoleError},
        {0x10000, kLogTypeLog, kConsoleError},       {0x20000, kLogTypeException, kConsoleError},
        {0x100000, kLogTypeError, kConsoleError},    {0x200000, kLogTypeAssert, kConsoleAssert},
        {17, kLogTypeError, kConsoleError},          {32785, kLogTypeError, kConsoleError},
        {0x20000 | 0x4, kLogTypeException, kConsoleLog}, {0x80 | 0x2, kLogTypeAssert, kConsoleWarning},
    };
    for (const Case& c : cases)
    {
        // Printed in hex so that a failing row can be found in the table by its flags.
        EXPECT_EQ(LogTypeForFlags(c.flags), c.type) << std::hex << c.flags;
        EXPECT_EQ(ConsoleTypeForFlags(c.flags), c.console) << std::hex << c.flags;
    }
}

TEST(LogString, ConvenienceCallsUseTheirFlags)
{
    StackTraceModeScope mode(kStackTraceNone);
    LogCapture capture;
    ErrorString("an error");
    // The warning must stay on the line directly after this one, because its line number is part
    // of the text expected below. Put nothing between the two.
    const int warningLine = __LINE__ + 1;
    WarningString(EngineString("a warning"));
    LogMessage(std::string("a log"));
    ErrorStringObject("object error", 42);
    auto messages = capture.messages();
    // An ASSERT_ rather than an EXPECT_, since the indexing below would run past the end if a
    // message were lost.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].type, kLogTypeError);
    EXPECT_EQ(messages[1].type, kLogTypeWarning);
    EXPECT_EQ(messages[2].type, kLogTypeLog);
    EXPECT_EQ(messages[3].text, "object error");
    auto console = capture.console();
    ASSERT_EQ(console.size(), 4u);
    EXPECT_EQ(console[0].text, "an error\n");
    // Warnings carry the caller's file and line, the file by its path in the tree (not the
    // build's path to it).
    EXPECT_EQ(console[1].text, "a warning (Filename: Runtime/Core/Logging/Tests/LogAssertTests.cpp Line: " +
                                   std::to_string(warningLine) + ")\n");
    EXPECT_EQ(console[2].text, "a log\n");
}

// Logs from inside a handler. The test on "outer" ends the recursion after one step, so that if
// nested messages were delivered the test would fail on its counts instead of overflowing the
// stack.
void ReenteringHandler(const char* message, const char*, LogType, bool)
{
    if (std::string(message) == "outer")
        LogString("inner", 0, "", 0, kLogFlagsError);
}

TEST(LogString, LoggingFromAHandlerIsDropped)
{
    LogCapture capture;
    RegisterLogHandler(&ReenteringHandler);
    LogString("outer", 0, "", 0, kLogFlagsError);
    // Handlers stay registered beyond the test that added them, so this one is taken out before
    // the checks, where a failed ASSERT_ could leave early.
    UnregisterLogHandler(&ReenteringHandler);
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "outer");
    // The nested message is missing from the console as well, not just from the handlers.
    EXPECT_EQ(capture.ConsoleText(), "outer\n");
}

TEST(LogString, HandlersSeeWhetherTheyRunOnTheMainThread)
{
    LogCapture capture;
    std::thread other([] { LogString("from other", 0, "", 0, kLogFlagsLog); });
    // Joining first guarantees that the message has been delivered before it is read.
    other.join();
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].mainThread);
}

int s_HookCalls = 0;
// Returns 1, which lets the line go on to standard output; a hook that returns 0, as LogCapture's
// does by default, keeps it back.
int HookReturningOne(int, const char*, va_list)
{
    ++s_HookCalls;
    return 1;
}

TEST(PrintConsole, HookResultDecidesAboutStandardOutput)
{
    {
        LogCapture capture(false);
        testing::internal::CaptureStdout();
        PrintConsole("hidden %d\n", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(capture.ConsoleText(), "hidden 1\n");
    }
    // The block above has to end first: the destructor of LogCapture sets the callback to null and
    // would remove a hook installed earlier.
    s_HookCalls = 0;
    SetConsoleCallback(&HookReturningOne);
    testing::internal::CaptureStdout();
    PrintConsole("shown %d\n", 2);
    // Fetched before the checks, because gtest reports failures on standard output too and
    // capturing has to be over by then.
    std::string out = testing::internal::GetCapturedStdout();
    SetConsoleCallback(nullptr);
    EXPECT_EQ(s_HookCalls, 1);
    EXPECT_EQ(out, "shown 2\n");
}

// What went wrong goes to standard error, the rest to standard output, so that a shell keeps
// them apart; the level leaves out the less severe lines (the handlers still hear them all).
TEST(PrintConsole, ErrorsAndWarningsGoToStandardErrorTheRestToStandardOutputAtTheirLevel)
{
    struct Case
    {
        ConsoleLevel level;
        const char* out;
        const char* err;
    };
    // PrintConsole counts as the least severe kind: its "plain" line disappears together with
    // "log" as soon as the level is kConsoleLevelWarnings.
    const Case cases[] = {
        {kConsoleLevelAll, "log\nplain\n", "error\nassert\nwarning\n"},
        {kConsoleLevelWarnings, "", "error\nassert\nwarning\n"},
        {kConsoleLevelErrors, "", "error\nassert\n"},
    };
    // The level outlives the test, so it is remembered here and set back after the last check that
    // depends on it.
    const ConsoleLevel before = GetConsoleLevel();
    // No LogCapture in this loop, as its hook would hold the lines back from the two streams being
    // compared.
    for (const Case& c : cases)
    {
        SetConsoleLevel(c.level);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        LogString("error", 0, "", 1, kLogFlagsError);
        LogString("assert", 0, "", 2, kLogFlagAssert);
        LogString("warning", 0, "", 5, kLogFlagScriptWarning);
        LogString("log", 0, "", 3, kLogFlagsLog);
        PrintConsole("plain\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.level;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.level;
    }
    // Below the level nothing reaches the hook either, but the handlers hear everything.
    SetConsoleLevel(kConsoleLevelErrors);
    {
        LogCapture capture;
        LogString("quiet", 0, "", 4, kLogFlagsLog);
        EXPECT_EQ(capture.ConsoleText(), "");
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].text, "quiet");
    }
    SetConsoleLevel(before);

    // The names are parsed in an order that changes the value at every success, so a call that
    // returned true without writing would be noticed.
    ConsoleLevel parsed = kConsoleLevelAll;
    EXPECT_TRUE(ParseConsoleLevel("error", parsed));
    EXPECT_EQ(parsed, kConsoleLevelErrors);
    EXPECT_TRUE(ParseConsoleLevel("warning", parsed));
    EXPECT_EQ(parsed, kConsoleLevelWarnings);
    EXPECT_TRUE(ParseConsoleLevel("info", parsed));
    EXPECT_EQ(parsed, kConsoleLevelAll);
    // An unknown name is refused and leaves the result of "info" in place.
    EXPECT_FALSE(ParseConsoleLevel("debug", parsed));
    EXPECT_EQ(parsed, kConsoleLevelAll);
}

TEST(LogStringOnce, KeyIsTextFlagsAndInstance)
{
    // A key left by an earlier test would swallow the first message, so the test starts with an
    // empty set.
    ClearLogOnceSet();
    LogCapture capture;
    LogStringOnce("only once", kLogFlagsWarning, 7);
    LogStringOnce("only once", kLogFlagsWarning, 7);
    EXPECT_EQ(capture.messages().size(), 1u);
    // Each of these three calls differs from the first in one part of the key, namely instance,
    // flags or text, so each is logged: 1 + 3 = 4.
    LogStringOnce("only once", kLogFlagsWarning, 8);
    LogStringOnce("only once", kLogFlagsError, 7);
    LogStringOnce("only once!", kLogFlagsWarning, 7);
    EXPECT_EQ(capture.messages().size(), 4u);
    // Emptying the set lets a key that was already logged through again, which makes the fifth
    // message.
    ClearLogOnceSet();
    LogStringOnce("only once", kLogFlagsWarning, 7);
    EXPECT_EQ(capture.messages().size(), 5u);
    ClearLogOnceSet();
}

TEST(LogStringOnce, ConcurrencyManyThreadsLogOneKeyOnce)
{
    ClearLogOnceSet();
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([] {
            // Four threads make 800 calls between them but use just two keys, one for odd and one
            // for even i, so exactly two messages may come through.
            for (int i = 0; i < 200; ++i)
                LogStringOnce(i % 2 ? "shared odd" : "shared even", kLogFlagsLog, 0);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(capture.messages().size(), 2u);
    ClearLogOnceSet();
}

TEST(PrintLongText, SplitsAtLineBreaksAndLength)
{
    {
        LogCapture capture;
        // Carriage returns are dropped, and leading or doubled line breaks yield no empty lines,
        // so two pieces remain.
        PrintLongText("\r\nabc\r\n\r\ndef", -1);
        auto console = capture.console();
        ASSERT_EQ(console.size(), 2u);
        EXPECT_EQ(console[0].text, "abc\n");
        EXPECT_EQ(console[1].text, "def\n");
    }
    {
        LogCapture capture;
        std::string text(3000, 'x');
        // With -1 a piece holds up to 1023 characters plus the added line break: 3000 = 1023 +
        // 1023 + 954, hence sizes 1024, 1024 and 955.
        PrintLongText(text.c_str(), -1);
        auto console = capture.console();
        ASSERT_EQ(console.size(), 3u);
        EXPECT_EQ(console[0].text.size(), 1024u);
        EXPECT_EQ(console[1].text.size(), 1024u);
        EXPECT_EQ(console[2].text.size(), 955u);
    }
    {
        LogCapture capture;
        // The limit of 3 leaves out the added line break, and a line break in the text starts a
        // new piece early: "abc", "def", "g", "hi".
        PrintLongText("abcdefg\nhi", 3);
        auto console = capture.console();
        ASSERT_EQ(console.size(), 4u);
        EXPECT_EQ(console[0].text, "abc\n");
        EXPECT_EQ(console[2].text, "g\n");
        EXPECT_EQ(console[3].text, "hi\n");
    }
}
} // namespace
