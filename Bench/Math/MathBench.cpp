// Our matrix products, inverses and bulk point transforms against glm and Eigen on
// the same inputs, and float curve evaluation per key count (cached path against
// the uncached search-and-evaluate path). Read ratios, not times.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Matrices are few and points many because the matrix benchmarks walk the whole set, while the
// point benchmarks push the whole stream through matrix 0 alone.
constexpr int kMatrixCount = 256;
constexpr int kPointCount = 4096;

// Matrix i has the same 16 floats in ours, glms and eigens. Points are stored once, and the glm
// and Eigen benchmarks view that storage through their own types.
struct Inputs
{
    std::vector<Matrix4x4f> ours;
    std::vector<glm::mat4> glms;
    std::vector<Eigen::Matrix4f> eigens;
    std::vector<Vector3f> points;

    Inputs()
    {
        std::mt19937 rng(1234);
        // Scale stays between 0.5 and 2, so the determinant of a matrix lies between 0.125 and 8.
        // Every matrix can then be inverted, and the inverse benchmarks do not meet a singular
        // input.
        std::uniform_real_distribution<float> angle(-3.0f, 3.0f), pos(-10.0f, 10.0f), scale(0.5f, 2.0f);
        for (int i = 0; i < kMatrixCount; ++i)
        {
            Matrix4x4f m;
            m.SetTRS(Vector3f(pos(rng), pos(rng), pos(rng)),
                     EulerToQuaternion(Vector3f(angle(rng), angle(rng), angle(rng))),
                     Vector3f(scale(rng), scale(rng), scale(rng)));
            ours.push_back(m);
            glm::mat4 g;
            // A raw copy is enough because both sides store columns one after another; a row-major
            // type here would receive the transpose.
            std::memcpy(&g[0][0], m.m_Data, sizeof(m.m_Data));
            glms.push_back(g);
            Eigen::Matrix4f e;
            std::memcpy(e.data(), m.m_Data, sizeof(m.m_Data)); // both column-major
            eigens.push_back(e);
        }
        for (int i = 0; i < kPointCount; ++i)
            points.push_back(Vector3f(pos(rng), pos(rng), pos(rng)));
    }
};

const Inputs& GetInputs()
{
    // Initialised once, on the first call. Benchmarks take their reference before the timed loop,
    // which keeps the setup out of the measurement, and must not alter the data because later ones
    // read it too.
    static Inputs inputs;
    return inputs;
}

// Multiply: a chain of products over the matrix set.
void BM_Multiply_Talvo(benchmark::State& state)
{
    const auto& in = GetInputs().ours;
    Matrix4x4f out;
    for (auto _ : state)
    {
        // Each product takes two neighbours, (0,1), (1,2) up to (254,255), and does not feed its
        // result into the next. That makes 255 products for 256 matrices, hence the kMatrixCount -
        // 1 in the item count.
        for (int i = 0; i + 1 < kMatrixCount; ++i)
        {
            MultiplyMatrices4x4(in[i], in[i + 1], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kMatrixCount - 1));
}
BENCHMARK(BM_Multiply_Talvo);

void BM_Multiply_Glm(benchmark::State& state)
{
    const auto& in = GetInputs().glms;
    glm::mat4 out;
    for (auto _ : state)
    {
        for (int i = 0; i + 1 < kMatrixCount; ++i)
        {
            out = in[i] * in[i + 1];
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kMatrixCount - 1));
}
BENCHMARK(BM_Multiply_Glm);

void BM_Multiply_Eigen(benchmark::State& state)
{
    const auto& in = GetInputs().eigens;
    Eigen::Matrix4f out;
    for (auto _ : state)
    {
        for (int i = 0; i + 1 < kMatrixCount; ++i)
        {
            // Without noalias() Eigen evaluates a matrix product into a temporary and then copies
            // it. Skipping that is valid only because out is neither of the operands.
            out.noalias() = in[i] * in[i + 1];
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kMatrixCount - 1));
}
BENCHMARK(BM_Multiply_Eigen);

// General inverse.
void BM_InverseFull_Talvo(benchmark::State& state)
{
    const auto& in = GetInputs().ours;
    Matrix4x4f out;
    for (auto _ : state)
    {
        for (const Matrix4x4f& m : in)
        {
            // The return value and the output matrix are both consumed, so neither part of the
            // inversion can be discarded as unused.
            benchmark::DoNotOptimize(InvertMatrix4x4Full(m, out));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InverseFull_Talvo);

void BM_InverseFull_Glm(benchmark::State& state)
{
    const auto& in = GetInputs().glms;
    glm::mat4 out;
    for (auto _ : state)
    {
        for (const glm::mat4& m : in)
        {
            out = glm::inverse(m);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InverseFull_Glm);

void BM_InverseFull_Eigen(benchmark::State& state)
{
    const auto& in = GetInputs().eigens;
    Eigen::Matrix4f out;
    for (auto _ : state)
    {
        for (const Eigen::Matrix4f& m : in)
        {
            out = m.inverse();
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InverseFull_Eigen);

// Affine inverse.
void BM_InverseAffine_Talvo(benchmark::State& state)
{
    // The affine inverses can use the same matrices as the general ones, since they are built from
    // translation, rotation and scale and their bottom row is 0, 0, 0, 1.
    const auto& in = GetInputs().ours;
    Matrix4x4f out;
    for (auto _ : state)
    {
        for (const Matrix4x4f& m : in)
        {
            benchmark::DoNotOptimize(m.InvertGeneral3D(out));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InverseAffine_Talvo);

void BM_InverseAffine_Glm(benchmark::State& state)
{
    const auto& in = GetInputs().glms;
    glm::mat4 out;
    for (auto _ : state)
    {
        for (const glm::mat4& m : in)
        {
            // affineInverse inverts the upper 3x3 part and derives the translation from it,
            // relying on that bottom row instead of reading it.
            out = glm::affineInverse(m);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InverseAffine_Glm);

void BM_InverseAffine_Eigen(benchmark::State& state)
{
    // The Affine3f copies are made before the loop, so the conversion from Matrix4f is not timed.
    std::vector<Eigen::Affine3f> in;
    for (const Eigen::Matrix4f& m : GetInputs().eigens)
        in.emplace_back(m);
    Eigen::Affine3f out;
    for (auto _ : state)
    {
        for (const Eigen::Affine3f& m : in)
        {
            // The Affine hint makes Eigen invert the linear part in general form. The Isometry
            // hint would merely transpose it, which is wrong for matrices that carry scale.
            out = m.inverse(Eigen::Affine);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InverseAffine_Eigen);

// Bulk point transforms: packed Vector3 streams.
void BM_TransformPoints_Talvo(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<Vector3f> out(kPointCount);
    for (auto _ : state)
    {
        // Both strides equal the size of one vector, so source and destination are dense arrays.
        TransformPoints3x4Strided(in.ours[0], in.points.data(), sizeof(Vector3f), out.data(), sizeof(Vector3f),
                                  kPointCount);
        // Exposing the output pointer and then clobbering memory makes the compiler treat the
        // written points as observed, so the stores have to happen in each iteration.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPoints_Talvo);

void BM_TransformPoints_Glm(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    // Reads the shared points as glm vectors without copying, which relies on both types being
    // three consecutive floats.
    const glm::vec3* src = reinterpret_cast<const glm::vec3*>(in.points.data());
    std::vector<glm::vec3> out(kPointCount);
    const glm::mat4& m = in.glms[0];
    for (auto _ : state)
    {
        for (int i = 0; i < kPointCount; ++i)
            out[i] = glm::vec3(m * glm::vec4(src[i], 1.0f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPoints_Glm);

void BM_TransformPoints_Eigen(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    // Views the points as a 3 x 4096 column-major matrix without a copy. Point i is column i and
    // starts at float 3 * i, so point 2 starts at float 6. This holds only while the points are
    // tightly packed.
    Eigen::Map<const Eigen::Matrix3Xf> src(&in.points[0].x, 3, kPointCount);
    Eigen::Matrix3Xf out(3, kPointCount);
    Eigen::Affine3f m(in.eigens[0]);
    for (auto _ : state)
    {
        out.noalias() = m * src;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPoints_Eigen);

// Interleaved vertices (position, normal, uv): 32-byte strides transformed in place.
struct Vertex
{
    // Position is first, so the address of a vertex's position is also the start of its stride.
    // Normal and uv are there to space the positions out: 12 + 12 + 8 bytes make the 32.
    Vector3f position;
    Vector3f normal;
    float uv[2];
};

// Returns a new array on each call because the strided benchmarks overwrite positions; the shared
// points stay unchanged for the others.
std::vector<Vertex> MakeVertices()
{
    std::vector<Vertex> vertices(kPointCount);
    for (int i = 0; i < kPointCount; ++i)
        vertices[i].position = GetInputs().points[i];
    return vertices;
}

void BM_TransformStrided_Talvo(benchmark::State& state)
{
    std::vector<Vertex> vertices = MakeVertices();
    const Matrix4x4f& m = GetInputs().ours[0];
    for (auto _ : state)
    {
        // Source and destination are the same address with the same stride, so each position is
        // replaced by its transform and the stride steps over the normal and uv.
        TransformPoints3x4Strided(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex),
                                  kPointCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformStrided_Talvo);

void BM_TransformStrided_Glm(benchmark::State& state)
{
    std::vector<Vertex> vertices = MakeVertices();
    const glm::mat4& m = GetInputs().glms[0];
    for (auto _ : state)
    {
        for (Vertex& v : vertices)
        {
            glm::vec3* p = reinterpret_cast<glm::vec3*>(&v.position);
            *p = glm::vec3(m * glm::vec4(*p, 1.0f));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformStrided_Glm);

void BM_TransformStrided_Eigen(benchmark::State& state)
{
    std::vector<Vertex> vertices = MakeVertices();
    Eigen::Affine3f m(GetInputs().eigens[0]);
    typedef Eigen::Map<Eigen::Matrix3Xf, 0, Eigen::OuterStride<>> StridedPoints;
    // Eigen counts the outer stride in scalars, not bytes: 32 / 4 = 8 floats from one column to
    // the next, so vertex 2 starts at float 16.
    StridedPoints points(&vertices[0].position.x, 3, kPointCount, Eigen::OuterStride<>(sizeof(Vertex) / sizeof(float)));
    for (auto _ : state)
    {
        // The same memory is read and written here, so noalias() must not be added as in the
        // packed version.
        points = m * points;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformStrided_Eigen);

// Curves: a slowly moving time (the per-frame case) and random times.
AnimationCurve MakeCurve(int keyCount)
{
    // Key i sits at time i, so 8 keys cover times 0 to 7. The fixed seed gives the cached and
    // uncached benchmarks the same curve for a given key count.
    AnimationCurve curve;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int i = 0; i < keyCount; ++i)
        curve.InsertKey(Keyframe(static_cast<float>(i), value(rng), value(rng), value(rng)));
    return curve;
}

void BM_CurveSweep_Cached(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve(keys);
    const float end = static_cast<float>(keys - 1);
    // Splits the curve's time range into 4096 steps. With 64 keys the step is 63 / 4096, about
    // 0.0154, so some 65 samples in a row fall between the same two keys; with 512 keys it is
    // about 8.
    const float step = end / 4096.0f;
    for (auto _ : state)
    {
        for (float t = 0.0f; t < end; t += step)
            benchmark::DoNotOptimize(curve.Evaluate(t));
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
// Each Arg registers a separate run, and its value reaches the function as state.range(0). At
// least 2 keys are needed, since with 1 the range and the step would be 0.
BENCHMARK(BM_CurveSweep_Cached)->Arg(2)->Arg(8)->Arg(64)->Arg(512);

void BM_CurveSweep_Uncached(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve(keys);
    const float end = static_cast<float>(keys - 1);
    const float step = end / 4096.0f;
    for (auto _ : state)
    {
        // Visits the same times on an equal curve as the cached sweep, so the difference between
        // the two is the evaluation path.
        for (float t = 0.0f; t < end; t += step)
            benchmark::DoNotOptimize(curve.EvaluateUncached(t));
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_CurveSweep_Uncached)->Arg(2)->Arg(8)->Arg(64)->Arg(512);

void BM_CurveRandom_Cached(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve(keys);
    // The uncached variant uses this same seed and range, so both evaluate identical times in
    // identical order.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> time(0.0f, static_cast<float>(keys - 1));
    // Times are drawn before the loop to keep the random generator out of the measurement. With
    // 512 keys there are 511 intervals, so consecutive samples seldom share one; with 2 keys they
    // always do.
    std::vector<float> times(4096);
    for (float& t : times)
        t = time(rng);
    for (auto _ : state)
    {
        for (float t : times)
            benchmark::DoNotOptimize(curve.Evaluate(t));
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_CurveRandom_Cached)->Arg(2)->Arg(8)->Arg(64)->Arg(512);

void BM_CurveRandom_Uncached(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve(keys);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> time(0.0f, static_cast<float>(keys - 1));
    std::vector<float> times(4096);
    for (float& t : times)
        t = time(rng);
    for (auto _ : state)
    {
        for (float t : times)
            benchmark::DoNotOptimize(curve.EvaluateUncached(t));
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_CurveRandom_Uncached)->Arg(2)->Arg(8)->Arg(64)->Arg(512);
} // namespace

TALVO_BENCHMARK_MAIN();
