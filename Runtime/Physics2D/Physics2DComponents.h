#pragma once

// What the 2D physics reads of the components that drive it but that this engine does not
// build: 2D bodies (class 50), 2D joints, effectors (class 248 and below) and objects that
// take a call in every fixed step. A class that provides one derives from its component
// class and from the record here, fills the record, and files itself with the manager
// (Physics2DManager); the operations below are the engine's own.

#include <cstdint>

#include <box2d/box2d.h>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics2D/Physics2DLists.h"

class Behaviour;
class Collider2D;
class Component;
class Object;

constexpr int32_t kBody2DClassID = 50;
constexpr int32_t kJoint2DBreakPayloadClassID = 230;
constexpr int32_t kEffector2DClassID = 248;

// The constraint bits of a 2D body.
enum Body2DConstraint : uint32_t
{
    kBody2DFreezePositionX = 1u << 0,
    kBody2DFreezePositionY = 1u << 1,
    kBody2DFreezeRotation = 1u << 2,
};

enum Body2DInterpolation : int32_t
{
    kBody2DInterpolationNone = 0,
    kBody2DInterpolate = 1,
    kBody2DExtrapolate = 2,
};

struct Body2DPose
{
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
};

// The poses a body moves its transform between from one fixed step to the next.
struct Body2DInterpolationRecord
{
    Body2DPose previousPhysics;
    Body2DPose lastWritten;
    Body2DPose lastPhysics;
    bool armed = false;
};

// A 2D body: one Box2D body whose user data is this record.
class Body2D
{
public:
    Body2D();
    virtual ~Body2D();
    Body2D(const Body2D&) = delete;
    Body2D& operator=(const Body2D&) = delete;

    // The component (class 50) this record belongs to.
    virtual Component& GetBodyComponent() = 0;

    // The Box2D body exists and takes part in the simulation.
    bool IsSimulated() const;
    // The Box2D body exists and sleeps.
    bool IsSleeping() const;
    // The pending velocity set by a script, else the Box2D body's; (0, 0) without one.
    Vector2f GetVelocity() const;
    float GetAngularVelocityDegrees() const;
    // Hands a velocity set between steps to the Box2D body (with the drag).
    void ApplyDeferredVelocity();
    void ApplyDeferredAngularVelocity();
    // Back to the origin at rest (a pose that went non-finite), joints made anew.
    void ResetBody();
    void ArmInterpolation();
    // With snapshot, the pose last written becomes both physics poses.
    void DisarmInterpolation(bool snapshot);
    // Fixed rotation from the rotation bit and one rigid wheel joint to the ground body
    // per frozen position axis (unless skipJoints).
    void UpdateConstraints(bool skipJoints);

    b2Body* m_Body = nullptr;
    // Mass: the component's own values, which the mass computation applies.
    float m_Mass = 1.0f;
    bool m_UseAutoMass = false;
    bool m_HasExplicitCenterOfMass = false;
    Vector2f m_CenterOfMass = Vector2f::zero;
    bool m_HasExplicitInertia = false;
    float m_Inertia = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    uint32_t m_Constraints = 0;
    b2Joint* m_ConstraintJointX = nullptr;
    b2Joint* m_ConstraintJointY = nullptr;
    int32_t m_Interpolation = kBody2DInterpolationNone;
    Body2DInterpolationRecord m_InterpolationRecord;
    // Set while the physics writes the body's own transform.
    bool m_WritingTransform = false;
    Vector2f m_DeferredVelocity = Vector2f::zero;
    bool m_DeferredVelocityPending = false;
    float m_DeferredAngularVelocity = 0.0f; // radians per second
    bool m_DeferredAngularVelocityPending = false;

    // The manager's lists: one of the 64 body lists, and the interpolated bodies.
    Physics2DListNode<Body2D> m_ListNode;
    Physics2DListNode<Body2D> m_InterpolationNode;
};

// A 2D joint: one Box2D joint whose user data is this record.
class Joint2D
{
public:
    Joint2D();
    virtual ~Joint2D();
    Joint2D(const Joint2D&) = delete;
    Joint2D& operator=(const Joint2D&) = delete;

    virtual Behaviour& GetJointComponent() = 0;
    // The component's clean-up and creation of its Box2D joint.
    virtual void DestroyJoint2D() = 0;
    virtual void CreateJoint2D() = 0;

    // The reaction at 1/dt; zero below a step of 0.0001 or without a Box2D joint.
    Vector2f GetReactionForce(float dt) const;
    float GetReactionTorque(float dt) const;

    b2Joint* m_Joint = nullptr;
    // +infinity: unbreakable.
    float m_BreakForce;
    float m_BreakTorque;
    Physics2DListNode<Joint2D> m_ListNode;
};

// One contact as an effector sees it, from the side of its collider.
struct Effector2DContact
{
    b2Body* body = nullptr;
    Collider2D* collider = nullptr;
    b2Fixture* fixture = nullptr;
    int32_t childIndex = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    b2Contact* contact = nullptr;
    bool isFixtureA = false;
};

// An effector (a component of class 248 or below) on a collider's game object.
class Effector2D
{
public:
    Effector2D() = default;
    virtual ~Effector2D() = default;

    virtual Behaviour& GetEffectorComponent() = 0;
    // Whether the effector keeps the contact (begin contact).
    virtual bool AcceptsContact(const Effector2DContact& contact) { return true; }
    // May disable the contact for this step.
    virtual void PreSolve(const Effector2DContact& contact) {}
    virtual void OnContact(const Effector2DContact& contact) {}
    virtual bool Excludes(const Collider2D& other) { return false; }

    bool m_UseColliderMask = false;
    uint32_t m_ColliderMask = ~0u;
    dynamic_array<Effector2DContact> m_Contacts;
};

// An object that takes a call with the fixed delta time after every world step.
class PhysicsStep2D
{
public:
    PhysicsStep2D();
    virtual ~PhysicsStep2D() = default;
    virtual Object& GetStepObject() = 0;
    virtual void PhysicsStep(float dt) = 0;

    bool m_StepEnabled = true;
    Physics2DListNode<PhysicsStep2D> m_ListNode;
};

// The record behind a component, or null (a component of another kind).
Body2D* GetBody2D(Object* object);
Body2D* GetBody2D(const b2Body* body);
Effector2D* GetEffector2D(Object* object);
Joint2D* GetJoint2D(const b2Joint* joint);
// The joint components' records among the joints attached to a body (the list changes as
// they remake their joints: take it first).
void CollectJoints2D(b2Body& body, dynamic_array<Joint2D*>& joints);

// The engine's mass computation of a Box2D body, run right after the library's (when
// fixtures are added or removed): the fixtures' densities give the centre and the shape
// of the inertia, the body component's values the mass; a body without component keeps
// the library's.
void ResetMassData2D(b2Body& body);

// The z angle of a rotation: 2 atan2(z, w) with w made non-negative.
float ZAngleOf(const Quaternionf& rotation);
