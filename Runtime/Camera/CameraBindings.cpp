/*
 * Backs the managed camera's properties and methods with native calls. Entry points that take a
 * receiver resolve it to a Camera through one helper that throws on a bad receiver, then forward
 * to that camera; the main-camera and camera-list calls use global functions instead. Engine
 * objects return to managed code as their wrappers, with null kept as null. The 3D and 2D ray
 * casts share one layer mask taken from the camera and the same tests for rays too short to cast.
 */
#include "Runtime/Camera/CameraBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DRecords.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

const char* const kGetAllCamerasArrayTooSmallError =
    "Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to "
    "get the needed size.";

namespace
{
// Returns a reference, so callers need no null check: a receiver without a native camera leaves
// through the throw in GetNativeObjectOrThrow.
Camera& ThisCamera(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Camera>(self);
}

// The managed wrapper of an engine object: made by the wrapper binding layer when it is
// installed, else the one the object already has; null for null.
ScriptingObjectRef CameraBindingWrapperOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingWrapperProvider provider = GetScriptingWrapperProvider())
        return provider(object);
    return object->GetScriptingWrapper();
}

// The layers event ray casts through the camera may hit: its culling and event masks
// without layer 2 (the layer that ignores ray casts).
uint32_t CameraRaycastMask(Camera& camera)
{
    // A layer must be set in both masks: culling 0b0111 and event 0b1101 leave 0b0101, and
    // clearing bit 2 leaves 0b0001, so only layer 0 can be hit.
    return camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2);
}

ScriptingObjectRef CameraRaycastWith(IRaycast* module, Camera& camera, const Ray& ray, float distance,
                                     int32_t triggerInteraction)
{
    // Zero, negative and vanishingly small distances count as a miss, and so does an absent
    // physics module.
    if (distance < 1.1920929e-7f || module == nullptr)
        return nullptr;
    const float length = Magnitude(ray.direction);
    // The negated comparison also rejects a NaN length, and it keeps the division below away from
    // zero.
    if (!(length > 1e-5f))
        return nullptr;
    // The direction is scaled to unit length so that distance is in world units: direction (0, 0,
    // 2) with distance 10 searches 10 units, not 20.
    GameObject* hit =
        module->RaycastFirstGameObject(ray.origin, ray.direction / length, distance, CameraRaycastMask(camera),
                                       triggerInteraction);
    return CameraBindingWrapperOf(hit);
}
} // namespace

float Camera_CUSTOM_get_nearClipPlane(ScriptingObjectRef self)
{
    return ThisCamera(self).GetNear();
}

float Camera_CUSTOM_get_farClipPlane(ScriptingObjectRef self)
{
    return ThisCamera(self).GetFar();
}

float Camera_CUSTOM_get_depth(ScriptingObjectRef self)
{
    return ThisCamera(self).GetDepth();
}

int32_t Camera_CUSTOM_get_cullingMask(ScriptingObjectRef self)
{
    // The cast keeps the bits: a mask with all 32 layers set reads as -1 in managed code.
    return static_cast<int32_t>(ThisCamera(self).GetCullingMask());
}

int32_t Camera_CUSTOM_get_eventMask(ScriptingObjectRef self)
{
    return static_cast<int32_t>(ThisCamera(self).GetEventMask());
}

void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectRef self, Rectf* value)
{
    *value = ThisCamera(self).GetPixelRect();
}

ScriptingObjectRef Camera_CUSTOM_get_targetTexture(ScriptingObjectRef self)
{
    return CameraBindingWrapperOf(ThisCamera(self).GetTargetTexture());
}

void Camera_CUSTOM_set_targetTexture(ScriptingObjectRef self, ScriptingObjectRef texture)
{
    Camera& camera = ThisCamera(self);
    // A null texture is passed on as a null native pointer, without looking up a cached pointer on
    // it.
    Object* native = texture != nullptr ? static_cast<Object*>(ScriptingObjectGetCachedPtr(texture)) : nullptr;
    camera.SetTargetTexture(native);
}

int32_t Camera_CUSTOM_get_pixelWidth(ScriptingObjectRef self)
{
    return ThisCamera(self).GetPixelRectInt().width;
}

int32_t Camera_CUSTOM_get_pixelHeight(ScriptingObjectRef self)
{
    return ThisCamera(self).GetPixelRectInt().height;
}

int32_t Camera_CUSTOM_get_clearFlags(ScriptingObjectRef self)
{
    return static_cast<int32_t>(ThisCamera(self).GetClearFlags());
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectRef self, const Vector3f* position, Vector3f* value)
{
    *value = ThisCamera(self).ScreenToWorldPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectRef self, const Vector3f* position,
                                                       Vector3f* value)
{
    *value = ThisCamera(self).ScreenToViewportPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectRef self, const Vector3f* position, Ray* value)
{
    *value = ThisCamera(self).ScreenPointToRay(Vector2f(position->x, position->y));
}

ScriptingObjectRef Camera_CUSTOM_get_main()
{
    return CameraBindingWrapperOf(FindMainCameraComponent());
}

int32_t Camera_CUSTOM_get_allCamerasCount()
{
    return GetAllCamerasCount();
}

int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayRef cameras)
{
    RaiseIfNullArgument(cameras);
    const int32_t count = GetAllCamerasCount();
    const int32_t length = ScriptingArrayLength(cameras);
    // Only a shorter array is refused. A longer one is accepted, and its spare slots are dealt
    // with by the loop below.
    if (length < count)
        RaiseArgumentException("%s", kGetAllCamerasArrayTooSmallError);
    dynamic_array<Camera*> all(kMemTempAlloc);
    GetAllCameras(all);
    // Runs over the whole array, not just the cameras, so old references do not linger: with 3
    // cameras and length 5, slots 3 and 4 become null.
    for (int32_t i = 0; i < length; ++i)
    {
        const ScriptingObjectRef wrapper =
            static_cast<size_t>(i) < all.size() ? CameraBindingWrapperOf(all[i]) : nullptr;
        std::memcpy(ScriptingArrayElementPtr(cameras, i, sizeof(ScriptingObjectRef)), &wrapper, sizeof(wrapper));
    }
    return count;
}

void Camera_CUSTOM_Render(ScriptingObjectRef self)
{
    ThisCamera(self).StandaloneRender(kRenderFlagStandard);
}

ScriptingObjectRef Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObjectRef self, const Ray* ray, float distance,
                                                          int32_t, int32_t triggerInteraction)
{
    // The layer-mask argument is not used: the camera's own masks decide.
    return CameraRaycastWith(GetIRaycast(), ThisCamera(self), *ray, distance, triggerInteraction);
}

ScriptingObjectRef Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObjectRef self, const Ray* ray, float distance,
                                                            int32_t)
{
    // The ray crosses the 2D colliders at their depths; the hit names its object.
    IPhysics2D* physics = GetIPhysics2D();
    // Resolved before the distance test, so a bad receiver throws even when the ray is too short
    // to cast.
    Camera& camera = ThisCamera(self);
    if (distance < 1.1920929e-7f || physics == nullptr)
        return nullptr;
    const float length = Magnitude(ray->direction);
    if (!(length > 1e-5f))
        return nullptr;
    RaycastHit2DRecord hit{};
    // The record is read only after a reported hit; a miss returns null without looking at it.
    if (!physics->GetRayIntersection(ray->origin, ray->direction / length, distance, CameraRaycastMask(camera), hit))
        return nullptr;
    return CameraBindingWrapperOf(physics->GetHitGameObject(hit));
}
