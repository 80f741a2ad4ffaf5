// Batched drawing of mesh renderers: which runs become one static-batch draw, one dynamic
// batch or single draws, and the batch-building steps.
#include <cstring>

#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"

using namespace meshes_test;

namespace
{
// Turns lists of renderers into one batched draw and lets the tests count what reached the
// recording device.
class MeshBatchingTest : public MeshRenderingTest
{
protected:
    // Instances beyond the end of `transformTypes` or `subMeshes` get transform type 1 and
    // sub-mesh 0, so a test lists just what it varies. Matrices are identity. The batch merely
    // points into the local instance array, so that array must live until RenderMultiple returns.
    // Earlier calls are cleared first, which makes later counts cover this draw alone.
    void Draw(const std::vector<MeshRenderer*>& renderers, uint32_t channels, bool dynamicAllowed = true,
              std::vector<uint32_t> transformTypes = {}, std::vector<int32_t> subMeshes = {})
    {
        std::vector<BatchInstanceData> instances(renderers.size());
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            instances[i].worldMatrix.SetIdentity();
            instances[i].renderer = renderers[i];
            instances[i].subMeshIndex = i < subMeshes.size() ? subMeshes[i] : 0;
            instances[i].transformType = i < transformTypes.size() ? transformTypes[i] : 1;
        }
        BatchRenderingInstances batch;
        batch.instances = instances.data();
        batch.count = uint32_t(instances.size());
        batch.dynamicBatchingAllowed = dynamicAllowed ? 1 : 0;
        device.ClearCalls();
        MeshRenderer::RenderMultiple(batch, Bindings(channels), false);
    }

    size_t Count(const char* name) const { return device.CountCalls(name); }
};
} // namespace

// The first two renderers share the combined mesh and can be joined into one call with two ranges;
// the third uses another mesh and needs its own call.
TEST_F(MeshBatchingTest, SubMeshesOfOneStaticBatchAreOneDrawEachBatchItsOwn)
{
    Mesh* combined = NewGrid(3, true, "combined");
    combined->SetSubMeshCount(2, false);
    // These indices span vertices 3 to 6, which gives the second range its first vertex 3 and
    // vertex count 4.
    const uint32_t second[3] = {3, 4, 6};
    ASSERT_TRUE(combined->SetTriangles(second, 3, 1, kPrimitiveTriangles));
    Mesh* otherBatch = NewGrid(2, true, "other batch");
    std::vector<MeshRenderer*> renderers;
    for (Mesh* mesh : {combined, combined, otherBatch})
    {
        MeshRenderer* renderer = NewRenderedObject(mesh);
        renderer->ResizeSubsetIndices();
        // The list grows after each call, so the subset indices are 0, 1, 0, matching the
        // sub-meshes passed to Draw.
        renderer->SetSubsetIndex(0, int32_t(renderers.size() % 2));
        renderers.push_back(renderer);
    }
    Draw(renderers, kVertexChannelMaskPosition, true, {}, {0, 1, 0});
    const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
    ASSERT_EQ(2u, draws.size());
    // A grid of 3 by 3 vertices has four squares, hence 24 indices. At two bytes each they fill 48
    // bytes, where the second sub-mesh starts.
    EXPECT_NE(std::string::npos, draws[0].find("0:0:24:0:0:9 0:48:3:0:3:4")) << draws[0];
    EXPECT_EQ(2u, Count("AddBatchStats"));
    EXPECT_EQ(0u, Count("BeginDynamicBatching"));
}

// Each row changes a condition of dynamic batching and states how many batches, batched meshes and
// single draws must result.
TEST_F(MeshBatchingTest, TheDecisionTable)
{
    const uint32_t position = kVertexChannelMaskPosition;
    const uint32_t positionNormal = kVertexChannelMaskPosition | kVertexChannelMaskNormal;
    struct Case
    {
        const char* name;
        std::vector<uint32_t> sides; // vertices per side of each grid
        std::vector<bool> normals;
        uint32_t channels;
        std::vector<uint32_t> transformTypes;
        bool dynamicAllowed;
        size_t batches;   // dynamic batches
        size_t batched;   // meshes in them
        size_t alone;     // single draws
    };
    // The limits follow from the sides: 18 gives 324 vertices, over 300, while 17 gives 289. With
    // one channel that is 289 attributes, but with four it is 1156, over 900. In the mirrored case
    // the middle mesh splits three into runs of one, and a run of one is drawn alone.
    const Case cases[] = {
        {"three small meshes", {3, 3, 3}, {true, true, true}, positionNormal, {}, true, 1, 3, 0},
        {"one small mesh is drawn alone", {3}, {true}, positionNormal, {}, true, 0, 0, 1},
        {"batching not allowed", {3, 3}, {true, true}, positionNormal, {}, false, 0, 0, 2},
        {"over 300 vertices", {18, 18}, {true, true}, position, {}, true, 0, 0, 2},
        {"289 vertices of one channel", {17, 17}, {true, true}, position, {}, true, 1, 2, 0},
        {"289 vertices of four channels pass 900 attributes", {17, 17}, {true, true},
         positionNormal | kVertexChannelMaskColor | kVertexChannelMaskTexCoord0, {}, true, 0, 0, 2},
        {"a mirrored mesh ends the run", {3, 3, 3}, {true, true, true}, positionNormal, {1, 5, 1}, true, 0, 0, 3},
        {"layouts that differ on a used channel", {3, 3}, {true, false}, positionNormal, {}, true, 0, 0, 2},
        {"layouts that differ on an unused channel", {3, 3}, {true, false}, position, {}, true, 1, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<MeshRenderer*> renderers;
        for (size_t i = 0; i < c.sides.size(); ++i)
            renderers.push_back(NewRenderedObject(NewGrid(c.sides[i], c.normals[i])));
        Draw(renderers, c.channels, c.dynamicAllowed, c.transformTypes);
        // Begin and end are both counted, so a batch left open fails the case.
        EXPECT_EQ(c.batches, Count("BeginDynamicBatching"));
        EXPECT_EQ(c.batches, Count("EndDynamicBatching"));
        EXPECT_EQ(c.batched, Count("DynamicBatchMesh"));
        EXPECT_EQ(c.alone, Count("DrawBuffers"));
    }
}

// The totals are sums over both grids: 9 + 4 = 13 vertices and 24 + 6 = 30 indices. The vertex
// size is 12 bytes of position, 12 of normal and 4 of colour.
TEST_F(MeshBatchingTest, ABatchAsksTheDeviceForItsTotalsAndKeepsTheDataAlive)
{
    std::vector<MeshRenderer*> renderers = {NewRenderedObject(NewGrid(3)), NewRenderedObject(NewGrid(2))};
    for (MeshRenderer* renderer : renderers)
        renderer->GetCachedMesh()->CreateMesh();
    Draw(renderers, kVertexChannelMaskPosition | kVertexChannelMaskNormal | kVertexChannelMaskColor, true, {1, 2});
    const std::vector<std::string> begin = device.CallsNamed("BeginDynamicBatching");
    ASSERT_EQ(1u, begin.size());
    // Position and normal from the meshes, the missing colour written white: 28 bytes.
    EXPECT_EQ("BeginDynamicBatching(7, 28, 13, 30)", begin[0]);
    // Neither grid has colours, so both calls carry the flag 2; the second adds 16 for its
    // transform type, giving 18.
    const std::vector<std::string> meshes = device.CallsNamed("DynamicBatchMesh");
    ASSERT_EQ(2u, meshes.size());
    EXPECT_EQ("DynamicBatchMesh(9, 24, 2)", meshes[0]) << "the white-colour flag";
    EXPECT_EQ("DynamicBatchMesh(4, 6, 18)", meshes[1]) << "non-uniform scale: normals by the inverse transpose";
    // One release per batched mesh: a hold on vertex data that was not given back would show up as
    // a lower count.
    EXPECT_EQ(2u, Count("ReleaseSharedVertexData"));
}

// Sub-mesh 1 is created but gets no indices, and both renderers ask for it. The run must end
// without even opening a batch.
TEST_F(MeshBatchingTest, RunsWithNothingToDrawDrawNothing)
{
    Mesh* mesh = NewGrid(3);
    mesh->SetSubMeshCount(2, false);
    std::vector<MeshRenderer*> renderers = {NewRenderedObject(mesh), NewRenderedObject(mesh)};
    Draw(renderers, kVertexChannelMaskPosition, true, {}, {1, 1});
    EXPECT_EQ(0u, Count("DrawBuffers"));
    EXPECT_EQ(0u, Count("BeginDynamicBatching"));
    EXPECT_EQ(0u, Count("DynamicBatchMesh"));
}

// Indices are rebased by subtracting the first vertex and adding the base: 3 - 3 + 100 = 100, up
// to 7 - 3 + 100 = 104. Strips also need joining indices between them, triangle lists do not.
TEST_F(MeshBatchingTest, AppendBatchIndicesJoinsStrips)
{
    const uint16_t strip[5] = {3, 4, 5, 6, 7};
    // The 9 plays the last index of the previous strip. The function picks it up from just before
    // its destination, so the pointer passed in has to have an index in front of it.
    uint16_t out[16] = {0, 9};
    const size_t written =
        AppendBatchIndices(out + 2, reinterpret_cast<const uint8_t*>(strip), 0, 5, 3, 100, true);
    ASSERT_EQ(8u, written);
    // The repeated 9 and the extra 100 form triangles without area that link the strips. Two links
    // and five indices make seven, so the last index is repeated to reach an even eight, which
    // keeps the winding of a strip appended next.
    const uint16_t expected[8] = {9, 100, 100, 101, 102, 103, 104, 104};
    EXPECT_EQ(0, std::memcmp(expected, out + 2, sizeof(expected)));

    const uint16_t triangles[3] = {5, 6, 7};
    // A list is rebased without links or padding, so three indices in give three out: 5, 6, 7
    // become 0, 1, 2.
    EXPECT_EQ(3u, AppendBatchIndices(out, reinterpret_cast<const uint8_t*>(triangles), 0, 3, 5, 0, false));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(2, out[2]);
}

// Vertices 2 and 3 of the grid are written from the start of the output, showing that the first
// vertex shifts the source and not the destination.
TEST_F(MeshBatchingTest, TransformBatchVerticesMovesPositionsAndCopiesTheRest)
{
    Mesh* mesh = NewGrid(2);
    const Vector2f uv[4] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
    mesh->SetUVs(0, uv, 4);
    VertexDataInfo info;
    mesh->GetVertexDataInfo(info);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(10, 20, 30));
    const uint32_t mask = kVertexChannelMaskPosition | kVertexChannelMaskNormal | kVertexChannelMaskTexCoord0;
    // Each vertex takes eight floats: three of position, three of normal and two of texture
    // coordinates.
    float out[2 * 8] = {};
    TransformBatchVertices(reinterpret_cast<uint8_t*>(out), matrix, info, 2, 2, mask, 0);
    // Vertex 2 at (0, 1, 0) moves to (10, 21, 30). The normal stays (0, 0, 1), as a translation
    // does not affect directions, and the coordinates are entries 2 and 3 of `uv`.
    const float expected[16] = {10, 21, 30, 0, 0, 1, 0.5f, 0.6f, 11, 21, 30, 0, 0, 1, 0.7f, 0.8f};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[i]) << i;
}
