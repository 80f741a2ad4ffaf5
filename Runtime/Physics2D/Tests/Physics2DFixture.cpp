/*
 * Gives each test its own 2D physics object model and managers, driven by a clock that moves only
 * when the test advances it. The values for the next collider or body are static, so set-up resets
 * them and the helpers that change them put the defaults back after the component is added. A test
 * can advance by whole fixed steps, or by a frame in which the time manager decides how many steps
 * are due.
 */
#include "Runtime/Physics2D/Tests/Physics2DFixture.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace physics2d_test
{
namespace
{
double gPhysics2DNow = 0.0;
double Physics2DFakeClock()
{
    return gPhysics2DNow;
}
} // namespace

void Physics2DFixture::SetUp()
{
    // The recorder's lists and hook are static and outlive a test, so what the last one left is
    // dropped before anything new is created.
    ContactRecorder2D::Log().clear();
    ContactRecorder2D::Collisions().clear();
    ContactRecorder2D::Hook() = nullptr;
    TestCollider2D::NextShapes() = {TestShape2D::Circle(0.5f)};
    TestCollider2D::NextIsTrigger() = false;
    TestCollider2D::NextDensity() = 1.0f;
    Rigidbody2D::NextType() = b2_dynamicBody;
    gPhysics2DNow = 0.0;
    // Put in before the time manager is created, with the time already at zero.
    SetTimeManagerClock(&Physics2DFakeClock);
    StartPhysics2DObjectModel();
    time = static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kTimeManagerManagerSlot, time);
    settings = static_cast<Physics2DSettings*>(
        CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGameManager(kPhysics2DSettingsManagerSlot, settings);
}

void Physics2DFixture::TearDown()
{
    // Dropped first, so that no test's hook is called while its objects are being destroyed.
    ContactRecorder2D::Hook() = nullptr;
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(GameObject::kClassID, objects, false);
    // The roots are gathered before any is destroyed. Destroying a hierarchy also destroys the
    // children, which are in the same list, so destroying while walking it would reach objects
    // already gone.
    std::vector<GameObject*> roots;
    for (Object* object : objects)
    {
        GameObject* go = ObjectCast<GameObject>(object);
        if (go != nullptr && go->GetTransform() != nullptr && Tr(go)->GetParent() == nullptr)
            roots.push_back(go);
    }
    for (GameObject* root : roots)
        DestroyGameObjectHierarchy(*root);
    // Each manager's slot is emptied before the manager is destroyed, so the slot does not point
    // at a dead object.
    SetGameManager(kPhysics2DSettingsManagerSlot, nullptr);
    DestroyObject(settings);
    SetGameManager(kTimeManagerManagerSlot, nullptr);
    DestroyObject(time);
    StopPhysics2DObjectModel();
    SetTimeManagerClock(nullptr);
}

Transform* Physics2DFixture::Tr(GameObject* go)
{
    return static_cast<Transform*>(go->GetTransform());
}

GameObject* Physics2DFixture::Make(const char* name, const Vector3f& position, GameObject* parent)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    if (parent != nullptr)
        Tr(go)->SetParent(Tr(parent), false);
    // Set after the parent, so that parenting cannot change the position asked for.
    Tr(go)->SetPosition(position);
    return go;
}

Rigidbody2D* Physics2DFixture::AddBody(GameObject* go, b2BodyType type)
{
    // The new body takes its type from this static while it is being added, so it is set before
    // and put back to dynamic after.
    Rigidbody2D::NextType() = type;
    Rigidbody2D* body = AddComponentOf<Rigidbody2D>(go);
    Rigidbody2D::NextType() = b2_dynamicBody;
    return body;
}

TestCollider2D* Physics2DFixture::AddCollider(GameObject* go, const std::vector<TestShape2D>& shapes, bool trigger,
                                              float density)
{
    // As with the body's type, these have to be set before the component is added; restoring them
    // keeps one collider's shapes, trigger flag and density from reaching the next.
    TestCollider2D::NextShapes() = shapes;
    TestCollider2D::NextIsTrigger() = trigger;
    TestCollider2D::NextDensity() = density;
    TestCollider2D* collider = AddComponentOf<TestCollider2D>(go);
    TestCollider2D::NextShapes() = {TestShape2D::Circle(0.5f)};
    TestCollider2D::NextIsTrigger() = false;
    TestCollider2D::NextDensity() = 1.0f;
    return collider;
}

TestCollider2D* Physics2DFixture::AddCircle(GameObject* go, float radius, bool trigger)
{
    return AddCollider(go, {TestShape2D::Circle(radius)}, trigger);
}

ContactRecorder2D* Physics2DFixture::AddRecorder(GameObject* go)
{
    return AddComponentOf<ContactRecorder2D>(go);
}

void Physics2DFixture::Step(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The clock moves by one fixed step for each update, and the update is called directly, so
        // a count of 3 gives exactly three.
        gPhysics2DNow += time->GetFixedDeltaTime();
        GetPhysics2DManager()->FixedUpdate();
    }
}

void Physics2DFixture::Frame(double seconds)
{
    gPhysics2DNow += seconds;
    time->Update();
    // Depending on the seconds given, a frame may run no fixed step or several; interpolation
    // follows once, after the last of them.
    while (time->StepFixedTime())
        GetPhysics2DManager()->FixedUpdate();
    GetPhysics2DManager()->Interpolate();
}

CollisionListener2D& Physics2DFixture::Listener()
{
    return GetPhysicsWorld2D()->GetListener();
}
} // namespace physics2d_test
