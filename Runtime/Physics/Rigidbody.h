#pragma once

#include <cstdint>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/PhysicsList.h"
#include "Runtime/Serialize/ObjectSerialize.h"

struct InterpolationRecord;
struct MessagePayload;
struct RigidbodyWheels;

// Puts a game object under the simulation: one dynamic actor in the main scene while
// the object is active, kept in agreement with the transform both ways.
class Rigidbody : public Component
{
    TALVO_OBJECT_CLASS(Rigidbody, Component, 54, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    // Freeze bits of m_Constraints.
    enum Constraints : int32_t
    {
        kFreezePositionX = 2,
        kFreezePositionY = 4,
        kFreezePositionZ = 8,
        kFreezeRotationX = 16,
        kFreezeRotationY = 32,
        kFreezeRotationZ = 64,
        kFreezePosition = 14,
        kFreezeRotation = 112,
    };
    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void PrepareForDestroy() override;
    void SupportedMessagesChanged(int32_t mask) override;
    void Deactivate(int32_t mode) override;

    void Create(bool inScene);
    void ReleaseActor(bool reattach);
    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(uint8_t mode);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int32_t mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    void SetCenterOfMass(const Vector3f& centre);
    void SetInertiaTensor(const Vector3f& tensor);
    void SetInertiaTensorRotation(const Quaternionf& rotation);

    void WakeUp();
    void UpdateMassProperties();
    void UpdateInterpolationNode();
    InterpolationRecord* GetInterpolationRecord() const { return m_InterpolationRecord; }

    // Motion.
    void OnTransformChanged(int32_t mask);
    void SyncPoseFromTransform();
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    // Script force modes 1..5 (force, acceleration, impulse, velocity change...) see
    // ConvertForceMode.
    void AddForce(const Vector3f& force, int32_t scriptMode);
    void EnforceConstraints();

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetVelocity() const;
    Vector3f GetAngularVelocity() const;

    // Bit 0: the transform drives this kinematic body (the write-back skips it).
    uint32_t GetFlags() const { return m_Flags; }
    bool IsDrivenByTransform() const { return (m_Flags & 1u) != 0; }

    PhysicsListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }

    // The wheel set while wheels are attached (WheelSupport.h), else null.
    RigidbodyWheels* GetWheels() const { return m_Wheels; }
    void SetWheels(RigidbodyWheels* wheels) { m_Wheels = wheels; }

private:
    void ApplySettingsToActor();
    void SetInterpolationSkip();
    // A pose set by a script: a kinematic body also takes it as its target.
    void SetGlobalPoseFromScript(const physx::PxTransform& pose);

    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = kNoInterpolation;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;

    PhysicsListNode<Rigidbody> m_DepthNode;
    physx::PxRigidDynamic* m_Actor = nullptr;
    bool m_InScene = false;
    bool m_AutomaticInertiaTensor = true;
    bool m_AutomaticCenterOfMass = true;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    uint32_t m_Flags = 0;
    InterpolationRecord* m_InterpolationRecord = nullptr;
    RigidbodyWheels* m_Wheels = nullptr;
};

// Maps a script force mode to the kit's; acceleration and velocity change become force
// and impulse of the vector times the mass.
physx::PxForceMode::Enum ConvertForceMode(int32_t scriptMode, float mass, Vector3f& force);
// All four components finite and the length within 0.01 of one.
bool IsValidRotation(const Quaternionf& q);
