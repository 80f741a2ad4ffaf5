#pragma once

#include <cstdint>

#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed TalvoEngine.Camera's internal calls. The receiver comes
// first; value types arrive and leave by the address of a caller-owned copy.

float Camera_CUSTOM_get_nearClipPlane(ScriptingObjectRef self);
float Camera_CUSTOM_get_farClipPlane(ScriptingObjectRef self);
float Camera_CUSTOM_get_depth(ScriptingObjectRef self);
int32_t Camera_CUSTOM_get_cullingMask(ScriptingObjectRef self);
int32_t Camera_CUSTOM_get_eventMask(ScriptingObjectRef self);
void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectRef self, Rectf* value);
ScriptingObjectRef Camera_CUSTOM_get_targetTexture(ScriptingObjectRef self);
void Camera_CUSTOM_set_targetTexture(ScriptingObjectRef self, ScriptingObjectRef texture);
int32_t Camera_CUSTOM_get_pixelWidth(ScriptingObjectRef self);
int32_t Camera_CUSTOM_get_pixelHeight(ScriptingObjectRef self);
int32_t Camera_CUSTOM_get_clearFlags(ScriptingObjectRef self);
void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectRef self, const Vector3f* position, Vector3f* value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectRef self, const Vector3f* position,
                                                       Vector3f* value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectRef self, const Vector3f* position, Ray* value);
ScriptingObjectRef Camera_CUSTOM_get_main();
int32_t Camera_CUSTOM_get_allCamerasCount();
int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayRef cameras);
void Camera_CUSTOM_Render(ScriptingObjectRef self);
// The layers searched are the camera's culling and event masks without layer 2; the
// managed side's layer mask arrives but does not widen or narrow it. The trigger
// interaction goes to the query as given.
ScriptingObjectRef Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObjectRef self, const Ray* ray, float distance,
                                                          int32_t layerMask, int32_t queryTriggerInteraction);
ScriptingObjectRef Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObjectRef self, const Ray* ray, float distance,
                                                            int32_t layerMask);

extern const char* const kGetAllCamerasArrayTooSmallError;
