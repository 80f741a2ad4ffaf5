#pragma once

// The 2D components this engine does not build, made for the tests (and the player-level
// test, which registers them through the start-up registry): a collider of circles and
// boxes, a 2D body ("Rigidbody2D", class 50), a hinge joint, an effector and a component
// that writes down the 2D messages its game object receives.

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Contacts2D.h"
#include "Runtime/Physics2D/Physics2DComponents.h"


namespace physics2d_test
{
// One shape of a test collider, in the collider's own space.
struct TestShape2D
{
    enum Kind
    {
        kCircle,
        kBox,
    };
    Kind kind = kCircle;
    Vector2f offset = Vector2f::zero;
    float radius = 0.5f;
    Vector2f halfExtents = Vector2f(0.5f, 0.5f);

    static TestShape2D Circle(float radius, Vector2f offset = Vector2f::zero);
    static TestShape2D Box(Vector2f halfExtents, Vector2f offset = Vector2f::zero);
};

// A collider of one fixture per shape on the body its transform places it on (the ground
// body without one). The shapes are taken from NextShapes() when the collider is made.
class TestCollider2D : public Collider2D
{
    TALVO_OBJECT_CLASS(TestCollider2D, Collider2D, 58, false)
public:
    TestCollider2D(MemoryLabel label, ObjectCreationMode mode);
    void CreateFixtures(int32_t argument) override;

    static std::vector<TestShape2D>& NextShapes();
    static bool& NextIsTrigger();
    static float& NextDensity();
    int32_t GetCreateCount() const { return m_CreateCount; }

private:
    std::vector<TestShape2D> m_Shapes;
    bool m_IsTrigger;
    float m_Density;
    int32_t m_CreateCount = 0;
};

// A 2D body: its Box2D body is made at its transform's pose when the component wakes (the
// colliders at and below it move onto it) and goes with the component; a transform moved
// by others moves the Box2D body.
class Rigidbody2D : public Component, public Body2D
{
    TALVO_OBJECT_CLASS(Rigidbody2D, Component, 50, false)
public:
    Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);
    static void InitializeClass();
    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    Component& GetBodyComponent() override { return *this; }

    // The kind of Box2D body made next, and the list the manager files bodies in.
    static b2BodyType& NextType();
    void FollowTransform();

private:
    void MakeBody();
    void DestroyBody();
    void RecreateColliders();
    b2BodyType m_Type;
};

// A hinge from the body on its object to the ground at the body's position.
class TestJoint2D : public Behaviour, public Joint2D
{
    TALVO_OBJECT_CLASS(TestJoint2D, Behaviour, 233, false)
public:
    TestJoint2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDestroy() override;
    Behaviour& GetJointComponent() override { return *this; }
    void CreateJoint2D() override;
    void DestroyJoint2D() override;
    int32_t GetCreateCount() const { return m_CreateCount; }

private:
    int32_t m_CreateCount = 0;
};

// An effector that writes down what it is asked and keeps or refuses contacts.
class TestEffector2D : public Behaviour, public Effector2D
{
    TALVO_OBJECT_CLASS(TestEffector2D, Behaviour, 248, false)
public:
    TestEffector2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    Behaviour& GetEffectorComponent() override { return *this; }
    bool AcceptsContact(const Effector2DContact& contact) override;
    void PreSolve(const Effector2DContact& contact) override;
    void OnContact(const Effector2DContact& contact) override;
    bool Excludes(const Collider2D& other) override { return &other == m_Excluded; }

    std::vector<std::string> m_Calls;
    bool m_Accept = true;
    bool m_DisableInPreSolve = false;
    const Collider2D* m_Excluded = nullptr;
};

// Writes down "object:message:other" for every 2D message its game object receives (other:
// the collider a trigger names, or the other side's collider of a collision) and keeps each
// collision record as delivered. A hook may act on each message.
class ContactRecorder2D : public Component
{
    TALVO_OBJECT_CLASS(ContactRecorder2D, Component, 236, false)
public:
    ContactRecorder2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass();
    static std::vector<std::string>& Log();
    static std::vector<ContactRecord2D>& Collisions();
    static std::function<void(ContactRecorder2D& receiver, const std::string& entry)>& Hook();
};

// Registers every class above with the class registry (before the engine's classes are
// initialised).
void RegisterPhysics2DTestClasses();

// The object model with transforms, the time manager's class, the 2D settings (whose class
// initialisation makes the world), the collider base, the classes above, the message table
// and the 2D module: what a program without the player's start-up needs for 2D physics.
// Stop takes it all down again (objects first).
void StartPhysics2DObjectModel();
void StopPhysics2DObjectModel();
} // namespace physics2d_test
