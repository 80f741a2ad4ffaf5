#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsReports.h"

// Trigger interaction of a query: the manager's setting, never triggers, or always.
enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// The one filter of every query: layer mask, trigger rule, bodies that detect no
// collisions and ignored pairs; hits at distance 0 (rays starting inside) are dropped.
class CastFilter : public physx::PxQueryFilterCallback
{
public:
    CastFilter(physx::PxQueryHitType::Enum hitType, uint32_t layerMask, bool hitsTriggers)
        : m_HitType(hitType), m_LayerMask(layerMask), m_HitsTriggers(hitsTriggers)
    {
    }
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, uint16_t& queryFlags) override;
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData,
                                           const physx::PxQueryHit& hit) override;

private:
    physx::PxQueryHitType::Enum m_HitType;
    const physx::PxRigidActor* m_IgnoredActor = nullptr;
    uint32_t m_LayerMask;
    bool m_HitsTriggers;
};

// One candidate shape of a batch of rays.
struct BroadphaseCandidate
{
    physx::PxShape* shape = nullptr;
    physx::PxRigidActor* actor = nullptr;
    int32_t value = -1;
};

// Turns an overlap query into the candidate shapes of many short rays: every shape the
// cast filter accepts goes into the height-field list or into the caller's list while
// there is room, and the query itself reports nothing. Height fields come last.
class CollectBroadphaseTerrain : public CastFilter
{
public:
    CollectBroadphaseTerrain(uint32_t layerMask, bool hitsTriggers, dynamic_array<BroadphaseCandidate>& others,
                             int32_t capacity);
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, uint16_t& queryFlags) override;
    // Copies the height fields behind the others (within the capacity); answers the count.
    int32_t Finish();

private:
    dynamic_array<BroadphaseCandidate> m_HeightFields;
    dynamic_array<BroadphaseCandidate>& m_Others;
    int32_t m_Capacity;
};

bool ResolveHitsTriggers(int32_t triggerInteraction);

// The ray is an origin and a unit direction; an infinite distance is the largest float.
bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit, uint32_t layerMask,
                    int32_t triggerInteraction, float maxDistance);
// The manager's result array (valid until the next call); hits in the kit's order.
const std::vector<RaycastHitRecord>& RaycastAll(const Vector3f& origin, const Vector3f& direction,
                                                uint32_t layerMask, int32_t triggerInteraction, float maxDistance);

// Many short segments against the colliders near all of them (gathered once, at most
// maxShapes, height fields last): each segment keeps its nearest hit on a collider that
// is not an enabled trigger; a hit where the segment starts inside counts only when
// acceptZeroDistance is set. Answers the count of hits written (one per hit segment).
int32_t BatchRaycast(const RaycastSegment* rays, int32_t rayCount, RaycastBatchHit* hits, uint32_t layerMask,
                     bool includeDynamic, int32_t maxShapes, int32_t triggerInteraction, bool acceptZeroDistance);

// The module interface other modules reach ray queries by.
class PhysXRaycast : public IRaycast
{
public:
    int32_t BatchRaycast(const RaycastSegment* rays, int32_t rayCount, RaycastBatchHit* hits, uint32_t layerMask,
                         bool includeDynamic, int32_t maxShapes, int32_t triggerInteraction,
                         bool acceptZeroDistance) override;
    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit, uint32_t layerMask,
                        int32_t triggerInteraction, float maxDistance) override;
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, int32_t triggerInteraction,
                    float maxDistance, dynamic_array<RaycastHitRecord>& hits) override;
    GameObject* GetHitGameObject(const RaycastHitRecord& hit) override;
};

// The game object of a hit: its collider's rigid body's, else the collider's own.
GameObject* GameObjectOfHit(const RaycastHitRecord& hit);
