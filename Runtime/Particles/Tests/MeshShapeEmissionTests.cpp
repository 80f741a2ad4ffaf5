/*
 * Checks where particles start when a particle system's shape module emits from a mesh given
 * directly, drawn by a MeshRenderer or posed by a SkinnedMeshRenderer. A test builds a mesh, has
 * UpdateMeshReference take its triangle table, emits, and maps the positions back to triangles and
 * edges with TriangleOf and Weights. The tests share one pair of triangles whose areas, gap and
 * flat z = 0 plane make that mapping unambiguous. Particles emitted by hand go through EmitHeld,
 * which holds the mesh data around the emission; tests that call Step leave this to the update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

using namespace particles_test;

namespace
{
// Two triangles in z = 0 facing +z: a small one of area 0.5 at the origin and one of
// area 1.5 from x = 2 to 5.
const Vector3f kCorners[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(2, 0, 0), Vector3f(5, 0, 0), Vector3f(2, 1, 0)};

// The tolerance is absolute, which suits the values compared here: coordinates up to 5 and areas
// up to 2.5. A NaN compares false and so is never near anything.
bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}

// Where p lies in triangle t of kCorners: its barycentric weights on the corners.
void Weights(const Vector3f& p, int t, float& a, float& b, float& c)
{
    // Each triangle owns three consecutive corners, so triangle 1 starts at kCorners[3].
    const Vector3f& p0 = kCorners[t * 3];
    const Vector3f e1 = kCorners[t * 3 + 1] - p0, e2 = kCorners[t * 3 + 2] - p0;
    // The corners span x along e1 and y along e2 (both triangles are right-angled there).
    b = (p.x - p0.x) / e1.x;
    c = (p.y - p0.y) / e2.y;
    // The weights sum to one, so a point outside the triangle has at least one negative weight.
    // For (3.5, 0.25) in triangle 1, b = 1.5 / 3 = 0.5, c = 0.25 and a = 0.25. z plays no part
    // here; TriangleOf checks it separately.
    a = 1.0f - b - c;
}

class MeshShapeEmissionTest : public ParticleTest
{
protected:
    void RegisterMoreClasses() override
    {
        // The base classes stay registered; the skinned renderer is added because the last test
        // creates that component by its class ID.
        ParticleTest::RegisterMoreClasses();
        RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass,
                               &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr);
    }
    void TearDown() override
    {
        // Waits before the base teardown, so that no device job is still running while the fixture
        // is taken apart.
        GetGfxDevice().SyncAllAsyncJobs();
        ParticleTest::TearDown();
    }

    // The two triangles, as one list or (strip) as a strip with a degenerate joint.
    static Mesh* NewTwoTriangles(bool strip = false)
    {
        Mesh* mesh = NewMesh("pair");
        // The normals agree with the winding and all point to +z, which the velocity and normal
        // offset checks rely on.
        std::vector<Vector3f> normals(6, Vector3f(0, 0, 1));
        mesh->SetVertices(kCorners, 6);
        mesh->SetNormals(normals.data(), 6);
        if (strip)
        {
            // 0 1 2 | 2 3 (degenerate) | 3 4 5 with the winding kept.
            const uint32_t indices[] = {0, 1, 2, 2, 2, 3, 3, 4, 5};
            // Nine strip indices give seven windows of three. The five in the middle repeat an
            // index and have no area, so only 0 1 2 and 3 4 5 may reach the table. The last window
            // starts at position 6, an even one, so its winding is not flipped.
            mesh->SetTriangles(indices, 9, 0, kPrimitiveTriangleStrip);
        }
        else
        {
            const uint32_t indices[] = {0, 1, 2, 3, 4, 5};
            mesh->SetTriangles(indices, 6, 0, kPrimitiveTriangles);
        }
        // Has to follow SetVertices, since the bounds come from the vertices. The table test
        // expects their maximum, (5, 1, 0), in the shape module.
        mesh->RecalculateBounds();
        return mesh;
    }

    // A playing system of the mesh kind over mesh, emitting nothing by itself, with speed 1.
    ParticleSystem* NewMeshEmitter(Mesh* mesh, int32_t placement)
    {
        ParticleSystem* system = NewEmitter(0.0f, 10.0f);
        system->GetInitialModule().startSpeed.SetConstant(1.0f);
        // Far above the 6000 particles of the largest emission, so the cap never shortens a count
        // that a test asserts.
        system->GetInitialModule().maxNumParticles = 100000;
        ShapeModule& shape = system->GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeMesh;
        shape.placementMode = placement;
        // A null mesh becomes instance ID 0. The renderer tests pass null and set their own source
        // afterwards.
        shape.m_Mesh = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
        // Takes the triangle table from the type and reference set above, so it comes after them.
        // A test that changes the source type later must call it again.
        shape.UpdateMeshReference();
        system->Play();
        return system;
    }

    // count particles emitted between the acquisition and the release, as an update does.
    static void EmitHeld(ParticleSystem& system, int32_t count)
    {
        ShapeModule& shape = system.GetShapeModule();
        shape.AcquireMeshData(system.GetState().worldToLocal);
        system.Emit(count, count, 0.0f, 0.0f, 0.0f);
        shape.ReleaseMeshData();
    }
};

// A point found in triangle t (-1: in neither).
int TriangleOf(const Vector3f& p)
{
    for (int t = 0; t < 2; ++t)
    {
        float a, b, c;
        Weights(p, t, a, b, c);
        // The slack keeps points on an edge or corner inside despite rounding. It cannot make a
        // point match both triangles, because the small one ends at x = 1 and the large one starts
        // at x = 2.
        if (a > -1e-4f && b > -1e-4f && c > -1e-4f && Near(p.z, 0.0f))
            return t;
    }
    return -1;
}

TEST_F(MeshShapeEmissionTest, TheTableHoldsTheUsedTrianglesLargestFirstWithTheirAreas)
{
    struct Case
    {
        const char* what;
        bool strip;
        int32_t subMeshes; // the pair in sub-mesh 0, the small triangle again in sub-mesh 1
        bool useMaterialIndex;
        int32_t materialIndex;
        // Expected areas in table order; the length is also the expected number of triangles.
        std::vector<float> areas;
    };
    // The areas are half of base times height: 1 x 1 / 2 = 0.5 and 3 x 1 / 2 = 1.5. With both
    // sub-meshes in use the small triangle counts twice.
    const std::vector<Case> cases = {
        {"list", false, 1, false, 0, {1.5f, 0.5f}},
        {"strip with a degenerate joint", true, 1, false, 0, {1.5f, 0.5f}},
        {"every sub-mesh", false, 2, false, 0, {1.5f, 0.5f, 0.5f}},
        {"sub-mesh 1 alone", false, 2, true, 1, {0.5f}},
        {"an index past the sub-meshes is clamped to the last", false, 2, true, 7, {0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = NewTwoTriangles(c.strip);
        if (c.subMeshes == 2)
        {
            // Sub-mesh 1 has to exist before it is filled, and sub-mesh 0 has to keep its
            // triangles, as the "every sub-mesh" case expects three entries.
            mesh->SetSubMeshCount(2, false);
            const uint32_t small[] = {0, 1, 2};
            mesh->SetTriangles(small, 3, 1, kPrimitiveTriangles);
        }
        ParticleSystem* system = NewSystem(false);
        ShapeModule& shape = system->GetShapeModule();
        shape.type = kShapeMesh;
        shape.m_UseMeshMaterialIndex = c.useMaterialIndex;
        shape.m_MeshMaterialIndex = c.materialIndex;
        shape.m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
        shape.UpdateMeshReference();
        ASSERT_EQ(shape.triangles.size(), c.areas.size());
        float total = 0.0f;
        for (size_t t = 0; t < c.areas.size(); ++t)
        {
            // Compared entry by entry, so a table with the right areas in another order fails too.
            EXPECT_TRUE(Near(shape.triangles[t].area, c.areas[t])) << t;
            // The mesh was given no colours, so its triangles come out white.
            EXPECT_EQ(shape.triangles[t].color, ColorRGBA32(255, 255, 255, 255));
            total += c.areas[t];
        }
        EXPECT_TRUE(Near(shape.totalArea, total));
        EXPECT_EQ(shape.mesh, mesh);
        // The bounds are those of the whole mesh: they still reach x = 5 when only the small
        // triangle's sub-mesh is used.
        EXPECT_EQ(shape.meshBounds.GetMax(), Vector3f(5, 1, 0));
    }
}

TEST_F(MeshShapeEmissionTest, PlacementModesPutParticlesOnCornersEdgesAndSurfacesInTheirProportions)
{
    // Large enough for the random spread to stay well inside the tolerances. An even draw gives
    // each corner 1000 hits with a standard deviation near 29, against an allowance of 200.
    constexpr int32_t kCount = 6000;
    // Vertex: each of the six corners about equally often, whatever the areas.
    {
        ParticleSystem* system = NewMeshEmitter(NewTwoTriangles(), kPlacementVertex);
        EmitHeld(*system, kCount);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(p.Count(), static_cast<size_t>(kCount));
        int hits[6] = {};
        for (size_t i = 0; i < p.Count(); ++i)
        {
            int corner = -1;
            for (int k = 0; k < 6; ++k)
                if (Near(p.position[i].x, kCorners[k].x) && Near(p.position[i].y, kCorners[k].y) &&
                    Near(p.position[i].z, 0.0f))
                    corner = k;
            // Also stops the test before a corner of -1 could index hits.
            ASSERT_GE(corner, 0) << i;
            ++hits[corner];
            // Flying along the normal at the start speed.
            EXPECT_EQ(p.velocity[i], Vector3f(0, 0, 1));
        }
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(hits[k], kCount / 6, kCount / 30) << k;
    }
    // Triangle and edge: triangles by area (1 : 3); edges keep one weight at zero.
    for (int32_t mode : {kPlacementTriangle, kPlacementEdge})
    {
        SCOPED_TRACE(mode);
        ParticleSystem* system = NewMeshEmitter(NewTwoTriangles(), mode);
        EmitHeld(*system, kCount);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(p.Count(), static_cast<size_t>(kCount));
        int large = 0;
        int edges[3] = {};
        for (size_t i = 0; i < p.Count(); ++i)
        {
            const int t = TriangleOf(p.position[i]);
            ASSERT_GE(t, 0) << i;
            // Triangle 1 holds 1.5 of the total area of 2.0, hence the expected share of 0.75.
            large += t == 1 ? 1 : 0;
            if (mode == kPlacementEdge)
            {
                float a, b, c;
                Weights(p.position[i], t, a, b, c);
                // Names the edge by the weight that vanishes: b for P0-P2, a for P1-P2, c for
                // P0-P1. At a corner two weights vanish and the first match wins.
                const int zero = Near(b, 0.0f) ? 0 : Near(a, 0.0f) ? 1 : Near(c, 0.0f) ? 2 : -1;
                ASSERT_GE(zero, 0) << i;
                ++edges[zero];
            }
        }
        EXPECT_NEAR(static_cast<double>(large) / kCount, 0.75, 0.03);
        if (mode == kPlacementEdge)
        {
            // Half the draws take the edge P0-P2; the other half is shared by the other two.
            EXPECT_NEAR(edges[0], kCount / 2, kCount / 20);
            // An even split of the other half would give about 1500 each. Only more than 750 is
            // asked, so the exact split between these two edges is left open.
            EXPECT_GT(edges[1], kCount / 8);
            EXPECT_GT(edges[2], kCount / 8);
        }
    }
}

TEST_F(MeshShapeEmissionTest, TheNormalOffsetAndVertexColoursApply)
{
    Mesh* mesh = NewTwoTriangles();
    // All corners of a triangle share one colour, so blending between them cannot change it and
    // the particle colours can be compared exactly.
    const ColorRGBAf colours[6] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1),
                                   ColorRGBAf(0, 0, 1, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(0, 0, 1, 1)};
    mesh->SetColors(colours, 6);
    ParticleSystem* system = NewMeshEmitter(mesh, kPlacementTriangle);
    // Set after the table was taken, so the offset has to work without another
    // UpdateMeshReference. With normals along +z it puts the particles at z = -0.25.
    system->GetShapeModule().m_MeshNormalOffset = -0.25f;
    EmitHeld(*system, 200);
    const ParticleSystemParticles& p = system->GetParticles();
    for (size_t i = 0; i < p.Count(); ++i)
    {
        EXPECT_TRUE(Near(p.position[i].z, -0.25f)) << i;
        const bool large = p.position[i].x >= 2.0f - 1e-4f;
        EXPECT_EQ(p.color[i], large ? ColorRGBA32(0, 0, 255, 255) : ColorRGBA32(255, 0, 0, 255)) << i;
    }
    // Without mesh colours the particles keep their start colour.
    ParticleSystem* plain = NewMeshEmitter(mesh, kPlacementTriangle);
    // The mesh still carries its colours; clearing this flag alone has to keep them off the
    // particles.
    plain->GetShapeModule().m_UseMeshColors = false;
    EmitHeld(*plain, 50);
    for (size_t i = 0; i < plain->GetParticles().Count(); ++i)
        EXPECT_EQ(plain->GetParticles().color[i], ColorRGBA32(255, 255, 255, 255)) << i;
}

TEST_F(MeshShapeEmissionTest, TheUpdateAcquiresTheMeshAndEmitsFromIt)
{
    ParticleSystem* system = NewMeshEmitter(NewTwoTriangles(), kPlacementTriangle);
    system->GetEmissionModule().rate.SetConstant(100.0f);
    // Three steps of 0.1 s at 100 a second give around 30 particles, well over the number asserted
    // below.
    Step(*system, 0.1f, 3);
    const ParticleSystemParticles& p = system->GetParticles();
    ASSERT_GT(p.Count(), 10u);
    // They fly along +z: seen from the front each lies over a triangle.
    for (size_t i = 0; i < p.Count(); ++i)
    {
        // The particles have already moved along z and TriangleOf accepts only z near 0, so z is
        // flattened first.
        EXPECT_GE(TriangleOf(Vector3f(p.position[i].x, p.position[i].y, 0.0f)), 0) << i;
        EXPECT_GE(p.position[i].z, 0.0f) << i;
    }
    // Nothing stays held between updates.
    EXPECT_EQ(system->GetShapeModule().meshData, nullptr);
}

TEST_F(MeshShapeEmissionTest, ARenderersMeshEmitsFromWhereTheRendererDrawsIt)
{
    // The pair drawn by a renderer 10 up; the system itself stays at the origin.
    MeshRenderer* renderer = NewRenderedObject(NewTwoTriangles(), "statue");
    // The lookup at the end takes these 10 units off y again before asking for the triangle.
    static_cast<Transform*>(renderer->GetGameObject().GetTransform())->SetPosition(Vector3f(0, 10, 0));
    ParticleSystem* system = NewMeshEmitter(nullptr, kPlacementTriangle);
    system->GetSettings().moveWithTransform = false;
    ShapeModule& shape = system->GetShapeModule();
    shape.type = kShapeMeshRenderer;
    shape.m_MeshRenderer = PPtr<MeshRenderer>(renderer->GetInstanceID());
    // NewMeshEmitter took its table with no mesh set, so the table must be taken again now that
    // the source is the renderer.
    shape.UpdateMeshReference();
    ASSERT_EQ(shape.triangles.size(), 2u);
    system->GetEmissionModule().rate.SetConstant(100.0f);
    Step(*system, 0.1f, 2);
    const ParticleSystemParticles& p = system->GetParticles();
    ASSERT_GT(p.Count(), 5u);
    // World-space particles over the renderer's triangles (they fly along +z).
    for (size_t i = 0; i < p.Count(); ++i)
        EXPECT_GE(TriangleOf(Vector3f(p.position[i].x, p.position[i].y - 10.0f, 0.0f)), 0) << i;
}

TEST_F(MeshShapeEmissionTest, AChangedMeshRebuildsTheTableAndADeletedOneIsForgotten)
{
    Mesh* mesh = NewTwoTriangles();
    ParticleSystem* system = NewMeshEmitter(mesh, kPlacementTriangle);
    ShapeModule& shape = system->GetShapeModule();
    ASSERT_EQ(shape.triangles.size(), 2u);
    // The large triangle alone: the mesh tells the system, which takes the table again.
    const uint32_t one[] = {3, 4, 5};
    mesh->SetTriangles(one, 3, 0, kPrimitiveTriangles);
    ASSERT_EQ(shape.triangles.size(), 1u);
    EXPECT_TRUE(Near(shape.totalArea, 1.5f));
    EmitHeld(*system, 100);
    for (size_t i = 0; i < system->GetParticleCount(); ++i)
        EXPECT_EQ(TriangleOf(system->GetParticles().position[i]), 1) << i;

    // The local mesh pointer must not be used after this.
    DestroyObjectByInstanceID(mesh->GetInstanceID());
    EXPECT_EQ(shape.mesh, nullptr);
    // Removes the 100 particles emitted from the mesh, so that the count and positions below
    // concern the new ones only.
    system->Clear(false, false);
    EmitHeld(*system, 20);
    // Emitted, but from the emitter: nothing of the gone mesh is read.
    ASSERT_EQ(system->GetParticleCount(), 20u);
    for (size_t i = 0; i < system->GetParticleCount(); ++i)
        EXPECT_EQ(system->GetParticles().position[i], Vector3f(0, 0, 0)) << i;
    // The test never clears m_Mesh itself, so this checks that acquiring in EmitHeld did not bring
    // a mesh pointer back.
    EXPECT_EQ(shape.mesh, nullptr);
}

TEST_F(MeshShapeEmissionTest, MeshesThatCannotEmitLeaveTheParticlesAtTheEmitter)
{
    struct Case
    {
        const char* what;
        // The lambdas capture nothing and so convert to a plain function pointer.
        void (*damage)(Mesh&);
    };
    const std::vector<Case> cases = {
        {"no triangles", [](Mesh& m) { m.SetSubMeshCount(0, false); }},
        {"a line sub-mesh",
         [](Mesh& m)
         {
             const uint32_t line[] = {0, 1};
             m.SetTriangles(line, 2, 0, kPrimitiveLines);
         }},
        {"every index past the vertices",
         [](Mesh& m)
         {
             // Damaged stored data: the index buffer as a file could bring it.
             auto& indices = const_cast<dynamic_array<uint8_t>&>(m.GetSharedMeshData().m_IndexBuffer);
             // Overwrites the buffer as two-byte indices. Either byte order lands far past the six
             // vertices: 0x9C40 is 40000 and 0x409C is 16540. Testing i + 1 keeps the second write
             // inside the buffer and copes with an empty one.
             for (size_t i = 0; i + 1 < indices.size(); i += 2)
             {
                 indices[i] = 0x40;
                 indices[i + 1] = 0x9C;
             }
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = NewTwoTriangles();
        // Has to come before the emitter is made: writing into the buffer directly calls no
        // setter, so nothing would tell a system to take its table again.
        c.damage(*mesh);
        ParticleSystem* system = NewMeshEmitter(mesh, kPlacementTriangle);
        EXPECT_TRUE(system->GetShapeModule().triangles.empty());
        EmitHeld(*system, 30);
        ASSERT_EQ(system->GetParticleCount(), 30u);
        for (size_t i = 0; i < system->GetParticleCount(); ++i)
            EXPECT_EQ(system->GetParticles().position[i], Vector3f(0, 0, 0)) << i;
    }
    // An index past the vertices drops only its own triangle.
    Mesh* partly = NewTwoTriangles();
    auto& indices = const_cast<dynamic_array<uint8_t>&>(partly->GetSharedMeshData().m_IndexBuffer);
    // These two bytes are the first index of the small triangle, which becomes 255 or more in
    // either byte order. The large triangle keeps valid indices and is the only one left.
    indices[0] = 0xFF;
    indices[1] = 0x00;
    ParticleSystem* system = NewMeshEmitter(partly, kPlacementVertex);
    ASSERT_EQ(system->GetShapeModule().triangles.size(), 1u);
    EmitHeld(*system, 60);
    for (size_t i = 0; i < system->GetParticleCount(); ++i)
        EXPECT_EQ(TriangleOf(system->GetParticles().position[i]), 1) << i;
}

TEST_F(MeshShapeEmissionTest, ASkinnedRendererEmitsFromItsCurrentPose)
{
    // The pair skinned to bone 1 of two, identity bind poses.
    Mesh* mesh = NewTwoTriangles();
    // With identity bind poses a vertex moves by its bone's own transform, so the expected shift
    // is simply the bone's position.
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindPose(poses, 2);
    std::vector<BoneInfluence> skin(6);
    for (BoneInfluence& s : skin)
    {
        // Only bone 1 is moved away from the origin. Taking bone 0 by mistake would leave the
        // particles at z = 0, and the lookup would reject them after the shift is subtracted.
        s.weight[0] = 1.0f;
        s.boneIndex[0] = 1;
    }
    mesh->SetBoneWeights(skin.data(), 6);

    struct Case
    {
        const char* what;
        bool withBones;
        Vector3f shift; // where particles land relative to the stored corners
    };
    const Vector3f bone(0, 0, 3);
    const std::vector<Case> cases = {
        {"posed", true, bone},
        {"without bones the mesh as stored", false, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* body = CreateGameObject("body", "Transform", nullptr);
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(AddComponent(*body, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
        renderer->SetMaterialCount(1);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        // Without bones the loop does not run and the renderer gets an empty list.
        for (int i = 0; c.withBones && i < 2; ++i)
        {
            Transform* transform = CreateGameObject("bone", "Transform", nullptr)->QueryComponent<Transform>();
            transform->SetLocalPosition(i == 1 ? bone : Vector3f(0, 0, 0));
            bones.push_back(PPtr<Transform>(transform->GetInstanceID()));
        }
        renderer->SetMesh(mesh);
        renderer->SetBones(bones);
        // Called once the mesh and bones are in place, so the renderer wakes with its full setup.
        renderer->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);

        ParticleSystem* system = NewMeshEmitter(nullptr, kPlacementVertex);
        ShapeModule& shape = system->GetShapeModule();
        shape.type = kShapeSkinnedMeshRenderer;
        shape.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(renderer->GetInstanceID());
        shape.UpdateMeshReference();
        ASSERT_EQ(shape.triangles.size(), 2u);
        EmitHeld(*system, 120);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(p.Count(), 120u);
        int onMesh = 0;
        for (size_t i = 0; i < p.Count(); ++i)
            onMesh += TriangleOf(p.position[i] - c.shift) >= 0 ? 1 : 0;
        EXPECT_EQ(onMesh, 120);
        // What the acquisition held for the pose must be gone after the release in EmitHeld.
        EXPECT_EQ(shape.skinning, nullptr);
    }
}
} // namespace
