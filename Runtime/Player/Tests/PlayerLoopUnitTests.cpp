// The parts of the player loop and the shell entries that need no running engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ShellEntries.h"

TEST(FramePacingTest, RateFollowsVSyncElseTargetAndIsBounded)
{
    struct Case
    {
        int32_t vSync;
        float refresh;
        int32_t target;
        float rate;
    };
    const Case cases[] = {
        {0, 60.0f, -1, 1000.0f},                       // no target: as fast as allowed
        {2, 60.0f, -1, 30.0f},   {1, 0.0f, 45, 60.0f}, // unknown refresh rate counts as 60
        {0, 60.0f, 45, 45.0f},   {0, 60.0f, 5000, 1000.0f}, {3, 120.0f, 10, 40.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.rate, ComputeFrameRate(c.vSync, c.refresh, c.target))
            << c.vSync << " " << c.refresh << " " << c.target;
}

TEST(ShellEntriesTest, TargetFrameRateIsThirtyWhenUnsetAndAtMostSixty)
{
    const int32_t cases[][2] = {{-1, 30}, {0, 30}, {120, 60}, {45, 45}, {60, 60}};
    for (const auto& c : cases)
    {
        SetApplicationTargetFrameRate(c[0]);
        EXPECT_EQ(c[1], ShellTargetFrameRate()) << c[0];
    }
    SetApplicationTargetFrameRate(-1);
}

TEST(ShellEntriesTest, PreferredRenderingApisDefaultToGles2WithoutBuildSettings)
{
    int32_t out[3] = {-1, -1, -1};
    EXPECT_EQ(1, ShellPreferredRenderingAPIs(3, out));
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(0, ShellPreferredRenderingAPIs(0, out)) << "no room, nothing written";
}

// After a scene has been awakened, the engine tidies up in a fixed order: the scene's own
// listeners first, then the temporary render textures not used in this frame, the device's
// cached state (once, and only with a device), the managed garbage of the scene that left,
// and the renderers' frame end.
TEST(AfterSceneAwakeSteps, RunInTheirOrderAfterTheSceneAwakenedEvent)
{
    static std::vector<std::string> s_Steps;
    static RecordingGfxDevice* s_Device = nullptr;
    RecordingGfxDevice device;
    s_Device = &device;
    s_Steps.clear();
    const EngineStartupHooks saved = GetEngineStartupHooks();
    EngineStartupHooks hooks = saved;
    // Each step names what the device was last asked when it ran.
    hooks.collectScriptingGarbage = []
    {
        s_Steps.push_back("managed garbage after " + (s_Device->Calls().empty() ? std::string("nothing") : s_Device->Calls().back()));
    };
    SetEngineStartupHooks(hooks);
    auto awakened = [] { s_Steps.push_back("scene awakened after " + std::to_string(s_Device->Calls().size()) + " calls"); };
    GetEngineEventCallbacks().event08.Register(awakened);
    SetGfxDevice(&device);

    AfterSceneAwake();
    EXPECT_EQ((std::vector<std::string>{"scene awakened after 0 calls", "managed garbage after InvalidateState()"}),
              s_Steps);
    EXPECT_EQ(1u, device.CountCalls("InvalidateState"));

    // Without a device its state is left alone; the rest runs.
    s_Steps.clear();
    SetGfxDevice(nullptr);
    AfterSceneAwake();
    EXPECT_EQ((std::vector<std::string>{"scene awakened after 1 calls", "managed garbage after InvalidateState()"}),
              s_Steps);
    EXPECT_EQ(1u, device.CountCalls("InvalidateState"));

    GetEngineEventCallbacks().event08.Unregister(awakened);
    SetEngineStartupHooks(saved);
    s_Device = nullptr;
}
