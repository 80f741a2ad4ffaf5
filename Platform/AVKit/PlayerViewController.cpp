#include "Platform/AVKit/PlayerViewController.h"

namespace avkit
{
uikit::Class& PlayerViewController::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "AVPlayerViewController", &uikit::ViewController::StaticClass(), uikit::FactoryFor<PlayerViewController>(),
        [](uikit::Class::Definition& d) { d.InFramework(uikit::kAVKitFrameworkPath); });
    return cls;
}

void PlayerViewController::Done()
{
    uikit::Ref<PlayerViewController> keep(this);
    uikit::Object* delegate = m_TransitioningDelegate;
    if (delegate != nullptr && delegate->RespondsToSelector("animationControllerForDismissedController:"))
        uikit::Send<uikit::Object*(uikit::ViewController*)>(delegate, "animationControllerForDismissedController:",
                                                            this);
    if (PresentingViewController() != nullptr)
        DismissViewController(true, nullptr);
}

void RegisterAVKitClasses()
{
    PlayerViewController::StaticClass();
}
} // namespace avkit
