// CPU skinning of 10,000 vertices with 1, 2 and 4 bones per vertex and position only,
// position and normal, or position, normal and tangent: the deformation the skinned
// renderers run (the vector kernels) against the generic loops it falls back to and
// against Eigen. Arguments: bones, channels (1 P, 2 PN, 3 PNT). Read ratios, not times.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/Skinning.h"

namespace
{
constexpr int kVertices = 10000;
constexpr int kBones = 32;

struct SkinInputs
{
    int bones;
    int channels;
    int stride;
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(kBones);
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    std::vector<int32_t> one;
    std::vector<BoneInfluence2> two;
    std::vector<BoneInfluence> four;
    SkinMeshInfo* info;

    SkinInputs(int boneCount, int channelCount) : bones(boneCount), channels(channelCount)
    {
        stride = channels == 1 ? 12 : channels == 2 ? 24 : 40;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        for (Matrix4x4f& m : matrices)
        {
            for (int k = 0; k < 12; ++k)
                m[k] = value(random);
            m[12] = value(random);
            m[13] = value(random);
            m[14] = value(random);
            m[3] = m[7] = m[11] = 0.0f;
            m[15] = 1.0f;
        }
        in.resize(size_t(stride) * kVertices);
        out.resize(in.size());
        for (size_t i = 0; i < in.size() / 4; ++i)
            reinterpret_cast<float*>(in.data())[i] = value(random);
        for (int v = 0; v < kVertices; ++v)
        {
            one.push_back(bone(random));
            BoneInfluence2 pair;
            pair.weight[0] = 0.7f;
            pair.weight[1] = 0.3f;
            pair.boneIndex[0] = bone(random);
            pair.boneIndex[1] = bone(random);
            two.push_back(pair);
            BoneInfluence quad;
            const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (int k = 0; k < 4; ++k)
            {
                quad.weight[k] = weights[k];
                quad.boneIndex[k] = bone(random);
            }
            four.push_back(quad);
        }
        info = SkinMeshInfo::Create(kBones, 0);
        std::memcpy(static_cast<void*>(info->skinMatrices), matrices.data(), sizeof(Matrix4x4f) * kBones);
        info->boneCount = kBones;
        info->bonesPerVertex = bones;
        info->influences = bones == 1 ? static_cast<const void*>(one.data())
                           : bones == 2 ? static_cast<const void*>(two.data())
                                        : static_cast<const void*>(four.data());
        info->input = in.data();
        info->output = out.data();
        info->inStride = info->outStride = stride;
        info->hasNormals = channels >= 2;
        info->hasTangents = channels == 3;
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->vertexCount = kVertices;
        info->freeAfterSkinning = false;
    }
    ~SkinInputs() { SkinMeshInfo::Release(info); }
};

void SkinArguments(benchmark::internal::Benchmark* b)
{
    for (int bones : {1, 2, 4})
        for (int channels : {1, 2, 3})
            b->Args({bones, channels});
}

void BM_Skin10000_Kernels(benchmark::State& state)
{
    SkinInputs inputs(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        DeformSkinnedMesh(*inputs.info);
        benchmark::DoNotOptimize(inputs.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin10000_Kernels)->Apply(SkinArguments);

void BM_Skin10000_GenericLoop(benchmark::State& state)
{
    SkinInputs inputs(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        SkinMeshGeneric(*inputs.info);
        benchmark::DoNotOptimize(inputs.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin10000_GenericLoop)->Apply(SkinArguments);

void BM_Skin10000_Eigen(benchmark::State& state)
{
    SkinInputs inputs(int(state.range(0)), int(state.range(1)));
    std::vector<Eigen::Matrix4f> bones(kBones);
    for (int b = 0; b < kBones; ++b)
        std::memcpy(bones[b].data(), inputs.matrices[b].GetPtr(), 64);
    const int count = inputs.bones;
    for (auto _ : state)
    {
        const uint8_t* src = inputs.in.data();
        uint8_t* dst = inputs.out.data();
        for (int v = 0; v < kVertices; ++v, src += inputs.stride, dst += inputs.stride)
        {
            Eigen::Matrix4f m;
            if (count == 1)
                m = bones[inputs.one[v]];
            else if (count == 2)
                m = bones[inputs.two[v].boneIndex[0]] * inputs.two[v].weight[0] +
                    bones[inputs.two[v].boneIndex[1]] * inputs.two[v].weight[1];
            else
            {
                const BoneInfluence& q = inputs.four[v];
                m = bones[q.boneIndex[0]] * q.weight[0] + bones[q.boneIndex[1]] * q.weight[1] +
                    bones[q.boneIndex[2]] * q.weight[2] + bones[q.boneIndex[3]] * q.weight[3];
            }
            const Eigen::Matrix3f upper = m.topLeftCorner<3, 3>();
            Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst)) =
                upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src)) +
                m.topRightCorner<3, 1>();
            if (inputs.channels >= 2)
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst + 12)) =
                    upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src + 12));
            if (inputs.channels == 3)
            {
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst + 24)) =
                    upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src + 24));
                std::memcpy(dst + 36, src + 36, 4);
            }
        }
        benchmark::DoNotOptimize(inputs.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin10000_Eigen)->Apply(SkinArguments);
} // namespace
