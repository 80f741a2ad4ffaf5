#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Physics2D/Contacts2D.h"
#include "Runtime/Physics2D/Physics2DComponents.h"
#include "Runtime/Physics2D/Physics2DLists.h"

class Physics2DManager;

// The holder of the process's one 2D world: the world, its static ground body, the
// contact filter (the holder itself) and the contact listener the world calls.
class ContactFilter2D : public b2ContactFilter
{
public:
    ContactFilter2D();
    ~ContactFilter2D() override;

    void CreateWorld(const b2Vec2& gravity);
    // Colliders, bodies and joints still holding parts of the world forget them first.
    void DestroyWorld();
    b2World* GetWorld() const { return m_World; }
    b2Body* GetGroundBody() const { return m_GroundBody; }
    CollisionListener2D& GetListener() { return m_Listener; }

    // Body types, triggers, enabled state, effector masks, the layer matrix and the
    // ignored pairs decide; fixtures of no collider (the world's own) follow body types only.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

private:
    b2World* m_World = nullptr;
    b2Body* m_GroundBody = nullptr;
    CollisionListener2D m_Listener;
};

// The 2D physics module: steps the world in the fixed steps, writes the bodies' poses
// back, interpolates them, breaks joints, sends the contact messages and answers the 2D
// queries of the camera, the scripts and the particles.
class Physics2DManager : public IPhysics2D
{
public:
    static constexpr int kBodyListCount = 64;

    Physics2DManager();
    ~Physics2DManager() override;

    void FixedUpdate() override;
    void Interpolate() override;
    System::Object* ConvertContactToCollision2D(const MessagePayload& payload) override;
    bool GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                            RaycastHit2DRecord& hit) override;
    GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) override;
    int32_t CastParticleSegments(const ParticleCollisionQuery* segments, int32_t segmentCount,
                                 ParticleCollisionHit* results, uint32_t layerMask, int32_t maxResults) override;

    // Switches "OnTransformChanged" for every concrete collider class in the message table.
    void SetColliderTransformMessages(bool enabled);
    bool GetColliderTransformMessages() const { return m_ColliderMessages; }
    int32_t GetStepCount() const { return m_StepCount; }

    // What the body, joint and step components file themselves into. A body sits in one
    // of the 64 lists (the component chooses which; clamped into range); an interpolated
    // body enters the interpolation list at the next step after a rebuild request.
    void AddBody(Body2D& body, int32_t list);
    void AddJoint(Joint2D& joint) { m_Joints.PushBack(joint.m_ListNode); }
    void AddStepObject(PhysicsStep2D& object) { m_StepObjects.PushBack(object.m_ListNode); }
    void RequestInterpolationRebuild() { m_RebuildInterpolation = true; }
    size_t GetInterpolatedBodyCount() const { return m_Interpolated.Count(); }

    // The ignored collider pairs.
    void SetPairIgnored(const Collider2D& a, const Collider2D& b, bool ignore);
    bool IsPairIgnored(const Collider2D* a, const Collider2D* b) const;
    void ClearIgnoredPairs() { m_IgnoredPairs.clear(); }

private:
    void WriteBackPose(Body2D& body);
    void BreakJoints(float dt);

    ColliderPairMap2D<uint64_t> m_IgnoredPairs;
    Physics2DList<Body2D> m_Bodies[kBodyListCount];
    Physics2DList<PhysicsStep2D> m_StepObjects;
    Physics2DList<Joint2D> m_Joints;
    Physics2DList<Body2D> m_Interpolated;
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

