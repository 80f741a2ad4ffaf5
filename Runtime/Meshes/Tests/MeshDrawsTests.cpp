/*
 * Checks which index ranges reach the device when meshes are drawn directly, with tessellation on
 * or off and with an explicit matrix. The fixture puts its own recording device in place of the
 * one the base fixture uses, so expectations read calls from `tessellation`. Tests draw a small
 * square mesh and compare the recorded range strings with strings built from the mesh's
 * sub-meshes. Since calls accumulate, a test that draws more than once clears them in between when
 * it needs to tell the draws apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"
#include "Runtime/Objects/Behaviour.h"

namespace meshes_test
{
// A recording device that can report a bound domain program.
class TessellationDevice : public LayoutRecordingDevice
{
public:
    // Just the domain stage can be reported as active, and just while the flag is set; the flag is
    // how a test switches tessellation on.
    bool IsShaderActive(ShaderType type) const override { return type == kShaderDomain && domainBound; }
    bool domainBound = false;
};

// Real meshes drawn on a device that reports tessellation when asked, with cameras and a
// render manager for the draws with an explicit matrix.
class MeshDrawsTest : public MeshRenderingTest
{
protected:
    // The base set-up runs first and the device is replaced after it; in the other order the base
    // could install its own device over this one.
    void SetUp() override
    {
        MeshRenderingTest::SetUp();
        SetGfxDevice(&tessellation);
        CreateRenderManager();
    }
    // The render manager is destroyed before the base fixture is taken down, the reverse of the
    // order in SetUp.
    void TearDown() override
    {
        DestroyRenderManager();
        MeshRenderingTest::TearDown();
    }
    // The matrix test creates a game object with a camera by class name, so the camera class has
    // to be registered along with the behaviour classes.
    void RegisterMoreClasses() override
    {
        RegisterBehaviourClassCallbacks();
        RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                               &Camera::CleanupClass);
    }

    // The ranges of the draws since the last clear, as the device records them
    // ("topology:first index byte:index count:base vertex:first vertex:vertex count").
    std::vector<std::string> DrawnRanges() const
    {
        std::vector<std::string> ranges;
        for (const std::string& call : tessellation.CallsNamed("DrawBuffers"))
        {
            // The range is the text between the first pair of quotes in the recorded call. One
            // entry results per call, so a call that carried several ranges would stay one string
            // and fail a comparison with a single range.
            const size_t open = call.find('"');
            ranges.push_back(call.substr(open + 1, call.find('"', open + 1) - open - 1));
        }
        return ranges;
    }

    // Builds the device's text form from its parts. Topology, first byte and index count are
    // passed in because the triangle-list copy has its own, while the vertex range is the
    // sub-mesh's in both cases.
    static std::string RangeOf(int32_t topology, uint32_t firstByte, uint32_t indexCount, const SubMesh& subMesh)
    {
        return std::to_string(topology) + ":" + std::to_string(firstByte) + ":" + std::to_string(indexCount) + ":" +
               std::to_string(subMesh.baseVertex) + ":" + std::to_string(subMesh.firstVertex) + ":" +
               std::to_string(subMesh.vertexCount);
    }
    static std::string RangeOf(const SubMesh& subMesh)
    {
        return RangeOf(subMesh.topology, subMesh.firstByte, subMesh.indexCount, subMesh);
    }
    static std::string TriangleCopyOf(const SubMesh& subMesh)
    {
        return RangeOf(kPrimitiveTriangles, subMesh.triangleListFirstByte, subMesh.triangleListIndexCount, subMesh);
    }

    // Four corners of a square, with sub-meshes of the given topologies and indices.
    static Mesh* NewSquare(const std::vector<std::pair<int32_t, std::vector<uint32_t>>>& subMeshes)
    {
        Mesh* mesh = NewMesh("square");
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(corners, 4);
        // The sub-meshes must exist before their indices are assigned. An empty index list is
        // allowed and leaves a sub-mesh with nothing to draw.
        mesh->SetSubMeshCount(static_cast<uint32_t>(subMeshes.size()), false);
        for (size_t i = 0; i < subMeshes.size(); ++i)
            mesh->SetTriangles(subMeshes[i].second.data(), static_cast<uint32_t>(subMeshes[i].second.size()),
                               static_cast<uint32_t>(i), subMeshes[i].first);
        return mesh;
    }

    TessellationDevice tessellation;
    VertexChannelBindings bindings = Bindings(kVertexChannelMaskPosition);
};

// An index past the end selects the last sub-mesh, so 7 becomes 2 of three, and a negative one
// selects the first, so -4 becomes 0. The ranges differ, so drawing the wrong sub-mesh would be
// noticed.
TEST_F(MeshDrawsTest, SubMeshIndexIsClampedToTheLastOne)
{
    Mesh* mesh = NewSquare({{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {0, 2, 3}},
                            {kPrimitiveTriangles, {0, 1, 2, 0, 2, 3}}});
    DrawMesh(bindings, *mesh, 7);
    EXPECT_EQ(std::vector<std::string>{RangeOf(mesh->GetSubMesh(2))}, DrawnRanges());
    tessellation.ClearCalls();
    DrawMesh(bindings, *mesh, -4);
    EXPECT_EQ(std::vector<std::string>{RangeOf(mesh->GetSubMesh(0))}, DrawnRanges());
}

// Quads and strips swap roles: without a domain program quads are drawn from the copy and strips
// directly, with one it is the other way round.
TEST_F(MeshDrawsTest, QuadsAndStripsUseTheTriangleListCopyByTessellation)
{
    Mesh* mesh = NewSquare({{kPrimitiveQuads, {0, 1, 2, 3}}, {kPrimitiveTriangleStrip, {0, 1, 3, 2}}});
    // The upload places the triangle-list copies behind the mesh's indices.
    MeshBuffers uploaded;
    // This has to come before the expected ranges are built, because it fills in the offsets and
    // counts of the copies that those strings contain.
    ASSERT_TRUE(mesh->GetMeshBuffers(uploaded, kVertexChannelMaskPosition));
    const SubMesh& quads = mesh->GetSubMesh(0);
    const SubMesh& strip = mesh->GetSubMesh(1);
    // Four quad indices make two triangles, and so do four strip indices, hence six list indices
    // for each.
    ASSERT_EQ(6u, quads.triangleListIndexCount);
    ASSERT_EQ(6u, strip.triangleListIndexCount);
    struct Case
    {
        bool domain;
        int32_t subMesh;
        std::string range;
    };
    const Case cases[] = {
        {false, 0, TriangleCopyOf(quads)}, // quads without tessellation: the triangle-list copy
        {true, 0, RangeOf(quads)},         // quads with a domain program stay quads
        {false, 1, RangeOf(strip)},        // strips without tessellation stay strips
        {true, 1, TriangleCopyOf(strip)},  // strips while tessellating: the copy
    };
    for (const Case& c : cases)
    {
        tessellation.domainBound = c.domain;
        tessellation.ClearCalls();
        DrawMesh(bindings, *mesh, c.subMesh);
        EXPECT_EQ(std::vector<std::string>{c.range}, DrawnRanges()) << c.range;
    }
}

// Covers both ways of having nothing to draw: vertices with an empty index list, and a mesh with
// no vertices. The calls are not cleared in between, so the one check holds for both draws.
TEST_F(MeshDrawsTest, NothingIsDrawnWithoutVerticesOrIndices)
{
    Mesh* withoutIndices = NewSquare({{kPrimitiveTriangles, {}}});
    DrawMesh(bindings, *withoutIndices, 0);
    Mesh* empty = NewMesh("empty");
    DrawMesh(bindings, *empty, 0);
    EXPECT_TRUE(DrawnRanges().empty());
}

// A sub-mesh index of -1 means every sub-mesh here, unlike in DrawMesh, where negative values are
// clamped to the first.
TEST_F(MeshDrawsTest, DrawWithMatrixDrawsEverySubMeshFromTheCurrentCameraAndRestoresTheMatrices)
{
    Mesh* mesh = NewSquare({{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {0, 2, 3}}});
    // View, world and draw matrix each differ from identity in another element: 13, 12 and 0. If
    // the draw's matrix were left on the device, element 0 of the world matrix would read 4
    // instead of 1.
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[13] = 2.0f;
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[12] = 3.0f;
    tessellation.SetViewMatrix(view);
    tessellation.SetWorldMatrix(world);
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[0] = 4.0f;

    GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    Camera* camera = eye->QueryComponent<Camera>();
    ASSERT_NE(nullptr, camera);
    for (bool current : {false, true})
    {
        // Without a current camera the device's own view is used, and the single recorded view
        // change is the one that puts it back.
        GetRenderManager().SetCurrentCamera(current ? camera : nullptr);
        tessellation.ClearCalls();
        DrawMeshWithMatrix(bindings, *mesh, matrix, -1);
        EXPECT_EQ(2u, DrawnRanges().size());
        // The camera's view while it draws, then the device's own again.
        EXPECT_EQ(current ? 2u : 1u, tessellation.CountCalls("SetViewMatrix"));
        EXPECT_EQ(2.0f, tessellation.GetViewMatrix().m_Data[13]);
        EXPECT_EQ(3.0f, tessellation.GetWorldMatrix().m_Data[12]);
        EXPECT_EQ(1.0f, tessellation.GetWorldMatrix().m_Data[0]);
    }

    tessellation.ClearCalls();
    DrawMeshWithMatrix(bindings, *mesh, matrix, 1);
    EXPECT_EQ(std::vector<std::string>{RangeOf(mesh->GetSubMesh(1))}, DrawnRanges());
}

// The lookup returns null for an object of another class, for ID 0 and for an ID no object has, so
// callers must be ready for null.
TEST_F(MeshDrawsTest, OnlyMeshesAreFoundAndNothingIsLoaded)
{
    Mesh* mesh = NewMesh("found");
    EXPECT_EQ(mesh, FindMeshObject(mesh->GetInstanceID()));
    GameObject* other = CreateGameObject("not a mesh", "Transform", nullptr);
    EXPECT_EQ(nullptr, FindMeshObject(other->GetInstanceID()));
    EXPECT_EQ(nullptr, FindMeshObject(0));
    EXPECT_EQ(nullptr, FindMeshObject(123456789)) << "an instance ID that is not loaded";
}
} // namespace meshes_test
