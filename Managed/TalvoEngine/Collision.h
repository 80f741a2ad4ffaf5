#pragma once

// The records 3D physics hands scripts in collision and character-controller messages,
// and the sphere-collider pairs of cloth. Native code writes Collision and ContactPoint
// field by field, so their layouts are fixed (and checked there).

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Physics.h"
#include "Managed/TalvoEngine/RaycastHit.h"
#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
// One point of a contact: where, the normal towards this side, and the two colliders.
struct ContactPoint
{
    AOT_STRUCT(ContactPoint)
    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    Collider* get_thisCollider() { return ColliderFromInstanceId(m_ThisColliderInstanceID); }
    Collider* get_otherCollider() { return ColliderFromInstanceId(m_OtherColliderInstanceID); }
    // The loaded collider of that instance ID, or null.
    static Collider* ColliderFromInstanceId(int32_t instanceID);

    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;
};
static_assert(sizeof(ContactPoint) == 32, "the engine copies 32-byte contact points");

// What a collision message tells the side that receives it about the other side.
class Collision : public System::Object
{
    AOT_CLASS(Collision, System::Object)
    Collision() {}

    Vector3 get_impulse() { return m_Impulse; }
    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    // The same relative velocity under a second name.
    Vector3 get_relativeMotion() { return m_RelativeVelocity; }
    // Not measured: always zero.
    Vector3 get_tangentImpulse() { return Vector3(0.0f, 0.0f, 0.0f); }
    Rigidbody* get_rigidbody() { return m_Rigidbody; }
    Collider* get_collider() { return m_Collider; }
    aot::Array<ContactPoint>* get_contacts() { return m_Contacts; }
    // The rigid body's when it is alive, else the collider's (which must exist).
    Transform* get_transform();
    GameObject* get_gameObject();
    // The rigid body when it is alive, else the collider.
    Component* get_other();
    // Every contact point, boxed.
    System::Collections::IEnumerator* GetEnumerator();

    class ContactEnumerator;

    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    Rigidbody* m_Rigidbody;
    Collider* m_Collider;
    aot::Array<ContactPoint>* m_Contacts;
};
static_assert(AOT_OFFSETOF(Collision, m_Impulse) == 16 && AOT_OFFSETOF(Collision, m_RelativeVelocity) == 28 &&
                  AOT_OFFSETOF(Collision, m_Rigidbody) == 40 && AOT_OFFSETOF(Collision, m_Collider) == 48 &&
                  AOT_OFFSETOF(Collision, m_Contacts) == 56,
              "the engine writes a collision's fields at these offsets");

class Collision::ContactEnumerator final : public System::Object, public System::Collections::IEnumerator
{
    AOT_CLASS(ContactEnumerator, System::Object)
    explicit ContactEnumerator(aot::Array<ContactPoint>* contacts_) : contacts(contacts_), index(-1) {}

    System::Object* get_Current() override;
    bool MoveNext() override;
    void Reset() override { index = -1; }

    aot::Array<ContactPoint>* contacts;
    int32_t index;
};

// What a character controller hit while it moved.
class ControllerColliderHit : public System::Object
{
    AOT_CLASS(ControllerColliderHit, System::Object)
    ControllerColliderHit() {}

    Component* get_controller() { return m_Controller; }
    Collider* get_collider() { return m_Collider; }
    Rigidbody* get_rigidbody();
    GameObject* get_gameObject();
    Transform* get_transform();
    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    Vector3 get_moveDirection() { return m_MoveDirection; }
    float get_moveLength() { return m_MoveLength; }
    bool get_push() { return m_Push != 0; }
    void set_push(bool value) { m_Push = value ? 1 : 0; }

    Component* m_Controller;
    Collider* m_Collider;
    Vector3 m_Point;
    Vector3 m_Normal;
    Vector3 m_MoveDirection;
    float m_MoveLength;
    int32_t m_Push;
};

// Two sphere colliders a cloth collides with as one capsule (the second may be null).
struct ClothSphereColliderPair
{
    AOT_STRUCT(ClothSphereColliderPair)
    ClothSphereColliderPair() : m_First(nullptr), m_Second(nullptr) {}
    explicit ClothSphereColliderPair(Collider* first) : m_First(first), m_Second(nullptr) {}
    ClothSphereColliderPair(Collider* first, Collider* second) : m_First(first), m_Second(second) {}

    Collider* get_first() { return m_First; }
    void set_first(Collider* value) { m_First = value; }
    Collider* get_second() { return m_Second; }
    void set_second(Collider* value) { m_Second = value; }

    Collider* m_First;
    Collider* m_Second;
};
} // namespace TalvoEngine
