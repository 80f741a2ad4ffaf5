// Allocation traces replayed by the engine's allocators and by two general-purpose
// peers. Each trace is generated once from a fixed seed, so every allocator sees the
// same sequence of sizes and frees.
//
// glibc and jemalloc serve small blocks from a per-thread cache without a lock or a
// locked instruction. The engine's dynamic heap holds its recursive mutex around
// every call, as a thread-safe heap does by its rules (two locked instructions per
// call, about the whole remaining gap), and its pools' boundary tags cost a cache
// miss on most splits. The labelled heap serves blocks of up to 8 KiB from the
// calling thread's free lists (no lock, no locked instruction, the figures counted
// per thread); what it adds over glibc's thread cache is the manager's routing, the
// span lookup that proves a freed block is its own, and for the larger blocks of
// the trace a header, a block-map entry and a hold of its lock over the system
// allocator (jemalloc's in this program). The stack allocator behind TempAlloc is
// level with glibc; the labelled route adds the manager's label and thread lookups.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

namespace
{
struct Operation
{
    bool allocate;
    uint32_t slot;
    uint32_t size;
};

// Mixed heap use: mostly small blocks, some medium and a few large, freed in
// random order with a bounded live set.
std::vector<Operation> MakeHeapTrace()
{
    std::mt19937 random(2024);
    std::vector<Operation> trace;
    std::vector<uint32_t> live;
    uint32_t next = 0;
    for (int i = 0; i < 20000; ++i)
    {
        if (live.size() < 64 || (live.size() < 2000 && random() % 2 == 0))
        {
            uint32_t r = random() % 100;
            uint32_t size = r < 80 ? 8 + random() % 248 : r < 98 ? 256 + random() % 8000 : 16384 + random() % 100000;
            trace.push_back({true, next, size});
            live.push_back(next++);
        }
        else
        {
            size_t index = random() % live.size();
            trace.push_back({false, live[index], 0});
            live[index] = live.back();
            live.pop_back();
        }
    }
    for (uint32_t slot : live)
        trace.push_back({false, slot, 0});
    return trace;
}

// Temporary use: bursts of blocks freed in reverse order, as a function's
// temporaries are.
std::vector<Operation> MakeTempTrace()
{
    std::mt19937 random(77);
    std::vector<Operation> trace;
    uint32_t next = 0;
    for (int burst = 0; burst < 2000; ++burst)
    {
        uint32_t count = 1 + random() % 16;
        uint32_t first = next;
        for (uint32_t i = 0; i < count; ++i)
            trace.push_back({true, next++, 16 + static_cast<uint32_t>(random() % 1024)});
        for (uint32_t i = count; i > 0; --i)
            trace.push_back({false, first + i - 1, 0});
    }
    return trace;
}

uint32_t SlotCount(const std::vector<Operation>& trace)
{
    uint32_t count = 0;
    for (const Operation& op : trace)
        count = op.slot + 1 > count ? op.slot + 1 : count;
    return count;
}

const std::vector<Operation>& HeapTrace()
{
    static const std::vector<Operation> trace = MakeHeapTrace();
    return trace;
}

const std::vector<Operation>& TempTrace()
{
    static const std::vector<Operation> trace = MakeTempTrace();
    return trace;
}

template <class Alloc, class Free>
void Replay(benchmark::State& state, const std::vector<Operation>& trace, Alloc alloc, Free release)
{
    std::vector<void*> slots(SlotCount(trace));
    for (auto _ : state)
    {
        for (const Operation& op : trace)
        {
            if (op.allocate)
            {
                void* p = alloc(op.size);
                static_cast<char*>(p)[0] = 1;
                slots[op.slot] = p;
            }
            else
            {
                release(slots[op.slot]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trace.size()));
}

// glibc's allocator under its own names (plain malloc is jemalloc's in this program).
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* p);
// jemalloc's own entry points.
extern "C" void* mallocx(size_t size, int flags);
extern "C" void dallocx(void* p, int flags);

constexpr int kAlign16 = 4; // MALLOCX_LG_ALIGN(4)

// A long-running glibc process has freed a large mapped block at some point, which
// raises its mapping and trimming thresholds; without that, a short benchmark keeps
// returning the heap top to the system. Put glibc into that steady state first.
void WarmUpGlibc()
{
    static bool done = [] {
        __libc_free(__libc_malloc(4 * 1024 * 1024));
        return true;
    }();
    (void)done;
}

void BM_Heap_Engine(benchmark::State& state)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 256, true, "BENCH_HEAP");
    Replay(state, HeapTrace(), [&](size_t size) { return heap.Allocate(size, 16); }, [&](void* p) { heap.Deallocate(p); });
}

// The same trace through the memory manager under a heap label, as engine code
// allocates: ALLOC_DEFAULT, a header per block and a map of live blocks over the
// system allocator.
void BM_Heap_EngineLabelled(benchmark::State& state)
{
    Replay(
        state, HeapTrace(), [](size_t size) { return AllocateLabelled(size, 16, kMemDefault, 0, "", 0); },
        [](void* p) { FreeLabelled(p, kMemDefault); });
}

void BM_Heap_Glibc(benchmark::State& state)
{
    WarmUpGlibc();
    Replay(state, HeapTrace(), [](size_t size) { return __libc_malloc(size); }, [](void* p) { __libc_free(p); });
}

void BM_Heap_Jemalloc(benchmark::State& state)
{
    Replay(state, HeapTrace(), [](size_t size) { return mallocx(size, kAlign16); }, [](void* p) { dallocx(p, 0); });
}

void BM_Temp_EngineStack(benchmark::State& state)
{
    StackAllocator stack(1024 * 1024, kMemTempOverflow, "BENCH_STACK");
    Replay(state, TempTrace(), [&](size_t size) { return stack.Allocate(size, 16); }, [&](void* p) { stack.Deallocate(p); });
}

void BM_Temp_EngineLabelled(benchmark::State& state)
{
    // Through the memory manager's TempAlloc route, as engine code allocates.
    GetMemoryManager().ThreadInitialize(0);
    Replay(
        state, TempTrace(), [](size_t size) { return AllocateLabelled(size, 16, kMemTempAlloc, 0, "", 0); },
        [](void* p) { FreeLabelled(p, kMemTempAlloc); });
}

void BM_Temp_EngineLinear(benchmark::State& state)
{
    ThreadsafeLinearAllocator linear(256 * 1024, 64, "BENCH_LINEAR");
    Replay(state, TempTrace(), [&](size_t size) { return linear.Allocate(size, 16); }, [&](void* p) { linear.Deallocate(p); });
}

void BM_Temp_Glibc(benchmark::State& state)
{
    WarmUpGlibc();
    Replay(state, TempTrace(), [](size_t size) { return __libc_malloc(size); }, [](void* p) { __libc_free(p); });
}

void BM_Temp_Jemalloc(benchmark::State& state)
{
    Replay(state, TempTrace(), [](size_t size) { return mallocx(size, kAlign16); }, [](void* p) { dallocx(p, 0); });
}
} // namespace

BENCHMARK(BM_Heap_Engine);
BENCHMARK(BM_Heap_EngineLabelled);
BENCHMARK(BM_Heap_Glibc);
BENCHMARK(BM_Heap_Jemalloc);
BENCHMARK(BM_Temp_EngineStack);
BENCHMARK(BM_Temp_EngineLabelled);
BENCHMARK(BM_Temp_EngineLinear);
BENCHMARK(BM_Temp_Glibc);
BENCHMARK(BM_Temp_Jemalloc);

TALVO_BENCHMARK_MAIN();
