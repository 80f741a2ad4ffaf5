/*
 * Plays a local movie file over the game's root view while the player is paused, and resumes the
 * player when the movie ends. TalvoPlayFullScreenMovie checks the address, ends a running movie,
 * maps the engine's mode numbers and hands over to the AVKit playback when its controller class
 * can be loaded, else to the MediaPlayer one. Both playbacks pause at once but build their player
 * in a later run loop turn, through the selector actuallyStartTheMovie:. A global reference holds
 * the current playback of each kind. Ends by touch, notification, error, dismissal or destruction
 * all go through Finish, which may be called repeatedly and from inside itself.
 */
#include "Classes/Talvo/FullScreenVideoPlayer.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "Classes/TalvoAppController.h"
#include "Classes/Talvo/PlayerPause.h"
#include "Classes/Talvo/ObjCRuntime.h"
#include "Classes/Talvo/VideoPlayer.h"
#include "Classes/UI/TalvoViewControllerBaseiOS.h"
#include "Platform/AVFoundation/MediaAssets.h"
#include "Platform/AVKit/PlayerViewController.h"
#include "Platform/UIKit/Bundle.h"

namespace
{
// These references keep a running playback alive when the caller drops the one it got from the
// start function. Finish clears the matching one.
uikit::Ref<MPVideoPlayback> gCurrentMoviePlayback;
uikit::Ref<AVKitVideoPlayback> gCurrentAVKitPlayback;
// Remembers that the lookup was made, not that it succeeded: a null class with this flag set means
// AVKit is unavailable, and InitClass won't try again.
bool gPlayerViewControllerLookedUp = false;
uikit::Class* gPlayerViewControllerClass = nullptr;
const char* const kAVKitBundlePath = "/System/Library/Frameworks/AVKit.framework";
constexpr int64_t kGestureRecognizerStateEnded = 3;



uikit::View* RootView()
{
    TalvoAppController* controller = TalvoAppController::Current();
    return controller != nullptr ? controller->RootView() : nullptr;
}

// Without a controller or root view the result is an empty rectangle, so callers can use it
// without a check of their own.
uikit::Rect RootBounds()
{
    uikit::View* root = RootView();
    return root != nullptr ? root->Bounds() : uikit::Rect{};
}
} // namespace

bool CheckScalingModeAspectFill(uikit::Size videoSize, uikit::Size screenSize)
{
    const double w = videoSize.width, h = videoSize.height;
    const double k = (w / h) / (screenSize.width / screenSize.height);
    // Each product is rounded to single precision before the ceiling, as the original
    // arithmetic on 32-bit floats does; a tiny difference in aspect is then no difference.
    return w == std::ceil(static_cast<double>(static_cast<float>(w * k))) &&
           h == std::ceil(static_cast<double>(static_cast<float>(h * k)));
}

// ---- CancelOnTouchView -----------------------------------------------------------------

uikit::Class& CancelOnTouchView::StaticClass()
{
    // The static makes the definition run once, on the first call. The same pattern serves the
    // other two classes below.
    static uikit::Class& cls =
        uikit::Class::Define("CancelOnTouchView", &uikit::View::StaticClass(), uikit::FactoryFor<CancelOnTouchView>(),
                             [](uikit::Class::Definition& d) {
                                 d.Method("onTalvoUpdateViewLayout", &CancelOnTouchView::OnTalvoUpdateViewLayout);
                             });
    return cls;
}

// Covers the root view and stays transparent, so the movie shows whether this view is its parent
// (MediaPlayer) or lies inside the controller's view (AVKit).
CancelOnTouchView* CancelOnTouchView::InitWithOnTouchBlock(std::function<void()> onTouch)
{
    SetFrame(RootBounds());
    m_OnTouch = std::move(onTouch);
    SetBackgroundColor(uikit::kClearColor);
    return this;
}

void CancelOnTouchView::OnTalvoUpdateViewLayout()
{
    const uikit::Rect bounds = RootBounds();
    SetFrame(bounds);
    // In the MediaPlayer playback the movie's view is a child of this one, so it has to be resized
    // along with it.
    for (const uikit::Ref<uikit::View>& subview : Subviews())
        subview->SetFrame(bounds);
}

void CancelOnTouchView::TouchesEnded(const uikit::TouchSet&, uikit::Event*)
{
    // The block may end the playback that owns this view.
    uikit::Ref<CancelOnTouchView> keep(this);
    if (m_OnTouch)
    {
        // Calls a copy, so the running function stays intact even if m_OnTouch is replaced or
        // cleared during the call.
        std::function<void()> block = m_OnTouch;
        block();
    }
}

// ---- MPVideoPlayback -------------------------------------------------------------------

uikit::Class& MPVideoPlayback::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "MPVideoPlayback", &uikit::Object::StaticClass(), uikit::FactoryFor<MPVideoPlayback>(),
        [](uikit::Class::Definition& d) {
            d.Adopts("TalvoViewControllerListener");
            // The selector strings must match those given to PerformSelector and AddObserver
            // below, since the methods are found by name at run time.
            d.Method("finish", &MPVideoPlayback::Finish);
            d.Method("actuallyStartTheMovie:", &MPVideoPlayback::ActuallyStartTheMovie);
            d.Method("moviePlayBackDidFinish:", &MPVideoPlayback::MoviePlayBackDidFinish);
            d.Method("moviePlayBackSourceTypeAvailable:", &MPVideoPlayback::MoviePlayBackSourceTypeAvailable);
            d.Method("moviePlayBackMediaTypesAvailable:", &MPVideoPlayback::MoviePlayBackMediaTypesAvailable);
            d.Method("moviePlayBackNaturalSizeAvailable:", &MPVideoPlayback::MoviePlayBackNaturalSizeAvailable);
            d.Method("audioRouteChanged:", &MPVideoPlayback::AudioRouteChanged);
            d.Method("viewDidLayoutSubviews:", &MPVideoPlayback::ViewDidLayoutSubviews);
        });
    return cls;
}

// Returns before a player exists: the start is queued with a delay of 0 and runs from the main run
// loop. A Finish or a layout notification may come in between, so the handlers check m_MoviePlayer
// for null.
MPVideoPlayback* MPVideoPlayback::InitAndPlay(uikit::URL* url, uikit::Color bgColor, int64_t controls,
                                              int64_t scaling, bool cancelOnTouch)
{
    SetPlayerPaused(true);
    m_BgColor = bgColor;
    m_ControlMode = controls;
    m_ScalingMode = scaling;
    m_CancelOnTouch = cancelOnTouch;
    TalvoRegisterViewControllerListener(this);
    // Records that the pause and the listener registration are still to be undone. Finish tests it
    // so that they are undone just once.
    m_Listening = true;
    uikit::RunLoop::Main().PerformSelector(this, "actuallyStartTheMovie:", url, 0);
    return this;
}

// Covers a playback released without an explicit end; after an earlier Finish this call finds
// nothing left to undo.
MPVideoPlayback::~MPVideoPlayback()
{
    Finish();
}

void MPVideoPlayback::ActuallyStartTheMovie(uikit::Object* urlObject)
{
    uikit::AutoreleasePool pool;
    auto* url = dynamic_cast<uikit::URL*>(urlObject);
    m_MoviePlayer = mediaplayer::MoviePlayerController::WithContentURL(url);
    if (!m_MoviePlayer)
        return;
    // The look, the controls and the scaling are set before the view is attached and Play is
    // called, so the movie doesn't first appear with default settings.
    m_MoviePlayer->BackgroundView()->SetBackgroundColor(m_BgColor);
    m_MoviePlayer->PrepareToPlay();
    m_MoviePlayer->SetControlStyle(m_ControlMode);
    m_MoviePlayer->SetScalingMode(m_ScalingMode);

    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    // Passing the player as the sender limits the next five registrations to this movie. The audio
    // route belongs to no player, so that one is registered with a null sender.
    const uikit::Object* player = m_MoviePlayer.Get();
    center.AddObserver(this, "moviePlayBackDidFinish:", mediaplayer::kPlaybackDidFinishNotification, player);
    // Leaving full screen counts as the end of the movie, so both notifications lead to the same
    // handler. When both arrive, the second finds the observer already removed.
    center.AddObserver(this, "moviePlayBackDidFinish:", mediaplayer::kDidExitFullscreenNotification, player);
    center.AddObserver(this, "moviePlayBackSourceTypeAvailable:", mediaplayer::kSourceTypeAvailableNotification,
                       player);
    center.AddObserver(this, "moviePlayBackMediaTypesAvailable:", mediaplayer::kMediaTypesAvailableNotification,
                       player);
    center.AddObserver(this, "moviePlayBackNaturalSizeAvailable:", mediaplayer::kNaturalSizeAvailableNotification,
                       player);
    center.AddObserver(this, "audioRouteChanged:", avfoundation::kAudioSessionRouteChangeNotification, nullptr);

    uikit::View* root = RootView();
    uikit::View* movieView = m_MoviePlayer->GetView();
    movieView->SetFrame(RootBounds());
    if (m_CancelOnTouch)
    {
        m_CancelOnTouchView = uikit::New<CancelOnTouchView>();
        m_CancelOnTouchView->InitWithOnTouchBlock(&FinishCurrentMoviePlayback);
        // The cancel view becomes the parent of the movie's view and is itself what goes into the
        // root view. Finish therefore takes both out of their parents.
        m_CancelOnTouchView->AddSubview(movieView);
        if (root != nullptr)
            root->AddSubview(m_CancelOnTouchView.Get());
    }
    else if (root != nullptr)
        root->AddSubview(movieView);
    m_MoviePlayer->Play();
}

void MPVideoPlayback::MoviePlayBackDidFinish(uikit::Notification*)
{
    Finish();
}

// By the time this notification comes the source type should be known; if it is still unknown, the
// movie can't be opened.
void MPVideoPlayback::MoviePlayBackSourceTypeAvailable(uikit::Notification*)
{
    if (m_MoviePlayer && m_MoviePlayer->MovieSourceType() == mediaplayer::kSourceTypeUnknown)
        Refuse();
}

void MPVideoPlayback::MoviePlayBackMediaTypesAvailable(uikit::Notification*)
{
    if (m_MoviePlayer && m_MoviePlayer->MovieMediaTypes() == mediaplayer::kMediaTypeNone)
        Refuse();
}

// A movie the platform cannot play ends the playback at once; the log says which and why,
// since nothing shows.
void MPVideoPlayback::Refuse()
{
    if (m_MoviePlayer)
    {
        // The address and the reason are read from the player, so the log has to be written before
        // Finish drops it.
        const uikit::URL* url = m_MoviePlayer->ContentURL();
        const std::string& reason = m_MoviePlayer->RefusalReason();
        std::printf("TalvoPlayFullScreenMovie: the movie '%s' cannot be played: %s\n",
                    url != nullptr ? url->DecodedPath().c_str() : "", reason.empty() ? "unknown" : reason.c_str());
        // Standard output may be buffered; flushing brings the line out at once.
        std::fflush(stdout);
    }
    Finish();
}

void MPVideoPlayback::MoviePlayBackNaturalSizeAvailable(uikit::Notification*)
{
    if (!m_MoviePlayer)
        return;
    // Only a requested aspect fit is raised to aspect fill. The modes none and fill stay as the
    // caller chose them, even when the shapes match.
    if (CheckScalingModeAspectFill(m_MoviePlayer->NaturalSize(), RootBounds().GetSize()) &&
        m_MoviePlayer->ScalingMode() == mediaplayer::kScalingModeAspectFit)
        m_MoviePlayer->SetScalingMode(mediaplayer::kScalingModeAspectFill);
}

void MPVideoPlayback::AudioRouteChanged(uikit::Notification*)
{
    // A route change (headphones pulled) pauses the platform's playback: carry on.
    if (m_MoviePlayer)
        m_MoviePlayer->Play();
}

// Follows rotations and other layout changes of the root view, whose bounds the movie was given
// only once at the start.
void MPVideoPlayback::ViewDidLayoutSubviews(uikit::Notification*)
{
    if (m_MoviePlayer)
        m_MoviePlayer->GetView()->SetFrame(RootBounds());
}

void MPVideoPlayback::Finish()
{
    // Notifications and the cancel view can both end the movie, one inside the other.
    if (m_Finishing)
        return;
    m_Finishing = true;
    // In the destructor the count is already 0, and taking and dropping a reference there would
    // destroy the object a second time. In other calls this reference keeps the object alive when
    // the global one is cleared below.
    uikit::Ref<MPVideoPlayback> keep(RetainCount() > 0 ? this : nullptr);
    // Observers go first, so that notifications caused by pausing and stopping the player no
    // longer reach this object.
    uikit::NotificationCenter::Default().RemoveObserver(this);
    if (m_MoviePlayer)
        m_MoviePlayer->GetView()->RemoveFromSuperview();
    if (m_CancelOnTouchView)
        m_CancelOnTouchView->RemoveFromSuperview();
    m_CancelOnTouchView = nullptr;
    if (m_MoviePlayer)
    {
        m_MoviePlayer->Pause();
        m_MoviePlayer->Stop();
    }
    m_MoviePlayer = nullptr;
    // The comparison protects a newer playback: an older one that is destroyed later must not
    // clear the reference to its successor.
    if (gCurrentMoviePlayback.Get() == this)
        gCurrentMoviePlayback = nullptr;
    if (m_Listening)
    {
        TalvoUnregisterViewControllerListener(this);
        m_Listening = false;
        // Resumes only if the player is still paused, as something else may have resumed it during
        // the movie.
        if (IsPlayerPaused())
            SetPlayerPaused(false);
    }
    // Later calls may pass the guard again, but the player and views are null and m_Listening is
    // false, so they change nothing.
    m_Finishing = false;
}

uikit::Ref<MPVideoPlayback> StartMoviePlayback(uikit::URL* url, uikit::Color bgColor, int64_t controls,
                                               int64_t scaling, bool cancelOnTouch)
{
    auto playback = uikit::New<MPVideoPlayback>();
    // Set before InitAndPlay, so the playback is already the current one when its queued start
    // runs and the cancel view can end it.
    gCurrentMoviePlayback = playback;
    playback->InitAndPlay(url, bgColor, controls, scaling, cancelOnTouch);
    return playback;
}

MPVideoPlayback* CurrentMoviePlayback()
{
    return gCurrentMoviePlayback.Get();
}

void FinishCurrentMoviePlayback()
{
    // Finish clears the global reference while it runs, so a local one holds the playback for the
    // length of the call. With no current playback this does nothing.
    uikit::Ref<MPVideoPlayback> current = gCurrentMoviePlayback;
    if (current)
        current->Finish();
}

// ---- AVKitVideoPlayback ----------------------------------------------------------------

uikit::Class& AVKitVideoPlayback::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "AVKitVideoPlayback", &uikit::Object::StaticClass(), uikit::FactoryFor<AVKitVideoPlayback>(),
        [](uikit::Class::Definition& d) {
            d.Adopts("VideoPlayerDelegate").Adopts("UIViewControllerTransitioningDelegate");
            d.Method("finish", &AVKitVideoPlayback::Finish);
            d.Method("handleTap:", &AVKitVideoPlayback::HandleTap);
            d.Method("actuallyStartTheMovie:", &AVKitVideoPlayback::ActuallyStartTheMovie);
            d.Method("onPlayerReady", &AVKitVideoPlayback::OnPlayerReady);
            d.Method("onPlayerDidFinishPlayingVideo", &AVKitVideoPlayback::OnPlayerDidFinishPlayingVideo);
            d.Method("onPlayerError:", &AVKitVideoPlayback::OnPlayerError);
            d.Method("animationControllerForDismissedController:",
                     &AVKitVideoPlayback::AnimationControllerForDismissedController);
            d.ClassMethod("InitClass", &AVKitVideoPlayback::InitClass);
            d.ClassMethod("IsSupported", &AVKitVideoPlayback::IsSupported);
        });
    return cls;
}

// Loads AVKit at run time instead of needing it at launch, and caches the result, a failure
// included. The class pointer stays null if the bundle isn't found or lacks the class.
void AVKitVideoPlayback::InitClass()
{
    if (gPlayerViewControllerLookedUp)
        return;
    gPlayerViewControllerLookedUp = true;
    uikit::Ref<uikit::Bundle> bundle = uikit::Bundle::WithPath(kAVKitBundlePath);
    if (!bundle)
        return;
    bundle->Load();
    gPlayerViewControllerClass = bundle->ClassNamed("AVPlayerViewController");
    if (gPlayerViewControllerClass == nullptr)
    {
        // Without the class the bundle is of no use, so it is not kept loaded.
        bundle->Unload();
        return;
    }
    // The movie turns with the game, not on its own.
    ObjCSetKnownInstanceMethod<uint64_t>(gPlayerViewControllerClass, "supportedInterfaceOrientations",
                                         std::function<uint64_t(uikit::Object&)>([](uikit::Object&) -> uint64_t {
                                             // The root controller is asked on each call, so a
                                             // change in the game's allowed orientations applies
                                             // to a movie already showing. Without a root
                                             // controller all orientations are allowed.
                                             TalvoAppController* app = TalvoAppController::Current();
                                             uikit::ViewController* root =
                                                 app != nullptr ? app->RootViewController() : nullptr;
                                             return root != nullptr ? uikit::Send<uint64_t()>(
                                                                          root, "supportedInterfaceOrientations")
                                                                    : uikit::kOrientationMaskAll;
                                         }));
}

// Makes the lookup itself, so callers need no earlier InitClass. The first call may load the
// framework, later ones only read the cached pointer.
bool AVKitVideoPlayback::IsSupported()
{
    InitClass();
    return gPlayerViewControllerClass != nullptr;
}

AVKitVideoPlayback* AVKitVideoPlayback::InitAndPlay(uikit::URL* url, uikit::Color bgColor, bool showControls,
                                                    const std::string& videoGravity, bool cancelOnTouch)
{
    SetPlayerPaused(true);
    // Has the role that m_Listening has in the other playback: it lets Finish lift the pause once.
    // No listener is registered here.
    m_Started = true;
    m_BgColor = bgColor;
    m_ShowControls = showControls;
    m_VideoGravity = videoGravity;
    m_CancelOnTouch = cancelOnTouch;
    uikit::RunLoop::Main().PerformSelector(this, "actuallyStartTheMovie:", url, 0);
    return this;
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    Finish();
}

VideoPlayer* AVKitVideoPlayback::GetVideoPlayer() const
{
    // The cast needs no run-time check because m_VideoPlayer is only ever given a VideoPlayer, in
    // ActuallyStartTheMovie. Null stays null.
    return static_cast<VideoPlayer*>(m_VideoPlayer.Get());
}

// First half of the start: it makes the controller and begins loading, but shows nothing.
// OnPlayerReady does the rest once the video can play.
void AVKitVideoPlayback::ActuallyStartTheMovie(uikit::Object* urlObject)
{
    uikit::AutoreleasePool pool;
    InitClass();
    if (gPlayerViewControllerClass == nullptr)
        return;
    uikit::Ref<uikit::Object> instance = gPlayerViewControllerClass->CreateInstance();
    // The instance comes from a class found by name, so its type is checked before the
    // controller's own methods are used.
    auto* controller = dynamic_cast<avkit::PlayerViewController*>(instance.Get());
    if (controller == nullptr)
        return;
    m_VideoViewController = uikit::Ref<uikit::ViewController>(controller);
    controller->SetShowsPlaybackControls(m_ShowControls);
    controller->GetView()->SetBackgroundColor(m_BgColor);
    controller->SetVideoGravity(m_VideoGravity);
    // The playback learns through this delegate that the controller is being dismissed, for
    // example by its own close button.
    controller->SetTransitioningDelegate(this);
    if (m_CancelOnTouch)
    {
        m_CancelOnTouchView = uikit::New<CancelOnTouchView>();
        m_CancelOnTouchView->InitWithOnTouchBlock(&FinishCurrentAVKitPlayback);
        controller->GetView()->AddSubview(m_CancelOnTouchView.Get());
    }
    auto player = uikit::New<VideoPlayer>();
    m_VideoPlayer = player;
    // The delegate must be in place before loading starts, or an early ready or error report would
    // be lost.
    player->SetDelegate(this);
    player->LoadVideo(dynamic_cast<uikit::URL*>(urlObject));
}

// Second half of the start. It returns early if the controller or the player is already gone, as
// after a Finish during loading.
void AVKitVideoPlayback::OnPlayerReady()
{
    auto* controller = dynamic_cast<avkit::PlayerViewController*>(m_VideoViewController.Get());
    VideoPlayer* player = GetVideoPlayer();
    if (controller == nullptr || player == nullptr)
        return;
    controller->SetPlayer(player->GetPlayer());
    // The same rise from fit to fill as in the MediaPlayer playback, possible only now because the
    // video size is needed.
    if (CheckScalingModeAspectFill(player->VideoSize(), RootBounds().GetSize()) &&
        controller->VideoGravity() == avfoundation::kLayerVideoGravityResizeAspect)
        controller->SetVideoGravity(avfoundation::kLayerVideoGravityResizeAspectFill);
    player->PlayVideoPlayer();
    TalvoAppController* app = TalvoAppController::Current();
    uikit::ViewController* top = app != nullptr ? app->TopMostController() : nullptr;
    // Presenting is immediate here, so "being presented" is the same as "on top".
    if (top != nullptr && top != controller)
        top->PresentViewController(controller, false, nullptr);
}

void AVKitVideoPlayback::OnPlayerDidFinishPlayingVideo()
{
    Finish();
}

// A load or playback error closes the movie like a normal end, so the game doesn't stay paused.
void AVKitVideoPlayback::OnPlayerError(uikit::Error*)
{
    Finish();
}

void AVKitVideoPlayback::HandleTap(int64_t recognizerState)
{
    if (m_CancelOnTouch && recognizerState == kGestureRecognizerStateEnded)
        Finish();
}

// UIKit asks for an animation whenever the presented controller is dismissed, which serves here as
// the signal to end. Null selects the standard animation. When Finish itself dismisses the
// controller, the nested call is stopped by m_Finishing.
uikit::Object* AVKitVideoPlayback::AnimationControllerForDismissedController(uikit::ViewController* dismissed)
{
    if (dismissed != nullptr && dismissed == m_VideoViewController.Get())
        Finish();
    return nullptr;
}

void AVKitVideoPlayback::Finish()
{
    if (m_Finishing)
        return;
    m_Finishing = true;
    uikit::Ref<AVKitVideoPlayback> keep(RetainCount() > 0 ? this : nullptr);
    TalvoAppController* app = TalvoAppController::Current();
    // Dismisses only when the movie's controller is on top. Before OnPlayerReady it hasn't been
    // presented, and there is nothing to dismiss.
    if (m_VideoViewController && app != nullptr && app->TopMostController() == m_VideoViewController.Get())
        m_VideoViewController->DismissViewController(false, nullptr);
    if (m_CancelOnTouchView)
        m_CancelOnTouchView->RemoveFromSuperview();
    if (VideoPlayer* player = GetVideoPlayer())
    {
        // The delegate is cleared before unloading, so that the player can't report back to a
        // playback that is being taken down.
        player->SetDelegate(nullptr);
        player->UnloadPlayer();
    }
    // Someone else may still hold the controller after this, so its pointer back to this object is
    // removed.
    if (auto* controller = dynamic_cast<avkit::PlayerViewController*>(m_VideoViewController.Get()))
        controller->SetTransitioningDelegate(nullptr);
    m_CancelOnTouchView = nullptr;
    m_VideoPlayer = nullptr;
    m_VideoViewController = nullptr;
    if (gCurrentAVKitPlayback.Get() == this)
        gCurrentAVKitPlayback = nullptr;
    if (m_Started)
    {
        m_Started = false;
        if (IsPlayerPaused())
            SetPlayerPaused(false);
    }
    m_Finishing = false;
}

uikit::Ref<AVKitVideoPlayback> StartAVKitPlayback(uikit::URL* url, uikit::Color bgColor, bool showControls,
                                                  const std::string& videoGravity, bool cancelOnTouch)
{
    auto playback = uikit::New<AVKitVideoPlayback>();
    gCurrentAVKitPlayback = playback;
    playback->InitAndPlay(url, bgColor, showControls, videoGravity, cancelOnTouch);
    return playback;
}

AVKitVideoPlayback* CurrentAVKitPlayback()
{
    return gCurrentAVKitPlayback.Get();
}

void FinishCurrentAVKitPlayback()
{
    uikit::Ref<AVKitVideoPlayback> current = gCurrentAVKitPlayback;
    if (current)
        current->Finish();
}

// Fills settings for both players at once: controlStyle and scalingMode are for MediaPlayer,
// showControls and videoGravity for AVKit. Control mode 2 with scaling mode 3, for example, gives
// no controls, an end on touch and a stretched picture.
FullScreenMovieOptions MapFullScreenMovieOptions(int32_t controlMode, int32_t scalingMode)
{
    FullScreenMovieOptions options;
    switch (controlMode)
    {
    case 0:
        options.controlStyle = mediaplayer::kControlStyleFullscreen;
        options.showControls = true;
        break;
    case 1:
        options.controlStyle = mediaplayer::kControlStyleEmbedded;
        options.showControls = true;
        break;
    case 2:
        options.controlStyle = mediaplayer::kControlStyleNone;
        options.cancelOnTouch = true;
        break;
    // Other values, 3 among them, hide the controls and ignore touches, so the movie can't be
    // cancelled by tapping it.
    default:
        options.controlStyle = mediaplayer::kControlStyleNone;
        break;
    }
    switch (scalingMode)
    {
    case 0:
        options.scalingMode = mediaplayer::kScalingModeNone;
        // AVFoundation has no gravity for an unscaled picture, so AVKit gets aspect fit here.
        // OnPlayerReady may then raise it to fill, while MediaPlayer keeps mode none.
        options.videoGravity = avfoundation::kLayerVideoGravityResizeAspect;
        break;
    case 2:
        options.scalingMode = mediaplayer::kScalingModeAspectFill;
        options.videoGravity = avfoundation::kLayerVideoGravityResizeAspectFill;
        break;
    case 3:
        options.scalingMode = mediaplayer::kScalingModeFill;
        options.videoGravity = avfoundation::kLayerVideoGravityResize;
        break;
    // Mode 1 and unknown values mean aspect fit, which shows the whole picture.
    default:
        options.scalingMode = mediaplayer::kScalingModeAspectFit;
        options.videoGravity = avfoundation::kLayerVideoGravityResizeAspect;
        break;
    }
    return options;
}

std::string MovieAddressFromPath(const std::string& pathOrAddress)
{
    if (uikit::URL::FromString(pathOrAddress))
        return pathOrAddress;
    static const char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    // The unsigned type matters: a negative char would be invalid for isalnum and would index kHex
    // out of range. Bytes of a UTF-8 character are encoded one by one.
    for (unsigned char c : pathOrAddress)
    {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            address += static_cast<char>(c);
        else
        {
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 15];
        }
    }
    return address;
}

// True means that a playback was queued, not that the movie can be played; later failures end it
// without reaching the caller. Null, empty and non-file addresses return false and leave a running
// movie alone.
bool TalvoPlayFullScreenMovie(const char* address, uikit::Color bgColor, int32_t controlMode, int32_t scalingMode)
{
    if (address == nullptr || *address == '\0')
    {
        std::printf("TalvoPlayFullScreenMovie: no movie given\n");
        return false;
    }
    uikit::Ref<uikit::URL> url = uikit::URL::FromString(MovieAddressFromPath(address));
    if (!url || !url->IsFileURL())
    {
        std::printf("TalvoPlayFullScreenMovie: only local movie files play; '%s' is refused\n", address);
        return false;
    }
    // One full-screen movie at a time.
    FinishCurrentMoviePlayback();
    // Either kind may be running, so both are ended. This has to come before the new start: an old
    // playback finishing later would lift the pause that the new one has just set.
    FinishCurrentAVKitPlayback();
    const FullScreenMovieOptions options = MapFullScreenMovieOptions(controlMode, scalingMode);
    if (AVKitVideoPlayback::IsSupported())
        StartAVKitPlayback(url.Get(), bgColor, options.showControls, options.videoGravity, options.cancelOnTouch);
    else
        StartMoviePlayback(url.Get(), bgColor, options.controlStyle, options.scalingMode, options.cancelOnTouch);
    return true;
}

// Forgets the cached lookup, so the next InitClass searches again. It doesn't unload a bundle
// loaded earlier.
void ResetAVKitVideoPlaybackClassForTesting()
{
    gPlayerViewControllerLookedUp = false;
    gPlayerViewControllerClass = nullptr;
}

// Calling StaticClass is what defines a class. Doing it here makes the classes exist before their
// first instance is created.
void RegisterFullScreenVideoClasses()
{
    CancelOnTouchView::StaticClass();
    MPVideoPlayback::StaticClass();
    AVKitVideoPlayback::StaticClass();
    avkit::RegisterAVKitClasses();
}
