/*
 * Follows exceptions and log messages across the border between native and managed code. A test
 * invokes a managed method of Calls, which calls back into NativeRaise or NativeLog; the raised
 * exception travels out through the invocation and is then checked directly or passed to
 * LogScriptingException. The managed StackTraceUtility turns it into text and postprocesses the
 * trace, and some tests make that helper throw or take it away to see what is still logged. The
 * static switches and the class table are shared by the tests, so SetUp resets them first.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestLog.h"

using namespace ScriptingTests;

namespace
{
ScriptingMethodRef ExceptionCallsMethod(const char* name)
{
    // The count of -1 leaves the number of parameters open, so one helper finds CallRaiser with
    // its argument and CallLogger without one.
    return ScriptingClassGetMethodByName(FindScriptingClass("ScriptingTests.dll", "Scripts", "Calls"), name, -1);
}

// The test's internal calls: raise each kind of exception, or log from native code.
void NativeRaise(int32_t which)
{
    // The cases without a return rely on the raise leaving this function; if one came back,
    // control would fall into the next case. Case 1 has a return because its raise depends on the
    // argument.
    switch (which)
    {
        case 0:
            RaiseArgumentException("%s", std::string(6000, 'x').c_str());
        case 1:
            RaiseIfNullArgument(static_cast<ScriptingObjectRef>(nullptr));
            return;
        case 2:
            RaiseTalvoException("Transform child out of bounds");
        case 3:
            RaiseSecurityException("denied %d", 7);
        case 4:
            RaiseInvalidOperationException("not now");
        case 5:
            RaiseNullReferenceForObject(nullptr);
        case 6:
            RaiseManagedException("System", "FormatException", "bad %s", "format");
        default:
            return;
    }
}

void NativeLog()
{
    LogString("hello from native", 0, "Native.cpp", 12, kLogFlagsLog, 0);
}

class ScriptingExceptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static state such as s_SetProjectFolderCalls outlives a test, and the test that expects
        // a count of 1 needs a fresh start.
        ResetManagedHelpers(log);
        // The managed side finds these functions by name, so they have to be registered before a
        // test invokes CallRaiser or CallLogger.
        ScriptingRegisterInternalCall("ScriptingTests.Natives::Raise", aot::NativeCall<&NativeRaise>());
        ScriptingRegisterInternalCall("ScriptingTests.Natives::Log", aot::NativeCall<&NativeLog>());
    }
    // Runs even when an ASSERT leaves a test early, so a preprocessor set there does not stay on
    // for the next test.
    void TearDown() override { SetLogPreprocessor(nullptr); }

    ScriptingExceptionRef RaiseThrough(int32_t which)
    {
        // Logging is off so that tests which log the exception themselves find just their own
        // entry. The result is null when the native function raised nothing.
        ScriptingInvocation invocation(ExceptionCallsMethod("CallRaiser"));
        invocation.arguments.AddInt(which);
        invocation.logException = false;
        ScriptingExceptionRef exception = nullptr;
        invocation.Invoke(&exception);
        return exception;
    }

    // Logged exceptions arrive in entries, plain log messages in messages and direct console text
    // in console, so the sizes show which route was taken.
    LogCapture log;
};

TEST_F(ScriptingExceptionTest, RaisedExceptionsReachManagedCodeWithClassAndMessage)
{
    struct Case
    {
        int32_t which;
        const char* nameSpace;
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {0, "System", "ArgumentException", std::string(5119, 'x')}, // cut to the 5120-byte buffer
        {1, "System", "NullReferenceException", "(null)"},
        {2, "TalvoEngine", "TalvoException", "Transform child out of bounds"},
        {3, "System.Security", "SecurityException", "denied 7"},
        {4, "System", "InvalidOperationException", "not now"},
        {5, "System", "NullReferenceException", ""},
        {6, "System", "FormatException", "bad format"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.which);
        ScriptingExceptionRef exception = RaiseThrough(c.which);
        ASSERT_NE(exception, nullptr);
        ScriptingClassRef klass = ScriptingObjectGetClass(exception);
        EXPECT_STREQ(ScriptingClassGetNamespace(klass), c.nameSpace);
        EXPECT_STREQ(ScriptingClassGetName(klass), c.name);
        // A null message and an empty one both convert to an empty string, so case 5 accepts
        // either.
        EXPECT_EQ(ScriptingStringToUTF8(exception->m_Message), c.message);
    }
    // 99 takes the default branch, so the managed caller returns normally.
    EXPECT_EQ(RaiseThrough(99), nullptr);
}

TEST_F(ScriptingExceptionTest, PrefixGoesDirectlyBeforeTheMessage)
{
    ScriptingExceptionRef exception = RaiseThrough(4);
    ASSERT_NE(exception, nullptr);
    LogScriptingException(exception, 1234, "Coroutine failed: ");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Coroutine failed: InvalidOperationException: not now");
    EXPECT_EQ(log.entries[0].instanceID, 1234);
    EXPECT_EQ(log.entries[0].file, "currently not available on tarnix");
    EXPECT_EQ(log.entries[0].line, -1);
    // The trace lists just the managed caller; NativeRaise, where the exception was raised, has no
    // frame in it.
    EXPECT_EQ(log.entries[0].consoleStackTrace, "Scripts.Calls:CallRaiser ()\n");
}

TEST_F(ScriptingExceptionTest, ProjectFolderIsHandedOverOnceBeforeTheFirstPostprocessing)
{
    EngineString out;
    PostprocessStackTrace("a ()\n", out);
    EXPECT_EQ(out, "post:a ()\n");
    // The same string is passed again, and the second result replaces the first instead of being
    // appended to it.
    PostprocessStackTrace("b ()\n", out);
    EXPECT_EQ(out, "post:b ()\n");
    EXPECT_EQ(TalvoEngine::StackTraceUtility::s_SetProjectFolderCalls, 1);
    EXPECT_EQ(ScriptingStringToUTF8(TalvoEngine::StackTraceUtility::s_ProjectFolder), "TARNIXTOBEIMPLEMENTED");
}

TEST_F(ScriptingExceptionTest, FailingExtractionLogsTheOtherExceptionAndAnEmptyEntry)
{
    ScriptingExceptionRef exception = RaiseThrough(4);
    TalvoEngine::StackTraceUtility::s_ThrowInExtract = 1;
    LogScriptingException(exception, 9, nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].message,
              "Couldn't extract exception string from exception (another exception of class 'FormatException' was thrown while "
              "processing the stack trace)");
    EXPECT_EQ(log.messages[0].type, kLogTypeError);
    // The entry is still written after the failure, with its texts empty but the instance ID kept.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "");
    EXPECT_EQ(log.entries[0].stackTrace, "");
    EXPECT_EQ(log.entries[0].instanceID, 9);
}

TEST_F(ScriptingExceptionTest, FailingPostprocessingLeavesTheStackTraceEmptyAndTellsTheConsole)
{
    ScriptingExceptionRef exception = RaiseThrough(4);
    TalvoEngine::StackTraceUtility::s_ThrowInPostprocess = 1;
    LogScriptingException(exception, 0, nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    // The message was extracted before postprocessing failed, so just the processed trace is lost;
    // the console copy keeps the raw one.
    EXPECT_EQ(log.entries[0].message, "InvalidOperationException: not now");
    EXPECT_EQ(log.entries[0].stackTrace, "");
    EXPECT_EQ(log.entries[0].consoleStackTrace, "Scripts.Calls:CallRaiser ()\n");
    ASSERT_EQ(log.console.size(), 1u);
    EXPECT_EQ(log.console[0], "Failed to postprocess stacktrace\n");
}

TEST_F(ScriptingExceptionTest, WithoutTheManagedHelperTheExceptionStillSaysWhatHappened)
{
    ScriptingExceptionRef exception = RaiseThrough(4);
    EngineScriptingClasses& classes = GetEngineScriptingClasses();
    // With these entries null, the message falls back to the exception's own text, without the
    // class name in front. The next test expects postprocessed traces again and so depends on
    // SetUp to restore them.
    classes.extractStringFromExceptionInternal = nullptr;
    classes.postprocessStacktrace = nullptr;
    classes.setProjectFolder = nullptr;
    LogScriptingException(exception, 0, nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "not now");
    EXPECT_EQ(log.entries[0].consoleStackTrace, "Scripts.Calls:CallRaiser ()\n");
    EXPECT_EQ(log.entries[0].stackTrace, "");
}

TEST_F(ScriptingExceptionTest, LogMessagesFromManagedCallsCarryTheManagedStackTrace)
{
    SetLogPreprocessor(&AppendManagedStackTraceToLog);
    const int mode = GetStackTraceMode();
    SetStackTraceMode(kStackTraceScriptOnly); // with traces off the log drops them
    ScriptingInvocation invocation(ExceptionCallsMethod("CallLogger"));
    invocation.InvokeObject();
    // Put back before the first ASSERT, which could otherwise leave the test with the mode still
    // changed.
    SetStackTraceMode(mode);
    ASSERT_EQ(log.messages.size(), 1u);
    const std::string trace = "TalvoEngine.StackTraceUtility:ExtractStackTrace ()\nScripts.Calls:CallLogger ()\n";
    EXPECT_EQ(log.messages[0].message, "hello from native");
    // The file and line are the ones NativeLog passed to LogString. The trace already ends in a
    // newline, so a blank line precedes the bracket.
    EXPECT_EQ(log.messages[0].stackTrace, "post:" + trace + "\n[Native.cpp line 12]");

    EngineString stripped, full, file("Other.cpp");
    int line = 3;
    // 0x4000: no bracketed location; 0x40000: no stack trace at all.
    AppendManagedStackTraceToLog("m", stripped, full, 0, file, line, 0x4000, 0);
    // Called straight from native code, no script is on the stack and the helper's own frame is
    // all that remains. The raw trace goes to full, the postprocessed one to stripped.
    EXPECT_EQ(full, "TalvoEngine.StackTraceUtility:ExtractStackTrace ()\n");
    EXPECT_EQ(stripped, "post:TalvoEngine.StackTraceUtility:ExtractStackTrace ()\n");
    // Cleared so that text left from the call above cannot be taken for output of the next one.
    stripped.clear();
    full.clear();
    AppendManagedStackTraceToLog("m", stripped, full, 0, file, line, 0x40000, 0);
    EXPECT_EQ(full, "");
    EXPECT_EQ(stripped, "");
}

TEST_F(ScriptingExceptionTest, UnattachedThreadsGetNoStackTrace)
{
    // Starts with a value other than the expected one, so the check also shows that the worker ran
    // and stored its result.
    std::string full = "unset";
    std::thread worker([&full] {
        EngineString stripped, trace, file("x");
        int line = 1;
        AppendManagedStackTraceToLog("m", stripped, trace, 0, file, line, kLogFlagsLog, 0);
        full = trace.c_str();
    });
    worker.join();
    EXPECT_EQ(full, "");
}
} // namespace
