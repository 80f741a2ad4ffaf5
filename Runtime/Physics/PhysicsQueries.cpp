#include "Runtime/Physics/PhysicsQueries.h"

#include <cmath>
#include <limits>

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physx;

namespace
{
constexpr uint16_t kQueryFlags =
    PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;
constexpr uint16_t kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;

float QueryDistance(float maxDistance)
{
    return std::isinf(maxDistance) ? std::numeric_limits<float>::max() : maxDistance;
}

RaycastHitRecord ToRecord(const PxRaycastHit& hit)
{
    RaycastHitRecord record;
    record.point = FromPx(hit.position);
    record.normal = FromPx(hit.normal);
    record.faceIndex = hit.faceIndex;
    record.distance = hit.distance;
    record.u = hit.u;
    record.v = hit.v;
    record.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    return record;
}

// Appends each batch of touches to the manager's result array.
class RaycastCallback : public PxRaycastCallback
{
public:
    RaycastCallback(PxRaycastHit* buffer, uint32_t size, std::vector<RaycastHitRecord>& results)
        : PxRaycastCallback(buffer, size), m_Results(results)
    {
    }
    bool processTouches(const PxRaycastHit* buffer, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Results.push_back(ToRecord(buffer[i]));
        return true;
    }

private:
    std::vector<RaycastHitRecord>& m_Results;
};
} // namespace

bool ResolveHitsTriggers(int32_t triggerInteraction)
{
    if (triggerInteraction == kQueryTriggerIgnore)
        return false;
    if (triggerInteraction == kQueryTriggerCollide)
        return true;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

PxQueryHitType::Enum CastFilter::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, uint16_t&)
{
    if (actor == m_IgnoredActor && m_IgnoredActor != nullptr)
        return PxQueryHitType::eNONE;
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitsTriggers)
        return PxQueryHitType::eNONE;
    if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->userData != nullptr)
    {
        const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData);
        if (!body->GetDetectCollisions())
            return PxQueryHitType::eNONE;
    }
    const PxFilterData shapeData = shape->getQueryFilterData();
    if (IsIgnoredPair3D(filterData, shapeData))
        return PxQueryHitType::eNONE;
    const uint32_t layer = shapeData.word0 & 31u;
    return (m_LayerMask & (1u << layer)) != 0 ? m_HitType : PxQueryHitType::eNONE;
}

PxQueryHitType::Enum CastFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    const auto& rayHit = static_cast<const PxRaycastHit&>(hit);
    return rayHit.distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit, uint32_t layerMask,
                    int32_t triggerInteraction, float maxDistance)
{
    PxScene* scene = GetPhysXScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, ResolveHitsTriggers(triggerInteraction));
    PxQueryFilterData data;
    data.flags = kQueryFlags;
    PxHitBuffer<PxRaycastHit> buffer;
    scene->raycast(ToPx(origin), ToPx(direction), QueryDistance(maxDistance), buffer, kHitFlags, data, &filter);
    if (!buffer.hasBlock)
        return false;
    hit = ToRecord(buffer.block);
    return true;
}

const std::vector<RaycastHitRecord>& RaycastAll(const Vector3f& origin, const Vector3f& direction,
                                                uint32_t layerMask, int32_t triggerInteraction, float maxDistance)
{
    static std::vector<RaycastHitRecord> s_NoManager;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
    {
        s_NoManager.clear();
        return s_NoManager;
    }
    QueryBuffers& buffers = manager->GetQueryBuffers();
    buffers.results.clear();
    PxScene* scene = GetPhysXScene();
    if (scene == nullptr)
        return buffers.results;
    CastFilter filter(PxQueryHitType::eTOUCH, layerMask, ResolveHitsTriggers(triggerInteraction));
    PxQueryFilterData data;
    data.flags = kQueryFlags;
    RaycastCallback callback(buffers.raycastHits.data(), static_cast<uint32_t>(buffers.raycastHits.size()),
                             buffers.results);
    scene->raycast(ToPx(origin), ToPx(direction), QueryDistance(maxDistance), callback, kHitFlags, data, &filter);
    return buffers.results;
}

GameObject* GameObjectOfHit(const RaycastHitRecord& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Rigidbody* body = hit.collider->GetRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

GameObject* PhysXRaycast::RaycastFirstGameObject(const Vector3f& origin, const Vector3f& direction,
                                                 float maxDistance, uint32_t layerMask)
{
    RaycastHitRecord hit;
    if (!RaycastClosest(origin, direction, hit, layerMask, kQueryTriggerUseGlobal, maxDistance))
        return nullptr;
    return GameObjectOfHit(hit);
}
