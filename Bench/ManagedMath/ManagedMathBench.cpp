// The managed vector, quaternion and matrix arithmetic that scripts run every frame,
// against glm on the same inputs: normalise, dot, cross, rotating a point by a
// quaternion and the affine point transform. Read ratios (ours / glm), not times.

#include "Bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "Managed/TalvoEngine/Quaternion.h"

namespace
{
// Length of each vector in Inputs. The index loops below read two vectors up to this bound, and
// the item counts use it too, so the fill loop and the benchmarks have to share the one constant.
constexpr int kCount = 4096;

// Holds one random data set twice, in managed types and in glm types. Entry i on one side has the
// same component values as entry i on the other, and the ratios depend on that pairing.
struct Inputs
{
    std::vector<TalvoEngine::Vector3> vectors;
    std::vector<TalvoEngine::Vector3> others;
    std::vector<TalvoEngine::Quaternion> rotations;
    std::vector<TalvoEngine::Matrix4x4> matrices;
    std::vector<glm::vec3> glmVectors;
    std::vector<glm::vec3> glmOthers;
    std::vector<glm::quat> glmRotations;
    std::vector<glm::mat4> glmMatrices;

    Inputs()
    {
        // The fixed seed repeats the same sequence on each run of a build, so results can be
        // compared between runs.
        std::mt19937 rng(4321);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        for (int i = 0; i < kCount; ++i)
        {
            TalvoEngine::Vector3 v(value(rng), value(rng), value(rng));
            TalvoEngine::Vector3 o(value(rng), value(rng), value(rng));
            vectors.push_back(v);
            others.push_back(o);
            glmVectors.emplace_back(v.x, v.y, v.z);
            glmOthers.emplace_back(o.x, o.y, o.z);
            // Normalising gives a unit quaternion, which mat4_cast needs to produce a pure
            // rotation and which keeps the point rotation from scaling its input.
            glm::quat q = glm::normalize(glm::quat(value(rng), value(rng), value(rng), value(rng))); // w, x, y, z
            glmRotations.push_back(q);
            // The managed constructor takes w last while the glm one above takes it first, so the
            // components are passed by name rather than copied as a block.
            rotations.emplace_back(q.x, q.y, q.z, q.w);
            glm::mat4 m = glm::mat4_cast(q);
            // Column 3 holds the translation. Its w of 1 keeps the bottom row at 0, 0, 0, 1, so
            // the matrix stays affine and a 3x4 point transform can stand in for the full product.
            m[3] = glm::vec4(value(rng), value(rng), value(rng), 1.0f);
            glmMatrices.push_back(m);
            TalvoEngine::Matrix4x4 ours;
            std::memcpy(ours.m, &m[0][0], sizeof(ours.m)); // both column-major
            matrices.push_back(ours);
        }
    }
};

const Inputs& GetInputs()
{
    // Built on the first call and then shared by the benchmarks. Each one calls this before its
    // timed loop, so generating the data is not measured.
    static Inputs inputs;
    return inputs;
}

void BM_Normalize_Managed(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (const TalvoEngine::Vector3& v : in.vectors)
            benchmark::DoNotOptimize(TalvoEngine::Vector3::Normalize(v));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Normalize_Managed);

void BM_Normalize_Glm(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (const glm::vec3& v : in.glmVectors)
            benchmark::DoNotOptimize(glm::normalize(v));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Normalize_Glm);

void BM_DotCross_Managed(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            // Both results go through DoNotOptimize, otherwise the compiler could drop the unused
            // work. One item is therefore a dot plus a cross: 10 iterations report 40,960 items,
            // not 81,920.
            benchmark::DoNotOptimize(TalvoEngine::Vector3::Dot(in.vectors[i], in.others[i]));
            benchmark::DoNotOptimize(TalvoEngine::Vector3::Cross(in.vectors[i], in.others[i]));
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DotCross_Managed);

void BM_DotCross_Glm(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            benchmark::DoNotOptimize(glm::dot(in.glmVectors[i], in.glmOthers[i]));
            benchmark::DoNotOptimize(glm::cross(in.glmVectors[i], in.glmOthers[i]));
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DotCross_Glm);

void BM_RotatePoint_Managed(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(in.rotations[i] * in.vectors[i]);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RotatePoint_Managed);

void BM_RotatePoint_Glm(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(in.glmRotations[i] * in.glmVectors[i]);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RotatePoint_Glm);

void BM_MultiplyPoint3x4_Managed(benchmark::State& state)
{
    // The const_cast below lets MultiplyPoint3x4 be called through the const reference. The static
    // Inputs object is not itself const, so the cast is legal.
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(const_cast<TalvoEngine::Matrix4x4&>(in.matrices[i]).MultiplyPoint3x4(in.vectors[i]));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MultiplyPoint3x4_Managed);

void BM_MultiplyPoint3x4_Glm(benchmark::State& state)
{
    // The appended w of 1 makes the product include the translation, and the vec3 conversion then
    // drops the resulting w.
    const Inputs& in = GetInputs();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(glm::vec3(in.glmMatrices[i] * glm::vec4(in.glmVectors[i], 1.0f)));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MultiplyPoint3x4_Glm);
} // namespace

TALVO_BENCHMARK_MAIN();
