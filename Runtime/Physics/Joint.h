#pragma once

#include <cstdint>
#include <limits>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Vector3.h"

class Component;
class Rigidbody;

// A 3D joint: one kit joint, whose user data is this record, from the rigid body on the
// joint's object to its connected body (none: the world). The kit breaks it when the
// force or torque it applied in a step goes past the break force or break torque; the
// physics manager then sends "OnJointBreak" (the force's magnitude) to the joint's game
// object and destroys the component. No joint component is registered by the engine's
// lists: a component that is one derives from this too and makes its kit joint with
// CreateKitJoint when its body is there.
class Joint
{
public:
    Joint() = default;
    virtual ~Joint();
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    virtual Component& GetJointComponent() = 0;

    physx::PxJoint* GetKitJoint() const { return m_KitJoint; }
    // +infinity: unbreakable. A negative value breaks at any force; not a number keeps
    // the previous limit.
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    // The force and torque the joint applied to its body in the last step (for a broken
    // joint, the step that broke it); zero without a kit joint.
    Vector3f GetCurrentForce() const;
    Vector3f GetCurrentTorque() const;

protected:
    // Replaces the kit joint by one of the type between body and connected (null: the
    // world), anchored at a point given in body's local space; false (no joint) when the
    // body has no actor or the kit refuses the pair.
    bool CreateKitJoint(physx::PxJointType::Enum type, Rigidbody& body, Rigidbody* connected, const Vector3f& anchor);
    void ReleaseKitJoint();

private:
    void ApplyBreakLimits();
    physx::PxJoint* m_KitJoint = nullptr;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();
};

// The engine joint a kit joint's break report names; null for a joint nobody holds.
Joint* JointOfKitJoint(const physx::PxJoint* kitJoint);
