// 3D physics against Bullet used directly.
//
// Batch: the module's BatchRaycast (IRaycast) of 10,000 short segments, a particle cloud a
// few metres across, in a world of 500 static boxes and spheres, against one Bullet
// btCollisionWorld::rayTest per segment on a world of the same shapes. The batch gathers
// the colliders near the whole cloud once and casts each segment only at those its box
// meets; Bullet walks its broad-phase tree for every segment. Both find the nearest hit
// of every segment (Bullet casts at boxes with rounded margins, so it misses a few grazing
// hits that the exact cast finds).
//
// Step: one fixed step (1/60 s) of 1,000 dynamic boxes and spheres piled on a floor,
// through the physics kit (its filter shader, material callback, damping, kinematic and
// report bookkeeping around Bullet) against Bullet's stepSimulation alone on an identical
// world (same shapes, masses, damping, solver iterations; sleeping off on both sides so
// that every step does the same work). Where our remaining cost is: the pair filter per
// broad-phase pair and the contact gathering after the step.
//
// Read ratios (ours / Bullet), not times.

#include "Bench/BenchMain.h"
#include "Bench/BulletStaticObjects.h"
#include "Bench/EnginePhysics.h"
#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace physx;

namespace
{
constexpr int kStaticColliders = 500;
constexpr int kSegments = 10000;
constexpr int kBodies = 1000;
constexpr float kStep = 1.0f / 60.0f;

struct ColliderPlacement
{
    bool box;
    PxVec3 position;
    PxVec3 size; // half extents, or the radius in x
};

std::vector<ColliderPlacement> StaticWorld()
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f), height(0.0f, 4.0f), size(0.3f, 1.2f);
    std::vector<ColliderPlacement> placements;
    for (int i = 0; i < kStaticColliders; ++i)
    {
        const bool box = i % 2 == 0;
        placements.push_back({box, PxVec3(spread(random), height(random), spread(random)),
                         PxVec3(size(random), size(random), size(random))});
    }
    return placements;
}

std::vector<RaycastSegment> ParticleCloud()
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> offset(-2.5f, 2.5f), step(-0.15f, 0.15f);
    std::vector<RaycastSegment> segments;
    const Vector3f centre(1.0f, 2.0f, -1.0f);
    for (int i = 0; i < kSegments; ++i)
    {
        const Vector3f start = centre + Vector3f(offset(random), offset(random), offset(random));
        segments.push_back({0.0f, start, start + Vector3f(step(random), step(random) - 0.1f, step(random)), 0.0f});
    }
    return segments;
}

// Bullet's own world of the same static shapes.
struct BulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    BulletStaticObjects statics{world};
    // The bodies' shapes, shared between them.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    ~BulletWorld()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    void AddStatic(btCollisionShape* shape, const btVector3& at) { statics.Add(shape, at); }
};

void BM_BatchRaycast_Talvo(benchmark::State& state)
{
    StartEnginePhysics();
    PxPhysics* sdk = GetPhysXSDK();
    std::vector<PxRigidStatic*> actors;
    for (const ColliderPlacement& place : StaticWorld())
    {
        PxRigidStatic* actor = sdk->createRigidStatic(PxTransform(place.position));
        actor->attachShape(*sdk->createShape(place.box ? PxGeometry::box(place.size) : PxGeometry::sphere(place.size.x),
                                             *GetPhysXDefaultMaterial()));
        GetPhysXScene()->addActor(*actor);
        actors.push_back(actor);
    }
    const std::vector<RaycastSegment> segments = ParticleCloud();
    std::vector<RaycastBatchHit> hits(segments.size());
    IRaycast* raycast = GetIRaycast();
    int32_t found = 0;
    for (auto _ : state)
    {
        found = raycast->BatchRaycast(segments.data(), static_cast<int32_t>(segments.size()), hits.data(), ~0u, true,
                                      256, 0, false);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(found);
    for (PxRigidStatic* actor : actors)
        actor->release();
}

void BM_BatchRaycast_BulletRayTest(benchmark::State& state)
{
    StartEnginePhysics(); // the same allocator under Bullet as on our side
    auto bullet = std::make_unique<BulletWorld>();
    for (const ColliderPlacement& place : StaticWorld())
    {
        btCollisionShape* shape = place.box ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(place.size.x, place.size.y, place.size.z)))
                                           : new btSphereShape(place.size.x);
        bullet->AddStatic(shape, btVector3(place.position.x, place.position.y, place.position.z));
    }
    bullet->world.updateAabbs();
    const std::vector<RaycastSegment> segments = ParticleCloud();
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const RaycastSegment& segment : segments)
        {
            const btVector3 from(segment.start.x, segment.start.y, segment.start.z);
            const btVector3 to(segment.end.x, segment.end.y, segment.end.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            bullet->world.rayTest(from, to, result);
            found += result.hasHit() ? 1 : 0;
            benchmark::DoNotOptimize(result.m_hitPointWorld);
        }
    }
    state.counters["hits"] = static_cast<double>(found);
}

struct BodyPlacement
{
    bool box;
    PxVec3 position;
};

std::vector<BodyPlacement> Pile()
{
    std::vector<BodyPlacement> placements;
    for (int i = 0; i < kBodies; ++i)
    {
        const int x = i % 10, z = (i / 10) % 10, y = i / 100;
        placements.push_back({i % 2 == 0, PxVec3(1.1f * static_cast<float>(x) - 5.0f, 0.6f + 1.1f * static_cast<float>(y),
                                            1.1f * static_cast<float>(z) - 5.0f + 0.05f * static_cast<float>(y % 2))});
    }
    return placements;
}

constexpr float kHalf = 0.5f;
constexpr int kSettleSteps = 120;

void BM_Step1000Bodies_Talvo(benchmark::State& state)
{
    StartEnginePhysics();
    PxPhysics* sdk = GetPhysXSDK();
    PxSceneDesc desc(sdk->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = &PxDefaultSimulationFilterShader;
    PxScene* scene = sdk->createScene(desc);
    PxMaterial* material = GetPhysXDefaultMaterial();
    PxRigidStatic* floor = sdk->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    floor->attachShape(*sdk->createShape(PxGeometry::box(PxVec3(50, 0.5f, 50)), *material));
    scene->addActor(*floor);
    std::vector<PxRigidDynamic*> bodies;
    for (const BodyPlacement& place : Pile())
    {
        PxRigidDynamic* body = sdk->createRigidDynamic(PxTransform(place.position));
        body->attachShape(*sdk->createShape(place.box ? PxGeometry::box(PxVec3(kHalf, kHalf, kHalf)) : PxGeometry::sphere(kHalf),
                                            *material));
        body->setMassAndUpdateInertia(1.0f);
        body->setSleepThreshold(0.0f);
        scene->addActor(*body);
        bodies.push_back(body);
    }
    for (int i = 0; i < kSettleSteps; ++i)
    {
        scene->simulate(kStep);
        scene->fetchResults(true);
    }
    for (auto _ : state)
    {
        scene->simulate(kStep);
        scene->fetchResults(true);
    }
    benchmark::DoNotOptimize(bodies.front()->getGlobalPose());
    for (PxRigidDynamic* body : bodies)
        body->release();
    floor->release();
    scene->release();
}

void BM_Step1000Bodies_BulletStepSimulation(benchmark::State& state)
{
    StartEnginePhysics();
    auto bullet = std::make_unique<BulletWorld>();
    bullet->world.setGravity(btVector3(0, -9.81f, 0));
    // The kit's bodies solve with 4 iterations and its angular damping of 0.05 per second.
    bullet->world.getSolverInfo().m_numIterations = 4;
    const float angularDamping = 1.0f - std::pow(1.0f + kStep * 0.05f, -1.0f / kStep);
    bullet->AddStatic(new btBoxShape(btVector3(50, 0.5f, 50)), btVector3(0, -0.5f, 0));
    btBoxShape* box = new btBoxShape(btVector3(kHalf, kHalf, kHalf));
    btSphereShape* sphere = new btSphereShape(kHalf);
    bullet->shapes.emplace_back(box);
    bullet->shapes.emplace_back(sphere);
    for (const BodyPlacement& place : Pile())
    {
        btCollisionShape* shape = place.box ? static_cast<btCollisionShape*>(box) : sphere;
        btVector3 inertia;
        shape->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(place.position.x, place.position.y, place.position.z));
        info.m_friction = 0.6f;
        auto* body = new btRigidBody(info);
        body->setDamping(0.0f, angularDamping);
        body->setSleepingThresholds(0.0f, 0.0f);
        bullet->world.addRigidBody(body);
        bullet->bodies.emplace_back(body);
    }
    for (int i = 0; i < kSettleSteps; ++i)
        bullet->world.stepSimulation(kStep, 0, kStep);
    for (auto _ : state)
        bullet->world.stepSimulation(kStep, 0, kStep);
    benchmark::DoNotOptimize(bullet->bodies.front()->getWorldTransform());
}
} // namespace

BENCHMARK(BM_BatchRaycast_Talvo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatchRaycast_BulletRayTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step1000Bodies_Talvo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step1000Bodies_BulletStepSimulation)->Unit(benchmark::kMicrosecond);

TALVO_BENCHMARK_MAIN();
