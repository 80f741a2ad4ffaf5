#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct Ray;
struct RaycastHit2DRecord;

// Native side of the managed Physics2D and Collider2D internal calls. Hit records come back
// with their collider replaced by its managed object; a hit the query does not find leaves
// the script's record as it was.
void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                     int32_t layerMask, float minDepth, float maxDepth,
                                                     RaycastHit2DRecord* hit);
// Every hit of the 3D ray across the 2D colliders at their depths, nearest first; an empty
// array when nothing is hit.
ScriptingArrayRef Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance,
                                                                       int32_t layerMask);
// The 2D body the collider is attached to (searching up its hierarchy), or null; a
// destroyed collider raises the null-reference exception in the script.
ScriptingObjectRef Collider2D_CUSTOM_get_attachedRigidbody(ScriptingObjectRef self);
