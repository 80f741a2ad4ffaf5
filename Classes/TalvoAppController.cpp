/*
 * Carries the application delegate through its life: launch builds the window, view and main
 * display, the first activation schedules the engine's start, and later resigns and activations
 * pause and resume it. UIKit reaches the methods through the selectors registered in StaticClass,
 * and they reach the engine through a table of entries tested for null before use. The flags of
 * one process-wide state tie the callbacks together: what WillResignActive records decides what
 * DidBecomeActive undoes. The engine is initialized at launch, but it starts only in StartTalvo,
 * from the run loop after activation. Notifications and opened addresses are posted to plugins,
 * and notifications also go on to the engine.
 */
#include "Classes/TalvoAppController.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/IOSVersionFlags.h"
#include "Classes/Sensors.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/UncaughtExceptionHandler.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/TalvoView.h"
#include "Classes/UI/TalvoViewControllerBaseiOS.h"
#include "Platform/UIKit/Bundle.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"

// The same text as the name StaticClass registers; the two must change together.
const char* ApplicationDelegateClassName = "TalvoAppController";

namespace
{
// The life-cycle methods only read engineStarted. StartTalvo does not set it in its own lines, so
// do not take it as a record that StartTalvo was called.
TalvoShellState gShellState;
void (*gProcessExit)(int) = nullptr;

// An entry in the table may be null, so callers test the one they need before calling it.
const TalvoEngineEntries& AppEngine()
{
    return GetTalvoEngineEntries();
}

// Without an isPaused entry the engine counts as running, so a resign then takes the pausing path.
bool EngineIsPaused()
{
    return AppEngine().isPaused != nullptr && AppEngine().isPaused();
}

void EngineSetFocus(bool focused)
{
    if (AppEngine().setFocus != nullptr)
        AppEngine().setFocus(focused);
}

void EngineSetPaused(bool paused)
{
    if (AppEngine().setPaused != nullptr)
        AppEngine().setPaused(paused);
}

// The notification for plugins first (delegate as sender, the received object as user
// info), then the engine.
void PostForPlugins(const char* name, uikit::Object* userInfo)
{
    uikit::NotificationCenter::Default().Post(name, uikit::Application::Shared().Delegate(), userInfo);
}

// An object that does not unbox to a local notification is dropped without a report; the remote
// variant below does the same with its payload.
void AddLocalNotificationObject(uikit::Object* notification)
{
    if (const uikit::LocalNotification* value = uikit::Unbox<uikit::LocalNotification>(notification))
        if (AppEngine().addLocalNotification != nullptr)
            AppEngine().addLocalNotification(*value);
}

void AddRemoteNotificationObject(uikit::Object* userInfo)
{
    if (const uikit::PropertyListRef* payload = uikit::Unbox<uikit::PropertyListRef>(userInfo))
        if (AppEngine().addRemoteNotification != nullptr)
            AppEngine().addRemoteNotification(*payload);
}
} // namespace

TalvoShellState& GetTalvoShellState()
{
    return gShellState;
}

int LogThroughNSLog(int, const char* format, va_list args)
{
    uikit::LogV(format, args);
    return 1;
}

void TalvoInitShell()
{
    InstallUncaughtExceptionHandler();
    ComputeIOSVersionFlags();
    // Standard output without a position (a terminal or a pipe) is not kept as the
    // device's console is: the engine's lines also go to the device log.
    std::fputs("\n", stdout);
    // ftell answers -1 for a stream that cannot seek. With output sent to a fresh regular file it
    // answers 1 after the newline above, and no callback is installed.
    if (std::ftell(stdout) < 0)
        ShellSetLogCallback(&LogThroughNSLog);
}

void SetTalvoProcessExit(void (*exitFunction)(int))
{
    gProcessExit = exitFunction;
}

void TalvoQuitApplication()
{
    // Set before the handler or the exit runs, so no repaint or present is made while the
    // application is ending.
    gShellState.applicationInactive = true;
    TalvoAppController* controller = TalvoAppController::Current();
    if (controller != nullptr && controller->QuitHandler())
    {
        // A quit handler replaces the exit altogether: when it returns, the process goes on
        // running and this function simply returns.
        controller->QuitHandler()();
        return;
    }
    // std::exit flushes the stream itself, but a replacement exit function need not, so the flush
    // is done here for both.
    std::fflush(stdout);
    if (gProcessExit != nullptr)
        gProcessExit(0);
    else
        std::exit(0);
}

// ---- TalvoAppController ------------------------------------------------------------------

uikit::Class& TalvoAppController::StaticClass()
{
    // A function-local static, so the class is defined once, on the first call, and every later
    // call answers the same object.
    static uikit::Class& cls = uikit::Class::Define(
        "TalvoAppController", &uikit::Object::StaticClass(), uikit::FactoryFor<TalvoAppController>(),
        [](uikit::Class::Definition& d)
        {
            d.Adopts("UIApplicationDelegate");
            d.Method("application:willFinishLaunchingWithOptions:", &TalvoAppController::WillFinishLaunching);
            d.Method("application:didFinishLaunchingWithOptions:", &TalvoAppController::DidFinishLaunching);
            d.Method("applicationDidBecomeActive:", &TalvoAppController::DidBecomeActive);
            d.Method("applicationWillResignActive:", &TalvoAppController::WillResignActive);
            d.Method("applicationDidEnterBackground:", &TalvoAppController::DidEnterBackground);
            d.Method("applicationWillEnterForeground:", &TalvoAppController::WillEnterForeground);
            d.Method("applicationDidReceiveMemoryWarning:", &TalvoAppController::DidReceiveMemoryWarning);
            d.Method("applicationWillTerminate:", &TalvoAppController::WillTerminate);
            d.Method("application:supportedInterfaceOrientationsForWindow:",
                     &TalvoAppController::SupportedInterfaceOrientationsForWindow);
            d.Method("application:didReceiveLocalNotification:", &TalvoAppController::DidReceiveLocalNotification);
            d.Method("application:didReceiveRemoteNotification:", &TalvoAppController::DidReceiveRemoteNotification);
            d.Method("application:didReceiveRemoteNotification:fetchCompletionHandler:",
                     &TalvoAppController::DidReceiveRemoteNotificationWithFetch);
            d.Method("application:didRegisterForRemoteNotificationsWithDeviceToken:",
                     &TalvoAppController::DidRegisterForRemoteNotifications);
            d.Method("application:didFailToRegisterForRemoteNotificationsWithError:",
                     &TalvoAppController::DidFailToRegisterForRemoteNotifications);
            d.Method("application:openURL:sourceApplication:annotation:", &TalvoAppController::OpenURL);
            // DidBecomeActive schedules the start by this text, so a change here must be made
            // there as well.
            d.Method("startTalvo:", &TalvoAppController::StartTalvo);
            d.Method("repaintDisplayLink", &TalvoAppController::RepaintDisplayLink);
            d.Method("callbackGfxInited", &TalvoAppController::CallbackGfxInited);
            d.Method("callbackFramerateChange:", &TalvoAppController::CallbackFramerateChange);
            d.Method("updateAppOrientation:", &TalvoAppController::UpdateAppOrientation);
            d.Method("interfaceWillChangeOrientationTo:", &TalvoAppController::InterfaceWillChangeOrientationTo);
            d.Method("interfaceDidChangeOrientationFrom:", &TalvoAppController::InterfaceDidChangeOrientationFrom);
        });
    return cls;
}

TalvoAppController::TalvoAppController() = default;
TalvoAppController::~TalvoAppController()
{
    // The keyboard belongs to the application's life: a later launch in this process makes
    // its own.
    KeyboardDelegate::Destroy();
}

TalvoAppController* TalvoAppController::Current()
{
    // The cast also accepts subclasses; it gives null while there is no delegate or when the
    // delegate is of an unrelated class.
    return dynamic_cast<TalvoAppController*>(uikit::Application::Shared().Delegate());
}

TalvoView* TalvoAppController::GetTalvoView() const
{
    return m_TalvoView.Get();
}

DisplayConnection* TalvoAppController::MainDisplay() const
{
    return m_MainDisplay.Get();
}

bool TalvoAppController::WillFinishLaunching(uikit::Application*, uikit::Dictionary*)
{
    // A subclass is only what it is once constructed, so its deprecated overrides are
    // looked for here, before anything of the launch.
    if (RespondsToSelector("createTalvoViewImpl"))
        uikit::ReportAssertionFailure(
            "createTalvoViewImpl is deprecated and will not be called. Override createTalvoView", __FILE__, __LINE__);
    if (RespondsToSelector("createViewHierarchyImpl"))
        uikit::ReportAssertionFailure(
            "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController",
            __FILE__, __LINE__);
    if (RespondsToSelector("createViewHierarchy"))
        uikit::ReportAssertionFailure("createViewHierarchy is deprecated and will not be implemented. Use createUI",
                                      __FILE__, __LINE__);
    return true;
}

// Builds everything the start needs, but runs no frame loop. The steps depend on each other: the
// API is selected before the rendering view is initialized for it, and the window and view exist
// before the main display is created around them. PreStartTalvo is the subclass's last hook before
// the keyboard is made.
bool TalvoAppController::DidFinishLaunching(uikit::Application*, uikit::Dictionary* options)
{
    std::puts("-> applicationDidFinishLaunching()");
    if (options != nullptr)
    {
        // Notifications that launched the application go straight to the engine's entries, even
        // before initEngine, and are not posted to plugins as those received later are.
        AddLocalNotificationObject(options->Get(uikit::kApplicationLaunchOptionsLocalNotificationKey));
        AddRemoteNotificationObject(options->Get(uikit::kApplicationLaunchOptionsRemoteNotificationKey));
    }
    uikit::Device& device = uikit::Device::Current();
    if (!device.IsGeneratingDeviceOrientationNotifications())
        device.BeginGeneratingDeviceOrientationNotifications();

    if (AppEngine().initEngine != nullptr)
        AppEngine().initEngine(uikit::Bundle::Main().BundlePath().c_str());

    SelectRenderingAPI();
    TalvoRenderingView::InitializeForAPI(RenderingAPI());

    m_Window = uikit::New<uikit::Window>(uikit::Screen::Main()->Bounds());
    m_TalvoView = CreateTalvoView();

    // The display manager's way to the engine. Both lambdas look the entry up when called, and a
    // missing disableDepthAndStencil counts as false. The table is handed over before the manager
    // is initialized.
    DisplayManagerEngine displayEngine;
    displayEngine.selectedAPI = &TalvoSelectedRenderingAPI;
    displayEngine.updateDisplayList = [](void* manager)
    {
        if (AppEngine().updateDisplayList != nullptr)
            AppEngine().updateDisplayList(manager);
    };
    displayEngine.disableDepthAndStencil = []
    { return AppEngine().disableDepthAndStencil != nullptr && AppEngine().disableDepthAndStencil(); };
    SetDisplayManagerEngine(displayEngine);
    DisplayManager::Initialize();
    m_MainDisplay = uikit::Ref<DisplayConnection>(DisplayManager::Instance().MainDisplay());
    if (m_MainDisplay)
        m_MainDisplay->CreateWithWindowAndView(m_Window.Get(), m_TalvoView.Get());

    CreateUI();
    PreStartTalvo();
    // Paired with KeyboardDelegate::Destroy in the destructor.
    KeyboardDelegate::Initialize();
    return true;
}

// Either resumes a started engine or schedules its first start. An activation that comes between
// the scheduling and the start does neither.
void TalvoAppController::DidBecomeActive(uikit::Application* application)
{
    std::puts("-> applicationDidBecomeActive()");
    RemoveSnapshotView();
    if (gShellState.engineStarted)
    {
        // Only a pause made by WillResignActive is undone. If the player was already paused at the
        // resign, pausedOnResign is true and the engine stays paused, though it still gets the
        // focus back.
        if (EngineIsPaused() && !gShellState.pausedOnResign)
        {
            if (AppEngine().willResume != nullptr)
                AppEngine().willResume();
            EngineSetPaused(false);
        }
        EngineSetFocus(true);
    }
    else if (!gShellState.startScheduled)
    {
        // Set before the start runs, so a second activation in the meantime cannot schedule it
        // twice and trip StartTalvo's assertion.
        gShellState.startScheduled = true;
        // A delay of 0 still defers the call to the main run loop, so the activation callback
        // returns before the engine starts.
        uikit::RunLoop::Main().PerformSelector(this, "startTalvo:", application, 0.0);
    }
    gShellState.applicationInactive = false;
}

// The engine starts before it is given the display list and the first level; the game's UI is
// shown before the display link is created, and the focus comes last.
void TalvoAppController::StartTalvo(uikit::Object*)
{
    TALVO_SHELL_ASSERT(!gShellState.engineStarted,
                       "[TalvoAppController startTalvo:] called after Talvo has been initialized");
    // A start scheduled before the application ended has nothing to start.
    if (uikit::Application::Shared().IsTerminated())
        return;
    if (AppEngine().startEngine != nullptr)
        AppEngine().startEngine();
    DisplayManager::Instance().UpdateDisplayListInTalvo();
    if (AppEngine().loadFirstLevel != nullptr)
        AppEngine().loadFirstLevel();
    ShowGameUI();
    CreateDisplayLink();
    EngineSetFocus(true);
}

// Takes the focus away, then pauses the engine unless it is already paused or set to keep running.
// Before the engine has started, only the inactive flag changes.
void TalvoAppController::WillResignActive(uikit::Application*)
{
    std::puts("-> applicationWillResignActive()");
    if (gShellState.engineStarted)
    {
        EngineSetFocus(false);
        // Must be read before the pause below; afterwards it would be true each time, and
        // DidBecomeActive would never resume.
        gShellState.pausedOnResign = EngineIsPaused();
        // Answers 0 and 1 pause, and a missing entry counts as 0. From 2 upwards the engine keeps
        // running without a snapshot; the unsigned cast puts negative answers there too, as -1
        // becomes 4294967295.
        const uint32_t behaviour = static_cast<uint32_t>(
            AppEngine().appInBackgroundBehavior != nullptr ? AppEngine().appInBackgroundBehavior() : 0);
        if (!gShellState.pausedOnResign && behaviour <= 1)
        {
            if (AppEngine().willPause != nullptr)
                AppEngine().willPause();
            // One more frame after willPause, while the engine is not yet paused and the inactive
            // flag does not yet forbid repaints.
            Repaint();
            EngineSetPaused(true);
            uikit::Ref<TalvoAppController> self(this);
            // Deferred because the flag the block tests is set only at the end of this method. The
            // captured reference keeps the controller alive until the block has run.
            uikit::DispatchMainAsync(
                [self]
                {
                    // The application may have become active again before the block ran; a
                    // snapshot added then would cover the running game.
                    if (!gShellState.applicationInactive)
                        return;
                    // Takes an earlier snapshot out of the hierarchy before the field is
                    // overwritten, since the field is what RemoveSnapshotView finds it by.
                    self->RemoveSnapshotView();
                    self->m_SnapshotView = self->CreateSnapshotView();
                    if (self->m_SnapshotView && self->m_RootView)
                        self->m_RootView->AddSubview(self->m_SnapshotView.Get());
                });
        }
    }
    // Comes last, because the repaint above needs the flag still clear.
    gShellState.applicationInactive = true;
}

// Only logs: UIKit resigns the application before it enters the background, so the pausing is
// already done.
void TalvoAppController::DidEnterBackground(uikit::Application*)
{
    std::puts("-> applicationDidEnterBackground()");
}

void TalvoAppController::WillEnterForeground(uikit::Application*)
{
    std::puts("-> applicationWillEnterForeground()");
    // Before the engine has started there is no surface to bring back. UIKit sends this callback
    // ahead of the activation, so the surface is handled before the engine resumes.
    if (gShellState.engineStarted)
        if (TalvoAppController* delegate = Current())
            if (TalvoView* view = delegate->GetTalvoView())
                view->RecreateGLESSurfaceIfNeeded();
}

void TalvoAppController::DidReceiveMemoryWarning(uikit::Application*)
{
    std::puts("WARNING -> applicationDidReceiveMemoryWarning()");
}

void TalvoAppController::WillTerminate(uikit::Application*)
{
    std::puts("-> applicationWillTerminate()");
    // The sensors feed the engine: they stop first, and their queue goes while the memory
    // it came from still takes it back.
    StopMotionSensors();
    if (AppEngine().cleanupEngine != nullptr)
        AppEngine().cleanupEngine();
}

uint64_t TalvoAppController::SupportedInterfaceOrientationsForWindow(uikit::Application*, uikit::Window*)
{
    // UIKit intersects this mask with the one of the view controller, so allowing everything here
    // leaves the choice to the controller.
    return uikit::kOrientationMaskAll;
}

void TalvoAppController::DidReceiveLocalNotification(uikit::Application*, uikit::Object* notification)
{
    PostForPlugins("kTalvoDidReceiveLocalNotification", notification);
    AddLocalNotificationObject(notification);
}

void TalvoAppController::DidReceiveRemoteNotification(uikit::Application*, uikit::Object* userInfo)
{
    PostForPlugins("kTalvoDidReceiveRemoteNotification", userInfo);
    AddRemoteNotificationObject(userInfo);
}

void TalvoAppController::DidReceiveRemoteNotificationWithFetch(uikit::Application*, uikit::Object* userInfo,
                                                               std::function<void(int64_t)> completion)
{
    PostForPlugins("kTalvoDidReceiveRemoteNotification", userInfo);
    AddRemoteNotificationObject(userInfo);
    // Called at once, without waiting for any work plugins may have begun. The test matters
    // because calling an empty std::function throws.
    if (completion)
        completion(1); // no new data
}

void TalvoAppController::DidRegisterForRemoteNotifications(uikit::Application*, uikit::Object* token)
{
    PostForPlugins("kTalvoDidRegisterForRemoteNotificationsWithDeviceToken", token);
    // Plugins have been told by now, whether or not the engine takes tokens. A token that does not
    // unbox to bytes reaches plugins only.
    if (AppEngine().setDeviceToken == nullptr)
        return;
    const std::vector<uint8_t>* bytes = uikit::Unbox<std::vector<uint8_t>>(token);
    if (bytes != nullptr)
        AppEngine().setDeviceToken(bytes->data(), bytes->size());
}

void TalvoAppController::DidFailToRegisterForRemoteNotifications(uikit::Application*, uikit::Error* error)
{
    PostForPlugins("kTalvoDidFailToRegisterForRemoteNotificationsWithError", error);
    // A null error is passed on as a null message, so the entry must accept one. The text is only
    // certain to last for the call.
    if (AppEngine().setRemoteNotificationError != nullptr)
        AppEngine().setRemoteNotificationError(error != nullptr ? error->LocalizedDescription().c_str() : nullptr);
}

// Plugins get one dictionary holding just the values that were given, so they must expect missing
// keys. The answer is true whether or not a plugin used the address.
bool TalvoAppController::OpenURL(uikit::Application*, uikit::URL* url, uikit::Object* sourceApplication,
                                 uikit::Object* annotation)
{
    uikit::Ref<uikit::Dictionary> info = uikit::New<uikit::Dictionary>();
    if (url != nullptr)
        info->Set("url", uikit::Ref<uikit::Object>(url));
    if (sourceApplication != nullptr)
        info->Set("sourceApplication", uikit::Ref<uikit::Object>(sourceApplication));
    if (annotation != nullptr)
        info->Set("annotation", uikit::Ref<uikit::Object>(annotation));
    PostForPlugins("kTalvoOnOpenURL", info.Get());
    return true;
}

void TalvoAppController::RemoveSnapshotView()
{
    // With no snapshot this does nothing, so activation can call it unconditionally.
    if (m_SnapshotView)
        m_SnapshotView->RemoveFromSuperview();
    m_SnapshotView = nullptr;
}

bool TalvoAppController::Paused() const
{
    return EngineIsPaused();
}

// Unlike the life-cycle methods, this calls neither willPause nor willResume and leaves
// pausedOnResign alone. A pause set here before a resign is found there and so survives the next
// activation.
void TalvoAppController::SetPaused(bool paused)
{
    EngineSetPaused(paused);
}

void ResetTalvoShellForTesting()
{
    // Replacing the whole struct also clears startScheduled; if it stayed set while engineStarted
    // was false, the next launch's activation would never schedule a start.
    gShellState = TalvoShellState();
    gProcessExit = nullptr;
    ResetTalvoRenderingForTesting();
    DisplayManager::Destroy();
}
