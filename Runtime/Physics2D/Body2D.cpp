/*
 * Keeps Box2D bodies and joints in line with the settings of their components, and leads from
 * Box2D objects back to components through the user data. New velocities wait in deferred fields
 * until the apply methods hand them to the body; until then the getters return the waiting values.
 * ResetMassData2D derives mass, centre and inertia from the fixtures and finishes with
 * UpdateConstraints, because the constraint joints are anchored at the centre of mass. Methods
 * that move a body, change its mass or replace its joints return early while the world is locked,
 * since Box2D refuses such changes during a step.
 */
#include <cmath>
#include <limits>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DComponents.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kMinimumAutoMass = 0.0001f;
constexpr float kMaximumAutoMass = 1000000.0f;
constexpr float kMinimumJointStep = 0.0001f;

float ClampAutoMass(float mass)
{
    // A mass of 0.00001 becomes 0.0001 and 5000000 becomes 1000000. A NaN fails both comparisons
    // and comes back unchanged.
    return mass < kMinimumAutoMass ? kMinimumAutoMass : (mass > kMaximumAutoMass ? kMaximumAutoMass : mass);
}

// A constraint joint that keeps the body on one line through its centre of mass.
b2Joint* MakeAxisJoint(b2Body& ground, b2Body& body, const b2Vec2& freeAxis)
{
    // A wheel joint blocks only movement across its axis, so sliding along freeAxis and turning
    // both stay possible. The anchor is the centre of mass at the time of the call, so the joint
    // has to be made again when that centre moves.
    b2WheelJointDef def;
    def.Initialize(&ground, &body, body.GetWorldCenter(), freeAxis);
    // No spring: the line is held rigidly, only motion along the axis stays free.
    def.stiffness = 0.0f;
    def.damping = 0.7f;
    def.enableMotor = false;
    def.motorSpeed = 0.0f;
    def.maxMotorTorque = 0.0f;
    // Colliders without a 2D body have their fixtures on the ground body. Without this flag the
    // joint would switch off contacts between them and the constrained body.
    def.collideConnected = true;
    return body.GetWorld()->CreateJoint(&def);
}

// The ground body of the body's world, or null for a world the engine does not hold.
b2Body* GroundBodyOfWorld(const b2Body& body)
{
    const ContactFilter2D* holder = GetPhysicsWorld2D();
    // A joint can only link two bodies of one world, so the ground body is given out only if it
    // shares the world of the body passed in.
    if (holder == nullptr || holder->GetWorld() != body.GetWorld())
        return nullptr;
    return holder->GetGroundBody();
}
} // namespace

float ZAngleOf(const Quaternionf& rotation)
{
    // A quaternion and its negation are the same rotation; making w non-negative picks the one
    // whose angle lies within half a turn. For z = 0.7071 and w = -0.7071 the flip gives 2 *
    // atan2(-0.7071, 0.7071), about -1.57, where the unflipped values would give 4.71.
    const float sign = rotation.w < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(rotation.z * sign, rotation.w * sign);
}

Body2D* GetBody2D(Object* object)
{
    return dynamic_cast<Body2D*>(object);
}

Body2D* GetBody2D(const b2Body* body)
{
    // The user data must have been stored as a Body2D pointer, because this cast checks and
    // adjusts nothing. A body with zero user data gives null.
    return body != nullptr ? reinterpret_cast<Body2D*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

Effector2D* GetEffector2D(Object* object)
{
    return dynamic_cast<Effector2D*>(object);
}

Joint2D* GetJoint2D(const b2Joint* joint)
{
    return joint != nullptr ? reinterpret_cast<Joint2D*>(const_cast<b2Joint*>(joint)->GetUserData().pointer)
                            : nullptr;
}

void CollectJoints2D(b2Body& body, dynamic_array<Joint2D*>& joints)
{
    for (b2JointEdge* edge = body.GetJointList(); edge != nullptr; edge = edge->next)
    {
        // The constraint joints made by MakeAxisJoint set no user data, so they are passed over
        // here.
        if (Joint2D* joint = GetJoint2D(edge->joint))
            joints.push_back(joint);
    }
}

// Body ---------------------------------------------------------------------------------

Body2D::Body2D() : m_ListNode(this), m_InterpolationNode(this) {}

Body2D::~Body2D() = default;

bool Body2D::IsSimulated() const
{
    return m_Body != nullptr && m_Body->IsEnabled();
}

bool Body2D::IsSleeping() const
{
    return m_Body != nullptr && !m_Body->IsAwake();
}

Vector2f Body2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f::zero;
    // A velocity that has been set but not yet applied is what callers read back, even though the
    // Box2D body still has the old one.
    if (m_DeferredVelocityPending)
        return m_DeferredVelocity;
    const b2Vec2& velocity = m_Body->GetLinearVelocity();
    return Vector2f(velocity.x, velocity.y);
}

float Body2D::GetAngularVelocityDegrees() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // Both sources are in radians per second, and only the returned value is in degrees: 1.5708
    // comes out as about 90.
    return (m_DeferredAngularVelocityPending ? m_DeferredAngularVelocity : m_Body->GetAngularVelocity()) *
           kDegreesPerRadian;
}

void Body2D::ApplyDeferredVelocity()
{
    if (!m_DeferredVelocityPending)
        return;
    // Cleared before the body is checked, so a velocity that was waiting while there was no body
    // is dropped and does not surface on a later one.
    m_DeferredVelocityPending = false;
    if (m_Body == nullptr)
        return;
    // A velocity that is not a number never reaches the library (it would carry into the
    // pose and the broad phase).
    if (m_Body->GetType() != b2_staticBody && std::isfinite(m_DeferredVelocity.x) &&
        std::isfinite(m_DeferredVelocity.y))
    {
        // Setting a zero velocity leaves a sleeping body asleep.
        if (m_DeferredVelocity.x != 0.0f || m_DeferredVelocity.y != 0.0f)
            m_Body->SetAwake(true);
        m_Body->SetLinearVelocity(b2Vec2(m_DeferredVelocity.x, m_DeferredVelocity.y));
    }
    // The drag is written even if the velocity was rejected above, but only in a call that found a
    // velocity pending.
    if (std::isfinite(m_LinearDrag))
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Body2D::ApplyDeferredAngularVelocity()
{
    if (!m_DeferredAngularVelocityPending)
        return;
    m_DeferredAngularVelocityPending = false;
    if (m_Body == nullptr)
        return;
    // A body with fixed rotation takes no spin; its pending value is discarded, while the drag
    // below is still written.
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation() && std::isfinite(m_DeferredAngularVelocity))
    {
        if (m_DeferredAngularVelocity != 0.0f)
            m_Body->SetAwake(true);
        m_Body->SetAngularVelocity(m_DeferredAngularVelocity);
    }
    if (std::isfinite(m_AngularDrag))
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Body2D::ResetBody()
{
    if (m_Body == nullptr || m_Body->GetWorld()->IsLocked())
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    // The joint components make their joints anew.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    // The joints are gathered first, because destroying one unlinks its edge from the list that
    // CollectJoints2D walks.
    CollectJoints2D(*m_Body, joints);
    for (Joint2D* joint : joints)
    {
        joint->DestroyJoint2D();
        // Joints of inactive or disabled components stay destroyed after the reset.
        if (joint->GetJointComponent().IsActiveAndEnabled())
            joint->CreateJoint2D();
    }
}

void Body2D::ArmInterpolation()
{
    // Has to run before a new pose is stored in lastPhysics; afterwards both ends of the
    // interpolation would hold the same pose.
    m_InterpolationRecord.previousPhysics = m_InterpolationRecord.lastPhysics;
    m_InterpolationRecord.armed = true;
}

void Body2D::DisarmInterpolation(bool snapshot)
{
    m_InterpolationRecord.armed = false;
    // With a snapshot both ends become the pose last written, so no difference between them is
    // left to blend.
    if (snapshot)
    {
        m_InterpolationRecord.previousPhysics = m_InterpolationRecord.lastWritten;
        m_InterpolationRecord.lastPhysics = m_InterpolationRecord.lastWritten;
    }
}

// Rebuilds the freeze settings from m_Constraints: the rotation flag on the body, and one joint to
// the ground body for each frozen axis. With skipJoints the old joints are removed and none are
// made.
void Body2D::UpdateConstraints(bool skipJoints)
{
    if (m_Body == nullptr || m_Body->GetWorld()->IsLocked())
        return;
    // When ResetMassData2D calls this, the flag already has this value, so Box2D returns at once
    // and the mass just set survives. A real change would make Box2D compute its own mass again.
    m_Body->SetFixedRotation((m_Constraints & kBody2DFreezeRotation) != 0);
    b2World* world = m_Body->GetWorld();
    if (m_ConstraintJointX != nullptr)
        world->DestroyJoint(m_ConstraintJointX);
    if (m_ConstraintJointY != nullptr)
        world->DestroyJoint(m_ConstraintJointY);
    // Cleared before the early return below, so the fields cannot keep pointing at destroyed
    // joints.
    m_ConstraintJointX = nullptr;
    m_ConstraintJointY = nullptr;
    b2Body* ground = GroundBodyOfWorld(*m_Body);
    if (skipJoints || ground == nullptr || ground == m_Body)
        return;
    // The vector is the axis that stays free, so freezing x passes the y axis and freezing y
    // passes the x axis. With both frozen, the two joints together pin the centre of mass.
    if ((m_Constraints & kBody2DFreezePositionX) != 0)
        m_ConstraintJointX = MakeAxisJoint(*ground, *m_Body, b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kBody2DFreezePositionY) != 0)
        m_ConstraintJointY = MakeAxisJoint(*ground, *m_Body, b2Vec2(1.0f, 0.0f));
}

// Joints and step objects -----------------------------------------------------------------

Joint2D::Joint2D()
    : m_BreakForce(std::numeric_limits<float>::infinity()), m_BreakTorque(std::numeric_limits<float>::infinity()),
      m_ListNode(this)
{
}

Joint2D::~Joint2D() = default;

Vector2f Joint2D::GetReactionForce(float dt) const
{
    // Written as a negation so that a NaN step is refused too, along with zero and negative ones.
    // Box2D takes the inverse step to turn impulses into forces: 0.02 becomes 50.
    if (!(dt >= kMinimumJointStep) || m_Joint == nullptr)
        return Vector2f::zero;
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / dt);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float dt) const
{
    if (!(dt >= kMinimumJointStep) || m_Joint == nullptr)
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / dt);
}

PhysicsStep2D::PhysicsStep2D() : m_ListNode(this) {}

// Mass ---------------------------------------------------------------------------------

void ResetMassData2D(b2Body& body)
{
    // Static and kinematic bodies keep what the library gave them (no mass, the centre on
    // the origin); so does a body of no component.
    Body2D* component = GetBody2D(&body);
    if (body.GetType() != b2_dynamicBody || component == nullptr || body.GetWorld()->IsLocked())
        return;
    const bool fixedRotation = (component->m_Constraints & kBody2DFreezeRotation) != 0;
    // Set first: a change makes the library compute its own mass once more.
    body.SetFixedRotation(fixedRotation);

    float summedMass = 0.0f;
    float summedInertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    for (b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        // Sensors and fixtures without density add nothing to mass, centre or inertia.
        if (fixture->GetDensity() == 0.0f || fixture->IsSensor())
            continue;
        b2MassData data;
        fixture->GetMassData(&data);
        // Each centre is weighted by its mass, and data.I is about the body's origin. Two discs of
        // mass 1 and radius 1 at (0, 0) and (2, 0) give mass 2, a weighted sum of (2, 0), hence
        // centre (1, 0), and inertia 0.5 + 4.5 = 5.
        summedMass += data.mass;
        centre += data.mass * data.center;
        summedInertia += data.I;
    }
    if (summedMass > 0.0f)
        centre *= 1.0f / summedMass;
    else
    {
        // With no mass from the fixtures the body counts as mass 1 centred on its origin, which
        // also keeps the division by bodyMass below away from zero.
        summedMass = 1.0f;
        centre.SetZero();
    }

    float bodyMass = summedMass;
    if (component->m_UseAutoMass)
    {
        bodyMass = ClampAutoMass(summedMass);
        // The computed mass is stored in the component, replacing the value it held. Without auto
        // mass, m_Mass is left alone and the fixtures only decide centre and inertia.
        component->m_Mass = bodyMass;
    }
    const float componentMass = component->m_Mass;
    float inertia = 0.0f;
    if (!fixedRotation)
    {
        if (summedInertia > 0.0f)
        {
            // Moves the inertia from the origin to the centre of mass, then scales it to the
            // component's mass. The two discs give 5 - 2 * 1 = 3, and with a component mass of 4
            // the result is 3 * 4 / 2 = 6.
            summedInertia -= bodyMass * b2Dot(centre, centre);
            inertia = component->m_HasExplicitInertia ? component->m_Inertia
                                                      : summedInertia * componentMass / bodyMass;
        }
        else
            inertia = component->m_HasExplicitInertia ? component->m_Inertia : 1.0f;
    }
    // Replaces the centre only now, because the subtraction above needs the one derived from the
    // fixtures.
    if (component->m_HasExplicitCenterOfMass)
        centre.Set(component->m_CenterOfMass.x, component->m_CenterOfMass.y);

    // The library takes the inertia about the body's origin and a mass above zero; a mass
    // or inertia that is not a positive finite number leaves the body without rotation
    // or with mass 1 instead of dividing by it.
    b2MassData data;
    data.mass = std::isfinite(componentMass) && componentMass > 0.0f ? componentMass : 1.0f;
    data.center = centre.IsValid() ? centre : b2Vec2(0.0f, 0.0f);
    data.I = 0.0f;
    if (std::isfinite(inertia) && inertia > 0.0f)
    {
        // Written so that the library's own subtraction gives a positive inertia again.
        const float shift = data.mass * b2Dot(data.center, data.center);
        // With mass 1 and a centre at (10000, 0) the shift is 100000000, where neighbouring floats
        // lie 8 apart. An inertia of 1 is lost in the sum, so the loop steps to 100000008 and the
        // library's subtraction yields 8, not zero.
        float aboutOrigin = inertia + shift;
        while (std::isfinite(aboutOrigin) && !(aboutOrigin - shift > 0.0f))
            aboutOrigin = std::nextafter(aboutOrigin, std::numeric_limits<float>::infinity());
        data.I = std::isfinite(aboutOrigin) ? aboutOrigin : 0.0f;
    }
    // Moves the centre and turns the spin into the linear velocity the move implies.
    body.SetMassData(&data);
    // Comes last, since the constraint joints are anchored at the world centre that SetMassData
    // has just moved.
    component->UpdateConstraints(false);
}
