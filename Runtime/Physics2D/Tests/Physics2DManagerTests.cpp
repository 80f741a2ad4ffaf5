// The fixed step of the 2D world: poses written back, bodies interpolated between steps,
// deferred velocities, objects stepped with the world and joints that break.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Tests/Physics2DFixture.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace physics2d_test
{
namespace
{
constexpr float kQuarterTurn = 1.5707964f;

// An object that takes the world's step, written in the test.
class StepCounter : public PhysicsStep2D
{
public:
    explicit StepCounter(GameObject& owner) : m_Owner(owner) {}
    // The counter keeps only a reference, so the owner object has to outlive it.
    Object& GetStepObject() override { return m_Owner; }
    void PhysicsStep(float dt) override { steps.push_back(dt); }
    std::vector<float> steps;

private:
    GameObject& m_Owner;
};

class Physics2DManagerTest : public Physics2DFixture
{
protected:
    // AddBody defaults to a dynamic body, so gravity pulls on the result; tests that want it to
    // hold still or keep a set velocity zero its gravity scale afterwards.
    Rigidbody2D* Falling(const char* name, const Vector3f& position)
    {
        GameObject* go = Make(name, position);
        Rigidbody2D* body = AddBody(go);
        AddCircle(go);
        return body;
    }
};
} // namespace

TEST_F(Physics2DManagerTest, TheStepWritesTheBodysPoseBackTurningOnlyAboutZ)
{
    GameObject* go = Make("Tilted", Vector3f(1, 2, 3));
    const Quaternionf tilt = AxisAngleToQuaternion(Vector3f::xAxis, 0.5235988f); // 30 degrees about x
    Tr(go)->SetRotation(tilt);
    Rigidbody2D* body = AddBody(go);
    AddCircle(go);
    // The body is turned directly in Box2D, so only the step can carry the new angle to the
    // transform. Without gravity x and y should stay at 1 and 2.
    body->m_Body->SetTransform(body->m_Body->GetPosition(), kQuarterTurn);
    body->m_Body->SetGravityScale(0.0f);
    Step();
    // Its own z angle (none) is replaced by the body's.
    const Quaternionf expected = AxisAngleToQuaternion(Vector3f::zAxis, kQuarterTurn) * tilt;
    // The product applies the tilt first and the z turn second, so the 30 degrees about x survive
    // the write.
    EXPECT_TRUE(SameRotationApproximately(Tr(go)->GetRotation(), expected, 1e-5f));
    EXPECT_NEAR(Tr(go)->GetPosition().x, 1.0f, 1e-5f);
    EXPECT_EQ(Tr(go)->GetPosition().z, 3.0f) << "the depth stays the transform's";
    EXPECT_TRUE(SameRotationApproximately(body->m_InterpolationRecord.lastPhysics.rotation, expected, 1e-5f));
    EXPECT_EQ(body->m_InterpolationRecord.lastWritten.position, body->m_InterpolationRecord.lastPhysics.position);

    // A sleeping body is left where it is.
    body->m_Body->SetAwake(false);
    // If the step wrote the poses of sleeping bodies too, x and y would come back as 1 and 2.
    Tr(go)->SetPositionSilently(Vector3f(7, 7, 3));
    Step();
    EXPECT_EQ(Tr(go)->GetPosition(), Vector3f(7, 7, 3));
}

TEST_F(Physics2DManagerTest, ANonFinitePoseIsResetBeforeItReachesTheTransform)
{
    GameObject* go = Make("Lost", Vector3f(4, 4, 1));
    Rigidbody2D* body = AddBody(go); // no fixture: the broad phase never sees the pose
    body->m_Body->SetGravityScale(0.0f);
    body->m_Body->SetTransform(b2Vec2(std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f);
    Step();
    // The reset goes to the origin, not to the earlier (4, 4), while the depth of 1 is kept.
    EXPECT_EQ(Tr(go)->GetPosition(), Vector3f(0, 0, 1));
    EXPECT_EQ(body->m_Body->GetLinearVelocity(), b2Vec2(0, 0));
}

TEST_F(Physics2DManagerTest, DeferredVelocitiesReachTheBodyAfterTheStep)
{
    Rigidbody2D* body = Falling("Pushed", Vector3f::zero);
    body->m_Body->SetGravityScale(0.0f);
    // Value and pending flag go together: while the flag is set the getters answer from the
    // deferred value, and the step clears the flag.
    body->m_DeferredVelocity = Vector2f(3, 0);
    body->m_DeferredVelocityPending = true;
    body->m_DeferredAngularVelocity = 1.0f;
    body->m_DeferredAngularVelocityPending = true;
    body->m_LinearDrag = 0.25f;
    EXPECT_EQ(body->GetVelocity(), Vector2f(3, 0)) << "what a script set, until the step";
    // The deferred angular velocity is in radians per second; 1 rad/s reads as 57.29578 degrees
    // per second.
    EXPECT_NEAR(body->GetAngularVelocityDegrees(), 57.29578f, 1e-4f);
    Step();
    EXPECT_FALSE(body->m_DeferredVelocityPending);
    // Exactly 3 shows the velocity went in after the solve. Had it gone in before, with a damping
    // of 0.25 over 0.02 s, it would have dropped to about 3 / 1.005 = 2.985.
    EXPECT_EQ(body->m_Body->GetLinearVelocity(), b2Vec2(3, 0));
    EXPECT_EQ(body->m_Body->GetAngularVelocity(), 1.0f);
    EXPECT_EQ(body->m_Body->GetLinearDamping(), 0.25f);
    // A velocity that is no number never reaches the library.
    body->m_DeferredVelocity = Vector2f(std::numeric_limits<float>::quiet_NaN(), 0);
    body->m_DeferredVelocityPending = true;
    Step();
    EXPECT_TRUE(std::isfinite(body->m_Body->GetLinearVelocity().x));
    EXPECT_TRUE(std::isfinite(body->m_Body->GetPosition().x));
}

TEST_F(Physics2DManagerTest, InterpolatedBodiesMoveBetweenTheirLastTwoPhysicsPoses)
{
    Rigidbody2D* smooth = Falling("Smooth", Vector3f(0, 0, 0));
    Rigidbody2D* ahead = Falling("Ahead", Vector3f(10, 0, 0));
    for (Rigidbody2D* body : {smooth, ahead})
    {
        body->m_Body->SetGravityScale(0.0f);
        // Equal velocities keep the two bodies 10 units apart, so they never touch.
        body->m_Body->SetLinearVelocity(b2Vec2(10, 0));
    }
    smooth->m_Interpolation = kBody2DInterpolate;
    ahead->m_Interpolation = kBody2DExtrapolate;
    // The modes were written straight to the fields, so the manager has to be told that its list
    // of interpolated bodies is out of date.
    GetPhysics2DManager()->RequestInterpolationRebuild();
    // Frames of 1/60 s: the steps arm both bodies after the list is built.
    for (int i = 0; i < 8; ++i)
        Frame(1.0 / 60.0);
    EXPECT_EQ(GetPhysics2DManager()->GetInterpolatedBodyCount(), 2u);
    ASSERT_TRUE(smooth->m_InterpolationRecord.armed);
    // d is the time since the last fixed step and t its share of a step, capped at 1. With d =
    // 0.01 and a step of 0.02, t is 0.5: the interpolated transform stands halfway between the two
    // poses, the extrapolated one 10 * 0.01 = 0.1 past the last.
    const float d = static_cast<float>(time->GetCurTime()) - static_cast<float>(time->GetFixedTime());
    const float t = std::min(d / time->GetFixedDeltaTime(), 1.0f);
    const Body2DInterpolationRecord& s = smooth->m_InterpolationRecord;
    // One step at 10 units per second covers 10 * 0.02 = 0.2.
    EXPECT_NEAR(s.lastPhysics.position.x - s.previousPhysics.position.x, 0.2f, 1e-4f);
    EXPECT_NEAR(Tr(smooth->GetGameObjectPtr())->GetPosition().x,
                s.previousPhysics.position.x * (1 - t) + s.lastPhysics.position.x * t, 1e-4f);
    // Extrapolation runs ahead of the last step by the velocity.
    EXPECT_NEAR(Tr(ahead->GetGameObjectPtr())->GetPosition().x, ahead->m_InterpolationRecord.lastPhysics.position.x + 10 * d,
                1e-4f);
    // The Box2D bodies themselves stay where the step put them.
    EXPECT_NEAR(smooth->m_Body->GetPosition().x, s.lastPhysics.position.x, 1e-5f);
    // Writing interpolated poses must leave the transform change messages switched on, both in the
    // manager and in the dispatch table.
    EXPECT_TRUE(GetPhysics2DManager()->GetColliderTransformMessages());
    EXPECT_TRUE(GetMessageDispatchTable()->HasBit(kOnTransformChanged.messageID, Rigidbody2D::kClassID));
}

TEST_F(Physics2DManagerTest, ObjectsTakeTheStepOnlyWhileSwitchedOn)
{
    GameObject* owner = Make("Stepper", Vector3f::zero);
    StepCounter counter(*owner);
    GetPhysics2DManager()->AddStepObject(counter);
    Step(2);
    EXPECT_EQ(counter.steps, (std::vector<float>{0.02f, 0.02f}));
    counter.m_StepEnabled = false;
    Step();
    // The count stays at 2, so a switched-off object is skipped, not called with a zero step.
    EXPECT_EQ(counter.steps.size(), 2u);
}

TEST_F(Physics2DManagerTest, JointsBreakAboveTheirForceOrSignedTorqueAndAreDestroyed)
{
    // Held against gravity by a weld of about 9.81 newtons (mass 1).
    Rigidbody2D* held = Falling("Held", Vector3f(0, 0, 0));
    AddRecorder(held->GetGameObjectPtr());
    auto* joint = AddComponentOf<TestJoint2D>(held->GetGameObjectPtr());
    ASSERT_NE(joint->m_Joint, nullptr);
    // The limit is about twice the load of 9.81, so three steps must pass without a break.
    joint->m_BreakForce = 20.0f;
    Step(3);
    EXPECT_TRUE(ContactRecorder2D::Log().empty());
    // Box2D gives a reaction as impulse over step length: about 0.196 / 0.02 = 9.81. The same
    // impulse over 0.00005 s would read as some 3900, which is why so short a step answers zero.
    EXPECT_NEAR(Magnitude(joint->GetReactionForce(0.02f)), 9.81f, 0.5f);
    EXPECT_EQ(joint->GetReactionForce(0.00005f), Vector2f::zero) << "no reaction below the smallest step";
    // The ID is taken while the joint exists, since the pointer can't be used once the break has
    // destroyed it.
    const int32_t id = joint->GetInstanceID();
    bool forbiddenInside = false;
    // The hook runs inside the break callback and notes whether immediate destruction is forbidden
    // there; after the step the ban must be lifted again.
    ContactRecorder2D::Hook() = [&](ContactRecorder2D&, const std::string&) {
        forbiddenInside = IsImmediateDestroyForbidden();
    };
    joint->m_BreakForce = 5.0f;
    Step();
    EXPECT_EQ(ContactRecorder2D::Log(), (std::vector<std::string>{"Held:OnJointBreak2D:Held"}));
    EXPECT_TRUE(forbiddenInside);
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    EXPECT_EQ(FindObjectInMap(id), nullptr) << "the broken joint is destroyed";

    // A spin one way gives a negative reaction torque, which never exceeds a positive limit.
    ContactRecorder2D::Log().clear();
    // The objects stand at x = 10 and x = -10, clear of each other and of the held one. The weld
    // opposes the spin, so a spin of 10 gives a negative torque, below 6 whatever its size, and a
    // spin of -10 a positive one that passes 6.
    for (const float spin : {10.0f, -10.0f})
    {
        Rigidbody2D* spun = Falling(spin > 0 ? "Left" : "Right", Vector3f(spin, 0, 0));
        spun->m_Body->SetGravityScale(0.0f);
        AddRecorder(spun->GetGameObjectPtr());
        auto* weld = AddComponentOf<TestJoint2D>(spun->GetGameObjectPtr());
        weld->m_BreakTorque = 6.0f;
        // The spin is set after the weld exists, so the next step makes the weld stop it and so
        // produces the reaction torque.
        spun->m_Body->SetAngularVelocity(spin);
        Step();
    }
    EXPECT_EQ(ContactRecorder2D::Log(), (std::vector<std::string>{"Right:OnJointBreak2D:Right"}));
}
} // namespace physics2d_test
