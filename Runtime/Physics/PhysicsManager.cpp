/*
 * Starts and stops the kit, holds its scenes and shared materials, and steps them from the player
 * loop. A fixed step records the poses of interpolated bodies, steps the main scene, writes the
 * new poses to the transforms and then dispatches the reports. After the fixed steps Interpolate
 * writes in-between poses for display, which RestoreInterpolatedPoses replaces with the simulated
 * ones before the next frame's fixed steps. Cloth has a scene of its own, stepped once a frame.
 * Kit objects live in file-level pointers that are null while absent; the manager keeps the
 * settings and the lists of bodies.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysX/PhysXCloth.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ControllerSupport.h"
#include "Runtime/Physics/PhysXServices.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsCooking.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Time/TimeManager.h"

using namespace physx;

namespace
{
constexpr float kDefaultGravityY = -9.81f;
constexpr float kDefaultBounceThreshold = 2.0f;
constexpr float kDefaultSleepThreshold = 0.005f;
constexpr float kDefaultContactOffset = 0.01f;
constexpr int32_t kDefaultSolverIterations = 6;
// Every error kind but debug warnings (2) and performance warnings (128).
constexpr uint32_t kFoundationErrorLevel = 0xFFFFFF7Du;
constexpr uint32_t kLayerCount = 32;

// A null gPhysics means the kit is not running, and most entry points test for it. The cloth scene
// may be null while the rest is up, because it is made on demand.
PxFoundation* gFoundation = nullptr;
PxPhysics* gPhysics = nullptr;
PxScene* gScene = nullptr;
PxScene* gClothScene = nullptr;
PxCooking* gCooking = nullptr;
PxMaterial* gMaterials[2] = {nullptr, nullptr};
PhysXRaycast* gRaycast = nullptr;

// Both scenes start from this description. Distances follow the kit's length scale and the bounce
// threshold its speed scale: a length of 1 gives a contact margin of 0.01, a speed of 10 a
// threshold of 2. The SDK object must exist, since its scale is read without a test.
PxSceneDesc MakeSceneDesc(bool enableAdaptiveForce)
{
    const PxTolerancesScale& scale = gPhysics->getTolerancesScale();
    PxSceneDesc desc(scale);
    desc.gravity = PxVec3(0.0f, kDefaultGravityY, 0.0f);
    desc.filterShader = &SimulationFilterShader;
    desc.meshContactMargin = 0.01f * scale.length;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.flags = enableAdaptiveForce ? (PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE)
                                     : PxSceneFlag::eENABLE_CCD;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.dynamicTreeRebuildRateHint = 100;
    desc.solverBatchSize = 128;
    desc.nbContactDataBlocks = 0;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    return desc;
}

void SetMaterialValues(PxMaterial& material, float staticFriction, float dynamicFriction, float restitution,
                       uint16_t flags)
{
    material.setStaticFriction(staticFriction);
    material.setDynamicFriction(dynamicFriction);
    material.setRestitution(restitution);
    // Replaces the whole set of flags; a caller that wants to keep them passes the current ones.
    material.setFlags(flags);
}

void AfterSceneUnloaded(int32_t)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RecreateSceneAfterLevelLoad();
}

// The player loop's hooks fetch the manager from its slot each time.
void RestoreInterpolatedPosesHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RestoreInterpolatedPoses();
}
void FixedUpdateHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->FixedUpdate();
}
void InterpolateHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->Interpolate();
}
void ClothHook()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        // The order matters: the update skins the renderers and writes the cloth results back, and
        // the finish then uploads the vertices of those same renderers and empties the list.
        manager->UpdateClothScene();
        manager->FinishClothScene();
    }
}

Transform* TransformOfBody(const Rigidbody& body)
{
    // A body left without its game object (destroyed alone) has no pose to write.
    GameObject* go = body.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

void SetTransformPose(Rigidbody& body, const PxTransform& pose)
{
    if (Transform* transform = TransformOfBody(body))
        transform->SetPositionAndRotation(FromPx(pose.p), FromPx(pose.q));
}
} // namespace

// ------------------------------------------------------------------ process-wide objects

PxPhysics* GetPhysXSDK()
{
    return gPhysics;
}

PxScene* GetPhysXScene()
{
    return gScene;
}

PxMaterial* GetPhysXDefaultMaterial()
{
    return gMaterials[0];
}

PxCooking* GetPhysXCooking()
{
    return gCooking;
}

// Cooking values relative to the tolerance length L: a skin of 0.025 L, an area test of
// 0.06 L squared, the remap table kept, no adjacencies.
PxCookingParams MakeCookingParams(const PxTolerancesScale& scale)
{
    // A length scale of 2 gives a skin of 0.05 and an area test of 0.24, since the area grows with
    // the square.
    PxCookingParams params(scale);
    params.targetPlatform = 3;
    params.skinWidth = 0.025f * scale.length;
    params.areaTestEpsilon = 0.06f * scale.length * scale.length;
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    params.meshWeldTolerance = 0.0f;
    params.meshPreprocessParams = 0;
    params.gaussMapLimit = 0;
    params.meshSizePerformanceTradeOff = 0.55f;
    return params;
}

void InitializePhysics()
{
    RegisterRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    // The raycast object is installed before the kit is created, so it is there even if one of the
    // steps below fails.
    if (gRaycast == nullptr)
    {
        gRaycast = TALVO_NEW(PhysXRaycast, kMemPhysics)();
        SetIRaycast(gRaycast);
    }
    gFoundation = PxCreateFoundation(kPxPhysicsVersion, GetNovodexAllocator(), GetPhysicsErrorStream());
    if (gFoundation == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    gFoundation->setErrorLevel(kFoundationErrorLevel);
    gPhysics = PxCreatePhysics(kPxPhysicsVersion, *gFoundation, PxTolerancesScale(), false, nullptr);
    if (gPhysics == nullptr)
    {
        ErrorString("Couldn't load physics");
        // Nothing below can run without the SDK object.
        gFoundation->release();
        gFoundation = nullptr;
        return;
    }
    // A failure here is logged and start-up goes on, unlike the two failures above.
    if (!PxInitExtensions(*gPhysics))
        ErrorString("PxInitExtensions failed!");
    // Needs both the foundation and the SDK object, whose tolerance scale sets the cooking values.
    gCooking = PxCreateCooking(kPxPhysicsVersion, *gFoundation, MakeCookingParams(gPhysics->getTolerancesScale()));
    PxInitVehicleSDK(*gPhysics);
    // Adaptive force is off at first; RecreateSceneAfterLevelLoad passes the manager's own
    // setting.
    CreatePhysXScene(false);
    CreateControllerManager();
    // The kit's step, write-back, interpolation and cloth frame go into the loop's physics
    // points: the first fixed step of a frame before the scripts, every fixed step after
    // FixedUpdate, once after the fixed steps, and after LateUpdate with the device valid.
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physicsFirstFixedStep = &RestoreInterpolatedPosesHook;
    hooks.physicsFixedStep = &FixedUpdateHook;
    hooks.physicsAfterFixedSteps = &InterpolateHook;
    hooks.physicsAfterAudio = &ClothHook;
    GetEngineEventCallbacks().sceneUnloaded.Register(&AfterSceneUnloaded);
}

void CleanupPhysics()
{
    // Taken out first, so that a scene unloaded from here on cannot start a rebuild while the kit
    // is being dismantled.
    GetEngineEventCallbacks().sceneUnloaded.Unregister(&AfterSceneUnloaded);
    if (gRaycast != nullptr)
    {
        // If another raycast object has been installed meanwhile, it stays in place.
        if (GetIRaycast() == gRaycast)
            SetIRaycast(nullptr);
        TALVO_DELETE(gRaycast, kMemPhysics);
        gRaycast = nullptr;
    }
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // The fixed-step entry stands for all four: they are cleared together only if it is still this
    // module's own.
    if (hooks.physicsFixedStep == &FixedUpdateHook)
    {
        hooks.physicsFirstFixedStep = nullptr;
        hooks.physicsFixedStep = nullptr;
        hooks.physicsAfterFixedSteps = nullptr;
        hooks.physicsAfterAudio = nullptr;
    }
    // Without an SDK object the steps below have nothing to release.
    if (gPhysics == nullptr)
        return;
    ReleaseControllerManager();
    std::vector<PhysicMaterialRecord*> materials;
    // Must come while gPhysics is still set, because ReleasePhysXMaterial hands a material back
    // only to a running kit.
    ReleasePhysicMaterialHandles(materials);
    // The manager may live on after the scene, or go before it, so the link between them is cut
    // here.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        if (gScene != nullptr && gScene->getSimulationEventCallback() == manager)
            gScene->setSimulationEventCallback(nullptr);
    ReleasePhysXScene();
    FreeVehicleArrays();
    if (gCooking != nullptr)
    {
        gCooking->release();
        gCooking = nullptr;
    }
    // The SDK object goes after the scenes, the cooking object, the extensions and the vehicle
    // module that depend on it, and the foundation goes last because all of them were built on it.
    PxCloseExtensions();
    PxCloseVehicleSDK();
    gPhysics->release();
    gPhysics = nullptr;
    // The shared materials go with the SDK object. Clearing the pointers makes the next
    // CreatePhysXScene create new ones instead of writing through old ones.
    gMaterials[0] = gMaterials[1] = nullptr;
    gFoundation->release();
    gFoundation = nullptr;
}

void CreatePhysXScene(bool enableAdaptiveForce)
{
    if (gPhysics == nullptr)
        return;
    gScene = gPhysics->createScene(MakeSceneDesc(enableAdaptiveForce));
    if (gScene == nullptr)
        return;
    RecreateControllerManager();
    // The built-in gravity holds until the manager's AwakeAfterLoad or SetGravity gives the scene
    // the one from the settings.
    gScene->setGravity(PxVec3(0.0f, kDefaultGravityY, 0.0f));
    gClothScene = nullptr;
    // The first material is the SDK's default one; the second bounces without friction.
    if (gMaterials[0] == nullptr)
        gMaterials[0] = gPhysics->createMaterial(1.0f, 1.0f, 0.01f);
    else
        SetMaterialValues(*gMaterials[0], 1.0f, 1.0f, 0.01f, 0);
    // Materials belong to the SDK object and not to a scene, so they survive a rebuild. They are
    // created once and afterwards merely given their values again.
    if (gMaterials[1] == nullptr)
        gMaterials[1] = gPhysics->createMaterial(0.0f, 0.0f, 1.0f);
    if (gMaterials[1] != nullptr)
        SetMaterialValues(*gMaterials[1], 0.0f, 0.0f, 1.0f, 1);
    // The vehicle arrays, the ray buffer and its batch query, the friction table.
    CreateVehicleContainers(*gScene);
}

void ReleasePhysXScene()
{
    // The vehicle containers include a batch query made from the main scene, so they go before it.
    ReleaseVehicleContainers();
    if (gClothScene != nullptr)
    {
        // Waits for a step that may still be running, as a scene must not be released in the
        // middle of one.
        gClothScene->fetchResults(true);
        gClothScene->release();
        gClothScene = nullptr;
    }
    if (gScene != nullptr)
    {
        gScene->release();
        gScene = nullptr;
    }
}

PxScene* GetOrCreateClothScene()
{
    // Returns the existing scene, or null when the kit is not running.
    if (gClothScene != nullptr || gPhysics == nullptr)
        return gClothScene;
    PxSceneDesc desc = MakeSceneDesc(false);
    // Cloth needs neither continuous collision nor the engine's own filter, so those settings are
    // overridden. Gravity starts at zero and is taken from the manager, if there is one, once the
    // scene exists.
    desc.gravity = PxVec3();
    desc.flags = 0;
    desc.filterShader = &PxDefaultSimulationFilterShader;
    gClothScene = gPhysics->createScene(desc);
    if (gClothScene != nullptr)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            gClothScene->setGravity(ToPx(manager->GetGravity()));
    return gClothScene;
}

bool GetIgnoreLayerCollision3D(int32_t layerA, int32_t layerB)
{
    if (layerA < 0 || layerA >= static_cast<int32_t>(kLayerCount) || layerB < 0 ||
        layerB >= static_cast<int32_t>(kLayerCount))
    {
        ErrorString("layer numbers must be between 0 and 31");
        return false;
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return false;
    const SettingsVector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
    // A short matrix (damaged data) counts its missing words as all-colliding.
    if (static_cast<size_t>(layerA) >= matrix.size())
        return false;
    // A cleared bit means the pair is ignored. Layers 8 and 3 test bit 3 of word 8: with that word
    // at 0xFFFFFFFF the answer is false, at 0xFFFFFFF7 it is true. Only the word of layerA is
    // read, so the matrix has to hold each pair in both words.
    return (matrix[layerA] & (1u << layerB)) == 0;
}

// ------------------------------------------------------------------ the manager

template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remapping pass only concerns object references, and the default material is the one this
    // class stores.
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        return;
    }
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    // These three go through local copies so that values read can be checked, or dropped when the
    // kit is absent, before they reach the members. When writing, the copies simply carry the
    // members' values.
    float sleepThreshold = m_SleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    int32_t iterations = m_SolverIterationCount;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    transfer.Transfer(iterations, "m_SolverIterationCount");
    if constexpr (TransferFunction::IsReading())
    {
        // Data of version 1 holds this setting under its earlier name, at the same place in the
        // order.
        if (transfer.IsStoredVersionAtMost(1))
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        else
            transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    }
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    // Pads after the single-byte flags, so the layer matrix starts on an aligned position in the
    // stored data.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::IsReading())
    {
        // Without the kit the stored values stay at their defaults.
        if (GetPhysXSDK() != nullptr)
        {
            m_SleepThreshold = sleepThreshold;
            // Goes through the setter, which refuses an offset of zero or less with an error and
            // keeps the previous value.
            SetDefaultContactOffset(contactOffset);
            // Brings damaged counts into range: 0 becomes 1, and a count above the maximum becomes
            // the maximum.
            m_SolverIterationCount = std::clamp(iterations, 1, kMaxSolverIterations);
        }
        // The layer test indexes 32 words: damaged data must not leave it short.
        if (m_LayerCollisionMatrix.size() != kLayerCount)
            m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(0.0f, kDefaultGravityY, 0.0f),
      m_BounceThreshold(kDefaultBounceThreshold), m_SleepThreshold(kDefaultSleepThreshold),
      m_DefaultContactOffset(kDefaultContactOffset), m_SolverIterationCount(kDefaultSolverIterations),
      m_QueriesHitTriggers(true), m_EnableAdaptiveForce(false), m_LayerCollisionMatrix(kLayerCount, 0xFFFFFFFFu)
{
    // Without the kit the manager is only a holder of settings.
    if (GetPhysXSDK() == nullptr)
        return;
    ApplyDefaultMaterial();
    // From now on the scene reports contacts and triggers to this object, so the link must be cut
    // before the object goes away; PrepareForDestroy does that.
    if (gScene != nullptr)
        gScene->setSimulationEventCallback(this);
    CollectColliderClassIDs();
}

PhysicsManager::~PhysicsManager()
{
    // The manager owns its contact records.
    for (ContactRecord* record : m_Contacts)
        delete record;
}

void PhysicsManager::CollectColliderClassIDs()
{
    m_ColliderClassIDs.clear();
    dynamic_array<int32_t> derived(kMemTempAlloc);
    FindDerivedClassIDs(Collider::kClassID, derived, false);
    for (int32_t id : derived)
        m_ColliderClassIDs.push_back(id);
    // Interpolate returns at once when this is false, since without the class there can be no
    // bodies to move.
    m_RigidbodyClassRegistered = FindClassInfo(Rigidbody::kClassID) != nullptr;
}

void PhysicsManager::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading has just changed the members, and the scene learns of them only here.
    if (GetPhysXSDK() != nullptr && gScene != nullptr)
    {
        gScene->setGravity(ToPx(m_Gravity));
        gScene->setBounceThresholdVelocity(m_BounceThreshold);
    }
    // The default material is shared by the whole process, so only the manager in the active slot
    // may set its values.
    if (GetPhysicsManagerPtr() == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (GetPhysXSDK() == nullptr)
        return;
    // Only the members change here; the scene receives gravity and the bounce threshold from
    // AwakeAfterLoad.
    m_Gravity = Vector3f(0.0f, kDefaultGravityY, 0.0f);
    m_BounceThreshold = kDefaultBounceThreshold;
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
    m_SolverIterationCount = kDefaultSolverIterations;
    ClearTriggerPairs();
}

void PhysicsManager::PrepareForDestroy()
{
    // The nodes sit inside objects that can outlive the manager. Unlinking them now keeps them
    // from pointing at a list that no longer exists.
    m_InterpolationList.Clear();
    for (PhysicsList<Rigidbody>& list : m_DepthLists)
        list.Clear();
    if (gScene != nullptr && gScene->getSimulationEventCallback() == this)
        gScene->setSimulationEventCallback(nullptr);
    Super::PrepareForDestroy();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    m_Gravity = gravity;
    if (gScene != nullptr)
        gScene->setGravity(ToPx(gravity));
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (GetPhysXSDK() == nullptr)
        return;
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(offset > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetLayerCollisionMatrix(const SettingsVector<uint32_t>& matrix)
{
    m_LayerCollisionMatrix = matrix;
    // A short matrix is filled up with words that collide with all layers, and a long one is cut
    // to 32.
    m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    if (gMaterials[0] == nullptr)
        return;
    // The settings name a material asset; its record gives the kit's first material its
    // values. Without one the first material takes the built-in values.
    if (PhysicMaterialRecord* material = FindPhysicMaterialRecord(m_DefaultMaterial.GetInstanceID()))
    {
        ApplyToDefaultPhysXMaterial(*material);
        return;
    }
    // Only friction and restitution are replaced; the material keeps its flags.
    SetMaterialValues(*gMaterials[0], 0.6f, 0.6f, 0.0f, gMaterials[0]->getFlags());
}

void PhysicsManager::SetDefaultMaterialID(int32_t instanceID)
{
    m_DefaultMaterial = PPtr<Object>(instanceID);
    ApplyDefaultMaterial();
}

void PhysicsManager::QueueColliderMessage(const char* message, Collider& collider)
{
    // Keeps the collider's ID and not its address, because the collider may be destroyed before
    // FixedUpdate logs the message.
    m_PendingColliderMessages.emplace_back(message, collider.GetInstanceID());
}

void PhysicsManager::SetRigidbodyDepth(int32_t depth, Rigidbody& body)
{
    // The deepest list takes all bodies at or beyond its depth, with an error logged even for one
    // exactly at that depth. Among themselves they are no longer ordered by depth.
    if (depth >= kDepthListCount - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthListCount - 1;
    }
    if (depth < 0)
        depth = 0;
    // PushBack first takes the node out of its old list, so calling this again moves the body to
    // its new depth.
    m_DepthLists[depth].PushBack(body.GetDepthNode());
}

// Puts the simulated poses back over those Interpolate wrote for display, so that scripts in the
// fixed step see where the bodies really are. Sleeping bodies are left as they stand.
void PhysicsManager::RestoreInterpolatedPoses()
{
    for (auto* node = m_InterpolationList.First(); node != nullptr;)
    {
        // The successor is read first, so the loop can go on if writing the pose unlinks this
        // node.
        auto* next = node->next;
        Rigidbody* body = node->owner->body;
        if (body != nullptr && body->GetActor() != nullptr && !body->GetActor()->isSleeping())
            SetTransformPose(*body, body->GetActor()->getGlobalPose());
        node = next;
    }
}

void PhysicsManager::FixedUpdate()
{
    // Queued messages are logged even without a running kit, before the early return below. If the
    // collider is gone, the text goes out without a hierarchy path.
    for (const auto& [message, instanceID] : m_PendingColliderMessages)
    {
        EngineString text(message);
        text += " ";
        if (Collider* collider = ObjectCast<Collider>(FindObjectInMap(instanceID)))
        {
            if (Transform* transform = collider->GetGameObject().QueryComponent<Transform>())
            {
                text += "Scene hierarchy path \"";
                text += transform->CalculateTransformPath(nullptr).c_str();
                text += "\"";
            }
        }
        ErrorStringObject(text, instanceID);
    }
    m_PendingColliderMessages.clear();

    if (GetPhysXSDK() == nullptr || gScene == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedDelta;

    // The pose before the step becomes the starting point from which Interpolate blends, so this
    // must run before the scene moves. Clearing skip lets a body that was held back be
    // interpolated again.
    for (auto* node = m_InterpolationList.First(); node != nullptr; node = node->next)
    {
        InterpolationRecord& record = *node->owner;
        record.skip = false;
        if (record.body != nullptr && record.body->GetInterpolation() == Rigidbody::kInterpolate &&
            record.body->GetActor() != nullptr)
        {
            const PxTransform pose = record.body->GetActor()->getGlobalPose();
            record.previousPosition = FromPx(pose.p);
            record.previousRotation = FromPx(pose.q);
        }
    }

    // Vehicles are updated ahead of the scene's step, with the same time step.
    UpdateVehicles(dt);
    // Returns with the results fetched, so the actors can be read directly below.
    GetMainSceneCompletionTask().SimulateAndWait(*gScene, dt);
    m_PhysicsTime += dt;

    // The kit has already moved the shapes, so colliders need not hear of the transform changes
    // made here. Messages must be turned on again before the reports go out, since handlers may
    // move objects themselves.
    SetColliderTransformMessages(false);
    // Lists run from shallow to deep, so a parent is placed before its children. The other way
    // round, a parent moving by 1 would carry along a child that already had its final world pose.
    for (PhysicsList<Rigidbody>& list : m_DepthLists)
    {
        for (auto* node = list.First(); node != nullptr;)
        {
            auto* next = node->next;
            Rigidbody& body = *node->owner;
            node = next;
            PxRigidDynamic* actor = body.GetActor();
            if (actor == nullptr || actor->isSleeping())
                continue;
            // Constraints are enforced before the pose is read below, so the transform receives
            // the constrained one.
            if (body.GetConstraints() != 0)
                body.EnforceConstraints();
            // Here the transform drives the body, and writing the actor's pose would overwrite the
            // source.
            if (body.GetIsKinematic() && body.IsDrivenByTransform())
                continue;
            if (body.GetGameObjectPtr() == nullptr)
                continue;
            SetTransformPose(body, actor->getGlobalPose());
            GameObject& go = body.GetGameObject();
            // The velocity message is sent only to objects whose supported messages include this
            // bit. The payload points at a local variable, so a receiver must not keep the
            // pointer.
            if ((go.GetSupportedMessages() & 32) != 0)
            {
                const Vector3f velocity = FromPx(actor->getLinearVelocity());
                MessagePayload payload = MessagePayload::FromPointer(&velocity, kMessageParameterVelocity);
                go.SendMessage(kOnDidVelocityChange, payload);
            }
        }
    }
    SetColliderTransformMessages(true);
    // Handlers run once all poses are written, so they see the finished step. Ended trigger pairs
    // are erased only afterwards, because the reports may still need them.
    DispatchReports();
    EraseRemovedTriggerPairs();
}

void PhysicsManager::Interpolate()
{
    if (!m_RigidbodyClassRegistered)
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    SetColliderTransformMessages(false);
    m_RigidbodyTransformMessagesEnabled = false;
    // Time since the last fixed step, in seconds and as a fraction of a step. At 1.015 with the
    // last step at 1.00 and a step of 0.02, t is 0.015 and f is 0.75. Only f is limited to the
    // range 0 to 1.
    const float t = static_cast<float>(time->GetCurTime() - time->GetFixedTime());
    const float f = std::clamp(t / time->GetFixedDeltaTime(), 0.0f, 1.0f);
    for (auto* node = m_InterpolationList.First(); node != nullptr;)
    {
        auto* next = node->next;
        InterpolationRecord& record = *node->owner;
        node = next;
        Rigidbody* body = record.body;
        if (record.skip || body == nullptr || body->GetActor() == nullptr || body->GetActor()->isSleeping())
            continue;
        PxRigidDynamic* actor = body->GetActor();
        const PxTransform pose = actor->getGlobalPose();
        Vector3f position;
        Quaternionf rotation;
        if (body->GetInterpolation() == Rigidbody::kExtrapolate)
        {
            // Extrapolation runs ahead of the simulation: a speed of 2 with t at 0.015 puts the
            // body 0.03 further on.
            position = FromPx(pose.p) + FromPx(actor->getLinearVelocity()) * t;
            const Vector3f w = FromPx(actor->getAngularVelocity());
            const float h = Magnitude(w);
            Quaternionf q = Quaternionf::identity;
            // Builds the rotation by the angle t times h about the axis w / h. Dividing the sine
            // by h makes w a unit axis, which is why very slow spins are left out. For w = (0, 2,
            // 0) and t = 0.015 the half angle is 0.015, s is about 0.0075 and the y component
            // about 0.015.
            if (h > 1e-5f)
            {
                const float s = std::sin(t * h * 0.5f) / h;
                q = Quaternionf(w.x * s, w.y * s, w.z * s, std::cos(t * h * 0.5f));
                const float length = Magnitude(q);
                q = length < 1e-5f ? Quaternionf::identity : q / length;
            }
            // The extra spin is applied on the left because the angular velocity is given in world
            // space.
            rotation = q * FromPx(pose.q);
        }
        else if (body->GetInterpolation() == Rigidbody::kInterpolate)
        {
            // Interpolation shows the body up to one step late: between 10 before the step and 12
            // after it, an f of 0.75 gives 11.5.
            position = FromPx(pose.p) * f + record.previousPosition * (1.0f - f);
            rotation = Slerp(record.previousRotation, FromPx(pose.q), f);
        }
        else
        {
            continue;
        }
        if (Transform* transform = TransformOfBody(*body))
            transform->SetPositionAndRotation(position, rotation);
    }
    SetColliderTransformMessages(true);
    m_RigidbodyTransformMessagesEnabled = true;
}

void PhysicsManager::UpdateClothScene()
{
    TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // The first frame seeds the average; starting from 0 it would take hundreds of frames to
    // approach the real value.
    if (!m_HasFrameDelta)
    {
        m_SmoothedFrameDelta = delta;
        m_HasFrameDelta = true;
    }
    else
    {
        // Each frame counts for one hundredth, so a hitch barely shows: an average of 0.016 and a
        // frame of 0.116 give 0.017. This runs without a cloth scene too, so the average is ready
        // when one appears.
        m_SmoothedFrameDelta = 0.99f * m_SmoothedFrameDelta + 0.01f * delta;
    }
    if (gClothScene == nullptr)
        return;
    // The renderers that feed cloth are skinned into their copies, which the cloth reads.
    SkinnedMeshRenderer::UpdateSkinnedMeshes(0, &m_ClothRenderers);
    if (gClothScene->getNbActors(PxActorTypeSelectionFlag::eCLOTH) != 0)
    {
        SimulateClothScene();
        return;
    }
    // The last cloth is gone, so the scene goes as well; GetOrCreateClothScene makes another when
    // needed.
    gClothScene->release();
    gClothScene = nullptr;
}

void PhysicsManager::SimulateClothScene()
{
    if (gClothScene == nullptr)
        return;
    // The kit needs a step longer than zero. While the average is still 0 the step is left out,
    // but the current cloth state is written back all the same.
    if (m_SmoothedFrameDelta > 0.0f)
        GetClothSceneCompletionTask().SimulateAndWait(*gClothScene, m_SmoothedFrameDelta);
    const uint32_t count = gClothScene->getNbActors(PxActorTypeSelectionFlag::eCLOTH);
    constexpr uint32_t kStackCloths = 248;
    PxCloth* onStack[kStackCloths];
    dynamic_array<PxCloth*> onHeap(kMemTempAlloc);
    PxCloth** cloths = onStack;
    // Up to 248 cloths fit on the stack; a larger number, such as 300, takes a temporary heap
    // block.
    if (count > kStackCloths)
    {
        onHeap.resize_uninitialized(count);
        cloths = onHeap.data();
    }
    const uint32_t got = gClothScene->getCloths(cloths, count);
    for (uint32_t i = 0; i < got; ++i)
        if (Cloth* cloth = static_cast<Cloth*>(cloths[i]->userData))
            cloth->WriteBackToSkinnedMesh();
}

void PhysicsManager::FinishClothScene()
{
    if (m_ClothRenderers.empty())
        return;
    SkinnedMeshRenderer::UploadClothVertices(m_ClothRenderers);
    // Emptied after the upload, so the same renderers are not uploaded again by a later call.
    m_ClothRenderers.clear();
}

void PhysicsManager::RecreateSceneAfterLevelLoad()
{
    if (GetPhysXSDK() == nullptr || gScene == nullptr)
        return;
    ClearTriggerPairs();
    // Waits for any step still running, so the actors can be counted and the scene released.
    gScene->fetchResults(true);
    // The scene is rebuilt only when it is empty. Bodies or static shapes that outlived the
    // unloaded level keep it, as releasing it would pull it from under them.
    if (gScene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC) != 0 ||
        gScene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC) != 0)
        return;
    std::vector<PhysicMaterialRecord*> materials;
    ReleasePhysicMaterialHandles(materials);
    // Cut before the release, so that the dying scene has no manager to report to.
    gScene->setSimulationEventCallback(nullptr);
    ReleasePhysXScene();
    CreatePhysXScene(m_EnableAdaptiveForce);
    if (gScene != nullptr)
        gScene->setSimulationEventCallback(this);
    // The records' kit materials were released above; this makes new ones with the same values.
    for (PhysicMaterialRecord* material : materials)
        material->AwakeAfterLoad(0);
    // Comes last because CreatePhysXScene has set built-in gravity and default material values.
    // This puts the settings back, and the default material may come from one of the records just
    // awakened.
    AwakeAfterLoad(0);
}

PhysicsManager* GetPhysicsManagerPtr()
{
    // Looked up anew on each call, so callers never hold on to a manager that has been replaced;
    // they test the result for null.
    return ObjectCast<PhysicsManager>(FindGameManager(kPhysicsManagerManagerSlot));
}

PhysicsManager& GetPhysicsManager()
{
    // For callers that know the manager exists, since the pointer is followed without a test.
    return *GetPhysicsManagerPtr();
}
