/*
 * Exercises the native side of engine services that scripts call: creating scriptable objects, the
 * crash report folder, and the handler for unhandled exceptions. The bindings are called directly
 * as C++ functions, with managed strings built by Arg, and their results are read back through the
 * scripting API. Script object tests also watch the journal of script callbacks and the flagged
 * log, which are emptied between steps so that each check sees just its own step. Crash report
 * tests point the caches path at a temporary folder. The exception tests depend on the calling
 * thread, and those that end the process run as death tests.
 */
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Platform/iOS/Tests/PlatformTestSupport.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Scripting/EngineServiceBindings.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

namespace engine_service_test
{
using namespace script_component_test;

// Null text becomes a null managed reference, not an empty string, so a test can pass the two as
// different inputs.
ScriptingStringArg Arg(const char* text)
{
    return ScriptingStringArg{text != nullptr ? ScriptingStringNew(text) : nullptr};
}

class EngineServiceBindingTest : public ScriptComponentTest
{
};

TEST_F(EngineServiceBindingTest, ScriptableObjectsByNameByTypeAndForNew)
{
    ScriptAsset("Settings");
    ScriptingObjectRef byName = ScriptableObject_CUSTOM_CreateInstance(Arg("Settings"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(byName), GameClass("Settings"));
    // Drops what the creation by name recorded; the comparison below then holds the two entries of
    // the second object alone.
    TakeJournal();
    ScriptingObjectRef byType = ScriptableObject_CUSTOM_CreateInstanceFromType(TypeOf(GameClass("Settings")));
    ASSERT_NE(byType, nullptr);
    MonoBehaviour* native = CastToMonoBehaviour(static_cast<Object*>(ScriptingObjectGetCachedPtr(byType)));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{Entry("Awake", native), Entry("OnEnable", native)}))
        << "made awake";

    FlaggedLog().clear();
    EXPECT_EQ(ScriptableObject_CUSTOM_CreateInstanceFromType(nullptr), nullptr);
    EXPECT_TRUE(FlaggedLog().empty()) << "a null type is refused silently";
    EXPECT_EQ(ScriptableObject_CUSTOM_CreateInstance(Arg(nullptr)), nullptr);
    // The null name is printed as nothing, which leaves the two spaces after "of".
    EXPECT_EQ(FlaggedTexts(),
              std::vector<std::string>{"Instance of  couldn't be created because there is no script with that name."});

    FlaggedLog().clear();
    // Made the way a script's own new makes it, so the binding has to attach the native side to an
    // object that exists already; the nonzero instance ID shows that it did.
    ScriptingObjectRef made = ScriptingObjectNew(GameClass("Settings"));
    ScriptableObject_CUSTOM_Internal_CreateScriptableObject(made);
    EXPECT_NE(ScriptingObjectGetInstanceID(made), 0);
    EXPECT_EQ(FlaggedLog().size(), 1u) << "the warning about new";
}

// The reports the platform layer keeps in the caches folder, under names from scripts.
class CrashReportBindingTest : public EngineServiceBindingTest
{
protected:
    void SetUp() override
    {
        EngineServiceBindingTest::SetUp();
        // The folder exists before the first call, so the first listing in the tests is of an
        // empty folder and not of an absent one.
        std::filesystem::create_directories(Folder());
        SetCachesDirectoryPath(m_Caches.Path().c_str());
    }
    void TearDown() override
    {
        // The path is taken back while m_Caches still exists; the member goes only when the
        // fixture is destroyed, after TearDown.
        SetCachesDirectoryPath(nullptr);
        EngineServiceBindingTest::TearDown();
    }
    std::string Folder() const { return m_Caches.Path() + "/CrashReports"; }
    void Store(const std::string& name, double timestamp)
    {
        WriteFileBytes(Folder() + "/" + name,
                       crashreporter::WriteCrashReport(CrashReportWithImage(std::string(32, '0'), timestamp)));
    }
    static std::vector<std::string> Names(ScriptingArrayRef array)
    {
        std::vector<std::string> names;
        for (int i = 0; i < ScriptingArrayLength(array); ++i)
            names.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringRef>(ScriptingArrayGetElement(array, i))).c_str());
        return names;
    }

    TempFolder m_Caches;
};

TEST_F(CrashReportBindingTest, ListsReadsAndRemovesReports)
{
    ScriptingArrayRef none = CrashReport_CUSTOM_GetReports();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptingArrayLength(none), 0);

    // Stored in the order b, a and expected as a, b, so the listing has to be sorted. The fraction
    // .9 tells cutting from rounding: 1765926000.9 must read as 1765926000, not 1765926001.
    Store("b.crash", 1765926000.9);
    Store("a.crash", 12.0);
    ScriptingArrayRef reports = CrashReport_CUSTOM_GetReports();
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(reports)), "String[]");
    EXPECT_EQ(Names(reports), (std::vector<std::string>{"a.crash", "b.crash"}));

    double time = 0;
    ScriptingStringRef text = nullptr;
    CrashReport_CUSTOM_GetReportData(Arg("b.crash"), &time, &text);
    EXPECT_EQ(time, 1765926000.0) << "whole seconds";
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(ScriptingStringToUTF8(text).c_str()).find("Talvo"), std::string::npos);

    EXPECT_EQ(1, CrashReport_CUSTOM_RemoveReport(Arg("a.crash")));
    EXPECT_EQ(Names(CrashReport_CUSTOM_GetReports()), std::vector<std::string>{"b.crash"});
    EXPECT_EQ(0, CrashReport_CUSTOM_RemoveReport(Arg("a.crash"))) << "removed already";
}

TEST_F(CrashReportBindingTest, NamesThatLeaveTheFolderAreRefused)
{
    WriteFileBytes(m_Caches.Path() + "/keep.txt", "precious");
    Store("x.crash", 1.0);
    // The last name leads back to a report that does exist in the folder and is still refused, so
    // ending up inside is not enough for a name to pass.
    for (const char* name : {"../keep.txt", "..", ".", "", "/etc/passwd", "../CrashReports/x.crash"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(0, CrashReport_CUSTOM_RemoveReport(Arg(name)));
        // Marker values: 5 and the string "before" can only survive if the binding writes neither
        // output.
        double time = 5;
        ScriptingStringRef text = ScriptingStringNew("before");
        ScriptingStringRef before = text;
        CrashReport_CUSTOM_GetReportData(Arg(name), &time, &text);
        EXPECT_EQ(time, 5) << "an unreadable report leaves the outputs alone";
        EXPECT_EQ(text, before);
    }
    EXPECT_EQ(0, CrashReport_CUSTOM_RemoveReport(Arg(nullptr)));
    EXPECT_TRUE(std::filesystem::exists(m_Caches.Path() + "/keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/x.crash"));
}

TEST(UnhandledExceptionBinding, ReturnsOnAnyThreadButTheMainOne)
{
    bool returned = false;
    std::thread worker(
        [&]
        {
            UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
            returned = true;
        });
    // Joining first makes the read of returned well ordered with the worker's write.
    worker.join();
    EXPECT_TRUE(returned);
}

void ShellCrash()
{
    std::fputs("the shell's crash\n", stderr);
    // Leaves at once, without exit handlers or static destructors; code 3 and the text on stderr
    // together identify this path.
    _exit(3);
}

// Each statement runs in a child process, so the shell callbacks set in the second one do not
// reach the parent or later tests.
TEST(UnhandledExceptionBindingDeathTest, EndsTheProcessOnTheMainThread)
{
    // Without a shell: our own trap.
    EXPECT_DEATH(UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler(), "");
    // With one: the shell's crash, at its known place.
    EXPECT_EXIT(
        {
            ShellCallbacks shell = GetShellCallbacks();
            shell.crashNow = &ShellCrash;
            SetShellCallbacks(shell);
            UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
        },
        testing::ExitedWithCode(3), "the shell's crash");
}
} // namespace engine_service_test
