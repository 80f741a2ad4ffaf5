#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed TalvoEngine.Transform and RectTransform internal calls
// (RectTransformUtility's are in Runtime/UI/CanvasBindings.h). The receiver comes first and is unwrapped with GetNativeObjectOrThrow (a
// null or destroyed one raises System.NullReferenceException); value types arrive and leave
// by the address of a caller-owned copy. Scripts move transforms every frame through
// these, so each forwards straight to the Transform operation.

void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectRef self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectRef self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectRef self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectRef self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectRef self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectRef self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectRef self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectRef self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectRef self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectRef self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectRef self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectRef self, const Vector3f* value);
// The parent's wrapper; null for a root.
ScriptingObjectRef Transform_CUSTOM_get_parentInternal(ScriptingObjectRef self);
// A null or destroyed parent makes the transform a root; refusals of the hierarchy are
// those of Transform::SetParent and are not reported.
void Transform_CUSTOM_set_parentInternal(ScriptingObjectRef self, ScriptingObjectRef parent);
void Transform_CUSTOM_SetParent(ScriptingObjectRef self, ScriptingObjectRef parent, int32_t worldPositionStays);
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectRef self, Matrix4x4f* value);
void Transform_CUSTOM_INTERNAL_CALL_LookAt(ScriptingObjectRef self, const Vector3f* worldPosition, const Vector3f* worldUp);
void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectRef self, const Vector3f* direction, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectRef self, const Vector3f* point, Vector3f* value);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectRef self, const Vector3f* point, Vector3f* value);
int32_t Transform_CUSTOM_get_childCount(ScriptingObjectRef self);
void Transform_CUSTOM_SetAsFirstSibling(ScriptingObjectRef self);
void Transform_CUSTOM_SetAsLastSibling(ScriptingObjectRef self);
int32_t Transform_CUSTOM_IsChildOf(ScriptingObjectRef self, ScriptingObjectRef parent);
// TalvoEngine.TalvoException "Transform child out of bounds" outside 0 .. childCount - 1.
ScriptingObjectRef Transform_CUSTOM_GetChild(ScriptingObjectRef self, int32_t index);

void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectRef self, Rectf* value);
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(ScriptingObjectRef self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(ScriptingObjectRef self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(ScriptingObjectRef self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(ScriptingObjectRef self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(ScriptingObjectRef self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(ScriptingObjectRef self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(ScriptingObjectRef self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(ScriptingObjectRef self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_pivot(ScriptingObjectRef self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_pivot(ScriptingObjectRef self, const Vector2f* value);
