#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "Platform/UIKit/WindowHost/WindowHost.h"

using namespace uikit;

// Built and smoke-tested only, with SDL's dummy video driver: no display is needed.
TEST(WindowHost, OpensWithoutADisplayAndClosingTerminates)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    Application::Shared().ResetForTesting();
    WindowHostOptions options;
    options.screenSize = {160, 240};
    options.scale = 1.0;
    options.frames = 3;
    WindowHost host(options);
    std::string error;
    if (!host.Open(&error))
        GTEST_SKIP() << "SDL video is not available: " << error;

    Ref<Window> window = New<Window>(Screen::Main()->Bounds());
    window->MakeKeyAndVisible();
    Ref<View> view = New<View>(Rect{0, 0, 160, 240});
    window->AddSubview(view.Get());
    Image frame;
    frame.width = 160;
    frame.height = 240;
    frame.rgba.assign(160 * 240 * 4, 0x80);
    view->GetLayer()->PresentContents(frame);

    Application& application = Application::Shared();
    host.Run(application);
    EXPECT_EQ(host.Frame(), 3);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    host.Step(application);
    EXPECT_TRUE(application.IsTerminated());
    window = nullptr;
    Application::Shared().ResetForTesting();
    SetHost(nullptr);
    Screen::SetMainScreen(New<Screen>());
}
