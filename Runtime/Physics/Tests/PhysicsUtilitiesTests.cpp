// The capsule operations over a capsule's transform and kit shape, and the joint force.
#include <cmath>

#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsUtilities.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

using namespace physics_test;
using namespace physx;

namespace
{
class PhysicsUtilitiesTest : public PhysicsFixture
{
};
} // namespace

TEST_F(PhysicsUtilitiesTest, CapsuleSizesFollowTheWorldScaleAndNeverTurnNegative)
{
    GameObject* go = Make("Capsule", Vector3f::zero);
    Tr(go)->SetLocalScale(Vector3f(2.0f, 3.0f, 0.5f));
    struct Case
    {
        float radius, height;
        int32_t direction;
        Vector3f extra;
        float expectedRadius, expectedStraight;
    } cases[] = {
        // Along y: the radius takes the larger of x and z, the length y.
        {0.5f, 4.0f, 1, Vector3f(1, 1, 1), 1.0f, 10.0f},
        // Along z: the larger of x and y.
        {0.5f, 4.0f, 2, Vector3f(1, 1, 1), 1.5f, 0.00001f},
        // Along x, with an extra scale.
        {0.25f, 2.0f, 0, Vector3f(1, 2, 1), 1.5f, 1.0f},
        // Height 1 and radius 1 (unscaled): the straight part stays just above zero.
        {1.0f, 1.0f, 1, Vector3f(1.0f / 2.0f, 1.0f / 3.0f, 2.0f), 1.0f, 0.00001f},
    };
    for (const Case& c : cases)
    {
        CapsuleShape capsule;
        capsule.transform = Tr(go);
        capsule.radius = c.radius;
        capsule.height = c.height;
        capsule.direction = c.direction;
        float radius = 0.0f, straight = 0.0f;
        GetScaledCapsuleSize(capsule, c.extra, radius, straight);
        EXPECT_NEAR(radius, c.expectedRadius, 1e-5f);
        EXPECT_NEAR(straight, c.expectedStraight, 1e-5f);
    }
    // The kit's capsules lie along x; the rotation turns them onto the direction.
    for (int32_t direction : {0, 1, 2})
    {
        const Vector3f axis = RotateVectorByQuat(GetCapsuleDirectionRotation(direction), Vector3f(1, 0, 0));
        EXPECT_NEAR(std::fabs(axis[direction]), 1.0f, 1e-5f) << direction;
    }
}

TEST_F(PhysicsUtilitiesTest, SetCapsuleHeightResizesTheKitShape)
{
    GameObject* go = Make("Capsule", Vector3f(0, 5, 0));
    PxShape* shape = GetPhysXSDK()->createShape(PxGeometry::capsule(0.5f, 1.0f), *GetPhysXDefaultMaterial());
    PxRigidStatic* holder = GetPhysXSDK()->createRigidStatic(PxTransform(PxVec3(0, 5, 0)));
    holder->attachShape(*shape);
    CapsuleShape capsule;
    capsule.transform = Tr(go);
    capsule.radius = 0.5f;
    capsule.height = 3.0f;
    capsule.shape = shape;
    SetCapsuleHeight(capsule, 5.0f);
    EXPECT_EQ(capsule.height, 5.0f);
    EXPECT_NEAR(shape->getGeometry().radius, 0.5f, 1e-6f);
    EXPECT_NEAR(shape->getGeometry().halfHeight, 2.0f, 1e-5f);
    const Matrix4x4f world = GetCapsuleWorldMatrix(capsule);
    EXPECT_NEAR(world.GetPosition().y, 5.0f, 1e-5f);
    holder->release();
}

TEST_F(PhysicsUtilitiesTest, JointForceIsTheForceOfTheLastStep)
{
    GameObject* go = Make("Weight", Vector3f(0, 3, 0));
    Rigidbody* body = AddBody(go);
    AddSphere(go, 0.25f);
    body->SetMass(2.0f);
    PxJoint* joint = PxSphericalJointCreate(*GetPhysXSDK(), body->GetActor(), PxTransform(), nullptr,
                                            PxTransform(PxVec3(0, 3, 0)));
    ASSERT_NE(joint, nullptr);
    Step(5);
    Vector3f force, torque;
    GetJointForce(*joint, force, torque);
    EXPECT_NEAR(std::fabs(force.y), 2.0f * 9.81f, 0.5f);
    joint->release();
}
