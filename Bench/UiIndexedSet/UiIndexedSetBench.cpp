// UiIndexedSet<MonoBehaviour*> against the same work in plain C++: a vector for the
// order and a hash map from element to index (std::unordered_map, then
// absl::flat_hash_map), with the same swap removal. Over 1,000 components: adding all,
// testing each, removing each in a scattered order. Read ratios (set / peer). The set
// pays for managed equality and hashing (the engine's instance IDs) through the runtime's
// dictionary.

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "Bench/BenchMain.h"
#include "Managed/TalvoEngine.UI/TalvoEngineUIImage.h"
#include "Managed/TalvoEngine.UI/UiCollections.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"

namespace
{
using TalvoEngine::MonoBehaviour;
using ComponentSet = TalvoEngine::UI::UiIndexedSet<MonoBehaviour*>;
constexpr int kComponents = 1000;

// Statics: roots of the collector.
aot::Array<MonoBehaviour*>* s_Components = nullptr;
// Shared by both set benchmarks, so each must leave it empty for the next.
ComponentSet* s_Set = nullptr;
// Indices into s_Components, used by the set and its peers alike so that they meet the same access
// pattern.
std::vector<int> s_RemovalOrder;

// Runs its setup once, on the first call. Each benchmark calls it before its timed loop, and
// before At, which reads the array made here.
void EnsureComponents()
{
    static const bool s_Ready = [] {
        RegisterTalvoEngineImage();
        RegisterTalvoEngineUIImage();
        aot::InitOptions options;
        if (!aot::Initialize(options))
            return false;
        s_Components = aot::Array<MonoBehaviour*>::New(kComponents);
        for (int i = 0; i < kComponents; ++i)
        {
            auto* component = static_cast<MonoBehaviour*>(aot::ObjectNew(MonoBehaviour::StaticClass()));
            // The IDs run from 10 to 2008 without repeats, so components that are compared by ID
            // stay distinct.
            component->m_InstanceID = 2 * i + 10;
            s_Components->Items()[i] = component;
        }
        s_Set = aot::New<ComponentSet>();
        // 397 shares no factor with 1000, so each index occurs exactly once: 0, 397, 794, 191 and
        // so on. A component count divisible by 397 would repeat some and miss others.
        for (int i = 0; i < kComponents; ++i)
            s_RemovalOrder.push_back((i * 397) % kComponents);
        return true;
    }();
    (void)s_Ready;
}

MonoBehaviour* At(int i)
{
    return s_Components->Items()[i];
}

// Each pass removes all it added, so the next starts with an empty set.
void IndexedSetAddRemove(benchmark::State& state)
{
    EnsureComponents();
    for (auto _ : state)
    {
        for (int i = 0; i < kComponents; ++i)
            s_Set->Add(At(i));
        for (int i : s_RemovalOrder)
            s_Set->Remove(At(i));
    }
    state.SetItemsProcessed(state.iterations() * kComponents * 2);
}

// Filling happens before timing starts, and each lookup finds its element; misses are not
// measured.
void IndexedSetContains(benchmark::State& state)
{
    EnsureComponents();
    s_Set->Clear();
    for (int i = 0; i < kComponents; ++i)
        s_Set->Add(At(i));
    for (auto _ : state)
        for (int i : s_RemovalOrder)
            benchmark::DoNotOptimize(s_Set->Contains(At(i)));
    state.SetItemsProcessed(state.iterations() * kComponents);
    s_Set->Clear();
}

// The peer: a vector and a map from element to index, swap removal.
template <typename Map>
struct PeerSet
{
    // For each position i, lookup[items[i]] equals i. Add and Remove must keep the two in step.
    std::vector<MonoBehaviour*> items;
    Map lookup;

    // The item must not be present yet. Its index is the size before the push, so the map entry is
    // made first.
    void Add(MonoBehaviour* item)
    {
        lookup.emplace(item, static_cast<int>(items.size()));
        items.push_back(item);
    }
    bool Remove(MonoBehaviour* item)
    {
        auto found = lookup.find(item);
        if (found == lookup.end())
            return false;
        int index = found->second;
        // The index was copied out beforehand, because erasing invalidates the iterator.
        lookup.erase(found);
        // Removing B from A, B, C, D moves D into slot 1 and leaves A, D, C. The last element
        // skips this step, since writing its lookup entry would put the erased key back.
        if (index != static_cast<int>(items.size()) - 1)
        {
            items[static_cast<size_t>(index)] = items.back();
            lookup[items[static_cast<size_t>(index)]] = index;
        }
        items.pop_back();
        return true;
    }
    bool Contains(MonoBehaviour* item) const { return lookup.find(item) != lookup.end(); }
};

// The peer lives across iterations, as the shared set does, so its vector's storage is reused
// after the first pass.
template <typename Map>
void PeerAddRemove(benchmark::State& state)
{
    EnsureComponents();
    PeerSet<Map> set;
    for (auto _ : state)
    {
        for (int i = 0; i < kComponents; ++i)
            set.Add(At(i));
        for (int i : s_RemovalOrder)
            set.Remove(At(i));
    }
    state.SetItemsProcessed(state.iterations() * kComponents * 2);
}

template <typename Map>
void PeerContains(benchmark::State& state)
{
    EnsureComponents();
    PeerSet<Map> set;
    for (int i = 0; i < kComponents; ++i)
        set.Add(At(i));
    for (auto _ : state)
        for (int i : s_RemovalOrder)
            benchmark::DoNotOptimize(set.Contains(At(i)));
    state.SetItemsProcessed(state.iterations() * kComponents);
}

using StdMap = std::unordered_map<MonoBehaviour*, int>;
using AbslMap = absl::flat_hash_map<MonoBehaviour*, int>;
} // namespace

BENCHMARK(IndexedSetAddRemove);
// Name replaces the template spelling in the report with a readable label.
BENCHMARK(PeerAddRemove<StdMap>)->Name("UnorderedMapAddRemove");
BENCHMARK(PeerAddRemove<AbslMap>)->Name("FlatHashMapAddRemove");
BENCHMARK(IndexedSetContains);
BENCHMARK(PeerContains<StdMap>)->Name("UnorderedMapContains");
BENCHMARK(PeerContains<AbslMap>)->Name("FlatHashMapContains");

TALVO_BENCHMARK_MAIN();
