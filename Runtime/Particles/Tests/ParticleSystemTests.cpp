#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"
#include "Runtime/Particles/ParticleCollision.h"
#include "Runtime/Particles/ParticleSystemBindings.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace particles_test;

namespace
{
class ParticleSystemTest : public ParticleTest
{
protected:
    // A system on no game object: what its stored fields say of the game object is null.
    static ParticleSystem* NewLoose()
    {
        return static_cast<ParticleSystem*>(
            CreateObjectOfClass(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
};

// Stored fields -----------------------------------------------------------------------------

TEST_F(ParticleSystemTest, StoredFieldsComeBackFromTheEnginesOwnWriter)
{
    ParticleSystem* source = NewLoose();
    ParticleSystemMainSettings& s = source->GetSettings();
    s.lengthInSec = 3.5f;
    s.speed = 2.0f;
    s.randomSeed = 99;
    s.looping = false;
    s.prewarm = true;
    s.scalingMode = 0;
    s.startDelay.SetConstant(0.75f);
    source->GetInitialModule().maxNumParticles = 321;
    source->GetInitialModule().startColor.minMaxState = kMMGTwoColors;
    source->GetInitialModule().startColor.minColor = ColorRGBA32(10, 20, 30, 40);
    source->GetShapeModule().type = kShapeSphereSurface;
    source->GetShapeModule().radius = 2.5f;
    source->GetEmissionModule().m_BurstCount = 2;
    source->GetEmissionModule().cnt[1] = 7;
    source->GetEmissionModule().cntmax[1] = 9;
    source->GetColorModule().enabled = true;
    source->GetUVModule().tilesX = 4;
    source->GetSizeBySpeedModule().range = Vector2f(1.0f, 3.0f);
    source->GetCollisionModule().quality = 2;
    source->GetClampVelocityModule().dampen = 0.5f;
    const dynamic_array<uint8_t> bytes = WriteFields(*source);

    ParticleSystem* read = NewLoose();
    ASSERT_TRUE(ReadFields(*read, bytes));
    const ParticleSystemMainSettings& r = read->GetSettings();
    EXPECT_FLOAT_EQ(r.lengthInSec, 3.5f);
    EXPECT_FLOAT_EQ(r.speed, 2.0f);
    EXPECT_EQ(r.randomSeed, 99u);
    EXPECT_FALSE(r.looping);
    EXPECT_TRUE(r.prewarm);
    EXPECT_EQ(r.scalingMode, 0);
    EXPECT_FLOAT_EQ(r.startDelay.scalar, 0.75f);
    EXPECT_TRUE(r.startDelay.polyReady);
    EXPECT_EQ(read->GetInitialModule().maxNumParticles, 321);
    EXPECT_EQ(read->GetInitialModule().startColor.minColor, ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(read->GetShapeModule().type, kShapeSphereSurface);
    EXPECT_FLOAT_EQ(read->GetShapeModule().radius, 2.5f);
    EXPECT_EQ(read->GetEmissionModule().m_BurstCount, 2);
    EXPECT_EQ(read->GetEmissionModule().cntmax[1], 9);
    EXPECT_TRUE(read->GetColorModule().enabled);
    EXPECT_EQ(read->GetUVModule().tilesX, 4);
    EXPECT_FLOAT_EQ(read->GetSizeBySpeedModule().range.y, 3.0f);
    EXPECT_EQ(read->GetCollisionModule().quality, 2);
    EXPECT_FLOAT_EQ(read->GetClampVelocityModule().dampen, 0.5f);
    // A read marks the settings as new and notes the changed scaling mode.
    EXPECT_TRUE(read->GetState().settingsChanged);
    EXPECT_TRUE(read->GetState().scalingModeChanged);

    // The type-tree reader finds the same fields by name.
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    ParticleSystem* byName = NewLoose();
    ReadFieldsWithTree(*byName, tree, bytes);
    EXPECT_EQ(byName->GetInitialModule().maxNumParticles, 321);
    EXPECT_FLOAT_EQ(byName->GetShapeModule().radius, 2.5f);
    EXPECT_EQ(byName->GetEmissionModule().cntmax[1], 9);
}

TEST_F(ParticleSystemTest, ReadsClampOutOfRangeSettings)
{
    struct Case
    {
        float length, speed, lifetime;
        float expectLength, expectSpeed, expectLifetime;
    };
    const Case cases[] = {
        {0.0f, -1.0f, 0.01f, 0.1f, 0.0f, 0.05f},
        {200000.0f, 3.0f, 2e5f, 100000.0f, 3.0f, 100000.0f},
        // A stored speed that would make one frame simulate ages, or is not finite.
        {1.0f, 3e27f, 1.0f, 1.0f, 100.0f, 1.0f},
        {1.0f, INFINITY, 1.0f, 1.0f, 100.0f, 1.0f},
        {1.0f, NAN, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* source = NewLoose();
        source->GetSettings().lengthInSec = c.length;
        source->GetSettings().speed = c.speed;
        source->GetInitialModule().startLifetime.scalar = c.lifetime;
        source->GetShapeModule().radius = 0.0f;
        const dynamic_array<uint8_t> bytes = WriteFields(*source);
        ParticleSystem* read = NewLoose();
        ASSERT_TRUE(ReadFields(*read, bytes));
        EXPECT_FLOAT_EQ(read->GetSettings().lengthInSec, c.expectLength);
        EXPECT_FLOAT_EQ(read->GetSettings().speed, c.expectSpeed);
        EXPECT_FLOAT_EQ(read->GetInitialModule().startLifetime.scalar, c.expectLifetime);
        EXPECT_FLOAT_EQ(read->GetShapeModule().radius, 0.01f);
    }
    // Gravity and rotation factors that are not numbers read as none.
    ParticleSystem* source = NewLoose();
    source->GetInitialModule().gravityModifier = NAN;
    source->GetInitialModule().randomizeRotationDirection = NAN;
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    ParticleSystem* read = NewLoose();
    ASSERT_TRUE(ReadFields(*read, bytes));
    EXPECT_EQ(0.0f, read->GetInitialModule().gravityModifier);
    EXPECT_EQ(0.0f, read->GetInitialModule().randomizeRotationDirection);
}

TEST_F(ParticleSystemTest, TruncatedAndMutatedBytesNeverReadOutside)
{
    ParticleSystem* source = NewLoose();
    source->GetEmissionModule().rate.minMaxState = kMMCCurve;
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    uint32_t state = 12345;
    for (int round = 0; round < 64; ++round)
    {
        dynamic_array<uint8_t> mutated(bytes);
        mutated.resize(bytes.size() - static_cast<size_t>(round % 7) * 13 % bytes.size());
        for (int k = 0; k < 6 && !mutated.empty(); ++k)
        {
            state = state * 1664525u + 1013904223u;
            mutated[(state >> 8) % mutated.size()] ^= static_cast<uint8_t>(state >> 24);
        }
        ParticleSystem* read = NewLoose();
        if (round % 2 == 0)
            ReadFields(*read, mutated);
        else
            ReadFieldsWithTree(*read, tree, mutated);
        read->GetInitialModule().maxNumParticles = std::min(read->GetInitialModule().maxNumParticles, 500);
        read->GetState().playing = true;
        read->UpdateSimulation(false, 0.1f);
        EXPECT_LE(read->GetParticleCount(), 500u);
        EXPECT_GE(read->GetSettings().lengthInSec, 0.1f);
        DestroyObject(read);
    }
}

// Simulation and playback --------------------------------------------------------------------

TEST_F(ParticleSystemTest, PlayingSystemEmitsAgesAndKillsItsParticles)
{
    ParticleSystem* system = NewEmitter(10.0f, 1.0f);
    system->Play();
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 1);
    Step(*system, 0.1f, 10);
    // Ten a second, each living one second: about ten alive, all younger than a second.
    EXPECT_GE(system->GetParticleCount(), 9u);
    EXPECT_LE(system->GetParticleCount(), 11u);
    const ParticleSystemParticles& p = system->GetParticles();
    for (size_t i = 0; i < p.Count(); ++i)
    {
        EXPECT_LE(p.agePercent[i], 100.0f);
        EXPECT_GT(p.position[i].z, -0.01f); // the default cone leaves along +Z
    }

    system->Stop();
    EXPECT_TRUE(system->IsPlaying());
    Step(*system, 0.1f, 5);
    ParticleSystemManager::EndUpdateAll();
    EXPECT_TRUE(system->IsPlaying()) << "particles remain";
    Step(*system, 0.1f, 7);
    EXPECT_EQ(system->GetParticleCount(), 0u);
    ParticleSystemManager::EndUpdateAll();
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 0);
}

TEST_F(ParticleSystemTest, SameSeedGivesTheSameParticles)
{
    ParticleSystem* a = NewEmitter(40.0f, 2.0f, 1234);
    ParticleSystem* b = NewEmitter(40.0f, 2.0f, 1234);
    a->Play();
    b->Play();
    Step(*a, 0.05f, 12);
    Step(*b, 0.05f, 12);
    ASSERT_EQ(a->GetParticleCount(), b->GetParticleCount());
    ASSERT_GT(a->GetParticleCount(), 0u);
    for (size_t i = 0; i < a->GetParticleCount(); ++i)
        EXPECT_EQ(a->GetParticles().position[i], b->GetParticles().position[i]);
}

TEST_F(ParticleSystemTest, NonLoopingSystemStopsEmittingAtTheEndOfItsDuration)
{
    ParticleSystem* system = NewEmitter(20.0f, 5.0f);
    system->GetSettings().looping = false;
    system->GetSettings().lengthInSec = 0.5f;
    system->Play();
    Step(*system, 0.1f, 5);
    EXPECT_TRUE(system->IsStopping());
    EXPECT_TRUE(system->GetState().needRestart);
    const size_t count = system->GetParticleCount();
    Step(*system, 0.1f, 5);
    EXPECT_EQ(system->GetParticleCount(), count);
}

TEST_F(ParticleSystemTest, TheParticleLimitDropsNewParticles)
{
    ParticleSystem* system = NewEmitter(0.0f, 5.0f);
    system->GetInitialModule().maxNumParticles = 10;
    system->Play();
    system->Emit(10, 10, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(system->GetParticleCount(), 10u);
    system->Emit(5, 5, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(system->GetParticleCount(), 10u);
}

TEST_F(ParticleSystemTest, StartDelayIsWaitedOutBeforeTheClockRuns)
{
    ParticleSystem* system = NewEmitter(100.0f, 5.0f);
    system->GetSettings().startDelay.SetConstant(1.0f);
    system->Play();
    Step(*system, 0.4f, 2);
    EXPECT_EQ(system->GetState().systemTime, 0.0f);
    EXPECT_EQ(system->GetParticleCount(), 0u);
    Step(*system, 0.4f, 1);
    // What a sub-step could not take yet waits in the pending time.
    EXPECT_NEAR(system->GetState().systemTime + system->GetState().pendingTime, 0.2f, 1e-4f);
    EXPECT_GT(system->GetState().systemTime, 0.15f);
    EXPECT_GT(system->GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, AHugeSpeedSetAfterLoadingStillEndsItsFrame)
{
    // Subtracting a step of at most a second from a pending time near 3e27 leaves it
    // unchanged: the frame must end all the same, with a bounded catch-up.
    ParticleSystem* system = NewEmitter(10.0f, 5.0f);
    system->Play();
    system->GetSettings().speed = 1e29f;
    Step(*system, 0.03f, 1);
    EXPECT_LE(system->GetState().pendingTime, 100.0f);
    system->GetSettings().speed = 1.0f;
    Step(*system, 0.03f, 1);
    EXPECT_TRUE(std::isfinite(system->GetState().systemTime));
}

TEST_F(ParticleSystemTest, PausedFramesAndSpeedZeroDoNothing)
{
    ParticleSystem* system = NewEmitter(100.0f, 5.0f);
    system->Play();
    system->GetSettings().speed = 0.0f;
    Step(*system, 0.1f, 3);
    EXPECT_EQ(system->GetParticleCount(), 0u);
    EXPECT_EQ(system->GetState().systemTime, 0.0f);
}

TEST_F(ParticleSystemTest, ModulesOverLifetimeSpinMoveAndLimitParticles)
{
    ParticleSystem* system = NewEmitter(0.0f, 10.0f);
    system->GetEmissionModule().m_BurstCount = 1;
    system->GetEmissionModule().cnt[0] = system->GetEmissionModule().cntmax[0] = 1;
    system->GetInitialModule().startSpeed.SetConstant(0.0f);
    system->GetRotationModule().enabled = true;
    system->GetRotationModule().curve.SetConstant(2.0f);
    system->GetVelocityModule().enabled = true;
    system->GetVelocityModule().x.SetConstant(0.0f);
    system->GetVelocityModule().y.SetConstant(3.0f);
    system->GetVelocityModule().z.SetConstant(0.0f);
    system->GetClampVelocityModule().enabled = true;
    system->GetClampVelocityModule().magnitude.SetConstant(1.0f);
    system->Play();
    Step(*system, 0.02f, 1);
    ASSERT_EQ(system->GetParticleCount(), 1u);
    const ParticleSystemParticles& p = system->GetParticles();
    const float rotation = p.rotation[0];
    const float height = p.position[0].y;
    Step(*system, 0.02f, 50);
    // Two radians a second for one second; three units a second upwards, limited to one.
    EXPECT_NEAR(p.rotation[0] - rotation, 2.0f, 1e-3f);
    EXPECT_NEAR(p.position[0].y - height, 1.0f, 1e-3f);
}

TEST_F(ParticleSystemTest, DeactivationClearsAndUnlists)
{
    ParticleSystem* system = NewEmitter(50.0f, 5.0f);
    system->Play();
    Step(*system, 0.1f, 3);
    ASSERT_GT(system->GetParticleCount(), 0u);
    system->GetGameObject().SetActive(false);
    EXPECT_EQ(system->GetParticleCount(), 0u);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 0);
    EXPECT_TRUE(system->GetState().needRestart);
}

TEST_F(ParticleSystemTest, DrawingJobsKeepTheParticlesAfterTheSystemIsGone)
{
    ParticleSystem* system = NewEmitter(50.0f, 5.0f);
    system->Play();
    Step(*system, 0.1f, 2);
    ParticleSystemParticles* held = system->AcquireSharedParticles();
    const size_t count = held->Count();
    DestroyObject(system->GetGameObjectPtr());
    // Still readable: the job's reference keeps the record and its modules.
    EXPECT_EQ(held->Count(), count);
    EXPECT_TRUE(static_cast<SharedParticles*>(held)->modules.initial->enabled);
    ParticleSystem::ReleaseSharedParticles(held);
}

TEST_F(ParticleSystemTest, RendererReceivesBoundsAndDrawsFourCornersPerParticle)
{
    gfx_test::DynamicVBODevice vboDevice;
    SetGfxDevice(&vboDevice);
    ParticleSystem* system = NewEmitter(30.0f, 5.0f);
    system->Play();
    Step(*system, 0.1f, 5);
    ParticleSystemRenderer* renderer = system->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    const size_t count = system->GetParticleCount();
    ASSERT_GT(count, 0u);
    const AABB bounds = renderer->GetStoredBounds();
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(bounds.Contains(system->GetParticles().position[i])) << i;
    EXPECT_TRUE(renderer->GetSecondaryEnabled());

    renderer->Render(0, Bindings(0x8F));
    ASSERT_FALSE(vboDevice.vbo->chunks.empty());
    const auto& chunk = *vboDevice.vbo->chunks.back();
    EXPECT_EQ(chunk.releasedVertices, count * 4);
    EXPECT_EQ(chunk.releasedIndices, count * 6);
    // Each quad surrounds its particle, with the particle's start size as its side.
    const ParticleBillboardVertex* v = reinterpret_cast<const ParticleBillboardVertex*>(chunk.vertices.data());
    const Vector3f centre = system->GetParticles().position[0];
    const Vector3f mid = (v[0].position + v[2].position) * 0.5f;
    EXPECT_NEAR(Magnitude(mid - centre), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(v[0].position - v[1].position), 1.0f, 1e-4f);
    SetGfxDevice(&device);
}
} // namespace

namespace
{
// The seed corpus of the renderer fields fuzz entry (Tests/Fuzz/Corpus/
// ParticleSystemRendererFields; rewritten with TALVO_WRITE_FUZZ_SEEDS): billboards sorted
// by distance and stretched ones with two materials, each through every reader. Every
// seed reads back whole.
TEST_F(ParticleSystemTest, RendererFieldsFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Particles", "ParticleSystemRendererFields");
    ParticleSystemRenderer* sorted = NewSystem(true, "sorted")->GetRenderer();
    sorted->SetSortMode(1);
    sorted->SetMaxParticleSize(2.0f);
    ParticleSystemRenderer* stretched = NewSystem(true, "stretched")->GetRenderer();
    stretched->SetRenderMode(kParticleRenderStretched);
    stretched->SetMaterialCount(2);
    const std::pair<const char*, ParticleSystemRenderer*> sources[] = {{"sorted", sorted}, {"stretched", stretched}};
    const char* const readers[] = {"", "-swapped", "-tree"};
    for (const auto& [name, source] : sources)
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*source);
        ParticleSystemRenderer* read = NewSystem(true, "read")->GetRenderer();
        GameObject* reader = read->GetGameObjectPtr();
        EXPECT_TRUE(ReadFields(*read, bytes)) << name;
        // The stored owner is the source's object, which does not list the copy.
        read->SetGameObjectInternal(reader);
        EXPECT_EQ(read->GetRenderMode(), source->GetRenderMode()) << name;
        for (uint8_t reader = 0; reader < 3; ++reader)
        {
            // Materials mapped onto the entry's.
            std::vector<uint8_t> input = {static_cast<uint8_t>(3 + reader)};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(name) + readers[reader], input);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

// The seed corpus of the particle system's fuzz entry (Tests/Fuzz/Corpus/ParticleSystem;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): a default system, one with bursts, curves and
// colour, collisions with the world and planes, and mesh shapes, through the reader choices.
TEST_F(ParticleSystemTest, FuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Particles", "ParticleSystem");
    ParticleSystem* plain = NewLoose();
    ParticleSystem* busy = NewLoose();
    busy->GetEmissionModule().m_BurstCount = 3;
    busy->GetEmissionModule().rate.minMaxState = kMMCTwoCurves;
    busy->GetInitialModule().startColor.minMaxState = kMMGTwoGradients;
    busy->GetColorModule().enabled = true;
    busy->GetSizeModule().enabled = true;
    busy->GetShapeModule().type = kShapeSphereVolume;
    // A stored speed near 3e27 once kept a frame's sub-steps from ever ending.
    ParticleSystem* racing = NewLoose();
    racing->GetSettings().speed = 3e27f;
    // World collisions with stored limits out of range, and plane collisions.
    ParticleSystem* colliding = NewLoose();
    CollisionModule& world = colliding->GetCollisionModule();
    world.enabled = true;
    world.type = kParticleCollisionWorld;
    world.quality = kParticleCollisionLow;
    world.maxCollisionShapes = -5;
    world.voxelSize = 0.0f;
    world.collisionMessages = true;
    colliding->GetSubModule().enabled = true;
    colliding->GetInitialModule().gravityModifier = 1.0f;
    ParticleSystem* planes = NewLoose();
    planes->GetCollisionModule().enabled = true;
    planes->GetCollisionModule().m_Bounce.SetConstant(2.0f);
    // Mesh shapes: each placement, a material index past the sub-meshes, an offset.
    ParticleSystem* onMesh = NewLoose();
    ShapeModule& shape = onMesh->GetShapeModule();
    shape.type = kShapeMesh;
    shape.placementMode = kPlacementEdge;
    shape.m_UseMeshMaterialIndex = true;
    shape.m_MeshMaterialIndex = 7;
    shape.m_MeshNormalOffset = -0.5f;
    ParticleSystem* onSkin = NewLoose();
    onSkin->GetShapeModule().type = kShapeSkinnedMeshRenderer;
    onSkin->GetShapeModule().placementMode = kPlacementVertex;
    onSkin->GetShapeModule().randomDirection = true;
    const char* const names[] = {"plain", "busy", "huge-speed", "collision-world", "collision-planes", "mesh-shape",
                                 "skinned-shape"};
    int index = 0;
    for (ParticleSystem* system : {plain, busy, racing, colliding, planes, onMesh, onSkin})
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*system);
        ParticleSystem* read = NewLoose();
        EXPECT_TRUE(ReadFields(*read, bytes));
        DestroyObject(read);
        // Reader 6: the type tree, and mesh particles of two meshes with a sheet.
        for (uint8_t reader : {0, 2, 6})
        {
            if (reader == 6 && index < 3)
                continue;
            std::vector<uint8_t> input = {reader};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(names[index]) + (reader == 0 ? "" : reader == 2 ? "-tree" : "-two-meshes"), input);
        }
        ++index;
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace

namespace
{
TEST(ParticleSortTest, ByDistanceAndByAge)
{
    struct Case
    {
        uint16_t mode;
        float values[3];
        float expected[3];
    };
    // Mode 1: depths along the camera's view (camera space looks down -z); the particle
    // behind the camera (z = +2) is drawn last.
    const Case cases[] = {
        {1, {-1.0f, -5.0f, 2.0f}, {-5.0f, -1.0f, 2.0f}},
        {2, {10.0f, 90.0f, 50.0f}, {10.0f, 50.0f, 90.0f}},
        {3, {10.0f, 90.0f, 50.0f}, {90.0f, 50.0f, 10.0f}},
        {0, {10.0f, 90.0f, 50.0f}, {10.0f, 90.0f, 50.0f}},
    };
    for (const Case& c : cases)
    {
        ParticleSystemParticles p;
        p.Resize(3);
        for (size_t i = 0; i < 3; ++i)
        {
            p.position[i] = Vector3f(0.0f, 0.0f, c.mode == 1 ? c.values[i] : 0.0f);
            p.agePercent[i] = c.values[i];
            p.velocity[i] = p.animatedVelocity[i] = Vector3f(0, 0, 0);
            p.rotation[i] = p.size[i] = p.invStartLifetime[i] = 0.0f;
            p.color[i] = ColorRGBA32(0, 0, 0, 0);
            p.randomSeed[i] = static_cast<uint32_t>(i);
        }
        SortParticles(p, Matrix4x4f::identity, c.mode);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(c.mode == 1 ? p.position[i].z : p.agePercent[i], c.expected[i])
                << "mode " << c.mode << " at " << i;
    }
}
} // namespace

namespace
{
// Camera-facing quads turned by each particle's rotation, in the view's plane or, for
// particles that turn in 3D, out of it.
class ParticleBillboardRotationTest : public ParticleTest
{
protected:
    // Corner positions of one particle of size 2 at the origin seen by an unturned camera.
    std::vector<Vector3f> Corners(const ParticleSystemParticles& p, bool uniform)
    {
        ParticleSystem* system = NewSystem();
        ParticleRenderParameters parameters;
        parameters.worldToCamera = parameters.cameraToWorld = parameters.particleToWorld = Matrix4x4f::identity;
        parameters.maxSizeConstant = 1e30f;
        parameters.uniformRotation = uniform;
        const ColorRGBA32 colors[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
        const float sizes[2] = {2.0f, 2.0f};
        std::vector<ParticleBillboardVertex> out(p.Count() * 4);
        system->GetRenderer()->GenerateBillboards(parameters, p, colors, sizes, nullptr, out.data(), p.Count());
        std::vector<Vector3f> corners;
        for (const ParticleBillboardVertex& v : out)
            corners.push_back(v.position);
        return corners;
    }
    static void OneParticle(ParticleSystemParticles& p, size_t n, bool turns3D, float x, float y, float z)
    {
        p.Resize(n);
        if (turns3D)
            p.Enable3DRotation();
        for (size_t i = 0; i < n; ++i)
        {
            p.position[i] = Vector3f(0, 0, 0);
            p.velocity[i] = p.animatedVelocity[i] = Vector3f(0, 0, 0);
            p.rotation[i] = z;
            if (turns3D)
            {
                p.rotationX[i] = x;
                p.rotationY[i] = y;
            }
        }
    }
};

TEST_F(ParticleBillboardRotationTest, QuadsTurnByTheirRotationInPlaneOrIn3D)
{
    const float quarter = 1.5707964f;
    struct Case
    {
        const char* what;
        bool turns3D;
        float x, y, z;
        Vector3f corner0, corner1; // top-left and top-right of an unturned quad: (-1, 1, 0), (1, 1, 0)
    };
    const Case cases[] = {
        {"unturned", false, 0, 0, 0, {-1, 1, 0}, {1, 1, 0}},
        {"a quarter turn in the view's plane, clockwise", false, 0, 0, quarter, {1, 1, 0}, {1, -1, 0}},
        {"the same turn given as the 3D z angle", true, 0, 0, quarter, {1, 1, 0}, {1, -1, 0}},
        {"a quarter turn about x tips the top away", true, quarter, 0, 0, {-1, 0, -1}, {1, 0, -1}},
        {"a quarter turn about y swings the sides into depth", true, 0, quarter, 0, {0, 1, -1}, {0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        ParticleSystemParticles p;
        OneParticle(p, 1, c.turns3D, c.x, c.y, c.z);
        const std::vector<Vector3f> corners = Corners(p, false);
        for (int k = 0; k < 2; ++k)
        {
            const Vector3f expected = k == 0 ? c.corner0 : c.corner1;
            EXPECT_NEAR(expected.x, corners[k].x, 1e-5f) << c.what << " corner " << k;
            EXPECT_NEAR(expected.y, corners[k].y, 1e-5f) << c.what << " corner " << k;
            EXPECT_NEAR(expected.z, corners[k].z, 1e-5f) << c.what << " corner " << k;
        }
        // Opposite corners are mirrored through the centre.
        EXPECT_NEAR(0.0f, Magnitude(corners[0] + corners[2]), 1e-5f) << c.what;
        // Turned once for all, the quads are the same.
        OneParticle(p, 2, c.turns3D, c.x, c.y, c.z);
        const std::vector<Vector3f> each = Corners(p, false);
        const std::vector<Vector3f> shared = Corners(p, true);
        for (size_t k = 0; k < each.size(); ++k)
            EXPECT_NEAR(0.0f, Magnitude(each[k] - shared[k]), 1e-6f) << c.what;
    }
}

TEST_F(ParticleBillboardRotationTest, RotationIsUniformOnlyWhenEveryAngleInUseAgrees)
{
    struct Case
    {
        const char* what;
        bool turns3D;
        float secondX, secondZ;
        bool rotationModule;
        bool expected;
    };
    const Case cases[] = {
        {"all alike", false, 0.0f, 0.5f, false, true},
        {"z differs", false, 0.0f, 0.7f, false, false},
        {"x differs but nothing turns in 3D", false, 0.3f, 0.5f, false, true},
        {"x differs in 3D", true, 0.3f, 0.5f, false, false},
        {"all alike in 3D", true, 0.0f, 0.5f, false, true},
        {"a rotation module turns them over their life", false, 0.0f, 0.5f, true, false},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewSystem();
        system->GetRotationModule().enabled = c.rotationModule;
        ParticleSystemParticles p;
        OneParticle(p, 2, c.turns3D, 0.0f, 0.0f, 0.5f);
        p.rotation[1] = c.secondZ;
        if (c.turns3D)
            p.rotationX[1] = c.secondX;
        else
        {
            // Values in arrays that are not in use are not compared.
            p.Enable3DRotation();
            p.uses3DRotation = false;
            p.rotationX[1] = c.secondX;
        }
        EXPECT_EQ(c.expected, HasUniformParticleRotation(*system, p)) << c.what;
    }
}
} // namespace

namespace
{
// A camera's visible particle renderers prepared together: one chunk for all their
// billboards, reused by a later camera of the same view, drawn in one call.
class ParticleBatchingTest : public ParticleChunkTest
{
protected:
    void RegisterMoreClasses() override
    {
        ParticleChunkTest::RegisterMoreClasses();
        RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, nullptr, nullptr, nullptr);
    }
    Camera& MakeCamera(uint32_t mask = 0xFFFFFFFFu)
    {
        GameObject* go = CreateGameObject("camera", "Transform", "Camera", nullptr);
        Camera& camera = *go->QueryComponent<Camera>();
        camera.SetCullingMask(mask);
        return camera;
    }
    ParticleSystemRenderer* Playing(float rate, float x)
    {
        ParticleSystem* system = NewEmitter(rate, 5.0f);
        static_cast<Transform*>(system->GetGameObject().GetTransform())->SetPosition(Vector3f(x, 0.0f, 10.0f));
        system->Play();
        Step(*system, 0.1f, 5);
        return system->GetRenderer();
    }
};

TEST_F(ParticleBatchingTest, RenderersOfOneCameraShareOneChunkAndOneDraw)
{
    ParticleSystemRenderer* a = Playing(30.0f, -2.0f);
    ParticleSystemRenderer* b = Playing(60.0f, 2.0f);
    const uint32_t countA = static_cast<uint32_t>(a->GetParticleSystem()->GetParticleCount());
    const uint32_t countB = static_cast<uint32_t>(b->GetParticleSystem()->GetParticleCount());
    ASSERT_GT(countA, 0u);
    ASSERT_GT(countB, countA);
    Camera& camera = MakeCamera();
    BaseRenderer* visible[2] = {a, b};
    vboDevice.ClearCalls();
    PrepareParticleGeometryForCamera(visible, 2, &camera);
    ASSERT_EQ(1u, vboDevice.CountCalls("GetChunk"));
    EXPECT_EQ(a->GetPreparedGeometry().chunk.chunkID, b->GetPreparedGeometry().chunk.chunkID);
    EXPECT_EQ(0u, a->GetPreparedGeometry().firstVertexByte);
    EXPECT_EQ(countA * 208u, b->GetPreparedGeometry().firstVertexByte);
    const auto& chunk = *vboDevice.vbo->chunks.back();
    EXPECT_EQ((countA + countB) * 4, chunk.releasedVertices);
    // One index list for the largest renderer serves both.
    EXPECT_EQ(countB * 6, chunk.releasedIndices);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}),
              std::vector<uint16_t>(chunk.indices.begin(), chunk.indices.begin() + 12));
    // The second renderer's quads follow the first's, around its own particles.
    const auto* v = reinterpret_cast<const ParticleBillboardVertex*>(chunk.vertices.data()) + countA * 4;
    const Vector3f mid = (v[0].position + v[2].position) * 0.5f;
    const ParticleSystem& systemB = *b->GetParticleSystem();
    const Vector3f centre = systemB.GetState().localToWorld.MultiplyPoint3(
        const_cast<ParticleSystem&>(systemB).GetParticles().position[0]);
    EXPECT_NEAR(0.0f, Magnitude(mid - centre), 1e-4f);

    ParticleSystemRenderer* both[2] = {a, b};
    vboDevice.ClearCalls();
    ParticleSystemRenderer::RenderMultiple(both, 2, Bindings(0x8F));
    const std::vector<std::string> draws = vboDevice.CallsNamed("DrawChunk");
    ASSERT_EQ(1u, draws.size());
    // Two ranges, one per renderer, in one call.
    EXPECT_EQ(0u, draws[0].find("DrawChunk(" + std::to_string(a->GetPreparedGeometry().chunk.chunkID) + ", ")) << draws[0];
    EXPECT_NE(std::string::npos, draws[0].find(", 2)")) << draws[0];
}

TEST_F(ParticleBatchingTest, ALaterCameraOfTheSameViewReusesTheGeometry)
{
    ParticleSystemRenderer* a = Playing(30.0f, 0.0f);
    BaseRenderer* visible[1] = {a};
    Camera& first = MakeCamera();
    Camera& same = MakeCamera();
    Camera& otherMask = MakeCamera(0x1u);
    struct ViewCase
    {
        Camera* camera;
        size_t newChunks;
        const char* what;
    };
    const ViewCase steps[] = {
        {&first, 1, "the first camera prepares"},
        {&same, 0, "the same matrix and mask reuse it"},
        {&otherMask, 1, "another culling mask prepares again"},
        {nullptr, 1, "no camera: always prepared"},
    };
    for (const ViewCase& step : steps)
    {
        vboDevice.ClearCalls();
        PrepareParticleGeometryForCamera(visible, 1, step.camera);
        EXPECT_EQ(step.newChunks, vboDevice.CountCalls("GetChunk")) << step.what;
        EXPECT_NE(DynamicVBOChunkHandle::kInvalidChunk, a->GetPreparedGeometry().chunk.chunkID) << step.what;
    }
}

TEST_F(ParticleBatchingTest, TheQuadIndexListAndTheDrawRangesStopAtSixteenThousandQuads)
{
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 0}, {1, 6}, {100, 600}, {16384, 98304}, {16385, 98304}, {20000, 98304}};
    for (const auto& [quads, indices] : sizes)
        EXPECT_EQ(indices, ParticleQuadIndexCount(quads)) << quads;

    // 20000 particles: two ranges of 16384 and 3616 quads, both on the same index list.
    ParticleSystem* system = NewEmitter(400000.0f, 5.0f);
    system->GetInitialModule().maxNumParticles = 20000;
    system->Play();
    Step(*system, 0.1f, 1);
    ASSERT_EQ(20000u, system->GetParticleCount());
    BaseRenderer* visible[1] = {system->GetRenderer()};
    PrepareParticleGeometryForCamera(visible, 1, nullptr);
    EXPECT_EQ(98304u, vboDevice.vbo->chunks.back()->releasedIndices);
    ParticleSystemRenderer* renderer = system->GetRenderer();
    vboDevice.ClearCalls();
    ParticleSystemRenderer::RenderMultiple(&renderer, 1, Bindings(0x8F));
    const std::vector<std::string> draws = vboDevice.CallsNamed("DrawChunk");
    ASSERT_EQ(1u, draws.size());
    EXPECT_NE(std::string::npos, draws[0].find(", 2)")) << draws[0];
}

TEST_F(ParticleBatchingTest, RenderersWithoutParticlesScheduleAndDrawNothing)
{
    ParticleSystem* empty = NewEmitter(0.0f, 1.0f);
    BaseRenderer* visible[1] = {empty->GetRenderer()};
    vboDevice.ClearCalls();
    PrepareParticleGeometryForCamera(visible, 1, nullptr);
    ParticleSystemRenderer* renderer = empty->GetRenderer();
    ParticleSystemRenderer::RenderMultiple(&renderer, 1, Bindings(0x8F));
    EXPECT_EQ(0u, vboDevice.CountCalls("GetChunk"));
    EXPECT_EQ(0u, vboDevice.CountCalls("DrawChunk"));
}
} // namespace
