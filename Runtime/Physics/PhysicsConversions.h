/*
 * Converts vectors, rotations and poses between the engine's types and the kit's, component by
 * component, with no change of axis, sign or scale, so a value survives the round trip unchanged.
 */
#pragma once

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

inline physx::PxVec3 ToPx(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
inline Vector3f FromPx(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline physx::PxQuat ToPx(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}
inline Quaternionf FromPx(const physx::PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline physx::PxTransform ToPx(const Vector3f& position, const Quaternionf& rotation)
{
    return physx::PxTransform(ToPx(position), ToPx(rotation));
}
