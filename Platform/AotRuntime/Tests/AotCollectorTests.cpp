/*
 * Exercises the garbage collector: handles, finalizers, static roots, attached threads, the
 * liveness walk, the number of marker threads, the choice of scanned libraries and the block copy.
 * Because the stack scan is conservative, helpers that build objects are kept out of line and
 * return handles instead of pointers. Survival is tested by collecting and then allocating again,
 * so that an object freed by mistake is likely to be overwritten and show wrong contents. One test
 * starts its own executable again to observe the runtime with a single CPU.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/AotRuntime/Tests/AotTestClasses.h"

using namespace AotTests;
using System::Collections::Generic::List;

namespace
{
// Allocation in a frame of its own, so that no stale copy of the references
// stays in the caller's frame.
[[gnu::noinline]] uint32_t MakeGarbageAndOneHandle(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        aot::New<Finalizable>()->m_Tag = i;
    // The tag -7 lies outside the range 0 to count - 1 used above, so the survivor cannot be
    // mistaken for garbage.
    Finalizable* kept = aot::New<Finalizable>();
    kept->m_Tag = -7;
    // The caller gets a number and not an address, so its frame does not keep the object alive;
    // only the handle does.
    return aot::GCHandleNew(kept);
}

[[gnu::noinline]] void ChurnHeap()
{
    for (int32_t i = 0; i < 2000; ++i)
        System::String::New("churn churn churn churn churn churn");
}
} // namespace

TEST(AotCollector, HandlesAreEncodedAndStaleHandlesAnswerNull)
{
    System::Object* object = aot::New<Base>();
    uint32_t handle = aot::GCHandleNew(object);
    EXPECT_NE(handle, 0u);
    // The low three bits hold the kind plus one, so kind 3 shows as 4.
    EXPECT_EQ(handle & 7u, aot::kGCHandlePinned + 1); // strong pinned, kind 3
    EXPECT_EQ(aot::GCHandleGetTarget(handle), object);

    aot::GCHandleFree(handle);
    EXPECT_EQ(aot::GCHandleGetTarget(handle), nullptr);
    aot::GCHandleFree(handle); // freeing twice is ignored

    // The freed slot is not handed out again at once.
    uint32_t later[64];
    for (uint32_t& h : later)
    {
        h = aot::GCHandleNew(object);
        EXPECT_NE(h, handle);
    }
    // The stale handle must still answer null after 64 new handles to the same object; an answer
    // here would mean that it had become an alias of one of them.
    EXPECT_EQ(aot::GCHandleGetTarget(handle), nullptr);
    for (uint32_t h : later)
        aot::GCHandleFree(h);

    // Values that were never handles.
    for (uint32_t bogus : {0u, 1u, 0xFFFFFFFFu, (1u << 28) | 4u, handle ^ 1u})
    {
        // (1u << 28) | 4u has the kind bits of a real handle, and handle ^ 1u turns kind bits 4
        // into 5, so checking for nonzero bits is not enough to reject these. Freeing them must
        // also do no harm.
        EXPECT_EQ(aot::GCHandleGetTarget(bogus), nullptr);
        aot::GCHandleFree(bogus);
    }
}

TEST(AotCollector, CollectionKeepsHandleTargetsAndFinalizesTheRest)
{
    if (!aot::CollectionEnabled())
        GTEST_SKIP() << "this build never collects";
    // Finalizers left over from earlier tests run before the counter is reset; in the other order
    // they would be counted here.
    aot::RunPendingFinalizers();
    Finalizable::s_Finalized.store(0);
    uint32_t handle = MakeGarbageAndOneHandle(500);
    ChurnHeap();
    aot::CollectGarbage();
    aot::CollectGarbage();
    int32_t ran = aot::RunPendingFinalizers();

    // The scan is conservative, so a few may survive; most must not.
    EXPECT_GT(ran, 250);
    // The two agree only if no finalizer ran between the reset and the RunPendingFinalizers call,
    // and each one that ran was counted once.
    EXPECT_EQ(Finalizable::s_Finalized.load(), ran);
    auto* kept = static_cast<Finalizable*>(aot::GCHandleGetTarget(handle));
    // Fatal on null, because the next checks dereference the pointer.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_Tag, -7);
    EXPECT_EQ(kept->GetClass(), Finalizable::StaticClass());

    // Once the handle goes, the object goes too.
    aot::GCHandleFree(handle);
    // Clears this frame's own reference before collecting. A conservative scan may still find
    // another copy, so no result is asserted.
    kept = nullptr;
    ChurnHeap();
    aot::CollectGarbage();
    aot::RunPendingFinalizers();
}

TEST(AotCollector, StaticFieldsAreRoots)
{
    // After this statement the static field is the only deliberate reference to the string.
    Derived::s_Held = System::String::New("held by a static");
    ChurnHeap();
    aot::CollectGarbage();
    // Allocates after the collection, so that the string's memory would probably be reused if it
    // had been freed.
    ChurnHeap();
    EXPECT_TRUE(static_cast<System::String*>(Derived::s_Held)->EqualsUTF8("held by a static"));
    Derived::s_Held = nullptr;
}

TEST(AotCollector, AttachedThreadsAllocateWhileTheMainThreadCollects)
{
    constexpr int kThreads = 4;
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the threads run. The two
        // counters are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &failures, &finished] {
            // Attaching comes before the first allocation, and the list is not touched after
            // ThreadDetach.
            aot::ThreadRecord* record = aot::ThreadAttach(aot::GetDomain());
            if (record == nullptr || aot::ThreadCurrent() != record)
                failures.fetch_add(1);
            // Only this thread refers to the list, so its strings survive the main thread's
            // collections only if the collector finds the references held by attached threads.
            auto* list = aot::New<List<System::String*>>();
            for (int i = 0; i < 1500; ++i)
            {
                std::string text = std::to_string(t) + ":" + std::to_string(i);
                list->Add(System::String::New(text.c_str()));
            }
            // Thread 2 expects "2:17" at index 17; a string freed too early would show as
            // different text.
            for (int i = 0; i < 1500; ++i)
                if (aot::StringToUTF8(list->get_Item(i)) != std::to_string(t) + ":" + std::to_string(i))
                    failures.fetch_add(1);
            aot::ThreadDetach(record);
            if (aot::ThreadCurrent() != nullptr)
                failures.fetch_add(1);
            // Counted last, so the main thread goes on collecting until each worker has finished
            // its checks and detached.
            finished.fetch_add(1);
        });
    }
    while (finished.load() < kThreads)
    {
        aot::CollectGarbage();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads)
        thread.join();
    // Workers only count their failures; the total is checked after the joins, when it can no
    // longer change.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_NE(aot::ThreadCurrent(), nullptr); // the main thread stays attached
}

TEST(AotCollector, UnattachedThreadsHaveNoRecord)
{
    // Starts as a non-null value, so a null result must have been written by the thread.
    aot::ThreadRecord* seen = reinterpret_cast<aot::ThreadRecord*>(1);
    std::thread([&seen] { seen = aot::ThreadCurrent(); }).join();
    EXPECT_EQ(seen, nullptr);
}

namespace
{
// Gathers what the liveness callbacks report. It reaches them through the user pointer, since the
// callbacks capture nothing.
struct Found
{
    std::vector<System::Object*> objects;
    int batches = 0;
    int stops = 0;
    int starts = 0;
};
} // namespace

TEST(AotCollector, LivenessWalkReportsReachableObjectsOfAClass)
{
    auto* root = aot::New<List<System::Object*>>();
    for (int i = 0; i < 5; ++i)
        root->Add(aot::New<Base>());
    root->Add(aot::New<Derived>());
    root->Add(System::String::New("not a Base"));
    auto* nested = aot::New<List<System::Object*>>();
    nested->Add(aot::New<Derived>());
    root->Add(nested);
    aot::New<Base>(); // unreachable from the root

    Found found;
    // The filter is Base with batches of at most three. The first callback receives objects; the
    // other two count stops and starts of the world.
    aot::LivenessState* state = aot::LivenessBegin(
        Base::StaticClass(), 3,
        [](System::Object** objects, int32_t count, void* user) {
            auto* f = static_cast<Found*>(user);
            f->objects.insert(f->objects.end(), objects, objects + count);
            ++f->batches;
        },
        &found, [](void* user) { ++static_cast<Found*>(user)->stops; }, [](void* user) { ++static_cast<Found*>(user)->starts; });
    // The stop callback has already run when LivenessBegin returns; the matching start is checked
    // after LivenessEnd.
    EXPECT_EQ(found.stops, 1);
    aot::LivenessFromRoot(root, state);
    aot::LivenessEnd(state);
    EXPECT_EQ(found.starts, 1);
    // Five Base objects and one Derived lie directly in root, and one more Derived in the nested
    // list. The string and the lists are not of class Base, and the unreachable object must not
    // appear.
    EXPECT_EQ(found.objects.size(), 7u);
    EXPECT_GE(found.batches, 3); // batches of at most three
    for (System::Object* object : found.objects)
        EXPECT_TRUE(aot::ClassIsSubclassOf(object->GetClass(), Base::StaticClass()));

    // From statics: an object held only by a static field.
    Derived::s_Held = aot::New<Derived>();
    Found fromStatics;
    state = aot::LivenessBegin(
        Derived::StaticClass(), 100,
        [](System::Object** objects, int32_t count, void* user) {
            auto* f = static_cast<Found*>(user);
            f->objects.insert(f->objects.end(), objects, objects + count);
        },
        &fromStatics, nullptr, nullptr);
    // The walk starts from static fields, with no root object given. This state was begun with
    // null stop and start callbacks.
    aot::LivenessFromStatics(state);
    aot::LivenessEnd(state);
    // Searches for the one object instead of checking the count, as other statics may also hold
    // Derived objects.
    EXPECT_NE(std::find(fromStatics.objects.begin(), fromStatics.objects.end(), Derived::s_Held), fromStatics.objects.end());
    Derived::s_Held = nullptr;
}

namespace
{
// A chain of scanned objects, each holding the next, with numbered tags; the head is kept
// by a handle only, made in a frame of its own so that no stack word points into the chain.
[[gnu::noinline]] uint32_t MakeTaggedChain(int32_t length)
{
    // Each list holds a tagged object at index 0 and the next list at index 1; the last list is
    // empty. With length 2 the tags are 1000 and 1001, spread over three lists.
    auto* head = aot::New<List<System::Object*>>();
    List<System::Object*>* link = head;
    for (int32_t i = 0; i < length; ++i)
    {
        auto* tagged = aot::New<Finalizable>();
        tagged->m_Tag = 1000 + i;
        auto* next = aot::New<List<System::Object*>>();
        link->Add(tagged);
        link->Add(next);
        link = next;
    }
    return aot::GCHandleNew(head);
}

// Every tag of the chain in order; anything freed and reused shows as a wrong tag or class.
[[gnu::noinline]] bool ChainIsWhole(uint32_t handle, int32_t length)
{
    auto* link = static_cast<List<System::Object*>*>(aot::GCHandleGetTarget(handle));
    for (int32_t i = 0; i < length; ++i)
    {
        // The class and count are checked before the items are read, because reused memory could
        // hold anything. A null from the cast at the end of the loop is caught here on the next
        // pass.
        if (link == nullptr || link->GetClass() != List<System::Object*>::StaticClass() || link->get_Count() != 2)
            return false;
        auto* tagged = aot::As<Finalizable*>(link->get_Item(0));
        if (tagged == nullptr || tagged->m_Tag != 1000 + i)
            return false;
        link = aot::As<List<System::Object*>*>(link->get_Item(1));
    }
    // The walk must end at the empty list, which shows that the last link survived too.
    return link != nullptr && link->get_Count() == 0;
}

[[gnu::noinline]] void CheckCollectionsKeepTheChain()
{
    constexpr int32_t kLength = 3000;
    // 3000 links make 6001 objects, reachable only one after another from the single handle.
    uint32_t chain = MakeTaggedChain(kLength);
    for (int round = 0; round < 3; ++round)
    {
        ChurnHeap();
        aot::CollectGarbage();
        ChurnHeap(); // reuses whatever was freed
    }
    EXPECT_TRUE(ChainIsWhole(chain, kLength));
    aot::GCHandleFree(chain);
}

// Counts the CPUs the process may run on, which can be fewer than the machine has.
int32_t AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    return CPU_COUNT(&set);
}

// The presence of this environment variable tells the test that it is running as the child.
constexpr const char* kOneCpuChild = "TALVO_AOT_TEST_ONE_CPU_CHILD";
} // namespace

TEST(AotCollector, MarkerThreadsFollowTheAllowedCpusAndTheSetting)
{
    struct Case
    {
        int32_t cpus;
        const char* setting;
        int32_t markers;
    };
    // The setting can lower the number of markers but not raise it: with 4 CPUs, "2" gives 2 and
    // "8" gives 4. Zero, negative, empty or partly numeric settings are ignored. The result is at
    // least 1, even for 0 CPUs, and at most kMaxCollectorMarkers.
    for (const Case& c : {Case{4, nullptr, 4}, Case{1, nullptr, 1}, Case{0, nullptr, 1}, Case{4, "2", 2}, Case{4, "1", 1},
                          Case{4, "8", 4}, Case{4, "0", 4}, Case{4, "-3", 4}, Case{4, "two", 4}, Case{4, "2x", 4}, Case{4, "", 4},
                          Case{1, "4", 1}, Case{64, nullptr, aot::kMaxCollectorMarkers}, Case{64, "20", aot::kMaxCollectorMarkers}})
    {
        SCOPED_TRACE(std::to_string(c.cpus) + " / " + (c.setting != nullptr ? c.setting : "(none)"));
        EXPECT_EQ(aot::CollectorMarkerCount(c.cpus, c.setting), c.markers);
    }
    const int32_t markers = aot::CollectorMarkerThreads();
    EXPECT_GE(markers, 1);
    EXPECT_LE(markers, AllowedCpus());
}

// While the heap is small a collection wakes no helper; it must still mark everything. With
// a heap grown past the threshold the helpers mark too, and the chain survives again.
TEST(AotCollector, CollectionsMarkEverythingWithAndWithoutHelperMarkers)
{
    if (!aot::CollectionEnabled())
        GTEST_SKIP() << "this build never collects";
    CheckCollectionsKeepTheChain();

    // Pointer-free blocks kept alive grow the heap past the threshold cheaply.
    auto* big = aot::Array<System::Object*>::New(48);
    // The handle keeps the outer array alive, and through it the blocks stored below.
    const uint32_t bigHandle = aot::GCHandleNew(aot::ToObject(big));
    // 48 arrays of 262144 four-byte integers hold 48 MiB in all.
    for (int32_t i = 0; i < 48; ++i)
        big->Items()[i] = aot::ArrayNewForFill(aot::ClassOf<int32_t>(), 256 * 1024);
    aot::CollectGarbage();
    System::String::New("the next allocation applies the new marking mode");
    // With only one marker thread there is no helper to wake, so the expected answer is then false
    // even for a large heap.
    EXPECT_EQ(aot::CollectorWakesHelperMarkers(), aot::CollectorMarkerThreads() > 1);
    CheckCollectionsKeepTheChain();
    aot::GCHandleFree(bigHandle);
}

// Started again on one CPU: one marker, no helper, and collections still mark everything.
TEST(AotCollector, AProcessAllowedOneCpuCollectsWithOneMarker)
{
    // The child takes this branch and returns, so it does not fork again.
    if (std::getenv(kOneCpuChild) != nullptr)
    {
        EXPECT_EQ(aot::CollectorMarkerThreads(), 1);
        EXPECT_FALSE(aot::CollectorWakesHelperMarkers());
        if (aot::CollectionEnabled())
            CheckCollectionsKeepTheChain();
        return;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    // Takes the first CPU in the current mask, since the child may be refused one outside it.
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    // Everything the child needs is made before the fork: it only sets its CPU and starts.
    std::vector<std::string> environment;
    // The marker setting is left out of the copy, so that the child's count comes from its CPU
    // mask alone.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind(std::string(aot::kCollectorMarkersVariable) + "=", 0) != 0)
            environment.emplace_back(*entry);
    environment.push_back(std::string(kOneCpuChild) + "=1");
    std::vector<char*> envp;
    // envp points into the strings of environment, so that vector must not change from here until
    // execve.
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = "AotRuntimeTests";
    std::string filter = "--gtest_filter=AotCollector.AProcessAllowedOneCpuCollectsWithOneMarker";
    char* args[] = {name.data(), filter.data(), nullptr};
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The CPU mask survives execve, so it is already in place when the new program starts its
        // runtime.
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            execve("/proc/self/exe", args, envp.data());
        // Reached only if setting the mask or execve failed. _exit skips the exit handlers and
        // stream flushing copied from the parent, and 127 makes the parent's status check fail.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's test program exits with a nonzero status if one of its expectations failed,
    // which carries the result back here.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AotCollector, SystemLibrariesDataIsNotScannedButTheProgramsAndPluginsAre)
{
    struct Case
    {
        const char* name;
        bool root;
    };
    // Libraries below the system directories are not roots, except the dynamic loader and libgc.
    // "/library/" shows that a directory must match as a whole name, not just by the prefix
    // "/lib". A null or empty name counts as a root.
    for (const Case& c : std::initializer_list<Case>{
             {"", true},
             {nullptr, true},
             {"/lib/x86_64-linux-gnu/libc.so.6", false},
             {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", false},
             {"/lib64/ld-linux-x86-64.so.2", true},
             {"/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", true},
             {"/usr/lib64/libcrypto.so.3", false},
             {"/lib/x86_64-linux-gnu/libgc.so.1", true},
             {"/usr/lib/x86_64-linux-gnu/libgc.so.1.5.1", true},
             {"/home/player/Game/Plugins/libsensor.so", true},
             {"./libsensor.so", true},
             {"/library/libsensor.so", true},
         })
        EXPECT_EQ(c.root, aot::LibraryDataIsRoot(c.name)) << (c.name != nullptr ? c.name : "(null)");
}

TEST(AotCollector, CopyIntoNewBlockCopiesEveryByteAndNoMore)
{
    constexpr size_t kGuard = 80;
    // 64 spare bytes cover the largest source offset, 33, at the largest size.
    std::vector<unsigned char> source(120001 + 64);
    // The i >> 8 term keeps the pattern from repeating every 256 bytes, so a copy taken from the
    // wrong 256-byte stretch is noticed.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
    // The sizes include zero, both neighbours of 8192, and large even and odd lengths, so that
    // changes of copying method and leftover tail bytes are covered.
    for (size_t bytes : {size_t{0}, size_t{1}, size_t{63}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{12345},
                         size_t{120000}, size_t{120001}})
        for (size_t offset : {size_t{0}, size_t{1}, size_t{33}})
        {
            std::vector<unsigned char> block(kGuard + bytes + kGuard, 0xcd);
            // The destination moves by 0, 1 and 1 bytes for offsets 0, 1 and 33, so unaligned
            // starts are tested on both sides.
            aot::CopyIntoNewBlock(block.data() + kGuard + offset % 8, source.data() + offset, bytes);
            const unsigned char* copied = block.data() + kGuard + offset % 8;
            EXPECT_EQ(0, std::memcmp(copied, source.data() + offset, bytes)) << bytes << " bytes at " << offset;
            // The copy starts at byte 80 or later, so the first 72 bytes must keep their fill
            // value.
            for (size_t i = 0; i < kGuard - 8; ++i)
                ASSERT_EQ(0xcd, block[i]) << bytes << " bytes at " << offset << ": wrote before the block";
            // The rear guard is checked from the first byte after the copy to the end of the
            // block; for size 0 that begins at the destination itself.
            for (const unsigned char* p = copied + bytes; p < block.data() + block.size(); ++p)
                ASSERT_EQ(0xcd, *p) << bytes << " bytes at " << offset << ": wrote past the block";
        }
}
