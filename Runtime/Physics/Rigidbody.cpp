/*
 * Keeps a PhysX dynamic actor in step with the component's stored settings and its transform. The
 * settings outlive the actor: Create makes or replaces it as the body enters or leaves the scene,
 * and ApplySettingsToActor writes the stored values to it. Changes to mass, shape or constraints
 * meet in UpdateMassProperties, which calls EnforceConstraints to hold frozen axes. Poses reach
 * the actor by two roads, from the transform through SyncPoseFromTransform and OnTransformChanged,
 * or from the position and rotation setters, and bit 0 of m_Flags tells the two apart for
 * kinematic bodies.
 */
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/WheelSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

using namespace physx;

namespace
{
constexpr int32_t kWantsCollisionStay = 1;
constexpr int32_t kWantsCollisionEnterExit = 2;
constexpr int32_t kBodyWantsTriggerStay = 512;
constexpr uint32_t kReportWithStay = 0x21C00;
constexpr uint32_t kReportEnterExit = 0x21400;
// AwakeAfterLoad mode bits: 1 keeps the actor's settings; 8 marks a component added at
// run time to an active object.
constexpr int32_t kAwakeKeepSettings = 2;
constexpr int32_t kAwakeAddedAtRuntime = 8;
constexpr float kMinInertia = 1.1920929e-7f;

void RigidbodyTransformChangedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(payload.GetInt());
}

// Root motion: position delta, rotation, gravity weight, consumed.
struct RootMotionPayload
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    bool consumed;
};

// Turns root motion into body motion: a kinematic body is placed directly, while a dynamic one
// gets a velocity that covers the delta in one frame, so that contacts can still stop it. The
// consumed mark keeps the same motion from being applied again by a later call.
void AnimatorMoveHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    auto* motion = payload.GetPointer<RootMotionPayload>();
    Rigidbody* body = static_cast<Rigidbody*>(receiver);
    if (motion == nullptr || motion->consumed || body->GetActor() == nullptr)
        return;
    if (body->GetIsKinematic())
    {
        body->SetPosition(body->GetPosition() + motion->deltaPosition);
        body->SetRotation(motion->rotation);
    }
    else
    {
        TimeManager* time = GetTimeManagerPtr();
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        const Quaternionf rotation = body->GetRotation();
        // The blend runs in the body's own space, so that y below is the body's up axis. A delta
        // of 0.1 with an inverse delta time of 50 asks for a speed of 5; without a time manager
        // the asked speed is 0.
        Vector3f desired = RotateVectorByQuat(Inverse(rotation), motion->deltaPosition * inverseDelta);
        const Vector3f current = RotateVectorByQuat(Inverse(rotation), body->GetVelocity());
        const float w = motion->gravityWeight;
        // A weight of 1 keeps the simulated y speed, 0 takes the animation's. With w 0.25, current
        // -4 and desired 2 the result is 0.5.
        desired.y = w * current.y + (1.0f - w) * desired.y;
        if (body->GetUseGravity())
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                body->AddForce(manager->GetGravity() * -(1.0f - w), 1);
        body->SetVelocity(RotateVectorByQuat(rotation, desired));
        body->MoveRotation(motion->rotation);
    }
    motion->consumed = true;
}

Transform* TransformOf(const Rigidbody& body)
{
    GameObject* go = body.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Colliders whose shapes are on the actor.
std::vector<Collider*> CollidersOf(PxRigidActor& actor)
{
    std::vector<Collider*> colliders;
    PxShape* shapes[8];
    // Shapes come in pages of 8 and a short page ends the loop. Ten shapes take calls that return
    // 8 and 2; exactly eight take a second call that returns 0.
    for (uint32_t start = 0;; start += 8)
    {
        const uint32_t count = actor.getShapes(shapes, 8, start);
        for (uint32_t i = 0; i < count; ++i)
            if (shapes[i]->userData != nullptr)
                colliders.push_back(static_cast<Collider*>(shapes[i]->userData));
        if (count < 8)
            break;
    }
    return colliders;
}
} // namespace

// Maps a script mode to a PhysX mode. For the two modes that ignore mass it multiplies the force
// by the mass in place, so that only eFORCE and eIMPULSE come back. Mode 5 with force (2, 0, 0)
// and mass 3 gives (6, 0, 0) as eFORCE; a mode outside 1 to 5 leaves the force alone and counts as
// eFORCE.
physx::PxForceMode::Enum ConvertForceMode(int32_t scriptMode, float mass, Vector3f& force)
{
    static const int32_t kTable[5] = {1, 2, 0, 0, 3};
    if (scriptMode < 1 || scriptMode > 5)
        return PxForceMode::eFORCE;
    const int32_t mapped = kTable[scriptMode - 1];
    if (mapped == PxForceMode::eACCELERATION)
    {
        force = force * mass;
        return PxForceMode::eFORCE;
    }
    if (mapped == PxForceMode::eVELOCITY_CHANGE)
    {
        force = force * mass;
        return PxForceMode::eIMPULSE;
    }
    return static_cast<PxForceMode::Enum>(mapped);
}

bool IsValidRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    // The tolerance admits rounding: a length of 0.995 passes, 1.02 fails, and so does an all-zero
    // quaternion.
    return std::fabs(Magnitude(q) - 1.0f) < 0.01f;
}

// Version 2; version 1 data holds "m_FreezeRotation" instead of the constraint bits.
template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Old data stores one bool where newer data has the bits: true becomes
            // kFreezeRotation, false becomes 0. The Align after the bool has to match the stored
            // layout, or m_CollisionDetection would be read from the wrong place.
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            transfer.Align();
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
        }
        else
        {
            transfer.Align();
            transfer.Transfer(m_Constraints, "m_Constraints");
        }
    }
    else
    {
        transfer.Align();
        transfer.Transfer(m_Constraints, "m_Constraints");
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    m_DepthNode.owner = this;
}

Rigidbody::~Rigidbody()
{
    // The actor is released in PrepareForDestroy, not here, so that has to run first. The nodes
    // are unlinked before their memory goes, or the lists would point at freed objects.
    DestroyWheels(*this);
    m_DepthNode.Unlink();
    if (m_InterpolationRecord != nullptr)
    {
        m_InterpolationRecord->node.Unlink();
        delete m_InterpolationRecord;
        m_InterpolationRecord = nullptr;
    }
}

void Rigidbody::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &RigidbodyTransformChangedHandler, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnAnimatorMoveBuiltin, &AnimatorMoveHandler, kMessageParameterRootMotion);
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // With the mass as its first argument std::max lets a NaN through; the negated test below then
    // catches it and picks 1. An infinite mass becomes kMaxMass.
    m_Mass = std::max(m_Mass, kMinMass);
    if (!(m_Mass <= kMaxMass))
        m_Mass = std::isnan(m_Mass) ? 1.0f : kMaxMass;
    if (m_Interpolate > kExtrapolate)
        m_Interpolate = kNoInterpolation;
}

// Makes the actor, or replaces it when the body moves into or out of the scene; a call that would
// change nothing returns at once. The new actor is made before the old one is touched, so a
// failure leaves the body as it was.
void Rigidbody::Create(bool inScene)
{
    if (m_Actor != nullptr && m_InScene == inScene)
        return;
    PxPhysics* sdk = GetPhysXSDK();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (sdk == nullptr || manager == nullptr)
        return;
    PxRigidDynamic* actor = sdk->createRigidDynamic(PxTransform());
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts(static_cast<uint32_t>(manager->GetSolverIterationCount()), 1);
    actor->setSleepThreshold(manager->GetSleepThreshold());
    actor->userData = this;

    if (m_Actor != nullptr)
    {
        PxRigidDynamic* old = m_Actor;
        // Everything to carry over is read before ReleaseActor frees the old actor.
        const PxTransform centreOfMass = old->getCMassLocalPose();
        const PxVec3 inertia = old->getMassSpaceInertiaTensor();
        const PxVec3 velocity = old->getLinearVelocity();
        const PxVec3 angularVelocity = old->getAngularVelocity();
        const PxTransform pose = old->getGlobalPose();
        uint32_t positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        ReleaseActor(true);
        m_Actor = actor;
        m_InScene = inScene;
        actor->setGlobalPose(pose, false);
        // The two automatic flags are independent: a manual tensor brings back its rotation and
        // values, a manual centre only its position. The automatic parts are computed anew in
        // ApplySettingsToActor.
        if (!m_AutomaticInertiaTensor)
        {
            PxTransform rotationOnly = actor->getCMassLocalPose();
            rotationOnly.q = centreOfMass.q;
            actor->setCMassLocalPose(rotationOnly);
            actor->setMassSpaceInertiaTensor(inertia);
        }
        if (!m_AutomaticCenterOfMass)
        {
            PxTransform positionOnly = actor->getCMassLocalPose();
            positionOnly.p = centreOfMass.p;
            actor->setCMassLocalPose(positionOnly);
        }
        if (inScene && GetPhysXScene() != nullptr)
            GetPhysXScene()->addActor(*actor);
        // These write through m_Actor, so it must already point to the new actor. They also come
        // before ApplySettingsToActor sets the kinematic flag, while the actor can still take a
        // velocity.
        SetVelocity(FromPx(velocity));
        SetAngularVelocity(FromPx(angularVelocity));
        actor->setSolverIterationCounts(positionIterations, velocityIterations);
        actor->setSleepThreshold(sleepThreshold);
        ApplySettingsToActor();
    }
    else
    {
        m_Actor = actor;
        m_InScene = inScene;
        actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(std::clamp(m_Mass, kMinMass, kMaxMass));
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
        if (inScene && GetPhysXScene() != nullptr)
            GetPhysXScene()->addActor(*actor);
    }
    if (inScene && GetGameObjectPtr() != nullptr)
        SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
    UpdateInterpolationNode();
    // The wheels' vehicle lives on the actor: a new actor gets a new vehicle.
    if (m_Wheels != nullptr)
        RebuildVehicle(*this);
}

// The actor must exist. Its kinematic flag has to be right before SetMass runs, because
// UpdateMassProperties reads the flag from the actor to decide whether to compute inertia.
void Rigidbody::ApplySettingsToActor()
{
    // The stored values reach the actor; the setters skip work when nothing changed, so
    // the actor's own flags are written first.
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
    m_AppliedCollisionDetection = -1;
    SetCollisionDetectionMode(m_CollisionDetection);
    // The opposite value makes SetDetectCollisions see a change and write to the shapes, even when
    // the setting is the same as before.
    m_AppliedDetectCollisions = !m_DetectCollisions;
    SetDetectCollisions(m_DetectCollisions);
    UpdateMassProperties();
}

// Takes the actor apart along with what depends on it: vehicle, shapes, interpolation record and
// depth link. With reattach set, the colliders that were on it are passed to ReattachCollider;
// otherwise they are left without a shape. The record and the depth link go even when there is no
// actor.
void Rigidbody::ReleaseActor(bool reattach)
{
    if (m_Actor != nullptr)
    {
        ReleaseVehicleOfBody(*this);
        // Collected now, since the actor lists no shapes once they are detached.
        std::vector<Collider*> colliders = CollidersOf(*m_Actor);
        // Detach the shapes first: the actor's release would take them with it.
        PxShape* shapes[8];
        // The start index stays 0 because each detach shortens the list; ten shapes go as 8 and
        // then 2.
        while (m_Actor->getNbShapes() > 0)
        {
            const uint32_t count = m_Actor->getShapes(shapes, 8, 0);
            for (uint32_t i = 0; i < count; ++i)
            {
                m_Actor->detachShape(*shapes[i]);
                if (Collider* collider = static_cast<Collider*>(shapes[i]->userData))
                    collider->SetShape(nullptr);
                shapes[i]->release();
            }
        }
        m_Actor->release();
        m_Actor = nullptr;
        m_InScene = false;
        if (reattach)
            for (Collider* collider : colliders)
                ReattachCollider(*collider, this);
    }
    if (m_InterpolationRecord != nullptr)
    {
        m_InterpolationRecord->node.Unlink();
        delete m_InterpolationRecord;
        m_InterpolationRecord = nullptr;
    }
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthNode.Unlink();
}

void Rigidbody::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    const bool active = IsActive();
    Create(active);
    if (m_Actor == nullptr)
        return;
    // Mode bit value 2 skips this, so an actor that was already there keeps the settings it has.
    if ((mode & kAwakeKeepSettings) == 0)
        ApplySettingsToActor();
    UpdateInterpolationNode();
    if (active)
        SyncPoseFromTransform();
    // SyncPoseFromTransform sets bit 0 for kinematic bodies only, so a dynamic body drops a bit
    // left from an earlier kinematic state.
    if (!m_IsKinematic)
        m_Flags &= ~1u;
    if ((mode & kAwakeAddedAtRuntime) != 0)
        if (Transform* transform = TransformOf(*this))
        {
            MessagePayload payload;
            transform->SendMessageToHierarchy(kForceRecreateCollider, payload);
        }
    // Only bodies in the scene are put in depth order; Deactivate and ReleaseActor take the node
    // out again.
    if (m_InScene)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            if (Transform* transform = TransformOf(*this))
                manager->SetRigidbodyDepth(transform->GetDepth(), *this);
}

void Rigidbody::Deactivate(int32_t mode)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveTriggerPairsOfRigidbody(*this);
    // The body keeps an actor outside the scene, so its velocities and manual mass settings
    // survive until it is active again. Mode 2 skips making that replacement.
    if (mode != 2)
        Create(false);
    m_DepthNode.Unlink();
}

void Rigidbody::PrepareForDestroy()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveTriggerPairsOfRigidbody(*this);
    ReleaseActor(false);
    Super::PrepareForDestroy();
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_Constraints = 0;
    m_IsKinematic = false;
    m_UseGravity = true;
    m_CollisionDetection = 0;
    m_DetectCollisions = true;
    m_Interpolate = kNoInterpolation;
    if (m_Actor != nullptr)
    {
        ApplySettingsToActor();
        WakeUp();
    }
}

// Rewrites the contact report bits of the actor's shapes from the message mask. Stay wins over
// enter and exit, so a mask of 3 gives kReportWithStay, and a mask with neither clears the bits.
// The bits live on the shapes, which is why Create calls this again for an actor in the scene.
void Rigidbody::SupportedMessagesChanged(int32_t mask)
{
    if ((mask & kBodyWantsTriggerStay) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->ForEachTriggerPairOfRigidbody(*this);
    if (m_Actor == nullptr)
        return;
    uint32_t report = 0;
    if ((mask & kWantsCollisionStay) != 0)
        report = kReportWithStay;
    else if ((mask & kWantsCollisionEnterExit) != 0)
        report = kReportEnterExit;
    PxShape* shapes[8];
    for (uint32_t start = 0;; start += 8)
    {
        const uint32_t count = m_Actor->getShapes(shapes, 8, start);
        for (uint32_t i = 0; i < count; ++i)
        {
            PxFilterData data = shapes[i]->getSimulationFilterData();
            // The low byte of word0 is kept and the rest replaced: 0x21405 with a report of 0
            // becomes 0x05.
            data.word0 = (data.word0 & 0xFFu) | report;
            shapes[i]->setSimulationFilterData(data);
        }
        if (count < 8)
            break;
    }
}

void Rigidbody::SetMass(float mass)
{
    // A NaN would slip through std::clamp, so it becomes 1 first.
    m_Mass = std::clamp(std::isnan(mass) ? 1.0f : mass, kMinMass, kMaxMass);
    if (m_Actor == nullptr)
        return;
    // Inertia grows with mass, so an automatic tensor is computed again; a manual one stays as set
    // and only the mass changes.
    if (m_AutomaticInertiaTensor)
        UpdateMassProperties();
    else
        m_Actor->setMass(m_Mass);
    if (m_Wheels != nullptr)
        UpdateSprungMasses(*this);
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // A sleeping body would hang in place after gravity returns, so it is woken.
        if (use)
            WakeUp();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    // The actor's flag tells whether anything changes, as m_IsKinematic already holds the new
    // value.
    const bool current = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (current == kinematic)
        return;
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    UpdateInterpolationNode();
    UpdateMassProperties();
    // The stored value follows what the actor reports, in case PhysX refused the flag. This has to
    // be settled before WakeUp, which does nothing for a kinematic body.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_Flags &= ~1u;
    if (!kinematic)
        WakeUp();
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode <= kExtrapolate ? mode : static_cast<uint8_t>(kNoInterpolation);
    UpdateInterpolationNode();
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // An axis that was frozen and is free now must be able to move at once.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    // Frozen axes have their inertia set to 0, so freeing one needs a new tensor. For an automatic
    // tensor UpdateMassProperties computes it and then freezes the axes that are still
    // constrained.
    UpdateMassProperties();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    m_CollisionDetection = mode;
    if (mode == m_AppliedCollisionDetection)
        return;
    m_AppliedCollisionDetection = mode;
    // Concrete colliders re-apply the mode to their shapes; none exists here.
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (detect == m_AppliedDetectCollisions)
        return;
    m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    // The shapes stop taking part in contacts; queries skip the body through CastFilter.
    PxShape* shapes[8];
    for (uint32_t start = 0;; start += 8)
    {
        const uint32_t count = m_Actor->getShapes(shapes, 8, start);
        for (uint32_t i = 0; i < count; ++i)
        {
            PxFilterData data = shapes[i]->getSimulationFilterData();
            // Bit 0x10 takes a shape out of contacts and the other bits stay: 0x03 becomes 0x13,
            // and 0x03 again when contacts return.
            data.word2 = detect ? (data.word2 & ~0x10u) : (data.word2 | 0x10u);
            shapes[i]->setSimulationFilterData(data);
        }
        if (count < 8)
            break;
    }
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    m_AutomaticCenterOfMass = false;
    if (m_Actor == nullptr)
        return;
    // Only the position is replaced, as the rotation of this pose belongs to the inertia tensor.
    // UpdateMassProperties then computes an automatic tensor about the new centre.
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = ToPx(centre);
    m_Actor->setCMassLocalPose(pose);
    UpdateMassProperties();
    if (m_Wheels != nullptr)
        UpdateSprungMasses(*this);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutomaticInertiaTensor = false;
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToPx(rotation);
    m_Actor->setCMassLocalPose(pose);
    if (m_Wheels != nullptr)
        UpdateSprungMasses(*this);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutomaticInertiaTensor = false;
    // Written as a negated test so that a NaN is rejected too.
    if (!(tensor.x > kMinInertia && tensor.y > kMinInertia && tensor.z > kMinInertia))
    {
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(ToPx(tensor));
}

void Rigidbody::WakeUp()
{
    // Both the stored flag and the actor's are tested, because SetIsKinematic changes them at
    // different moments. PhysX takes wakeUp only on a dynamic actor that is in a scene.
    if (m_Actor != nullptr && !m_IsKinematic && m_Actor->getScene() != nullptr &&
        (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
        m_Actor->wakeUp();
}

// Computes mass, centre and inertia from the shapes, sparing the parts set by hand. A kinematic
// body, or one with both parts manual, only gets its mass.
void Rigidbody::UpdateMassProperties()
{
    if (m_Actor == nullptr)
        return;
    if ((m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticInertiaTensor && !m_AutomaticCenterOfMass)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    // Triggers do not count as solid. Without a solid shape there is no volume to compute from, so
    // an automatic centre goes to the actor's origin and an automatic tensor becomes (1, 1, 1).
    bool hasSolidShape = false;
    PxShape* shapes[8];
    for (uint32_t start = 0; !hasSolidShape; start += 8)
    {
        const uint32_t count = m_Actor->getShapes(shapes, 8, start);
        for (uint32_t i = 0; i < count; ++i)
            if ((shapes[i]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0)
                hasSolidShape = true;
        if (count < 8)
            break;
    }
    if (!hasSolidShape)
    {
        if (m_AutomaticCenterOfMass)
        {
            PxTransform pose = m_Actor->getCMassLocalPose();
            pose.p = PxVec3();
            m_Actor->setCMassLocalPose(pose);
        }
        if (m_AutomaticInertiaTensor)
        {
            m_Actor->setMass(m_Mass);
            m_Actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
            if (m_Constraints != 0)
                EnforceConstraints();
        }
        else
        {
            m_Actor->setMass(m_Mass);
        }
        return;
    }
    const PxTransform centreOfMass = m_Actor->getCMassLocalPose();
    const PxVec3 tensor = m_Actor->getMassSpaceInertiaTensor();
    // This call overwrites the centre, the frame's rotation and the tensor together. Passing the
    // old centre keeps a manual one; a manual tensor and its rotation are put back right after.
    m_Actor->setMassAndUpdateInertia(m_Mass, m_AutomaticCenterOfMass ? nullptr : &centreOfMass.p);
    if (!m_AutomaticInertiaTensor)
    {
        PxTransform pose = m_Actor->getCMassLocalPose();
        pose.q = centreOfMass.q;
        m_Actor->setCMassLocalPose(pose);
        m_Actor->setMassSpaceInertiaTensor(tensor);
    }
    if (m_Wheels != nullptr)
        UpdateSprungMasses(*this);
    // Must come after the inertia is computed, which would otherwise refill the zeroed axes.
    if (m_Constraints != 0)
        EnforceConstraints();
}

// Keeps a record only while interpolation is on, the body is in the scene and there is a manager.
// The body owns the record and the manager's list merely links its node, so the node is unlinked
// before the record is deleted.
void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate != kNoInterpolation && m_InScene && manager != nullptr)
    {
        if (m_InterpolationRecord == nullptr)
        {
            m_InterpolationRecord = new InterpolationRecord();
            m_InterpolationRecord->node.owner = m_InterpolationRecord;
            m_InterpolationRecord->body = this;
        }
        if (!m_InterpolationRecord->node.IsLinked())
            manager->GetInterpolationList().PushBack(m_InterpolationRecord->node);
        return;
    }
    if (m_InterpolationRecord != nullptr)
    {
        m_InterpolationRecord->node.Unlink();
        delete m_InterpolationRecord;
        m_InterpolationRecord = nullptr;
    }
}

// ------------------------------------------------------------------ motion

void Rigidbody::SetInterpolationSkip()
{
    if (m_InterpolationRecord != nullptr)
        m_InterpolationRecord->skip = true;
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().p) : Vector3f::zero;
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().q) : Quaternionf::identity;
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getLinearVelocity()) : Vector3f::zero;
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f::zero;
}

void Rigidbody::SyncPoseFromTransform()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const PxTransform pose = ToPx(position, rotation);
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        // Bit 0 records that the transform was the last to place this kinematic body.
        // OnTransformChanged sets it as well, while SetPosition, MovePosition and their rotation
        // counterparts clear it.
        m_Flags |= 1u;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::OnTransformChanged(int32_t mask)
{
    if (m_Actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Interpolation moves transforms between steps; the actors stay where the step put them.
    if (manager != nullptr && !manager->GetRigidbodyTransformMessages())
        return;
    // The step's own write-back: an awake body is where it already is.
    if (!m_IsKinematic && manager != nullptr && !manager->GetColliderTransformMessages() && !m_Actor->isSleeping())
        return;
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const PxTransform actorPose = m_Actor->getGlobalPose();
    PxTransform pose;
    // When only one half changed, the actor keeps its own value for the other. Mask 1 takes the
    // transform's position and the actor's rotation, mask 9 includes scale and takes the whole
    // transform, and mask 4 does nothing.
    const bool positionChanged = (mask & 1) != 0, rotationChanged = (mask & 2) != 0, scaleChanged = (mask & 8) != 0;
    if ((positionChanged && rotationChanged) || scaleChanged)
        pose = ToPx(position, rotation);
    else if (rotationChanged)
        pose = PxTransform(actorPose.p, ToPx(rotation));
    else if (positionChanged)
        pose = PxTransform(ToPx(position), actorPose.q);
    else
        return;
    if (m_IsKinematic)
    {
        // With bit 16 set the actor is not moved at once; the pose is only given as the target, so
        // the body travels there during the step.
        if ((mask & 16) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_Flags |= 1u;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    SetInterpolationSkip();
}

// Shared end of SetPosition and SetRotation, which have checked that the actor exists. The pose
// applies at once; a kinematic body in the scene also gets it as its target, so that the next step
// does not head for an older one.
void Rigidbody::SetGlobalPoseFromScript(const PxTransform& pose)
{
    m_Actor->setGlobalPose(pose, true);
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_Flags &= ~1u;
    }
    else
    {
        SetInterpolationSkip();
    }
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    SetGlobalPoseFromScript(pose);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!IsValidRotation(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(rotation);
    SetGlobalPoseFromScript(pose);
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    PxTransform target;
    // Starts from a pending target if there is one, so that a position and a rotation set before
    // the same step combine instead of the later call undoing the earlier.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.p = ToPx(position);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.q = ToPx(rotation);
    m_Actor->setKinematicTarget(target);
}

// A kinematic body in the scene travels to its target during the step. A dynamic one is placed at
// once but, unlike in SetPosition, its interpolation record is not marked to skip.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(position);
        m_Flags &= ~1u;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsValidRotation(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    // The kinematic check reads the stored flag, and a body outside the scene gets no target, as
    // SetKinematicTargetRotation returns early for it.
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_Flags &= ~1u;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(rotation);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    // Speed along frozen axes is cut first: (1, 2, 3) with kFreezePositionY becomes (1, 0, 3).
    // Writing the velocity wakes the body.
    Vector3f v = velocity;
    if (m_Constraints & kFreezePositionX)
        v.x = 0.0f;
    if (m_Constraints & kFreezePositionY)
        v.y = 0.0f;
    if (m_Constraints & kFreezePositionZ)
        v.z = 0.0f;
    m_Actor->setLinearVelocity(ToPx(v), true);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    if (m_Constraints & kFreezeRotationX)
        v.x = 0.0f;
    if (m_Constraints & kFreezeRotationY)
        v.y = 0.0f;
    if (m_Constraints & kFreezeRotationZ)
        v.z = 0.0f;
    m_Actor->setAngularVelocity(ToPx(v), true);
}

void Rigidbody::AddForce(const Vector3f& force, int32_t scriptMode)
{
    // A zero force returns early and so does not wake the body. PhysX takes forces only on a
    // dynamic actor that is in a scene.
    if (m_Actor == nullptr || !m_InScene || (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f) ||
        (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    Vector3f v = force;
    const PxForceMode::Enum mode = ConvertForceMode(scriptMode, m_Actor->getMass(), v);
    m_Actor->addForce(ToPx(v), mode, true);
}

// Frozen position axes of the centre of mass go back to where the transform puts them and lose
// their speed, while free axes keep the actor's values. Frozen rotation axes lose their inertia,
// so the tensor has to be computed before this runs.
void Rigidbody::EnforceConstraints()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PxTransform centreLocal = m_Actor->getCMassLocalPose();
    Vector3f transformPosition;
    Quaternionf transformRotation;
    transform->GetPositionAndRotation(transformPosition, transformRotation);
    const Vector3f byTransform = transformPosition + RotateVectorByQuat(transformRotation, FromPx(centreLocal.p));
    const PxTransform pose = m_Actor->getGlobalPose();
    const Vector3f byActor = FromPx(pose.transform(centreLocal.p));
    Vector3f centre = byActor;
    Vector3f velocity = FromPx(m_Actor->getLinearVelocity());
    if (m_Constraints & kFreezePositionX)
    {
        centre.x = byTransform.x;
        velocity.x = 0.0f;
    }
    if (m_Constraints & kFreezePositionY)
    {
        centre.y = byTransform.y;
        velocity.y = 0.0f;
    }
    if (m_Constraints & kFreezePositionZ)
    {
        centre.z = byTransform.z;
        velocity.z = 0.0f;
    }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(ToPx(velocity), false);

    if ((m_Constraints & kFreezeRotation) != 0)
    {
        // The tensor is stored along the axes of the mass frame, so the angular velocity is turned
        // into that frame, cut there and turned back.
        const PxQuat frame = pose.q * centreLocal.q;
        PxVec3 angular = frame.rotateInv(m_Actor->getAngularVelocity());
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        bool changed = false;
        const int32_t bits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        float* inertiaAxes[3] = {&inertia.x, &inertia.y, &inertia.z};
        float* angularAxes[3] = {&angular.x, &angular.y, &angular.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            if ((m_Constraints & bits[axis]) == 0 || !(*inertiaAxes[axis] > 0.0f))
                continue;
            *inertiaAxes[axis] = 0.0f; // read as infinite inertia
            *angularAxes[axis] = 0.0f;
            changed = true;
        }
        // An axis whose inertia was already 0 is passed over above; if none changed, nothing is
        // written and the body is not woken.
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(frame.rotate(angular), true);
        }
    }
    // Place the actor so that its centre of mass lands on the chosen point.
    PxTransform placed = pose;
    // With the centre wanted at (5, 0, 0), no rotation and a local centre of (1, 0, 0), the actor
    // goes to (4, 0, 0). Its rotation is kept.
    placed.p = ToPx(centre) - pose.q.rotate(centreLocal.p);
    m_Actor->setGlobalPose(placed, false);
}
