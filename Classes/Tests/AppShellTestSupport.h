/*
 * Runs the application shell against a scripted engine and a headless host. The engine entries are
 * lambdas that capture nothing, so they reach one process-wide record through its static accessor:
 * tests set the answers there beforehand and read the call log afterwards. Setup resets that
 * record and the shell's shared state before it installs host and entries, and launching comes
 * after that. Teardown drains the run loop first, while controller, entries and host are still in
 * place.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/IOSVersionFlags.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/UI/TalvoViewControllerBaseiOS.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"

// The engine as the shell sees it, every entry recorded in call order.
struct RecordedEngine
{
    // Entries that only answer a question, such as isPaused or targetFrameRate, add nothing here.
    // Some acting entries append their argument, as in "setPaused 1".
    std::vector<std::string> calls;
    bool paused = false;
    int32_t backgroundBehaviour = 0;
    bool autorotating = false;
    int32_t requestedOrientation = 1;
    // One bit per orientation number: 0x1E sets bits 1 to 4, so 1 to 4 are enabled and 0 is not.
    uint32_t enabledOrientations = 0x1E;
    std::vector<int32_t> preferredAPIs{3};
    int32_t renderWidth = 0, renderHeight = 0;
    // The surfaces from the latest setBackBuffers call, borrowed and never freed here.
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;

    static RecordedEngine& Get()
    {
        static RecordedEngine engine;
        return engine;
    }
    // The calls that are neither per-frame nor settings questions.
    std::vector<std::string> LifeCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call != "prepareFrameInput" && call != "showPendingKeyboard" && call != "setBackBuffers")
                out.push_back(call);
        return out;
    }
    // Compares whole strings, so a call logged with an argument must be asked for with it:
    // "setFocus" counts 0 where "setFocus 1" counts 1.
    size_t Count(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }

    static TalvoEngineEntries Entries()
    {
        TalvoEngineEntries e;
        e.initEngine = [](const char*) { Get().calls.push_back("initEngine"); };
        e.startEngine = [] { Get().calls.push_back("startEngine"); };
        e.loadFirstLevel = [] { Get().calls.push_back("loadFirstLevel"); };
        e.updateDisplayList = [](void*) { Get().calls.push_back("updateDisplayList"); };
        e.cleanupEngine = [] { Get().calls.push_back("cleanupEngine"); };
        e.setFocus = [](bool f) { Get().calls.push_back(f ? "setFocus 1" : "setFocus 0"); };
        e.setPaused = [](bool p)
        {
            // Stored as well as logged, because isPaused answers from this field.
            Get().paused = p;
            Get().calls.push_back(p ? "setPaused 1" : "setPaused 0");
        };
        e.isPaused = [] { return Get().paused; };
        e.willPause = [] { Get().calls.push_back("willPause"); };
        e.willResume = [] { Get().calls.push_back("willResume"); };
        e.appInBackgroundBehavior = [] { return Get().backgroundBehaviour; };
        e.prepareFrameInput = [] { Get().calls.push_back("prepareFrameInput"); };
        e.setBackBuffers = [](RenderSurfaceBase* color, RenderSurfaceBase* depth)
        {
            Get().calls.push_back("setBackBuffers");
            Get().backColor = color;
            Get().backDepth = depth;
        };
        e.playerLoop = [] { Get().calls.push_back("playerLoop"); };
        e.targetFrameRate = [] { return 60; };
        e.preferredRenderingAPIs = [](int32_t capacity, int32_t* out)
        {
            // Counts what was written, not what is available: two preferred APIs with a capacity
            // of 1 return 1.
            int32_t n = 0;
            for (int32_t api : Get().preferredAPIs)
                if (n < capacity)
                    out[n++] = api;
            return n;
        };
        e.showPendingKeyboard = [] { Get().calls.push_back("showPendingKeyboard"); };
        e.finishRendering = [] { Get().calls.push_back("finishRendering"); };
        // A notification without a body is logged with the trailing space still there.
        e.addLocalNotification = [](const uikit::LocalNotification& n)
        { Get().calls.push_back("addLocalNotification " + n.alertBody.value_or("")); };
        e.addRemoteNotification = [](const uikit::PropertyListRef&) { Get().calls.push_back("addRemoteNotification"); };
        e.isAutorotating = [] { return Get().autorotating; };
        e.requestedOrientation = [] { return Get().requestedOrientation; };
        // Orientation 3 tests 1 << 3 = 0x8, which is in 0x1E. The number must lie in 0 to 31 for
        // the shift to be defined.
        e.isOrientationEnabled = [](int32_t o) { return (Get().enabledOrientations & (1u << o)) != 0; };
        e.renderingResolution = [](int32_t* w, int32_t* h)
        {
            *w = Get().renderWidth;
            *h = Get().renderHeight;
        };
        return e;
    }
};

// A fresh application over a headless host (320 x 568 points at scale 2, system 9.3) with
// the recorded engine.
struct AppShellFixture : ::testing::Test
{
    void SetUp() override
    {
        RecordedEngine::Get() = RecordedEngine();
        uikit::Device::Current().ResetForTesting();
        uikit::Application::Shared().ResetForTesting();
        ResetTalvoShellForTesting();
        ResetStatusBarSettingsForTesting();
        host = std::make_unique<uikit::HeadlessHost>();
        // The host is passed as a raw pointer and the fixture keeps ownership, so teardown clears
        // it before destroying the host.
        uikit::SetHost(host.get());
        SetTalvoEngineEntries(RecordedEngine::Entries());
        // Records the status and returns, so code after an exit request goes on running in the
        // test.
        SetTalvoProcessExit([](int status) { ExitStatus() = status; });
        ExitStatus() = -1;
        ComputeIOSVersionFlags();
    }
    void TearDown() override
    {
        uikit::RunLoop::Main().RunUntilIdle();
        uikit::Application::Shared().ResetForTesting();
        // The display link holds its target: a controller of this test must not tick in the next.
        if (controller && controller->GetDisplayLink() != nullptr)
            controller->GetDisplayLink()->Invalidate();
        controller = nullptr;
        ResetTalvoShellForTesting();
        SetTalvoEngineEntries(DefaultTalvoEngineEntries());
        uikit::Device::Current().ResetForTesting();
        uikit::SetHost(nullptr);
        host.reset();
        uikit::ManualClock::Uninstall();
        ComputeIOSVersionFlags();
    }
    // Static because the exit lambda captures nothing and so cannot reach a fixture member. It
    // reads -1 until an exit is requested.
    static int& ExitStatus()
    {
        static int status = -1;
        return status;
    }
    // The delegate is set before launching so that the controller is already there for the launch
    // callbacks.
    void Launch(uikit::Dictionary* options = nullptr)
    {
        controller = uikit::New<TalvoAppController>();
        uikit::Application::Shared().SetDelegate(controller.Get());
        uikit::Application::Shared().Launch(options);
    }
    // Launch, first activation, the scheduled start.
    void LaunchAndStart()
    {
        Launch();
        uikit::Application::Shared().BecomeActive();
        uikit::RunLoop::Main().RunUntilIdle();
    }
    std::unique_ptr<uikit::HeadlessHost> host;
    uikit::Ref<TalvoAppController> controller;
};
