// One fixed step of 1,000 bodies (circles and boxes, one fixture each) resting in a pile on
// a floor, sleeping off so that every step solves the whole pile and its contacts. Ours is the engine's 2D
// physics manager as the player loop calls it: the library's step, then for every body the
// deferred velocities, the write-back of its pose to the transform, the step objects and
// the contact dispatch. The peer is the library stepping a world of its own with the same
// iteration counts: a copy of the engine's world, body by body and fixture by fixture in the
// order they were made, taken before the first step, then stepped alongside it from the same
// start. Both then step the same pile from the same state: the same bodies at the same poses,
// the same contacts and the same number of steps behind them, so that their contacts lie in
// memory as a world that went through those steps has them (a copy made from the settled
// pile instead has its contacts in list order, which the library walks faster). Read the
// ratio, not the times.

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <random>
#include <vector>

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
// Steps of both worlds before any measurement: the bodies fall and the pile comes to rest
// (27 s).
constexpr int kSettleSteps = 1350;

// A world of the library's own with the bodies and fixtures of `world`, made in the order
// the world made them (its lists hold the newest first), so that the copy's broad phase
// and contacts come out as the world's do.
b2World* CopyWorld(b2World& world)
{
    auto* copy = new b2World(world.GetGravity());
    copy->SetAllowSleeping(world.GetAllowSleeping());
    std::vector<b2Body*> bodies;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        bodies.push_back(body);
    for (auto body = bodies.rbegin(); body != bodies.rend(); ++body)
    {
        const b2Body& source = **body;
        b2BodyDef def;
        def.type = source.GetType();
        def.position = source.GetPosition();
        def.angle = source.GetAngle();
        def.linearVelocity = source.GetLinearVelocity();
        def.angularVelocity = source.GetAngularVelocity();
        def.linearDamping = source.GetLinearDamping();
        def.angularDamping = source.GetAngularDamping();
        def.gravityScale = source.GetGravityScale();
        def.fixedRotation = source.IsFixedRotation();
        def.bullet = source.IsBullet();
        def.allowSleep = source.IsSleepingAllowed();
        def.awake = source.IsAwake();
        b2Body* twin = copy->CreateBody(&def);
        std::vector<const b2Fixture*> fixtures;
        for (const b2Fixture* fixture = source.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixtures.push_back(fixture);
        for (auto fixture = fixtures.rbegin(); fixture != fixtures.rend(); ++fixture)
        {
            b2FixtureDef fixtureDef;
            fixtureDef.shape = (*fixture)->GetShape();
            fixtureDef.density = (*fixture)->GetDensity();
            fixtureDef.friction = (*fixture)->GetFriction();
            fixtureDef.restitution = (*fixture)->GetRestitution();
            fixtureDef.restitutionThreshold = (*fixture)->GetRestitutionThreshold();
            fixtureDef.isSensor = (*fixture)->IsSensor();
            fixtureDef.filter = (*fixture)->GetFilterData();
            twin->CreateFixture(&fixtureDef);
        }
        b2MassData mass;
        source.GetMassData(&mass);
        twin->SetMassData(&mass);
    }
    return copy;
}

int32_t ContactCount(b2World& world)
{
    int32_t count = 0;
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
        count += contact->IsTouching() ? 1 : 0;
    return count;
}

// Whether the two worlds hold the same bodies, in the same order at the same poses, and as
// many touching contacts.
bool SameState(b2World& a, b2World& b)
{
    if (a.GetBodyCount() != b.GetBodyCount() || a.GetContactCount() != b.GetContactCount() ||
        ContactCount(a) != ContactCount(b))
        return false;
    for (const b2Body *x = a.GetBodyList(), *y = b.GetBodyList(); x != nullptr && y != nullptr;
         x = x->GetNext(), y = y->GetNext())
    {
        if (x->GetPosition().x != y->GetPosition().x || x->GetPosition().y != y->GetPosition().y ||
            x->GetAngle() != y->GetAngle())
            return false;
    }
    return true;
}

struct StepWorlds
{
    b2World* copy = nullptr;
    float dt = TimeManager::kDefaultFixedDelta;
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;
    // Whether the two worlds came out of the settling steps in the same state.
    bool same = false;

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
        copy = CopyWorld(*world);
        for (int i = 0; i < kSettleSteps; ++i)
        {
            GetPhysics2DManager()->FixedUpdate();
            copy->Step(dt, velocityIterations, positionIterations);
        }
        same = SameState(*world, *copy);
    }
};

StepWorlds& GetWorlds()
{
    static StepWorlds worlds;
    return worlds;
}

void BM_Step2D_Talvo(benchmark::State& state)
{
    if (!GetWorlds().same)
    {
        state.SkipWithError("the engine's world and the library's copy parted while settling");
        return;
    }
    Physics2DManager* manager = GetPhysics2DManager();
    for (auto _ : state)
        manager->FixedUpdate();
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_Step2D_Talvo)->Unit(benchmark::kMicrosecond);

void BM_Step2D_Box2D(benchmark::State& state)
{
    StepWorlds& worlds = GetWorlds();
    if (!worlds.same)
    {
        state.SkipWithError("the engine's world and the library's copy parted while settling");
        return;
    }
    for (auto _ : state)
        worlds.copy->Step(worlds.dt, worlds.velocityIterations, worlds.positionIterations);
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_Step2D_Box2D)->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
