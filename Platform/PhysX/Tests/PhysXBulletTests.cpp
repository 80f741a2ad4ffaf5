// The kit over its collision library: real box geometry, capsules and meshes in contacts,
// the order of contact events, triggers, joint forces, mesh and height-field queries, and
// steps that come out the same every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Platform/PhysX/Tests/PhysXTestSupport.h"

using namespace physx;

namespace
{
// A copy of one reported contact pair that outlives the callback, so a test can step several times
// and look at the events afterwards.
struct RecordedContact
{
    PxShape* shapes[2];
    // Holds the pair's notify bits. Tests compare it for equality with a single flag, so a report
    // that mixed found and persists would fail them.
    uint32_t events;
    std::vector<PxContactPairPoint> points;
};

// Appends what the scene reports to plain vectors, in order of arrival. Nothing is cleared between
// steps, so a test that runs several cases has to empty the vector it reads before each one.
struct BulletEvents : PxSimulationEventCallback
{
    void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) override
    {
        // Keeps the external reference rather than the constraint. For a joint this is the joint
        // pointer itself, which the break test compares against.
        for (uint32_t i = 0; i < count; ++i)
            broken.push_back(constraints[i].externalReference);
    }
    void onWake(PxRigidActor**, uint32_t) override {}
    void onSleep(PxRigidActor**, uint32_t) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            RecordedContact contact{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, {}};
            // The vector is sized first because extractContacts writes straight into its memory.
            // The second resize then trims it to the number of points really written. A pair
            // without contacts ends up with an empty list.
            contact.points.resize(pairs[i].contactCount);
            contact.points.resize(pairs[i].extractContacts(contact.points.data(), pairs[i].contactCount));
            contacts.push_back(contact);
        }
    }
    void onTrigger(PxTriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            triggers.push_back(pairs[i]);
    }
    std::vector<RecordedContact> contacts;
    std::vector<PxTriggerPair> triggers;
    std::vector<void*> broken;
};

// Lets every pair through and asks for all the reports these tests read. One trigger among the two
// objects is enough to make it a trigger pair, which gets found and lost only and no
// eSOLVE_CONTACT, so nothing pushes the bodies apart. Other pairs are solved and also report
// persisting touches and contact points.
uint16_t ReportAllPairs(uint32_t a0, PxFilterData, uint32_t a1, PxFilterData, uint32_t& flags, const void*, uint32_t)
{
    flags = ((a0 | a1) & kPxFilterObjectTrigger) != 0
                ? (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST)
                : (PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                   PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS);
    // Zero sets no filter flag, so the pair is neither killed nor suppressed and the pair flags
    // above decide alone.
    return 0;
}

// Cooked bytes in memory, written and read back.
class BytesStream : public PxOutputStream, public PxInputStream
{
public:
    uint32_t write(const void* source, uint32_t count) override
    {
        const auto* bytes = static_cast<const uint8_t*>(source);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    // Reads from its own cursor, so bytes just written can be read back from the start without a
    // rewind. A request past the end is cut short: with 10 bytes stored and the cursor at 8,
    // asking for 4 copies 2 and returns 2, and the next read returns 0.
    uint32_t read(void* destination, uint32_t count) override
    {
        const uint32_t left = static_cast<uint32_t>(data.size() - at);
        const uint32_t n = count < left ? count : left;
        std::memcpy(destination, data.data() + at, n);
        at += n;
        return n;
    }
    std::vector<uint8_t> data;
    // Read position in bytes. It advances only by what was copied, so it never passes data.size()
    // and the subtraction in read cannot wrap.
    size_t at = 0;
};

// Unit quaternion for a turn about z. Dividing by 360 instead of 180 gives the half angle a
// quaternion needs: 30 degrees becomes 0.2618 rad, so z is 0.259 and w is 0.966.
PxQuat AboutZ(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return PxQuat(0, 0, std::sin(half), std::cos(half));
}

// Gives each test its own foundation, physics, scene and material. Every scene from MakeScene
// reports into the same events member, including extra scenes a test makes for itself.
class PhysXBulletTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreatePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        scene = MakeScene();
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    // Physics goes before the foundation it was created on. Tests leave scenes, shapes and actors
    // behind, so the zero count also checks that releasing these two frees whatever was not
    // released by hand.
    void TearDown() override
    {
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live, 0);
    }
    PxScene* MakeScene()
    {
        PxSceneDesc desc(physics->getTolerancesScale());
        // Gravity of 10 keeps the expected numbers round: a 2 kg weight pulls with 20.
        desc.gravity = PxVec3(0, -10, 0);
        desc.filterShader = &ReportAllPairs;
        desc.simulationEventCallback = &events;
        return physics->createScene(desc);
    }
    // Each simulate is completed by a blocking fetchResults before the next one starts. The ASSERT
    // needs a void function and leaves only this helper when it fails; the calling test carries
    // on.
    void Step(int count = 1, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
        {
            scene->simulate(dt);
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }
    // A 40 by 40 slab, 1 thick and centred at -0.5, so its top face lies at y = 0 and heights in
    // the tests read directly as heights above the floor.
    PxRigidStatic* Floor()
    {
        PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        floor->attachShape(*physics->createShape(PxGeometry::box(PxVec3(20, 0.5f, 20)), *material));
        scene->addActor(*floor);
        return floor;
    }
    // Builds a 1 kg dynamic body in the scene. The shape is attached before the mass is set
    // because the inertia is worked out from the attached shapes.
    PxRigidDynamic* Body(const PxTransform& pose, const PxGeometry& geometry, bool gravity = true)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(pose);
        body->attachShape(*physics->createShape(geometry, *material));
        body->setMassAndUpdateInertia(1.0f);
        // The flag disables gravity, hence the negation.
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !gravity);
        scene->addActor(*body);
        return body;
    }
    // Cooks a flat square of two triangles, 2 * size along each side at y = 0, and loads it back
    // through a memory stream. The triangles share the diagonal from (-size, -size) to (size,
    // size), so points with x = z lie on both.
    PxTriangleMesh* Ground(float size)
    {
        PxCooking* cooking = PxCreateCooking(kPxPhysicsVersion, *foundation, PxCookingParams(PxTolerancesScale()));
        const PxVec3 points[4] = {{-size, 0, -size}, {size, 0, -size}, {size, 0, size}, {-size, 0, size}};
        // Wound so that (v1 - v0) x (v2 - v0) points up.
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        PxTriangleMeshDesc desc;
        desc.points = {4, sizeof(PxVec3), points};
        desc.triangles = {2, 3 * sizeof(uint16_t), indices};
        // Has to agree with the uint16_t index array and its stride of 6 bytes per triangle.
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        BytesStream stream;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. Callers check the returned mesh for null instead.
        EXPECT_TRUE(cooking->cookTriangleMesh(desc, stream));
        cooking->release();
        return physics->createTriangleMesh(stream);
    }

    physx_test::CountingAllocator allocator;
    physx_test::RecordingErrors errors;
    BulletEvents events;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* material = nullptr;
};
} // namespace

TEST_F(PhysXBulletTest, ARotatedBoxSettlesOnAFaceNotOnItsBounds)
{
    Floor();
    PxRigidDynamic* box = Body(PxTransform(PxVec3(0, 1.0f, 0), AboutZ(30.0f)), PxGeometry::box(PxVec3(0.5f, 0.5f, 0.5f)));
    // Four simulated seconds. The box's lowest corner starts about 0.32 above the floor, which
    // leaves ample time to fall, tip over and come to rest.
    Step(200);
    const PxTransform pose = box->getGlobalPose();
    // Resting on a face puts the centre half an edge above the floor; its world bounds
    // would have held it at 0.5 (cos 30 + sin 30) = 0.68.
    EXPECT_NEAR(pose.p.y, 0.5f, 0.03f);
    const PxVec3 up = pose.q.rotate(PxVec3(0, 1, 0));
    const PxVec3 side = pose.q.rotate(PxVec3(1, 0, 0));
    // The box may tip either way, so either its x or its y axis may end up vertical, pointing up
    // or down. A value of 0.999 allows a tilt of about 2.6 degrees.
    EXPECT_GT(std::max(std::fabs(up.y), std::fabs(side.y)), 0.999f);
}

TEST_F(PhysXBulletTest, CapsuleSphereAndSphereMeshContactsCarryPointsAndNormals)
{
    struct Case
    {
        const char* name;
        PxGeometry staticGeometry;
        PxTransform staticPose;
        PxVec3 ballCentre;
        // Midway through the overlap. The capsule lies along x with its top at 0.5 and the ball's
        // lowest point is at 0.48, giving 0.49; over the mesh the ball reaches down to -0.02,
        // giving -0.01.
        PxVec3 expectedPoint;
    };
    PxTriangleMesh* ground = Ground(10.0f);
    ASSERT_NE(ground, nullptr);
    const Case cases[] = {
        {"capsule", PxGeometry::capsule(0.5f, 1.0f), PxTransform(PxVec3(0, 0, 0)), PxVec3(0.5f, 0.98f, 0),
         PxVec3(0.5f, 0.49f, 0)},
        {"mesh", PxGeometry::triangles(*ground), PxTransform(PxVec3(0, 0, 0)), PxVec3(1.0f, 0.48f, 2.0f),
         PxVec3(1.0f, -0.01f, 2.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorder is shared by both cases, and front() below has to be this case's first
        // contact.
        events.contacts.clear();
        PxRigidStatic* holder = physics->createRigidStatic(c.staticPose);
        PxShape* fixed = physics->createShape(c.staticGeometry, *material);
        holder->attachShape(*fixed);
        scene->addActor(*holder);
        // Gravity is off, so the 0.02 overlap set up here is what the single step sees.
        PxRigidDynamic* ball = Body(PxTransform(c.ballCentre), PxGeometry::sphere(0.5f), false);
        Step();
        ASSERT_FALSE(events.contacts.empty());
        const RecordedContact& contact = events.contacts.front();
        EXPECT_EQ(contact.events, static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
        ASSERT_FALSE(contact.points.empty());
        // The normal points from the second shape towards the first.
        const bool fixedFirst = contact.shapes[0] == fixed;
        const PxVec3 expectedNormal = fixedFirst ? PxVec3(0, -1, 0) : PxVec3(0, 1, 0);
        for (const PxContactPairPoint& point : contact.points)
        {
            EXPECT_NEAR(point.normal.dot(expectedNormal), 1.0f, 1e-3f);
            EXPECT_NEAR(point.position.x, c.expectedPoint.x, 0.05f);
            EXPECT_NEAR(point.position.y, c.expectedPoint.y, 0.05f);
            EXPECT_NEAR(point.position.z, c.expectedPoint.z, 0.05f);
            EXPECT_LT(point.separation, 0.0f);
        }
        // Both cases are placed around the origin, so the actors must be gone before the next one
        // is built.
        ball->release();
        holder->release();
    }
    // Released only after the loop, because the geometry in cases refers to this mesh.
    ground->release();
}

TEST_F(PhysXBulletTest, TouchFoundThenPersistsThenLostInOrder)
{
    Floor();
    PxRigidDynamic* ball = Body(PxTransform(PxVec3(0, 0.6f, 0)), PxGeometry::sphere(0.5f));
    // The ball starts with a gap of 0.1, which takes about 0.14 s or 7 steps to close. The
    // remaining steps of the 20 produce the persisting touches.
    Step(20);
    // Lifts the ball well clear of the floor in one move, so the next steps must report the touch
    // as lost.
    ball->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    Step(2);
    std::vector<uint32_t> seen;
    for (const RecordedContact& contact : events.contacts)
        seen.push_back(contact.events);
    // At least one persisting report must lie between found and lost, otherwise the loop below
    // would check nothing.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    EXPECT_EQ(seen.back(), static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_LOST));
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i], static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_PERSISTS)) << "event " << i;
    // The lost report carries no points; found and persists carry the solver's impulses.
    EXPECT_TRUE(events.contacts.back().points.empty());
    // Summed over all reports rather than checked one by one, so a single report without an
    // impulse does not fail the test.
    float pushed = 0.0f;
    for (const RecordedContact& contact : events.contacts)
        for (const PxContactPairPoint& point : contact.points)
            pushed += point.impulse.magnitude();
    EXPECT_GT(pushed, 0.0f);
}

TEST_F(PhysXBulletTest, TriggerPairsAreReportedOnlyWithAMovingBody)
{
    struct Case
    {
        const char* name;
        bool triggerOnBody;  // the trigger shape rides on the dynamic body
        bool kinematic;      // the dynamic body is kinematic
        bool otherIsTrigger; // the static shape is a trigger too
        // Number of trigger reports after two steps. The shapes overlap during both, so 1 also
        // shows that a lasting overlap is not reported again.
        size_t expected;
    } cases[] = {
        {"body enters a static trigger", false, false, false, 1},
        {"a body's trigger meets a static solid", true, false, false, 1},
        {"two triggers", true, false, true, 0},
        {"a kinematic body's trigger meets a static solid", true, true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        events.triggers.clear();
        PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        // The zone is a trigger when the body is not, or when the case asks for two triggers. For
        // "two triggers" this is !true || true, so true; for the kinematic case it is !true ||
        // false, so the zone is solid.
        const bool zoneTrigger = !c.triggerOnBody || c.otherIsTrigger;
        zone->attachShape(*physics->createShape(PxGeometry::box(PxVec3(1, 1, 1)), *material,
                                                zoneTrigger ? PxShapeFlag::eTRIGGER_SHAPE
                                                            : PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE));
        scene->addActor(*zone);
        // The 0.25 sphere at height 0.5 lies wholly inside the zone's box, which reaches to 1, so
        // the overlap exists from the first step without any movement.
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f, 0)));
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, c.kinematic);
        body->attachShape(*physics->createShape(PxGeometry::sphere(0.25f), *material,
                                                c.triggerOnBody ? PxShapeFlag::eTRIGGER_SHAPE
                                                                : PxShapeFlag::eSIMULATION_SHAPE));
        scene->addActor(*body);
        Step(2);
        EXPECT_EQ(events.triggers.size(), c.expected);
        if (!events.triggers.empty())
        {
            EXPECT_EQ(events.triggers[0].status, static_cast<uint32_t>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
        }
        body->release();
        zone->release();
    }
}

TEST_F(PhysXBulletTest, AJointReportsItsForceAndBreaksAboveItsLimit)
{
    PxRigidDynamic* weight = Body(PxTransform(PxVec3(0, 2, 0)), PxGeometry::sphere(0.25f));
    weight->setMassAndUpdateInertia(2.0f);
    // With no second actor, its frame is given in world space. It matches the weight's starting
    // position, so the joint starts without any error to correct.
    PxJoint* joint = PxSphericalJointCreate(*physics, weight, PxTransform(), nullptr, PxTransform(PxVec3(0, 2, 0)));
    ASSERT_NE(joint, nullptr);
    Step(10);
    EXPECT_NEAR(weight->getGlobalPose().p.y, 2.0f, 0.01f);
    PxVec3 force, torque;
    // Read while the joint is still whole; its sign depends on which side is asked, hence the fabs
    // on y below.
    joint->getConstraint()->getForce(force, torque);
    // The joint holds the 2 kg weight against gravity of 10.
    EXPECT_NEAR(std::fabs(force.y), 20.0f, 1.0f);
    EXPECT_NEAR(force.x, 0.0f, 0.1f);
    EXPECT_NEAR(force.z, 0.0f, 0.1f);
    // A limit below what it holds breaks it, once.
    joint->setBreakForce(5.0f, 5.0f);
    // The load of 20 exceeds the limit of 5, so the joint gives way and the weight falls for the
    // steps that are left. The exact count of 1 shows that later steps do not report the break
    // again.
    Step(5);
    ASSERT_EQ(events.broken.size(), 1u);
    EXPECT_EQ(events.broken[0], joint);
    EXPECT_TRUE(joint->getConstraint()->isBroken());
    EXPECT_LT(weight->getGlobalPose().p.y, 1.99f);
    // Refused joints: no dynamic actor.
    EXPECT_EQ(PxFixedJointCreate(*physics, nullptr, PxTransform(), nullptr, PxTransform()), nullptr);
}

TEST_F(PhysXBulletTest, TwoRunsOfTwoHundredStepsGiveIdenticalPoses)
{
    // Builds the same pile in a fresh scene, steps it and returns the final poses as a flat list.
    // Everything is created in a fixed order with computed values, so a difference between two
    // runs can only arise in the simulation.
    auto run = [this]() {
        PxScene* own = MakeScene();
        PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        floor->attachShape(*physics->createShape(PxGeometry::box(PxVec3(20, 0.5f, 20)), *material));
        own->addActor(*floor);
        std::vector<PxRigidDynamic*> bodies;
        for (int i = 0; i < 12; ++i)
        {
            // Starting heights run from 1.0 to 13.1, with small shifts in x and z and a growing
            // tilt, so the bodies land on each other off centre instead of forming a neat stack.
            const PxVec3 at(0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i % 2));
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(at, AboutZ(17.0f * static_cast<float>(i))));
            const PxGeometry geometry = i % 3 == 0   ? PxGeometry::sphere(0.4f)
                                        : i % 3 == 1 ? PxGeometry::box(PxVec3(0.4f, 0.3f, 0.5f))
                                                     : PxGeometry::capsule(0.25f, 0.4f);
            body->attachShape(*physics->createShape(geometry, *material));
            body->setMassAndUpdateInertia(1.0f + static_cast<float>(i));
            own->addActor(*body);
            bodies.push_back(body);
        }
        for (int i = 0; i < 200; ++i)
        {
            own->simulate(1.0f / 60.0f);
            own->fetchResults(true);
        }
        std::vector<float> poses;
        for (PxRigidDynamic* body : bodies)
        {
            const PxTransform pose = body->getGlobalPose();
            // Seven floats per body, with p.y second. The last loop of the test relies on this
            // layout when it starts at 1 and steps by 7.
            poses.insert(poses.end(), {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w});
            body->release();
        }
        floor->release();
        own->release();
        return poses;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compares bits, with no tolerance. The size check before it keeps memcmp inside both buffers.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // The pile did settle on the floor rather than fall through it.
    for (size_t i = 1; i < first.size(); i += 7)
        EXPECT_GT(first[i], 0.0f);
}

TEST_F(PhysXBulletTest, MeshConvexAndHeightFieldRaysOverlapsAndSweeps)
{
    PxTriangleMesh* ground = Ground(5.0f);
    ASSERT_NE(ground, nullptr);
    PxRaycastHit hit;
    // From above the mesh is hit; from below its back faces are not.
    ASSERT_TRUE(PxGeometryRaycast(PxVec3(1, 3, 1), PxVec3(0, -1, 0), PxGeometry::triangles(*ground), PxTransform(), 10.0f, hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // The ray comes down at x = z = 1, on the edge both triangles share, so either index is a
    // valid answer.
    ASSERT_LT(hit.faceIndex, 2u);
    // Expects cooking to have kept the triangles in their source order.
    EXPECT_EQ(ground->getTrianglesRemap()[hit.faceIndex], hit.faceIndex);
    EXPECT_FALSE(PxGeometryRaycast(PxVec3(1, -3, 1), PxVec3(0, 1, 0), PxGeometry::triangles(*ground), PxTransform(), 10.0f, hit));

    // A convex cube cooked from eight corners.
    PxCooking* cooking = PxCreateCooking(kPxPhysicsVersion, *foundation, PxCookingParams(PxTolerancesScale()));
    // Bits 0, 1 and 2 of i pick the sign of x, y and z, so 5 gives (0.5, -0.5, 0.5) and the eight
    // values cover each corner once.
    std::vector<PxVec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(PxVec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    PxConvexMeshDesc convexDesc;
    convexDesc.points = {8, sizeof(PxVec3), corners.data()};
    // Only points are supplied, so the cooker has to build the hull's faces itself.
    convexDesc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    BytesStream cooked;
    ASSERT_TRUE(cooking->cookConvexMesh(convexDesc, cooked));
    cooking->release();
    PxConvexMesh* cube = physics->createConvexMesh(cooked);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->getNbVertices(), 8u);
    // The scale of 2 along x moves the near face from -0.5 to -1, so a ray from -3 travels 2.
    // Ignoring the scale would give 2.5.
    ASSERT_TRUE(PxGeometryRaycast(PxVec3(-3, 0.2f, 0), PxVec3(1, 0, 0), PxGeometry::convex(*cube, PxVec3(2, 1, 1)),
                                  PxTransform(), 10.0f, hit));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    // Starting inside: distance 0, against the ray.
    ASSERT_TRUE(PxGeometryRaycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxGeometry::convex(*cube), PxTransform(), 10.0f, hit));
    EXPECT_EQ(hit.distance, 0.0f);

    // A 3 x 3 height field rising along its rows.
    PxHeightFieldSample samples[9];
    // Heights are 0, 2 and 4 by row and constant along a row. Scaled by 0.5, row 1 lies at 1,
    // which is 4 below the ray's start at 5.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            samples[row * 3 + column].height = static_cast<int16_t>(row * 2);
    PxHeightFieldDesc fieldDesc;
    fieldDesc.nbRows = 3;
    fieldDesc.nbColumns = 3;
    fieldDesc.samples = samples;
    PxHeightField* field = physics->createHeightField(fieldDesc);
    ASSERT_NE(field, nullptr);
    // Height 0.5 per unit, one metre between samples: at row 1 the surface is at 1.
    ASSERT_TRUE(PxGeometryRaycast(PxVec3(1, 5, 1), PxVec3(0, -1, 0), PxGeometry::heights(*field, 0.5f, 1, 1),
                                  PxTransform(), 10.0f, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);

    // Scene queries over the same shapes.
    PxRigidStatic* holder = physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
    holder->attachShape(*physics->createShape(PxGeometry::convex(*cube), *material));
    scene->addActor(*holder);
    PxOverlapHit overlapTouches[4];
    struct Overlaps : PxOverlapCallback
    {
        using PxOverlapCallback::PxOverlapCallback;
        // Adds up the touches over every batch handed in; returning true lets the query continue.
        bool processTouches(const PxOverlapHit*, uint32_t n) override
        {
            count += n;
            return true;
        }
        uint32_t count = 0;
    } overlaps(overlapTouches, 4);
    // The cube's face is at x = 10.5, 0.2 from the sphere's centre. A radius of 0.3 reaches it,
    // while 0.1 in the query below does not.
    EXPECT_TRUE(scene->overlap(PxGeometry::sphere(0.3f), PxTransform(PxVec3(10.7f, 0, 0)), overlaps));
    EXPECT_EQ(overlaps.count, 1u);
    Overlaps apart(overlapTouches, 4);
    EXPECT_FALSE(scene->overlap(PxGeometry::sphere(0.1f), PxTransform(PxVec3(10.7f, 0, 0)), apart));
    PxHitBuffer<PxSweepHit> swept;
    // The sphere's centre stops one radius before the face at 9.5, at x = 9, so it travels 3 from
    // its start at 6.
    ASSERT_TRUE(scene->sweep(PxGeometry::sphere(0.5f), PxTransform(PxVec3(6, 0, 0)), PxVec3(1, 0, 0), 10.0f, swept));
    ASSERT_TRUE(swept.hasBlock);
    EXPECT_NEAR(swept.block.distance, 3.0f, 0.05f);
    EXPECT_NEAR(swept.block.normal.x, -1.0f, 0.05f);
    // The holder's shape uses the cube, so it is released before the mesh.
    holder->release();
    field->release();
    cube->release();
    ground->release();
}
