#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/MediaPlayer/MoviePlayerController.h"
#include "Platform/UIKit/UIKit.h"

// Full-screen movies over the engine's view. The player is paused while a movie plays and
// resumed when it ends, fails or is cancelled. Two interchangeable kinds: MPVideoPlayback
// on the movie player controller, AVKitVideoPlayback on the player view controller (when
// that framework exists) driving a VideoPlayer. Either can lay a CancelOnTouchView over
// the movie so that a tap ends it. Main thread only.

// Whether a movie of that size should fill a screen of that size rather than fit in it:
// the aspect ratios are equal, or the movie is very slightly narrower than the screen.
bool CheckScalingModeAspectFill(uikit::Size videoSize, uikit::Size screenSize);

// A clear view over the movie: a touch that ends on it runs the block; no touch reaches the
// views below.
class CancelOnTouchView : public uikit::View
{
    UIKIT_OBJECT_CLASS(CancelOnTouchView)
public:
    CancelOnTouchView() = default;
    CancelOnTouchView* InitWithOnTouchBlock(std::function<void()> onTouch);
    // The view and each subview take the root view's bounds.
    void OnTalvoUpdateViewLayout();

    void TouchesBegan(const uikit::TouchSet& touches, uikit::Event* event) override {}
    void TouchesMoved(const uikit::TouchSet& touches, uikit::Event* event) override {}
    void TouchesEnded(const uikit::TouchSet& touches, uikit::Event* event) override;
    void TouchesCancelled(const uikit::TouchSet& touches, uikit::Event* event) override {}

private:
    std::function<void()> m_OnTouch;
};

class MPVideoPlayback : public uikit::Object
{
    UIKIT_OBJECT_CLASS(MPVideoPlayback)
public:
    MPVideoPlayback() = default;
    ~MPVideoPlayback() override;

    // Pauses the player and starts the movie on the next turn of the main run loop.
    MPVideoPlayback* InitAndPlay(uikit::URL* url, uikit::Color bgColor, int64_t controls, int64_t scaling,
                                 bool cancelOnTouch);
    // Ends the movie, removes its views and resumes the player; later calls find nothing.
    void Finish();

    void ActuallyStartTheMovie(uikit::Object* url);
    void MoviePlayBackDidFinish(uikit::Notification* notification);
    void MoviePlayBackSourceTypeAvailable(uikit::Notification* notification);
    void MoviePlayBackMediaTypesAvailable(uikit::Notification* notification);
    void MoviePlayBackNaturalSizeAvailable(uikit::Notification* notification);
    void AudioRouteChanged(uikit::Notification* notification);
    // Listener callback: the movie keeps the root view's bounds.
    void ViewDidLayoutSubviews(uikit::Notification* notification);

    mediaplayer::MoviePlayerController* MoviePlayer() const { return m_MoviePlayer.Get(); }
    CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.Get(); }
    int64_t ScalingMode() const { return m_ScalingMode; }

private:
    // Logs why the movie cannot be played, then finishes.
    void Refuse();

    uikit::Ref<mediaplayer::MoviePlayerController> m_MoviePlayer;
    uikit::Ref<CancelOnTouchView> m_CancelOnTouchView;
    uikit::Color m_BgColor;
    int64_t m_ControlMode = 0;
    int64_t m_ScalingMode = 0;
    bool m_CancelOnTouch = false;
    bool m_Finishing = false;
    bool m_Listening = false;
};

class VideoPlayer;

class AVKitVideoPlayback : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AVKitVideoPlayback)
public:
    AVKitVideoPlayback() = default;
    ~AVKitVideoPlayback() override;

    // Looks the player view controller class up once (its framework loaded, or unloaded
    // again when the class is missing) and makes it follow the root view controller's
    // orientations.
    static void InitClass();
    static bool IsSupported();

    AVKitVideoPlayback* InitAndPlay(uikit::URL* url, uikit::Color bgColor, bool showControls,
                                    const std::string& videoGravity, bool cancelOnTouch);
    void Finish();
    // A tap recogniser's state (3: ended).
    void HandleTap(int64_t recognizerState);

    void ActuallyStartTheMovie(uikit::Object* url);
    void OnPlayerReady();
    void OnPlayerDidFinishPlayingVideo();
    void OnPlayerError(uikit::Error* error);
    uikit::Object* AnimationControllerForDismissedController(uikit::ViewController* dismissed);

    uikit::ViewController* VideoViewController() const { return m_VideoViewController.Get(); }
    VideoPlayer* GetVideoPlayer() const;
    CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.Get(); }

private:
    uikit::Ref<uikit::ViewController> m_VideoViewController;
    uikit::Ref<uikit::Object> m_VideoPlayer;
    uikit::Ref<CancelOnTouchView> m_CancelOnTouchView;
    uikit::Color m_BgColor;
    std::string m_VideoGravity;
    bool m_ShowControls = false;
    bool m_CancelOnTouch = false;
    bool m_Finishing = false;
    bool m_Started = false;
};

// Starting a full-screen movie registers it as the current playback of its kind, so that
// FinishCurrent* reaches it; finish clears the registration.
uikit::Ref<MPVideoPlayback> StartMoviePlayback(uikit::URL* url, uikit::Color bgColor, int64_t controls,
                                               int64_t scaling, bool cancelOnTouch);
MPVideoPlayback* CurrentMoviePlayback();
void FinishCurrentMoviePlayback();
uikit::Ref<AVKitVideoPlayback> StartAVKitPlayback(uikit::URL* url, uikit::Color bgColor, bool showControls,
                                                  const std::string& videoGravity, bool cancelOnTouch);
AVKitVideoPlayback* CurrentAVKitPlayback();
void FinishCurrentAVKitPlayback();
// The player view controller class is looked up again (tests switch the framework).
void ResetAVKitVideoPlaybackClassForTesting();

// The engine's entry for a full-screen movie. The address is a file address or the path of
// a local file; any other address is refused with a warning (movies are local files only),
// and so is none at all. Control modes: 0 full controls, 1 minimal, 2 ends on a touch, 3
// hidden; scaling modes: 0 none, 1 aspect fit, 2 aspect fill, 3 fill (others count as
// aspect fit). The player view controller plays it when that framework exists, else the
// movie player controller; either way it becomes the current playback of its kind. A movie
// that is still playing is finished first. Returns at once (the player is paused until the
// movie ends); false when nothing was started.
bool TalvoPlayFullScreenMovie(const char* address, uikit::Color bgColor, int32_t controlMode, int32_t scalingMode);

// How the entry's modes map onto the two players' options.
struct FullScreenMovieOptions
{
    int64_t controlStyle = 0;   // the movie player controller's
    bool showControls = false;  // the player view controller's
    bool cancelOnTouch = false;
    int64_t scalingMode = 1;    // the movie player controller's
    std::string videoGravity;   // the player view controller's
};
FullScreenMovieOptions MapFullScreenMovieOptions(int32_t controlMode, int32_t scalingMode);
// A path made a file address ("file://" and the path, percent-encoded); an address with a
// scheme is kept as it is.
std::string MovieAddressFromPath(const std::string& pathOrAddress);

// The full-screen playback classes registered by name.
void RegisterFullScreenVideoClasses();
