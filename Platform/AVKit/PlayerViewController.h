#pragma once

#include <string>

#include "Platform/AVFoundation/MediaAssets.h"
#include "Platform/UIKit/UIKit.h"

// The player view controller ("AVPlayerViewController") of the AVKit framework: a view
// controller showing a player, with or without playback controls, at a video gravity. Its
// class exists only while the framework is switched on (uikit::SetFrameworkAvailable), as
// on devices without it; the shell looks it up by name.
namespace avkit
{
class PlayerViewController : public uikit::ViewController
{
    UIKIT_OBJECT_CLASS(PlayerViewController)
public:
    avfoundation::Player* GetPlayer() const { return m_Player.Get(); }
    void SetPlayer(avfoundation::Player* player) { m_Player = uikit::Ref<avfoundation::Player>(player); }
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

private:
    uikit::Ref<avfoundation::Player> m_Player;
    bool m_ShowsControls = true;
    std::string m_Gravity = avfoundation::kLayerVideoGravityResizeAspect;
    uikit::Object* m_TransitioningDelegate = nullptr;
};

// Defines the framework's classes (found by name only while the framework is on).
void RegisterAVKitClasses();
} // namespace avkit
