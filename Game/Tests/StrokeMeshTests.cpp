// Stroke ribbons: the vertices, colours and indices of a build, rebuilding smaller,
// strokes split into pieces, and lists kept between builds.
#include "Game/Tests/GameTestSupport.h"

using namespace GameTests;
using Game::StrokeMark;
using Game::StrokeMeshBuilder;
using TalvoEngine::Vector3;

namespace
{
// Finds the recorded mesh data behind a builder. It is a reference to the live record, so a later
// Build on the same mesh shows through it.
Entity& MeshOf(StrokeMeshBuilder* builder)
{
    return GameWorld::Of(builder->mesh);
}
} // namespace

// Builds ribbons and reads back what reached the mesh. The sizes follow from the layout: n points
// give 4n + 4 vertices, four across each point and two per cap, and 18(n - 1) + 24 indices, three
// quads per segment and four triangles per cap. The manager is made before any piece, because a
// piece takes its material from it.
class StrokeMeshTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        m_Manager = GameWorld::MakeManager(Colours(), Thresholds());
    }
    Game::BurnMarkManager* m_Manager = nullptr;
};

TEST_F(StrokeMeshTest, TwoPointsMakeTwelveVerticesAndFortyTwoIndices)
{
    StrokeMeshBuilder* piece = StrokeMeshBuilder::CreatePiece(0.0f);
    Entity& holder = GameWorld::OfId(GameWorld::Of(piece).owner);
    EXPECT_EQ(holder.name, "StrokePiece");
    EXPECT_EQ(holder.tag, "BurnMark");
    EXPECT_EQ(holder.layer, 8);
    EXPECT_TRUE(Same(GameWorld::OfId(holder.components.front()).position, Vector3(0, 0, 200)));
    EXPECT_EQ(GameWorld::Of(piece->meshRenderer).material, m_Manager->strokeMaterial->m_InstanceID);

    piece->Build(Points({Vector3(1, 0, 0), Vector3(3, 0, 0)}), ListOf<int32_t>({1, 2}), ListOf<float>({2, 2}), 0.0f, 1.0f);
    Entity& mesh = MeshOf(piece);
    // The size of 2 gives outer edges half of it, 1, from the line and inner ones a quarter, 0.5.
    // A cap reaches half the size past its end point, to x = 3 + 1 = 4 and x = 1 - 1 = 0, and has
    // only the inner two offsets.
    const std::vector<Vector3> expected = {
        {1, 1, 0},    {1, 0.5f, 0},  {1, -0.5f, 0}, {1, -1, 0}, // first point, across
        {3, 1, 0},    {3, 0.5f, 0},  {3, -0.5f, 0}, {3, -1, 0}, // second point
        {4, 0.5f, 0}, {4, -0.5f, 0},                            // end cap
        {0, 0.5f, 0}, {0, -0.5f, 0},                            // start cap
    };
    ASSERT_EQ(mesh.vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(Same(mesh.vertices[i], expected[i])) << i << ": " << mesh.vertices[i].x << " " << mesh.vertices[i].y;
    // Three quads of 6 indices and two caps of 12 make 42. With x to the right and y up, every
    // triangle runs clockwise; swapping two indices of one would turn it to face the other way.
    const std::vector<int32_t> indices = {0, 5, 1, 0, 4, 5, 1, 6, 2, 1, 5, 6, 2, 7, 3, 2, 6, 7,   // the three quads
                                          4, 8, 5, 5, 8, 9, 5, 9, 6, 6, 9, 7,                     // end cap
                                          10, 0, 1, 10, 2, 11, 10, 1, 2, 11, 2, 3};               // start cap
    EXPECT_EQ(mesh.triangles, indices);
    ASSERT_EQ(mesh.colors.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(mesh.uvs[i].x, 0.0f);
        EXPECT_EQ(mesh.uvs[i].y, 1.0f);
        EXPECT_EQ(mesh.colors[i].a, 1.0f);
    }
    // Vertices 0 to 3 belong to the first point, of level 1, and 4 to 7 to the second, of level 2.
    // The level is an index into the manager's colours.
    EXPECT_EQ(mesh.colors[0].r, Colours()[1].r);
    EXPECT_EQ(mesh.colors[4].r, Colours()[2].r);
    EXPECT_EQ(mesh.colors[8].r, Colours()[2].r) << "the end cap takes the last level";
    EXPECT_EQ(mesh.colors[10].r, Colours()[1].r) << "the start cap takes the first level";
    // The order matters. Clear goes first so that old triangles never point past a shorter vertex
    // array, the triangles follow the vertices they index, and the bounds come last, from the
    // finished shape.
    EXPECT_EQ(mesh.meshCalls, (std::vector<std::string>{"Clear", "vertices", "triangles", "uv", "colors", "normals", "optimize", "bounds"}));
    EXPECT_EQ(GameWorld::Of(piece->meshFilter).mesh, piece->mesh->m_InstanceID);
    EXPECT_EQ(piece->get_PointCount(), 2);
}

TEST_F(StrokeMeshTest, SideVectorsAverageTheSegmentsInThePlaneAndKeepEachPointsDepth)
{
    StrokeMeshBuilder* piece = StrokeMeshBuilder::CreatePiece(0.0f);
    // The depths differ strongly on purpose: if z entered the directions, the middle point's side
    // would come out shorter or turned in the plane.
    piece->Build(Points({Vector3(0, 0, 5), Vector3(4, 0, -3), Vector3(4, 4, 9)}), ListOf<int32_t>({0, 0, 0}), ListOf<float>({4, 4, 4}), 0.0f, 0.5f);
    Entity& mesh = MeshOf(piece);
    // The middle point turns from +x to +y: its side is (1, -1) / sqrt(2), whatever the z.
    const float h = 2.0f / std::sqrt(2.0f);
    // Half of size 4 is 2, and along the diagonal that is h = 1.414 in x and in y, so vertex 4
    // lies at (2.586, 1.414). The offset keeps its length of 2 at the bend; it is not stretched to
    // a mitre.
    EXPECT_NEAR(mesh.vertices[4].x, 4 - h, 1e-5f);
    EXPECT_NEAR(mesh.vertices[4].y, 0 + h, 1e-5f);
    EXPECT_EQ(mesh.vertices[4].z, -3.0f);
    EXPECT_EQ(mesh.vertices[0].z, 5.0f);
    EXPECT_EQ(mesh.vertices[8].z, 9.0f);
    // The alpha follows Build's last argument, 0.5 here.
    EXPECT_EQ(mesh.colors[0].a, 0.5f);
}

TEST_F(StrokeMeshTest, RebuildingWithFewerPointsLeavesNoStaleEntries)
{
    StrokeMeshBuilder* piece = StrokeMeshBuilder::CreatePiece(0.0f);
    // Built once, with the smaller stroke alone, as the reference for what the reused piece must
    // hold.
    StrokeMeshBuilder* fresh = StrokeMeshBuilder::CreatePiece(0.0f);
    auto few = Points({Vector3(0, 0, 0), Vector3(5, 1, 0), Vector3(9, 3, 0)});
    piece->Build(Points({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 1, 0), Vector3(3, 3, 0), Vector3(4, 6, 0)}), ListOf<int32_t>({0, 1, 2, 3, 3}),
                 ListOf<float>({2, 2, 2, 2, 2}), 0.0f, 1.0f);
    // The first build left 24 vertices and 96 indices in the builder's lists; three points need 16
    // and 60. Anything not trimmed would show in the counts or in the comparison with the fresh
    // piece.
    piece->Build(few, ListOf<int32_t>({3, 2, 1}), ListOf<float>({3, 4, 5}), 1.0f, 1.0f);
    fresh->Build(few, ListOf<int32_t>({3, 2, 1}), ListOf<float>({3, 4, 5}), 1.0f, 1.0f);
    Entity& rebuilt = MeshOf(piece);
    Entity& made = MeshOf(fresh);
    ASSERT_EQ(rebuilt.vertices.size(), 16u);
    ASSERT_EQ(rebuilt.triangles.size(), 60u);
    EXPECT_EQ(rebuilt.triangles, made.triangles);
    for (size_t i = 0; i < made.vertices.size(); ++i)
    {
        EXPECT_TRUE(Same(rebuilt.vertices[i], made.vertices[i])) << i;
        EXPECT_EQ(rebuilt.colors[i].r, made.colors[i].r) << i;
    }
}

TEST_F(StrokeMeshTest, ALongStrokeIsDrawnByPiecesThatShareTheirJoints)
{
    StrokeMark* stroke = Game::BurnMark::CreateStrokeMark();
    for (int i = 0; i < 450; ++i)
    {
        stroke->AddPoint(i % 4, Vector3(static_cast<float>(i), 0, 0));
        // Rebuilding after every point, as a growing stroke does, makes the splits happen along
        // the way and not in one build at the end.
        stroke->Rebuild();
    }
    ASSERT_EQ(stroke->pieces->get_Count(), 3);
    // The pieces cover points 0 to 200, 200 to 400 and 400 to 449. Points 200 and 400 are drawn
    // twice, which is why the counts add up to 452 for 450 points; without the shared point there
    // would be a gap at each joint.
    const int32_t firsts[3] = {0, 200, 400};
    const int32_t counts[3] = {201, 201, 50};
    for (int p = 0; p < 3; ++p)
    {
        StrokeMeshBuilder* piece = stroke->pieces->get_Item(p);
        EXPECT_EQ(piece->get_PointCount(), counts[p]) << p;
        Entity& mesh = MeshOf(piece);
        EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(4 * counts[p] + 4)) << p;
        // The stroke runs along x, so the vertices across a point have that point's own x.
        EXPECT_EQ(mesh.vertices[1].x, static_cast<float>(firsts[p])) << "piece " << p << " starts at point " << firsts[p];
    }
    // Closed pieces keep their last mesh.
    size_t closedCalls = MeshOf(stroke->pieces->get_Item(0)).meshCalls.size();
    // Each build appends to a mesh's meshCalls, so an unchanged length shows that piece 0 was not
    // built again when the open piece grew.
    stroke->AddPoint(0, Vector3(1000, 0, 0));
    stroke->Rebuild();
    EXPECT_EQ(MeshOf(stroke->pieces->get_Item(0)).meshCalls.size(), closedCalls);
}

TEST_F(StrokeMeshTest, ASplitFollowedByADuplicatePointWaitsForASecondPoint)
{
    StrokeMark* stroke = Game::BurnMark::CreateStrokeMark();
    for (int i = 0; i <= 200; ++i)
    {
        stroke->AddPoint(1, Vector3(static_cast<float>(i), 0, 0));
        stroke->Rebuild();
    }
    ASSERT_EQ(stroke->pieces->get_Item(0)->get_PointCount(), 201);
    // None of the three lists may take the repeat. They have to stay equally long, because Build
    // refuses uneven ones.
    stroke->AddPoint(1, Vector3(200, 0, 0)); // the same point again: ignored
    EXPECT_EQ(stroke->GetPointCount(), 201);
    EXPECT_EQ(stroke->levels->get_Count(), 201);
    EXPECT_EQ(stroke->sizes->get_Count(), 201);
    // The open piece holds just the joint, point 200. Build throws on a single point, so Rebuild
    // has to pass over this piece until another point arrives.
    EXPECT_NO_THROW(stroke->Rebuild());
    ASSERT_EQ(stroke->pieces->get_Count(), 2);
    EXPECT_EQ(stroke->pieces->get_Item(1)->get_PointCount(), 0) << "a one-point piece is not built";
    stroke->AddPoint(1, Vector3(201, 0, 0));
    stroke->Rebuild();
    EXPECT_EQ(stroke->pieces->get_Item(1)->get_PointCount(), 2);
    // The second piece begins at the joint and not at the new point 201.
    EXPECT_EQ(MeshOf(stroke->pieces->get_Item(1)).vertices[1].x, 200.0f);
}

TEST_F(StrokeMeshTest, AGrowingStrokeKeepsTheBuildersListsAndTheirStorage)
{
    StrokeMeshBuilder* piece = StrokeMeshBuilder::CreatePiece(0.0f);
    auto* vertices = piece->vertices;
    auto* triangles = piece->triangles;
    auto* colors = piece->colors;
    auto* uvs = piece->uvs;
    TalvoEngine::Mesh* mesh = piece->mesh;
    std::vector<Vector3> points;
    std::vector<int32_t> levels;
    std::vector<float> sizes;
    // Addresses of the vertex list's backing array seen so far; a new one means that the list had
    // to reallocate.
    std::set<const void*> storages;
    for (int i = 0; i < 200; ++i)
    {
        points.push_back(Vector3(static_cast<float>(i), 0, 0));
        levels.push_back(0);
        sizes.push_back(2);
        // A single point cannot be built, so the first build comes with the second point.
        if (points.size() < 2)
            continue;
        piece->Build(ListOf(points), ListOf(levels), ListOf(sizes), 0.0f, 1.0f);
        storages.insert(piece->vertices->_items);
    }
    EXPECT_EQ(piece->vertices, vertices);
    EXPECT_EQ(piece->triangles, triangles);
    EXPECT_EQ(piece->colors, colors);
    EXPECT_EQ(piece->uvs, uvs);
    EXPECT_EQ(piece->mesh, mesh);
    // 200 points need 804 vertices. Doubling from 16, for example, passes that at 1024 after seven
    // arrays, while a fresh array per build could give up to 199.
    EXPECT_LE(storages.size(), 10u) << "storage grows by doubling, not once per build";
    // Rebuilding at the same size or smaller keeps the storage.
    const void* storage = piece->vertices->_items;
    piece->Build(ListOf(points), ListOf(levels), ListOf(sizes), 0.0f, 1.0f);
    // 50 points need 204 vertices, far below the capacity already held. The storage is compared
    // once, after both the equal and the smaller build.
    points.resize(50);
    levels.resize(50);
    sizes.resize(50);
    piece->Build(ListOf(points), ListOf(levels), ListOf(sizes), 0.0f, 1.0f);
    EXPECT_EQ(piece->vertices->_items, storage);
}

TEST_F(StrokeMeshTest, ABuildOfFewerThanTwoOrUnevenListsIsRefused)
{
    StrokeMeshBuilder* piece = StrokeMeshBuilder::CreatePiece(0.0f);
    EXPECT_THROW(piece->Build(Points({Vector3(1, 0, 0)}), ListOf<int32_t>({0}), ListOf<float>({1}), 0, 1), aot::ManagedException);
    // Two points and two sizes but one level: a single short list is enough for a refusal.
    EXPECT_THROW(piece->Build(Points({Vector3(1, 0, 0), Vector3(2, 0, 0)}), ListOf<int32_t>({0}), ListOf<float>({1, 1}), 0, 1),
                 aot::ManagedException);
    // A refused build leaves the piece as it was, with no points counted.
    EXPECT_EQ(piece->get_PointCount(), 0);
}
