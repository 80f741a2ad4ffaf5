// Variant cache lookups (all hits, and half misses) for a program's cache against
// absl::flat_hash_map keyed by the same 128-bit keyword sets; the pass state's property
// hash over 4 and 16 properties against XXH3 over the same gathered float values.
//
// The cache hashes only the first 64 keyword bits (where the built-in keywords live) and
// probes a flat array; the keyword sets here differ in both words, like a shader whose
// variants use built-in and own keywords.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <xxhash.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace
{
struct Key128
{
    uint64_t low;
    uint64_t high;
    friend bool operator==(const Key128& a, const Key128& b) { return a.low == b.low && a.high == b.high; }
    template <typename H>
    friend H AbslHashValue(H state, const Key128& key)
    {
        return H::combine(std::move(state), key.low, key.high);
    }
};

// Requests a frame makes: a few keywords on of the first 64, sometimes one of the rest.
std::vector<ShaderKeywordSet> MakeKeywordSets(size_t count, uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<ShaderKeywordSet> sets(count);
    for (ShaderKeywordSet& set : sets)
    {
        for (int i = 0; i < 4; ++i)
            set.bits[0] |= uint64_t(1) << (random() % 64);
        if (random() % 4 == 0)
            set.bits[1] |= uint64_t(1) << (random() % 64);
    }
    return sets;
}

Vantrel::SubProgram* Value(size_t i)
{
    return reinterpret_cast<Vantrel::SubProgram*>((i + 1) * 16);
}

// range(0): keys cached; range(1): percentage of lookups that miss.
std::vector<ShaderKeywordSet> Lookups(const std::vector<ShaderKeywordSet>& cached, int missPercent)
{
    const std::vector<ShaderKeywordSet> absent = MakeKeywordSets(cached.size(), 99);
    std::vector<ShaderKeywordSet> lookups;
    std::mt19937 random(7);
    for (size_t i = 0; i < 1024; ++i)
    {
        const bool miss = static_cast<int>(random() % 100) < missPercent;
        lookups.push_back(miss ? absent[i % absent.size()] : cached[i % cached.size()]);
    }
    return lookups;
}

void VariantCacheLookup(benchmark::State& state)
{
    const std::vector<ShaderKeywordSet> cached = MakeKeywordSets(static_cast<size_t>(state.range(0)), 1);
    Vantrel::VariantCache cache;
    for (size_t i = 0; i < cached.size(); ++i)
        cache.Insert(cached[i], Value(i));
    const std::vector<ShaderKeywordSet> lookups = Lookups(cached, static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        size_t found = 0;
        for (const ShaderKeywordSet& key : lookups)
        {
            Vantrel::SubProgram* value = nullptr;
            found += cache.Find(key, value) ? 1 : 0;
            benchmark::DoNotOptimize(value);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lookups.size()));
}

void AbslLookup(benchmark::State& state)
{
    const std::vector<ShaderKeywordSet> cached = MakeKeywordSets(static_cast<size_t>(state.range(0)), 1);
    absl::flat_hash_map<Key128, Vantrel::SubProgram*> map;
    for (size_t i = 0; i < cached.size(); ++i)
        map[Key128{cached[i].bits[0], cached[i].bits[1]}] = Value(i);
    const std::vector<ShaderKeywordSet> lookups = Lookups(cached, static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        size_t found = 0;
        for (const ShaderKeywordSet& key : lookups)
        {
            auto it = map.find(Key128{key.bits[0], key.bits[1]});
            Vantrel::SubProgram* value = it != map.end() ? it->second : nullptr;
            found += it != map.end() ? 1 : 0;
            benchmark::DoNotOptimize(value);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lookups.size()));
}

// Property hashes: half the properties in the material's sheet, half in the globals.
struct PropertySheets
{
    ShaderPropertySheet material{kMemShader};
    ShaderPropertySheet globals{kMemShader};
    std::vector<FastPropertyName> names;

    explicit PropertySheets(size_t count)
    {
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        for (size_t i = 0; i < 24; ++i)
        {
            const FastPropertyName name = GetPropertyNameID(("_BenchState" + std::to_string(i)).c_str());
            (i % 2 == 0 ? material : globals).SetFloat(name, static_cast<float>(i) * 0.25f);
            if (i < count)
                names.push_back(name);
        }
    }
};

void PropertyHashOurs(benchmark::State& state)
{
    PropertySheets sheets(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Vantrel::PassState::ComputePropertyHash(sheets.names, sheets.material, sheets.globals));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The same values gathered the same way, hashed with XXH3.
void PropertyHashXXH3(benchmark::State& state)
{
    PropertySheets sheets(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        float values[32];
        for (size_t i = 0; i < sheets.names.size(); ++i)
        {
            uint64_t source = 0;
            values[i] = GetFloatProperty(&sheets.material, &sheets.globals, sheets.names[i], source);
        }
        benchmark::DoNotOptimize(XXH3_64bits(values, sheets.names.size() * sizeof(float)));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
} // namespace

BENCHMARK(VariantCacheLookup)->ArgsProduct({{8, 64}, {0, 50}});
BENCHMARK(AbslLookup)->ArgsProduct({{8, 64}, {0, 50}});
BENCHMARK(PropertyHashOurs)->Arg(4)->Arg(16);
BENCHMARK(PropertyHashXXH3)->Arg(4)->Arg(16);

TALVO_BENCHMARK_MAIN();
