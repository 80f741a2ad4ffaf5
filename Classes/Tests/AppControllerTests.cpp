// The application controller's life and frame loop over the headless host, with the
// engine's entries recorded.
#include "Classes/Tests/AppShellTestSupport.h"

#include <cstdio>

#include "Classes/Talvo/GlesHelper.h"
#include "Classes/UI/TalvoView.h"
#include "Platform/EAGL/EAGL.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Input/TouchInput.h"

using namespace uikit;

namespace
{
using Calls = std::vector<std::string>;

// Standard output of a block, as the life-cycle lines are written with puts.
template <class F>
std::string CaptureStdout(F&& block)
{
    // Text still buffered from before would otherwise be written into the capture, and the block's
    // own last lines would stay in the buffer and miss it, hence a flush on either side.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    block();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
} // namespace

// The whole life is compared as one list, so the order is checked across phases as well as inside
// each of them.
TEST_F(AppShellFixture, LifeRunsLaunchActivateStartFramesResignActivateTerminateInOrder)
{
    const std::string out = CaptureStdout(
        [&]
        {
            LaunchAndStart();
            EXPECT_TRUE(GetTalvoShellState().engineStarted);
            // A failing ASSERT leaves only the lambda: the remaining steps are skipped, but the
            // comparisons below still run, against a shorter record.
            ASSERT_NE(nullptr, controller->GetDisplayLink());
            host->Vsync();
            host->Vsync();
            Application::Shared().ResignActive();
            // Drains the main loop while the application is inactive, so that nothing queued by
            // then is still waiting when it becomes active again.
            RunLoop::Main().RunUntilIdle();
            Application::Shared().BecomeActive();
            host->Vsync();
            Application::Shared().Terminate();
        });
    // The record holds six frames: two from showing the UI, two from the first refreshes, one
    // before the pause and one from the refresh after reactivation. Resuming therefore draws no
    // frame of its own.
    EXPECT_EQ(RecordedEngine::Get().LifeCalls(),
              (Calls{"initEngine", "startEngine", "updateDisplayList", "loadFirstLevel",
                     // showGameUI: a frame without present, then the repaint's frame
                     "playerLoop", "playerLoop", "setFocus 1",
                     // two display refreshes
                     "playerLoop", "playerLoop",
                     // resign: the repaint before pausing
                     "setFocus 0", "willPause", "playerLoop", "setPaused 1",
                     // activation resumes what the controller paused
                     "willResume", "setPaused 0", "setFocus 1", "playerLoop", "cleanupEngine"}));
    // The comparison is exact, so any other line printed between launch and termination fails here
    // too.
    EXPECT_EQ(out,
              "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n"
              "-> applicationWillResignActive()\n-> applicationDidBecomeActive()\n-> applicationWillTerminate()\n");
    // The snapshot of the inactive application was dropped on reactivation.
    EXPECT_EQ(nullptr, controller->SnapshotView());
}

TEST_F(AppShellFixture, LaunchNotificationReachesTheEngineBeforeItInitialises)
{
    Ref<Dictionary> options = New<Dictionary>();
    LocalNotification notification;
    notification.alertBody = "burn";
    // The struct is boxed so the dictionary can hold it as an object. Its body "burn" comes back
    // as the argument in the recorded call, which shows that the content arrives and not just the
    // event.
    options->Set(kApplicationLaunchOptionsLocalNotificationKey, MakeBox(notification));
    Launch(options.Get());
    EXPECT_EQ(RecordedEngine::Get().LifeCalls(), (Calls{"addLocalNotification burn", "initEngine"}));
    EXPECT_TRUE(Device::Current().IsGeneratingDeviceOrientationNotifications());
    // Launched, not started: no display link, the start waits for the activation.
    EXPECT_EQ(nullptr, controller->GetDisplayLink());
}

TEST_F(AppShellFixture, TwoActivationsBeforeTheStartStartOnce)
{
    Launch();
    Application::Shared().BecomeActive();
    Application::Shared().BecomeActive();
    // A resign before the scheduled start only marks the application inactive.
    Application::Shared().ResignActive();
    // The start queued by the activations runs here, after the resign, and still takes place
    // although the application is inactive by then. The resign found no started engine, so it had
    // nothing to pause.
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(1u, RecordedEngine::Get().Count("startEngine"));
    EXPECT_EQ(0u, RecordedEngine::Get().Count("willPause"));
    EXPECT_TRUE(GetTalvoShellState().applicationInactive);
}

TEST_F(AppShellFixture, SecondStartIsAnAssertionFailure)
{
    LaunchAndStart();
    std::vector<std::string> failures;
    // The observer gathers the message, so the failed assertion can be compared as text. It holds
    // a reference to the local vector and has to be removed before the test returns.
    SetAssertionObserver([&](const std::string& text) { failures.push_back(text); });
    controller->StartTalvo(&Application::Shared());
    SetAssertionObserver(nullptr);
    EXPECT_EQ(failures, (Calls{"[TalvoAppController startTalvo:] called after Talvo has been initialized"}));
}

TEST_F(AppShellFixture, ResignWhilePausedLeavesThePlayerPaused)
{
    LaunchAndStart();
    // Set directly in the recorder, so the pause does not come from the controller. The controller
    // resumes only a pause it made itself, which is why only the focus calls are expected below.
    RecordedEngine::Get().paused = true;
    RecordedEngine::Get().calls.clear();
    Application::Shared().ResignActive();
    Application::Shared().BecomeActive();
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(RecordedEngine::Get().LifeCalls(), (Calls{"setFocus 0", "setFocus 1"}));
    EXPECT_TRUE(RecordedEngine::Get().paused);
}

TEST_F(AppShellFixture, OnlyBackgroundBehaviourZeroAndOnePause)
{
    // The values 2 and -1 lie on either side of the pausing pair: a rule such as "at most 1" would
    // wrongly pause for -1, and "not 0" would get both 0 and 2 wrong.
    const struct
    {
        int32_t behaviour;
        bool pauses;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        // Each case gets a fresh application. The framework has already called SetUp before the
        // body and calls TearDown after it, so tearing down first keeps the calls paired.
        TearDown();
        SetUp();
        LaunchAndStart();
        RecordedEngine::Get().backgroundBehaviour = c.behaviour;
        // Dropped after the start, so the count of willPause covers the resign alone.
        RecordedEngine::Get().calls.clear();
        Application::Shared().ResignActive();
        RunLoop::Main().RunUntilIdle();
        EXPECT_EQ(c.pauses, RecordedEngine::Get().paused);
        EXPECT_EQ(c.pauses ? 1u : 0u, RecordedEngine::Get().Count("willPause"));
        // A paused, inactive application shows a snapshot (systems from 8.0).
        EXPECT_EQ(c.pauses, controller->SnapshotView() != nullptr);
    }
}

TEST_F(AppShellFixture, InactiveApplicationRepaintsNothing)
{
    LaunchAndStart();
    Application::Shared().ResignActive();
    // The resign has paused the player, which could stop frames by itself. Clearing the flag
    // leaves inactivity as the only reason for the refreshes to do nothing.
    RecordedEngine::Get().paused = false;
    RecordedEngine::Get().calls.clear();
    host->Vsync();
    host->Vsync();
    // Looks at the full record instead of LifeCalls, so even a call that prepares a frame would
    // fail.
    EXPECT_TRUE(RecordedEngine::Get().calls.empty());
}

TEST_F(AppShellFixture, QuitRunsTheHandlerOrEndsTheProcess)
{
    LaunchAndStart();
    TalvoQuitApplication();
    EXPECT_EQ(0, ExitStatus());
    EXPECT_TRUE(GetTalvoShellState().applicationInactive);

    // Back to a value that the first quit did not leave, so a second exit with status 0 would
    // show.
    ExitStatus() = -1;
    int handled = 0;
    controller->SetQuitHandler([&] { ++handled; });
    TalvoQuitApplication();
    EXPECT_EQ(1, handled);
    EXPECT_EQ(-1, ExitStatus());
}

TEST_F(AppShellFixture, NotificationsAndURLsArePostedForPlugins)
{
    Launch();
    std::vector<std::string> posted;
    Ref<Dictionary> lastInfo;
    auto observe = [&](const char* name)
    {
        // The name is captured by value because the parameter is gone once observe returns, while
        // the callback runs later. The vector and lastInfo are captured by reference, so both
        // observers are removed before the test ends.
        return NotificationCenter::Default().AddObserverForName(
            name, nullptr,
            [&, name](Notification* n)
            {
                EXPECT_EQ(n->GetObject(), controller.Get());
                posted.push_back(name);
                // Keeping a reference lets the dictionary be examined after the post has finished.
                // The cast is there because Ref holds a non-const object.
                if (const Dictionary* info = n->UserInfoDictionary())
                    lastInfo = Ref<Dictionary>(const_cast<Dictionary*>(info));
            });
    };
    Ref<Object> a = observe("kTalvoOnOpenURL");
    Ref<Object> b = observe("kTalvoDidReceiveRemoteNotification");

    // A URL without source application or annotation carries only "url".
    Ref<URL> url = URL::FromString("talvo://open");
    EXPECT_TRUE(Application::Shared().OpenURLFromApplication(url.Get(), nullptr, nullptr));
    ASSERT_TRUE(lastInfo);
    ASSERT_EQ(1u, lastInfo->Count());
    EXPECT_EQ(lastInfo->Get("url"), url.Get());

    // The background fetch is always answered "no data" (1).
    int64_t answer = -1;
    Application::Shared().ReceiveRemoteNotification(MakeBox(PropertyList::Dictionary({})).Get(),
                                                    [&](int64_t result) { answer = result; });
    // Checked straight after the call without running the main loop, so the handler has to be
    // answered before the call returns.
    EXPECT_EQ(1, answer);
    EXPECT_EQ(posted, (Calls{"kTalvoOnOpenURL", "kTalvoDidReceiveRemoteNotification"}));
    EXPECT_EQ(1u, RecordedEngine::Get().Count("addRemoteNotification"));
    NotificationCenter::Default().RemoveObserver(a.Get());
    NotificationCenter::Default().RemoveObserver(b.Get());
}

TEST(FrameLoopTest, FrameIntervalFollowsTheTargetRate)
{
    // The intervals match 60 divided by the rate, rounded down and never below 1: 45 gives 1, 25
    // gives 2, and 90 would give 0 but is raised to 1. Rates of zero or less also give 1, so there
    // is no division by zero.
    const struct
    {
        int32_t rate;
        int64_t interval;
    } cases[] = {{60, 1}, {45, 1}, {30, 2}, {25, 2}, {20, 3}, {1, 60}, {0, 1}, {-5, 1}, {90, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.interval, FrameIntervalForRate(c.rate)) << c.rate;
}

TEST_F(AppShellFixture, RenderingAPISelectionFollowsTheSystemVersion)
{
    struct Case
    {
        const char* version;
        // Listed in order of preference: with {4, 2}, 4 wins on 9.3 with a device, and 2 is the
        // fallback when the version or the missing device rules 4 out.
        std::vector<int32_t> preferred;
        bool metalDevice;
        int32_t selected;
    };
    // Static, so the lambda below can read it without a capture. Only a lambda without captures
    // converts to the plain function pointer that is registered, and the unary plus forces that
    // conversion.
    static void* s_Device = reinterpret_cast<void*>(0x1234);
    RegisterFrameworkFunction(Framework::kMetal, "MTLCreateSystemDefaultDevice",
                              reinterpret_cast<void*>(+[]() -> void* { return s_Device; }));
    const Case cases[] = {
        // Metal is taken only from 8.0 and when the system answers a device.
        {"9.3", {4, 2}, true, 4},
        {"7.1", {4, 2}, true, 2},
        {"9.3", {4, 2}, false, 2},
        // OpenGL ES 3 only from 7.0: nothing usable leaves 0.
        {"6.1", {3}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        // The selection outlives a controller, so a new controller alone would not clear the
        // previous case's result.
        ResetTalvoRenderingForTesting();
        Device::Current().SetSystemVersion(c.version);
        // Has to follow the version change, as the flags are computed from the version set at that
        // moment.
        ComputeIOSVersionFlags();
        SetFrameworkAvailable(Framework::kMetal, c.metalDevice);
        RecordedEngine::Get().preferredAPIs = c.preferred;
        Ref<TalvoAppController> app = New<TalvoAppController>();
        app->SelectRenderingAPI();
        const int32_t selected = TalvoSelectedRenderingAPI();
        // OpenGL ES needs the system's EGL; where it has none, ES selections give 0.
        if (c.selected == 2 && selected == 0 && TalvoGetSelectionContextEAGL() == nullptr)
            continue;
        EXPECT_EQ(c.selected, selected);
        EXPECT_EQ(c.selected == 4, TalvoGetMetalDevice() != nullptr);
    }
    SetFrameworkAvailable(Framework::kMetal, false);
}

TEST_F(AppShellFixture, PresentIsSkippedWhileSuppressedOrInactive)
{
    LaunchAndStart();
    TalvoInitMainDisplayRendering();
    TalvoNotifyGfxInited();
    DisplayConnection* main = controller->MainDisplay();
    ASSERT_NE(nullptr, main);
    ASSERT_NE(nullptr, main->Surface());
    // Asking for another size marks the surface for recreation, and a present that goes through
    // carries it out. The flag thus tells whether a present was skipped, and a skipped one keeps
    // the request for the next.
    main->RequestRenderingResolution(Size{100, 50});
    GetTalvoShellState().presentSuppressed = true;
    TalvoNotifyPresent(nullptr);
    EXPECT_TRUE(main->NeedRecreateSurface());
    GetTalvoShellState().presentSuppressed = false;
    TalvoNotifyPresent(nullptr);
    EXPECT_FALSE(main->NeedRecreateSurface());
    EXPECT_EQ(100u, main->Surface()->targetWidth);
}

TEST_F(AppShellFixture, EveryFrameHandsTheMainSurfacesToTheEngineInsideTheMainContext)
{
    // The OpenGL ES surfaces on real GL: the main display's record gets its own context.
    SetDisplaySurfaceVariant(kTalvoAPIOpenGLES2, &GetDisplaySurfaceVariantGLES());
    // The records (with their layer and context) go while their variant is installed.
    struct RemoveVariant
    {
        AppShellFixture& fixture;
        // Runs on a failed ASSERT as well, and before the fixture's own TearDown. The order
        // matters: queued work is drained first, the display link is stopped while the controller
        // can still be reached, and the variant is removed last.
        ~RemoveVariant()
        {
            RunLoop::Main().RunUntilIdle();
            Application::Shared().ResetForTesting();
            if (fixture.controller && fixture.controller->GetDisplayLink() != nullptr)
                fixture.controller->GetDisplayLink()->Invalidate();
            fixture.controller = nullptr;
            DisplayManager::Destroy();
            SetDisplaySurfaceVariant(kTalvoAPIOpenGLES2, nullptr);
        }
    } removeVariant{*this};
    LaunchAndStart();
    TalvoInitMainDisplayRendering();
    TalvoNotifyGfxInited();
    DisplayConnection* main = controller->MainDisplay();
    ASSERT_NE(nullptr, main);
    ASSERT_NE(nullptr, main->Surface());
    eagl::Context* mainContext = TalvoGetMainDisplayContextGLES();
    ASSERT_NE(nullptr, mainContext);
    // Stand-ins for the engine's surfaces (no device makes real ones here).
    RenderSurfaceBase color{}, depth{};
    main->Surface()->colorSurface = &color;
    main->Surface()->depthSurface = &depth;

    // Static so that the captureless playerLoop below can write to it. It is cleared by hand
    // because a static keeps its value if the test is repeated.
    static eagl::Context* s_ContextInLoop;
    s_ContextInLoop = nullptr;
    TalvoEngineEntries entries = RecordedEngine::Entries();
    // Replaces just this entry of the recorder's set. It still records the call itself, because
    // the counts and the order check below depend on it.
    entries.playerLoop = []
    {
        RecordedEngine::Get().calls.push_back("playerLoop");
        s_ContextInLoop = eagl::Context::CurrentContext();
    };
    SetTalvoEngineEntries(entries);
    // With no context current beforehand, the one seen in the loop must have been set by the
    // frame, and finding null afterwards shows that it was put back.
    eagl::Context::SetCurrentContext(nullptr);
    RecordedEngine::Get().calls.clear();
    host->Vsync();
    host->Vsync();

    // Layout changes run frames of their own; every frame, however started, gets them.
    const Calls& calls = RecordedEngine::Get().calls;
    EXPECT_GE(RecordedEngine::Get().Count("playerLoop"), 2u);
    EXPECT_EQ(RecordedEngine::Get().Count("playerLoop"), RecordedEngine::Get().Count("setBackBuffers"));
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == "playerLoop")
        {
            // Keeps i - 2 from wrapping round, as the index is unsigned.
            ASSERT_GE(i, 2u);
            EXPECT_EQ((Calls{calls[i - 2], calls[i - 1]}), (Calls{"prepareFrameInput", "setBackBuffers"})) << i;
        }
    EXPECT_EQ(&color, RecordedEngine::Get().backColor);
    EXPECT_EQ(&depth, RecordedEngine::Get().backDepth);
    EXPECT_EQ(mainContext, s_ContextInLoop) << "the frame draws in the main display's context";
    EXPECT_EQ(nullptr, eagl::Context::CurrentContext()) << "the context current before the frame comes back";

    // Locals are destroyed in reverse order, so color and depth go before removeVariant tears down
    // the display. The surface has to let go of their addresses first.
    main->Surface()->colorSurface = nullptr;
    main->Surface()->depthSurface = nullptr;
}

TEST_F(AppShellFixture, TouchesOnTheEngineViewReachTheTouchTable)
{
    LaunchAndStart();
    CreateTalvoTouchTable();
    ASSERT_NE(nullptr, GetTouchTable());
    uikit::TouchInput finger;
    finger.finger = 1;
    finger.location = Point{10, 20};
    Application::Shared().HandleTouches({finger});
    // The count is read once a frame has ended, so finger 1 must still be held in the table at
    // that point.
    GetTouchTable()->TouchesEndOfFrame();
    EXPECT_EQ(1, GetTouchTable()->ActiveTouchCount());
    DestroyTalvoTouchTable();
}
