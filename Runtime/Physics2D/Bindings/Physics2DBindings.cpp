/*
 * Serves script calls into 2D physics by running the native query or lookup and converting its
 * result into objects a script can hold. A hit is first filled in with a native collider pointer,
 * converted by ToManagedHit2D in a local copy, and only then written to memory the script sees.
 * Null arguments never reach the queries.
 */
#include "Runtime/Physics2D/Bindings/Physics2DBindings.h"

#include <cstring>

#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Core/Modules/Physics2DRecords.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DComponents.h"
#include "Runtime/Physics2D/Physics2DScriptClasses.h"
#include "Runtime/Physics2D/Queries2D.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// The collider pointer of a record becomes its managed object, in place: the managed hit
// has the same layout with a reference where the native one has the pointer.
void ToManagedHit2D(RaycastHit2DRecord& hit)
{
    ScriptingObjectRef collider = GetOrCreateScriptingObject(hit.collider);
    // The reference's bits overwrite the pointer's bytes, so a size difference would spill into
    // the next field or leave old bytes behind. After the copy the field must not be followed as a
    // native pointer.
    static_assert(sizeof(ScriptingObjectRef) == sizeof(hit.collider));
    std::memcpy(&hit.collider, &collider, sizeof(collider));
}
} // namespace

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                     int32_t layerMask, float minDepth, float maxDepth,
                                                     RaycastHit2DRecord* hit)
{
    if (origin == nullptr || direction == nullptr || hit == nullptr)
        return;
    // The query writes to a local, so a miss returns with the script's record untouched.
    RaycastHit2DRecord found;
    if (Raycast2D(*origin, *direction, static_cast<uint32_t>(layerMask), false, &found, 1, distance, minDepth,
                  maxDepth) != 1)
        return;
    ToManagedHit2D(found);
    *hit = found;
}

ScriptingArrayRef Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance,
                                                                       int32_t layerMask)
{
    const ScriptingClassRef hitClass = GetPhysics2DClassCache().raycastHit2D;
    if (hitClass == nullptr)
        return nullptr;
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    // A null ray skips the query and leaves the list empty, so the script gets an array of length
    // zero, not null.
    if (ray != nullptr)
        GetRayIntersection2D(ray->origin, ray->direction, static_cast<uint32_t>(layerMask), hits, distance);
    const int count = static_cast<int>(hits.size());
    ScriptingArrayRef array = ScriptingArrayNew(hitClass, sizeof(RaycastHit2DRecord), count);
    if (array == nullptr)
        RaiseManagedException("System", "OutOfMemoryException", "Out of memory.");
    for (int i = 0; i < count; ++i)
    {
        // Converting a copy keeps native pointers out of the managed array: each element is
        // written once, already holding its reference.
        RaycastHit2DRecord record = hits[i];
        ToManagedHit2D(record);
        std::memcpy(ScriptingArrayElementPtr(array, i, sizeof(RaycastHit2DRecord)), &record, sizeof(record));
    }
    return array;
}

ScriptingObjectRef Collider2D_CUSTOM_get_attachedRigidbody(ScriptingObjectRef self)
{
    Body2D* body = GetNativeObjectOrThrow<Collider2D>(self)->GetAttachedBody(true);
    // The managed object belongs to the body's component, not to the Body2D itself, hence the step
    // through GetBodyComponent.
    return body != nullptr ? GetOrCreateScriptingObject(&body->GetBodyComponent()) : nullptr;
}
