/*
 * Provides the Game Center screen as a view controller that closes once. Create makes it when the
 * kit is loaded, a touch that ends on it leads to Finish, and Finish tells the delegate.
 * PresentedGameCenterViewController finds the screen from the key window's root.
 */
#include "Platform/GameKit/GameCenterViewController.h"

#include "Platform/GameKit/GameKit.h"

namespace gamekit
{
uikit::Class& GameCenterViewController::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "GKGameCenterViewController", &uikit::ViewController::StaticClass(), uikit::FactoryFor<GameCenterViewController>(),
        [](uikit::Class::Definition& d)
        {
            d.Method("viewState", &GameCenterViewController::ViewState);
            d.Method("setViewState:", &GameCenterViewController::SetViewState);
        });
    return cls;
}

uikit::Ref<GameCenterViewController> GameCenterViewController::Create()
{
    if (!IsFrameworkLoaded())
        return uikit::Ref<GameCenterViewController>();
    return uikit::New<GameCenterViewController>();
}

void GameCenterViewController::Finish()
{
    if (m_Finished)
        return;
    // Set before the delegate is called, so a delegate that calls Finish again, or a second touch,
    // returns at the check above.
    m_Finished = true;
    // The delegate may let go of this screen: keep it for the call.
    uikit::Ref<GameCenterViewController> keep(this);
    if (m_Delegate != nullptr && m_Delegate->RespondsToSelector("gameCenterViewControllerDidFinish:"))
        uikit::Send<void(GameCenterViewController*)>(m_Delegate, "gameCenterViewControllerDidFinish:", this);
}

void GameCenterViewController::TouchesEnded(const uikit::TouchSet&, uikit::Event*)
{
    Finish();
}

GameCenterViewController* PresentedGameCenterViewController()
{
    uikit::Window* window = uikit::Application::Shared().KeyWindow();
    uikit::ViewController* controller = window != nullptr ? window->RootViewController() : nullptr;
    // Follows the chain of presented controllers, so the screen is found even when another
    // controller presented it.
    while (controller != nullptr)
    {
        // The class check is what makes the static_cast below valid.
        if (controller->GetClass().IsSubclassOfClass(GameCenterViewController::StaticClass()))
            return static_cast<GameCenterViewController*>(controller);
        controller = controller->PresentedViewController();
    }
    return nullptr;
}
} // namespace gamekit
