// Particle collisions with the 3D world against Bullet used directly.
//
// Ours: one step (1/60 s) of a system of 10,000 particles colliding with the world at
// quality High, among 200 static boxes and spheres: the system's whole step (integration,
// the batch raycast of every particle's segment through IRaycast, the contact response:
// back to the surface, reflection, bounce and dampen), as the engine steps it.
//
// Peer: the same 10,000 segments cast one by one with btCollisionWorld::rayTest on a
// Bullet world of the same shapes, each hit answered by the same response on the same
// particle arrays.
//
// Low: the same step at quality Low with a ray budget of 1,024 a step: the particles
// without a ray collide against the planes cached by voxel cell and direction. Reported
// in the same run; read it as a ratio to High.
//
// Every iteration starts from the same particles. The engine runs as the player starts it:
// the managed runtime with its collector, the job system, the object model, the physics
// manager's class initialisation. Read ratios (ours / Bullet), not times.

#include "Bench/BenchMain.h"
#include "Bench/BulletStaticObjects.h"
#include "Bench/EnginePhysics.h"
#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleCollision.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <random>
#include <vector>

using namespace physx;

namespace
{
constexpr int kStaticColliders = 200;
constexpr int kParticles = 10000;
constexpr float kStep = 1.0f / 60.0f;
constexpr int64_t kLowBudget = 1024;

struct ColliderPlacement
{
    bool box;
    Vector3f position;
    Vector3f size; // half extents, or the radius in x
};

std::vector<ColliderPlacement> StaticWorld()
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> spread(-6.0f, 6.0f), height(0.0f, 4.0f), size(0.3f, 1.0f);
    std::vector<ColliderPlacement> placements;
    for (int i = 0; i < kStaticColliders; ++i)
        placements.push_back({i % 2 == 0, Vector3f(spread(random), height(random), spread(random)),
                              Vector3f(size(random), size(random), size(random))});
    return placements;
}

// The particles: a cloud among the colliders, falling and drifting.
struct Cloud
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> velocities;
};
Cloud MakeCloud()
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> across(-6.0f, 6.0f), up(0.0f, 5.0f), drift(-2.0f, 2.0f), fall(-14.0f, -6.0f);
    Cloud cloud;
    for (int i = 0; i < kParticles; ++i)
    {
        cloud.positions.push_back(Vector3f(across(random), up(random), across(random)));
        cloud.velocities.push_back(Vector3f(drift(random), fall(random), drift(random)));
    }
    return cloud;
}

// The engine as the player starts it, with the particle classes and the physics manager,
// set up as the particle tests do.
class CollisionWorld : public particles_test::ParticleTest
{
public:
    CollisionWorld()
    {
        SetUp();
        CreateEnginePhysicsManager();
        PxPhysics* sdk = GetPhysXSDK();
        for (const ColliderPlacement& place : StaticWorld())
        {
            PxRigidStatic* actor =
                sdk->createRigidStatic(PxTransform(PxVec3(place.position.x, place.position.y, place.position.z)));
            const PxVec3 size(place.size.x, place.size.y, place.size.z);
            actor->attachShape(*sdk->createShape(place.box ? PxGeometry::box(size) : PxGeometry::sphere(size.x),
                                                 *GetPhysXDefaultMaterial()));
            GetPhysXScene()->addActor(*actor);
            actors.push_back(actor);
        }
    }
    ~CollisionWorld() override
    {
        for (PxRigidStatic* actor : actors)
            actor->release();
        SetGameManager(kPhysicsManagerManagerSlot, nullptr);
        TearDown();
    }
    void TestBody() override {}
    void RegisterMoreClasses() override
    {
        ParticleTest::RegisterMoreClasses();
        RegisterEnginePhysicsClasses();
    }

    // A playing world-collision system that emits nothing, bouncing at 0.8 with a dampen of 0.1.
    ParticleSystem* NewCollider(int32_t quality)
    {
        ParticleSystem* system = NewEmitter(0.0f, 100.0f);
        system->GetEmissionModule().enabled = false;
        system->GetSettings().moveWithTransform = false;
        system->GetInitialModule().maxNumParticles = kParticles;
        CollisionModule& collision = system->GetCollisionModule();
        collision.enabled = true;
        collision.type = kParticleCollisionWorld;
        collision.quality = quality;
        collision.m_Bounce.SetConstant(0.8f);
        collision.m_Dampen.SetConstant(0.1f);
        system->Play();
        return system;
    }
    static void Load(ParticleSystem& system, const Cloud& cloud)
    {
        ParticleSystemParticles& p = system.GetParticles();
        p.Resize(cloud.positions.size());
        for (size_t i = 0; i < cloud.positions.size(); ++i)
        {
            p.position[i] = cloud.positions[i];
            p.velocity[i] = cloud.velocities[i];
            p.animatedVelocity[i] = Vector3f(0, 0, 0);
            p.size[i] = 0.0f;
            p.agePercent[i] = 0.0f;
            p.invStartLifetime[i] = 0.01f;
            p.randomSeed[i] = static_cast<uint32_t>(i + 1);
            p.rotation[i] = 0.0f;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
        }
    }

    std::vector<PxRigidStatic*> actors;
};

CollisionWorld& World()
{
    static CollisionWorld* world = new CollisionWorld();
    return *world;
}

void Step(benchmark::State& state, int32_t quality, int64_t budget)
{
    CollisionWorld& world = World();
    const Cloud cloud = MakeCloud();
    ParticleSystem* system = world.NewCollider(quality);
    size_t alive = 0;
    // A few steps first: the cache of the lower qualities holds what a running system holds.
    for (int warm = 0; warm < 8; ++warm)
    {
        CollisionWorld::Load(*system, cloud);
        system->UpdateImmediate(false, kStep, false, budget);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        CollisionWorld::Load(*system, cloud);
        state.ResumeTiming();
        system->UpdateImmediate(false, kStep, false, budget);
        alive = system->GetParticleCount();
        benchmark::DoNotOptimize(system->GetParticles().position.data());
    }
    state.counters["particles"] = static_cast<double>(alive);
    DestroyGameObjectHierarchy(system->GetGameObject());
}

void BM_ParticleCollisionStep_TalvoHigh(benchmark::State& state)
{
    Step(state, kParticleCollisionHigh, 0);
}
BENCHMARK(BM_ParticleCollisionStep_TalvoHigh)->Unit(benchmark::kMicrosecond);

void BM_ParticleCollisionStep_TalvoLowCached(benchmark::State& state)
{
    Step(state, kParticleCollisionLow, kLowBudget);
}
BENCHMARK(BM_ParticleCollisionStep_TalvoLowCached)->Unit(benchmark::kMicrosecond);

// Bullet's own world of the same static shapes.
struct BulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    BulletStaticObjects statics{world};
};

void BM_ParticleCollisionStep_BulletRayTest(benchmark::State& state)
{
    World(); // the same engine and allocator under Bullet as on our side
    auto bullet = std::make_unique<BulletWorld>();
    for (const ColliderPlacement& place : StaticWorld())
    {
        btCollisionShape* shape =
            place.box
                ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(place.size.x, place.size.y, place.size.z)))
                : new btSphereShape(place.size.x);
        bullet->statics.Add(shape, btVector3(place.position.x, place.position.y, place.position.z));
    }
    bullet->world.updateAabbs();
    const Cloud cloud = MakeCloud();
    std::vector<Vector3f> positions(cloud.positions.size()), velocities(cloud.velocities.size());
    const float bounce = 0.8f, keep = 1.0f - 0.1f;
    int hits = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        positions = cloud.positions;
        velocities = cloud.velocities;
        state.ResumeTiming();
        hits = 0;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            // The same integration and segment as the system's step.
            const Vector3f start = positions[i];
            const Vector3f end = start + velocities[i] * kStep;
            const btVector3 from(start.x, start.y, start.z), to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            bullet->world.rayTest(from, to, result);
            positions[i] = end;
            if (!result.hasHit())
                continue;
            ++hits;
            // The same response: reflected, dampened, the normal part bounced, the
            // overshoot brought back out of the surface.
            const Vector3f n(result.m_hitNormalWorld.x(), result.m_hitNormalWorld.y(), result.m_hitNormalWorld.z());
            const Vector3f point(result.m_hitPointWorld.x(), result.m_hitPointWorld.y(), result.m_hitPointWorld.z());
            const float lose = 1.0f - bounce;
            const auto respond = [&](const Vector3f& x)
            {
                const Vector3f reflected = (x - n * (2.0f * Dot(x, n))) * keep;
                return reflected - n * (lose * Dot(reflected, n));
            };
            positions[i] = point + respond(end - point);
            velocities[i] = respond(velocities[i]);
        }
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ParticleCollisionStep_BulletRayTest)->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
