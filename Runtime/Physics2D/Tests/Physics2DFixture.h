#pragma once

// A fixture that starts the object model with the 2D physics and the test components.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Physics2D/TestSupport/Physics2DTestComponents.h"

class Physics2DSettings;
class TimeManager;
class Transform;

namespace physics2d_test
{
class Physics2DFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active object with a transform at a position, optionally under a parent.
    GameObject* Make(const char* name, const Vector3f& position, GameObject* parent = nullptr);
    Rigidbody2D* AddBody(GameObject* go, b2BodyType type = b2_dynamicBody);
    TestCollider2D* AddCollider(GameObject* go, const std::vector<TestShape2D>& shapes, bool trigger = false,
                                float density = 1.0f);
    TestCollider2D* AddCircle(GameObject* go, float radius = 0.5f, bool trigger = false);
    ContactRecorder2D* AddRecorder(GameObject* go);
    template <class T>
    T* AddComponentOf(GameObject* go)
    {
        EngineString error;
        return static_cast<T*>(AddComponent(*go, T::kClassID, nullptr, &error));
    }
    static Transform* Tr(GameObject* go);
    // Fixed steps as the player loop runs them (the clock moves on by the fixed delta).
    void Step(int count = 1);
    // One frame of the player loop's time: the clock moves on, the time manager updates,
    // the fixed steps due run, then the interpolation.
    void Frame(double seconds);
    CollisionListener2D& Listener();

    Physics2DSettings* settings = nullptr;
    TimeManager* time = nullptr;
};
} // namespace physics2d_test
