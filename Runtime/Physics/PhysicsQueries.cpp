#include "Runtime/Physics/PhysicsQueries.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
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

// The triangle's index in the source mesh: the kit's mesh keeps the table of its triangles.
uint32_t SourceFaceIndex(const PxRaycastHit& hit)
{
    if (hit.shape == nullptr || hit.shape->getGeometryType() != PxGeometryType::eTRIANGLEMESH)
        return 0xFFFFFFFFu;
    const PxTriangleMesh* mesh = hit.shape->getGeometry().triangleMesh;
    const uint32_t* remap = mesh != nullptr ? mesh->getTrianglesRemap() : nullptr;
    if (remap == nullptr || hit.faceIndex >= mesh->getNbTriangles())
        return hit.faceIndex;
    return remap[hit.faceIndex];
}

RaycastHitRecord ToRecord(const PxRaycastHit& hit)
{
    RaycastHitRecord record;
    record.point = FromPx(hit.position);
    record.normal = FromPx(hit.normal);
    record.faceIndex = SourceFaceIndex(hit);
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

// ------------------------------------------------------------------ batches of rays

CollectBroadphaseTerrain::CollectBroadphaseTerrain(uint32_t layerMask, bool hitsTriggers,
                                                   dynamic_array<BroadphaseCandidate>& others, int32_t capacity)
    : CastFilter(PxQueryHitType::eTOUCH, layerMask, hitsTriggers), m_HeightFields(kMemTempAlloc), m_Others(others),
      m_Capacity(capacity)
{
}

PxQueryHitType::Enum CollectBroadphaseTerrain::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                                         const PxRigidActor* actor, uint16_t& queryFlags)
{
    if (CastFilter::preFilter(filterData, shape, actor, queryFlags) == PxQueryHitType::eNONE)
        return PxQueryHitType::eNONE;
    BroadphaseCandidate candidate;
    candidate.shape = const_cast<PxShape*>(shape);
    candidate.actor = const_cast<PxRigidActor*>(actor);
    if (shape->getGeometryType() == PxGeometryType::eHEIGHTFIELD)
    {
        if (static_cast<int32_t>(m_HeightFields.size()) < m_Capacity)
            m_HeightFields.push_back(candidate);
    }
    else if (static_cast<int32_t>(m_Others.size()) < m_Capacity)
    {
        m_Others.push_back(candidate);
    }
    // The query itself keeps nothing: the lists are its result.
    return PxQueryHitType::eNONE;
}

int32_t CollectBroadphaseTerrain::Finish()
{
    for (const BroadphaseCandidate& field : m_HeightFields)
    {
        if (static_cast<int32_t>(m_Others.size()) >= m_Capacity)
            break;
        m_Others.push_back(field);
    }
    return static_cast<int32_t>(m_Others.size());
}

namespace
{
constexpr float kBatchInflation = 1e-5f;
constexpr float kShortestBatchSegment = 1e-6f;

bool BatchBoxesOverlap(const SegmentBoundsBox& a, const SegmentBoundsBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(a.center[axis] - b.center[axis]) > a.extent[axis] + b.extent[axis])
            return false;
    return true;
}

bool BatchSegmentIsFinite(const RaycastSegment& ray)
{
    return std::isfinite(ray.start.x) && std::isfinite(ray.start.y) && std::isfinite(ray.start.z) &&
           std::isfinite(ray.end.x) && std::isfinite(ray.end.y) && std::isfinite(ray.end.z);
}
} // namespace

int32_t BatchRaycast(const RaycastSegment* rays, int32_t rayCount, RaycastBatchHit* hits, uint32_t layerMask,
                     bool includeDynamic, int32_t maxShapes, int32_t triggerInteraction, bool acceptZeroDistance)
{
    PxScene* scene = GetPhysXScene();
    if (maxShapes <= 0 || rays == nullptr || hits == nullptr || rayCount <= 0 || scene == nullptr)
        return 0;
    // The box around every segment (segments with non-finite ends take no part).
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (int32_t i = 0; i < rayCount; ++i)
    {
        if (!BatchSegmentIsFinite(rays[i]))
            continue;
        Vector3f segmentLo, segmentHi;
        ComputeSegmentsBounds(&rays[i], 1, segmentLo, segmentHi);
        lo = Min(lo, segmentLo);
        hi = Max(hi, segmentHi);
    }
    if (!(lo.x <= hi.x))
        return 0;
    const Vector3f inflation(kBatchInflation, kBatchInflation, kBatchInflation);
    lo -= inflation;
    hi += inflation;

    // Candidates, gathered once for every ray.
    dynamic_array<BroadphaseCandidate> candidates(kMemTempAlloc);
    CollectBroadphaseTerrain collect(layerMask, ResolveHitsTriggers(triggerInteraction), candidates, maxShapes);
    PxQueryFilterData data;
    data.flags = includeDynamic ? (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)
                                : (PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER);
    PxHitBuffer<PxOverlapHit> nothing;
    scene->overlap(PxGeometry::box(ToPx((hi - lo) * 0.5f)), PxTransform(ToPx((hi + lo) * 0.5f)), nothing, data,
                   &collect);
    const int32_t count = collect.Finish();
    if (count == 0)
        return 0;
    dynamic_array<SegmentBoundsBox> boxes(kMemTempAlloc);
    boxes.resize(static_cast<size_t>(count));
    for (int32_t c = 0; c < count; ++c)
    {
        const PxBounds3 bounds = candidates[c].shape->getWorldBounds();
        boxes[c].center = FromPx((bounds.minimum + bounds.maximum) * 0.5f);
        boxes[c].extent = FromPx((bounds.maximum - bounds.minimum) * 0.5f) + inflation;
    }

    int32_t written = 0;
    for (int32_t i = 0; i < rayCount; ++i)
    {
        const RaycastSegment& ray = rays[i];
        if (!BatchSegmentIsFinite(ray))
            continue;
        const Vector3f delta = ray.end - ray.start;
        const float length = Magnitude(delta);
        if (!(length >= kShortestBatchSegment) || !SegmentBoundsOverlapAny(ray, boxes.data(), boxes.size()))
            continue;
        const SegmentBoundsBox rayBox = {ray.start + delta * 0.5f, Abs(delta * 0.5f) + inflation};
        const PxVec3 origin = ToPx(ray.start);
        const PxVec3 direction = ToPx(delta / length);
        float nearest = std::numeric_limits<float>::max();
        const BroadphaseCandidate* nearestCandidate = nullptr;
        PxRaycastHit nearestHit;
        for (int32_t c = 0; c < count; ++c)
        {
            if (!BatchBoxesOverlap(rayBox, boxes[c]))
                continue;
            const BroadphaseCandidate& candidate = candidates[c];
            PxRaycastHit hit;
            if (!PxGeometryRaycast(origin, direction, candidate.shape->getGeometry(), candidate.shape->getGlobalPose(),
                                   length, hit))
                continue;
            if (hit.distance == 0.0f && !acceptZeroDistance)
                continue;
            const Collider* collider = static_cast<const Collider*>(candidate.shape->userData);
            if (collider != nullptr && collider->GetEnabled() && collider->IsTrigger())
                continue;
            const float distance = (hit.position - origin).magnitudeSquared();
            if (distance >= nearest)
                continue;
            nearest = distance;
            nearestHit = hit;
            nearestCandidate = &candidate;
        }
        if (nearestCandidate == nullptr)
            continue;
        const Collider* collider = static_cast<const Collider*>(nearestCandidate->shape->userData);
        RaycastBatchHit& out = hits[written++];
        out.rayIndex = i;
        out.point = FromPx(nearestHit.position);
        out.normal = FromPx(nearestHit.normal);
        out.colliderInstanceID = collider != nullptr ? collider->GetInstanceID() : 0;
        const Rigidbody* body = collider != nullptr ? collider->GetRigidbody() : nullptr;
        out.bodyInstanceID = body != nullptr ? body->GetInstanceID() : out.colliderInstanceID;
    }
    return written;
}

// ------------------------------------------------------------------ the module interface

int32_t PhysXRaycast::BatchRaycast(const RaycastSegment* rays, int32_t rayCount, RaycastBatchHit* hits,
                                   uint32_t layerMask, bool includeDynamic, int32_t maxShapes,
                                   int32_t triggerInteraction, bool acceptZeroDistance)
{
    return ::BatchRaycast(rays, rayCount, hits, layerMask, includeDynamic, maxShapes, triggerInteraction,
                          acceptZeroDistance);
}

bool PhysXRaycast::RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit,
                                  uint32_t layerMask, int32_t triggerInteraction, float maxDistance)
{
    return ::RaycastClosest(origin, direction, hit, layerMask, triggerInteraction, maxDistance);
}

void PhysXRaycast::RaycastAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                              int32_t triggerInteraction, float maxDistance, dynamic_array<RaycastHitRecord>& hits)
{
    const std::vector<RaycastHitRecord>& found = ::RaycastAll(origin, direction, layerMask, triggerInteraction, maxDistance);
    hits.insert(hits.end(), found.begin(), found.end());
}

GameObject* PhysXRaycast::GetHitGameObject(const RaycastHitRecord& hit)
{
    return GameObjectOfHit(hit);
}
