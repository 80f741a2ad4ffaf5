#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Plugins/GraphicsPluginInterface.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"

namespace
{
std::vector<std::string> gCalls;

void Record(const std::string& what)
{
    gCalls.push_back(what);
}

void EngineListener(int32_t eventType, int32_t rendererType)
{
    Record("engine " + std::to_string(eventType) + " " + std::to_string(rendererType));
}
void PluginA(int32_t kind, int32_t type)
{
    Record("A " + std::to_string(kind) + " " + std::to_string(type));
}
void PluginB(int32_t kind, int32_t type)
{
    Record("B " + std::to_string(kind) + " " + std::to_string(type));
}
void RenderA(int32_t id)
{
    Record("renderA " + std::to_string(id));
}
void RenderC(int32_t id)
{
    Record("renderC " + std::to_string(id));
}
bool gDeviceExists = true;
bool DeviceExists()
{
    return gDeviceExists;
}
void Begin()
{
    Record("begin");
}
void End()
{
    Record("end");
}

PluginAudioEffectDefinition* gFakeDefinitions[3];
int32_t ThreeEffects(PluginAudioEffectDefinition*** out)
{
    *out = gFakeDefinitions;
    return 3;
}
int32_t BrokenEffects(PluginAudioEffectDefinition*** out)
{
    *out = gFakeDefinitions;
    return -5;
}

struct PluginRegistryFixture : ::testing::Test
{
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ClearNativePlugins();
        ClearPluginNameMappings();
        ResetGraphicsPluginState();
        SetPluginRenderDeviceHooks(PluginRenderDeviceHooks());
        gCalls.clear();
        gDeviceExists = true;
    }
};
} // namespace

TEST_F(PluginRegistryFixture, InitialiseWithoutPluginsRecordsKindAndRunsEngineList)
{
    GetGraphicsDeviceEventCallbacks().Register(&EngineListener);
    EXPECT_EQ(GetPluginCount(), 0);
    SendPluginDeviceEvent(8, kPluginDeviceEventInitialize);
    EXPECT_EQ(GetPluginRendererKind(), 8);
    RegisterGraphicsPluginInterface(); // fills the table plugins query
    EXPECT_EQ(GetGraphicsPluginInterface()->QueryRendererType(), 8);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"engine 0 8"}));
}

TEST_F(PluginRegistryFixture, DeviceEventsReachEngineListThenPluginsInOrder)
{
    EXPECT_EQ(RegisterNativePlugin({&PluginA, nullptr, nullptr}), 0);
    EXPECT_EQ(RegisterNativePlugin({nullptr, &RenderC, nullptr}), 1); // no device-event function
    EXPECT_EQ(RegisterNativePlugin({&PluginB, nullptr, nullptr}), 2);
    GetGraphicsDeviceEventCallbacks().Register(&EngineListener);
    EXPECT_EQ(GetPluginCount(), 3);

    SendPluginDeviceEvent(11, kPluginDeviceEventInitialize);
    SendPluginDeviceEvent(4, kPluginDeviceEventShutdown); // shutdown keeps the recorded kind
    EXPECT_EQ(GetPluginRendererKind(), 11);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"engine 0 11", "A 11 0", "B 11 0", "engine 1 11", "A 4 1", "B 4 1"}));
}

TEST_F(PluginRegistryFixture, RenderEventsBracketEachPluginAndNeedADevice)
{
    RegisterNativePlugin({&PluginA, &RenderA, nullptr});
    RegisterNativePlugin({&PluginB, nullptr, nullptr});
    RegisterNativePlugin({nullptr, &RenderC, nullptr});

    RunPluginRenderEvent(5); // no device hooks yet: nothing
    EXPECT_TRUE(gCalls.empty());

    PluginRenderDeviceHooks hooks;
    hooks.deviceExists = &DeviceExists;
    hooks.beginPluginRendering = &Begin;
    hooks.endPluginRendering = &End;
    SetPluginRenderDeviceHooks(hooks);
    gDeviceExists = false;
    RunPluginRenderEvent(5);
    EXPECT_TRUE(gCalls.empty());

    gDeviceExists = true;
    RunPluginRenderEvent(7);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"begin", "renderA 7", "end", "begin", "renderC 7", "end"}));
}

TEST_F(PluginRegistryFixture, AudioEffectsAreBoundedByIndexAndCount)
{
    RegisterNativePlugin({nullptr, nullptr, &ThreeEffects});
    RegisterNativePlugin({nullptr, nullptr, nullptr});
    RegisterNativePlugin({nullptr, nullptr, &BrokenEffects});
    PluginAudioEffectDefinition** out = nullptr;
    EXPECT_EQ(GetPluginAudioEffects(0, &out), 3);
    EXPECT_EQ(out, gFakeDefinitions);
    struct Case
    {
        int32_t index;
        const char* why;
    };
    const Case zeroCases[] = {{1, "no function"}, {2, "negative count"}, {3, "index equal to the count"},
                              {-1, "negative index"}, {1000, "far beyond"}};
    for (const Case& c : zeroCases)
    {
        out = gFakeDefinitions;
        EXPECT_EQ(GetPluginAudioEffects(c.index, &out), 0) << c.why;
    }
    EXPECT_EQ(GetPluginAudioEffects(0, nullptr), 0);
}

TEST_F(PluginRegistryFixture, NameRegistryIsOrderedFirstWins)
{
    EXPECT_TRUE(AddPluginNameMapping("zeta", "z"));
    EXPECT_TRUE(AddPluginNameMapping("alpha", "a"));
    EXPECT_TRUE(AddPluginNameMapping("mid", "m"));
    EXPECT_FALSE(AddPluginNameMapping("alpha", "other"));
    EXPECT_FALSE(AddPluginNameMapping(nullptr, "x"));
    EXPECT_FALSE(AddPluginNameMapping(std::string(kMaxPluginNameLength + 1, 'n').c_str(), "x"));
    EXPECT_EQ(GetPluginNameMappingCount(), 3);
    EXPECT_STREQ(FindPluginNameMapping("alpha"), "a");
    EXPECT_STREQ(FindPluginNameMapping("mid"), "m");
    EXPECT_STREQ(FindPluginNameMapping("zeta"), "z");
    EXPECT_EQ(FindPluginNameMapping("beta"), nullptr);
    EXPECT_EQ(FindPluginNameMapping(nullptr), nullptr);
}
