// The cloth on a skinned renderer: its property checks, the set-up refusals, tethers,
// collision spheres, a mesh replaced under it, and a hanging sheet stepped through the
// cloth scene with its written positions and normals. The skinned vertices are handed in
// as the renderer's cloth pass hands them (the player test drives the renderer itself).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysXServices.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

using namespace physics_test;
using namespace physx;

namespace
{
// Six floats of four bytes each. The same stride steps both the position and the normal pointer
// given to UpdateFromSkinnedMesh, so it has to change together with the layout of SkinnedVertices.
constexpr int32_t kStride = 24; // position and normal
constexpr float kStep = 1.0f / 60.0f;

// The vertices a renderer hands its cloth: positions and normals, interleaved.
struct SkinnedVertices
{
    // Six floats a vertex, position first: vertex 2 has its position at floats 12 to 14 and its
    // normal at 15 to 17.
    std::vector<float> data;
    // The reference points into the vector, so writes through it change the buffer, and it dangles
    // once data grows. The cast relies on Vector3f being three packed floats.
    Vector3f& Position(size_t i) { return *reinterpret_cast<Vector3f*>(&data[i * 6]); }
    Vector3f& Normal(size_t i) { return *reinterpret_cast<Vector3f*>(&data[i * 6 + 3]); }
    const void* Positions() const { return data.data(); }
    // Starts 12 bytes into the buffer, so that stepping by kStride lands on the normal of each
    // vertex in turn.
    const void* Normals() const { return data.data() + 3; }
};

// Builds flat sheets, puts a cloth on them and steps it by hand. MakeCloth overwrites go and
// renderer, so they refer to the latest object only; a test that makes several destroys one before
// making the next.
class ClothTest : public PhysicsFixture
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                               &Renderer::PostInitializeClass, &Renderer::CleanupClass);
        RegisterClassCallbacks(Material::kClassID, &RegisterClass<Material>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass,
                               &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(Cloth::kClassID, &RegisterClothClass, nullptr, nullptr, nullptr);
    }

    // A flat n x n sheet in the xz plane, one metre a side, from x 0 and z 0; normals up.
    // Extra triangles may be appended (degenerate ones, for instance).
    Mesh* MakeSheet(int n, const std::vector<uint32_t>& extra = {})
    {
        // n must be at least 2, since the spacing divides by n - 1. The sheet has n * n vertices
        // and 2 * (n - 1) * (n - 1) triangles before the extra ones: 9 and 8 for n = 3.
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions, normals;
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                // The first column comes out as exactly 0.0f for every n, which the equality test
                // in FixLeftEdge depends on. With n = 4 the columns lie at 0, 1/3, 2/3 and 1.
                positions.push_back(Vector3f(float(x) / float(n - 1), 0.0f, float(z) / float(n - 1)));
                normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
            }
        std::vector<uint32_t> triangles;
        for (int z = 0; z + 1 < n; ++z)
            for (int x = 0; x + 1 < n; ++x)
            {
                const uint32_t i = uint32_t(z * n + x);
                // Two triangles a cell, wound so that their geometric normal is +y, in agreement
                // with the normals stored above. For n = 3 the first cell gives 0, 3, 1 and 1, 3,
                // 4.
                triangles.insert(triangles.end(), {i, i + uint32_t(n), i + 1, i + 1, i + uint32_t(n), i + uint32_t(n) + 1});
            }
        // Extra indices share the submesh with the sheet's own and must name vertices of the
        // sheet, as no vertices are added for them.
        triangles.insert(triangles.end(), extra.begin(), extra.end());
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        mesh->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }

    // An object with a skinned renderer of the mesh and a cloth on it.
    Cloth* MakeCloth(Mesh* mesh, const Vector3f& position = Vector3f::zero)
    {
        go = Make("Sheet", position);
        EngineString error;
        // The renderer and its mesh must be in place before the cloth is added, because adding the
        // component already sets the cloth up. The component is returned even when that set-up is
        // refused; GetPxCloth is then null.
        renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*go, SkinnedMeshRenderer::kClassID, nullptr, &error));
        renderer->SetMesh(mesh);
        return static_cast<Cloth*>(AddComponent(*go, Cloth::kClassID, nullptr, &error));
    }

    // Every particle free but those with x 0 (held by a maximum distance of 0).
    static void FixLeftEdge(Cloth& cloth, Mesh& mesh)
    {
        // Coefficients go by vertex order, one for each vertex of the mesh, so the mesh passed in
        // has to be the one the renderer currently holds.
        dynamic_array<ClothConstrainCoefficients> coefficients(kMemTempAlloc);
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        mesh.ExtractVertexArray(positions);
        for (const Vector3f& p : positions)
            coefficients.push_back({p.x == 0.0f ? 0.0f : Cloth::kUnconstrained, Cloth::kUnconstrained});
        cloth.SetCoefficients(coefficients);
        // The coefficients are followed by a new set-up, because fixed particles affect how the
        // fabric is made (its tethers, for one). Fetch GetPxCloth again after this call instead of
        // keeping an earlier pointer.
        cloth.InitializeCloth();
    }

    // Gives the pose in the mesh's own space, without the object's position. The normal is written
    // as straight up, so this suits only the flat meshes of MakeSheet.
    static SkinnedVertices RestVertices(Mesh& mesh)
    {
        SkinnedVertices vertices;
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        mesh.ExtractVertexArray(positions);
        for (const Vector3f& p : positions)
            vertices.data.insert(vertices.data.end(), {p.x, p.y, p.z, 0.0f, 1.0f, 0.0f});
        return vertices;
    }

    // One frame of the cloth: the skinned input, the cloth scene's step and the write-back.
    static void Frame(Cloth& cloth, SkinnedVertices& vertices)
    {
        // The buffer is input and output at once: the write-back takes no arguments and puts its
        // result where these pointers lead. It must therefore not be resized or freed before the
        // write-back, and callers refill it with the skinned pose before the next frame, or the
        // cloth would be fed its own output.
        cloth.UpdateFromSkinnedMesh(vertices.Positions(), vertices.Normals(), kStride);
        if (PxScene* scene = GetOrCreateClothScene())
            GetClothSceneCompletionTask().SimulateAndWait(*scene, kStep);
        cloth.WriteBackToSkinnedMesh();
    }

    // Text and type have to match in the same message. The text may be any part of it, so a prefix
    // or suffix added by the logger does no harm.
    static bool Logged(const LogCapture& log, const std::string& text, LogType type)
    {
        for (const LogCapture::Message& message : log.messages())
            if (message.text.find(text) != std::string::npos && message.type == type)
                return true;
        return false;
    }

    GameObject* go = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};
} // namespace

TEST_F(ClothTest, ASheetBecomesAClothInTheClothSceneAndItsRendererFeedsIt)
{
    Mesh* mesh = MakeSheet(4);
    Cloth* cloth = MakeCloth(mesh);
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    EXPECT_EQ(cloth, renderer->GetCloth());
    EXPECT_EQ(16u, cloth->GetParticleCount());
    EXPECT_EQ(GetOrCreateClothScene(), cloth->GetPxCloth()->getScene());
    // The count covers the whole scene, so it also shows that the set-up left exactly one cloth
    // actor there, and the check after the destruction shows that it went with its object.
    EXPECT_EQ(1u, GetOrCreateClothScene()->getNbActors(PxActorTypeSelectionFlag::eCLOTH));
    // The normals of the flat sheet point up.
    for (const Vector3f& normal : cloth->GetParticleNormals())
        EXPECT_NEAR(1.0f, normal.y, 1e-6f);
    DestroyGameObjectHierarchy(*go);
    EXPECT_EQ(0u, GetOrCreateClothScene()->getNbActors(PxActorTypeSelectionFlag::eCLOTH));
}

TEST_F(ClothTest, SetUpRefusalsLeaveNoCloth)
{
    struct Case
    {
        const char* what;
        int fixed; // 0 none, 1 all particles fixed
        bool withRenderer;
        const char* message;
        LogType type;
    };
    const Case cases[] = {
        {"all fixed", 1, true, "All cloth particles are fixed so the Cloth component is not initialized", kLogTypeWarning},
        {"no renderer", 0, false, "Cannot initialize Cloth: Missing SkinnedMeshRenderer component", kLogTypeError},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that a message logged by one case cannot satisfy the
        // check of the next.
        LogCapture log;
        Mesh* mesh = MakeSheet(3);
        Cloth* cloth = nullptr;
        if (c.withRenderer)
        {
            // This first set-up has no fixed particles and succeeds. Fixing all nine and setting
            // up again must then also drop the cloth already made, not merely decline to make a
            // new one.
            cloth = MakeCloth(mesh);
            dynamic_array<ClothConstrainCoefficients> all(kMemTempAlloc);
            all.resize(9, ClothConstrainCoefficients{0.0f, Cloth::kUnconstrained});
            cloth->SetCoefficients(all);
            cloth->InitializeCloth();
        }
        else
        {
            go = Make("Bare", Vector3f::zero);
            EngineString error;
            cloth = static_cast<Cloth*>(AddComponent(*go, Cloth::kClassID, nullptr, &error));
        }
        EXPECT_EQ(nullptr, cloth->GetPxCloth()) << c.what;
        EXPECT_TRUE(Logged(log, c.message, c.type)) << c.what;
        DestroyGameObjectHierarchy(*go);
    }
}

TEST_F(ClothTest, MeshesThatCannotBeAClothAreRefused)
{
    // More particles than 16-bit indices reach (every vertex apart, one triangle).
    LogCapture log;
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // 16-bit indices reach 65536 vertices, so 70000 is too many even though the single triangle
    // uses just three of them.
    std::vector<Vector3f> positions(70000);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = Vector3f(float(i % 300), float(i / 300), 0.0f);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    // In rows of 300, vertex 300 is at (0, 1), so the triangle has the corners (0, 0), (1, 0) and
    // (0, 1). It has a real area and cannot be the cause of the refusal.
    const uint32_t triangle[3] = {0, 1, 300};
    mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
    Cloth* cloth = MakeCloth(mesh);
    EXPECT_EQ(nullptr, cloth->GetPxCloth());
    EXPECT_TRUE(Logged(log, "Cannot initialize Cloth: Unable to extract collision mesh", kLogTypeError));
    DestroyGameObjectHierarchy(*go);

    // Degenerate triangles are dropped; the rest make the cloth.
    Mesh* sheet = MakeSheet(3, {0, 0, 1, 4, 5, 5});
    Cloth* kept = MakeCloth(sheet);
    ASSERT_NE(nullptr, kept->GetPxCloth());
    const dynamic_array<uint16_t>& triangles = kept->GetTriangles();
    // Four cells of two triangles leave 24 indices. The two extra triangles, one repeating vertex
    // 0 and the other vertex 5, would have made it 30.
    EXPECT_EQ(8u * 3u, triangles.size());
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        EXPECT_TRUE(triangles[t] != triangles[t + 1] && triangles[t + 1] != triangles[t + 2] &&
                    triangles[t] != triangles[t + 2]);
}

TEST_F(ClothTest, PropertySettersClampWithTheirMessages)
{
    Cloth* cloth = MakeCloth(MakeSheet(3));
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to plain function pointers, which lets one table hold
        // the setter and getter of every property.
        void (*set)(Cloth&);
        float (*stored)(const Cloth&);
        // Compared exactly, because a refused value is replaced by the limit itself. Stretching
        // excludes its lower limit, so 0 becomes the smallest allowed stiffness instead of staying
        // 0.
        float expected;
        const char* message;
    };
    const Case cases[] = {
        {"damping 1.5", [](Cloth& c) { c.SetDamping(1.5f); }, [](const Cloth& c) { return c.GetDamping(); }, 1.0f,
         "value must be smaller than or equal to 1"},
        {"damping -1", [](Cloth& c) { c.SetDamping(-1.0f); }, [](const Cloth& c) { return c.GetDamping(); }, 0.0f,
         "value must be greater than or equal to 0"},
        {"bending 2", [](Cloth& c) { c.SetBendingStiffness(2.0f); },
         [](const Cloth& c) { return c.GetBendingStiffness(); }, 1.0f, "value must be smaller than or equal to 1"},
        {"friction -0.5", [](Cloth& c) { c.SetFriction(-0.5f); }, [](const Cloth& c) { return c.GetFriction(); },
         0.0f, "value must be greater than or equal to 0"},
        {"stretching 0", [](Cloth& c) { c.SetStretchingStiffness(0.0f); },
         [](const Cloth& c) { return c.GetStretchingStiffness(); }, Cloth::kSmallestStretchingStiffness,
         "value must be greater than 0"},
        {"stretching 1.5", [](Cloth& c) { c.SetStretchingStiffness(1.5f); },
         [](const Cloth& c) { return c.GetStretchingStiffness(); }, 1.0f, "value must be smaller than or equal to 1"},
        {"collision mass scale -1", [](Cloth& c) { c.SetCollisionMassScale(-1.0f); },
         [](const Cloth& c) { return c.GetCollisionMassScale(); }, 0.0f, "value must be greater than or equal to 0"},
        {"solver frequency 0", [](Cloth& c) { c.SetSolverFrequency(0); },
         [](const Cloth& c) { return float(c.GetSolverFrequency()); }, 1.0f,
         "value must be greater than or equal to 1"},
        {"sleep threshold -1", [](Cloth& c) { c.SetSleepThreshold(-1.0f); },
         [](const Cloth& c) { return c.GetSleepThreshold(); }, 0.0f, "value must be greater than or equal to 0"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.set(*cloth);
        EXPECT_EQ(c.expected, c.stored(*cloth)) << c.what;
        EXPECT_TRUE(Logged(log, c.message, kLogTypeError)) << c.what;
    }
    // What reached the kit's cloth.
    LogCapture quiet;
    // The reference is held across all the setters below, which works only as long as they alter
    // the existing cloth and do not make it again.
    PxCloth& px = *cloth->GetPxCloth();
    cloth->SetDamping(1.5f);
    EXPECT_EQ(1.0f, px.getDampingCoefficient().x);
    cloth->SetStretchingStiffness(0.0f);
    // The one stretching value has to arrive in both the vertical and the horizontal phase, each
    // of which keeps its own configuration in the kit.
    EXPECT_EQ(Cloth::kSmallestStretchingStiffness, px.getStretchConfig(PxClothFabricPhaseType::eVERTICAL).stiffness);
    EXPECT_EQ(Cloth::kSmallestStretchingStiffness,
              px.getStretchConfig(PxClothFabricPhaseType::eHORIZONTAL).stiffness);
    cloth->SetSolverFrequency(0);
    EXPECT_EQ(1.0f, px.getSolverFrequency());
    cloth->SetUseGravity(false);
    EXPECT_NE(0, px.getActorFlags() & PxActorFlag::eDISABLE_GRAVITY);
    cloth->SetUseContinuousCollision(true);
    EXPECT_NE(0, px.getClothFlags() & PxClothFlag::eSWEPT_CONTACT);
    cloth->SetUseVirtualParticles(true);
    // Equal to the number of triangles in the 3 x 3 sheet.
    EXPECT_EQ(8u, px.getNbVirtualParticles());
    cloth->SetUseVirtualParticles(false);
    EXPECT_EQ(0u, px.getNbVirtualParticles());
    // Switching virtual particles off removes the particles, yet one entry remains in the weight
    // table.
    EXPECT_EQ(1u, px.getNbVirtualParticleWeights());
}

TEST_F(ClothTest, TethersHoldOnlyWhenSomeParticlesAreFixed)
{
    Mesh* mesh = MakeSheet(4);
    Cloth* cloth = MakeCloth(mesh);
    cloth->SetUseTethers(true);
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    // The setting is on, but with no fixed particle there is nothing to tie to, so the stiffness
    // stays 0. The setting itself survives the new set-up in FixLeftEdge and takes effect there.
    EXPECT_EQ(0.0f, cloth->GetPxCloth()->getTetherConfig().stiffness);
    FixLeftEdge(*cloth, *mesh);
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    EXPECT_EQ(1.0f, cloth->GetPxCloth()->getTetherConfig().stiffness);
    // The fabric ties each of the 12 free particles to a particle of the fixed edge.
    EXPECT_EQ(12u, cloth->GetPxCloth()->getFabric()->getNbTethers());
    cloth->SetUseTethers(false);
    EXPECT_EQ(0.0f, cloth->GetPxCloth()->getTetherConfig().stiffness);
}

TEST_F(ClothTest, SpherePairsMakeSpheresAndCapsules)
{
    Cloth* cloth = MakeCloth(MakeSheet(3));
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    GameObject* a = Make("A", Vector3f(0.5f, 1.0f, 0.5f));
    GameObject* b = Make("B", Vector3f(0.5f, 2.0f, 0.5f));
    const int32_t idA = AddSphere(a, 0.25f)->GetInstanceID();
    const int32_t idB = AddSphere(b, 0.5f)->GetInstanceID();
    struct Case
    {
        ClothSphereColliderPair pair;
        uint32_t spheres, capsules;
    };
    // A pair naming one collider twice gives a single sphere, two different ones give two spheres
    // joined by a capsule, and an id of 0 means no collider. The cloth is shared by all rows, so
    // the last row also shows that a new list replaces the old one.
    const Case cases[] = {
        {{idA, idA}, 1, 0},
        {{idA, idB}, 2, 1},
        {{idA, 0}, 1, 0},
        {{0, 0}, 0, 0},
    };
    for (const Case& c : cases)
    {
        dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
        pairs.push_back(c.pair);
        cloth->SetSphereColliders(pairs);
        EXPECT_EQ(c.spheres, cloth->GetUniqueSphereCount());
        EXPECT_EQ(c.spheres, cloth->GetPxCloth()->getNbCollisionSpheres());
        EXPECT_EQ(c.capsules, cloth->GetPxCloth()->getNbCollisionCapsules());
    }
    // The spheres are in the root bone's frame, with their scaled radii.
    dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
    pairs.push_back({idA, idB});
    // The scale is set before the colliders are handed over, so that this call picks it up. The
    // radius follows the largest axis: 0.5 * 3 = 1.5.
    Tr(b)->SetLocalScale(Vector3f(1.0f, 3.0f, 1.0f));
    cloth->SetSphereColliders(pairs);
    // getCollisionData fills the array without being told its size, so it needs room for every
    // sphere, here the two of the pair. The null argument leaves the capsules out.
    PxClothCollisionSphere spheres[2];
    cloth->GetPxCloth()->getCollisionData(spheres, nullptr);
    EXPECT_NEAR(1.0f, spheres[0].pos.y, 1e-5f);
    EXPECT_NEAR(0.25f, spheres[0].radius, 1e-6f);
    EXPECT_NEAR(1.5f, spheres[1].radius, 1e-6f);
}

TEST_F(ClothTest, AReplacedMeshMakesTheClothAgainWithoutItsCoefficients)
{
    Mesh* first = MakeSheet(4);
    Cloth* cloth = MakeCloth(first);
    FixLeftEdge(*cloth, *first);
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    ASSERT_EQ(0.0f, cloth->GetCoefficients()[0].maxDistance);
    Mesh* second = MakeSheet(5);
    renderer->SetMesh(second);
    SkinnedVertices vertices = RestVertices(*second);
    // The new mesh is taken up here, in the update, so the buffer must already have the 25
    // vertices of the second sheet. The 16 old coefficients have no counterpart among them, hence
    // all return to unconstrained.
    cloth->UpdateFromSkinnedMesh(vertices.Positions(), vertices.Normals(), kStride);
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    EXPECT_EQ(25u, cloth->GetPxCloth()->getNbParticles());
    ASSERT_EQ(25u, cloth->GetCoefficients().size());
    for (const ClothConstrainCoefficients& c : cloth->GetCoefficients())
        EXPECT_EQ(Cloth::kUnconstrained, c.maxDistance);
}

TEST_F(ClothTest, AClothHeldAlongOneEdgeSagsWithUnitNormals)
{
    Mesh* mesh = MakeSheet(8);
    Cloth* cloth = MakeCloth(mesh, Vector3f(0.0f, 2.0f, 0.0f));
    FixLeftEdge(*cloth, *mesh);
    ASSERT_NE(nullptr, cloth->GetPxCloth());
    SkinnedVertices vertices = RestVertices(*mesh);
    // An untouched copy of the skinned pose, needed because each frame overwrites vertices with
    // the simulated cloth.
    const SkinnedVertices skinned = vertices;
    // Taken over all 60 frames, one second in total, and not from the last one, since the sheet
    // swings and may be on its way up again by then.
    float lowest = 0.0f;
    for (int frame = 0; frame < 60; ++frame)
    {
        // The renderer hands the skinned pose every frame, and gets the cloth back.
        vertices = skinned;
        Frame(*cloth, vertices);
        for (size_t i = 0; i < vertices.data.size() / 6; ++i)
            lowest = std::min(lowest, vertices.Position(i).y);
    }
    for (size_t i = 0; i < vertices.data.size() / 6; ++i)
    {
        const Vector3f& p = vertices.Position(i);
        ASSERT_TRUE(IsFinite(p));
        // The skinned x decides which vertices are held; the simulated x of a free vertex may pass
        // anywhere near 0 as the sheet swings.
        if (skinned.data[i * 6] == 0.0f)
        {
            EXPECT_NEAR(0.0f, p.y, 1e-4f) << "held vertex " << i;
        }
        EXPECT_NEAR(1.0f, Magnitude(vertices.Normal(i)), 1e-4f) << "vertex " << i;
    }
    // The free edge swung well below the held one, and the sheet kept its size.
    EXPECT_LT(lowest, -0.8f);
    float farthest = 0.0f;
    // Subtracting a point with the vertex's own z leaves its distance from the held edge, the line
    // x = 0, y = 0. An unstretched sheet reaches 1, so the limit allows a tenth of stretch.
    for (size_t i = 0; i < vertices.data.size() / 6; ++i)
        farthest = std::max(farthest, Magnitude(vertices.Position(i) - Vector3f(0.0f, 0.0f, vertices.Position(i).z)));
    EXPECT_LT(farthest, 1.1f);
    // The bounds the renderer takes are the cloth's in the world.
    Vector3f center, extents;
    ASSERT_TRUE(cloth->GetWorldBounds(center, extents));
    // The vertices are relative to the object at height 2, while these bounds are in the world:
    // the top stays at the held edge and the bottom must hang below 1.9.
    EXPECT_LT(center.y - extents.y, 2.0f - 0.1f);
    EXPECT_NEAR(2.0f, center.y + extents.y, 0.05f);
}

TEST_F(ClothTest, BlendHalvesTheDistanceToTheSkinnedPose)
{
    Mesh* mesh = MakeSheet(5);
    Cloth* cloth = MakeCloth(mesh);
    FixLeftEdge(*cloth, *mesh);
    cloth->SetBlend(0.5f);
    SkinnedVertices vertices = RestVertices(*mesh);
    const SkinnedVertices skinned = vertices;
    for (int frame = 0; frame < 10; ++frame)
    {
        vertices = skinned;
        Frame(*cloth, vertices);
    }
    // Reads the solver's own positions, to compare with what was written back. The object sits at
    // the origin unrotated, so both are in the same space. The lock has to be released, which is
    // why the loop uses EXPECT, not ASSERT, and always reaches the unlock.
    PxClothParticleData* data = cloth->GetPxCloth()->lockParticleData();
    ASSERT_NE(nullptr, data);
    bool anyMoved = false;
    for (size_t v = 0; v < 25; ++v)
    {
        const Vector3f simulated(data->particles[v].pos.x, data->particles[v].pos.y, data->particles[v].pos.z);
        const Vector3f rest(skinned.data[v * 6], skinned.data[v * 6 + 1], skinned.data[v * 6 + 2]);
        const Vector3f written = vertices.Position(v);
        // With a simulated height of -0.2 and a rest height of 0, the written height must be -0.1.
        EXPECT_NEAR(0.0f, Magnitude(written - (simulated + rest) * 0.5f), 1e-5f) << "vertex " << v;
        // Guards against an empty success: in a cloth that never moved, the simulated, rest and
        // written positions would coincide and the blend would go untested.
        anyMoved |= Magnitude(simulated - rest) > 0.01f;
    }
    data->unlock();
    EXPECT_TRUE(anyMoved);
}

TEST_F(ClothTest, SkinnedPositionsThatAreNotFiniteNeverReachTheSolver)
{
    Mesh* mesh = MakeSheet(4);
    Cloth* cloth = MakeCloth(mesh);
    FixLeftEdge(*cloth, *mesh);
    SkinnedVertices vertices = RestVertices(*mesh);
    const SkinnedVertices skinned = vertices;
    for (int frame = 0; frame < 5; ++frame)
    {
        vertices = skinned;
        // A held vertex and a free one go bad.
        vertices.Position(0).y = std::numeric_limits<float>::quiet_NaN();
        // In the 4 x 4 sheet vertex 0 is on the held edge and vertex 5, at x 1/3 and z 1/3, is
        // free, so both ways a skinned position is used are covered.
        vertices.Position(5).x = std::numeric_limits<float>::infinity();
        Frame(*cloth, vertices);
        for (size_t i = 0; i < 16; ++i)
        {
            // All 16 vertices are checked, not just the two spoiled ones, because a bad value
            // inside the solver would spread to neighbours through the fabric.
            ASSERT_TRUE(IsFinite(vertices.Position(i))) << "frame " << frame << " vertex " << i;
        }
    }
    // The held vertex was given a bad height in every frame and must still be at its rest height.
    EXPECT_NEAR(0.0f, vertices.Position(0).y, 1e-4f);
}
