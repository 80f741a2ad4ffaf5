/*
 * Runs the physics kit end to end through small scenes and checks what comes back as poses,
 * velocities, callbacks, query hits and error reports. The fixture builds a foundation, a physics
 * object and a scene for each test, and the scene's filter shader decides which pairs are solved
 * and reported to the recording callback. Tests add actors, advance the scene a step at a time and
 * then read the recorded lists, which nothing clears within a test. Teardown releases physics
 * before the foundation and expects the allocator's live count to return to zero, so a leaked
 * block fails the test that made it.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/PhysX/PhysX.h"
#include "Platform/PhysX/Tests/PhysXTestSupport.h"

using namespace physx;

namespace
{
using TestAllocator = physx_test::CountingAllocator;
using TestErrors = physx_test::RecordingErrors;

// Keeps events in arrival order, so tests can index them: the first contact entry or the fourth
// trigger entry has a fixed meaning. Only the flags are kept, not the pair's actors, so entries
// stay valid after an actor is released.
struct Events : PxSimulationEventCallback
{
    void onConstraintBreak(PxConstraintInfo*, uint32_t) override {}
    void onWake(PxRigidActor**, uint32_t) override {}
    void onSleep(PxRigidActor**, uint32_t) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            contactEvents.push_back(pairs[i].events);
    }
    void onTrigger(PxTriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            triggerStatus.push_back(pairs[i].status);
    }
    std::vector<uint32_t> contactEvents;
    std::vector<uint32_t> triggerStatus;
};

// A pair with a trigger on either side asks only for found and lost, and is not solved, so bodies
// pass through. Other pairs are solved and also report while they persist, which is why contact
// lists grow with each step of touching and trigger lists do not.
uint16_t ReportEverything(uint32_t a0, PxFilterData, uint32_t a1, PxFilterData, uint32_t& flags, const void*, uint32_t)
{
    flags = ((a0 | a1) & kPxFilterObjectTrigger) != 0
                ? (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST)
                : (PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                   PxPairFlag::eNOTIFY_TOUCH_LOST);
    return 0;
}

class PhysXKit : public ::testing::Test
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
        desc.filterShader = &ReportEverything;
        desc.simulationEventCallback = &events;
        scene = physics->createScene(desc);
        ASSERT_NE(scene, nullptr);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    // The scene, material, shapes and actors are not released one by one: the zero count holds
    // only if releasing physics frees what it created. The count is read last, once the foundation
    // has given back its own memory.
    void TearDown() override
    {
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live, 0);
    }
    // Waits for the step to finish, so poses and recorded events can be read as soon as it
    // returns. It must return void because ASSERT_TRUE leaves the function with a plain return.
    void Step(float dt)
    {
        scene->simulate(dt);
        ASSERT_TRUE(scene->fetchResults(true));
    }
    // The body is already in the scene when returned, with gravity on; callers change flags, mass
    // or targets before the first Step.
    PxRigidDynamic* Ball(const PxVec3& at, float radius)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(at));
        body->attachShape(*physics->createShape(PxGeometry::sphere(radius), *material));
        scene->addActor(*body);
        return body;
    }

    // The foundation is handed this allocator and the error callback, so both must outlive it; as
    // members they last until after TearDown.
    TestAllocator allocator;
    TestErrors errors;
    Events events;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* material = nullptr;
};
} // namespace

TEST(PhysXFoundation, RefusesOtherVersionsAndASecondFoundation)
{
    TestAllocator allocator;
    TestErrors errors;
    EXPECT_EQ(PxCreateFoundation(0x03040000, allocator, errors), nullptr);
    // Succeeds straight after the refusal above, so a failed attempt does not count as the one
    // foundation allowed.
    PxFoundation* first = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PxCreateFoundation(kPxPhysicsVersion, allocator, errors), nullptr);
    EXPECT_EQ(PxCreatePhysics(1, *first, PxTolerancesScale()), nullptr);
    // The error level filters reports.
    first->setErrorLevel(0xFFFFFF7Du);
    const size_t before = errors.codes.size();
    first->error(PxErrorCode::eDEBUG_WARNING, "f", 1, "quiet");
    first->error(PxErrorCode::ePERF_WARNING, "f", 1, "quiet");
    EXPECT_EQ(errors.codes.size(), before);
    first->error(PxErrorCode::eINVALID_PARAMETER, "f", 1, "loud");
    EXPECT_EQ(errors.codes.size(), before + 1);
    first->release();
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(PhysXKit, BodyFallsUnderGravityAndRestsOnAStaticBox)
{
    // Centre at -0.5 with half height 0.5 puts the floor's top at y 0, so a ball of radius 0.5
    // rests with its centre at 0.5.
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    floor->attachShape(*physics->createShape(PxGeometry::box(PxVec3(10, 0.5f, 10)), *material));
    scene->addActor(*floor);
    PxRigidDynamic* ball = Ball(PxVec3(0, 3, 0), 0.5f);
    Step(0.02f);
    EXPECT_LT(ball->getGlobalPose().p.y, 3.0f);
    EXPECT_LT(ball->getLinearVelocity().y, 0.0f);
    // Four seconds in all: the 2.5 m drop takes about 0.7 s at 10 m/s², and the rest lets the ball
    // settle and fall asleep.
    for (int i = 0; i < 200; ++i)
        Step(0.02f);
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.05f);
    EXPECT_TRUE(ball->isSleeping());
    ASSERT_FALSE(events.contactEvents.empty());
    EXPECT_EQ(events.contactEvents.front(), static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
}

TEST_F(PhysXKit, GravityFlagKinematicTargetsAndForces)
{
    PxRigidDynamic* floating = Ball(PxVec3(0, 0, 0), 0.5f);
    floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxRigidDynamic* pushed = Ball(PxVec3(10, 0, 0), 0.5f);
    pushed->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    pushed->setMass(2.0f);
    // An impulse changes velocity by impulse over mass, 4 / 2 = 2, whatever the step length; the
    // mass is therefore set first.
    pushed->addForce(PxVec3(4, 0, 0), PxForceMode::eIMPULSE);
    PxRigidDynamic* moved = Ball(PxVec3(-10, 0, 0), 0.5f);
    moved->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // A kinematic body reaches its target within the next step, even a long one of half a second.
    moved->setKinematicTarget(PxTransform(PxVec3(-10, 1, 0)));
    Step(0.5f);
    EXPECT_EQ(floating->getGlobalPose().p.y, 0.0f);
    EXPECT_FLOAT_EQ(pushed->getLinearVelocity().x, 2.0f);
    EXPECT_FLOAT_EQ(moved->getGlobalPose().p.y, 1.0f);
}

TEST_F(PhysXKit, TriggersReportFoundAndLostAndRemovedShapes)
{
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    zone->attachShape(
        *physics->createShape(PxGeometry::box(PxVec3(1, 1, 1)), *material, PxShapeFlag::eTRIGGER_SHAPE));
    scene->addActor(*zone);
    PxRigidDynamic* ball = Ball(PxVec3(0, 0, 0), 0.25f);
    ball->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    Step(0.02f);
    ASSERT_EQ(events.triggerStatus.size(), 1u);
    EXPECT_EQ(events.triggerStatus[0], static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    Step(0.02f);
    EXPECT_EQ(events.triggerStatus.size(), 1u); // no report while the pair stays
    // At x 5 the ball of radius 0.25 is well clear of the zone, which ends at x 1. The move itself
    // reports nothing here; the loss is read after the next step.
    ball->setGlobalPose(PxTransform(PxVec3(5, 0, 0)));
    Step(0.02f);
    ASSERT_EQ(events.triggerStatus.size(), 2u);
    EXPECT_EQ(events.triggerStatus[1], static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_LOST));
    ball->setGlobalPose(PxTransform(PxVec3(0, 0, 0)));
    Step(0.02f);
    ASSERT_EQ(events.triggerStatus.size(), 3u);
    // Releasing a ball that is still inside reports the loss during the call, with no step in
    // between. The list then reads found, lost, found, lost.
    ball->release();
    ASSERT_EQ(events.triggerStatus.size(), 4u);
    EXPECT_EQ(events.triggerStatus[3], static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_LOST));
}

namespace
{
// Takes touches over from a small buffer. Distances are copied out in each call because the buffer
// is filled again for the next batch, and returning true lets the query go on.
struct CollectAll : PxRaycastCallback
{
    CollectAll(PxRaycastHit* buffer, uint32_t size) : PxRaycastCallback(buffer, size) {}
    bool processTouches(const PxRaycastHit* buffer, uint32_t n) override
    {
        ++batches;
        for (uint32_t i = 0; i < n; ++i)
            distances.push_back(buffer[i].distance);
        return true;
    }
    int batches = 0;
    std::vector<float> distances;
};
// Turning every shape into a touch leaves nothing to block the ray, so it goes on through all the
// walls. The query below sets only the pre-filter flag, so preFilter is what decides.
struct TouchEverything : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, uint16_t&) override
    {
        return PxQueryHitType::eTOUCH;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eTOUCH; }
};
} // namespace

TEST_F(PhysXKit, RaycastsHitShapesAndHandTouchesOverInBatches)
{
    struct Case
    {
        PxGeometry geometry;
        PxTransform pose;
        // Zero marks an expected miss: the third box spans y 2 to 4, above a ray that runs along y
        // 0. For the sphere, 5 - 1 gives 4.
        float distance;
        PxVec3 normal;
    } cases[] = {
        {PxGeometry::sphere(1), PxTransform(PxVec3(5, 0, 0)), 4.0f, PxVec3(-1, 0, 0)},
        {PxGeometry::box(PxVec3(1, 2, 3)), PxTransform(PxVec3(5, 0, 0)), 4.0f, PxVec3(-1, 0, 0)},
        {PxGeometry::box(PxVec3(1, 1, 1)), PxTransform(PxVec3(5, 3, 0)), 0.0f, PxVec3()},
    };
    for (const Case& c : cases)
    {
        PxRaycastHit hit;
        const bool found = PxGeometryRaycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), c.geometry, c.pose, 100.0f, hit);
        EXPECT_EQ(found, c.distance > 0.0f);
        if (!found)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-5f);
        EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);
    }
    // Walls stand at x 2, 5, 8, 11 and 14, half a metre thick each way, so the nearest face is at
    // 1.5.
    for (int i = 0; i < 5; ++i)
    {
        PxRigidStatic* wall = physics->createRigidStatic(PxTransform(PxVec3(2.0f + 3.0f * i, 0, 0)));
        wall->attachShape(*physics->createShape(PxGeometry::box(PxVec3(0.5f, 5, 5)), *material));
        scene->addActor(*wall);
    }
    // Two slots for five touches force batches of 2, 2 and 1, hence the three calls expected
    // below.
    PxRaycastHit buffer[2];
    CollectAll all(buffer, 2);
    TouchEverything filter;
    PxQueryFilterData data;
    data.flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    EXPECT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, all, PxHitFlag::eDISTANCE, data, &filter));
    EXPECT_EQ(all.distances.size(), 5u);
    EXPECT_EQ(all.batches, 3);
    // Without a filter every hit blocks and the nearest wins.
    PxHitBuffer<PxRaycastHit> closest;
    EXPECT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, closest));
    ASSERT_TRUE(closest.hasBlock);
    EXPECT_NEAR(closest.block.distance, 1.5f, 1e-5f);
}

TEST_F(PhysXKit, InvalidInputsAreReportedNotTaken)
{
    EXPECT_EQ(physics->createShape(PxGeometry::sphere(-1), *material), nullptr);
    EXPECT_EQ(physics->createShape(PxGeometry::box(PxVec3(1, 0, 1)), *material), nullptr);
    PxSceneDesc bad(physics->getTolerancesScale());
    EXPECT_EQ(physics->createScene(bad), nullptr); // no filter shader
    // Counted after the refusals above, so that any reports they made do not enter the check.
    const size_t before = errors.codes.size();
    // A zero step is reported once and starts nothing, so fetchResults returns false even when
    // told to wait.
    scene->simulate(0.0f);
    EXPECT_EQ(errors.codes.size(), before + 1);
    EXPECT_FALSE(scene->fetchResults(true));
}
