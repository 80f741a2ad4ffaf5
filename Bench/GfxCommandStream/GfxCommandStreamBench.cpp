// One frame's typical device calls (400 state sets, 200 transforms, 200 draws with an index
// buffer, one vertex stream, one range and channel bindings) between two threads. Ours: the
// device client writes them into its threaded command stream (a pointer per state set, the
// matrix, the 64-byte draw record with its stream and range) and a reader on another thread
// walks each command by its declaration and publishes its position. The peer: the same calls
// as one fixed-size record each through boost::lockfree::spsc_queue, popped by a consumer
// that reads each record's id. Read the ratio, not the times.
//
// Both sides finish a frame when the reader has seen its last call (the writer yields while
// it waits). Our reader sleeps on its semaphore when the stream runs dry, as the render
// thread does, and is woken by the draws, which publish; the peer's consumer polls. Our
// remaining cost is one reservation per payload item on both sides (the placement rule is
// per item) and the reader's walk of each command by its declaration; the peer copies a
// whole record for every call, small or not.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

namespace
{
constexpr int kStateSets = 400;
constexpr int kTransforms = 200;
constexpr int kDraws = 200;
constexpr int kCallsPerFrame = kStateSets + kTransforms + kDraws;

// The frame's objects: state entries of each kind, buffers and a declaration.
struct ClientFrame
{
    GfxDeviceClient client{kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent};
    const DeviceBlendState* blend[2] = {};
    const DeviceDepthState* depth[2] = {};
    const DeviceRasterState* raster[2] = {};
    const DeviceStencilState* stencil = nullptr;
    IndexBuffer* indices = nullptr;
    VertexBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    Matrix4x4f matrices[4];
    DrawBuffersRange range{};
    VertexChannelBindings bindings;

    ClientFrame()
    {
        GfxBlendState alpha;
        alpha.renderTargetWriteMask = 15;
        alpha.srcBlend = 5;
        alpha.dstBlend = 10;
        GfxBlendState opaque = alpha;
        opaque.srcBlend = 1;
        opaque.dstBlend = 0;
        opaque.srcBlendAlpha = 1;
        blend[0] = client.CreateBlendState(opaque);
        blend[1] = client.CreateBlendState(alpha);
        GfxDepthState lessEqual;
        lessEqual.depthWrite = 1;
        lessEqual.depthFunc = 4;
        depth[0] = client.CreateDepthState(lessEqual);
        lessEqual.depthWrite = 0;
        depth[1] = client.CreateDepthState(lessEqual);
        GfxRasterState back;
        back.cullMode = 2;
        raster[0] = client.CreateRasterState(back);
        back.depthBias = 1;
        raster[1] = client.CreateRasterState(back);
        GfxStencilState stencilState;
        stencilState.stencilEnable = 1;
        stencil = client.CreateStencilState(stencilState);
        indices = client.CreateIndexBuffer();
        vertices = client.CreateVertexBuffer();
        uint8_t layout[kVertexLayoutBytes] = {0, 0, 0, 3};
        declaration = client.GetVertexDeclaration(reinterpret_cast<const ChannelInfo*>(layout));
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 16; ++k)
                matrices[i].m_Data[k] = static_cast<float>(i * 16 + k);
        range.vertexCount = 4;
        range.indexCount = 6;
        bindings.usedChannels = 5;
    }

    void WriteFrame()
    {
        const VertexStreamSource stream{vertices, 32};
        for (int i = 0; i < kCallsPerFrame / 4; ++i)
        {
            // Two state sets, a transform and a draw, as a renderer's loop issues them.
            switch (i & 3)
            {
            case 0:
                client.SetBlendState(blend[i & 1]);
                client.SetDepthState(depth[(i >> 1) & 1]);
                break;
            case 1:
                client.SetRasterState(raster[i & 1]);
                client.SetStencilState(stencil, i & 0xFF);
                break;
            case 2:
                client.SetBlendState(blend[(i >> 2) & 1]);
                client.SetRasterState(raster[(i >> 3) & 1]);
                break;
            default:
                client.SetDepthState(depth[i & 1]);
                client.SetBlendState(blend[(i >> 1) & 1]);
                break;
            }
            client.SetWorldMatrix(matrices[i & 3]);
            client.DrawBuffers(indices, &stream, 1, &range, 1, declaration, bindings);
        }
    }
};

void BM_FrameThroughCommandStream(benchmark::State& state)
{
    ClientFrame frame;
    ThreadedRingBuffer& stream = frame.client.GetMainCommandBuffer();
    std::atomic<int64_t> seen{0};
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            GfxCommandReader commands(stream);
            uint32_t last = 0;
            int64_t count = 0;
            while (commands.SkipCommand(last))
            {
                stream.PublishReadPosition();
                if (last == kCmdQuit)
                    break;
                seen.store(++count, std::memory_order_release);
            }
            stop.store(true);
        });
    // What the set-up wrote is read before the first frame.
    stream.PublishWritePosition();
    while (stream.GetPublishedReadPosition() != stream.GetPublishedWritePosition() && !stop.load())
        std::this_thread::yield();
    int64_t target = seen.load();
    for (auto _ : state)
    {
        frame.WriteFrame();
        frame.client.FlushCommandStream();
        stream.PublishWritePosition();
        target += kCallsPerFrame;
        while (seen.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }
    {
        GfxCommandWriter quit(stream);
        quit.Command(kCmdQuit);
        quit.Publish();
    }
    reader.join();
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}

// The same calls as fixed-size records: the largest (the draw) sets the size.
struct CallRecord
{
    uint32_t id;
    uint32_t words[3];
    uint64_t pointers[3];
    uint8_t payload[80];
};
static_assert(sizeof(CallRecord) == 120, "one record holds a draw");

void BM_FrameThroughSpscQueue(benchmark::State& state)
{
    ClientFrame frame;
    // Its ring is inline, about a megabyte: on the heap rather than the stack.
    const auto queue = std::make_unique<boost::lockfree::spsc_queue<CallRecord, boost::lockfree::capacity<8192>>>();
    std::atomic<int64_t> seen{0};
    std::atomic<bool> stop{false};
    std::thread consumer(
        [&]
        {
            int64_t count = 0;
            uint64_t checksum = 0;
            while (!stop.load(std::memory_order_relaxed))
            {
                CallRecord record;
                while (queue->pop(record))
                {
                    checksum += record.id;
                    seen.store(++count, std::memory_order_release);
                }
            }
            benchmark::DoNotOptimize(checksum);
        });
    auto push = [&](const CallRecord& record)
    {
        while (!queue->push(record))
        {
        }
    };
    int64_t target = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerFrame / 4; ++i)
        {
            CallRecord record;
            record.id = kCmdSetBlendState;
            record.pointers[0] = reinterpret_cast<uintptr_t>(frame.blend[i & 1]);
            push(record);
            record.id = kCmdSetDepthState;
            record.pointers[0] = reinterpret_cast<uintptr_t>(frame.depth[(i >> 1) & 1]);
            push(record);
            record.id = kCmdSetWorldMatrix;
            std::memcpy(record.payload, frame.matrices[i & 3].GetPtr(), 64);
            push(record);
            record.id = kCmdDrawBuffers;
            record.pointers[0] = reinterpret_cast<uintptr_t>(static_cast<GfxBuffer*>(frame.indices));
            record.pointers[1] = reinterpret_cast<uintptr_t>(frame.declaration);
            record.pointers[2] = reinterpret_cast<uintptr_t>(static_cast<GfxBuffer*>(frame.vertices));
            record.words[0] = 1;
            record.words[1] = 1;
            record.words[2] = 32;
            std::memcpy(record.payload, &frame.bindings, sizeof(VertexChannelBindings));
            std::memcpy(record.payload + 40, &frame.range, sizeof(DrawBuffersRange));
            push(record);
        }
        target += kCallsPerFrame;
        while (seen.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }
    stop.store(true);
    consumer.join();
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}
} // namespace

BENCHMARK(BM_FrameThroughCommandStream)->UseRealTime();
BENCHMARK(BM_FrameThroughSpscQueue)->UseRealTime();

TALVO_BENCHMARK_MAIN();
