// The application controller's interface: the launch interface, the root view
// controllers and the orientation the scripts ask for.
#include "Classes/IOSVersionFlags.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/TalvoView.h"
#include "Classes/UI/TalvoViewControllerBaseiOS.h"
#include "Platform/UIKit/Bundle.h"

namespace
{
const TalvoEngineEntries& InterfaceEngine()
{
    return GetTalvoEngineEntries();
}

// An engine that doesn't supply isAutorotating counts as not wanting autorotation, so callers take
// the fixed-orientation path.
bool EngineWantsAutorotation()
{
    return InterfaceEngine().isAutorotating != nullptr && InterfaceEngine().isAutorotating();
}

// Without the engine's entry the request is 1, portrait. The value passes through ClampOrientation
// because callers use it as a slot index.
int64_t EngineRequestedOrientation()
{
    return ClampOrientation(InterfaceEngine().requestedOrientation != nullptr ? InterfaceEngine().requestedOrientation()
                                                                              : 1);
}
} // namespace

uikit::Ref<TalvoView> TalvoAppController::CreateTalvoView()
{
    return TalvoView::InitFromMainScreen();
}

uikit::Ref<uikit::ViewController> TalvoAppController::CreateAutorotatingTalvoViewController()
{
    return uikit::New<TalvoDefaultViewController>();
}

uikit::Ref<uikit::ViewController> TalvoAppController::CreateTalvoViewControllerForOrientation(int64_t orientation)
{
    switch (orientation)
    {
    case uikit::kOrientationPortrait:
        return uikit::New<TalvoPortraitOnlyViewController>();
    case uikit::kOrientationPortraitUpsideDown:
        return uikit::New<TalvoPortraitUpsideDownOnlyViewController>();
    case uikit::kOrientationLandscapeRight:
        return uikit::New<TalvoLandscapeRightOnlyViewController>();
    case uikit::kOrientationLandscapeLeft:
        return uikit::New<TalvoLandscapeLeftOnlyViewController>();
    default:
        uikit::ReportAssertionFailure("bad UIInterfaceOrientation provided", __FILE__, __LINE__);
        return nullptr;
    }
}

// Keeps one controller per fixed orientation in slots 1 to 4, made on first request and reused
// after that. The range test comes before the array is indexed, so 0 or 5 gives null and never
// touches slot 0, which belongs to the autorotating controller. The slot keeps its reference; the
// caller gets a plain pointer.
uikit::ViewController* TalvoAppController::CreateRootViewControllerForOrientation(int64_t orientation)
{
    TALVO_SHELL_ASSERT(orientation != 0, "Bad UIInterfaceOrientation provided");
    if (orientation < 1 || orientation > 4)
        return nullptr;
    if (!m_ViewControllerForOrientation[orientation])
        m_ViewControllerForOrientation[orientation] = CreateTalvoViewControllerForOrientation(orientation);
    return m_ViewControllerForOrientation[orientation].Get();
}

uikit::ViewController* TalvoAppController::CreateRootViewController()
{
    uikit::ViewController* chosen = nullptr;
    if (EngineWantsAutorotation())
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0] = CreateAutorotatingTalvoViewController();
        chosen = m_ViewControllerForOrientation[0].Get();
    }
    else
        chosen = CreateRootViewControllerForOrientation(EngineRequestedOrientation());
    // While no orientation is recorded (0), the chosen controller supplies the first one. Later
    // calls leave the recorded value alone.
    if (m_CurOrientation == 0)
        UpdateAppOrientation(ClampOrientation(ViewControllerOrientation(chosen)));
    return chosen;
}

uikit::ViewController* TalvoAppController::ViewControllerForOrientationSlot(size_t slot) const
{
    return slot < 5 ? m_ViewControllerForOrientation[slot].Get() : nullptr;
}

// Follows the chain of presented controllers from the window's root to its end. Null when there is
// no window or it has no root controller.
uikit::ViewController* TalvoAppController::TopMostController() const
{
    uikit::ViewController* top = m_Window ? m_Window->RootViewController() : nullptr;
    while (top != nullptr && top->PresentedViewController() != nullptr)
        top = top->PresentedViewController();
    return top;
}

// The argument is ignored: the work is done on m_RootController, which must be set before the
// call, as CreateUI does.
void TalvoAppController::WillStartWithViewController(uikit::ViewController*)
{
    m_TalvoView->SetContentScaleFactor(ScreenScale(uikit::Screen::Main()));
    m_TalvoView->SetAutoresizingMask(uikit::kAutoresizingFlexibleWidth | uikit::kAutoresizingFlexibleHeight);
    // A second reference to the same view, so whatever moves or lays out m_RootView does it to the
    // game's view.
    m_RootView = uikit::Ref<uikit::View>(m_TalvoView.Get());
    m_RootController->SetView(m_RootView.Get());
    m_RootController->SetWantsFullScreenLayout(true);
}

// The old controller lets go of the view before the new one takes it. When both are the same
// controller this order still leaves it holding the view; the reverse would leave it with none.
void TalvoAppController::WillTransitionToViewController(uikit::ViewController* to, uikit::ViewController* from)
{
    if (from != nullptr)
        from->SetView(nullptr);
    if (to != nullptr)
        to->SetView(m_RootView.Get());
}

// m_RootController must still hold the outgoing controller when WillTransitionToViewController
// runs, so it is replaced only afterwards.
void TalvoAppController::TransitionToViewController(uikit::ViewController* controller)
{
    WillTransitionToViewController(controller, m_RootController.Get());
    m_RootController = uikit::Ref<uikit::ViewController>(controller);
    if (m_Window)
        m_Window->SetRootViewController(controller);
    // Laying out now lets TalvoView::LayoutSubviews notice a changed size and mark the surface for
    // rebuilding before OrientInterface reaches DidRotate, which tests that mark.
    if (m_RootView)
        m_RootView->LayoutIfNeeded();
}

// Passes 0 as the previous orientation, so the view adopts the new one outright instead of
// applying a turn to its old one.
void TalvoAppController::UpdateAppOrientation(int64_t orientation)
{
    m_CurOrientation = orientation;
    if (m_TalvoView)
    {
        m_TalvoView->WillRotateToOrientation(orientation, 0);
        m_TalvoView->DidRotate();
    }
}

void TalvoAppController::InterfaceWillChangeOrientationTo(int64_t orientation)
{
    const int64_t old = m_CurOrientation;
    m_CurOrientation = orientation;
    if (m_TalvoView)
        m_TalvoView->WillRotateToOrientation(orientation, old);
}

void TalvoAppController::InterfaceDidChangeOrientationFrom(int64_t)
{
    if (m_TalvoView)
        m_TalvoView->DidRotate();
}

void TalvoAppController::OrientInterface(int64_t orientation)
{
    // The same orientation is not enough to stop. If the scripts switch autorotation off while the
    // interface already stands at 3, the root is still the autorotating controller and has to be
    // exchanged for the one fixed at 3.
    if (orientation == m_CurOrientation && m_RootController.Get() != m_ViewControllerForOrientation[0].Get())
        return;
    // Runs before the view changes hands, because the DidRotate step further down may rebuild the
    // surface being rendered to.
    if (GetTalvoShellState().engineStarted && InterfaceEngine().finishRendering != nullptr)
        InterfaceEngine().finishRendering();
    KeyboardDelegate::StartReorientation();
    // Layer changes made up to Commit are applied together, so the controller exchange and the
    // rotation don't appear as separate steps.
    uikit::Transaction::Begin();
    const int64_t old = m_CurOrientation;
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
    uikit::Application::Shared().SetStatusBarOrientation(orientation);
    uikit::Transaction::Commit();
    KeyboardDelegate::FinishReorientation();
}

void TalvoAppController::CheckOrientationRequest()
{
    if (EngineWantsAutorotation())
    {
        // The second test covers the case where neither exists yet: two null pointers compare
        // equal, and the controller would never be made.
        if (m_RootController.Get() != m_ViewControllerForOrientation[0].Get() || !m_ViewControllerForOrientation[0])
        {
            TransitionToViewController(CreateRootViewController());
            // The new controller may allow the way the device is already held, so UIKit is asked
            // to rotate now instead of at the next turn of the device.
            uikit::ViewController::AttemptRotationToDeviceOrientation();
        }
        return;
    }
    OrientInterface(EngineRequestedOrientation());
}

void TalvoAppController::CreateUI()
{
    TALVO_SHELL_ASSERT(m_TalvoView, "_talvoView should be inited at this point");
    TALVO_SHELL_ASSERT(m_Window, "_window should be inited at this point");
    if (!m_TalvoView || !m_Window)
        return;
    // Has to come before WillStartWithViewController, which gives the view to m_RootController.
    m_RootController = uikit::Ref<uikit::ViewController>(CreateRootViewController());
    TALVO_SHELL_ASSERT(m_RootController, "_rootController should be inited at this point");
    if (!m_RootController)
        return;
    WillStartWithViewController(m_RootController.Get());
    TALVO_SHELL_ASSERT(m_RootView, "_rootView  should be inited at this point");
    m_Window->MakeKeyAndVisible();
    // Animations stay off until the end of ShowGameUI, which covers the change from the artwork to
    // the game's view.
    uikit::View::SetAnimationsEnabled(false);
    // The launch artwork holds the window until the game's view comes.
    ShowSplashScreen(m_Window.Get());
    // Stays -1 when the Info.plist key is absent or holds something other than a number, and then
    // no indicator appears.
    int64_t style = -1;
    if (uikit::PropertyListRef value =
            uikit::Bundle::Main().ObjectForInfoDictionaryKey("Talvo_LoadingActivityIndicatorStyle"))
        if (value->IsKind(uikit::PropertyList::kNumber))
            style = value->IntegerValue();
    // Comes after ShowSplashScreen because the indicator is placed on the splash view, which
    // Instance gives only while the splash shows.
    ShowActivityIndicator(SplashScreen::Instance(), style);
}

void TalvoAppController::ShowGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    // On a first show engineStarted is still false here, so the rebuild ends without running a
    // frame; the first frame is run below, once the view is in the window and laid out.
    if (m_TalvoView)
        m_TalvoView->RecreateGLESSurface();
    if (m_Window && m_RootView)
    {
        m_Window->AddSubview(m_RootView.Get());
        m_Window->SetRootViewController(m_RootController.Get());
        m_Window->BringSubviewToFront(m_RootView.Get());
        // Laid out now, so that the screen has its size before the first frame starts the
        // first scene's scripts (a camera's pixel size is the screen's).
        m_RootView->LayoutIfNeeded();
    }
    TalvoShellState& state = GetTalvoShellState();
    // Set before the frame because rotation and surface rebuilds test it to decide whether they
    // may call into a running engine.
    state.engineStarted = true;
    state.presentSuppressed = true;
    if (!Paused())
        RunEngineFrame();
    // Suppression covers only that first frame and is lifted before Repaint.
    state.presentSuppressed = false;
    Repaint();
    uikit::View::SetAnimationsEnabled(true);
}

// Gives null below iOS 8 or before the root view exists, so callers must handle null. Passing true
// includes view changes that are still pending.
uikit::Ref<uikit::View> TalvoAppController::CreateSnapshotView()
{
    if (!GetIOSVersionFlags().isAtLeast80 || !m_RootView)
        return nullptr;
    return m_RootView->SnapshotViewAfterScreenUpdates(true);
}
