// FloatToHalfArray over 1,000,000 floats against Imath's half conversion of the same floats,
// one value at a time as its half type converts: once as built for any x86-64 and once
// compiled with F16C (run only where the processor has it). The floats cover every exponent a half
// holds, its subnormals and values past its range, both signs. Imath rounds to nearest; the
// engine truncates, as its tables do.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <Imath/half.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Bench/HalfFloat/ImathWithF16C.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Math/HalfInstructions.h"

namespace
{
constexpr size_t kFloats = 1000000;

const std::vector<float>& Floats()
{
    static const std::vector<float> floats = []
    {
        std::mt19937 random(5);
        std::vector<float> values(kFloats);
        for (float& value : values)
        {
            // Exponents from 2^-26 to 2^17: subnormal halves, normal ones, overflow.
            const uint32_t exponent = 127 - 26 + random() % 44;
            const uint32_t bits = ((random() & 1) << 31) | (exponent << 23) | (random() & 0x7FFFFF);
            std::memcpy(&value, &bits, sizeof(value));
        }
        return values;
    }();
    return floats;
}

void BM_FloatToHalf_Ours(benchmark::State& state)
{
    const std::vector<float>& floats = Floats();
    std::vector<uint16_t> halves(kFloats);
    for (auto _ : state)
    {
        FloatToHalfArray(floats.data(), halves.data(), kFloats);
        benchmark::DoNotOptimize(halves.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFloats);
}
BENCHMARK(BM_FloatToHalf_Ours);

void BM_FloatToHalf_Imath(benchmark::State& state)
{
    const std::vector<float>& floats = Floats();
    std::vector<uint16_t> halves(kFloats);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kFloats; ++i)
            halves[i] = Imath::half(floats[i]).bits();
        benchmark::DoNotOptimize(halves.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFloats);
}
BENCHMARK(BM_FloatToHalf_Imath);

void BM_FloatToHalf_ImathF16C(benchmark::State& state)
{
    if (!HasHalfConversionInstructions())
    {
        state.SkipWithError("the processor has no F16C");
        return;
    }
    const std::vector<float>& floats = Floats();
    std::vector<uint16_t> halves(kFloats);
    for (auto _ : state)
    {
        ImathHalvesWithF16C(floats.data(), halves.data(), kFloats);
        benchmark::DoNotOptimize(halves.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFloats);
}
BENCHMARK(BM_FloatToHalf_ImathF16C);
} // namespace

TALVO_BENCHMARK_MAIN();
