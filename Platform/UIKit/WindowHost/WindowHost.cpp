#include "Platform/UIKit/WindowHost/WindowHost.h"

#include <SDL.h>

#include <chrono>
#include <thread>

namespace uikit
{
WindowHost::WindowHost(const WindowHostOptions& options) : m_Options(options)
{
    Screen::SetMainScreen(New<Screen>(m_Options.screenSize, m_Options.scale));
}

WindowHost::~WindowHost()
{
    if (m_Texture != nullptr)
        SDL_DestroyTexture(m_Texture);
    if (m_Renderer != nullptr)
        SDL_DestroyRenderer(m_Renderer);
    if (m_Window != nullptr)
        SDL_DestroyWindow(m_Window);
    if (m_SdlStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
    const int width = static_cast<int>(m_Options.screenSize.width * m_Options.scale);
    const int height = static_cast<int>(m_Options.screenSize.height * m_Options.scale);
    m_Window = SDL_CreateWindow(m_Options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    if (m_Window == nullptr)
    {
        if (error != nullptr)
            *error = SDL_GetError();
        return false;
    }
    m_Renderer = SDL_CreateRenderer(m_Window, -1, 0);
    if (m_Renderer == nullptr)
        m_Renderer = SDL_CreateRenderer(m_Window, -1, SDL_RENDERER_SOFTWARE);
    // Without a renderer the window still delivers input; frames are not shown.
    SDL_StartTextInput();
    return true;
}

void WindowHost::LayerPresented(Layer& layer)
{
    View* view = dynamic_cast<View*>(layer.Delegate());
    Window* window = view != nullptr ? view->GetWindow() : nullptr;
    if (window != nullptr && window->GetScreen() != Screen::Main())
        return;
    m_Frame_ = layer.Contents();
    m_FrameDirty = true;
}

void WindowHost::HandleEvent(Application& application, const SDL_Event& event)
{
    const double scale = m_Options.scale > 0 ? m_Options.scale : 1.0;
    switch (event.type)
    {
    case SDL_QUIT:
        application.Terminate();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            application.Terminate();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    {
        if (event.type == SDL_MOUSEMOTION ? event.motion.which == SDL_TOUCH_MOUSEID : event.button.which == SDL_TOUCH_MOUSEID)
            break; // touch screens report their fingers themselves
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
        const Rect bounds = Screen::Main()->Bounds();
        touch.location = {event.tfinger.x * bounds.width, event.tfinger.y * bounds.height};
        touch.force = event.tfinger.pressure;
        if (event.type == SDL_FINGERUP)
            m_Fingers.erase(it);
        application.PostTouches({touch});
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
        break;
    default:
        break;
    }
}

void WindowHost::Draw()
{
    if (m_Renderer == nullptr || !m_FrameDirty || m_Frame_.width == 0 || m_Frame_.height == 0)
        return;
    m_FrameDirty = false;
    if (m_Texture == nullptr || m_TextureWidth != m_Frame_.width || m_TextureHeight != m_Frame_.height)
    {
        if (m_Texture != nullptr)
            SDL_DestroyTexture(m_Texture);
        m_Texture = SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                      static_cast<int>(m_Frame_.width), static_cast<int>(m_Frame_.height));
        m_TextureWidth = m_Frame_.width;
        m_TextureHeight = m_Frame_.height;
    }
    if (m_Texture == nullptr)
        return;
    SDL_UpdateTexture(m_Texture, nullptr, m_Frame_.rgba.data(), static_cast<int>(m_Frame_.width * 4));
    SDL_RenderClear(m_Renderer);
    SDL_RenderCopy(m_Renderer, m_Texture, nullptr, nullptr);
    SDL_RenderPresent(m_Renderer);
    ++m_Shown;
}

void WindowHost::Step(Application& application)
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        HandleEvent(application, event);
    DisplayLink::Vsync();
    RunLoop::Main().RunUntilIdle();
    Draw();
    ++m_Frame;
}

void WindowHost::Run(Application& application)
{
    m_Stop = false;
    if (m_Window == nullptr && !Open(nullptr))
        return;
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(DisplayLink::kRefreshPeriod));
    while (!m_Stop && !application.IsTerminated() && (m_Options.frames < 0 || m_Frame < m_Options.frames))
    {
        next += period;
        Step(application);
        std::this_thread::sleep_until(next);
    }
}
} // namespace uikit
