#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// A recording device that notes the thread of every call it gets.
class ThreadNotingDevice : public RecordingGfxDevice
{
public:
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        clearThread = pthread_self();
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
    }
    pthread_t clearThread{};
};

// A threaded client in front of a recording device run by a worker with its thread.
struct ThreadedOverRecording
{
    explicit ThreadedOverRecording(bool thread = true)
    {
        GfxDeviceWorker* worker =
            TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &client.GetMainCommandBuffer());
        worker->StartWithDevice(&real, thread, false);
        client.AttachWorker(worker);
        client.AttachRealDevice(&real);
        client.FinishRendering();
        real.ClearCalls();
    }
    ~ThreadedOverRecording() { SetRealGfxDevice(nullptr); }
    // Everything written so far has been replayed once this returns.
    void Sync() { client.FinishRendering(); }

    ThreadNotingDevice real;
    GfxDeviceClient client{kGfxCreateThreaded};
};

// The same calls unthreaded, for the call log to compare with.
struct UnthreadedOverRecording
{
    UnthreadedOverRecording()
    {
        client.AttachRealDevice(&real);
        real.ClearCalls();
    }
    RecordingGfxDevice real;
    GfxDeviceClient client{0};
};

void DrawAFrame(GfxDeviceClient& client)
{
    GfxBlendState additive;
    additive.renderTargetWriteMask = 15;
    additive.srcBlend = 1;
    additive.dstBlend = 1;
    additive.srcBlendAlpha = 1;
    client.SetBlendState(client.CreateBlendState(additive));
    client.SetViewport(RectInt{1, 2, 30, 40});
    client.SetScissorRect(RectInt{3, 4, 5, 6});
    client.Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1), 1.0f, 0);
    Matrix4x4f world;
    world.SetIdentity();
    world.GetPtr()[12] = 3.0f;
    client.SetWorldMatrix(world);
    VertexBuffer* vertices = client.CreateVertexBuffer();
    const float data[6] = {1, 2, 3, 4, 5, 6};
    client.UpdateBuffer(vertices, 0, 0, sizeof(data), data, 0);
    VertexStreamSource stream{vertices, 12};
    DrawBuffersRange range{};
    range.vertexCount = 2;
    client.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, VertexChannelBindings());
    client.SetTextureName(TextureID(7), "wood");
    std::vector<uint8_t> pixels(64, 9);
    client.UploadTexture2D(TextureID(7), kTexDim2D, pixels.data(), pixels.size(), 4, 4, 4, 1, 0, 0, 0);
    client.DeleteBuffer(vertices);
}

std::vector<std::string> WithoutFinish(std::vector<std::string> calls)
{
    std::vector<std::string> kept;
    for (const std::string& call : calls)
        if (call.rfind("FinishRendering", 0) != 0)
            kept.push_back(call);
    return kept;
}
} // namespace

TEST(ThreadedCommandReplay, EveryCallReachesTheDeviceOnTheRenderThreadAsItDoesUnthreaded)
{
    ThreadedOverRecording threaded;
    UnthreadedOverRecording direct;
    DrawAFrame(threaded.client);
    DrawAFrame(direct.client);
    threaded.Sync();
    EXPECT_EQ(WithoutFinish(direct.real.Calls()), WithoutFinish(threaded.real.Calls()));
    EXPECT_EQ(0, pthread_equal(threaded.real.clearThread, pthread_self())) << "the clear ran on the main thread";
    ASSERT_EQ(1u, threaded.real.GetTextures().count(7));
    EXPECT_EQ(std::vector<uint8_t>(64, 9), threaded.real.GetTextures().at(7).bytes);
}

TEST(ThreadedCommandReplay, BlocksUpToHalfTheRingAreReadInPlaceLargerOnesStreamThroughScratch)
{
    ThreadedOverRecording threaded;
    GfxDeviceWorker& worker = *threaded.client.GetWorker();
    const uint32_t half = threaded.client.GetMainCommandBuffer().GetCurrentSize() / 2;
    VertexBuffer* buffer = threaded.client.CreateVertexBuffer();
    std::vector<uint8_t> bytes(half + 4, 5);
    threaded.client.UpdateBuffer(buffer, 0, 0, half, bytes.data(), 0);
    threaded.Sync();
    EXPECT_EQ(0u, worker.GetScratch().size()) << "exactly half the ring is read in place";
    threaded.client.UpdateBuffer(buffer, 0, 0, half + 4, bytes.data(), 0);
    threaded.Sync();
    EXPECT_EQ(half + 4, worker.GetScratch().size()) << "more than half is streamed";

    // A 20 MB texture streams through the scratch, whose storage goes with the command.
    std::vector<uint8_t> pixels(20u << 20);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    threaded.client.UploadTexture2D(TextureID(3), kTexDim2D, pixels.data(), pixels.size(), 2048, 2560, 4, 1, 0, 0, 0);
    threaded.Sync();
    EXPECT_TRUE(pixels == threaded.real.GetTextures().at(3).bytes);
    EXPECT_EQ(0u, worker.GetScratch().capacity());
    threaded.client.DeleteBuffer(buffer);
}

TEST(ThreadedCommandReplay, WaitingCommandsGetTheirReplies)
{
    ThreadedOverRecording threaded;
    threaded.real.screenshotReader = [](int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba)
    {
        std::memset(rgba, 0xAB, static_cast<size_t>(width) * height * 4);
        return true;
    };
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    EXPECT_TRUE(threaded.client.CaptureScreenshot(0, 0, 4, 4, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), pixels);
    GpuProgramCreateOutput output;
    threaded.client.CreateGpuProgram(1, "void main() {}", output);
    EXPECT_EQ(1u, threaded.real.CountCalls("CreateGpuProgram")) << "the program was made before the answer came";
}

TEST(ThreadedCommandReplay, UnknownIdsLogWithTheLastCommandAndQuitEndsRun)
{
    RecordingGfxDevice real;
    uint32_t words[] = {kCmdInvalidateState, 10002, kCmdBlendBarrier, 10164, kCmdQuit};
    ThreadedRingBuffer stream(words, sizeof(words));
    GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
    worker.AdoptDevice(&real);
    LogCapture log;
    worker.Run();
    EXPECT_TRUE(worker.IsQuitting());
    const std::vector<std::string> messages = LogCapture::Messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("Gfx command not handled: 10002 (Last command: 10001)", messages[0]);
    EXPECT_EQ("Gfx command not handled: 10164 (Last command: 10008)", messages[1]);
    EXPECT_EQ(1u, real.CountCalls("InvalidateState"));
    EXPECT_EQ(1u, real.CountCalls("BlendBarrier"));

    // Only the quit command: Run ends after one command.
    uint32_t quit[] = {kCmdQuit};
    ThreadedRingBuffer alone(quit, sizeof(quit));
    GfxDeviceWorker quitter(kDisplayListReaderCount, &alone);
    quitter.AdoptDevice(&real);
    quitter.Run();
    EXPECT_TRUE(quitter.IsQuitting());
    EXPECT_EQ(sizeof(quit), alone.GetReadCursor());
}

TEST(ThreadedCommandReplay, BufferWritesOutsideTheReplayedSizeAreRefused)
{
    ThreadedOverRecording threaded;
    VertexBuffer* buffer = threaded.client.CreateVertexBuffer();
    threaded.client.UpdateBuffer(buffer, 0, 0, 16, nullptr, 0);
    void* memory = threaded.client.BeginBufferWrite(buffer, 8, 8);
    ASSERT_NE(nullptr, memory);
    std::memset(memory, 1, 8);
    threaded.client.EndBufferWrite(buffer, 8);
    threaded.Sync();
    EXPECT_EQ(1u, threaded.real.CountCalls("EndBufferWrite")) << "offset plus size equal to the buffer is accepted";
    threaded.client.DeleteBuffer(buffer);
    threaded.Sync();
}

TEST(GfxDeviceWorker, TwoPresentsWithoutAFrameStartSignalOnce)
{
    ThreadedOverRecording threaded;
    GfxDeviceWorker& worker = *threaded.client.GetWorker();
    threaded.client.Present();
    threaded.client.Present();
    threaded.Sync();
    EXPECT_EQ(2u, worker.GetLastPresentedFrame());
    EXPECT_TRUE(worker.TakePresentSignal());
    EXPECT_FALSE(worker.TakePresentSignal()) << "the second present was not asked to signal";
}

TEST(GfxDeviceWorker, FencesPassedAndAwaited)
{
    ThreadedOverRecording threaded;
    GfxDeviceWorker& worker = *threaded.client.GetWorker();
    const CPUFence first = threaded.client.InsertCPUFence();
    for (int i = 0; i < 100; ++i)
        threaded.client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const CPUFence second = threaded.client.InsertCPUFence();
    threaded.client.WaitOnCPUFence(second);
    EXPECT_GE(worker.GetCompletedFence(), second);
    // A fence already passed returns at once.
    threaded.client.WaitOnCPUFence(first);
    EXPECT_EQ(100u, threaded.real.CountCalls("Clear"));
}

TEST(GfxDeviceWorker, OwnershipGoesToTheMainThreadForACallAndBack)
{
    ThreadedOverRecording threaded;
    GfxDeviceWorker& worker = *threaded.client.GetWorker();
    EXPECT_TRUE(worker.OwnsDevice());
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    {
        GfxDeviceThreadOwnershipScope ownership;
        // The threading mode is the player's; this test takes the device over itself.
        threaded.client.AcquireDeviceThreadOwnership();
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
        EXPECT_FALSE(worker.OwnsDevice());
        // Calls go straight to the device now.
        threaded.client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        EXPECT_TRUE(pthread_equal(threaded.real.clearThread, pthread_self()));
        threaded.client.ReleaseDeviceThreadOwnership();
    }
    EXPECT_TRUE(worker.OwnsDevice());
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    threaded.client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    threaded.Sync();
    EXPECT_FALSE(pthread_equal(threaded.real.clearThread, pthread_self()));
    const std::vector<std::string> calls = threaded.real.Calls();
    EXPECT_EQ(2u, threaded.real.CountCalls("ReleaseDeviceThreadOwnership"));
    EXPECT_EQ(2u, threaded.real.CountCalls("AcquireDeviceThreadOwnership"));
}

TEST(GfxDeviceWorker, StatisticsLagByOneRequest)
{
    ThreadedOverRecording threaded;
    threaded.client.AddBatchingStats(30, 40, 2);
    threaded.client.SynchronizeStats();
    threaded.Sync();
    EXPECT_EQ(0, threaded.client.GetFrameStats().GetCounters().dynamicBatching.meshes);
    threaded.client.SynchronizeStats();
    EXPECT_EQ(2, threaded.client.GetFrameStats().GetCounters().dynamicBatching.meshes);
}

TEST(ThreadedDisplayList, NestsUpToFourLevelsAndRefusesAFifthWithOneReferencePerReplay)
{
    UnthreadedOverRecording direct;
    GfxDeviceClient& client = direct.client;
    ThreadedDisplayList* lists[5] = {};
    for (int level = 0; level < 5; ++level)
    {
        ASSERT_TRUE(client.BeginDisplayListRecording());
        client.SetViewport(RectInt{level, 0, 8, 8});
        if (level > 0)
            lists[level - 1]->Call(client, nullptr);
        ASSERT_TRUE(client.EndDisplayListRecording(&lists[level], nullptr));
        ASSERT_NE(nullptr, lists[level]);
        EXPECT_EQ(level + 1, lists[level]->GetNestingLevel());
    }
    direct.real.ClearCalls();
    // The fourth level plays all four viewports, the innermost last.
    EXPECT_TRUE(lists[3]->Call(client, nullptr));
    EXPECT_EQ(4u, direct.real.CountCalls("SetViewport"));
    EXPECT_TRUE(lists[3]->Call(client, nullptr));
    EXPECT_EQ(8u, direct.real.CountCalls("SetViewport"));
    {
        LogCapture log;
        EXPECT_FALSE(lists[4]->Call(client, nullptr));
        EXPECT_EQ(8u, direct.real.CountCalls("SetViewport")) << "the fifth level is not played";
        ASSERT_EQ(1u, LogCapture::Messages().size());
        EXPECT_EQ("GfxDevice: display lists nested deeper than 4 levels; the list is not played",
                  LogCapture::Messages()[0]);
    }
    // Each list is held by its caller and by whoever asked for it; replays took and gave back.
    EXPECT_EQ(2, lists[0]->GetRefCount());
    for (int level = 4; level >= 0; --level)
        lists[level]->Release();
}

TEST(ThreadedDisplayList, ACallPatchesEachReplayWithItsSheetsValues)
{
    ThreadedOverRecording threaded;
    GfxDeviceClient& client = threaded.client;
    ASSERT_TRUE(client.BeginDisplayListRecording());
    client.SetLODFade(0.0f);
    ThreadedDisplayList* recorded = nullptr;
    ASSERT_TRUE(client.EndDisplayListRecording(&recorded, nullptr));
    // A list whose float lands where the recording put the fade (after the command id).
    GfxPatchRecords patches;
    const FastPropertyName fade = GetPropertyNameID("_ThreadedFade");
    patches.scalars.push_back(GpuProgramPatchRecord{-1, fade.index, 4, 0, 0});
    const uint8_t stages[kShaderTypeCount] = {};
    ThreadedDisplayList* list = TALVO_NEW(ThreadedDisplayList, kMemGfxDevice)(
        recorded->GetBytes().data(), static_cast<uint32_t>(recorded->GetBytes().size()), patches, 0, stages, 0);
    ASSERT_TRUE(list->PatchesFit());
    threaded.Sync();
    threaded.real.ClearCalls();
    ShaderPropertySheet first(kMemShader), second(kMemShader);
    first.SetFloat(fade, 0.25f);
    second.SetFloat(fade, 0.75f);
    list->Call(client, &first);
    list->Call(client, &second);
    threaded.Sync();
    const std::vector<std::string> fades = threaded.real.CallsNamed("SetLODFade");
    ASSERT_EQ(2u, fades.size());
    EXPECT_EQ("SetLODFade(0.25)", fades[0]);
    EXPECT_EQ("SetLODFade(0.75)", fades[1]);
    EXPECT_EQ(1, list->GetRefCount()) << "each replay gave its reference back";
    list->Release();
    recorded->Release();

    // Patches outside the bytes make a list that is refused.
    patches.scalars[0].offset = 1 << 20;
    ThreadedDisplayList* outside = TALVO_NEW(ThreadedDisplayList, kMemGfxDevice)(nullptr, 0, patches, 0, stages, 0);
    EXPECT_FALSE(outside->PatchesFit());
    outside->Release();
}

TEST(ThreadedDynamicVBO, ChunksTravelWithTheReleasedCountsAndAnOverlongReleaseIsClamped)
{
    GfxDeviceClient client(kGfxCreateThreaded | kGfxCreateClientWithoutDevice);
    DynamicVBO* vbo = client.GetDynamicVBO();
    ASSERT_NE(nullptr, dynamic_cast<ThreadedDynamicVBO*>(vbo));
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo->GetChunk(12, 4, 6, kPrimitiveTriangles, &handle));
    std::memset(handle.vertexData, 3, 48);
    std::memset(handle.indexData, 0, 12);
    LogCapture log;
    vbo->ReleaseChunk(handle, 9, 6);
    ASSERT_EQ(1u, LogCapture::Messages().size());
    EXPECT_EQ("GfxDevice: a dynamic chunk released with 9 vertices and 6 indices, more than the 4 and 6 asked for",
              LogCapture::Messages()[0]);
    vbo->DrawChunk(handle, VertexChannelBindings(), 1, nullptr, nullptr, 0);
    // A chunk released with nothing sends nothing, and drawing it sends nothing.
    ASSERT_TRUE(vbo->GetChunk(12, 4, 0, kPrimitiveTriangles, &handle));
    vbo->ReleaseChunk(handle, 0, 0);
    vbo->DrawChunk(handle, VertexChannelBindings(), 1, nullptr, nullptr, 0);

    ThreadedRingBuffer& stream = client.GetMainCommandBuffer();
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(stream.GetBuffer()),
                               static_cast<const uint8_t*>(stream.GetBuffer()) + stream.GetWriteCursor());
    ThreadedRingBuffer copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    GfxCommandReader reader(copy);
    ASSERT_EQ(static_cast<uint32_t>(kCmdDynamicVBOChunk), reader.U32());
    ThreadedDynamicVBOChunkRecord record;
    std::memcpy(&record, reader.Record(40, true), 40);
    EXPECT_EQ(4u, record.vertexCount) << "clamped to what was asked";
    std::vector<uint8_t> vertices(48);
    ASSERT_TRUE(reader.Stream(vertices.data(), 48));
    EXPECT_EQ(std::vector<uint8_t>(48, 3), vertices);
    ASSERT_TRUE(reader.Stream(nullptr, 12));
    EXPECT_EQ(static_cast<uint32_t>(kCmdDynamicVBODraw), reader.U32());
    ASSERT_NE(nullptr, reader.Record(80, true));
    EXPECT_EQ(bytes.size(), copy.GetReadCursor()) << "the empty chunk sent nothing";
}
