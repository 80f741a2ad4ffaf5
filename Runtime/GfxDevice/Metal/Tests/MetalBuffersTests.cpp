#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceFixture.h"

namespace
{
class MetalBuffers : public MetalDeviceTest
{
protected:
    // One frame: begin, the work, end and commit.
    template <class Work>
    void Frame(Work work)
    {
        m_Device->BeginMetalFrame(nullptr, nullptr);
        work();
        if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
        {
            buffer->Commit();
            buffer->Release();
        }
    }
};

TEST_F(MetalBuffers, DynamicSlotsTheGpuIsDoneWithAreRewrittenInPlace)
{
    VertexBuffer* vb = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(vb, 0, 1, 64, nullptr, 0);
    BufferMetalImpl* impl = GetBufferMetalImpl(vb);
    ASSERT_NE(impl, nullptr);
    const uint32_t made = impl->creations;
    EXPECT_EQ(4u, made);
    for (int frame = 0; frame < 8; ++frame)
        Frame([&] {
            auto* bytes = static_cast<uint8_t*>(m_Device->BeginBufferWrite(vb, 0, 64));
            ASSERT_NE(bytes, nullptr);
            std::memset(bytes, frame, 64);
            m_Device->EndBufferWrite(vb, 64);
        });
    EXPECT_EQ(made, impl->creations) << "the GPU completed each frame: the four slots were reused";
    EXPECT_EQ(7, static_cast<const uint8_t*>(impl->Current()->Contents())[63]);
    m_Device->DeleteBuffer(vb);
}

TEST_F(MetalBuffers, DynamicUpdatesRewriteTheFourSlotsUnlessTheSizeOrModeChanges)
{
    struct Case
    {
        int32_t mode;
        size_t size;
        bool inPlace; // the four Metal buffers of the previous update are kept
    };
    // Each update follows the one above it, on one buffer made in mode 1 with 32 bytes.
    const Case cases[] = {
        {1, 32, true},   // same size and mode
        {1, 48, false},  // another size
        {2, 48, false},  // another mode
        {2, 48, true},
        {3, 48, false},  // modes other than 1 and 2 always get new storage
        {3, 48, false},
        {0, 48, false},  // static: one slot
    };
    VertexBuffer* vb = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(vb, 0, 1, 32, nullptr, 0);
    BufferMetalImpl* impl = GetBufferMetalImpl(vb);
    uint8_t fill = 0;
    for (const Case& c : cases)
    {
        const uint32_t made = impl->creations;
        const std::vector<uint8_t> data(c.size, ++fill);
        m_Device->UpdateBuffer(vb, 0, c.mode, c.size, data.data(), 0);
        const int slots = c.mode != 0 ? BufferMetalImpl::kSlotCount : 1;
        EXPECT_EQ(made + (c.inPlace ? 0 : slots), impl->creations) << c.mode << " " << c.size;
        for (int s = 0; s < BufferMetalImpl::kSlotCount; ++s)
        {
            if (s >= slots)
            {
                EXPECT_EQ(nullptr, impl->slots[s]) << c.mode << " slot " << s;
                continue;
            }
            ASSERT_NE(nullptr, impl->slots[s]) << c.mode << " slot " << s;
            EXPECT_EQ(c.size, impl->slots[s]->Length());
            EXPECT_EQ(fill, static_cast<const uint8_t*>(impl->slots[s]->Contents())[c.size - 1]);
        }
    }
    m_Device->DeleteBuffer(vb);
}

TEST_F(MetalBuffers, SlotsStillInFlightAreReplacedAndNeverAwaited)
{
    mtl::CommandBuffer::SetGpuHeld(true);
    VertexBuffer* vb = m_Device->CreateVertexBuffer();
    const uint8_t initial[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m_Device->UpdateBuffer(vb, 0, 2, sizeof(initial), initial, 0);
    BufferMetalImpl* impl = GetBufferMetalImpl(vb);
    const uint32_t made = impl->creations;
    const uint64_t waits = mtl::CommandBuffer::WaitCount();
    for (int frame = 0; frame < 6; ++frame)
        Frame([&] {
            auto* bytes = static_cast<uint8_t*>(m_Device->BeginBufferWrite(vb, 4, 4));
            ASSERT_NE(bytes, nullptr);
            bytes[0] = static_cast<uint8_t>(100 + frame);
            m_Device->EndBufferWrite(vb, 4);
        });
    // The slots written in the first frames were still in flight when their turn came again.
    EXPECT_GT(impl->creations, made);
    EXPECT_EQ(waits, mtl::CommandBuffer::WaitCount());
    // A fresh slot starts from the bytes of the one it replaces.
    const auto* current = static_cast<const uint8_t*>(impl->Current()->Contents());
    EXPECT_EQ(105, current[4]);
    EXPECT_EQ(16, current[15]);
    mtl::CommandBuffer::SetGpuHeld(false);
    mtl::CommandBuffer::CompleteHeldCommandBuffers();
    m_Device->DeleteBuffer(vb);
}

TEST_F(MetalBuffers, StaticUpdatesMakeNewBuffersAndWritesInOneFrameShareOne)
{
    IndexBuffer* ib = m_Device->CreateIndexBuffer();
    const uint16_t a[3] = {0, 1, 2};
    m_Device->UpdateBuffer(ib, 1, 0, sizeof(a), a, 0);
    m_Device->UpdateBuffer(ib, 1, 0, sizeof(a), a, 0);
    // Counted, not told apart by address: the first buffer is gone, and the heap may hand its
    // memory to the second.
    EXPECT_EQ(2u, GetBufferMetalImpl(ib)->creations) << "a static buffer updated twice gets two buffers";
    EXPECT_EQ(2u, GetBufferMetalImpl(ib)->uploads);
    // Without data nothing is uploaded.
    m_Device->UpdateBuffer(ib, 1, 0, sizeof(a), nullptr, 0);
    EXPECT_EQ(2u, GetBufferMetalImpl(ib)->uploads);
    m_Device->DeleteBuffer(ib);

    VertexBuffer* vb = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(vb, 0, 1, 32, nullptr, 0);
    Frame([&] {
        void* one = m_Device->BeginBufferWrite(vb, 0, 16);
        m_Device->EndBufferWrite(vb, 16);
        void* two = m_Device->BeginBufferWrite(vb, 16, 16);
        m_Device->EndBufferWrite(vb, 16);
        EXPECT_EQ(static_cast<uint8_t*>(one) + 16, two);
        // Writes outside the buffer are refused.
        EXPECT_EQ(nullptr, m_Device->BeginBufferWrite(vb, 24, 16));
    });
    m_Device->DeleteBuffer(vb);
}

TEST_F(MetalBuffers, TheDynamicVertexBufferWritesIntoSharedBuffers)
{
    DynamicVBO* vbo = m_Device->GetDynamicVBO();
    ASSERT_NE(vbo, nullptr);
    DynamicVBOChunkHandle chunk;
    Frame([&] {
        ASSERT_TRUE(vbo->GetChunk(16, 3, 3, kPrimitiveTriangles, &chunk));
        std::memset(chunk.vertexData, 7, 48);
        vbo->ReleaseChunk(chunk, 3, 3);
    });
    m_Device->DestroyDynamicVBO();
}
} // namespace
