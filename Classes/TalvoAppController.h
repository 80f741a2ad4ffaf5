#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/UIKit/UIKit.h"

class DisplayConnection;
struct TalvoFrameStats;
class TalvoView;
class TalvoViewControllerBase;

// Process-wide shell state: plain flags of the main thread, all false at start.
struct TalvoShellState
{
    bool graphicsReady = false;       // the graphics device reported ready
    bool engineStarted = false;       // the engine runs frames
    bool pausedOnResign = false;      // the player was already paused when the app resigned
    bool presentSuppressed = false;   // a frame runs outside the display link: no present
    bool applicationInactive = false; // no repaints, no presents
    bool startScheduled = false;      // the first activation scheduled the start
};
TalvoShellState& GetTalvoShellState();

// The class UIKit makes the application delegate; a subclass replaces it before the
// program's entry runs.
extern const char* ApplicationDelegateClassName;

// The entry's first step: the uncaught-exception hook, the system-version flags, and the
// engine's log also to the device log when standard output is a terminal or a pipe.
void TalvoInitShell();
// The device-log copy of every engine line; answers 1, so the engine still prints it.
int LogThroughNSLog(int logType, const char* format, va_list args);

// Called by the platform layer after the engine cleaned up on a script's quit: the
// application delegate's quit handler when it has one, else the process ends with 0.
void TalvoQuitApplication();
// How the process ends on quit (tests replace it; null restores std::exit).
void SetTalvoProcessExit(void (*exitFunction)(int status));

// The engine's callbacks into the shell (graphics back ends and the platform layer).
void TalvoNotifyGfxInited();
// The frame the device presents, with its statistics (none from a caller without them).
void TalvoNotifyPresent(const TalvoFrameStats* frameStats);
// While a present notified through TalvoNotifyPresent runs: its statistics (null outside one,
// or when it came without them), for the host that shows the frame.
const TalvoFrameStats* GetPresentingFrameStats();
void TalvoInitMainDisplayRendering();
int32_t TalvoSelectedRenderingAPI();
void* TalvoGetMetalBundle();
void* TalvoGetMetalDevice();
void* TalvoGetSelectionContextEAGL();

// The frame interval of a target frame rate: 1 below 1, else trunc(60 / rate), at least 1.
int64_t FrameIntervalForRate(int32_t rate);

// The application delegate: the application's life, its frame loop (Rendering) and its
// views and root view controllers (ViewHandling).
class TalvoAppController : public uikit::Object
{
    UIKIT_OBJECT_CLASS(TalvoAppController)
public:
    TalvoAppController();
    ~TalvoAppController() override;

    // ---- Life cycle
    bool WillFinishLaunching(uikit::Application* application, uikit::Dictionary* options);
    bool DidFinishLaunching(uikit::Application* application, uikit::Dictionary* options);
    void DidBecomeActive(uikit::Application* application);
    void WillResignActive(uikit::Application* application);
    void DidEnterBackground(uikit::Application* application);
    void WillEnterForeground(uikit::Application* application);
    void DidReceiveMemoryWarning(uikit::Application* application);
    void WillTerminate(uikit::Application* application);
    uint64_t SupportedInterfaceOrientationsForWindow(uikit::Application* application, uikit::Window* window);
    void DidReceiveLocalNotification(uikit::Application* application, uikit::Object* notification);
    void DidReceiveRemoteNotification(uikit::Application* application, uikit::Object* userInfo);
    void DidReceiveRemoteNotificationWithFetch(uikit::Application* application, uikit::Object* userInfo,
                                               std::function<void(int64_t)> completion);
    void DidRegisterForRemoteNotifications(uikit::Application* application, uikit::Object* token);
    void DidFailToRegisterForRemoteNotifications(uikit::Application* application, uikit::Error* error);
    bool OpenURL(uikit::Application* application, uikit::URL* url, uikit::Object* sourceApplication,
                 uikit::Object* annotation);
    void StartTalvo(uikit::Object* application);
    virtual void PreStartTalvo() {}
    virtual void ShouldAttachRenderDelegate() {}
    void RemoveSnapshotView();
    bool Paused() const;
    void SetPaused(bool paused);

    // ---- Properties
    TalvoView* GetTalvoView() const;
    uikit::Window* GetWindow() const { return m_Window.Get(); }
    void SetWindow(uikit::Window*) {} // the controller always uses the window it creates
    uikit::View* RootView() const { return m_RootView.Get(); }
    uikit::ViewController* RootViewController() const { return m_RootController.Get(); }
    uikit::View* SnapshotView() const { return m_SnapshotView.Get(); }
    DisplayConnection* MainDisplay() const;
    int64_t InterfaceOrientation() const { return m_CurOrientation; }
    uikit::Object* RenderDelegate() const { return m_RenderDelegate.Get(); }
    void SetRenderDelegate(uikit::Object* delegate) { m_RenderDelegate = uikit::Ref<uikit::Object>(delegate); }
    const std::function<void()>& QuitHandler() const { return m_QuitHandler; }
    void SetQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    uikit::DisplayLink* GetDisplayLink() const { return m_DisplayLink.Get(); }

    // ---- Rendering
    void SelectRenderingAPI();
    int32_t RenderingAPI() const;
    void CreateDisplayLink();
    void RepaintDisplayLink();
    void Repaint();
    // One engine frame: input, back buffers, the player loop, frame end, accepted input.
    void RunEngineFrame();
    void CallbackGfxInited();
    // Presents every display; the statistics are for subclasses (the controller reads none).
    virtual void CallbackPresent(const TalvoFrameStats* frameStats);
    void CallbackFramerateChange(int32_t rate);

    // ---- View handling (overridable by subclasses)
    virtual uikit::Ref<TalvoView> CreateTalvoView();
    virtual uikit::Ref<uikit::ViewController> CreateAutorotatingTalvoViewController();
    virtual uikit::Ref<uikit::ViewController> CreateTalvoViewControllerForOrientation(int64_t orientation);
    virtual uikit::ViewController* CreateRootViewControllerForOrientation(int64_t orientation);
    virtual uikit::ViewController* CreateRootViewController();
    uikit::ViewController* TopMostController() const;
    virtual void WillStartWithViewController(uikit::ViewController* controller);
    virtual void WillTransitionToViewController(uikit::ViewController* to, uikit::ViewController* from);
    void TransitionToViewController(uikit::ViewController* controller);
    void UpdateAppOrientation(int64_t orientation);
    void InterfaceWillChangeOrientationTo(int64_t orientation);
    void InterfaceDidChangeOrientationFrom(int64_t orientation);
    void OrientInterface(int64_t orientation);
    void CheckOrientationRequest();
    virtual void CreateUI();
    void ShowGameUI();
    virtual uikit::Ref<uikit::View> CreateSnapshotView();
    uikit::ViewController* ViewControllerForOrientationSlot(size_t slot) const;

    // The application delegate as this class, or null.
    static TalvoAppController* Current();

protected:
    uikit::Ref<TalvoView> m_TalvoView;
    uikit::Ref<uikit::DisplayLink> m_DisplayLink;
    uikit::Ref<uikit::Window> m_Window;
    uikit::Ref<uikit::View> m_RootView;
    uikit::Ref<uikit::ViewController> m_RootController;
    uikit::Ref<uikit::View> m_SnapshotView;
    uikit::Ref<DisplayConnection> m_MainDisplay;
    uikit::Ref<uikit::ViewController> m_ViewControllerForOrientation[5];
    int64_t m_CurOrientation = 0;
    uikit::Ref<uikit::Object> m_RenderDelegate;
    std::function<void()> m_QuitHandler;
};

// Back to a fresh shell (tests): flags, selected API, accept-input state, display manager.
void ResetTalvoShellForTesting();
void ResetTalvoRenderingForTesting();
// Whether each frame ends by handling input already waiting (interval 1, several cores).
bool TalvoAcceptsInputEachFrame();
