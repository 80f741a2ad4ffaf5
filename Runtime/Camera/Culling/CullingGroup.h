#pragma once

// Script-owned bounding spheres that a camera classifies: per sphere one state byte
// (bit 7 visible to the target camera, bits 0-6 the distance band), with every change
// reported to the script after each cull of the target camera.

#include <cstdint>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/ScriptingTypes.h"

constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;
// At least this many spheres per job (and at most 16 jobs per cull).
constexpr int kMinSpheresPerCullingGroupJob = 256;

enum CullingGroupMode : uint32_t
{
    kCullingGroupTestVisibility = 1,
    kCullingGroupComputeBands = 2,
};

struct SphereStateChange
{
    int32_t index;
    uint8_t previousState;
    uint8_t newState;
};

class CullingGroup
{
public:
    CullingGroup() = default;
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Main thread, outside culls. The spheres stay the caller's; both state arrays grow
    // to at least count.
    void SetBoundingSpheres(const Sphere* spheres, int32_t count);
    // One threshold per band, in ascending order.
    void SetDistanceThresholds(const float* thresholds, int32_t count);
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(Transform* transform) { m_ReferenceTransform = transform; }
    void SetKeepBeyondLastBand(bool keep) { m_KeepBeyondLastBand = keep ? 1 : 0; }
    void SetManagedObject(ScriptingGCHandle handle) { m_ManagedObject = handle; }

    Vector3f GetDistanceReferencePoint() const;
    uint32_t GetCullingMode() const;

    int32_t GetRegistryIndex() const { return m_RegistryIndex; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    const Sphere* GetBoundingSpheres() const { return m_BoundingSpheres; }
    int32_t GetSphereCount() const { return m_SphereCount; }
    const float* GetThreshold(int32_t band) const { return &m_DistanceThresholds[band].x; }
    int32_t GetBandCount() const { return static_cast<int32_t>(m_DistanceThresholds.size()); }
    bool GetKeepBeyondLastBand() const { return m_KeepBeyondLastBand != 0; }
    ScriptingGCHandle GetManagedObject() const { return m_ManagedObject; }
    // Destroyed at the end of the running cull; it reports nothing meanwhile.
    bool IsPendingDestruction() const { return m_PendingDestruction != 0; }
    void MarkPendingDestruction() { m_PendingDestruction = 1; }
    uint8_t* GetCurrentStates() { return m_CurrentStates.data(); }
    uint8_t* GetPreviousStates() { return m_PreviousStates.data(); }

    // Collects the changes whose new state matches `visible` (visible changes first, then
    // the others) and makes them the reported states.
    void CollectChanges(bool visible, dynamic_array<SphereStateChange>& out);

private:
    friend struct CullingGroupRegistry;

    ScriptingGCHandle m_ManagedObject = 0;
    int32_t m_RegistryIndex = -1;
    int32_t m_TargetCamera = 0;
    const Sphere* m_BoundingSpheres = nullptr;
    int32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_CurrentStates = dynamic_array<uint8_t>(kMemCulling);
    dynamic_array<uint8_t> m_PreviousStates = dynamic_array<uint8_t>(kMemCulling);
    Vector3f m_ReferencePoint;
    PPtr<Transform> m_ReferenceTransform;
    dynamic_array<Vector4f> m_DistanceThresholds = dynamic_array<Vector4f>(kMemCulling);
    uint8_t m_KeepBeyondLastBand = 1;
    uint8_t m_PendingDestruction = 0;
    ScriptingGCHandle m_SecondManagedReference = 0;
};

// Every group, in registration order; a group's registry index is its position.
struct CullingGroupRegistry
{
    dynamic_array<CullingGroup*> groups = dynamic_array<CullingGroup*>(kMemDynamicArray);

    void Add(CullingGroup& group);
    // Swap-remove: the last group takes the removed group's slot and index.
    void Remove(CullingGroup& group);
    // Unregisters every group (shutdown).
    void Clear();
};

CullingGroupRegistry* GetCullingGroupRegistry();
void CreateCullingGroupRegistry();
void DestroyCullingGroupRegistry();

// Updates every registered group for one camera's cull (jobs, waited for at once), then
// reports the changes of the groups targeting that camera.
void CullCullingGroups(CullingGroupRegistry& registry, const SceneCullingParameters& params,
                       int32_t cameraInstanceID, const JobFence& dependsOn);

// How changes reach the script: by default `CullingGroup.SendEvents` through the
// scripting bridge (nothing while the engine's managed classes are not loaded).
typedef void (*CullingGroupEventSender)(CullingGroup& group, const SphereStateChange* changes, int32_t count);
void SetCullingGroupEventSender(CullingGroupEventSender sender);

// Destruction of groups is held back while any camera culls: the cull's jobs read the
// spheres and its event loop walks the registry. Camera::Cull holds one of these.
class CullingGroupCullScope
{
public:
    CullingGroupCullScope();
    ~CullingGroupCullScope();
    CullingGroupCullScope(const CullingGroupCullScope&) = delete;
    CullingGroupCullScope& operator=(const CullingGroupCullScope&) = delete;
};
bool IsCullingGroupCullRunning();
// Destroys and frees the group (label Culling) now, or after the running cull.
void DestroyCullingGroupWhenSafe(CullingGroup* group);

extern const char* const kCullingGroupNotDisposedError;

// "TalvoEngine.CullingGroup::Dispose" and "TalvoEngine.CullingGroup::FinalizerFailure":
// both destroy the native group behind the managed object and clear its pointer; the
// second logs kCullingGroupNotDisposedError first.
void CullingGroup_CUSTOM_Dispose(ScriptingObjectRef self);
void CullingGroup_CUSTOM_FinalizerFailure(ScriptingObjectRef self);
