/*
 * Runs small meshes through the device's dynamic batching and checks the vertices, indices, call
 * log and statistics that come out. A test begins a batch, adds meshes through Batch() and ends
 * it; the device obtains one chunk from the fake buffer, has CopyVertices fill it, then releases
 * and draws it. The copy routines and g_Copies are global, so the fixture sets them before each
 * test and takes the routines out again afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"

namespace dynamic_batching_test
{
using gfx_test::DynamicVBODevice;

// Equals the two int32_t values CopyVertices writes per vertex (2 * 4 bytes); a smaller stride
// would make neighbouring vertices overwrite each other.
constexpr int32_t kStride = 8;

// Writes each vertex as {firstVertex + i, channels} and counts the calls.
int g_Copies = 0;
int32_t CopyVertices(uint8_t* dest, const Matrix4x4f&, const VertexData&, int32_t firstVertex, int32_t vertexCount,
                     uint32_t channels, int32_t)
{
    ++g_Copies;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        // The source vertex number is stored instead of a position, so a test can tell from the
        // chunk's bytes which mesh vertex landed in which slot.
        const int32_t words[2] = {firstVertex + i, static_cast<int32_t>(channels)};
        std::memcpy(dest + i * kStride, words, sizeof(words));
    }
    return vertexCount;
}

// The batch copies only pass the mesh's vertex data on.
const VertexData& NoVertexData()
{
    static const int32_t placeholder = 0;
    return reinterpret_cast<const VertexData&>(placeholder);
}

class DynamicBatchingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Copies = 0;
        DynamicBatchCopyRoutines routines;
        routines.copyVertices = &CopyVertices;
        SetDynamicBatchCopyRoutines(routines);
        // One bound channel gives the usedChannels value of 1 that the DrawChunk log entry shows.
        bindings.Bind(0, kVertexCompVertex);
    }
    void TearDown() override { SetDynamicBatchCopyRoutines(DynamicBatchCopyRoutines()); }
    // The chunk's index vector keeps its full requested size even when less was used, so count
    // picks out the written part; it must not exceed that size.
    std::vector<uint16_t> Indices(size_t chunk, uint32_t count) const
    {
        const std::vector<uint16_t>& all = device.vbo->chunks[chunk]->indices;
        return std::vector<uint16_t>(all.begin(), all.begin() + count);
    }
    void Batch(int32_t firstVertex, int32_t vertexCount, const std::vector<uint16_t>& indices)
    {
        device.DynamicBatchMesh(Matrix4x4f::identity, NoVertexData(), firstVertex, vertexCount, indices.data(),
                                static_cast<int32_t>(indices.size()), 0);
    }

    DynamicVBODevice device;
    VertexChannelBindings bindings;
};

TEST_F(DynamicBatchingTest, QuadMeshesAreExpandedIntoOneDrawnChunk)
{
    device.BeginDynamicBatching(bindings, 0x5, kStride, nullptr, 16, 8, kPrimitiveQuads);
    // The limit of 8 quad indices is turned into room for triangles: 8 / 4 = 2 quads, at 6 indices
    // each, makes 12.
    EXPECT_EQ(device.CallsNamed("GetChunk"), std::vector<std::string>{"GetChunk(8, 16, 12, 0)"});
    // Indices are rebased from firstVertex to the mesh's place in the chunk: 10 to 13 become 0 to
    // 3 here, while the next mesh's 0 to 3 become 4 to 7.
    Batch(10, 4, {10, 11, 12, 13});
    Batch(0, 4, {0, 1, 2, 3});
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[12] = 9.0f;
    device.SetWorldMatrix(world);
    device.EndDynamicBatching(0);

    EXPECT_EQ(Indices(0, 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    int32_t vertex[2];
    // Slot 5 is the second vertex of the second mesh, after the first mesh's four, so it must hold
    // source vertex 0 + 1 and channel mask 0x5.
    std::memcpy(vertex, device.vbo->chunks[0]->vertices.data() + 5 * kStride, sizeof(vertex));
    EXPECT_EQ(vertex[0], 1);
    EXPECT_EQ(vertex[1], 5);
    EXPECT_EQ(device.CallsNamed("ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(0, 8, 12)"});
    EXPECT_EQ(device.CallsNamed("DrawChunk"), std::vector<std::string>{"DrawChunk(0, 1, 5, 0)"});
    EXPECT_EQ(device.GetWorldMatrix().m_Data[12], 0.0f) << "drawn with the identity";
    const GfxDeviceStats::BatchStats& stats = device.GetFrameStats().GetCounters().dynamicBatching;
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.meshes, 2);
    // Primitives are counted as triangles, two for each of the two quads.
    EXPECT_EQ(stats.primitives, 4);
    EXPECT_EQ(stats.vertices, 8);

    // The batch is over: further meshes and ends do nothing.
    Batch(0, 4, {0, 1, 2, 3});
    device.EndDynamicBatching(0);
    EXPECT_EQ(g_Copies, 2);
    EXPECT_EQ(device.CountCalls("DrawChunk"), 1u);
}

TEST_F(DynamicBatchingTest, StripsAreJoinedKeepingTheirWinding)
{
    device.BeginDynamicBatching(bindings, 0x1, kStride, nullptr, 32, 64, kPrimitiveTriangleStrip);
    Batch(0, 3, {0, 1, 2});
    // The strips are joined by repeating the last old index and the first new one, which yields
    // triangles without area. Winding alternates along a strip, so each mesh has to start at an
    // even position: 3 + 3 joining indices puts this one at 6, and 10 + 2 puts the next at 12.
    Batch(0, 4, {0, 1, 2, 3});
    Batch(0, 4, {0, 1, 2, 3});
    device.EndDynamicBatching(0);
    // After 3 indices (odd) one more copy of the joining index; after 10 (even) none.
    EXPECT_EQ(Indices(0, 16), (std::vector<uint16_t>{0, 1, 2, 2, 3, 3, 3, 4, 5, 6, 6, 7, 7, 8, 9, 10}));
    EXPECT_EQ(device.CallsNamed("ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(0, 11, 16)"});
}

TEST_F(DynamicBatchingTest, MeshesThatDoNotFitTheChunkAreLeftOut)
{
    device.BeginDynamicBatching(bindings, 0x1, kStride, nullptr, 6, 6, kPrimitiveTriangles);
    Batch(0, 4, {0, 1, 2});
    Batch(0, 4, {0, 1, 2}); // two vertices too many
    Batch(0, 2, {0, 1, 1, 0}); // one index too many
    // Brings the chunk to exactly 6 vertices and 6 indices, so a full chunk is still accepted and
    // the two rejected meshes neither used up room nor ended the batch.
    Batch(0, 2, {0, 1, 1});
    device.EndDynamicBatching(0);
    EXPECT_EQ(device.CallsNamed("ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(0, 6, 6)"});
    EXPECT_EQ(device.GetFrameStats().GetCounters().dynamicBatching.meshes, 2);
}

TEST_F(DynamicBatchingTest, RefusedChunkOrNoCopyRoutineBatchesNothing)
{
    // Fake() creates the buffer on the spot, so the refusal is in place before the batch asks for
    // its chunk.
    device.Fake().refuse = true;
    device.BeginDynamicBatching(bindings, 0x1, kStride, nullptr, 6, 6, kPrimitiveTriangles);
    Batch(0, 3, {0, 1, 2});
    device.EndDynamicBatching(0);
    EXPECT_EQ(g_Copies, 0);
    EXPECT_EQ(device.CountCalls("ReleaseChunk") + device.CountCalls("DrawChunk"), 0u);
    EXPECT_EQ(device.GetFrameStats().GetCounters().dynamicBatching.batches, 0);

    device.Fake().refuse = false;
    SetDynamicBatchCopyRoutines(DynamicBatchCopyRoutines());
    device.BeginDynamicBatching(bindings, 0x1, kStride, nullptr, 6, 6, kPrimitiveTriangles);
    Batch(0, 3, {0, 1, 2});
    device.EndDynamicBatching(0);
    // Without a copy routine the chunk is still obtained and has to be given back, with zero
    // counts. The single entry also confirms that the refused batch released nothing.
    EXPECT_EQ(device.CallsNamed("ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(0, 0, 0)"});
    EXPECT_EQ(device.GetFrameStats().GetCounters().dynamicBatching.meshes, 0);
}
} // namespace dynamic_batching_test
