/*
 * Exercises the scratch allocators: the stack each thread owns, the linear allocator that threads
 * share, and ScopedTempBuffer. Tests of StackAllocator and ThreadsafeLinearAllocator use local
 * instances whose counters start at zero. Tests that go through kMemTempAlloc call
 * ThreadInitialize first and look up the calling thread's stack with TempAllocator(). Blocks cross
 * threads either under an atomic stage counter or after the allocating thread has been joined. The
 * stress test mixes these allocators with a dynamic heap on four threads, then expects the
 * counters of its own heap and linear allocator to return to zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// The cast is unchecked: it relies on kMemTempAlloc being routed to a TLSAllocator of
// StackAllocator, so a change of that routing has to be made here too.
TLSAllocator<StackAllocator>* TempAllocator()
{
    return static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetAllocator(kMemTempAlloc));
}

TEST(StackAllocator, OutOfOrderFreesAreReclaimedFromTheTop)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    void* c = stack.Allocate(300, 16);
    ASSERT_TRUE(stack.InBlock(a) && stack.InBlock(b) && stack.InBlock(c));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // 100 + 200 + 300: the figure counts the requested sizes, without headers or padding.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetLastAllocation(), c) << "a freed middle block waits for the ones above it";
    // Freeing the top block also drops the freed block under it, so the top moves from C past B to
    // A in one call.
    stack.Deallocate(c);
    EXPECT_EQ(stack.GetLastAllocation(), a);
    // Same size and alignment as B and again directly above A, so it must land on B's address.
    void* d = stack.Allocate(200, 16);
    EXPECT_EQ(d, b) << "the space after A is used again";
    EXPECT_EQ(stack.GetBlockSize(d), 200u);
    EXPECT_TRUE(stack.Contains(a));
    stack.Deallocate(d);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetLastAllocation(), nullptr);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
}

TEST(StackAllocator, OverflowGrowsTheBlockAtFrameMaintenance)
{
    StackAllocator stack(64 * 1024, kMemTempOverflow, "TEST_STACK");
    // 100 KiB cannot fit in a 64 KiB block, so the request is served outside it, yet the stack
    // still counts the memory as its own.
    void* big = stack.Allocate(100 * 1024, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack.InBlock(big));
    // A lower bound, because the overflow figure may include more than the requested bytes.
    EXPECT_GE(stack.GetOverflowBytes(), 100 * 1024);
    EXPECT_TRUE(stack.Contains(big));
    std::memset(big, 7, 100 * 1024);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetStackBlockSize(), 64u * 1024) << "no growth while overflow memory is live";
    stack.Deallocate(big);
    EXPECT_EQ(stack.GetOverflowBytes(), 0);
    // The same call as above now grows the block, because the overflow memory has been freed in
    // between.
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetStackBlockSize(), 256u * 1024);
    EXPECT_EQ(stack.GetReservedMemorySize(), 256u * 1024);
    // The overflow peak starts over once the block has grown.
    EXPECT_EQ(stack.GetPeakOverflowBytes(), 0);
    // The size that overflowed before now fits in the block.
    void* fits = stack.Allocate(100 * 1024, 16);
    EXPECT_TRUE(stack.InBlock(fits));
    stack.Deallocate(fits);
}

TEST(StackAllocator, ReallocateInPlaceOnlyAtTheTop)
{
    StackAllocator stack(8192, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(64, 16));
    char* b = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(a, 'a', 64);
    std::memset(b, 'b', 64);
    // Nothing lies above B, so it can extend from 64 to 1000 bytes without a copy.
    EXPECT_EQ(stack.Reallocate(b, 1000, 16), b) << "the last block grows in place";
    EXPECT_EQ(stack.GetBlockSize(b), 1000u);
    EXPECT_EQ(stack.Reallocate(a, 32, 16), a) << "shrinking stays in place";
    // A is 32 bytes by now and B lies right above it, so growing to 128 needs a new place.
    char* moved = static_cast<char*>(stack.Reallocate(a, 128, 16));
    EXPECT_NE(moved, a) << "a middle block that grows moves";
    EXPECT_EQ(moved[0], 'a');
    // Byte 31 is the last one A still had after shrinking to 32, so these two checks cover both
    // ends of what the move must copy.
    EXPECT_EQ(moved[31], 'a');
    stack.Deallocate(moved);
    stack.Deallocate(b);
    // A was not freed by the test; an empty stack shows that the move released its old place.
    EXPECT_EQ(stack.GetLastAllocation(), nullptr);
}

TEST(ThreadsafeLinearAllocator, DoubleFreeIsDetected)
{
    ThreadsafeLinearAllocator linear(4096, 2, "TEST_LINEAR");
    void* p = linear.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(linear.Contains(p));
    EXPECT_EQ(linear.GetBlockSize(p), 100u);
    linear.Deallocate(p);
    // Capturing starts after the valid free, so the one message expected below belongs to the
    // second free.
    LogCapture capture;
    linear.Deallocate(p);
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
}

TEST(ThreadsafeLinearAllocator, FullBlocksOverflowAndRecycle)
{
    ThreadsafeLinearAllocator linear(4096, 2, "TEST_LINEAR");
    void* big = linear.Allocate(4096, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(linear.GetLiveOverflowCount(), 1) << "a request of a block or more always overflows";
    linear.Deallocate(big);
    EXPECT_EQ(linear.GetLiveOverflowCount(), 0);

    // Three 1000-byte requests fill a 4096-byte block: a fourth would bring the payload to 4000,
    // and the overhead of the blocks leaves no room for it. Six requests therefore use up both
    // blocks, and the seventh spills.
    std::vector<void*> first;
    for (int i = 0; i < 3; ++i)
        first.push_back(linear.Allocate(1000, 16));
    EXPECT_EQ(linear.GetCurrentBlockIndex(), 0);
    std::vector<void*> second;
    for (int i = 0; i < 3; ++i)
        second.push_back(linear.Allocate(1000, 16));
    EXPECT_EQ(linear.GetCurrentBlockIndex(), 1);
    EXPECT_EQ(linear.GetBlockCount(), 2);
    void* spilled = linear.Allocate(1000, 16);
    ASSERT_NE(spilled, nullptr);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), -1) << "no block left";
    EXPECT_EQ(linear.GetLiveOverflowCount(), 1);
    // 2 * 4096: the spilled block is not part of the reserved figure.
    EXPECT_EQ(linear.GetReservedMemorySize(), 8192u);

    for (void* p : first)
        linear.Deallocate(p);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), 0) << "the emptied block becomes current again";
    // An emptied block is filled from its start again, so the address equals that of its first
    // allocation.
    void* again = linear.Allocate(1000, 16);
    EXPECT_EQ(again, first[0]);

    LogCapture capture;
    // Five allocations are live here: the three in second, spilled and again. They are reported by
    // one message, not one each.
    linear.FrameMaintenance(true);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text,
              "There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance");
    for (void* p : second)
        linear.Deallocate(p);
    linear.Deallocate(spilled);
    linear.Deallocate(again);
    // Drops the leak message, so that the check below sees just what the next maintenance logs.
    capture.Clear();
    linear.FrameMaintenance(true);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(ThreadsafeLinearAllocator, FrameSlotsCountAllocations)
{
    ThreadsafeLinearAllocator linear(4096, 2, "TEST_LINEAR");
    void* p = linear.Allocate(10, 16);
    EXPECT_EQ(linear.GetFrameAllocationCount(0), 1);
    // Maintenance moves on to the next slot; p stays counted in slot 0, where it was allocated.
    linear.FrameMaintenance(false);
    EXPECT_EQ(linear.GetFrameSlot(), 1);
    void* q = linear.Allocate(10, 16);
    EXPECT_EQ(linear.GetFrameAllocationCount(1), 1);
    // Slot 1 is current by now, so the free has to find p's own slot and not use the current one.
    linear.Deallocate(p);
    EXPECT_EQ(linear.GetFrameAllocationCount(0), 0) << "a free lowers the slot it was made in";
    linear.Deallocate(q);
    void* aligned = linear.Allocate(10, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    // Shrinking from 10 to 5 bytes keeps the address and so the 256-byte alignment.
    EXPECT_EQ(linear.Reallocate(aligned, 5, 256), aligned);
    linear.Deallocate(aligned);
}

// Passes a block between two threads. The stage goes from 0 to 1 when the worker has stored the
// block, and to 2 when the main thread has freed it. The plain fields are written before a stage
// change or before the join, which is what lets the other side read them.
struct Handoff
{
    void* block = nullptr;
    std::atomic<int> stage{0};
    // This and lastAfter start with values the test rejects, so a worker that did not fill them in
    // cannot pass.
    size_t allocatedAfter = 1;
    const void* lastAfter = reinterpret_cast<const void*>(1);
};

void* AllocateAndWaitForForeignFree(void* data)
{
    Handoff* handoff = static_cast<Handoff*>(data);
    handoff->block = AllocateLabelled(500, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    std::memset(handoff->block, 1, 500);
    handoff->stage.store(1);
    // The block must stay untouched until the main thread has freed it; the figures below mean
    // nothing earlier.
    while (handoff->stage.load() != 2)
        Thread::Sleep(0.0005);
    StackAllocator* own = TempAllocator()->GetCurrentThreadAllocator();
    // Gives the owner a chance to take back the block freed elsewhere. If the 500-byte block were
    // still in place, this one would lie above it, and the last allocation would differ from
    // handoff->block.
    void* next = AllocateLabelled(16, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    handoff->lastAfter = own->GetLastAllocation();
    // Freed before the byte count is read, so that a zero also proves the foreign 500 bytes are
    // gone from it.
    FreeLabelled(next, kMemTempAlloc);
    handoff->allocatedAfter = own->GetAllocatedMemorySize();
    return nullptr;
}

TEST(TempAlloc, BlocksFreedOnAnotherThreadReturnToTheirStack)
{
    GetMemoryManager().ThreadInitialize(0);
    Handoff handoff;
    Thread thread;
    thread.Run(&AllocateAndWaitForForeignFree, &handoff);
    while (handoff.stage.load() != 1)
        Thread::Sleep(0.0005);
    StackAllocator* mine = TempAllocator()->GetCurrentThreadAllocator();
    ASSERT_NE(mine, nullptr);
    // The block lies in the worker's stack, so the free below has to find its owner by more than
    // the calling thread.
    EXPECT_FALSE(mine->InBlock(handoff.block));
    EXPECT_TRUE(GetMemoryManager().GetAllocatorContainingBlock(handoff.block) != nullptr);
    FreeLabelled(handoff.block, kMemTempAlloc);
    // Must follow the free, since the worker reads its stack's figures as soon as it sees 2.
    handoff.stage.store(2);
    // The join comes before the results are read and keeps the local handoff alive for as long as
    // the worker uses it.
    thread.WaitForExit();
    EXPECT_EQ(handoff.allocatedAfter, 0u);
    EXPECT_EQ(handoff.lastAfter, handoff.block) << "the freed block's space was reused by the owner";
}

void* LeaveATempBlockBehind(void* data)
{
    *static_cast<void**>(data) = AllocateLabelled(200, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    return nullptr;
}

TEST(TempAlloc, BlocksOutliveTheirThread)
{
    GetMemoryManager().ThreadInitialize(0);
    // Other threads may already have allocators, so the counts below are compared with this one.
    int threadsBefore = TempAllocator()->GetThreadAllocatorCount();
    void* orphan = nullptr;
    Thread thread;
    thread.Run(&LeaveATempBlockBehind, &orphan);
    thread.WaitForExit();
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(TempAllocator()->GetThreadAllocatorCount(), threadsBefore + 1) << "kept while its block lives";
    // Writing the whole block after the join shows that its memory outlived the thread.
    std::memset(orphan, 2, 200);
    FreeLabelled(orphan, kMemTempAlloc);
    // The orphan was the ended thread's last block, so freeing it also lets that thread's
    // allocator go.
    EXPECT_EQ(TempAllocator()->GetThreadAllocatorCount(), threadsBefore);
}

TEST(TempAlloc, SecondInstanceIsReported)
{
    // Has to exist before the instances do, because the message is logged while they are being
    // constructed.
    LogCapture capture;
    {
        TLSAllocator<StackAllocator> first("A");
        TLSAllocator<StackAllocator> second("B");
    }
    bool reported = false;
    // Looks for one matching message among those logged, so additional ones do not fail the test.
    for (const auto& m : capture.messages())
        reported |= m.text == "Only one instance of the TLS allocator is allowed because of TLS implementation";
    EXPECT_TRUE(reported);
}

// Bounded multi-threaded stress; also meant for the ThreadSanitizer build.
struct StressShared
{
    // Guards exchange and nothing else; heap and linear are called without it, so their own
    // synchronisation is what gets tested.
    std::mutex mutex;
    std::vector<std::pair<void*, MemoryLabel>> exchange;
    DynamicHeapAllocator<LowLevelAllocator>* heap = nullptr;
    ThreadsafeLinearAllocator* linear = nullptr;
    // Workers count failures here, and the main thread asserts on the total after the joins.
    std::atomic<int> failures{0};
    std::atomic<int> seed{0};
};

void* StressEntry(void* data)
{
    StressShared* shared = static_cast<StressShared*>(data);
    // Each worker draws a different seed: 1, 7920, 15839 and 23758. Which thread gets which
    // depends on the order they start in.
    std::mt19937 random(static_cast<unsigned>(shared->seed.fetch_add(1) * 7919 + 1));
    const MemoryLabel labels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemTexture, kMemNewDelete, kMemString};
    std::vector<std::pair<void*, MemoryLabel>> mine;
    std::vector<std::pair<void*, size_t>> heapBlocks;
    std::vector<void*> linearBlocks;
    for (int step = 0; step < 1500; ++step)
    {
        // Of ten outcomes, 0 to 3 allocate by label, 4 to 6 free, 7 and 8 use the shared heap, and
        // 9 uses the linear allocator.
        unsigned choice = random() % 10;
        if (choice < 4)
        {
            MemoryLabel label = labels[random() % 6];
            size_t size = 1 + random() % 2000;
            unsigned char* p = static_cast<unsigned char*>(AllocateLabelled(size, 16, label, 0, __FILE__, __LINE__));
            if (p == nullptr)
            {
                shared->failures++;
                continue;
            }
            p[0] = 0x11;
            p[size - 1] = 0x22;
            // About half of the blocks go to the exchange, where another thread may free them.
            // That includes kMemTempAlloc blocks, which then return to a foreign stack.
            if (random() % 2)
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->exchange.emplace_back(p, label);
            }
            else
            {
                mine.emplace_back(p, label);
            }
        }
        else if (choice < 7)
        {
            // The block is taken out under the lock but resized and freed after it, so allocator
            // calls of different threads can overlap.
            std::pair<void*, MemoryLabel> block{nullptr, kMemDefault};
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (!shared->exchange.empty())
                {
                    block = shared->exchange.back();
                    shared->exchange.pop_back();
                }
            }
            if (block.first == nullptr && !mine.empty())
            {
                block = mine.back();
                mine.pop_back();
            }
            if (block.first != nullptr)
            {
                // About one block in four is resized before it is freed, under the label it was
                // allocated with.
                if (random() % 4 == 0)
                    block.first = ReallocateLabelled(block.first, 1 + random() % 3000, 16, block.second, 0, __FILE__, __LINE__);
                FreeLabelled(block.first, block.second);
            }
        }
        else if (choice < 9)
        {
            // Holds at most 50 blocks; once full, a step frees the newest one and a later step
            // fills the place again.
            if (heapBlocks.size() < 50)
            {
                size_t size = 1 + random() % 5000;
                void* p = shared->heap->Allocate(size, 16);
                if (p == nullptr)
                    shared->failures++;
                else
                {
                    std::memset(p, 0x44, size);
                    heapBlocks.emplace_back(p, size);
                }
            }
            else
            {
                shared->heap->Deallocate(heapBlocks.back().first);
                heapBlocks.pop_back();
            }
        }
        else
        {
            // Collects 20 blocks, then frees them in one batch. Four threads can hold 80 blocks of
            // about 1500 bytes, some 120000 bytes against 4 * 16384 = 65536 in the allocator, so
            // overflow can occur as well.
            if (linearBlocks.size() < 20)
                linearBlocks.push_back(shared->linear->Allocate(1 + random() % 3000, 16));
            else
            {
                for (void* p : linearBlocks)
                    shared->linear->Deallocate(p);
                linearBlocks.clear();
            }
        }
        // Runs at steps 0, 300, 600, 900 and 1200 of each thread while the others go on
        // allocating.
        if (step % 300 == 0)
            GetMemoryManager().FrameMaintenance(false);
    }
    // Oldest first, so temp blocks leave their stack out of order. Everything still held must go
    // back, or the zero checks in the test would fail.
    for (auto& block : mine)
        FreeLabelled(block.first, block.second);
    for (auto& block : heapBlocks)
        shared->heap->Deallocate(block.first);
    for (void* p : linearBlocks)
        shared->linear->Deallocate(p);
    return nullptr;
}

TEST(ConcurrencyAllocators, BoundedStressAcrossThreads)
{
    GetMemoryManager().ThreadInitialize(0);
    DynamicHeapAllocator<LowLevelAllocator> heap(64 * 1024, 256, true, "STRESS_HEAP");
    ThreadsafeLinearAllocator linear(16 * 1024, 4, "STRESS_LINEAR");
    StressShared shared;
    shared.heap = &heap;
    shared.linear = &linear;
    constexpr int kThreads = 4;
    Thread threads[kThreads];
    for (Thread& thread : threads)
        thread.Run(&StressEntry, &shared);
    for (Thread& thread : threads)
        thread.WaitForExit();
    // The workers have been joined, so the list can be read without the mutex.
    for (auto& block : shared.exchange)
        FreeLabelled(block.first, block.second);
    EXPECT_EQ(shared.failures.load(), 0);
    EXPECT_EQ(heap.CountIntegrityFaults(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(linear.GetLiveOverflowCount(), 0);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
}
} // namespace

namespace
{
// Scratch up to 1999 bytes with its alignment slack stays on the stack; larger scratch
// comes from the thread's TempAlloc stack and goes back at the end of the scope.
TEST(ScopedTempBufferTest, StackUpToTheLimitThenTempAllocFreedAtScopeEnd)
{
    GetMemoryManager().ThreadInitialize(0);
    StackAllocator* temp = TempAllocator()->GetCurrentThreadAllocator();
    ASSERT_NE(temp, nullptr);
    // The thread's stack may already hold blocks, so the test expects this figure back and not
    // zero.
    const size_t before = temp->GetAllocatedMemorySize();
    // The limit with 15 bytes of slack for the alignment: 1984 + 15 = 1999 still fits on the
    // stack, 1985 + 15 = 2000 does not.
    const struct
    {
        size_t size;
        bool onStack;
    } cases[] = {{0, true}, {1, true}, {1984, true}, {1985, false}, {8000, false}};
    for (const auto& c : cases)
    {
        {
            // The inner scope ends the buffer's life before the figure is compared below.
            ScopedTempBuffer buffer(c.size);
            ASSERT_NE(buffer.Get(), nullptr) << c.size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Get()) % 16, 0u) << c.size;
            EXPECT_EQ(buffer.IsOnStack(), c.onStack) << c.size;
            EXPECT_EQ(temp->InBlock(buffer.Get()), !c.onStack) << c.size;
            // An empty buffer still has an aligned, non-null address but no byte to write, and
            // size - 1 would wrap around.
            if (c.size > 0)
            {
                std::memset(buffer.Get(), 0x5A, c.size);
                EXPECT_EQ(buffer.As<uint8_t>()[c.size - 1], 0x5A);
            }
        }
        EXPECT_EQ(temp->GetAllocatedMemorySize(), before) << c.size;
    }
}
} // namespace
