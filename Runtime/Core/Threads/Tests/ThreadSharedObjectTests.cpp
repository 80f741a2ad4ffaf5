/*
 * Checks intrusive reference counting and the weak pointers that rest on it. A tracked object
 * reports its destruction through an outside counter, which can still be read once the object is
 * gone. The weak-pointer test follows the block a target shares with its weak pointers: the
 * pointer seen through it turns null when the target dies, while the block lives until its last
 * holder lets go.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Core/Threads/WeakPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct Tracked : ThreadSharedObject
{
    explicit Tracked(int* deaths) : m_Deaths(deaths) {}
    // Release reaches this through the virtual base destructor. A plain int suffices because the
    // last release happens on the test's thread, after the joins.
    ~Tracked() override { ++*m_Deaths; }
    int* m_Deaths;
};

TEST(ThreadSharedObject, LastReleaseDestroysUnderTheGivenLabel)
{
    int deaths = 0;
    Tracked* once = TALVO_NEW(Tracked, kMemGfxDevice)(&deaths);
    EXPECT_EQ(1, once->GetRefCount());
    once->Release(kMemGfxDevice);
    EXPECT_EQ(1, deaths);

    Tracked* shared = TALVO_NEW(Tracked, kMemGfxDevice)(&deaths);
    shared->AddRef();
    shared->Release(kMemGfxDevice);
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(1, shared->GetRefCount());
    shared->Release(kMemGfxDevice);
    EXPECT_EQ(2, deaths);
}

TEST(ThreadSharedObject, ReferencesFromManyThreadsDestroyExactlyOnce)
{
    int deaths = 0;
    Tracked* object = TALVO_NEW(Tracked, kMemGfxDevice)(&deaths);
    const int kThreads = 4;
    const int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // Taken before the thread starts, so the object is already held for it however late it
        // runs.
        object->AddRef();
        threads.emplace_back(
            [object]()
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    object->AddRef();
                    object->Release(kMemGfxDevice);
                }
                object->Release(kMemGfxDevice);
            });
    }
    for (std::thread& t : threads)
        t.join();
    // The four thread references are gone by now; the creator's own is the one left.
    EXPECT_EQ(0, deaths);
    object->Release(kMemGfxDevice);
    EXPECT_EQ(1, deaths);
}

struct Target
{
    Target() : shared(WeakPtr<Target>::CreateSharedData(this, kMemAudio)) {}
    ~Target() { WeakPtr<Target>::ReleaseTarget(shared); }
    WeakPtr<Target> MakeWeak() { return WeakPtr<Target>(shared); }
    WeakPtr<Target>::SharedData* shared;
};

TEST(WeakPtr, SeesNullAfterTheTargetDiesAndKeepsTheBlockUntilLastRelease)
{
    WeakPtr<Target> first;
    WeakPtr<Target> second;
    WeakPtr<Target>::SharedData* block = nullptr;
    {
        Target target;
        first = target.MakeWeak();
        second = first;
        EXPECT_EQ(&target, first.Get());
        // Kept as a raw pointer because target, and its shared member, end with this scope.
        block = target.shared;
        EXPECT_EQ(kMemAudio, block->GetLabel());
        // The three holders are the target itself, first and second.
        EXPECT_EQ(3, block->GetRefCount());
    }
    EXPECT_EQ(nullptr, first.Get());
    EXPECT_FALSE(second.IsAlive());
    EXPECT_EQ(block, second.GetSharedData());
    EXPECT_EQ(2, block->GetRefCount());
    first.Reset();
    EXPECT_EQ(1, block->GetRefCount());
    second.Reset(); // frees the block (checked by the sanitizers)
    EXPECT_EQ(nullptr, second.GetSharedData());
}
} // namespace
