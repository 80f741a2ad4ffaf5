// The controller manager and the two callback objects that controller moves are given:
// hits recorded only for objects that handle "OnControllerColliderHit", positions kept as
// floats, controllers that the layer matrix keeps apart passing through each other, and
// the manager following the main scene.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/ControllerSupport.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

using namespace physics_test;
using namespace physx;

namespace
{
// A script stand-in that handles "OnControllerColliderHit".
class ControllerHitListener : public Component
{
    TALVO_OBJECT_CLASS(ControllerHitListener, Component, 136, false)
public:
    ControllerHitListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass()
    {
        // The handler can be empty: the tests read the hit report and need only that this class
        // has a handler for the message.
        RegisterMessageHandler(kClassID, kOnControllerColliderHit, [](Object*, int32_t, MessagePayload&) {}, 0);
    }
};

// The hit report is reached through a global getter and shared by the tests, so its hits are
// cleared both before and after each one.
class ControllerManagerTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        GetControllerHitReport().ClearHits();
    }
    void TearDown() override
    {
        // Controllers own actors in the scene, so they are purged before the base fixture tears
        // down. The manager can be null here, for instance when set-up did not get far enough to
        // make one.
        if (PxControllerManager* controllers = GetControllerManager())
            controllers->purgeControllers();
        GetControllerHitReport().ClearHits();
        PhysicsFixture::TearDown();
    }
    void RegisterMoreClasses() override
    {
        // MakeController adds the listener by class ID, which needs the class to be registered
        // first.
        RegisterClassCallbacks(ControllerHitListener::kClassID, &RegisterClass<ControllerHitListener>,
                               &ControllerHitListener::InitializeClass, nullptr, nullptr);
    }

    // A controller of radius 0.5 and height 1 for an object on the layer; the object
    // handles the hit message when listening.
    PxController* MakeController(const char* name, const Vector3f& position, uint32_t layer, bool listening)
    {
        GameObject* go = Make(name, position);
        go->SetLayer(layer);
        // Without a listener the Transform stands in as owner, so the user data still names a
        // component of the object, but one that does not handle the message.
        Component* owner = Tr(go);
        if (listening)
        {
            EngineString error;
            owner = AddComponent(*go, ControllerHitListener::kClassID, nullptr, &error);
        }
        // PhysX measures a capsule's height between the centres of its two end spheres, so the
        // whole capsule is 1 + 2 * 0.5 = 2 tall. Centred at y 1 it spans y 0 to 2.
        PxCapsuleControllerDesc desc;
        desc.position = PxExtendedVec3(position.x, position.y, position.z);
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.contactOffset = 0.05f;
        desc.reportCallback = &GetControllerHitReport();
        desc.userData = owner;
        PxController* controller = GetControllerManager()->createController(desc);
        // The controller's description carries no layer, so the layer is written into the shape's
        // filter data. Setting it on the game object alone would leave the shape without it.
        controller->getShape()->setSimulationFilterData(MakeColliderFilterData(nullptr, layer, 0));
        return controller;
    }

    static uint8_t Move(PxController& controller, const Vector3f& by)
    {
        // Only the controller-against-controller callback is given; the null arguments mean no
        // filter data and no scene query callback. The result is the set of
        // PxControllerCollisionFlag bits for the move.
        return controller.move(ToPx(by), 0.0001f, 0.02f,
                               PxControllerFilters(nullptr, nullptr, &GetControllerFilterCallback()));
    }
};
} // namespace

TEST_F(ControllerManagerTest, HitsAreRecordedOnlyForObjectsThatHandleTheMessage)
{
    GameObject* wall = Make("Wall", Vector3f(3.0f, 1.0f, 0.0f));
    TestCollider* wallCollider = AddBox(wall, Vector3f(0.5f, 2.0f, 2.0f));
    PxController* listening = MakeController("Listening", Vector3f(0.0f, 1.0f, 0.0f), 0, true);
    // The second lane lies 5 units along z. The walls cover z -2 to 2 and 3 to 7, so neither
    // controller can touch the other's wall.
    PxController* deaf = MakeController("Deaf", Vector3f(0.0f, 1.0f, 5.0f), 0, false);
    GameObject* otherWall = Make("OtherWall", Vector3f(3.0f, 1.0f, 5.0f));
    AddBox(otherWall, Vector3f(0.5f, 2.0f, 2.0f));

    const uint8_t flags = Move(*listening, Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_NE(0, flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
    // Stopped by the wall's face at x 2.5, a radius and the contact offset before it.
    EXPECT_NEAR(2.0f - 0.05f, listening->getPosition().x, 0.02f);
    ASSERT_EQ(1u, GetControllerHitReport().GetHits().size());
    const ControllerHitRecord& hit = GetControllerHitReport().GetHits()[0];
    EXPECT_EQ(static_cast<Object*>(wallCollider), hit.hit);
    EXPECT_NEAR(-1.0f, hit.normal[0], 1e-3f);
    EXPECT_NEAR(1.0f, hit.moveDirection[0], 1e-6f);
    // The record keeps the length of the requested move, 4, although the controller got only about
    // 1.95 far.
    EXPECT_NEAR(4.0f, hit.moveLength, 1e-6f);

    Move(*deaf, Vector3f(4.0f, 0.0f, 0.0f));
    // Being stopped short of 2.1 shows that the deaf controller did touch its wall, so the
    // unchanged count below comes from the missing handler and not from a missed contact.
    EXPECT_LT(deaf->getPosition().x, 2.1);
    EXPECT_EQ(1u, GetControllerHitReport().GetHits().size());
    // Obstacles are not recorded.
    PxControllerObstacleHit obstacle;
    // The listening controller is used on purpose: its owner handles the message, so only the kind
    // of hit can keep the record out.
    obstacle.controller = listening;
    GetControllerHitReport().onObstacleHit(obstacle);
    EXPECT_EQ(1u, GetControllerHitReport().GetHits().size());
}

TEST_F(ControllerManagerTest, AFarPositionIsRecordedAsTheNearestFloat)
{
    PxController* controller = MakeController("Far", Vector3f(0.0f, 1.0f, 0.0f), 0, true);
    PxControllerShapeHit hit;
    hit.controller = controller;
    // Extended positions are doubles. Floats near 1e10 are 1024 apart, so the added 1 is lost and
    // the nearest float is 1e10f. -0.1 has to be rounded as well, while 2.5 is exact.
    hit.worldPos = PxExtendedVec3(1e10 + 1.0, -0.1, 2.5);
    hit.worldNormal = PxVec3(0.0f, 1.0f, 0.0f);
    GetControllerHitReport().onShapeHit(hit);
    ASSERT_EQ(1u, GetControllerHitReport().GetHits().size());
    const ControllerHitRecord& record = GetControllerHitReport().GetHits()[0];
    EXPECT_EQ(1e10f, record.position[0]);
    EXPECT_EQ(static_cast<float>(-0.1), record.position[1]);
    EXPECT_EQ(2.5f, record.position[2]);
    EXPECT_EQ(nullptr, record.hit);
}

TEST_F(ControllerManagerTest, ControllersOnLayersTheMatrixSeparatesPassThroughEachOther)
{
    struct Case
    {
        bool separated;
        bool passes;
    };
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        SettingsVector<uint32_t> matrix(32, 0xFFFFFFFFu);
        if (c.separated)
        {
            // The bit is cleared in both rows, 8 and 9, so the matrix stays symmetric and the
            // answer does not depend on which controller moves.
            matrix[8] &= ~(1u << 9);
            matrix[9] &= ~(1u << 8);
        }
        manager->SetLayerCollisionMatrix(matrix);
        GetControllerHitReport().ClearHits();
        PxController* mover = MakeController("Mover", Vector3f(0.0f, 1.0f, 0.0f), 8, true);
        PxController* standing = MakeController("Standing", Vector3f(3.0f, 1.0f, 0.0f), 9, false);
        Move(*mover, Vector3f(6.0f, 0.0f, 0.0f));
        if (c.passes)
        {
            // Unhindered, the mover covers all 6 units, straight through the controller standing
            // at x 3.
            EXPECT_NEAR(6.0, mover->getPosition().x, 1e-4);
            EXPECT_TRUE(GetControllerHitReport().GetHits().empty());
        }
        else
        {
            // Two radii and the contact offset before the standing controller: 3 - 0.5 - 0.5 -
            // 0.05 = 1.95.
            EXPECT_NEAR(2.0 - 0.05, mover->getPosition().x, 0.02);
            ASSERT_EQ(1u, GetControllerHitReport().GetHits().size());
            // The standing controller does not listen, so its user data is its Transform. The
            // mover's owner decides whether a hit is recorded; the other side need not handle the
            // message.
            EXPECT_EQ(standing->getUserData(), GetControllerHitReport().GetHits()[0].hit);
        }
        // The callback returns true for a pair that should collide, hence the negation.
        EXPECT_EQ(!c.separated, GetControllerFilterCallback().filter(*mover, *standing));
        // Both cases use the same positions, so the first pair must be gone before the second is
        // made.
        GetControllerManager()->purgeControllers();
    }
}

TEST_F(ControllerManagerTest, TheManagerIsMadeAgainWithTheScene)
{
    PxControllerManager* before = GetControllerManager();
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(GetPhysXScene(), &before->getScene());
    MakeController("Old", Vector3f(0.0f, 1.0f, 0.0f), 0, false);
    GetControllerManager()->purgeControllers();
    // An empty scene after a level load is made again, and the manager with it.
    manager->RecreateSceneAfterLevelLoad();
    // The manager is fetched again because the pointer taken before the rebuild may no longer be
    // valid. For the same reason the two pointers are not compared.
    ASSERT_NE(nullptr, GetControllerManager());
    EXPECT_EQ(GetPhysXScene(), &GetControllerManager()->getScene());
    EXPECT_EQ(0u, GetControllerManager()->getNbControllers());
    // Controllers made now live in the new scene.
    PxController* controller = MakeController("New", Vector3f(0.0f, 1.0f, 0.0f), 0, false);
    EXPECT_EQ(GetPhysXScene(), controller->getScene());
}
