/*
 * Checks the lock-free stack, tagged list head, queue, node pool and deferred work list.
 * Single-threaded tests step through known states and compare heads, tags and links exactly. The
 * stress tests let several threads work on one container, join them, and only then count what came
 * out, so the tallies need no lock. Node ownership matters throughout: nodes are either locals
 * that outlive the stack's use, or allocated under the label with which the pool or queue later
 * frees them.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/DeferredWorkList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace
{
TEST(AtomicStack, EmptyPopKeepsTagAndPopAllBumpsIt)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_TRUE(stack->IsEmpty());
    uint64_t tag = stack->Tag();
    // Pop returns on a null head before it reaches the exchange, so the tag stays. PopAll
    // exchanges even an empty word, which moves the tag from 0 to 1.
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(tag, stack->Tag());
    EXPECT_EQ(nullptr, stack->PopAll());
    EXPECT_EQ(tag + 1, stack->Tag());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, PushPopOrderAndPopAllChain)
{
    AtomicStack* stack = CreateAtomicStack();
    AtomicNode a{}, b{}, c{}, d{};
    stack->Push(&a);
    stack->Push(&b);
    AtomicNode* all = stack->PopAll();
    ASSERT_EQ(&b, all);
    EXPECT_EQ(&a, b.Next());
    EXPECT_EQ(nullptr, a.Next());
    EXPECT_TRUE(stack->IsEmpty());

    // A pre-linked chain goes on in one step and keeps its order.
    c.Link(&d);
    stack->Push(&a);
    // The stack holds a, so d is linked to a and c becomes the head: the pops give c, d, a.
    stack->PushAll(&c, &d);
    EXPECT_EQ(&c, stack->Pop());
    EXPECT_EQ(&d, stack->Pop());
    EXPECT_EQ(&a, stack->Pop());
    EXPECT_EQ(nullptr, stack->Pop());
    DestroyAtomicStack(stack);
}

TEST(TaggedListHead, AddOnlyInExpectedStateAndClaimExactPair)
{
    alignas(16) TaggedListHead head;
    head.Init();
    AtomicNode job{}, other{}, sentinel{};
    // Puts the word in state 4 with job as its one node; the steps below start from this pair.
    head.Reset(&job, 4);

    // Stale tag: nothing changes, not even the chain's last link.
    other.Link(&sentinel);
    EXPECT_FALSE(head.Add(&other, &other, 3));
    EXPECT_EQ(&sentinel, other.Next());
    uint64_t tag = 0;
    EXPECT_EQ(&job, head.Load(tag));
    EXPECT_EQ(4u, tag);

    // Stale head or tag: Claim fails and changes nothing.
    EXPECT_EQ(nullptr, head.Claim(&other, 4));
    // The right head is not enough: the exchange compares all 16 bytes, and the word still holds
    // tag 4.
    EXPECT_EQ(nullptr, head.Claim(&job, 5));
    EXPECT_EQ(&job, head.Load(tag));
    EXPECT_EQ(4u, tag);

    // Current pair: the head comes back and the word is (null, tag + 1).
    EXPECT_EQ(&job, head.Claim(&job, 4));
    EXPECT_EQ(nullptr, head.Load(tag));
    EXPECT_EQ(5u, tag);

    // Add keeps the tag and prepends.
    EXPECT_TRUE(head.Add(&other, &other, 5));
    EXPECT_EQ(5u, head.Tag());
    EXPECT_EQ(&other, head.Load());
    EXPECT_EQ(nullptr, other.Next());

    // Clear takes the new tag from the caller instead of adding one, and hands back the list it
    // replaced.
    EXPECT_EQ(&other, head.Clear(6));
    EXPECT_EQ(nullptr, head.Load(tag));
    EXPECT_EQ(6u, tag);
}

TEST(AtomicQueue, DequeueHandsBackTheFormerDummyWithThePayload)
{
    AtomicQueue* queue = CreateAtomicQueue();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    // Allocated under kMemThread because x ends up as the queue's dummy, which DestroyAtomicQueue
    // frees under that label.
    AtomicNode* x = static_cast<AtomicNode*>(TALVO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    int payload = 0;
    x->SetData(0, &payload);
    x->SetData(1, reinterpret_cast<void*>(uintptr_t(7)));
    x->SetData(2, nullptr);
    queue->Enqueue(x);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicNode* out = queue->Dequeue();
    ASSERT_NE(nullptr, out);
    // The payload moved into the old dummy, which now belongs to the caller, while x stays behind
    // in the queue.
    EXPECT_NE(x, out);
    EXPECT_EQ(&payload, out->Data(0));
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(7)), out->Data(1));
    EXPECT_EQ(x, queue->Tail()); // x is the dummy now
    EXPECT_TRUE(queue->IsEmpty());

    TALVO_FREE(kMemThread, out);
    DestroyAtomicQueue(queue); // frees x
    DestroyAtomicQueue(nullptr);
}

TEST(AtomicNodePool, RecyclesNodesInsteadOfAllocating)
{
    AtomicNodePool pool;
    pool.Init(2, kMemThread);
    AtomicNode* a = pool.Get();
    AtomicNode* b = pool.Get();
    AtomicNode* c = pool.Get(); // pool empty: a fresh node
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    pool.Put(c);
    // The pool is a stack underneath, so the node put back last is the first one out.
    EXPECT_EQ(c, pool.Get());
    // Destroy frees just the nodes in the pool, so all three go back first, including the one
    // allocated beyond the initial two.
    pool.Put(a);
    pool.Put(b);
    pool.Put(c);
    pool.Destroy();
}

// Threads pop nodes and push them back; every node must survive exactly once.
TEST(AtomicStackStress, ConcurrentPushPopKeepsEveryNode)
{
    const int kThreads = 4;
    const int kNodes = 64;
    const int kRounds = 20000;
    AtomicStack* stack = CreateAtomicStack();
    // The vector is never resized and outlives the threads, so a slow Pop can still read the link
    // of a node another thread has already taken.
    std::vector<AtomicNode> nodes(kNodes);
    for (AtomicNode& n : nodes)
        stack->Push(&n);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [stack]()
            {
                // Each thread holds at most three nodes, so at most 12 of the 64 are out at once
                // and the stack never runs empty. Rounds 0 to 2 pop into the slots, rounds 3 to 5
                // push those nodes back, and so on.
                AtomicNode* held[3] = {};
                for (int i = 0; i < kRounds; ++i)
                {
                    int slot = i % 3;
                    if (held[slot] != nullptr)
                    {
                        stack->Push(held[slot]);
                        held[slot] = nullptr;
                    }
                    else
                    {
                        held[slot] = stack->Pop();
                    }
                }
                // After 20000 rounds slots 0 and 1 have had 6667 turns each, an odd number, and
                // still hold a node. Without this step those nodes would be missing from the count
                // below.
                for (AtomicNode* n : held)
                    if (n != nullptr)
                        stack->Push(n);
            });
    }
    for (std::thread& t : threads)
        t.join();

    std::set<AtomicNode*> seen;
    while (AtomicNode* n = stack->Pop())
        EXPECT_TRUE(seen.insert(n).second) << "node popped twice";
    EXPECT_EQ(size_t(kNodes), seen.size());
    DestroyAtomicStack(stack);
}

// Producers enqueue (producer, sequence) pairs; consumers must see each producer's
// sequence in order and, together, every value once.
TEST(AtomicQueueStress, ManyProducersManyConsumersKeepPerProducerOrder)
{
    const int kProducers = 3;
    const int kConsumers = 3;
    const int kPerProducer = 5000;
    AtomicQueue* queue = CreateAtomicQueue();
    AtomicNodePool pool;
    // Sixteen nodes are only a start: when the producers run ahead, Get allocates more, and those
    // join the pool once consumed.
    pool.Init(16, kMemThread);

    std::atomic<int> consumed{0};
    std::atomic<bool> orderBroken{false};
    std::vector<std::vector<int>> received(kConsumers);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back(
            [&, p]()
            {
                for (int i = 0; i < kPerProducer; ++i)
                {
                    AtomicNode* node = pool.Get();
                    node->SetData(0, reinterpret_cast<void*>(uintptr_t(p)));
                    node->SetData(1, reinterpret_cast<void*>(uintptr_t(i)));
                    queue->Enqueue(node);
                }
            });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back(
            [&, c]()
            {
                // Highest sequence number this consumer has seen from each producer. Gaps are
                // normal, since other consumers take the numbers between; only a step back or a
                // repeat breaks the order.
                std::vector<int> last(kProducers, -1);
                // An empty queue does not mean the work is done, so the consumers stop on the
                // shared count of 15000 instead.
                while (consumed.load() < kProducers * kPerProducer)
                {
                    AtomicNode* node = queue->Dequeue();
                    if (node == nullptr)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    int p = int(reinterpret_cast<uintptr_t>(node->Data(0)));
                    int i = int(reinterpret_cast<uintptr_t>(node->Data(1)));
                    // The payload must be read before this call: once in the pool, the node can be
                    // taken and overwritten by a producer at once.
                    pool.Put(node);
                    if (i <= last[p])
                        orderBroken = true;
                    last[p] = i;
                    // Gives each pair its own number from 0 to 14999: producer 2 with sequence 7
                    // becomes 10007.
                    received[c].push_back(p * kPerProducer + i);
                    consumed.fetch_add(1);
                }
            });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_FALSE(orderBroken.load());
    std::vector<bool> got(kProducers * kPerProducer, false);
    for (const std::vector<int>& r : received)
        for (int v : r)
        {
            EXPECT_FALSE(got[v]) << "value " << v << " dequeued twice";
            got[v] = true;
        }
    for (bool g : got)
        EXPECT_TRUE(g);
    EXPECT_TRUE(queue->IsEmpty());
    // The last dummy goes to the pool, which frees it in Destroy. The queue is therefore taken
    // down by hand, as DestroyAtomicQueue would free that node too.
    pool.Put(queue->Tail());
    queue->~AtomicQueue();
    TALVO_FREE(kMemThread, queue);
    pool.Destroy();
}

// Appends its value to a log when run and can post one follow-up item, worth 100 more, to the
// process-wide list. The log is written without a lock, so it must outlive the item and be used by
// one thread at a time.
struct RecordingItem : DeferredWorkItem
{
    RecordingItem(std::vector<int>* log, int value, bool postAnother)
        : m_Log(log), m_Value(value), m_PostAnother(postAnother)
    {
    }
    void Execute() override
    {
        m_Log->push_back(m_Value);
        if (m_PostAnother)
            GetDeferredWorkList().Post(TALVO_NEW(RecordingItem, kMemMessageLoop)(m_Log, m_Value + 100, false));
    }
    std::vector<int>* m_Log;
    int m_Value;
    bool m_PostAnother;
};

TEST(DeferredWorkList, RunsPostedItemsInOrderIncludingThosePostedMeanwhile)
{
    DeferredWorkList& list = GetDeferredWorkList();
    list.ExecutePending(); // nothing posted: returns at once
    EXPECT_TRUE(list.IsEmpty());

    std::vector<int> log;
    list.Post(TALVO_NEW(RecordingItem, kMemMessageLoop)(&log, 1, true));
    list.Post(TALVO_NEW(RecordingItem, kMemMessageLoop)(&log, 2, false));
    list.ExecutePending();
    // Item 1 posts 101 while 2 is already queued, so 101 runs last, yet within the same
    // ExecutePending call.
    EXPECT_EQ((std::vector<int>{1, 2, 101}), log);
    EXPECT_TRUE(list.IsEmpty());
}

// Counts destructor calls, which shows that an item was released even though Execute never ran.
struct CountingItem : DeferredWorkItem
{
    explicit CountingItem(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountingItem() override { ++*m_Destroyed; }
    void Execute() override {}
    int* m_Destroyed;
};

TEST(DeferredWorkList, DestroyingTheListReleasesItemsNeverRun)
{
    int destroyed = 0;
    {
        // A local list rather than the process-wide one, so that leaving the scope runs its
        // destructor.
        DeferredWorkList list;
        list.Post(TALVO_NEW(CountingItem, kMemMessageLoop)(&destroyed));
        list.Post(TALVO_NEW(CountingItem, kMemMessageLoop)(&destroyed));
        EXPECT_FALSE(list.IsEmpty());
    }
    EXPECT_EQ(2, destroyed);
}

TEST(DeferredWorkList, PostsFromManyThreadsAllRunOnce)
{
    DeferredWorkList& list = GetDeferredWorkList();
    const int kThreads = 4;
    const int kPerThread = 500;
    std::vector<std::vector<int>> logs(kThreads);
    // Posting threads only hand over the pointer; the items write here from ExecutePending, which
    // this thread alone calls.
    std::vector<int> merged;
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]()
            {
                for (int i = 0; i < kPerThread; ++i)
                    list.Post(TALVO_NEW(RecordingItem, kMemMessageLoop)(&merged, t * kPerThread + i, false));
                done.fetch_add(1);
            });
    // The consumer drains while producers post, as a frame loop would.
    while (done.load() < kThreads)
        list.ExecutePending();
    for (std::thread& t : threads)
        t.join();
    // The last posts may arrive after a drain found the list empty but before the loop saw the
    // final count; this call runs them.
    list.ExecutePending();

    ASSERT_EQ(size_t(kThreads * kPerThread), merged.size());
    std::vector<int> lastPerThread(kThreads, -1);
    std::set<int> unique(merged.begin(), merged.end());
    EXPECT_EQ(merged.size(), unique.size());
    for (int v : merged)
    {
        // Dividing recovers the poster: 1203 / 500 is 2, so the value is item 203 of thread 2.
        // Items of different threads may interleave freely.
        int t = v / kPerThread;
        EXPECT_LT(lastPerThread[t], v) << "items of one thread ran out of order";
        lastPerThread[t] = v;
    }
}
} // namespace
