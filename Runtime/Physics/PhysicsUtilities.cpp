/*
 * Works out a capsule's scaled size, direction and world placement for PhysX, and reads back joint
 * forces. SetCapsuleHeight is the path that changes state: it sizes the capsule through
 * GetScaledCapsuleSize, writes the geometry to the shape and has the owner's mass updated.
 */
#include "Runtime/Physics/PhysicsUtilities.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Scene/Transform.h"

using namespace physx;

namespace
{
constexpr float kMinimumCapsuleSize = 0.00001f;
}

void GetScaledCapsuleSize(const CapsuleShape& capsule, const Vector3f& extraScale, float& radius,
                          float& straightLength)
{
    Vector3f scale = capsule.transform != nullptr ? capsule.transform->GetWorldScale() : Vector3f(1, 1, 1);
    scale = Vector3f(scale.x * extraScale.x, scale.y * extraScale.y, scale.z * extraScale.z);
    const int axis = std::clamp(capsule.direction, 0, 2);
    // The larger scale of the two cross axes sets the radius. With radius 0.5, height 2, direction
    // 1 and scale (2, 3, 1) the radius becomes 1, the length 6 and the straight part 4.
    radius = capsule.radius * std::max(std::fabs(scale[(axis + 1) % 3]), std::fabs(scale[(axis + 2) % 3]));
    radius = std::max(radius, kMinimumCapsuleSize);
    const float length = std::max(std::fabs(capsule.height * scale[axis]), kMinimumCapsuleSize);
    straightLength = std::max(length - 2.0f * radius, kMinimumCapsuleSize);
}

Quaternionf GetCapsuleDirectionRotation(int32_t direction)
{
    // Sine and cosine of 45 degrees, which gives a quarter turn about y or z. The sign of the turn
    // does not matter, as a capsule is the same both ways round.
    constexpr float kHalfRoot = 0.70710677f;
    if (direction == 2)
        return Quaternionf(0.0f, kHalfRoot, 0.0f, kHalfRoot);
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, -kHalfRoot, kHalfRoot);
    return Quaternionf::identity;
}

Matrix4x4f GetCapsuleWorldMatrix(const CapsuleShape& capsule)
{
    Matrix4x4f matrix;
    if (capsule.transform == nullptr)
        return matrix.SetTR(capsule.center, GetCapsuleDirectionRotation(capsule.direction));
    matrix.SetTR(capsule.transform->TransformPoint(capsule.center),
                 capsule.transform->GetRotation() * GetCapsuleDirectionRotation(capsule.direction));
    return matrix;
}

void SetCapsuleHeight(CapsuleShape& capsule, float height)
{
    capsule.height = height;
    if (capsule.shape == nullptr || capsule.shape->getGeometryType() != PxGeometryType::eCAPSULE)
        return;
    float radius = 0.0f, straight = 0.0f;
    GetScaledCapsuleSize(capsule, Vector3f(1, 1, 1), radius, straight);
    PxGeometry geometry = capsule.shape->getGeometry();
    // PhysX counts half of the straight part only, without the caps. The radius in the geometry
    // stays as it was.
    geometry.halfHeight = 0.5f * straight;
    capsule.shape->setGeometry(geometry);
    if (capsule.collider != nullptr)
        UpdateOwnerMass(*capsule.collider);
}

void GetJointForce(PxJoint& joint, Vector3f& force, Vector3f& torque)
{
    PxVec3 linear, angular;
    joint.getConstraint()->getForce(linear, angular);
    force = FromPx(linear);
    torque = FromPx(angular);
}
