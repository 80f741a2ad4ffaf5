/*
 * Models an iOS application's life in one process: screens, windows, view controllers, touches,
 * device and keyboard. ApplicationMain creates the delegate, launches and activates the
 * application, hands control to the host and quits when the host returns. Input from outside is
 * queued by the Post methods on the main run loop, where touches become messages to views by
 * selector. Changes of device, key window or root controller meet in UpdateInterfaceOrientation,
 * whose rotation refits the windows and the keyboard. The device and the application are single
 * objects for the whole process, which tests put back with ResetForTesting.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

#include "Platform/Foundation/FoundationText.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/TextInput.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKitNotifications/PropertyList.h"

namespace uikit
{
// Notifications are posted under these texts and their user info is keyed by them, so a changed
// text would cut off an observer that uses the UIKit name literally.
const char* const kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
const char* const kApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
const char* const kApplicationLaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";
const char* const kApplicationLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
const char* const kApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
const char* const kScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";
const char* const kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
const char* const kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const char* const kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
const char* const kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
const char* const kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
const char* const kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
const char* const kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

namespace
{
// Filled by the first call of Screen::Main unless SetMainScreen has put a screen there before.
Ref<Screen> gMainScreen;
// Connected screens besides the main one; Connect keeps the main screen and duplicates out, so
// Screen::Screens lists no screen twice through it.
std::vector<Ref<Screen>> gOtherScreens;
// Set before ApplicationMain runs, which reads it once for the launch;
// Application::ResetForTesting clears it.
Ref<Dictionary> gLaunchOptions;

// A tap continues the previous one within this time and distance.
constexpr double kMultiTapInterval = 0.35;
// In points, measured in a straight line from where the last tap was lifted to where the new touch
// begins.
constexpr double kMultiTapDistance = 20.0;
// System keyboard heights in points (portrait, landscape).
constexpr double kKeyboardHeightPortrait = 216;
constexpr double kKeyboardHeightLandscape = 162;

// The argument is always false, so controllers are told of an appearance without animation
// whatever the caller was asked for. A null controller is passed over.
void SendAppearance(ViewController* controller, const char* selector)
{
    if (controller != nullptr)
        Send<void(bool)>(controller, selector, false);
}
} // namespace

// ---- Screens -------------------------------------------------------------------------

Class& ScreenMode::StaticClass()
{
    // The static local defines the class on the first call and hands out the same one afterwards;
    // the language runs that definition once even when first calls come from several threads. The
    // other StaticClass methods here work alike.
    static Class& cls = Class::Define("UIScreenMode", &Object::StaticClass(), FactoryFor<ScreenMode>(),
                                      [](Class::Definition& d) { d.Method("size", &ScreenMode::GetSize); });
    return cls;
}

Class& Screen::StaticClass()
{
    static Class& cls = Class::Define("UIScreen", &Object::StaticClass(), FactoryFor<Screen>(), [](Class::Definition& d) {
        d.Method("bounds", &Screen::Bounds);
        d.Method("scale", &Screen::Scale);
        d.Method("nativeScale", &Screen::NativeScale);
        d.Method("currentMode", &Screen::CurrentMode);
        d.Method("preferredMode", &Screen::PreferredMode);
    });
    return cls;
}

Screen::Screen(Size size, double scale) : Screen(size, scale, scale)
{
}

Screen::Screen(Size size, double scale, double nativeScale) : m_Size(size), m_Scale(scale), m_NativeScale(nativeScale)
{
    // A mode's size is in pixels, from scale and not nativeScale: a screen of 320 by 568 points at
    // scale 2 has a mode of 640 by 1136.
    m_PreferredMode = New<ScreenMode>(Size{size.width * scale, size.height * scale});
    m_CurrentMode = m_PreferredMode;
}

// From system version 8.0 the main screen's bounds turn with the interface. With a size of 320 by
// 568 and a landscape status bar, IsLandscape is true while width > height is false, so the result
// is 568 by 320. Other screens and earlier versions keep the size as it was given.
Rect Screen::Bounds() const
{
    if (this == gMainScreen.Get() && Device::Current().IsSystemVersionAtLeast("8.0") &&
        IsLandscape(Application::Shared().StatusBarOrientation()) != (m_Size.width > m_Size.height))
        return {0, 0, m_Size.height, m_Size.width};
    return {0, 0, m_Size.width, m_Size.height};
}

// Callers that probe for nativeScale must see it missing before 8.0, although the class defines
// the method for every version.
bool Screen::RespondsToSelector(std::string_view selector) const
{
    if (selector == "nativeScale" && !Device::Current().IsSystemVersionAtLeast("8.0"))
        return false;
    return Object::RespondsToSelector(selector);
}

Screen* Screen::Main()
{
    if (!gMainScreen)
        gMainScreen = New<Screen>();
    return gMainScreen.Get();
}

std::vector<Ref<Screen>> Screen::Screens()
{
    std::vector<Ref<Screen>> screens{Ref<Screen>(Main())};
    screens.insert(screens.end(), gOtherScreens.begin(), gOtherScreens.end());
    return screens;
}

void Screen::SetMainScreen(const Ref<Screen>& screen)
{
    gMainScreen = screen;
}

void Screen::Connect(const Ref<Screen>& screen)
{
    // Null, the main screen and a screen already connected are ignored, so each real connection
    // posts one notification.
    if (!screen || screen.Get() == Main() ||
        std::find(gOtherScreens.begin(), gOtherScreens.end(), screen) != gOtherScreens.end())
        return;
    gOtherScreens.push_back(screen);
    NotificationCenter::Default().Post(kScreenDidConnectNotification, screen.Get());
}

void Screen::Disconnect(Screen* screen)
{
    auto it = std::find(gOtherScreens.begin(), gOtherScreens.end(), Ref<Screen>(screen));
    if (it == gOtherScreens.end())
        return;
    // Erasing the entry may drop the last reference; this one keeps the screen alive until the
    // observers have run.
    Ref<Screen> keep = *it;
    gOtherScreens.erase(it);
    NotificationCenter::Default().Post(kScreenDidDisconnectNotification, keep.Get());
}

// ---- Windows -------------------------------------------------------------------------

Class& Window::StaticClass()
{
    static Class& cls = Class::Define("UIWindow", &View::StaticClass(), FactoryFor<Window>(), [](Class::Definition& d) {
        d.Method("rootViewController", &Window::RootViewController);
        d.Method("makeKeyAndVisible", &Window::MakeKeyAndVisible);
    });
    return cls;
}

Window::Window()
{
    // A window starts hidden, so a root controller set before MakeKeyAndVisible gets its
    // appearance messages there and not while it is being set.
    SetHidden(true);
    m_Screen = Ref<Screen>(Screen::Main());
    Application::Shared().AddWindow(this);
}

Window::Window(const Rect& frame) : View(frame)
{
    SetHidden(true);
    m_Screen = Ref<Screen>(Screen::Main());
    Application::Shared().AddWindow(this);
}

Window::~Window()
{
    // The application keeps plain pointers to windows, so each window must take itself off that
    // list before it is gone. This also clears the key window when it was this one.
    Application::Shared().RemoveWindow(this);
}

bool Window::IsKeyWindow() const
{
    return Application::Shared().KeyWindow() == this;
}

// Swaps the root in a fixed order: the old controller will disappear, its view is removed, the new
// view is added and will appear, the old one did disappear, the new one did appear. A hidden
// window does the same work on the views but sends no messages.
void Window::SetRootViewController(ViewController* controller)
{
    // Holds the old controller past the change of m_Root, because it is still sent
    // viewDidDisappear: afterwards.
    Ref<ViewController> old = m_Root;
    if (old.Get() == controller)
        return;
    const bool visible = !IsHidden();
    if (old && visible)
        SendAppearance(old.Get(), "viewWillDisappear:");
    // Asking IsViewLoaded first avoids building a view merely to remove it. A view that the new
    // controller also uses is left where it is.
    if (old && old->IsViewLoaded())
    {
        View* oldView = old->GetView();
        if (oldView->Superview() == this && (controller == nullptr || oldView != controller->GetView()))
            oldView->RemoveFromSuperview();
    }
    m_Root = Ref<ViewController>(controller);
    if (controller != nullptr)
    {
        View* view = controller->GetView();
        if (view->Superview() != this)
            AddSubview(view);
        view->SetFrame(Bounds());
        if (visible)
            SendAppearance(controller, "viewWillAppear:");
    }
    if (old && visible)
        SendAppearance(old.Get(), "viewDidDisappear:");
    if (controller != nullptr && visible)
        SendAppearance(controller, "viewDidAppear:");
    // The new root may support other orientations than the old one, so the key window's change can
    // turn the interface at once.
    if (IsKeyWindow())
        Application::Shared().UpdateInterfaceOrientation();
}

void Window::MakeKeyWindow()
{
    Application::Shared().SetKeyWindow(this);
}

void Window::MakeKeyAndVisible()
{
    // Read before SetHidden changes it, so that a second call on a visible window does not send
    // the appearance messages again.
    const bool wasHidden = IsHidden();
    SetHidden(false);
    MakeKeyWindow();
    if (wasHidden && m_Root)
    {
        SendAppearance(m_Root.Get(), "viewWillAppear:");
        SendAppearance(m_Root.Get(), "viewDidAppear:");
    }
    Application::Shared().UpdateInterfaceOrientation();
}

// ---- View controllers ----------------------------------------------------------------

Class& TransitionCoordinator::StaticClass()
{
    static Class& cls = Class::Define("UIViewControllerTransitionCoordinator", &Object::StaticClass(), nullptr,
                                      [](Class::Definition& d) {
                                          d.Method("targetTransform", &TransitionCoordinator::TargetTransform);
                                      });
    return cls;
}

// The alongside work runs at once, as nothing is animated, while the completion waits for
// Complete, which RotateInterfaceTo calls after the windows have their new frames.
bool TransitionCoordinator::AnimateAlongsideTransition(std::function<void()> alongside, std::function<void()> completion)
{
    if (alongside)
        alongside();
    if (completion)
        m_Completions.push_back(std::move(completion));
    return true;
}

void TransitionCoordinator::Complete()
{
    // The list is swapped out before it is run, so a completion that registers another cannot
    // disturb the loop; the new one waits for the next Complete.
    std::vector<std::function<void()>> completions;
    completions.swap(m_Completions);
    for (auto& completion : completions)
        completion();
}

Class& ViewController::StaticClass()
{
    static Class& cls =
        Class::Define("UIViewController", &Responder::StaticClass(), FactoryFor<ViewController>(), [](Class::Definition& d) {
            d.Method("loadView", &ViewController::LoadView);
            d.Method("supportedInterfaceOrientations", &ViewController::SupportedInterfaceOrientations);
            d.Method("shouldAutorotate", &ViewController::ShouldAutorotate);
            d.Method("interfaceOrientation", &ViewController::InterfaceOrientation);
            d.Method("prefersStatusBarHidden", &ViewController::PrefersStatusBarHidden);
            d.Method("preferredStatusBarStyle", &ViewController::PreferredStatusBarStyle);
            d.Method("viewWillAppear:", &ViewController::ViewWillAppear);
            d.Method("viewDidAppear:", &ViewController::ViewDidAppear);
            d.Method("viewWillDisappear:", &ViewController::ViewWillDisappear);
            d.Method("viewDidDisappear:", &ViewController::ViewDidDisappear);
            d.Method("viewDidLayoutSubviews", &ViewController::ViewDidLayoutSubviews);
            d.Method("willRotateToInterfaceOrientation:duration:", &ViewController::WillRotateToInterfaceOrientation);
            d.Method("didRotateFromInterfaceOrientation:", &ViewController::DidRotateFromInterfaceOrientation);
            d.Method("viewWillTransitionToSize:withTransitionCoordinator:", &ViewController::ViewWillTransitionToSize);
            d.Method("presentedViewController", &ViewController::PresentedViewController);
        });
    return cls;
}

ViewController::~ViewController()
{
    // The view may outlive its controller through other references, so its pointer back is
    // cleared, unless the view has since been given to another controller.
    if (m_View && m_View->GetViewController() == this)
        m_View->SetViewController(nullptr);
}

// The view is made on first use. loadView goes out as a message, and if it leaves no view behind,
// a plain one of the main screen's size is set, so the result is not null.
View* ViewController::GetView()
{
    if (!m_View)
    {
        Send<void()>(this, "loadView");
        if (!m_View)
            SetView(New<View>(Screen::Main()->Bounds()).Get());
    }
    return m_View.Get();
}

// Keeps view and controller paired one to one: the former view forgets this controller, and a
// controller that held the new view loses it. Without the second step two controllers would claim
// the same view.
void ViewController::SetView(View* view)
{
    if (m_View && m_View->GetViewController() == this)
        m_View->SetViewController(nullptr);
    m_View = Ref<View>(view);
    if (view != nullptr)
    {
        if (ViewController* other = view->GetViewController(); other != nullptr && other != this)
            other->m_View = nullptr;
        view->SetViewController(this);
    }
}

void ViewController::LoadView()
{
    SetView(New<View>(Screen::Main()->Bounds()).Get());
}

// Idiom 1 is the iPad, which may also stand upside down; other idioms leave that orientation out.
uint64_t ViewController::SupportedInterfaceOrientations() const
{
    return Device::Current().UserInterfaceIdiom() == 1 ? kOrientationMaskAll : kOrientationMaskAllButUpsideDown;
}

int64_t ViewController::InterfaceOrientation() const
{
    return Application::Shared().StatusBarOrientation();
}

// Passes events on to the view's superview; without a loaded view or a superview the chain ends
// here.
Responder* ViewController::NextResponder() const
{
    if (m_View && m_View->Superview() != nullptr)
        return m_View->Superview();
    return nullptr;
}

// One controller can be presented at a time: while m_Presented is set, a further call does nothing
// and its completion does not run.
void ViewController::PresentViewController(ViewController* controller, bool animated, std::function<void()> completion)
{
    if (controller == nullptr || m_Presented)
        return;
    m_Presented = Ref<ViewController>(controller);
    controller->m_Presenting = this;
    // m_View is used directly, so presenting does not load this controller's own view. Without a
    // window the new controller still gets its messages, but its view is not placed anywhere.
    Window* window = m_View ? m_View->GetWindow() : nullptr;
    SendAppearance(controller, "viewWillAppear:");
    if (window != nullptr)
    {
        View* view = controller->GetView();
        window->AddSubview(view);
        view->SetFrame(window->Bounds());
    }
    SendAppearance(controller, "viewDidAppear:");
    if (completion)
        completion();
}

// Works from either side. A controller that presents nothing but is itself presented passes the
// call to its presenter, which then takes the path below. With nothing to dismiss, the completion
// still runs.
void ViewController::DismissViewController(bool animated, std::function<void()> completion)
{
    if (!m_Presented)
    {
        if (m_Presenting != nullptr)
        {
            m_Presenting->DismissViewController(animated, std::move(completion));
            return;
        }
        if (completion)
            completion();
        return;
    }
    // Keeps the controller alive after m_Presented is cleared, since its links are reset and a
    // last message is sent after that.
    Ref<ViewController> presented = m_Presented;
    SendAppearance(presented.Get(), "viewWillDisappear:");
    if (presented->IsViewLoaded())
        presented->GetView()->RemoveFromSuperview();
    m_Presented = nullptr;
    presented->m_Presenting = nullptr;
    SendAppearance(presented.Get(), "viewDidDisappear:");
    if (completion)
        completion();
}

void ViewController::AttemptRotationToDeviceOrientation()
{
    Application::Shared().UpdateInterfaceOrientation();
}

// ---- Touches -------------------------------------------------------------------------

Class& Touch::StaticClass()
{
    static Class& cls = Class::Define("UITouch", &Object::StaticClass(), nullptr, [](Class::Definition& d) {
        d.Method("phase", &Touch::Phase);
        d.Method("timestamp", &Touch::Timestamp);
        d.Method("tapCount", &Touch::TapCount);
        d.Method("type", &Touch::Type);
        d.Method("force", &Touch::Force);
        d.Method("maximumPossibleForce", &Touch::MaximumPossibleForce);
        d.Method("majorRadius", &Touch::MajorRadius);
        d.Method("majorRadiusTolerance", &Touch::MajorRadiusTolerance);
        d.Method("altitudeAngle", &Touch::AltitudeAngle);
        d.Method("preciseLocationInView:", &Touch::PreciseLocationInView);
        d.Method("azimuthAngleInView:", &Touch::AzimuthAngleInView);
    });
    return cls;
}

Window* Touch::GetWindow() const
{
    return m_View ? m_View->GetWindow() : nullptr;
}

// Locations are kept in the coordinates that a null view stands for, so a null view returns them
// unchanged and any other view converts them. The three methods below do the same with their own
// points.
Point Touch::LocationInView(const View* view) const
{
    return view != nullptr ? view->ConvertPointFromView(m_Location, nullptr) : m_Location;
}

Point Touch::PreviousLocationInView(const View* view) const
{
    return view != nullptr ? view->ConvertPointFromView(m_Previous, nullptr) : m_Previous;
}

Point Touch::PreciseLocationInView(const View* view) const
{
    return view != nullptr ? view->ConvertPointFromView(m_Precise, nullptr) : m_Precise;
}

Point Touch::PrecisePreviousLocationInView(const View* view) const
{
    return view != nullptr ? view->ConvertPointFromView(m_PrecisePrevious, nullptr) : m_PrecisePrevious;
}

double Touch::AzimuthAngleInView(const View* view) const
{
    // The azimuth is measured in the window; a view's rotation turns it.
    if (view == nullptr)
        return m_Azimuth;
    // Converting the origin as well and subtracting it takes out the view's position, leaving the
    // turned direction. For a view turned by +90 degrees an azimuth of 0 converts from (1, 0) to
    // (0, -1), which gives -90 degrees.
    const Point origin = view->ConvertPointFromView({0, 0}, nullptr);
    const Point unit = view->ConvertPointFromView({std::cos(m_Azimuth), std::sin(m_Azimuth)}, nullptr);
    return std::atan2(unit.y - origin.y, unit.x - origin.x);
}

Class& Event::StaticClass()
{
    static Class& cls = Class::Define("UIEvent", &Object::StaticClass(), nullptr, [](Class::Definition& d) {
        d.Method("allTouches", &Event::AllTouches);
        d.Method("timestamp", &Event::Timestamp);
    });
    return cls;
}

// Compares the view a touch began in, so a finger that has since moved over another view is still
// listed under its first one.
TouchSet Event::TouchesForView(const View* view) const
{
    TouchSet touches;
    for (const Ref<Touch>& touch : m_All)
        if (touch->GetView() == view)
            touches.push_back(touch);
    return touches;
}

// ---- Device --------------------------------------------------------------------------

Class& Device::StaticClass()
{
    static Class& cls = Class::Define("UIDevice", &Object::StaticClass(), nullptr, [](Class::Definition& d) {
        d.Method("systemName", &Device::SystemName);
        d.Method("systemVersion", &Device::SystemVersion);
        d.Method("model", &Device::Model);
        d.Method("userInterfaceIdiom", &Device::UserInterfaceIdiom);
        d.Method("identifierForVendor", &Device::IdentifierForVendor);
        d.Method("orientation", &Device::Orientation);
    });
    return cls;
}

Device& Device::Current()
{
    static Device* device = new Device(); // lives for the process
    return *device;
}

Ref<UUID> Device::IdentifierForVendor() const
{
    // Made once and then kept; ResetForTesting drops it, so that the next call derives it again.
    if (m_VendorId)
        return m_VendorId;
    // Stable for one machine and one application, without revealing the machine's own
    // identifier: a name-based UUID (MD5, version 3) of both.
    std::string seed;
    if (FILE* file = std::fopen("/etc/machine-id", "re"))
    {
        char buffer[64] = {};
        const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
        std::fclose(file);
        seed.assign(buffer, n);
    }
    // Without a readable machine id the seed is random, so the identifier then holds only as long
    // as it is kept in m_VendorId.
    if (seed.empty())
    {
        std::random_device random;
        for (int i = 0; i < 4; ++i)
            seed += std::to_string(random());
    }
    seed += ":" + Bundle::Main().BundleIdentifier();
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    uint8_t bytes[16] = {};
    if (EVP_Digest(seed.data(), seed.size(), digest, &length, EVP_md5(), nullptr) == 1 && length >= 16)
        std::copy(digest, digest + 16, bytes);
    // The version goes into the upper half of byte 6 and the variant into the top two bits of byte
    // 8: 0xAB becomes 0x3B, and 0xC5 becomes 0x85.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x30);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    m_VendorId = New<UUID>(bytes);
    return m_VendorId;
}

void Device::EndGeneratingDeviceOrientationNotifications()
{
    // Stops at zero, so an extra End call does not cancel a later Begin.
    if (m_OrientationNotifications > 0)
        --m_OrientationNotifications;
}

bool Device::IsSystemVersionAtLeast(std::string_view version) const
{
    return foundation::CompareNumeric(m_SystemVersion, version) >= 0;
}

// Values out of range and a repeat of the present orientation are ignored. Observers hear of the
// change only while notifications are being generated, but the interface is updated either way,
// after they have run.
void Device::SetOrientation(int64_t orientation)
{
    if (orientation < kOrientationUnknown || orientation > kDeviceOrientationFaceDown || orientation == m_Orientation)
        return;
    m_Orientation = orientation;
    if (IsGeneratingDeviceOrientationNotifications())
        NotificationCenter::Default().Post(kDeviceOrientationDidChangeNotification, this);
    Application::Shared().UpdateInterfaceOrientation();
}

void Device::ResetForTesting()
{
    m_SystemName = "iOS";
    m_SystemVersion = "9.3";
    m_Model = "iPhone";
    m_Idiom = 0;
    m_VendorId = nullptr;
    m_Orientation = kOrientationUnknown;
    m_OrientationNotifications = 0;
}

// ---- Application ---------------------------------------------------------------------

Class& Application::StaticClass()
{
    static Class& cls = Class::Define("UIApplication", &Responder::StaticClass(), nullptr, [](Class::Definition& d) {
        d.Method("statusBarOrientation", &Application::StatusBarOrientation);
        d.Method("keyWindow", &Application::KeyWindow);
        d.Method("delegate", &Application::Delegate);
        d.Method("isIgnoringInteractionEvents", &Application::IsIgnoringInteractionEvents);
    });
    return cls;
}

Application& Application::Shared()
{
    static Application* application = [] {
        RunLoop& main = RunLoop::Main();
        Application* app = new Application(); // lives for the process
        // Layout happens at the end of every pass of the main run loop, as drawing does.
        main.AddPassObserver([app] {
            // Layout can create or destroy windows, which changes m_Windows, so the loop runs over
            // a copy. As the copy holds plain pointers, each window is looked up in the live list
            // before it is touched; a window added meanwhile waits for the next pass.
            const std::vector<Window*> windows = app->m_Windows;
            for (Window* window : windows)
            {
                if (std::find(app->m_Windows.begin(), app->m_Windows.end(), window) != app->m_Windows.end())
                    window->LayoutIfNeeded();
            }
        });
        return app;
    }();
    return *application;
}

void Application::AddWindow(Window* window)
{
    m_Windows.push_back(window);
}

void Application::RemoveWindow(Window* window)
{
    std::erase(m_Windows, window);
    if (m_KeyWindow == window)
        m_KeyWindow = nullptr;
}

void Application::SetFirstResponder(Responder* responder)
{
    // Set before UpdateKeyboard, which decides from the new responder whether the keyboard is
    // shown, moved or hidden.
    m_FirstResponder = responder;
    UpdateKeyboard();
}

Rect Application::StatusBarFrame() const
{
    // A hidden status bar has an empty frame; otherwise it is 20 points high and as wide as the
    // main screen is in the present orientation.
    if (m_StatusBarHidden)
        return {};
    return {0, 0, Screen::Main()->Bounds().width, 20};
}

void Application::EndIgnoringInteractionEvents()
{
    if (m_IgnoringInteraction > 0)
        --m_IgnoringInteraction;
}

// Records the address in m_OpenedURLs and reports success; nothing is opened here. Only a null URL
// is refused.
bool Application::OpenURL(const URL* url)
{
    if (url == nullptr)
        return false;
    m_OpenedURLs.push_back(url->AbsoluteString());
    return true;
}

// Delegate methods are optional, so the messages to the delegate are sent only after this check;
// it also covers having no delegate.
bool Application::DelegateAnswers(std::string_view selector) const
{
    return m_Delegate != nullptr && m_Delegate->RespondsToSelector(selector);
}

// The delegate hears first and the observers second. Callers change their state before they come
// here, so both see the new state.
void Application::Announce(const char* selector, const char* notification)
{
    if (DelegateAnswers(selector))
        Send<void(Application*)>(m_Delegate, selector, this);
    NotificationCenter::Default().Post(notification, this);
}

// Both delegate messages come before the notification, which carries the options as its user info.
// The answers of the delegate are not used, and options may be null.
void Application::Launch(Dictionary* options)
{
    if (DelegateAnswers("application:willFinishLaunchingWithOptions:"))
        Send<bool(Application*, Dictionary*)>(m_Delegate, "application:willFinishLaunchingWithOptions:", this, options);
    if (DelegateAnswers("application:didFinishLaunchingWithOptions:"))
        Send<bool(Application*, Dictionary*)>(m_Delegate, "application:didFinishLaunchingWithOptions:", this, options);
    NotificationCenter::Default().Post(kApplicationDidFinishLaunchingNotification, this, options);
}

void Application::BecomeActive()
{
    // Once terminated, the application makes no further change of state, and handlers hear of
    // none; the three methods below keep the same rule.
    if (m_Terminated)
        return;
    m_State = kStateActive;
    Announce("applicationDidBecomeActive:", kApplicationDidBecomeActiveNotification);
}

void Application::ResignActive()
{
    if (m_Terminated)
        return;
    m_State = kStateInactive;
    Announce("applicationWillResignActive:", kApplicationWillResignActiveNotification);
}

void Application::EnterBackground()
{
    if (m_Terminated)
        return;
    m_State = kStateBackground;
    Announce("applicationDidEnterBackground:", kApplicationDidEnterBackgroundNotification);
}

void Application::EnterForeground()
{
    if (m_Terminated)
        return;
    // Coming to the foreground leads only to the inactive state; BecomeActive is the separate step
    // after it.
    m_State = kStateInactive;
    Announce("applicationWillEnterForeground:", kApplicationWillEnterForegroundNotification);
}

void Application::ReceiveMemoryWarning()
{
    Announce("applicationDidReceiveMemoryWarning:", kApplicationDidReceiveMemoryWarningNotification);
}

void Application::Terminate()
{
    if (m_Terminated)
        return;
    // Set before the announcement, so a handler that calls Terminate or Quit in turn returns at
    // once and the notification goes out only once.
    m_Terminated = true;
    Announce("applicationWillTerminate:", kApplicationWillTerminateNotification);
    if (Host* host = GetHost())
        host->RequestStop();
}

// Walks the states that are still ahead: an active application resigns, enters the background and
// terminates, an inactive one skips the first step, and one in the background only terminates.
void Application::Quit()
{
    if (m_Terminated)
        return;
    if (m_State == kStateActive)
        ResignActive();
    // A handler of the resignation may already have ended the application.
    if (!m_Terminated && m_State != kStateBackground)
        EnterBackground();
    Terminate();
}

void Application::ReceiveLocalNotification(Object* notification)
{
    if (DelegateAnswers("application:didReceiveLocalNotification:"))
        Send<void(Application*, Object*)>(m_Delegate, "application:didReceiveLocalNotification:", this, notification);
}

void Application::ReceiveRemoteNotification(Object* userInfo, std::function<void(int64_t)> fetchHandler)
{
    using FetchHandler = std::function<void(int64_t)>;
    // The selector with a fetch handler is preferred and the older one is used only when it is
    // missing, so the delegate gets one message at most. fetchHandler travels only with the first
    // form.
    if (DelegateAnswers("application:didReceiveRemoteNotification:fetchCompletionHandler:"))
        Send<void(Application*, Object*, FetchHandler)>(
            m_Delegate, "application:didReceiveRemoteNotification:fetchCompletionHandler:", this, userInfo,
            std::move(fetchHandler));
    else if (DelegateAnswers("application:didReceiveRemoteNotification:"))
        Send<void(Application*, Object*)>(m_Delegate, "application:didReceiveRemoteNotification:", this, userInfo);
}

void Application::RegisterDeviceToken(Object* token)
{
    if (DelegateAnswers("application:didRegisterForRemoteNotificationsWithDeviceToken:"))
        Send<void(Application*, Object*)>(m_Delegate, "application:didRegisterForRemoteNotificationsWithDeviceToken:",
                                          this, token);
}

void Application::FailToRegisterForRemoteNotifications(Error* error)
{
    if (DelegateAnswers("application:didFailToRegisterForRemoteNotificationsWithError:"))
        Send<void(Application*, Error*)>(m_Delegate, "application:didFailToRegisterForRemoteNotificationsWithError:",
                                         this, error);
}

bool Application::OpenURLFromApplication(URL* url, Object* sourceApplication, Object* annotation)
{
    // False also means that the delegate has no such method; otherwise the delegate's own answer
    // is returned.
    if (!DelegateAnswers("application:openURL:sourceApplication:annotation:"))
        return false;
    return Send<bool(Application*, URL*, Object*, Object*)>(m_Delegate, "application:openURL:sourceApplication:annotation:",
                                                             this, url, sourceApplication, annotation);
}

void Application::PostTouches(std::vector<TouchInput> touches)
{
    // The touches are moved into the queued event, which therefore does not depend on the caller's
    // data when it runs later.
    RunLoop::Main().PostInputEvent([this, touches = std::move(touches)] { HandleTouches(touches); });
}

void Application::PostText(std::string text)
{
    // The first responder is looked up when the event runs and not when it is posted, so text goes
    // to whoever has the focus by then and is dropped when nobody has.
    RunLoop::Main().PostInputEvent([this, text = std::move(text)] {
        if (m_FirstResponder != nullptr)
            m_FirstResponder->InsertText(text);
    });
}

void Application::PostDeleteBackward()
{
    RunLoop::Main().PostInputEvent([this] {
        if (m_FirstResponder != nullptr)
            m_FirstResponder->DeleteBackward();
    });
}

// Works in three stages: the reports update or create the touches in m_Touches, the changed ones
// are sent to their views grouped by phase, and those that ended are then removed. Removal comes
// last so that the handlers still find them in the event.
void Application::HandleTouches(const std::vector<TouchInput>& inputs)
{
    if (IsIgnoringInteractionEvents() || m_KeyWindow == nullptr)
        return;
    // Holds the key window for the whole call, since handlers may let go of it.
    Ref<Window> window(m_KeyWindow);
    const double now = CurrentTime();
    TouchSet changed;
    for (const TouchInput& input : inputs)
    {
        auto it = std::find_if(m_Touches.begin(), m_Touches.end(), [&](const auto& e) { return e.first == input.finger; });
        Ref<Touch> touch;
        if (input.phase == kTouchPhaseBegan)
        {
            if (it != m_Touches.end())
                continue; // that finger is already down
            touch = New<Touch>();
            touch->m_Finger = input.finger;
            touch->m_Location = touch->m_Previous = input.location;
            // The view is chosen once, when the finger goes down, and the touch keeps it while it
            // moves. A point that hits nothing belongs to the window itself.
            View* hit = window->HitTest(window->ConvertPointFromView(input.location, nullptr));
            touch->m_View = Ref<View>(hit != nullptr ? hit : window.Get());
            const double dx = input.location.x - m_LastTap.location.x, dy = input.location.y - m_LastTap.location.y;
            // A negative time counts as no earlier tap. A touch 0.2 s after a tap and 10 points
            // off in both x and y is about 14.1 points away, so its count is one higher; after 0.4
            // s it would start at 1 again.
            const bool continues = m_LastTap.time >= 0 && now - m_LastTap.time <= kMultiTapInterval &&
                                   std::sqrt(dx * dx + dy * dy) <= kMultiTapDistance;
            touch->m_TapCount = continues ? m_LastTap.count + 1 : 1;
            m_Touches.emplace_back(input.finger, touch);
        }
        else
        {
            // Refusing phases outside this range also keeps the index into kSelectors below within
            // the array.
            if (it == m_Touches.end() || input.phase < kTouchPhaseMoved || input.phase > kTouchPhaseCancelled)
                continue; // no such finger down
            touch = it->second;
            touch->m_Previous = touch->m_Location;
            touch->m_Location = input.location;
        }
        // No finer position comes with the input, so the precise points equal the ordinary ones.
        touch->m_PrecisePrevious = touch->m_Previous;
        touch->m_Precise = touch->m_Location;
        touch->m_Phase = input.phase;
        touch->m_Timestamp = now;
        touch->m_Type = input.type;
        touch->m_Force = input.force;
        touch->m_MaximumForce = input.maximumForce;
        touch->m_Radius = input.radius;
        touch->m_RadiusTolerance = input.radiusTolerance;
        touch->m_Altitude = input.altitude;
        touch->m_Azimuth = input.azimuth;
        // A finger reported twice in one batch is listed once, and its last report decides the
        // phase.
        if (std::find(changed.begin(), changed.end(), touch) == changed.end())
            changed.push_back(touch);
    }
    if (changed.empty())
        return;

    Ref<Event> event = New<Event>();
    event->m_Timestamp = now;
    // The event lists every finger that is down, including those that did not change in this
    // batch.
    for (const auto& entry : m_Touches)
        event->m_All.push_back(entry.second);

    // One message per view and phase, in phase order.
    static const char* const kSelectors[] = {"touchesBegan:withEvent:", "touchesMoved:withEvent:", nullptr,
                                             "touchesEnded:withEvent:", "touchesCancelled:withEvent:"};
    for (int64_t phase = kTouchPhaseBegan; phase <= kTouchPhaseCancelled; ++phase)
    {
        // The phase between moved and ended, a finger at rest, has no message.
        if (kSelectors[phase] == nullptr)
            continue;
        // The views are collected before any is called. The plain pointers stay good while
        // handlers run, because changed holds the touches and each touch holds its view.
        std::vector<View*> views;
        for (const Ref<Touch>& touch : changed)
            if (touch->m_Phase == phase && std::find(views.begin(), views.end(), touch->GetView()) == views.end())
                views.push_back(touch->GetView());
        for (View* view : views)
        {
            TouchSet set;
            for (const Ref<Touch>& touch : changed)
                if (touch->m_Phase == phase && touch->GetView() == view)
                    set.push_back(touch);
            Send<void(const TouchSet&, Event*)>(view, kSelectors[phase], set, event.Get());
        }
    }

    for (const Ref<Touch>& touch : changed)
    {
        if (touch->m_Phase == kTouchPhaseEnded || touch->m_Phase == kTouchPhaseCancelled)
        {
            // Only a lifted finger counts as a tap for the next one to continue; a cancelled touch
            // leaves the last tap as it was.
            if (touch->m_Phase == kTouchPhaseEnded)
                m_LastTap = {now, touch->m_Location, touch->m_TapCount};
            std::erase_if(m_Touches, [&](const auto& e) { return e.second == touch; });
        }
    }
}

// Finds the orientation that the key window's root controller and the delegate both allow, and
// turns the interface if that differs from the present one. The device's orientation is preferred,
// the present one stays if it is allowed, and otherwise the first allowed candidate is taken.
void Application::UpdateInterfaceOrientation()
{
    ViewController* root = m_KeyWindow != nullptr ? m_KeyWindow->RootViewController() : nullptr;
    if (root == nullptr)
        return;
    // The messages below run code that may replace the root, so it is held until the end.
    Ref<ViewController> keep(root);
    uint64_t mask = Send<uint64_t()>(root, "supportedInterfaceOrientations");
    if (DelegateAnswers("application:supportedInterfaceOrientationsForWindow:"))
        mask &= Send<uint64_t(Application*, Window*)>(m_Delegate, "application:supportedInterfaceOrientationsForWindow:",
                                                      this, m_KeyWindow);
    // With no orientation in common there is nothing to turn to, and the interface stays as it is.
    if ((mask & kOrientationMaskAll) == 0)
        return;
    const int64_t device = Device::Current().Orientation();
    int64_t target = 0;
    // shouldAutorotate is asked last, and only when following the device is otherwise possible. A
    // portrait interface on a portrait device whose root allows landscape alone is not asked: it
    // goes to the list below and gets landscape right.
    if ((mask & OrientationMask(device)) != 0 && device != m_StatusBarOrientation && Send<bool()>(root, "shouldAutorotate"))
        target = device;
    else if ((mask & OrientationMask(m_StatusBarOrientation)) == 0)
    {
        for (int64_t candidate : {kOrientationPortrait, kOrientationLandscapeRight, kOrientationLandscapeLeft,
                                  kOrientationPortraitUpsideDown})
        {
            if ((mask & OrientationMask(candidate)) != 0)
            {
                target = candidate;
                break;
            }
        }
    }
    if (target != 0 && target != m_StatusBarOrientation)
        RotateInterfaceTo(target);
}

void Application::FitWindowsToScreen()
{
    const Rect bounds = Screen::Main()->Bounds();
    const std::vector<Window*> windows = m_Windows;
    for (Window* window : windows)
    {
        // Windows on other screens do not turn with the interface and keep their frames.
        if (window->GetScreen() != Screen::Main())
            continue;
        window->SetFrame(bounds);
        // A root view that is not loaded yet is left alone, since asking for it here would build
        // it.
        if (ViewController* root = window->RootViewController(); root != nullptr && root->IsViewLoaded())
            root->GetView()->SetFrame(window->Bounds());
    }
}

// Tells the root controller before and after the change, with the windows refitted in between.
// From 8.0 it gets the size and a transition coordinator; earlier versions get the pair of
// willRotate and didRotate messages.
void Application::RotateInterfaceTo(int64_t orientation)
{
    const int64_t from = m_StatusBarOrientation;
    if (orientation < kOrientationPortrait || orientation > kOrientationLandscapeLeft || orientation == from)
        return;
    ViewController* rootController = m_KeyWindow != nullptr ? m_KeyWindow->RootViewController() : nullptr;
    // Held because both messages go to this controller even if the first one makes the window
    // change its root.
    Ref<ViewController> root(rootController);
    const bool transitions = Device::Current().IsSystemVersionAtLeast("8.0");
    Ref<TransitionCoordinator> coordinator;
    if (root)
    {
        if (transitions)
        {
            // The turn from the old orientation to the new one, and the size after it.
            const AffineTransform turn =
                TransformForInterfaceOrientation(from).Invert().Concat(TransformForInterfaceOrientation(orientation));
            coordinator = New<TransitionCoordinator>(turn);
            const Rect screen = Screen::Main()->Bounds();
            // Screen::Bounds still follows the old orientation here, so the coming size is worked
            // out by swapping: 320 by 568 in portrait is announced as 568 by 320.
            const bool swap = IsLandscape(from) != IsLandscape(orientation);
            const Size size = swap ? Size{screen.height, screen.width} : Size{screen.width, screen.height};
            Send<void(Size, TransitionCoordinator*)>(root.Get(), "viewWillTransitionToSize:withTransitionCoordinator:", size,
                                                     coordinator.Get());
        }
        else
            Send<void(int64_t, double)>(root.Get(), "willRotateToInterfaceOrientation:duration:", orientation, 0.3);
    }
    // Must change before the windows are fitted, because Screen::Bounds reads it; the other way
    // round they would get the old size.
    m_StatusBarOrientation = orientation;
    FitWindowsToScreen();
    if (root)
    {
        if (transitions)
            coordinator->Complete();
        else
            Send<void(int64_t)>(root.Get(), "didRotateFromInterfaceOrientation:", from);
    }
    // Keyboard height and screen size depend on the orientation, so a visible keyboard gets a new
    // frame after the turn.
    UpdateKeyboard();
}

// Posts will show or hide, will change frame, did change frame, did show or hide, all with the
// same two frames. The stored state changes between the second and the third.
void Application::PostKeyboardNotifications(bool show, const Rect& begin, const Rect& end)
{
    Ref<Dictionary> info = New<Dictionary>();
    info->Set(kKeyboardFrameBeginUserInfoKey, MakeBox(begin));
    info->Set(kKeyboardFrameEndUserInfoKey, MakeBox(end));
    NotificationCenter& center = NotificationCenter::Default();
    center.Post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info.Get());
    center.Post(kKeyboardWillChangeFrameNotification, nullptr, info.Get());
    m_KeyboardVisible = show;
    m_KeyboardFrame = show ? end : Rect();
    center.Post(kKeyboardDidChangeFrameNotification, nullptr, info.Get());
    center.Post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info.Get());
}

// Compares what the first responder needs with what is shown, then shows, moves or hides the
// keyboard, or does nothing. It is safe to repeat only in the sense that an unchanged frame posts
// nothing.
void Application::UpdateKeyboard()
{
    const bool wanted = dynamic_cast<TextInputView*>(m_FirstResponder) != nullptr;
    const Rect screen = Screen::Main()->Bounds();
    double height = IsLandscape(m_StatusBarOrientation) ? kKeyboardHeightLandscape : kKeyboardHeightPortrait;
    if (wanted)
        if (View* accessory = m_FirstResponder->InputAccessoryView())
            height += accessory->Bounds().height;
    // On a portrait screen of 320 by 568 with an accessory view 44 high, the height is 260: the
    // shown frame starts at y 308 and the hidden one at y 568, just below the edge.
    const Rect shown{0, screen.height - height, screen.width, height};
    const Rect hidden{0, screen.height, screen.width, height};
    if (wanted && !m_KeyboardVisible)
        PostKeyboardNotifications(true, hidden, shown);
    else if (wanted && m_KeyboardFrame != shown)
    {
        // The keyboard is already up and only its frame differs, after a turn or with another
        // accessory view, so a change of frame is posted without show or hide.
        Ref<Dictionary> info = New<Dictionary>();
        info->Set(kKeyboardFrameBeginUserInfoKey, MakeBox(m_KeyboardFrame));
        info->Set(kKeyboardFrameEndUserInfoKey, MakeBox(shown));
        m_KeyboardFrame = shown;
        NotificationCenter::Default().Post(kKeyboardDidChangeFrameNotification, nullptr, info.Get());
    }
    else if (!wanted && m_KeyboardVisible)
        PostKeyboardNotifications(false, m_KeyboardFrame, Rect{0, screen.height, screen.width, m_KeyboardFrame.height});
}

// Sets the fields directly, so no handler or observer is told. m_Windows is left alone, as each
// window removes itself when it is destroyed.
void Application::ResetForTesting()
{
    m_Delegate = nullptr;
    m_KeyWindow = nullptr;
    m_FirstResponder = nullptr;
    m_StatusBarOrientation = kOrientationPortrait;
    m_StatusBarHidden = false;
    m_StatusBarStyle = 0;
    m_IdleTimerDisabled = false;
    m_IgnoringInteraction = 0;
    m_State = kStateInactive;
    m_Terminated = false;
    m_RegisteredForRemote = false;
    m_OpenedURLs.clear();
    m_KeyboardVisible = false;
    m_KeyboardFrame = Rect();
    m_Touches.clear();
    m_LastTap = LastTap();
    gLaunchOptions = nullptr;
}

void SetLaunchOptions(Ref<Dictionary> options)
{
    gLaunchOptions = std::move(options);
}

// Chooses from the orientations the bundle's information lists: the device's own if it is among
// them, else the first one listed. With landscape right and then landscape left listed, a device
// in portrait starts in landscape right, and one in landscape left starts as it is held.
int64_t LaunchInterfaceOrientation()
{
    static const std::pair<const char*, int64_t> kNames[] = {
        {"UIInterfaceOrientationPortrait", kOrientationPortrait},
        {"UIInterfaceOrientationPortraitUpsideDown", kOrientationPortraitUpsideDown},
        {"UIInterfaceOrientationLandscapeRight", kOrientationLandscapeRight},
        {"UIInterfaceOrientationLandscapeLeft", kOrientationLandscapeLeft},
    };
    int64_t first = kOrientationUnknown;
    uint64_t mask = 0;
    const PropertyListRef list = Bundle::Main().ObjectForInfoDictionaryKey("UISupportedInterfaceOrientations");
    if (list && list->IsKind(PropertyList::kArray))
        for (const PropertyListRef& element : list->Elements())
            for (const auto& [name, orientation] : kNames)
                if (element && element->IsKind(PropertyList::kString) && element->Text() == name)
                {
                    mask |= OrientationMask(orientation);
                    if (first == kOrientationUnknown)
                        first = orientation;
                }
    // No list, or none of its names known, falls back to what the device's idiom allows, with
    // portrait as the first choice.
    if (mask == 0)
    {
        mask = Device::Current().UserInterfaceIdiom() == 1 ? kOrientationMaskAll : kOrientationMaskAllButUpsideDown;
        first = kOrientationPortrait;
    }
    const int64_t device = Device::Current().Orientation();
    return (mask & OrientationMask(device)) != 0 ? device : first;
}

int ApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName)
{
    RunLoop::Main();
    EnsureBuiltInClassesRegistered();
    Application& application = Application::Shared();
    // This reference keeps the delegate alive through the host's run and the messages of Quit.
    Ref<Object> delegate;
    if (delegateClassName != nullptr)
    {
        Class* cls = ClassFromString(delegateClassName);
        if (cls != nullptr)
            delegate = cls->CreateInstance();
        // Reached both when no class has that name and when the class gives no instance. A null
        // delegate name is no error; the application then runs without a delegate.
        if (!delegate)
            Raise("NSInternalInconsistencyException",
                  std::string("Unable to instantiate the UIApplication delegate instance. No class named ") +
                      delegateClassName + " is loaded.");
    }
    application.SetDelegate(delegate.Get());
    // A device launches an application in the orientation it is held in when the
    // application lists it: the screen is already that way round when the delegate builds
    // its window, and nothing turns at the first root controller.
    application.SetStatusBarOrientation(LaunchInterfaceOrientation());
    {
        AutoreleasePool pool;
        // A reference of its own, so the options stay alive during the launch even if a handler
        // replaces the global one.
        Ref<Dictionary> options = gLaunchOptions;
        application.Launch(options.Get());
        application.BecomeActive();
        // Work queued during the launch is done before the host takes over.
        RunLoop::Main().RunUntilIdle();
    }
    // The delegate may end the application while it is launching, and then the host's run is
    // skipped. Otherwise a host must have been set by now.
    if (!application.IsTerminated())
        GetHost()->Run(application);
    // The host's run ended (its frame count, or it was asked to stop): the application
    // leaves as it would on a device.
    application.Quit();
    // The application object outlives this function, so it must not keep pointing to a delegate
    // that is released on return.
    application.SetDelegate(nullptr);
    return 0;
}
} // namespace uikit
