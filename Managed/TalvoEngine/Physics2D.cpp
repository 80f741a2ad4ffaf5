/*
 * Runs 2D ray queries through engine calls and decides which object a 2D collision stands for. The
 * short Raycast overload adds an unlimited depth range and calls the long one, which gives the
 * engine a zeroed record to fill and returns it by value. The class definitions at the end
 * register the collision records' fields and methods with the runtime.
 */
#include "Managed/TalvoEngine/Physics2D.h"

#include <limits>

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine
{
namespace
{
using Raycast2DCall = void (*)(Vector2*, Vector2*, float, int32_t, float, float, RaycastHit2D*);
using RayIntersectionAllCall = aot::Array<RaycastHit2D>* (*)(Ray*, float, int32_t);
} // namespace

Transform* Collision2D::get_transform()
{
    // The body takes precedence: when it sits on a parent object and the collider on a child, the
    // result is the parent's transform.
    if (TalvoEngine::Object::op_Implicit(m_Rigidbody))
        return m_Rigidbody->get_transform();
    return aot::Checked(m_Collider)->get_transform();
}

GameObject* Collision2D::get_gameObject()
{
    // Tests in the same order as get_transform, so both answers describe one object; change the
    // two together.
    if (TalvoEngine::Object::op_Implicit(m_Rigidbody))
        return m_Rigidbody->get_gameObject();
    return aot::Checked(m_Collider)->get_gameObject();
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // Infinite bounds keep every finite depth in range, -1000 and 1e30 alike.
    return Raycast(origin, direction, distance, layerMask, -std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity());
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth)
{
    // The call itself returns nothing, so the record is the sole answer. Zeroing it first means
    // that no stale bytes can pass for a hit.
    RaycastHit2D hit{};
    AOT_ICALL(Raycast2DCall, "TalvoEngine.Physics2D::INTERNAL_CALL_Internal_Raycast(TalvoEngine.Vector2&,"
                             "TalvoEngine.Vector2&,System.Single,System.Int32,System.Single,System.Single,"
                             "TalvoEngine.RaycastHit2D&)")(&origin, &direction, distance, layerMask, minDepth,
                                                            maxDepth, &hit);
    return hit;
}

aot::Array<RaycastHit2D>* Physics2D::GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
{
    // The ray goes over whole, by address, where Raycast passes origin and direction separately.
    return AOT_ICALL(RayIntersectionAllCall, "TalvoEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll("
                                             "TalvoEngine.Ray&,System.Single,System.Int32)")(&ray, distance,
                                                                                             layerMask);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(ContactPoint2D, "TalvoEngine", "ContactPoint2D")
{
    // The header pins this layout: two vectors of 8 bytes put m_Collider at 16, and two 8-byte
    // pointers bring the size to 32.
    AOT_FIELD(m_Point);
    AOT_FIELD(m_Normal);
    AOT_FIELD(m_Collider);
    AOT_FIELD(m_OtherCollider);
    AOT_METHOD(get_point);
    AOT_METHOD(get_normal);
    AOT_METHOD(get_collider);
    AOT_METHOD(get_otherCollider);
}

AOT_DEFINE_CLASS(Collision2D, "TalvoEngine", "Collision2D")
{
    AOT_FIELD(m_Rigidbody);
    AOT_FIELD(m_Collider);
    AOT_FIELD(m_Contacts);
    AOT_FIELD(m_RelativeVelocity);
    AOT_FIELD(m_Enabled);
    AOT_METHOD(get_rigidbody);
    AOT_METHOD(get_collider);
    AOT_METHOD(get_contacts);
    AOT_METHOD(get_relativeVelocity);
    AOT_METHOD(get_enabled);
    AOT_METHOD(get_transform);
    AOT_METHOD(get_gameObject);
}

AOT_DEFINE_CLASS(Physics2D, "TalvoEngine", "Physics2D")
{
    AOT_METHOD_SIG(Raycast, RaycastHit2D (*)(Vector2, Vector2, float, int32_t, float, float));
    AOT_METHOD_SIG(GetRayIntersectionAll, aot::Array<RaycastHit2D>* (*)(Ray, float, int32_t));
}
