/*
 * Drives small scenes and checks what physics reports to game objects: pair filtering, collision
 * and trigger messages, raycasts and breaking joints. Recorder components write messages to one
 * static log as "Receiver:Message:Other", with the force as the last part for a joint break, and
 * the tests compare or count those entries after stepping the scene. The messages that recorders
 * ask for are a static mask, so a test that needs a certain mask sets it before adding them. In
 * the collision tests the body is then told through SupportedMessagesChanged, once the recorders
 * are in place.
 */
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

using namespace physics_test;

namespace
{
class PhysicsReportsTest : public PhysicsFixture
{
protected:
    static size_t CountOf(const std::string& entry)
    {
        const auto& log = MessageRecorder::Log();
        return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
    }
};

physx::PxFilterData Data(uint32_t word0, uint32_t word2 = 0)
{
    return physx::PxFilterData(word0, 0, word2, 0);
}
} // namespace

TEST_F(PhysicsReportsTest, FilterShaderAppliesTheLayerMatrixTheExcludeBitAndTriggers)
{
    SettingsVector<uint32_t> matrix(32, 0xFFFFFFFFu);
    matrix[2] &= ~(1u << 9);
    manager->SetLayerCollisionMatrix(matrix);
    // Flags combine by OR: 0x21C03 holds layer 3 in its low byte and 0x21C above it, giving 1025 |
    // 0x21C = 1565. The fourth row has layers 2 and 9, whose bit was cleared above; the fifth is
    // suppressed by bit 0x10 of word2 although its layers collide. In the last, 4 on the first
    // side meets 1 on the second and adds 2049, giving 3073.
    struct Case
    {
        uint32_t attributes0, attributes1;
        physx::PxFilterData data0, data1;
        uint16_t filter;
        uint32_t pairFlags;
    } cases[] = {
        {0, 0, Data(0), Data(0), 0, 1025},
        {physx::kPxFilterObjectTrigger, 0, Data(0), Data(0), 0, 20},
        // Extra bits above the layer byte are added to the pair flags.
        {0, 0, Data(0x21C00 | 3), Data(1), 0, 1025 | 0x21C},
        {0, 0, Data(2), Data(9), physx::PxFilterFlag::eSUPPRESS, 0},
        {0, 0, Data(0, 0x10), Data(0), physx::PxFilterFlag::eSUPPRESS, 0},
        // Continuous detection asked by matching word2 bits.
        {0, 0, Data(0, 4), Data(0, 1), 0, 1025 | 2049},
    };
    for (const Case& c : cases)
    {
        // A starting value that no row expects, so a suppressed pair passes only if the shader
        // itself writes 0.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(SimulationFilterShader(c.attributes0, c.data0, c.attributes1, c.data1, flags, nullptr, 0), c.filter);
        EXPECT_EQ(flags, c.pairFlags) << c.data0.word0 << " " << c.data1.word0;
    }
}

TEST_F(PhysicsReportsTest, IgnoredPairsAreFoundThroughTheFirstCollidersList)
{
    TestCollider* a = AddSphere(Make("A", Vector3f(0, 0, 0)), 1.0f);
    TestCollider* b = AddSphere(Make("B", Vector3f(5, 0, 0)), 1.0f);
    // The entry goes into a's list alone, so the lookup succeeds with a's data first and fails
    // with b's first. The argument order therefore matters.
    a->IgnoreCollisionWith(*b, true);
    EXPECT_TRUE(IsIgnoredPair3D(a->GetShape()->getSimulationFilterData(), b->GetShape()->getSimulationFilterData()));
    EXPECT_FALSE(IsIgnoredPair3D(b->GetShape()->getSimulationFilterData(), a->GetShape()->getSimulationFilterData()));
    EXPECT_FALSE(IsIgnoredPair3D(physx::PxFilterData(), a->GetShape()->getSimulationFilterData()));
    a->IgnoreCollisionWith(*b, false);
    EXPECT_FALSE(IsIgnoredPair3D(a->GetShape()->getSimulationFilterData(), b->GetShape()->getSimulationFilterData()));
}

TEST_F(PhysicsReportsTest, LayerChangeRewritesOnlyTheLowByteOfWordZero)
{
    GameObject* go = Make("Layered", Vector3f::zero);
    Rigidbody* body = AddBody(go);
    MessageRecorder::s_Supported = 2; // collision enter/exit wanted
    AddRecorder(go);
    TestCollider* collider = AddSphere(go, 0.5f);
    body->SupportedMessagesChanged(go->GetSupportedMessages());
    // The layer is still 0, so the low byte is empty. The bits above it, 0x214 once shifted down
    // by 8, are of the kind the filter shader adds to the pair flags; a layer change that rewrote
    // the whole word would lose them.
    EXPECT_EQ(collider->GetShape()->getSimulationFilterData().word0, 0x21400u);
    go->SetLayer(7);
    EXPECT_EQ(collider->GetShape()->getSimulationFilterData().word0, 0x21400u | 7u);
    EXPECT_EQ(collider->GetShape()->getQueryFilterData().word0 & 0xFFu, 7u);
    EXPECT_EQ(ColliderFromFilterData(collider->GetShape()->getSimulationFilterData()), collider);
}

TEST_F(PhysicsReportsTest, CollisionsReachTheBodysObjectEnterThenExit)
{
    MessageRecorder::s_Supported = 2;
    GameObject* wall = Make("Wall", Vector3f(2, 0, 0));
    AddBox(wall, Vector3f(0.5f, 5, 5));
    AddRecorder(wall);
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0));
    Rigidbody* body = AddBody(ball);
    body->SetUseGravity(false);
    // The collider sits on a child: messages go to the body's object.
    GameObject* shell = Make("Shell", Vector3f(0, 0, 0), ball);
    AddSphere(shell, 0.5f);
    AddRecorder(ball);
    AddRecorder(shell);
    body->SupportedMessagesChanged(ball->GetSupportedMessages());
    body->SetVelocity(Vector3f(50, 0, 0));
    Step(3);
    // The ball's body object receives the message, while the wall, which has no body, is told of
    // Shell, the object that holds the collider. Counts of one after three steps show that enter
    // is not repeated.
    EXPECT_EQ(CountOf("Ball:OnCollisionEnter:Wall"), 1u);
    EXPECT_EQ(CountOf("Wall:OnCollisionEnter:Shell"), 1u);
    EXPECT_EQ(CountOf("Shell:OnCollisionEnter:Wall"), 0u);
    ASSERT_FALSE(MessageRecorder::Contacts().empty());
    const ContactRecord& first = MessageRecorder::Contacts().front();
    EXPECT_LE(first.points.size(), ContactRecord::kMaxPoints);
    // The order within the pair is not fixed here, so the body may be in either slot.
    EXPECT_EQ(first.bodies[0] == body || first.bodies[1] == body, true);
    // Pulled away: the pair ends with an exit message.
    body->SetPosition(Vector3f(-10, 0, 0));
    body->SetVelocity(Vector3f::zero);
    Step(1);
    EXPECT_EQ(CountOf("Ball:OnCollisionExit:Wall"), 1u);
}

TEST_F(PhysicsReportsTest, TriggersSendEnterStayAndExitAlongTheMessageRules)
{
    MessageRecorder::s_Supported = 512; // OnTriggerStay wanted
    GameObject* zone = Make("Zone", Vector3f(0, 0, 0));
    AddBox(zone, Vector3f(2, 2, 2), true);
    AddRecorder(zone);
    GameObject* ball = Make("Ball", Vector3f(10, 0, 0));
    Rigidbody* body = AddBody(ball);
    body->SetUseGravity(false);
    AddSphere(ball, 0.5f);
    AddRecorder(ball);
    Step(1);
    EXPECT_TRUE(MessageRecorder::Log().empty());
    body->SetPosition(Vector3f(0, 0, 0));
    Step(1);
    // Enter messages arrive although the mask set above asks for stay. Both objects are told, yet
    // the manager keeps a single pair.
    EXPECT_EQ(CountOf("Zone:OnTriggerEnter:Ball"), 1u);
    EXPECT_EQ(CountOf("Ball:OnTriggerEnter:Zone"), 1u);
    EXPECT_EQ(manager->GetTriggerPairCount(), 1u);
    Step(2);
    // A lower bound: the two steps give at least one stay each, and the enter step may have added
    // another.
    EXPECT_GE(CountOf("Zone:OnTriggerStay:Ball"), 2u);
    body->SetPosition(Vector3f(10, 0, 0));
    Step(1);
    EXPECT_EQ(CountOf("Zone:OnTriggerExit:Ball"), 1u);
    EXPECT_EQ(CountOf("Ball:OnTriggerExit:Zone"), 1u);
    EXPECT_EQ(manager->GetTriggerPairCount(), 0u);
}

TEST_F(PhysicsReportsTest, DestroyingABodyInsideATriggerEndsThePairWithoutDanglingColliders)
{
    GameObject* zone = Make("Zone", Vector3f(0, 0, 0));
    AddBox(zone, Vector3f(2, 2, 2), true);
    AddRecorder(zone);
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0));
    Rigidbody* body = AddBody(ball);
    body->SetUseGravity(false);
    AddSphere(ball, 0.5f);
    Step(1);
    EXPECT_EQ(CountOf("Zone:OnTriggerEnter:Ball"), 1u);
    // A body leaving the scene drops its pairs silently.
    DestroyGameObjectHierarchy(*ball);
    Step(2);
    EXPECT_EQ(manager->GetTriggerPairCount(), 0u);
    EXPECT_EQ(CountOf("Zone:OnTriggerStay:Ball"), 0u);
}

TEST_F(PhysicsReportsTest, RaycastsFilterByLayerTriggersAndStartInside)
{
    // Along the ray from the origin lie Zone at 1.5, Near at 3, Far at 6 on layer 4 and Body at 9.
    // These distances decide which hit is the closest.
    GameObject* near = Make("Near", Vector3f(3, 0, 0));
    AddBox(near, Vector3f(0.5f, 0.5f, 0.5f));
    GameObject* far = Make("Far", Vector3f(6, 0, 0));
    AddSphere(far, 0.5f);
    far->SetLayer(4);
    GameObject* zone = Make("Zone", Vector3f(1.5f, 0, 0));
    AddBox(zone, Vector3f(0.25f, 1, 1), true);
    GameObject* bodyObject = Make("Body", Vector3f(9, 0, 0));
    Rigidbody* body = AddBody(bodyObject);
    body->SetUseGravity(false);
    AddSphere(bodyObject, 0.5f);

    const Vector3f origin(0, 0, 0), right(1, 0, 0);
    // With all layers, counting the trigger gives 4 hits, and ignoring it leaves 3 with Near
    // first. Mask 1 << 4 = 16 leaves Far alone, and a mask of 0 hits nothing, which a null name
    // stands for.
    struct Case
    {
        uint32_t mask;
        int32_t triggers;
        const char* first;
        size_t all;
    } cases[] = {
        {0xFFFFFFFFu, kQueryTriggerUseGlobal, "Zone", 4},
        {0xFFFFFFFFu, kQueryTriggerIgnore, "Near", 3},
        {1u << 4, kQueryTriggerCollide, "Far", 1},
        {0u, kQueryTriggerCollide, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        RaycastHitRecord hit;
        const bool found = RaycastClosest(origin, right, hit, c.mask, c.triggers, INFINITY);
        EXPECT_EQ(found, c.first != nullptr) << c.mask;
        if (found)
        {
            EXPECT_STREQ(hit.collider->GetGameObject().GetName(), c.first);
            EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);
        }
        EXPECT_EQ(RaycastAll(origin, right, c.mask, c.triggers, INFINITY).size(), c.all) << c.mask;
    }
    // The global setting decides for interaction 0.
    SettingsVector<uint32_t> unchanged = manager->GetLayerCollisionMatrix();
    (void)unchanged;
    // A ray starting inside the box does not report it.
    RaycastHitRecord inside;
    // x = 3 is the centre of Near, so the next solid ahead is Far at 6.
    ASSERT_TRUE(RaycastClosest(Vector3f(3, 0, 0), right, inside, ~0u, kQueryTriggerIgnore, 100.0f));
    EXPECT_STREQ(inside.collider->GetGameObject().GetName(), "Far");
    // A body that detects no collisions is never hit.
    body->SetDetectCollisions(false);
    RaycastHitRecord behind;
    EXPECT_TRUE(RaycastClosest(Vector3f(7, 0, 0), right, behind, ~0u, kQueryTriggerIgnore, 100.0f) == false);
    // The module interface answers with the body's object.
    body->SetDetectCollisions(true);
    EXPECT_EQ(GetIRaycast()->RaycastFirstGameObject(Vector3f(7, 0, 0), right, 100.0f, ~0u), bodyObject);
}

TEST_F(PhysicsReportsTest, RaycastAllReturnsEveryHitPastTheBufferSize)
{
    // The slabs at x = 1 to 140 each give the ray one hit, and the result must hold them all
    // however the hits are buffered.
    for (int i = 0; i < 140; ++i)
    {
        GameObject* go = Make("Slab", Vector3f(1.0f + i, 0, 0));
        AddBox(go, Vector3f(0.1f, 1, 1));
    }
    EXPECT_EQ(RaycastAll(Vector3f(0, 0, 0), Vector3f(1, 0, 0), ~0u, kQueryTriggerIgnore, INFINITY).size(), 140u);
}

TEST_F(PhysicsReportsTest, AJointPastItsBreakForceReportsTheForceAndIsDestroyedAfter)
{
    // A pull of 10 keeps the loads round: 3 kg gives 30 N, between the limits 25 and 35, and on a
    // 1 m arm 30 N m, between 20 and 40.
    manager->SetGravity(Vector3f(0.0f, -10.0f, 0.0f));
    struct Case
    {
        const char* what;
        float breakForce, breakTorque;
        Vector3f anchor; // in the weight's space
        bool breaks;
    } cases[] = {
        // A 3 kg weight hangs on a ball at its centre: the joint holds 30 N.
        {"a force over the limit", 25.0f, std::numeric_limits<float>::infinity(), Vector3f::zero, true},
        {"a force under the limit", 35.0f, std::numeric_limits<float>::infinity(), Vector3f::zero, false},
        {"no limit", std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), Vector3f::zero,
         false},
        // Held 1 m to its side by a fixed joint: 30 N m of torque as well.
        {"a torque over the limit", std::numeric_limits<float>::infinity(), 20.0f, Vector3f(1, 0, 0), true},
        {"a torque under the limit", std::numeric_limits<float>::infinity(), 40.0f, Vector3f(1, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MessageRecorder::Log().clear();
        GameObject* weight = Make("Weight", Vector3f(0, 5, 0));
        Rigidbody* body = AddBody(weight);
        body->SetMass(3.0f);
        AddRecorder(weight);
        // The last argument picks the ball joint for a centre anchor and the fixed joint for the
        // arm; a ball would let the weight swing and carry no torque.
        TestJoint* joint = AddJoint(weight, nullptr, c.anchor, c.anchor == Vector3f::zero);
        ASSERT_NE(joint, nullptr);
        joint->SetBreakForce(c.breakForce);
        joint->SetBreakTorque(c.breakTorque);
        // Kept because the pointer cannot be used once the joint has broken and been destroyed,
        // while a lookup by id still can.
        const int32_t id = joint->GetInstanceID();
        Step(5);
        if (c.breaks)
        {
            // The payload is the force the joint applied in the step that broke it: the
            // weight's 30 N on a ball at its centre; less on the arm, where it starts to turn.
            ASSERT_EQ(MessageRecorder::Log().size(), 1u);
            if (c.anchor == Vector3f::zero)
                EXPECT_EQ(MessageRecorder::Log()[0], "Weight:OnJointBreak:30");
            else
                EXPECT_EQ(MessageRecorder::Log()[0].rfind("Weight:OnJointBreak:", 0), 0u) << MessageRecorder::Log()[0];
            EXPECT_EQ(FindObjectInMap(id), nullptr) << "the broken joint is destroyed";
            Step(10);
            EXPECT_LT(Tr(weight)->GetPosition().y, 4.9f) << "nothing holds the weight";
        }
        else
        {
            EXPECT_TRUE(MessageRecorder::Log().empty());
            ASSERT_EQ(FindObjectInMap(id), joint);
            EXPECT_NEAR(Magnitude(joint->GetCurrentForce()), 30.0f, 1.0f);
            EXPECT_NEAR(Tr(weight)->GetPosition().y, 5.0f, 0.01f);
            DestroyObjectImmediate(joint, false);
        }
        DestroyObjectImmediate(weight, false);
    }
}

TEST_F(PhysicsReportsTest, AScriptCannotDestroyTheBreakingJointItselfAndTwoJointsBreakInOneStep)
{
    manager->SetGravity(Vector3f(0.0f, -10.0f, 0.0f));
    GameObject* a = Make("A", Vector3f(0, 5, 0));
    GameObject* b = Make("B", Vector3f(3, 5, 0));
    Rigidbody* bodyA = AddBody(a);
    Rigidbody* bodyB = AddBody(b);
    // With gravity at 10 the joints carry 10 N and 20 N, both well over the limit of 1, so both
    // break in the same step.
    bodyA->SetMass(1.0f);
    bodyB->SetMass(2.0f);
    AddRecorder(a);
    AddRecorder(b);
    TestJoint* jointA = AddJoint(a, nullptr, Vector3f::zero, true);
    TestJoint* jointB = AddJoint(b, nullptr, Vector3f::zero, true);
    jointA->SetBreakForce(1.0f);
    jointB->SetBreakForce(1.0f);
    const int32_t idA = jointA->GetInstanceID(), idB = jointB->GetInstanceID();
    // The handler tries to destroy the joint at once: refused while the reports run.
    std::vector<bool> aliveInHandler;
    MessageRecorder::AfterMessage() = [&](const std::string&) {
        // The first message finds the list empty and picks joint A, the second picks B. This
        // relies on A being reported first, which the log comparison below confirms.
        Object* joint = FindObjectInMap(aliveInHandler.empty() ? idA : idB);
        DestroyObjectImmediate(joint, false);
        // The lookup is evaluated before push_back grows the list, so it asks about the same joint
        // as the destroy call.
        aliveInHandler.push_back(FindObjectInMap(aliveInHandler.empty() ? idA : idB) != nullptr);
    };
    LogCapture log;
    Step();
    EXPECT_EQ(MessageRecorder::Log(), (std::vector<std::string>{"A:OnJointBreak:10", "B:OnJointBreak:20"}));
    EXPECT_EQ(aliveInHandler, (std::vector<bool>{true, true}));
    // The step itself removes the broken joints once its reports are done, and by then immediate
    // destruction is allowed again.
    EXPECT_EQ(FindObjectInMap(idA), nullptr);
    EXPECT_EQ(FindObjectInMap(idB), nullptr);
    EXPECT_FALSE(IsImmediateDestroyForbidden());
}

TEST_F(PhysicsReportsTest, AJointOutlivesItsBodyAndAReleasedJointReportsNothing)
{
    manager->SetGravity(Vector3f(0.0f, -10.0f, 0.0f));
    GameObject* holder = Make("Holder", Vector3f(0, 5, 0));
    GameObject* weight = Make("Weight", Vector3f(0, 4, 0));
    Rigidbody* held = AddBody(holder);
    Rigidbody* body = AddBody(weight);
    AddRecorder(weight);
    // The anchor is 1 above the weight at y = 4, which is the holder's centre at y = 5.
    TestJoint* joint = AddJoint(weight, held, Vector3f(0, 1, 0), true);
    ASSERT_NE(joint, nullptr);
    // The connected body goes first: the joint holds nothing, breaks never, and still goes
    // cleanly.
    DestroyObjectImmediate(held, false);
    // With a limit of 0 even a small load would break the joint, so the empty log shows that it
    // carries none without its connected body.
    joint->SetBreakForce(0.0f);
    Step(3);
    EXPECT_TRUE(MessageRecorder::Log().empty());
    EXPECT_EQ(Magnitude(joint->GetCurrentForce()), 0.0f);
    DestroyObjectImmediate(joint, false);
    // A joint destroyed in the step it breaks in is not reported: the report finds nobody.
    TestJoint* second = AddJoint(weight, nullptr, Vector3f::zero, true);
    ASSERT_NE(second, nullptr);
    second->SetBreakForce(0.5f);
    (void)body;
    // The hook is shared between tests and may still be set from another one; it must not run in
    // this step.
    MessageRecorder::AfterMessage() = nullptr;
    DestroyObjectImmediate(second, false);
    Step();
    EXPECT_TRUE(MessageRecorder::Log().empty());
}
