/*
 * Checks how a mesh answers calls that set or read its vertex data, made on it directly or through
 * the MeshScripting functions. Refusals are listed in tables of lambdas; a case runs under its own
 * LogCapture, must log exactly its one message and must leave the mesh as it was. The other tests
 * set small arrays, read them back through the extracting calls and compare values, so they do not
 * depend on how the channels are laid out in memory. Vertex counts are kept small enough to follow
 * the expected numbers by hand.
 */
#include <cmath>
#include <functional>

#include "Runtime/Meshes/MeshScriptingAccess.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

using namespace meshes_test;

namespace
{
const char* const kOutOfBounds =
    "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";

std::string OutOfBounds(const char* name)
{
    // The text must contain the placeholder: find would otherwise return npos and replace would
    // throw. "uv3" gives "Mesh.uv3 is out of bounds.", followed by the rest.
    std::string text(kOutOfBounds);
    text.replace(text.find("%s"), 2, name);
    return text;
}
} // namespace

TEST_F(MeshTest, ChannelSettersCheckTheirLimits)
{
    // The quad has four vertices, so the arrays of three below are one element short.
    Mesh* mesh = NewQuad();
    const Vector3f three[3] = {};
    const float uv3[6] = {};
    const ColorRGBA32 colors3[3] = {};
    const Vector4f tangents3[3] = {};
    const ColorRGBAf floatColors3[3] = {};
    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // UV sets count from 0 but their names from 1, with plain "uv" for the first, so set 2 is
    // reported as "uv3". Both colour setters report "colors". The last case fails for another
    // reason: the quad's triangles use vertex 3, which three vertices would no longer contain.
    const Case cases[] = {
        {"normals", [&] { mesh->SetNormals(three, 3); }, OutOfBounds("normals")},
        {"tangents", [&] { mesh->SetTangents(tangents3, 3); }, OutOfBounds("tangents")},
        {"uv", [&] { mesh->SetUVs(0, uv3, 2, 3); }, OutOfBounds("uv")},
        {"uv3", [&] { mesh->SetUVs(2, uv3, 2, 3); }, OutOfBounds("uv3")},
        {"colors", [&] { mesh->SetColors(floatColors3, 3); }, OutOfBounds("colors")},
        {"colors32", [&] { mesh->SetColors32(colors3, 3); }, OutOfBounds("colors")},
        {"too small", [&] { mesh->SetVertices(three, 3); },
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
         "triangles array."},
    };
    const uint32_t channelsBefore = mesh->GetAvailableChannels();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        c.call();
        // Comparing the whole list also catches a second error or a missing one.
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(mesh->GetAvailableChannels(), channelsBefore);
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
    }

    // Sets outside 0 to 3 and dimensions outside 1 to 4 are refused without a word; a
    // negative set would otherwise land on the position channel.
    LogCapture log;
    // The quad's first vertex is (0, 0, 0), so nines written to the position channel would show up
    // there in the last check.
    const float values[16] = {9, 9, 9, 9, 9, 9, 9, 9};
    mesh->SetUVs(-3, values, 2, 4);
    mesh->SetUVs(4, values, 2, 4);
    mesh->SetUVs(0, values, 5, 4);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(mesh->GetAvailableChannels(), channelsBefore);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    mesh->ExtractVertexArray(positions);
    EXPECT_EQ(positions[0], Vector3f(0, 0, 0));

    // After Clear the smaller array is fine.
    mesh->Clear(true);
    // No triangles are left to refer to a fourth vertex, so the call refused above now goes
    // through.
    mesh->SetVertices(three, 3);
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
}

TEST_F(MeshTest, VertexCountLimitAndBoundsFollowSetVertices)
{
    Mesh* mesh = NewMesh();
    // The two sizes sit on either side of the limit: 65536 is refused and leaves the mesh empty,
    // 65535 is accepted.
    std::vector<Vector3f> many(65536, Vector3f(1, 2, 3));
    {
        LogCapture log;
        mesh->SetVertices(many.data(), 65536);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{
                                    "Mesh.vertices is too large. A mesh may not have more than 65000 vertices."});
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
    }
    mesh->SetVertices(many.data(), 65535);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    // The count went from 0 to 65535, which makes SetVertices compute the bounds. All points
    // coincide, so the centre is that point.
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(1, 2, 3));

    // Same count: the bounds stay until recalculated.
    std::vector<Vector3f> moved(65535, Vector3f(5, 5, 5));
    mesh->SetVertices(moved.data(), 65535);
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(1, 2, 3));
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(5, 5, 5));
}

TEST_F(MeshTest, GrowingVerticesFillsOtherChannelsWhite)
{
    Mesh* mesh = NewMesh();
    const Vector3f two[2] = {{0, 0, 0}, {1, 0, 0}};
    mesh->SetVertices(two, 2);
    const ColorRGBA32 red[2] = {{255, 0, 0, 255}, {255, 0, 0, 255}};
    mesh->SetColors32(red, 2);
    const Vector3f three[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // Growing from two vertices to three has to keep the two stored colours and give the new
    // vertex one of its own.
    mesh->SetVertices(three, 3);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    mesh->ExtractColorArray32(colors);
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[1].g, 0);
    // Green tells the two apart, since red is 255 in both: the old vertices have 0 and the added
    // white one has 255.
    EXPECT_EQ(colors[2].g, 255);
    dynamic_array<ColorRGBAf> floats(kMemTempAlloc);
    mesh->ExtractColorArray(floats);
    EXPECT_EQ(floats[0], ColorRGBAf(1, 0, 0, 1));
}

TEST_F(MeshTest, RecalculatedNormalsAreUnitFaceNormals)
{
    Mesh* mesh = NewMesh();
    // The edges (2, 0, 0) and (0, 2, 0) have the cross product (0, 0, 4), which becomes (0, 0, 1)
    // at unit length. Vertex 3 belongs to no triangle, so nothing is added to its normal and it
    // must stay zero instead of becoming NaN.
    const Vector3f positions[4] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {7, 7, 7}};
    mesh->SetVertices(positions, 4);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles));
    mesh->RecalculateNormals();
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    mesh->ExtractNormalArray(normals);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(normals[v], Vector3f(0, 0, 1)) << v;
    EXPECT_EQ(normals[3], Vector3f(0, 0, 0));
}

TEST_F(MeshTest, ScriptAccessToAnUnreadableMeshIsRefusedWithItsMessage)
{
    Mesh* mesh = NewQuad();
    mesh->SetName("stroke");
    const Vector2f uv[4] = {};
    // Filled while the mesh is still readable, so that GetUV would have something to return if it
    // were not refused.
    mesh->SetUVs(0, uv, 4);
    mesh->SetIsReadable(false);
    const uint32_t channels = mesh->GetAvailableChannels();

    dynamic_array<Vector3f> vectors(kMemTempAlloc);
    dynamic_array<Vector4f> vectors4(kMemTempAlloc);
    dynamic_array<Vector2f> vectors2(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    const Vector3f positions[4] = {};
    const int32_t triangles[3] = {0, 1, 2};
    struct Case
    {
        std::function<void()> call;
        const char* message;
    };
    // SetTriangles has two messages: without a sub-mesh index it counts as access to the
    // triangles, with one it counts as a call of SetTriangles().
    const Case cases[] = {
        {[&] { MeshScripting::GetVertices(*mesh, vectors); }, "Not allowed to access vertices on mesh 'stroke'"},
        {[&] { MeshScripting::SetVertices(*mesh, positions, 4); }, "Not allowed to access vertices on mesh 'stroke'"},
        {[&] { MeshScripting::GetNormals(*mesh, vectors); }, "Not allowed to access normals on mesh 'stroke'"},
        {[&] { MeshScripting::SetNormals(*mesh, positions, 4); }, "Not allowed to access normals on mesh 'stroke'"},
        {[&] { MeshScripting::GetTangents(*mesh, vectors4); }, "Not allowed to access tangents on mesh 'stroke'"},
        {[&] { MeshScripting::GetUV(*mesh, 0, vectors2); }, "Not allowed to access uv on mesh 'stroke'"},
        {[&] { MeshScripting::SetUVs(*mesh, uv, 1, 2, 4); }, "Not allowed to access uv on mesh 'stroke'"},
        {[&] { MeshScripting::GetColors32(*mesh, colors); }, "Not allowed to access colors on mesh 'stroke'"},
        {[&] { MeshScripting::SetTriangles(*mesh, triangles, 3); }, "Not allowed to access triangles on mesh 'stroke'"},
        {[&] { MeshScripting::SetTriangles(*mesh, triangles, 3, 0); },
         "Not allowed to call SetTriangles() on mesh 'stroke'"},
        {[&] { MeshScripting::GetIndices(*mesh, 0, indices); }, "Not allowed to call GetIndices() on mesh 'stroke'"},
        {[&] { MeshScripting::RecalculateBounds(*mesh); }, "Not allowed to call RecalculateBounds() on mesh 'stroke'"},
        {[&] { MeshScripting::RecalculateNormals(*mesh); },
         "Not allowed to call RecalculateNormals() on mesh 'stroke'"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.call();
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
    }
    // The getters must not touch their output when they refuse.
    EXPECT_TRUE(vectors.empty() && vectors4.empty() && vectors2.empty() && colors.empty() && indices.empty());
    EXPECT_EQ(mesh->GetAvailableChannels(), channels);
    // The quad's two triangles still have their six indices, so neither form of SetTriangles
    // replaced them with its three.
    EXPECT_EQ(Indices(*mesh, 0).size(), 6u);

    // A dimension other than 2 to 4 does nothing at all, readable or not; Optimize never does.
    LogCapture log;
    MeshScripting::SetUVs(*mesh, uv, 0, 1, 4);
    MeshScripting::Optimize(*mesh);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(MeshTest, ScriptCallsReachTheMesh)
{
    Mesh* mesh = MeshScripting::CreateMesh();
    // Objects created from code get negative instance ids.
    EXPECT_LT(mesh->GetInstanceID(), 0);
    EXPECT_NE(mesh->GetMeshHandle(), 0u);
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    MeshScripting::SetVertices(*mesh, positions, 3);
    const Vector2f uv[3] = {{0, 0}, {1, 0}, {0, 1}};
    MeshScripting::SetUV(*mesh, uv, 3);
    const float uv3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    MeshScripting::SetUVs(*mesh, uv3, 1, 3, 3);

    // set_triangles makes one sub-mesh even when the triangles themselves are refused.
    mesh->SetSubMeshCount(3, false);
    // Index 3 is one past the last of the three vertices, so these triangles are refused. The
    // sub-mesh count must drop from 3 to 1 all the same.
    const int32_t bad[3] = {0, 1, 3};
    {
        LogCapture log;
        MeshScripting::SetTriangles(*mesh, bad, 3);
    }
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    const int32_t triangles[3] = {0, 1, 2};
    MeshScripting::SetTriangles(*mesh, triangles, 3);
    MeshScripting::RecalculateNormals(*mesh);

    dynamic_array<Vector3f> normals(kMemTempAlloc);
    MeshScripting::GetNormals(*mesh, normals);
    ASSERT_EQ(normals.size(), 3u);
    EXPECT_EQ(normals[1], Vector3f(0, 0, 1));
    dynamic_array<Vector2f> uvBack(kMemTempAlloc);
    MeshScripting::GetUV(*mesh, 0, uvBack);
    EXPECT_EQ(uvBack[2], Vector2f(0, 1));
    // The three-component set read as pairs.
    MeshScripting::GetUV(*mesh, 1, uvBack);
    // Vertex 1 was stored as (4, 5, 6). Reading pairs must still step by whole vertices and drop
    // the third component; reading the floats in sequence would give (3, 4).
    EXPECT_EQ(uvBack[1], Vector2f(4, 5));
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    MeshScripting::GetTangents(*mesh, tangents);
    // A channel that was never set comes back as an empty array, not as zeros.
    EXPECT_TRUE(tangents.empty());
    dynamic_array<int32_t> indices(kMemTempAlloc);
    MeshScripting::GetIndices(*mesh, 0, indices);
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.end()), (std::vector<int32_t>{0, 1, 2}));

    // A null uv array removes the set.
    MeshScripting::SetUVs(*mesh, nullptr, 1, 3, 0);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelTexCoord1));
    MeshScripting::Clear(*mesh, false);
    EXPECT_EQ(mesh->GetAvailableChannels(), 0u);
}

// Setting the positions again copies them whole when they are packed alone in their stream
// and vertex by vertex when they share it: either way each vertex gets its own and the
// channels beside them keep theirs.
TEST_F(MeshTest, SetVerticesKeepsTheChannelsThatShareTheStream)
{
    struct Case
    {
        const char* name;
        bool withNormals;
    };
    // These collect over both cases which way of copying was used, so the test fails if a change
    // of layout leaves one of them untried.
    bool packedAlone = false, shared = false;
    for (const Case& c : {Case{"positions alone", false}, Case{"positions and normals", true}})
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewMesh();
        const Vector3f first[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->SetVertices(first, 3);
        // The normals differ from vertex to vertex, so positions written with the wrong step would
        // show up as a damaged or shifted normal.
        const Vector3f normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
        if (c.withNormals)
            mesh->SetNormals(normals, 3);
        const Vector3f second[3] = {{5, 6, 7}, {8, 9, 10}, {11, 12, 13}};
        mesh->SetVertices(second, 3);
        // A stride equal to the size of one position means that nothing lies between positions. A
        // larger one means that other channels share the stream. The conditional below picks which
        // flag to set.
        const uint32_t stride = mesh->GetVertexData().GetChannelStride(kVertexChannelPosition);
        (stride == sizeof(Vector3f) ? packedAlone : shared) = true;
        dynamic_array<Vector3f> out(kMemTempAlloc);
        mesh->ExtractVertexArray(out);
        ASSERT_EQ(out.size(), 3u);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(out[v], second[v]) << v;
        if (c.withNormals)
        {
            mesh->ExtractNormalArray(out);
            ASSERT_EQ(out.size(), 3u);
            for (int v = 0; v < 3; ++v)
                EXPECT_EQ(out[v], normals[v]) << v;
        }
    }
    // Both ways of copying were taken.
    EXPECT_TRUE(packedAlone);
    EXPECT_TRUE(shared);
}
