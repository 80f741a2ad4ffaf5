/*
 * Checks how a mesh keeps the indices of its sub-meshes in one shared buffer of 16-bit values. The
 * tests start from NewQuad, whose single sub-mesh holds the six indices 0, 1, 2, 0, 2, 3 over four
 * vertices and so fills 12 bytes. They change ranges through SetTriangles, SetIndices and
 * SetSubMeshCount, then compare byte offsets, vertex ranges and the indices read back. Ranges and
 * fields that these setters are not asked to make are written straight into a SubMesh through
 * const_cast.
 */
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

using namespace meshes_test;

TEST_F(MeshTest, SetIndicesRepacksLaterSubMeshes)
{
    Mesh* mesh = NewQuad();
    mesh->SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[3] = {2, 3, 0};
    ASSERT_TRUE(mesh->SetTriangles(first, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetTriangles(second, 3, 1, kPrimitiveTriangles));
    // Input is 32-bit but stored as 16-bit, so three indices take 6 bytes and the next range
    // starts there.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);

    const uint32_t six[6] = {3, 2, 1, 1, 0, 3};
    ASSERT_TRUE(mesh->SetTriangles(six, 6, 0, kPrimitiveTriangles));
    // Six indices now take 12 bytes. The later range moves by 6 and must still read back the same
    // indices, which shows that its bytes moved with its offset.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(Indices(*mesh, 1), (std::vector<uint32_t>{2, 3, 0}));
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{3, 2, 1, 1, 0, 3}));
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 4u);

    // Shrinking drops bytes at the range's start; a null array with no count empties it.
    const uint32_t three[3] = {1, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(three, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    // The vertex range runs from the lowest to the highest index used: 1 to 3 gives a first vertex
    // of 1 and a count of 3.
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 3u);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetMin(), Vector3f(0, 0, 0));
    ASSERT_TRUE(mesh->SetIndices(nullptr, 0, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 0u);
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 0u);
    EXPECT_EQ(mesh->GetIndexBuffer().size(), 6u);
    EXPECT_EQ(Indices(*mesh, 1), (std::vector<uint32_t>{2, 3, 0}));

    // 16-bit input, as the text-mesh generator passes it; a strip needs no multiple of 3.
    const uint16_t strip[4] = {0, 1, 3, 2};
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 0, kPrimitiveTriangleStrip, kMeshIndicesAre16Bit));
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0, 1, 3, 2}));
}

TEST_F(MeshTest, SetIndicesRefusesBadInputWithItsMessage)
{
    Mesh* mesh = NewQuad();
    // A copy taken before the first case. The cases share one mesh, so a refused call that left
    // bytes behind would also upset those after it.
    const std::vector<uint8_t> before(mesh->GetIndexBuffer().begin(), mesh->GetIndexBuffer().end());
    const uint32_t good[3] = {0, 1, 2};
    // 4 equals the vertex count, which makes it the first index out of range.
    const uint32_t outOfRange[3] = {0, 1, 4};
    // The bits of -1. Taken as unsigned it is far above the vertex count; as a signed number it
    // would pass a plain upper-bound check.
    const uint32_t negative[3] = {0, 1, 0xFFFFFFFFu};
    struct Case
    {
        const uint32_t* indices;
        uint32_t count;
        uint32_t subMesh;
        int32_t topology;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, 3, 0, kPrimitiveTriangles, "failed setting triangles. triangles is NULL"},
        {good, 3, 1, kPrimitiveTriangles, "Failed setting triangles. Submesh index is out of bounds."},
        {good, 2, 0, kPrimitiveTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {outOfRange, 3, 0, kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 4"},
        {negative, 3, 0, kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(mesh->SetTriangles(c.indices, c.count, c.subMesh, c.topology));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(std::vector<uint8_t>(mesh->GetIndexBuffer().begin(), mesh->GetIndexBuffer().end()), before);
    }
}

TEST_F(MeshTest, SubMeshCountGrowsAtTheBufferEndAndShrinksByCutting)
{
    Mesh* mesh = NewQuad();
    mesh->SetSubMeshCount(3, true);
    EXPECT_EQ(mesh->GetSubMeshCount(), 3u);
    // New sub-meshes start empty at the end of the buffer, after the quad's 12 bytes.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 12u);
    EXPECT_EQ(mesh->GetSubMesh(2).indexCount, 0u);
    const uint32_t more[3] = {3, 2, 1};
    ASSERT_TRUE(mesh->SetTriangles(more, 3, 2, kPrimitiveTriangles));
    mesh->SetSubMeshCount(1, true);
    // Sub-mesh 2 had taken the buffer to 18 bytes; cutting back to one sub-mesh drops its 6.
    EXPECT_EQ(mesh->GetIndexBuffer().size(), 12u);
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
}

TEST_F(MeshTest, TrianglesOfEveryTopology)
{
    Mesh* mesh = NewQuad();
    mesh->SetSubMeshCount(4, false);
    const uint32_t quad[6] = {0, 1, 2, 3, 3, 2};
    const uint32_t strip[5] = {0, 1, 2, 2, 3};
    const uint32_t line[2] = {0, 1};
    ASSERT_TRUE(mesh->SetTriangles(quad, 6, 1, kPrimitiveQuads)); // a trailing pair is ignored
    ASSERT_TRUE(mesh->SetTriangles(strip, 5, 2, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetTriangles(line, 2, 3, kPrimitiveLines));

    LogCapture log;
    dynamic_array<uint32_t> all(kMemTempAlloc);
    // The list gives its 6 indices, the quad (0, 1, 2) and (0, 2, 3), and the strip (0, 1, 2)
    // alone, because (1, 2, 2) and (2, 2, 3) repeat a vertex and are left out. The lines add
    // nothing but the one error, so 15 indices come back.
    mesh->GetAllTriangles(all);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.end()),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 0, 1, 2}));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Failed getting triangles. Submesh topology is lines or points."});
    // Indices come back as stored, strips unconverted.
    EXPECT_EQ(Indices(*mesh, 2), (std::vector<uint32_t>{0, 1, 2, 2, 3}));

    log.Clear();
    dynamic_array<uint32_t> none(kMemTempAlloc);
    mesh->GetTriangles(none, 4);
    mesh->GetIndices(none, 4);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Failed getting triangles. Submesh index is out of bounds.",
                                                      "Failed getting indices. Submesh index is out of bounds."}));
    EXPECT_TRUE(none.empty());
}

TEST_F(MeshTest, SubMeshIndexDataChecksTheWholeRange)
{
    Mesh* mesh = NewQuad();
    ASSERT_NE(mesh->GetSubMeshIndexData(0), nullptr);
    EXPECT_EQ(mesh->GetSubMeshIndexData(1), nullptr);

    // A range that starts inside the buffer but runs past its end (damaged data) is
    // answered with null rather than a pointer whose reader would overrun.
    SubMesh& range = const_cast<SubMesh&>(mesh->GetSubMesh(0));
    // 7 indices need 14 bytes of a 12-byte buffer.
    range.indexCount = 7;
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr);
    range.indexCount = 6;
    // The count is right again, but the range now starts where the buffer ends.
    range.firstByte = 12;
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr);
}

TEST_F(MeshTest, DrawRangesUseTheTriangleListCopyWhereAsked)
{
    Mesh* mesh = NewQuad();
    mesh->SetSubMeshCount(2, false);
    const uint32_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(strip, 4, 1, kPrimitiveTriangleStrip));
    SubMesh& stripMesh = const_cast<SubMesh&>(mesh->GetSubMesh(1));
    // Set by hand to byte 20, right behind the strip's 4 indices at 12. The buffer does not grow
    // to match, so the test looks at the returned numbers and never reads the indices.
    stripMesh.triangleListFirstByte = 20;
    // A strip of four indices makes two triangles, 6 indices as a list.
    stripMesh.triangleListIndexCount = 6;

    const SubMeshDrawRange asStrip = mesh->GetSubMeshForDrawing(1, false);
    EXPECT_EQ(asStrip.topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(asStrip.firstByte, 12u);
    EXPECT_EQ(asStrip.indexCount, 4u);
    const SubMeshDrawRange converted = mesh->GetSubMeshForDrawing(1, true);
    EXPECT_EQ(converted.topology, kPrimitiveTriangles);
    EXPECT_EQ(converted.firstByte, 20u);
    EXPECT_EQ(converted.indexCount, 6u);
    EXPECT_EQ(converted.vertexCount, 4u);
    // A sub-mesh that is a triangle list already answers with its own 6 indices.
    EXPECT_EQ(mesh->GetSubMeshForDrawing(0, true).indexCount, 6u);
}
