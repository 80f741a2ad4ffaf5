#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// A circle collider made in code: the engine has no concrete 2D collider, so the test
// brings one that puts its fixture on a body it is given (the ground body without one).
class TestCircle2D : public Collider2D
{
    TALVO_OBJECT_CLASS(TestCircle2D, Collider2D, 58, false)
public:
    TestCircle2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    void CreateFixtures(int32_t) override
    {
        b2Body* body = s_NextBody != nullptr ? s_NextBody : GetPhysicsWorld2D()->GetGroundBody();
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        b2FixtureDef def;
        def.shape = &circle;
        def.density = 1.0f;
        def.isSensor = s_NextSensor;
        def.userData.pointer = reinterpret_cast<uintptr_t>(this);
        GetFixtures().push_back(body->CreateFixture(&def));
    }
    static inline b2Body* s_NextBody = nullptr;
    static inline bool s_NextSensor = false;
};

class Collider2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, [] { Transform::RegisterClassAndHooks(); }, nullptr, nullptr,
                               nullptr);
        RegisterClassCallbacks(Physics2DSettings::kClassID, &RegisterClass<Physics2DSettings>,
                               &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
        RegisterClassCallbacks(Collider2D::kClassID, &RegisterClass<Collider2D>, &Collider2D::InitializeClass, nullptr,
                               nullptr);
        RegisterClassCallbacks(TestCircle2D::kClassID, &RegisterClass<TestCircle2D>, nullptr, nullptr, nullptr);
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        InitializeEngineClasses();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        InitializePhysics2DModule();
        settings = static_cast<Physics2DSettings*>(
            CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kPhysics2DSettingsManagerSlot, settings);
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
        SetGameManager(kPhysics2DSettingsManagerSlot, nullptr);
        DestroyObject(settings);
        CleanupPhysics2DModule();
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        SetTransformHierarchyHooks(nullptr);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        TestCircle2D::s_NextBody = nullptr;
        TestCircle2D::s_NextSensor = false;
    }
    TestCircle2D* Circle(const char* name, b2Body* body, uint32_t layer = 0, bool sensor = false)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->SetLayer(layer);
        objects.push_back(go);
        TestCircle2D::s_NextBody = body;
        TestCircle2D::s_NextSensor = sensor;
        EngineString error;
        auto* circle = static_cast<TestCircle2D*>(AddComponent(*go, TestCircle2D::kClassID, nullptr, &error));
        EXPECT_NE(circle, nullptr) << error.c_str();
        return circle;
    }
    b2Body* Dynamic()
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        return GetWorld2D()->CreateBody(&def);
    }
    bool Collide(TestCircle2D* a, TestCircle2D* b)
    {
        return GetPhysicsWorld2D()->ShouldCollide(a->GetFixtures().front(), b->GetFixtures().front());
    }

    Physics2DSettings* settings = nullptr;
    std::vector<GameObject*> objects;
};
} // namespace

TEST_F(Collider2DTest, TheFilterFollowsBodyTypesEnabledStateLayersAndIgnoredPairs)
{
    TestCircle2D* groundA = Circle("GroundA", nullptr);
    TestCircle2D* groundB = Circle("GroundB", nullptr);
    TestCircle2D* moving = Circle("Moving", Dynamic(), 3);
    TestCircle2D* sensor = Circle("Sensor", nullptr, 0, true);
    ASSERT_EQ(groundA->GetFixtures().size(), 1u);
    EXPECT_FALSE(Collide(groundA, groundB)); // neither moves
    EXPECT_TRUE(Collide(groundA, sensor));   // a trigger meets anything
    EXPECT_TRUE(Collide(groundA, moving));

    IgnoreCollision2D(*groundA, *moving, true);
    EXPECT_FALSE(Collide(groundA, moving));
    EXPECT_TRUE(IsPairIgnored2D(moving, groundA));
    IgnoreCollision2D(*moving, *groundA, false);
    EXPECT_TRUE(Collide(groundA, moving));

    groundA->GetEnabledField() = 0;
    EXPECT_FALSE(Collide(groundA, moving));
}

TEST_F(Collider2DTest, FixturesFollowEnabledStateAndActivation)
{
    b2Body* body = Dynamic();
    TestCircle2D* circle = Circle("Circle", body);
    EXPECT_EQ(circle->GetBody(), body);
    EXPECT_TRUE(circle->OverlapPoint(Vector2f(0.2f, 0.0f)));
    EXPECT_FALSE(circle->OverlapPoint(Vector2f(2.0f, 0.0f)));
    circle->SetEnabled(false);
    EXPECT_TRUE(circle->GetFixtures().empty());
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    circle->SetEnabled(true);
    EXPECT_EQ(circle->GetFixtures().size(), 1u);
    circle->GetGameObject().SetActive(false);
    EXPECT_TRUE(circle->GetFixtures().empty());
    EXPECT_FALSE(circle->OverlapPoint(Vector2f(0.0f, 0.0f)));
}
