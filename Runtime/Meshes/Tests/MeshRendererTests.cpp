// Mesh filters and mesh renderers: the filter keeps the renderer's mesh in step, stored
// data under the old field name, the renderer's bounds, its render nodes with their own
// references, and single draws.
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace meshes_test;

namespace
{
// The stored form of a filter written before the field was renamed.
struct StoredOldFilter
{
    PPtr<Mesh> m_LodMesh;
    // Gives the type tree the class name of the real filter, so the field's name is what differs.
    static const char* GetTypeName() { return "MeshFilter"; }
    static constexpr bool kMayHoldReferences = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LodMesh, "m_LodMesh");
    }
};

class MeshRendererTest : public MeshRenderingTest
{
protected:
    // Finds the filter through the game object they share. The result is dereferenced at once, so
    // call it for objects that have one, as those from NewRenderedObject do.
    static MeshFilter& FilterOf(MeshRenderer& renderer)
    {
        return *static_cast<MeshFilter*>(renderer.GetGameObject().FindComponentOfExactClass(MeshFilter::kClassID));
    }
};
} // namespace

TEST_F(MeshRendererTest, TheFilterKeepsTheRendererOnItsMeshsUserList)
{
    Mesh* first = NewGrid(2, true, "first");
    Mesh* second = NewGrid(3, true, "second");
    MeshRenderer* renderer = NewRenderedObject(first);
    EXPECT_EQ(first, renderer->GetCachedMesh()) << "added after the filter: given the mesh at once";

    FilterOf(*renderer).SetSharedMesh(second->GetInstanceID());
    EXPECT_EQ(second, renderer->GetCachedMesh());
    // Only the mesh it shows now tells it that it is going away.
    DestroyObjectByInstanceID(first->GetInstanceID());
    // The renderer had already moved on to second, so the end of first must not clear the cached
    // pointer.
    EXPECT_EQ(second, renderer->GetCachedMesh());
    DestroyObjectByInstanceID(second->GetInstanceID());
    // Losing the shown mesh clears the pointer, which would otherwise refer to a destroyed object.
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
}

TEST_F(MeshRendererTest, ARendererAddedLaterOrAMeshSetAgainIsInStep)
{
    Mesh* mesh = NewGrid(2);
    GameObject* go = CreateGameObject("later", "Transform", nullptr);
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*go, MeshFilter::kClassID, nullptr, nullptr));
    filter->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, MeshRenderer::kClassID, nullptr, nullptr));
    EXPECT_EQ(mesh, renderer->GetCachedMesh());
    // Setting the same mesh again must not end with the renderer losing it.
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(mesh, renderer->GetCachedMesh());
    // Instance ID 0 stands for no mesh.
    filter->SetSharedMesh(0);
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
}

TEST_F(MeshRendererTest, StoredDataUnderTheOldFieldNameFillsTheMesh)
{
    Mesh* mesh = NewGrid(2);
    StoredOldFilter stored;
    stored.m_LodMesh = mesh;
    // The tree records field names beside the bytes; through it the reader can match the old name
    // to the filter's mesh field.
    TypeTree tree;
    serialize_test::BuildTree(stored, tree);
    const serialize_test::Bytes written = serialize_test::WriteBytes(stored);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(written.begin(), written.end());
    MeshFilter* filter =
        static_cast<MeshFilter*>(CreateObjectOfClass(MeshFilter::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadFieldsWithTree(*filter, tree, bytes);
    EXPECT_EQ(mesh->GetInstanceID(), filter->GetSharedMeshID());
}

TEST_F(MeshRendererTest, LocalBoundsFollowTheMeshOrItsStaticBatchSubsets)
{
    Mesh* mesh = NewGrid(3);
    mesh->SetSubMeshCount(2, false);
    // The grid numbers its 9 vertices row by row, so 3, 4 and 6 lie at (0, 1), (1, 1) and (0, 2).
    // Their box spans 0 to 1 by 1 to 2, whose centre is the (0.5, 1.5, 0) expected below.
    const uint32_t upper[3] = {3, 4, 6};
    ASSERT_TRUE(mesh->SetTriangles(upper, 3, 1, kPrimitiveTriangles));
    MeshRenderer* renderer = NewRenderedObject(mesh);
    AABB bounds;
    renderer->GetLocalAABB(bounds);
    EXPECT_EQ(mesh->GetBounds().GetCenter(), bounds.GetCenter());

    renderer->SetMaterialCount(2);
    renderer->ResizeSubsetIndices();
    // Both materials name sub-mesh 1, so the union is that triangle's box and not that of the
    // whole grid.
    renderer->SetSubsetIndex(0, 1);
    renderer->SetSubsetIndex(1, 1);
    renderer->SetTransformDirty();
    renderer->GetLocalAABB(bounds);
    EXPECT_EQ(Vector3f(0.5f, 1.5f, 0), bounds.GetCenter()) << "the union of the named sub-meshes";
    EXPECT_EQ(mesh->GetInstanceID(), renderer->GetStaticBatchMeshID());

    // Another mesh: the subsets named sub-meshes of the old one.
    FilterOf(*renderer).SetSharedMesh(NewGrid(2, true, "other")->GetInstanceID());
    EXPECT_FALSE(renderer->IsStaticBatched());
    EXPECT_EQ(0, renderer->GetStaticBatchMeshID());
}

TEST_F(MeshRendererTest, RenderNodesHoldTheirOwnReferencesAndDrawTheSubMesh)
{
    Mesh* mesh = NewGrid(3);
    MeshRenderer* renderer = NewRenderedObject(mesh);
    // Taken before anything is queued, as the base from which the node's own reference is counted.
    const int32_t dataReferences = mesh->GetSharedMeshData().GetRefCount();
    {
        RenderNodeQueue queue(kMemTempAlloc);
        const int32_t index = renderer->AddAsRenderNode(queue, -1, 0, 0);
        ASSERT_EQ(0, index);
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(1, node.rendererType);
        EXPECT_EQ(static_cast<int32_t>(mesh->GetMeshHandle()), node.rendererSpecific[0]);
        EXPECT_EQ(dataReferences + 1, mesh->GetSharedMeshData().GetRefCount());

        // The mesh changes while the node is queued: the node still draws what it took.
        const Vector3f moved[9] = {};
        // The node still holds the old data, so the mesh has to move to data of its own instead of
        // writing into it.
        mesh->SetVertices(moved, 9);
        device.ClearCalls();
        node.renderNode(queue, 0, Bindings(kVertexChannelMaskPosition), 5);
        const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
        ASSERT_EQ(1u, draws.size());
        // The 3 by 3 grid has 4 cells of 2 triangles, which makes 24 indices over 9 vertices.
        EXPECT_NE(std::string::npos, draws[0].find("0:0:24:0:0:9")) << draws[0];
        queue.Clear();
    }
    // The mesh's new data was never shared with the queue, so the mesh is its sole holder.
    EXPECT_EQ(1, mesh->GetSharedMeshData().GetRefCount());

    RenderNodeQueue empty(kMemTempAlloc);
    FilterOf(*renderer).SetSharedMesh(0);
    // Without a mesh no node is added, and -1 says so.
    EXPECT_EQ(-1, renderer->AddAsRenderNode(empty, -1, 0, 0));
}

TEST_F(MeshRendererTest, RenderDrawsOneSubMeshWithTheRenderersProperties)
{
    Mesh* mesh = NewGrid(2);
    MeshRenderer* renderer = NewRenderedObject(mesh);
    // Leaves the device's record to the calls that Render makes.
    device.ClearCalls();
    renderer->Render(0, Bindings(kVertexChannelMaskPosition | kVertexChannelMaskNormal));
    const std::vector<std::string> draws = device.CallsNamed("DrawBuffers");
    ASSERT_EQ(1u, draws.size());
    // A 2 by 2 grid is one cell: 6 indices over 4 vertices.
    EXPECT_NE(std::string::npos, draws[0].find("0:0:6:0:0:4")) << draws[0];

    FilterOf(*renderer).SetSharedMesh(0);
    device.ClearCalls();
    renderer->Render(0, Bindings(kVertexChannelMaskPosition));
    // With no mesh Render returns without a draw.
    EXPECT_EQ(0u, device.CountCalls("DrawBuffers"));
}
