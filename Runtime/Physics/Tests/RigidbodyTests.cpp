/*
 * Checks rigid bodies by stepping a fresh physics scene and comparing three views of the same
 * body: the Rigidbody's getters, the kit actor behind it and the Transform of its game object.
 * Most tests create objects through the fixture, change settings, call Step and look at where the
 * pose ended up. Two tests instead pass the fields through serialized bytes into a second body
 * that has no game object and that they destroy themselves.
 */
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"

using namespace physics_test;

namespace
{
class RigidbodyTest : public PhysicsFixture
{
};

// A body as version 1 data stored it: a freeze-rotation flag instead of constraint bits.
struct StoredBodyVersion1
{
    // Below the smallest mass a body accepts, so the test also sees the stored value raised to
    // 1e-7.
    float mass = 0.0f;
    float drag = 0.5f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    uint8_t interpolate = 1;
    bool freezeRotation = true;
    int32_t collisionDetection = 0;

    // The names and their order describe the stored layout: BuildStored derives both the type tree
    // and the bytes from this function.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        // Ends the run of byte-sized fields, so the integer after it starts on an aligned offset.
        transfer.Align();
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};
} // namespace

TEST_F(RigidbodyTest, BodyFallsOverFixedStepsAndItsTransformFollows)
{
    GameObject* go = Make("Ball", Vector3f(0, 10, 0));
    Rigidbody* body = AddBody(go);
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_TRUE(body->IsInScene());
    Step(1);
    const float afterOne = Tr(go)->GetPosition().y;
    EXPECT_LT(afterOne, 10.0f);
    // With the first step this makes 50 steps of 0.02, one second. Updating the velocity before
    // the position gives a fall of 9.81 * 0.0004 * 1275 = 5.0 rather than the exact 4.9, which the
    // tolerance of 0.2 covers.
    Step(49);
    // One second of free fall from rest covers about g / 2.
    EXPECT_NEAR(Tr(go)->GetPosition().y, 10.0f - 9.81f * 0.5f, 0.2f);
    EXPECT_NEAR(body->GetVelocity().y, -9.81f, 0.05f);
    EXPECT_NEAR(manager->GetPhysicsTime(), 1.0, 1e-6);
}

TEST_F(RigidbodyTest, BodyComesToRestOnAStaticCollider)
{
    GameObject* floor = Make("Floor", Vector3f(0, -0.5f, 0));
    // The box has no body above it and so becomes a static actor. Its centre at -0.5 and half
    // height of 0.5 put its top at y 0, and a ball of radius 0.5 then rests with its centre at
    // 0.5.
    AddBox(floor, Vector3f(10, 0.5f, 10));
    GameObject* ball = Make("Ball", Vector3f(0, 2, 0));
    AddBody(ball);
    AddSphere(ball, 0.5f);
    // Three seconds: the drop of 1.5 takes about 0.55, and the rest is for settling.
    Step(150);
    EXPECT_NEAR(Tr(ball)->GetPosition().y, 0.5f, 0.05f);
}

TEST_F(RigidbodyTest, SettingsAreHeldToTheirRanges)
{
    Rigidbody* body = AddBody(Make("Body", Vector3f::zero));
    struct Case
    {
        float set;
        float expected;
    } cases[] = {{0.0f, 1e-7f}, {-3.0f, 1e-7f}, {1e12f, 1e9f}, {2.5f, 2.5f}};
    // Zero and negative masses rise to 1e-7 and 1e12 falls to 1e9, while 2.5 passes unchanged. The
    // actor is checked as well, because the kit must get the limited value and not the one passed
    // in.
    for (const Case& c : cases)
    {
        body->SetMass(c.set);
        EXPECT_FLOAT_EQ(body->GetMass(), c.expected) << c.set;
        EXPECT_FLOAT_EQ(body->GetActor()->getMass(), c.expected) << c.set;
    }
    LogCapture log;
    // A single zero coordinate is enough for the error. The capture has to exist before the call
    // to see it.
    body->SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_TRUE(log.Has("Inertia tensor must be larger then zero in all coordinates."));
    body->SetUseGravity(false);
    // The kit stores the opposite sense: gravity off is a flag switched on.
    EXPECT_NE(body->GetActor()->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY, 0);
    body->SetDrag(0.7f);
    EXPECT_FLOAT_EQ(body->GetActor()->getLinearDamping(), 0.7f);
}

TEST_F(RigidbodyTest, VersionOneFreezeRotationBecomesTheRotationBits)
{
    StoredBodyVersion1 stored;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    settings_test::BuildStored(stored, "Rigidbody", 1, tree, bytes);
    Rigidbody* body = static_cast<Rigidbody*>(
        CreateObjectOfClass(Rigidbody::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The tree describes version 1 fields, so the read has to turn the old flag into constraint
    // bits. The consistency check follows it, and the mass of 0 is expected as 1e-7 after both.
    ReadFieldsWithTree(*body, tree, bytes);
    body->CheckConsistency();
    // Equality, not a bit test: no position bit may appear along with the rotation bits.
    EXPECT_EQ(body->GetConstraints(), Rigidbody::kFreezeRotation);
    EXPECT_FLOAT_EQ(body->GetMass(), 1e-7f);
    EXPECT_FLOAT_EQ(body->GetDrag(), 0.5f);
    EXPECT_EQ(body->GetInterpolation(), Rigidbody::kInterpolate);
    // This body belongs to no game object, so the fixture's TearDown, which looks for game objects
    // and meshes, would not reach it.
    DestroyObject(body);
}

TEST_F(RigidbodyTest, StreamRoundTripKeepsEveryField)
{
    Rigidbody* body = AddBody(Make("Body", Vector3f::zero));
    body->SetMass(3.0f);
    body->SetAngularDrag(0.25f);
    body->SetIsKinematic(true);
    body->SetInterpolation(Rigidbody::kExtrapolate);
    // One position bit and one rotation bit, so losing either kind in the stream would show.
    body->SetConstraints(Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotationZ);
    body->SetCollisionDetectionMode(1);
    const dynamic_array<uint8_t> bytes = WriteFields(*body);
    Rigidbody* copy = static_cast<Rigidbody*>(
        CreateObjectOfClass(Rigidbody::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(ReadFields(*copy, bytes));
    EXPECT_FLOAT_EQ(copy->GetMass(), 3.0f);
    EXPECT_FLOAT_EQ(copy->GetAngularDrag(), 0.25f);
    EXPECT_TRUE(copy->GetIsKinematic());
    EXPECT_EQ(copy->GetInterpolation(), Rigidbody::kExtrapolate);
    EXPECT_EQ(copy->GetConstraints(), Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotationZ);
    EXPECT_EQ(copy->GetCollisionDetectionMode(), 1);
    DestroyObject(copy);
}

TEST_F(RigidbodyTest, KinematicBodyMovedByItsTransformIsNotWrittenBack)
{
    GameObject* go = Make("Mover", Vector3f(0, 0, 0));
    Rigidbody* body = AddBody(go);
    body->SetIsKinematic(true);
    // Moving the transform of a kinematic body makes the transform the source of the pose. The
    // step then carries it to the actor, whose y becomes 2, and the exact comparison below shows
    // that the transform itself was left alone.
    Tr(go)->SetPosition(Vector3f(1, 2, 3));
    EXPECT_TRUE(body->IsDrivenByTransform());
    Step(1);
    EXPECT_EQ(Tr(go)->GetPosition(), Vector3f(1, 2, 3));
    EXPECT_NEAR(body->GetPosition().y, 2.0f, 1e-5f);
    // MovePosition hands the pose to the simulation, which then writes it back.
    body->MovePosition(Vector3f(4, 5, 6));
    EXPECT_FALSE(body->IsDrivenByTransform());
    Step(1);
    EXPECT_NEAR(Tr(go)->GetPosition().x, 4.0f, 1e-5f);
}

TEST_F(RigidbodyTest, ScriptMovesCheckRotationsAndForceModes)
{
    GameObject* go = Make("Body", Vector3f::zero);
    Rigidbody* body = AddBody(go);
    body->SetUseGravity(false);
    const Quaternionf before = body->GetRotation();
    LogCapture log;
    // This quaternion has length 2, so it is refused with an error and the rotation stays as it
    // was.
    body->MoveRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_TRUE(log.Has("Rotation quaternions must be unit length."));
    EXPECT_EQ(body->GetRotation(), before);

    // The scale is what the vector is multiplied by for a mass of 2. Modes 2 and 5 ignore mass, so
    // their vector is multiplied by it before going to the kit as an impulse or a force; an
    // unknown mode such as 9 acts as a plain force.
    struct Case
    {
        int32_t mode;
        physx::PxForceMode::Enum expected;
        float scale;
    } cases[] = {{1, physx::PxForceMode::eIMPULSE, 1.0f},  {2, physx::PxForceMode::eIMPULSE, 2.0f},
                 {3, physx::PxForceMode::eFORCE, 1.0f},    {4, physx::PxForceMode::eFORCE, 1.0f},
                 {5, physx::PxForceMode::eFORCE, 2.0f},    {0, physx::PxForceMode::eFORCE, 1.0f},
                 {9, physx::PxForceMode::eFORCE, 1.0f}};
    for (const Case& c : cases)
    {
        // Built anew for each case, because the conversion scales it in place.
        Vector3f v(1, 0, 0);
        EXPECT_EQ(ConvertForceMode(c.mode, 2.0f, v), c.expected) << c.mode;
        EXPECT_FLOAT_EQ(v.x, c.scale) << c.mode;
    }
    // A velocity change on a body of mass 2 is an impulse of twice the vector.
    body->SetMass(2.0f);
    // The vector becomes an impulse of 6, and 6 / 2 gives the expected velocity of 3.
    body->AddForce(Vector3f(3, 0, 0), 2);
    Step(1);
    EXPECT_NEAR(body->GetVelocity().x, 3.0f, 1e-5f);
}

TEST_F(RigidbodyTest, FrozenPositionAxisHoldsTheBodyUnderGravity)
{
    GameObject* go = Make("Held", Vector3f(0, 5, 0));
    Rigidbody* body = AddBody(go);
    body->SetConstraints(Rigidbody::kFreezePositionY);
    // The frozen axis is dropped as the velocity is set, before any step: y reads 0 instead of 4.
    body->SetVelocity(Vector3f(1, 4, 0));
    EXPECT_FLOAT_EQ(body->GetVelocity().y, 0.0f);
    // Free fall over these 0.2 seconds would cover about 0.2, far more than the tolerance.
    Step(10);
    EXPECT_NEAR(Tr(go)->GetPosition().y, 5.0f, 1e-4f);
}

TEST_F(RigidbodyTest, InterpolationMovesTransformsBetweenSteps)
{
    GameObject* go = Make("Smooth", Vector3f(0, 0, 0));
    Rigidbody* body = AddBody(go);
    body->SetUseGravity(false);
    body->SetInterpolation(Rigidbody::kInterpolate);
    ASSERT_NE(body->GetInterpolationRecord(), nullptr);
    // While skip is set, Interpolate leaves the transform alone, since there are no two stepped
    // poses to blend yet. The first step clears it.
    EXPECT_TRUE(body->GetInterpolationRecord()->skip);
    body->SetVelocity(Vector3f(10, 0, 0));
    // A new body keeps its transform pose until the next step.
    manager->Interpolate();
    EXPECT_EQ(Tr(go)->GetPosition().x, 0.0f);
    Step(1);
    EXPECT_FALSE(body->GetInterpolationRecord()->skip);
    // 10 units per second over 0.02 seconds.
    EXPECT_NEAR(Tr(go)->GetPosition().x, 0.2f, 1e-4f);
    // Halfway to the next step the transform is halfway between the two poses.
    time->Update();
    manager->Interpolate();
    // The fraction of a step by which the current time leads the fixed time. A lead of 0.01 gives
    // 0.5 and an x of 0.1, between the poses at 0 and 0.2.
    const float f = std::clamp(static_cast<float>((time->GetCurTime() - time->GetFixedTime()) / 0.02), 0.0f, 1.0f);
    EXPECT_NEAR(Tr(go)->GetPosition().x, 0.2f * f, 1e-4f);
    // The actor itself stays where the step put it.
    EXPECT_NEAR(body->GetPosition().x, 0.2f, 1e-4f);
    // Puts the stepped pose back on the transform, so that it agrees with the actor again.
    manager->RestoreInterpolatedPoses();
    EXPECT_NEAR(Tr(go)->GetPosition().x, 0.2f, 1e-4f);
}

TEST_F(RigidbodyTest, ParentsAreWrittenBackBeforeChildrenAndDeepHierarchiesAreClamped)
{
    GameObject* parent = Make("Parent", Vector3f(0, 10, 0));
    Rigidbody* parentBody = AddBody(parent);
    GameObject* child = Make("Child", Vector3f(1, 10, 0), parent);
    Rigidbody* childBody = AddBody(child);
    // The list index is the body's depth: the parent is in list 0, the child below it in list 1.
    EXPECT_EQ(manager->GetDepthList(0).First()->owner, parentBody);
    EXPECT_EQ(manager->GetDepthList(1).First()->owner, childBody);
    Step(5);
    // Both fall on their own: the parent's write-back does not drag the awake child.
    EXPECT_NEAR(Tr(child)->GetPosition().y, Tr(parent)->GetPosition().y, 1e-4f);
    EXPECT_NEAR(childBody->GetPosition().y, parentBody->GetPosition().y, 1e-4f);

    LogCapture log;
    // Depth 70 is brought down to 63 with a message. The body sits in one list at a time, so list
    // 1 is empty afterwards.
    manager->SetRigidbodyDepth(70, *childBody);
    EXPECT_TRUE(log.Has("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    EXPECT_EQ(manager->GetDepthList(63).First()->owner, childBody);
    EXPECT_TRUE(manager->GetDepthList(1).IsEmpty());
}

TEST_F(RigidbodyTest, DeactivationTakesTheBodyOutOfTheSceneKeepingItsState)
{
    GameObject* go = Make("Body", Vector3f(0, 0, 0));
    Rigidbody* body = AddBody(go);
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(0, 0, 2));
    go->SetActive(false);
    // Deactivation keeps the actor and takes it out of the scene, which is why the velocity can
    // still be read below.
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_FALSE(body->IsInScene());
    EXPECT_EQ(GetPhysXScene()->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 0u);
    EXPECT_NEAR(body->GetVelocity().z, 2.0f, 1e-5f);
    // Destroying the object here covers a body whose actor is outside the scene.
    DestroyGameObjectHierarchy(*go);
}
