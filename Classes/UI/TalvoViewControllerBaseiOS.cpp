/*
 * Turns view controller events into named notifications for listeners and steers a rotation
 * through the application controller and the keyboard. Appearance and layout overrides post
 * through one helper, which uses the application controller's root view controller as sender. A
 * rotation is a bracket: the opening half sets the animation switch, tells the controller and
 * starts the keyboard's reorientation, and the closing half lays out the view and undoes this. The
 * subclasses differ in the orientations they support, and that mask also decides which size
 * transitions are handled. Status bar answers come from one cached reading of the bundle's
 * dictionary.
 */
#include "Classes/UI/TalvoViewControllerBaseiOS.h"

#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/UIKit/Bundle.h"

namespace
{
// The member defaults are the answers for a bundle that has neither key, so assigning a fresh
// value also restores them.
struct StatusBarSettings
{
    bool read = false;
    bool hidden = true;
    int64_t style = 0;
};
StatusBarSettings gStatusBar;

const StatusBarSettings& ReadStatusBarSettings()
{
    if (gStatusBar.read)
        return gStatusBar;
    // Set before the lookups, so a bundle without the keys is not searched again on each query.
    gStatusBar.read = true;
    // A value of another kind counts as hidden: the string "NO" gives true, the number 0 gives
    // false.
    if (uikit::PropertyListRef hidden = uikit::Bundle::Main().ObjectForInfoDictionaryKey("UIStatusBarHidden"))
        gStatusBar.hidden = hidden->IsKind(uikit::PropertyList::kNumber) ? hidden->BoolValue() : true;
    // "UIStatusBarStyleBlackOpaque" gives 1; any other string, or a value that is no string,
    // leaves the 0.
    if (uikit::PropertyListRef style = uikit::Bundle::Main().ObjectForInfoDictionaryKey("UIStatusBarStyle"))
        if (style->IsKind(uikit::PropertyList::kString) &&
            (style->Text() == "UIStatusBarStyleBlackOpaque" || style->Text() == "UIStatusBarStyleBlackTranslucent"))
            gStatusBar.style = 1;
    return gStatusBar;
}

// An engine that has not filled in this entry counts as answering no, which turns view animations
// off for the length of a rotation.
bool OSAutorotation()
{
    const TalvoEngineEntries& engine = GetTalvoEngineEntries();
    return engine.useOSAutorotation != nullptr && engine.useOSAutorotation();
}

// The seven notifications and the listener method of each, in the protocol's order.
const char* const kListenerNotifications[7][2] = {
    {"kTalvoViewDidLayoutSubviews", "viewDidLayoutSubviews:"},
    {"kTalvoViewDidDisappear", "viewDidDisappear:"},
    {"kTalvoViewWillDisappear", "viewWillDisappear:"},
    {"kTalvoViewDidAppear", "viewDidAppear:"},
    {"kTalvoViewWillAppear", "viewWillAppear:"},
    {"kTalvoInterfaceWillChangeOrientation", "interfaceWillChangeOrientation:"},
    {"kTalvoInterfaceDidChangeOrientation", "interfaceDidChangeOrientation:"},
};

// The parent is the base's run-time class, not the locked template, which has no run-time class of
// its own. Asking for it here also makes sure the base is defined before its subclass.
uikit::Class& DefineLockedClass(const char* name, uikit::Class::Factory factory)
{
    return uikit::Class::Define(name, &TalvoViewControllerBase::StaticClass(), factory,
                                [](uikit::Class::Definition&) {});
}
} // namespace

bool StatusBarHiddenSetting()
{
    return ReadStatusBarSettings().hidden;
}

int64_t StatusBarStyleSetting()
{
    return ReadStatusBarSettings().style;
}

// Clears the read flag with the values, so the next query goes to the bundle again.
void ResetStatusBarSettingsForTesting()
{
    gStatusBar = StatusBarSettings();
}

// Before there is an application controller the notification still goes out, with a null sender.
void PostViewControllerNotification(const char* name)
{
    TalvoAppController* controller = TalvoAppController::Current();
    uikit::NotificationCenter::Default().Post(name, controller != nullptr ? controller->RootViewController() : nullptr);
}

void TalvoRegisterViewControllerListener(uikit::Object* listener)
{
    if (listener == nullptr)
        return;
    // Methods are looked up once, at registration. The null sender means no filtering by sender,
    // so a listener is reached whichever root controller is current.
    for (const auto& entry : kListenerNotifications)
        if (listener->RespondsToSelector(entry[1]))
            uikit::NotificationCenter::Default().AddObserver(listener, entry[1], entry[0], nullptr);
}

void TalvoUnregisterViewControllerListener(uikit::Object* listener)
{
    // Goes through all seven names without asking which methods the listener has, so it covers
    // whatever registration added.
    for (const auto& entry : kListenerNotifications)
        uikit::NotificationCenter::Default().RemoveObserver(listener, entry[0], nullptr);
}

// ---- TalvoViewControllerBase -------------------------------------------------------------

uikit::Class& TalvoViewControllerBase::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("TalvoViewControllerBase", &uikit::ViewController::StaticClass(),
                             uikit::FactoryFor<TalvoViewControllerBase>(), [](uikit::Class::Definition&) {});
    return cls;
}

TalvoViewControllerBase::TalvoViewControllerBase() = default;

bool TalvoViewControllerBase::PrefersStatusBarHidden() const
{
    return StatusBarHiddenSetting();
}

int64_t TalvoViewControllerBase::PreferredStatusBarStyle() const
{
    return StatusBarStyleSetting();
}

void TalvoViewControllerBase::ViewWillAppear(bool animated)
{
    uikit::ViewController::ViewWillAppear(animated);
    PostViewControllerNotification("kTalvoViewWillAppear");
}

void TalvoViewControllerBase::ViewDidAppear(bool animated)
{
    uikit::ViewController::ViewDidAppear(animated);
    PostViewControllerNotification("kTalvoViewDidAppear");
}

void TalvoViewControllerBase::ViewWillDisappear(bool animated)
{
    uikit::ViewController::ViewWillDisappear(animated);
    PostViewControllerNotification("kTalvoViewWillDisappear");
}

void TalvoViewControllerBase::ViewDidDisappear(bool animated)
{
    uikit::ViewController::ViewDidDisappear(animated);
    PostViewControllerNotification("kTalvoViewDidDisappear");
}

void TalvoViewControllerBase::ViewDidLayoutSubviews()
{
    PostViewControllerNotification("kTalvoViewDidLayoutSubviews");
}

void TalvoViewControllerBase::WillRotateToInterfaceOrientation(int64_t orientation, double duration)
{
    // This switch is global to all views, so each path that sets it here must reach the closing
    // half that turns it back on.
    uikit::View::SetAnimationsEnabled(OSAutorotation());
    if (TalvoAppController* controller = TalvoAppController::Current())
        controller->InterfaceWillChangeOrientationTo(orientation);
    KeyboardDelegate::StartReorientation();
    PostViewControllerNotification("kTalvoInterfaceWillChangeOrientation");
    uikit::ViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

// The argument is the orientation being left, not the new one.
void TalvoViewControllerBase::DidRotateFromInterfaceOrientation(int64_t orientation)
{
    // Pending layout is done first, so the controller hears of the change with the view already
    // laid out.
    if (uikit::View* view = GetView())
        view->LayoutIfNeeded();
    if (TalvoAppController* controller = TalvoAppController::Current())
        controller->InterfaceDidChangeOrientationFrom(orientation);
    KeyboardDelegate::FinishReorientation();
    uikit::View::SetAnimationsEnabled(true);
    PostViewControllerNotification("kTalvoInterfaceDidChangeOrientation");
    uikit::ViewController::DidRotateFromInterfaceOrientation(orientation);
}

void TalvoViewControllerBase::ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator* coordinator)
{
    const int64_t current = ClampOrientation(InterfaceOrientation());
    // Without a coordinator the transform is all zeros, which counts as no turn.
    const uikit::AffineTransform turn =
        coordinator != nullptr ? coordinator->TargetTransform() : uikit::AffineTransform{0, 0, 0, 0, 0, 0};
    const int64_t target = ClampOrientation(OrientationAfterTransform(current, turn));
    // Leaving here, before anything is opened, means no keyboard reorientation or animation switch
    // is left without its closing half.
    if ((SupportedInterfaceOrientations() & uikit::OrientationMask(target)) == 0)
        return;
    uikit::View::SetAnimationsEnabled(OSAutorotation());
    KeyboardDelegate::StartReorientation();
    if (TalvoAppController* controller = TalvoAppController::Current())
        controller->InterfaceWillChangeOrientationTo(target);
    // The completion may run after this method has returned; the captured reference keeps the
    // controller alive until then. The old orientation is captured by value because the
    // controller's own may have changed by that time.
    uikit::Ref<TalvoViewControllerBase> self(this);
    auto completion = [self, current]
    {
        if (uikit::View* view = self->GetView())
            view->LayoutIfNeeded();
        if (TalvoAppController* controller = TalvoAppController::Current())
            controller->InterfaceDidChangeOrientationFrom(current);
        KeyboardDelegate::FinishReorientation();
        uikit::View::SetAnimationsEnabled(true);
    };
    // Without a coordinator nothing would call back later, so the closing half runs at once.
    if (coordinator != nullptr)
        coordinator->AnimateAlongsideTransition(nullptr, completion);
    else
        completion();
    uikit::ViewController::ViewWillTransitionToSize(size, coordinator);
}

// ---- The default and the locked controllers ------------------------------------------------

uikit::Class& TalvoDefaultViewController::StaticClass()
{
    static uikit::Class& cls =
        DefineLockedClass("TalvoDefaultViewController", uikit::FactoryFor<TalvoDefaultViewController>());
    return cls;
}

uint64_t TalvoDefaultViewController::SupportedInterfaceOrientations() const
{
    const TalvoEngineEntries& engine = GetTalvoEngineEntries();
    TALVO_SHELL_ASSERT(engine.isAutorotating != nullptr && engine.isAutorotating(),
                       "TalvoDefaultViewController should be used only if talvo is set to autorotate");
    // With 1 and 3 enabled the result is OrientationMask(1) | OrientationMask(3). With none
    // enabled it is 0, and ViewWillTransitionToSize then ignores every target.
    uint64_t mask = 0;
    for (int32_t orientation = 1; orientation <= 4; ++orientation)
        if (engine.isOrientationEnabled != nullptr && engine.isOrientationEnabled(orientation))
            mask |= uikit::OrientationMask(orientation);
    return mask;
}

template <int64_t Orientation>
void TalvoLockedViewController<Orientation>::ViewWillAppear(bool animated)
{
    // Recorded before the base posts kTalvoViewWillAppear, so its listeners run with the
    // orientation already passed on.
    if (TalvoAppController* controller = TalvoAppController::Current())
        controller->UpdateAppOrientation(Orientation);
    TalvoViewControllerBase::ViewWillAppear(animated);
}

// ViewWillAppear of the template is defined only in this source, so these instantiations provide
// it to other sources. A lock to a further orientation needs its own line here.
template class TalvoLockedViewController<1>;
template class TalvoLockedViewController<2>;
template class TalvoLockedViewController<3>;
template class TalvoLockedViewController<4>;

// The factory creates this concrete type, so an object made through the run-time class carries the
// lock to 1.
uikit::Class& TalvoPortraitOnlyViewController::StaticClass()
{
    static uikit::Class& cls =
        DefineLockedClass("TalvoPortraitOnlyViewController", uikit::FactoryFor<TalvoPortraitOnlyViewController>());
    return cls;
}

uikit::Class& TalvoPortraitUpsideDownOnlyViewController::StaticClass()
{
    static uikit::Class& cls = DefineLockedClass("TalvoPortraitUpsideDownOnlyViewController",
                                                 uikit::FactoryFor<TalvoPortraitUpsideDownOnlyViewController>());
    return cls;
}

// Locked to 3: a transition whose target is 4 fails the mask test in ViewWillTransitionToSize and
// is dropped.
uikit::Class& TalvoLandscapeRightOnlyViewController::StaticClass()
{
    static uikit::Class& cls = DefineLockedClass("TalvoLandscapeRightOnlyViewController",
                                                 uikit::FactoryFor<TalvoLandscapeRightOnlyViewController>());
    return cls;
}

uikit::Class& TalvoLandscapeLeftOnlyViewController::StaticClass()
{
    static uikit::Class& cls = DefineLockedClass("TalvoLandscapeLeftOnlyViewController",
                                                 uikit::FactoryFor<TalvoLandscapeLeftOnlyViewController>());
    return cls;
}
