/*
 * Forwards rigid body moves, a collider's body lookup and ray queries to the engine and keeps no
 * state. Vectors and quaternions arrive by value and go on by address, as the & in the call names
 * demands, while numbers are passed directly. The Ray overloads split the ray into origin and
 * direction and end in the vector overloads, so each kind of query has one engine binding.
 */
#include "Managed/TalvoEngine/Physics.h"

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine
{
namespace
{
using RaycastCall = icall::Bool (*)(Vector3*, Vector3*, RaycastHit*, float, int32_t, int32_t);
using RaycastAllCall = aot::Array<RaycastHit>* (*)(Vector3*, Vector3*, float, int32_t, int32_t);
} // namespace

void Rigidbody::MovePosition(Vector3 position)
{
    // The address is that of the by-value parameter, so it is valid just until this function
    // returns, and the engine cannot change the caller's vector through it.
    AOT_ICALL(void (*)(Rigidbody*, Vector3*),
              "TalvoEngine.Rigidbody::INTERNAL_CALL_MovePosition(TalvoEngine.Rigidbody,TalvoEngine.Vector3&)")(
        this, &position);
}

void Rigidbody::MoveRotation(Quaternion rotation)
{
    AOT_ICALL(void (*)(Rigidbody*, Quaternion*),
              "TalvoEngine.Rigidbody::INTERNAL_CALL_MoveRotation(TalvoEngine.Rigidbody,TalvoEngine.Quaternion&)")(
        this, &rotation);
}

Rigidbody* Collider::get_attachedRigidbody()
{
    // The engine's pointer is passed on untested.
    return AOT_ICALL(Rigidbody* (*)(Collider*), "TalvoEngine.Collider::get_attachedRigidbody()")(this);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction queryTriggerInteraction)
{
    // The adjacent literals join into one name, so a comma lost at a seam would change it. The
    // engine writes straight into the caller's hit record, and the enum crosses as the int32_t
    // that RaycastCall declares.
    return icall::FromNative(AOT_ICALL(RaycastCall, "TalvoEngine.Physics::INTERNAL_CALL_Internal_Raycast("
                                                    "TalvoEngine.Vector3&,TalvoEngine.Vector3&,TalvoEngine.RaycastHit&,"
                                                    "System.Single,System.Int32,"
                                                    "TalvoEngine.QueryTriggerInteraction)")(
        &origin, &direction, &hit, maxDistance, layerMask, static_cast<int32_t>(queryTriggerInteraction)));
}

bool Physics::Raycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask)
{
    // UseGlobal is fixed here; a caller that wants another treatment of triggers has to use the
    // vector overload.
    return Raycast(ray.get_origin(), ray.get_direction(), hit, maxDistance, layerMask,
                   QueryTriggerInteraction::UseGlobal);
}

aot::Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                            QueryTriggerInteraction queryTriggerInteraction)
{
    return AOT_ICALL(RaycastAllCall, "TalvoEngine.Physics::INTERNAL_CALL_RaycastAll(TalvoEngine.Vector3&,"
                                     "TalvoEngine.Vector3&,System.Single,System.Int32,"
                                     "TalvoEngine.QueryTriggerInteraction)")(
        &origin, &direction, maxDistance, layerMask, static_cast<int32_t>(queryTriggerInteraction));
}

aot::Array<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    return RaycastAll(ray.get_origin(), ray.get_direction(), maxDistance, layerMask,
                      QueryTriggerInteraction::UseGlobal);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Rigidbody, "TalvoEngine", "Rigidbody")
{
    AOT_METHOD(MovePosition);
    AOT_METHOD(MoveRotation);
}

AOT_DEFINE_CLASS(Physics, "TalvoEngine", "Physics")
{
    // The signature selects the vector overload, since the name alone also fits the Ray form.
    AOT_METHOD_SIG(Raycast, bool (*)(Vector3, Vector3, RaycastHit&, float, int32_t, QueryTriggerInteraction));
    AOT_METHOD_SIG(RaycastAll, aot::Array<RaycastHit>* (*)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction));
}
