/*
 * Checks the proxies that GfxDeviceClient hands out in place of real device objects, under two
 * set-ups. With flags 0 and a recording device attached, a creating call has filled the proxy's
 * real slot by the time it returns, so those tests read the slot at once and count the calls that
 * reached the device. With the threaded flags and no device, nothing replays the stream: real
 * slots stay null, and the tests compare write cursors and read command ids from the stream's
 * bytes. A cursor must therefore be taken before the call it is meant to measure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

TEST(ThreadedProxies, AStateEntryReadsAsItsDescriptorAndHoldsTheRealObjectOnce)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(0);
    client.AttachRealDevice(&real);
    // The counts below start from here, so whatever attaching the device recorded does not enter
    // them.
    real.ClearCalls();

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0x0F;
    DeviceStencilState* state = client.CreateStencilState(stencil);
    ASSERT_NE(nullptr, state);
    // The entry starts with the descriptor, as every device's state object does.
    EXPECT_EQ(0, std::memcmp(&state->sourceState, &stencil, sizeof(stencil)));
    // The client returns its own entry typed as the device's state object; casting back reaches
    // the slot that holds the real one.
    const ClientStencilState* entry = reinterpret_cast<const ClientStencilState*>(state);
    const DeviceStencilState* realObject = entry->realState;
    ASSERT_NE(nullptr, realObject) << "filled by the creating call";
    EXPECT_EQ(1u, real.CountCalls("CreateStencilState"));

    // Asking again finds the entry: the real slot is not filled a second time.
    EXPECT_EQ(state, client.CreateStencilState(stencil));
    EXPECT_EQ(realObject, entry->realState);
    EXPECT_EQ(1u, real.CountCalls("CreateStencilState"));
}

TEST(ThreadedProxies, WhileSerializingTheEntryWaitsForTheReplayAndOneCommandIsWritten)
{
    GfxDeviceClient client(kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent);
    ThreadedRingBuffer& stream = client.GetMainCommandBuffer();
    GfxRasterState biased;
    biased.cullMode = 1;
    biased.depthBias = 2;
    const uint32_t start = stream.GetWriteCursor();
    DeviceRasterState* state = client.CreateRasterState(biased);
    // There is no device and no replay in this set-up, so the slot must still be empty after the
    // call returns.
    EXPECT_EQ(nullptr, reinterpret_cast<const ClientRasterState*>(state)->realState);
    const uint32_t afterCreate = stream.GetWriteCursor();
    // With start at 0, the id takes bytes 0 to 3, bytes 4 to 7 round up to a multiple of 8, and
    // the address fills 8 to 15, which makes 16.
    EXPECT_EQ(start + 16, afterCreate) << "the id, the rounding and the entry's address";
    uint32_t id = 0;
    std::memcpy(&id, static_cast<const uint8_t*>(stream.GetBuffer()) + start, 4);
    EXPECT_EQ(static_cast<uint32_t>(kCmdCreateRasterState), id);
    EXPECT_EQ(state, client.CreateRasterState(biased));
    EXPECT_EQ(afterCreate, stream.GetWriteCursor()) << "one command per description";
}

namespace
{
// Notes the description a real surface had when its platform part was created.
class SurfaceCapturingDevice : public RecordingGfxDevice
{
public:
    // The copy is taken before the base class runs, so nothing done to the surface later shows in
    // it. Each call overwrites both fields, so they describe the latest creation.
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override
    {
        seenAtCreation = *surface;
        seenSurface = surface;
        return RecordingGfxDevice::CreateColorSurfacePlatform(surface, format);
    }
    RenderSurfaceBase seenAtCreation{};
    RenderSurfaceBase* seenSurface = nullptr;
};

// A client that writes every call into its stream: threaded, without a real device.
struct WritingClient
{
    GfxDeviceClient client{kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent};
    uint32_t Cursor() { return client.GetMainCommandBuffer().GetWriteCursor(); }
    // The position is a cursor taken just before a command was written, used as a byte offset into
    // the buffer; anywhere else the four bytes are not an id.
    uint32_t IdAt(uint32_t position)
    {
        uint32_t id = 0;
        std::memcpy(&id, static_cast<const uint8_t*>(client.GetMainCommandBuffer().GetBuffer()) + position, 4);
        return id;
    }
};
} // namespace

TEST(ThreadedProxies, EachProxysRealSlotIsFilledOnceByTheCreatingCall)
{
    SurfaceCapturingDevice real;
    GfxDeviceClient client(0);
    client.AttachRealDevice(&real);

    VertexBuffer* buffer = client.CreateVertexBuffer();
    GfxBuffer* realBuffer = ThreadedBufferOf(buffer)->realBuffer;
    ASSERT_NE(nullptr, realBuffer);
    // Null data with a size of 32 resizes the buffer without contents: the proxy takes the new
    // size and keeps the same real buffer.
    client.UpdateBuffer(buffer, 0, 0, 32, nullptr, 0);
    EXPECT_EQ(realBuffer, ThreadedBufferOf(buffer)->realBuffer);
    EXPECT_EQ(32u, ThreadedBufferOf(buffer)->size);

    GPUSkinPoseBuffer pose = client.CreateGPUSkinPoseBuffer();
    ThreadedGPUSkinPoseBuffer* poseProxy = static_cast<ThreadedGPUSkinPoseBuffer*>(pose);
    const Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    client.UpdateSkinPoseBuffer(pose, bones, 2);
    EXPECT_EQ(2, poseProxy->GetBoneCount());

    // A render surface: the proxy is the client's 48-byte record, the real one the device's.
    RenderSurfaceBase* color = client.CreateRenderColorSurface(TextureID(7), 128, 64, 1, 1, kTexDim2D, 0, 0);
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(48u, client.GetRenderSurfaceSize(true));
    ClientRenderSurface* surfaceProxy = static_cast<ClientRenderSurface*>(color);
    ASSERT_NE(nullptr, surfaceProxy->realSurface);
    EXPECT_NE(color, surfaceProxy->realSurface);
    EXPECT_EQ(1u, real.CountCalls("CreateColorSurfacePlatform"));
    // The real surface had the proxy's description before its platform part was made.
    EXPECT_EQ(surfaceProxy->realSurface, real.seenSurface);
    // These checks have to come before the second surface is created, because that creation
    // overwrites seenAtCreation with its own 4 by 4 description.
    EXPECT_EQ(128, real.seenAtCreation.width);
    EXPECT_EQ(64, real.seenAtCreation.height);
    EXPECT_EQ(7, real.seenAtCreation.textureID.m_ID);

    // Copying a description keeps the destination's real surface.
    RenderSurfaceBase* other = client.CreateRenderColorSurface(TextureID(8), 4, 4, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* otherReal = static_cast<ClientRenderSurface*>(other)->realSurface;
    // Set on the source alone, so finding it in the destination afterwards shows that the copy
    // carries the content state too.
    surfaceProxy->contentState = kClientSurfaceDrawn;
    client.CopyRenderSurfaceDesc(other, color);
    EXPECT_EQ(otherReal, static_cast<ClientRenderSurface*>(other)->realSurface);
    EXPECT_EQ(128, other->width);
    EXPECT_EQ(kClientSurfaceDrawn, static_cast<ClientRenderSurface*>(other)->contentState);
    EXPECT_EQ(128, otherReal->width) << "the real surfaces get the same copy";

    // The address is copied first, because the last check asks about it after the surface has been
    // destroyed.
    const void* destroyed = color;
    client.DestroyRenderSurface(color);
    client.DestroyRenderSurface(other);
    client.DeleteGPUSkinPoseBuffer(pose);
    client.DeleteBuffer(buffer);
    EXPECT_EQ(2u, real.CountCalls("DestroyRenderSurfacePlatform"));
    EXPECT_FALSE(client.IsLiveProxy(destroyed));
}

TEST(ThreadedProxies, OneVertexDeclarationCommandPerLayout)
{
    WritingClient s;
    // Eight 4-byte channel records; the client keys on the bytes alone.
    uint8_t layoutBytes[kVertexLayoutBytes] = {0, 0, 0, 3};
    // Differs from layoutBytes in the fourth byte alone, 2 against 3, which is enough to make it
    // another layout.
    uint8_t otherBytes[kVertexLayoutBytes] = {0, 0, 0, 2};
    const ChannelInfo* layout = reinterpret_cast<const ChannelInfo*>(layoutBytes);
    const ChannelInfo* other = reinterpret_cast<const ChannelInfo*>(otherBytes);
    const uint32_t start = s.Cursor();
    VertexDeclaration* first = s.client.GetVertexDeclaration(layout);
    const uint32_t afterFirst = s.Cursor();
    EXPECT_EQ(static_cast<uint32_t>(kCmdGetVertexDeclaration), s.IdAt(start));
    EXPECT_EQ(first, s.client.GetVertexDeclaration(layout));
    EXPECT_EQ(afterFirst, s.Cursor()) << "the same layout writes nothing";
    EXPECT_NE(first, s.client.GetVertexDeclaration(other));
    // The second layout's command starts exactly where the first one ended, since the repeated
    // request in between moved nothing.
    EXPECT_EQ(static_cast<uint32_t>(kCmdGetVertexDeclaration), s.IdAt(afterFirst));
    EXPECT_EQ(2u, s.client.GetVertexDeclarationCount());
    EXPECT_EQ(nullptr, static_cast<ThreadedVertexDeclaration*>(first)->realDeclaration) << "filled by the replay";
}

TEST(ThreadedProxies, StagingOfABufferWriteAndCellsBeforeTheReplay)
{
    WritingClient s;
    VertexBuffer* buffer = s.client.CreateVertexBuffer();
    // No data is passed; the call gives the buffer the 256 bytes that the whole-buffer write below
    // then stages.
    s.client.UpdateBuffer(buffer, 0, 0, 256, nullptr, 0);
    // Offset and size 0: the whole buffer is staged.
    ASSERT_NE(nullptr, s.client.BeginBufferWrite(buffer, 0, 0));
    EXPECT_EQ(256u, ThreadedBufferOf(buffer)->stagingSize);
    const uint32_t before = s.Cursor();
    s.client.EndBufferWrite(buffer, 0);
    EXPECT_EQ(before, s.Cursor()) << "nothing written, nothing sent";
    EXPECT_EQ(nullptr, ThreadedBufferOf(buffer)->staging);

    // Nothing to destroy or discard: nothing written.
    ComputeProgramHandle none = 0;
    s.client.DestroyComputeProgram(none);
    RenderSurfaceBase* noSurface = nullptr;
    s.client.DiscardContents(noSurface);
    EXPECT_EQ(before, s.Cursor());

    // Constant buffers: the cells keep the sizes asked for; their handles wait for the replay.
    const uint32_t sizes[3] = {16, 64, 256};
    ComputeBufferID ids[3] = {};
    s.client.CreateComputeConstantBuffers(3, sizes, ids);
    // The position taken earlier still marks the next command, as the check above found the cursor
    // unmoved by the empty calls.
    EXPECT_EQ(static_cast<uint32_t>(kCmdCreateComputeConstantBuffers), s.IdAt(before));
    // Each requested buffer gets a handle of its own before any real buffer exists, so the handles
    // cannot come from a device.
    EXPECT_NE(ids[0], ids[1]);
    s.client.DestroyComputeConstantBuffers(3, ids);
    s.client.DeleteBuffer(buffer);
}
