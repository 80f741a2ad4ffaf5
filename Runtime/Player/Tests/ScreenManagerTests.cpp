// The screen manager's own behaviour, through a platform that records what reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"

namespace screen_manager_test
{
struct AppliedResolution
{
    int32_t width;
    int32_t height;
    bool fullscreen;
    int32_t refreshRate;
};

class RecordingScreenManager : public ScreenManager
{
public:
    bool SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override
    {
        applied.push_back({width, height, fullscreen, refreshRate});
        return false; // the request is used up all the same
    }
    Resolution GetDisplayResolution() const override
    {
        Resolution resolution;
        resolution.width = 1136;
        resolution.height = 640;
        resolution.refreshRate = 50;
        return resolution;
    }
    int32_t GetWidth() const override { return 1136; }
    int32_t GetHeight() const override { return 640; }
    int32_t GetCursorLockMode() const override { return lockMode; }
    void ApplyCursorVisibility(bool visible) override { cursor.push_back(visible ? "visible" : "hidden"); }
    void ApplyCursorLock(bool locked) override { cursor.push_back(locked ? "locked" : "unlocked"); }

    std::vector<AppliedResolution> applied;
    std::vector<std::string> cursor;
    int32_t lockMode = 0;
};

int gRotationAttempts = 0;

class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRotationAttempts = 0;
        ShellCallbacks shell;
        shell.attemptRotation = [] { ++gRotationAttempts; };
        SetShellCallbacks(shell);
    }
    void TearDown() override { SetShellCallbacks(ShellCallbacks()); }

    RecordingScreenManager m_Screen;
};

TEST_F(ScreenManagerTest, FrameEndAppliesTheCompletedRequestOnce)
{
    EXPECT_FALSE(m_Screen.ApplyPendingResolution()) << "nothing pending";
    EXPECT_TRUE(m_Screen.applied.empty());

    m_Screen.RequestResolution(-1, 600, -1, -1);
    EXPECT_TRUE(m_Screen.ApplyPendingResolution());
    ASSERT_EQ(1u, m_Screen.applied.size());
    EXPECT_EQ(1136, m_Screen.applied[0].width);
    EXPECT_EQ(600, m_Screen.applied[0].height);
    EXPECT_FALSE(m_Screen.applied[0].fullscreen);
    EXPECT_EQ(50, m_Screen.applied[0].refreshRate) << "the display's refresh rate";
    EXPECT_EQ(-1, m_Screen.GetRequestedHeight());
    EXPECT_FALSE(m_Screen.ApplyPendingResolution()) << "the request was used up";
    EXPECT_EQ(1u, m_Screen.applied.size());
}

TEST_F(ScreenManagerTest, OnlyFullscreenOneMeansFullscreen)
{
    const std::pair<int32_t, bool> cases[] = {{0, false}, {1, true}, {2, false}, {-7, false}};
    for (const auto& [requested, fullscreen] : cases)
    {
        m_Screen.applied.clear();
        m_Screen.RequestResolution(800, 600, requested, 30);
        ASSERT_TRUE(m_Screen.ApplyPendingResolution());
        ASSERT_EQ(1u, m_Screen.applied.size());
        EXPECT_EQ(fullscreen, m_Screen.applied[0].fullscreen) << requested;
        EXPECT_EQ(30, m_Screen.applied[0].refreshRate);
    }
}

TEST_F(ScreenManagerTest, ReapplyRequestsTheCurrentResolutionAgain)
{
    m_Screen.ReapplyResolution();
    EXPECT_EQ(1136, m_Screen.GetRequestedWidth());
    EXPECT_EQ(640, m_Screen.GetRequestedHeight());
    EXPECT_EQ(0, m_Screen.GetRequestedFullscreen());
    EXPECT_EQ(50, m_Screen.GetRequestedRefreshRate());

    // A pending request is completed, not replaced, and stays pending.
    m_Screen.RequestResolution(-1, 480, 1, -1);
    m_Screen.ReapplyResolution();
    EXPECT_EQ(1136, m_Screen.GetRequestedWidth());
    EXPECT_EQ(480, m_Screen.GetRequestedHeight());
    EXPECT_EQ(1, m_Screen.GetRequestedFullscreen());
    ASSERT_TRUE(m_Screen.ApplyPendingResolution());
    ASSERT_EQ(1u, m_Screen.applied.size());
    EXPECT_TRUE(m_Screen.applied[0].fullscreen);
}

TEST_F(ScreenManagerTest, AllowedOrientationBitsComeAndGoAndAskForRotation)
{
    m_Screen.SetAllowedOrientation(1, true);
    const int32_t before = m_Screen.GetAllowedOrientations();
    gRotationAttempts = 0;
    m_Screen.SetAllowedOrientation(4, true);
    EXPECT_TRUE(m_Screen.IsOrientationAllowed(kLandscapeLeft));
    m_Screen.SetAllowedOrientation(4, false);
    EXPECT_EQ(before, m_Screen.GetAllowedOrientations());
    EXPECT_EQ(2, gRotationAttempts);

    // Orientation o is bit 1 << (o - 1); nothing else is ever allowed.
    m_Screen.SetAllowedOrientation(15, false);
    m_Screen.SetAllowedOrientation(4, true);
    for (int32_t orientation = -1; orientation <= 6; ++orientation)
        EXPECT_EQ(orientation == kLandscapeLeft, m_Screen.IsOrientationAllowed(orientation)) << orientation;

    SetShellCallbacks(ShellCallbacks());
    m_Screen.SetAllowedOrientation(8, true); // without a shell only the bits change
    EXPECT_TRUE(m_Screen.IsOrientationAllowed(kLandscapeRight));
}

TEST_F(ScreenManagerTest, DefaultOrientationMapsToARequest)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}};
    for (const auto& [setting, requested] : cases)
    {
        m_Screen.RequestOrientation(0);
        m_Screen.RequestDefaultOrientation(setting);
        EXPECT_EQ(requested, m_Screen.GetRequestedOrientation()) << setting;
    }
    for (int32_t other : {-1, 4, 5, 99})
    {
        m_Screen.RequestOrientation(2);
        m_Screen.RequestDefaultOrientation(other);
        EXPECT_EQ(2, m_Screen.GetRequestedOrientation()) << other << " requests nothing";
    }
}

TEST_F(ScreenManagerTest, CursorFollowsTheWindowAndTheLockRules)
{
    m_Screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(m_Screen.GetCursorInsideWindow());
    m_Screen.lockMode = 1;
    m_Screen.SetCursorInsideWindow(true);
    m_Screen.SetAllowCursorLock(true);
    m_Screen.SetAllowCursorLock(false);
    EXPECT_FALSE(m_Screen.GetAllowCursorLock());
    EXPECT_EQ((std::vector<std::string>{"visible", "hidden", "unlocked"}), m_Screen.cursor);
}

TEST_F(ScreenManagerTest, DefaultsOfTheBase)
{
    EXPECT_EQ(kPortrait, m_Screen.GetScreenOrientation());
    m_Screen.SetScreenOrientation(kLandscapeRight);
    EXPECT_EQ(kLandscapeRight, m_Screen.GetScreenOrientation());
    EXPECT_EQ(0, m_Screen.GetAllowedOrientations());
    EXPECT_EQ(-1, m_Screen.GetSleepTimeout());
    EXPECT_FALSE(m_Screen.GetFullscreen());
    EXPECT_FALSE(m_Screen.IsStereoscopic());
    EXPECT_TRUE(m_Screen.GetResolutions().empty());
    EXPECT_EQ(50, m_Screen.GetCurrentResolution().refreshRate);
}

TEST(ScreenManagerServicesTest, DoNothingWithoutAScreenManager)
{
    ASSERT_EQ(nullptr, GetScreenManager());
    EXPECT_FALSE(ApplyPendingScreenResolution());
    ReapplyScreenResolution();
    ReleaseScreenCursor();
    InitializeScreenOrientations();
    EXPECT_EQ(0.0f, GetScreenRefreshRate());

    RecordingScreenManager screen;
    SetScreenManagerInstance(&screen);
    ReapplyScreenResolution();
    EXPECT_TRUE(ApplyPendingScreenResolution());
    EXPECT_EQ(1u, screen.applied.size());
    screen.SetCursorInsideWindow(true);
    ReleaseScreenCursor();
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(50.0f, GetScreenRefreshRate());
    SetScreenManagerInstance(nullptr);
}
} // namespace screen_manager_test
