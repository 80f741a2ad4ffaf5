/*
 * Exercises a mesh's processor-side behaviour without drawing: editing, snapshots, bounds, user
 * notification, transformed copies, skin data and blend shape lookup. Each test builds its meshes
 * through the fixture's helpers, changes them through the public setters and reads the result
 * back. Expected values are small enough to work out by hand, and the fixture destroys whatever
 * meshes a test leaves behind.
 */
#include <cmath>

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

using namespace meshes_test;

TEST_F(MeshTest, NewMeshIsReadableWithOneEmptySubMesh)
{
    Mesh* mesh = NewMesh();
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetAvailableChannels(), 0u);
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(0, 0, 0));
    EXPECT_TRUE(mesh->GetVerticesDirty());
    EXPECT_NE(mesh->GetMeshHandle(), 0u);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(0, 0, 0));
}

TEST_F(MeshTest, EditsNeverChangeAnAcquiredSnapshot)
{
    Mesh* mesh = NewQuad();
    // Acquiring takes a reference without copying: the pointer still equals the mesh's own data
    // until the first edit. The test owns that reference and gives it back at its end.
    SharedMeshData* snapshot = mesh->AcquireSharedMeshData();
    EXPECT_EQ(snapshot, &mesh->GetSharedMeshData());

    const Vector3f moved[4] = {{5, 5, 5}, {6, 5, 5}, {6, 6, 5}, {5, 6, 5}};
    mesh->SetVertices(moved, 4);
    const uint32_t one[3] = {0, 1, 2};
    mesh->SetTriangles(one, 3, 0, kPrimitiveTriangles);

    // The edits had to move the mesh to data of its own, because the old data was shared. That
    // leaves the snapshot with one reference, the test's.
    EXPECT_NE(snapshot, &mesh->GetSharedMeshData());
    EXPECT_EQ(snapshot->GetRefCount(), 1);
    EXPECT_EQ(snapshot->m_VertexData.MakeStrideIterator<Vector3f>(kVertexChannelPosition)[2], Vector3f(1, 1, 0));
    // The index buffer's size counts bytes: six 16-bit indices make 12, although the mesh itself
    // now has three.
    EXPECT_EQ(snapshot->m_IndexBuffer.size(), 12u);
    EXPECT_EQ(snapshot->m_SubMeshes[0].indexCount, 6u);
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2}));
    snapshot->Release(kMemVertexData);
}

TEST_F(MeshTest, ClearKeepsOrDropsTheLayoutButAlwaysLeavesOneEmptySubMesh)
{
    for (bool keepLayout : {true, false})
    {
        Mesh* mesh = NewQuad();
        const ColorRGBA32 colors[4] = {};
        mesh->SetColors32(colors, 4);
        // A second sub-mesh and a colour channel are added first, so that the single sub-mesh and
        // the channel mask found after Clear are its doing and not left over from the quad.
        mesh->SetSubMeshCount(2, false);
        const AABB bounds = mesh->GetBounds();
        mesh->Clear(keepLayout);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetAvailableChannels(),
                  keepLayout ? uint32_t(kVertexChannelMaskPosition | kVertexChannelMaskColor) : 0u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
        EXPECT_TRUE(mesh->GetIndexBuffer().empty());
        // Clear leaves the bounds as they were, even though no vertices remain; they change when
        // someone recalculates or sets them.
        EXPECT_EQ(mesh->GetBounds().m_Extent, bounds.m_Extent);
    }
}

TEST_F(MeshTest, BoundsIncludeBlendShapeExtremes)
{
    Mesh* mesh = NewQuad();
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(1, 1, 0));
    BlendShapeVertex shapeVertex;
    shapeVertex.index = 2;
    // The offset is added to vertex 2 at (1, 1, 0), which reaches (1, 1, 3) and lifts the maximum
    // z from 0 to 3.
    shapeVertex.vertex = Vector3f(0, 0, 3);
    mesh->GetBlendShapeData().vertices.push_back(shapeVertex);
    // A damaged index past the vertices is left out.
    shapeVertex.index = 99;
    shapeVertex.vertex = Vector3f(100, 0, 0);
    mesh->GetBlendShapeData().vertices.push_back(shapeVertex);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(1, 1, 3));
    // The sub-mesh's box comes from the base positions alone, so it stays flat while the mesh's
    // bounds include the shape.
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetMax(), Vector3f(1, 1, 0));
}

TEST_F(MeshTest, UsersHearOfChangesBoundsAndDeletion)
{
    Mesh* mesh = NewQuad();
    MeshWatcher* watcher = NewWatcher();
    IntermediateWatcher intermediate;
    mesh->AddObjectUser(watcher->node);
    mesh->AddIntermediateUser(intermediate.node);

    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // The intermediate user has no callback for a plain content change, so this edit reaches the
    // object user alone: three messages there against two events here.
    mesh->SetNormals(normals, 4);
    mesh->RecalculateBoundsAndNotify();
    DestroyObject(mesh);

    EXPECT_EQ(watcher->received,
              (std::vector<std::string>{"OnDidModifyMesh", "OnDidModifyMeshBounds", "OnDidModifyMeshDelete"}));
    EXPECT_EQ(watcher->payloadClassIDs, (std::vector<int32_t>{43, 43, 43}));
    // The mesh unlinks its users as it goes. A node left linked would point at a destroyed mesh.
    EXPECT_FALSE(watcher->node.IsLinked());
    EXPECT_EQ(intermediate.events, (std::vector<std::string>{"bounds", "gone"}));
    EXPECT_FALSE(intermediate.node.IsLinked());
}

TEST_F(MeshTest, CopyTransformedMirrorsWithUnitNormals)
{
    Mesh* source = NewQuad();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    source->SetNormals(normals, 4);
    const Vector4f tangents[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    source->SetTangents(tangents, 4);
    Matrix4x4f mirror;
    // The x scale of -3 takes position (1, 0, 0) to (-3, 0, 0). The tangent turns to (-1, 0, 0) at
    // unit length with its w kept at 1, and the z scale of 2 must not show in the normal's length.
    mirror.SetScale(Vector3f(-3.0f, 1.0f, 2.0f));

    Mesh* copy = NewMesh();
    copy->CopyTransformed(*source, mirror);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    copy->ExtractVertexArray(positions);
    EXPECT_EQ(positions[1], Vector3f(-3, 0, 0));
    dynamic_array<Vector3f> copiedNormals(kMemTempAlloc);
    copy->ExtractNormalArray(copiedNormals);
    EXPECT_NEAR(Magnitude(copiedNormals[0]), 1.0f, 1e-6f);
    EXPECT_EQ(copiedNormals[0], Vector3f(0, 0, 1));
    dynamic_array<Vector4f> copiedTangents(kMemTempAlloc);
    copy->ExtractTangentArray(copiedTangents);
    EXPECT_EQ(copiedTangents[3], Vector4f(-1, 0, 0, 1));
    EXPECT_EQ(Indices(*copy, 0), Indices(*source, 0));

    // Copying a mesh onto itself reads its own snapshot.
    copy->CopyTransformed(*copy, mirror);
    copy->ExtractVertexArray(positions);
    // Mirrored twice: 1 * -3 * -3 = 9.
    EXPECT_EQ(positions[1], Vector3f(9, 0, 0));
}

TEST_F(MeshTest, SkinFormsAreBuiltOnDemand)
{
    Mesh* mesh = NewQuad();
    EXPECT_EQ(mesh->GetBoneWeights(4), nullptr);
    EXPECT_EQ(mesh->GetBoneWeights(2), nullptr);
    EXPECT_EQ(mesh->GetBoneWeights(1), nullptr);

    BoneInfluence skin[4];
    // The two-bone form keeps the first two weights and rescales them to a sum of 1: 0.5 / 0.8 =
    // 0.625 and 0.3 / 0.8 = 0.375.
    skin[0] = BoneInfluence{{0.5f, 0.3f, 0.2f, 0.0f}, {4, 7, 1, 0}};
    skin[1] = BoneInfluence{{0.0f, 0.0f, 1.0f, 0.0f}, {2, 3, 5, 0}};
    mesh->SetBoneWeights(skin, 4);
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.625f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.375f);
    EXPECT_EQ(two[0].boneIndex[1], 7);
    // Both leading weights zero: the vertex follows its first bone.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    // The reduced form is kept after its first use, so a second request returns the same pointer.
    EXPECT_EQ(mesh->GetBoneWeights(2), two);
    EXPECT_EQ(static_cast<const int32_t*>(mesh->GetBoneWeights(1))[0], 4);
    EXPECT_EQ(mesh->GetBoneWeights(3), nullptr);

    // The highest index in use must be below the bone count: 7 passes with 8 bones and fails with
    // 7.
    EXPECT_TRUE(mesh->VerifyBoneIndices(8));
    EXPECT_EQ(mesh->GetMaxBoneIndexCache(), 7);
    EXPECT_FALSE(mesh->VerifyBoneIndices(7));

    skin[3].boneIndex[2] = -1;
    mesh->SetBoneWeights(skin, 4);
    EXPECT_FALSE(mesh->VerifyBoneIndices(100));
    // The cache holds -2 for a skin with a negative index, apart from -1 for not yet computed, so
    // the repeated check fails again however many bones there are.
    EXPECT_EQ(mesh->GetMaxBoneIndexCache(), -2);
    EXPECT_FALSE(mesh->VerifyBoneIndices(100));
    mesh->ClearSkinCache();
    EXPECT_EQ(mesh->GetMaxBoneIndexCache(), -1);

    mesh->Clear(true);
    // Keeping the vertex layout does not keep the skin.
    EXPECT_EQ(mesh->GetBoneWeights(2), nullptr);
}

TEST_F(MeshTest, BlendShapeChannelsAreFoundByExactName)
{
    BlendShapeData shapes;
    EXPECT_EQ(shapes.GetChannelIndex("smile"), -1);
    shapes.channels.resize(2);
    // The two names differ in case alone, so a lookup that ignored case would return 0 instead of
    // 1.
    shapes.channels[0].name.SetText("Smile", kMemString);
    shapes.channels[1].name.SetText("smile", kMemString);
    EXPECT_EQ(shapes.GetChannelIndex("smile"), 1);
    shapes.vertices.resize(3);
    shapes.fullWeights.push_back(100.0f);
    shapes.Clear();
    EXPECT_TRUE(shapes.channels.empty());
    EXPECT_TRUE(shapes.vertices.empty());
    EXPECT_TRUE(shapes.fullWeights.empty());
}
