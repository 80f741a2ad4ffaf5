/*
 * Owns the Box2D world and drives it from the player loop. Two globals with separate lifetimes
 * carry it: a world holder, which is also the contact filter and holds the contact listener, and
 * the manager, which keeps lists of bodies, joints and step objects. Creating the world installs
 * two loop hooks that call into the manager. A fixed step runs the simulation, writes poses to
 * transforms, calls the step objects, breaks overloaded joints and then dispatches contact
 * messages, in that order. After the fixed steps, interpolated bodies get a pose computed from the
 * physics poses those steps left behind.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ParticleCollisionRecords.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Modules/Physics2DRecords.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Queries2D.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
constexpr int32_t kCollider2DClassID = 53;
constexpr float kRadiansPerDegree = 0.017453292f;

ContactFilter2D* gWorldHolder = nullptr;
Physics2DManager* gManager = nullptr;

// The loop's hooks reach the module registered at the time of the call.
void FixedStepHook()
{
    // The hooks come and go with the world and the manager with its module, so a hook may run
    // while no manager exists; the step is then skipped.
    if (gManager != nullptr)
        gManager->FixedUpdate();
}

void AfterFixedStepsHook()
{
    if (gManager != nullptr)
        gManager->Interpolate();
}

// Switches whether one class receives the transform-changed message. While the dispatch table is
// missing or not yet built the call has no effect, and nothing is remembered for later.
void SetTransformChangedDelivery(int32_t classID, bool deliver)
{
    MessageDispatchTable* table = GetMessageDispatchTable();
    if (table != nullptr && table->IsBuilt())
        table->SetDelivery(kOnTransformChanged.messageID, classID, deliver);
}

Transform* BodyTransform(Body2D& body)
{
    GameObject* go = body.GetBodyComponent().GetGameObjectPtr();
    return go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
}

// The pose written with the body's self-write flag set, kept as the last written pose.
void WriteBodyPose(Body2D& body, Transform& transform, const Vector3f& position, const Quaternionf& rotation)
{
    // The flag must cover the whole transform write, since it is what tells the body that the
    // change comes from physics and not from elsewhere.
    body.m_WritingTransform = true;
    transform.SetPositionAndRotation(position, rotation);
    body.m_WritingTransform = false;
    body.m_InterpolationRecord.lastWritten.position = position;
    body.m_InterpolationRecord.lastWritten.rotation = rotation;
}

bool IsFiniteBodyPose(const b2Body& body)
{
    const b2Vec2& position = body.GetPosition();
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(body.GetAngle());
}

// What a list visit may call into: an object taken from a list stays valid only while its
// instance ID still names it.
template <class T>
struct ListSnapshotEntry
{
    T* record;
    Object* object;
    int32_t instanceID;
    // Test this before touching record, which dangles once its owner is gone. The address is
    // compared as well as the ID, so an ID that names a different object, or none, fails.
    bool IsAlive() const { return FindObjectInMap(instanceID) == object; }
};
} // namespace

// World holder ----------------------------------------------------------------------------

ContactFilter2D::ContactFilter2D() = default;

ContactFilter2D::~ContactFilter2D()
{
    DestroyWorld();
}

void ContactFilter2D::CreateWorld(const b2Vec2& gravity)
{
    m_World = new b2World(gravity);
    m_World->SetContactListener(&m_Listener);
    m_World->SetContactFilter(this);
    b2BodyDef ground;
    m_GroundBody = m_World->CreateBody(&ground);
}

// Clears the back pointers held by colliders, bodies and joints while the Box2D lists can still be
// walked, then frees the world. A second call finds no world and returns, so the destructor may
// follow an explicit call.
void ContactFilter2D::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    // The world takes its fixtures, bodies and joints with it: their owners forget them.
    for (b2Body* body = m_World->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            if (auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer))
                collider->ForgetFixtures();
        }
        if (Body2D* owner = GetBody2D(body))
        {
            owner->m_Body = nullptr;
            // The constraint joints tie a body to the ground body, and Box2D destroys a body's
            // joints along with it, so these pointers would dangle after the ground body goes.
            owner->m_ConstraintJointX = nullptr;
            owner->m_ConstraintJointY = nullptr;
        }
    }
    for (b2Joint* joint = m_World->GetJointList(); joint != nullptr; joint = joint->GetNext())
    {
        if (Joint2D* owner = GetJoint2D(joint))
            owner->m_Joint = nullptr;
    }
    m_Listener.Clear();
    if (m_GroundBody != nullptr)
        m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    delete m_World;
    m_World = nullptr;
}

// Box2D asks this before it creates a contact for two fixtures. Overriding it replaces the
// library's own category and mask test, so the engine's rules alone decide here: enabled state,
// effector masks or layers, then ignored pairs.
bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Two fixtures neither of which moves by the simulation meet only as a trigger.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    const auto* a = reinterpret_cast<const Collider2D*>(fixtureA->GetUserData().pointer);
    const auto* b = reinterpret_cast<const Collider2D*>(fixtureB->GetUserData().pointer);
    // A fixture without a collider has no layer, effector or ignore entry to consult, so it is let
    // through.
    if (a == nullptr || b == nullptr)
        return true;
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    const auto masksDecide = [](const Collider2D& collider) {
        const Effector2D* effector = collider.GetEffector();
        return collider.GetUsedByEffector() && effector != nullptr && effector->m_UseColliderMask;
    };
    // One collider with an active effector mask is enough to replace the layer matrix for the
    // pair. A pair whose layers ignore each other can therefore still meet if the effectors allow
    // it; the ignored-pair test below applies either way.
    if (masksDecide(*a) || masksDecide(*b))
    {
        if (!EffectorsAllowPair(*a, *b))
            return false;
    }
    else
    {
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        if (settings != nullptr && a->GetGameObjectPtr() != nullptr && b->GetGameObjectPtr() != nullptr &&
            settings->GetIgnoreLayerCollision(static_cast<int32_t>(a->GetGameObject().GetLayer()),
                                              static_cast<int32_t>(b->GetGameObject().GetLayer())))
            return false;
    }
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

void CreatePhysicsWorld2D()
{
    if (gWorldHolder != nullptr)
        return;
    // The holder is published before its world is built, so GetWorld2D returns whatever world the
    // holder has at that moment. Gravity starts at the fixed default here, while ResetWorldIfEmpty
    // takes it from the settings when they exist.
    gWorldHolder = TALVO_NEW(ContactFilter2D, kMemPhysics)();
    gWorldHolder->CreateWorld(b2Vec2(0.0f, -9.81f));
    // The world steps in the loop's fixed steps and interpolates after them.
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physics2DFixedStep = &FixedStepHook;
    hooks.physics2DAfterFixedSteps = &AfterFixedStepsHook;
}

void DestroyPhysicsWorld2D()
{
    if (gWorldHolder == nullptr)
        return;
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // The hooks are taken down only if the fixed-step one is still ours, so hooks installed by
    // someone else in the meantime stay in place.
    if (hooks.physics2DFixedStep == &FixedStepHook)
    {
        hooks.physics2DFixedStep = nullptr;
        hooks.physics2DAfterFixedSteps = nullptr;
    }
    TALVO_DELETE(gWorldHolder, kMemPhysics);
    gWorldHolder = nullptr;
}

// Replaces an unused world with a fresh one that has the current gravity setting. The old b2World
// is deleted, so a pointer from GetWorld2D must not be kept across this call.
void ResetWorldIfEmpty()
{
    b2World* world = GetWorld2D();
    if (world == nullptr)
        return;
    b2Body* ground = gWorldHolder->GetGroundBody();
    // The ground body counts as one, so a count of 1 means no other body exists. Fixtures attached
    // to the ground body also make the world count as in use.
    if (world->GetBodyCount() > 1 || world->GetJointCount() != 0 ||
        (ground != nullptr && (ground->GetFixtureList() != nullptr || ground->GetJointList() != nullptr)))
        return;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const b2Vec2 gravity = settings != nullptr ? b2Vec2(settings->GetGravity().x, settings->GetGravity().y)
                                               : b2Vec2(0.0f, -9.81f);
    gWorldHolder->DestroyWorld();
    gWorldHolder->CreateWorld(gravity);
}

// Manager ---------------------------------------------------------------------------------

Physics2DManager::Physics2DManager() : m_IgnoredPairs(kMemPhysics2D)
{
    dynamic_array<int32_t> derived(kMemTempAlloc);
    // The collider classes are looked up once, here. If class 53 is not registered yet the list
    // stays empty, and switching the collider messages then reaches no class.
    if (FindClassInfo(kCollider2DClassID) != nullptr)
        FindDerivedClassIDs(kCollider2DClassID, derived, true);
    m_ColliderClassIDs.assign(derived.begin(), derived.end());
}

Physics2DManager::~Physics2DManager()
{
    for (Physics2DList<Body2D>& list : m_Bodies)
        list.Clear();
    m_StepObjects.Clear();
    m_Joints.Clear();
    m_Interpolated.Clear();
}

// Sets delivery for the collider classes outright instead of restoring an earlier state, so off
// and on calls do not nest: the first call with true ends the silence for everyone.
void Physics2DManager::SetColliderTransformMessages(bool enabled)
{
    for (const int32_t classID : m_ColliderClassIDs)
        SetTransformChangedDelivery(classID, enabled);
    m_ColliderMessages = enabled;
}

void Physics2DManager::AddBody(Body2D& body, int32_t list)
{
    // An index outside the range goes to the nearest list: -1 lands in list 0, kBodyListCount in
    // the last. FixedUpdate walks the lists from 0 upwards, so bodies in lower lists have their
    // poses written first. A body already in a list is moved.
    m_Bodies[std::clamp(list, 0, kBodyListCount - 1)].PushBack(body.m_ListNode);
}

void Physics2DManager::SetPairIgnored(const Collider2D& a, const Collider2D& b, bool ignore)
{
    if (&a == &b)
        return;
    // The map serves as a set, with only the key's presence tested. The key orders the two IDs, so
    // colliders 12 and 7 give (7, 12) whichever is passed first.
    if (ignore)
        m_IgnoredPairs.insert({ColliderPair2D::Of(a, b), 0});
    else
        m_IgnoredPairs.erase(ColliderPair2D::Of(a, b));
}

bool Physics2DManager::IsPairIgnored(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b || m_IgnoredPairs.empty())
        return false;
    return m_IgnoredPairs.contains(ColliderPair2D::Of(*a, *b));
}

// Copies the Box2D pose to the transform. The body must have a Box2D body. A non-finite pose is
// reset first, and if it is still not finite nothing is written, which keeps NaN or infinity out
// of the transform.
void Physics2DManager::WriteBackPose(Body2D& body)
{
    if (!IsFiniteBodyPose(*body.m_Body))
        body.ResetBody();
    Transform* transform = BodyTransform(body);
    if (transform == nullptr || !IsFiniteBodyPose(*body.m_Body))
        return;
    const b2Vec2& position = body.m_Body->GetPosition();
    // The body's angle replaces the rotation's own turn about z; any tilt stays.
    Quaternionf rotation = transform->GetRotation();
    // Negating all four components leaves the rotation the same and gives w the sign that ZAngleOf
    // works with.
    if (rotation.w < 0.0f)
        rotation = Quaternionf(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
    // Only the difference is applied. With the transform at 30 degrees about z and the body at 90,
    // turn is 60 degrees (in radians here), and turning the old rotation by it about world z gives
    // 90.
    const float turn = body.m_Body->GetAngle() - ZAngleOf(rotation);
    rotation = AxisAngleToQuaternion(Vector3f::zAxis, turn) * rotation;
    const Vector3f written(position.x, position.y, transform->GetPosition().z);
    WriteBodyPose(body, *transform, written, rotation);
    // Interpolate starts from this pose, so it must be the simulated one. WriteBodyPose alone
    // changes only lastWritten.
    body.m_InterpolationRecord.lastPhysics = body.m_InterpolationRecord.lastWritten;
}

void Physics2DManager::FixedUpdate()
{
    b2World* world = GetWorld2D();
    if (world == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedDelta;

    // Arming has to come before the step, while the bodies still hold the poses of the step
    // before.
    m_Interpolated.ForEach([](Body2D& body) {
        if (!body.IsSimulated())
            return;
        if (body.m_Interpolation != kBody2DInterpolationNone)
            body.ArmInterpolation();
        else
            body.DisarmInterpolation(false);
    });

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const int32_t velocityIterations = settings != nullptr ? settings->GetVelocityIterations() : 8;
    const int32_t positionIterations = settings != nullptr ? settings->GetPositionIterations() : 3;
    // A zero, negative or non-finite step leaves the simulation where it is, but the rest of the
    // update still runs and the step is still counted.
    if (dt > 0.0f && std::isfinite(dt))
        world->Step(dt, velocityIterations, positionIterations);
    ++m_StepCount;

    // The write-back moves transforms; the colliders on them are where they belong.
    SetColliderTransformMessages(false);
    const bool rebuild = m_RebuildInterpolation;
    // On a rebuild the interpolation list is emptied here and refilled during the body walk below.
    // Bodies that are not simulated or have no interpolation mode are left out of it.
    if (rebuild)
        m_Interpolated.Clear();
    for (Physics2DList<Body2D>& list : m_Bodies)
    {
        list.ForEach([&](Body2D& body) {
            if (!body.IsSimulated())
                return;
            // The world has already stepped, so these velocities first move the body in the next
            // step. They are handed over before the sleep test, so a sleeping body receives them
            // too.
            body.ApplyDeferredVelocity();
            body.ApplyDeferredAngularVelocity();
            if (rebuild && body.m_Interpolation != kBody2DInterpolationNone && !body.m_InterpolationNode.IsLinked())
                m_Interpolated.PushFront(body.m_InterpolationNode);
            if (body.IsSleeping() || body.m_Body == nullptr)
                return;
            WriteBackPose(body);
        });
    }
    m_RebuildInterpolation = false;
    SetColliderTransformMessages(true);

    // Objects that step with the world; each one may remove itself or others meanwhile.
    dynamic_array<ListSnapshotEntry<PhysicsStep2D>> stepObjects(kMemTempAlloc);
    // The entries are copied before any call is made, because a list walk saves only the next node
    // and would not survive a callback that unlinks that one. Objects added by a callback wait for
    // the next fixed step.
    m_StepObjects.ForEach([&](PhysicsStep2D& object) {
        Object& owner = object.GetStepObject();
        stepObjects.push_back({&object, &owner, owner.GetInstanceID()});
    });
    for (const auto& entry : stepObjects)
    {
        // The enabled flag is read just before the call, so an object switched off by an earlier
        // one in the same step is skipped.
        if (entry.IsAlive() && entry.record->m_StepEnabled)
            entry.record->PhysicsStep(dt);
    }

    BreakJoints(dt);

    // The former setting is saved and put back, so a ban on immediate destruction that was already
    // in force outside this update stays in force.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    if (gWorldHolder != nullptr)
        gWorldHolder->GetListener().DispatchContacts();
    SetImmediateDestroyForbidden(wasForbidden);
}

// Compares the reactions of the last step with each joint's limits, and destroys the component of
// a broken joint after telling it. It works on a snapshot, since message receivers and the
// destruction itself can change the joint list.
void Physics2DManager::BreakJoints(float dt)
{
    dynamic_array<ListSnapshotEntry<Joint2D>> joints(kMemTempAlloc);
    m_Joints.ForEach([&](Joint2D& joint) {
        Object& owner = joint.GetJointComponent();
        joints.push_back({&joint, &owner, owner.GetInstanceID()});
    });
    const float infinity = std::numeric_limits<float>::infinity();
    for (const auto& entry : joints)
    {
        if (!entry.IsAlive())
            continue;
        Joint2D& joint = *entry.record;
        // Infinity means no limit and skips the reaction query. The comparison is strict: with a
        // limit of 100, a force of 100 holds and 120 breaks the joint. Torque is looked at only
        // when the force has not broken it.
        bool broken = joint.m_BreakForce != infinity && Magnitude(joint.GetReactionForce(dt)) > joint.m_BreakForce;
        if (!broken)
            broken = joint.m_BreakTorque != infinity && joint.GetReactionTorque(dt) > joint.m_BreakTorque;
        if (!broken)
            continue;
        Behaviour& component = joint.GetJointComponent();
        const bool wasForbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        MessagePayload payload = MessagePayload::FromPointer(&component, kJoint2DBreakPayloadClassID);
        component.SendMessage(kOnJointBreak2D, payload);
        SetImmediateDestroyForbidden(wasForbidden);
        // The receivers ran arbitrary code, so the component is looked up again. It is destroyed
        // only if the same object still has the ID and still belongs to a game object.
        Object* still = FindObjectInMap(entry.instanceID);
        if (still != nullptr && still == entry.object && static_cast<Component*>(still)->GetGameObjectPtr() != nullptr)
            DestroyObjectImmediate(still, false);
    }
}

void Physics2DManager::Interpolate()
{
    if (m_Interpolated.IsEmpty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    // Both early returns come before this, so delivery is not left switched off. The body class is
    // silenced here as well, which FixedUpdate does not do.
    SetColliderTransformMessages(false);
    SetTransformChangedDelivery(kBody2DClassID, false);
    const float dt = time->GetFixedDeltaTime();
    // Time passed since the last fixed step. With a fixed step of 0.02 and d at 0.005, ratio is
    // 0.25; a fixed step of zero or less gives 1, the newest physics pose.
    const float d = static_cast<float>(time->GetCurTime()) - static_cast<float>(time->GetFixedTime());
    const float ratio = dt > 0.0f ? d / dt : 1.0f;
    const float f = std::min(ratio, 1.0f);
    m_Interpolated.ForEach([&](Body2D& body) {
        const Body2DInterpolationRecord& record = body.m_InterpolationRecord;
        if (!body.IsSimulated() || !record.armed || body.IsSleeping() ||
            body.m_Interpolation == kBody2DInterpolationNone)
            return;
        Transform* transform = BodyTransform(body);
        if (transform == nullptr)
            return;
        Vector3f position;
        Quaternionf rotation;
        if (body.m_Interpolation == kBody2DExtrapolate)
        {
            const Vector2f velocity = body.GetVelocity();
            // Extrapolation uses d itself, without the clamp to one step. A velocity of 4 along x
            // and d at 0.005 puts the body 0.02 ahead of its last physics pose.
            position = record.lastPhysics.position + Vector3f(velocity.x, velocity.y, 0.0f) * d;
            // The spin carries on about the world z axis.
            const float turn = body.GetAngularVelocityDegrees() * kRadiansPerDegree * d;
            rotation = AxisAngleToQuaternion(Vector3f::zAxis, turn) * record.lastPhysics.rotation;
        }
        else
        {
            // The factor stays within 0 and 1, so the shown pose lies between the last two physics
            // poses. At 0.25 it is three quarters of the previous one and one quarter of the last.
            const float t = ratio < 0.0f ? 0.0f : f;
            position = record.previousPhysics.position * (1.0f - t) + record.lastPhysics.position * t;
            rotation = Slerp(record.previousPhysics.rotation, record.lastPhysics.rotation, t);
        }
        // The simulation has no depth, so the transform's present z is kept rather than the one
        // recorded at the step.
        position.z = transform->GetPosition().z;
        // This changes lastWritten but neither physics pose, so the next frame computes from the
        // same two poses and errors do not build up between steps.
        WriteBodyPose(body, *transform, position, rotation);
    });
    SetTransformChangedDelivery(kBody2DClassID, true);
    SetColliderTransformMessages(true);
}

System::Object* Physics2DManager::ConvertContactToCollision2D(const MessagePayload& payload)
{
    // The class ID is checked before the pointer is read as a contact record, because a payload of
    // another kind points to something else.
    if (payload.parameterClassID != kMessageParameterCollision2D || gWorldHolder == nullptr)
        return nullptr;
    const ContactRecord2D* record = payload.GetPointer<ContactRecord2D>();
    return record != nullptr ? gWorldHolder->GetListener().ConvertContactToCollision2D(*record) : nullptr;
}

bool Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance,
                                          uint32_t layerMask, RaycastHit2DRecord& hit)
{
    // Gives the first entry of the hit list. When there is no hit the caller's record is left
    // untouched.
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    if (GetRayIntersection2D(origin, direction, layerMask, hits, distance) == 0)
        return false;
    hit = hits[0];
    return true;
}

// The object of the attached body comes first: a collider on a child of a body reports the body's
// object. Without a body, or if the body has no object, the collider's own is given, which may be
// null.
GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2DRecord& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Body2D* body = hit.collider->GetAttachedBody(false))
    {
        if (GameObject* go = body->GetBodyComponent().GetGameObjectPtr())
            return go;
    }
    return hit.collider->GetGameObjectPtr();
}

int32_t Physics2DManager::CastParticleSegments(const ParticleCollisionQuery* segments, int32_t segmentCount,
                                               ParticleCollisionHit* results, uint32_t layerMask, int32_t maxResults)
{
    return CastParticleSegments2D(segments, segmentCount, results, layerMask, maxResults);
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
    // The interface is withdrawn before the manager is freed, and only if it still points to this
    // one, so a replacement registered later stays.
    if (GetIPhysics2D() == gManager)
        SetIPhysics2D(nullptr);
    TALVO_DELETE(gManager, kMemPhysics2D);
    gManager = nullptr;
}

Physics2DManager* GetPhysics2DManager()
{
    return gManager;
}
