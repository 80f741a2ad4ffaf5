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
    real.ClearCalls();

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0x0F;
    DeviceStencilState* state = client.CreateStencilState(stencil);
    ASSERT_NE(nullptr, state);
    // The entry starts with the descriptor, as every device's state object does.
    EXPECT_EQ(0, std::memcmp(&state->sourceState, &stencil, sizeof(stencil)));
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
    EXPECT_EQ(nullptr, reinterpret_cast<const ClientRasterState*>(state)->realState);
    const uint32_t afterCreate = stream.GetWriteCursor();
    EXPECT_EQ(start + 16, afterCreate) << "the id, the rounding and the entry's address";
    uint32_t id = 0;
    std::memcpy(&id, static_cast<const uint8_t*>(stream.GetBuffer()) + start, 4);
    EXPECT_EQ(static_cast<uint32_t>(kCmdCreateRasterState), id);
    EXPECT_EQ(state, client.CreateRasterState(biased));
    EXPECT_EQ(afterCreate, stream.GetWriteCursor()) << "one command per description";
}
