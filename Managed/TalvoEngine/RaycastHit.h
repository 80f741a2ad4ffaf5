#pragma once

// The records the physics queries fill in place. They hold a collider reference, so they
// cannot be copied to native memory field by field: the queries pass them by address.

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
// How a physics query treats trigger colliders; a query without the argument passes
// UseGlobal, which leaves it to the physics settings.
enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};
AOT_ENUM(QueryTriggerInteraction)

class Rigidbody;

// The physics components the hit records name; their members come with the physics API.
class Collider : public Component
{
    AOT_CLASS(Collider, Component)
    Collider() {}

    // The rigid body whose actor holds the collider, or null (defined with the physics API).
    Rigidbody* get_attachedRigidbody();
};

class Rigidbody2D : public Component
{
    AOT_CLASS(Rigidbody2D, Component)
    Rigidbody2D() {}
};

class Collider2D : public Behaviour
{
    AOT_CLASS(Collider2D, Behaviour)
    Collider2D() {}

    Rigidbody2D* get_attachedRigidbody();
};

struct RaycastHit
{
    AOT_STRUCT(RaycastHit)
    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    float get_distance() { return m_Distance; }
    Collider* get_collider() { return m_Collider; }

    Vector3 m_Point;
    Vector3 m_Normal;
    uint32_t m_FaceID; // written by the query, read by no member here
    float m_Distance;
    Vector2 m_UV; // likewise
    Collider* m_Collider;
};
static_assert(offsetof(RaycastHit, m_Distance) == 28 && offsetof(RaycastHit, m_Collider) == 40 && sizeof(RaycastHit) == 48);

struct RaycastHit2D
{
    AOT_STRUCT(RaycastHit2D)
    Vector2 get_point() { return m_Point; }
    Vector2 get_normal() { return m_Normal; }
    float get_fraction() { return m_Fraction; }
    Collider2D* get_collider() { return m_Collider; }
    // Null unless the collider is alive.
    Rigidbody2D* get_rigidbody();
    // The rigid body's transform when it is alive, else the collider's when it is, else null.
    Transform* get_transform();

    Vector2 m_Centroid; // written by the query, read by no member here
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance; // likewise
    float m_Fraction; // the hit's position along the ray, as a fraction of its length
    Collider2D* m_Collider;
};
static_assert(offsetof(RaycastHit2D, m_Fraction) == 28 && offsetof(RaycastHit2D, m_Collider) == 32 && sizeof(RaycastHit2D) == 40);
} // namespace TalvoEngine
