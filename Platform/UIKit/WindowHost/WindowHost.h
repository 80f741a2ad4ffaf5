#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Platform/GameController/GameController.h"
#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/UIKit.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct _SDL_GameController;
union SDL_Event;

namespace eagl
{
class WindowPresenter;
}

namespace uikit
{
struct WindowHostOptions
{
    // The main screen: the window shows it at its pixel size (points times scale).
    Size screenSize{320, 568};
    double scale = 2.0;
    // A size wider than tall is a device held sideways (as the headless host's option).
    bool orientationFromSize = false;
    std::string title = "Talvo";
    // The title from the scale the window opens at (a scale fitted to the desktop); when
    // set it is used instead of title.
    std::function<std::string(double scale)> titleForScale;
    // A scale at which the window would not fit the desktop's usable area gives way to the
    // largest quarter step that fits (the screen's points and shape kept); without it (a
    // scale asked for) the scale stays.
    bool fitToDesktop = false;
    // The mouse is a finger on a touch screen (its left button touches); otherwise it is a
    // desktop's mouse: its buttons, moves and wheel go to the desktop input listener, and
    // the host has a mouse (SetHostHasMouse).
    bool mouseIsFinger = false;
    // Display refreshes to run; negative runs until the window closes or the
    // application terminates.
    int64_t frames = -1;
    // Each refresh moves a clock of the layer's own by clockStep seconds, however long the
    // frame took, so a run of a set number of frames shows the same frames as the headless
    // host's. The window still refreshes at the display's pace.
    bool steppedClock = false;
    double clockStep = DisplayLink::kRefreshPeriod;
    // How frames reach the window: kDirect presents the engine's frames on the GPU through
    // an EGL surface of the window where the window system allows it (X11, Wayland), and
    // reads them back only for frames asked for (WantsShownFrame) or drawn over; kReadBack
    // always reads them back and shows the pixels through SDL's renderer.
    enum class Presentation
    {
        kDirect,
        kReadBack,
    };
    Presentation presentation = Presentation::kDirect;
};

// The host with a window (SDL2): the window is the main screen; touch-screen fingers
// become touches; the mouse is a desktop's (buttons, moves and the wheel to the desktop
// input listener) or, with mouseIsFinger, a finger (its left button); keys go to the
// desktop input listener by the engine's key names, and typed text to the first responder
// (Return is the return key, Backspace deletes); closing the window terminates the
// application. A script's events (InputScript) reach the application at their refreshes
// as on the headless host. Presented frames of the main screen are shown; refreshes follow the
// system clock at 60 per second, and refreshes missed in a stall are skipped, as a display
// skips them, not run back to back. Game controllers SDL knows connect as extended gamepads
// (the GameController framework is switched on while the window is open); Start is pause.
// Frames go to the window through an EGL surface of its own where the window system allows
// (the engine's display is then that window system's: the frame is copied on the GPU,
// scaled into the window, over black bars where the shapes differ). Otherwise they are
// pixels read back, shown by SDL's software renderer, which loads no GL; where the window
// system offers none (Wayland), by SDL's OpenGL ES renderer over EGL, the engine's context
// kept current for the engine. The window can be resized and made full screen (F11); the
// frame keeps its shape inside it and the mouse is mapped back onto the frame. Without a
// desktop (no X or Wayland display to reach) the window does not open, unless a video
// driver is named (SDL_VIDEODRIVER): SDL's stand-ins without a screen are never chosen by
// themselves.
class WindowHost : public Host
{
public:
    explicit WindowHost(const WindowHostOptions& options = WindowHostOptions());
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the window; false (with the reason) when there is no video device. NoDesktop
    // tells whether that was for want of a desktop (a display to reach).
    bool Open(std::string* error);
    bool NoDesktop() const { return m_NoDesktop; }
    // Whether frames go to the window through its EGL surface (false: read back).
    bool PresentsDirectly() const { return m_Presenter != nullptr; }
    // Why they do not, when that was tried.
    const std::string& DirectPresentationFailure() const { return m_DirectFailure; }
    bool IsFullScreen() const;
    void SetFullScreen(bool fullScreen);
    // The scale the window shows the screen at, and whether it was lowered to fit the
    // desktop, whose usable area is then in DesktopSize (pixels).
    double Scale() const { return m_Options.scale; }
    bool ScaleFitted() const { return m_ScaleFitted; }
    Size DesktopSize() const { return m_DesktopSize; }
    void SetScript(InputScript script);
    void Run(Application& application) override;
    void RequestStop() override { m_Stop = true; }
    void LayerPresented(Layer& layer) override;
    bool StepsClock() const override { return m_Options.steppedClock; }

    // One round: window events, one display refresh, drawing.
    void Step(Application& application);
    int64_t Frame() const { return m_Frame; }
    uint64_t ShownFrameCount() const { return m_Shown; }
    // Frames presented into layers of the main screen's windows (counted as the headless
    // host counts them).
    uint64_t PresentCount() const { return m_PresentCount; }
    size_t ControllerCount() const { return m_Controllers.size(); }

    // A controller event of SDL applied to the pad standing for it (button, axis).
    static void ApplyControllerEvent(gamecontroller::Controller& controller, const SDL_Event& event);

protected:
    // Whether the presented frame with this number (from 1) is wanted back once shown.
    virtual bool WantsShownFrame(uint64_t /*presentNumber*/) const { return false; }
    // The wanted frame as the window shows it, read back from the window's surface.
    virtual void FrameShown(uint64_t /*presentNumber*/, const Image& /*shown*/) {}

private:
    void HandleEvent(Application& application, const SDL_Event& event);
    void FitScaleToDesktop();
    // Lowers the scale to what a room of `most` times the screen's points allows; true if it did.
    bool FitScaleWithin(double most, const SDL_Rect& usable);
    void DeliverKey(const std::string& name, bool pressed);
    void DeliverMouseAt(double x, double y);
    void ReleaseHeldKeys();
    void Draw();
    bool DrawDirectly();
    void FitWindowToFrame();
    void FitScaleToDecorations();
    // Where the frame shows in the window (its pixels, from the top left): the largest
    // rectangle of the frame's shape, centred.
    void FrameRectInWindow(int windowWidth, int windowHeight, double& x, double& y, double& width, double& height) const;
    // A point of the window (its pixels, or SDL's logical ones with a renderer) as a point
    // of the frame's pixels.
    void WindowToFrame(double wx, double wy, double& fx, double& fy) const;
    bool OpenPresenter(const std::string& driver);
    void ConnectController(int deviceIndex);
    void DisconnectController(int32_t instance);

    WindowHostOptions m_Options;
    SDL_Window* m_Window = nullptr;
    SDL_Renderer* m_Renderer = nullptr;
    SDL_Texture* m_Texture = nullptr;
    uint32_t m_TextureWidth = 0;
    uint32_t m_TextureHeight = 0;
    Image m_Frame_;
    uint64_t m_FrameNumber = 0; // m_Frame_'s among presented frames
    int m_FittedWidth = 0;      // the frame shape the window was last fitted to
    int m_FittedHeight = 0;
    uint64_t m_PresentCount = 0;
    // The last presented main-screen layer and what its window showed over it.
    Ref<Layer> m_LastLayer;
    uint64_t m_OverlayStamp = 0;
    bool m_FrameDirty = false;
    bool m_MouseDown = false;
    bool m_ScaleFitted = false;
    Size m_DesktopSize{};
    std::set<std::string> m_HeldKeys; // keys and buttons down, released when the focus goes
    InputScript m_Script;
    size_t m_NextEvent = 0;
    std::map<int64_t, int64_t> m_Fingers; // SDL finger -> our finger
    int64_t m_NextFinger = 1;
    bool m_Stop = false;
    int64_t m_Frame = 0;
    uint64_t m_Shown = 0;
    bool m_SdlStarted = false;
    bool m_ControllersStarted = false;
    bool m_GLRenderer = false; // SDL draws with GL (EngineContextScope in WindowHost.cpp)
    bool m_NoDesktop = false;
    std::unique_ptr<eagl::WindowPresenter> m_Presenter;
    std::string m_DirectFailure;
    void* m_WaylandWindow = nullptr; // the wl_egl_window the presenter draws into
    bool m_DirectPending = false;    // a presented frame waits in its layer's storage
    bool m_FullScreen = false;
    uint64_t m_HandedOver = 0; // the last frame handed to FrameShown
    uint32_t m_FrameWidth = 0; // the last presented frame's pixels
    uint32_t m_FrameHeight = 0;
    struct Pad
    {
        _SDL_GameController* sdl = nullptr;
        Ref<gamecontroller::Controller> controller;
    };
    std::map<int32_t, Pad> m_Controllers; // by SDL joystick instance
};
} // namespace uikit
