#include "Runtime/Physics/Joint.h"

#include <cmath>

#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsUtilities.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physx;

namespace
{
// The kit takes limits as finite floats: infinity is its largest.
float KitLimit(float value)
{
    return std::isinf(value) ? 3.4028235e38f : value;
}
} // namespace

Joint::~Joint()
{
    ReleaseKitJoint();
}

void Joint::SetBreakForce(float force)
{
    if (std::isnan(force))
        return;
    m_BreakForce = force;
    ApplyBreakLimits();
}

void Joint::SetBreakTorque(float torque)
{
    if (std::isnan(torque))
        return;
    m_BreakTorque = torque;
    ApplyBreakLimits();
}

void Joint::ApplyBreakLimits()
{
    if (m_KitJoint != nullptr)
        m_KitJoint->setBreakForce(KitLimit(m_BreakForce), KitLimit(m_BreakTorque));
}

Vector3f Joint::GetCurrentForce() const
{
    Vector3f force = Vector3f::zero, torque = Vector3f::zero;
    if (m_KitJoint != nullptr)
        GetJointForce(*m_KitJoint, force, torque);
    return force;
}

Vector3f Joint::GetCurrentTorque() const
{
    Vector3f force = Vector3f::zero, torque = Vector3f::zero;
    if (m_KitJoint != nullptr)
        GetJointForce(*m_KitJoint, force, torque);
    return torque;
}

bool Joint::CreateKitJoint(PxJointType::Enum type, Rigidbody& body, Rigidbody* connected, const Vector3f& anchor)
{
    ReleaseKitJoint();
    PxPhysics* physics = GetPhysXSDK();
    PxRigidDynamic* actor = body.GetActor();
    PxRigidDynamic* other = connected != nullptr ? connected->GetActor() : nullptr;
    if (physics == nullptr || actor == nullptr || (connected != nullptr && other == nullptr))
        return false;
    // The anchor in the body's frame, and the same point in the other side's frame (the
    // world's when there is none), so that the joint holds the two where they are now.
    const PxTransform local(ToPx(anchor));
    const PxTransform world = actor->getGlobalPose() * local;
    const PxTransform otherLocal = other != nullptr ? other->getGlobalPose().getInverse() * world : world;
    m_KitJoint = type == PxJointType::eSPHERICAL ? PxSphericalJointCreate(*physics, actor, local, other, otherLocal)
                                                 : PxFixedJointCreate(*physics, actor, local, other, otherLocal);
    if (m_KitJoint == nullptr)
        return false;
    m_KitJoint->userData = this;
    ApplyBreakLimits();
    return true;
}

void Joint::ReleaseKitJoint()
{
    if (m_KitJoint == nullptr)
        return;
    // The kit releases every joint left when it stops; a joint of an earlier kit is gone.
    if (GetPhysXSDK() != nullptr)
    {
        m_KitJoint->userData = nullptr;
        m_KitJoint->release();
    }
    m_KitJoint = nullptr;
}

Joint* JointOfKitJoint(const PxJoint* kitJoint)
{
    return kitJoint != nullptr ? static_cast<Joint*>(kitJoint->userData) : nullptr;
}
