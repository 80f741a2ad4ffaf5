#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsList.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Settings/SettingsFields.h"

class Rigidbody;
class Collider;
class Joint;
class SkinnedMeshRenderer;

// One rigid body's previous pose, for moving its transform between fixed steps.
struct InterpolationRecord
{
    PhysicsListNode<InterpolationRecord> node;
    Vector3f previousPosition = Vector3f::zero;
    Quaternionf previousRotation = Quaternionf::identity;
    Rigidbody* body = nullptr;
    // Set by a new, teleported or script-moved body: the next interpolation leaves the
    // transform where that put it.
    bool skip = true;
};

// The project-wide 3D physics settings and the owner of the main scene. It is the
// scene's event callback: reports are queued during a step and sent after it.
class PhysicsManager : public GlobalGameManager, public physx::PxSimulationEventCallback
{
    TALVO_OBJECT_CLASS(PhysicsManager, GlobalGameManager, 55, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kDepthListCount = 64;
    static constexpr int kMaxSolverIterations = 100;

    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    void PrepareForDestroy() override;

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // Kept above zero: zero or less logs an error and keeps the old value.
    void SetDefaultContactOffset(float offset);
    int32_t GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    // Takes effect when the scene is made again after a level load.
    void SetEnableAdaptiveForce(bool enable) { m_EnableAdaptiveForce = enable; }
    const SettingsVector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetLayerCollisionMatrix(const SettingsVector<uint32_t>& matrix);
    int32_t GetDefaultMaterialID() const { return m_DefaultMaterial.GetInstanceID(); }
    // Names the material asset whose record is the kit's default material, and applies it.
    void SetDefaultMaterialID(int32_t instanceID);
    void ApplyDefaultMaterial();

    // The step (called by the player loop's hooks).
    void FixedUpdate();
    void Interpolate();
    void RestoreInterpolatedPoses();
    void UpdateClothScene();
    // Steps the cloth scene by the smoothed frame delta and writes every cloth back.
    void SimulateClothScene();
    // Uploads the vertices of the renderers skinned for cloth this frame.
    void FinishClothScene();
    double GetPhysicsTime() const { return m_PhysicsTime; }
    float GetSmoothedFrameDelta() const { return m_SmoothedFrameDelta; }

    // While off, write-back moves of transforms are not sent back to bodies as moves.
    void SetColliderTransformMessages(bool enabled) { m_TransformMessagesEnabled = enabled; }
    bool GetColliderTransformMessages() const { return m_TransformMessagesEnabled; }
    bool GetRigidbodyTransformMessages() const { return m_RigidbodyTransformMessagesEnabled; }
    const std::vector<int32_t>& GetColliderClassIDs() const { return m_ColliderClassIDs; }

    // Bodies in the scene by hierarchy depth, parents written before children.
    void SetRigidbodyDepth(int32_t depth, Rigidbody& body);
    PhysicsList<Rigidbody>& GetDepthList(int depth) { return m_DepthLists[depth]; }
    PhysicsList<InterpolationRecord>& GetInterpolationList() { return m_InterpolationList; }

    // Collider messages that concrete collider classes queue; logged at the next step.
    void QueueColliderMessage(const char* message, Collider& collider);

    // Reports (the kit calls these during fetchResults).
    void onConstraintBreak(physx::PxConstraintInfo* constraints, uint32_t count) override;
    void onWake(physx::PxRigidActor**, uint32_t) override {}
    void onSleep(physx::PxRigidActor**, uint32_t) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                   uint32_t count) override;
    void onTrigger(physx::PxTriggerPair* pairs, uint32_t count) override;

    // After a step: trigger, stay, collision and joint messages, then removals.
    void DispatchReports();
    void EraseRemovedTriggerPairs();
    void RemoveTriggerPairsOfRigidbody(Rigidbody& body);
    void ForEachTriggerPairOfRigidbody(Rigidbody& body);
    size_t GetTriggerPairCount() const { return m_StayPairs.size() + m_PlainPairs.size(); }

    // Runs after a level load has destroyed the previous level's objects.
    void RecreateSceneAfterLevelLoad();

    // Query scratch (allocated once per manager).
    QueryBuffers& GetQueryBuffers() { return m_QueryBuffers; }

private:
    friend class PhysicsManagerTestAccess;
    void SendTriggerMessage(const MessageDefinition& message, Collider& trigger, Collider& other);
    void ProcessTriggerEvents();
    void SendTriggerStayMessages();
    void SendCollisionMessages();
    void ProcessBrokenJoints();
    void ClearTriggerPairs();
    void CollectColliderClassIDs();
    void MarkRemoved(TriggerPairMap& map, std::vector<TriggerPairKey>& queue, const TriggerPairKey& key,
                     Collider** colliders);

    // Serialized settings.
    Vector3f m_Gravity;
    PPtr<Object> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int32_t m_SolverIterationCount;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    SettingsVector<uint32_t> m_LayerCollisionMatrix;

    // Run time.
    bool m_TransformMessagesEnabled = true;
    bool m_RigidbodyTransformMessagesEnabled = true;
    std::vector<int32_t> m_ColliderClassIDs;
    bool m_RigidbodyClassRegistered = false;
    PhysicsList<InterpolationRecord> m_InterpolationList;
    PhysicsList<Rigidbody> m_DepthLists[kDepthListCount];
    float m_SmoothedFrameDelta = 0.0f;
    bool m_HasFrameDelta = false;
    double m_PhysicsTime = 0.0;
    std::vector<std::pair<const char*, int32_t>> m_PendingColliderMessages;

    TriggerPairMap m_StayPairs;
    TriggerPairMap m_PlainPairs;
    std::vector<TriggerPairKey> m_StayRemovals;
    std::vector<TriggerPairKey> m_PlainRemovals;
    std::vector<TriggerEvent> m_TriggerEvents;
    std::vector<ContactRecord*> m_Contacts;
    // A broken joint by its component's instance ID; the pointers are only compared with
    // what the ID finds, and the joint is reached only while they agree.
    struct BrokenJoint
    {
        int32_t instanceID;
        const Object* component;
        Joint* joint;
    };
    std::vector<BrokenJoint> m_BrokenJoints;
    QueryBuffers m_QueryBuffers;
    // The renderers skinned for cloth this frame, uploaded once the cloth is written.
    dynamic_array<SkinnedMeshRenderer*> m_ClothRenderers;
};

PhysicsManager& GetPhysicsManager();
// Null while slot 9 is empty.
PhysicsManager* GetPhysicsManagerPtr();

// The kit's process-wide objects (null when start-up failed).
physx::PxPhysics* GetPhysXSDK();
physx::PxScene* GetPhysXScene();
physx::PxScene* GetOrCreateClothScene();
// The default material the SDK was given first (friction 0.6 unless the settings name one).
physx::PxMaterial* GetPhysXDefaultMaterial();
// The cooking object (null when start-up failed); see PhysicsCooking.h.
physx::PxCooking* GetPhysXCooking();

// Class initialisation and clean-up of class 55: start and stop the kit.
void InitializePhysics();
void CleanupPhysics();

void CreatePhysXScene(bool enableAdaptiveForce);
void ReleasePhysXScene();

// Layer matrix test: true when bit layerB of word layerA is clear. Layers outside 0..31
// log "layer numbers must be between 0 and 31" and count as colliding.
bool GetIgnoreLayerCollision3D(int32_t layerA, int32_t layerB);
