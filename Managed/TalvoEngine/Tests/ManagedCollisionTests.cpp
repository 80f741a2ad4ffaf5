// The records 3D physics hands scripts: their getters, the null-reference rule of their
// convenience getters, the contact enumerator and the push flag.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/Collision.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

TEST(ManagedCollision, FieldsGettersAndTheContactEnumerator)
{
    auto* collision = aot::New<Collision>();
    collision->m_Impulse = Vector3(0, 4, 0);
    collision->m_RelativeVelocity = Vector3(1, -2, 3);
    collision->m_Contacts = aot::Array<ContactPoint>::New(2);
    (*collision->m_Contacts)[0].m_Point = Vector3(1, 0, 0);
    (*collision->m_Contacts)[1].m_Point = Vector3(2, 0, 0);
    (*collision->m_Contacts)[1].m_Normal = Vector3(0, 1, 0);
    EXPECT_EQ(collision->get_impulse().y, 4.0f);
    EXPECT_EQ(collision->get_relativeVelocity().z, 3.0f);
    EXPECT_EQ(collision->get_relativeMotion().y, -2.0f);
    EXPECT_EQ(collision->get_tangentImpulse().x, 0.0f);
    EXPECT_EQ(collision->get_contacts()->Length(), 2);
    // Without a rigid body and without a collider, "other" is nothing and the object's
    // transform and game object raise the null-reference exception.
    EXPECT_EQ(collision->get_other(), nullptr);
    EXPECT_EQ(RaisedClass([&] { collision->get_transform(); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { collision->get_gameObject(); }), "System.NullReferenceException");

    System::Collections::IEnumerator* contacts = collision->GetEnumerator();
    float xs = 0.0f;
    int count = 0;
    while (contacts->MoveNext())
    {
        ContactPoint point = *static_cast<ContactPoint*>(aot::Unbox(contacts->get_Current()));
        xs += point.get_point().x;
        ++count;
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(xs, 3.0f);
    EXPECT_FALSE(contacts->MoveNext());
    contacts->Reset();
    EXPECT_TRUE(contacts->MoveNext());
    // A collision without contacts enumerates nothing.
    EXPECT_FALSE(aot::New<Collision>()->GetEnumerator()->MoveNext());
    // A contact point of no collider names none.
    EXPECT_EQ(ContactPoint().get_thisCollider(), nullptr);
}

TEST(ManagedControllerColliderHit, PushAndTheColliderRule)
{
    auto* hit = aot::New<ControllerColliderHit>();
    hit->m_MoveDirection = Vector3(0, 0, 1);
    hit->m_MoveLength = 2.5f;
    EXPECT_FALSE(hit->get_push());
    hit->set_push(true);
    EXPECT_TRUE(hit->get_push());
    EXPECT_EQ(hit->m_Push, 1);
    hit->m_Push = 7;
    EXPECT_TRUE(hit->get_push());
    EXPECT_EQ(hit->get_moveLength(), 2.5f);
    EXPECT_EQ(hit->get_moveDirection().z, 1.0f);
    EXPECT_EQ(RaisedClass([&] { hit->get_transform(); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { hit->get_gameObject(); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { hit->get_rigidbody(); }), "System.NullReferenceException");

    const ClothSphereColliderPair pair;
    EXPECT_EQ(pair.m_First, nullptr);
    EXPECT_EQ(pair.m_Second, nullptr);
}
