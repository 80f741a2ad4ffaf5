/*
 * Casts rays into the PhysX scene and turns the hits into engine records. Single rays go through
 * the scene's raycast with a CastFilter: closest keeps one blocking hit, while all gathers touches
 * into the manager's shared buffer. A batch instead makes one overlap query around all its
 * segments, bins the shapes found in a grid and tests each segment directly against the shapes
 * near it. Since that direct test passes by the scene's filter callbacks, the batch repeats the
 * trigger and zero-distance rules itself. PhysXRaycast exposes these functions to other modules.
 */
#include "Runtime/Physics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physx;

namespace
{
// PhysX calls preFilter and postFilter only when their flags are set, so without the last two the
// layer, trigger and zero-distance rules would not apply.
constexpr uint16_t kQueryFlags =
    PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;
// Distance is needed by postFilter as well as by the record, and UV fills the record's u and v.
constexpr uint16_t kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;

float QueryDistance(float maxDistance)
{
    return std::isinf(maxDistance) ? std::numeric_limits<float>::max() : maxDistance;
}

// The triangle's index in the source mesh: the kit's mesh keeps the table of its triangles.
uint32_t SourceFaceIndex(const PxRaycastHit& hit)
{
    // Shapes other than triangle meshes have no source triangle and answer 0xFFFFFFFF.
    if (hit.shape == nullptr || hit.shape->getGeometryType() != PxGeometryType::eTRIANGLEMESH)
        return 0xFFFFFFFFu;
    const PxTriangleMesh* mesh = hit.shape->getGeometry().triangleMesh;
    const uint32_t* remap = mesh != nullptr ? mesh->getTrianglesRemap() : nullptr;
    // Cooking may reorder triangles, and the table leads back to the source order: if remap[2] is
    // 7, a hit on cooked triangle 2 reports 7. With no table, or an index beyond it, the hit's own
    // index is passed on.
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
    // The shape's userData holds its Collider; the cast is unchecked, so every shape in the scene
    // must keep to that.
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
        // True tells PhysX to go on with the query and refill the buffer, so the buffer's size
        // limits a batch and not the total number of hits.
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
    // Any other value follows the manager's setting; with no manager, triggers are hit.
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
    // Only a dynamic actor's userData is read as a Rigidbody, so the type test has to come before
    // the cast.
    if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->userData != nullptr)
    {
        const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData);
        if (!body->GetDetectCollisions())
            return PxQueryHitType::eNONE;
    }
    const PxFilterData shapeData = shape->getQueryFilterData();
    if (IsIgnoredPair3D(filterData, shapeData))
        return PxQueryHitType::eNONE;
    // The low five bits of word0 are the layer, which keeps the shift below 32. A word0 of 37
    // gives 37 & 31 = 5, so bit 5 of the mask decides.
    const uint32_t layer = shapeData.word0 & 31u;
    return (m_LayerMask & (1u << layer)) != 0 ? m_HitType : PxQueryHitType::eNONE;
}

PxQueryHitType::Enum CastFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    // The cast holds only for raycasts. The batch's overlap query leaves out the post-filter flag,
    // so its hits do not arrive here.
    const auto& rayHit = static_cast<const PxRaycastHit&>(hit);
    return rayHit.distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit, uint32_t layerMask,
                    int32_t triggerInteraction, float maxDistance)
{
    PxScene* scene = GetPhysXScene();
    if (scene == nullptr)
        return false;
    // A blocking hit cuts the ray short, so the one block left at the end is the nearest accepted
    // hit.
    CastFilter filter(PxQueryHitType::eBLOCK, layerMask, ResolveHitsTriggers(triggerInteraction));
    PxQueryFilterData data;
    data.flags = kQueryFlags;
    PxHitBuffer<PxRaycastHit> buffer;
    scene->raycast(ToPx(origin), ToPx(direction), QueryDistance(maxDistance), buffer, kHitFlags, data, &filter);
    // On a miss the caller's hit is left unchanged.
    if (!buffer.hasBlock)
        return false;
    hit = ToRecord(buffer.block);
    return true;
}

const std::vector<RaycastHitRecord>& RaycastAll(const Vector3f& origin, const Vector3f& direction,
                                                uint32_t layerMask, int32_t triggerInteraction, float maxDistance)
{
    // Gives the returned reference something to refer to when there is no manager; it stays empty.
    static std::vector<RaycastHitRecord> s_NoManager;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
    {
        s_NoManager.clear();
        return s_NoManager;
    }
    QueryBuffers& buffers = manager->GetQueryBuffers();
    // Cleared before the scene is checked, so a call without a scene answers an empty list and not
    // the hits of the call before.
    buffers.results.clear();
    PxScene* scene = GetPhysXScene();
    if (scene == nullptr)
        return buffers.results;
    // Touching hits do not stop the ray, so it reports every accepted shape along its length.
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
    // A record can lack a collider, so callers have to expect null.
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
    // The hit type passed to the base only serves to tell accepted from rejected, since both end
    // as eNONE for the query.
    if (CastFilter::preFilter(filterData, shape, actor, queryFlags) == PxQueryHitType::eNONE)
        return PxQueryHitType::eNONE;
    BroadphaseCandidate candidate;
    candidate.shape = const_cast<PxShape*>(shape);
    candidate.actor = const_cast<PxRigidActor*>(actor);
    if (shape->getGeometryType() == PxGeometryType::eHEIGHTFIELD)
    {
        // Each list has the full capacity to itself; Finish settles how they share it. Shapes that
        // find their list full are dropped in the order the query meets them.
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
    // With a capacity of 4, three other shapes and two height fields, one field is added and the
    // count is 4. Call it once, after the query: a second call would add the same fields again
    // while there is room.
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
// Gives flat shapes and axis-aligned segments a box with some thickness, so rounding does not lose
// pairs that just touch.
constexpr float kBatchInflation = 1e-5f;
// Shorter segments are skipped, which keeps the division by length away from zero.
constexpr float kShortestBatchSegment = 1e-6f;

// Boxes that only touch count as overlapping: centers 3 apart with extents 1 and 2 give 3 > 3,
// which is false. A NaN also compares false, so such a box is kept for the exact test.
bool BatchBoxesOverlap(const SegmentBoundsBox& a, const SegmentBoundsBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(a.center[axis] - b.center[axis]) > a.extent[axis] + b.extent[axis])
            return false;
    return true;
}

// The batch's candidates binned in a uniform grid over the batch's box: a ray looks only
// at the candidates of the cells its own box meets (each once), instead of at all of them.
class BatchCandidateGrid
{
public:
    // Builds the whole grid at once; it is not changed afterwards except for the marks in m_Seen.
    // For 100 candidates the cube root of 50 is about 3.7, cut to 3, plus 1, so there are 4 cells
    // along an axis.
    BatchCandidateGrid(const Vector3f& lo, const Vector3f& hi, const SegmentBoundsBox* boxes, int32_t count)
        : m_Lo(lo), m_Starts(kMemTempAlloc), m_Members(kMemTempAlloc), m_Seen(kMemTempAlloc)
    {
        // About two candidates a cell along each axis, at most 16 cells an axis.
        const int32_t side = std::clamp(static_cast<int32_t>(std::cbrt(static_cast<float>(count) * 0.5f)) + 1, 1, 16);
        for (int axis = 0; axis < 3; ++axis)
        {
            const float size = hi[axis] - lo[axis];
            // An axis of no size gets a single cell and scale 0, which avoids a division by zero.
            // That can happen despite the caller's inflation, which rounds away at large
            // coordinates.
            m_Cells[axis] = size > 0.0f ? side : 1;
            m_Scale[axis] = size > 0.0f ? static_cast<float>(side) / size : 0.0f;
        }
        // The extra entry at the end lets the last cell read its end from m_Starts[cell + 1] like
        // the others.
        m_Starts.resize(static_cast<size_t>(m_Cells[0] * m_Cells[1] * m_Cells[2]) + 1, 0);
        // Counted, then placed: each candidate in every cell its box meets.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int32_t c = 0; c < count; ++c)
            {
                int32_t from[3], to[3];
                CellRange(boxes[c], from, to);
                for (int32_t z = from[2]; z <= to[2]; ++z)
                    for (int32_t y = from[1]; y <= to[1]; ++y)
                        for (int32_t x = from[0]; x <= to[0]; ++x)
                        {
                            const size_t cell = Index(x, y, z);
                            // Counted one slot higher than the cell, so that the running sum
                            // leaves each cell's first position in its own slot.
                            if (pass == 0)
                                ++m_Starts[cell + 1];
                            else
                                m_Members[m_Fill[cell]++] = c;
                        }
            }
            if (pass == 0)
            {
                // Cells holding 2, 0 and 3 candidates are stored as 0, 2, 0, 3 and become 0, 2, 2,
                // 5: the third cell owns members 2 to 4.
                for (size_t cell = 1; cell < m_Starts.size(); ++cell)
                    m_Starts[cell] += m_Starts[cell - 1];
                m_Members.resize_uninitialized(m_Starts.back());
                // The second pass moves these copies forward as it writes, while m_Starts keeps
                // the true starts for the lookups.
                m_Fill.assign(m_Starts.begin(), m_Starts.end() - 1);
            }
        }
        // Starts at -1, which no ray index equals, so the first ray finds every candidate unseen.
        m_Seen.resize(static_cast<size_t>(count), -1);
    }

    // Calls visit(c) once for every candidate sharing a cell with the box; ray names the query.
    template <class Visit>
    void ForEachNear(const SegmentBoundsBox& box, int32_t ray, Visit&& visit)
    {
        int32_t from[3], to[3];
        CellRange(box, from, to);
        for (int32_t z = from[2]; z <= to[2]; ++z)
            for (int32_t y = from[1]; y <= to[1]; ++y)
                for (int32_t x = from[0]; x <= to[0]; ++x)
                {
                    const size_t cell = Index(x, y, z);
                    for (uint32_t k = m_Starts[cell]; k < m_Starts[cell + 1]; ++k)
                    {
                        const int32_t c = m_Members[k];
                        // A candidate binned in several cells is met several times. Marking it
                        // with the ray's number skips the repeats without clearing the array for
                        // each ray, so every query needs a non-negative number of its own.
                        if (m_Seen[static_cast<size_t>(c)] == ray)
                            continue;
                        m_Seen[static_cast<size_t>(c)] = ray;
                        visit(c);
                    }
                }
    }

private:
    // Candidates and rays go through the same mapping, and it never reverses order, so two
    // overlapping boxes share at least one cell even after clamping.
    void CellRange(const SegmentBoundsBox& box, int32_t* from, int32_t* to) const
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // With m_Lo 0 and scale 0.5, a box centered at 3 with extent 1 runs from 1 to 2 and so
            // meets cells 1 and 2.
            const float a = (box.center[axis] - box.extent[axis] - m_Lo[axis]) * m_Scale[axis];
            const float b = (box.center[axis] + box.extent[axis] - m_Lo[axis]) * m_Scale[axis];
            // A bound that is not a number covers the whole axis.
            from[axis] = ToCell(a, m_Cells[axis], 0);
            to[axis] = ToCell(b, m_Cells[axis], m_Cells[axis] - 1);
        }
    }
    // The cell of a scaled coordinate, clamped to the grid (far outside: the border cell).
    static int32_t ToCell(float v, int32_t cells, int32_t ifNaN)
    {
        if (std::isnan(v))
            return ifNaN;
        // The range is checked before the conversion, because casting a float that does not fit an
        // int32_t is undefined. With 4 cells, -0.5 gives 0, 1.9 gives 1 and 250 gives 3.
        if (!(v > 0.0f))
            return 0;
        if (v >= static_cast<float>(cells - 1))
            return cells - 1;
        return static_cast<int32_t>(v);
    }
    size_t Index(int32_t x, int32_t y, int32_t z) const
    {
        // x runs fastest, then y, then z: in a grid of 4 by 4 by 4, cell (1, 2, 3) is (3 * 4 + 2)
        // * 4 + 1 = 57.
        return static_cast<size_t>((z * m_Cells[1] + y) * m_Cells[0] + x);
    }

    Vector3f m_Lo;
    // Cells per world unit along each axis; 0 puts every finite coordinate in cell 0.
    Vector3f m_Scale;
    int32_t m_Cells[3] = {1, 1, 1};
    // Cell c owns the members from m_Starts[c] up to, but not including, m_Starts[c + 1].
    dynamic_array<uint32_t> m_Starts;
    dynamic_array<int32_t> m_Members;
    // Write positions for the constructor's second pass; lookups do not use them.
    std::vector<uint32_t> m_Fill;
    // For each candidate, the last ray that visited it.
    dynamic_array<int32_t> m_Seen;
};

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
    // The hits array needs room for rayCount entries, since each segment can write one.
    if (maxShapes <= 0 || rays == nullptr || hits == nullptr || rayCount <= 0 || scene == nullptr)
        return 0;
    // The box around every segment (segments with non-finite ends take no part).
    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first finite segment sets both corners.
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
    // Still inside out means no segment was finite. One axis is enough to test, as all three are
    // set together.
    if (!(lo.x <= hi.x))
        return 0;
    const Vector3f inflation(kBatchInflation, kBatchInflation, kBatchInflation);
    lo -= inflation;
    hi += inflation;

    // Candidates, gathered once for every ray.
    dynamic_array<BroadphaseCandidate> candidates(kMemTempAlloc);
    CollectBroadphaseTerrain collect(layerMask, ResolveHitsTriggers(triggerInteraction), candidates, maxShapes);
    PxQueryFilterData data;
    // No post-filter flag here: an overlap has no distance to judge. Without dynamic shapes the
    // query meets static ones only.
    data.flags = includeDynamic ? (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)
                                : (PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER);
    PxHitBuffer<PxOverlapHit> nothing;
    // The box is given as half its size around its middle: corners 2 and 6 make a half size of 2
    // at 4. The buffer stays empty because the filter rejects every shape after noting it.
    scene->overlap(PxGeometry::box(ToPx((hi - lo) * 0.5f)), PxTransform(ToPx((hi + lo) * 0.5f)), nothing, data,
                   &collect);
    // From here on the candidate list no longer grows, so pointers to its elements stay valid for
    // the loops below.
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

    BatchCandidateGrid grid(lo, hi, boxes.data(), count);
    int32_t written = 0;
    for (int32_t i = 0; i < rayCount; ++i)
    {
        const RaycastSegment& ray = rays[i];
        if (!BatchSegmentIsFinite(ray))
            continue;
        const Vector3f delta = ray.end - ray.start;
        const float length = Magnitude(delta);
        // Written as a negated comparison so that a NaN length is skipped too.
        if (!(length >= kShortestBatchSegment))
            continue;
        const SegmentBoundsBox rayBox = {ray.start + delta * 0.5f, Abs(delta * 0.5f) + inflation};
        const PxVec3 origin = ToPx(ray.start);
        const PxVec3 direction = ToPx(delta / length);
        float nearest = std::numeric_limits<float>::max();
        const BroadphaseCandidate* nearestCandidate = nullptr;
        PxRaycastHit nearestHit;
        // The segment's index serves as its mark in the grid: it is unique within the batch and
        // never negative.
        grid.ForEachNear(rayBox, i, [&](int32_t c) {
            if (!BatchBoxesOverlap(rayBox, boxes[c]))
                return;
            const BroadphaseCandidate& candidate = candidates[c];
            PxRaycastHit hit;
            // Tests one shape directly, limited to the segment's length, so a collider beyond its
            // end gives no hit.
            if (!PxGeometryRaycast(origin, direction, candidate.shape->getGeometry(), candidate.shape->getGlobalPose(),
                                   length, hit))
                return;
            if (hit.distance == 0.0f && !acceptZeroDistance)
                return;
            const Collider* collider = static_cast<const Collider*>(candidate.shape->userData);
            // Enabled triggers are passed over even when the trigger setting let them into the
            // candidate list.
            if (collider != nullptr && collider->GetEnabled() && collider->IsTrigger())
                return;
            const float distance = (hit.position - origin).magnitudeSquared();
            // Squared distances order hits as true ones do and save a square root. On a tie the
            // first hit found stays.
            if (distance >= nearest)
                return;
            nearest = distance;
            nearestHit = hit;
            nearestCandidate = &candidate;
        });
        if (nearestCandidate == nullptr)
            continue;
        const Collider* collider = static_cast<const Collider*>(nearestCandidate->shape->userData);
        // Hits are packed without gaps, so rayIndex is what links them to their segments: if only
        // segments 0 and 3 of four hit, they fill entries 0 and 1.
        RaycastBatchHit& out = hits[written++];
        out.rayIndex = i;
        out.point = FromPx(nearestHit.position);
        out.normal = FromPx(nearestHit.normal);
        out.colliderInstanceID = collider != nullptr ? collider->GetInstanceID() : 0;
        const Rigidbody* body = collider != nullptr ? collider->GetRigidbody() : nullptr;
        // A collider without a body reports its own ID as the body's, and a shape without a
        // collider reports 0 for both.
        out.bodyInstanceID = body != nullptr ? body->GetInstanceID() : out.colliderInstanceID;
    }
    return written;
}

// ------------------------------------------------------------------ the module interface

int32_t PhysXRaycast::BatchRaycast(const RaycastSegment* rays, int32_t rayCount, RaycastBatchHit* hits,
                                   uint32_t layerMask, bool includeDynamic, int32_t maxShapes,
                                   int32_t triggerInteraction, bool acceptZeroDistance)
{
    // The :: reaches the free function; the bare name would find this member and recurse.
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
    // The result refers to a buffer the next query reuses, so the hits are copied out at once.
    // They are added behind whatever the caller's array already holds.
    const std::vector<RaycastHitRecord>& found = ::RaycastAll(origin, direction, layerMask, triggerInteraction, maxDistance);
    hits.insert(hits.end(), found.begin(), found.end());
}

GameObject* PhysXRaycast::GetHitGameObject(const RaycastHitRecord& hit)
{
    return GameObjectOfHit(hit);
}
