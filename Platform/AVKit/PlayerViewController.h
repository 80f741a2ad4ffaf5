#pragma once

#include <string>

#include "Platform/AVFoundation/MediaAssets.h"
#include "Platform/CoreMedia/VideoFramesAtClock.h"
#include "Platform/UIKit/UIKit.h"

// The player view controller ("AVPlayerViewController") of the AVKit framework: a view
// controller showing a player, with or without playback controls, at a video gravity. Its
// class exists only while the framework is switched on (uikit::SetFrameworkAvailable), as
// on devices without it; the shell looks it up by name. While it has a player, its view
// shows the decoded frame of the player's item at the player's time, once per display
// refresh, placed by the video gravity over the view's background colour.
namespace avkit
{
class PlayerViewController : public uikit::ViewController
{
    UIKIT_OBJECT_CLASS(PlayerViewController)
public:
    PlayerViewController() = default;
    ~PlayerViewController() override;
    avfoundation::Player* GetPlayer() const { return m_Player.Get(); }
    void SetPlayer(avfoundation::Player* player);
    bool ShowsPlaybackControls() const { return m_ShowsControls; }
    void SetShowsPlaybackControls(bool shows) { m_ShowsControls = shows; }
    const std::string& VideoGravity() const { return m_Gravity; }
    void SetVideoGravity(std::string gravity) { m_Gravity = std::move(gravity); }
    // Asked for the animation of the controller's dismissal (not retained).
    uikit::Object* TransitioningDelegate() const { return m_TransitioningDelegate; }
    void SetTransitioningDelegate(uikit::Object* delegate) { m_TransitioningDelegate = delegate; }

    // The user taps Done (tests): the controller is dismissed, its transitioning delegate
    // asked for the dismissal's animation.
    void Done();

    // Shows the frame at the player's time (each refresh calls it); the presentation time
    // of the frame shown last (-1: none) and the frames shown so far.
    void ShowFrameAtClock();
    double ShownFrameTime() const { return m_ShownTime; }
    uint64_t ShownFrameCount() const { return m_ShownCount; }

private:
    void StopFrames();

    uikit::Ref<avfoundation::Player> m_Player;
    bool m_ShowsControls = true;
    std::string m_Gravity = avfoundation::kLayerVideoGravityResizeAspect;
    uikit::Object* m_TransitioningDelegate = nullptr;
    // The item whose file the frames come from (not retained: compared only).
    const avfoundation::PlayerItem* m_FramesItem = nullptr;
    coremedia::VideoFramesAtClock m_Frames;
    double m_ShownTime = -1;
    uint64_t m_ShownCount = 0;
};

// The placement of a video gravity (aspect fit for an unknown one).
coremedia::VideoPlacement PlacementOfVideoGravity(const std::string& gravity);

// Defines the framework's classes (found by name only while the framework is on).
void RegisterAVKitClasses();
} // namespace avkit
