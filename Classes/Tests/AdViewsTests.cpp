/*
 * Tests the shell's banner and interstitial objects directly, without the script functions above
 * them. Banner tests hang the ad in a plain parent view of a chosen size, while interstitial tests
 * launch the application because they need its root view controller. Each test makes an ad, moves
 * time with the load delay or runs the queued work, and then compares the recorded events and the
 * view's place. The record is cleared between steps, so each comparison covers only what happened
 * since. Loads fail unless a test turns ad serving on.
 */
#include "Classes/Tests/MediaShellTestSupport.h"

namespace
{
using AdBannerTest = MediaShellFixture;
using InterstitialTest = MediaShellFixture;

uikit::Ref<uikit::View> Parent(double width, double height)
{
    return uikit::New<uikit::View>(uikit::Rect{0, 0, width, height});
}
} // namespace

TEST_F(AdBannerTest, LayoutCodesPlaceTheViewInsideItsParent)
{
    struct Case
    {
        int64_t type;
        // The code is four times the horizontal place plus the vertical one. Across, 0 is left, 1
        // right, 2 centre and 3 manual; down, 0 is top, 1 bottom, 2 centre and 3 manual. So 5 is 4
        // + 1, right and bottom, and 10 is 8 + 2, centred both ways.
        int32_t layout;
        uikit::Size parent;
        // Half the ad's size from the edge: a 50-high banner at the bottom of 480 has its centre
        // at 455, and a rectangle at the right of 768 has it at 768 - 150 = 618. The plain banner
        // fills the width, so its x is the parent's middle even with a "left" code.
        uikit::Point showing;
        // The ad's full height below the parent's bottom edge: 480 + 50 = 530, or 1024 + 250 =
        // 1274. The x stays as laid out.
        uikit::Point hidden;
        uikit::Size size;
    } cases[] = {
        {iad::kAdTypeBanner, 1, {320, 480}, {160, 455}, {160, 530}, {320, 50}},
        {iad::kAdTypeBanner, 0, {320, 480}, {160, 25}, {160, 530}, {320, 50}},
        {iad::kAdTypeMediumRectangle, 10, {768, 1024}, {384, 512}, {384, 1274}, {300, 250}},
        {iad::kAdTypeMediumRectangle, 5, {768, 1024}, {618, 899}, {618, 1274}, {300, 250}},
        {iad::kAdTypeMediumRectangle, 0, {768, 1024}, {150, 125}, {150, 1274}, {300, 250}},
    };
    for (const Case& c : cases)
    {
        auto parent = Parent(c.parent.width, c.parent.height);
        auto banner = uikit::New<TalvoADBanner>();
        ASSERT_NE(banner->InitWithParent(parent.Get(), c.layout, c.type), nullptr);
        EXPECT_EQ(banner->View()->Superview(), parent.Get());
        EXPECT_FALSE(banner->AdVisible());
        banner->ShowBanner(true);
        EXPECT_EQ(banner->View()->Center(), c.showing) << c.layout;
        EXPECT_EQ(banner->View()->Bounds().GetSize(), c.size);
        banner->ShowBanner(false);
        EXPECT_EQ(banner->View()->Center(), c.hidden) << c.layout;
        // Hiding is done by place alone; the view's own hidden flag is never set, so a check of
        // that flag tells nothing about visibility.
        EXPECT_FALSE(banner->View()->IsHidden());
    }
}

TEST_F(AdBannerTest, ManualLayoutUsesTheUserCentre)
{
    auto parent = Parent(768, 1024);
    auto rectangle = uikit::New<TalvoADBanner>();
    rectangle->InitWithParent(parent.Get(), kAdLayoutManual, iad::kAdTypeMediumRectangle);
    auto banner = uikit::New<TalvoADBanner>();
    banner->InitWithParent(parent.Get(), kAdLayoutManual, iad::kAdTypeBanner);
    for (TalvoADBanner* b : {rectangle.Get(), banner.Get()})
    {
        b->ShowBanner(true);
        b->PositionForUserLayout({100, 200});
    }
    EXPECT_EQ(rectangle->View()->Center(), (uikit::Point{100, 200}));
    // A banner as wide as its parent takes only the y from the user: x stays at 768 / 2 = 384.
    EXPECT_EQ(banner->View()->Center(), (uikit::Point{384, 200}));
    // Code 15: both places manual.
    rectangle->LayoutBanner(15);
    // The user's centre outlives a new layout call and is used again without being set a second
    // time.
    EXPECT_EQ(rectangle->View()->Center(), (uikit::Point{100, 200}));
}

TEST_F(AdBannerTest, ALoadFailureMovesTheBannerOutOfSightAndRaisesTheEvent)
{
    auto parent = Parent(320, 480);
    auto banner = uikit::New<TalvoADBanner>();
    // No ad type is given; the place expected at the end, 480 + 50, is that of the 50-high banner.
    banner->InitWithParent(parent.Get(), 1);
    banner->ShowBanner(true);
    EXPECT_EQ(Seen(), std::vector<std::string>{"setViewTouchMode 1"});
    Clear();
    // Capturing starts before the wait, because the error is printed when the load's answer
    // arrives.
    testing::internal::CaptureStdout();
    Wait(iad::kDefaultLoadDelay);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ADBannerView error: Ad inventory unavailable\n");
    EXPECT_EQ(Seen(), std::vector<std::string>{"bannerFailed"});
    // The failure takes back the earlier ShowBanner(true), not just the view's place.
    EXPECT_FALSE(banner->AdVisible());
    EXPECT_EQ(banner->View()->Center(), (uikit::Point{160, 530}));
}

TEST_F(AdBannerTest, ActionsPauseThePlayerAndLoadsRaiseTheirEvent)
{
    iad::SetAdsServed(true);
    auto parent = Parent(320, 480);
    auto banner = uikit::New<TalvoADBanner>();
    banner->InitWithParent(parent.Get(), 1);
    Clear();
    Wait(iad::kDefaultLoadDelay);
    EXPECT_EQ(Seen(), std::vector<std::string>{"bannerLoaded"});
    Clear();
    EXPECT_TRUE(banner->View()->Tap(true)); // leaves the application: no pause
    EXPECT_TRUE(Seen().empty());
    EXPECT_TRUE(banner->View()->Tap(false));
    banner->View()->FinishAction();
    // The player resumes before the script hears that the action finished, so a handler for that
    // event finds it running.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "setPaused 0", "bannerActionFinished"}));
}

TEST_F(AdBannerTest, ReleaseClearsTouchModeAndRemovesTheViewOnTheNextTurn)
{
    auto parent = Parent(320, 480);
    auto banner = uikit::New<TalvoADBanner>();
    banner->InitWithParent(parent.Get(), 1);
    // Held by the test because the banner object is about to drop its own hold on the view.
    uikit::Ref<iad::BannerView> view(banner->View());
    Clear();
    banner = nullptr;
    EXPECT_EQ(Seen(), std::vector<std::string>{"clearViewTouchMode"});
    // The delegate is cleared at once, while the view stays in its parent until the queued work
    // runs. In between, the view must not call back into the destroyed banner.
    EXPECT_EQ(view->Delegate(), nullptr);
    EXPECT_EQ(view->Superview(), parent.Get());
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(view->Superview(), nullptr);
    Wait(iad::kDefaultLoadDelay); // its answer reaches nobody
    EXPECT_EQ(Seen(), std::vector<std::string>{"clearViewTouchMode"});
}

TEST_F(InterstitialTest, FailuresReloadOnceAnAnswerArrivesAndNeverSpin)
{
    LaunchAndStart();
    auto ad = uikit::New<TalvoInterstitialAd>();
    ad->InitWithController(controller->RootViewController(), true);
    iad::InterstitialAd* first = ad->Interstitial();
    testing::internal::CaptureStdout();
    uikit::RunLoop::Main().RunUntilIdle();
    // With no answer yet, running the queued work must not swap the ad for a new one; a reload
    // here would go round without end.
    EXPECT_EQ(ad->Interstitial(), first);
    Wait(iad::kDefaultLoadDelay);
    // Each wait covers one load, so two waits give exactly two error lines: one reload per
    // failure.
    Wait(iad::kDefaultLoadDelay);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ADInterstitialAd error: Ad inventory unavailable\nADInterstitialAd error: Ad inventory unavailable\n");
    // Automatic reload keeps an ad in place after every failure, though not a loaded one.
    EXPECT_NE(ad->Interstitial(), nullptr);
    EXPECT_FALSE(ad->Interstitial()->IsLoaded());
}

TEST_F(InterstitialTest, ShownAdPausesWhileItCoversTheRootAndReloadsWhenDone)
{
    iad::SetAdsServed(true);
    LaunchAndStart();
    for (bool autoReload : {true, false})
    {
        auto ad = uikit::New<TalvoInterstitialAd>();
        ad->InitWithController(controller->RootViewController(), autoReload);
        Clear();
        Wait(iad::kDefaultLoadDelay);
        EXPECT_EQ(Seen(), std::vector<std::string>{"interstitialLoaded"});
        Clear();
        ad->Show();
        EXPECT_TRUE(ad->DidShowAd());
        EXPECT_TRUE(ad->Interstitial()->IsShowing());
        EXPECT_TRUE(ad->Interstitial()->Tap(false));
        ad->Interstitial()->Close();
        // The tap falls between pause and resume: the player stays paused through the action until
        // the ad closes.
        EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "interstitialActionBegins", "setPaused 0"}));
        EXPECT_FALSE(ad->DidShowAd());
        // The finished ad is replaced, or dropped without automatic reload, on the next turn and
        // not inside Close.
        uikit::RunLoop::Main().RunUntilIdle();
        EXPECT_EQ(ad->Interstitial() != nullptr, autoReload);
        // The listener went with the ad: the root's appearance no longer pauses anything.
        Clear();
        // Stands in for the root view going away, which is what pauses the player while an ad is
        // showing.
        PostViewControllerNotification("kTalvoViewDidDisappear");
        EXPECT_TRUE(Seen().empty());
    }
}

TEST_F(InterstitialTest, AnExpiredAdReloadsOnlyWithAutoReload)
{
    iad::SetAdsServed(true);
    LaunchAndStart();
    for (bool autoReload : {true, false})
    {
        auto ad = uikit::New<TalvoInterstitialAd>();
        ad->InitWithController(controller->RootViewController(), autoReload);
        Wait(iad::kDefaultLoadDelay);
        // Makes sure a loaded ad is the one that expires; a failed load would take a different
        // path.
        ASSERT_TRUE(ad->Interstitial()->IsLoaded());
        ad->Interstitial()->Expire();
        // Checked with no run-loop turn between, so expiry replaces or drops the ad at once,
        // unlike the end of a shown ad.
        EXPECT_EQ(ad->Interstitial() != nullptr, autoReload);
    }
}
