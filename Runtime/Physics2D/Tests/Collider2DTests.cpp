// The collider base: fixtures following the collider's state, the contact filter, the body a
// collider is attached to, its transform relative to that body and the effectors' part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Tests/Physics2DFixture.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace physics2d_test
{
namespace
{
class Collider2DTest : public Physics2DFixture
{
protected:
    bool Collide(Collider2D* a, Collider2D* b)
    {
        return GetPhysicsWorld2D()->ShouldCollide(a->GetFixtures().front(), b->GetFixtures().front());
    }
    static b2Vec2 CircleCentre(Collider2D* collider)
    {
        return static_cast<const b2CircleShape*>(collider->GetFixtures().front()->GetShape())->m_p;
    }
};
} // namespace

TEST_F(Collider2DTest, TheFilterFollowsBodyTypesEnabledStateLayersAndIgnoredPairs)
{
    TestCollider2D* groundA = AddCircle(Make("GroundA", Vector3f::zero));
    TestCollider2D* groundB = AddCircle(Make("GroundB", Vector3f::zero));
    GameObject* movingObject = Make("Moving", Vector3f::zero);
    movingObject->SetLayer(3);
    AddBody(movingObject);
    TestCollider2D* moving = AddCircle(movingObject);
    TestCollider2D* sensor = AddCircle(Make("Sensor", Vector3f::zero), 0.5f, true);
    ASSERT_EQ(groundA->GetFixtures().size(), 1u);
    EXPECT_FALSE(Collide(groundA, groundB)); // neither moves
    EXPECT_TRUE(Collide(groundA, sensor));   // a trigger meets anything
    EXPECT_TRUE(Collide(groundA, moving));

    IgnoreCollision2D(*groundA, *moving, true);
    EXPECT_FALSE(Collide(groundA, moving));
    EXPECT_TRUE(IsPairIgnored2D(moving, groundA));
    IgnoreCollision2D(*moving, *groundA, false);
    EXPECT_TRUE(Collide(groundA, moving));

    // A disabled collider meets nothing even while its fixtures are still there.
    groundA->GetEnabledField() = 0;
    EXPECT_FALSE(Collide(groundA, moving));
}

TEST_F(Collider2DTest, FixturesFollowEnabledStateAndActivation)
{
    GameObject* go = Make("Circle", Vector3f::zero);
    Rigidbody2D* body = AddBody(go);
    TestCollider2D* circle = AddCircle(go);
    EXPECT_EQ(circle->GetBody(), body->m_Body);
    EXPECT_TRUE(circle->OverlapPoint(Vector2f(0.2f, 0.0f)));
    EXPECT_FALSE(circle->OverlapPoint(Vector2f(2.0f, 0.0f)));
    circle->SetEnabled(false);
    EXPECT_TRUE(circle->GetFixtures().empty());
    EXPECT_EQ(body->m_Body->GetFixtureList(), nullptr);
    circle->SetEnabled(true);
    EXPECT_EQ(circle->GetFixtures().size(), 1u);
    go->SetActive(false);
    EXPECT_TRUE(circle->GetFixtures().empty());
    EXPECT_FALSE(circle->OverlapPoint(Vector2f(0.0f, 0.0f)));
}

TEST_F(Collider2DTest, TheAttachedBodyIsTheFixturesBodyOrTheNearestBodyUpTheHierarchy)
{
    GameObject* parent = Make("Parent", Vector3f::zero);
    Rigidbody2D* dynamicBody = AddBody(parent);
    TestCollider2D* child = AddCircle(Make("Child", Vector3f(1, 0, 0), parent));
    EXPECT_EQ(child->GetBody(), dynamicBody->m_Body);
    EXPECT_EQ(child->GetAttachedBody(false), dynamicBody);

    // On the ground body nothing is attached, whatever the search.
    TestCollider2D* loose = AddCircle(Make("Loose", Vector3f(5, 0, 0)));
    EXPECT_EQ(loose->GetBody(), GetPhysicsWorld2D()->GetGroundBody());
    EXPECT_EQ(loose->GetAttachedBody(false), nullptr);
    EXPECT_EQ(loose->GetAttachedBody(true), nullptr);

    // A static body is found only by the upward search, which also sees inactive ancestors.
    GameObject* wall = Make("Wall", Vector3f(9, 0, 0));
    Rigidbody2D* staticBody = AddBody(wall, b2_staticBody);
    GameObject* brick = Make("Brick", Vector3f(9, 1, 0), wall);
    TestCollider2D* brickCollider = AddCircle(brick);
    EXPECT_EQ(brickCollider->GetBody(), staticBody->m_Body);
    EXPECT_EQ(brickCollider->GetAttachedBody(false), nullptr);
    EXPECT_EQ(brickCollider->GetAttachedBody(true), staticBody);
    EXPECT_EQ(FindBodyForCollider(*brick, nullptr), staticBody);
    EXPECT_EQ(FindBodyForCollider(*brick, staticBody), nullptr);
}

TEST_F(Collider2DTest, FixturesSitRelativeToTheBodyAndAreMadeAgainOnlyWhenThatChanges)
{
    GameObject* parent = Make("Parent", Vector3f(2, 0, 0));
    Tr(parent)->SetRotation(AxisAngleToQuaternion(Vector3f::zAxis, 1.5707964f));
    Rigidbody2D* body = AddBody(parent);
    GameObject* child = Make("Child", Vector3f::zero, parent);
    Tr(child)->SetLocalPosition(Vector3f(1, 0, 0)); // (2, 1) in the world
    TestCollider2D* collider = AddCircle(child);
    ASSERT_EQ(collider->GetBody(), body->m_Body);
    EXPECT_NEAR(CircleCentre(collider).x, 1.0f, 1e-5f);
    EXPECT_NEAR(CircleCentre(collider).y, 0.0f, 1e-5f);
    EXPECT_NEAR(collider->GetCachedColliderTransform().GetPosition().x, 1.0f, 1e-5f);
    const int32_t made = collider->GetCreateCount();

    // Moving the body's object keeps the collider's offset from the body.
    Tr(parent)->SetPosition(Vector3f(5, 3, 0));
    EXPECT_EQ(collider->GetCreateCount(), made);
    // Moving the collider within the body remakes it.
    Tr(child)->SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_EQ(collider->GetCreateCount(), made + 1);
    EXPECT_NEAR(CircleCentre(collider).x, 2.0f, 1e-5f);

    // While the step writes poses back the colliders stay as they are.
    GetPhysics2DManager()->SetColliderTransformMessages(false);
    Tr(child)->SetLocalPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(collider->GetCreateCount(), made + 1);
    GetPhysics2DManager()->SetColliderTransformMessages(true);
    // Of a change told later, only the position, rotation, scale and parent bits count.
    collider->TransformChanged(kChangedFromLoadOrLayout | kSiblingOrderChanged);
    EXPECT_EQ(collider->GetCreateCount(), made + 1);
    collider->TransformChanged(kScaleChanged);
    EXPECT_EQ(collider->GetCreateCount(), made + 2);
    EXPECT_NEAR(CircleCentre(collider).x, 3.0f, 1e-5f);

    // A new parent with its own body takes the fixtures.
    GameObject* other = Make("Other", Vector3f(-4, 0, 0));
    Rigidbody2D* otherBody = AddBody(other);
    Tr(child)->SetParent(Tr(other), true);
    EXPECT_EQ(collider->GetBody(), otherBody->m_Body);
}

TEST_F(Collider2DTest, TheMessageTableStopsTransformMessagesToCollidersDuringTheWriteBack)
{
    const MessageDispatchTable* table = GetMessageDispatchTable();
    const int32_t message = kOnTransformChanged.messageID;
    ASSERT_TRUE(table->HasBit(message, TestCollider2D::kClassID));
    GetPhysics2DManager()->SetColliderTransformMessages(false);
    EXPECT_FALSE(table->HasBit(message, TestCollider2D::kClassID));
    EXPECT_FALSE(GetPhysics2DManager()->GetColliderTransformMessages());
    EXPECT_TRUE(table->HasBit(message, Rigidbody2D::kClassID)) << "only collider classes are switched";
    GetPhysics2DManager()->SetColliderTransformMessages(true);
    EXPECT_TRUE(table->HasBit(message, TestCollider2D::kClassID));
    // Switching on never gives a message to a class that has no handler for it.
    EXPECT_FALSE(table->HasBit(message, ContactRecorder2D::kClassID));
    GetMessageDispatchTable()->SetDelivery(message, ContactRecorder2D::kClassID, true);
    EXPECT_FALSE(table->HasBit(message, ContactRecorder2D::kClassID));
}

TEST_F(Collider2DTest, EffectorsJoinThroughComponentMessagesAndTheirMasksDecide)
{
    GameObject* zone = Make("Zone", Vector3f::zero);
    TestCollider2D* zoneCollider = AddCircle(zone, 1.0f);
    zoneCollider->SetUsedByEffector(true);
    auto* effector = AddComponentOf<TestEffector2D>(zone);
    ASSERT_EQ(zoneCollider->GetEffector(), effector);

    GameObject* ballObject = Make("Ball", Vector3f(0.5f, 0, 0));
    ballObject->SetLayer(3);
    AddBody(ballObject);
    TestCollider2D* ball = AddCircle(ballObject);
    GameObject* rockObject = Make("Rock", Vector3f(0.5f, 0, 0));
    rockObject->SetLayer(4);
    AddBody(rockObject);
    TestCollider2D* rock = AddCircle(rockObject);

    // Without the mask the layer matrix decides; with it only the mask does.
    EXPECT_TRUE(Collide(zoneCollider, ball));
    EXPECT_TRUE(Collide(zoneCollider, rock));
    effector->m_UseColliderMask = true;
    effector->m_ColliderMask = 1u << 3;
    EXPECT_TRUE(Collide(zoneCollider, ball));
    EXPECT_FALSE(Collide(zoneCollider, rock));
    effector->m_Excluded = ball;
    EXPECT_FALSE(Collide(zoneCollider, ball));
    effector->m_Excluded = nullptr;
    // A collider used by an effector it does not have leaves the decision to the layers.
    rock->SetUsedByEffector(true);
    EXPECT_TRUE(Collide(ball, rock));
    rock->SetUsedByEffector(false);

    // The contact hooks: begin (kept, then told), pre-solve, end (dropped).
    effector->m_UseColliderMask = false;
    Step();
    EXPECT_EQ(effector->m_Contacts.size(), 2u);
    EXPECT_NE(std::find(effector->m_Calls.begin(), effector->m_Calls.end(), "accept:Ball"), effector->m_Calls.end());
    EXPECT_NE(std::find(effector->m_Calls.begin(), effector->m_Calls.end(), "contact:Rock"), effector->m_Calls.end());
    EXPECT_NE(std::find(effector->m_Calls.begin(), effector->m_Calls.end(), "presolve"), effector->m_Calls.end());
    Tr(ballObject)->SetPosition(Vector3f(20, 0, 0));
    Step();
    ASSERT_EQ(effector->m_Contacts.size(), 1u);
    EXPECT_EQ(effector->m_Contacts[0].otherCollider, rock);
    EXPECT_TRUE(effector->m_Contacts[0].isFixtureA == (effector->m_Contacts[0].contact->GetFixtureA() ==
                                                       zoneCollider->GetFixtures().front()));

    // Removing the effector component takes it from the collider.
    DestroyObjectImmediate(effector, false);
    EXPECT_EQ(zoneCollider->GetEffector(), nullptr);
}
} // namespace physics2d_test

namespace physics2d_test
{
// The seed corpus of the 2D collider fields fuzz entry (Tests/Fuzz/Corpus/Collider2DFields;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): an enabled and a disabled collider, each through
// every reader, on objects with and without 2D bodies. Every seed reads back whole.
TEST_F(Collider2DTest, FieldsFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Physics2D", "Collider2DFields");
    TestCollider2D* enabled = AddCircle(Make("Enabled", Vector3f::zero));
    TestCollider2D* disabled = AddCircle(Make("Disabled", Vector3f::zero));
    disabled->SetEnabled(false);
    const std::pair<const char*, TestCollider2D*> sources[] = {{"enabled", enabled}, {"disabled", disabled}};
    const char* const readers[] = {"", "-swapped", "-tree"};
    for (const auto& [name, source] : sources)
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*source);
        GameObject* reader = Make("Read", Vector3f::zero);
        TestCollider2D* read = AddCircle(reader);
        EXPECT_TRUE(ReadFields(*read, bytes)) << name;
        // The stored owner is the source's object, which does not list the copy.
        read->SetGameObjectInternal(reader);
        EXPECT_EQ(read->GetEnabled(), source->GetEnabled()) << name;
        // The same bytes go to every reader: the swapped one reads them in the other order.
        for (uint8_t reader = 0; reader < 3; ++reader)
        {
            // Fixtures: on the ground, on a 2D body, under a parent with a 2D body.
            for (uint8_t fixture : {0, 1, 2})
            {
                std::vector<uint8_t> input = {static_cast<uint8_t>(fixture * 3 + reader)};
                input.insert(input.end(), bytes.begin(), bytes.end());
                seeds.Add(std::string(name) + readers[reader] + "-" + std::to_string(fixture), input);
            }
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace physics2d_test
