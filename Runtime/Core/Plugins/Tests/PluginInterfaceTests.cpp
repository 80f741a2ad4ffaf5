/*
 * Drives the plugin registry and the graphics interface the way a plugin would, through the
 * function tables, and checks lookup, first-wins registration, event delivery and the callback
 * limit. The fixture rebuilds the registry and resets the graphics state for each test, because
 * both are process-wide. Callbacks write encoded numbers to g_Calls, so a single comparison covers
 * who ran, in what order and with which arguments.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterface.h"
#include "Runtime/Core/Plugins/PluginInterfaces.h"

namespace
{
class PluginInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Initialising alone would keep the entries of an earlier test, so the old registry is
        // dropped first. The graphics interface then has to be registered again, as it went with
        // it.
        CleanupPluginInterfaceRegistry();
        InitializePluginInterfaceRegistry();
        RegisterGraphicsPluginInterface();
        ResetGraphicsPluginState();
    }
    void TearDown() override { ResetGraphicsPluginState(); }
};

TEST_F(PluginInterfaceTest, FindsTheGraphicsInterfaceThroughThePluginTable)
{
    PluginInterfaces* table = GetPluginInterfaces();
    ASSERT_NE(table->FindPluginInterface, nullptr);
    void* found = table->FindPluginInterface(kGraphicsPluginInterfaceGUID);
    ASSERT_EQ(found, GetGraphicsPluginInterface());
    auto* graphics = static_cast<GraphicsPluginInterface*>(found);
    EXPECT_EQ(graphics->QueryRendererType(), 4);

    // Shares the high word with the graphics identifier, so only the comparison of the low word
    // can reject it.
    const PluginInterfaceGUID unknown = {0x7CBA0A9CA4DDB544ULL, 0};
    EXPECT_EQ(table->FindPluginInterface(unknown), nullptr);
}

TEST_F(PluginInterfaceTest, FirstRegistrationWinsAndLowWordsAreDistinct)
{
    int first = 0, second = 0, third = 0;
    const PluginInterfaceGUID a = {5, 1};
    const PluginInterfaceGUID b = {5, 2};
    // As a signed number this high word would be -1 and sort before 5, upsetting the order the
    // search depends on.
    const PluginInterfaceGUID c = {~0ULL, 0}; // high word compares unsigned
    GetPluginInterfaces()->AddPluginInterface(a, &first);
    GetPluginInterfaces()->AddPluginInterface(a, &second);
    AddPluginInterface(b, &second);
    AddPluginInterface(c, &third);
    EXPECT_EQ(FindPluginInterface(a), &first);
    EXPECT_EQ(FindPluginInterface(b), &second);
    EXPECT_EQ(FindPluginInterface(c), &third);
    EXPECT_EQ(FindPluginInterface(kGraphicsPluginInterfaceGUID), GetGraphicsPluginInterface());

    CleanupPluginInterfaceRegistry();
    EXPECT_EQ(FindPluginInterface(a), nullptr);
    EXPECT_EQ(FindPluginInterface(kGraphicsPluginInterfaceGUID), nullptr);
    AddPluginInterface(a, &first); // no registry: ignored, no crash
    EXPECT_EQ(FindPluginInterface(a), nullptr);
}

std::vector<int> g_Calls;

template <int N>
void Record(int32_t eventType, int32_t rendererType)
{
    // Packs callback, event and renderer type into one number: callback 2 with event 1 and type 8
    // gives 200 + 10 + 8 = 218.
    g_Calls.push_back(N * 100 + eventType * 10 + rendererType);
}

TEST_F(PluginInterfaceTest, DeviceEventCallbacks)
{
    GraphicsPluginInterface* graphics = GetGraphicsPluginInterface();
    g_Calls.clear();
    graphics->AddDeviceEventCallback(&Record<1>);
    graphics->AddDeviceEventCallback(&Record<2>);
    SendGraphicsDeviceEvent(kGraphicsDeviceEventInitialize, 8);
    EXPECT_EQ(graphics->QueryRendererType(), 8);
    SendGraphicsDeviceEvent(1, 3); // other events keep the stored renderer type
    EXPECT_EQ(g_Calls, (std::vector<int>{108, 208, 118, 218}));

    graphics->RemoveDeviceEventCallback(&Record<1>);
    graphics->RemoveDeviceEventCallback(&Record<3>); // not registered: nothing changes
    g_Calls.clear();
    SendGraphicsDeviceEvent(kGraphicsDeviceEventInitialize, 2);
    EXPECT_EQ(g_Calls, (std::vector<int>{202}));
}

// Registers Record<0>, Record<1> and so on in ascending order, as the comma fold runs left to
// right. Each instantiation has its own address and so counts as a separate callback.
template <int... N>
void AddAll(GraphicsPluginInterface* graphics, std::integer_sequence<int, N...>)
{
    (graphics->AddDeviceEventCallback(&Record<N>), ...);
}

TEST_F(PluginInterfaceTest, SixtyFifthCallbackIsRefused)
{
    LogCapture capture;
    GraphicsPluginInterface* graphics = GetGraphicsPluginInterface();
    AddAll(graphics, std::make_integer_sequence<int, 65>{});
    // The list holds 64, so Record<0> to Record<63> fit and Record<64> is refused with a single
    // log message.
    EXPECT_EQ(GetGraphicsDeviceEventCallbacks().Count(), 64u);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "Callback registration failed. Increase kMaxCallback.");

    // Unregistering the 10th of 12 keeps the others in order.
    ResetGraphicsPluginState();
    AddAll(graphics, std::make_integer_sequence<int, 12>{});
    graphics->RemoveDeviceEventCallback(&Record<9>);
    g_Calls.clear();
    SendGraphicsDeviceEvent(5, 0);
    std::vector<int> expected;
    for (int n = 0; n < 12; ++n)
    {
        if (n != 9)
            expected.push_back(n * 100 + 54);
    }
    EXPECT_EQ(g_Calls, expected);
}
} // namespace
