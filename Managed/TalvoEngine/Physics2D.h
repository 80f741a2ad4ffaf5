#pragma once

// The script API of 2D physics: ray queries and the records a 2D collision message
// carries. Queries are internal-call wrappers; the records are filled by the engine.

#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/RaycastHit.h"

namespace TalvoEngine
{
// One contact point of a 2D collision, as its receiver sees it: the point, the normal from
// the other collider towards the receiver's, the other collider and the receiver's own.
struct ContactPoint2D
{
    AOT_STRUCT(ContactPoint2D)
    Vector2 get_point() { return m_Point; }
    Vector2 get_normal() { return m_Normal; }
    Collider2D* get_collider() { return m_Collider; }
    Collider2D* get_otherCollider() { return m_OtherCollider; }

    Vector2 m_Point;
    Vector2 m_Normal;
    Collider2D* m_Collider;
    Collider2D* m_OtherCollider;
};
static_assert(offsetof(ContactPoint2D, m_Collider) == 16 && sizeof(ContactPoint2D) == 32);

// What OnCollisionEnter2D, OnCollisionStay2D and OnCollisionExit2D receive: the other side's
// body and collider, the contact points and the receiver's velocity relative to the other.
class Collision2D : public System::Object
{
    AOT_CLASS(Collision2D, System::Object)
    Collision2D() {}

    Rigidbody2D* get_rigidbody() { return m_Rigidbody; }
    Collider2D* get_collider() { return m_Collider; }
    aot::Array<ContactPoint2D>* get_contacts() { return m_Contacts; }
    Vector2 get_relativeVelocity() { return m_RelativeVelocity; }
    bool get_enabled() { return m_Enabled != 0; }
    // The body's when it is alive, else the collider's (a null collider raises).
    Transform* get_transform();
    GameObject* get_gameObject();

    Rigidbody2D* m_Rigidbody;
    Collider2D* m_Collider;
    aot::Array<ContactPoint2D>* m_Contacts;
    Vector2 m_RelativeVelocity;
    int32_t m_Enabled;
};

class Physics2D : public System::Object
{
    AOT_CLASS(Physics2D, System::Object)
    Physics2D() {}

    static constexpr int32_t kDefaultRaycastLayers = -5; // every layer but "Ignore Raycast"

    // The nearest hit along the ray from origin (colliders at any depth); a record whose
    // collider is null when nothing is hit.
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    // The same among the colliders whose depth (transform z) lies within [minDepth, maxDepth].
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth);
    // Every 2D collider the 3D ray crosses at its depth, nearest the ray's origin first.
    static aot::Array<RaycastHit2D>* GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask);
};
} // namespace TalvoEngine
