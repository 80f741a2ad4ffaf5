#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <thread>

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

// A refresh that took far longer than its period (a stall, a process stopped and let go)
// is not made up with refreshes run back to back: the display goes on at its pace, so the
// refreshes after it take their periods too (a game on the stepped clock would otherwise
// run fast forward, and input sent frames apart would reach it within one frame).
TEST(WindowHost, RefreshesMissedInAStallAreSkipped)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    Application::Shared().ResetForTesting();
    WindowHostOptions options;
    options.screenSize = {160, 240};
    options.scale = 1.0;
    options.frames = 30;
    WindowHost host(options);
    std::string error;
    if (!host.Open(&error))
        GTEST_SKIP() << "SDL video is not available: " << error;

    // The first refresh stalls for the time of 24 refreshes.
    const auto period = std::chrono::duration<double>(DisplayLink::kRefreshPeriod);
    const auto stall = 24 * period;
    RunLoop::Main().PerformBlock([stall] { std::this_thread::sleep_for(stall); });
    const auto start = std::chrono::steady_clock::now();
    host.Run(Application::Shared());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(host.Frame(), 30);
    // Made up, the 29 refreshes after the stall would end with the 30 refreshes' time (the
    // stall's 24 run back to back); skipped, they take 28 periods at least after it.
    EXPECT_GE(took.count(), (stall + 28 * period).count());
    Application::Shared().ResetForTesting();
    SetHost(nullptr);
    Screen::SetMainScreen(New<Screen>());
}

TEST(WindowHost, ControllerEventsMoveTheExtendedPad)
{
    Ref<gamecontroller::Controller> controller = New<gamecontroller::Controller>();
    gamecontroller::ExtendedGamepad& pad = *controller->GetExtendedGamepad();
    auto button = [&](uint8_t which, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.button = which;
        WindowHost::ApplyControllerEvent(*controller, event);
    };
    auto axis = [&](uint8_t which, int16_t value)
    {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.axis = which;
        event.caxis.value = value;
        WindowHost::ApplyControllerEvent(*controller, event);
    };

    button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(pad.ButtonA()->IsPressed());
    button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_FALSE(pad.ButtonA()->IsPressed());

    // The d-pad's buttons make its axes; releasing one direction keeps the other axis.
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_TRUE(pad.Dpad()->Up()->IsPressed());
    EXPECT_TRUE(pad.Dpad()->Left()->IsPressed());
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    EXPECT_FALSE(pad.Dpad()->Up()->IsPressed());
    EXPECT_FLOAT_EQ(pad.Dpad()->XAxis()->Value(), -1);

    // Stick y points up on the pad; -32768 is clamped to -1; triggers never go negative.
    axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_FLOAT_EQ(pad.LeftThumbstick()->YAxis()->Value(), -1);
    axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    EXPECT_FLOAT_EQ(pad.RightThumbstick()->XAxis()->Value(), -1);
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384);
    EXPECT_NEAR(pad.LeftTrigger()->Value(), 0.5f, 0.001f);

    int pauses = 0;
    controller->SetControllerPausedHandler([&pauses](gamecontroller::Controller*) { ++pauses; });
    button(SDL_CONTROLLER_BUTTON_START, true);
    button(SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_EQ(pauses, 1);
}
