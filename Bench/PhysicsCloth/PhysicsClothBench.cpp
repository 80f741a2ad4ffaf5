// Cloth through the physics kit against Bullet's soft body alone.
//
// Ours: one step (1/60 s) of a 32 x 32 sheet, a metre and a half a side, held along one
// edge and draped over four collision spheres, as the engine steps it: the cloth scene
// (made by the physics manager) simulated on the job system through the cloth scene's
// completion task, the kit's cloth moving its frame, then the soft body's prediction,
// solver and integration, then the kit's own work (tethers, the four spheres, motion
// constraints holding the edge, velocities following the corrections), then the copy of
// the particles out of the soft body.
//
// Peer: the same soft body (same nodes, masses, links, materials, rest lengths, solver
// iterations and damping) stepped by Bullet's predictMotion, solveConstraints and
// integrateMotion, with nothing around it: it meets no spheres and keeps no tethers.
//
// Both are settled for two seconds first, so that each measures a draped sheet. Read the
// ratio (ours / Bullet), not the times.

#include "Bench/BenchMain.h"
#include "Bench/EnginePhysics.h"
#include "Platform/PhysX/PhysXCloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysXServices.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <benchmark/benchmark.h>
#include <BulletSoftBody/btSoftBody.h>

#include <memory>
#include <vector>

using namespace physx;

namespace
{
constexpr int kSide = 32;
constexpr float kSize = 1.5f;
constexpr float kStep = 1.0f / 60.0f;
// Two solver iterations a step.
constexpr float kSolverFrequency = 120.0f;
constexpr int kSettleSteps = 120;

struct Sheet
{
    std::vector<PxClothParticle> particles;
    std::vector<uint16_t> triangles;
};

// Held along x 0 (inverse mass 0).
Sheet MakeSheet()
{
    Sheet sheet;
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            sheet.particles.push_back({PxVec3(kSize * float(x) / float(kSide - 1), 0.0f,
                                              kSize * float(z) / float(kSide - 1)),
                                       x == 0 ? 0.0f : 1.0f});
    for (int z = 0; z + 1 < kSide; ++z)
        for (int x = 0; x + 1 < kSide; ++x)
        {
            const uint16_t i = uint16_t(z * kSide + x);
            sheet.triangles.insert(sheet.triangles.end(), {i, uint16_t(i + kSide), uint16_t(i + 1), uint16_t(i + 1),
                                                           uint16_t(i + kSide), uint16_t(i + kSide + 1)});
        }
    return sheet;
}

PxClothFabric* CookFabric(const Sheet& sheet)
{
    PxClothMeshDesc desc;
    desc.points = {uint32_t(sheet.particles.size()), sizeof(PxClothParticle), &sheet.particles[0].pos};
    desc.invMasses = {uint32_t(sheet.particles.size()), sizeof(PxClothParticle), &sheet.particles[0].invWeight};
    desc.triangles = {uint32_t(sheet.triangles.size() / 3), 6, sheet.triangles.data()};
    desc.flags = PxClothMeshFlag::e16_BIT_INDICES;
    return PxClothFabricCooker(desc, PxVec3(0, -9.81f, 0), true).createClothFabric(*GetPhysXSDK());
}

constexpr float kStretchStiffness = 1.0f;
constexpr float kBendingStiffness = 0.5f;
constexpr float kDamping = 0.1f;

// The cloth as both kit benchmarks set it up, in the scene given.
PxCloth* MakeDrapedCloth(PxScene& scene)
{
    const Sheet sheet = MakeSheet();
    PxClothFabric* fabric = CookFabric(sheet);
    PxCloth* cloth = PxCreateCloth(*GetPhysXSDK(), PxTransform(PxVec3(0, 2, 0)), *fabric, sheet.particles.data(), 0);
    fabric->release();
    for (PxClothFabricPhaseType::Enum phase : {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL})
        cloth->setStretchConfig(phase, PxClothStretchConfig{kStretchStiffness, 1, 1, 1});
    cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, PxClothStretchConfig{kBendingStiffness, 1, 1, 1});
    cloth->setTetherConfig(PxClothTetherConfig{1.0f, 1.0f});
    cloth->setDampingCoefficient(PxVec3(kDamping, kDamping, kDamping));
    cloth->setSolverFrequency(kSolverFrequency);
    const PxClothCollisionSphere spheres[4] = {{PxVec3(0.5f, -0.6f, 0.4f), 0.3f},
                                               {PxVec3(0.5f, -0.6f, 1.1f), 0.3f},
                                               {PxVec3(1.0f, -1.0f, 0.75f), 0.25f},
                                               {PxVec3(0.2f, -0.3f, 0.75f), 0.2f}};
    cloth->setCollisionSpheres(spheres, 4);
    // The held edge stays where it is, the rest is free.
    std::vector<PxClothParticleMotionConstraint> motion(sheet.particles.size());
    for (size_t i = 0; i < motion.size(); ++i)
        motion[i] = {sheet.particles[i].pos, sheet.particles[i].invWeight == 0.0f ? 0.0f : 3.4028235e38f};
    cloth->setMotionConstraints(motion.data());
    scene.addActor(*cloth);
    return cloth;
}

void BM_ClothStep_Talvo(benchmark::State& state)
{
    StartEnginePhysics();
    PxScene* scene = GetOrCreateClothScene();
    PxCloth* cloth = MakeDrapedCloth(*scene);
    CompletionTask& task = GetClothSceneCompletionTask();
    for (int i = 0; i < kSettleSteps; ++i)
        task.SimulateAndWait(*scene, kStep);
    for (auto _ : state)
        task.SimulateAndWait(*scene, kStep);
    benchmark::DoNotOptimize(cloth->getWorldBounds());
    cloth->release();
}

// The same cloth stepped by a scene of the kit without a dispatcher (on the calling
// thread): the kit's own share, without the job system's hop.
void BM_ClothStep_TalvoKitInline(benchmark::State& state)
{
    StartEnginePhysics();
    PxSceneDesc desc(GetPhysXSDK()->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = &PxDefaultSimulationFilterShader;
    PxScene* scene = GetPhysXSDK()->createScene(desc);
    PxCloth* cloth = MakeDrapedCloth(*scene);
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
    benchmark::DoNotOptimize(cloth->getWorldBounds());
    cloth->release();
    scene->release();
}

void BM_ClothStep_BulletSoftBody(benchmark::State& state)
{
    StartEnginePhysics();
    const Sheet sheet = MakeSheet();
    PxClothFabric* fabric = CookFabric(sheet);
    btSoftBodyWorldInfo info;
    info.m_gravity.setValue(0, -9.81f, 0);
    std::vector<btVector3> positions;
    std::vector<btScalar> masses;
    for (const PxClothParticle& p : sheet.particles)
    {
        positions.emplace_back(p.pos.x, p.pos.y, p.pos.z);
        masses.push_back(p.invWeight > 0.0f ? 1.0f / p.invWeight : 0.0f);
    }
    auto body = std::make_unique<btSoftBody>(&info, int(positions.size()), positions.data(), masses.data());
    const PxClothFabricPhaseType::Enum phases[3] = {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL,
                                                    PxClothFabricPhaseType::eBENDING};
    const float stiffness[3] = {kStretchStiffness, kStretchStiffness, kBendingStiffness};
    for (int p = 0; p < 3; ++p)
    {
        btSoftBody::Material* material = body->appendMaterial();
        material->m_kLST = stiffness[p];
        for (const PxClothFabric::Constraint& c : fabric->getPhase(phases[p]))
            body->appendLink(int(c.first), int(c.second), material, false);
    }
    fabric->release();
    body->m_cfg.piterations = 2;
    body->m_cfg.kDP = kDamping;
    body->updateConstants();
    for (int i = 0; i < kSettleSteps; ++i)
    {
        body->predictMotion(kStep);
        body->solveConstraints();
        body->integrateMotion();
    }
    for (auto _ : state)
    {
        body->predictMotion(kStep);
        body->solveConstraints();
        body->integrateMotion();
    }
    benchmark::DoNotOptimize(body->m_nodes[0].m_x);
}
} // namespace

BENCHMARK(BM_ClothStep_Talvo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClothStep_TalvoKitInline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClothStep_BulletSoftBody)->Unit(benchmark::kMicrosecond);

TALVO_BENCHMARK_MAIN();
