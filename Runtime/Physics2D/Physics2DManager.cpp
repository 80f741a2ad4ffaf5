#include "Runtime/Physics2D/Physics2DManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
constexpr int32_t kCollider2DClassID = 53;

ContactFilter2D* gWorldHolder = nullptr;
Physics2DManager* gManager = nullptr;
Physics2DHookInstaller gHookInstaller = nullptr;

// The loop's hooks reach the module registered at the time of the call.
void FixedStepHook()
{
    if (gManager != nullptr)
        gManager->FixedUpdate();
}

void AfterFixedStepsHook()
{
    if (gManager != nullptr)
        gManager->Interpolate();
}
} // namespace

ContactFilter2D::ContactFilter2D() = default;

ContactFilter2D::~ContactFilter2D()
{
    DestroyWorld();
}

void ContactFilter2D::CreateWorld(const b2Vec2& gravity)
{
    m_World = new b2World(gravity);
    m_World->SetContactListener(this);
    m_World->SetContactFilter(this);
    b2BodyDef ground;
    m_GroundBody = m_World->CreateBody(&ground);
}

void ContactFilter2D::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    if (m_GroundBody != nullptr)
        m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    delete m_World;
    m_World = nullptr;
}

bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Two fixtures neither of which moves by the simulation meet only as a trigger.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    const auto* a = reinterpret_cast<const Collider2D*>(fixtureA->GetUserData().pointer);
    const auto* b = reinterpret_cast<const Collider2D*>(fixtureB->GetUserData().pointer);
    if (a == nullptr || b == nullptr)
        return true; // fixtures of no collider (the world's own) follow the plain rule
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    // No effector component exists, so the layer matrix always decides.
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings != nullptr && a->GetGameObjectPtr() != nullptr && b->GetGameObjectPtr() != nullptr &&
        settings->GetIgnoreLayerCollision(static_cast<int32_t>(a->GetGameObject().GetLayer()),
                                          static_cast<int32_t>(b->GetGameObject().GetLayer())))
        return false;
    return !IsPairIgnored2D(a, b);
}

ContactFilter2D* GetPhysicsWorld2D()
{
    return gWorldHolder;
}

b2World* GetWorld2D()
{
    return gWorldHolder != nullptr ? gWorldHolder->GetWorld() : nullptr;
}

void SetPhysics2DHookInstaller(Physics2DHookInstaller installer)
{
    gHookInstaller = installer;
}

void CreatePhysicsWorld2D()
{
    if (gWorldHolder != nullptr)
        return;
    gWorldHolder = TALVO_NEW(ContactFilter2D, kMemPhysics)();
    gWorldHolder->CreateWorld(b2Vec2(0.0f, -9.81f));
    if (gHookInstaller != nullptr)
    {
        Physics2DLoopHooks hooks;
        hooks.fixedStep = &FixedStepHook;
        hooks.afterFixedSteps = &AfterFixedStepsHook;
        gHookInstaller(hooks);
    }
}

void DestroyPhysicsWorld2D()
{
    if (gWorldHolder == nullptr)
        return;
    if (gHookInstaller != nullptr)
        gHookInstaller(Physics2DLoopHooks());
    TALVO_DELETE(gWorldHolder, kMemPhysics);
    gWorldHolder = nullptr;
}

void ResetWorldIfEmpty()
{
    b2World* world = GetWorld2D();
    if (world == nullptr)
        return;
    b2Body* ground = gWorldHolder->GetGroundBody();
    if (world->GetBodyCount() > 1 || world->GetJointCount() != 0 ||
        (ground != nullptr && (ground->GetFixtureList() != nullptr || ground->GetJointList() != nullptr)))
        return;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const b2Vec2 gravity = settings != nullptr ? b2Vec2(settings->GetGravity().x, settings->GetGravity().y)
                                               : b2Vec2(0.0f, -9.81f);
    gWorldHolder->DestroyWorld();
    gWorldHolder->CreateWorld(gravity);
}

Physics2DManager::Physics2DManager()
{
    dynamic_array<int32_t> derived(kMemTempAlloc);
    if (FindClassInfo(kCollider2DClassID) != nullptr)
        FindDerivedClassIDs(kCollider2DClassID, derived, true);
    m_ColliderClassIDs.assign(derived.begin(), derived.end());
}

Physics2DManager::~Physics2DManager()
{
    ClearIgnoredPairs2D();
}

void Physics2DManager::FixedUpdate()
{
    b2World* world = GetWorld2D();
    if (world == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedDelta;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const int32_t velocityIterations = settings != nullptr ? settings->GetVelocityIterations() : 8;
    const int32_t positionIterations = settings != nullptr ? settings->GetPositionIterations() : 3;
    world->Step(dt, velocityIterations, positionIterations);
    ++m_StepCount;
    // No 2D body, joint or collider component exists: nothing is written back, no joint
    // can break and no contact reaches a collider.
    m_RebuildInterpolation = false;
}

void Physics2DManager::Interpolate()
{
    // The interpolation list stays empty without 2D bodies.
}

GameObject* Physics2DManager::RaycastFirstGameObject(const Vector3f&, const Vector3f&, float, uint32_t)
{
    // Only 2D colliders answer 2D rays, and none exists in this engine.
    return nullptr;
}

void InitializePhysics2DModule()
{
    if (gManager != nullptr)
        return;
    gManager = TALVO_NEW(Physics2DManager, kMemPhysics2D)();
    SetIPhysics2D(gManager);
}

void CleanupPhysics2DModule()
{
    if (gManager == nullptr)
        return;
    if (GetIPhysics2D() == gManager)
        SetIPhysics2D(nullptr);
    TALVO_DELETE(gManager, kMemPhysics2D);
    gManager = nullptr;
}

Physics2DManager* GetPhysics2DManager()
{
    return gManager;
}
