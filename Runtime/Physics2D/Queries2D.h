#pragma once

#include <cstdint>

#include <box2d/box2d.h>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/ParticleCollisionRecords.h"
#include "Runtime/Core/Modules/Physics2DRecords.h"

class Collider2D;

// The 2D queries against the world: rays, points, swept circles and a 3D ray across the
// 2D colliders at their depths (their transforms' z). Every query skips triggers unless the
// settings' m_QueriesHitTriggers is set, fixtures of no collider or of a collider without
// game object, colliders whose layer (taken modulo 32) is not in the mask, and colliders
// whose depth lies outside [minDepth, maxDepth] (bounds included).
//
// Input from scripts is checked before the library sees it: a non-finite or zero origin or
// direction hits nothing, an infinite distance casts 100000 units (fractions are then
// given in units), a NaN or negative distance hits nothing, infinite depths become the
// float range and depths given the wrong way round are swapped.

// The depth filter and layer mask every query applies.
struct Query2DFilter
{
    uint32_t layerMask = ~0u;
    float minDepth = -3.4028235e38f;
    float maxDepth = 3.4028235e38f;
    bool hitTriggers = true;

    // Infinite bounds become the float range; bounds the wrong way round are swapped.
    static Query2DFilter Make(uint32_t layerMask, float minDepth, float maxDepth);
    // The fixture's collider when the filter keeps it, else null.
    Collider2D* Accepts(b2Fixture& fixture) const;
};

// The world position z of a collider's transform.
float GetColliderDepth(const Collider2D& collider);

// A ray from start to end: every collider along it once, at its nearest hit.
class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(const Vector2f& start, const Vector2f& end, const Query2DFilter& filter,
                   dynamic_array<RaycastHit2DRecord>& hits);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    // Start-inside colliders (when asked or when the settings allow them: fraction 0, the
    // normal against the ray) and the world's hits, sorted by fraction. Answers the count.
    int32_t Run(bool includeStartInside);

    // The broad phase's visit of one proxy whose box meets the ray: the shape's ray cast,
    // and the start-inside test of the same fixture, so that one walk of the tree serves
    // both (every box holding the start meets the ray).
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId);

private:
    void AddStartInside(Collider2D& collider);

    Vector2f m_Start;
    Vector2f m_End;
    Vector2f m_StartNormal;
    Query2DFilter m_Filter;
    dynamic_array<RaycastHit2DRecord>& m_Hits;
    const b2BroadPhase* m_BroadPhase = nullptr;
    bool m_FindStartInside = false;
};

// The colliders whose shapes contain a point.
class OverlapPointQuery2D : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const Vector2f& point, const Query2DFilter& filter, dynamic_array<Collider2D*>& results);
    bool ReportFixture(b2Fixture* fixture) override;
    // Sorted by depth, nearest the negative end first.
    int32_t Run();

private:
    Vector2f m_Point;
    Query2DFilter m_Filter;
    dynamic_array<Collider2D*>& m_Results;
};

// A shape swept from start to end: where it first touches each collider.
class Cast2DQueryBase : public b2QueryCallback
{
public:
    Cast2DQueryBase(const Vector2f& start, const Vector2f& end, float angle, const Query2DFilter& filter,
                    dynamic_array<RaycastHit2DRecord>& hits);
    ~Cast2DQueryBase() override;
    bool ReportFixture(b2Fixture* fixture) override;
    // The shape, centred on the origin.
    virtual const b2Shape& GetShape() = 0;
    // Answers the hit count (hits sorted by fraction).
    int32_t Run();

protected:
    struct Candidate
    {
        b2Fixture* fixture;
        int32_t childIndex;
        float fraction;
        float distance;
        b2Transform castPose;
        b2Transform targetTransform;
    };

    // The contact manifold of the target's child against the cast shape at its pose.
    bool EvaluateHit(const Candidate& candidate, RaycastHit2DRecord& hit);

    Vector2f m_Start;
    Vector2f m_End;
    float m_Angle;
    Query2DFilter m_Filter;
    dynamic_array<RaycastHit2DRecord>& m_Hits;
    dynamic_array<Candidate> m_Candidates;
};

class CircleCast2DQuery : public Cast2DQueryBase
{
public:
    CircleCast2DQuery(const Vector2f& start, const Vector2f& end, float radius, const Query2DFilter& filter,
                      dynamic_array<RaycastHit2DRecord>& hits);
    const b2Shape& GetShape() override { return m_Circle; }

private:
    b2CircleShape m_Circle;
};

// At most maxHits hits copied to hits; answers their number.
int32_t Raycast2D(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, bool includeStartInside,
                  RaycastHit2DRecord* hits, int32_t maxHits, float distance, float minDepth, float maxDepth);
int32_t OverlapPoint2D(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth,
                       dynamic_array<Collider2D*>& results);
int32_t CircleCast2D(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, RaycastHit2DRecord* hits,
                     int32_t maxHits, float radius, float distance, float minDepth, float maxDepth);
// Every hit of a 3D ray across the colliders' depth planes, nearest the ray's origin first.
int32_t GetRayIntersection2D(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                             dynamic_array<RaycastHit2DRecord>& hits, float distance);
// One circle cast per particle segment; at most maxResults results.
int32_t CastParticleSegments2D(const ParticleCollisionQuery* segments, int32_t segmentCount,
                               ParticleCollisionHit* results, uint32_t layerMask, int32_t maxResults);
