/*
 * Tests how switches and their values are parsed and which modes they set. ParseCommandLine leaves
 * its result in process-wide state that the query functions read, so each test holds a
 * CommandLineScope that clears it at the end.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/CommandLine.h"

namespace
{
struct CommandLineScope
{
    CommandLineScope() : m_Mode(GetStackTraceMode()) {}
    ~CommandLineScope()
    {
        // Parsing no arguments drops the test's switches. The saved mode is restored afterwards,
        // so it is the last word on the stack trace mode.
        ParseCommandLine(0, nullptr);
        SetStackTraceMode(m_Mode);
    }
    int m_Mode;
};

TEST(CommandLine, SwitchesMatchWithoutCaseAndSetModes)
{
    CommandLineScope scope;
    // Starting from another mode proves that Full came from the switch.
    SetStackTraceMode(kStackTraceNone);
    const char* argv[] = {"app", "-BatchMode", "-stackTraceLogType", "Full", "-x"};
    ParseCommandLine(5, argv);
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsInteractive());
    EXPECT_FALSE(IsRunningNativeTests());
    EXPECT_EQ(GetStackTraceMode(), kStackTraceFull);
    auto values = GetValuesForArgument("stackTraceLogType");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], "Full");
    EXPECT_TRUE(GetValuesForArgument("x").empty());
    EXPECT_TRUE(GetFirstValueForArgument("x").empty()) << "a switch at the end has no value";
    EXPECT_FALSE(HasCommandLineArgument("app")) << "switches need the dash";
}

TEST(CommandLine, StackTraceValuesAreCaseSensitive)
{
    CommandLineScope scope;
    struct Case
    {
        const char* value;
        int expected;
    };
    // Values match by exact case, unlike switch names: "full" and "bogus" both end in ScriptOnly,
    // the mode set before each parse.
    const Case cases[] = {{"None", kStackTraceNone}, {"ScriptOnly", kStackTraceScriptOnly}, {"Full", kStackTraceFull},
                          {"full", kStackTraceScriptOnly}, {"bogus", kStackTraceScriptOnly}};
    for (const Case& c : cases)
    {
        SetStackTraceMode(kStackTraceScriptOnly);
        const char* argv[] = {"app", "-stacktracelogtype", c.value};
        ParseCommandLine(3, argv);
        EXPECT_EQ(GetStackTraceMode(), c.expected) << c.value;
    }
}

TEST(CommandLine, ValuesRunToTheNextSwitch)
{
    CommandLineScope scope;
    // "-files" collects "a" and "b" and stops at "-runNativeTests", which takes "c". "-automated"
    // turns interactivity off without batch mode.
    const char* argv[] = {"app", "-automated", "-files", "a", "b", "-runNativeTests", "c"};
    ParseCommandLine(7, argv);
    EXPECT_FALSE(IsInteractive());
    EXPECT_FALSE(IsBatchMode());
    EXPECT_TRUE(IsRunningNativeTests());
    auto values = GetValuesForArgument("FILES");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "a");
    EXPECT_EQ(values[1], "b");
    EXPECT_EQ(GetFirstValueForArgument("runnativetests"), "c");
    EXPECT_TRUE(GetValuesForArgument("automated").empty());
    EXPECT_TRUE(GetValuesForArgument("missing").empty());
    // The count includes the program name.
    EXPECT_EQ(GetCommandLineArgc(), 7);
}
} // namespace
