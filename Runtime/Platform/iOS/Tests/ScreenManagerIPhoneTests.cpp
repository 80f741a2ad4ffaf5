// The iOS screen manager and the shell's screen, orientation and settings queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/UIKit.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Platform/iOS/Tests/PlatformTestSupport.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace ios_screen_test
{
// Counters at namespace scope, because the callbacks that raise them capture nothing.
int gRotationAttempts = 0;
int gSizeChanges = 0;

class IOSScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The screen state is global and would otherwise carry sizes and orientations over from
        // the previous test.
        ResetIOSScreenStateForTesting();
        gRotationAttempts = 0;
        ShellCallbacks shell;
        shell.attemptRotation = [] { ++gRotationAttempts; };
        shell.queryScreenDpi = [] { return 326.0f; };
        // Installed before the manager is created, so a query made during creation already finds
        // the test's shell.
        SetShellCallbacks(shell);
        CreateScreenManager();
        m_Screen = GetScreenManagerIPhone();
        ASSERT_NE(nullptr, m_Screen);
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        SetShellCallbacks(ShellCallbacks());
        SetScreenSizeChangedFunction(nullptr);
        ResetIOSScreenStateForTesting();
        // The idle timer belongs to the shared application object, which outlives the test.
        uikit::Application::Shared().SetIdleTimerDisabled(false);
    }

    // Borrowed: ReleaseScreenManager ends its life, so a test that releases the manager early must
    // not use this afterwards.
    ScreenManagerIPhone* m_Screen = nullptr;
};

TEST_F(IOSScreenTest, TheSurfaceShapeCorrectsTheReportedOrientation)
{
    // Orientations 1 and 2 are the upright ones, 3 and 4 the wide ones. If the surface has the
    // other shape, 1 becomes 3, 2 becomes 4, 3 becomes 2 and 4 becomes 1. The mapping is not its
    // own inverse: 2 leads to 4, but 4 leads to 1.
    struct Case
    {
        int32_t width;
        int32_t height;
        int32_t reported;
        int32_t used;
    };
    const Case cases[] = {
        {1136, 640, 1, 3}, {1136, 640, 2, 4}, {640, 1136, 3, 2}, {640, 1136, 4, 1}, // shape wins
        {640, 1136, 1, 1}, {640, 1136, 2, 2}, {1136, 640, 3, 3}, {1136, 640, 4, 4}, // shape agrees
        {768, 768, 1, 1},  {768, 768, 4, 4},                                        // square: as reported
    };
    // One manager serves all the cases, so each update also has to replace whatever the case
    // before it left.
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.used, m_Screen->UpdateScreenSize(c.width, c.height, c.reported))
            << c.width << "x" << c.height << " as " << c.reported;
        EXPECT_EQ(c.used, m_Screen->GetScreenOrientation());
        EXPECT_EQ(c.used, m_Screen->GetOrientationToApply()) << "the current orientation becomes the request";
        EXPECT_EQ(c.width, m_Screen->GetWidth());
        EXPECT_EQ(c.height, m_Screen->GetHeight());
    }
}

TEST_F(IOSScreenTest, AnUndeterminedOrientationOnlyStoresTheSurface)
{
    m_Screen->UpdateScreenSize(640, 1136, 1);
    // Orientation 0 means undetermined. The surface size and the current orientation take the new
    // values, while the size in use and the requested orientation keep those of the first update.
    EXPECT_EQ(0, m_Screen->UpdateScreenSize(2048, 1536, 0));
    const IOSScreenState& state = GetIOSScreenState();
    EXPECT_EQ(2048, state.surfaceWidth);
    EXPECT_EQ(1536, state.surfaceHeight);
    EXPECT_EQ(0, state.currentOrientation);
    EXPECT_EQ(640, m_Screen->GetWidth()) << "the current size stays";
    EXPECT_EQ(1136, m_Screen->GetHeight());
    EXPECT_EQ(1, state.requestedOrientation);
}

TEST_F(IOSScreenTest, RequestedSizesTakeTheShapeOfTheRequestedOrientation)
{
    m_Screen->RequestOrientation(kPortrait);
    // A wide 1024 x 768 is stored as 768 x 1024 because an upright orientation is requested.
    // Requesting a wide one swaps the stored pair back.
    m_Screen->RequestResolution(1024, 768, -1, -1);
    EXPECT_EQ(768, GetIOSScreenState().requestedWidth);
    EXPECT_EQ(1024, GetIOSScreenState().requestedHeight);
    m_Screen->RequestOrientation(kLandscapeRight);
    EXPECT_EQ(1024, GetIOSScreenState().requestedWidth) << "turned with the request";
    int32_t width = 0;
    int32_t height = 0;
    m_Screen->GetRenderingResolution(width, height);
    EXPECT_EQ(1024, width);
    EXPECT_EQ(768, height);

    // With automatic rotation the current orientation decides.
    m_Screen->UpdateScreenSize(640, 1136, kPortrait);
    // Automatic rotation has no shape of its own, so the upright current orientation turns the
    // stored request to 768 x 1024 again.
    m_Screen->RequestOrientation(kAutoRotation);
    EXPECT_TRUE(m_Screen->IsAutoRotationRequested());
    EXPECT_EQ(kPortrait, m_Screen->GetOrientationToApply());
    EXPECT_EQ(768, GetIOSScreenState().requestedWidth);
    // The surface turns wide and the stored request turns with it. A fixed request would have been
    // replaced by the current orientation, as the first test checks; the automatic one is kept.
    m_Screen->UpdateScreenSize(1136, 640, kLandscapeLeft);
    EXPECT_EQ(kAutoRotation, GetIOSScreenState().requestedOrientation) << "automatic rotation stays requested";
    EXPECT_EQ(kLandscapeLeft, m_Screen->GetOrientationToApply());
    EXPECT_EQ(1024, m_Screen->GetWidth()) << "the request is the size in use";
    EXPECT_EQ(768, m_Screen->GetHeight());
}

TEST_F(IOSScreenTest, AnUnrequestedDimensionFollowsTheSurface)
{
    // -1 leaves the width open, so it comes from the surface, 1136, while the height stays at the
    // requested 600 instead of the surface's 640.
    m_Screen->RequestResolution(-1, 600, -1, -1);
    m_Screen->UpdateScreenSize(1136, 640, kLandscapeLeft);
    EXPECT_EQ(1136, m_Screen->GetWidth());
    EXPECT_EQ(600, m_Screen->GetHeight());
    int32_t width = 0;
    int32_t height = 0;
    m_Screen->GetRenderingResolution(width, height);
    EXPECT_EQ(1136, width);
    EXPECT_EQ(600, height);
    EXPECT_TRUE(m_Screen->ApplyPendingResolution()) << "the base request is pending too";
    // Reports success but changes nothing: the width is still 1136 and not 1.
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(1, 1, true, 1));
    EXPECT_EQ(1136, m_Screen->GetWidth()) << "the shell applies sizes, not the engine";
}

TEST_F(IOSScreenTest, SleepTimeoutIsTheIdleTimer)
{
    // -1 switches the idle timer off. Other values switch it on, and the number itself is not
    // kept: 0 reads back as 15.
    m_Screen->SetSleepTimeout(-1);
    EXPECT_TRUE(uikit::Application::Shared().IsIdleTimerDisabled());
    EXPECT_EQ(-1, m_Screen->GetSleepTimeout());
    m_Screen->SetSleepTimeout(0);
    EXPECT_FALSE(uikit::Application::Shared().IsIdleTimerDisabled());
    EXPECT_EQ(15, m_Screen->GetSleepTimeout());
    // Turned off again first, so that the 15 read below comes from the setter and not from the
    // state left by the 0 above.
    m_Screen->SetSleepTimeout(-1);
    m_Screen->SetSleepTimeout(15);
    EXPECT_EQ(15, m_Screen->GetSleepTimeout());
}

TEST_F(IOSScreenTest, PlatformAnswersAndTheOrientationSetterThatMustNotBeCalled)
{
    // Supplies the size that the display resolution reports below, and the orientation that the
    // refused setter must leave alone.
    m_Screen->UpdateScreenSize(640, 1136, kPortrait);
    EXPECT_EQ(326.0f, m_Screen->GetDPI());
    const Resolution display = m_Screen->GetDisplayResolution();
    EXPECT_EQ(640, display.width);
    EXPECT_EQ(1136, display.height);
    EXPECT_EQ(60, display.refreshRate);
    EXPECT_EQ(60.0f, GetScreenRefreshRate());

    // Starts just before the call, so the exact comparison below covers only what the setter
    // prints.
    ConsoleCapture console;
    m_Screen->SetScreenOrientation(kLandscapeLeft);
    EXPECT_EQ((std::vector<std::string>{"DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n"}),
              ConsoleCapture::Lines());
    // The setter prints its message and leaves the orientation as it was.
    EXPECT_EQ(kPortrait, m_Screen->GetScreenOrientation());

    gSizeChanges = 0;
    SetScreenSizeChangedFunction([] { ++gSizeChanges; });
    // Setting the size directly also notifies the listener, not just a new surface reported by the
    // shell.
    m_Screen->SetScreenSize(320, 480);
    EXPECT_EQ(1, gSizeChanges);
    EXPECT_EQ(320, m_Screen->GetWidth());
    EXPECT_EQ(480, m_Screen->GetHeight());

    // The dpi is asked of the shell on every call, so with the callbacks gone it drops from 326 to
    // 0 and no earlier answer is reused.
    SetShellCallbacks(ShellCallbacks());
    EXPECT_EQ(0.0f, m_Screen->GetDPI()) << "no device table without the shell";
}

// A view laid out anew with another size (a turn) tells the cameras that follow the
// screen's aspect, once per change; the same size again tells nobody.
TEST_F(IOSScreenTest, ANewSurfaceSizeTellsTheScreenSizeListener)
{
    // SetUp clears the rotation counter but not this one, so a test that counts size changes
    // zeroes it itself.
    gSizeChanges = 0;
    SetScreenSizeChangedFunction([] { ++gSizeChanges; });
    m_Screen->UpdateScreenSize(750, 1334, kPortrait);
    EXPECT_EQ(1, gSizeChanges);
    m_Screen->UpdateScreenSize(750, 1334, kPortrait);
    EXPECT_EQ(1, gSizeChanges) << "the same size is no change";
    m_Screen->UpdateScreenSize(1334, 750, kLandscapeLeft);
    EXPECT_EQ(2, gSizeChanges);
    EXPECT_EQ(1334, m_Screen->GetWidth());
    EXPECT_EQ(750, m_Screen->GetHeight());
    // Going back to an earlier size counts as a change, since the comparison is with the size in
    // use and not with sizes seen before.
    m_Screen->UpdateScreenSize(750, 1334, kPortrait);
    EXPECT_EQ(3, gSizeChanges);
}

TEST_F(IOSScreenTest, OneScreenManagerAtATime)
{
    EXPECT_EQ(m_Screen, GetScreenManager());
    CreateScreenManager();
    EXPECT_EQ(m_Screen, GetScreenManagerIPhone()) << "a second creation keeps the first";
    ReleaseScreenManager();
    EXPECT_EQ(nullptr, GetScreenManager());
    EXPECT_EQ(nullptr, GetScreenManagerIPhone());
    // Releasing with no manager left must do nothing; TearDown relies on this too when it releases
    // once more.
    ReleaseScreenManager();
}

TEST_F(IOSScreenTest, ShellQueriesReadTheScreenManager)
{
    // Orientation n is stored as bit n - 1, so the value 4, which is 1 << 2, allows orientation 3.
    // The loop runs past both ends of the range to check that numbers that are no orientation
    // answer false.
    m_Screen->SetAllowedOrientation(4, true);
    for (int32_t orientation = -1; orientation <= 6; ++orientation)
        EXPECT_EQ(orientation == 3, ShellIsOrientationEnabled(orientation)) << orientation << ": bit 2 only";
    // The wide surface corrects the reported portrait to landscape left, and the corrected value
    // also becomes the requested one.
    EXPECT_EQ(kLandscapeLeft, ShellUpdateScreenSize(1136, 640, kPortrait));
    EXPECT_EQ(kLandscapeLeft, ShellRequestedOrientation());
    EXPECT_FALSE(ShellIsAutorotating());
    m_Screen->RequestOrientation(kAutoRotation);
    EXPECT_TRUE(ShellIsAutorotating());
    // The shell is given an orientation it can apply: under automatic rotation that is the current
    // one, not the automatic setting itself.
    EXPECT_EQ(kLandscapeLeft, ShellRequestedOrientation());

    // From here on m_Screen points to a released manager. The queries have to notice its absence
    // and answer false or 0.
    ReleaseScreenManager();
    EXPECT_FALSE(ShellIsOrientationEnabled(3));
    EXPECT_EQ(0, ShellRequestedOrientation());
    EXPECT_FALSE(ShellIsAutorotating());
    EXPECT_EQ(0, ShellUpdateScreenSize(640, 1136, kPortrait));
}

// Player and quality settings as the global managers hold them.
class IOSSettingsTest : public IOSScreenTest
{
protected:
    void SetUp() override
    {
        // The object model and the two classes have to be in place before a test can create
        // settings objects by class id.
        InitializeObjectModel();
        RegisterClassCallbacks(PlayerSettings::kClassID, &RegisterClass<PlayerSettings>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(QualitySettings::kClassID, &RegisterClass<QualitySettings>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        IOSScreenTest::SetUp();
    }
    void TearDown() override
    {
        // The manager slots are emptied before the objects are destroyed, so that no slot points
        // to a dead object, and the objects go before the class cleanup and the object model they
        // depend on.
        IOSScreenTest::TearDown();
        SetGameManager(0, nullptr);
        SetGameManager(11, nullptr);
        for (Object* object : m_Made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    // Creates settings with their default values and installs them as manager 0, where the queries
    // look them up. TearDown destroys the object, so the caller does not own it.
    PlayerSettings& MakePlayerSettings()
    {
        auto* settings = static_cast<PlayerSettings*>(
            CreateObjectOfClass(PlayerSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        m_Made.push_back(settings);
        SetGameManager(0, settings);
        return *settings;
    }

    // Installs quality settings with one level, a copy of the first built-in one that differs only
    // in its antiAliasing. A second call takes over slot 11, while the earlier object stays alive
    // in m_Made until TearDown.
    QualitySettings& MakeQualitySettings(int32_t antiAliasing)
    {
        auto* quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        QualitySettings::Levels levels;
        levels.push_back(QualitySettings::GetBuiltinLevel(0));
        levels[0].antiAliasing = antiAliasing;
        quality->SetLevels(std::move(levels));
        quality->SetCurrentIndex(0);
        m_Made.push_back(quality);
        SetGameManager(11, quality);
        return *quality;
    }

    // Everything the two Make methods created; TearDown destroys these objects after clearing the
    // slots.
    std::vector<Object*> m_Made;
};

TEST_F(IOSSettingsTest, LaunchOrientationsComeFromThePlayerSettings)
{
    InitializeScreenOrientations();
    EXPECT_EQ(0, gRotationAttempts) << "nothing without player settings";

    PlayerSettings& settings = MakePlayerSettings();
    settings.allowedAutorotateToPortrait = false;
    settings.allowedAutorotateToPortraitUpsideDown = false;
    settings.allowedAutorotateToLandscapeRight = false;
    settings.allowedAutorotateToLandscapeLeft = true;
    // 4 selects automatic rotation in this setting; it is not the same numbering as the
    // orientations, as the table further down shows.
    settings.defaultScreenOrientation = 4;
    InitializeScreenOrientations();
    // The three flags that are false cause an attempt as well, not just the one that is true.
    EXPECT_EQ(4, gRotationAttempts) << "one re-evaluation per flag";
    for (int32_t orientation = 1; orientation <= 4; ++orientation)
        EXPECT_EQ(orientation == 3, ShellIsOrientationEnabled(orientation)) << orientation;
    EXPECT_TRUE(ShellIsAutorotating()) << "default 4 requests automatic rotation";

    // The setting is not simply the orientation less one: 0 and 1 give 1 and 2, but 2 gives 4 and
    // 3 gives 3.
    const std::pair<int32_t, int32_t> defaults[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}};
    for (const auto& [setting, requested] : defaults)
    {
        settings.defaultScreenOrientation = setting;
        InitializeScreenOrientations();
        EXPECT_EQ(requested, GetIOSScreenState().requestedOrientation) << setting;
        EXPECT_EQ(requested, ShellRequestedOrientation());
    }
}

TEST_F(IOSSettingsTest, SettingsQueriesAnswerThePlayerSettings)
{
    // Before player settings exist the queries must still answer, with false and 0.
    EXPECT_FALSE(ShellDisableDepthAndStencil());
    EXPECT_FALSE(ShellUseOSAutorotation());
    EXPECT_EQ(0, ShellAccelerometerFrequency());
    EXPECT_EQ(0, ShellAppInBackgroundBehavior());

    PlayerSettings& settings = MakePlayerSettings();
    settings.disableDepthAndStencilBuffers = true;
    settings.useOSAutorotation = true;
    settings.accelerometerFrequency = 100;
    // A negative value has to come through unchanged.
    settings.iosAppInBackgroundBehavior = -1;
    EXPECT_TRUE(ShellDisableDepthAndStencil());
    EXPECT_TRUE(ShellUseOSAutorotation());
    EXPECT_EQ(100, ShellAccelerometerFrequency());
    EXPECT_EQ(-1, ShellAppInBackgroundBehavior());
}

TEST_F(IOSSettingsTest, AntiAliasingIsClampedToFour)
{
    // No quality settings exist yet, so the given default is used, held within 0 to 4: -3 becomes
    // 0 and 8 becomes 4.
    const std::pair<int32_t, int32_t> defaults[] = {{-3, 0}, {0, 0}, {2, 2}, {4, 4}, {8, 4}};
    for (const auto& [given, answered] : defaults)
        EXPECT_EQ(answered, ShellQualityAntiAliasing(given)) << "default " << given;
    MakeQualitySettings(8);
    EXPECT_EQ(4, ShellQualityAntiAliasing(0)) << "the level's 8 samples";
    MakeQualitySettings(2);
    EXPECT_EQ(2, ShellQualityAntiAliasing(8)) << "the level wins over the default";
    // The default of 8 would give 4, so the 0 expected below can come only from the level's -5,
    // raised to the lower limit.
    MakeQualitySettings(-5);
    EXPECT_EQ(0, ShellQualityAntiAliasing(8));
}
} // namespace ios_screen_test
