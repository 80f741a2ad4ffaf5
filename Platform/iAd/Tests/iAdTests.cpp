/*
 * Checks when and how banners and interstitials answer their delegate, using a manual clock so
 * that no real time passes. The fixture resets the ad settings around each test, and Wait moves
 * the clock and then drains the main run loop, which is where load timers fire. RecordingDelegate
 * turns each callback into a string, so a test compares both the answers and their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/RunLoop.h"
#include "Platform/iAd/iAd.h"

namespace
{
class RecordingDelegate : public uikit::Object
{
    UIKIT_OBJECT_CLASS(RecordingDelegate)
public:
    std::vector<std::string> events;
    void Loaded(iad::BannerView*) { events.push_back("loaded"); }
    // Keeps the error's text, so the test also checks the description the banner reports.
    void Failed(iad::BannerView*, uikit::Error* error) { events.push_back("failed " + error->LocalizedDescription()); }
    void InterstitialLoaded(iad::InterstitialAd*) { events.push_back("interstitial loaded"); }
    void InterstitialFailed(iad::InterstitialAd*, uikit::Error*) { events.push_back("interstitial failed"); }
};

uikit::Class& RecordingDelegate::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "IAdTestsRecordingDelegate", &uikit::Object::StaticClass(), uikit::FactoryFor<RecordingDelegate>(),
        [](uikit::Class::Definition& d) {
            // The ads look their delegate up by these selector strings, so a name that differs
            // from the one sent would record nothing.
            d.Method("bannerViewDidLoadAd:", &RecordingDelegate::Loaded);
            d.Method("bannerView:didFailToReceiveAdWithError:", &RecordingDelegate::Failed);
            d.Method("interstitialAdDidLoad:", &RecordingDelegate::InterstitialLoaded);
            d.Method("interstitialAd:didFailWithError:", &RecordingDelegate::InterstitialFailed);
        });
    return cls;
}

struct IAdFixture : ::testing::Test
{
    void SetUp() override
    {
        uikit::ManualClock::Install();
        // Sets ads to not served, so TALVO_ADS_SERVED in the environment has no influence on the
        // tests.
        iad::ResetAdServingForTesting();
        uikit::RunLoop::Main();
    }
    void TearDown() override
    {
        // Drains what a test left pending while the manual clock is still installed.
        uikit::RunLoop::Main().RunUntilIdle();
        iad::ResetAdServingForTesting();
        uikit::ManualClock::Uninstall();
    }
    void Wait(double seconds)
    {
        uikit::ManualClock::Advance(seconds);
        uikit::RunLoop::Main().RunUntilIdle();
    }
};
} // namespace

TEST_F(IAdFixture, LoadsFailAfterTheDelayNeverAtOnce)
{
    auto delegate = uikit::New<RecordingDelegate>();
    auto banner = uikit::New<iad::BannerView>();
    banner->SetDelegate(delegate.Get());
    auto interstitial = uikit::New<iad::InterstitialAd>();
    interstitial->SetDelegate(delegate.Get());
    // A run-loop turn without any clock movement must deliver nothing.
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_TRUE(delegate->events.empty());
    Wait(iad::kDefaultLoadDelay);
    // Both loads have the same delay, and the banner, created first, is expected to answer first.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"failed Ad inventory unavailable", "interstitial failed"}));
    EXPECT_FALSE(banner->IsBannerLoaded());
    EXPECT_FALSE(interstitial->IsLoaded());
}

TEST_F(IAdFixture, ServedAdsLoadAndBannersFitTheirType)
{
    iad::SetAdsServed(true);
    // Must come before the banner is made, because its constructor reads the delay.
    iad::SetLoadDelay(0.5);
    auto delegate = uikit::New<RecordingDelegate>();
    auto banner = uikit::New<iad::BannerView>();
    banner->SetDelegate(delegate.Get());
    Wait(0.5);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(banner->IsBannerLoaded());
    // The banner takes the offered width, 768, and its own height; the rectangle below ignores the
    // offer.
    EXPECT_EQ(banner->SizeThatFits({768, 1024}), (uikit::Size{768, 50}));
    EXPECT_EQ(uikit::New<iad::BannerView>(iad::kAdTypeMediumRectangle)->SizeThatFits({768, 1024}),
              (uikit::Size{300, 250}));
}

TEST_F(IAdFixture, AViewReleasedBeforeItsAnswerHearsNothing)
{
    auto delegate = uikit::New<RecordingDelegate>();
    {
        auto banner = uikit::New<iad::BannerView>();
        // The only reference ends with this block, so the banner is destroyed before its timer is
        // due.
        banner->SetDelegate(delegate.Get());
    }
    Wait(iad::kDefaultLoadDelay);
    EXPECT_TRUE(delegate->events.empty());
}
