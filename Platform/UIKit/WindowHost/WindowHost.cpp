#include "Platform/UIKit/WindowHost/WindowHost.h"

#include <EGL/egl.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-egl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/EAGL/EAGL.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/QuartzCore.h"
#include "Platform/UIKit/RunLoop.h"

namespace uikit
{
WindowHost::WindowHost(const WindowHostOptions& options) : m_Options(options)
{
    SetMainScreenForSize(m_Options.screenSize, m_Options.scale, m_Options.scale, m_Options.orientationFromSize);
}

namespace
{
// Where the window system gives SDL no pixel buffer of its own (Wayland), its renderer draws
// with GL through EGL and makes its own context current on the thread, which is the
// engine's thread too. The scope puts the engine's context back when SDL is done, and
// tells SDL its context is no longer current, so SDL makes it current again when it next
// draws. Without a GL renderer it does nothing.
class EngineContextScope
{
public:
    EngineContextScope(SDL_Window* window, bool glRenderer) : m_Window(glRenderer ? window : nullptr)
    {
        if (m_Window == nullptr)
            return;
        m_Display = eglGetCurrentDisplay();
        m_Context = eglGetCurrentContext();
        m_Draw = eglGetCurrentSurface(EGL_DRAW);
        m_Read = eglGetCurrentSurface(EGL_READ);
    }
    ~EngineContextScope()
    {
        if (m_Window == nullptr || eglGetCurrentContext() == m_Context)
            return;
        SDL_GL_MakeCurrent(m_Window, nullptr);
        if (m_Context != EGL_NO_CONTEXT)
        {
            eglBindAPI(EGL_OPENGL_ES_API);
            eglMakeCurrent(m_Display, m_Draw, m_Read, m_Context);
        }
    }
    EngineContextScope(const EngineContextScope&) = delete;
    EngineContextScope& operator=(const EngineContextScope&) = delete;

private:
    SDL_Window* m_Window;
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
    EGLSurface m_Draw = EGL_NO_SURFACE;
    EGLSurface m_Read = EGL_NO_SURFACE;
};
} // namespace

WindowHost::~WindowHost()
{
    m_Presenter.reset();
    if (m_WaylandWindow != nullptr)
        wl_egl_window_destroy(static_cast<wl_egl_window*>(m_WaylandWindow));
    {
        EngineContextScope keep(m_Window, m_GLRenderer);
        if (m_Texture != nullptr)
            SDL_DestroyTexture(m_Texture);
        if (m_Renderer != nullptr)
            SDL_DestroyRenderer(m_Renderer);
    }
    if (m_Window != nullptr)
        SDL_DestroyWindow(m_Window);
    for (auto& [instance, pad] : m_Controllers)
    {
        gamecontroller::Controller::Disconnect(pad.controller.Get());
        SDL_GameControllerClose(pad.sdl);
    }
    if (m_ControllersStarted)
    {
        SetFrameworkAvailable(Framework::kGameController, false);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    if (m_SdlStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SetHostHasMouse(false);
}

namespace
{
// The engine's name of an SDL key (empty: a key the engine's table has no name for).
std::string EngineKeyName(SDL_Keycode key)
{
    // Printable keys are their character: the engine names 33-64 and 91-96 by it, letters
    // in lower case; "%" has no name.
    if (key > 32 && key < 127 && key != '%' && !(key >= 'A' && key <= 'Z'))
        return std::string(1, static_cast<char>(key));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return "f" + std::to_string(key - SDLK_F1 + 1);
    if (key >= SDLK_F13 && key <= SDLK_F15)
        return "f" + std::to_string(key - SDLK_F13 + 13);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return "[" + std::to_string(key - SDLK_KP_1 + 1) + "]";
    switch (key)
    {
    case SDLK_SPACE: return "space";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_TAB: return "tab";
    case SDLK_CLEAR: return "clear";
    case SDLK_RETURN: return "return";
    case SDLK_PAUSE: return "pause";
    case SDLK_ESCAPE: return "escape";
    case SDLK_DELETE: return "delete";
    case SDLK_KP_0: return "[0]";
    case SDLK_KP_PERIOD: return "[.]";
    case SDLK_KP_DIVIDE: return "[/]";
    case SDLK_KP_MULTIPLY: return "[*]";
    case SDLK_KP_MINUS: return "[-]";
    case SDLK_KP_PLUS: return "[+]";
    case SDLK_KP_ENTER: return "enter";
    case SDLK_KP_EQUALS: return "equals";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_RIGHT: return "right";
    case SDLK_LEFT: return "left";
    case SDLK_INSERT: return "insert";
    case SDLK_HOME: return "home";
    case SDLK_END: return "end";
    case SDLK_PAGEUP: return "page up";
    case SDLK_PAGEDOWN: return "page down";
    case SDLK_NUMLOCKCLEAR: return "numlock";
    case SDLK_CAPSLOCK: return "caps lock";
    case SDLK_SCROLLLOCK: return "scroll lock";
    case SDLK_RSHIFT: return "right shift";
    case SDLK_LSHIFT: return "left shift";
    case SDLK_RCTRL: return "right ctrl";
    case SDLK_LCTRL: return "left ctrl";
    case SDLK_RALT: return "right alt";
    case SDLK_LALT: return "left alt";
    case SDLK_LGUI: return "left super";
    case SDLK_RGUI: return "right super";
    case SDLK_MODE: return "alt gr";
    case SDLK_HELP: return "help";
    case SDLK_PRINTSCREEN: return "print screen";
    case SDLK_SYSREQ: return "sys req";
    case SDLK_MENU:
    case SDLK_APPLICATION: return "menu";
    case SDLK_POWER: return "power";
    case SDLK_UNDO: return "undo";
    default: return std::string();
    }
}

// The engine's number of an SDL mouse button: left 0, right 1, middle 2, the side buttons
// 3 and 4 (-1: none of these).
int EngineMouseButton(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

float AxisValue(int16_t value)
{
    const float v = static_cast<float>(value) / 32767.0f;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

void WindowHost::ConnectController(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    SDL_GameController* sdl = SDL_GameControllerOpen(deviceIndex);
    if (sdl == nullptr)
        return;
    const int32_t instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(sdl));
    if (m_Controllers.count(instance) != 0)
    {
        SDL_GameControllerClose(sdl); // opened twice: SDL counts the references
        return;
    }
    Pad pad{sdl, New<gamecontroller::Controller>()};
    gamecontroller::Controller::Connect(pad.controller.Get());
    m_Controllers.emplace(instance, std::move(pad));
}

void WindowHost::DisconnectController(int32_t instance)
{
    auto it = m_Controllers.find(instance);
    if (it == m_Controllers.end())
        return;
    gamecontroller::Controller::Disconnect(it->second.controller.Get());
    SDL_GameControllerClose(it->second.sdl);
    m_Controllers.erase(it);
}

void WindowHost::ApplyControllerEvent(gamecontroller::Controller& controller, const SDL_Event& event)
{
    gamecontroller::ExtendedGamepad* pad = controller.GetExtendedGamepad();
    if (pad == nullptr)
        return;
    if (event.type == SDL_CONTROLLERAXISMOTION)
    {
        const float v = AxisValue(event.caxis.value);
        // SDL's sticks point down for positive y; the pad's point up.
        switch (event.caxis.axis)
        {
        case SDL_CONTROLLER_AXIS_LEFTX:
            pad->LeftThumbstick()->SetValue(v, pad->LeftThumbstick()->YAxis()->Value());
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            pad->LeftThumbstick()->SetValue(pad->LeftThumbstick()->XAxis()->Value(), -v);
            break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            pad->RightThumbstick()->SetValue(v, pad->RightThumbstick()->YAxis()->Value());
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            pad->RightThumbstick()->SetValue(pad->RightThumbstick()->XAxis()->Value(), -v);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            pad->LeftTrigger()->SetValue(v > 0 ? v : 0);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            pad->RightTrigger()->SetValue(v > 0 ? v : 0);
            break;
        default:
            break;
        }
        return;
    }
    if (event.type != SDL_CONTROLLERBUTTONDOWN && event.type != SDL_CONTROLLERBUTTONUP)
        return;
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    const float value = down ? 1.0f : 0.0f;
    gamecontroller::DirectionPad* dpad = pad->Dpad();
    const float x = dpad->XAxis()->Value(), y = dpad->YAxis()->Value();
    switch (event.cbutton.button)
    {
    case SDL_CONTROLLER_BUTTON_A:
        pad->ButtonA()->SetValue(value);
        break;
    case SDL_CONTROLLER_BUTTON_B:
        pad->ButtonB()->SetValue(value);
        break;
    case SDL_CONTROLLER_BUTTON_X:
        pad->ButtonX()->SetValue(value);
        break;
    case SDL_CONTROLLER_BUTTON_Y:
        pad->ButtonY()->SetValue(value);
        break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        pad->LeftShoulder()->SetValue(value);
        break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        pad->RightShoulder()->SetValue(value);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        dpad->SetValue(x, down ? 1.0f : (y > 0 ? 0.0f : y));
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        dpad->SetValue(x, down ? -1.0f : (y < 0 ? 0.0f : y));
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        dpad->SetValue(down ? 1.0f : (x > 0 ? 0.0f : x), y);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        dpad->SetValue(down ? -1.0f : (x < 0 ? 0.0f : x), y);
        break;
    case SDL_CONTROLLER_BUTTON_START:
        if (down)
            controller.PressPause();
        break;
    default:
        break;
    }
}

namespace
{
// A Wayland display by a relative name lives in XDG_RUNTIME_DIR: without it there is none.
bool WaylandReachable()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return wayland != nullptr && *wayland != '\0' && (wayland[0] == '/' || (runtime != nullptr && *runtime != '\0'));
}

// Why no desktop could be reached, from what the environment names.
std::string NoDesktopReason()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX = x != nullptr && *x != '\0';
    const bool hasWayland = wayland != nullptr && *wayland != '\0';
    if (!hasX && !hasWayland)
        return "no X or Wayland display is named (DISPLAY and WAYLAND_DISPLAY are unset)";
    std::string reason;
    if (hasX)
        reason = std::string("the X display '") + x + "' cannot be opened";
    else
        reason = "DISPLAY is unset";
    if (hasWayland)
        reason += std::string(" and the Wayland display '") + wayland + "' cannot be reached" +
                  (WaylandReachable() ? "" : " (XDG_RUNTIME_DIR is unset)");
    else
        reason += " and WAYLAND_DISPLAY is unset";
    return reason;
}
} // namespace

bool WindowHost::Open(std::string* error)
{
    // A window needs a desktop: SDL's stand-ins without a screen (offscreen, dummy) would run
    // a game nobody sees. They stay for whoever names them.
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool driverNamed = named != nullptr && *named != '\0';
    if (!driverNamed)
    {
        // The desktops the environment names, X first as SDL would; a Wayland client looking
        // for an unnamed display only prints its own complaint.
        const char* x = std::getenv("DISPLAY");
        std::string drivers;
        if (x != nullptr && *x != '\0')
            drivers = "x11";
        if (WaylandReachable())
            drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty())
        {
            m_NoDesktop = true;
            if (error != nullptr)
                *error = NoDesktopReason();
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        if (!driverNamed)
            m_NoDesktop = true;
        if (error != nullptr)
            *error = driverNamed ? std::string(SDL_GetError()) : NoDesktopReason();
        if (!driverNamed)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
        return false;
    }
    m_SdlStarted = true;
    const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if (m_Options.fitToDesktop)
        FitScaleToDesktop();
    const bool direct = m_Options.presentation == WindowHostOptions::Presentation::kDirect;
    // On X11 the engine's EGL display becomes the X server's (its own connection), and the
    // window takes the visual of the configuration frames are presented in.
    if (direct && driver == "x11" && eagl::UseWindowSystemDisplay(eagl::WindowSystem::kX11, nullptr))
    {
        if (const uint32_t visual = eagl::IsWindowSystemDisplay() ? eagl::WindowVisualId() : 0; visual != 0)
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
    }
    const int width = static_cast<int>(m_Options.screenSize.width * m_Options.scale);
    const int height = static_cast<int>(m_Options.screenSize.height * m_Options.scale);
    const std::string title = m_Options.titleForScale ? m_Options.titleForScale(m_Options.scale) : m_Options.title;
    m_Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE);
    if (m_Window == nullptr)
    {
        if (error != nullptr)
            *error = SDL_GetError();
        return false;
    }
    // The desktop's title bar and frame take room too: the window with them must fit.
    if (m_Options.fitToDesktop)
        FitScaleToDecorations();
    if (direct && !OpenPresenter(driver) && m_DirectFailure.empty())
        m_DirectFailure = "the window system offers no EGL surface for windows";
    if (m_Presenter == nullptr)
    {
        // The engine draws with its own OpenGL ES context and presents pixels: where it can,
        // the window loads no GL of its own. On X11 a thread holds one current context
        // across GLX and EGL, so an accelerated renderer (or a window surface kept in a
        // texture) would take the thread from the engine's context for good. SDL's software
        // renderer shows the pixels through the window system's shared memory.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_Renderer = SDL_CreateRenderer(m_Window, -1, SDL_RENDERER_SOFTWARE);
        if (m_Renderer == nullptr)
        {
            // A window system without pixel buffers for windows (Wayland): SDL's OpenGL ES
            // renderer over EGL, the platform the engine's context is on, with the engine's
            // context put back after each use.
            EngineContextScope keep(m_Window, true);
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
            m_Renderer = SDL_CreateRenderer(m_Window, -1, 0);
            m_GLRenderer = m_Renderer != nullptr;
        }
    }
    // Without a renderer the window still delivers input; frames are not shown.
    SDL_StartTextInput();
    if (!m_Options.mouseIsFinger)
        SetHostHasMouse(true);
    // Controllers are optional: without the subsystem the window works as before.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
    {
        m_ControllersStarted = true;
        SetFrameworkAvailable(Framework::kGameController, true);
    }
    return true;
}

bool WindowHost::OpenPresenter(const std::string& driver)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_Window, &info))
    {
        m_DirectFailure = SDL_GetError();
        return false;
    }
    uintptr_t native = 0;
    if (driver == "x11" && info.subsystem == SDL_SYSWM_X11)
    {
        if (!eagl::IsWindowSystemDisplay())
        {
            m_DirectFailure = eagl::WindowSystemFailure();
            return false;
        }
        native = static_cast<uintptr_t>(info.info.x11.window);
    }
    else if (driver == "wayland" && info.subsystem == SDL_SYSWM_WAYLAND)
    {
        // The surfaces are the client's: EGL must speak over SDL's own connection.
        if (!eagl::UseWindowSystemDisplay(eagl::WindowSystem::kWayland, info.info.wl.display) ||
            !eagl::IsWindowSystemDisplay())
        {
            m_DirectFailure = eagl::IsWindowSystemDisplay() ? "EGL was in use before the window opened"
                                                            : eagl::WindowSystemFailure();
            return false;
        }
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(m_Window, &width, &height);
        wl_egl_window* window = wl_egl_window_create(info.info.wl.surface, width > 0 ? width : 1, height > 0 ? height : 1);
        if (window == nullptr)
        {
            m_DirectFailure = "no EGL window for the Wayland surface";
            return false;
        }
        m_WaylandWindow = window;
        native = reinterpret_cast<uintptr_t>(window);
    }
    else
        return false;
    m_Presenter = eagl::WindowPresenter::Create(native, &m_DirectFailure);
    if (m_Presenter == nullptr && m_WaylandWindow != nullptr)
    {
        wl_egl_window_destroy(static_cast<wl_egl_window*>(m_WaylandWindow));
        m_WaylandWindow = nullptr;
    }
    return m_Presenter != nullptr;
}

void WindowHost::FitScaleToDecorations()
{
    int top = 0, left = 0, bottom = 0, right = 0;
    // The desktop tells the frame's size once it has framed the window; without a window
    // manager there is none to wait for long.
    bool known = false;
    for (int attempt = 0; attempt < 20 && !known; ++attempt)
    {
        SDL_PumpEvents();
        known = SDL_GetWindowBordersSize(m_Window, &top, &left, &bottom, &right) == 0 &&
                (top > 0 || left > 0 || bottom > 0 || right > 0);
        if (!known)
            SDL_Delay(5);
    }
    SDL_Rect usable{};
    if (!known || SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return;
    const Size points = m_Options.screenSize;
    const double roomWidth = usable.w - left - right, roomHeight = usable.h - top - bottom;
    if (roomWidth <= 0 || roomHeight <= 0)
        return;
    if (FitScaleWithin(std::min(roomWidth / points.width, roomHeight / points.height), usable))
    {
        const double fitted = m_Options.scale;
        SDL_SetWindowSize(m_Window, static_cast<int>(points.width * fitted), static_cast<int>(points.height * fitted));
        if (m_Options.titleForScale)
            SDL_SetWindowTitle(m_Window, m_Options.titleForScale(fitted).c_str());
    }
    // Centred with its frame: the window manager puts the title bar above the place asked
    // for, which pushed the bottom of a window that just fits off the screen.
    int width = 0, height = 0;
    SDL_GetWindowSize(m_Window, &width, &height);
    const int outerWidth = width + left + right, outerHeight = height + top + bottom;
    if (outerWidth > usable.w || outerHeight > usable.h)
        return;
    SDL_SetWindowPosition(m_Window, usable.x + left + (usable.w - outerWidth) / 2,
                          usable.y + top + (usable.h - outerHeight) / 2);
}

bool WindowHost::IsFullScreen() const
{
    return m_FullScreen;
}

void WindowHost::SetFullScreen(bool fullScreen)
{
    if (m_Window == nullptr || fullScreen == m_FullScreen)
        return;
    if (SDL_SetWindowFullscreen(m_Window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        m_FullScreen = fullScreen;
    // The frame shows again at the new size.
    m_FrameDirty = m_FrameWidth != 0;
}

void WindowHost::FitScaleToDesktop()
{
    // The window shows the screen's points at the scale; the desktop's usable area (less
    // its panels) must hold it whole, or its title, top and bottom are out of reach.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return;
    const Size points = m_Options.screenSize;
    FitScaleWithin(std::min(usable.w / points.width, usable.h / points.height), usable);
}

bool WindowHost::FitScaleWithin(double most, const SDL_Rect& usable)
{
    if (!(most > 0) || m_Options.scale <= most)
        return false;
    // Quarter steps keep the usual point sizes whole pixels.
    double fitted = std::floor(most * 4.0) / 4.0;
    if (fitted < 0.25)
        fitted = most;
    m_Options.scale = fitted;
    m_ScaleFitted = true;
    m_DesktopSize = Size{static_cast<double>(usable.w), static_cast<double>(usable.h)};
    SetMainScreenForSize(m_Options.screenSize, m_Options.scale, m_Options.scale, m_Options.orientationFromSize);
    return true;
}

void WindowHost::SetScript(InputScript script)
{
    m_Script = std::move(script);
    m_NextEvent = 0;
    if (m_Script.HasMouse())
        SetHostHasMouse(true);
}

void WindowHost::DeliverKey(const std::string& name, bool pressed)
{
    if (name.empty())
        return;
    // Keys held when the window lost the focus were released then; a key repeat is no
    // new press.
    if (pressed ? !m_HeldKeys.insert(name).second : m_HeldKeys.erase(name) == 0)
        return;
    DesktopInputEvent key;
    key.kind = DesktopInputEvent::kKey;
    key.name = name;
    key.pressed = pressed;
    DeliverDesktopInputEvent(key);
}

void WindowHost::FrameRectInWindow(int windowWidth, int windowHeight, double& x, double& y, double& width,
                                   double& height) const
{
    const double frameWidth = m_FrameWidth > 0 ? m_FrameWidth : m_Options.screenSize.width * m_Options.scale;
    const double frameHeight = m_FrameHeight > 0 ? m_FrameHeight : m_Options.screenSize.height * m_Options.scale;
    if (windowWidth <= 0 || windowHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
    {
        x = y = 0;
        width = frameWidth;
        height = frameHeight;
        return;
    }
    const double scale = std::min(windowWidth / frameWidth, windowHeight / frameHeight);
    width = std::round(frameWidth * scale);
    height = std::round(frameHeight * scale);
    x = std::floor((windowWidth - width) / 2);
    y = std::floor((windowHeight - height) / 2);
}

void WindowHost::WindowToFrame(double wx, double wy, double& fx, double& fy) const
{
    fx = wx;
    fy = wy;
    // With a renderer, SDL's logical size has mapped the point onto the frame already.
    if (m_Presenter == nullptr || m_Window == nullptr)
        return;
    int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    SDL_GetWindowSize(m_Window, &width, &height);
    if (!m_Presenter->DrawableSize(pixelWidth, pixelHeight) || width <= 0 || height <= 0)
        return;
    // Events come in the window's points; the frame lies in its pixels.
    const double px = wx * pixelWidth / width, py = wy * pixelHeight / height;
    double x = 0, y = 0, w = 0, h = 0;
    FrameRectInWindow(pixelWidth, pixelHeight, x, y, w, h);
    const double frameWidth = m_FrameWidth > 0 ? m_FrameWidth : w;
    const double frameHeight = m_FrameHeight > 0 ? m_FrameHeight : h;
    fx = w > 0 ? (px - x) * frameWidth / w : px;
    fy = h > 0 ? (py - y) * frameHeight / h : py;
}

void WindowHost::DeliverMouseAt(double x, double y)
{
    // The frame's pixels, then its points; a point on the bars beside the frame lies
    // outside the screen, as the mouse does off a desktop's screen.
    double fx = 0, fy = 0;
    WindowToFrame(x, y, fx, fy);
    const double scale = m_Options.scale > 0 ? m_Options.scale : 1.0;
    DesktopInputEvent move;
    move.kind = DesktopInputEvent::kMove;
    move.x = fx / scale;
    move.y = fy / scale;
    DeliverDesktopInputEvent(move);
}

void WindowHost::ReleaseHeldKeys()
{
    const std::set<std::string> held = m_HeldKeys;
    for (const std::string& name : held)
        DeliverKey(name, false);
}

void WindowHost::LayerPresented(Layer& layer)
{
    View* view = dynamic_cast<View*>(layer.Delegate());
    Window* window = view != nullptr ? view->GetWindow() : nullptr;
    if (window != nullptr && window->GetScreen() != Screen::Main())
        return;
    m_LastLayer = Ref<Layer>(&layer);
    m_OverlayStamp = WindowOverlayStamp(layer);
    m_FrameNumber = ++m_PresentCount;
    m_FrameDirty = true;
    // Presented straight from the layer's storage where nothing shows over it; the window's
    // other views with contents (a movie, an ad banner) are drawn over the frame's pixels.
    const eagl::EAGLLayer* drawable = dynamic_cast<const eagl::EAGLLayer*>(&layer);
    m_DirectPending = m_Presenter != nullptr && m_OverlayStamp == 0 && drawable != nullptr && drawable->HasPendingFrame();
    if (m_DirectPending)
    {
        m_FrameWidth = drawable->StorageWidth();
        m_FrameHeight = drawable->StorageHeight();
        return;
    }
    m_Frame_ = ComposeWindowFrame(layer);
    m_FrameWidth = m_Frame_.width;
    m_FrameHeight = m_Frame_.height;
}

void WindowHost::HandleEvent(Application& application, const SDL_Event& event)
{
    const double scale = m_Options.scale > 0 ? m_Options.scale : 1.0;
    switch (event.type)
    {
    case SDL_QUIT:
        application.Quit();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            application.Quit();
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ReleaseHeldKeys(); // their releases go to the window that has the focus now
        else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        {
            // A Wayland surface's EGL window takes the size from us; the frame shows again
            // fitted into the new size.
            if (m_WaylandWindow != nullptr)
            {
                int width = 0, height = 0;
                SDL_GetWindowSizeInPixels(m_Window, &width, &height);
                if (width > 0 && height > 0)
                    wl_egl_window_resize(static_cast<wl_egl_window*>(m_WaylandWindow), width, height, 0, 0);
            }
            m_FrameDirty = m_FrameWidth != 0;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    {
        if (event.type == SDL_MOUSEMOTION ? event.motion.which == SDL_TOUCH_MOUSEID : event.button.which == SDL_TOUCH_MOUSEID)
            break; // touch screens report their fingers themselves
        if (!m_Options.mouseIsFinger)
        {
            if (event.type == SDL_MOUSEMOTION)
            {
                DeliverMouseAt(event.motion.x, event.motion.y);
                break;
            }
            const int button = EngineMouseButton(event.button.button);
            if (button < 0)
                break;
            DeliverMouseAt(event.button.x, event.button.y);
            DeliverKey("mouse " + std::to_string(button), event.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        TouchInput touch;
        touch.finger = 0;
        if (event.type == SDL_MOUSEMOTION)
        {
            if (!m_MouseDown)
                break;
            touch.phase = kTouchPhaseMoved;
            double fx = 0, fy = 0;
            WindowToFrame(event.motion.x, event.motion.y, fx, fy);
            touch.location = {fx / scale, fy / scale};
        }
        else
        {
            if (event.button.button != SDL_BUTTON_LEFT)
                break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (down == m_MouseDown)
                break;
            m_MouseDown = down;
            touch.phase = down ? kTouchPhaseBegan : kTouchPhaseEnded;
            double fx = 0, fy = 0;
            WindowToFrame(event.button.x, event.button.y, fx, fy);
            touch.location = {fx / scale, fy / scale};
        }
        application.PostTouches({touch});
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        const int64_t sdlFinger = static_cast<int64_t>(event.tfinger.fingerId);
        auto it = m_Fingers.find(sdlFinger);
        TouchInput touch;
        if (event.type == SDL_FINGERDOWN)
        {
            if (it != m_Fingers.end())
                break;
            it = m_Fingers.emplace(sdlFinger, m_NextFinger++).first;
            touch.phase = kTouchPhaseBegan;
        }
        else
        {
            if (it == m_Fingers.end())
                break;
            touch.phase = event.type == SDL_FINGERUP ? kTouchPhaseEnded : kTouchPhaseMoved;
        }
        touch.finger = it->second;
        // Fingers come in parts of the window, which shows the frame (maybe between bars):
        // points of the frame, as the mouse's.
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(m_Window, &windowWidth, &windowHeight);
        double fx = 0, fy = 0;
        if (m_Presenter != nullptr)
            WindowToFrame(event.tfinger.x * windowWidth, event.tfinger.y * windowHeight, fx, fy);
        else
        {
            int outputWidth = 0, outputHeight = 0;
            if (m_Renderer == nullptr || SDL_GetRendererOutputSize(m_Renderer, &outputWidth, &outputHeight) != 0)
                SDL_GetWindowSizeInPixels(m_Window, &outputWidth, &outputHeight);
            double x = 0, y = 0, w = 0, h = 0;
            FrameRectInWindow(outputWidth, outputHeight, x, y, w, h);
            const double frameWidth = m_FrameWidth > 0 ? m_FrameWidth : w, frameHeight = m_FrameHeight > 0 ? m_FrameHeight : h;
            fx = w > 0 ? (event.tfinger.x * outputWidth - x) * frameWidth / w : 0;
            fy = h > 0 ? (event.tfinger.y * outputHeight - y) * frameHeight / h : 0;
        }
        touch.location = {fx / scale, fy / scale};
        touch.force = event.tfinger.pressure;
        if (event.type == SDL_FINGERUP)
            m_Fingers.erase(it);
        application.PostTouches({touch});
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        ConnectController(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        DisconnectController(event.cdevice.which);
        break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        const int32_t instance = event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which : event.cbutton.which;
        auto it = m_Controllers.find(instance);
        if (it != m_Controllers.end())
            ApplyControllerEvent(*it->second.controller, event);
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        if (event.wheel.which == SDL_TOUCH_MOUSEID || m_Options.mouseIsFinger)
            break;
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        DesktopInputEvent wheel;
        wheel.kind = DesktopInputEvent::kWheel;
        wheel.x = event.wheel.preciseX * flip;
        wheel.y = event.wheel.preciseY * flip;
        DeliverDesktopInputEvent(wheel);
        break;
    }
    case SDL_TEXTINPUT:
        application.PostText(event.text.text);
        break;
    case SDL_KEYDOWN:
        // F11, as on a desktop's other programs: the window fills the screen or comes back.
        if (event.key.keysym.sym == SDLK_F11)
        {
            if (event.key.repeat == 0)
                SetFullScreen(!m_FullScreen);
            break;
        }
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
            application.PostText("\n");
        else if (event.key.keysym.sym == SDLK_BACKSPACE)
            application.PostDeleteBackward();
        DeliverKey(EngineKeyName(event.key.keysym.sym), true);
        break;
    case SDL_KEYUP:
        if (event.key.keysym.sym != SDLK_F11)
            DeliverKey(EngineKeyName(event.key.keysym.sym), false);
        break;
    default:
        break;
    }
}

void WindowHost::FitWindowToFrame()
{
    // The game may turn the screen (a landscape game on a portrait device): the window takes
    // the frame's shape, so its pixels are the frame's. Asked once per shape, and not of a
    // window made full screen: a window system that keeps its own size (a tiling or
    // full-screen desktop, a window the user resized) has the frame scaled into the window
    // between bars, its mouse positions mapped back.
    const int width = static_cast<int>(m_FrameWidth), height = static_cast<int>(m_FrameHeight);
    if (width == m_FittedWidth && height == m_FittedHeight)
        return;
    m_FittedWidth = width;
    m_FittedHeight = height;
    if (m_Renderer != nullptr)
        SDL_RenderSetLogicalSize(m_Renderer, width, height);
    if (m_FullScreen)
        return;
    const auto outputIs = [&](int w, int h)
    {
        int outputWidth = 0, outputHeight = 0;
        if (m_Presenter != nullptr)
            return m_Presenter->DrawableSize(outputWidth, outputHeight) && outputWidth == w && outputHeight == h;
        if (m_Renderer != nullptr)
            return SDL_GetRendererOutputSize(m_Renderer, &outputWidth, &outputHeight) == 0 && outputWidth == w &&
                   outputHeight == h;
        SDL_GetWindowSizeInPixels(m_Window, &outputWidth, &outputHeight);
        return outputWidth == w && outputHeight == h;
    };
    if (outputIs(width, height))
        return;
    SDL_SetWindowSize(m_Window, width, height);
    if (m_WaylandWindow != nullptr)
        wl_egl_window_resize(static_cast<wl_egl_window*>(m_WaylandWindow), width, height, 0, 0);
    // The output takes the new size from the window system's answer, which the event queue
    // brings; a window system that refuses leaves the frame scaled into the window.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        SDL_PumpEvents();
        if (outputIs(width, height))
            return;
        SDL_Delay(2);
    }
}

bool WindowHost::DrawDirectly()
{
    FitWindowToFrame();
    int width = 0, height = 0;
    if (!m_Presenter->DrawableSize(width, height))
        return false;
    double x = 0, y = 0, w = 0, h = 0;
    FrameRectInWindow(width, height, x, y, w, h);
    const eagl::WindowPresenter::Rect target{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                                             static_cast<int>(h)};
    Image shown;
    // A frame shown again (the window resized or made full screen) was handed over already.
    Image* wanted = WantsShownFrame(m_FrameNumber) && m_FrameNumber != m_HandedOver ? &shown : nullptr;
    eagl::EAGLLayer* drawable = m_DirectPending ? dynamic_cast<eagl::EAGLLayer*>(m_LastLayer.Get()) : nullptr;
    bool ok = drawable != nullptr && drawable->HasPendingFrame() && m_Presenter->PresentLayer(*drawable, target, wanted);
    if (!ok)
    {
        // The frame's pixels, read back when the storage could not be shown from.
        if (m_DirectPending && m_LastLayer)
        {
            ComposeWindowFrame(*m_LastLayer, m_Frame_);
            m_DirectPending = false;
        }
        ok = m_Frame_.width != 0 && m_Presenter->PresentImage(m_Frame_, target, wanted);
    }
    if (!ok)
        return false;
    ++m_Shown;
    if (shown.width != 0)
    {
        m_HandedOver = m_FrameNumber;
        FrameShown(m_FrameNumber, shown);
    }
    return true;
}

void WindowHost::Draw()
{
    if (!m_FrameDirty || m_FrameWidth == 0 || m_FrameHeight == 0)
        return;
    if (m_Presenter != nullptr)
    {
        m_FrameDirty = false;
        DrawDirectly();
        return;
    }
    if (m_Renderer == nullptr || m_Frame_.width == 0 || m_Frame_.height == 0)
        return;
    m_FrameDirty = false;
    EngineContextScope keep(m_Window, m_GLRenderer);
    FitWindowToFrame();
    if (m_Texture == nullptr || m_TextureWidth != m_Frame_.width || m_TextureHeight != m_Frame_.height)
    {
        if (m_Texture != nullptr)
            SDL_DestroyTexture(m_Texture);
        m_Texture = SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                      static_cast<int>(m_Frame_.width), static_cast<int>(m_Frame_.height));
        m_TextureWidth = m_Frame_.width;
        m_TextureHeight = m_Frame_.height;
        // A screen is opaque: the frame's colours are shown as they are, whatever its alpha.
        if (m_Texture != nullptr)
            SDL_SetTextureBlendMode(m_Texture, SDL_BLENDMODE_NONE);
    }
    if (m_Texture == nullptr)
        return;
    SDL_UpdateTexture(m_Texture, nullptr, m_Frame_.rgba.data(), static_cast<int>(m_Frame_.width * 4));
    // The bars beside a frame of another shape than the window's are black.
    SDL_SetRenderDrawColor(m_Renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_Renderer);
    SDL_RenderCopy(m_Renderer, m_Texture, nullptr, nullptr);
    // Read back before the present: a GL renderer's drawn buffer is undefined once shown,
    // the software renderer's surface is what the present puts in the window. The whole
    // window is read, so a window the window system sized otherwise gives its own size.
    Image shown;
    int width = 0, height = 0;
    if (WantsShownFrame(m_FrameNumber) && m_FrameNumber != m_HandedOver &&
        SDL_GetRendererOutputSize(m_Renderer, &width, &height) == 0 && width > 0 && height > 0)
    {
        shown.width = static_cast<uint32_t>(width);
        shown.height = static_cast<uint32_t>(height);
        shown.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        SDL_RenderSetLogicalSize(m_Renderer, 0, 0);
        if (SDL_RenderReadPixels(m_Renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shown.rgba.data(), width * 4) != 0)
            shown = Image();
        SDL_RenderSetLogicalSize(m_Renderer, m_FittedWidth, m_FittedHeight);
    }
    SDL_RenderPresent(m_Renderer);
    ++m_Shown;
    if (shown.width != 0)
    {
        m_HandedOver = m_FrameNumber;
        FrameShown(m_FrameNumber, shown);
    }
}

void WindowHost::Step(Application& application)
{
    SDL_Event event;
    for (;;)
    {
        bool got = false;
        {
            // A GL renderer may finish its drawing on a window event; the engine's own work
            // on the event runs outside the scope, in whatever context it chooses.
            EngineContextScope keep(m_Window, m_GLRenderer);
            got = SDL_PollEvent(&event) != 0;
        }
        if (!got)
            break;
        HandleEvent(application, event);
    }
    if (m_Options.steppedClock && IsClockManual())
        ManualClock::Advance(m_Options.clockStep);
    DeliverScriptEvents(m_Script, m_NextEvent, m_Frame);
    DisplayLink::Vsync();
    const uint64_t presentsBefore = m_PresentCount;
    RunLoop::Main().RunUntilIdle();
    // Nothing presented (the engine is paused under a movie) but what shows over the last
    // frame changed: that is a new frame too.
    if (m_PresentCount == presentsBefore && m_LastLayer && WindowOverlayStamp(*m_LastLayer) != m_OverlayStamp)
    {
        Ref<Layer> layer = m_LastLayer;
        LayerPresented(*layer);
    }
    Draw();
    ++m_Frame;
}

void WindowHost::Run(Application& application)
{
    m_Stop = false;
    if (m_Window == nullptr && !Open(nullptr))
        return;
    if (m_Options.steppedClock && !IsClockManual())
        ManualClock::Install();
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(DisplayLink::kRefreshPeriod));
    while (!m_Stop && !application.IsTerminated() && (m_Options.frames < 0 || m_Frame < m_Options.frames))
    {
        next += period;
        Step(application);
        // A display does not make up for refreshes the program missed (a stall, a stopped
        // process, a busy machine): whole refreshes behind are skipped, not run back to back,
        // which would play the game fast forward with a stepped clock.
        const auto behind = std::chrono::steady_clock::now() - next;
        if (behind > period)
            next += (behind / period) * period;
        std::this_thread::sleep_until(next);
    }
}
} // namespace uikit
