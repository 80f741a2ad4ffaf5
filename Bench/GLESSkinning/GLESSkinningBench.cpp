// One frame of GPU skinning on real OpenGL ES (Mesa's llvmpipe, headless): 100 meshes of
// 1,000 vertices (position, normal and tangent), four bones a vertex of 32. Ours is what the
// main thread spends in the OpenGL ES device: UpdateSkinPoseBuffer and SkinMeshOnGPU for each
// mesh, the last one flushing the frame's transform-feedback jobs, without waiting for the
// GPU. The peer is the same deformation on the processor, written with Eigen. Read the
// ratio ours/Eigen. BM_GpuSkinningFrame/1 adds glFinish: the frame until the GPU has
// written every vertex (no target; on llvmpipe the "GPU" shares the processor).
//
// BM_ThreadedSkinningFrame is the same frame through the threaded device client, with the
// same OpenGL ES device on its render thread: the time is the main thread's, from the first
// call until the frame's commands are published, without waiting for the render thread.
// Its counter "complete_us" is the time until the render thread has finished the frame
// (FinishRendering), without a target. Once, outside the timing, the skinned vertices the
// render thread wrote are read back and compared with Eigen's ("matches_eigen").
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Bench/BenchMain.h"
#include "Bench/GLESBenchDevice.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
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

// The frame's meshes and pose buffers on a device (the OpenGL ES device or the threaded
// client); buffers, when given, collects the vertex buffers made.
void MakeMeshes(GfxDevice& device, GPUSkinPoseBuffer* poses, GPUSkinningInfo* meshes,
                std::vector<VertexBuffer*>* buffers)
{
    const SkinData& data = Data();
    for (int i = 0; i < kMeshes; ++i)
    {
        VertexBuffer* source = device.CreateVertexBuffer();
        device.UpdateBuffer(source, 0, 0, data.vertices.size() * sizeof(float), data.vertices.data(), 0);
        VertexBuffer* boneData = device.CreateVertexBuffer();
        device.UpdateBuffer(boneData, 0, 0, data.influences.size() * sizeof(BoneInfluence), data.influences.data(), 0);
        VertexBuffer* destination = device.CreateVertexBuffer();
        device.UpdateBuffer(destination, 0, 3, 0, nullptr, 0);
        if (buffers != nullptr)
            buffers->insert(buffers->end(), {source, boneData, destination});
        poses[i] = device.CreateGPUSkinPoseBuffer();
        meshes[i] = GPUSkinningInfo{{source, kStride},
                                    boneData,
                                    destination,
                                    kVertices,
                                    4,
                                    kTFChannelPosition | kTFChannelNormal | kTFChannelTangent,
                                    i == kMeshes - 1};
    }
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
        MakeMeshes(*bench.device, bench.poses, bench.meshes, nullptr);
        bench.device->BeginFrame();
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

std::vector<Eigen::Matrix4f> EigenBones()
{
    const SkinData& data = Data();
    std::vector<Eigen::Matrix4f> bones(kBones);
    for (int b = 0; b < kBones; ++b)
        std::memcpy(bones[b].data(), data.bones[b].GetPtr(), 64);
    return bones;
}

// The peer's deformation of one mesh into dst (the destination's layout: the source's).
void SkinMeshWithEigen(const std::vector<Eigen::Matrix4f>& bones, float* dst)
{
    const SkinData& data = Data();
    const float* src = data.vertices.data();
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
}

void BM_EigenSkinningFrame(benchmark::State& state)
{
    const std::vector<Eigen::Matrix4f> bones = EigenBones();
    std::vector<std::vector<float>> outputs(kMeshes, std::vector<float>(Data().vertices.size()));
    for (auto _ : state)
    {
        for (std::vector<float>& output : outputs)
        {
            SkinMeshWithEigen(bones, output.data());
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}
BENCHMARK(BM_EigenSkinningFrame)->Unit(benchmark::kMicrosecond);

// Whether a destination the device wrote holds Eigen's vertices (the caller owns the context).
bool MatchesEigen(GfxBuffer* destination)
{
    DrawBufferDataGLES* d = GetDrawBufferDataGLES(destination);
    const size_t floats = Data().vertices.size();
    if (d == nullptr || d->dataBuffer == nullptr || static_cast<size_t>(d->dataBuffer->GetSize()) < floats * 4)
        return false;
    std::vector<float> expected(floats);
    SkinMeshWithEigen(EigenBones(), expected.data());
    // The device's program gives unit normals and tangents; the peer leaves them as blended.
    for (size_t v = 0; v < floats; v += kStride / 4)
    {
        for (size_t at : {v + 3, v + 6})
            Eigen::Map<Eigen::Vector3f>(&expected[at]).normalize();
    }
    const void* mapped = d->dataBuffer->Map(0, static_cast<int32_t>(floats * 4), GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return false;
    std::vector<float> actual(floats);
    std::memcpy(actual.data(), mapped, floats * 4);
    d->dataBuffer->Unmap();
    for (size_t i = 0; i < floats; ++i)
    {
        // Sums of four weighted bones of entries in [-1, 1]: float rounding stays far below this.
        if (!(std::fabs(expected[i] - actual[i]) <= 1e-4f * std::max(1.0f, std::fabs(expected[i]))))
            return false;
    }
    return true;
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_ThreadedSkinningFrame(benchmark::State& state)
{
    BenchDevice& bench = Bench();
    if (!bench.ready)
    {
        state.SkipWithError("no OpenGL ES context with transform feedback");
        return;
    }
    double complete = 0.0;
    bool matches = false;
    uint64_t jobsLeft = 0;
    {
        // The client as the player makes it with --gfx-threading threaded; the render thread
        // takes the device (its context leaves this thread) until the client ends.
        GfxDeviceClient client(kGfxCreateThreaded);
        GfxDeviceWorker* worker =
            TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &client.GetMainCommandBuffer());
        worker->StartWithDevice(bench.device, true, false);
        client.AttachWorker(worker);
        client.AttachRealDevice(bench.device);
        std::vector<VertexBuffer*> buffers;
        GPUSkinPoseBuffer poses[kMeshes] = {};
        GPUSkinningInfo meshes[kMeshes] = {};
        MakeMeshes(client, poses, meshes, &buffers);
        const Matrix4x4f* bones = Data().bones.data();
        auto frame = [&] {
            for (int i = 0; i < kMeshes; ++i)
            {
                client.UpdateSkinPoseBuffer(poses[i], bones, kBones);
                client.SkinMeshOnGPU(meshes[i], poses[i]);
            }
            client.GetMainCommandBuffer().PublishWritePosition();
        };
        // The first frame builds the program (already cached when the direct pair ran first).
        frame();
        client.FinishRendering();
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            frame();
            const auto issued = std::chrono::steady_clock::now();
            client.FinishRendering();
            const auto done = std::chrono::steady_clock::now();
            state.SetIterationTime(Seconds(start, issued));
            complete += Seconds(start, done);
        }
        // Outside the timing: the render thread skinned, and skinned right. The device is taken
        // back to this thread for the read.
        client.FinishRendering();
        client.AcquireDeviceThreadOwnership();
        jobsLeft = bench.device->GetSkinning().GetQueuedJobCount();
        matches = MatchesEigen(static_cast<ThreadedVertexBuffer*>(meshes[0].destination)->realBuffer) &&
                  MatchesEigen(static_cast<ThreadedVertexBuffer*>(meshes[kMeshes - 1].destination)->realBuffer);
        client.ReleaseDeviceThreadOwnership();
        for (GPUSkinPoseBuffer pose : poses)
            client.DeleteGPUSkinPoseBuffer(pose);
        for (VertexBuffer* buffer : buffers)
            client.DeleteBuffer(buffer);
        client.FinishRendering();
        // The client's end gives the device back to this thread (the worker does not destroy it).
    }
    if (!matches || jobsLeft != 0)
        state.SkipWithError("the render thread's skinned vertices differ from Eigen's");
    state.counters["matches_eigen"] = benchmark::Counter(matches ? 1.0 : 0.0);
    state.counters["complete_us"] =
        benchmark::Counter(complete * 1e6 / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}
// A fixed number of frames: the manual time counts only the main thread's share of each
// frame, so the library's time budget would run thousands of render-thread frames.
BENCHMARK(BM_ThreadedSkinningFrame)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
