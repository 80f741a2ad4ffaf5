/*
 * Tests the order of start-up and clean-up calls, the lifetime of lazily created objects and the
 * one-time static initialisation. The registry callbacks append their names to s_Calls, which each
 * test clears before comparing the recorded sequence. The holder tests count live objects instead,
 * and the last test works on the process-wide callbacks, whose initialisation cannot be repeated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"

namespace
{
std::vector<std::string> s_Calls;
// Must be set before RunAllInits in the test that uses InitThatRegisters, since a callback
// receives only its name.
InitCleanupRegistry* s_Registry = nullptr;

void Init(void* name)
{
    s_Calls.push_back(std::string("init ") + static_cast<const char*>(name));
}
void Cleanup(void* name)
{
    s_Calls.push_back(std::string("cleanup ") + static_cast<const char*>(name));
}
// Adds an entry while the registry is walking its list, with an order below that of the entry now
// running.
void InitThatRegisters(void* name)
{
    Init(name);
    s_Registry->AddEntry(&Init, &Cleanup, -100, const_cast<char*>("late"));
}

TEST(InitCleanupRegistry, RunsInitsByOrderAndCleanupsInReverse)
{
    static InitCleanupRegistry registry;
    // The static object outlives the test body, so it is emptied here in case the test runs again
    // in the same process.
    registry = InitCleanupRegistry();
    s_Calls.clear();
    registry.AddEntry(&Init, &Cleanup, 5, const_cast<char*>("five-a"));
    registry.AddEntry(&Init, &Cleanup, -1, const_cast<char*>("minus-one"));
    registry.AddEntry(&Init, &Cleanup, 5, const_cast<char*>("five-b"));
    // A null init is skipped but the entry still takes part in clean-up: three inits, four
    // cleanups.
    registry.AddEntry(nullptr, &Cleanup, 0, const_cast<char*>("zero"));

    registry.RunAllInits();
    ASSERT_EQ(s_Calls.size(), 3u);
    EXPECT_EQ(s_Calls[0], "init minus-one");
    // Equal orders keep no guaranteed relative order.
    EXPECT_TRUE((s_Calls[1] == "init five-a" && s_Calls[2] == "init five-b") ||
                (s_Calls[1] == "init five-b" && s_Calls[2] == "init five-a"));
    // Dropping the five characters of "init " leaves the name. Clean-up must reverse whichever
    // order the two equal entries really ran in.
    std::string firstFive = s_Calls[1].substr(5);
    std::string secondFive = s_Calls[2].substr(5);

    s_Calls.clear();
    registry.RunAllInits();
    EXPECT_TRUE(s_Calls.empty()) << "a second run calls nothing";

    registry.RunAllCleanups();
    const std::vector<std::string> expected = {"cleanup " + secondFive, "cleanup " + firstFive, "cleanup zero",
                                               "cleanup minus-one"};
    EXPECT_EQ(s_Calls, expected);
}

TEST(InitCleanupRegistry, EntriesAddedByAnInitRunInTheSameWalk)
{
    static InitCleanupRegistry registry;
    registry = InitCleanupRegistry();
    s_Registry = &registry;
    s_Calls.clear();
    registry.AddEntry(&InitThatRegisters, nullptr, 1, const_cast<char*>("first"));
    registry.AddEntry(&Init, nullptr, 2, const_cast<char*>("second"));
    registry.RunAllInits();
    // "late" has order -100 but is added once the walk has begun, so it runs after the entries
    // already there instead of being lost.
    const std::vector<std::string> expected = {"init first", "init second", "init late"};
    EXPECT_EQ(s_Calls, expected);
    EXPECT_EQ(registry.GetCount(), 3);
}

TEST(InitCleanupRegistryDeathTest, OverfullTableStops)
{
    static InitCleanupRegistry registry;
    registry = InitCleanupRegistry();
    for (int i = 0; i < InitCleanupRegistry::kMaxEntries; ++i)
        registry.AddEntry(nullptr, nullptr, i, nullptr);
    // The table is exactly full, so one more entry must end the process with this message; the
    // death test runs that call in a child process.
    EXPECT_DEATH(registry.AddEntry(nullptr, nullptr, 0, nullptr), "InitCleanupRegistry is full");
}

struct Counted
{
    // Counts constructions minus destructions, so a leak or a double destroy shows as a value
    // other than expected.
    static inline int s_Live = 0;
    int value = 7;
    Counted() { ++s_Live; }
    ~Counted() { --s_Live; }
};

TEST(LazyStaticHolder, CreatesOnFirstAccessAndDestroysOnce)
{
    Counted::s_Live = 0;
    LazyStaticHolder<Counted> holder(kMemManager, 16, kLazyStaticCreateOnFirstAccess, 0, "Area",
                                     "AnObjectNameLongerThanThirtyOneCharacters");
    EXPECT_FALSE(holder.IsCreated());
    // The name is cut to its first 31 characters, and asking for it does not need the object.
    EXPECT_STREQ(holder.GetObjectName(), "AnObjectNameLongerThanThirtyOne");
    // The arrow operator is the first access and creates the object.
    EXPECT_EQ(holder->value, 7);
    EXPECT_EQ(Counted::s_Live, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(holder.Get()) % 16, 0u);
    holder.Destroy();
    EXPECT_EQ(Counted::s_Live, 0);
    EXPECT_EQ(holder.Get(), nullptr) << "not brought back after clean-up";
    // After Destroy, Get stays null, but an explicit Create still builds a new object, which then
    // needs its own Destroy.
    holder.Create();
    EXPECT_EQ(Counted::s_Live, 1);
    holder.Destroy();
}

TEST(LazyStaticHolder, ImmediateModeCreatesAtConstruction)
{
    Counted::s_Live = 0;
    LazyStaticHolder<Counted> holder(kMemManager, 16, kLazyStaticCreateImmediately);
    EXPECT_TRUE(holder.IsCreated());
    holder.Destroy();
    EXPECT_EQ(Counted::s_Live, 0);
}

int s_ModuleRegistrations = 0;
void RegisterModules()
{
    ++s_ModuleRegistrations;
}
int s_AfterStatic = 0;
void AfterStatic(GlobalCallbacks&)
{
    ++s_AfterStatic;
}

TEST(GlobalCallbacks, StaticInitializationRunsOnce)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    EXPECT_EQ(&callbacks, &GetGlobalCallbacks());
    // The flag is already set if the initialisation ran earlier in this process, and then the
    // counts below could not be reached.
    if (callbacks.staticInitializationDone)
        GTEST_SKIP() << "another test already ran the static initialisation";
    SetStaticModuleRegistration(&RegisterModules);
    callbacks.afterStaticInitialization.Register(&AfterStatic);
    callbacks.RunStaticInitialization();
    // The second call must do nothing, which the two counters of exactly 1 confirm.
    callbacks.RunStaticInitialization();
    // Unhooks the test's function so that nothing later can call it through the registration.
    SetStaticModuleRegistration(nullptr);
    EXPECT_EQ(s_ModuleRegistrations, 1);
    EXPECT_EQ(s_AfterStatic, 1);
    EXPECT_TRUE(callbacks.staticInitializationDone);
}
} // namespace
