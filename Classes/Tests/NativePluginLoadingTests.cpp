/*
 * Loads small test libraries through LoadNativePluginLibraries and checks the outcome from three
 * sides: the registry and delegate counts, the errors logged, and the lines the plug-in itself
 * writes. Those lines travel through a file, which Heard() reads and deletes, so each comparison
 * covers only what happened since the last one. The tests therefore call Heard() after a load to
 * drop its lines before sending events. Plug-ins, offered delegates and the log handler outlive a
 * single test, so the fixture clears them before and after.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/PluginBase/PluginLoader.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Tests/AppShellTestSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"

// Native plug-in libraries as --plugin loads them: which are taken, what the registry and
// the render delegates get, and the calls each plug-in hears (the test plug-in writes them
// to the file TALVO_TEST_PLUGIN_LOG names).
namespace
{
// Shared by the log handler and the tests: the handler is a plain function with no fixture to
// write to.
std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

void RecordErrors(const char* message, const char*, LogType type, bool)
{
    // Other log types are dropped, so a test can demand exactly one error whatever else is logged.
    if (type == kLogTypeError)
        Errors().push_back(message);
}

struct NativePluginLoading : ::testing::Test
{
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's file.
        log = "/tmp/talvo-plugin-" + std::to_string(getpid()) + ".log";
        // Must be set before a library is loaded, since loading already writes a line.
        setenv("TALVO_TEST_PLUGIN_LOG", log.c_str(), 1);
        Errors().clear();
        RegisterLogHandler(&RecordErrors);
        ClearNativePlugins();
        ClearOfferedPluginRenderDelegates();
    }
    void TearDown() override
    {
        UnregisterLogHandler(&RecordErrors);
        ClearNativePlugins();
        ClearOfferedPluginRenderDelegates();
        unsetenv("TALVO_TEST_PLUGIN_LOG");
        // Removed last, so that lines left by a test which did not read them cannot reach the
        // next.
        std::remove(log.c_str());
    }
    // Returns the lines since the last call, in the order written. A missing file cannot be
    // opened, so the loop ends at once and the result is empty, meaning that nothing was heard.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> lines;
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        std::remove(log.c_str());
        return lines;
    }
    std::string log;
};
} // namespace

TEST_F(NativePluginLoading, OnlyLibrariesWithTheEntryAndThisVersionAreTaken)
{
    struct Case
    {
        const char* file;
        bool taken;
        const char* reason; // in the one error, when refused
        // Plug-ins and delegates are counted apart: the library with two delegates adds 1 to the
        // registry and 2 to the offered list. Refused libraries must leave both at 0.
        int plugins, delegates;
    } cases[] = {
        {TALVO_TEST_PLUGIN_GOOD, true, "", 1, 1},
        {TALVO_TEST_PLUGIN_NOENTRY, false, "it has no entry TalvoPluginLoad", 0, 0},
        {TALVO_TEST_PLUGIN_WRONGVERSION, false, "built for registrar version 2, this player has version 1", 0, 0},
        {TALVO_TEST_PLUGIN_TWODELEGATES, true, "", 1, 2},
        {"/nonexistent/libnothing.so", false, "/nonexistent/libnothing.so", 0, 0},
    };
    for (const Case& c : cases)
    {
        // Cleared on each turn so that the expected counts are those of one library and not
        // running totals.
        ClearNativePlugins();
        ClearOfferedPluginRenderDelegates();
        Errors().clear();
        EXPECT_EQ(LoadNativePluginLibraries({c.file}), c.taken ? 1 : 0) << c.file;
        EXPECT_EQ(GetPluginCount(), c.plugins) << c.file;
        EXPECT_EQ(static_cast<int>(OfferedPluginRenderDelegates().size()), c.delegates) << c.file;
        if (c.taken)
            EXPECT_TRUE(Errors().empty()) << c.file;
        else
        {
            // Fatal on purpose, because the next lines read the first error.
            ASSERT_EQ(Errors().size(), 1u) << c.file;
            // The error must name the file in single quotes as well as give the reason. For the
            // missing library the expected reason is just its path.
            EXPECT_NE(Errors()[0].find(std::string("'") + c.file + "'"), std::string::npos) << Errors()[0];
            EXPECT_NE(Errors()[0].find(c.reason), std::string::npos) << Errors()[0];
        }
        Heard();
    }
}

TEST_F(NativePluginLoading, DeviceAndRenderEventsReachTheLoadedPlugin)
{
    ASSERT_EQ(LoadNativePluginLibraries({TALVO_TEST_PLUGIN_GOOD}), 1);
    EXPECT_EQ(Heard(), std::vector<std::string>{"load version 1"});
    SendPluginDeviceEvent(8, kPluginDeviceEventInitialize);
    SendPluginDeviceEvent(8, kPluginDeviceEventShutdown);
    // The log gives the first argument and then the event: initialize shows as 0 and shutdown as
    // 1.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"deviceEvent 8 0", "deviceEvent 8 1"}));
}

TEST_F(NativePluginLoading, OneDelegateIsAttachedAsItIsSeveralThroughAnArray)
{
    // With nothing offered the result is an empty reference, not an array without members.
    EXPECT_FALSE(MakeOfferedRenderDelegate());
    ASSERT_EQ(LoadNativePluginLibraries({TALVO_TEST_PLUGIN_GOOD}), 1);
    Heard();
    uikit::Ref<uikit::Object> one = MakeOfferedRenderDelegate();
    ASSERT_NE(dynamic_cast<PluginRenderDelegateBridge*>(one.Get()), nullptr);
    RenderingSurfaceParams params{1, 640, 1136, 0, 0, 0};
    // Before the surface's buffers are built the display's size is the one its connection
    // measured of the view.
    const DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    // Built the way the plug-in prints it: whole numbers joined by "x", with any fraction cut off,
    // or 0x0 without a main display.
    const std::string display = main != nullptr ? std::to_string(static_cast<uint32_t>(main->ScreenSize().width)) + "x" +
                                                      std::to_string(static_cast<uint32_t>(main->ScreenSize().height))
                                                : "0x0";
    uikit::Send<void(TalvoDisplaySurfaceBase*)>(one.Get(), "mainDisplayInited:", nullptr);
    uikit::Send<void(RenderingSurfaceParams*)>(one.Get(), "onBeforeMainDisplaySurfaceRecreate:", &params);
    // The plug-in changes the caller's struct through the pointer. It logs the 640 it was given
    // and leaves 320, and since `params` is reused below, the next call logs 320.
    EXPECT_EQ(params.renderWidth, 320);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"first mainDisplayInited: none " + display,
                                                 "first onBeforeMainDisplaySurfaceRecreate: 640"}));

    // The single bridge and its offered delegate go first, so the array made below holds two
    // members and not three.
    one = nullptr;
    ClearOfferedPluginRenderDelegates();
    ASSERT_EQ(LoadNativePluginLibraries({TALVO_TEST_PLUGIN_TWODELEGATES}), 1);
    Heard();
    uikit::Ref<uikit::Object> both = MakeOfferedRenderDelegate();
    auto* array = dynamic_cast<RenderPluginArrayDelegate*>(both.Get());
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->DelegateArray().size(), 2u);
    // The second answers only what it filled in.
    uikit::Object* second = array->DelegateArray()[1].Get();
    EXPECT_TRUE(second->RespondsToSelector("onFrameResolved"));
    EXPECT_FALSE(second->RespondsToSelector("onBeforeMainDisplaySurfaceRecreate:"));
    EXPECT_FALSE(second->RespondsToSelector("willResignActive:"));
    uikit::Send<void(TalvoDisplaySurfaceBase*)>(both.Get(), "mainDisplayInited:", nullptr);
    uikit::Send<void(RenderingSurfaceParams*)>(both.Get(), "onBeforeMainDisplaySurfaceRecreate:", &params);
    uikit::Send<void()>(both.Get(), "onFrameResolved");
    // Posted to the notification centre and not sent to the array. The exact list below shows that
    // the first delegate hears it once and the second, which has no such method, not at all.
    uikit::NotificationCenter::Default().Post(uikit::kApplicationWillResignActiveNotification, nullptr);
    // Messages reach the delegates in array order, and one that does not answer a selector is
    // skipped: the recreate call has a line from the first only.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"first mainDisplayInited: none " + display, "second mainDisplayInited: none " + display,
                                                 "first onBeforeMainDisplaySurfaceRecreate: 320",
                                                 "first onFrameResolved", "second onFrameResolved",
                                                 "first willResignActive:"}));
}
