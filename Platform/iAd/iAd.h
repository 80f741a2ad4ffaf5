#pragma once

#include <cstdint>

#include "Platform/UIKit/UIKit.h"

// The advertising views the shell shows: a banner (or medium rectangle) inside a parent
// view and a full-screen interstitial presented from a view controller. There is no ad
// network here: every load fails with an error after a delay on the main run loop (never
// at once, so a delegate that reloads on failure cannot spin), unless tests make ads load.
namespace iad
{
enum : int64_t
{
    kAdTypeBanner = 0,
    kAdTypeMediumRectangle = 1,
};

extern const char* const kErrorDomain; // "ADErrorDomain"
// The failure every load reports while no ad is served.
constexpr int64_t kErrorInventoryUnavailable = 3;
extern const char* const kInventoryUnavailableDescription;

// Seconds between asking for an ad and hearing back.
constexpr double kDefaultLoadDelay = 2.0;
// Whether loads succeed, and how long they take (tests); a delay below the default's
// hundredth is raised to it, so answers always come on a later run-loop turn. Until set,
// loads succeed when the environment variable TALVO_ADS_SERVED is "1" (a run of the
// player that wants to see ads).
void SetAdsServed(bool served);
bool AdsServed();
void SetLoadDelay(double seconds);
double LoadDelay();
void ResetAdServingForTesting();

// "ADBannerView": loads on creation; answers its delegate by selector
// ("bannerViewDidLoadAd:", "bannerView:didFailToReceiveAdWithError:",
// "bannerViewActionShouldBegin:willLeaveApplication:", "bannerViewActionDidFinish:").
class BannerView : public uikit::View
{
    UIKIT_OBJECT_CLASS(BannerView)
public:
    BannerView() : BannerView(kAdTypeBanner) {}
    explicit BannerView(int64_t adType);
    ~BannerView() override;

    int64_t AdType() const { return m_AdType; }
    // Not retained.
    uikit::Object* Delegate() const { return m_Delegate; }
    void SetDelegate(uikit::Object* delegate) { m_Delegate = delegate; }
    bool IsBannerLoaded() const { return m_Loaded; }
    // Banner views alive (tests check releases).
    static uint64_t LiveCount();
    bool IsBannerViewActionInProgress() const { return m_ActionInProgress; }
    // A banner is the offered width by 50 points (66 on a tablet); a medium rectangle is
    // always 300 x 250.
    uikit::Size SizeThatFits(uikit::Size size) const;

    // The user taps a loaded banner (tests): the delegate decides whether the action
    // starts; FinishAction ends one in progress.
    bool Tap(bool willLeaveApplication);
    void FinishAction();

private:
    void LoadFinished();

    int64_t m_AdType;
    uikit::Object* m_Delegate = nullptr;
    bool m_Loaded = false;
    bool m_ActionInProgress = false;
    uikit::Ref<uikit::Timer> m_LoadTimer;
};

// "ADInterstitialAd": loads on creation; answers its delegate by selector
// ("interstitialAdDidLoad:", "interstitialAd:didFailWithError:", "interstitialAdDidUnload:",
// "interstitialAdActionShouldBegin:willLeaveApplication:", "interstitialAdActionDidFinish:").
class InterstitialAd : public uikit::Object
{
    UIKIT_OBJECT_CLASS(InterstitialAd)
public:
    InterstitialAd();
    ~InterstitialAd() override;

    uikit::Object* Delegate() const { return m_Delegate; }
    void SetDelegate(uikit::Object* delegate) { m_Delegate = delegate; }
    bool IsLoaded() const { return m_Loaded; }
    static uint64_t LiveCount();
    bool IsShowing() const { return static_cast<bool>(m_Shown); }

    // Covers the controller's view with the ad (the controller's view disappears); false
    // when no ad is loaded or the controller presents something already.
    bool PresentFromViewController(uikit::ViewController* controller);
    // The user taps the ad (tests): the delegate decides whether the action starts.
    bool Tap(bool willLeaveApplication);
    // The user closes the ad (tests): the controller's view appears again, then the
    // action finishes.
    void Close();
    // The ad expires (tests): loaded no more, the delegate hears of it.
    void Expire();

private:
    void LoadFinished();

    uikit::Object* m_Delegate = nullptr;
    bool m_Loaded = false;
    uikit::Ref<uikit::Timer> m_LoadTimer;
    uikit::Ref<uikit::ViewController> m_Shown;
    uikit::Ref<uikit::ViewController> m_Presenter;
};
} // namespace iad
