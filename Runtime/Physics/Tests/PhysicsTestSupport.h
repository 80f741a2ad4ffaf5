#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace physics_test
{
// A sphere or box collider made in code: the physics system itself has no concrete
// collider, so the tests bring one that puts its shape on the body above it (or on a
// static actor of its own).
class TestCollider : public Collider
{
    TALVO_OBJECT_CLASS(TestCollider, Collider, 135, false)
public:
    TestCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    ~TestCollider() override;

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void ReattachToRigidbody(Rigidbody* body) override;
    void TransformChanged(int32_t mask) override;
    bool GetSphereGeometry(Vector3f& center, float& radius) const override;

    // Set before the component is added.
    static physx::PxGeometry& NextGeometry();
    static bool& NextIsTrigger();

private:
    void Release();
    Rigidbody* FindBody() const;
    physx::PxGeometry m_Geometry;
    bool m_Trigger = false;
    physx::PxRigidStatic* m_Static = nullptr;
};

// A joint made in code (the physics system has no joint component): the body on its
// object held to another body or to the world, fixed or by a ball at the anchor, made
// with Connect once the body is there.
class TestJoint : public Component, public Joint
{
    TALVO_OBJECT_CLASS(TestJoint, Component, 171, false)
public:
    TestJoint(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ~TestJoint() override;
    Component& GetJointComponent() override { return *this; }
    void PrepareForDestroy() override;
    // False when there is no body on the object (or the kit refuses the pair).
    bool Connect(Rigidbody* connected, const Vector3f& anchor, bool ball);
};

// Records the physics messages a game object receives, as "object:message:other".
class MessageRecorder : public Component
{
    TALVO_OBJECT_CLASS(MessageRecorder, Component, 114, false)
public:
    MessageRecorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int32_t GetSupportedMessages() override { return s_Supported; }
    static void InitializeClass();
    static std::vector<std::string>& Log();
    static std::vector<ContactRecord>& Contacts();
    // Run after each message is logged, as a script's handler would run (null: nothing).
    static std::function<void(const std::string& entry)>& AfterMessage();
    static int32_t s_Supported;
};

class PhysicsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active object with a transform at a position, optionally under a parent.
    GameObject* Make(const char* name, const Vector3f& position, GameObject* parent = nullptr);
    Rigidbody* AddBody(GameObject* go);
    TestCollider* AddSphere(GameObject* go, float radius, bool trigger = false);
    TestCollider* AddBox(GameObject* go, const Vector3f& halfExtents, bool trigger = false);
    TestJoint* AddJoint(GameObject* go, Rigidbody* connected, const Vector3f& anchor, bool ball = false);
    MessageRecorder* AddRecorder(GameObject* go);
    static Transform* Tr(GameObject* go) { return static_cast<Transform*>(go->GetTransform()); }
    // One fixed step of the manager, as the player loop runs it.
    void Step(int count = 1);
    // Classes a fixture adds before the engine's classes are initialised.
    virtual void RegisterMoreClasses() {}

    PhysicsManager* manager = nullptr;
    TimeManager* time = nullptr;
};
} // namespace physics_test
