/*
 * Drives banners and interstitials through the native functions behind the managed ad classes, and
 * checks what appears in the view tree, in the event record and in a composed picture of the
 * window. Handles come back as untyped pointers, which the fixture turns into the shell's ad
 * objects where a test needs to look inside. The fixture installs the media services around each
 * test and restores the recording event table after the install. Time and queued work move only
 * when a test waits or runs the main run loop, so the checks after those calls depend on their
 * order.
 */
#include <string>
#include <vector>

#include "Classes/Talvo/MediaShell.h"
#include "Classes/Tests/MediaShellTestSupport.h"
#include "Runtime/Platform/iOS/ApplicationBindings.h"

// The ads as the managed ad classes reach them: the internal calls' native side over the
// shell's ad objects that the media services install.
namespace
{
struct AdViewsForScripts : MediaShellFixture
{
    void SetUp() override
    {
        MediaShellFixture::SetUp();
        // Taken before the install, which puts the services' own table in place of the recording
        // one.
        const TalvoAdEvents recorded = GetTalvoAdEvents();
        InstallMediaShellServices();
        // The services send ad events to the platform layer; the test records them.
        SetTalvoAdEvents(recorded);
    }
    void TearDown() override
    {
        RemoveMediaShellServices();
        MediaShellFixture::TearDown();
        // Checked last, after the base fixture has let go of its objects, so an ad still counted
        // here has been kept alive by something.
        EXPECT_EQ(iad::BannerView::LiveCount(), 0u);
        EXPECT_EQ(iad::InterstitialAd::LiveCount(), 0u);
    }
    // An untyped pointer has to go back to uikit::Object before the dynamic cast, which gives null
    // if the object is not a banner.
    TalvoADBanner* Banner(void* handle) { return dynamic_cast<TalvoADBanner*>(static_cast<uikit::Object*>(handle)); }
    Vector2f Centre(void* handle)
    {
        Vector2f centre;
        ADBannerView_CUSTOM_Native_BannerPosition(handle, &centre);
        return centre;
    }
};
} // namespace

TEST_F(AdViewsForScripts, ABannerIsMadeInTheRootViewAndPlacedByItsLayout)
{
    LaunchAndStart();
    const uikit::Size root = controller->RootView()->Bounds().GetSize();
    // Type 1 is the 300 x 250 rectangle and layout 10 is centred both ways.
    void* handle = ADBannerView_CUSTOM_Native_CreateBanner(1, 10);
    ASSERT_NE(handle, nullptr);
    TalvoADBanner* banner = Banner(handle);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->View()->Superview(), controller->RootView());
    // A new banner is in the view tree at once but doesn't count as visible until it is shown.
    EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerAdVisible(handle), 0);
    EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerLayout(handle), 10);
    ADBannerView_CUSTOM_Native_ShowBanner(handle, 1);
    EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerAdVisible(handle), 1);

    // The centre cases of the medium rectangle's table (300 x 250).
    struct Case
    {
        // The expected centres keep the ad inside the root by half its size, 150 across and 125
        // down. In a root 320 wide, layout 6 puts the centre at 320 - 150 = 170.
        int32_t layout;
        float x, y;
    } cases[] = {
        {10, float(root.width / 2), float(root.height / 2)},         // centre, centre
        {2, 150, float(root.height / 2)},                              // left, centre
        {6, float(root.width - 150), float(root.height / 2)},         // right, centre
        {8, float(root.width / 2), 125},                               // centre, top
        {9, float(root.width / 2), float(root.height - 125)},         // centre, bottom
    };
    for (const Case& c : cases)
    {
        ADBannerView_CUSTOM_Native_LayoutBanner(handle, c.layout);
        EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerLayout(handle), c.layout);
        EXPECT_FLOAT_EQ(Centre(handle).x, c.x) << c.layout;
        EXPECT_FLOAT_EQ(Centre(handle).y, c.y) << c.layout;
    }
    // Manual: the position a script sets; codes outside the table are manual too.
    const Vector2f point(100, 200);
    ADBannerView_CUSTOM_Native_LayoutBanner(handle, 99);
    // An unknown code such as 99 is not kept: it reads back as -1, the manual code.
    EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerLayout(handle), -1);
    ADBannerView_CUSTOM_Native_MoveBanner(handle, &point);
    EXPECT_FLOAT_EQ(Centre(handle).x, 100);
    EXPECT_FLOAT_EQ(Centre(handle).y, 200);

    // The test's own reference keeps the view alive past the banner, so that its removal from the
    // root can be seen.
    uikit::Ref<uikit::View> view(banner->View());
    ADBannerView_CUSTOM_Native_DestroyBanner(handle);
    // The view leaves its parent on a later turn of the run loop, not inside the destroy call.
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(view->Superview(), nullptr);
    // The test's reference has to go first, or the count below would still be 1.
    view = nullptr;
    EXPECT_EQ(iad::BannerView::LiveCount(), 0u);
}

TEST_F(AdViewsForScripts, ServedBannersLoadAndShowAFilledRectangleUnservedOnesFail)
{
    LaunchAndStart();
    for (bool served : {true, false})
    {
        // Set before the banner is made, so that its first load gets this round's answer.
        iad::SetAdsServed(served);
        void* handle = ADBannerView_CUSTOM_Native_CreateBanner(0, 1);
        ADBannerView_CUSTOM_Native_ShowBanner(handle, 1);
        // Making and showing the banner records touch-mode events; they are dropped so that only
        // the load's answer is compared.
        Clear();
        Wait(iad::kDefaultLoadDelay);
        EXPECT_EQ(Seen(), std::vector<std::string>{served ? "bannerLoaded" : "bannerFailed"});
        EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerAdLoaded(handle), served ? 1 : 0);
        // What the window shows at the banner's place over the engine's frame.
        uikit::Layer* layer = controller->RootView()->GetLayer();
        // The engine's frame is all zero, so a non-zero pixel in the composed picture can only
        // come from the banner.
        uikit::Image frame;
        frame.width = 640;
        frame.height = 1136;
        frame.rgba.assign(size_t(frame.width) * frame.height * 4, 0);
        layer->SetContents(frame);
        const uikit::Image shown = uikit::ComposeWindowFrame(*layer);
        const Vector2f centre = Centre(handle);
        // The picture has two pixels per point. A failed banner is moved below the root: if that
        // is 568 high, a 50-high banner's centre is 618, or row 1236, which the limit of 1135
        // keeps inside the picture.
        const uint32_t pixel = shown.PixelRGBA(uint32_t(centre.x * 2), uint32_t(std::min(centre.y * 2, 1135.0f)));
        EXPECT_EQ(pixel != 0, served) << std::hex << pixel;
        ADBannerView_CUSTOM_Native_DestroyBanner(handle);
        uikit::RunLoop::Main().RunUntilIdle();
    }
}

TEST_F(AdViewsForScripts, AnInterstitialPausesThePlayerWhileShownAndItsDestroyReleasesIt)
{
    iad::SetAdsServed(true);
    LaunchAndStart();
    void* handle = ADInterstitialAd_CUSTOM_Native_CreateInterstitial(0);
    ASSERT_NE(handle, nullptr);
    // Creating the interstitial starts a load but doesn't finish it; loaded turns 1 only after the
    // delay.
    EXPECT_EQ(ADInterstitialAd_CUSTOM_Native_InterstitialAdLoaded(handle), 0);
    Clear();
    Wait(iad::kDefaultLoadDelay);
    EXPECT_EQ(Seen(), std::vector<std::string>{"interstitialLoaded"});
    EXPECT_EQ(ADInterstitialAd_CUSTOM_Native_InterstitialAdLoaded(handle), 1);
    Clear();
    ADInterstitialAd_CUSTOM_Native_ShowInterstitial(handle);
    auto* ad = dynamic_cast<TalvoInterstitialAd*>(static_cast<uikit::Object*>(handle));
    ASSERT_NE(ad, nullptr);
    ASSERT_TRUE(ad->Interstitial()->IsShowing());
    // Closing is what resumes the player, so both pause events must be there straight after, with
    // no run-loop turn between.
    ad->Interstitial()->Close();
    EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "setPaused 0"}));
    // Destroying right after a reload checks that a load still under way doesn't keep the ad
    // alive.
    ADInterstitialAd_CUSTOM_Native_ReloadInterstitial(handle);
    ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(handle);
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(iad::InterstitialAd::LiveCount(), 0u);
}

TEST_F(AdViewsForScripts, WithoutTheShellNothingIsMadeAndNullHandlesDoNothing)
{
    // Creation without the services must answer null. They are installed again below for the
    // second case, where the services exist but the application has not launched.
    RemoveMediaShellServices();
    EXPECT_EQ(ADBannerView_CUSTOM_Native_CreateBanner(0, 0), nullptr);
    EXPECT_EQ(ADInterstitialAd_CUSTOM_Native_CreateInterstitial(1), nullptr);
    InstallMediaShellServices();
    // Before launch there is no root view to place an ad in.
    EXPECT_EQ(ADBannerView_CUSTOM_Native_CreateBanner(0, 0), nullptr);
    EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerAdLoaded(nullptr), 0);
    // A null handle reads as manual layout, -1, since 0 is a real layout code (left, top).
    EXPECT_EQ(ADBannerView_CUSTOM_Native_BannerLayout(nullptr), -1);
    ADBannerView_CUSTOM_Native_ShowBanner(nullptr, 1);
    ADBannerView_CUSTOM_Native_DestroyBanner(nullptr);
    ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(nullptr);
}
