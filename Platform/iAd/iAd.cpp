/*
 * Simulates ad loading for banners and interstitials without a network. Constructing either object
 * schedules a one-shot timer on the main run loop; when it fires, LoadFinished asks AdsServed and
 * reports success or an inventory error to the delegate. The served flag and the delay are shared
 * by all ads: the delay is read at construction, the flag only when the timer fires. Taps, closing
 * and expiry are driven by direct calls and act only in the matching loaded, shown or in-progress
 * state.
 */
#include "Platform/iAd/iAd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace iad
{
const char* const kErrorDomain = "ADErrorDomain";
const char* const kInventoryUnavailableDescription = "Ad inventory unavailable";

namespace
{
// Unset until the first question or a test's answer: then from TALVO_ADS_SERVED.
int gServed = -1;
// Raised in the constructor and lowered in the destructor, so it shows whether views are released.
uint64_t gLiveBanners = 0;
uint64_t gLiveInterstitials = 0;
// What a served banner shows: a plain filled rectangle of its frame.
constexpr uint8_t kServedBannerColour[4] = {0x2B, 0x6C, 0xD8, 0xFF};
double gDelay = kDefaultLoadDelay;

uikit::Ref<uikit::Error> InventoryError()
{
    return uikit::New<uikit::Error>(kErrorDomain, kErrorInventoryUnavailable, kInventoryUnavailableDescription);
}

bool Answers(const uikit::Object* delegate, std::string_view selector)
{
    // Delegate methods are optional; testing here first means a missing delegate or method skips
    // the call.
    return delegate != nullptr && delegate->RespondsToSelector(selector);
}

} // namespace

void SetAdsServed(bool served)
{
    gServed = served ? 1 : 0;
}
bool AdsServed()
{
    if (gServed < 0)
    {
        // The environment is read once and the answer kept, so later changes to the variable go
        // unseen. Only the exact text "1" turns ads on.
        const char* env = std::getenv("TALVO_ADS_SERVED");
        gServed = env != nullptr && std::strcmp(env, "1") == 0 ? 1 : 0;
    }
    return gServed == 1;
}
void SetLoadDelay(double seconds)
{
    // The floor is 2.0 / 100 = 0.02 seconds, so a request for 0 gives 0.02. Timers already
    // scheduled keep their delay.
    gDelay = std::max(seconds, kDefaultLoadDelay / 100.0);
}
double LoadDelay()
{
    return gDelay;
}
void ResetAdServingForTesting()
{
    // Stores a definite no, not the unset state, so the environment is not asked again after a
    // reset.
    gServed = 0;
    gDelay = kDefaultLoadDelay;
}

// ---- Banner --------------------------------------------------------------------------

uikit::Class& BannerView::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("ADBannerView", &uikit::View::StaticClass(), uikit::FactoryFor<BannerView>(),
                             [](uikit::Class::Definition& d) {
                                 d.Method("adType", &BannerView::AdType);
                                 d.Method("isBannerLoaded", &BannerView::IsBannerLoaded);
                                 d.Method("sizeThatFits:", &BannerView::SizeThatFits);
                             });
    return cls;
}

// An unknown type, such as 7, becomes a banner, so the rest of the class deals with two types.
BannerView::BannerView(int64_t adType) : m_AdType(adType == kAdTypeMediumRectangle ? adType : kAdTypeBanner)
{
    ++gLiveBanners;
    // The starting size is 300 x 250 for a medium rectangle, otherwise 320 wide by the device's
    // banner height.
    const uikit::Size size = SizeThatFits({320, 50});
    SetBounds({0, 0, size.width, size.height});
    // The timer holds a plain pointer and does not keep the view alive; the destructor has to
    // invalidate it.
    m_LoadTimer = uikit::RunLoop::Main().ScheduleTimer(LoadDelay(), false, [this] {
        // A delegate may drop the last outside reference during its callback; this one keeps the
        // view alive until LoadFinished returns.
        uikit::Ref<BannerView> keep(this);
        LoadFinished();
    });
}

uint64_t BannerView::LiveCount()
{
    return gLiveBanners;
}

BannerView::~BannerView()
{
    --gLiveBanners;
    if (m_LoadTimer)
        m_LoadTimer->Invalidate();
}

uikit::Size BannerView::SizeThatFits(uikit::Size size) const
{
    if (m_AdType == kAdTypeMediumRectangle)
        return {300, 250};
    const bool tablet = uikit::Device::Current().UserInterfaceIdiom() == 1;
    return {size.width, tablet ? 66.0 : 50.0};
}

void BannerView::LoadFinished()
{
    m_LoadTimer = nullptr;
    if (AdsServed())
    {
        // State and contents are set before the delegate is called, so it sees a loaded banner if
        // it asks.
        m_Loaded = true;
        uikit::Image filled;
        // One pixel of four bytes is enough for a plain colour.
        filled.width = filled.height = 1;
        filled.rgba.assign(kServedBannerColour, kServedBannerColour + 4);
        GetLayer()->SetContents(std::move(filled));
        if (Answers(m_Delegate, "bannerViewDidLoadAd:"))
            uikit::Send<void(BannerView*)>(m_Delegate, "bannerViewDidLoadAd:", this);
        return;
    }
    m_Loaded = false;
    GetLayer()->SetContents(uikit::Image());
    uikit::Ref<uikit::Error> error = InventoryError();
    if (Answers(m_Delegate, "bannerView:didFailToReceiveAdWithError:"))
        uikit::Send<void(BannerView*, uikit::Error*)>(m_Delegate, "bannerView:didFailToReceiveAdWithError:", this,
                                                      error.Get());
}

bool BannerView::Tap(bool willLeaveApplication)
{
    // A second tap is refused while an action runs, until FinishAction ends it.
    if (!m_Loaded || m_ActionInProgress)
        return false;
    bool allowed = true;
    if (Answers(m_Delegate, "bannerViewActionShouldBegin:willLeaveApplication:"))
        allowed = uikit::Send<bool(BannerView*, bool)>(m_Delegate, "bannerViewActionShouldBegin:willLeaveApplication:",
                                                       this, willLeaveApplication);
    // An action that leaves the application is allowed but not tracked: Tap(true) can return true,
    // and FinishAction then does nothing.
    m_ActionInProgress = allowed && !willLeaveApplication;
    return allowed;
}

void BannerView::FinishAction()
{
    if (!m_ActionInProgress)
        return;
    // Cleared before the call, so a delegate that taps again from its handler is not refused.
    m_ActionInProgress = false;
    if (Answers(m_Delegate, "bannerViewActionDidFinish:"))
        uikit::Send<void(BannerView*)>(m_Delegate, "bannerViewActionDidFinish:", this);
}

// ---- Interstitial --------------------------------------------------------------------

uikit::Class& InterstitialAd::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("ADInterstitialAd", &uikit::Object::StaticClass(), uikit::FactoryFor<InterstitialAd>(),
                             [](uikit::Class::Definition& d) { d.Method("isLoaded", &InterstitialAd::IsLoaded); });
    return cls;
}

InterstitialAd::InterstitialAd()
{
    ++gLiveInterstitials;
    // As with the banner, the timer does not retain the ad, and the callback holds it only while
    // it runs.
    m_LoadTimer = uikit::RunLoop::Main().ScheduleTimer(LoadDelay(), false, [this] {
        uikit::Ref<InterstitialAd> keep(this);
        LoadFinished();
    });
}

uint64_t InterstitialAd::LiveCount()
{
    return gLiveInterstitials;
}

InterstitialAd::~InterstitialAd()
{
    --gLiveInterstitials;
    if (m_LoadTimer)
        m_LoadTimer->Invalidate();
}

void InterstitialAd::LoadFinished()
{
    m_LoadTimer = nullptr;
    if (AdsServed())
    {
        m_Loaded = true;
        if (Answers(m_Delegate, "interstitialAdDidLoad:"))
            uikit::Send<void(InterstitialAd*)>(m_Delegate, "interstitialAdDidLoad:", this);
        return;
    }
    uikit::Ref<uikit::Error> error = InventoryError();
    if (Answers(m_Delegate, "interstitialAd:didFailWithError:"))
        uikit::Send<void(InterstitialAd*, uikit::Error*)>(m_Delegate, "interstitialAd:didFailWithError:", this,
                                                          error.Get());
}

bool InterstitialAd::PresentFromViewController(uikit::ViewController* controller)
{
    // An ad is presented once at a time, and the presenting controller must be free to present.
    if (!m_Loaded || m_Shown || controller == nullptr || controller->PresentedViewController() != nullptr)
        return false;
    m_Shown = uikit::New<uikit::ViewController>();
    // Held until Close, which needs this same controller to dismiss the ad and make its view
    // appear again.
    m_Presenter = uikit::Ref<uikit::ViewController>(controller);
    controller->PresentViewController(m_Shown.Get(), false, nullptr);
    // The ad covers the whole screen: the controller below stops being visible.
    uikit::Send<void(bool)>(controller, "viewWillDisappear:", false);
    uikit::Send<void(bool)>(controller, "viewDidDisappear:", false);
    return true;
}

bool InterstitialAd::Tap(bool willLeaveApplication)
{
    // Depends on the ad being on screen, not on m_Loaded, so an ad that expired while shown can
    // still be tapped.
    if (!m_Shown)
        return false;
    bool allowed = true;
    if (Answers(m_Delegate, "interstitialAdActionShouldBegin:willLeaveApplication:"))
        allowed = uikit::Send<bool(InterstitialAd*, bool)>(
            m_Delegate, "interstitialAdActionShouldBegin:willLeaveApplication:", this, willLeaveApplication);
    return allowed;
}

void InterstitialAd::Close()
{
    if (!m_Shown)
        return;
    // The controller and delegate calls below may release the ad, so it holds itself until the
    // end.
    uikit::Ref<InterstitialAd> keep(this);
    // All state is cleared before the first outside call: a handler that calls Close again returns
    // at once, and IsShowing is already false.
    uikit::Ref<uikit::ViewController> presenter = std::move(m_Presenter);
    m_Presenter = nullptr;
    m_Shown = nullptr;
    // A closed ad is used up. Loading happens only from the constructor, so showing another needs
    // a new object.
    m_Loaded = false;
    presenter->DismissViewController(false, nullptr);
    uikit::Send<void(bool)>(presenter.Get(), "viewWillAppear:", false);
    uikit::Send<void(bool)>(presenter.Get(), "viewDidAppear:", false);
    if (Answers(m_Delegate, "interstitialAdActionDidFinish:"))
        uikit::Send<void(InterstitialAd*)>(m_Delegate, "interstitialAdActionDidFinish:", this);
}

void InterstitialAd::Expire()
{
    if (!m_Loaded)
        return;
    // Only the loaded state ends here; an ad on screen stays until Close.
    m_Loaded = false;
    if (Answers(m_Delegate, "interstitialAdDidUnload:"))
        uikit::Send<void(InterstitialAd*)>(m_Delegate, "interstitialAdDidUnload:", this);
}
} // namespace iad
