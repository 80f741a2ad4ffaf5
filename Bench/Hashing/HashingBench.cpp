// Throughput of the engine's hashes against xxHash on messages of several sizes.
// Pairs by result width: MurmurHash2A ~ XXH32, MurmurHash64A ~ XXH64 and XXH3 64,
// SpookyHash 128 ~ XXH3 128.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <xxhash.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Core/Containers/SpookyHash.h"

namespace
{
// Returns a message of size bytes that is the same on each run: byte i is the low byte of i * 131
// + 7, so it starts 7, 138, 13 (269 - 256). The one static buffer is refilled only when the size
// changes, so a reference from an earlier call then shows the new message.
const std::vector<uint8_t>& Message(size_t size)
{
    static std::vector<uint8_t> data;
    if (data.size() != size)
    {
        data.resize(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return data;
}

template <class Hash>
void Run(benchmark::State& state, Hash hash)
{
    // The size comes from the Arg values at registration. The message is built before the loop, so
    // filling it is not timed.
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t>& message = Message(size);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(hash(message.data(), size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void Murmur2A(benchmark::State& state)
{
    Run(state, [](const void* p, size_t n) { return MurmurHash2A(p, n, 0); });
}
void XXH32Hash(benchmark::State& state)
{
    Run(state, [](const void* p, size_t n) { return XXH32(p, n, 0); });
}
void Murmur64A(benchmark::State& state)
{
    Run(state, [](const void* p, size_t n) { return MurmurHash64A(p, n, 0); });
}
void XXH64Hash(benchmark::State& state)
{
    Run(state, [](const void* p, size_t n) { return XXH64(p, n, 0); });
}
void XXH3Hash64(benchmark::State& state)
{
    Run(state, [](const void* p, size_t n) { return XXH3_64bits(p, n); });
}
void Spooky128(benchmark::State& state)
{
    Run(state, [](const void* p, size_t n) {
        // The two words carry the seeds in and the hash out, so they are zeroed again for each
        // message.
        uint64_t h1 = 0;
        uint64_t h2 = 0;
        SpookyHash::Hash128(p, n, &h1, &h2);
        // Folding both halves into one value makes the whole 128-bit result count as used.
        // XXH3Hash128 folds the same way, so the pair bears the same extra cost.
        return h1 ^ h2;
    });
}
void XXH3Hash128(benchmark::State& state)
{
    Run(state, [](const void* p, size_t n) {
        const XXH128_hash_t h = XXH3_128bits(p, n);
        return h.low64 ^ h.high64;
    });
}
} // namespace

#define TALVO_HASH_BENCH(fn) BENCHMARK(fn)->Arg(8)->Arg(64)->Arg(1024)->Arg(65536)

TALVO_HASH_BENCH(Murmur2A);
TALVO_HASH_BENCH(XXH32Hash);
TALVO_HASH_BENCH(Murmur64A);
TALVO_HASH_BENCH(XXH64Hash);
TALVO_HASH_BENCH(XXH3Hash64);
TALVO_HASH_BENCH(Spooky128);
TALVO_HASH_BENCH(XXH3Hash128);

TALVO_BENCHMARK_MAIN();
