// A frame's texture binds: look-ups of live identifiers in the map of native texture
// records. Identifiers are handed out densely from 1, as the device does, and looked up in
// a shuffled order. The peers use their default hashes on the same int32 keys.
#include "Bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Graphics/TextureIdMap.h"

namespace
{
std::vector<int32_t> ShuffledIds(int32_t count)
{
    std::vector<int32_t> ids(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        ids[i] = i + 1;
    std::mt19937 random(42);
    std::shuffle(ids.begin(), ids.end(), random);
    // Binds repeat: every texture is looked up a few times per frame.
    std::vector<int32_t> binds;
    for (int repeat = 0; repeat < 4; ++repeat)
        binds.insert(binds.end(), ids.begin(), ids.end());
    std::shuffle(binds.begin(), binds.end(), random);
    return binds;
}

std::vector<int> gRecords(1 << 16);

void BM_TextureIdMap(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    TextureIdMap::Uninitialize();
    TextureIdMap::Initialize();
    for (int32_t i = 0; i < count; ++i)
        TextureIdMap::UpdateTexture(TextureID(i + 1), &gRecords[i]);
    const std::vector<int32_t> binds = ShuffledIds(count);
    for (auto _ : state)
    {
        for (int32_t id : binds)
            benchmark::DoNotOptimize(TextureIdMap::QueryNativeTexture(TextureID(id)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(binds.size()));
    TextureIdMap::Uninitialize();
}

template <class Map>
void BM_Peer(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    Map map;
    for (int32_t i = 0; i < count; ++i)
        map[i + 1] = &gRecords[i];
    const std::vector<int32_t> binds = ShuffledIds(count);
    for (auto _ : state)
    {
        for (int32_t id : binds)
        {
            auto it = map.find(id);
            benchmark::DoNotOptimize(it != map.end() ? it->second : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(binds.size()));
}
} // namespace

BENCHMARK(BM_TextureIdMap)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK_TEMPLATE(BM_Peer, absl::flat_hash_map<int32_t, void*>)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK_TEMPLATE(BM_Peer, std::unordered_map<int32_t, void*>)->Arg(64)->Arg(1024)->Arg(16384);
TALVO_BENCHMARK_MAIN();
