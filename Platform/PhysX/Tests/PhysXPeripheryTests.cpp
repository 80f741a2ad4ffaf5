// The kit's vehicle library, batched rays, character controllers and cloth on their own:
// sprung-mass balance, what a batch's pre-filter sees, slides along walls, fabrics cooked
// from meshes, and the constraints a cloth step applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Platform/PhysX/PhysXCharacter.h"
#include "Platform/PhysX/PhysXCloth.h"
#include "Platform/PhysX/PhysXVehicle.h"
#include "Platform/PhysX/Tests/PhysXTestSupport.h"

using namespace physx;

namespace
{
class PhysXPeriphery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreatePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -10, 0);
        desc.filterShader = &PxDefaultSimulationFilterShader;
        scene = physics->createScene(desc);
        ASSERT_NE(scene, nullptr);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    void TearDown() override
    {
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live, 0);
    }
    void Step(float dt)
    {
        scene->simulate(dt);
        ASSERT_TRUE(scene->fetchResults(true));
    }
    PxRigidStatic* Box(const PxVec3& at, const PxVec3& half, const PxFilterData& filter = PxFilterData())
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(at));
        PxShape* shape = physics->createShape(PxGeometry::box(half), *material);
        shape->setSimulationFilterData(filter);
        actor->attachShape(*shape);
        scene->addActor(*actor);
        return actor;
    }
    // An n x n sheet in the xz plane, a metre a side; particles at x 0 fixed when asked.
    static void Sheet(int n, bool fixLeft, std::vector<PxClothParticle>& particles, std::vector<uint16_t>& triangles)
    {
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                particles.push_back({PxVec3(float(x) / float(n - 1), 0.0f, float(z) / float(n - 1)),
                                     fixLeft && x == 0 ? 0.0f : 1.0f});
        for (int z = 0; z + 1 < n; ++z)
            for (int x = 0; x + 1 < n; ++x)
            {
                const uint16_t i = uint16_t(z * n + x);
                triangles.insert(triangles.end(), {i, uint16_t(i + n), uint16_t(i + 1), uint16_t(i + 1),
                                                   uint16_t(i + n), uint16_t(i + n + 1)});
            }
    }
    PxCloth* MakeCloth(int n, bool fixLeft, const PxVec3& gravity = PxVec3(0, -10, 0))
    {
        std::vector<PxClothParticle> particles;
        std::vector<uint16_t> triangles;
        Sheet(n, fixLeft, particles, triangles);
        PxClothMeshDesc desc;
        desc.points = {uint32_t(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
        desc.invMasses = {uint32_t(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
        desc.triangles = {uint32_t(triangles.size() / 3), 6, triangles.data()};
        desc.flags = PxClothMeshFlag::e16_BIT_INDICES;
        PxClothFabric* fabric = PxClothFabricCooker(desc, gravity, true).createClothFabric(*physics);
        if (fabric == nullptr)
            return nullptr;
        PxCloth* cloth = PxCreateCloth(*physics, PxTransform(), *fabric, particles.data(), 0);
        fabric->release();
        if (cloth != nullptr)
            scene->addActor(*cloth);
        return cloth;
    }
    static float Lowest(PxCloth& cloth)
    {
        PxClothParticleData* data = cloth.lockParticleData();
        float lowest = 0.0f;
        for (uint32_t i = 0; i < cloth.getNbParticles(); ++i)
            lowest = std::min(lowest, data->particles[i].pos.y);
        data->unlock();
        return lowest;
    }

    physx_test::CountingAllocator allocator;
    physx_test::RecordingErrors errors;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* material = nullptr;
};

PxQueryHitType::Enum RejectWord2Seven(PxFilterData, PxFilterData object, const void*, uint32_t, uint16_t&)
{
    return object.word2 == 7 ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}
} // namespace

TEST_F(PhysXPeriphery, SprungMassesAddUpAndBalanceTheCentreOfMass)
{
    struct Case
    {
        std::vector<PxVec3> wheels;
        PxVec3 centre;
    };
    const Case cases[] = {
        {{PxVec3(0, 0, 0)}, PxVec3(0, 0, 0)},
        {{PxVec3(0, 0, 1), PxVec3(0, 0, -1)}, PxVec3(0, 0, 0.5f)},
        {{PxVec3(-1, 0, 1), PxVec3(1, 0, 1), PxVec3(0, 0, -1)}, PxVec3(0, 0, 0.2f)},
        {{PxVec3(-1, 0, 2), PxVec3(1, 0, 2), PxVec3(-1, 0, -2), PxVec3(1, 0, -2)}, PxVec3(0.3f, 0, -0.5f)},
        {{PxVec3(-1, 0, 2), PxVec3(1, 0, 2), PxVec3(-1, 0, 0), PxVec3(1, 0, 0), PxVec3(-1, 0, -2), PxVec3(1, 0, -2)},
         PxVec3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        std::vector<float> masses(c.wheels.size());
        PxVehicleComputeSprungMasses(uint32_t(c.wheels.size()), c.wheels.data(), c.centre, 1000.0f, 1, masses.data());
        float sum = 0.0f, x = 0.0f, z = 0.0f;
        for (size_t i = 0; i < masses.size(); ++i)
        {
            sum += masses[i];
            x += masses[i] * c.wheels[i].x;
            z += masses[i] * c.wheels[i].z;
        }
        EXPECT_NEAR(1000.0f, sum, 0.01f) << c.wheels.size() << " wheels";
        // With one wheel or all on a line, what they cannot balance is left alone.
        if (c.wheels.size() >= 3)
        {
            EXPECT_NEAR(1000.0f * c.centre.x, x, 0.05f) << c.wheels.size() << " wheels";
        }
        if (c.wheels.size() >= 2)
        {
            EXPECT_NEAR(1000.0f * c.centre.z, z, 0.05f) << c.wheels.size() << " wheels";
        }
    }
}

TEST_F(PhysXPeriphery, BatchedRaysAskThePreFilterWithTheShapesSimulationData)
{
    Box(PxVec3(0, 0, 0), PxVec3(1, 1, 1), PxFilterData(0, 0, 7, 0));
    Box(PxVec3(0, -5, 0), PxVec3(1, 1, 1));
    std::vector<PxRaycastQueryResult> results(2);
    PxBatchQueryDesc desc(2, 0, 0);
    desc.queryMemory.userRaycastResultBuffer = results.data();
    desc.preFilterShader = &RejectWord2Seven;
    PxBatchQuery* batch = PxCreateBatchQuery(*scene, desc);
    ASSERT_NE(nullptr, batch);
    batch->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 20.0f);
    batch->raycast(PxVec3(5, 10, 0), PxVec3(0, -1, 0), 20.0f);
    // A third ray does not fit the batch: refused with a report.
    batch->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 20.0f);
    EXPECT_FALSE(errors.codes.empty());
    batch->execute();
    EXPECT_EQ(0u, batch->getNbQueued());
    ASSERT_TRUE(results[0].hasBlock);
    // The first box is skipped by its filter word: the lower one is hit, at y -4.
    EXPECT_NEAR(14.0f, results[0].block.distance, 1e-4f);
    EXPECT_FALSE(results[1].hasBlock);
    EXPECT_EQ(PxBatchQueryStatus::eSUCCESS, results[1].queryStatus);
    batch->release();
    // A batch without result memory is refused.
    PxBatchQueryDesc empty(4, 0, 0);
    EXPECT_EQ(nullptr, PxCreateBatchQuery(*scene, empty));
}

TEST_F(PhysXPeriphery, ControllersSlideAlongWalls)
{
    Box(PxVec3(3, 1, 0), PxVec3(0.5f, 2, 10));
    PxControllerManager* manager = PxCreateControllerManager(*scene);
    PxCapsuleControllerDesc desc;
    desc.position = PxExtendedVec3(0, 1, 0);
    desc.radius = 0.5f;
    desc.height = 1.0f;
    desc.contactOffset = 0.05f;
    PxController* controller = manager->createController(desc);
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(manager->controllerOfActor(controller->getActor()), controller);
    // Into the wall at 45 degrees: the part along it is kept.
    const uint8_t flags = controller->move(PxVec3(4, 0, 4), 0.0001f, 0.02f, PxControllerFilters());
    EXPECT_NE(0, flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
    EXPECT_NEAR(2.0 - 0.05, controller->getPosition().x, 0.02);
    EXPECT_NEAR(4.0, controller->getPosition().z, 0.05);
    // Down onto nothing: a free fall of the whole way.
    controller->move(PxVec3(0, -0.5f, 0), 0.0001f, 0.02f, PxControllerFilters());
    EXPECT_NEAR(0.5, controller->getPosition().y, 1e-4);
    // An invalid descriptor makes no controller.
    desc.radius = 0.0f;
    EXPECT_EQ(nullptr, manager->createController(desc));
    manager->release();
}

TEST_F(PhysXPeriphery, FabricsSplitTheirEdgesByGravityAndTetherAlongTheMesh)
{
    std::vector<PxClothParticle> particles;
    std::vector<uint16_t> triangles;
    Sheet(3, true, particles, triangles);
    PxClothMeshDesc desc;
    desc.points = {uint32_t(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
    desc.invMasses = {uint32_t(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
    desc.triangles = {uint32_t(triangles.size() / 3), 6, triangles.data()};
    desc.flags = PxClothMeshFlag::e16_BIT_INDICES;
    // Gravity along z: the edges along z are vertical, those along x horizontal (the
    // diagonals, at 45 degrees, go to one of the two).
    PxClothFabric* fabric = PxClothFabricCooker(desc, PxVec3(0, 0, -10), true).createClothFabric(*physics);
    ASSERT_NE(nullptr, fabric);
    const auto& vertical = fabric->getPhase(PxClothFabricPhaseType::eVERTICAL);
    const auto& horizontal = fabric->getPhase(PxClothFabricPhaseType::eHORIZONTAL);
    EXPECT_EQ(16u, vertical.size() + horizontal.size());
    for (const PxClothFabric::Constraint& c : vertical)
        EXPECT_NE(particles[c.first].pos.z, particles[c.second].pos.z);
    for (const PxClothFabric::Constraint& c : horizontal)
        EXPECT_NE(particles[c.first].pos.x, particles[c.second].pos.x);
    EXPECT_FALSE(fabric->getPhase(PxClothFabricPhaseType::eBENDING).empty());
    // Six free particles, each tied to the nearest fixed one along the edges.
    ASSERT_EQ(6u, fabric->getNbTethers());
    for (size_t t = 0; t < fabric->getNbTethers(); ++t)
    {
        const PxVec3 p = particles[fabric->getTetherParticles()[t]].pos;
        const PxVec3 a = particles[fabric->getTetherAnchors()[t]].pos;
        EXPECT_EQ(0.0f, a.x);
        EXPECT_GE(fabric->getTetherLengths()[t] + 1e-5f, (p - a).magnitude());
    }
    fabric->release();
    // Indices past the points cook nothing.
    triangles[0] = 200;
    desc.triangles.data = triangles.data();
    EXPECT_FALSE(PxClothFabricCooker(desc, PxVec3(0, -10, 0), true).isValid());
}

TEST_F(PhysXPeriphery, AClothHangsFromItsFixedEdgeAndMeetsItsSphere)
{
    PxCloth* cloth = MakeCloth(6, true);
    ASSERT_NE(nullptr, cloth);
    EXPECT_EQ(1u, scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH));
    float lowest = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        Step(1.0f / 60.0f);
        lowest = std::min(lowest, Lowest(*cloth));
    }
    EXPECT_LT(lowest, -0.8f);
    PxClothParticleData* data = cloth->lockParticleData();
    EXPECT_EQ(nullptr, cloth->lockParticleData());
    for (uint32_t i = 0; i < cloth->getNbParticles(); ++i)
    {
        if (data->particles[i].invWeight == 0.0f)
        {
            EXPECT_EQ(0.0f, data->particles[i].pos.y);
        }
    }
    data->unlock();

    // A sphere below the held edge: nothing of the cloth stays inside it.
    PxCloth* second = MakeCloth(6, true);
    const PxClothCollisionSphere sphere{PxVec3(0.5f, -0.6f, 0.5f), 0.3f};
    second->setCollisionSpheres(&sphere, 1);
    EXPECT_FALSE(second->addCollisionCapsule(0, 1));
    for (int i = 0; i < 60; ++i)
        Step(1.0f / 60.0f);
    data = second->lockParticleData();
    for (uint32_t i = 0; i < second->getNbParticles(); ++i)
        EXPECT_GE((data->particles[i].pos - sphere.pos).magnitude(), sphere.radius - 1e-3f);
    data->unlock();
    cloth->release();
    second->release();
    EXPECT_EQ(0u, scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH));
}

TEST_F(PhysXPeriphery, MotionConstraintsHoldParticlesNearTheirTargets)
{
    PxCloth* cloth = MakeCloth(4, false);
    ASSERT_NE(nullptr, cloth);
    // Every particle within 0.1 of where it started; the first pinned exactly.
    std::vector<PxClothParticleMotionConstraint> constraints(cloth->getNbParticles());
    PxClothParticleData* data = cloth->lockParticleData();
    for (uint32_t i = 0; i < cloth->getNbParticles(); ++i)
        constraints[i] = {data->particles[i].pos, i == 0 ? 0.0f : 0.1f};
    data->unlock();
    cloth->setMotionConstraints(constraints.data());
    for (int i = 0; i < 30; ++i)
        Step(1.0f / 60.0f);
    data = cloth->lockParticleData();
    for (uint32_t i = 0; i < cloth->getNbParticles(); ++i)
        EXPECT_LE((data->particles[i].pos - constraints[i].pos).magnitude(), constraints[i].radius + 1e-4f) << i;
    data->unlock();
    // Without gravity and still, it goes to sleep; a new target wakes it.
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setSleepLinearVelocity(0.5f);
    cloth->clearInterpolation();
    for (int i = 0; i < 40; ++i)
        Step(1.0f / 60.0f);
    EXPECT_TRUE(cloth->isSleeping());
    cloth->setTargetPose(PxTransform(PxVec3(0, 1, 0)));
    EXPECT_FALSE(cloth->isSleeping());
    cloth->release();
}

// The kit's own work on the particles after the solver, for sheets whose particle counts
// do and do not fill whole groups of four: a free particle inside a sphere goes out along
// the line from its centre, a fixed one inside a sphere stays, a particle past its
// tether comes back to its length from where the anchor was at the start of the step, and
// the anchor lands on its motion target. Gravity and stiffness are off (almost), so that
// the soft body's solver leaves the particles where they are.
TEST_F(PhysXPeriphery, TethersSpheresAndMotionConstraintsEachHoldTheirParticles)
{
    for (const int n : {2, 3, 5})
    {
        SCOPED_TRACE(n);
        PxCloth* cloth = MakeCloth(n, true);
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        for (PxClothFabricPhaseType::Enum phase :
             {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL, PxClothFabricPhaseType::eBENDING})
            cloth->setStretchConfig(phase, PxClothStretchConfig{0.0f, 1, 1, 1});
        cloth->setTetherConfig(PxClothTetherConfig{1.0f, 1.0f});
        const uint32_t count = cloth->getNbParticles();
        const uint32_t last = count - 1;
        // The free particle at the end of the first row goes far out along x; the first of
        // the second row is fixed (and no anchor of it).
        const uint32_t far = uint32_t(n - 1);
        const PxClothFabric& fabric = *cloth->getFabric();
        size_t tether = 0;
        while (tether < fabric.getNbTethers() && fabric.getTetherParticles()[tether] != far)
            ++tether;
        ASSERT_LT(tether, fabric.getNbTethers());
        const uint32_t anchor = fabric.getTetherAnchors()[tether];
        const float length = fabric.getTetherLengths()[tether];
        ASSERT_NE(uint32_t(n), anchor);

        PxClothParticleData* data = cloth->lockParticleData();
        const PxVec3 lastAt = data->particles[last].pos;
        const PxVec3 anchorAt = data->particles[anchor].pos;
        const PxVec3 fixedAt = data->particles[n].pos;
        data->particles[far].pos = PxVec3(4.0f, 0.0f, 0.0f);
        data->unlock();
        cloth->clearInterpolation();
        const PxClothCollisionSphere spheres[2] = {{lastAt - PxVec3(0, 0.1f, 0), 0.2f},
                                                   {fixedAt + PxVec3(0.05f, 0, 0), 0.2f}};
        cloth->setCollisionSpheres(spheres, 2);
        std::vector<PxClothParticleMotionConstraint> motion(count, {PxVec3(), 3.4028235e38f});
        const PxVec3 anchorTarget = anchorAt + PxVec3(0, 0, -0.5f);
        motion[anchor] = {anchorTarget, 0.0f};
        cloth->setMotionConstraints(motion.data());
        Step(1.0f / 60.0f);

        data = cloth->lockParticleData();
        EXPECT_NEAR(lastAt.x, data->particles[last].pos.x, 1e-4f);
        EXPECT_NEAR(lastAt.y + 0.1f, data->particles[last].pos.y, 1e-4f);
        EXPECT_NEAR(lastAt.z, data->particles[last].pos.z, 1e-4f);
        EXPECT_NEAR(length, (data->particles[far].pos - anchorAt).magnitude(), 1e-3f);
        EXPECT_GT(data->particles[far].pos.x, anchorAt.x);
        EXPECT_EQ(anchorTarget, data->particles[anchor].pos);
        EXPECT_EQ(fixedAt, data->particles[n].pos);
        data->unlock();
        cloth->release();
    }
}

TEST_F(PhysXPeriphery, AMovingFrameCarriesTheClothByItsInertia)
{
    struct Case
    {
        float inertia;
        bool lagsBehind;
    };
    for (const Case c : {Case{1.0f, true}, Case{0.0f, false}})
    {
        PxCloth* cloth = MakeCloth(4, false, PxVec3(0, 0, 0));
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setLinearInertiaScale(PxVec3(c.inertia, c.inertia, c.inertia));
        // The frame jumps a metre along x in one step.
        cloth->setTargetPose(PxTransform(PxVec3(1, 0, 0)));
        Step(1.0f / 60.0f);
        PxClothParticleData* data = cloth->lockParticleData();
        const float x = data->particles[5].pos.x;
        data->unlock();
        // In the frame, a particle that kept its place in the world moved back.
        if (c.lagsBehind)
        {
            EXPECT_LT(x, 1.0f / 3.0f - 0.5f);
        }
        else
        {
            EXPECT_NEAR(1.0f / 3.0f, x, 1e-4f);
        }
        cloth->release();
    }
}
