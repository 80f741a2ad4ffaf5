// Vertex channel conversion, the strided transform and matrix-array kernels, and strip
// conversion, each against the peer a user would pick (a scalar loop, meshoptimizer,
// Eigen) on the same data. Read ratios (ours / peer), not times.
#include "Bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <Eigen/Dense>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Simd/KernelReferences.h"
#include "Runtime/Core/Math/Simd/MatrixKernels.h"
#include "Runtime/Meshes/TriangleStrip.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Meshes/VertexTransform.h"

namespace
{
// Each kernel is timed next to its peers on buffers of equal size. The inputs come from one shared
// random generator that is seeded once and never reset, so paired benchmarks get values from the
// same range but not the same numbers, and what a benchmark gets depends on what ran before it.
// Inputs are built before the timed loop, and outputs are passed to DoNotOptimize so that the work
// is not removed. The strip benchmarks use a fixed grid instead of random data.
constexpr uint32_t kVertexCount = 10000;
constexpr size_t kMatrixCount = 256;

std::mt19937& Rng()
{
    // A fixed seed repeats the sequence from run to run as long as the same benchmarks run in the
    // same order with the same repeat counts.
    static std::mt19937 rng(42);
    return rng;
}

float RandomFloat(float lo, float hi)
{
    // The distribution is made anew for each call; the state that moves on lives in the shared
    // generator. Results lie from lo up to, but not including, hi.
    return std::uniform_real_distribution<float>(lo, hi)(Rng());
}

// kVertexCount floats x dimension, as packed values.
std::vector<float> RandomFloats(size_t count, float lo, float hi)
{
    // The count is in floats and not in vertices, so callers multiply by the number of components.
    std::vector<float> values(count);
    for (float& v : values)
        v = RandomFloat(lo, hi);
    return values;
}

// Channel conversion --------------------------------------------------------------------

void BM_CopyChannels_HalfToFloat(benchmark::State& state)
{
    std::vector<uint16_t> halves(kVertexCount * 4);
    for (uint16_t& h : halves)
        h = FloatToHalf(RandomFloat(-2.0f, 2.0f));
    std::vector<float> floats(kVertexCount * 4);
    // Both descriptions are built on the vectors' own memory, so the vectors must keep their size
    // while these are in use. Only the format differs: four halves against four floats under the
    // same channel.
    VertexData source(halves.data(), kVertexCount, kVertexChannelTexCoord0, ChannelFormat{kVertexFormatFloat16, 4});
    VertexData destination(floats.data(), kVertexCount, kVertexChannelTexCoord0, ChannelFormat{kVertexFormatFloat, 4});
    for (auto _ : state)
    {
        // Copies the one channel named in the mask. Source and destination formats differ, so this
        // is a conversion of 40,000 values and not a byte copy.
        CopyChannels(kVertexCount, kVertexChannelMaskTexCoord0, source, destination);
        benchmark::DoNotOptimize(floats.data());
    }
}
BENCHMARK(BM_CopyChannels_HalfToFloat);

void BM_ScalarLoop_HalfToFloat(benchmark::State& state)
{
    std::vector<uint16_t> halves(kVertexCount * 4);
    for (uint16_t& h : halves)
        h = FloatToHalf(RandomFloat(-2.0f, 2.0f));
    std::vector<float> floats(kVertexCount * 4);
    for (auto _ : state)
    {
        // Converts the same number of values as the channel copy, one at a time.
        for (size_t i = 0; i < halves.size(); ++i)
            floats[i] = HalfToFloat(halves[i]);
        benchmark::DoNotOptimize(floats.data());
    }
}
BENCHMARK(BM_ScalarLoop_HalfToFloat);

// The other direction has no channel conversion; the engine's table conversion is what
// builds half data, measured against meshoptimizer's.
void BM_FloatToHalfArray(benchmark::State& state)
{
    const std::vector<float> floats = RandomFloats(kVertexCount * 4, -2.0f, 2.0f);
    std::vector<uint16_t> halves(floats.size());
    for (auto _ : state)
    {
        FloatToHalfArray(floats.data(), halves.data(), floats.size());
        benchmark::DoNotOptimize(halves.data());
    }
}
BENCHMARK(BM_FloatToHalfArray);

void BM_Meshopt_QuantizeHalf(benchmark::State& state)
{
    const std::vector<float> floats = RandomFloats(kVertexCount * 4, -2.0f, 2.0f);
    std::vector<uint16_t> halves(floats.size());
    for (auto _ : state)
    {
        // The peer has no array call here, so it is run value by value over the same 40,000
        // floats.
        for (size_t i = 0; i < floats.size(); ++i)
            halves[i] = meshopt_quantizeHalf(floats[i]);
        benchmark::DoNotOptimize(halves.data());
    }
}
BENCHMARK(BM_Meshopt_QuantizeHalf);

void BM_CopyChannels_FloatToColor(benchmark::State& state)
{
    // The range reaches past 0 and 1 on purpose for a colour: about 0.4 / 1.4, or 29 percent, of
    // the values lie outside and exercise the out-of-range handling as well.
    std::vector<float> floats = RandomFloats(kVertexCount * 4, -0.2f, 1.2f);
    std::vector<ColorRGBA32> colors(kVertexCount);
    VertexData source(floats.data(), kVertexCount, kVertexChannelColor, ChannelFormat{kVertexFormatFloat, 4});
    VertexData destination(colors.data(), kVertexCount, kVertexChannelColor, ChannelFormat{kVertexFormatColor, 4});
    for (auto _ : state)
    {
        CopyChannels(kVertexCount, kVertexChannelMaskColor, source, destination);
        benchmark::DoNotOptimize(colors.data());
    }
}
BENCHMARK(BM_CopyChannels_FloatToColor);

void BM_ScalarLoop_FloatToColor(benchmark::State& state)
{
    const std::vector<float> floats = RandomFloats(kVertexCount * 4, -0.2f, 1.2f);
    // One byte per component, so the 40,000 bytes equal the 10,000 four-byte colours of the
    // channel copy.
    std::vector<uint8_t> bytes(floats.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < floats.size(); ++i)
            bytes[i] = ColorRGBA32::FloatToByte(floats[i]);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ScalarLoop_FloatToColor);

// Strided transform (position, normal, 8 copied bytes: 32-byte vertices) -------------

struct TransformInputs
{
    std::vector<float> vertices = RandomFloats(kVertexCount * 8, -10.0f, 10.0f);
    std::vector<uint8_t> out = std::vector<uint8_t>(kVertexCount * 32);
    Matrix4x4f matrix;
    TransformInputs() { matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.1f, 0.2f, 0.3f, 0.927f), Vector3f(1, 2, 1)); }
};

void BM_TransformVerticesStrided_Kernel(benchmark::State& state)
{
    TransformInputs in;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(in.vertices.data());
    for (auto _ : state)
    {
        // The 12 is the byte offset of the normal, and bytes + 24 with length 8 is the tail copied
        // unchanged. The stride of 32 applies to both the vertices and the copied part, since they
        // lie in the same array.
        TransformVerticesStrided(in.out.data(), in.matrix, kVertexCount, bytes, 12, -1, 32, bytes + 24, 8, 32, 0);
        benchmark::DoNotOptimize(in.out.data());
    }
}
BENCHMARK(BM_TransformVerticesStrided_Kernel);

void BM_TransformVerticesStrided_ScalarReference(benchmark::State& state)
{
    TransformInputs in;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(in.vertices.data());
    for (auto _ : state)
    {
        // Takes an end pointer instead of a count: 32 x 10,000 bytes past the start, one past the
        // last vertex.
        ReferenceTransformVertices(1, 8, bytes, bytes + 32 * kVertexCount, bytes + 24, &in.matrix, in.out.data(), 32,
                                   nullptr);
        benchmark::DoNotOptimize(in.out.data());
    }
}
BENCHMARK(BM_TransformVerticesStrided_ScalarReference);

void BM_TransformVerticesStrided_Eigen(benchmark::State& state)
{
    TransformInputs in;
    Eigen::Matrix4f m;
    // One matrix serves the whole run, so it is converted and split before the timed loop.
    std::memcpy(m.data(), in.matrix.m_Data, sizeof(in.matrix.m_Data));
    const Eigen::Matrix3f upper = m.topLeftCorner<3, 3>();
    const Eigen::Vector3f translation = m.topRightCorner<3, 1>();
    for (auto _ : state)
    {
        const float* src = in.vertices.data();
        float* dst = reinterpret_cast<float*>(in.out.data());
        for (uint32_t v = 0; v < kVertexCount; ++v, src += 8, dst += 8)
        {
            // Maps write straight into the output without a temporary vertex. They make no
            // alignment demand, which matters because dst + 3 is only aligned to a float.
            Eigen::Map<Eigen::Vector3f> position(dst);
            Eigen::Map<Eigen::Vector3f> normal(dst + 3);
            position = upper * Eigen::Map<const Eigen::Vector3f>(src) + translation;
            normal = upper * Eigen::Map<const Eigen::Vector3f>(src + 3);
            std::memcpy(dst + 6, src + 6, 8);
        }
        benchmark::DoNotOptimize(in.out.data());
    }
}
BENCHMARK(BM_TransformVerticesStrided_Eigen);

// Matrix arrays (skinning's bone matrices) ------------------------------------------------

struct MatrixInputs
{
    std::vector<Matrix4x4f> a = std::vector<Matrix4x4f>(kMatrixCount);
    std::vector<Matrix4x4f> b = std::vector<Matrix4x4f>(kMatrixCount);
    std::vector<Matrix4x4f> out = std::vector<Matrix4x4f>(kMatrixCount);
    Matrix4x4f base;
    MatrixInputs()
    {
        for (size_t i = 0; i < kMatrixCount; ++i)
        {
            for (int e = 0; e < 16; ++e)
            {
                a[i].m_Data[e] = RandomFloat(-1, 1);
                b[i].m_Data[e] = RandomFloat(-1, 1);
            }
        }
        for (float& e : base.m_Data)
            e = RandomFloat(-1, 1);
    }
};

void BM_MultiplyMatrixArrayWithBase_Kernel(benchmark::State& state)
{
    MatrixInputs in;
    for (auto _ : state)
    {
        // Computes base x a[i] x b[i] for each i, the product the Eigen peer spells out.
        MultiplyMatrixArrayWithBase4x4(&in.base, in.a.data(), in.b.data(), in.out.data(), kMatrixCount);
        benchmark::DoNotOptimize(in.out.data());
    }
}
BENCHMARK(BM_MultiplyMatrixArrayWithBase_Kernel);

void BM_MultiplyMatrixArrayWithBase_ScalarReference(benchmark::State& state)
{
    MatrixInputs in;
    for (auto _ : state)
    {
        ReferenceMultiplyMatrixArrayWithBase4x4(&in.base, in.a.data(), in.b.data(), in.out.data(), kMatrixCount);
        benchmark::DoNotOptimize(in.out.data());
    }
}
BENCHMARK(BM_MultiplyMatrixArrayWithBase_ScalarReference);

void BM_MultiplyMatrixArrayWithBase_Eigen(benchmark::State& state)
{
    MatrixInputs in;
    std::vector<Eigen::Matrix4f> a(kMatrixCount), b(kMatrixCount), out(kMatrixCount);
    for (size_t i = 0; i < kMatrixCount; ++i)
    {
        // 64 bytes are the 16 floats of a matrix. The copy into Eigen's type is setup and is not
        // timed.
        std::memcpy(a[i].data(), in.a[i].m_Data, 64);
        std::memcpy(b[i].data(), in.b[i].m_Data, 64);
    }
    Eigen::Matrix4f base;
    std::memcpy(base.data(), in.base.m_Data, 64);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMatrixCount; ++i)
            out[i].noalias() = (base * a[i]) * b[i];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MultiplyMatrixArrayWithBase_Eigen);

void BM_MultiplyMatrixArray_Kernel(benchmark::State& state)
{
    MatrixInputs in;
    for (auto _ : state)
    {
        MultiplyMatrixArray4x4(in.a.data(), in.b.data(), in.out.data(), kMatrixCount);
        benchmark::DoNotOptimize(in.out.data());
    }
}
BENCHMARK(BM_MultiplyMatrixArray_Kernel);

void BM_MultiplyMatrixArray_Eigen(benchmark::State& state)
{
    MatrixInputs in;
    std::vector<Eigen::Matrix4f> a(kMatrixCount), b(kMatrixCount), out(kMatrixCount);
    for (size_t i = 0; i < kMatrixCount; ++i)
    {
        std::memcpy(a[i].data(), in.a[i].m_Data, 64);
        std::memcpy(b[i].data(), in.b[i].m_Data, 64);
    }
    for (auto _ : state)
    {
        // One product per element instead of two, to match the array kernel that takes no base.
        for (size_t i = 0; i < kMatrixCount; ++i)
            out[i].noalias() = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MultiplyMatrixArray_Eigen);

// Strip conversion --------------------------------------------------------------------------

// A grid of strips joined by repeated indices, as exporters write them.
std::vector<uint16_t> MakeStrip()
{
    std::vector<uint16_t> strip;
    // A row of 101 vertices gives 202 indices and 200 real triangles, so 60 rows give 12,000. The
    // largest index is 60 x 101 + 100 = 6,160, which fits 16 bits.
    const uint16_t width = 100;
    for (uint16_t row = 0; row < 60; ++row)
    {
        // Repeats the first index of the row. Together with the repeat that ends the previous row,
        // this makes the joining triangles degenerate: 100, 201, 201, 101, 101, 202 holds no
        // triangle with three different corners.
        if (row > 0)
            strip.push_back(uint16_t(row * (width + 1)));
        for (uint16_t x = 0; x <= width; ++x)
        {
            strip.push_back(uint16_t(row * (width + 1) + x));
            strip.push_back(uint16_t((row + 1) * (width + 1) + x));
        }
        // The closing repeat also keeps the winding. Row 0 has 203 indices and the later rows 204,
        // so the zigzag of row r starts at the even position 204 x r and its triangles are not
        // flipped.
        strip.push_back(strip.back());
    }
    return strip;
}

void BM_StripToTriangleList(benchmark::State& state)
{
    const std::vector<uint16_t> strip = MakeStrip();
    // The output is sized by counting the triangles of this very strip. The converter is given no
    // capacity, so the count and the conversion must see the same indices.
    std::vector<uint32_t> out(size_t(CountTrianglesInStrip(strip.data(), int(strip.size()))) * 3);
    for (auto _ : state)
    {
        StripToTriangleList32(strip.data(), int(strip.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StripToTriangleList);

void BM_Meshopt_Unstripify(benchmark::State& state)
{
    const std::vector<uint16_t> strip16 = MakeStrip();
    // Widened to 32 bits before timing, because the peer reads and writes one index type and the
    // engine's converter writes 32-bit output.
    const std::vector<uint32_t> strip(strip16.begin(), strip16.end());
    std::vector<uint32_t> out(meshopt_unstripifyBound(strip.size()));
    for (auto _ : state)
    {
        // ~0u is the restart index. No index of the strip has that value, so rows are separated by
        // the repeated indices alone. The returned index count is consumed so that the call is
        // kept.
        benchmark::DoNotOptimize(meshopt_unstripify(out.data(), strip.data(), strip.size(), ~0u));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Meshopt_Unstripify);
} // namespace

TALVO_BENCHMARK_MAIN();
