/*
 * Turns script calls into physics queries and body moves, and hands the results back as managed
 * objects. Both ray casts check the direction, normalise it and pass the ray to the query layer,
 * then send what was hit through one shared conversion that overwrites the native collider
 * pointer. The body and collider calls resolve the native object behind the script reference
 * before they use it.
 */
#include "Runtime/Physics/Bindings/PhysicsBindings.h"

#include <cstring>

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
constexpr float kMinimumDirection = 1e-5f;

// The collider pointer of a record becomes its managed object, in place: the managed
// hit has the same layout with a reference where the native one has the pointer.
void ToManagedHit(RaycastHitRecord& hit)
{
    ScriptingObjectRef collider = GetOrCreateScriptingObject(hit.collider);
    // The copy below is right only while a managed reference and a native pointer have the same
    // size; the rest of the record stays untouched.
    static_assert(sizeof(ScriptingObjectRef) == sizeof(Collider*));
    std::memcpy(&hit.collider, &collider, sizeof(collider));
}
} // namespace

int32_t Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction,
                                                      RaycastHitRecord* hit, float maxDistance, int32_t layerMask,
                                                      int32_t queryTriggerInteraction)
{
    // Cleared before the direction test, so a cast refused there leaves no stale pointer in the
    // caller's record.
    hit->collider = nullptr;
    const float length = Magnitude(*direction);
    // The negated comparison also catches a NaN length, ahead of the division below. A direction
    // of (0, 0, 5) has length 5 and is cast as (0, 0, 1).
    if (!(length > kMinimumDirection))
        return 0;
    if (!RaycastClosest(*origin, *direction / length, *hit, static_cast<uint32_t>(layerMask), queryTriggerInteraction,
                        maxDistance))
        return 0;
    ToManagedHit(*hit);
    return 1;
}

ScriptingArrayRef Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction,
                                                          float maxDistance, int32_t layerMask,
                                                          int32_t queryTriggerInteraction)
{
    ScriptingClassRef hitClass = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "RaycastHit");
    if (hitClass == nullptr)
        return nullptr;
    const float length = Magnitude(*direction);
    // Too short a direction gives an empty array, while a hit class that cannot be found gives
    // null.
    if (!(length > kMinimumDirection))
        return ScriptingArrayNew(hitClass, sizeof(RaycastHitRecord), 0);
    const std::vector<RaycastHitRecord>& hits = RaycastAll(*origin, *direction / length,
                                                           static_cast<uint32_t>(layerMask), queryTriggerInteraction,
                                                           maxDistance);
    const int count = static_cast<int>(hits.size());
    ScriptingArrayRef array = ScriptingArrayNew(hitClass, sizeof(RaycastHitRecord), count);
    if (array == nullptr)
        RaiseManagedException("System", "OutOfMemoryException", "Out of memory.");
    for (int i = 0; i < count; ++i)
    {
        // Conversion writes in place and the hit list is const, so it works on a copy.
        RaycastHitRecord record = hits[i];
        ToManagedHit(record);
        std::memcpy(ScriptingArrayElementPtr(array, i, sizeof(RaycastHitRecord)), &record, sizeof(record));
    }
    return array;
}

void Rigidbody_CUSTOM_INTERNAL_CALL_MovePosition(ScriptingObjectRef self, const Vector3f* position)
{
    GetNativeObjectOrThrow<Rigidbody>(self)->MovePosition(*position);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation(ScriptingObjectRef self, const Quaternionf* rotation)
{
    GetNativeObjectOrThrow<Rigidbody>(self)->MoveRotation(*rotation);
}

ScriptingObjectRef Collider_CUSTOM_get_attachedRigidbody(ScriptingObjectRef self)
{
    return GetOrCreateScriptingObject(GetNativeObjectOrThrow<Collider>(self)->GetRigidbody());
}
