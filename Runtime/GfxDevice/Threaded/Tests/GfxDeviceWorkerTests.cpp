/*
 * Runs graphics calls through a client whose worker replays them on a render thread, and checks a
 * recording device for the calls, replies and ownership changes that result. A call goes from the
 * client into its command buffer, from there to the worker, and from the worker to the device. The
 * render thread appends to the device's log without a lock, so a test lets the replay finish, or
 * waits for a reply or a fence, before it reads that log. Some tests compare the log with that of
 * a client that has no worker. Others replay a hand-made stream on the test's own thread, or
 * decode the stream without a device.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/Tests/DeviceCallScript.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// A recording device that notes the thread of its clears and the vertices of its draws,
// answers read-backs, and has the dynamic vertex buffer of the real back ends.
class ThreadNotingDevice : public RecordingGfxDevice
{
public:
    // The dynamic buffer gives its buffers back while this device can still delete them.
    ~ThreadNotingDevice() override { DestroyDynamicVBO(); }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        clearThread = pthread_self();
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
    }
    // Adds one "drawn" entry per range after the base class has logged the call, spelling out the
    // bytes of the vertices used. Two logs can then be compared by the geometry that was drawn,
    // even where it passed through different buffers. With a stride of 12, firstVertex 1 and
    // vertexCount 2, the entry holds bytes 12 to 23 and then 24 to 35.
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
        // The vertices each range draws, in the order it draws them (first stream).
        if (streamCount < 1 || streams[0].buffer == nullptr || streams[0].buffer->GetKind() != kGfxBufferKindVertex)
            return;
        // The kind check above is what makes this cast valid. The bytes are turned into text
        // during the call, so a later update of the buffer does not change what was logged.
        const std::vector<uint8_t>& vertices = static_cast<RecordingVertexBuffer*>(streams[0].buffer)->bytes;
        // A null index buffer, or one of another kind, leaves this null, and the ranges are then
        // read as plain runs of vertices.
        const std::vector<uint8_t>* indices = indexBuffer != nullptr && indexBuffer->GetKind() == kGfxBufferKindIndex
                                                  ? &static_cast<RecordingIndexBuffer*>(indexBuffer)->bytes
                                                  : nullptr;
        const size_t stride = static_cast<size_t>(streams[0].stride);
        for (int32_t r = 0; r < rangeCount; ++r)
        {
            std::string drawn = "drawn";
            const DrawBuffersRange& range = ranges[r];
            const uint32_t count = indices != nullptr ? range.indexCount : range.vertexCount;
            for (uint32_t i = 0; i < count; ++i)
            {
                size_t vertex = range.firstVertex + i;
                if (indices != nullptr)
                {
                    // This value stays when the index lies past the end of the index bytes. The
                    // vertex it selects is far out, and prints as question marks unless the vertex
                    // buffer reaches that far.
                    uint16_t index = 0xFFFF;
                    // firstIndexByte counts bytes while i counts 16-bit indices: from byte 12, the
                    // index at i = 3 is read from bytes 18 and 19.
                    const size_t at = range.firstIndexByte + i * 2u;
                    if (at + 2 <= indices->size())
                        std::memcpy(&index, indices->data() + at, 2);
                    // An index is relative to the range's base: baseVertex 4 and index 3 select
                    // vertex 7, which is bytes 84 to 95 at a stride of 12.
                    vertex = static_cast<size_t>(range.baseVertex) + index;
                }
                drawn += " [";
                // A byte beyond the buffer's end is written as a question mark and not read, so a
                // draw that runs over shows up as a difference in the log.
                for (size_t b = vertex * stride; b < (vertex + 1) * stride; ++b)
                    drawn += b < vertices.size() ? " " + std::to_string(vertices[b]) : " ?";
                drawn += " ]";
            }
            Note(drawn);
        }
    }
    // Logs the call through the base class, then fills the destination rectangle with 0x5A and
    // reports success, whatever the base returned. It counts four bytes per pixel, so the image
    // must have a 32-bit format. A 4 by 4 read to (2, 2) fills rows 2 to 5 and columns 2 to 5,
    // leaving the rest as it was.
    bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                       int32_t destX, int32_t destY) override
    {
        RecordingGfxDevice::ReadbackImage(image, left, bottom, width, height, destX, destY);
        for (int32_t y = 0; y < height; ++y)
            std::memset(image.GetRowPtr(destY + y) + destX * 4, 0x5A, static_cast<size_t>(width) * 4);
        return true;
    }
    // The buffer is built over this device, so its draws come back through DrawBuffers above and
    // leave their vertices in the log. The destructor has to end it before the base class goes.
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }
    // Set by whichever thread runs the clear, with no lock. Read it after a Sync, or after a clear
    // made while the reading thread owns the device.
    pthread_t clearThread{};
};

// A threaded client in front of a recording device run by a worker with its thread.
struct ThreadedOverRecording
{
    // Starts the worker on the device before the client learns of either, then waits for the
    // start-up work to finish and empties the log. A test therefore counts only its own calls; the
    // acquire that the render thread does at its start, for one, is not among them.
    explicit ThreadedOverRecording(bool thread = true)
    {
        // The worker gets the address of the ring the client writes to, so both ends work on the
        // same buffer.
        GfxDeviceWorker* worker =
            TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &client.GetMainCommandBuffer());
        // The last argument is false because m_Real owns the device. The shutdown test passes true
        // for a device that the worker is to destroy.
        worker->StartWithDevice(&real, thread, false);
        client.AttachWorker(worker);
        client.AttachRealDevice(&real);
        // Without this wait the render thread could still be adding to the log while ClearCalls
        // empties it.
        client.FinishRendering();
        real.ClearCalls();
    }
    // Takes the device out of the global registration while it still exists; the client and then
    // the device end after this body.
    ~ThreadedOverRecording() { SetRealGfxDevice(nullptr); }
    // Everything written so far has been replayed once this returns.
    void Sync() { client.FinishRendering(); }

    // On the heap: the two devices together pass what a test's frame may hold.
    std::unique_ptr<ThreadNotingDevice> m_Real = std::make_unique<ThreadNotingDevice>();
    // The order of the members matters. The client is declared after the device and so ends first,
    // while its render thread may still need the device. The two references come last because they
    // are bound by dereferencing the pointers.
    std::unique_ptr<GfxDeviceClient> m_Client = std::make_unique<GfxDeviceClient>(kGfxCreateThreaded);
    ThreadNotingDevice& real = *m_Real;
    GfxDeviceClient& client = *m_Client;
};

// The same calls unthreaded, for the call log to compare with.
struct UnthreadedOverRecording
{
    // No worker is attached, so calls run on the calling thread and the log can be read without a
    // Sync. Emptying it here starts both logs of a comparison at the same point.
    UnthreadedOverRecording()
    {
        client.AttachRealDevice(&real);
        real.ClearCalls();
    }
    std::unique_ptr<ThreadNotingDevice> m_Real = std::make_unique<ThreadNotingDevice>();
    std::unique_ptr<GfxDeviceClient> m_Client = std::make_unique<GfxDeviceClient>(0);
    ThreadNotingDevice& real = *m_Real;
    GfxDeviceClient& client = *m_Client;
};

// Mixes plain state calls with calls that take memory from the caller. The arrays are locals that
// end with this function, before the threaded test calls Sync, so the replay must not depend on
// them.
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
    // The six floats are 24 bytes, which at a stride of 12 make exactly the two vertices the range
    // below draws.
    VertexStreamSource stream{vertices, 12};
    DrawBuffersRange range{};
    range.vertexCount = 2;
    client.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, VertexChannelBindings());
    client.SetTextureName(TextureID(7), "wood");
    std::vector<uint8_t> pixels(64, 9);
    // 4 by 4 pixels of 4 bytes are the 64 bytes passed. The test looks for the same 64 nines in
    // texture 7.
    client.UploadTexture2D(TextureID(7), kTexDim2D, pixels.data(), pixels.size(), 4, 4, 4, 1, 0, 0, 0);
    // Deleted straight after its draw: a replay that did not keep the order of the calls would
    // draw from a buffer that is gone.
    client.DeleteBuffer(vertices);
}

// Sync calls FinishRendering on the threaded side only, and entries from it would make equal logs
// differ. The match is on the start of an entry; the others keep their order.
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
    // The threaded log may be read only after this. The direct one is already complete.
    threaded.Sync();
    EXPECT_EQ(WithoutFinish(direct.real.Calls()), WithoutFinish(threaded.real.Calls()));
    // pthread_equal returns 0 for two different threads.
    EXPECT_EQ(0, pthread_equal(threaded.real.clearThread, pthread_self())) << "the clear ran on the main thread";
    // Stops the test here if the texture never arrived, since at() below would throw.
    ASSERT_EQ(1u, threaded.real.GetTextures().count(7));
    EXPECT_EQ(std::vector<uint8_t>(64, 9), threaded.real.GetTextures().at(7).bytes);
}

TEST(ThreadedCommandReplay, BlocksUpToHalfTheRingAreReadInPlaceLargerOnesStreamThroughScratch)
{
    ThreadedOverRecording threaded;
    GfxDeviceWorker& worker = *threaded.client.GetWorker();
    // The limit is taken from the ring's actual size, so the test holds for whatever size the
    // client chose.
    const uint32_t half = threaded.client.GetMainCommandBuffer().GetCurrentSize() / 2;
    VertexBuffer* buffer = threaded.client.CreateVertexBuffer();
    std::vector<uint8_t> bytes(half + 4, 5);
    threaded.client.UpdateBuffer(buffer, 0, 0, half, bytes.data(), 0);
    // The scratch belongs to the worker and is filled during the replay, so its size means
    // something only once the command has run.
    threaded.Sync();
    EXPECT_EQ(0u, worker.GetScratch().size()) << "exactly half the ring is read in place";
    threaded.client.UpdateBuffer(buffer, 0, 0, half + 4, bytes.data(), 0);
    threaded.Sync();
    EXPECT_EQ(half + 4, worker.GetScratch().size()) << "more than half is streamed";

    // A 20 MB texture streams through the scratch, whose storage goes with the command.
    std::vector<uint8_t> pixels(20u << 20);
    // Multiplying by 7 repeats only every 256 bytes, so a piece that was lost, doubled or moved by
    // another distance changes the contents. One uniform value would hide that.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    // 2048 by 2560 pixels of 4 bytes are 20,971,520 bytes, the same as 20 shifted left by 20.
    threaded.client.UploadTexture2D(TextureID(3), kTexDim2D, pixels.data(), pixels.size(), 2048, 2560, 4, 1, 0, 0, 0);
    threaded.Sync();
    EXPECT_TRUE(pixels == threaded.real.GetTextures().at(3).bytes);
    // Capacity, not size, is checked: an emptied vector could still hold on to its 20 MB.
    EXPECT_EQ(0u, worker.GetScratch().capacity());
    threaded.client.DeleteBuffer(buffer);
}

// There is no Sync anywhere in this test. Each of the three calls has to return with its answer in
// place, so the checks right after them fail if a call merely queues its command.
TEST(ThreadedCommandReplay, WaitingCommandsGetTheirReplies)
{
    ThreadedOverRecording threaded;
    // Called on the render thread when the capture is replayed. It is set before the capture
    // command is written, so the replay sees it.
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
    std::vector<uint8_t> image(8 * 8 * 4, 0);
    ImageReference reference(8, 8, 32, kTexFormatRGBA32, image.data());
    EXPECT_TRUE(threaded.client.ReadbackImage(reference, 0, 0, 4, 4, 2, 2));
    // In an image 8 pixels wide the block covers (2, 2) to (5, 5). Byte 72 is its first and byte
    // 183 its last, and both must be filled. Byte 216 is the first of pixel (6, 6), just outside,
    // and must still be 0.
    EXPECT_EQ(0x5A, image[(2 * 8 + 2) * 4]) << "the read-back pixels were there when the answer came";
    EXPECT_EQ(0x5A, image[(5 * 8 + 5) * 4 + 3]);
    EXPECT_EQ(0, image[(6 * 8 + 6) * 4]);
}

// Feeds the worker a stream made of bare command words. An unknown id costs one word and one
// message, and the replay goes on with the next word: the barrier after 10002 still reaches the
// device.
TEST(ThreadedCommandReplay, UnknownIdsLogWithTheLastCommandAndQuitEndsRun)
{
    RecordingGfxDevice real;
    uint32_t words[] = {kCmdInvalidateState, 10002, kCmdBlendBarrier, 10164, kCmdQuit};
    ThreadedRingBuffer stream(words, sizeof(words));
    GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
    // Gives the worker the device without starting a thread. Run below works on the test's thread,
    // so the log and the messages can be read as soon as it returns.
    worker.AdoptDevice(&real);
    LogCapture log;
    worker.Run();
    EXPECT_TRUE(worker.IsQuitting());
    const std::vector<std::string> messages = LogCapture::Messages();
    ASSERT_EQ(2u, messages.size());
    // The message names the unknown id and then the command before it, here the invalidate, whose
    // id is 10001.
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
    // The cursor stands after the single 4-byte word, so Run read nothing past the quit command.
    EXPECT_EQ(sizeof(quit), alone.GetReadCursor());
}

TEST(ThreadedCommandReplay, BufferWritesOutsideTheReplayedSizeAreRefused)
{
    ThreadedOverRecording threaded;
    VertexBuffer* buffer = threaded.client.CreateVertexBuffer();
    // Null data with a size sets the buffer to 16 bytes without filling it. The writes below are
    // measured against that size.
    threaded.client.UpdateBuffer(buffer, 0, 0, 16, nullptr, 0);
    // Offset 8 plus size 8 ends exactly at 16, the largest end that is still inside.
    void* memory = threaded.client.BeginBufferWrite(buffer, 8, 8);
    ASSERT_NE(nullptr, memory);
    std::memset(memory, 1, 8);
    threaded.client.EndBufferWrite(buffer, 8);
    threaded.Sync();
    EXPECT_EQ(1u, threaded.real.CountCalls("EndBufferWrite")) << "offset plus size equal to the buffer is accepted";
    threaded.client.DeleteBuffer(buffer);
    threaded.Sync();

    // The client refuses such writes itself; a stream that carries one anyway (written
    // here by hand) is refused by the replay, its block consumed.
    GfxDeviceClient writer(kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent);
    // This client has no device, so its commands stay in its buffer. The creation and the sizing
    // come first in the stream, which gives the replay a 16-byte buffer to check the writes
    // against.
    VertexBuffer* proxy = writer.CreateVertexBuffer();
    writer.UpdateBuffer(proxy, 0, 0, 16, nullptr, 0);
    const uint8_t block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The ends are 16, 17, 17 and 12. The first and last are inside the buffer. The second runs
    // one byte over, and the third is refused for its offset although it writes nothing.
    const uint64_t ranges[4][2] = {{8, 8}, {8, 9}, {17, 0}, {0, 12}}; // offset, size in a 16-byte buffer
    for (const auto& range : ranges)
    {
        // Three 64-bit words make the 24 bytes of the record. The cast to the base class comes
        // before the cast to an integer because the integer carries no type, and the base part of
        // an object may have another address than the whole.
        const uint64_t record[3] = {reinterpret_cast<uintptr_t>(static_cast<GfxBuffer*>(proxy)), range[0], range[1]};
        GfxCommandWriter w(writer.GetMainCommandBuffer());
        w.Command(kCmdEndBufferWrite);
        w.Record(record, 24, true);
        // The block is sent at its full length even for a write that will be refused. The replay
        // has to step over it, or it would take data bytes for the next command id.
        w.Data(block, static_cast<uint32_t>(range[1]), false, false);
    }
    writer.DeleteBuffer(proxy);
    ThreadedRingBuffer& written = writer.GetMainCommandBuffer();
    // Copies from the start of the buffer to the write cursor, which is the whole stream as long
    // as the ring has not wrapped.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(written.GetBuffer()),
                               static_cast<const uint8_t*>(written.GetBuffer()) + written.GetWriteCursor());
    ThreadNotingDevice device;
    ThreadedRingBuffer stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
    worker.AdoptDevice(&device);
    LogCapture log;
    // The stream holds no quit command, so the commands are run one at a time until the cursor
    // reaches the end, in place of a call to Run.
    while (!worker.IsQuitting() && stream.GetReadCursor() < bytes.size())
        ExecuteDeviceCommand(worker, stream);
    // Ending exactly on the last byte shows that the blocks of the refused writes were consumed
    // too.
    EXPECT_EQ(bytes.size(), stream.GetReadCursor());
    EXPECT_EQ((std::vector<std::string>{kIllegalBufferWriteMessage, kIllegalBufferWriteMessage}),
              LogCapture::Messages());
    // The two refused writes never get as far as the device; the two accepted ones arrive in their
    // order.
    const std::vector<std::string> begun = device.CallsNamed("BeginBufferWrite");
    ASSERT_EQ(2u, begun.size());
    EXPECT_EQ("BeginBufferWrite(ptr, 8, 8)", begun[0]);
    EXPECT_EQ("BeginBufferWrite(ptr, 0, 12)", begun[1]);
}

// Both presents are counted, but only the first one signals. Taking the signal uses it up, so the
// second take can tell one signal from two.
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

// The second fence comes after the 100 clears in the stream, so waiting for it is enough to read a
// complete log without a Sync.
TEST(GfxDeviceWorker, FencesPassedAndAwaited)
{
    ThreadedOverRecording threaded;
    GfxDeviceWorker& worker = *threaded.client.GetWorker();
    const CPUFence first = threaded.client.InsertCPUFence();
    for (int i = 0; i < 100; ++i)
        threaded.client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const CPUFence second = threaded.client.InsertCPUFence();
    threaded.client.WaitOnCPUFence(second);
    // Compared with "at least" because fences grow in the order they are inserted: passing the
    // second means the first has passed as well.
    EXPECT_GE(worker.GetCompletedFence(), second);
    // A fence already passed returns at once.
    threaded.client.WaitOnCPUFence(first);
    EXPECT_EQ(100u, threaded.real.CountCalls("Clear"));
}

// Follows one hand-over and back. The worker's own view (OwnsDevice) and the calling thread's view
// (IsRealGfxDeviceThreadOwner) must change together, and a clear shows where the calls really run.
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
        // No Sync is needed while this thread owns the device, because the clear has run by the
        // time the call returns.
        EXPECT_TRUE(pthread_equal(threaded.real.clearThread, pthread_self()));
        threaded.client.ReleaseDeviceThreadOwnership();
    }
    EXPECT_TRUE(worker.OwnsDevice());
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    // Goes through the stream again, so it has to be synced before the thread can be checked.
    threaded.client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    threaded.Sync();
    EXPECT_FALSE(pthread_equal(threaded.real.clearThread, pthread_self()));
    const std::vector<std::string> calls = threaded.real.Calls();
    // Two of each: the render thread releases and this thread acquires, then this thread releases
    // and the render thread acquires.
    EXPECT_EQ(2u, threaded.real.CountCalls("ReleaseDeviceThreadOwnership"));
    EXPECT_EQ(2u, threaded.real.CountCalls("AcquireDeviceThreadOwnership"));
}

TEST(GfxDeviceWorker, StatisticsLagByOneRequest)
{
    ThreadedOverRecording threaded;
    threaded.client.AddBatchingStats(30, 40, 2);
    // The first request has nothing earlier to deliver. Even once it has been replayed, the client
    // still shows 0 until it asks again.
    threaded.client.SynchronizeStats();
    threaded.Sync();
    EXPECT_EQ(0, threaded.client.GetFrameStats().GetCounters().dynamicBatching.meshes);
    threaded.client.SynchronizeStats();
    // The second request brings in what the first one gathered, so the 2 meshes are there without
    // another Sync.
    EXPECT_EQ(2, threaded.client.GetFrameStats().GetCounters().dynamicBatching.meshes);
}

// List k sets a viewport with x = k and then calls list k - 1, so its nesting level is k + 1.
// Recording the fifth level works; it is the call to play it that is refused.
TEST(ThreadedDisplayList, NestsUpToFourLevelsAndRefusesAFifthWithOneReferencePerReplay)
{
    UnthreadedOverRecording direct;
    GfxDeviceClient& client = direct.client;
    ThreadedDisplayList* lists[5] = {};
    for (int level = 0; level < 5; ++level)
    {
        ASSERT_TRUE(client.BeginDisplayListRecording());
        client.SetViewport(RectInt{level, 0, 8, 8});
        // Called while recording, this puts the inner list into the one being recorded, which then
        // holds a reference to it. The viewport was set before it, so on replay the outer viewport
        // comes first.
        if (level > 0)
            lists[level - 1]->Call(client, nullptr);
        ASSERT_TRUE(client.EndDisplayListRecording(&lists[level], nullptr));
        ASSERT_NE(nullptr, lists[level]);
        EXPECT_EQ(level + 1, lists[level]->GetNestingLevel());
    }
    direct.real.ClearCalls();
    // The fourth level plays all four viewports, the innermost last.
    EXPECT_TRUE(lists[3]->Call(client, nullptr));
    // One viewport for each of the four levels. A second call adds four more, so a replay leaves
    // the list able to play again.
    EXPECT_EQ(4u, direct.real.CountCalls("SetViewport"));
    EXPECT_TRUE(lists[3]->Call(client, nullptr));
    EXPECT_EQ(8u, direct.real.CountCalls("SetViewport"));
    {
        LogCapture log;
        // The refusal comes before anything is played: the count stays at 8 and a single message
        // is logged.
        EXPECT_FALSE(lists[4]->Call(client, nullptr));
        EXPECT_EQ(8u, direct.real.CountCalls("SetViewport")) << "the fifth level is not played";
        ASSERT_EQ(1u, LogCapture::Messages().size());
        EXPECT_EQ("GfxDevice: display lists nested deeper than 4 levels; the list is not played",
                  LogCapture::Messages()[0]);
    }
    // Each list is held by its caller and by whoever asked for it; replays took and gave back.
    EXPECT_EQ(2, lists[0]->GetRefCount());
    // Released from the outermost inwards. The end of a list gives up its hold on the next one, so
    // each list has only the test's reference left when its turn comes.
    for (int level = 4; level >= 0; --level)
        lists[level]->Release();
}

// Builds a list from recorded bytes plus a patch record, then plays it with two sheets. Both calls
// are made before the Sync, so the value must be settled per call; a patch written into shared
// bytes could let the second sheet's value show up in both replays.
TEST(ThreadedDisplayList, ACallPatchesEachReplayWithItsSheetsValues)
{
    ThreadedOverRecording threaded;
    GfxDeviceClient& client = threaded.client;
    ASSERT_TRUE(client.BeginDisplayListRecording());
    // The recorded 0 only holds the place that the patch overwrites; it must not appear in the
    // replay.
    client.SetLODFade(0.0f);
    ThreadedDisplayList* recorded = nullptr;
    ASSERT_TRUE(client.EndDisplayListRecording(&recorded, nullptr));
    // A list whose float lands where the recording put the fade (after the command id).
    GfxPatchRecords patches;
    const FastPropertyName fade = GetPropertyNameID("_ThreadedFade");
    // The command id takes the first 4 bytes, so the recorded float starts at offset 4.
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
    // Read after the Sync, since the render thread gives its references back as it finishes the
    // replays.
    EXPECT_EQ(1, list->GetRefCount()) << "each replay gave its reference back";
    list->Release();
    recorded->Release();

    // Patches outside the bytes make a list that is refused.
    patches.scalars[0].offset = 1 << 20;
    // A list of zero bytes cannot hold a float at offset 1,048,576. The list object is still made,
    // so the caller has to ask PatchesFit and then release it.
    ThreadedDisplayList* outside = TALVO_NEW(ThreadedDisplayList, kMemGfxDevice)(nullptr, 0, patches, 0, stages, 0);
    EXPECT_FALSE(outside->PatchesFit());
    outside->Release();
}

// Writes chunks through a client without a device and decodes the stream by hand. The order
// expected is the chunk command, its 40-byte record, the vertices, the indices, the draw command
// and its 80-byte record.
TEST(ThreadedDynamicVBO, ChunksTravelWithTheReleasedCountsAndAnOverlongReleaseIsClamped)
{
    GfxDeviceClient client(kGfxCreateThreaded | kGfxCreateClientWithoutDevice);
    DynamicVBO* vbo = client.GetDynamicVBO();
    ASSERT_NE(nullptr, dynamic_cast<ThreadedDynamicVBO*>(vbo));
    DynamicVBOChunkHandle handle;
    // Four vertices at a stride of 12 take 48 bytes, and six 16-bit indices take 12. The fills
    // below use the whole of both areas.
    ASSERT_TRUE(vbo->GetChunk(12, 4, 6, kPrimitiveTriangles, &handle));
    std::memset(handle.vertexData, 3, 48);
    std::memset(handle.indexData, 0, 12);
    LogCapture log;
    // Nine vertices are claimed where four were asked for. The release goes through with four and
    // logs the excess; the six indices are within bounds.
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
    // Decodes a copy, so reading does not move the cursors of the client's own buffer.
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
    // The indices are read past without a destination, since only their place in the stream
    // matters here.
    ASSERT_TRUE(reader.Stream(nullptr, 12));
    EXPECT_EQ(static_cast<uint32_t>(kCmdDynamicVBODraw), reader.U32());
    ASSERT_NE(nullptr, reader.Record(80, true));
    // Nothing is left after the first chunk's draw, so neither the release nor the draw of the
    // empty chunk wrote a command.
    EXPECT_EQ(bytes.size(), copy.GetReadCursor()) << "the empty chunk sent nothing";
}

// Both clients run the script with the same arguments, so the logs can be compared entry by entry.
TEST(ThreadedCommandReplay, AScriptOfFramesReachesTheDeviceAsItDoesUnthreaded)
{
    ThreadedOverRecording threaded;
    UnthreadedOverRecording direct;
    device_script::RunScript(direct.client, 7, 400);
    device_script::RunScript(threaded.client, 7, 400);
    threaded.Sync();
    const std::vector<std::string> expected = WithoutFinish(direct.real.Calls());
    // Two empty logs would also be equal, so this makes sure that the script really produced more
    // than 400 calls.
    EXPECT_LT(400u, expected.size());
    EXPECT_EQ(expected, WithoutFinish(threaded.real.Calls()));
}

// Separates work from waiting: the main thread sleeps for 0.2 seconds inside a frame, and only its
// own time may include that.
TEST(ThreadedCommandReplay, TheRenderThreadsFrameTimeLeavesOutItsWaitsForCommands)
{
    ThreadedOverRecording threaded;
    threaded.client.BeginFrameStats();
    // Makes the frame's start visible to the render thread before the sleep. If it were seen only
    // afterwards, the render thread's time would be short without any wait having been left out.
    threaded.client.GetMainCommandBuffer().PublishWritePosition();
    // Most of this frame the render thread waits for the main thread's next command.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    threaded.client.EndFrameStats();
    threaded.Sync();
    const float rendering = threaded.real.GetFrameStats().GetRenderingTime();
    // Counting the wait would give about 0.2 seconds, twice this limit. The lower limit is just
    // below zero to leave room for rounding when waits are subtracted.
    EXPECT_LT(rendering, 0.1f);
    EXPECT_GT(rendering, -0.001f);
    // The sleep is the main thread's own time and not a wait on the ring, so it stays in.
    EXPECT_GE(threaded.client.GetFrameStats().GetRenderingTime(), 0.2f) << "the main thread did not wait for room";
}

namespace
{
// Notes on which thread the device's ownership changes and its end happen.
class ShutdownNotingDevice : public RecordingGfxDevice
{
public:
    // The events go to a vector that the test owns, because they have to be read after the device
    // is gone.
    ShutdownNotingDevice(std::vector<std::string>& events, pthread_t mainThread)
        : m_Events(events), m_MainThread(mainThread)
    {
    }
    // Runs before the base class is torn down, and asks at that moment whether the ending thread
    // is the registered owner.
    ~ShutdownNotingDevice() override
    {
        Event(IsRealGfxDeviceThreadOwner() ? "destroyed by its owner" : "destroyed by another thread");
    }
    void AcquireDeviceThreadOwnership() override
    {
        Event("acquire");
        RecordingGfxDevice::AcquireDeviceThreadOwnership();
    }
    void ReleaseDeviceThreadOwnership() override
    {
        Event("release");
        RecordingGfxDevice::ReleaseDeviceThreadOwnership();
    }

private:
    // Called from both threads, so the append is locked. The test reads the vector without the
    // lock, and may do so only when the render thread is idle or has ended.
    void Event(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(what + (pthread_equal(pthread_self(), m_MainThread) != 0 ? " on main" : " on render"));
    }
    std::vector<std::string>& m_Events;
    pthread_t m_MainThread;
    std::mutex m_Mutex;
};
} // namespace

TEST(GfxDeviceWorker, ShutdownEndsTheThreadThenDestroysTheDeviceOnTheCallingThread)
{
    std::vector<std::string> events;
    {
        // Held in an optional so that the test can end the client at a chosen point with reset and
        // look at the events afterwards.
        std::optional<GfxDeviceClient> client(std::in_place, kGfxCreateThreaded);
        ShutdownNotingDevice* device = TALVO_NEW(ShutdownNotingDevice, kMemGfxDevice)(events, pthread_self());
        GfxDeviceWorker* worker =
            TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &client->GetMainCommandBuffer());
        // With the last argument true the worker destroys the device, which is why the test keeps
        // only a plain pointer and never deletes it.
        worker->StartWithDevice(device, true, true);
        client->AttachWorker(worker);
        client->AttachRealDevice(device);
        client->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        client->FinishRendering();
        EXPECT_EQ("acquire on render", events.back()) << "the render thread owns the device";
        // The render thread is idle after FinishRendering, so from here on the vector collects
        // only what the shutdown does.
        events.clear();
        // Quit, then the worker's end: its thread lets the device go when it ends; the
        // device is taken by this thread and destroyed here, as the registered device.
        client.reset();
    }
    // The order is the point: the render thread lets go before this thread takes over, and the
    // device ends only after that, so its destructor runs on the owning thread.
    EXPECT_EQ((std::vector<std::string>{"release on render", "acquire on main", "destroyed by its owner on main"}),
              events);
    // Clears the global registration, so that tests run later in the same process do not start
    // from a device that has ended.
    SetRealGfxDevice(nullptr);
}

// Mixes buffer updates, draws, uploads, hand-overs and fences over 2000 frames, each at its own
// interval, and checks at the end that no call was lost or repeated and that the last contents of
// the textures arrived.
TEST(GfxDeviceWorker, ConcurrencyTwoThousandFramesOfDrawsFencesHandOversAndUploads)
{
    ThreadedOverRecording threaded;
    GfxDeviceClient& client = threaded.client;
    VertexBuffer* vertices = client.CreateVertexBuffer();
    std::vector<uint8_t> data(24);
    std::vector<uint8_t> lastPixels[4];
    // Zero stands for "no fence yet" and skips the wait in the first frame.
    CPUFence previous = 0;
    for (int frame = 0; frame < 2000; ++frame)
    {
        client.BeginFrame();
        client.SetViewport(RectInt{0, 0, 64, 64});
        if (frame % 10 == 0)
        {
            // The value runs from 0 to 199 over the test and so fits in a byte.
            std::fill(data.begin(), data.end(), static_cast<uint8_t>(frame / 10));
            client.UpdateBuffer(vertices, 0, 0, data.size(), data.data(), 0);
        }
        for (int draw = 0; draw < 3; ++draw)
        {
            Matrix4x4f world = Matrix4x4f::identity;
            world.GetPtr()[12] = static_cast<float>(draw);
            client.SetWorldMatrix(world);
            const VertexStreamSource stream{vertices, 12};
            DrawBuffersRange range{};
            range.vertexCount = 2;
            client.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, VertexChannelBindings());
        }
        if (frame % 25 == 0)
        {
            // The uploads take turns over four textures, and each slot keeps the last pixels sent
            // to its texture. Frame 1975 gives 79, so it fills slot 3 and texture 4 with 1975
            // modulo 256, which is 183.
            std::vector<uint8_t>& pixels = lastPixels[(frame / 25) % 4];
            pixels.assign(16 * 16 * 4, static_cast<uint8_t>(frame));
            client.UploadTexture2D(TextureID(1 + (frame / 25) % 4), kTexDim2D, pixels.data(), pixels.size(), 16, 16, 4,
                                   1, 0, 0, 0);
        }
        if (frame % 50 == 0)
        {
            // The main thread takes the device for a call and gives it back.
            client.AcquireDeviceThreadOwnership();
            client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            client.ReleaseDeviceThreadOwnership();
        }
        const CPUFence fence = client.InsertCPUFence();
        // Waits for the fence of the frame before, not the one just inserted. The main thread can
        // thus run about one frame ahead of the render thread but no further.
        if (previous != 0)
            client.WaitOnCPUFence(previous);
        previous = fence;
        client.EndFrame();
        client.Present();
        if (frame % 100 == 0)
            client.SynchronizeStats();
    }
    client.WaitOnCPUFence(previous);
    client.DeleteBuffer(vertices);
    threaded.Sync();
    // 2000 frames of three draws make 6000, and a clear in one frame out of 50 makes 40.
    EXPECT_EQ(6000u, threaded.real.CountCalls("DrawBuffers"));
    EXPECT_EQ(2000u, threaded.real.CountCalls("Present"));
    EXPECT_EQ(40u, threaded.real.CountCalls("Clear"));
    EXPECT_EQ(2000u, threaded.client.GetWorker()->GetLastPresentedFrame());
    for (int texture = 0; texture < 4; ++texture)
        EXPECT_TRUE(lastPixels[texture] == threaded.real.GetTextures().at(1 + texture).bytes) << texture;
}

namespace
{
// Applies nothing to a back end, so the test can set a shader stage without a real program behind
// it.
class StageProgram : public GpuProgram
{
public:
    StageProgram() { SetProgramKind(0); }
    void ApplyBackEndState() override {}
};
} // namespace

TEST(ThreadedDisplayList, ACallHandsBackTheShaderStagesAndStencilBitsTheListLeaves)
{
    // The table is shared by the whole process, and another test may have set it up already.
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    const FastPropertyName tint = GetPropertyNameID("_StageTint");
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(tint, Vector4f(1, 0, 0, 1));
    GpuProgramParameters parameters;
    parameters.AddVectorParam("_StageTint", 0, 0, 4, -1, nullptr);
    // The sheet, the parameters and the program are declared before the threaded client and so
    // outlive its render thread, which may still be replaying commands that use them.
    StageProgram program;
    program.SetParameterLayout(&parameters);
    // Only the first entry is set and the rest are null, so the vertex stage becomes active and
    // the fragment stage does not.
    GpuProgram* vertexOnly[kShaderTypeCount] = {&program};
    GpuProgram* none[kShaderTypeCount] = {};
    const ShaderPropertySheet* sheets[2] = {&sheet, nullptr};

    ThreadedOverRecording threaded;
    GfxDeviceClient& client = threaded.client;
    ASSERT_TRUE(client.BeginDisplayListRecording());
    client.SetGlobalStencilRefBits(5);
    client.SetShadersMainThread(vertexOnly, sheets);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndDisplayListRecording(&list, &sheet));
    ASSERT_NE(nullptr, list);
    ThreadedDisplayList* plain = nullptr;
    ASSERT_TRUE(client.BeginDisplayListRecording());
    client.SetViewport(RectInt{0, 0, 4, 4});
    ASSERT_TRUE(client.EndDisplayListRecording(&plain, nullptr));

    // Other shaders and bits since; a call leaves what the list leaves.
    client.SetShadersMainThread(none, sheets);
    client.SetGlobalStencilRefBits(0);
    // Confirms that the flag is really off before the call; otherwise the check after it would
    // pass without the list doing anything.
    EXPECT_FALSE(client.IsShaderActive(kShaderVertex));
    ASSERT_TRUE(list->Call(client, &sheet));
    // Checked without a Sync: the client's own stage flags and stencil bits must be right as soon
    // as Call returns, not when the render thread gets to the list.
    EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
    EXPECT_FALSE(client.IsShaderActive(kShaderFragment));
    EXPECT_EQ(5, client.GetGlobalStencilRefBits());
    // A list that sets no shaders leaves the stage flags as they are.
    client.SetShadersMainThread(none, sheets);
    ASSERT_TRUE(plain->Call(client, nullptr));
    // The stages were switched off again just before, so a list that brought back older flags
    // would be noticed here.
    EXPECT_FALSE(client.IsShaderActive(kShaderVertex));
    threaded.Sync();
    list->Release();
    plain->Release();
}

TEST(ThreadedDisplayList, AListCalledInAnotherPlaysOnTheRenderThreadWithAReferencePerReplay)
{
    ThreadedOverRecording threaded;
    GfxDeviceClient& client = threaded.client;
    ThreadedDisplayList* inner = nullptr;
    ASSERT_TRUE(client.BeginDisplayListRecording());
    client.SetViewport(RectInt{1, 0, 8, 8});
    ASSERT_TRUE(client.EndDisplayListRecording(&inner, nullptr));
    ThreadedDisplayList* outer = nullptr;
    ASSERT_TRUE(client.BeginDisplayListRecording());
    // Called during a recording, so the inner list becomes part of the outer one, which keeps a
    // reference to it.
    ASSERT_TRUE(inner->Call(client, nullptr));
    client.SetViewport(RectInt{2, 0, 8, 8});
    ASSERT_TRUE(client.EndDisplayListRecording(&outer, nullptr));
    EXPECT_EQ(2, outer->GetNestingLevel());
    threaded.Sync();
    EXPECT_EQ(2, inner->GetRefCount()) << "held by the test and by the list that calls it";
    threaded.real.ClearCalls();
    for (int replay = 0; replay < 3; ++replay)
        ASSERT_TRUE(outer->Call(client, nullptr));
    threaded.Sync();
    const std::vector<std::string> viewports = threaded.real.CallsNamed("SetViewport");
    // Three replays of two viewports each.
    ASSERT_EQ(6u, viewports.size());
    for (size_t i = 0; i < viewports.size(); ++i)
        EXPECT_EQ(viewports[i % 2], viewports[i]) << "the inner list, then the rest of the outer, each replay";
    // The loop above would also pass if the six entries were equal, so the two viewports must
    // differ.
    EXPECT_NE(viewports[0], viewports[1]);
    EXPECT_EQ(2, inner->GetRefCount()) << "each replay gave back the reference it took";
    EXPECT_EQ(1, outer->GetRefCount());
    // This is the outer list's last reference. Its end gives back the hold on the inner list,
    // which drops from 2 to 1.
    outer->Release();
    EXPECT_EQ(1, inner->GetRefCount());
    inner->Release();
}

namespace
{
// Three chunks as producers write them: indexed, without indices, released short; drawn
// whole and by a range.
void DrawDynamicChunks(GfxDeviceClient& client)
{
    DynamicVBO* vbo = client.GetDynamicVBO();
    // A failed ASSERT leaves only this helper. The test that called it carries on, and its
    // comparison of the logs then shows the missing draws.
    ASSERT_NE(nullptr, vbo);
    for (uint32_t chunk = 0; chunk < 3; ++chunk)
    {
        const uint32_t indexCount = chunk == 1 ? 0 : 6;
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo->GetChunk(12, 4, indexCount, kPrimitiveTriangles, &handle));
        uint8_t* vertices = static_cast<uint8_t*>(handle.vertexData);
        // The chunks hold the bytes 0 to 47, 50 to 97 and 100 to 147. They share no value, so a
        // draw that takes its vertices from the wrong chunk changes the log.
        for (uint32_t i = 0; i < 48; ++i)
            vertices[i] = static_cast<uint8_t>(chunk * 50 + i);
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        if (indexCount != 0)
            std::memcpy(handle.indexData, indices, sizeof(indices));
        // The last chunk gives back 3 of its 4 vertices and 3 of its 6 indices. The indices kept
        // are 0, 1 and 2, which stay within the three vertices released.
        vbo->ReleaseChunk(handle, chunk == 2 ? 3 : 4, chunk == 2 ? 3 : indexCount);
        vbo->DrawChunk(handle, VertexChannelBindings(), 1, nullptr, nullptr, 0);
        // A range inside what was released: from the second vertex, or the whole short chunk.
        const DynamicVBOChunkRange range = chunk == 2 ? DynamicVBOChunkRange{12, 0, 3, 0, 3}
                                                      : DynamicVBOChunkRange{12, 12, 2, 0, chunk == 1 ? 0u : 3u};
        // A second draw from the same handle: the first one must leave the chunk's data in place.
        vbo->DrawChunk(handle, VertexChannelBindings(), 1, nullptr, &range, 1);
    }
}

// Keeps the draw calls and the vertices they used, in order, and leaves out the rest, such as how
// the buffers were filled. An entry can start with only one of the two names, so it is added at
// most once.
std::vector<std::string> DynamicBufferCalls(const RecordingGfxDevice& device)
{
    std::vector<std::string> kept;
    for (const std::string& call : device.Calls())
        for (const char* name : {"drawn", "DrawBuffers"})
            if (call.rfind(name, 0) == 0)
                kept.push_back(call);
    return kept;
}
} // namespace

TEST(ThreadedDynamicVBO, ChunksDrawnThroughTheStreamEqualTheSameGeometryDrawnDirectly)
{
    std::vector<std::string> expected;
    {
        UnthreadedOverRecording direct;
        DrawDynamicChunks(direct.client);
        expected = DynamicBufferCalls(direct.real);
    }
    ThreadedOverRecording threaded;
    // Makes sure that the chunks take the path through the stream. With another kind of buffer the
    // logs could match without testing it.
    ASSERT_NE(nullptr, dynamic_cast<ThreadedDynamicVBO*>(threaded.client.GetDynamicVBO()));
    DrawDynamicChunks(threaded.client);
    threaded.Sync();
    // Three chunks drawn twice make six draws, and each leaves a "DrawBuffers" entry and a "drawn"
    // entry.
    EXPECT_EQ(12u, expected.size()) << "six draws and their vertices";
    EXPECT_EQ(expected, DynamicBufferCalls(threaded.real));
}
