// The dynamic vertex buffer over the device's buffers: handles bound to their frame,
// quads expanded where the device has none, refused memory failing the chunk before
// anything is written, forged chunk ids, ids of several buffers and threads apart,
// buffer sizes per mode, a steady state without allocations, chunks of many strides drawn
// at their offsets and each frame starting again at the first buffer.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"

using namespace meshes_test;

namespace
{
// Refuses index buffers only, so the vertex half of a chunk succeeds.
class IndexRefusingDevice : public RecordingGfxDevice
{
public:
    IndexBuffer* CreateIndexBuffer() override { return refuseIndices ? nullptr : RecordingGfxDevice::CreateIndexBuffer(); }
    bool refuseIndices = false;
};

class DynamicVBOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedQuads = GetGraphicsCaps().hasNativeQuads;
        GetGraphicsCaps().hasNativeQuads = 0;
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps().hasNativeQuads = savedQuads;
    }

    static void NextFrame(DynamicVBO& vbo) { vbo.ResetFrame(DynamicVBO::AdvanceFrame()); }

    static std::vector<uint16_t> Indices(const GfxBuffer* buffer, size_t offsetBytes, size_t count)
    {
        const auto& bytes = static_cast<const RecordingGfxDevice::RecordingIndexBuffer*>(buffer)->bytes;
        std::vector<uint16_t> out(count);
        std::memcpy(out.data(), bytes.data() + offsetBytes, count * 2);
        return out;
    }

    // A chunk granted and released with all it asked for (an invalid handle if refused).
    static DynamicVBOChunkHandle Written(DynamicVBO& vbo, uint32_t stride, uint32_t vertices, uint32_t indices)
    {
        DynamicVBOChunkHandle handle;
        if (!vbo.GetChunk(stride, vertices, indices, kPrimitiveTriangles, &handle))
        {
            ADD_FAILURE() << "chunk of stride " << stride << " refused";
            return DynamicVBOChunkHandle();
        }
        vbo.ReleaseChunk(handle, vertices, indices);
        return handle;
    }

    IndexRefusingDevice device;
    uint8_t savedQuads = 0;
};
} // namespace

TEST_F(DynamicVBOTest, AHandleOfTheLastFrameIsInvalidAndGetsANewChunk)
{
    GenericDynamicVBO vbo(device, 2, 1024, 256);
    NextFrame(vbo);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, &handle));
    vbo.ReleaseChunk(handle, 4, 0);
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, &second));
    EXPECT_EQ(handle.chunkID + 1, second.chunkID);
    EXPECT_TRUE(vbo.IsHandleValid(handle));

    NextFrame(vbo);
    EXPECT_FALSE(vbo.IsHandleValid(handle));
    const uint32_t oldFrame = handle.frame;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, &handle));
    EXPECT_EQ(0u, handle.chunkID) << "the counter starts again each frame";
    EXPECT_NE(oldFrame, handle.frame);
    EXPECT_TRUE(vbo.IsHandleValid(handle));
}

// Two buffers making chunks in turn, more than either takes ids for at once: every id of
// the frame is one chunk's, each chunk draws what it was written with from its own
// buffer, and the next frame's ids start again from the first.
TEST_F(DynamicVBOTest, ChunksOfTwoBuffersInTurnKeepIdsOfTheirOwn)
{
    GenericDynamicVBO first(device, 2, 1u << 16, 1u << 12);
    GenericDynamicVBO second(device, 2, 1u << 16, 1u << 12);
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const uint32_t finished = DynamicVBO::AdvanceFrame();
        first.ResetFrame(finished);
        second.ResetFrame(finished);
        struct Made
        {
            GenericDynamicVBO* vbo;
            DynamicVBOChunkHandle handle;
            std::string range; // as the draw names it
        };
        std::vector<Made> made;
        std::set<uint32_t> ids;
        // Per buffer: the vertices before the next chunk and its index byte offset (each
        // chunk's 6 index bytes start at a multiple of the stride, 12).
        uint32_t verticesBefore[2] = {0, 0};
        uint32_t indexBytesBefore[2] = {0, 0};
        for (uint32_t i = 0; i < 300; ++i)
        {
            const int which = i % 3 == 1 ? 1 : 0;
            GenericDynamicVBO* vbo = which == 1 ? &second : &first;
            const uint32_t vertices = 1 + i % 9;
            const DynamicVBOChunkHandle handle = Written(*vbo, 12, vertices, 3);
            ASSERT_NE(DynamicVBOChunkHandle::kInvalidChunk, handle.chunkID);
            EXPECT_TRUE(ids.insert(handle.chunkID).second) << "id " << handle.chunkID << " given twice";
            made.push_back({vbo, handle,
                            "\"0:" + std::to_string(indexBytesBefore[which]) + ":3:" +
                                std::to_string(verticesBefore[which]) + ":0:" + std::to_string(vertices) + "\""});
            verticesBefore[which] += vertices;
            indexBytesBefore[which] += 12;
        }
        EXPECT_LT(*ids.begin(), 64u) << "the frame's ids start again";
        VertexChannelBindings bindings;
        for (const Made& m : made)
        {
            device.ClearCalls();
            m.vbo->DrawChunk(m.handle, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
            const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
            ASSERT_EQ(1u, draws.size());
            EXPECT_NE(std::string::npos, draws[0].find(m.range)) << draws[0] << " for " << m.range;
        }
    }
}

// Buffers of the main thread may make handles on the render thread while the main thread
// makes its own: no id of a frame is handed out twice.
TEST_F(DynamicVBOTest, HandlesMadeOnTwoThreadsAtOnceHaveDistinctIds)
{
    GenericDynamicVBO mainBuffer(device, 2, 1024, 256);
    GenericDynamicVBO renderBuffer(device, 2, 1024, 256);
    ASSERT_FALSE(mainBuffer.IsOffMainThread());
    ASSERT_FALSE(renderBuffer.IsOffMainThread());
    NextFrame(mainBuffer);
    constexpr int kHandles = 5000;
    std::vector<DynamicVBOChunkHandle> mainHandles(kHandles);
    std::vector<DynamicVBOChunkHandle> renderHandles(kHandles);
    std::thread render(
        [&]
        {
            for (DynamicVBOChunkHandle& handle : renderHandles)
                handle = renderBuffer.NewChunkHandle();
        });
    for (DynamicVBOChunkHandle& handle : mainHandles)
        handle = mainBuffer.NewChunkHandle();
    render.join();
    std::set<std::pair<uint32_t, uint32_t>> ids;
    for (const std::vector<DynamicVBOChunkHandle>* handles : {&mainHandles, &renderHandles})
        for (const DynamicVBOChunkHandle& handle : *handles)
        {
            EXPECT_EQ(DynamicVBO::GetFrameNumber() & 0x7FFFFFFFu, handle.frame);
            EXPECT_TRUE(ids.insert({handle.frame, handle.chunkID}).second) << "id " << handle.chunkID << " given twice";
        }
    EXPECT_EQ(size_t(2 * kHandles), ids.size());
}

TEST_F(DynamicVBOTest, QuadsBecomeTrianglesWhereTheDeviceHasNone)
{
    GenericDynamicVBO vbo(device, 2, 1024, 256);
    NextFrame(vbo);
    struct Case
    {
        uint32_t vertices;
        uint32_t releasedVertices;
        uint32_t expectedIndices;
    };
    for (const Case& c : {Case{400, 400, 600}, Case{8, 6, 6}, Case{4, 3, 0}})
    {
        SCOPED_TRACE(c.releasedVertices);
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, 0, kPrimitiveQuads, &handle));
        std::memset(handle.vertexData, 0, size_t(12) * c.vertices);
        vbo.ReleaseChunk(handle, c.releasedVertices, 0);
        device.ClearCalls();
        VertexChannelBindings bindings;
        vbo.DrawChunk(handle, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
        const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
        if (c.expectedIndices == 0)
        {
            EXPECT_TRUE(draws.empty()) << "an indexed chunk without indices draws nothing";
            continue;
        }
        ASSERT_EQ(1u, draws.size());
        EXPECT_NE(std::string::npos, draws[0].find(":" + std::to_string(c.expectedIndices) + ":")) << draws[0];
    }

    // Indexed quads take their triangles from the producer's quad indices.
    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 8, kPrimitiveQuads, &indexed));
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::memcpy(indexed.indexData, quads, sizeof(quads));
    vbo.ReleaseChunk(indexed, 8, 8);
    GfxBuffer* indexBuffer = nullptr;
    device.ForEachBuffer(kGfxBufferKindIndex, [&](GfxBuffer* buffer) { indexBuffer = buffer; });
    ASSERT_NE(nullptr, indexBuffer);
    const auto& bytes = static_cast<RecordingGfxDevice::RecordingIndexBuffer*>(indexBuffer)->bytes;
    std::vector<uint16_t> all(bytes.size() / 2);
    std::memcpy(all.data(), bytes.data(), all.size() * 2);
    const std::vector<uint16_t> first = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_TRUE(std::search(all.begin(), all.end(), first.begin(), first.end()) != all.end());
}

TEST_F(DynamicVBOTest, RefusedMemoryFailsTheChunkBeforeAnythingIsWritten)
{
    GenericDynamicVBO vbo(device, 2, 1024, 256);
    NextFrame(vbo);
    device.makesBuffers = false;
    DynamicVBOChunkHandle handle;
    EXPECT_FALSE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, &handle));
    EXPECT_EQ(nullptr, handle.vertexData);
    EXPECT_EQ(nullptr, handle.indexData);
    EXPECT_FALSE(vbo.GetLastChunkSucceeded());
    device.makesBuffers = true;

    // Vertices granted, but no index memory for the quads' triangles: refused at once.
    device.refuseIndices = true;
    DynamicVBOChunkHandle quads;
    EXPECT_FALSE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, &quads));
    EXPECT_EQ(nullptr, quads.vertexData);
    EXPECT_EQ(nullptr, quads.indexData);
    device.refuseIndices = false;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, &quads));
    vbo.ReleaseChunk(quads, 8, 0);
}

TEST_F(DynamicVBOTest, ForgedChunkIdsNameNoRecord)
{
    GenericDynamicVBO vbo(device, 2, 1024, 256);
    NextFrame(vbo);
    DynamicVBOChunkHandle real;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, &real));
    vbo.ReleaseChunk(real, 4, 0);
    DynamicVBOChunkHandle forged = real;
    forged.chunkID = 100000;
    device.ClearCalls();
    vbo.ReleaseChunk(forged, 4, 0);
    VertexChannelBindings bindings;
    vbo.DrawChunk(forged, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(DynamicVBOTest, BufferSizesFollowTheMode)
{
    {
        GenericDynamicVBO packed(device, 2, 4096, 256);
        NextFrame(packed);
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(packed.GetChunk(16, 10, 0, kPrimitiveTriangles, &handle));
        packed.ReleaseChunk(handle, 10, 0);
        ASSERT_TRUE(packed.GetChunk(16, 300, 0, kPrimitiveTriangles, &handle));
        packed.ReleaseChunk(handle, 300, 0);
        // The second chunk did not fit behind the first: the next buffer, grown to 8192.
        EXPECT_EQ(2u, packed.GetVertexBufferCount());
        const std::vector<std::string> sizes = device.CallsNamed("UpdateBuffer");
        ASSERT_EQ(2u, sizes.size());
        EXPECT_NE(std::string::npos, sizes[0].find("4096")) << sizes[0];
        EXPECT_NE(std::string::npos, sizes[1].find("8192")) << sizes[1];
        // A chunk ending exactly at the end of the buffer moves on too.
        DynamicVBOChunkHandle exact;
        NextFrame(packed);
        ASSERT_TRUE(packed.GetChunk(16, 256, 0, kPrimitiveTriangles, &exact));
        packed.ReleaseChunk(exact, 256, 0);
        ASSERT_TRUE(packed.GetChunk(16, 1, 0, kPrimitiveTriangles, &exact));
        packed.ReleaseChunk(exact, 1, 0);
        EXPECT_EQ(2u, packed.GetVertexBufferCount());
    }
    device.ClearCalls();
    GenericDynamicVBO own(device, 1, 0, 0);
    NextFrame(own);
    for (uint32_t count : {10u, 4u})
    {
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(own.GetChunk(16, count, 0, kPrimitiveTriangles, &handle));
        own.ReleaseChunk(handle, count, 0);
    }
    const std::vector<std::string> sizes = device.CallsNamed("UpdateBuffer");
    ASSERT_EQ(2u, sizes.size());
    EXPECT_NE(std::string::npos, sizes[0].find(", 160,")) << sizes[0];
    EXPECT_NE(std::string::npos, sizes[1].find(", 64,")) << sizes[1];
}

TEST_F(DynamicVBOTest, SteadyFramesAllocateNothing)
{
    GenericDynamicVBO vbo(device, 2, 4096, 1024);
    auto frame = [&]
    {
        NextFrame(vbo);
        for (int i = 0; i < 50; ++i)
        {
            DynamicVBOChunkHandle handle;
            ASSERT_TRUE(vbo.GetChunk(20, 4, 6, kPrimitiveTriangles, &handle));
            vbo.ReleaseChunk(handle, 4, 6);
            VertexChannelBindings bindings;
            vbo.DrawChunk(handle, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
        }
    };
    frame();
    device.ClearCalls();
    frame();
    frame();
    EXPECT_EQ(0u, device.CountCalls("CreateVertexBuffer"));
    EXPECT_EQ(0u, device.CountCalls("CreateIndexBuffer"));
    EXPECT_EQ(0u, device.CountCalls("UpdateBuffer"));
    EXPECT_EQ(100u, device.CountCalls("DrawBuffers"));
}

TEST_F(DynamicVBOTest, ADrawWithoutRangesCoversTheChunkAtItsOffset)
{
    GenericDynamicVBO vbo(device, 2, 4096, 256);
    NextFrame(vbo);
    DynamicVBOChunkHandle first;
    ASSERT_TRUE(vbo.GetChunk(20, 3, 0, kPrimitiveTriangles, &first));
    vbo.ReleaseChunk(first, 3, 0);
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(vbo.GetChunk(20, 10, 0, kPrimitiveTriangles, &second));
    vbo.ReleaseChunk(second, 10, 0);
    device.ClearCalls();
    VertexChannelBindings bindings;
    vbo.DrawChunk(second, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
    const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
    ASSERT_EQ(1u, draws.size());
    EXPECT_NE(std::string::npos, draws[0].find("0:0:0:0:3:10")) << draws[0];
}

// A chunk granted while another is still being written starts where that one started; its
// release then places it behind the other, and its draw names the vertex of where it was
// placed, not of where it was granted.
TEST_F(DynamicVBOTest, AChunkGrantedBeforeTheLastIsReleasedIsDrawnWhereItsReleasePlacedIt)
{
    struct Case
    {
        uint32_t secondStride, secondVertices, secondIndices;
        const char* firstRange;  // topology:firstIndexByte:indexCount:baseVertex:firstVertex:vertexCount
        const char* secondRange;
    };
    const Case cases[] = {
        {24, 2, 0, "\"0:0:6:0:0:4\"", "\"0:0:0:0:4:2\""},  // 96 bytes behind: vertex 4
        {20, 3, 3, "\"0:0:6:0:0:4\"", "\"0:12:3:5:0:3\""}, // 96 bytes of stride 20: vertex 5, rounded up
        {32, 1, 0, "\"0:0:6:0:0:4\"", "\"0:0:0:0:3:1\""},  // 96 bytes of stride 32: vertex 3
    };
    VertexChannelBindings bindings;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("second stride " + std::to_string(c.secondStride));
        GenericDynamicVBO vbo(device, 2, 4096, 256);
        NextFrame(vbo);
        DynamicVBOChunkHandle first, second;
        ASSERT_TRUE(vbo.GetChunk(24, 4, 6, kPrimitiveTriangles, &first));
        ASSERT_TRUE(vbo.GetChunk(c.secondStride, c.secondVertices, c.secondIndices, kPrimitiveTriangles, &second));
        EXPECT_EQ(first.vertexData, second.vertexData);
        vbo.ReleaseChunk(first, 4, 6);
        vbo.ReleaseChunk(second, c.secondVertices, c.secondIndices);
        device.ClearCalls();
        vbo.DrawChunk(first, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
        vbo.DrawChunk(second, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
        const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
        ASSERT_EQ(2u, draws.size());
        EXPECT_NE(std::string::npos, draws[0].find(c.firstRange)) << draws[0];
        EXPECT_NE(std::string::npos, draws[1].find(c.secondRange)) << draws[1];
    }
}

// Chunks of many strides packed into one shared buffer: each draw names its chunk in
// whole vertices of its own stride (rounded up where a range starts inside a vertex),
// and each chunk starts at the next multiple of its stride, its indices too.
TEST_F(DynamicVBOTest, ChunksOfMixedStridesAreDrawnAtTheirVertexOffsets)
{
    struct Case
    {
        uint32_t stride, vertices, indices;
        uint32_t rangeByteOffset; // of a ranged draw inside the chunk
    };
    const Case cases[] = {{24, 4, 6, 0},   {24, 4, 6, 5},   {7, 3, 0, 0},    {1, 5, 0, 3},  {88, 2, 3, 1},
                          {3, 10, 0, 2},   {4097, 1, 0, 4096}, {2, 9, 4, 1}, {24, 1, 0, 23}, {65537, 2, 2, 65537},
                          {7, 3, 5, 6},    {1, 1, 1, 0}};
    GenericDynamicVBO vbo(device, 2, 1u << 20, 1u << 20); // room for all in one buffer each
    NextFrame(vbo);
    auto roundUp = [](uint64_t offset, uint64_t stride) { return (offset + stride - 1) / stride * stride; };
    uint64_t vertexOffset = 0, indexOffset = 0;
    bool anyVertices = false, anyIndices = false;
    VertexChannelBindings bindings;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("stride " + std::to_string(c.stride) + ", " + std::to_string(c.indices) + " indices");
        const DynamicVBOChunkHandle handle = Written(vbo, c.stride, c.vertices, c.indices);
        if (anyVertices)
            vertexOffset = roundUp(vertexOffset, c.stride);
        if (c.indices != 0 && anyIndices)
            indexOffset = roundUp(indexOffset, c.stride);
        anyVertices = true;
        anyIndices = anyIndices || c.indices != 0;

        const std::string first = std::to_string((vertexOffset + c.stride - 1) / c.stride);
        const std::string ranged = std::to_string((vertexOffset + c.rangeByteOffset + c.stride - 1) / c.stride);
        // firstIndexByte:indexCount:baseVertex:firstVertex: of the whole chunk and of the range.
        const std::string whole = c.indices != 0
                                      ? std::to_string(indexOffset) + ":" + std::to_string(c.indices) + ":" + first + ":0:"
                                      : "0:0:0:" + first + ":";
        const std::string part = c.indices != 0 ? std::to_string(indexOffset + 2) + ":" + std::to_string(c.indices) +
                                                      ":" + ranged + ":0:"
                                                : "0:0:0:" + ranged + ":";
        device.ClearCalls();
        vbo.DrawChunk(handle, bindings, kVertexChannelMaskPosition, nullptr, nullptr, 0);
        const DynamicVBOChunkRange range{c.stride, c.rangeByteOffset, c.vertices, 2, c.indices};
        vbo.DrawChunk(handle, bindings, kVertexChannelMaskPosition, nullptr, &range, 1);
        const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
        ASSERT_EQ(2u, draws.size());
        // The range text is quoted whole: topology 0, then the range's fields.
        EXPECT_NE(std::string::npos, draws[0].find("\"0:" + whole + std::to_string(c.vertices) + "\"")) << draws[0];
        EXPECT_NE(std::string::npos, draws[1].find("\"0:" + part + std::to_string(c.vertices) + "\"")) << draws[1];

        vertexOffset += uint64_t(c.stride) * c.vertices;
        indexOffset += uint64_t(c.indices) * 2;
    }
}

// After a frame that spilled into a second shared buffer, the next frame starts again at
// the start of the first one, for vertices and indices alike.
TEST_F(DynamicVBOTest, ANewFrameStartsAgainAtTheFirstBuffer)
{
    GenericDynamicVBO vbo(device, 2, 4096, 256);
    NextFrame(vbo);
    const DynamicVBOChunkHandle first = Written(vbo, 16, 10, 6);
    Written(vbo, 16, 300, 200); // into the second buffers
    ASSERT_EQ(2u, vbo.GetVertexBufferCount());
    ASSERT_EQ(2u, vbo.GetIndexBufferCount());

    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        NextFrame(vbo);
        const DynamicVBOChunkHandle again = Written(vbo, 16, 10, 6);
        EXPECT_EQ(first.vertexData, again.vertexData);
        EXPECT_EQ(first.indexData, again.indexData);
        // And the next one behind it in the same buffers, as in the first frame.
        const DynamicVBOChunkHandle behind = Written(vbo, 16, 10, 6);
        EXPECT_EQ(static_cast<uint8_t*>(first.vertexData) + 160, behind.vertexData);
        EXPECT_EQ(static_cast<uint8_t*>(first.indexData) + 16, behind.indexData);
    }
}
