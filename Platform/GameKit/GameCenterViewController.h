#pragma once

// The Game Center screen ("GKGameCenterViewController"): leaderboards (view state 0) or
// achievements (1), presented by the Game Center bridge over the root view controller. Its
// look is the kit's and nothing is drawn here; the user closes it with a tap (a touch that
// ends on its view, or Finish), and its delegate hears "gameCenterViewControllerDidFinish:".

#include <cstdint>

#include "Platform/UIKit/ObjectRuntime.h"
#include "Platform/UIKit/UIKit.h"

namespace gamekit
{
constexpr int64_t kGameCenterViewStateLeaderboards = 0;
constexpr int64_t kGameCenterViewStateAchievements = 1;

class GameCenterViewController : public uikit::ViewController
{
    UIKIT_OBJECT_CLASS(GameCenterViewController)
public:
    // A new screen; null when the kit is not loaded (the class is missing).
    static uikit::Ref<GameCenterViewController> Create();

    // Not retained, as a delegate is not.
    uikit::Object* GameCenterDelegate() const { return m_Delegate; }
    void SetGameCenterDelegate(uikit::Object* delegate) { m_Delegate = delegate; }
    int64_t ViewState() const { return m_ViewState; }
    void SetViewState(int64_t state) { m_ViewState = state; }

    // The user closed the screen: the delegate hears it (once).
    void Finish();
    void TouchesEnded(const uikit::TouchSet& touches, uikit::Event* event) override;

private:
    uikit::Object* m_Delegate = nullptr;
    int64_t m_ViewState = kGameCenterViewStateLeaderboards;
    bool m_Finished = false;
};

// The screen shown now over the key window's root view controller, if any (tests, the host).
GameCenterViewController* PresentedGameCenterViewController();
} // namespace gamekit
