// A frame of the real-time lighting asking for each renderer's record: 10,000 renderer
// records whose instance IDs are spread as a loaded scene spreads them (every other ID,
// one record per renderer), looked up in a shuffled order. The peers map the same IDs to
// pointers at the same records: absl::flat_hash_map (the target) and std::unordered_map.
// Ours probes an open-addressing table of (ID, record index) pairs kept beside the sorted
// list that the scene merges use.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Bench/BenchMain.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"

namespace
{
constexpr int32_t kRecords = 10000;

int32_t InstanceIDOf(int32_t record)
{
    return 2 * record + 10002;
}

std::vector<int32_t> ShuffledQueries()
{
    std::vector<int32_t> ids;
    ids.reserve(kRecords);
    for (int32_t i = 0; i < kRecords; ++i)
        ids.push_back(InstanceIDOf(i));
    std::mt19937 random(7);
    std::shuffle(ids.begin(), ids.end(), random);
    return ids;
}

void BM_SceneMapping(benchmark::State& state)
{
    EnlightenSceneMapping mapping;
    auto& renderers = mapping.GetRenderers();
    renderers.resize(kRecords);
    for (int32_t i = 0; i < kRecords; ++i)
        renderers[static_cast<size_t>(i)].renderer.SetInstanceID(InstanceIDOf(i));
    mapping.RebuildRendererLookup();
    const std::vector<int32_t> queries = ShuffledQueries();
    for (auto _ : state)
    {
        for (int32_t id : queries)
            benchmark::DoNotOptimize(mapping.FindRendererInformation(id));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

template <class Map>
void BM_PeerMap(benchmark::State& state)
{
    std::vector<EnlightenRendererInformation> renderers(kRecords);
    Map map;
    for (int32_t i = 0; i < kRecords; ++i)
    {
        renderers[static_cast<size_t>(i)].renderer.SetInstanceID(InstanceIDOf(i));
        map.emplace(InstanceIDOf(i), &renderers[static_cast<size_t>(i)]);
    }
    const std::vector<int32_t> queries = ShuffledQueries();
    for (auto _ : state)
    {
        for (int32_t id : queries)
        {
            auto it = map.find(id);
            benchmark::DoNotOptimize(it != map.end() ? it->second : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
} // namespace

using AbslFlatHashMap = absl::flat_hash_map<int32_t, const EnlightenRendererInformation*>;
using UnorderedMap = std::unordered_map<int32_t, const EnlightenRendererInformation*>;

BENCHMARK(BM_SceneMapping);
BENCHMARK_TEMPLATE(BM_PeerMap, AbslFlatHashMap);
BENCHMARK_TEMPLATE(BM_PeerMap, UnorderedMap);

TALVO_BENCHMARK_MAIN();
