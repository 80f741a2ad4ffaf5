// One fixed step of 1,000 bodies (circles and boxes, one fixture each) resting in a pile on
// a floor, sleeping off so that every step solves the whole pile and its contacts. Ours is the engine's 2D
// physics manager as the player loop calls it: the library's step, then for every body the
// deferred velocities, the write-back of its pose to the transform, the step objects and
// the contact dispatch. The peer is the library stepping a copy of the same world, body by
// body and fixture by fixture (made from the engine's world once the pile has settled),
// with the same iteration counts. Read the ratio, not the times.

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <random>

#include "Bench/BenchMain.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/TestSupport/Physics2DTestComponents.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
constexpr int kBodyCount = 1000;
constexpr int kColumns = 40;
// Steps before the copy is made: the bodies fall and the pile comes to rest (24 s).
constexpr int kSettleSteps = 1200;
// Steps of both worlds after that: the copy's new contacts find their impulses again, so
// that both step a pile at rest, the same from one measurement to the next.
constexpr int kWarmSteps = 150;

struct StepWorlds
{
    b2World* copy = nullptr;
    float dt = TimeManager::kDefaultFixedDelta;
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;

    StepWorlds()
    {
        using namespace physics2d_test;
        StartPhysics2DObjectModel();
        auto* settings = static_cast<Physics2DSettings*>(
            CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetGameManager(kPhysics2DSettingsManagerSlot, settings);
        velocityIterations = settings->GetVelocityIterations();
        positionIterations = settings->GetPositionIterations();

        // The floor and two walls on the ground body.
        auto addStatic = [](const Vector3f& position, const Vector2f& halfExtents)
        {
            GameObject* go = CreateGameObject("Wall", "Transform", nullptr);
            static_cast<Transform*>(go->GetTransform())->SetPosition(position);
            TestCollider2D::NextShapes() = {TestShape2D::Box(halfExtents)};
            EngineString error;
            AddComponent(*go, TestCollider2D::kClassID, nullptr, &error);
        };
        addStatic(Vector3f(0.0f, -1.0f, 0.0f), Vector2f(40.0f, 1.0f));
        addStatic(Vector3f(-41.0f, 40.0f, 0.0f), Vector2f(1.0f, 40.0f));
        addStatic(Vector3f(41.0f, 40.0f, 0.0f), Vector2f(1.0f, 40.0f));

        std::mt19937 rng(11);
        std::uniform_real_distribution<float> size(0.3f, 0.6f);
        for (int i = 0; i < kBodyCount; ++i)
        {
            const float x = -39.0f + 2.0f * float(i % kColumns);
            const float y = 1.0f + 1.6f * float(i / kColumns);
            GameObject* go = CreateGameObject("Body", "Transform", nullptr);
            static_cast<Transform*>(go->GetTransform())->SetPosition(Vector3f(x, y, 0.0f));
            Rigidbody2D::NextType() = b2_dynamicBody;
            EngineString error;
            AddComponent(*go, Rigidbody2D::kClassID, nullptr, &error);
            TestCollider2D::NextShapes() = {i % 2 == 0 ? TestShape2D::Circle(size(rng))
                                                       : TestShape2D::Box(Vector2f(size(rng), size(rng)))};
            AddComponent(*go, TestCollider2D::kClassID, nullptr, &error);
        }
        b2World* world = GetWorld2D();
        world->SetAllowSleeping(false);
        for (int i = 0; i < kSettleSteps; ++i)
            GetPhysics2DManager()->FixedUpdate();

        // The copy: every body with its pose and velocities, every fixture with its
        // shape, material and filter.
        copy = new b2World(world->GetGravity());
        copy->SetAllowSleeping(false);
        for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        {
            b2BodyDef def;
            def.type = body->GetType();
            def.position = body->GetPosition();
            def.angle = body->GetAngle();
            def.linearVelocity = body->GetLinearVelocity();
            def.angularVelocity = body->GetAngularVelocity();
            def.linearDamping = body->GetLinearDamping();
            def.angularDamping = body->GetAngularDamping();
            def.gravityScale = body->GetGravityScale();
            def.fixedRotation = body->IsFixedRotation();
            def.bullet = body->IsBullet();
            def.allowSleep = false;
            b2Body* twin = copy->CreateBody(&def);
            for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            {
                b2FixtureDef fixtureDef;
                fixtureDef.shape = fixture->GetShape();
                fixtureDef.density = fixture->GetDensity();
                fixtureDef.friction = fixture->GetFriction();
                fixtureDef.restitution = fixture->GetRestitution();
                fixtureDef.isSensor = fixture->IsSensor();
                fixtureDef.filter = fixture->GetFilterData();
                twin->CreateFixture(&fixtureDef);
            }
            b2MassData mass;
            body->GetMassData(&mass);
            twin->SetMassData(&mass);
        }
        for (int i = 0; i < kWarmSteps; ++i)
        {
            GetPhysics2DManager()->FixedUpdate();
            copy->Step(dt, velocityIterations, positionIterations);
        }
    }
};

StepWorlds& GetWorlds()
{
    static StepWorlds worlds;
    return worlds;
}

void BM_Step2D_Talvo(benchmark::State& state)
{
    GetWorlds();
    Physics2DManager* manager = GetPhysics2DManager();
    for (auto _ : state)
        manager->FixedUpdate();
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_Step2D_Talvo)->Unit(benchmark::kMicrosecond);

void BM_Step2D_Box2D(benchmark::State& state)
{
    StepWorlds& worlds = GetWorlds();
    for (auto _ : state)
        worlds.copy->Step(worlds.dt, worlds.velocityIterations, worlds.positionIterations);
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_Step2D_Box2D)->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
