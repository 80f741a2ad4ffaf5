// The vertex builder and the mesh effects: the shadow and outline copies, alpha scaling,
// the offset limit, the vertex limit of a mesh and the stream conversions.
#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"

using namespace UiTests;

namespace
{
class UiVertexHelpers : public UiGraphicWorld
{
protected:
    // A quad of four vertices with the given alpha, as a graphic builds it.
    static VertexHelper* Quad(uint8_t alpha = 255)
    {
        auto* vh = aot::New<VertexHelper>();
        Color32 c(255, 255, 255, alpha);
        vh->AddVertex(Vector3(0, 0, 0), c, Vector2(0, 0));
        vh->AddVertex(Vector3(0, 10, 0), c, Vector2(0, 1));
        vh->AddVertex(Vector3(10, 10, 0), c, Vector2(1, 1));
        vh->AddVertex(Vector3(10, 0, 0), c, Vector2(1, 0));
        // Both triangles share the diagonal from vertex 0 to vertex 2. QuadCorner repeats this
        // index order and these corners, so the two must change together.
        vh->AddTriangleIndices(0, 1, 2);
        vh->AddTriangleIndices(2, 3, 0);
        return vh;
    }
    // Puts a graphic and an effect of type E on one new object and returns the enabled effect.
    // Tests that need the graphic reach it through get_hostGraphic.
    template <typename E>
    E* Effect()
    {
        GameObject* go = MakeUi("Effect", MakeCanvas("Canvas")->get_gameObject());
        AddGraphic<TestGraphic>(go);
        return Enable(Add<E>(go, false));
    }
    // Vertex i of the helper.
    static UIVertex At(VertexHelper* vh, int32_t i)
    {
        UIVertex v{};
        vh->ReadVertex(v, i);
        return v;
    }
    // The six triangle-list vertices of Quad(): 0 1 2 2 3 0.
    static Vector3 QuadCorner(int32_t k)
    {
        static const Vector3 corners[] = {Vector3(0, 0, 0), Vector3(0, 10, 0), Vector3(10, 10, 0), Vector3(10, 0, 0)};
        static const int32_t order[] = {0, 1, 2, 2, 3, 0};
        // The remainder lets k run over a mesh made of several six-vertex blocks: k = 8 gives
        // order[2] = 2, the corner (10, 10, 0).
        return corners[order[k % 6]];
    }
};

// The effect turns the indexed quad into a plain triangle list, so four vertices become six, and
// the copy doubles them to twelve. Nothing sets an offset or a colour here, so the expected move
// of (1, -1) and the black tint with alpha 127 are the defaults.
TEST_F(UiVertexHelpers, ShadowPutsOneMovedTintedCopyBehindTheQuad)
{
    Shadow* shadow = Effect<Shadow>();
    VertexHelper* vh = Quad();
    shadow->ModifyMesh(vh);
    ASSERT_EQ(12, vh->get_vertexCount());
    ASSERT_EQ(12, vh->get_indexCount());
    for (int32_t i = 0; i < 12; ++i)
    {
        // With no shared vertices left, index i simply names vertex i.
        EXPECT_EQ(i, vh->indexList->get_Item(i));
        UIVertex v = At(vh, i);
        Vector3 corner = QuadCorner(i);
        // The copy fills the first block because triangles drawn earlier lie behind later ones;
        // the quad itself follows unchanged.
        if (i < 6)
        {
            EXPECT_EQ(corner.x + 1.0f, v.position.x);
            EXPECT_EQ(corner.y - 1.0f, v.position.y);
            EXPECT_EQ(0, v.color.r);
            EXPECT_EQ(127, v.color.a);
        }
        else
        {
            EXPECT_EQ(corner.x, v.position.x);
            EXPECT_EQ(corner.y, v.position.y);
            EXPECT_EQ(255, v.color.r);
        }
    }
}

TEST_F(UiVertexHelpers, OutlineMakesFourBlocksInOrderThenTheQuad)
{
    Outline* outline = Effect<Outline>();
    outline->set_shadowOffset(Vector2(2, 3));
    VertexHelper* vh = Quad();
    outline->ModifyMesh(vh);
    ASSERT_EQ(30, vh->get_vertexCount());
    // Block i / 6 uses row i / 6 of this table, and the last row is the unmoved quad. For i = 13
    // the block is 2 and the corner is (0, 10), so the expected position is (-2, 13).
    const float moves[5][2] = {{2, 3}, {2, -3}, {-2, 3}, {-2, -3}, {0, 0}};
    for (int32_t i = 0; i < 30; ++i)
    {
        UIVertex v = At(vh, i);
        EXPECT_EQ(QuadCorner(i).x + moves[i / 6][0], v.position.x) << i;
        EXPECT_EQ(QuadCorner(i).y + moves[i / 6][1], v.position.y) << i;
    }
}

TEST_F(UiVertexHelpers, ShadowAlphaScalesByTheVertexAlphaWithTruncation)
{
    Shadow* shadow = Effect<Shadow>();
    VertexHelper* vh = Quad(128);
    shadow->ModifyMesh(vh);
    EXPECT_EQ(63, At(vh, 0).color.a); // 127 * 128 / 255 = 63.75
    shadow->set_scaleByVertexAlpha(false);
    // A new quad is needed because the first call already rewrote vh. With scaling off, the copy
    // takes the shadow colour's own alpha, whatever the vertex alpha is.
    VertexHelper* plain = Quad(128);
    shadow->ModifyMesh(plain);
    EXPECT_EQ(127, At(plain, 0).color.a);
}

// Each axis is limited by itself and keeps its sign: 700 becomes 600 and -1000 becomes -600.
TEST_F(UiVertexHelpers, ShadowOffsetIsKeptWithinSixHundredAndUnchangedOffsetsMarkNothing)
{
    Shadow* shadow = Effect<Shadow>();
    UiGraphic* graphic = shadow->get_hostGraphic();
    RunFrame();
    shadow->set_shadowOffset(Vector2(700, -1000));
    EXPECT_EQ(600.0f, shadow->get_shadowOffset().x);
    EXPECT_EQ(-600.0f, shadow->get_shadowOffset().y);
    EXPECT_TRUE(graphic->verticesDirty);
    // The frame rebuilds the graphic and clears its dirty flag; without it the next check would
    // still see the mark of the first change.
    RunFrame();
    // These are the values already stored after limiting, so the setter has nothing to change.
    shadow->set_shadowOffset(Vector2(600, -600));
    EXPECT_FALSE(graphic->verticesDirty);
    // Unlike the offset, the colour setter marks the vertices dirty even when the colour is the
    // same.
    shadow->set_shadowColor(shadow->get_shadowColor());
    EXPECT_TRUE(graphic->verticesDirty);
}

// The two effects treat being disabled differently: Shadow leaves the mesh alone, while
// PositionAsUV1 still writes its channel. The same helper serves both halves, since the first must
// leave the quad as it was.
TEST_F(UiVertexHelpers, DisabledEffectsAndPositionAsUV1)
{
    Shadow* shadow = Effect<Shadow>();
    Disable(shadow);
    VertexHelper* vh = Quad();
    shadow->ModifyMesh(vh);
    EXPECT_EQ(4, vh->get_vertexCount());

    PositionAsUV1* uv1 = Effect<PositionAsUV1>();
    Disable(uv1);
    uv1->ModifyMesh(vh);
    EXPECT_EQ(4, vh->get_vertexCount());
    // Vertex 2 lies at (10, 10, 0) and vertex 1 at (0, 10, 0), so x and y of the position are
    // checked in uv1 separately.
    EXPECT_EQ(10.0f, At(vh, 2).uv1.x);
    EXPECT_EQ(10.0f, At(vh, 1).uv1.y);
}

TEST_F(UiVertexHelpers, AGraphicWithAShadowDrawsTheCopiesFirst)
{
    Shadow* shadow = Effect<Shadow>();
    UiGraphic* graphic = shadow->get_hostGraphic();
    RunFrame();
    RendererRecord& drawn = RendererOf(graphic);
    // The rebuilt mesh reaches the renderer as two blocks of six: position 0 belongs to the moved
    // copy, position 6 to the graphic's own quad.
    ASSERT_EQ(12u, drawn.mesh.positions.size());
    EXPECT_EQ(1.0f, drawn.mesh.positions[0].x);
    EXPECT_EQ(0.0f, drawn.mesh.positions[6].x);
}

// Switching the graphic to its other mesh path must give the same result as the vertex helper
// path: the copy first, moved by (1, -1) with alpha 127, then the quad.
TEST_F(UiVertexHelpers, TheMeshPathRunsTheEffectsOverTheWholeMesh)
{
    Shadow* shadow = Effect<Shadow>();
    UiGraphic* graphic = shadow->get_hostGraphic();
    graphic->set_useLegacyMeshPath(true);
    RunFrame();
    RendererRecord& drawn = RendererOf(graphic);
    ASSERT_EQ(12u, drawn.mesh.positions.size());
    EXPECT_EQ(12u, drawn.mesh.indices.size());
    EXPECT_EQ(1.0f, drawn.mesh.positions[0].x);
    EXPECT_EQ(-1.0f, drawn.mesh.positions[0].y);
    EXPECT_EQ(127, drawn.mesh.colors[0].a);
    EXPECT_EQ(0.0f, drawn.mesh.positions[6].x);
}

// The limit is checked from both sides with one mesh. The first pass leaves 64999 positions in it,
// so finding it empty after the second shows that a refused write also clears the earlier content.
TEST_F(UiVertexHelpers, WriteToMeshAcceptsAtMost64999Vertices)
{
    Mesh* mesh = aot::New<Mesh>();
    for (int32_t count : {64999, 65000})
    {
        auto* vh = aot::New<VertexHelper>();
        for (int32_t i = 0; i < count; ++i)
            vh->AddVertex(Vector3(static_cast<float>(i), 0, 0), Color32(), Vector2());
        if (count < 65000)
        {
            vh->WriteToMesh(mesh);
            EXPECT_EQ(static_cast<size_t>(count), Meshes()[RecordOf(mesh)].positions.size());
        }
        else
        {
            EXPECT_THROW(vh->WriteToMesh(mesh), aot::ManagedException);
            EXPECT_TRUE(Meshes()[RecordOf(mesh)].positions.empty());
        }
        vh->Dispose();
    }
}

TEST_F(UiVertexHelpers, ShortQuadsAndDisposedHelpersRaise)
{
    auto* vh = aot::New<VertexHelper>();
    auto* three = aot::Array<UIVertex>::New(3);
    EXPECT_THROW(vh->AddQuad(three), aot::ManagedException);
    // The three vertices are added before the missing fourth raises, and the indices come last, so
    // the vertices stay and no triangle refers to them.
    EXPECT_EQ(3, vh->get_vertexCount());
    EXPECT_EQ(0, vh->get_indexCount());
    EXPECT_THROW(vh->AddQuad(nullptr), aot::ManagedException);
    UIVertex outside{};
    // Index 3 is the first one past the three stored vertices.
    EXPECT_THROW(vh->ReadVertex(outside, 3), aot::ManagedException);
    EXPECT_THROW(vh->WriteVertex(outside, 7), aot::ManagedException);
    // Once disposed, a helper raises even for a plain count instead of reporting an empty mesh.
    vh->Dispose();
    EXPECT_THROW(vh->get_vertexCount(), aot::ManagedException);
    EXPECT_THROW(vh->ClearStreams(), aot::ManagedException);
}

TEST_F(UiVertexHelpers, StreamsReplaceVerticesAndAppendIndices)
{
    VertexHelper* vh = Quad();
    auto* verts = aot::New<System::Collections::Generic::List<UIVertex>>();
    UIVertex v{};
    v.position = Vector3(5, 5, 5);
    verts->Add(v);
    verts->Add(v);
    verts->Add(v);
    auto* indices = aot::New<System::Collections::Generic::List<int32_t>>();
    indices->Add(9);
    // The four quad vertices give way to the three new ones, but the new index joins the six old
    // ones as item 6. It is stored as given, although 9 is beyond the vertex count.
    vh->AppendStream(verts, indices);
    EXPECT_EQ(3, vh->get_vertexCount());
    EXPECT_EQ(7, vh->get_indexCount());
    EXPECT_EQ(9, vh->indexList->get_Item(6));
    // A triangle list replaces both streams and numbers its vertices in order, so three vertices
    // give the indices 0, 1, 2.
    vh->AppendTriangleList(verts);
    EXPECT_EQ(3, vh->get_indexCount());
    EXPECT_EQ(2, vh->indexList->get_Item(2));

    // The short AddVertex takes no second UV, normal or tangent; the values read back are the
    // defaults it fills in.
    auto* fresh = aot::New<VertexHelper>();
    fresh->AddVertex(Vector3(1, 2, 3), Color32(1, 2, 3, 4), Vector2(0.5f, 0.5f));
    UIVertex read = At(fresh, 0);
    EXPECT_EQ(0.0f, read.uv1.x);
    EXPECT_EQ(-1.0f, read.normal.z);
    EXPECT_EQ(1.0f, read.tangent.x);
    EXPECT_EQ(-1.0f, read.tangent.w);
}
} // namespace
