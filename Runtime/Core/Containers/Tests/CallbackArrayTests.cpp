/*
 * Checks that a callback array refuses a 65th entry, keeps its order on removal and passes
 * arguments on. The callbacks append to the shared s_Called, so a test clears it before Invoke and
 * then reads from it which entries ran and in what order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"

namespace
{
std::vector<int> s_Called;

// Each N makes a separate function, so the array can tell the entries apart and s_Called shows
// which one ran.
template <int N>
void Callback()
{
    s_Called.push_back(N);
}

template <int... N>
void RegisterAll(CallbackArray& array, std::integer_sequence<int, N...>)
{
    (array.Register(&Callback<N>), ...);
}

TEST(CallbackArray, SixtyFifthRegistrationIsRefused)
{
    CallbackArray array;
    RegisterAll(array, std::make_integer_sequence<int, 64>());
    EXPECT_EQ(array.Count(), 64u);

    // Starts after the 64 accepted registrations, so the single message expected below belongs to
    // the refused one.
    LogCapture capture;
    EXPECT_FALSE(array.Register(&Callback<64>));
    EXPECT_EQ(array.Count(), 64u);
    EXPECT_FALSE(array.IsRegistered(&Callback<64>));
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Callback registration failed. Increase kMaxCallback.");
    EXPECT_EQ(messages[0].type, kLogTypeError);

    // Removing entry 10 moves the later entries down in order.
    EXPECT_TRUE(array.Unregister(&Callback<10>));
    EXPECT_EQ(array.Count(), 63u);
    s_Called.clear();
    array.Invoke();
    ASSERT_EQ(s_Called.size(), 63u);
    EXPECT_EQ(s_Called[9], 9);
    EXPECT_EQ(s_Called[10], 11);
    EXPECT_EQ(s_Called[62], 63);
    EXPECT_FALSE(array.Unregister(&Callback<10>)) << "not registered any more";
}

void WithArgument(int value)
{
    s_Called.push_back(value);
}

TEST(CallbackArray, TypedListsPassTheirArguments)
{
    CallbackArrayT<void (*)(int)> array;
    array.Register(&WithArgument);
    array.Register(&WithArgument);
    s_Called.clear();
    array.Invoke(5);
    // A function registered twice is called twice, and one Unregister takes away just one of its
    // entries.
    EXPECT_EQ(s_Called, (std::vector<int>{5, 5}));
    EXPECT_TRUE(array.Unregister(&WithArgument));
    EXPECT_EQ(array.Count(), 1u);
}

TEST(EngineEventCallbacks, LogHandlersLiveInMemberThirtyNine)
{
    static_assert(offsetof(EngineEventCallbacks, logHandlers) == 39 * sizeof(CallbackArray));
    static_assert(sizeof(EngineEventCallbacks) == 42 * sizeof(CallbackArray));
    LogCapture capture;
    EXPECT_TRUE(GetEngineEventCallbacks().logHandlers.Count() >= 1u);
}
} // namespace
