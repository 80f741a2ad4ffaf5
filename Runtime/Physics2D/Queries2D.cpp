/*
 * Answers ray, point, circle-cast and particle queries against the 2D world. The entry functions
 * check their input, turn a direction and distance into a start and end point, and run a
 * short-lived query object that Box2D calls back with fixtures. Query2DFilter decides which
 * fixtures count, and the ray and cast queries keep one hit per collider, the nearest. Rays walk
 * the broad phase directly, while casts first gather fixtures in the swept box and then compute
 * times of impact. Colliders have no depth in the 2D world, so depth is taken from their
 * transforms.
 */
#include "Runtime/Physics2D/Queries2D.h"

#include <box2d/b2_time_of_impact.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DComponents.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// The largest finite float stands for an open end of the depth range. Make puts it in place of
// infinite limits, and Accepts recognises it to skip the depth test.
constexpr float kFloatRange = 3.4028235e38f;
constexpr float kInfiniteRayLength = 100000.0f;
// Below this squared length a ray has no direction to cast along.
constexpr float kMinimumSquaredRayLength = 1.4210855e-14f;
constexpr float kMinimumCastRadius = 0.0001f;
// A cast contact at or below this fraction counts as being at the start, which matters only when
// queries may not start in colliders.
constexpr float kStartInsideFraction = 1.1920929e-6f;
constexpr float kParallelRayDepth = 1e-6f;

bool IsFiniteVector2(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The length a query casts over: +infinity becomes the 100000-long ray; a NaN or negative
// distance answers false.
bool CastLength(float distance, float& length, bool& infinite)
{
    infinite = std::isinf(distance) && distance > 0.0f;
    if (infinite)
    {
        length = kInfiniteRayLength;
        return true;
    }
    length = distance;
    return distance >= 0.0f;
}

// The unit direction; false for a zero or non-finite one.
bool UnitDirection(const Vector2f& direction, Vector2f& unit)
{
    if (!IsFiniteVector2(direction))
        return false;
    const float length = Magnitude(direction);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    unit = direction / length;
    return IsFiniteVector2(unit);
}

const Physics2DSettings* Settings()
{
    return GetPhysics2DSettingsPtr();
}

bool QueriesStartInColliders()
{
    // With no settings object the answer is true, the same as the settings' own default.
    const Physics2DSettings* settings = Settings();
    return settings == nullptr || settings->GetQueriesStartInColliders();
}

b2Vec2 ToB2(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}

Vector2f FromB2(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}

// The pointer refers into the array, so it must be used before anything is pushed, as a push may
// move the elements.
RaycastHit2DRecord* FindHitOf(dynamic_array<RaycastHit2DRecord>& hits, const Collider2D* collider)
{
    for (RaycastHit2DRecord& hit : hits)
    {
        if (hit.collider == collider)
            return &hit;
    }
    return nullptr;
}

void SortByFraction(dynamic_array<RaycastHit2DRecord>& hits)
{
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit2DRecord& a, const RaycastHit2DRecord& b) { return a.fraction < b.fraction; });
}

int32_t CopyHits(const dynamic_array<RaycastHit2DRecord>& found, RaycastHit2DRecord* hits, int32_t maxHits,
                 bool fractionsInUnits)
{
    // Hits beyond the caller's buffer are dropped. The ray and cast queries sort theirs first, so
    // the nearest ones survive.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(found.size()), maxHits);
    for (int32_t i = 0; i < count; ++i)
    {
        hits[i] = found[i];
        // For an infinite distance the fraction is turned into world units: 0.0002 of the
        // 100000-long ray becomes 20.
        if (fractionsInUnits)
            hits[i].fraction *= kInfiniteRayLength;
    }
    return count;
}

// The manifold of a child of a target shape (first) against a circle (second).
void CollideWithCircle(b2Manifold& manifold, const b2Shape& target, int32_t child, const b2Transform& targetTransform,
                       const b2CircleShape& circle, const b2Transform& circleTransform)
{
    // b2Manifold does not set its count on construction. Zeroing it lets an unhandled shape type
    // read as no contact.
    manifold.pointCount = 0;
    switch (target.GetType())
    {
    case b2Shape::e_circle:
        b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(&target), targetTransform, &circle,
                         circleTransform);
        break;
    case b2Shape::e_polygon:
        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(&target), targetTransform, &circle,
                                  circleTransform);
        break;
    case b2Shape::e_edge:
        b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(&target), targetTransform, &circle,
                               circleTransform);
        break;
    case b2Shape::e_chain:
    {
        // A chain has no collide function of its own against a circle, so the child picked by the
        // time of impact is copied into a temporary edge.
        b2EdgeShape edge;
        static_cast<const b2ChainShape&>(target).GetChildEdge(&edge, child);
        b2CollideEdgeAndCircle(&manifold, &edge, targetTransform, &circle, circleTransform);
        break;
    }
    default:
        break;
    }
}
} // namespace

// Filter ---------------------------------------------------------------------------------

Query2DFilter Query2DFilter::Make(uint32_t layerMask, float minDepth, float maxDepth)
{
    Query2DFilter filter;
    filter.layerMask = layerMask;
    filter.minDepth = std::isinf(minDepth) && minDepth < 0.0f ? -kFloatRange : minDepth;
    filter.maxDepth = std::isinf(maxDepth) && maxDepth > 0.0f ? kFloatRange : maxDepth;
    // The limits may come in either order: 5 and -5 become -5 and 5. Without the swap such a range
    // would accept no depth.
    if (!(filter.minDepth < filter.maxDepth))
        std::swap(filter.minDepth, filter.maxDepth);
    const Physics2DSettings* settings = Settings();
    filter.hitTriggers = settings == nullptr || settings->GetQueriesHitTriggers();
    return filter;
}

float GetColliderDepth(const Collider2D& collider)
{
    // A collider without a game object or transform is taken to lie at depth 0.
    const GameObject* go = collider.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? static_cast<const Transform*>(go->GetTransform()) : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

Collider2D* Query2DFilter::Accepts(b2Fixture& fixture) const
{
    // The tests run from cheap to costly, and the depth test comes last because it needs the
    // transform. The result is null for a rejected fixture, and otherwise the collider that the
    // fixture belongs to.
    if (fixture.IsSensor() && !hitTriggers)
        return nullptr;
    Collider2D* collider = reinterpret_cast<Collider2D*>(fixture.GetUserData().pointer);
    // Fixtures that belong to no collider, such as the world's own, carry a null pointer here and
    // are not reported.
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return nullptr;
    // The & 31 keeps the shift within the 32 bits of the mask. A collider on layer 8 passes when
    // bit 8, value 0x100, is set.
    if ((layerMask & (1u << (collider->GetGameObject().GetLayer() & 31u))) == 0)
        return nullptr;
    // The whole float range lets every depth through without asking the transform.
    if (minDepth > -kFloatRange || maxDepth < kFloatRange)
    {
        const float depth = GetColliderDepth(*collider);
        if (!(minDepth <= depth && depth <= maxDepth))
            return nullptr;
    }
    return collider;
}

// Rays -----------------------------------------------------------------------------------

Raycast2DQuery::Raycast2DQuery(const Vector2f& start, const Vector2f& end, const Query2DFilter& filter,
                               dynamic_array<RaycastHit2DRecord>& hits)
    : m_Start(start), m_End(end), m_Filter(filter), m_Hits(hits)
{
}

float Raycast2DQuery::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    Collider2D* collider = m_Filter.Accepts(*fixture);
    // For the Box2D tree a negative value means that this fixture is ignored and the ray keeps its
    // length.
    if (collider == nullptr)
        return -1.0f;
    RaycastHit2DRecord hit;
    hit.point = FromB2(point);
    hit.centroid = hit.point;
    hit.normal = FromB2(normal);
    hit.distance = fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
    hit.fraction = fraction;
    hit.collider = collider;
    // A collider may own several fixtures, and the tree does not meet them in order of distance.
    // If they are hit at fractions 0.6 and 0.3, the record ends with 0.3 whichever came first.
    if (RaycastHit2DRecord* earlier = FindHitOf(m_Hits, collider))
    {
        if (fraction < earlier->fraction)
            *earlier = hit;
    }
    else
        m_Hits.push_back(hit);
    // Returning the full fraction leaves the ray unclipped, so colliders behind this one are found
    // too. Returning the hit's fraction would cut them off.
    return 1.0f;
}

void Raycast2DQuery::AddStartInside(Collider2D& collider)
{
    RaycastHit2DRecord hit;
    hit.centroid = m_Start;
    hit.point = m_Start;
    hit.normal = m_StartNormal;
    hit.distance = 0.0f;
    hit.fraction = 0.0f;
    hit.collider = &collider;
    // A hit of the collider further along is replaced: the start comes first.
    if (RaycastHit2DRecord* earlier = FindHitOf(m_Hits, &collider))
        *earlier = hit;
    else
        m_Hits.push_back(hit);
}

float Raycast2DQuery::RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
{
    const auto* proxy = static_cast<const b2FixtureProxy*>(m_BroadPhase->GetUserData(proxyId));
    b2Fixture* fixture = proxy->fixture;
    // Box2D's circle and polygon ray casts report nothing when the ray starts inside them, so
    // those shapes need a separate point test. The box comparison avoids the costlier TestPoint
    // for most fixtures.
    if (m_FindStartInside)
    {
        const b2Vec2 start = ToB2(m_Start);
        const b2AABB& box = proxy->aabb;
        if (box.lowerBound.x <= start.x && start.x <= box.upperBound.x && box.lowerBound.y <= start.y &&
            start.y <= box.upperBound.y && fixture->TestPoint(start))
        {
            Collider2D* collider = m_Filter.Accepts(*fixture);
            // A record at fraction 0 is already a start hit, so a second fixture of the same
            // collider around the start adds nothing.
            const RaycastHit2DRecord* earlier = collider != nullptr ? FindHitOf(m_Hits, collider) : nullptr;
            if (collider != nullptr && (earlier == nullptr || earlier->fraction > 0.0f))
                AddStartInside(*collider);
        }
    }
    b2RayCastOutput output;
    // On a miss the current maximum is handed back, which leaves the length of the ray unchanged.
    if (!fixture->RayCast(&output, input, proxy->childIndex))
        return input.maxFraction;
    const float fraction = output.fraction;
    // The point is blended between the ends: from (0, 0) to (10, 0), a fraction of 0.25 gives
    // (2.5, 0).
    const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
    return ReportFixture(fixture, point, output.normal, fraction);
}

int32_t Raycast2DQuery::Run(bool includeStartInside)
{
    b2World* world = GetWorld2D();
    // New hits are added to what the caller's array already holds, so an early return reports the
    // existing count and not zero.
    if (world == nullptr || !IsFiniteVector2(m_Start) || !IsFiniteVector2(m_End))
        return static_cast<int32_t>(m_Hits.size());
    const Vector2f along = m_End - m_Start;
    const float squaredLength = SqrMagnitude(along);
    const bool hasDirection = squaredLength > kMinimumSquaredRayLength && std::isfinite(squaredLength);
    m_FindStartInside = includeStartInside || QueriesStartInColliders();
    // A ray that starts inside a collider has no surface normal to report, so it gets the
    // direction back along the ray. From (0, 0) to (3, 4) that is (-0.6, -0.8); without a
    // direction it is zero.
    m_StartNormal = hasDirection ? (m_Start - m_End) / std::sqrt(squaredLength) : Vector2f::zero;
    if (!hasDirection)
    {
        // No ray to walk the tree along: the colliders holding the start, by depth.
        if (m_FindStartInside)
        {
            dynamic_array<Collider2D*> inside(kMemTempAlloc);
            OverlapPointQuery2D(m_Start, m_Filter, inside).Run();
            for (Collider2D* collider : inside)
            {
                if (FindHitOf(m_Hits, collider) == nullptr)
                    AddStartInside(*collider);
            }
        }
        return static_cast<int32_t>(m_Hits.size());
    }
    b2RayCastInput input;
    input.p1 = ToB2(m_Start);
    input.p2 = ToB2(m_End);
    input.maxFraction = 1.0f;
    // RayCastCallback receives only a proxy id and looks it up through this pointer, so it must be
    // set before the walk begins.
    m_BroadPhase = &world->GetContactManager().m_broadPhase;
    m_BroadPhase->RayCast(this, input);
    SortByFraction(m_Hits);
    return static_cast<int32_t>(m_Hits.size());
}

// Points ---------------------------------------------------------------------------------

OverlapPointQuery2D::OverlapPointQuery2D(const Vector2f& point, const Query2DFilter& filter,
                                         dynamic_array<Collider2D*>& results)
    : m_Point(point), m_Filter(filter), m_Results(results)
{
}

bool OverlapPointQuery2D::ReportFixture(b2Fixture* fixture)
{
    Collider2D* collider = m_Filter.Accepts(*fixture);
    // A collider already in the results is skipped, so several fixtures around the point still
    // give one entry. Returning true tells Box2D to continue the query.
    if (collider == nullptr || std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
        return true;
    if (fixture->TestPoint(ToB2(m_Point)))
        m_Results.push_back(collider);
    return true;
}

int32_t OverlapPointQuery2D::Run()
{
    // Unlike the ray and cast queries, this one empties the caller's array before it starts.
    m_Results.clear();
    b2World* world = GetWorld2D();
    if (world == nullptr || !IsFiniteVector2(m_Point))
        return 0;
    // A box of zero size is enough to find the fixtures whose broad-phase boxes hold the point;
    // TestPoint then decides on the real shape.
    b2AABB box;
    box.lowerBound = ToB2(m_Point);
    box.upperBound = box.lowerBound;
    world->QueryAABB(this, box);
    if (m_Results.size() > 1)
    {
        // Depths are read once per collider and sorted as pairs, so the comparison does not go
        // back to the transforms. The lowest z comes first.
        dynamic_array<std::pair<float, Collider2D*>> byDepth(kMemTempAlloc);
        byDepth.reserve(m_Results.size());
        for (Collider2D* collider : m_Results)
            byDepth.push_back({GetColliderDepth(*collider), collider});
        std::sort(byDepth.begin(), byDepth.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < byDepth.size(); ++i)
            m_Results[i] = byDepth[i].second;
    }
    return static_cast<int32_t>(m_Results.size());
}

// Casts ----------------------------------------------------------------------------------

Cast2DQueryBase::Cast2DQueryBase(const Vector2f& start, const Vector2f& end, float angle, const Query2DFilter& filter,
                                 dynamic_array<RaycastHit2DRecord>& hits)
    : m_Start(start), m_End(end), m_Angle(angle), m_Filter(filter), m_Hits(hits), m_Candidates(kMemTempAlloc)
{
}

Cast2DQueryBase::~Cast2DQueryBase() = default;

bool Cast2DQueryBase::ReportFixture(b2Fixture* fixture)
{
    // This step only collects candidates. Nothing is measured until QueryAABB has returned to Run,
    // and returning true keeps the query going.
    if (m_Filter.Accepts(*fixture) == nullptr)
        return true;
    // A fixture of several children is met once per child's box.
    for (const Candidate& candidate : m_Candidates)
    {
        if (candidate.fixture == fixture)
            return true;
    }
    Candidate candidate;
    candidate.fixture = fixture;
    // A child index of -1 means no hit yet; Run drops the candidates that still have it after the
    // sweep.
    candidate.childIndex = -1;
    candidate.fraction = 0.0f;
    candidate.distance = 0.0f;
    m_Candidates.push_back(candidate);
    return true;
}

bool Cast2DQueryBase::EvaluateHit(const Candidate& candidate, RaycastHit2DRecord& hit)
{
    const b2Shape& cast = GetShape();
    // Only a circle can be turned into a contact here. For another cast shape the answer is false,
    // and Run then records no hit.
    if (cast.GetType() != b2Shape::e_circle)
        return false;
    const b2Shape& target = *candidate.fixture->GetShape();
    const auto& circle = static_cast<const b2CircleShape&>(cast);
    b2Manifold manifold;
    CollideWithCircle(manifold, target, candidate.childIndex, candidate.targetTransform, circle, candidate.castPose);
    if (manifold.pointCount < 1)
        return false;
    b2WorldManifold world;
    // The target is passed as the first shape, so the normal points from the target towards the
    // circle. Swapping the two would reverse it.
    world.Initialize(&manifold, candidate.targetTransform, target.m_radius, candidate.castPose, circle.m_radius);
    hit.centroid = FromB2(candidate.castPose.p);
    hit.point = FromB2(world.points[0]);
    hit.normal = FromB2(world.normal);
    hit.distance = candidate.distance;
    hit.fraction = candidate.fraction;
    hit.collider = reinterpret_cast<Collider2D*>(candidate.fixture->GetUserData().pointer);
    return true;
}

int32_t Cast2DQueryBase::Run()
{
    b2World* world = GetWorld2D();
    if (world == nullptr || !IsFiniteVector2(m_Start) || !IsFiniteVector2(m_End) || !std::isfinite(m_Angle))
        return static_cast<int32_t>(m_Hits.size());
    const b2Shape& shape = GetShape();
    // Both poses have the same angle, so the shape slides without turning and the box around its
    // two end positions covers the whole path. A circle of radius 1 going from (0, 0) to (10, 0)
    // gives the box (-1, -1) to (11, 1).
    b2Transform startPose(ToB2(m_Start), b2Rot(m_Angle));
    b2Transform endPose(ToB2(m_End), b2Rot(m_Angle));
    b2AABB atStart, atEnd, swept;
    shape.ComputeAABB(&atStart, startPose, 0);
    shape.ComputeAABB(&atEnd, endPose, 0);
    swept.Combine(atStart, atEnd);

    b2Sweep castSweep;
    // With the local centre at zero, the sweep's centres are simply the positions of the shape's
    // origin.
    castSweep.localCenter.SetZero();
    castSweep.c0 = startPose.p;
    castSweep.c = endPose.p;
    castSweep.a0 = m_Angle;
    castSweep.a = m_Angle;
    castSweep.alpha0 = 0.0f;
    b2TOIInput input;
    input.proxyA.Set(&shape, 0);
    input.sweepA = castSweep;

    m_Candidates.clear();
    world->QueryAABB(this, swept);
    const bool startInside = QueriesStartInColliders();
    size_t kept = 0;
    for (size_t i = 0; i < m_Candidates.size(); ++i)
    {
        Candidate candidate = m_Candidates[i];
        const b2Body* body = candidate.fixture->GetBody();
        const b2Shape& target = *candidate.fixture->GetShape();
        candidate.targetTransform = body->GetTransform();
        // The target holds still over the sweep.
        input.sweepB.localCenter = body->GetLocalCenter();
        input.sweepB.c0 = body->GetWorldCenter();
        input.sweepB.c = input.sweepB.c0;
        input.sweepB.a0 = body->GetAngle();
        input.sweepB.a = input.sweepB.a0;
        input.sweepB.alpha0 = 0.0f;
        // The limit starts at the full sweep for each candidate and shrinks with each accepted
        // child. If child 0 touches at 0.7, child 1 counts only when it touches no later than
        // that.
        input.tMax = 1.0f;
        for (int32_t child = 0; child < target.GetChildCount(); ++child)
        {
            input.proxyB.Set(&target, child);
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            if (output.state == b2TOIOutput::e_touching)
            {
                // When queries may not start in colliders, a touch at the very start is dropped if
                // the shapes already overlap there. The limit is not shortened, so another child
                // can still be hit.
                if (!startInside && output.t <= kStartInsideFraction &&
                    b2TestOverlap(&shape, 0, &target, child, startPose, candidate.targetTransform))
                    continue;
            }
            else if (output.state != b2TOIOutput::e_overlapped || !startInside)
                continue;
            candidate.fraction = output.t;
            candidate.childIndex = child;
            // The pose at impact is kept because EvaluateHit rebuilds the contact from it.
            castSweep.GetTransform(&candidate.castPose, output.t);
            candidate.distance = b2Distance(candidate.castPose.p, startPose.p);
            input.tMax = output.t;
        }
        // Candidates with a hit are moved to the front in place. kept never passes i, so no unread
        // entry is overwritten, and the erase below removes the rest.
        if (candidate.childIndex >= 0)
            m_Candidates[kept++] = candidate;
    }
    m_Candidates.erase(m_Candidates.begin() + kept, m_Candidates.end());
    // Sorting first lets a collider's nearest fixture claim its record. If EvaluateHit rejects
    // that one, a later fixture of the same collider still gets its turn.
    std::sort(m_Candidates.begin(), m_Candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.fraction < b.fraction; });
    for (const Candidate& candidate : m_Candidates)
    {
        const Collider2D* collider = reinterpret_cast<const Collider2D*>(candidate.fixture->GetUserData().pointer);
        RaycastHit2DRecord* earlier = FindHitOf(m_Hits, collider);
        if (earlier != nullptr && earlier->fraction <= candidate.fraction)
            continue;
        RaycastHit2DRecord hit;
        if (!EvaluateHit(candidate, hit))
            continue;
        if (earlier != nullptr)
            *earlier = hit;
        else
            m_Hits.push_back(hit);
    }
    SortByFraction(m_Hits);
    return static_cast<int32_t>(m_Hits.size());
}

CircleCast2DQuery::CircleCast2DQuery(const Vector2f& start, const Vector2f& end, float radius,
                                     const Query2DFilter& filter, dynamic_array<RaycastHit2DRecord>& hits)
    : Cast2DQueryBase(start, end, 0.0f, filter, hits)
{
    // The circle sits at its local origin, so the cast's start and end are the positions of its
    // centre.
    m_Circle.m_p.SetZero();
    m_Circle.m_radius = radius;
}

// Entries --------------------------------------------------------------------------------

int32_t Raycast2D(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, bool includeStartInside,
                  RaycastHit2DRecord* hits, int32_t maxHits, float distance, float minDepth, float maxDepth)
{
    Vector2f unit;
    float length = 0.0f;
    bool infinite = false;
    // The tests are written so that NaN fails them. A distance of 0 is allowed: the ray then has
    // no direction, and only colliders holding the origin can be found.
    if (hits == nullptr || maxHits <= 0 || !IsFiniteVector2(origin) || !UnitDirection(direction, unit) ||
        !CastLength(distance, length, infinite))
        return 0;
    Vector2f end = origin + unit * length;
    // A huge finite distance can overflow when squared: 1e20 becomes 1e40, beyond the float range.
    // The ray is then rebuilt with a length of 100000.
    if (!std::isfinite(SqrMagnitude(end - origin)))
        end = origin + unit * kInfiniteRayLength;
    dynamic_array<RaycastHit2DRecord> found(kMemTempAlloc);
    Raycast2DQuery(origin, end, Query2DFilter::Make(layerMask, minDepth, maxDepth), found).Run(includeStartInside);
    return CopyHits(found, hits, maxHits, infinite);
}

int32_t OverlapPoint2D(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth,
                       dynamic_array<Collider2D*>& results)
{
    return OverlapPointQuery2D(point, Query2DFilter::Make(layerMask, minDepth, maxDepth), results).Run();
}

int32_t CircleCast2D(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, RaycastHit2DRecord* hits,
                     int32_t maxHits, float radius, float distance, float minDepth, float maxDepth)
{
    Vector2f unit;
    float length = 0.0f;
    bool infinite = false;
    // The radius must exceed 0.0001 and the length must be above zero, so a circle standing still
    // finds nothing here, unlike a ray of zero length.
    if (!(radius > kMinimumCastRadius) || !std::isfinite(radius) || hits == nullptr || maxHits <= 0 ||
        !IsFiniteVector2(origin) || !UnitDirection(direction, unit) || !CastLength(distance, length, infinite) ||
        !(length > 0.0f))
        return 0;
    Vector2f end = origin + unit * length;
    if (!std::isfinite(SqrMagnitude(end - origin)))
        end = origin + unit * kInfiniteRayLength;
    dynamic_array<RaycastHit2DRecord> found(kMemPhysics);
    CircleCast2DQuery(origin, end, radius, Query2DFilter::Make(layerMask, minDepth, maxDepth), found).Run();
    return CopyHits(found, hits, maxHits, infinite);
}

int32_t GetRayIntersection2D(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                             dynamic_array<RaycastHit2DRecord>& hits, float distance)
{
    hits.clear();
    float length = 0.0f;
    bool infinite = false;
    const float directionLength = Magnitude(direction);
    if (!IsFinite(origin) || !IsFinite(direction) || !(directionLength > 0.0f) ||
        !CastLength(distance, length, infinite))
        return 0;
    const Vector3f unit = direction / directionLength;
    const float z0 = origin.z;
    const float z1 = z0 + length * unit.z;
    // A ray that hardly changes z would cross no collider's plane at a definite point. Refusing it
    // also keeps unit.z from being zero in the division below.
    if (!(std::fabs(z0 - z1) > kParallelRayDepth) || !std::isfinite(z1))
        return 0;
    const Vector2f start(origin.x, origin.y);
    const Vector2f end = start + Vector2f(unit.x, unit.y) * length;
    dynamic_array<RaycastHit2DRecord> found(kMemPhysics);
    // Only depths between the two ends of the ray are let through.
    Query2DFilter filter = Query2DFilter::Make(layerMask, std::min(z0, z1), std::max(z0, z1));
    // Starts inside colliders are asked for whatever the settings say. A ray straight along z has
    // a start and end equal in x and y, so it can find colliders in no other way.
    Raycast2DQuery(start, end, filter, found).Run(true);

    dynamic_array<std::pair<float, RaycastHit2DRecord>> byDepth(kMemTempAlloc);
    byDepth.reserve(found.size());
    for (const RaycastHit2DRecord& hit : found)
        byDepth.push_back({GetColliderDepth(*hit.collider), hit});
    // Colliders are visited in the order the ray reaches them: rising z when it travels forward,
    // falling z otherwise.
    const bool forward = z1 > z0;
    std::sort(byDepth.begin(), byDepth.end(),
              [forward](const auto& a, const auto& b) { return forward ? a.first < b.first : a.first > b.first; });
    for (auto& [depth, hit] : byDepth)
    {
        // Where the ray meets the collider's plane, if its shapes hold that point.
        const float t = (depth - z0) / unit.z;
        // From z -10 with a unit z of 1, a collider at depth 0 is met at t = 10.
        const Vector3f meeting = origin + unit * t;
        // The flat ray shows only that the collider lies somewhere under the path. A ray from the
        // origin along (1, 0, 1) passes over x = 5 but reaches depth 10 at x = 10, so a small
        // collider at x = 5 and depth 10 is dropped.
        if (!hit.collider->OverlapPoint(Vector2f(meeting.x, meeting.y)))
            continue;
        hit.point = Vector2f(meeting.x, meeting.y);
        hit.distance = infinite ? t : t / distance;
        hit.fraction = hit.distance;
        hits.push_back(hit);
    }
    return static_cast<int32_t>(hits.size());
}

int32_t CastParticleSegments2D(const ParticleCollisionQuery* segments, int32_t segmentCount,
                               ParticleCollisionHit* results, uint32_t layerMask, int32_t maxResults)
{
    if (segments == nullptr || results == nullptr || segmentCount <= 0 || maxResults <= 0)
        return 0;
    // Hit points are moved off the surface by the polygons' skin.
    const float skin = GetPhysics2DTunables().polygonRadius;
    int32_t count = 0;
    for (int32_t i = 0; i < segmentCount && count < maxResults; ++i)
    {
        const ParticleCollisionQuery& segment = segments[i];
        const Vector2f start(segment.start.x, segment.start.y);
        const Vector2f along = Vector2f(segment.end.x, segment.end.y) - start;
        RaycastHit2DRecord hit;
        // With room for one hit, the cast gives the nearest collider. The depth range is open, so
        // the z of the segment does not limit what it meets. A segment of zero length or too small
        // a radius yields no result.
        if (CircleCast2D(start, along, layerMask, &hit, 1, segment.radius, Magnitude(along),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()) != 1)
            continue;
        // Results are packed without gaps for segments that missed, so the copied index is what
        // ties a result to its particle.
        ParticleCollisionHit& result = results[count++];
        result.index = segment.index;
        // With a skin of 0.01, a hit at x = 2 with normal (1, 0) is reported at x = 2.01. The z is
        // that of the segment's end, since the 2D hit has none.
        result.point = Vector3f(hit.point.x + hit.normal.x * skin, hit.point.y + hit.normal.y * skin, segment.end.z);
        result.normal = Vector3f(hit.normal.x, hit.normal.y, 0.0f);
        result.colliderInstanceID = hit.collider->GetInstanceID();
        Body2D* body = hit.collider->GetAttachedBody(false);
        // A collider without a body reports its own id in both fields.
        result.bodyInstanceID = body != nullptr ? body->GetBodyComponent().GetInstanceID() : result.colliderInstanceID;
    }
    return count;
}
