// One frame of GPU skinning on real OpenGL ES (Mesa's llvmpipe, headless): 100 meshes of
// 1,000 vertices (position, normal and tangent), four bones a vertex of 32. Ours is what the
// main thread spends in the OpenGL ES device: UpdateSkinPoseBuffer and SkinMeshOnGPU for each
// mesh, the last one flushing the frame's transform-feedback jobs, without waiting for the
// GPU. The peer is the same deformation on the processor, written with Eigen. Read the
// ratio ours/Eigen. BM_GpuSkinningFrame/1 adds glFinish: the frame until the GPU has
// written every vertex (no target; on llvmpipe the "GPU" shares the processor).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Bench/BenchMain.h"
#include "Bench/GLESBenchDevice.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Meshes/MeshTypes.h"

namespace
{
constexpr int kMeshes = 100;
constexpr int kVertices = 1000;
constexpr int kBones = 32;
constexpr int kStride = 40; // position, normal, tangent

// What every mesh is made of; the same data feeds both sides.
struct SkinData
{
    std::vector<Matrix4x4f> bones = std::vector<Matrix4x4f>(kBones);
    std::vector<float> vertices = std::vector<float>(size_t(kVertices) * kStride / 4);
    std::vector<BoneInfluence> influences = std::vector<BoneInfluence>(kVertices);

    SkinData()
    {
        std::mt19937 random(122);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        for (Matrix4x4f& m : bones)
        {
            for (int k = 0; k < 16; ++k)
                m[k] = value(random);
            m[3] = m[7] = m[11] = 0.0f;
            m[15] = 1.0f;
        }
        for (float& f : vertices)
            f = value(random);
        const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
        for (BoneInfluence& influence : influences)
        {
            for (int k = 0; k < 4; ++k)
            {
                influence.weight[k] = weights[k];
                influence.boneIndex[k] = bone(random);
            }
        }
    }
};

const SkinData& Data()
{
    static const SkinData s_Data;
    return s_Data;
}

struct BenchDevice : GLESBenchDevice
{
    GPUSkinPoseBuffer poses[kMeshes] = {};
    GPUSkinningInfo meshes[kMeshes] = {};
    bool ready = false;
};

BenchDevice& Bench()
{
    static BenchDevice s_Bench = [] {
        BenchDevice bench;
        // The engine as the player starts it: the managed runtime with its collector, the
        // job system, then the player's ES 3.0 device.
        aot::InitOptions options;
        aot::Initialize(options);
        CreateJobSystem("Talvo Job System", "Worker Thread", 4);
        if (CreateGLESBenchDevice(bench, [] { return 3; }) == nullptr || !GetGraphicsCaps().hasTransformFeedback)
            return bench;
        GfxDeviceGLES& device = *bench.device;
        const SkinData& data = Data();
        for (int i = 0; i < kMeshes; ++i)
        {
            VertexBuffer* source = device.CreateVertexBuffer();
            device.UpdateBuffer(source, 0, 0, data.vertices.size() * sizeof(float), data.vertices.data(), 0);
            VertexBuffer* boneData = device.CreateVertexBuffer();
            device.UpdateBuffer(boneData, 0, 0, data.influences.size() * sizeof(BoneInfluence), data.influences.data(),
                                0);
            VertexBuffer* destination = device.CreateVertexBuffer();
            device.UpdateBuffer(destination, 0, 3, 0, nullptr, 0);
            bench.poses[i] = device.CreateGPUSkinPoseBuffer();
            bench.meshes[i] = GPUSkinningInfo{{source, kStride},
                                              boneData,
                                              destination,
                                              kVertices,
                                              4,
                                              kTFChannelPosition | kTFChannelNormal | kTFChannelTangent,
                                              i == kMeshes - 1};
        }
        device.BeginFrame();
        bench.ready = true;
        return bench;
    }();
    return s_Bench;
}

void SkinFrameOnGPU(BenchDevice& bench)
{
    const Matrix4x4f* bones = Data().bones.data();
    for (int i = 0; i < kMeshes; ++i)
    {
        bench.device->UpdateSkinPoseBuffer(bench.poses[i], bones, kBones);
        bench.device->SkinMeshOnGPU(bench.meshes[i], bench.poses[i]);
    }
}

// Argument 0: the main thread's frame; 1: the frame until the GPU is done (glFinish).
void BM_GpuSkinningFrame(benchmark::State& state)
{
    BenchDevice& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError("no OpenGL ES context with transform feedback");
        return;
    }
    const bool finish = state.range(0) != 0;
    FunctionTableGLES& gl = bench.device->GetFunctions();
    // The first frame builds the program.
    SkinFrameOnGPU(bench);
    gl.glFinish();
    for (auto _ : state)
    {
        SkinFrameOnGPU(bench);
        if (finish)
            gl.glFinish();
    }
    gl.glFinish();
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}
BENCHMARK(BM_GpuSkinningFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EigenSkinningFrame(benchmark::State& state)
{
    const SkinData& data = Data();
    std::vector<Eigen::Matrix4f> bones(kBones);
    for (int b = 0; b < kBones; ++b)
        std::memcpy(bones[b].data(), data.bones[b].GetPtr(), 64);
    std::vector<std::vector<float>> outputs(kMeshes, std::vector<float>(data.vertices.size()));
    for (auto _ : state)
    {
        for (std::vector<float>& output : outputs)
        {
            const float* src = data.vertices.data();
            float* dst = output.data();
            for (int v = 0; v < kVertices; ++v, src += kStride / 4, dst += kStride / 4)
            {
                const BoneInfluence& q = data.influences[v];
                const Eigen::Matrix4f m = bones[q.boneIndex[0]] * q.weight[0] + bones[q.boneIndex[1]] * q.weight[1] +
                                          bones[q.boneIndex[2]] * q.weight[2] + bones[q.boneIndex[3]] * q.weight[3];
                const Eigen::Matrix3f rotation = m.topLeftCorner<3, 3>();
                Eigen::Map<Eigen::Vector3f> position(dst), normal(dst + 3), tangent(dst + 6);
                position = rotation * Eigen::Map<const Eigen::Vector3f>(src) + m.topRightCorner<3, 1>();
                normal = rotation * Eigen::Map<const Eigen::Vector3f>(src + 3);
                tangent = rotation * Eigen::Map<const Eigen::Vector3f>(src + 6);
                dst[9] = src[9];
            }
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}
BENCHMARK(BM_EigenSkinningFrame)->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
