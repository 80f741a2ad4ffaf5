/*
 * Places a banner inside a parent view, presents a full-screen ad from a view controller, and
 * passes the ad views' answers on to the engine. Both classes report through one table, gEvents,
 * which can be swapped as a whole. The banner's setters store their value and then run
 * LayoutBannerImpl, which works out the whole position again from the stored state. The
 * interstitial drops its ad object after a failure, an unload or a finished showing, and may load
 * another. Both can be called from inside an ad's own callback, so destruction there is deferred
 * or held off by an extra reference.
 */
#include "Classes/Talvo/AdViews.h"

#include <cstdio>

#include "Classes/Talvo/PlayerPause.h"
#include "Classes/UI/TalvoViewControllerBaseiOS.h"
#include "Runtime/Input/InputShellEntries.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"

namespace
{
TalvoAdEvents gEvents = DefaultTalvoAdEvents();


void Raise(void (*event)())
{
    if (event != nullptr)
        event();
}

constexpr uint64_t kFlexibleSize = uikit::kAutoresizingFlexibleWidth | uikit::kAutoresizingFlexibleHeight;
} // namespace

TalvoAdEvents DefaultTalvoAdEvents()
{
    TalvoAdEvents e;
    e.bannerActionFinished = &ShellBannerActionFinished;
    e.bannerLoaded = &ShellBannerLoaded;
    e.bannerFailed = &ShellBannerFailed;
    e.interstitialLoaded = &ShellInterstitialLoaded;
    e.interstitialActionBegins = &ShellInterstitialActionBegins;
    e.setViewTouchMode = &ShellSetViewTouchMode;
    e.clearViewTouchMode = &ShellClearViewTouchMode;
    return e;
}

// The reference is to the live table, so a later SetTalvoAdEvents shows through it. Copy the table
// to put it back afterwards.
const TalvoAdEvents& GetTalvoAdEvents()
{
    return gEvents;
}

// Replaces the table whole: a member left null silences that event instead of keeping its default.
// To change one entry, start from a copy of the current table.
void SetTalvoAdEvents(const TalvoAdEvents& events)
{
    gEvents = events;
}

// ---- Banner --------------------------------------------------------------------------

uikit::Class& TalvoADBanner::StaticClass()
{
    // The static local defines the class once, on the first call. The strings are the names the
    // methods are registered under, so a misspelt one still compiles.
    static uikit::Class& cls = uikit::Class::Define(
        "TalvoADBanner", &uikit::Object::StaticClass(), uikit::FactoryFor<TalvoADBanner>(),
        [](uikit::Class::Definition& d) {
            d.Adopts("ADBannerViewDelegate").Adopts("TalvoViewControllerListener");
            d.Method("layoutBanner:", &TalvoADBanner::LayoutBanner);
            d.Method("positionForUserLayout:", &TalvoADBanner::PositionForUserLayout);
            d.Method("showBanner:", &TalvoADBanner::ShowBanner);
            d.Method("adVisible", &TalvoADBanner::AdVisible);
            d.Method("interfaceWillChangeOrientation:", &TalvoADBanner::InterfaceWillChangeOrientation);
            d.Method("interfaceDidChangeOrientation:", &TalvoADBanner::InterfaceDidChangeOrientation);
            d.Method("bannerViewActionShouldBegin:willLeaveApplication:", &TalvoADBanner::BannerViewActionShouldBegin);
            d.Method("bannerViewActionDidFinish:", &TalvoADBanner::BannerViewActionDidFinish);
            d.Method("bannerViewDidLoadAd:", &TalvoADBanner::BannerViewDidLoadAd);
            d.Method("bannerView:didFailToReceiveAdWithError:", &TalvoADBanner::BannerViewDidFailToReceiveAd);
        });
    return cls;
}

TalvoADBanner* TalvoADBanner::InitWithParent(uikit::View* parent, int32_t layout, int64_t adType)
{
    // A second call on a banner that still has its view returns null and leaves that view as it
    // was.
    if (parent == nullptr || m_View)
        return nullptr;
    TalvoRegisterViewControllerListener(this);
    m_View = uikit::New<iad::BannerView>(adType);
    m_View->SetContentScaleFactor(uikit::Screen::Main()->Scale());
    m_View->SetBounds(parent->Bounds());
    m_View->SetAutoresizingMask(kFlexibleSize);
    m_View->SetDelegate(this);
    m_BannerLayout = layout;
    m_ShowingBanner = false;
    // The view must be in the parent before the layout, which finds the parent through Superview
    // and does nothing without one.
    parent->AddSubview(m_View.Get());
    LayoutBannerImpl();
    if (gEvents.setViewTouchMode != nullptr)
        gEvents.setViewTouchMode(m_View.Get(), 1);
    return this;
}

TalvoADBanner::~TalvoADBanner()
{
    ReleaseAdView();
}

// Dropping m_View makes a second call do nothing. The delegate is cleared because the view
// outlives this step and must not call back into a banner that may be gone.
void TalvoADBanner::ReleaseAdView()
{
    if (!m_View)
        return;
    TalvoUnregisterViewControllerListener(this);
    if (gEvents.clearViewTouchMode != nullptr)
        gEvents.clearViewTouchMode(m_View.Get());
    m_View->SetDelegate(nullptr);
    // The release may come from a platform callback inside the view's own work.
    uikit::Ref<iad::BannerView> view = std::move(m_View);
    m_View = nullptr;
    // The lambda's own reference keeps the view alive until the main queue has taken it out of its
    // parent.
    uikit::DispatchMainAsync([view] { view->RemoveFromSuperview(); });
}

// Turns the layout code, the user's centre and the shown flag into a centre point, then fits the
// size. For example, a 300x250 rectangle with code 9 (binary 1001) in a 320x480 parent has
// vertical bits 1 and horizontal bits 2, so its centre is x = 160, y = 480 - 125 = 355.
void TalvoADBanner::LayoutBannerImpl()
{
    uikit::View* parent = m_View ? m_View->Superview() : nullptr;
    if (parent == nullptr)
        return;
    const uikit::Size p = parent->Bounds().GetSize();
    const uikit::Size b = m_View->Bounds().GetSize();
    const bool manual = m_BannerLayout == kAdLayoutManual;
    const bool rectangle = m_View->AdType() == iad::kAdTypeMediumRectangle;

    // A plain banner stays centred across the parent even in manual layout; the user's x counts
    // for a medium rectangle only.
    double x = p.width / 2;
    if (manual)
        x = rectangle ? m_UserLayoutCenter.x : p.width / 2;
    else if (rectangle)
    {
        switch ((m_BannerLayout >> 2) & 3)
        {
        case 0: x = b.width / 2; break;
        case 1: x = p.width - b.width / 2; break;
        case 2: x = p.width / 2; break;
        default: x = m_UserLayoutCenter.x; break;
        }
    }

    // The place of a banner not shown: with a 480 high parent and a 50 high banner the centre is
    // at 530, so the top edge at 505 lies below the parent.
    double y = p.height + b.height;
    if (m_ShowingBanner)
    {
        // Manual is tested first because -1 has bit 0 set and would otherwise read as bottom for a
        // plain banner.
        const int32_t vertical = manual ? 3 : rectangle ? (m_BannerLayout & 3) : (m_BannerLayout & 1);
        switch (vertical)
        {
        case 0: y = b.height / 2; break;
        case 1: y = p.height - b.height / 2; break;
        case 2: y = p.height / 2; break;
        default: y = m_UserLayoutCenter.y; break;
        }
    }

    m_View->SetCenter({x, y});
    const uikit::Size fit = m_View->SizeThatFits(p);
    // Changing the bounds resizes the view around the centre just set, so the position holds.
    m_View->SetBounds({0, 0, fit.width, fit.height});
    parent->SetNeedsLayout();
    parent->LayoutIfNeeded();
}

void TalvoADBanner::LayoutBanner(int32_t layout)
{
    m_BannerLayout = layout;
    LayoutBannerImpl();
}

void TalvoADBanner::PositionForUserLayout(uikit::Point center)
{
    m_UserLayoutCenter = center;
    LayoutBannerImpl();
}

void TalvoADBanner::ShowBanner(bool show)
{
    // Unhides even when show is false, since the position does the hiding. It also undoes the
    // hidden flag that a rotation leaves on a banner not shown at the time.
    if (m_View)
        m_View->SetHidden(false);
    m_ShowingBanner = show;
    LayoutBannerImpl();
}

void TalvoADBanner::InterfaceWillChangeOrientation(uikit::Notification*)
{
    if (m_View)
        m_View->SetHidden(true);
}

void TalvoADBanner::InterfaceDidChangeOrientation(uikit::Notification*)
{
    // A banner not shown stays hidden after the turn until ShowBanner clears the flag, but it is
    // still laid out for the parent's new size.
    if (m_View && m_ShowingBanner)
        m_View->SetHidden(false);
    LayoutBannerImpl();
}

bool TalvoADBanner::BannerViewActionShouldBegin(iad::BannerView*, bool willLeaveApplication)
{
    // An action that leaves the application does not pause the player here; only one that covers
    // it does. BannerViewActionDidFinish resumes in either case.
    if (!willLeaveApplication)
        SetPlayerPaused(true);
    return true;
}

void TalvoADBanner::BannerViewActionDidFinish(iad::BannerView*)
{
    SetPlayerPaused(false);
    Raise(gEvents.bannerActionFinished);
}

void TalvoADBanner::BannerViewDidLoadAd(iad::BannerView*)
{
    Raise(gEvents.bannerLoaded);
}

void TalvoADBanner::BannerViewDidFailToReceiveAd(iad::BannerView*, uikit::Error* error)
{
    std::printf("ADBannerView error: %s\n", error != nullptr ? error->LocalizedDescription().c_str() : "");
    std::fflush(stdout);
    // Cleared before the event is raised, so a handler that asks AdVisible already gets false; the
    // layout afterwards moves the view out of sight.
    m_ShowingBanner = false;
    Raise(gEvents.bannerFailed);
    LayoutBannerImpl();
}

// ---- Interstitial --------------------------------------------------------------------

uikit::Class& TalvoInterstitialAd::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "TalvoInterstitialAd", &uikit::Object::StaticClass(), uikit::FactoryFor<TalvoInterstitialAd>(),
        [](uikit::Class::Definition& d) {
            d.Adopts("ADInterstitialAdDelegate").Adopts("TalvoViewControllerListener");
            d.Method("show", &TalvoInterstitialAd::Show);
            d.Method("reloadAD", &TalvoInterstitialAd::ReloadAD);
            d.Method("interstitialAdActionShouldBegin:willLeaveApplication:",
                     &TalvoInterstitialAd::InterstitialAdActionShouldBegin);
            d.Method("interstitialAd:didFailWithError:", &TalvoInterstitialAd::InterstitialAdDidFail);
            d.Method("interstitialAdDidLoad:", &TalvoInterstitialAd::InterstitialAdDidLoad);
            d.Method("interstitialAdDidUnload:", &TalvoInterstitialAd::InterstitialAdDidUnload);
            d.Method("interstitialAdActionDidFinish:", &TalvoInterstitialAd::InterstitialAdActionDidFinish);
            d.Method("viewDidDisappear:", &TalvoInterstitialAd::ViewDidDisappear);
            d.Method("viewWillAppear:", &TalvoInterstitialAd::ViewWillAppear);
        });
    return cls;
}

TalvoInterstitialAd* TalvoInterstitialAd::InitWithController(uikit::ViewController* controller, bool autoReload)
{
    m_PresentController = uikit::Ref<uikit::ViewController>(controller);
    m_AutoReload = autoReload;
    LoadAD();
    return this;
}

// An ad destroyed between Show and the controller's return is still registered as a listener, so
// it must be taken off here.
TalvoInterstitialAd::~TalvoInterstitialAd()
{
    TalvoUnregisterViewControllerListener(this);
    UnloadAD();
}

void TalvoInterstitialAd::LoadAD()
{
    m_Interstitial = uikit::New<iad::InterstitialAd>();
    m_Interstitial->SetDelegate(this);
}

// The delegate is cleared first because someone else may still hold the ad, which must not answer
// to this object any more.
void TalvoInterstitialAd::UnloadAD()
{
    if (m_Interstitial)
        m_Interstitial->SetDelegate(nullptr);
    m_Interstitial = nullptr;
}

// Loads a new ad whatever m_AutoReload says, unlike HandleReloadAD, which leaves m_Interstitial
// null when automatic reloading is off.
void TalvoInterstitialAd::ReloadAD()
{
    UnloadAD();
    LoadAD();
}

void TalvoInterstitialAd::HandleReloadAD()
{
    UnloadAD();
    if (m_AutoReload)
        LoadAD();
}

void TalvoInterstitialAd::Show()
{
    // Listening starts only here and ends in ViewWillAppear, so the controller disappearing for
    // other reasons does not pause the player.
    TalvoRegisterViewControllerListener(this);
    m_DidShowAd = true;
    if (m_Interstitial)
        m_Interstitial->PresentFromViewController(m_PresentController.Get());
}

bool TalvoInterstitialAd::InterstitialAdActionShouldBegin(iad::InterstitialAd*, bool)
{
    Raise(gEvents.interstitialActionBegins);
    return true;
}

void TalvoInterstitialAd::InterstitialAdDidFail(iad::InterstitialAd*, uikit::Error* error)
{
    std::printf("ADInterstitialAd error: %s\n", error != nullptr ? error->LocalizedDescription().c_str() : "");
    std::fflush(stdout);
    // The platform calls from inside the ad being replaced: keep it until the call returns.
    uikit::Ref<iad::InterstitialAd> keep = m_Interstitial;
    ReloadAD();
}

void TalvoInterstitialAd::InterstitialAdDidLoad(iad::InterstitialAd*)
{
    Raise(gEvents.interstitialLoaded);
}

void TalvoInterstitialAd::InterstitialAdDidUnload(iad::InterstitialAd*)
{
    // The same guard as in InterstitialAdDidFail: HandleReloadAD drops the member's reference
    // while the ad is still calling.
    uikit::Ref<iad::InterstitialAd> keep = m_Interstitial;
    HandleReloadAD();
}

void TalvoInterstitialAd::InterstitialAdActionDidFinish(iad::InterstitialAd*)
{
    // One Show allows one reload: the flag is cleared at once, so a repeated finish queues nothing
    // more.
    if (!m_DidShowAd)
        return;
    m_DidShowAd = false;
    uikit::Ref<TalvoInterstitialAd> self(this);
    // Runs after the ad's callback has returned. The captured reference keeps this object alive
    // until then.
    uikit::DispatchMainAsync([self] { self->HandleReloadAD(); });
}

void TalvoInterstitialAd::ViewDidDisappear(uikit::Notification*)
{
    SetPlayerPaused(true);
}

void TalvoInterstitialAd::ViewWillAppear(uikit::Notification*)
{
    SetPlayerPaused(false);
    TalvoUnregisterViewControllerListener(this);
}

// Touching each StaticClass defines the class now, so that its name is known before the first
// object is made.
void RegisterAdClasses()
{
    iad::BannerView::StaticClass();
    iad::InterstitialAd::StaticClass();
    TalvoADBanner::StaticClass();
    TalvoInterstitialAd::StaticClass();
}
