#pragma once

#include <cstdint>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class Collider;
class Transform;

// The capsule of a capsule collider or a character controller, as the capsule operations
// read it: its size along its direction (0 x, 1 y, 2 z), its centre on the transform, and
// the kit shape that holds it (null while there is none).
struct CapsuleShape
{
    Transform* transform = nullptr;
    Collider* collider = nullptr;
    float radius = 0.5f;
    float height = 2.0f;
    int32_t direction = 1;
    Vector3f center = Vector3f::zero;
    physx::PxShape* shape = nullptr;
};

// The radius and the straight length between the caps under the transform's world scale
// (times extraScale per axis); neither goes below 0.00001.
void GetScaledCapsuleSize(const CapsuleShape& capsule, const Vector3f& extraScale, float& radius,
                          float& straightLength);
// The turn that lays the kit's capsule (along x) along the direction.
Quaternionf GetCapsuleDirectionRotation(int32_t direction);
// Where the capsule's kit shape lies in the world (no scale).
Matrix4x4f GetCapsuleWorldMatrix(const CapsuleShape& capsule);
// Stores the height and resizes the kit shape's capsule, then the body's mass follows.
void SetCapsuleHeight(CapsuleShape& capsule, float height);

// The force and torque the joint applied in the last step.
void GetJointForce(physx::PxJoint& joint, Vector3f& force, Vector3f& torque);
