// Contacts recorded during the world step and the 2D collision and trigger messages sent
// after it: enter, stay and exit, who receives them, and the pair map.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Tests/Physics2DFixture.h"
#include "Runtime/Scene/Transform.h"

namespace physics2d_test
{
namespace
{
class Contacts2DTest : public Physics2DFixture
{
protected:
    // The world stepped without the manager's dispatch, so that several steps can pass
    // between two dispatches.
    void StepWorldOnly() { GetWorld2D()->Step(0.02f, 8, 3); }
    void Dispatch()
    {
        SetImmediateDestroyForbidden(true);
        Listener().DispatchContacts();
        SetImmediateDestroyForbidden(false);
    }
    static std::vector<std::string> Entries(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& entry : ContactRecorder2D::Log())
        {
            if (entry.rfind(prefix, 0) == 0)
                found.push_back(entry);
        }
        return found;
    }
    static int Count(const std::string& entry)
    {
        const auto& log = ContactRecorder2D::Log();
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
    // A body on its own object with a circle and a recorder, gravity off.
    GameObject* Ball(const char* name, const Vector3f& position, float radius = 0.5f, bool trigger = false)
    {
        GameObject* go = Make(name, position);
        Rigidbody2D* body = AddBody(go);
        body->m_Body->SetGravityScale(0.0f);
        AddCircle(go, radius, trigger);
        AddRecorder(go);
        return go;
    }
    // The same without a recorder: its object takes no message.
    GameObject* QuietBall(const char* name, const Vector3f& position)
    {
        GameObject* go = Make(name, position);
        AddBody(go)->m_Body->SetGravityScale(0.0f);
        AddCircle(go);
        return go;
    }
    static int IndexOfPending(const CollisionListener2D& listener, const TestCollider2D* collider)
    {
        const auto& pending = listener.GetPendingMessages();
        for (size_t i = 0; i < pending.size(); ++i)
        {
            if (pending[i].colliderA == collider || pending[i].colliderB == collider)
                return static_cast<int>(i);
        }
        return -1;
    }
};
} // namespace

TEST_F(Contacts2DTest, TouchingSendsEnterThenStayThenExitToBothSides)
{
    GameObject* a = Ball("A", Vector3f(0, 0, 0));
    GameObject* b = Ball("B", Vector3f(0.9f, 0, 0));
    Step();
    EXPECT_EQ(Count("A:OnCollisionEnter2D:B"), 1);
    EXPECT_EQ(Count("B:OnCollisionEnter2D:A"), 1);
    Step();
    EXPECT_EQ(Count("A:OnCollisionStay2D:B"), 1);
    Tr(b)->SetPosition(Vector3f(5, 0, 0));
    Step();
    EXPECT_EQ(Count("A:OnCollisionExit2D:B"), 1);
    EXPECT_EQ(Count("B:OnCollisionExit2D:A"), 1);
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
    Step();
    EXPECT_EQ(ContactRecorder2D::Log().size(), 6u);
    (void)a;
}

TEST_F(Contacts2DTest, TouchAndSeparateBetweenDispatchesGiveEnterThenExit)
{
    Ball("A", Vector3f(0, 0, 0));
    GameObject* b = Ball("B", Vector3f(0.9f, 0, 0));
    StepWorldOnly();
    Tr(b)->SetPosition(Vector3f(5, 0, 0));
    StepWorldOnly();
    Dispatch();
    EXPECT_EQ(Entries("A:"), (std::vector<std::string>{"A:OnCollisionEnter2D:B", "A:OnCollisionExit2D:B"}));
    EXPECT_EQ(Entries("B:"), (std::vector<std::string>{"B:OnCollisionEnter2D:A", "B:OnCollisionExit2D:A"}));
}

TEST_F(Contacts2DTest, AColliderOfTwoFixturesEntersOnceAndExitsWhenTheLastStopsTouching)
{
    GameObject* pair = Make("Pair", Vector3f::zero);
    AddBody(pair)->m_Body->SetGravityScale(0.0f);
    AddCollider(pair, {TestShape2D::Circle(0.5f, Vector2f(-0.5f, 0)), TestShape2D::Circle(0.5f, Vector2f(0.5f, 0))});
    AddRecorder(pair);
    // A wide trigger touches both fixtures at once.
    GameObject* zone = Ball("Zone", Vector3f(0, 0.9f, 0), 0.6f, true);
    Step();
    EXPECT_EQ(Listener().FindRecord(*pair->QueryComponent<TestCollider2D>(), *zone->QueryComponent<TestCollider2D>())
                  ->touchingCount,
              2);
    EXPECT_EQ(Count("Pair:OnTriggerEnter2D:Zone"), 1);
    // Off the first fixture only: still touching.
    Tr(zone)->SetPosition(Vector3f(0.9f, 0.9f, 0));
    Step();
    EXPECT_EQ(Count("Pair:OnTriggerExit2D:Zone"), 0);
    EXPECT_EQ(Count("Pair:OnTriggerStay2D:Zone"), 1);
    Tr(zone)->SetPosition(Vector3f(9, 0, 0));
    Step();
    EXPECT_EQ(Count("Pair:OnTriggerExit2D:Zone"), 1);
    EXPECT_EQ(Count("Zone:OnTriggerExit2D:Pair"), 1);
}

TEST_F(Contacts2DTest, StaysNeedAnAwakeBody)
{
    // Two sleeping bodies.
    GameObject* a = Ball("A", Vector3f(0, 0, 0), 0.5f, true);
    GameObject* b = Ball("B", Vector3f(0.9f, 0, 0));
    Step();
    ASSERT_EQ(Count("A:OnTriggerEnter2D:B"), 1);
    a->QueryComponent<Rigidbody2D>()->m_Body->SetAwake(false);
    b->QueryComponent<Rigidbody2D>()->m_Body->SetAwake(false);
    Step(3);
    EXPECT_EQ(Count("A:OnTriggerStay2D:B"), 0);

    // A trigger on the ground and a collider of a Box2D body that belongs to no component.
    GameObject* zone = Make("Zone", Vector3f(10, 0, 0));
    AddCircle(zone, 0.5f, true);
    AddRecorder(zone);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.gravityScale = 0.0f;
    def.position.Set(10.5f, 0.0f);
    b2Body* bare = GetWorld2D()->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    GameObject* loose = Make("Loose", Vector3f(10.5f, 0, 0));
    TestCollider2D* looseCollider = AddCircle(loose);
    looseCollider->DestroyFixtures(false);
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Collider2D*>(looseCollider));
    looseCollider->GetFixtures().push_back(bare->CreateFixture(&fixture));
    Step(3);
    EXPECT_EQ(Count("Zone:OnTriggerEnter2D:Loose"), 1);
    EXPECT_EQ(Count("Zone:OnTriggerStay2D:Loose"), 0);
    looseCollider->DestroyFixtures(false);
    GetWorld2D()->DestroyBody(bare);
}

TEST_F(Contacts2DTest, AStayThatReachedNobodyReachesATakerThatCameSince)
{
    enum How
    {
        kRecorderAdded,
        kDeliverySwitchedOn,
    };
    MessageDispatchTable* table = GetMessageDispatchTable();
    for (const How how : {kRecorderAdded, kDeliverySwitchedOn})
    {
        const bool added = how == kRecorderAdded;
        const float x = added ? 0.0f : 20.0f;
        GameObject* a = QuietBall(added ? "A1" : "A2", Vector3f(x, 0, 0));
        GameObject* b = QuietBall(added ? "B1" : "B2", Vector3f(x + 0.9f, 0, 0));
        if (!added)
        {
            AddRecorder(a);
            table->SetDelivery(kOnCollisionStay2D.messageID, ContactRecorder2D::kClassID, false);
        }
        // The enter, then stays nobody takes.
        Step(3);
        const std::string stay = std::string(a->GetName()) + ":OnCollisionStay2D:" + b->GetName();
        EXPECT_EQ(Count(stay), 0);
        if (added)
            AddRecorder(a);
        else
            table->SetDelivery(kOnCollisionStay2D.messageID, ContactRecorder2D::kClassID, true);
        Step();
        EXPECT_EQ(Count(stay), 1) << (added ? "recorder added" : "delivery switched on");
        DestroyGameObjectHierarchy(*a);
        DestroyGameObjectHierarchy(*b);
    }
}

TEST_F(Contacts2DTest, ATakerAddedDuringTheDispatchHearsTheStaysSentAfterIt)
{
    GameObject* x = Ball("X", Vector3f(0, 0, 0));
    QuietBall("Y", Vector3f(0.9f, 0, 0));
    GameObject* z = QuietBall("Z", Vector3f(20, 0, 0));
    QuietBall("W", Vector3f(20.9f, 0, 0));
    // The enters, then a stay X hears and one of Z's that nobody takes.
    Step(2);
    ASSERT_EQ(Count("X:OnCollisionStay2D:Y"), 1);
    bool added = false;
    bool zAfterX = false;
    ContactRecorder2D::Hook() = [&](ContactRecorder2D&, const std::string& entry) {
        if (added || entry != "X:OnCollisionStay2D:Y")
            return;
        added = true;
        const int ofX = IndexOfPending(Listener(), x->QueryComponent<TestCollider2D>());
        const int ofZ = IndexOfPending(Listener(), z->QueryComponent<TestCollider2D>());
        ASSERT_GE(ofZ, 0);
        zAfterX = ofZ > ofX;
        AddRecorder(z);
    };
    Step();
    ContactRecorder2D::Hook() = nullptr;
    ASSERT_TRUE(added);
    // Z's stay of this dispatch reaches the new recorder when it comes after X's.
    EXPECT_EQ(Count("Z:OnCollisionStay2D:W"), zAfterX ? 1 : 0);
    Step();
    EXPECT_EQ(Count("Z:OnCollisionStay2D:W"), zAfterX ? 2 : 1);
}

TEST_F(Contacts2DTest, AStayNobodyTakesIsAmongTheMessagesOnlyWithAnAwakeBody)
{
    GameObject* x = Ball("X", Vector3f(0, 0, 0));
    QuietBall("Y", Vector3f(0.9f, 0, 0));
    GameObject* awake = QuietBall("Awake", Vector3f(20, 0, 0));
    QuietBall("AwakeToo", Vector3f(20.9f, 0, 0));
    GameObject* asleep = QuietBall("Asleep", Vector3f(-20, 0, 0));
    GameObject* asleepToo = QuietBall("AsleepToo", Vector3f(-20.9f, 0, 0));
    Step(2);
    for (GameObject* go : {asleep, asleepToo})
        go->QueryComponent<Rigidbody2D>()->m_Body->SetAwake(false);
    // X's stay is sent: the messages are written out, the two quiet stays among them as
    // their bodies say.
    int ofAwake = -2, ofAsleep = -2;
    ContactRecorder2D::Hook() = [&](ContactRecorder2D&, const std::string& entry) {
        if (entry != "X:OnCollisionStay2D:Y")
            return;
        ofAwake = IndexOfPending(Listener(), awake->QueryComponent<TestCollider2D>());
        ofAsleep = IndexOfPending(Listener(), asleep->QueryComponent<TestCollider2D>());
    };
    Step();
    ContactRecorder2D::Hook() = nullptr;
    EXPECT_GE(ofAwake, 0);
    EXPECT_EQ(ofAsleep, -1);
    (void)x;
}

TEST_F(Contacts2DTest, DispatchesAfterOnesThatReachedNobodyStillFindWhatReachesATaker)
{
    // A quiet pair at rest, a recorder apart, and a pair with a recorder whose bodies sleep:
    // step after step nothing reaches a component.
    QuietBall("A", Vector3f(0, 0, 0));
    GameObject* b = QuietBall("B", Vector3f(0.9f, 0, 0));
    GameObject* x = Ball("X", Vector3f(10, 0, 0));
    GameObject* s = Ball("S", Vector3f(-10, 0, 0));
    GameObject* t = QuietBall("T", Vector3f(-10.9f, 0, 0));
    Step(2);
    for (GameObject* go : {s, t})
        go->QueryComponent<Rigidbody2D>()->m_Body->SetAwake(false);
    Step(3);
    ASSERT_EQ(Count("S:OnCollisionStay2D:T"), 1);
    ASSERT_EQ(ContactRecorder2D::Log().size(), 2u);
    // A contact of the recorder begins, then ends.
    Tr(x)->SetPosition(Vector3f(0, 0.9f, 0));
    Step();
    EXPECT_EQ(Count("X:OnCollisionEnter2D:A"), 1);
    Tr(x)->SetPosition(Vector3f(10, 0, 0));
    Step(2);
    EXPECT_EQ(Count("X:OnCollisionExit2D:A"), 1);
    // The sleeping pair's stays come back with an awake body.
    s->QueryComponent<Rigidbody2D>()->m_Body->SetAwake(true);
    Step();
    EXPECT_EQ(Count("S:OnCollisionStay2D:T"), 2);
    // The quiet pair parts: its record goes, the sleeping pair's stays.
    t->QueryComponent<Rigidbody2D>()->m_Body->SetAwake(false);
    s->QueryComponent<Rigidbody2D>()->m_Body->SetAwake(false);
    Step(2);
    Tr(b)->SetPosition(Vector3f(30, 0, 0));
    Step(2);
    EXPECT_EQ(Listener().GetRecordCount(), 1u);
    EXPECT_EQ(Count("S:OnCollisionStay2D:T"), 2);
}

TEST_F(Contacts2DTest, ABodysObjectHearsEachOfItsCollidersAndAChildColliderHearsItsOwn)
{
    GameObject* parent = Ball("Parent", Vector3f(0, 0, 0));
    GameObject* child = Make("Child", Vector3f(0, 2, 0), parent);
    AddCircle(child);
    AddRecorder(child);
    Ball("Left", Vector3f(-0.9f, 0, 0));
    Ball("Top", Vector3f(0, 2.9f, 0));
    Step();
    // The parent's own collider: the parent once. The child's collider: the parent (the
    // body's object) and the child.
    EXPECT_EQ(Count("Parent:OnCollisionEnter2D:Left"), 1);
    EXPECT_EQ(Count("Parent:OnCollisionEnter2D:Top"), 1);
    EXPECT_EQ(Count("Child:OnCollisionEnter2D:Top"), 1);
    EXPECT_EQ(Count("Child:OnCollisionEnter2D:Left"), 0);
    EXPECT_EQ(Count("Top:OnCollisionEnter2D:Child"), 1);
}

TEST_F(Contacts2DTest, AColliderDisabledInACallbackStopsTheRestOfItsSendsWhenTheSettingsSaySo)
{
    for (const bool stops : {false, true})
    {
        settings->SetChangeStopsCallbacks(stops);
        ContactRecorder2D::Log().clear();
        GameObject* a = Ball(stops ? "A2" : "A1", Vector3f(stops ? 20.0f : 0.0f, 0, 0));
        GameObject* b = Ball(stops ? "B2" : "B1", Vector3f(stops ? 20.9f : 0.9f, 0, 0));
        TestCollider2D* bCollider = b->QueryComponent<TestCollider2D>();
        // The first receiver disables the other side's collider.
        ContactRecorder2D::Hook() = [&](ContactRecorder2D&, const std::string&) {
            if (bCollider->GetEnabled())
                bCollider->SetEnabled(false);
        };
        Step();
        ContactRecorder2D::Hook() = nullptr;
        const std::string aName = a->GetName(), bName = b->GetName();
        // Side A hears first (its record names it first by instance ID or contact order).
        const int heard = Count(aName + ":OnCollisionEnter2D:" + bName) + Count(bName + ":OnCollisionEnter2D:" + aName);
        EXPECT_EQ(heard, stops ? 1 : 2) << (stops ? "stops" : "goes on");
        // The pair was dropped with the disabled collider: no exit follows.
        Step();
        EXPECT_EQ(Listener().GetRecordCount(), 0u);
        EXPECT_EQ(Count(aName + ":OnCollisionExit2D:" + bName), 0);
        DestroyGameObjectHierarchy(*a);
        DestroyGameObjectHierarchy(*b);
    }
}

TEST_F(Contacts2DTest, AMessageReachesItsOnlyTakerAmongMessagesNobodyTakes)
{
    // One recorder in the step's messages, on one of the objects a contact's messages go
    // to; every other object, and a pair elsewhere, takes none.
    enum Where
    {
        kBodyObjectA,
        kBodyObjectB,
        kChildOfBodyB,
        kColliderWithoutBody,
    };
    const struct
    {
        Where where;
        const char* receiver;
        const char* other;
    } cases[] = {
        {kBodyObjectA, "A", "B"},
        {kBodyObjectB, "B", "A"},
        {kChildOfBodyB, "BChild", "A"},
        {kColliderWithoutBody, "Ground", "A"},
    };
    float x = 0.0f;
    for (const auto& c : cases)
    {
        ContactRecorder2D::Log().clear();
        GameObject* quietA = QuietBall("QuietA", Vector3f(x, 5, 0));
        GameObject* quietB = QuietBall("QuietB", Vector3f(x + 0.9f, 5, 0));
        GameObject* a = QuietBall("A", Vector3f(x, 0, 0));
        GameObject* b = nullptr;
        GameObject* receiver = nullptr;
        switch (c.where)
        {
        case kBodyObjectA:
        case kBodyObjectB:
            b = QuietBall("B", Vector3f(x + 0.9f, 0, 0));
            receiver = c.where == kBodyObjectA ? a : b;
            break;
        case kChildOfBodyB:
        {
            b = Make("B", Vector3f(x + 0.9f, 2, 0));
            AddBody(b)->m_Body->SetGravityScale(0.0f);
            receiver = Make("BChild", Vector3f(x + 0.9f, 0, 0), b);
            AddCircle(receiver);
            break;
        }
        case kColliderWithoutBody:
            b = Make("Ground", Vector3f(x + 0.9f, 0, 0));
            AddCircle(b);
            receiver = b;
            break;
        }
        AddRecorder(receiver);
        const std::string prefix = std::string(c.receiver) + ":OnCollision";
        const std::string from = std::string(":") + c.other;
        Step();
        EXPECT_EQ(Count(prefix + "Enter2D" + from), 1) << c.receiver;
        Step();
        EXPECT_EQ(Count(prefix + "Stay2D" + from), 1) << c.receiver;
        Tr(a)->SetPosition(Vector3f(x, -20, 0));
        Step();
        EXPECT_EQ(Count(prefix + "Exit2D" + from), 1) << c.receiver;
        EXPECT_EQ(ContactRecorder2D::Log().size(), 3u) << c.receiver;
        for (GameObject* go : {quietA, quietB, a, b})
            DestroyGameObjectHierarchy(*go);
        x += 10.0f;
    }
}

TEST_F(Contacts2DTest, ThePairMapGrowsWithItsPairsAndShrinksAfterTheyGo)
{
    GameObject* zone = Make("Zone", Vector3f::zero);
    AddCircle(zone, 10.0f, true);
    std::vector<GameObject*> balls;
    for (int i = 0; i < 40; ++i)
        balls.push_back(Ball(("Ball" + std::to_string(i)).c_str(), Vector3f(float(i % 8), float(i / 8), 0), 0.1f));
    Step();
    EXPECT_EQ(Listener().GetRecordCount(), 40u);
    // 40 live pairs: the smallest power of two whose half holds them.
    EXPECT_EQ(Listener().GetBucketCount(), 128u);
    for (GameObject* ball : balls)
        Tr(ball)->SetPosition(Tr(ball)->GetPosition() + Vector3f(100, 0, 0));
    Step();
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
    // The next insertion finds the table too large for what it holds.
    Tr(balls[0])->SetPosition(Vector3f::zero);
    Step();
    EXPECT_EQ(Listener().GetRecordCount(), 1u);
    EXPECT_EQ(Listener().GetBucketCount(), 32u);
}

} // namespace physics2d_test
