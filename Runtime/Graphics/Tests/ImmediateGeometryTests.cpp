/*
 * Drives immediate-mode drawing through its Begin, attribute, Vertex and End calls and checks what
 * reaches a recording device. Vertices collect in batches of at most 768; a full batch is drawn
 * and another opened within the same Begin and End. Two routes are covered: chunks from a dynamic
 * vertex buffer, judged by the chunk calls, and a vertex buffer of the geometry's own, judged by
 * buffer updates and DrawBuffers calls. The caps choose the route, so they are reset around each
 * test, and a test that wants the second route switches over before its first Begin.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ImmediateGeometry.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"

namespace immediate_test
{
using gfx_test::DynamicVBODevice;
using gfx_test::FakeDynamicVBO;

ImmediateVertexData VertexAt(const std::vector<uint8_t>& bytes, size_t index)
{
    ImmediateVertexData vertex;
    std::memcpy(&vertex, bytes.data() + index * sizeof(vertex), sizeof(vertex));
    return vertex;
}

class ImmediateGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetGraphicsCaps(); }
    void TearDown() override { ResetGraphicsCaps(); }
    // The own-buffer path: no dynamic vertex buffer for immediate geometry.
    void UseOwnBuffer() { GetGraphicsCaps().usesDynamicVBOForImmediate = 0; }
    // Keeps the chunk calls in the order in which they were made, which CallsNamed, asked for one
    // name at a time, would lose. rfind with position 0 is a starts-with test.
    std::vector<std::string> Chunks() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : device.Calls())
        {
            if (call.rfind("GetChunk", 0) == 0 || call.rfind("ReleaseChunk", 0) == 0 ||
                call.rfind("DrawChunk", 0) == 0)
                calls.push_back(call);
        }
        return calls;
    }

    DynamicVBODevice device;
};

// Vertices 0 to 767 fill the first chunk. The next one opens with copies of 766 and 767, since a
// strip triangle needs the two vertices before it, so vertex 768 lands at index 2 and the second
// release counts 3.
TEST_F(ImmediateGeometryTest, LongStripContinuesInASecondBatchWithItsLastTwoVertices)
{
    device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    for (int i = 0; i < 769; ++i)
        device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device.ImmediateEnd();

    const std::vector<std::string> expected = {
        "GetChunk(88, 768, 0, 1)",  "ReleaseChunk(0, 768, 0)", "DrawChunk(0, 127, 127, 0)",
        "GetChunk(88, 768, 0, 1)",  "ReleaseChunk(1, 3, 0)",   "DrawChunk(1, 127, 127, 0)",
    };
    EXPECT_EQ(Chunks(), expected);
    const FakeDynamicVBO& vbo = *device.vbo;
    ASSERT_EQ(vbo.chunks.size(), 2u);
    EXPECT_EQ(VertexAt(vbo.chunks[1]->vertices, 0).position[0], 766.0f);
    EXPECT_EQ(VertexAt(vbo.chunks[1]->vertices, 1).position[0], 767.0f);
    EXPECT_EQ(VertexAt(vbo.chunks[1]->vertices, 2).position[0], 768.0f);
}

// A list of separate triangles carries nothing over: 768 vertices are 256 whole triangles. The
// batch is drawn as its last vertex arrives, not at the next one.
TEST_F(ImmediateGeometryTest, FullTriangleBatchDrawsOnceAndLeavesAnEmptyOpenBatch)
{
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 768; ++i)
        device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    ImmediateGeometry& immediate = device.GetImmediateGeometry();
    EXPECT_TRUE(immediate.IsOpen());
    EXPECT_EQ(immediate.GetVertexCount(), 0);
    EXPECT_EQ(device.vbo->chunks[0]->releasedVertices, 768u);
    // A lone vertex is released at the end but not drawn, as it makes no triangle; hence there is
    // no second DrawChunk.
    device.ImmediateVertex(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(immediate.GetVertexCount(), 1);
    device.ImmediateEnd();
    EXPECT_FALSE(immediate.IsOpen());

    const std::vector<std::string> expected = {
        "GetChunk(88, 768, 0, 0)", "ReleaseChunk(0, 768, 0)", "DrawChunk(0, 127, 127, 0)",
        "GetChunk(88, 768, 0, 0)", "ReleaseChunk(1, 1, 0)",
    };
    EXPECT_EQ(Chunks(), expected);
}

// When the buffer hands out no chunk, Begin leaves the geometry closed, and the Vertex and End
// calls after it have no effect.
TEST_F(ImmediateGeometryTest, RefusedChunkKeepsTheBatchClosed)
{
    device.Fake().refuse = true;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateEnd();
    EXPECT_FALSE(device.GetImmediateGeometry().IsOpen());
    EXPECT_EQ(Chunks(), std::vector<std::string>{"GetChunk(88, 768, 0, 0)"});
}

// Six vertices are one whole quad and two left over. All six are copied, 6 * 88 = 528 bytes, but
// the draw uses just the 6 indices of the first quad.
TEST_F(ImmediateGeometryTest, QuadsOnTheOwnBufferDrawAsIndexedTriangles)
{
    UseOwnBuffer();
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    device.ImmediateColor(0.5f, 0.25f, 0.125f, 1.0f);
    device.ImmediateTexCoord(2, 7.0f, 8.0f, 9.0f);
    for (int i = 0; i < 6; ++i)
        device.ImmediateVertex(static_cast<float>(i), 1.0f, 2.0f);
    device.ImmediateEnd();

    EXPECT_EQ(device.CountCalls("CreateVertexBuffer"), 1u);
    const std::vector<std::string> updates = device.CallsNamed("UpdateBuffer");
    ASSERT_EQ(updates.size(), 2u);
    // The vertex buffer is sized for a full batch with no data yet, 768 * 88 = 67584 bytes. The
    // index buffer is filled once for 192 quads of six 16-bit indices, 192 * 12 = 2304 bytes.
    EXPECT_NE(updates[0].find(", 1, 1, 67584, null, 0)"), std::string::npos) << updates[0];
    EXPECT_NE(updates[1].find(", 0, 1, 2304, "), std::string::npos) << updates[1];
    EXPECT_EQ(device.CallsNamed("EndBufferWrite").size(), 1u);
    EXPECT_NE(device.CallsNamed("EndBufferWrite")[0].find(", 528)"), std::string::npos);
    const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
    ASSERT_EQ(draws.size(), 1u);
    // One range: triangles, 6 indices, 6 vertices of 88 bytes.
    EXPECT_EQ(draws[0], "DrawBuffers(ptr, 1, 88, 1, \"0:0:6:0:0:6\", null, 127)");

    // The shared quad indices: c+1, c+2, c, c+2, c+3, c for each quad.
    const RecordingGfxDevice::RecordingIndexBuffer* indices = nullptr;
    const RecordingGfxDevice::RecordingVertexBuffer* vertices = nullptr;
    device.ForEachBuffer(kGfxBufferKindIndex, [&](GfxBuffer* buffer) {
        indices = static_cast<RecordingGfxDevice::RecordingIndexBuffer*>(buffer);
    });
    device.ForEachBuffer(kGfxBufferKindVertex, [&](GfxBuffer* buffer) {
        vertices = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(buffer);
    });
    ASSERT_NE(indices, nullptr);
    ASSERT_EQ(indices->bytes.size(), 2304u);
    uint16_t first[12];
    std::memcpy(first, indices->bytes.data(), sizeof(first));
    const uint16_t expected[12] = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(0, std::memcmp(first, expected, sizeof(first)));
    // The last quad starts at vertex 191 * 4 = 764, so its indices are 765, 766, 764, 766, 767,
    // 764.
    uint16_t last[6];
    std::memcpy(last, indices->bytes.data() + 2304 - 12, sizeof(last));
    EXPECT_EQ(last[2], 764);
    EXPECT_EQ(last[4], 767);

    // Each vertex was copied whole: position, colour and all four texture coordinates.
    ASSERT_NE(vertices, nullptr);
    const ImmediateVertexData fifth = VertexAt(vertices->bytes, 5);
    EXPECT_EQ(fifth.position[0], 5.0f);
    EXPECT_EQ(fifth.position[2], 2.0f);
    EXPECT_EQ(fifth.color[1], 0.25f);
    EXPECT_EQ(fifth.texCoords[2][2], 9.0f);
    EXPECT_EQ(fifth.texCoords[1][0], 0.0f);

    // A second batch reuses both buffers.
    device.ClearCalls();
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (int i = 0; i < 4; ++i)
        device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateEnd();
    EXPECT_EQ(device.CountCalls("CreateVertexBuffer") + device.CountCalls("CreateIndexBuffer"), 0u);
    EXPECT_EQ(device.CountCalls("DrawBuffers"), 1u);
}

// A batch too short for one primitive is dropped: a line needs 2 vertices, a triangle or triangle
// strip 3, a point 1. With native quads the quad goes out under its own topology, with a null
// index buffer.
TEST_F(ImmediateGeometryTest, NativeQuadsAndOtherTopologiesDrawWithoutIndices)
{
    UseOwnBuffer();
    GetGraphicsCaps().hasNativeQuads = 1;
    struct Case
    {
        PrimitiveTopology topology;
        int vertices;
        bool draws;
    };
    const Case cases[] = {
        {kPrimitiveQuads, 4, true},        {kPrimitiveLines, 1, false},    {kPrimitiveLines, 2, true},
        {kPrimitiveLineStrip, 1, false},   {kPrimitivePoints, 1, true},    {kPrimitiveTriangleStrip, 2, false},
        {kPrimitiveTriangles, 2, false},
    };
    for (const Case& c : cases)
    {
        device.ClearCalls();
        device.ImmediateBegin(c.topology, nullptr);
        for (int i = 0; i < c.vertices; ++i)
            device.ImmediateVertex(0.0f, 0.0f, 0.0f);
        device.ImmediateEnd();
        const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
        ASSERT_EQ(draws.size(), c.draws ? 1u : 0u) << c.topology;
        if (c.draws)
        {
            const std::string range = std::to_string(c.topology) + ":0:0:0:0:" + std::to_string(c.vertices);
            EXPECT_EQ(draws[0], "DrawBuffers(null, 1, 88, 1, \"" + range + "\", null, 127)");
        }
    }
    EXPECT_EQ(device.CountCalls("CreateIndexBuffer"), 0u);
}

TEST_F(ImmediateGeometryTest, AttributesAndTheirResets)
{
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    ImmediateGeometry& immediate = device.GetImmediateGeometry();
    device.ImmediateTexCoordAll(1.0f, 2.0f, 3.0f);
    // Units run from 0 to 3. Calls for 4 and -1 are ignored, since writing them would fall outside
    // the four coordinates of the current vertex.
    device.ImmediateTexCoord(4, 9.0f, 9.0f, 9.0f);
    device.ImmediateTexCoord(-1, 9.0f, 9.0f, 9.0f);
    for (int unit = 0; unit < 4; ++unit)
        EXPECT_EQ(immediate.GetCurrentVertex().texCoords[unit][1], 2.0f) << unit;
    device.ImmediateNormal(0.0f, 1.0f, 0.0f);
    device.ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);

    // A second Begin while open changes nothing.
    device.ImmediateBegin(kPrimitiveLines, nullptr);
    EXPECT_EQ(immediate.GetCurrentVertex().normal[1], 1.0f);

    // InvalidateState puts the current attributes back to their defaults. The colour was set to 0
    // above so that its return to 1 shows.
    device.InvalidateState();
    EXPECT_EQ(immediate.GetCurrentVertex().normal[1], 0.0f);
    EXPECT_EQ(immediate.GetCurrentVertex().color[0], 1.0f);
    EXPECT_EQ(immediate.GetCurrentVertex().texCoords[3][2], 0.0f);
    device.ImmediateEnd();
    EXPECT_EQ(device.CountCalls("GetChunk"), 1u);
}

// A binding maps a vertex component to a source channel, with -1 for unbound. Position, normal,
// colour and four texture coordinates take channels 0 to 6, which gives the mask 0x7F. With
// generic attributes the same seven channels move to components 12 to 18.
TEST_F(ImmediateGeometryTest, DefaultBindingsFollowTheCaps)
{
    {
        DynamicVBODevice plain;
        const VertexChannelBindings& bindings = plain.GetImmediateGeometry().GetDefaultBindings();
        EXPECT_EQ(bindings.channels[kVertexCompVertex], 0);
        EXPECT_EQ(bindings.channels[kVertexCompNormal], 1);
        EXPECT_EQ(bindings.channels[kVertexCompColor], 2);
        EXPECT_EQ(bindings.channels[kVertexCompTexCoord0 + 3], 6);
        EXPECT_EQ(bindings.usedChannels, 0x7Fu);
    }
    GetGraphicsCaps().usesGenericAttributesForImmediate = 1;
    DynamicVBODevice generic;
    const VertexChannelBindings& bindings = generic.GetImmediateGeometry().GetDefaultBindings();
    EXPECT_EQ(bindings.channels[kVertexCompVertex], -1);
    EXPECT_EQ(bindings.channels[12], 0);
    EXPECT_EQ(bindings.channels[13], 1);
    EXPECT_EQ(bindings.channels[14], 2);
    EXPECT_EQ(bindings.channels[18], 6);

    // Given bindings replace the default ones for the batch.
    VertexChannelBindings positionOnly;
    // Channel 0 alone gives the used mask 1 in the DrawChunk call, while 127 stays as the mask of
    // what the vertices contain.
    positionOnly.Bind(0, kVertexCompVertex);
    generic.ImmediateBegin(kPrimitivePoints, &positionOnly);
    generic.ImmediateVertex(0.0f, 0.0f, 0.0f);
    generic.ImmediateEnd();
    EXPECT_EQ(generic.CallsNamed("DrawChunk"), std::vector<std::string>{"DrawChunk(0, 1, 127, 0)"});
}

// The last argument picks the shape, and an unknown one logs without touching the device. Shape 0
// is a cube: 6 faces of 4 corners, each the centre plus or minus the size, so the first vertex is
// (1 + 0.5, 2 - 0.5, 3 - 0.5).
TEST_F(ImmediateGeometryTest, Shapes)
{
    {
        LogCapture log;
        device.ImmediateShape(0.0f, 0.0f, 0.0f, 1.0f, 2);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unknown ImmediateShape"});
        EXPECT_TRUE(device.Calls().empty());
    }

    device.ImmediateShape(1.0f, 2.0f, 3.0f, 0.5f, 0);
    ASSERT_EQ(device.vbo->chunks.size(), 1u);
    EXPECT_EQ(device.vbo->chunks[0]->releasedVertices, 24u);
    const ImmediateVertexData first = VertexAt(device.vbo->chunks[0]->vertices, 0);
    EXPECT_EQ(first.position[0], 1.5f);
    EXPECT_EQ(first.position[1], 1.5f);
    EXPECT_EQ(first.position[2], 2.5f);
    const ImmediateVertexData last = VertexAt(device.vbo->chunks[0]->vertices, 23);
    EXPECT_EQ(last.position[0], 1.5f);
    EXPECT_EQ(last.position[1], 2.5f);
    EXPECT_EQ(last.position[2], 3.5f);

    device.ImmediateShape(0.0f, 0.0f, 0.0f, 2.0f, 1);
    ASSERT_EQ(device.vbo->chunks.size(), 2u);
    // Twelve five-cornered faces, each a fan of three triangles: 12 * 3 * 3 = 108. A fan runs 0 1
    // 2, 0 2 3, 0 3 4, which puts corner 4 at vertex 8.
    EXPECT_EQ(device.vbo->chunks[1]->releasedVertices, 108u);
    // The first fan starts at corner 0, then corners 1 and 2.
    const ImmediateVertexData corner1 = VertexAt(device.vbo->chunks[1]->vertices, 1);
    EXPECT_FLOAT_EQ(corner1.position[0], 2.0f * 1.258408f * 0.188f);
    EXPECT_FLOAT_EQ(corner1.position[2], 2.0f * 1.258408f * 0.795f);
    const ImmediateVertexData fan3 = VertexAt(device.vbo->chunks[1]->vertices, 8);
    EXPECT_FLOAT_EQ(fan3.position[0], 2.0f * 1.258408f * 0.188f); // corner 4
    EXPECT_FLOAT_EQ(fan3.position[1], 2.0f * 1.258408f * -0.577f);
}

// The own-buffer route with a device that makes no buffers ends like a refused chunk: the batch
// stays closed and no buffer is opened for writing.
TEST_F(ImmediateGeometryTest, WithoutBuffersNothingIsWritten)
{
    UseOwnBuffer();
    device.makesBuffers = false;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateEnd();
    EXPECT_FALSE(device.GetImmediateGeometry().IsOpen());
    EXPECT_EQ(device.CountCalls("DrawBuffers"), 0u);
    EXPECT_EQ(device.CountCalls("BeginBufferWrite"), 0u);
}
} // namespace immediate_test
