/*
 * Finds the objects behind a physics contact and registers the contact types with the managed
 * runtime. A contact point stores its colliders as instance IDs, so reading one runs a search,
 * while a collision and a controller hit hold references and forward to them. The accessors of a
 * collision share one order of choice, the rigid body before the collider. Enumeration walks the
 * contact array with a cursor that starts before the first element, so MoveNext has to come before
 * Current.
 */
#include "Managed/TalvoEngine/Collision.h"


namespace TalvoEngine
{
// Nothing is remembered between calls: get_thisCollider and get_otherCollider each start a new
// search, so code that reads them repeatedly should keep the result. ID 0 is answered with null
// before any search.
Collider* ContactPoint::ColliderFromInstanceId(int32_t instanceID)
{
    // No internal call maps an instance ID to its object: the loaded colliders are searched.
    if (instanceID == 0)
        return nullptr;
    aot::Array<TalvoEngine::Object*>* colliders = TalvoEngine::Object::FindObjectsOfType(aot::TypeObjectOf<Collider>());
    if (colliders == nullptr)
        return nullptr;
    // Empty entries are skipped before their ID is read, and the first match ends the search.
    for (TalvoEngine::Object* collider : *colliders)
        if (collider != nullptr && collider->GetInstanceID() == instanceID)
            return aot::As<Collider*>(collider);
    return nullptr;
}

Transform* Collision::get_transform()
{
    // The engine's own object test and not a pointer comparison, because a reference to a
    // destroyed body can still be non-null. Without it the dead body would be asked instead of the
    // collider.
    if (TalvoEngine::Object::op_Implicit(m_Rigidbody))
        return m_Rigidbody->get_transform();
    return aot::Checked(m_Collider)->get_transform();
}

GameObject* Collision::get_gameObject()
{
    if (TalvoEngine::Object::op_Implicit(m_Rigidbody))
        return m_Rigidbody->get_gameObject();
    return aot::Checked(m_Collider)->get_gameObject();
}

Component* Collision::get_other()
{
    // Unlike the two accessors above, nothing is dereferenced here, so a collision without a live
    // body and without a collider gives null.
    if (TalvoEngine::Object::op_Implicit(m_Rigidbody))
        return m_Rigidbody;
    return m_Collider;
}

System::Collections::IEnumerator* Collision::GetEnumerator()
{
    // The enumerator keeps the array it is given here, so assigning m_Contacts later does not
    // redirect a running enumeration. A null array is accepted and enumerates as empty.
    return aot::New<ContactEnumerator>(m_Contacts);
}

bool Collision::ContactEnumerator::MoveNext()
{
    // With two contacts the index goes -1, 0, 1, 2 and the calls return true, true, false. The
    // test before the increment holds the index at the count, so further calls keep returning
    // false.
    const int32_t count = contacts != nullptr ? contacts->Length() : 0;
    if (index < count)
        ++index;
    return index < count;
}

System::Object* Collision::ContactEnumerator::get_Current()
{
    // Needs a preceding MoveNext that returned true: the index is -1 before the first step and
    // equals the count after the last. The box holds a copy, so changing it leaves the array as it
    // was.
    ContactPoint point = (*aot::Checked(contacts))[index];
    return aot::Box(aot::ClassOf<ContactPoint>(), &point);
}

Rigidbody* ControllerColliderHit::get_rigidbody()
{
    return aot::Checked(m_Collider)->get_attachedRigidbody();
}

GameObject* ControllerColliderHit::get_gameObject()
{
    return aot::Checked(m_Collider)->get_gameObject();
}

Transform* ControllerColliderHit::get_transform()
{
    return aot::Checked(m_Collider)->get_transform();
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(ContactPoint, "TalvoEngine", "ContactPoint")
{
    AOT_FIELD(m_Point);
    AOT_FIELD(m_Normal);
    AOT_FIELD(m_ThisColliderInstanceID);
    AOT_FIELD(m_OtherColliderInstanceID);
    AOT_METHOD(get_point);
    AOT_METHOD(get_normal);
    AOT_METHOD(get_thisCollider);
    AOT_METHOD(get_otherCollider);
    AOT_METHOD(ColliderFromInstanceId);
}

AOT_DEFINE_CLASS(Collision, "TalvoEngine", "Collision")
{
    AOT_FIELD(m_Impulse);
    AOT_FIELD(m_RelativeVelocity);
    AOT_FIELD(m_Rigidbody);
    AOT_FIELD(m_Collider);
    AOT_FIELD(m_Contacts);
    AOT_METHOD(get_impulse);
    AOT_METHOD(get_relativeVelocity);
    AOT_METHOD(get_relativeMotion);
    AOT_METHOD(get_tangentImpulse);
    AOT_METHOD(get_rigidbody);
    AOT_METHOD(get_collider);
    AOT_METHOD(get_contacts);
    AOT_METHOD(get_transform);
    AOT_METHOD(get_gameObject);
    AOT_METHOD(get_other);
    AOT_METHOD(GetEnumerator);
}

AOT_DEFINE_CLASS(Collision::ContactEnumerator, "TalvoEngine", "ContactEnumerator")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<Collision>();
    d.Interface<System::Collections::IEnumerator>();
    AOT_FIELD(contacts).Flags(aot::kFieldPrivate);
    AOT_FIELD(index).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Current).Virtual();
    AOT_METHOD(MoveNext).Virtual();
    AOT_METHOD(Reset).Virtual();
}

AOT_DEFINE_CLASS(ControllerColliderHit, "TalvoEngine", "ControllerColliderHit")
{
    AOT_FIELD(m_Controller);
    AOT_FIELD(m_Collider);
    AOT_FIELD(m_Point);
    AOT_FIELD(m_Normal);
    AOT_FIELD(m_MoveDirection);
    AOT_FIELD(m_MoveLength);
    // An integer behind a bool property: get_push takes any nonzero value as true, set_push stores
    // 1 or 0.
    AOT_FIELD(m_Push);
    AOT_METHOD(get_controller);
    AOT_METHOD(get_collider);
    AOT_METHOD(get_rigidbody);
    AOT_METHOD(get_gameObject);
    AOT_METHOD(get_transform);
    AOT_METHOD(get_point);
    AOT_METHOD(get_normal);
    AOT_METHOD(get_moveDirection);
    AOT_METHOD(get_moveLength);
    AOT_METHOD(get_push);
    AOT_METHOD(set_push);
}

AOT_DEFINE_CLASS(ClothSphereColliderPair, "TalvoEngine", "ClothSphereColliderPair")
{
    AOT_FIELD(m_First);
    AOT_FIELD(m_Second);
    AOT_METHOD(get_first);
    AOT_METHOD(set_first);
    AOT_METHOD(get_second);
    AOT_METHOD(set_second);
}
