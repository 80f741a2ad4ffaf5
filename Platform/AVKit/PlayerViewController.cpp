/*
 * Shows a player's video in a view controller by setting decoded frames as the contents of its
 * view's layer. SetPlayer starts a callback on each display refresh, and the callback follows the
 * player's current item and clock. Frames come from one reader, reopened when the item changes and
 * closed when the player is replaced or the controller goes.
 */
#include "Platform/AVKit/PlayerViewController.h"

#include <string>

#include "Platform/CoreMedia/CoreMedia.h"

namespace avkit
{
uikit::Class& PlayerViewController::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "AVPlayerViewController", &uikit::ViewController::StaticClass(), uikit::FactoryFor<PlayerViewController>(),
        [](uikit::Class::Definition& d) { d.InFramework(uikit::kAVKitFrameworkPath); });
    return cls;
}

PlayerViewController::~PlayerViewController()
{
    // The refresh callback captures a bare this, so refreshing ends before the members it uses are
    // destroyed.
    StopFrames();
}

void PlayerViewController::SetPlayer(avfoundation::Player* player)
{
    m_Player = uikit::Ref<avfoundation::Player>(player);
    StopFrames();
    if (!m_Player)
        return;
    m_Frames.RefreshEachFrame([this] { ShowFrameAtClock(); });
    // Shows the first frame now and not only at the next refresh.
    ShowFrameAtClock();
}

void PlayerViewController::StopFrames()
{
    m_Frames.StopRefreshes();
    m_Frames.Close();
    // Forgetting the item makes the next ShowFrameAtClock open the file again, even if a new
    // player has the same item.
    m_FramesItem = nullptr;
}

void PlayerViewController::ShowFrameAtClock()
{
    if (!m_Player)
        return;
    avfoundation::PlayerItem* item = m_Player ? m_Player->CurrentItem() : nullptr;
    if (item != m_FramesItem)
    {
        m_Frames.Close();
        m_FramesItem = item;
        uikit::URL* url = item != nullptr && item->Asset() != nullptr ? item->Asset()->GetURL() : nullptr;
        std::string reason;
        // Only local files are read; an item the reader cannot open shows nothing.
        if (url != nullptr && url->IsFileURL())
            m_Frames.Open(url->DecodedPath(), reason);
    }
    // A display usually refreshes more often than the video changes. At 60 refreshes a second, a
    // 30 fps file needs about 30 new images; the other calls end here.
    if (!m_Frames.AdvanceTo(coremedia::Seconds(m_Player->CurrentTime())) || m_Frames.Time() == m_ShownTime)
        return;
    uikit::View* view = GetView();
    view->GetLayer()->SetContents(coremedia::ViewImageOfFrame(m_Frames, view->Bounds().GetSize(),
                                                              PlacementOfVideoGravity(m_Gravity),
                                                              view->BackgroundColor()));
    m_ShownTime = m_Frames.Time();
    ++m_ShownCount;
}

coremedia::VideoPlacement PlacementOfVideoGravity(const std::string& gravity)
{
    if (gravity == avfoundation::kLayerVideoGravityResizeAspectFill)
        return coremedia::VideoPlacement::AspectFill;
    if (gravity == avfoundation::kLayerVideoGravityResize)
        return coremedia::VideoPlacement::Fill;
    return coremedia::VideoPlacement::AspectFit;
}

void PlayerViewController::Done()
{
    // The delegate or the dismissal may drop the last other reference, so this one keeps the
    // controller alive until Done returns.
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
