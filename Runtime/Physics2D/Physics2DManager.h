#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Core/Modules/ModuleInterfaces.h"

class Physics2DManager;

// The holder of the process's one 2D world: the world, its static ground body, and the
// contact filter and listener the world calls.
class ContactFilter2D : public b2ContactFilter, public b2ContactListener
{
public:
    ContactFilter2D();
    ~ContactFilter2D() override;

    void CreateWorld(const b2Vec2& gravity);
    void DestroyWorld();
    b2World* GetWorld() const { return m_World; }
    b2Body* GetGroundBody() const { return m_GroundBody; }

    // No 2D collider component exists to own fixtures; fixtures of other owners collide.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

private:
    b2World* m_World = nullptr;
    b2Body* m_GroundBody = nullptr;
};

// The 2D physics module: steps the world in the fixed steps, interpolates and answers
// 2D ray queries.
class Physics2DManager : public IPhysics2D
{
public:
    Physics2DManager();
    ~Physics2DManager() override;

    void FixedUpdate();
    void Interpolate();
    GameObject* RaycastFirstGameObject(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                       uint32_t layerMask) override;

    void SetColliderTransformMessages(bool enabled) { m_ColliderMessages = enabled; }
    bool GetColliderTransformMessages() const { return m_ColliderMessages; }
    int32_t GetStepCount() const { return m_StepCount; }

private:
    std::vector<int32_t> m_ColliderClassIDs;
    bool m_ColliderMessages = true;
    bool m_RebuildInterpolation = true;
    int32_t m_StepCount = 0;
};

// The world holder made by the settings' class initialisation (null before and after).
ContactFilter2D* GetPhysicsWorld2D();
b2World* GetWorld2D();
void CreatePhysicsWorld2D();
void DestroyPhysicsWorld2D();
// After a scene's objects are unloaded: a world holding only its ground body is made anew
// with the settings' gravity.
void ResetWorldIfEmpty();

// The module list's creation and destruction of the manager (registered as IPhysics2D).
void InitializePhysics2DModule();
void CleanupPhysics2DModule();
Physics2DManager* GetPhysics2DManager();

// The player-loop places of 2D physics, handed to the loop's owner when the world is made.
struct Physics2DLoopHooks
{
    void (*fixedStep)() = nullptr;
    void (*afterFixedSteps)() = nullptr;
};
typedef void (*Physics2DHookInstaller)(const Physics2DLoopHooks& hooks);
void SetPhysics2DHookInstaller(Physics2DHookInstaller installer);
