/*
 * Feeds one input's bytes to a collider inside a parent and child pair that is built for that call
 * and destroyed before it returns. The managers, the shape list and the type tree are set up once
 * by the initializer, which therefore has to run before the first input. The first byte picks the
 * hierarchy and the reader, and the rest become the collider's fields. The collider is then taken
 * through waking, stepping, a query and changes of state, with no result compared: a run counts
 * only by getting through.
 */
#include "Runtime/Physics2D/Tests/Fuzz/Collider2DFieldsFuzzTarget.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/TestSupport/Physics2DTestComponents.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Time/TimeManager.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Fuzz/FuzzFieldReaders.h"

namespace
{
using physics2d_test::Rigidbody2D;
using physics2d_test::TestCollider2D;
using physics2d_test::TestShape2D;

TypeTree* g_Collider2DTree = nullptr;
// Grows across inputs and is not set back, so the time manager sees no step backwards when the
// next input starts.
double g_Collider2DNow = 0.0;

double Collider2DFuzzClock()
{
    return g_Collider2DNow;
}

Transform* TransformOf(GameObject& go)
{
    return static_cast<Transform*>(go.GetTransform());
}

template <class T>
T* Add(GameObject& go)
{
    return static_cast<T*>(AddComponent(go, T::kClassID, nullptr, nullptr));
}
} // namespace

void Collider2DFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    SetTimeManagerClock(&Collider2DFuzzClock);
    physics2d_test::StartPhysics2DObjectModel();
    auto* time = static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject,
                                                               kCreateObjectDefault));
    SetGameManager(kTimeManagerManagerSlot, time);
    auto* settings = static_cast<Physics2DSettings*>(
        CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGameManager(kPhysics2DSettingsManagerSlot, settings);
    TestCollider2D::NextShapes() = {TestShape2D::Circle(0.5f), TestShape2D::Box(Vector2f(0.25f, 1.0f))};
    g_Collider2DTree = BuildComponentTypeTree(TestCollider2D::kClassID);
}

int Collider2DFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Only the low three bits of the quotient are used. A byte of 17 gives reader 2 and fixture 5,
    // which is a body on the object, none on the parent, and the object inactive. Bytes 0 to 23
    // already cover every combination; 24 starts them again.
    const int reader = data[0] % 3;
    const int fixture = data[0] / 3;
    GameObject* parent = CreateGameObject("parent", "Transform", nullptr);
    if ((fixture & 2) != 0)
        Add<Rigidbody2D>(*parent);
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    TransformOf(*owner)->SetParent(TransformOf(*parent), false);
    TransformOf(*owner)->SetPosition(Vector3f(1.0f, 2.0f, 0.0f));
    if ((fixture & 1) != 0)
        Add<Rigidbody2D>(*owner);
    // Done before the collider is added, so that the collider also meets an object that is
    // inactive from the start.
    if ((fixture & 4) != 0)
        owner->SetActive(false);
    TestCollider2D* collider = Add<TestCollider2D>(*owner);
    if (collider == nullptr)
    {
        // The owner is a child of the parent, so one call takes down both objects on either way
        // out.
        DestroyGameObjectHierarchy(*parent);
        return 0;
    }
    // An input of one byte is valid and hands the reader an empty range.
    ReadFuzzComponentFields(*collider, *owner, reader, g_Collider2DTree, data + 1, size - 1);
    collider->CheckConsistency();
    collider->AwakeAfterLoad(kAwakeFromLoadDefault);

    Physics2DManager* manager = GetPhysics2DManager();
    for (int step = 0; step < 3 && manager != nullptr; ++step)
    {
        g_Collider2DNow += 0.02;
        manager->FixedUpdate();
    }
    // The point is where the object was first placed; a body may have carried the collider away
    // from it during the steps.
    collider->OverlapPoint(Vector2f(1.0f, 2.0f));
    TransformOf(*owner)->SetPosition(Vector3f(-3.0f, 0.5f, 0.0f));
    owner->SetActive(true);
    // The stored flag may have left the collider on or off. The first call flips whichever it was
    // and the second ends with it on, so a collider that was enabled goes off and on again.
    collider->SetEnabled(!collider->GetEnabled());
    collider->SetEnabled(true);
    if (manager != nullptr)
        manager->FixedUpdate();
    DestroyGameObjectHierarchy(*parent);
    return 0;
}
