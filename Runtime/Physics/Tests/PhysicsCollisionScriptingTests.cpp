// The managed Collision a collision message carries, built from a contact record for the
// side that receives it, and the class cache it is made from.
#include <cstring>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Collision.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/PhysicsScripting.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

using namespace physics_test;

namespace
{
void StartManagedRuntime()
{
    // Every test's SetUp comes through here, so the check keeps the runtime from being initialized
    // twice in one process. A failed ASSERT_TRUE returns from this function only; the caller goes
    // on.
    if (!aot::IsInitialized())
    {
        aot::InitOptions options;
        ASSERT_TRUE(aot::Initialize(options));
    }
}

// Without the engine's managed image the two required classes are reported, the others
// are quietly null, and no collision object can be made.
[[noreturn]] void LookUpWithoutTheEngineImage()
{
    StartManagedRuntime();
    // The capture has to be in place before the class lookup, since the errors logged during that
    // lookup make up the first part of the report.
    LogCapture log;
    const PhysicsScriptClasses& classes = GetPhysicsScriptClasses();
    std::string report;
    for (const std::string& error : log.Errors())
        report += error + "; ";
    // "optional null" needs all three classes to be null; a single one found turns the report into
    // "optional found".
    report += classes.clothSphereColliderPair == nullptr && classes.contactPoint == nullptr &&
                      classes.raycastHit == nullptr
                  ? "optional null"
                  : "optional found";
    ContactRecord record;
    report += ConvertContactToCollision(record) == nullptr ? "; no collision" : "; a collision";
    // The report goes to stderr because that is the stream a death test matches its pattern
    // against.
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(nullptr);
    // _exit skips static destructors and exit handlers, and it does not flush stdio, hence the
    // explicit flush before it. The code 0 is what the parent's ExitedWithCode(0) expects.
    _exit(0);
}

// The threadsafe style starts the test binary anew for the child, so the child does not inherit an
// engine image that another test has registered. That matters because registration lasts for the
// rest of a process.
TEST(PhysicsCollisionScriptingDeathTest, RequiredClassesAreReportedWhenMissing)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The anchors tie the pattern to the whole output: the Collision error, then the
    // ControllerColliderHit error, then the two closing phrases. A further error or a changed
    // order fails the test.
    EXPECT_EXIT(LookUpWithoutTheEngineImage(), ::testing::ExitedWithCode(0),
                "^Unable to find type \\[TalvoEngine.dll\\]TalvoEngine.Collision; Unable to find type "
                "\\[TalvoEngine.dll\\]TalvoEngine.ControllerColliderHit; optional null; no collision\n$");
}

class PhysicsCollisionScriptingTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        StartManagedRuntime();
        // A function-local static registers the image once per process, in the first SetUp that
        // gets here; later tests reuse it.
        static aot::Image* const image = RegisterTalvoEngineImage();
        (void)image;
        PhysicsFixture::SetUp();
        // Wrappers of the test's colliders and body, as the scripting manager would make them.
        colliderClass = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "Collider");
        bodyClass = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "Rigidbody");
        ASSERT_NE(colliderClass, nullptr);
        ASSERT_NE(bodyClass, nullptr);
    }
    // Creates a managed object of the given class and binds it to the native one. The tests keep
    // the returned reference, so they can check by identity that a conversion hands out this same
    // wrapper.
    ScriptingObjectRef Wrap(Object& object, ScriptingClassRef klass)
    {
        return BindScriptingWrapper(ScriptingObjectNew(klass), object);
    }
    ScriptingClassRef colliderClass = nullptr;
    ScriptingClassRef bodyClass = nullptr;
};
} // namespace

TEST_F(PhysicsCollisionScriptingTest, TheCacheFindsEveryClassOfTheEngineImage)
{
    const PhysicsScriptClasses& classes = GetPhysicsScriptClasses();
    EXPECT_EQ(classes.clothSphereColliderPair, aot::ClassOf<TalvoEngine::ClothSphereColliderPair>());
    EXPECT_EQ(classes.collision, aot::ClassOf<TalvoEngine::Collision>());
    EXPECT_EQ(classes.contactPoint, aot::ClassOf<TalvoEngine::ContactPoint>());
    EXPECT_EQ(classes.controllerColliderHit, aot::ClassOf<TalvoEngine::ControllerColliderHit>());
    EXPECT_EQ(classes.raycastHit, aot::ClassOf<TalvoEngine::RaycastHit>());
}

TEST_F(PhysicsCollisionScriptingTest, EachSideSeesTheOtherWithItsOwnNormalsAndIDs)
{
    GameObject* lower = Make("Lower", Vector3f(0, 0, 0));
    TestCollider* floor = AddBox(lower, Vector3f(5, 0.5f, 5));
    GameObject* upper = Make("Upper", Vector3f(0, 1, 0));
    Rigidbody* body = AddBody(upper);
    TestCollider* crate = AddBox(upper, Vector3f(0.5f, 0.5f, 0.5f));
    ScriptingObjectRef floorWrapper = Wrap(*floor, colliderClass);
    ScriptingObjectRef crateWrapper = Wrap(*crate, colliderClass);
    ScriptingObjectRef bodyWrapper = Wrap(*body, bodyClass);

    // The record is written from side 0's view: the crate is thisCollider and the normals are
    // stored as that side should see them. One record serves both cases, with only the flipped
    // field changing.
    ContactRecord record;
    record.pairEvents = ContactRecord::kTouchFound;
    record.bodies[0] = body;
    record.bodies[1] = nullptr;
    record.colliders[0] = crate;
    record.colliders[1] = floor;
    record.totalImpulse = Vector3f(0, 3, 0);
    record.relativeVelocity = Vector3f(1, -2, 0);
    for (float x : {-0.5f, 0.5f})
    {
        ContactPointRecord point;
        point.thisCollider = crate;
        point.otherCollider = floor;
        point.point = Vector3f(x, 0.5f, 0);
        point.normal = Vector3f(0, 1, 0);
        record.points.push_back(point);
    }
    // The two signs turn over on opposite sides. Side 0 gets the stored normal (0, 1, 0) but the
    // negated velocity (-1, 2, 0); side 1 gets the stored velocity (1, -2, 0) but the negated
    // normal (0, -1, 0).
    struct Case
    {
        uint8_t flipped;
        ScriptingObjectRef rigidbody;
        ScriptingObjectRef collider;
        Vector3f relativeVelocity;
        Vector3f normal;
        int32_t thisID;
        int32_t otherID;
    } cases[] = {
        // Side 0 (the crate) meets the floor, which has no body.
        {0, nullptr, floorWrapper, Vector3f(-1, 2, 0), Vector3f(0, 1, 0), crate->GetInstanceID(), floor->GetInstanceID()},
        // Side 1 (the floor) meets the crate and its body.
        {1, bodyWrapper, crateWrapper, Vector3f(1, -2, 0), Vector3f(0, -1, 0), floor->GetInstanceID(), crate->GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.flipped));
        record.flipped = c.flipped;
        auto* collision = aot::As<TalvoEngine::Collision*>(ConvertContactToCollision(record));
        ASSERT_NE(collision, nullptr);
        EXPECT_EQ(reinterpret_cast<ScriptingObjectRef>(collision->m_Rigidbody), c.rigidbody);
        EXPECT_EQ(reinterpret_cast<ScriptingObjectRef>(collision->m_Collider), c.collider);
        // The impulse is the same for both sides, so it is compared with a constant and not with a
        // case value.
        EXPECT_EQ(collision->m_Impulse.y, 3.0f);
        EXPECT_EQ(collision->m_RelativeVelocity.x, c.relativeVelocity.x);
        EXPECT_EQ(collision->m_RelativeVelocity.y, c.relativeVelocity.y);
        ASSERT_NE(collision->m_Contacts, nullptr);
        ASSERT_EQ(collision->m_Contacts->Length(), 2);
        for (int i = 0; i < 2; ++i)
        {
            const TalvoEngine::ContactPoint& point = (*collision->m_Contacts)[i];
            // Contact positions are in the record's order and do not depend on the side; the
            // normal's sign and the order of the two IDs do.
            EXPECT_EQ(point.m_Point.x, record.points[static_cast<size_t>(i)].point.x);
            EXPECT_EQ(point.m_Normal.y, c.normal.y);
            EXPECT_EQ(point.m_ThisColliderInstanceID, c.thisID);
            EXPECT_EQ(point.m_OtherColliderInstanceID, c.otherID);
        }
    }
    // The module's conversion is the one the scripting dispatch calls.
    MessagePayload payload = MessagePayload::FromPointer(&record, kMessageParameterCollision);
    // The loop leaves flipped at 1. The payload holds a pointer to the record, so resetting the
    // field here still reaches the conversion below, which must then name the floor as side 0
    // does.
    record.flipped = 0;
    ASSERT_NE(GetIPhysics(), nullptr);
    auto* fromModule = aot::As<TalvoEngine::Collision*>(GetIPhysics()->ConvertCollisionToScripting(payload));
    ASSERT_NE(fromModule, nullptr);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectRef>(fromModule->m_Collider), floorWrapper);
}
