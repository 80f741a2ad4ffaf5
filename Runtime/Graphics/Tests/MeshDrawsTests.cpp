/*
 * Runs the mesh draw functions against a recording device and compares the text of the draws they
 * issue. The fixture installs service functions that read a FakeMesh wherever the draw code passes
 * a Mesh, so no real mesh or buffer is needed. Services and device are global and g_HasCamera is
 * shared, so SetUp sets all three before a test draws, and TearDown takes out the first two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshDraws.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

namespace mesh_draws_test
{
// The mesh as the draws see it through their services: sub-mesh ranges and whether its
// buffers have indices. The draws only pass the mesh back to the services.
struct FakeMesh
{
    std::vector<MeshSubsetDrawRange> subMeshes;
    bool hasIndices = true;
    int prepared = 0;
};

// The result is only a handle: it may go back to the services, which cast it to FakeMesh again,
// but no Mesh member may be touched through it.
Mesh& AsMesh(FakeMesh& mesh)
{
    return reinterpret_cast<Mesh&>(mesh);
}

const FakeMesh& FromMesh(const Mesh& mesh)
{
    return reinterpret_cast<const FakeMesh&>(mesh);
}

// A made-up address that must not be dereferenced; being non-null is what tells a mesh with
// indices from one without.
IndexBuffer* const kIndexBuffer = reinterpret_cast<IndexBuffer*>(0x10);
bool g_HasCamera = false;

bool Prepare(Mesh& mesh, MeshBuffers& buffers, uint32_t, Mesh*)
{
    FakeMesh& fake = reinterpret_cast<FakeMesh&>(mesh);
    ++fake.prepared;
    buffers.indexBuffer = fake.hasIndices ? kIndexBuffer : nullptr;
    buffers.streamCount = 1;
    buffers.streams[0].stride = 32;
    return true;
}

int32_t SubMeshCount(const Mesh& mesh)
{
    return static_cast<int32_t>(FromMesh(mesh).subMeshes.size());
}

MeshSubsetDrawRange SubMeshRange(const Mesh& mesh, int32_t index)
{
    // The index is not checked, so the caller has to clamp it to the sub-mesh count first.
    return FromMesh(mesh).subMeshes[index];
}

bool CameraView(Matrix4x4f& view)
{
    view = Matrix4x4f::identity;
    // The view is filled in even when the answer is false. The -10 marks it, so a camera view left
    // on the device shows up in element 14.
    view.m_Data[14] = -10.0f;
    return g_HasCamera;
}

MeshSubsetDrawRange Range(PrimitiveTopology topology, int32_t firstIndexByte, int32_t indexCount, int32_t vertexCount)
{
    // The second range describes the triangle-list copy. It starts at 1000 plus the first index
    // byte and has 99 indices, so a draw from the copy is easy to recognise: byte 16 becomes
    // 1016:99.
    return MeshSubsetDrawRange{{topology, firstIndexByte, indexCount, 0, 0, vertexCount, 0}, 1000 + firstIndexByte, 99};
}

// A recording device that can report a bound domain program.
class TessellationDevice : public RecordingGfxDevice
{
public:
    bool IsShaderActive(ShaderType type) const override { return type == kShaderDomain && domainBound; }
    bool domainBound = false;
};

class MeshDrawsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        MeshDrawServices services;
        services.prepareBuffers = &Prepare;
        services.getSubMeshCount = &SubMeshCount;
        services.getSubMeshRange = &SubMeshRange;
        services.getCurrentCameraView = &CameraView;
        SetMeshDrawServices(services);
        g_HasCamera = false;
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture dies.
        SetMeshDrawServices(MeshDrawServices());
        SetGfxDevice(nullptr);
    }
    std::vector<std::string> Draws() const { return device.CallsNamed("DrawBuffers"); }

    TessellationDevice device;
    VertexChannelBindings bindings;
};

TEST_F(MeshDrawsTest, SubMeshIndexIsClampedToTheLastOne)
{
    FakeMesh mesh;
    mesh.subMeshes = {Range(kPrimitiveTriangles, 0, 3, 3), Range(kPrimitiveTriangles, 6, 6, 4),
                      Range(kPrimitiveTriangles, 18, 9, 5)};
    // Index 7 of three sub-meshes becomes index 2, whose range is byte 18, 9 indices and 5
    // vertices.
    DrawMesh(bindings, AsMesh(mesh), 7);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawBuffers(ptr, 1, 32, 1, \"0:18:9:0:0:5\", null, 0)"});
}

TEST_F(MeshDrawsTest, QuadsAndStripsUseTheTriangleListCopyByTessellation)
{
    FakeMesh mesh;
    mesh.subMeshes = {Range(kPrimitiveQuads, 0, 8, 8), Range(kPrimitiveTriangleStrip, 16, 5, 5)};
    struct Case
    {
        bool domain;
        int32_t subMesh;
        // Topology, first index byte, index count, two zeros and vertex count, as Range lays them
        // out.
        const char* range;
    };
    const Case cases[] = {
        {false, 0, "0:1000:99:0:0:8"}, // quads without tessellation: the triangle-list copy
        {true, 0, "2:0:8:0:0:8"},      // quads with a domain program stay quads
        {false, 1, "1:16:5:0:0:5"},    // strips without tessellation stay strips
        {true, 1, "0:1016:99:0:0:5"},  // strips while tessellating: the copy
    };
    for (const Case& c : cases)
    {
        device.domainBound = c.domain;
        device.ClearCalls();
        DrawMesh(bindings, AsMesh(mesh), c.subMesh);
        EXPECT_EQ(Draws(), std::vector<std::string>{"DrawBuffers(ptr, 1, 32, 1, \"" + std::string(c.range) +
                                                     "\", null, 0)"})
            << c.range;
    }
}

TEST_F(MeshDrawsTest, NothingIsDrawnWithoutVerticesOrIndices)
{
    FakeMesh empty;
    empty.subMeshes = {Range(kPrimitiveTriangles, 0, 0, 0)};
    DrawMesh(bindings, AsMesh(empty), 0);
    FakeMesh noIndices;
    noIndices.subMeshes = {Range(kPrimitiveTriangles, 0, 3, 3)};
    noIndices.hasIndices = false;
    DrawMesh(bindings, AsMesh(noIndices), 0);
    // With no sub-meshes there is no last one to clamp to, and asking for range 0 would read past
    // the empty vector.
    FakeMesh noSubMeshes;
    DrawMesh(bindings, AsMesh(noSubMeshes), 0);
    EXPECT_TRUE(Draws().empty());
    // Missing indices come to light only through the prepared buffers, so this mesh is prepared
    // once although nothing is drawn.
    EXPECT_EQ(noIndices.prepared, 1);
}

TEST_F(MeshDrawsTest, DrawWithMatrixDrawsEverySubMeshAndRestoresTheMatrices)
{
    FakeMesh mesh;
    mesh.subMeshes = {Range(kPrimitiveTriangles, 0, 3, 3), Range(kPrimitiveTriangles, 6, 3, 3)};
    Matrix4x4f view = Matrix4x4f::identity;
    // View, world and draw matrix are each marked in a different element, so the checks can tell
    // which one was left behind.
    view.m_Data[13] = 2.0f;
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[12] = 3.0f;
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[0] = 4.0f;

    for (bool camera : {false, true})
    {
        g_HasCamera = camera;
        device.ClearCalls();
        DrawMeshWithMatrix(bindings, AsMesh(mesh), matrix, -1);
        EXPECT_EQ(Draws().size(), 2u);
        // With a camera the view is set twice, once to the camera's and once back; without one a
        // single call remains.
        EXPECT_EQ(device.CountCalls("SetViewMatrix"), camera ? 2u : 1u);
        EXPECT_EQ(device.GetViewMatrix().m_Data[13], 2.0f);
        EXPECT_EQ(device.GetViewMatrix().m_Data[14], 0.0f);
        EXPECT_EQ(device.GetWorldMatrix().m_Data[12], 3.0f);
        EXPECT_EQ(device.GetWorldMatrix().m_Data[0], 1.0f);
    }

    device.ClearCalls();
    DrawMeshWithMatrix(bindings, AsMesh(mesh), matrix, 1);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawBuffers(ptr, 1, 32, 1, \"0:6:3:0:0:3\", null, 0)"});
}
} // namespace mesh_draws_test
