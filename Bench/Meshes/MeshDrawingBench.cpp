// A frame of small dynamic chunks through the dynamic vertex buffer against a producer
// that mallocs and frees a buffer per chunk, and the batch vertex transform of many small
// meshes against a scalar loop and Eigen. Read ratios (ours / peer), not times.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <Eigen/Dense>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"

namespace
{
// Two comparisons share this code. In the first, a frame of 1,000 quads goes either through the
// dynamic vertex buffer or through a malloc per chunk, and both sides fill chunks with WriteChunk
// and draw on a quiet device made current for the run. In the second, BatchInputs supplies one
// small mesh and 100 matrices, and three benchmarks write the transformed copies one after another
// into a single output array. The chunk benchmarks must put the previous device back before their
// local one is destroyed.
constexpr int kChunksPerFrame = 1000;
constexpr uint32_t kChunkVertices = 4;
constexpr uint32_t kChunkIndices = 6;
constexpr uint32_t kChunkStride = 24;

// The recording device with the call log left out of the per-chunk calls, so the frame
// measures the buffer and not the text of the log. Buffers still keep their bytes.
class QuietRecordingDevice : public RecordingGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        // A buffer that is not of the vertex kind is taken to be an index buffer, so no other kind
        // may be mapped through this device.
        std::vector<uint8_t>& bytes = buffer->GetKind() == kGfxBufferKindVertex
                                          ? static_cast<RecordingVertexBuffer*>(buffer)->bytes
                                          : static_cast<RecordingIndexBuffer*>(buffer)->bytes;
        // Grows the storage on demand and never shrinks it. Growing may move the bytes, so a
        // pointer returned earlier for the same buffer is valid only until a later call needs more
        // room.
        if (bytes.size() < offset + size)
            bytes.resize(offset + size);
        return bytes.data() + offset;
    }
    // Nothing to flush: the caller has written straight into the buffer's own bytes.
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration*,
                     const VertexChannelBindings&) override
    {
        // Only the pointer values are consumed. The buffers must not be dereferenced here, because
        // the malloc benchmark passes raw memory cast to GfxBuffer.
        benchmark::DoNotOptimize(indexBuffer);
        benchmark::DoNotOptimize(ranges);
    }
};

void WriteChunk(void* vertices, void* indices, uint32_t seed)
{
    float* v = static_cast<float*>(vertices);
    // The count is in floats: 4 vertices x 24 bytes / 4 = 24. The seed makes chunks differ; seed 5
    // writes 5 to 28.
    for (uint32_t i = 0; i < kChunkVertices * kChunkStride / 4; ++i)
        v[i] = float(seed + i);
    uint16_t* idx = static_cast<uint16_t*>(indices);
    // Two triangles over vertices 0 to 3, 12 bytes in all. kChunkVertices and kChunkIndices have
    // to stay 4 and 6 for this table to fit the chunk.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(idx, quad, sizeof(quad));
}

void BM_DynamicChunkFrame_DynamicVBO(benchmark::State& state)
{
    QuietRecordingDevice device;
    // A world of a benchmark run earlier keeps its device current; it gets it back.
    GfxDevice* const previous = PeekGfxDevice();
    SetGfxDevice(&device);
    {
        // The inner block ends the buffer's life while the device it was given is still alive and
        // current. A frame asks it for 1,000 x 96 = 96,000 vertex bytes and 12,000 index bytes.
        GenericDynamicVBO vbo(device, 2, 4u << 20, 64u << 10);
        VertexChannelBindings bindings;
        bindings.Bind(0, kVertexCompVertex);
        for (auto _ : state)
        {
            // One pass of the loop is one frame, so the buffer is reset with a new frame number
            // before the first chunk is requested.
            vbo.ResetFrame(DynamicVBO::AdvanceFrame());
            for (int i = 0; i < kChunksPerFrame; ++i)
            {
                DynamicVBOChunkHandle handle;
                if (!vbo.GetChunk(kChunkStride, kChunkVertices, kChunkIndices, kPrimitiveTriangles, &handle))
                    state.SkipWithError("chunk refused");
                WriteChunk(handle.vertexData, handle.indexData, uint32_t(i));
                // The chunk is filled between GetChunk and ReleaseChunk and drawn after its
                // release. The release states the counts really written, here the full amount
                // requested.
                vbo.ReleaseChunk(handle, kChunkVertices, kChunkIndices);
                vbo.DrawChunk(handle, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
            }
        }
    }
    // The local device dies at the end of the function, so leaving it current would leave a
    // dangling pointer behind.
    SetGfxDevice(previous);
    state.SetItemsProcessed(state.iterations() * kChunksPerFrame);
}
BENCHMARK(BM_DynamicChunkFrame_DynamicVBO);

// The peer: each chunk's vertices and indices in a buffer of their own, drawn through the
// same device call with one range, freed after the draw. Like any producer it reaches the
// device through the current device's interface: called on the local object, the compiler
// would see its final class and inline the draw away, and the peer would draw nothing.
void BM_DynamicChunkFrame_MallocPerChunk(benchmark::State& state)
{
    QuietRecordingDevice device;
    GfxDevice* const previous = PeekGfxDevice();
    SetGfxDevice(&device);
    GfxDevice& gfx = GetGfxDevice();
    VertexChannelBindings bindings;
    bindings.Bind(0, kVertexCompVertex);
    for (auto _ : state)
    {
        for (int i = 0; i < kChunksPerFrame; ++i)
        {
            // 96 bytes of vertices and 12 bytes of 16-bit indices, the same payload as a chunk of
            // the dynamic buffer.
            void* vertices = std::malloc(kChunkVertices * kChunkStride);
            void* indices = std::malloc(kChunkIndices * 2);
            WriteChunk(vertices, indices, uint32_t(i));
            // The memory is not a GfxBuffer. The cast only carries the address through the draw
            // interface, which works because the quiet device never looks inside.
            const VertexStreamSource stream{static_cast<GfxBuffer*>(vertices), int32_t(kChunkStride)};
            const DrawBuffersRange range{kPrimitiveTriangles, 0, int32_t(kChunkIndices), 0, 0, int32_t(kChunkVertices), 0};
            gfx.DrawBuffers(static_cast<GfxBuffer*>(indices), &stream, 1, &range, 1, nullptr, bindings);
            std::free(indices);
            std::free(vertices);
        }
    }
    SetGfxDevice(previous);
    state.SetItemsProcessed(state.iterations() * kChunksPerFrame);
}
BENCHMARK(BM_DynamicChunkFrame_MallocPerChunk);

// Batch transform of 100 small meshes --------------------------------------------------------------

constexpr int kMeshCount = 100;
constexpr uint32_t kMeshVertices = 24;
// 12 + 12 + 8 bytes, or 8 floats. The loops that step src and dst by 8 rely on it.
constexpr uint32_t kBatchStride = 32; // position, normal, uv

// Input for the batch transform. The info member points into the vertices vector, so the vector
// must not be resized, and a copy of this struct would still point at the original's data.
struct BatchInputs
{
    std::vector<float> vertices = std::vector<float>(kMeshVertices * 8);
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(kMeshCount);
    // Room for each transformed mesh: 100 x 24 x 32 = 76,800 bytes.
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kMeshCount) * kMeshVertices * kBatchStride);
    VertexDataInfo info{};

    BatchInputs()
    {
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = float(i % 17) * 0.25f - 2.0f;
        for (int m = 0; m < kMeshCount; ++m)
            matrices[m].SetTRS(Vector3f(float(m), 2, 3), Quaternionf(0.1f, 0.2f, 0.3f, 0.927f), Vector3f(1, 1, 1));
        info.channels[kVertexChannelPosition] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        // Stream 0, byte offset 12, three floats. The offsets and the stride describe the same
        // 8-float vertex that the peer loops index by hand.
        info.channels[kVertexChannelNormal] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
        info.channels[kVertexChannelTexCoord0] = ChannelInfo{0, 24, kVertexFormatFloat, 2};
        info.streams[0].channelMask = kVertexChannelMaskPosition | kVertexChannelMaskNormal |
                                      kVertexChannelMaskTexCoord0;
        info.streams[0].offset = 0;
        info.streams[0].stride = kBatchStride;
        info.data = reinterpret_cast<uint8_t*>(vertices.data());
        info.dataSize = uint32_t(vertices.size() * 4);
        info.vertexCount = kMeshVertices;
    }
};

void BM_TransformBatchVertices_Ours(benchmark::State& state)
{
    BatchInputs in;
    const uint32_t mask = kVertexChannelMaskPosition | kVertexChannelMaskNormal | kVertexChannelMaskTexCoord0;
    for (auto _ : state)
    {
        uint8_t* out = in.out.data();
        // The meshes share one set of source vertices; mesh m is written at byte m x 768 of the
        // output.
        for (int m = 0; m < kMeshCount; ++m, out += kMeshVertices * kBatchStride)
            TransformBatchVertices(out, in.matrices[m], in.info, 0, int32_t(kMeshVertices), mask, 0);
        benchmark::DoNotOptimize(in.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kMeshCount * kMeshVertices);
}
BENCHMARK(BM_TransformBatchVertices_Ours);

void BM_TransformBatchVertices_ScalarLoop(benchmark::State& state)
{
    BatchInputs in;
    for (auto _ : state)
    {
        float* dst = reinterpret_cast<float*>(in.out.data());
        for (int m = 0; m < kMeshCount; ++m)
        {
            const Matrix4x4f& matrix = in.matrices[m];
            // The source restarts for each mesh while dst runs on, which lays the meshes end to
            // end as the batch call does.
            const float* src = in.vertices.data();
            for (uint32_t v = 0; v < kMeshVertices; ++v, src += 8, dst += 8)
            {
                const Vector3f p = matrix.MultiplyPoint3(Vector3f(src[0], src[1], src[2]));
                // Normals take the upper 3x3 part only, without the translation that the point
                // gets.
                const Vector3f n = matrix.MultiplyVector3(Vector3f(src[3], src[4], src[5]));
                dst[0] = p.x, dst[1] = p.y, dst[2] = p.z, dst[3] = n.x, dst[4] = n.y, dst[5] = n.z;
                dst[6] = src[6], dst[7] = src[7];
            }
        }
        benchmark::DoNotOptimize(in.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kMeshCount * kMeshVertices);
}
BENCHMARK(BM_TransformBatchVertices_ScalarLoop);

void BM_TransformBatchVertices_Eigen(benchmark::State& state)
{
    BatchInputs in;
    for (auto _ : state)
    {
        float* dst = reinterpret_cast<float*>(in.out.data());
        for (int m = 0; m < kMeshCount; ++m)
        {
            Eigen::Matrix4f matrix;
            // A plain byte copy is enough because both types keep their 16 floats in column order.
            // It is done per mesh inside the timed loop, as each mesh has its own matrix.
            std::memcpy(matrix.data(), in.matrices[m].m_Data, sizeof(in.matrices[m].m_Data));
            const Eigen::Matrix3f upper = matrix.topLeftCorner<3, 3>();
            const Eigen::Vector3f translation = matrix.topRightCorner<3, 1>();
            const float* src = in.vertices.data();
            for (uint32_t v = 0; v < kMeshVertices; ++v, src += 8, dst += 8)
            {
                Eigen::Map<Eigen::Vector3f> position(dst);
                Eigen::Map<Eigen::Vector3f> normal(dst + 3);
                position = upper * Eigen::Map<const Eigen::Vector3f>(src) + translation;
                normal = upper * Eigen::Map<const Eigen::Vector3f>(src + 3);
                // The two uv floats pass through unchanged.
                std::memcpy(dst + 6, src + 6, 8);
            }
        }
        benchmark::DoNotOptimize(in.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kMeshCount * kMeshVertices);
}
BENCHMARK(BM_TransformBatchVertices_Eigen);
} // namespace
