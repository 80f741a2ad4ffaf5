/*
 * Two script classes copy what the player loop tells them into file-level state, and free
 * functions give C++ callers access to it. A caller first adds a script to a game object, then
 * runs frames and polls the state between them. The collision script works in two stages: contact
 * data arrives through its message, and a single ray follows once the caller asks. The state lasts
 * as long as the process and is never reset, so one run's results would carry into a second.
 */
#include "Classes/Tests/PhysicsCollisionsProbe.h"

#include "Managed/TalvoEngine/Collision.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Physics.h"

namespace physics_collisions
{
namespace te = TalvoEngine;

namespace
{
CollisionProbeState g_State;
bool g_CastRequested = false;

std::string Utf8Of(System::String* s)
{
    std::string out;
    for (int32_t i = 0; s != nullptr && i < s->Length(); ++i)
        out.push_back(static_cast<char>(s->Chars()[i]));
    return out;
}
} // namespace

class CollisionProbe final : public te::MonoBehaviour
{
    AOT_CLASS(CollisionProbe, te::MonoBehaviour)
    CollisionProbe() {}

    // The count rises on every call but the other fields are filled only when it was 0: after
    // three touches enters is 3 and normal is still the first one's.
    void OnCollisionEnter(te::Collision* collision)
    {
        // The first landing is the one recorded; a bounce may touch again.
        if (g_State.enters++ != 0)
            return;
        if (collision == nullptr)
        {
            g_State.nullCollision = true;
            return;
        }
        aot::Array<te::ContactPoint>* contacts = collision->get_contacts();
        // A null array and an empty one both record 0, which leaves the normal and the two contact
        // ids at their defaults.
        g_State.contacts = contacts != nullptr ? contacts->Length() : 0;
        if (g_State.contacts > 0)
        {
            te::ContactPoint first = (*contacts)[0];
            const te::Vector3 normal = first.get_normal();
            g_State.normal[0] = normal.x;
            g_State.normal[1] = normal.y;
            g_State.normal[2] = normal.z;
            te::Collider* other = first.get_otherCollider();
            g_State.contactOtherID = other != nullptr ? other->GetInstanceID() : 0;
            te::Collider* self = first.get_thisCollider();
            g_State.contactThisID = self != nullptr ? self->GetInstanceID() : 0;
        }
        te::Collider* collider = collision->get_collider();
        g_State.otherColliderID = collider != nullptr ? collider->GetInstanceID() : 0;
        g_State.otherName = Utf8Of(collision->get_gameObject()->get_name());
    }

    // Once the body rests: a ray from above meets it first.
    void Update()
    {
        if (!g_CastRequested || g_State.cast)
            return;
        // Set before the ray so that later frames return early; the request flag itself stays
        // true.
        g_State.cast = true;
        te::RaycastHit hit{};
        // With the crate's centre at 1.0 and half an edge of 0.5, its top is at 1.5, so a ray from
        // 10 travels 8.5.
        g_State.rayHit = te::Physics::Raycast(te::Vector3(0.0f, 10.0f, 0.0f), te::Vector3(0.0f, -1.0f, 0.0f), hit, 100.0f,
                                              -1, te::QueryTriggerInteraction::UseGlobal);
        g_State.rayColliderID = hit.get_collider() != nullptr ? hit.get_collider()->GetInstanceID() : 0;
        g_State.rayDistance = hit.get_distance();
    }
};

AOT_DEFINE_CLASS(CollisionProbe, "", "CollisionProbe")
{
    AOT_METHOD(OnCollisionEnter);
    AOT_METHOD(Update);
}

aot::Class* CollisionProbeClass()
{
    return CollisionProbe::StaticClass();
}

std::string AddCollisionProbe(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    return go->AddComponent<CollisionProbe>() != nullptr ? "ok" : "the probe was not added";
}

const CollisionProbeState& GetCollisionProbeState()
{
    return g_State;
}

// There is only one cast, so a request made while the body still falls would spend it on a passing
// position; ask after landing and rest.
void RequestCollisionProbeCast()
{
    g_CastRequested = true;
}

namespace
{
JointBreakProbeState g_JointState;
}

class JointBreakProbe final : public te::MonoBehaviour
{
    AOT_CLASS(JointBreakProbe, te::MonoBehaviour)
    JointBreakProbe() {}

    // Each break overwrites the force, so with several breaks the last one's is kept.
    void OnJointBreak(float breakForce)
    {
        ++g_JointState.breaks;
        g_JointState.force = breakForce;
    }
};

AOT_DEFINE_CLASS(JointBreakProbe, "", "JointBreakProbe")
{
    AOT_METHOD(OnJointBreak);
}

aot::Class* JointBreakProbeClass()
{
    return JointBreakProbe::StaticClass();
}

std::string AddJointBreakProbe(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    return go->AddComponent<JointBreakProbe>() != nullptr ? "ok" : "the probe was not added";
}

// The reference is to the live state: taken before the break, it shows the new count afterwards
// without another call.
const JointBreakProbeState& GetJointBreakProbeState()
{
    return g_JointState;
}
} // namespace physics_collisions
