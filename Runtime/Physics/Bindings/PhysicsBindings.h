#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct RaycastHitRecord;

// Native side of the managed Physics, Rigidbody and Collider internal calls. A direction
// of length 1e-5 or less casts nothing; others are normalised (the distance is not
// scaled). Hit records come back with their collider replaced by its managed object.
int32_t Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction,
                                                      RaycastHitRecord* hit, float maxDistance, int32_t layerMask,
                                                      int32_t queryTriggerInteraction);
ScriptingArrayRef Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction,
                                                          float maxDistance, int32_t layerMask,
                                                          int32_t queryTriggerInteraction);
// A destroyed body raises the null-reference exception in the script.
void Rigidbody_CUSTOM_INTERNAL_CALL_MovePosition(ScriptingObjectRef self, const Vector3f* position);
void Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation(ScriptingObjectRef self, const Quaternionf* rotation);
ScriptingObjectRef Collider_CUSTOM_get_attachedRigidbody(ScriptingObjectRef self);
