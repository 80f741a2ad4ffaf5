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

bool ResolveHitsTriggers(int32_t triggerInteraction);

// The ray is an origin and a unit direction; an infinite distance is the largest float.
bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit, uint32_t layerMask,
                    int32_t triggerInteraction, float maxDistance);
// The manager's result array (valid until the next call); hits in the kit's order.
const std::vector<RaycastHitRecord>& RaycastAll(const Vector3f& origin, const Vector3f& direction,
                                                uint32_t layerMask, int32_t triggerInteraction, float maxDistance);

// The module interface other modules reach ray queries by.
class PhysXRaycast : public IRaycast
{
public:
    GameObject* RaycastFirstGameObject(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                       uint32_t layerMask) override;
};

// The game object of a hit: its collider's rigid body's, else the collider's own.
GameObject* GameObjectOfHit(const RaycastHitRecord& hit);
