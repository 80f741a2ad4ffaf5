#include "Classes/Talvo/MediaShell.h"

#include "Classes/Talvo/AdViews.h"
#include "Classes/Talvo/CameraCapture.h"
#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/Talvo/VideoPlayer.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"

namespace
{
// Codes outside the layout table are manual.
int32_t ValidAdLayout(int32_t layout)
{
    return layout >= kAdLayoutManual && layout <= 15 ? layout : kAdLayoutManual;
}

void* HandOver(uikit::Object* object)
{
    if (object == nullptr)
        return nullptr;
    object->Retain(); // the managed wrapper's reference, dropped by its release call
    return object;
}

TalvoADBanner* Banner(void* handle)
{
    return dynamic_cast<TalvoADBanner*>(static_cast<uikit::Object*>(handle));
}

TalvoInterstitialAd* Interstitial(void* handle)
{
    return dynamic_cast<TalvoInterstitialAd*>(static_cast<uikit::Object*>(handle));
}

// The banner sits in the controller's root view, the interstitial is presented from its
// root view controller.
void* CreateBanner(int32_t type, int32_t layout)
{
    TalvoAppController* controller = TalvoAppController::Current();
    uikit::View* parent = controller != nullptr ? controller->RootView() : nullptr;
    if (parent == nullptr)
        return nullptr;
    const int64_t adType = type == iad::kAdTypeMediumRectangle ? iad::kAdTypeMediumRectangle : iad::kAdTypeBanner;
    auto banner = uikit::New<TalvoADBanner>();
    banner->InitWithParent(parent, ValidAdLayout(layout), adType);
    return HandOver(banner.Get());
}

void* CreateInterstitial(bool autoReload)
{
    TalvoAppController* controller = TalvoAppController::Current();
    uikit::ViewController* presenter = controller != nullptr ? controller->RootViewController() : nullptr;
    if (presenter == nullptr)
        return nullptr;
    auto ad = uikit::New<TalvoInterstitialAd>();
    ad->InitWithController(presenter, autoReload);
    return HandOver(ad.Get());
}

void SetAdShellCallbacks(bool install)
{
    ShellCallbacks callbacks = GetShellCallbacks();
    if (!install)
    {
        const ShellCallbacks none;
        callbacks.adCreateBanner = none.adCreateBanner;
        callbacks.adBannerLoaded = none.adBannerLoaded;
        callbacks.adBannerVisible = none.adBannerVisible;
        callbacks.adShowBanner = none.adShowBanner;
        callbacks.adBannerLayout = none.adBannerLayout;
        callbacks.adLayoutBanner = none.adLayoutBanner;
        callbacks.adBannerCenter = none.adBannerCenter;
        callbacks.adMoveBanner = none.adMoveBanner;
        callbacks.adCreateInterstitial = none.adCreateInterstitial;
        callbacks.adInterstitialLoaded = none.adInterstitialLoaded;
        callbacks.adShowInterstitial = none.adShowInterstitial;
        callbacks.adReloadInterstitial = none.adReloadInterstitial;
        callbacks.releaseObject = none.releaseObject;
        SetShellCallbacks(callbacks);
        return;
    }
    callbacks.adCreateBanner = &CreateBanner;
    callbacks.adBannerLoaded = [](void* handle)
    {
        TalvoADBanner* banner = Banner(handle);
        return banner != nullptr && banner->View() != nullptr && banner->View()->IsBannerLoaded();
    };
    callbacks.adBannerVisible = [](void* handle)
    {
        TalvoADBanner* banner = Banner(handle);
        return banner != nullptr && banner->AdVisible();
    };
    callbacks.adShowBanner = [](void* handle, bool show)
    {
        if (TalvoADBanner* banner = Banner(handle))
            banner->ShowBanner(show);
    };
    callbacks.adBannerLayout = [](void* handle)
    {
        TalvoADBanner* banner = Banner(handle);
        return banner != nullptr ? banner->Layout() : kAdLayoutManual;
    };
    callbacks.adLayoutBanner = [](void* handle, int32_t layout)
    {
        if (TalvoADBanner* banner = Banner(handle))
            banner->LayoutBanner(ValidAdLayout(layout));
    };
    callbacks.adBannerCenter = [](void* handle, float* x, float* y)
    {
        TalvoADBanner* banner = Banner(handle);
        if (banner == nullptr || banner->View() == nullptr)
            return;
        *x = static_cast<float>(banner->View()->Center().x);
        *y = static_cast<float>(banner->View()->Center().y);
    };
    callbacks.adMoveBanner = [](void* handle, float x, float y)
    {
        if (TalvoADBanner* banner = Banner(handle))
            banner->PositionForUserLayout({x, y});
    };
    callbacks.adCreateInterstitial = &CreateInterstitial;
    callbacks.adInterstitialLoaded = [](void* handle)
    {
        TalvoInterstitialAd* ad = Interstitial(handle);
        return ad != nullptr && ad->Interstitial() != nullptr && ad->Interstitial()->IsLoaded();
    };
    callbacks.adShowInterstitial = [](void* handle)
    {
        if (TalvoInterstitialAd* ad = Interstitial(handle))
            ad->Show();
    };
    callbacks.adReloadInterstitial = [](void* handle)
    {
        if (TalvoInterstitialAd* ad = Interstitial(handle))
            ad->ReloadAD();
    };
    callbacks.releaseObject = &TalvoReleaseObject;
    SetShellCallbacks(callbacks);
}
} // namespace

void InstallMediaShellServices(bool install)
{
    SetAdShellCallbacks(install);
    if (install)
    {
        RegisterAdClasses();
        RegisterFullScreenVideoClasses();
        RegisterVideoPlayerClasses();
        RegisterCameraCaptureClasses();
        SetTalvoAdEvents(DefaultTalvoAdEvents());
        return;
    }
    // The engine has shut down by now: a movie still playing goes without resuming it.
    const TalvoEngineEntries entries = GetTalvoEngineEntries();
    TalvoEngineEntries withoutPause = entries;
    withoutPause.setPaused = nullptr;
    SetTalvoEngineEntries(withoutPause);
    FinishCurrentMoviePlayback();
    FinishCurrentAVKitPlayback();
    SetTalvoEngineEntries(entries);
}
