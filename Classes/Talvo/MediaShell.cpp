/*
 * Connects the ad views and the camera capture to the engine, and takes the connection apart again
 * when the player stops. Ads travel as opaque handles: creation hands out a retained object, the
 * later callbacks cast the handle back, and the release entry gives that reference up. A webcam
 * handle carries no reference of its own; the list of playing cameras owns the controller from
 * start to stop, and a frame is passed to its texture only while the controller is in that list.
 * Removal resets the callbacks, stops the cameras and then ends any movie still playing.
 */
#include "Classes/Talvo/MediaShell.h"

#include <string>
#include <vector>

#include "Classes/Talvo/AdViews.h"
#include "Classes/Talvo/CameraCapture.h"
#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/Talvo/VideoPlayer.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Player/WebCamTexture.h"

namespace
{
// Codes outside the layout table are manual.
int32_t ValidAdLayout(int32_t layout)
{
    // Both ends of the range count as valid: 15 is kept, while 16 or a code below kAdLayoutManual
    // becomes kAdLayoutManual.
    return layout >= kAdLayoutManual && layout <= 15 ? layout : kAdLayoutManual;
}

// The pointer leaves as a uikit::Object*, and Banner and Interstitial cast it back from void* to
// exactly that type. Handing out a derived pointer instead would break the round trip if the two
// addresses differed.
void* HandOver(uikit::Object* object)
{
    if (object == nullptr)
        return nullptr;
    object->Retain(); // the managed wrapper's reference, dropped by its release call
    return object;
}

TalvoADBanner* Banner(void* handle)
{
    // The dynamic cast gives null for a null handle and for a live object of another class, so the
    // callbacks need just one null test. It cannot detect a handle whose object has already been
    // freed.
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
    // Without a controller or a root view there is nothing to attach to. The null handle returned
    // is harmless later, as the banner callbacks test the cast result before using it.
    if (parent == nullptr)
        return nullptr;
    // Any type code other than the medium rectangle falls back to the ordinary banner.
    const int64_t adType = type == iad::kAdTypeMediumRectangle ? iad::kAdTypeMediumRectangle : iad::kAdTypeBanner;
    auto banner = uikit::New<TalvoADBanner>();
    banner->InitWithParent(parent, ValidAdLayout(layout), adType);
    // The local reference ends with this function, so the one taken by HandOver is what keeps the
    // banner alive for the caller.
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

// ---- Cameras for the engine's webcam textures --------------------------------------------

// The controllers playing, with the texture each feeds.
std::vector<uikit::Ref<CameraCaptureController>>& PlayingCameras()
{
    // The list holds counted references, which keep a controller alive while the engine knows it
    // just as a raw handle.
    static std::vector<uikit::Ref<CameraCaptureController>> playing;
    return playing;
}

// The camera of that unique ID, else the first; null without any.
uikit::Ref<avfoundation::CaptureDevice> FindCamera(const std::string& name)
{
    const std::vector<uikit::Ref<avfoundation::CaptureDevice>> devices = avfoundation::CaptureDevice::Devices();
    for (const auto& device : devices)
    {
        if (device->UniqueID() == name)
            return device;
    }
    // An unknown ID is no error: with cameras A and B, asking for C gives A. Null comes back only
    // from an empty device list.
    return devices.empty() ? nullptr : devices.front();
}

// Each check that fails logs a warning and returns null before anything is added to the playing
// list, so a failed start leaves nothing to stop.
void* StartCamera(WebCamTexture& texture, const std::string& device, int32_t width, int32_t height, float fps)
{
    uikit::Ref<avfoundation::CaptureDevice> camera = FindCamera(device);
    if (!camera)
    {
        WarningString("A webcam texture cannot play: this device has no camera");
        return nullptr;
    }
    // Only the result 2 refuses the camera here; every other authorization state goes on to the
    // capture set-up.
    if (TalvoCaptureAuthorization(1) == 2)
    {
        WarningString("A webcam texture cannot play: the user denied the use of the camera");
        return nullptr;
    }
    auto controller = uikit::New<CameraCaptureController>();
    // The texture's address is the key by which CameraFrameArrived finds the controller again.
    controller->SetUserData(&texture);
    // A rate below one frame a second cannot be a frame duration.
    if (!controller->InitCapture(camera.Get(), width, height, fps >= 1.0f ? fps : 1.0f))
    {
        WarningString("A webcam texture cannot play: the camera gives no input");
        return nullptr;
    }
    controller->Start();
    PlayingCameras().push_back(controller);
    // The handle is borrowed: the list entry added above owns the controller, and the pointer is
    // good until StopCamera erases that entry.
    return controller.Get();
}

void StopCamera(void* handle)
{
    std::vector<uikit::Ref<CameraCaptureController>>& playing = PlayingCameras();
    for (auto it = playing.begin(); it != playing.end(); ++it)
    {
        // The handle is compared but not dereferenced, so a null or already stopped one simply
        // matches nothing.
        if (it->Get() != handle)
            continue;
        // This copy keeps the controller alive past the erase, which would otherwise drop what may
        // be its last reference before Stop is called.
        uikit::Ref<CameraCaptureController> controller = *it;
        playing.erase(it);
        // Stopped before it is released.
        controller->Stop();
        // The link to the texture is cut, so the controller no longer carries a pointer to a
        // texture that may be destroyed next.
        controller->SetUserData(nullptr);
        return;
    }
}

// A frame of a playing camera: the texture takes its handle and size.
void CameraFrameArrived(VideoTextureHandle handle, void* webCamTexture)
{
    // Searching the list filters out late frames: once StopCamera has erased the entry, a frame
    // naming that texture finds no match and is dropped.
    for (const auto& controller : PlayingCameras())
    {
        if (controller->UserData() == webCamTexture && webCamTexture != nullptr)
        {
            WebCamFrameArrived(static_cast<intptr_t>(handle), static_cast<WebCamTexture*>(webCamTexture),
                               static_cast<int32_t>(controller->Width()), static_cast<int32_t>(controller->Height()));
            return;
        }
    }
}

// Without a camera of the machine's, the player has one synthetic camera: frames showing
// their number at the preset's size, up to 15 a second or 30.
constexpr const char* kSyntheticCameraID = "talvo-synthetic-camera";
// Set only when the device list was empty at installation. Removal empties the device list only in
// that case, so cameras that were there from the start stay registered.
bool gAddedSyntheticCamera = false;

void AddSyntheticCameraIfNone()
{
    if (!avfoundation::CaptureDevice::Devices().empty())
        return;
    auto camera = uikit::New<avfoundation::CaptureDevice>();
    camera->SetUniqueID(kSyntheticCameraID);
    auto format = uikit::New<avfoundation::CaptureDeviceFormat>(
        1280, 720,
        std::vector<uikit::Ref<avfoundation::FrameRateRange>>{uikit::New<avfoundation::FrameRateRange>(1, 15),
                                                              uikit::New<avfoundation::FrameRateRange>(30, 30)});
    camera->SetFormats({format});
    camera->SetActiveFormat(format.Get());
    avfoundation::CaptureDevice::AddDevice(camera);
    gAddedSyntheticCamera = true;
}

void SetWebCamServices(bool install)
{
    if (install)
    {
        // The device list is filled before the provider is installed, so the first webcam texture
        // to start can already find a camera.
        AddSyntheticCameraIfNone();
        WebCamProvider provider;
        provider.start = &StartCamera;
        provider.stop = &StopCamera;
        SetWebCamProvider(provider);
        WebCamCallbacks callbacks;
        callbacks.frameArrived = &CameraFrameArrived;
        SetWebCamCallbacks(callbacks);
        return;
    }
    // Whatever still plays stops with the player.
    while (!PlayingCameras().empty())
        StopCamera(PlayingCameras().back().Get());
    // The loop above ends because each StopCamera call erases the entry it was given. Default-made
    // tables then replace the pointers to this file's functions.
    SetWebCamProvider(WebCamProvider());
    SetWebCamCallbacks(WebCamCallbacks());
    if (gAddedSyntheticCamera)
        avfoundation::CaptureDevice::RemoveAllDevices();
    gAddedSyntheticCamera = false;
}

void SetAdShellCallbacks(bool install)
{
    // Works on a copy of the whole table, changes the ad and release entries and writes it back,
    // so entries belonging to other services survive both installation and removal.
    ShellCallbacks callbacks = GetShellCallbacks();
    if (!install)
    {
        // A freshly constructed table supplies the default value for each entry being reset.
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
        // Without a banner or its view the outputs are left untouched, so the caller must give x
        // and y a value beforehand.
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
    // The counterpart of the reference taken in HandOver: each banner or interstitial handle given
    // out needs one release.
    callbacks.releaseObject = &TalvoReleaseObject;
    SetShellCallbacks(callbacks);
}
} // namespace

void InstallMediaShellServices()
{
    SetAdShellCallbacks(true);
    SetWebCamServices(true);
    RegisterAdClasses();
    RegisterFullScreenVideoClasses();
    RegisterVideoPlayerClasses();
    RegisterCameraCaptureClasses();
    SetTalvoAdEvents(DefaultTalvoAdEvents());
}

void RemoveMediaShellServices()
{
    SetAdShellCallbacks(false);
    SetWebCamServices(false);
    // The engine has shut down by now: a movie still playing goes without resuming it.
    const TalvoEngineEntries entries = GetTalvoEngineEntries();
    // The pause entry is taken out just while the two movie players finish, and the saved table is
    // put back afterwards, so the other entries remain usable throughout.
    TalvoEngineEntries withoutPause = entries;
    withoutPause.setPaused = nullptr;
    SetTalvoEngineEntries(withoutPause);
    FinishCurrentMoviePlayback();
    FinishCurrentAVKitPlayback();
    SetTalvoEngineEntries(entries);
}
