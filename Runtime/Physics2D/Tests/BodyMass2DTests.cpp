// The engine's mass computation of 2D bodies and the freeze constraints it applies again.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Tests/Physics2DFixture.h"

namespace physics2d_test
{
namespace
{
class BodyMass2DTest : public Physics2DFixture
{
protected:
    Rigidbody2D* Body(const char* name, const std::vector<TestShape2D>& shapes, bool trigger = false,
                      float density = 1.0f)
    {
        GameObject* go = Make(name, Vector3f(next, 0, 0));
        next += 10.0f;
        Rigidbody2D* body = AddBody(go);
        AddCollider(go, shapes, trigger, density);
        return body;
    }
    // The inertia about the centre of mass (the library answers it about the origin).
    static float CentralInertia(const b2Body& body)
    {
        return body.GetInertia() - body.GetMass() * b2Dot(body.GetLocalCenter(), body.GetLocalCenter());
    }
    float next = 0.0f;
};
} // namespace

TEST_F(BodyMass2DTest, ABodyOfTriggersTakesTheComponentsMassAndAUnitInertia)
{
    Rigidbody2D* body = Body("Ghost", {TestShape2D::Circle(1.0f, Vector2f(1, 0))}, true);
    body->m_Mass = 3.0f;
    ResetMassData2D(*body->m_Body);
    EXPECT_FLOAT_EQ(body->m_Body->GetMass(), 3.0f);
    EXPECT_FLOAT_EQ(CentralInertia(*body->m_Body), 1.0f);
    EXPECT_EQ(body->m_Body->GetLocalCenter(), b2Vec2(0, 0)) << "the trigger counts for nothing";
    body->m_HasExplicitInertia = true;
    body->m_Inertia = 2.5f;
    ResetMassData2D(*body->m_Body);
    EXPECT_FLOAT_EQ(CentralInertia(*body->m_Body), 2.5f);
}

TEST_F(BodyMass2DTest, AutomaticMassFollowsTheFixturesWithinItsClamp)
{
    // A unit circle of density 2000000 / pi weighs 2000000.
    Rigidbody2D* heavy = Body("Heavy", {TestShape2D::Circle(1.0f)}, false, 2000000.0f / b2_pi);
    heavy->m_UseAutoMass = true;
    ResetMassData2D(*heavy->m_Body);
    EXPECT_FLOAT_EQ(heavy->m_Body->GetMass(), 1000000.0f);
    EXPECT_FLOAT_EQ(heavy->m_Mass, 1000000.0f);
    Rigidbody2D* light = Body("Light", {TestShape2D::Circle(1.0f)}, false, 0.5f / b2_pi);
    light->m_UseAutoMass = true;
    ResetMassData2D(*light->m_Body);
    EXPECT_NEAR(light->m_Body->GetMass(), 0.5f, 1e-5f);
    EXPECT_NEAR(light->m_Mass, 0.5f, 1e-5f);
}

TEST_F(BodyMass2DTest, TheComponentsMassScalesTheFixturesInertia)
{
    // A square of side 2 sqrt(3) and density 1/3: mass 4, inertia 8 about its centre.
    const float half = std::sqrt(3.0f);
    Rigidbody2D* body = Body("Square", {TestShape2D::Box(Vector2f(half, half))}, false, 1.0f / 3.0f);
    body->m_Mass = 2.0f;
    ResetMassData2D(*body->m_Body);
    EXPECT_NEAR(body->m_Body->GetMass(), 2.0f, 1e-5f);
    EXPECT_NEAR(CentralInertia(*body->m_Body), 4.0f, 1e-3f);
    // Fixed rotation: the mass alone.
    body->m_Constraints = kBody2DFreezeRotation;
    ResetMassData2D(*body->m_Body);
    EXPECT_TRUE(body->m_Body->IsFixedRotation());
    EXPECT_NEAR(body->m_Body->GetMass(), 2.0f, 1e-5f);
    EXPECT_EQ(body->m_Body->GetInertia(), 0.0f);
    // A mass that is no positive number does not make a body of infinite inverse mass.
    body->m_Constraints = 0;
    body->m_Mass = std::nanf("");
    ResetMassData2D(*body->m_Body);
    EXPECT_EQ(body->m_Body->GetMass(), 1.0f);
}

TEST_F(BodyMass2DTest, AFarCentreKeepsAPositiveInertia)
{
    // The library takes the inertia about the origin and subtracts m |c|^2 again: a small
    // inertia about a far centre must not come back as zero (which it refuses).
    Rigidbody2D* body = Body("Far", {TestShape2D::Circle(0.5f)});
    body->m_Mass = 5.0f;
    body->m_HasExplicitCenterOfMass = true;
    body->m_CenterOfMass = Vector2f(3000.0f, 0.0f);
    body->m_HasExplicitInertia = true;
    body->m_Inertia = 0.001f;
    ResetMassData2D(*body->m_Body);
    EXPECT_EQ(body->m_Body->GetLocalCenter(), b2Vec2(3000.0f, 0.0f));
    EXPECT_GT(CentralInertia(*body->m_Body), 0.0f);
}

TEST_F(BodyMass2DTest, FrozenPositionsMakeOneRigidWheelJointToTheGroundPerAxis)
{
    Rigidbody2D* body = Body("Frozen", {TestShape2D::Circle(0.5f)});
    const int32_t before = GetWorld2D()->GetJointCount();
    body->m_Constraints = kBody2DFreezePositionX | kBody2DFreezePositionY;
    ResetMassData2D(*body->m_Body);
    ASSERT_NE(body->m_ConstraintJointX, nullptr);
    ASSERT_NE(body->m_ConstraintJointY, nullptr);
    EXPECT_EQ(GetWorld2D()->GetJointCount(), before + 2);
    for (b2Joint* joint : {body->m_ConstraintJointX, body->m_ConstraintJointY})
    {
        EXPECT_EQ(joint->GetType(), e_wheelJoint);
        EXPECT_EQ(joint->GetBodyA(), GetPhysicsWorld2D()->GetGroundBody());
        EXPECT_EQ(joint->GetBodyB(), body->m_Body);
    }
    // x alone: the body falls straight down and cannot be pushed sideways.
    body->m_Constraints = kBody2DFreezePositionX;
    ResetMassData2D(*body->m_Body);
    EXPECT_EQ(body->m_ConstraintJointY, nullptr);
    EXPECT_EQ(GetWorld2D()->GetJointCount(), before + 1);
    const float x = body->m_Body->GetPosition().x;
    body->m_Body->SetLinearVelocity(b2Vec2(5, 0));
    Step(10);
    EXPECT_NEAR(body->m_Body->GetPosition().x, x, 1e-3f);
    EXPECT_LT(body->m_Body->GetPosition().y, -0.1f);
    // Cleared bits take the joints away at the next computation.
    body->m_Constraints = 0;
    ResetMassData2D(*body->m_Body);
    EXPECT_EQ(body->m_ConstraintJointX, nullptr);
    EXPECT_EQ(GetWorld2D()->GetJointCount(), before);
}

TEST_F(BodyMass2DTest, MovingTheCentreOfASpinningBodyChangesItsVelocityByTheSpinAcrossTheMove)
{
    Rigidbody2D* body = Body("Spinner", {TestShape2D::Circle(0.5f)});
    body->m_Body->SetAngularVelocity(2.0f);
    body->m_Body->SetLinearVelocity(b2Vec2(0, 0));
    body->m_HasExplicitCenterOfMass = true;
    body->m_CenterOfMass = Vector2f(1.0f, 0.5f);
    ResetMassData2D(*body->m_Body);
    // v += w x d, d = (1, 0.5): (-w d.y, w d.x).
    EXPECT_NEAR(body->m_Body->GetLinearVelocity().x, -1.0f, 1e-5f);
    EXPECT_NEAR(body->m_Body->GetLinearVelocity().y, 2.0f, 1e-5f);
    EXPECT_EQ(body->m_Body->GetLocalCenter(), b2Vec2(1.0f, 0.5f));
}

TEST_F(BodyMass2DTest, FixturesAddedOrRemovedGetTheEnginesMassAgain)
{
    GameObject* go = Make("Growing", Vector3f::zero);
    Rigidbody2D* body = AddBody(go);
    body->m_Mass = 7.0f;
    TestCollider2D* first = AddCircle(go);
    EXPECT_FLOAT_EQ(body->m_Body->GetMass(), 7.0f);
    AddCollider(go, {TestShape2D::Circle(2.0f, Vector2f(3, 0))});
    EXPECT_FLOAT_EQ(body->m_Body->GetMass(), 7.0f);
    EXPECT_GT(body->m_Body->GetLocalCenter().x, 0.0f);
    first->SetEnabled(false);
    EXPECT_FLOAT_EQ(body->m_Body->GetMass(), 7.0f);
    EXPECT_NEAR(body->m_Body->GetLocalCenter().x, 3.0f, 1e-4f);
}
} // namespace physics2d_test
