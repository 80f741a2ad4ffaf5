#pragma once

#include <cstdint>

#include "Platform/UIKit/UIKit.h"
#include "Platform/iAd/iAd.h"

// The shell side of the engine's ad classes: a banner (or medium rectangle) placed inside
// a parent view by a layout code, and an interstitial presented from a view controller.
// The player is paused while an ad takes over the screen; ad events become pending script
// events the engine delivers in its next frame.

// The engine's entries the ads report to. The defaults are the platform layer's Shell*
// functions; tests record them. A null member drops the call.
struct TalvoAdEvents
{
    void (*bannerActionFinished)() = nullptr;
    void (*bannerLoaded)() = nullptr;
    void (*bannerFailed)() = nullptr;
    void (*interstitialLoaded)() = nullptr;
    void (*interstitialActionBegins)() = nullptr;
    void (*setViewTouchMode)(const void* view, int mode) = nullptr;
    void (*clearViewTouchMode)(const void* view) = nullptr;
};
TalvoAdEvents DefaultTalvoAdEvents();
const TalvoAdEvents& GetTalvoAdEvents();
void SetTalvoAdEvents(const TalvoAdEvents& events);

// Layout codes: -1 manual; a banner uses bit 0 (0 top, 1 bottom); a medium rectangle uses
// bits 0-1 for the vertical place (0 top, 1 bottom, 2 centre, 3 manual) and bits 2-3 for
// the horizontal one (0 left, 1 right, 2 centre, 3 manual).
constexpr int32_t kAdLayoutManual = -1;

class TalvoADBanner : public uikit::Object
{
    UIKIT_OBJECT_CLASS(TalvoADBanner)
public:
    TalvoADBanner() = default;
    ~TalvoADBanner() override;

    // The ad view of the type, filling the parent at first, out of sight below it.
    TalvoADBanner* InitWithParent(uikit::View* parent, int32_t layout, int64_t adType = iad::kAdTypeBanner);
    void LayoutBanner(int32_t layout);
    void PositionForUserLayout(uikit::Point center);
    // Hiding moves the view out of sight below its parent.
    void ShowBanner(bool show);
    iad::BannerView* View() const { return m_View.Get(); }
    bool AdVisible() const { return m_ShowingBanner; }
    int32_t Layout() const { return m_BannerLayout; }

    // Rotation: hidden while the interface turns.
    void InterfaceWillChangeOrientation(uikit::Notification* notification);
    void InterfaceDidChangeOrientation(uikit::Notification* notification);

    // The ad view's delegate answers.
    bool BannerViewActionShouldBegin(iad::BannerView* banner, bool willLeaveApplication);
    void BannerViewActionDidFinish(iad::BannerView* banner);
    void BannerViewDidLoadAd(iad::BannerView* banner);
    void BannerViewDidFailToReceiveAd(iad::BannerView* banner, uikit::Error* error);

private:
    void LayoutBannerImpl();
    void ReleaseAdView();

    uikit::Ref<iad::BannerView> m_View;
    uikit::Point m_UserLayoutCenter;
    int32_t m_BannerLayout = 0;
    bool m_ShowingBanner = false;
};

class TalvoInterstitialAd : public uikit::Object
{
    UIKIT_OBJECT_CLASS(TalvoInterstitialAd)
public:
    TalvoInterstitialAd() = default;
    ~TalvoInterstitialAd() override;

    // Keeps the controller to present from and starts loading.
    TalvoInterstitialAd* InitWithController(uikit::ViewController* controller, bool autoReload);
    void Show();
    void ReloadAD();
    iad::InterstitialAd* Interstitial() const { return m_Interstitial.Get(); }
    bool DidShowAd() const { return m_DidShowAd; }

    // The ad's delegate answers.
    bool InterstitialAdActionShouldBegin(iad::InterstitialAd* ad, bool willLeaveApplication);
    void InterstitialAdDidFail(iad::InterstitialAd* ad, uikit::Error* error);
    void InterstitialAdDidLoad(iad::InterstitialAd* ad);
    void InterstitialAdDidUnload(iad::InterstitialAd* ad);
    void InterstitialAdActionDidFinish(iad::InterstitialAd* ad);

    // The root view controller's appearance while the ad covers it.
    void ViewDidDisappear(uikit::Notification* notification);
    void ViewWillAppear(uikit::Notification* notification);

private:
    void LoadAD();
    void UnloadAD();
    void HandleReloadAD();

    uikit::Ref<iad::InterstitialAd> m_Interstitial;
    uikit::Ref<uikit::ViewController> m_PresentController;
    bool m_AutoReload = false;
    bool m_DidShowAd = false;
};

// The shell's ad classes registered by name.
void RegisterAdClasses();
