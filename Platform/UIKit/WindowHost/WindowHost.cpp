#include "Platform/UIKit/WindowHost/WindowHost.h"

#include <EGL/egl.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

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

bool WindowHost::Open(std::string* error)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        if (error != nullptr)
            *error = SDL_GetError();
        return false;
    }
    m_SdlStarted = true;
    if (m_Options.fitToDesktop)
        FitScaleToDesktop();
    const int width = static_cast<int>(m_Options.screenSize.width * m_Options.scale);
    const int height = static_cast<int>(m_Options.screenSize.height * m_Options.scale);
    const std::string title = m_Options.titleForScale ? m_Options.titleForScale(m_Options.scale) : m_Options.title;
    m_Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    if (m_Window == nullptr)
    {
        if (error != nullptr)
            *error = SDL_GetError();
        return false;
    }
    // The engine draws with its own OpenGL ES context and presents pixels: where it can, the
    // window loads no GL of its own. On X11 a thread holds one current context across GLX
    // and EGL, so an accelerated renderer (or a window surface kept in a texture) would take
    // the thread from the engine's context for good. SDL's software renderer shows the
    // pixels through the window system's shared memory.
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

void WindowHost::FitScaleToDesktop()
{
    // The window shows the screen's points at the scale; the desktop's usable area (less
    // its panels) must hold it whole, or its title, top and bottom are out of reach.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return;
    const Size points = m_Options.screenSize;
    const double most = std::min(usable.w / points.width, usable.h / points.height);
    if (!(most > 0) || m_Options.scale <= most)
        return;
    // Quarter steps keep the usual point sizes whole pixels.
    double fitted = std::floor(most * 4.0) / 4.0;
    if (fitted < 0.25)
        fitted = most;
    m_Options.scale = fitted;
    m_ScaleFitted = true;
    m_DesktopSize = Size{static_cast<double>(usable.w), static_cast<double>(usable.h)};
    SetMainScreenForSize(m_Options.screenSize, m_Options.scale, m_Options.scale, m_Options.orientationFromSize);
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

void WindowHost::DeliverMouseAt(double x, double y)
{
    // SDL gives the frame's pixels (the renderer's logical size scales a larger window).
    const double scale = m_Options.scale > 0 ? m_Options.scale : 1.0;
    DesktopInputEvent move;
    move.kind = DesktopInputEvent::kMove;
    move.x = x / scale;
    move.y = y / scale;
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
    // The window's other views with contents (a movie, an ad banner) show over the frame.
    m_Frame_ = ComposeWindowFrame(layer);
    m_LastLayer = Ref<Layer>(&layer);
    m_OverlayStamp = WindowOverlayStamp(layer);
    m_FrameNumber = ++m_PresentCount;
    m_FrameDirty = true;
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
            touch.location = {event.motion.x / scale, event.motion.y / scale};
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
            touch.location = {event.button.x / scale, event.button.y / scale};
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
        // Fingers come in parts of the window, which shows the frame: points of the frame,
        // as the mouse's (the main screen's bounds before the first frame).
        const Rect bounds = Screen::Main()->Bounds();
        const double width = m_FittedWidth > 0 ? m_FittedWidth / scale : bounds.width;
        const double height = m_FittedHeight > 0 ? m_FittedHeight / scale : bounds.height;
        touch.location = {event.tfinger.x * width, event.tfinger.y * height};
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
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
            application.PostText("\n");
        else if (event.key.keysym.sym == SDLK_BACKSPACE)
            application.PostDeleteBackward();
        DeliverKey(EngineKeyName(event.key.keysym.sym), true);
        break;
    case SDL_KEYUP:
        DeliverKey(EngineKeyName(event.key.keysym.sym), false);
        break;
    default:
        break;
    }
}

void WindowHost::FitWindowToFrame()
{
    // The game may turn the screen (a landscape game on a portrait device): the window takes
    // the frame's shape, so its pixels are the frame's. Asked once per shape: a window
    // system that keeps its own size (a tiling or full-screen desktop) has the frame scaled
    // into the window, its mouse positions scaled back (the renderer's logical size).
    const int width = static_cast<int>(m_Frame_.width), height = static_cast<int>(m_Frame_.height);
    if (width == m_FittedWidth && height == m_FittedHeight)
        return;
    m_FittedWidth = width;
    m_FittedHeight = height;
    SDL_RenderSetLogicalSize(m_Renderer, width, height);
    int outputWidth = 0, outputHeight = 0;
    if (SDL_GetRendererOutputSize(m_Renderer, &outputWidth, &outputHeight) == 0 && outputWidth == width &&
        outputHeight == height)
        return;
    SDL_SetWindowSize(m_Window, width, height);
    // The renderer takes the new size from the window system's answer, which the event
    // queue brings; a window system that refuses leaves the frame scaled into the window.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        SDL_PumpEvents();
        if (SDL_GetRendererOutputSize(m_Renderer, &outputWidth, &outputHeight) == 0 && outputWidth == width &&
            outputHeight == height)
            return;
        SDL_Delay(2);
    }
}

void WindowHost::Draw()
{
    if (m_Renderer == nullptr || !m_FrameDirty || m_Frame_.width == 0 || m_Frame_.height == 0)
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
    SDL_RenderClear(m_Renderer);
    SDL_RenderCopy(m_Renderer, m_Texture, nullptr, nullptr);
    // Read back before the present: a GL renderer's drawn buffer is undefined once shown,
    // the software renderer's surface is what the present puts in the window. The whole
    // window is read, so a window the window system sized otherwise gives its own size.
    Image shown;
    int width = 0, height = 0;
    if (WantsShownFrame(m_FrameNumber) && SDL_GetRendererOutputSize(m_Renderer, &width, &height) == 0 && width > 0 &&
        height > 0)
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
        FrameShown(m_FrameNumber, shown);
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
