// A material-sized sheet (30 properties: 8 floats, 4 colours, 2 matrices and 4 textures
// with their 12 vectors). Look-ups find every property once per iteration, by kind and
// name, against a std::unordered_map from (kind, name) to the same value offsets.
// Hashing covers the sheet's four arrays, chained as the sheet does, against XXH32 of
// the same four arrays chained the same way.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <xxhash.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// One property to search for. The sheet and the peer map are both probed with the same list of
// these, in the same order, so the two look-up benchmarks do equal work.
struct Lookup
{
    ShaderPropertyKind kind;
    FastPropertyName name;
};

struct MaterialSheet
{
    ShaderPropertySheet sheet{kMemMaterial};
    std::vector<Lookup> lookups;
    std::unordered_map<uint64_t, int32_t> peer;

    MaterialSheet()
    {
        // The name table is process-wide, and GetPropertyNameID below needs it. The check avoids a
        // second initialisation if something else has already set it up.
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        auto name = [](const std::string& text) { return GetPropertyNameID(text.c_str()); };
        for (int i = 0; i < 8; ++i)
            sheet.SetFloat(name("_Float" + std::to_string(i)), 0.5f * static_cast<float>(i));
        for (int i = 0; i < 4; ++i)
            sheet.SetVector(name("_Color" + std::to_string(i)), Vector4f(0.1f, 0.2f, 0.3f, 1.0f), true);
        for (int i = 0; i < 2; ++i)
            sheet.SetMatrix(name("_Matrix" + std::to_string(i)), Matrix4x4f());
        for (int i = 0; i < 4; ++i)
            sheet.SetTextureWithExplicitSize(name("_Tex" + std::to_string(i)), TextureID(i + 1), 256, 256,
                                             1.0f / 256, 1.0f / 256);
        for (int kind = 0; kind < kShaderPropKindCount; ++kind)
        {
            const ShaderPropertyKind k = static_cast<ShaderPropertyKind>(kind);
            // Walking the sheet section by section gives every index its kind, which the sheet's
            // names alone do not carry. The sheet must be fully filled by now, because the offsets
            // copied into the peer would not follow later additions.
            for (int32_t i = sheet.GetSectionBegin(k); i < sheet.GetSectionEnd(k); ++i)
            {
                lookups.push_back(Lookup{k, sheet.GetName(i)});
                peer.emplace(Key(k, sheet.GetName(i)), sheet.GetOffset(i));
            }
        }
        sheet.ComputeHash();
    }

    static uint64_t Key(ShaderPropertyKind kind, FastPropertyName name)
    {
        // The kind fills the high 32 bits and the name index the low 32, so kind 2 with index 5
        // gives 0x0000000200000005. Both go through uint32_t first; a negative index widened
        // directly would sign-extend over the kind.
        return (uint64_t(uint32_t(kind)) << 32) | uint32_t(name.index);
    }
};

MaterialSheet& Sheet()
{
    static MaterialSheet s_Sheet;
    return s_Sheet;
}

void SheetLookups(benchmark::State& state)
{
    MaterialSheet& m = Sheet();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (const Lookup& l : m.lookups)
            sum += m.sheet.Find(l.kind, l.name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * m.lookups.size()));
    state.counters["properties"] = static_cast<double>(m.sheet.GetPropertyCount());
}

void UnorderedMapLookups(benchmark::State& state)
{
    MaterialSheet& m = Sheet();
    for (auto _ : state)
    {
        int32_t sum = 0;
        // The iterator is dereferenced without an end check because the constructor adds each
        // look-up and its peer entry together. A look-up added without a peer entry would break
        // this.
        for (const Lookup& l : m.lookups)
            sum += m.peer.find(MaterialSheet::Key(l.kind, l.name))->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * m.lookups.size()));
}

void SheetHash(benchmark::State& state)
{
    MaterialSheet& m = Sheet();
    for (auto _ : state)
    {
        m.sheet.ComputeHash();
        benchmark::DoNotOptimize(m.sheet.GetHash());
        // Makes the compiler assume that memory has changed, so the hash is worked out anew in
        // each iteration instead of once.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (m.sheet.GetFlatSize() - 28)));
}

void XXH32OfSheetArrays(benchmark::State& state)
{
    MaterialSheet& m = Sheet();
    const ShaderPropertySheet& s = m.sheet;
    const size_t n = static_cast<size_t>(s.GetPropertyCount());
    // The four arrays as the sheet keeps them.
    std::vector<int32_t> names(n);
    std::vector<int32_t> offsets(n);
    std::vector<uint8_t> flags(n);
    std::vector<uint8_t> values(s.GetValueBufferSize());
    for (size_t i = 0; i < n; ++i)
    {
        names[i] = s.GetName(static_cast<int32_t>(i)).index;
        offsets[i] = s.GetOffset(static_cast<int32_t>(i));
        flags[i] = s.GetFlags(static_cast<int32_t>(i));
    }
    std::vector<uint8_t> flat(s.GetFlatSize());
    s.WriteFlat(flat.data());
    // The value bytes are taken from the flat image, where they end 4 bytes before its end. With a
    // 1000-byte image and 600 value bytes, the copy starts at 396. A change to what WriteFlat puts
    // after the values must be matched here.
    std::memcpy(values.data(), flat.data() + flat.size() - 4 - values.size(), values.size());
    for (auto _ : state)
    {
        // Each result seeds the next call, so the order of the arrays is part of the hash.
        uint32_t h = XXH32(names.data(), 4 * n, 0x9747b28c);
        h = XXH32(offsets.data(), 4 * n, h);
        h = XXH32(flags.data(), n, h);
        h = XXH32(values.data(), values.size(), h);
        benchmark::DoNotOptimize(h);
        benchmark::ClobberMemory();
    }
    // Subtracts the same amount from the flat size as SheetHash does, which keeps the two byte
    // rates comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (flat.size() - 28)));
}
} // namespace

BENCHMARK(SheetLookups);
BENCHMARK(UnorderedMapLookups);
BENCHMARK(SheetHash);
BENCHMARK(XXH32OfSheetArrays);

TALVO_BENCHMARK_MAIN();
