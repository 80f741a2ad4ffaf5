// Insert, find (hit and miss) and erase on 64-bit keys, for DenseHashMap and two
// peers, all with the same hash function so that the containers are compared.
//
// google::dense_hash_map is the same design (flat entries, marker keys, triangular
// probing, growth at one half) over std::allocator; absl::flat_hash_map probes
// groups of control bytes with SIMD. Ours executes about as many instructions per
// lookup and insertion as google's (callgrind, within 10 %). The table comes from
// the engine's ALLOC_DEFAULT: tables up to 8 KiB from the thread's free lists,
// larger ones with a header, a block-map entry and a hold of its lock. From 100,000
// keys up every probe is a cache miss, so those sizes follow the memory system and
// whatever else the machine runs more than the code; at 1,000 keys the seven
// rebuilds (a fill and a scatter each) weigh most.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <absl/container/flat_hash_map.h>
#include <google/dense_hash_map>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Containers/DenseHashMap.h"

namespace
{
constexpr uint64_t kEmptyKey = ~uint64_t(0);
constexpr uint64_t kDeletedKey = ~uint64_t(0) - 1;

// A 64-bit finaliser: every bit of the key reaches the low bits the maps mask with.
struct Mix64
{
    size_t operator()(uint64_t k) const
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ULL;
        k ^= k >> 33;
        return static_cast<size_t>(k);
    }
};

struct OurMap
{
    DenseHashMap<uint64_t, uint64_t, Mix64> map;
    OurMap()
    {
        map.SetEmptyKey(kEmptyKey);
        map.SetDeletedKey(kDeletedKey);
    }
    void Insert(uint64_t k, uint64_t v) { map.insert({k, v}); }
    bool Find(uint64_t k) const { return map.find(k) != map.end(); }
    void Erase(uint64_t k) { map.erase(k); }
    size_t Size() const { return map.size(); }
};

struct GoogleMap
{
    google::dense_hash_map<uint64_t, uint64_t, Mix64> map;
    GoogleMap()
    {
        map.set_empty_key(kEmptyKey);
        map.set_deleted_key(kDeletedKey);
    }
    void Insert(uint64_t k, uint64_t v) { map.insert({k, v}); }
    bool Find(uint64_t k) const { return map.find(k) != map.end(); }
    void Erase(uint64_t k) { map.erase(k); }
    size_t Size() const { return map.size(); }
};

struct AbslMap
{
    absl::flat_hash_map<uint64_t, uint64_t, Mix64> map;
    void Insert(uint64_t k, uint64_t v) { map.insert({k, v}); }
    bool Find(uint64_t k) const { return map.find(k) != map.end(); }
    void Erase(uint64_t k) { map.erase(k); }
    size_t Size() const { return map.size(); }
};

// Distinct pseudo-random keys (the finaliser is a bijection), never a marker key;
// the second half serves as misses.
const std::vector<uint64_t>& Keys(size_t count)
{
    static std::vector<uint64_t> keys;
    if (keys.size() != 2 * count)
    {
        keys.clear();
        keys.reserve(2 * count);
        for (uint64_t i = 1; keys.size() < 2 * count; ++i)
        {
            const uint64_t k = Mix64()(i * 0x9e3779b97f4a7c15ULL);
            if (k < kDeletedKey)
                keys.push_back(k);
        }
    }
    return keys;
}

template <class Map>
void Insert(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint64_t>& keys = Keys(n);
    for (auto _ : state)
    {
        Map map;
        for (size_t i = 0; i < n; ++i)
            map.Insert(keys[i], i);
        size_t size = map.Size();
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

template <class Map>
void Lookup(benchmark::State& state, bool hit)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint64_t>& keys = Keys(n);
    Map map;
    for (size_t i = 0; i < n; ++i)
        map.Insert(keys[i], i);
    std::vector<uint64_t> probes(keys.begin() + (hit ? 0 : n), keys.begin() + (hit ? n : 2 * n));
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(7));
    for (auto _ : state)
    {
        size_t found = 0;
        for (uint64_t k : probes)
            found += map.Find(k);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

template <class Map>
void FindHit(benchmark::State& state)
{
    Lookup<Map>(state, true);
}

template <class Map>
void FindMiss(benchmark::State& state)
{
    Lookup<Map>(state, false);
}

template <class Map>
void Erase(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint64_t>& keys = Keys(n);
    Map filled;
    for (size_t i = 0; i < n; ++i)
        filled.Insert(keys[i], i);
    for (auto _ : state)
    {
        state.PauseTiming();
        Map map = filled;
        state.ResumeTiming();
        for (size_t i = 0; i < n; ++i)
            map.Erase(keys[i]);
        size_t size = map.Size();
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
} // namespace

#define TALVO_MAP_BENCH(fn)                                                                                          \
    BENCHMARK_TEMPLATE(fn, OurMap)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);       \
    BENCHMARK_TEMPLATE(fn, GoogleMap)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);    \
    BENCHMARK_TEMPLATE(fn, AbslMap)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)

TALVO_MAP_BENCH(Insert);
TALVO_MAP_BENCH(FindHit);
TALVO_MAP_BENCH(FindMiss);
TALVO_MAP_BENCH(Erase);

TALVO_BENCHMARK_MAIN();
