#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/ObjectRuntime.h"
#include "Platform/UIKit/QuartzCore.h"
#include "Platform/UIKit/RunLoop.h"

// The UIKit calls the shell makes: responders, views, windows, screens, view controllers,
// touches and events, the application and its delegate, the device. Everything here
// belongs to the main thread.
namespace uikit
{
class Application;
class Event;
class Screen;
class Touch;
class View;
class ViewController;
class Window;

// Interface orientations, their masks (bit 1 << orientation) and device orientations
// (the same numbers 1-4, plus 5 face up and 6 face down).
enum : int64_t
{
    kOrientationUnknown = 0,
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeRight = 3,
    kOrientationLandscapeLeft = 4,
    kDeviceOrientationFaceUp = 5,
    kDeviceOrientationFaceDown = 6,
};
constexpr uint64_t OrientationMask(int64_t orientation)
{
    return orientation >= 1 && orientation <= 4 ? uint64_t(1) << orientation : 0;
}
constexpr uint64_t kOrientationMaskAll = 30;
constexpr uint64_t kOrientationMaskAllButUpsideDown = 26;
inline bool IsLandscape(int64_t orientation)
{
    return orientation == kOrientationLandscapeRight || orientation == kOrientationLandscapeLeft;
}
// The rotation of the interface for an orientation: 1 none, 2 by pi, 3 by +pi/2, 4 by -pi/2.
AffineTransform TransformForInterfaceOrientation(int64_t orientation);

// Autoresizing mask bits.
enum : uint64_t
{
    kAutoresizingFlexibleLeftMargin = 1,
    kAutoresizingFlexibleWidth = 2,
    kAutoresizingFlexibleRightMargin = 4,
    kAutoresizingFlexibleTopMargin = 8,
    kAutoresizingFlexibleHeight = 16,
    kAutoresizingFlexibleBottomMargin = 32,
};

struct Color
{
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};
constexpr Color kWhiteColor = {1, 1, 1, 1};
constexpr Color kClearColor = {0, 0, 0, 0};

// Notification names and keys the shell observes or reads.
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;
extern const char* const kApplicationDidReceiveMemoryWarningNotification;
extern const char* const kApplicationLaunchOptionsLocalNotificationKey;
extern const char* const kApplicationLaunchOptionsRemoteNotificationKey;
extern const char* const kApplicationLaunchOptionsURLKey;
extern const char* const kScreenDidConnectNotification;
extern const char* const kScreenDidDisconnectNotification;
extern const char* const kDeviceOrientationDidChangeNotification;
extern const char* const kKeyboardWillShowNotification;
extern const char* const kKeyboardDidShowNotification;
extern const char* const kKeyboardWillHideNotification;
extern const char* const kKeyboardDidHideNotification;
extern const char* const kKeyboardWillChangeFrameNotification;
extern const char* const kKeyboardDidChangeFrameNotification;
extern const char* const kKeyboardFrameBeginUserInfoKey; // Box<Rect>, screen coordinates
extern const char* const kKeyboardFrameEndUserInfoKey;   // Box<Rect>, screen coordinates
extern const char* const kTextFieldTextDidEndEditingNotification;

using TouchSet = std::vector<Ref<Touch>>;

// ---- Responders ----------------------------------------------------------------------

// The layer calls the touch and responder methods by selector ("touchesBegan:withEvent:"),
// so overriding the virtual and replacing the method at run time both work.
class Responder : public Object
{
    UIKIT_OBJECT_CLASS(Responder)
public:
    virtual Responder* NextResponder() const { return nullptr; }
    virtual bool CanBecomeFirstResponder() const { return false; }
    // False when the responder cannot (or will not) take the focus.
    virtual bool BecomeFirstResponder();
    virtual bool ResignFirstResponder();
    bool IsFirstResponder() const;
    // The view shown above the system keyboard while this responder has the focus.
    virtual View* InputAccessoryView() const { return nullptr; }
    // Text typed while this is the first responder ("\n" is the return key).
    virtual void InsertText(const std::string& text) {}
    virtual void DeleteBackward() {}

    // Unhandled touches go to the next responder.
    virtual void TouchesBegan(const TouchSet& touches, Event* event);
    virtual void TouchesMoved(const TouchSet& touches, Event* event);
    virtual void TouchesEnded(const TouchSet& touches, Event* event);
    virtual void TouchesCancelled(const TouchSet& touches, Event* event);

protected:
    // Text inputs show and hide the system keyboard here.
    virtual void DidBecomeFirstResponder() {}
    virtual void DidResignFirstResponder() {}
};

// ---- Views ---------------------------------------------------------------------------

// A view in a tree. A superview retains its subviews. The backing layer is made on first
// use from the class's "layerClass" class method, so a class may choose it at run time.
class View : public Responder
{
    UIKIT_OBJECT_CLASS(View)
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;

    Rect Frame() const;
    void SetFrame(const Rect& frame);
    const Rect& Bounds() const { return m_Bounds; }
    void SetBounds(const Rect& bounds);
    const Point& Center() const { return m_Center; }
    void SetCenter(const Point& center) { m_Center = center; }
    const AffineTransform& Transform() const { return m_Transform; }
    void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
    double ContentScaleFactor() const { return m_ContentScale; }
    void SetContentScaleFactor(double scale);
    uint64_t AutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(uint64_t mask) { m_AutoresizingMask = mask; }
    bool AutoresizesSubviews() const { return m_AutoresizesSubviews; }
    void SetAutoresizesSubviews(bool value) { m_AutoresizesSubviews = value; }
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    const Color& BackgroundColor() const { return m_Background; }
    void SetBackgroundColor(const Color& color) { m_Background = color; }
    bool IsUserInteractionEnabled() const { return m_UserInteraction; }
    void SetUserInteractionEnabled(bool value) { m_UserInteraction = value; }
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    void SetMultipleTouchEnabled(bool value) { m_MultipleTouch = value; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    void SetExclusiveTouch(bool value) { m_ExclusiveTouch = value; }
    bool IsAccessibilityElement() const { return m_AccessibilityElement; }
    void SetIsAccessibilityElement(bool value) { m_AccessibilityElement = value; }
    uint64_t AccessibilityTraits() const { return m_AccessibilityTraits; }
    void SetAccessibilityTraits(uint64_t traits) { m_AccessibilityTraits = traits; }
    static constexpr uint64_t kAccessibilityTraitAllowsDirectInteraction = 1ull << 13;

    Layer* GetLayer();
    // The layer if it was made already (never makes one).
    Layer* PeekLayer() const { return m_Layer.Get(); }
    // The default layer class, CALayer.
    static Class* LayerClass();

    // Adds the view at the end of the subviews (from any other superview).
    void AddSubview(View* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(View* view);
    View* Superview() const { return m_Superview; }
    const std::vector<Ref<View>>& Subviews() const { return m_Subviews; }
    Window* GetWindow() const;
    // The controller whose view this is (set by the controller).
    ViewController* GetViewController() const { return m_ViewController; }
    Responder* NextResponder() const override;

    // Layout: a bounds change or SetNeedsLayout marks the view; LayoutIfNeeded runs
    // "layoutSubviews" (then the controller's "viewDidLayoutSubviews") down the tree.
    // The main run loop lays out every window at the end of each pass.
    void SetNeedsLayout() { m_NeedsLayout = true; }
    bool NeedsLayout() const { return m_NeedsLayout; }
    void LayoutIfNeeded();
    virtual void LayoutSubviews() {}

    // Coordinates: a null view means the window (screen) coordinates.
    Point ConvertPointToView(const Point& point, const View* view) const;
    Point ConvertPointFromView(const Point& point, const View* view) const;
    Rect ConvertRectToView(const Rect& rect, const View* view) const;
    Rect ConvertRectFromView(const Rect& rect, const View* view) const;
    // The deepest visible, interactive view containing the point (own coordinates).
    View* HitTest(const Point& point);

    // A plain view of the same bounds showing this view's layer contents.
    Ref<View> SnapshotViewAfterScreenUpdates(bool afterUpdates);

    static void SetAnimationsEnabled(bool enabled);
    static bool AreAnimationsEnabled();

protected:
    friend class ViewController;
    void SetViewController(ViewController* controller) { m_ViewController = controller; }
    virtual void DidMoveToSuperview() {}

private:
    Point ToSuperview(const Point& p) const;
    Point FromSuperview(const Point& p) const;
    void ResizeSubviews(const Size& oldSize);
    void SyncLayer();

    Point m_Center;
    Rect m_Bounds;
    AffineTransform m_Transform;
    double m_ContentScale = 1.0;
    uint64_t m_AutoresizingMask = 0;
    bool m_AutoresizesSubviews = true;
    bool m_Hidden = false;
    Color m_Background = kClearColor;
    bool m_UserInteraction = true;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
    bool m_AccessibilityElement = false;
    uint64_t m_AccessibilityTraits = 0;
    bool m_NeedsLayout = true;
    Ref<Layer> m_Layer;
    View* m_Superview = nullptr;
    std::vector<Ref<View>> m_Subviews;
    ViewController* m_ViewController = nullptr;
};

// ---- Composition -----------------------------------------------------------------------

// What the hosts show for a presented layer: its contents, with the contents of every other
// visible view of its window that has some (a movie view, an ad banner) drawn over them in
// view order, each scaled into its frame and blended by its alpha. A layer outside a window,
// or a window with nothing else to show, gives its contents unchanged.
Image ComposeWindowFrame(const Layer& presented);
// The same into a frame kept by the caller, reusing its storage.
void ComposeWindowFrame(const Layer& presented, Image& frame);
// Changes whenever what ComposeWindowFrame draws over the presented contents changes
// (contents, frames, visibility); 0 when it draws nothing.
uint64_t WindowOverlayStamp(const Layer& presented);

// ---- Screens -------------------------------------------------------------------------

class ScreenMode : public Object
{
    UIKIT_OBJECT_CLASS(ScreenMode)
public:
    ScreenMode() = default;
    explicit ScreenMode(Size size) : m_Size(size) {}
    // In pixels.
    const Size& GetSize() const { return m_Size; }
    double PixelAspectRatio() const { return 1.0; }

private:
    Size m_Size;
};

class Screen : public Object
{
    UIKIT_OBJECT_CLASS(Screen)
public:
    Screen() : Screen(Size{320, 568}, 2.0) {}
    // size: points in portrait; scale: points to pixels. nativeScale may be NaN.
    Screen(Size size, double scale);
    Screen(Size size, double scale, double nativeScale);

    // The main screen's bounds follow the interface orientation from system 8.0 on (wide
    // in landscape); before, and for other screens, they are as made.
    Rect Bounds() const;
    double Scale() const { return m_Scale; }
    double NativeScale() const { return m_NativeScale; }
    // "nativeScale" is answered from system 8.0 on.
    bool RespondsToSelector(std::string_view selector) const override;
    ScreenMode* CurrentMode() const { return m_CurrentMode.Get(); }
    void SetCurrentMode(ScreenMode* mode) { m_CurrentMode = Ref<ScreenMode>(mode); }
    ScreenMode* PreferredMode() const { return m_PreferredMode.Get(); }
    std::vector<Ref<ScreenMode>> AvailableModes() const { return {m_PreferredMode}; }
    int64_t OverscanCompensation() const { return m_Overscan; }
    void SetOverscanCompensation(int64_t value) { m_Overscan = value; }

    static Screen* Main();
    // Main first, then the others in the order they connected.
    static std::vector<Ref<Screen>> Screens();
    // The hosts: replace the main screen (before the application builds its windows).
    static void SetMainScreen(const Ref<Screen>& screen);
    // An external screen connects or disconnects (posts the screen notifications).
    static void Connect(const Ref<Screen>& screen);
    static void Disconnect(Screen* screen);

private:
    Size m_Size;
    double m_Scale;
    double m_NativeScale;
    Ref<ScreenMode> m_PreferredMode;
    Ref<ScreenMode> m_CurrentMode;
    int64_t m_Overscan = 0;
};

// ---- Windows -------------------------------------------------------------------------

class Window : public View
{
    UIKIT_OBJECT_CLASS(Window)
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    Screen* GetScreen() const { return m_Screen.Get(); }
    void SetScreen(Screen* screen) { m_Screen = Ref<Screen>(screen); }
    ViewController* RootViewController() const { return m_Root.Get(); }
    // Shows the controller's view filling the window, with the appearance callbacks.
    void SetRootViewController(ViewController* controller);
    void MakeKeyAndVisible();
    void MakeKeyWindow();
    bool IsKeyWindow() const;

private:
    Ref<Screen> m_Screen;
    Ref<ViewController> m_Root;
};

// ---- View controllers ----------------------------------------------------------------

// The transition of a size change (rotation from system 8.0 on).
class TransitionCoordinator : public Object
{
    UIKIT_OBJECT_CLASS(TransitionCoordinator)
public:
    TransitionCoordinator() = default;
    explicit TransitionCoordinator(const AffineTransform& target) : m_Target(target) {}
    const AffineTransform& TargetTransform() const { return m_Target; }
    double TransitionDuration() const { return 0.3; }
    // Runs alongside at once (nothing animates) and keeps completion for the end.
    bool AnimateAlongsideTransition(std::function<void()> alongside, std::function<void()> completion);
    void Complete();

private:
    AffineTransform m_Target;
    std::vector<std::function<void()>> m_Completions;
};

class ViewController : public Responder
{
    UIKIT_OBJECT_CLASS(ViewController)
public:
    ViewController() = default;
    ~ViewController() override;

    // Made by LoadView on first use.
    View* GetView();
    void SetView(View* view);
    bool IsViewLoaded() const { return static_cast<bool>(m_View); }
    virtual void LoadView();
    bool WantsFullScreenLayout() const { return m_WantsFullScreenLayout; }
    void SetWantsFullScreenLayout(bool value) { m_WantsFullScreenLayout = value; }

    // The system's defaults: all orientations on a tablet, all but upside down on a phone.
    virtual uint64_t SupportedInterfaceOrientations() const;
    virtual bool ShouldAutorotate() const { return true; }
    // The application's interface (status-bar) orientation.
    int64_t InterfaceOrientation() const;
    virtual bool PrefersStatusBarHidden() const { return false; }
    virtual int64_t PreferredStatusBarStyle() const { return 0; }

    ViewController* PresentedViewController() const { return m_Presented.Get(); }
    ViewController* PresentingViewController() const { return m_Presenting; }
    void PresentViewController(ViewController* controller, bool animated, std::function<void()> completion);
    void DismissViewController(bool animated, std::function<void()> completion);

    virtual void ViewWillAppear(bool animated) {}
    virtual void ViewDidAppear(bool animated) {}
    virtual void ViewWillDisappear(bool animated) {}
    virtual void ViewDidDisappear(bool animated) {}
    virtual void ViewDidLayoutSubviews() {}
    // Rotation before system 8.0.
    virtual void WillRotateToInterfaceOrientation(int64_t orientation, double duration) {}
    virtual void DidRotateFromInterfaceOrientation(int64_t orientation) {}
    // Size changes (rotation) from system 8.0 on.
    virtual void ViewWillTransitionToSize(Size size, TransitionCoordinator* coordinator) {}

    Responder* NextResponder() const override;
    // Turns the interface to the device orientation when the root controller allows it.
    static void AttemptRotationToDeviceOrientation();

private:
    Ref<View> m_View;
    bool m_WantsFullScreenLayout = false;
    Ref<ViewController> m_Presented;
    ViewController* m_Presenting = nullptr;
};

// ---- Touches -------------------------------------------------------------------------

enum : int64_t
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCancelled = 4,
};
enum : int64_t
{
    kTouchTypeDirect = 0,
    kTouchTypeIndirect = 1,
    kTouchTypeStylus = 2,
};

// One finger (or stylus) from the moment it touches until it lifts: the same object in
// every phase.
class Touch : public Object
{
    UIKIT_OBJECT_CLASS(Touch)
public:
    int64_t Phase() const { return m_Phase; }
    double Timestamp() const { return m_Timestamp; }
    uint64_t TapCount() const { return m_TapCount; }
    int64_t Type() const { return m_Type; }
    double Force() const { return m_Force; }
    double MaximumPossibleForce() const { return m_MaximumForce; }
    double MajorRadius() const { return m_Radius; }
    double MajorRadiusTolerance() const { return m_RadiusTolerance; }
    double AltitudeAngle() const { return m_Altitude; }
    View* GetView() const { return m_View.Get(); }
    Window* GetWindow() const;
    // In the view's coordinates (null: the window's).
    Point LocationInView(const View* view) const;
    Point PreviousLocationInView(const View* view) const;
    Point PreciseLocationInView(const View* view) const;
    Point PrecisePreviousLocationInView(const View* view) const;
    double AzimuthAngleInView(const View* view) const;
    // The host's identity of the finger.
    int64_t FingerId() const { return m_Finger; }

private:
    friend class Application;
    int64_t m_Finger = 0;
    int64_t m_Phase = kTouchPhaseBegan;
    double m_Timestamp = 0;
    uint64_t m_TapCount = 1;
    int64_t m_Type = kTouchTypeDirect;
    double m_Force = 0;
    double m_MaximumForce = 0;
    double m_Radius = 0;
    double m_RadiusTolerance = 0;
    double m_Altitude = 1.5707963267948966;
    double m_Azimuth = 0;
    Point m_Location;     // window coordinates
    Point m_Previous;     // window coordinates
    Point m_Precise;      // window coordinates
    Point m_PrecisePrevious;
    Ref<View> m_View;
};

class Event : public Object
{
    UIKIT_OBJECT_CLASS(Event)
public:
    // Every touch of the event: those that changed and those still down.
    const TouchSet& AllTouches() const { return m_All; }
    TouchSet TouchesForView(const View* view) const;
    double Timestamp() const { return m_Timestamp; }

private:
    friend class Application;
    TouchSet m_All;
    double m_Timestamp = 0;
};

// What a host reports of one finger in one input event. Location in screen points as the
// user sees them (the interface's orientation).
struct TouchInput
{
    int64_t finger = 0;
    int64_t phase = kTouchPhaseBegan;
    Point location;
    int64_t type = kTouchTypeDirect;
    double force = 0;
    double maximumForce = 0;
    double radius = 0;
    double radiusTolerance = 0;
    double altitude = 1.5707963267948966;
    double azimuth = 0;
};

// ---- Device --------------------------------------------------------------------------

class Device : public Object
{
    UIKIT_OBJECT_CLASS(Device)
public:
    static Device& Current();

    const std::string& SystemName() const { return m_SystemName; }
    const std::string& SystemVersion() const { return m_SystemVersion; }
    const std::string& Model() const { return m_Model; }
    // 0 phone, 1 tablet.
    int64_t UserInterfaceIdiom() const { return m_Idiom; }
    // The vendor identifier: made on Linux from the machine identifier and the bundle
    // identifier (stable for one installation), unless one was set.
    Ref<UUID> IdentifierForVendor() const;
    int64_t Orientation() const { return m_Orientation; }
    void BeginGeneratingDeviceOrientationNotifications() { ++m_OrientationNotifications; }
    void EndGeneratingDeviceOrientationNotifications();
    bool IsGeneratingDeviceOrientationNotifications() const { return m_OrientationNotifications > 0; }

    // The system version compared numerically ("10.0" above "9.1").
    bool IsSystemVersionAtLeast(std::string_view version) const;

    // What the device claims to be: the hosts' options and the tests.
    void SetSystemName(std::string name) { m_SystemName = std::move(name); }
    void SetSystemVersion(std::string version) { m_SystemVersion = std::move(version); }
    void SetModel(std::string model) { m_Model = std::move(model); }
    void SetUserInterfaceIdiom(int64_t idiom) { m_Idiom = idiom; }
    void SetIdentifierForVendor(Ref<UUID> identifier) { m_VendorId = std::move(identifier); }
    // The device turned: posts the notification (while generating) and lets the
    // application rotate its interface.
    void SetOrientation(int64_t orientation);
    // Back to the defaults ("iOS" "9.3", "iPhone", phone, no orientation).
    void ResetForTesting();

private:
    std::string m_SystemName = "iOS";
    std::string m_SystemVersion = "9.3";
    std::string m_Model = "iPhone";
    int64_t m_Idiom = 0;
    mutable Ref<UUID> m_VendorId;
    int64_t m_Orientation = kOrientationUnknown;
    int m_OrientationNotifications = 0;
};

// ---- Application ---------------------------------------------------------------------

class Application : public Responder
{
    UIKIT_OBJECT_CLASS(Application)
public:
    enum State : int64_t
    {
        kStateActive = 0,
        kStateInactive = 1,
        kStateBackground = 2,
    };

    // The shared application (made on first use).
    static Application& Shared();

    // Not retained; ApplicationMain keeps the delegate it made alive.
    Object* Delegate() const { return m_Delegate; }
    void SetDelegate(Object* delegate) { m_Delegate = delegate; }
    Window* KeyWindow() const { return m_KeyWindow; }
    const std::vector<Window*>& Windows() const { return m_Windows; }
    Responder* FirstResponder() const { return m_FirstResponder; }

    int64_t StatusBarOrientation() const { return m_StatusBarOrientation; }
    // Records the orientation; views are not turned (the rotation machinery does that).
    void SetStatusBarOrientation(int64_t orientation) { m_StatusBarOrientation = orientation; }
    bool IsStatusBarHidden() const { return m_StatusBarHidden; }
    void SetStatusBarHidden(bool hidden) { m_StatusBarHidden = hidden; }
    int64_t StatusBarStyle() const { return m_StatusBarStyle; }
    void SetStatusBarStyle(int64_t style) { m_StatusBarStyle = style; }
    // 20 points while shown, 0 while hidden.
    Rect StatusBarFrame() const;
    bool IsIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }
    bool IsIgnoringInteractionEvents() const { return m_IgnoringInteraction > 0; }
    void BeginIgnoringInteractionEvents() { ++m_IgnoringInteraction; }
    void EndIgnoringInteractionEvents();
    State ApplicationState() const { return m_State; }

    // URLs are recorded, never opened: OpenURL answers true for a URL.
    bool OpenURL(const URL* url);
    bool CanOpenURL(const URL* url) const { return url != nullptr; }
    const std::vector<std::string>& OpenedURLs() const { return m_OpenedURLs; }
    void RegisterForRemoteNotifications() { m_RegisteredForRemote = true; }
    bool IsRegisteredForRemoteNotifications() const { return m_RegisteredForRemote; }

    // The keyboard of the text input that has the focus (screen coordinates).
    bool IsKeyboardVisible() const { return m_KeyboardVisible; }
    const Rect& KeyboardFrame() const { return m_KeyboardFrame; }

    // ---- Life cycle: ApplicationMain, the hosts and tests drive these. Each calls the
    // delegate's method when it answers it and posts the matching notification.
    void Launch(Dictionary* options);
    void BecomeActive();
    void ResignActive();
    void EnterBackground();
    void EnterForeground();
    void ReceiveMemoryWarning();
    void Terminate();
    // How the hosts end the application (the frame count reached, a quit signal, the
    // window closed): as a device does before it ends an application, the missing steps of
    // resign, background and terminate, each announced once, in that order. Terminate alone
    // is for a system that ends an application already in the background.
    void Quit();
    bool IsTerminated() const { return m_Terminated; }
    void ReceiveLocalNotification(Object* notification);
    // With the fetch handler form when the delegate answers it (handler gets the result).
    void ReceiveRemoteNotification(Object* userInfo, std::function<void(int64_t result)> fetchHandler = nullptr);
    void RegisterDeviceToken(Object* token);
    void FailToRegisterForRemoteNotifications(Error* error);
    // Another application asks this one to open a URL; answers the delegate's answer.
    bool OpenURLFromApplication(URL* url, Object* sourceApplication, Object* annotation);

    // ---- Input from the hosts, handled on the main run loop as input events.
    void PostTouches(std::vector<TouchInput> touches);
    void PostText(std::string text);
    void PostDeleteBackward();
    // Handles one touch event now (main thread).
    void HandleTouches(const std::vector<TouchInput>& touches);
    // Active touches by finger (tests).
    size_t ActiveTouchCount() const { return m_Touches.size(); }

    // ---- Rotation: turns the interface when the root controller allows it.
    void UpdateInterfaceOrientation();
    void RotateInterfaceTo(int64_t orientation);
    // Every window of the main screen takes the screen's (oriented) bounds.
    void FitWindowsToScreen();

    // Back to a fresh application (tests): no delegate, windows forgotten, state reset.
    void ResetForTesting();

private:
    friend class Window;
    friend class Responder;
    void AddWindow(Window* window);
    void RemoveWindow(Window* window);
    void SetKeyWindow(Window* window) { m_KeyWindow = window; }
    void SetFirstResponder(Responder* responder);
    void UpdateKeyboard();
    void PostKeyboardNotifications(bool show, const Rect& begin, const Rect& end);
    bool DelegateAnswers(std::string_view selector) const;
    // The delegate's life-cycle method (when it answers it), then the notification.
    void Announce(const char* selector, const char* notification);

    Object* m_Delegate = nullptr;
    std::vector<Window*> m_Windows;
    Window* m_KeyWindow = nullptr;
    Responder* m_FirstResponder = nullptr;
    int64_t m_StatusBarOrientation = kOrientationPortrait;
    bool m_StatusBarHidden = false;
    int64_t m_StatusBarStyle = 0;
    bool m_IdleTimerDisabled = false;
    int m_IgnoringInteraction = 0;
    State m_State = kStateInactive;
    bool m_Terminated = false;
    bool m_RegisteredForRemote = false;
    std::vector<std::string> m_OpenedURLs;
    bool m_KeyboardVisible = false;
    Rect m_KeyboardFrame;
    std::vector<std::pair<int64_t, Ref<Touch>>> m_Touches;
    struct LastTap
    {
        double time = -1;
        Point location;
        uint64_t count = 0;
    } m_LastTap;
};

// The options ApplicationMain launches with (a host's or a test's; null: none).
void SetLaunchOptions(Ref<Dictionary> options);

// The interface orientation an application launches in, as a device chooses it: the
// device's own when the information dictionary's "UISupportedInterfaceOrientations" lists
// it, else the first listed. Without that list (or with none of the four in it) the
// system's defaults stand: all four on a tablet, all but upside down on a phone, and
// portrait when the device's orientation is not among them (unknown, face up or down).
int64_t LaunchInterfaceOrientation();

// Makes the shared application, instantiates the delegate class by name (raising the
// platform's exception when there is none), launches in LaunchInterfaceOrientation (so
// the main screen's bounds, from 8.0, and the windows the delegate makes at launch are
// already in it), activates, then lets the host run until the application terminates.
// Returns 0 once the host's run ends (the device's never returns; ours does, for tests
// and for the program's own shutdown).
int ApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);
} // namespace uikit
