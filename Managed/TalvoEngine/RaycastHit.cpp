/*
 * Resolves a 2D hit to its rigid body and transform, and registers the collider, body and hit
 * record types. The collider reference in a hit may be null or dead by the time it is read, so
 * each step tests it with op_Implicit first.
 */
#include "Managed/TalvoEngine/RaycastHit.h"

namespace TalvoEngine
{
Rigidbody2D* Collider2D::get_attachedRigidbody()
{
    return AOT_ICALL(Rigidbody2D* (*)(Collider2D*), "TalvoEngine.Collider2D::get_attachedRigidbody()")(this);
}

Rigidbody2D* RaycastHit2D::get_rigidbody()
{
    // The test guards the internal call, which needs a live collider.
    return Object::op_Implicit(m_Collider) ? m_Collider->get_attachedRigidbody() : nullptr;
}

Transform* RaycastHit2D::get_transform()
{
    Rigidbody2D* body = get_rigidbody();
    // A live collider need not have a body, so the body gets its own test before the collider's
    // transform is tried.
    if (Object::op_Implicit(body))
        return body->get_transform();
    if (Object::op_Implicit(m_Collider))
        return m_Collider->get_transform();
    return nullptr;
}

AOT_DEFINE_ENUM(QueryTriggerInteraction, "TalvoEngine", "QueryTriggerInteraction", {"UseGlobal", 0}, {"Ignore", 1},
                {"Collide", 2})
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Collider, "TalvoEngine", "Collider")
{
    AOT_METHOD(get_attachedRigidbody);
}
AOT_DEFINE_CLASS(Rigidbody2D, "TalvoEngine", "Rigidbody2D") {}
AOT_DEFINE_CLASS(Collider2D, "TalvoEngine", "Collider2D")
{
    AOT_METHOD(get_attachedRigidbody);
}

// Every field is listed, including m_FaceID and m_UV, which have no getter.
AOT_DEFINE_CLASS(RaycastHit, "TalvoEngine", "RaycastHit")
{
    AOT_FIELD(m_Point);
    AOT_FIELD(m_Normal);
    AOT_FIELD(m_FaceID);
    AOT_FIELD(m_Distance);
    AOT_FIELD(m_UV);
    AOT_FIELD(m_Collider);
    AOT_METHOD(get_collider);
}

AOT_DEFINE_CLASS(RaycastHit2D, "TalvoEngine", "RaycastHit2D")
{
    AOT_FIELD(m_Centroid);
    AOT_FIELD(m_Point);
    AOT_FIELD(m_Normal);
    AOT_FIELD(m_Distance);
    AOT_FIELD(m_Fraction);
    AOT_FIELD(m_Collider);
    AOT_METHOD(get_collider);
    AOT_METHOD(get_transform);
}
