// The 2D physics bindings called as managed code calls them, over the engine's managed
// image: hit records filled in place, arrays of hits, a collider's body, the Collision2D of
// a collision message and the class cache that builds it.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Managed/TalvoEngine/Physics2D.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics2D/Bindings/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DScriptClasses.h"
#include "Runtime/Physics2D/Tests/Physics2DFixture.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer asks this function for its defaults at startup. With the option on, locals
    // may be kept in separately allocated frames instead of the real stack, and a scan of the
    // stack would miss the references held there.
    return "detect_stack_use_after_return=0";
}

namespace physics2d_test
{
namespace
{
namespace te = TalvoEngine;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// What the script's call raises: the managed exception's class name, "" for none.
template <class Call>
std::string RaisedClass(Call call)
{
    // Only managed exceptions are turned into a name; a C++ exception of another type passes
    // through and fails the test.
    try
    {
        call();
    }
    catch (const aot::ManagedException& exception)
    {
        return aot::ObjectGetClass(exception.Get())->name;
    }
    return "";
}

// Class finder that makes one class look missing and leaves the other lookups to the default
// search. It takes itself out before searching, since the search would otherwise come back here
// without end, and puts itself in again for the next lookup. Whoever installs it must therefore
// remove it after the last lookup.
ScriptingClassRef HideCollision2D(const char* assembly, const char* nameSpace, const char* name)
{
    if (std::string(name) == "Collision2D")
        return nullptr;
    SetScriptingClassFinder(nullptr);
    ScriptingClassRef found = FindScriptingClass(assembly, nameSpace, name);
    SetScriptingClassFinder(&HideCollision2D);
    return found;
}

// Adds the managed side to the physics fixture. The runtime and its registered calls are set up
// for the whole suite, while the wrapper provider is put in and taken out around each test.
class Physics2DBindingsTest : public Physics2DFixture
{
protected:
    static void SetUpTestSuite()
    {
        // A function's static is initialized once, so the image is registered a single time even
        // if the suite's set-up runs again in the same process. It comes before the runtime is
        // started.
        static aot::Image* const image = RegisterTalvoEngineImage();
        (void)image;
        // The runtime belongs to the process, and another suite may have started it already.
        if (!aot::IsInitialized())
        {
            aot::InitOptions options;
            ASSERT_TRUE(aot::Initialize(options));
        }
        // What a script's RaycastHit2D.rigidbody calls.
        ScriptingRegisterInternalCall("TalvoEngine.Collider2D::get_attachedRigidbody",
                                      aot::NativeCall<&Collider2D_CUSTOM_get_attachedRigidbody>());
        ScriptingRegisterInternalCall("TalvoEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                                      aot::NativeCall<&Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast>());
    }
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        SetScriptingWrapperProvider(&GetOrCreateScriptingObject);
    }
    void TearDown() override
    {
        // Taken out before the base class destroys the test's objects, the reverse of the order in
        // SetUp.
        SetScriptingWrapperProvider(nullptr);
        Physics2DFixture::TearDown();
    }
    // The engine object's managed wrapper, of the class a script sees it as.
    template <class Managed>
    Managed* Wrap(Object* object)
    {
        // The caller has to name the managed class that fits the object, because the casts here do
        // not check it.
        auto* wrapper = aot::New<Managed>();
        return static_cast<Managed*>(BindScriptingWrapper(wrapper, *object));
    }
    // A body with a circle at a position, both wrapped.
    TestCollider2D* Wrapped(const char* name, const Vector3f& position, b2BodyType type, bool withBody = true)
    {
        GameObject* go = Make(name, position);
        // Without a body the type argument has no effect.
        if (withBody)
        {
            Rigidbody2D* body = AddBody(go, type);
            // Keeps the body where it was placed, so the distances the tests expect are not
            // changed by falling.
            body->m_Body->SetGravityScale(0.0f);
            Wrap<te::Rigidbody2D>(body);
        }
        TestCollider2D* collider = AddCircle(go);
        Wrap<te::Collider2D>(collider);
        return collider;
    }
};
} // namespace

// The circle has its centre at y 5 and a radius of 0.5, so a ray going up from the origin enters
// it at 5 - 0.5 = 4.5.
TEST_F(Physics2DBindingsTest, RaycastFillsTheScriptsHitAndItsBodyCanBeAskedFor)
{
    TestCollider2D* target = Wrapped("Target", Vector3f(0, 5, 0), b2_dynamicBody);
    Rigidbody2D* body = target->GetGameObject().QueryComponent<Rigidbody2D>();
    te::RaycastHit2D hit{};
    const Vector2f origin(0, 0), up(0, 1);
    // The limits are as wide as they go: no end to the ray, a layer mask with every bit set and
    // all depths. The cast writes straight into the managed struct, which works only while it and
    // the native record have the same layout.
    Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &up, kInfinity, -1, -kInfinity, kInfinity,
                                                    reinterpret_cast<RaycastHit2DRecord*>(&hit));
    ASSERT_EQ(hit.m_Collider, target->GetScriptingWrapper());
    EXPECT_NEAR(hit.get_fraction(), 4.5f, 1e-3f) << "an infinite ray's fraction reads as a distance";
    EXPECT_NEAR(hit.get_point().y, 4.5f, 1e-3f);
    // The managed getters go through the registered call.
    EXPECT_EQ(static_cast<System::Object*>(hit.get_rigidbody()), body->GetScriptingWrapper());

    // Nothing hit, or input that is no ray: the script's record stays as it was.
    for (const Vector2f& direction : {Vector2f(1, 0), Vector2f(0, 0), Vector2f(std::nanf(""), 1)})
    {
        te::RaycastHit2D untouched{};
        // A mark that is neither the cleared value nor a likely result, so that even a write of
        // zeros into the record would show.
        untouched.m_Fraction = 7.0f;
        Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &direction, 10.0f, -1, -kInfinity, kInfinity,
                                                        reinterpret_cast<RaycastHit2DRecord*>(&untouched));
        EXPECT_EQ(untouched.m_Fraction, 7.0f);
        EXPECT_EQ(untouched.m_Collider, nullptr);
    }
    // The managed form with depths: the target is at depth 0.
    EXPECT_EQ(te::Physics2D::Raycast(te::Vector2(0, 0), te::Vector2(0, 1), 10.0f, -1, 1.0f, 2.0f).m_Collider, nullptr);
}

TEST_F(Physics2DBindingsTest, RayIntersectionsComeBackAsAManagedArrayNeverNull)
{
    TestCollider2D* target = Wrapped("Target", Vector3f(0, 5, 0), b2_dynamicBody);
    // The ray starts at z -10 and runs along z, so it meets the plane at depth 0 after 10 of its
    // 20 units, which is the fraction of 0.5 expected below.
    const Ray along(Vector3f(0, 5, -10), Vector3f(0, 0, 1));
    ScriptingArrayRef hits = Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll(&along, 20.0f, -1);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(aot::ObjectGetClass(hits)->elementClass, te::RaycastHit2D::StaticClass());
    ASSERT_EQ(ScriptingArrayLength(hits), 1);
    // The hits lie in the array as whole structs, not references, so the element's address depends
    // on the struct's size.
    const auto* first = static_cast<te::RaycastHit2D*>(ScriptingArrayElementPtr(hits, 0, sizeof(te::RaycastHit2D)));
    EXPECT_EQ(first->m_Collider, target->GetScriptingWrapper());
    EXPECT_NEAR(first->m_Fraction, 0.5f, 1e-5f);
    // A ray parallel to the plane: an empty array.
    const Ray parallel(Vector3f(0, 5, -10), Vector3f(1, 0, 0));
    hits = Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll(&parallel, 20.0f, -1);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(ScriptingArrayLength(hits), 0);
}

TEST_F(Physics2DBindingsTest, AttachedBodiesAreSearchedUpAndADestroyedColliderRaises)
{
    // The last argument leaves out the body, so there is none to find on the object, and it has no
    // parent to search.
    TestCollider2D* loose = Wrapped("Loose", Vector3f(20, 0, 0), b2_staticBody, false);
    EXPECT_EQ(Collider2D_CUSTOM_get_attachedRigidbody(loose->GetScriptingWrapper()), nullptr);
    // A static body is found above the collider.
    GameObject* wall = Make("Wall", Vector3f(30, 0, 0));
    Rigidbody2D* wallBody = AddBody(wall, b2_staticBody);
    Wrap<te::Rigidbody2D>(wallBody);
    // The brick has no body of its own; the only one to be found is on its parent.
    TestCollider2D* brick = AddCircle(Make("Brick", Vector3f(30, 1, 0), wall));
    EXPECT_EQ(Collider2D_CUSTOM_get_attachedRigidbody(Wrap<te::Collider2D>(brick)), wallBody->GetScriptingWrapper());

    // Read before the collider is destroyed, since the native pointer must not be used afterwards
    // while the managed wrapper can still be passed in.
    ScriptingObjectRef wrapper = loose->GetScriptingWrapper();
    DestroyObjectImmediate(loose, false);
    EXPECT_EQ(RaisedClass([&] { Collider2D_CUSTOM_get_attachedRigidbody(wrapper); }), "NullReferenceException");
    // No wrapper at all raises the same class as a wrapper whose engine object is gone.
    EXPECT_EQ(RaisedClass([&] { Collider2D_CUSTOM_get_attachedRigidbody(nullptr); }), "NullReferenceException");
}

TEST_F(Physics2DBindingsTest, EachSideOfACollisionSeesTheOtherWithTheNormalTowardsItself)
{
    // Two balls, one moving into the other, with a recorder each.
    TestCollider2D* left = Wrapped("Left", Vector3f(0, 0, 0), b2_dynamicBody);
    // Two radii of 0.5 reach 1.0 and the centres are 0.95 apart, so the balls overlap by 0.05 from
    // the start and a single step is enough for the contact.
    TestCollider2D* right = Wrapped("Right", Vector3f(0.95f, 0, 0), b2_dynamicBody);
    AddRecorder(left->GetGameObjectPtr());
    AddRecorder(right->GetGameObjectPtr());
    left->GetGameObject().QueryComponent<Rigidbody2D>()->m_Body->SetLinearVelocity(b2Vec2(2, 0));
    Step();
    // One contact is recorded twice, once by each ball's recorder.
    ASSERT_EQ(ContactRecorder2D::Collisions().size(), 2u);
    IPhysics2D* physics = GetIPhysics2D();
    te::Collision2D* seen[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        MessagePayload payload = MessagePayload::FromPointer(&ContactRecorder2D::Collisions()[i],
                                                             kMessageParameterCollision2D);
        seen[i] = aot::FromObject<te::Collision2D*>(physics->ConvertContactToCollision2D(payload));
        ASSERT_NE(seen[i], nullptr);
    }
    // The first receiver is side A; each sees the other's collider and body.
    const bool leftFirst = ContactRecorder2D::Log()[0].rfind("Left", 0) == 0;
    // Named after the receiver: the collision handed to the left ball describes the right one.
    te::Collision2D* toLeft = seen[leftFirst ? 0 : 1];
    te::Collision2D* toRight = seen[leftFirst ? 1 : 0];
    EXPECT_EQ(toLeft->get_collider(), right->GetScriptingWrapper());
    EXPECT_EQ(toRight->get_collider(), left->GetScriptingWrapper());
    EXPECT_EQ(toLeft->get_rigidbody(),
              right->GetGameObject().QueryComponent<Rigidbody2D>()->GetScriptingWrapper());
    ASSERT_EQ(toLeft->get_contacts()->Length(), 1);
    ASSERT_EQ(toRight->get_contacts()->Length(), 1);
    // References into the managed arrays, so the getters work on the elements themselves and not
    // on copies.
    te::ContactPoint2D& atLeft = toLeft->get_contacts()->Items()[0];
    te::ContactPoint2D& atRight = toRight->get_contacts()->Items()[0];
    EXPECT_NEAR(atLeft.get_normal().x, -1.0f, 1e-5f) << "from the other collider towards its own";
    EXPECT_NEAR(atRight.get_normal().x, 1.0f, 1e-5f);
    EXPECT_EQ(atLeft.get_collider(), right->GetScriptingWrapper());
    EXPECT_EQ(atLeft.get_otherCollider(), left->GetScriptingWrapper());
    // The receiver's velocity relative to the other: the left ball comes on at 2.
    EXPECT_NEAR(toLeft->get_relativeVelocity().x, 2.0f, 0.2f);
    // Held to a much tighter limit than the speed itself: the solver may alter the speed a little,
    // but the two sides have to stay opposites.
    EXPECT_NEAR(toRight->get_relativeVelocity().x, -toLeft->get_relativeVelocity().x, 1e-5f);
    EXPECT_TRUE(toLeft->get_enabled());

    // Another payload kind makes no collision.
    MessagePayload other = MessagePayload::FromPointer(&ContactRecorder2D::Collisions()[0], Collider2D::kClassID);
    EXPECT_EQ(physics->ConvertContactToCollision2D(other), nullptr);
}

TEST_F(Physics2DBindingsTest, TheClassCacheIsBuiltAgainAfterEveryLoadAndReportsAMissingCollision2D)
{
    const Physics2DScriptClasses& classes = GetPhysics2DClassCache();
    EXPECT_EQ(classes.collision2D, te::Collision2D::StaticClass());
    EXPECT_EQ(classes.contactPoint2D, te::ContactPoint2D::StaticClass());
    EXPECT_EQ(classes.raycastHit2D, te::RaycastHit2D::StaticClass());
    // The managed layouts the engine writes.
    EXPECT_EQ(ScriptingFieldGetOffset(ScriptingClassGetFieldByName(classes.collision2D, "m_RelativeVelocity")),
              kScriptingObjectHeaderSize + static_cast<int>(offsetof(ScriptingCollision2DFields, relativeVelocity)));
    EXPECT_EQ(ScriptingFieldGetOffset(ScriptingClassGetFieldByName(classes.collision2D, "m_Enabled")),
              kScriptingObjectHeaderSize + static_cast<int>(offsetof(ScriptingCollision2DFields, enabled)));
    // The instance size includes the object header too, even though the class is a value type
    // stored without one in arrays.
    EXPECT_EQ(ScriptingClassGetInstanceSize(classes.contactPoint2D),
              kScriptingObjectHeaderSize + static_cast<int>(sizeof(ScriptingContactPoint2D)));

    LogCapture log;
    // In place for one rebuild only. It is removed before the checks, as an assertion that fails
    // leaves the test at once and would otherwise leave the class hidden for later tests.
    SetScriptingClassFinder(&HideCollision2D);
    RunScriptingClassCacheInitCallbacks();
    SetScriptingClassFinder(nullptr);
    EXPECT_EQ(GetPhysics2DClassCache().collision2D, nullptr);
    // One missing class does not stop the others from being found.
    EXPECT_EQ(GetPhysics2DClassCache().raycastHit2D, te::RaycastHit2D::StaticClass());
    // Exactly one error: the missing class is reported once and nothing else is.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to find type [TalvoEngine.dll]TalvoEngine.Collision2D");
    // Besides showing that the cache recovers, this leaves it complete for the tests that follow.
    RunScriptingClassCacheInitCallbacks();
    EXPECT_EQ(GetPhysics2DClassCache().collision2D, te::Collision2D::StaticClass());
}
} // namespace physics2d_test
