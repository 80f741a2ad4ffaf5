// The device services, the keyboard's engine side, the deferred shell events and the
// shell entries that need no screen manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Sysctl/Sysctl.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Modules/AdvertisingIdService.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Platform/iOS/Tests/PlatformTestSupport.h"

namespace device_utilities_test
{
std::vector<std::string>& ShellCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void NoteCall(const std::string& call)
{
    ShellCalls().push_back(call);
}

// A shell with every device and keyboard function, noting the calls.
ShellCallbacks RecordingShell()
{
    ShellCalls().clear();
    ShellCallbacks shell;
    shell.queryProcessorCount = [] { return 6; };
    shell.queryMachineModel = [] { return "iPhone8,1"; };
    shell.queryDeviceIdentifier = [] { return "device-id"; };
    shell.querySystemName = [] { return "iOS"; };
    shell.querySystemVersion = [] { return "9.3"; };
    shell.documentsPath = [] { return "/var/mobile/Documents"; };
    shell.queryAdvertisingId = [] { return "7D9F5A2E-0000-4000-8000-000000000001"; };
    shell.queryAdTrackingEnabled = [] { return true; };
    shell.openURL = [](const char* url) { NoteCall(std::string("open ") + url); };
    shell.keyboardOpen = [](int32_t type, int32_t autocorrection, bool multiline, bool secure, int32_t appearance,
                            const char* text, const char* placeholder)
    {
        char line[256];
        std::snprintf(line, sizeof(line), "keyboardOpen %d %d %d %d %d '%s' '%s'", type, autocorrection, multiline,
                      secure, appearance, text != nullptr ? text : "(null)", placeholder);
        NoteCall(line);
    };
    shell.keyboardShow = [] { NoteCall("keyboardShow"); };
    shell.keyboardHide = [] { NoteCall("keyboardHide"); };
    shell.keyboardSetText = [](const char* text) { NoteCall(std::string("keyboardSetText ") + text); };
    shell.keyboardGetText = [] { return "typed"; };
    shell.keyboardIsActive = [] { return true; };
    shell.keyboardIsDone = [] { return true; };
    shell.keyboardCanceled = [] { return true; };
    shell.keyboardSetHideInput = [](bool hide)
    { NoteCall(hide ? "keyboardSetHideInput 1" : "keyboardSetHideInput 0"); };
    return shell;
}

class DeviceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetShellCallbacks(ShellCallbacks());
        sysctl::ResetValuesForTesting();
        ResetPhysicalMemoryForTesting();
        ResetPlatformEventsForTesting();
        ShowPendingKeyboard(); // no shell: just forgets a pending show
    }
};

class AdvertisingListener : public IAdsIdListener
{
public:
    void AdvertisingIdentifierReceived(const char* identifier, bool trackingEnabled, const char*) override
    {
        received = identifier;
        tracking = trackingEnabled;
    }
    std::string received = "<none>";
    bool tracking = false;
};

TEST_F(DeviceTest, DeviceFactsAreTheShellsOrEmpty)
{
    EXPECT_STREQ(" ", GetOperatingSystem().c_str()) << "no shell: empty name and version";
    EXPECT_EQ(0, GetDeviceProcessorCount());
    EXPECT_STREQ("", GetDeviceModel());
    EXPECT_STREQ("", GetDocumentsPath().c_str());

    SetShellCallbacks(RecordingShell());
    EXPECT_STREQ("iOS 9.3", GetOperatingSystem().c_str());
    EXPECT_EQ(6, GetDeviceProcessorCount());
    EXPECT_STREQ("iPhone8,1", GetDeviceModel());
    EXPECT_STREQ("device-id", GetDeviceUniqueIdentifier());
    EXPECT_STREQ("iOS", GetDeviceSystemName());
    EXPECT_STREQ("9.3", GetDeviceSystemVersion());
    EXPECT_STREQ("/var/mobile/Documents", GetDocumentsPath().c_str());
    EXPECT_EQ(0, GetProcessorFrequencyMHz());
}

TEST_F(DeviceTest, ProcessorTypeIsTheArchitectureOrUnknown)
{
    sysctl::SetLocalArchitectureForTesting("arm64");
    EXPECT_STREQ("arm64", GetProcessorType().c_str());
    sysctl::SetLocalArchitectureForTesting("");
    EXPECT_STREQ("UNKNOWN", GetProcessorType().c_str());
}

TEST_F(DeviceTest, PhysicalMemoryFallsBackToHostPagesAndDoesNotKeepZero)
{
    sysctl::SetTextValueForTesting("hw.memsize", nullptr, true);
    sysctl::HostMemoryStatistics host;
    host.freePages = 1000;
    host.activePages = 2000;
    host.inactivePages = 500;
    host.wiredPages = 596;
    host.pageSize = 16384; // 4096 pages of 16 KiB
    sysctl::SetHostMemoryStatisticsForTesting(&host);
    EXPECT_EQ(64, GetPhysicalMemoryMB());

    ResetPhysicalMemoryForTesting();
    sysctl::SetHostMemoryStatisticsForTesting(nullptr);
    EXPECT_EQ(0, GetPhysicalMemoryMB()) << "nothing readable";
    sysctl::ResetValuesForTesting();
    const int32_t real = GetPhysicalMemoryMB();
    EXPECT_GT(real, 0) << "a 0 was not kept";
    sysctl::SetTextValueForTesting("hw.memsize", nullptr, true);
    sysctl::SetHostMemoryStatisticsForTesting(nullptr);
    EXPECT_EQ(real, GetPhysicalMemoryMB()) << "a known value is kept";

    // Statistics that overflow are not believed.
    ResetPhysicalMemoryForTesting();
    host.freePages = UINT64_MAX;
    sysctl::SetHostMemoryStatisticsForTesting(&host);
    EXPECT_EQ(0, GetPhysicalMemoryMB());
}

TEST_F(DeviceTest, MD5OfByteRanges)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case& c : cases)
    {
        uint8_t digest[16] = {};
        ASSERT_TRUE(ComputeMD5(c.text, std::string(c.text).size(), digest));
        char hex[33] = {};
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + i * 2, 3, "%02x", digest[i]);
        EXPECT_STREQ(c.digest, hex) << c.text;
    }
    uint8_t digest[16] = {};
    EXPECT_TRUE(ComputeMD5(nullptr, 0, digest));
    EXPECT_FALSE(ComputeMD5(nullptr, 4, digest)) << "no bytes behind a length";
}

TEST_F(DeviceTest, AdvertisingIdentifierComesFromTheShell)
{
    AdvertisingIdService service;
    service.SetFetcher(&GetAdvertisingIdentifier);
    AdvertisingListener withoutShell;
    EXPECT_TRUE(service.RequestAdvertisingIdentifier(&withoutShell));
    EXPECT_EQ("", withoutShell.received) << "no advertising services: empty";
    EXPECT_FALSE(withoutShell.tracking);

    SetShellCallbacks(RecordingShell());
    AdvertisingIdService fresh;
    fresh.SetFetcher(&GetAdvertisingIdentifier);
    AdvertisingListener listener;
    EXPECT_TRUE(fresh.RequestAdvertisingIdentifier(&listener));
    EXPECT_EQ("7D9F5A2E-0000-4000-8000-000000000001", listener.received);
    EXPECT_TRUE(listener.tracking);
}

TEST_F(DeviceTest, URLsGoToTheShell)
{
    OpenURL("https://example.com/a");
    SetShellCallbacks(RecordingShell());
    OpenURL("https://example.com/b");
    OpenURL(nullptr);
    EXPECT_EQ((std::vector<std::string>{"open https://example.com/b"}), ShellCalls());
}

TEST_F(DeviceTest, DisplayInfoAsksTheShellForScreensThatExist)
{
    EXPECT_TRUE(IsMainDisplay(0));
    EXPECT_FALSE(IsMainDisplay(1));
    EXPECT_EQ(nullptr, GetDisplayInfo(0)) << "no display manager";

    ShellCallbacks shell;
    shell.displayRenderingResolution = [](uikit::Screen* screen, int32_t* width, int32_t* height)
    {
        *width = screen == uikit::Screen::Main() ? 750 : 1920;
        *height = screen == uikit::Screen::Main() ? 1334 : 1080;
    };
    SetShellCallbacks(shell);
    const DisplayInfo* main = GetDisplayInfo(0);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(750, main->renderingWidth);
    EXPECT_EQ(1334, main->renderingHeight);
    EXPECT_EQ(nullptr, GetDisplayInfo(1)) << "no second screen";
    uikit::Ref<uikit::Screen> external = uikit::New<uikit::Screen>(uikit::Size{960, 540}, 2.0);
    uikit::Screen::Connect(external);
    const DisplayInfo* second = GetDisplayInfo(1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1920, second->renderingWidth);
    uikit::Screen::Disconnect(external.Get());
    for (int32_t index : {-1, 8, 100})
        EXPECT_EQ(nullptr, GetDisplayInfo(index)) << index;
}

TEST_F(DeviceTest, KeyboardOpensThroughTheShellAndShowsOnTheNextRepaint)
{
    SetShellCallbacks(RecordingShell());
    KeyboardOnScreen keyboard("hello", 3, true, false, true, false, "name");
    EXPECT_TRUE(IsKeyboardShowPending());
    ShellShowPendingKeyboard();
    ShellShowPendingKeyboard();
    EXPECT_FALSE(IsKeyboardShowPending());
    EXPECT_EQ((std::vector<std::string>{"keyboardOpen 3 1 0 1 0 'hello' 'name'", "keyboardShow"}), ShellCalls());
    EXPECT_EQ(3, keyboard.GetKeyboardType());
    EXPECT_STREQ("name", keyboard.GetPlaceholder().c_str());

    ShellCalls().clear();
    EXPECT_STREQ("typed", keyboard.GetText().c_str());
    keyboard.SetText("new");
    EXPECT_TRUE(keyboard.IsActive());
    EXPECT_TRUE(keyboard.IsDone());
    EXPECT_TRUE(keyboard.WasCanceled());
    keyboard.SetActive(false);
    keyboard.SetActive(true);
    KeyboardOnScreen::SetHideInput(true);
    HideKeyboard();
    EXPECT_EQ((std::vector<std::string>{"keyboardSetText new", "keyboardHide", "keyboardShow", "keyboardSetHideInput 1",
                                        "keyboardHide"}),
              ShellCalls());
}

TEST_F(DeviceTest, KeyboardPassesOnlyValuesTheShellTakes)
{
    SetShellCallbacks(RecordingShell());
    const int32_t types[][2] = {{0, 0}, {7, 7}, {8, 0}, {-1, 0}, {1000, 0}};
    for (const auto& type : types)
    {
        ShellCalls().clear();
        KeyboardOnScreen keyboard(nullptr, type[0], false, true, false, true, nullptr);
        ASSERT_EQ(1u, ShellCalls().size());
        EXPECT_EQ("keyboardOpen " + std::to_string(type[1]) + " 0 1 0 1 '(null)' ''", ShellCalls()[0]) << type[0];
    }
}

TEST_F(DeviceTest, KeyboardWithoutAShellAnswersNothing)
{
    KeyboardOnScreen keyboard("text", 0, true, false, false, false, "");
    EXPECT_STREQ("", keyboard.GetText().c_str());
    EXPECT_FALSE(keyboard.IsActive());
    EXPECT_FALSE(keyboard.IsDone());
    EXPECT_FALSE(keyboard.WasCanceled());
    keyboard.SetActive(true);
    KeyboardOnScreen::SetHideInput(true);
    ShellShowPendingKeyboard();
    EXPECT_FALSE(IsKeyboardShowPending());
}

TEST_F(DeviceTest, ShellEventsWaitForTheNextFrame)
{
    ShellBannerActionFinished();
    ShellBannerLoaded();
    ShellBannerFailed();
    ShellInterstitialLoaded();
    ShellInterstitialActionBegins();
    ShellUpdateDisplayList(nullptr);
    for (PlatformEvent event :
         {kPlatformEventDisplaysUpdated, kPlatformEventBannerClicked, kPlatformEventBannerLoaded,
          kPlatformEventBannerFailedToLoad, kPlatformEventInterstitialLoaded, kPlatformEventInterstitialViewed})
        EXPECT_TRUE(IsPlatformEventPending(event)) << event;
    EXPECT_FALSE(IsPlatformEventPending(kPlatformEventPause));
    RaiseDeferredPauseEvent(true);
    EXPECT_TRUE(IsPlatformEventPending(kPlatformEventPause));
    EXPECT_FALSE(IsPlatformEventPending(kPlatformEventResume));

    // Without scripts the managed events wait; nothing here can take them yet.
    DeliverPendingEvents();
    EXPECT_TRUE(IsPlatformEventPending(kPlatformEventBannerLoaded));
    EXPECT_FALSE(IsPlatformEventPending(kPlatformEventCount));
}

TEST_F(DeviceTest, LaunchStoryboardNameIsReadOnce)
{
    TempFolder first;
    TempFolder second;
    const char* const plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>UILaunchStoryboardName</key><string>%s</string></dict></plist>\n";
    char text[512];
    std::snprintf(text, sizeof(text), plist, "LaunchScreen");
    WriteFileBytes(first.Path() + "/Info.plist", text);
    std::snprintf(text, sizeof(text), plist, "Other");
    WriteFileBytes(second.Path() + "/Info.plist", text);

    ResetLaunchStoryboardNameForTesting();
    uikit::Bundle::SetMainBundlePath(first.Path());
    const char* name = ShellLaunchStoryboardName();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("LaunchScreen", name);
    uikit::Bundle::SetMainBundlePath(second.Path());
    EXPECT_EQ(name, ShellLaunchStoryboardName()) << "the first copy for the whole run";
    EXPECT_STREQ("LaunchScreen", ShellLaunchStoryboardName());

    TempFolder none;
    WriteFileBytes(none.Path() + "/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");
    ResetLaunchStoryboardNameForTesting();
    uikit::Bundle::SetMainBundlePath(none.Path());
    EXPECT_EQ(nullptr, ShellLaunchStoryboardName());
    uikit::Bundle::SetMainBundlePath("");
    ResetLaunchStoryboardNameForTesting();
}

TEST_F(DeviceTest, LogCallbackSeesEveryConsoleLine)
{
    static std::vector<std::string> seen;
    seen.clear();
    ShellSetLogCallback(
        [](int type, const char* format, va_list args)
        {
            char line[256];
            std::vsnprintf(line, sizeof(line), format, args);
            seen.push_back(std::to_string(type) + ":" + line);
            return 0;
        });
    PrintConsole("launch %d\n", 7);
    ShellSetLogCallback(nullptr);
    EXPECT_EQ((std::vector<std::string>{"5:launch 7\n"}), seen);
}
} // namespace device_utilities_test
