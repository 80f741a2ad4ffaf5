#pragma once

// Internal calls of the small value and handle classes scripts build at start-up:
// TalvoEngine.Quaternion (interpolation, inversion, Euler angles in rotation order
// kEulerZXY), the native stores behind TalvoEngine.AnimationCurve and TalvoEngine.Gradient,
// and TalvoEngine.Gizmos, which draws nothing in the player. Registered by the scripting
// bridge's start-up list fragment.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class Quaternionf;
class Vector3f;
class ColorRGBAf;

// Normalised linear interpolation along the shorter way, t clamped to [0, 1].
void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result);
// The conjugate: the inverse of a unit quaternion (nothing is divided by the length).
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* result);
// Radians; a quaternion too short to carry a rotation gives (0, 0, 0).
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* result);
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* result);

// A new curve of the keys (a managed Keyframe[], null for none): keys whose time or value
// is not finite are dropped and the rest sorted by time. Both ends clamp.
void AnimationCurve_CUSTOM_Init(ScriptingObjectRef self, ScriptingArrayRef keys);
// Frees the curve and clears the handle, so a second call finds nothing.
void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectRef self);
// A new default gradient (opaque white at both ends).
void Gradient_CUSTOM_Init(ScriptingObjectRef self);
// Frees the gradient and clears the handle, so a second call finds nothing.
void Gradient_CUSTOM_Cleanup(ScriptingObjectRef self);

// RectOffset: a handle class owning its four sides; every call but Init and Cleanup
// raises System.NullReferenceException "GetRef" for a null receiver or handle.
struct Rectf;
void RectOffset_CUSTOM_Init(ScriptingObjectRef self);
void RectOffset_CUSTOM_Cleanup(ScriptingObjectRef self);
int32_t RectOffset_CUSTOM_get_left(ScriptingObjectRef self);
void RectOffset_CUSTOM_set_left(ScriptingObjectRef self, int32_t value);
int32_t RectOffset_CUSTOM_get_right(ScriptingObjectRef self);
void RectOffset_CUSTOM_set_right(ScriptingObjectRef self, int32_t value);
int32_t RectOffset_CUSTOM_get_top(ScriptingObjectRef self);
void RectOffset_CUSTOM_set_top(ScriptingObjectRef self, int32_t value);
int32_t RectOffset_CUSTOM_get_bottom(ScriptingObjectRef self);
void RectOffset_CUSTOM_set_bottom(ScriptingObjectRef self, int32_t value);
int32_t RectOffset_CUSTOM_get_horizontal(ScriptingObjectRef self);
int32_t RectOffset_CUSTOM_get_vertical(ScriptingObjectRef self);
void RectOffset_CUSTOM_INTERNAL_CALL_Remove(ScriptingObjectRef self, const Rectf* rect, Rectf* result);

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f* from, const Vector3f* to);
void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf* color);
