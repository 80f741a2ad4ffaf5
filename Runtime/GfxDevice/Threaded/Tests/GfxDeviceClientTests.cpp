/*
 * Checks what a device client does with each kind of call: it passes the call on with its own
 * proxies replaced by real objects, answers from its own state, or refuses with a logged message.
 * Where a recording device is attached, its list of calls shows what got through, and that list is
 * cleared after the attachment so that it holds only the test's own calls. The threaded tests have
 * no real device and look at the client's stream, its fence counter or the log instead. A
 * LogCapture has to exist before the call whose message is expected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

namespace
{
// A client in front of a recording device, attached as the creation entry attaches it.
struct ClientOverRecording
{
    ClientOverRecording()
    {
        client.AttachRealDevice(&real);
        // Drops whatever the attachment itself recorded, so that call lists and counts start at
        // zero for the test.
        real.ClearCalls();
    }
    bool HasCall(const std::string& prefix) const
    {
        // rfind with position 0 can match only at the start, which makes it a test for a prefix;
        // the recorded text goes on with the arguments.
        return std::any_of(real.Calls().begin(), real.Calls().end(),
                           [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }

    // Declared before the client and therefore destroyed after it, so the client's destructor
    // still finds the device it was attached to.
    RecordingGfxDevice real;
    // Without the threaded flag a call has reached the real device when it returns, so tests can
    // look at the recorded calls at once without flushing.
    GfxDeviceClient client{0};
};


// Builds the blend description for which the client keeps a prebuilt entry for the tested write
// masks. Changing one more factor, as the tests do with srcBlend or dstBlend, leads to a mapped
// entry and a creation call instead.
GfxBlendState DefaultBlendOfMask(uint32_t mask)
{
    GfxBlendState blend;
    blend.renderTargetWriteMask = mask;
    blend.srcBlend = 1;
    blend.srcBlendAlpha = 1;
    return blend;
}
} // namespace

TEST(GfxDeviceClient, CallsReachTheRealDeviceInOrderWithStateEntriesReplaced)
{
    ClientOverRecording fixture;
    RecordingGfxDevice& real = fixture.real;
    GfxDeviceClient& client = fixture.client;
    GfxBlendState additive = DefaultBlendOfMask(15);
    // Takes the description out of the prebuilt set. With the default factor no creation would
    // reach the device, and the list below would hold five calls and not six.
    additive.dstBlend = 1;
    DeviceBlendState* blend = client.CreateBlendState(additive);
    ASSERT_NE(nullptr, blend);
    client.SetBlendState(blend);
    client.SetViewport(RectInt{1, 2, 30, 40});
    client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    client.SetWorldMatrix(Matrix4x4f::identity);
    client.DrawBuffers(nullptr, nullptr, 0, nullptr, 0, nullptr, VertexChannelBindings());

    const std::vector<std::string>& calls = real.Calls();
    // Asserted, because the lines below index the list without a further check.
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("CreateBlendState(", 0)) << calls[0];
    EXPECT_EQ(0u, calls[1].rfind("SetBlendState(ptr", 0)) << calls[1];
    EXPECT_EQ(0u, calls[2].rfind("SetViewport(", 0)) << calls[2];
    EXPECT_EQ(0u, calls[3].rfind("Clear(", 0)) << calls[3];
    EXPECT_EQ(0u, calls[4].rfind("SetWorldMatrix(", 0)) << calls[4];
    EXPECT_EQ(0u, calls[5].rfind("DrawBuffers(", 0)) << calls[5];
    // The client's entry is not the real object: the descriptor leads, the real one follows.
    const ClientBlendState* entry = reinterpret_cast<const ClientBlendState*>(blend);
    // The pointer handed to the caller is the client's own entry; the device's object hangs behind
    // it in realState, and that is what the client passes on.
    EXPECT_NE(nullptr, entry->realState);
    EXPECT_NE(static_cast<const void*>(entry), static_cast<const void*>(entry->realState));
}

TEST(GfxDeviceClient, LocalAnswersNeverReachTheRealDevice)
{
    ClientOverRecording fixture;
    RecordingGfxDevice& real = fixture.real;
    GfxDeviceClient& client = fixture.client;
    client.SetViewport(RectInt{3, 4, 50, 60});
    client.SetScissorRect(RectInt{5, 6, 7, 8});
    client.SetSRGBWrite(true);
    client.SetWireframe(true);
    // The setters above do reach the device. Clearing here leaves only the calls from this point
    // on to be judged.
    real.ClearCalls();

    EXPECT_EQ(50, client.GetViewport().width);
    EXPECT_TRUE(client.IsScissorEnabled());
    EXPECT_EQ(7, client.GetScissorRect().width);
    EXPECT_TRUE(client.GetSRGBWrite());
    EXPECT_TRUE(client.GetWireframe());
    client.GetWorldViewMatrix();
    client.GetProjectionMatrix();
    client.GetDeviceProjectionMatrix();
    client.IsShaderActive(kShaderVertex);
    client.GetActiveRenderTargetCount();
    client.GetNextCPUFence();
    // Not only queries stay local: the global stencil bits and the plugin rendering bracket do not
    // reach the device at the time of the call either.
    client.SetGlobalStencilRefBits(3);
    client.BeginPluginRendering();
    client.EndPluginRendering();
    EXPECT_EQ(0, client.GetStateHashSeed(nullptr));
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // the empty list.
    EXPECT_TRUE(real.Calls().empty()) << real.Calls().front();
}

TEST(GfxDeviceClient, PrebuiltAndMappedStateEntries)
{
    ClientOverRecording fixture;
    RecordingGfxDevice& real = fixture.real;
    GfxDeviceClient& client = fixture.client;
    // Default blend descriptions of every write mask: the prebuilt entry, no call.
    for (uint32_t mask : {0u, 1u, 7u, 15u})
    {
        SCOPED_TRACE(mask);
        DeviceBlendState* first = client.CreateBlendState(DefaultBlendOfMask(mask));
        EXPECT_EQ(first, client.CreateBlendState(DefaultBlendOfMask(mask)));
    }
    // Common raster and depth descriptions have prebuilt entries too, so asking twice gives the
    // same pointer without a call or a map entry.
    GfxRasterState back;
    back.cullMode = 2;
    EXPECT_EQ(client.CreateRasterState(back), client.CreateRasterState(back));
    GfxDepthState depth;
    depth.depthWrite = 1;
    depth.depthFunc = 4;
    EXPECT_EQ(client.CreateDepthState(depth), client.CreateDepthState(depth));
    EXPECT_TRUE(real.Calls().empty());
    EXPECT_EQ(0u, client.GetMappedStateCount());

    // Another factor or a depth bias: one map entry and one creation, then the same entry.
    GfxBlendState alpha = DefaultBlendOfMask(15);
    alpha.srcBlend = 5;
    alpha.dstBlend = 10;
    DeviceBlendState* mapped = client.CreateBlendState(alpha);
    GfxRasterState biased = back;
    // A depth bias alone is enough to need an entry of its own; the cull mode is still that of the
    // prebuilt one.
    biased.depthBias = 1;
    DeviceRasterState* biasedEntry = client.CreateRasterState(biased);
    EXPECT_EQ(mapped, client.CreateBlendState(alpha));
    EXPECT_EQ(biasedEntry, client.CreateRasterState(biased));
    EXPECT_NE(static_cast<void*>(biasedEntry), static_cast<void*>(client.CreateRasterState(back)));
    // One entry for the blend state and one for the biased raster state. The repeated requests
    // above added neither entries nor creations.
    EXPECT_EQ(2u, client.GetMappedStateCount());
    EXPECT_EQ(1u, real.CountCalls("CreateBlendState"));
    EXPECT_EQ(1u, real.CountCalls("CreateRasterState"));
}

TEST(GfxDeviceClient, ShadowStateEdgeCases)
{
    ClientOverRecording fixture;
    GfxDeviceClient& client = fixture.client;
    struct ScissorCase
    {
        const char* step;
        int32_t action; // 0 none, 1 set, 2 disable
        bool enabled;
    };
    const ScissorCase cases[] = {{"after construction", 0, false}, {"after SetScissorRect", 1, true},
                                 {"after DisableScissor", 2, false}, {"set again", 1, true}};
    // The steps run on one client, so each expectation builds on the steps before it; the last one
    // shows that disabling does not stick once a rectangle is set again.
    for (const ScissorCase& c : cases)
    {
        SCOPED_TRACE(c.step);
        if (c.action == 1)
            client.SetScissorRect(RectInt{0, 0, 4, 4});
        else if (c.action == 2)
            client.DisableScissor();
        EXPECT_EQ(c.enabled, client.IsScissorEnabled());
    }

    // SetViewMatrix resets the world shadow: the world-view matrix is the view.
    Matrix4x4f world;
    world.SetIdentity();
    // World and view differ in separate elements, 12 and 13, so a world matrix that survived
    // SetViewMatrix would show as a 5 in element 12 of the product.
    world.m_Data[12] = 5.0f;
    Matrix4x4f view;
    view.SetIdentity();
    view.m_Data[13] = 7.0f;
    // The world matrix has to be set first, since the test is about the view replacing it; in the
    // opposite order the product would rightly contain both.
    client.SetWorldMatrix(world);
    client.SetViewMatrix(view);
    const Matrix4x4f& worldView = client.GetWorldViewMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.m_Data[i], worldView.m_Data[i]) << i;
    EXPECT_EQ(view.m_Data[13], client.GetViewMatrix().m_Data[13]);
}

TEST(GfxDeviceClient, EndFrameOutsideAFrameDoesNothing)
{
    ClientOverRecording fixture;
    RecordingGfxDevice& real = fixture.real;
    GfxDeviceClient& client = fixture.client;
    // No frame is open yet, so the call must stop in the client.
    client.EndFrame();
    EXPECT_FALSE(fixture.HasCall("EndFrame"));
    client.BeginFrame();
    client.EndFrame();
    // The frame was closed by the call before, so of the three EndFrame calls only the middle one
    // is forwarded.
    client.EndFrame();
    EXPECT_EQ(1u, real.CountCalls("EndFrame"));
}

TEST(GfxDeviceClient, MismatchedColourAndDepthSizesAreReportedAndSetAnyway)
{
    ClientOverRecording fixture;
    RecordingGfxDevice& real = fixture.real;
    GfxDeviceClient& client = fixture.client;
    RenderSurfaceBase* color = client.CreateRenderColorSurface(TextureID(1), 64, 64, 1, 1, kTexDim2D, 0, 0);
    // The width is 32 against the colour surface's 64 while the heights agree, so one differing
    // dimension is enough for the message.
    RenderSurfaceBase* depth = client.CreateRenderDepthSurface(TextureID(), 32, 64, 1, kTexDim2D, 1, 0);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    LogCapture log;
    client.SetRenderTargets(setup);
    EXPECT_EQ(std::vector<std::string>{kSurfaceSizeMismatchError}, LogCapture::Messages());
    // The mismatch is only reported: the targets are still set, on the client and on the device.
    EXPECT_EQ(1u, real.CountCalls("SetRenderTargets"));
    // The client answers with the proxies it was given, not with the surfaces of the real device.
    EXPECT_EQ(color, client.GetActiveRenderColorSurface(0));
    EXPECT_EQ(depth, client.GetActiveRenderDepthSurface());
    // The real device got the real surfaces behind the proxies.
    EXPECT_EQ(static_cast<ClientRenderSurface*>(color)->realSurface, real.GetActiveRenderColorSurface(0));
    EXPECT_EQ(static_cast<ClientRenderSurface*>(depth)->realSurface, real.GetActiveRenderDepthSurface());
    client.DestroyRenderSurface(color);
    client.DestroyRenderSurface(depth);
}

namespace
{
// Notes which buffers and declaration a draw reached the device with.
class DrawCapturingDevice : public RecordingGfxDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        drawnIndex = indexBuffer;
        // Copies the entries, because the array belongs to the caller and need not outlive the
        // call.
        drawnStreams.assign(streams, streams + streamCount);
        // Passed on to the base class so that the draw still appears in the recorded calls.
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }
    GfxBuffer* drawnIndex = nullptr;
    std::vector<VertexStreamSource> drawnStreams;
};
} // namespace

TEST(GfxDeviceClient, BuffersAndDrawsReachTheRealDeviceWithTheRealBuffers)
{
    DrawCapturingDevice real;
    GfxDeviceClient client(0);
    client.AttachRealDevice(&real);
    real.ClearCalls();

    IndexBuffer* indices = client.CreateIndexBuffer();
    VertexBuffer* vertices = client.CreateVertexBuffer();
    const uint16_t indexData[6] = {0, 1, 2, 2, 1, 3};
    client.UpdateBuffer(indices, 0, 0, sizeof(indexData), indexData, 0);
    // Null data with a size of 64 gives the buffer its size without contents from the caller; the
    // write below then has room to land in.
    client.UpdateBuffer(vertices, 1, 0, 64, nullptr, 0);
    // Asks for 8 bytes at offset 16, which are bytes 16 to 23 of the buffer. The pointer is for
    // use until the matching EndBufferWrite.
    uint8_t* write = static_cast<uint8_t*>(client.BeginBufferWrite(vertices, 16, 8));
    ASSERT_NE(nullptr, write);
    std::memset(write, 0x7E, 8);
    client.EndBufferWrite(vertices, 8);
    const VertexStreamSource stream{vertices, 16};
    const DrawBuffersRange range{};
    client.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, VertexChannelBindings());

    const ThreadedBuffer* indexProxy = ThreadedBufferOf(indices);
    const ThreadedBuffer* vertexProxy = ThreadedBufferOf(vertices);
    // Asserted, since the real buffers are dereferenced below.
    ASSERT_NE(nullptr, indexProxy->realBuffer);
    ASSERT_NE(nullptr, vertexProxy->realBuffer);
    EXPECT_NE(static_cast<GfxBuffer*>(indices), indexProxy->realBuffer) << "the client hands out its own buffer";
    EXPECT_EQ(indexProxy->realBuffer, real.drawnIndex);
    ASSERT_EQ(1u, real.drawnStreams.size());
    EXPECT_EQ(vertexProxy->realBuffer, real.drawnStreams[0].buffer);
    EXPECT_EQ(16, real.drawnStreams[0].stride);
    // The bytes landed in the real buffers.
    const auto* realIndices = static_cast<RecordingGfxDevice::RecordingIndexBuffer*>(indexProxy->realBuffer);
    // The size is asserted before the comparison, so that memcmp cannot run past the end of the
    // real buffer.
    ASSERT_EQ(sizeof(indexData), realIndices->bytes.size());
    EXPECT_EQ(0, std::memcmp(indexData, realIndices->bytes.data(), sizeof(indexData)));
    const auto* realVertices = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(vertexProxy->realBuffer);
    ASSERT_EQ(64u, realVertices->bytes.size());
    // The first and the last byte of the written range, so that a shifted or shortened write
    // shows.
    EXPECT_EQ(0x7E, realVertices->bytes[16]);
    EXPECT_EQ(0x7E, realVertices->bytes[23]);

    client.DeleteBuffer(indices);
    client.DeleteBuffer(vertices);
    // The order of the calls matters as much as their number: creations first, then updates, the
    // bracketed write, the draw and the deletions.
    const std::vector<std::string> expected = {"CreateIndexBuffer", "CreateVertexBuffer", "UpdateBuffer",
                                               "UpdateBuffer",      "BeginBufferWrite",   "EndBufferWrite",
                                               "DrawBuffers",       "DeleteBuffer",       "DeleteBuffer"};
    ASSERT_EQ(expected.size(), real.Calls().size());
    // The opening parenthesis is part of the prefix, so that a longer name starting with the same
    // letters does not pass.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(0u, real.Calls()[i].rfind(expected[i] + "(", 0)) << real.Calls()[i];
    EXPECT_FALSE(client.IsLiveProxy(static_cast<GfxBuffer*>(indices)));
}

TEST(GfxDeviceClient, BufferWritesOutsideTheBufferAreRefusedBeforeAnythingIsWritten)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(0);
    client.AttachRealDevice(&real);
    VertexBuffer* buffer = client.CreateVertexBuffer();
    // Sets the size of 256 bytes that the limits below are measured against.
    client.UpdateBuffer(buffer, 0, 0, 256, nullptr, 0);
    real.ClearCalls();
    struct Case
    {
        size_t offset;
        size_t size;
    };
    // One byte too many; a start inside with an end at 258; a start past the end even though
    // nothing would be written; and an offset whose sum with the size wraps around to 1, which a
    // plain comparison of offset + size with 256 would let through.
    for (const Case& c : {Case{0, 257}, Case{250, 8}, Case{257, 0}, Case{~size_t(0), 2}})
    {
        SCOPED_TRACE(c.offset);
        // A new capture for each case, so that exactly one message is expected each time.
        LogCapture log;
        EXPECT_EQ(nullptr, client.BeginBufferWrite(buffer, c.offset, c.size));
        ASSERT_EQ(1u, LogCapture::Messages().size());
        EXPECT_EQ(0u, LogCapture::Messages()[0].rfind("GfxDevice: BeginBufferWrite outside the buffer", 0));
    }
    EXPECT_TRUE(real.Calls().empty());
    // 248 + 8 is exactly 256, the largest end that is accepted.
    EXPECT_NE(nullptr, client.BeginBufferWrite(buffer, 248, 8)) << "the last bytes are inside";
    client.EndBufferWrite(buffer, 8);
    client.DeleteBuffer(buffer);
}

// EXPECT_DEBUG_DEATH runs the call in a child process in debug builds and matches the text against
// its error output; with NDEBUG it simply executes the statement, which must then return normally.
TEST(GfxDeviceClient, AProxyHandedBackAfterItsDestructionIsAProgrammingError)
{
    GfxDeviceClient client(kGfxCreateClientWithoutDevice);
    VertexBuffer* buffer = client.CreateVertexBuffer();
    client.DeleteBuffer(buffer);
    // Debug builds stop at once; release builds ignore the call.
    EXPECT_DEBUG_DEATH(client.UpdateBuffer(buffer, 0, 0, 16, nullptr, 0), "after its destruction");
}

TEST(GfxDeviceClient, FencesCountOnlyWhenThreaded)
{
    // Threaded without a real device: the commands go to the client's own stream.
    GfxDeviceClient threaded(kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent);
    for (int i = 0; i < 3; ++i)
        threaded.InsertCPUFence();
    // Three fences were inserted and the next one is 4, so numbering starts at 1.
    EXPECT_EQ(4u, threaded.GetNextCPUFence());
    LogCapture log;
    // Fence 3 is the last one inserted and is accepted silently. 5 lies beyond even the next
    // number to be given out and is reported.
    threaded.WaitOnCPUFence(3);
    EXPECT_TRUE(LogCapture::Messages().empty());
    threaded.WaitOnCPUFence(5);
    EXPECT_EQ(std::vector<std::string>{kCpuFenceInvalidMessage}, LogCapture::Messages());

    // Without threading there is nothing to count: inserting returns 0 and the next number stays
    // 0.
    GfxDeviceClient unthreaded(kGfxCreateClientWithoutDevice);
    EXPECT_EQ(0u, unthreaded.InsertCPUFence());
    EXPECT_EQ(0u, unthreaded.GetNextCPUFence());
}

TEST(GfxDeviceClient, NestedOwnershipWritesOneCommandEachWay)
{
    GfxDeviceClient client(kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent);
    ThreadedRingBuffer& stream = client.GetMainCommandBuffer();
    const uint32_t start = stream.GetWriteCursor();
    client.AcquireDeviceThreadOwnership();
    client.AcquireDeviceThreadOwnership();
    // Only the outermost pair writes, one 4-byte id each way. The inner acquire and the inner
    // release change the nesting depth alone.
    EXPECT_EQ(start + 4, stream.GetWriteCursor()) << "the second acquire writes nothing";
    // While the caller owns the device the client no longer writes its calls into the stream; it
    // takes that up again with the last release.
    EXPECT_FALSE(client.IsSerializing());
    client.ReleaseDeviceThreadOwnership();
    EXPECT_EQ(start + 4, stream.GetWriteCursor());
    client.ReleaseDeviceThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    // Asserted before the copy below, which reads exactly these 8 bytes.
    ASSERT_EQ(start + 8, stream.GetWriteCursor());
    uint32_t ids[2];
    std::memcpy(ids, static_cast<const uint8_t*>(stream.GetBuffer()) + start, sizeof(ids));
    // The ids are named from the worker's side: when the client acquires the device, the worker is
    // told to release it, and the other way round.
    EXPECT_EQ(static_cast<uint32_t>(kCmdReleaseOwnership), ids[0]);
    EXPECT_EQ(static_cast<uint32_t>(kCmdAcquireOwnership), ids[1]);
}

TEST(GfxDeviceClient, CreationRefusesFlag20WithoutFlag8)
{
    LogCapture log;
    // The flag is passed alone here; the other tests combine it with the threaded and the
    // device-less flag. The refusal gives null, so there is nothing to delete.
    EXPECT_EQ(nullptr, CreateDeviceClient(kGfxRendererOpenGLES3x, kGfxCreateDoNotSetCurrent));
    EXPECT_EQ(std::vector<std::string>{kClientWithoutWorkerError}, LogCapture::Messages());
}

TEST(GfxDeviceClient, CreationWithoutRealDeviceLogsTheThreadedFlag)
{
    LogCapture log;
    GfxDevice* device = CreateDeviceClient(kGfxRendererOpenGLES3x, kGfxCreateThreaded | kGfxCreateClientWithoutDevice);
    ASSERT_NE(nullptr, device);
    // Creation through this entry also sets the threading mode, which is global and not part of
    // the device.
    EXPECT_EQ(kGfxThreadingModeThreaded, GetGfxThreadingMode());
    bool logged = false;
    // The console may hold further lines, so the expected one is searched for and not compared by
    // position.
    for (const LogCapture::ConsoleLine& line : log.console())
        logged = logged || line.text == "GfxDevice: creating device client; threaded=1\n";
    EXPECT_TRUE(logged);
    TALVO_DELETE(device, kMemGfxDevice);
    // Puts the global mode back, since deleting the device is not relied on for that and later
    // tests in the process would see the threaded mode.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxDeviceClient, MoreThanSixteenConstantBuffersAreRefused)
{
    ClientOverRecording fixture;
    RecordingGfxDevice& real = fixture.real;
    GfxDeviceClient& client = fixture.client;
    // One element more than the limit of sixteen, so that the refused calls still get arrays of
    // the length they announce.
    uint32_t sizes[17] = {};
    ComputeBufferID ids[17] = {};
    LogCapture log;
    client.CreateComputeConstantBuffers(17, sizes, ids);
    client.DestroyComputeConstantBuffers(17, ids);
    client.UpdateComputeConstantBuffers(17, ids, 0, nullptr, sizes, sizes, nullptr);
    // One message for each of the three refused calls. The capture goes on collecting, so the
    // count of 3 further down means that the call with sixteen added none.
    EXPECT_EQ(std::vector<std::string>(3, kTooManyConstantBuffersError), LogCapture::Messages());
    EXPECT_TRUE(real.Calls().empty());
    client.CreateComputeConstantBuffers(16, sizes, ids);
    EXPECT_EQ(3u, LogCapture::Messages().size()) << "sixteen are allowed";
}

TEST(GfxDeviceClient, SurfaceContentStatesAreKeptWhileStatisticsAreGathered)
{
    ClientOverRecording fixture;
    GfxDeviceClient& client = fixture.client;
    RenderSurfaceBase* first = client.CreateRenderColorSurface(TextureID(1), 8, 8, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* second = client.CreateRenderColorSurface(TextureID(2), 8, 8, 1, 1, kTexDim2D, 0, 0);
    // Reads the state straight from the client's proxy.
    auto state = [](RenderSurfaceBase* surface) { return static_cast<ClientRenderSurface*>(surface)->contentState; };
    auto target = [&](RenderSurfaceBase* color)
    {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        client.SetRenderTargets(setup);
    };
    // Outside the statistics nothing is noted.
    target(first);
    client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(kClientSurfaceEmpty, state(first));

    // From here on clears, draws and target changes move the state of the active surfaces; the
    // same clear before this call left it empty.
    client.BeginFrameStats();
    client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(kClientSurfaceCleared, state(first));
    // Preparing the constants counts as a draw for the content state, so no draw call is needed
    // here.
    client.PrepareDrawConstants();
    EXPECT_EQ(kClientSurfaceDrawn, state(first));
    target(second);
    EXPECT_EQ(kClientSurfaceReplaced, state(first)) << "replaced while it held a drawing";
    EXPECT_EQ(kClientSurfaceEmpty, state(second)) << "an empty target stays empty when replaced";
    // The first surface is no longer the active target; discarding acts on the surface passed in
    // and takes it back to empty all the same.
    client.DiscardContents(first);
    EXPECT_EQ(kClientSurfaceEmpty, state(first));
    // Only the second surface is the target now. The clear gives it a state other than empty, so
    // that the reset has something to undo.
    client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    client.ResetActiveTargetsContentState();
    EXPECT_EQ(kClientSurfaceEmpty, state(second));
    client.EndFrameStats();
    client.DestroyRenderSurface(first);
    client.DestroyRenderSurface(second);
}
