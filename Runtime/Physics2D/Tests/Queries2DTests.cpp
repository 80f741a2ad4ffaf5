// The 2D queries: rays, points, swept circles, the camera's 3D ray across 2D colliders and
// the particles' segments, with their filtering and their answers to bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Queries2D.h"
#include "Runtime/Physics2D/Tests/Physics2DFixture.h"
#include "Runtime/Scene/Transform.h"

namespace physics2d_test
{
namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Colliders on the ground along y = 0 (x from 4.5 on), one of two fixtures, a trigger, one on
// layer 8; a post at y = 3; two discs at (0, 10) at depths -1 and 2.
class Queries2DTest : public Physics2DFixture
{
protected:
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        AddCollider(Make("Box", Vector3f(5, 0, 0)), {TestShape2D::Box(Vector2f(0.5f, 0.5f))});
        AddCollider(Make("Twin", Vector3f(10, 0, 0)),
                    {TestShape2D::Circle(0.5f, Vector2f(0.5f, 0)), TestShape2D::Circle(0.5f, Vector2f(-0.5f, 0))});
        AddCircle(Make("Trigger", Vector3f(15, 0, 0)), 0.5f, true);
        GameObject* layered = Make("Layer8", Vector3f(20, 0, 0));
        layered->SetLayer(8);
        AddCircle(layered);
        AddCollider(Make("Post", Vector3f(5, 3, 0)), {TestShape2D::Box(Vector2f(0.5f, 0.5f))});
        AddCircle(Make("Near", Vector3f(0, 10, -1)));
        AddCircle(Make("Far", Vector3f(0, 10, 2)));
    }

    static std::string Names(const RaycastHit2DRecord* hits, int32_t count)
    {
        std::string names;
        for (int32_t i = 0; i < count; ++i)
            names += std::string(names.empty() ? "" : " ") + hits[i].collider->GetGameObject().GetName();
        return names;
    }
    static std::string Names(const dynamic_array<RaycastHit2DRecord>& hits)
    {
        return Names(hits.data(), static_cast<int32_t>(hits.size()));
    }
    std::string Ray(Vector2f origin, Vector2f direction, float distance, uint32_t mask = ~0u, float minDepth = -kInf,
                    float maxDepth = kInf, bool startInside = false)
    {
        RaycastHit2DRecord hits[8];
        last = Raycast2D(origin, direction, mask, startInside, hits, 8, distance, minDepth, maxDepth);
        std::copy(hits, hits + last, lastHits);
        return Names(hits, last);
    }

    int32_t last = 0;
    RaycastHit2DRecord lastHits[8] = {};
};
} // namespace

TEST_F(Queries2DTest, RaysFilterAndOrderTheirHits)
{
    const Vector2f right(1, 0);
    const struct
    {
        const char* what;
        Vector2f origin;
        float distance;
        uint32_t mask;
        float minDepth, maxDepth;
        bool hitTriggers;
        const char* expected;
    } cases[] = {
        {"every collider once, nearest first", {0, 0}, 30, ~0u, -kInf, kInf, true, "Box Twin Trigger Layer8"},
        {"triggers hidden by the settings", {0, 0}, 30, ~0u, -kInf, kInf, false, "Box Twin Layer8"},
        {"a mask of nothing", {0, 0}, 30, 0u, -kInf, kInf, true, ""},
        {"the layer's own bit", {0, 0}, 30, 1u << 8, -kInf, kInf, true, "Layer8"},
        {"the ray's length", {0, 0}, 12, ~0u, -kInf, kInf, true, "Box Twin"},
        {"depth bounds are inclusive", {0, 0}, 30, ~0u, 0.0f, 0.0f, true, "Box Twin Trigger Layer8"},
        {"depths outside", {0, 0}, 30, ~0u, 0.5f, 3.0f, true, ""},
        {"depths the wrong way round", {0, 0}, 30, ~0u, 3.0f, -3.0f, true, "Box Twin Trigger Layer8"},
    };
    for (const auto& c : cases)
    {
        settings->SetQueriesHitTriggers(c.hitTriggers);
        EXPECT_EQ(Ray(c.origin, right, c.distance, c.mask, c.minDepth, c.maxDepth), c.expected) << c.what;
    }
    settings->SetQueriesHitTriggers(true);

    // The collider of two fixtures comes once, at the nearer one; distances along the ray.
    ASSERT_EQ(Ray({0, 0}, right, 30), "Box Twin Trigger Layer8");
    EXPECT_NEAR(lastHits[0].fraction, 4.5f / 30.0f, 1e-4f);
    EXPECT_NEAR(lastHits[1].fraction, 9.0f / 30.0f, 1e-4f);
    EXPECT_NEAR(lastHits[1].distance, 9.0f, 1e-3f);
    EXPECT_NEAR(lastHits[1].point.x, 9.0f, 1e-3f);
    EXPECT_NEAR(lastHits[0].normal.x, -1.0f, 1e-5f);
    // An infinite ray is 100000 long and its fractions read as distances.
    ASSERT_EQ(Ray({0, 0}, Vector2f(3, 0), kInf), "Box Twin Trigger Layer8");
    EXPECT_NEAR(lastHits[0].fraction, 4.5f, 1e-2f);
    EXPECT_NEAR(lastHits[3].fraction, 19.5f, 1e-2f);
}

TEST_F(Queries2DTest, ARayStartingInsideReportsThatColliderFirstWhenAllowed)
{
    const Vector2f right(1, 0);
    settings->SetQueriesStartInColliders(true);
    ASSERT_EQ(Ray({5, 0}, right, 30), "Box Twin Trigger Layer8");
    EXPECT_EQ(lastHits[0].fraction, 0.0f);
    EXPECT_EQ(lastHits[0].distance, 0.0f);
    EXPECT_EQ(lastHits[0].point, Vector2f(5, 0));
    EXPECT_EQ(lastHits[0].normal, Vector2f(-1, 0)) << "opposite to the ray";
    settings->SetQueriesStartInColliders(false);
    EXPECT_EQ(Ray({5, 0}, right, 30), "Twin Trigger Layer8");
    EXPECT_EQ(Ray({5, 0}, right, 30, ~0u, -kInf, kInf, true), "Box Twin Trigger Layer8") << "asked by the caller";
    // Inside one fixture of a collider of two, the ray also meets the other: the start wins.
    settings->SetQueriesStartInColliders(true);
    ASSERT_EQ(Ray({9.5f, 0}, right, 30), "Twin Trigger Layer8");
    EXPECT_EQ(lastHits[0].fraction, 0.0f);
    settings->SetQueriesStartInColliders(false);
    ASSERT_EQ(Ray({9.5f, 0}, right, 30), "Twin Trigger Layer8");
    EXPECT_NEAR(lastHits[0].fraction, 0.5f / 30.0f, 1e-4f);
    // A ray of no length still finds what holds its start.
    EXPECT_EQ(Ray({5, 0}, right, 0, ~0u, -kInf, kInf, true), "Box");
    EXPECT_EQ(lastHits[0].normal, Vector2f(0, 0));
}

TEST_F(Queries2DTest, BadInputFindsNothingAndNeverReachesTheLibrary)
{
    const struct
    {
        const char* what;
        Vector2f origin;
        Vector2f direction;
        float distance;
    } cases[] = {
        {"NaN origin", {kNaN, 0}, {1, 0}, 10},
        {"infinite origin", {kInf, 0}, {1, 0}, 10},
        {"zero direction", {0, 0}, {0, 0}, 10},
        {"NaN direction", {0, 0}, {kNaN, 1}, 10},
        {"infinite direction", {0, 0}, {kInf, 0}, 10},
        {"NaN distance", {0, 0}, {1, 0}, kNaN},
        {"negative distance", {0, 0}, {1, 0}, -5},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Ray(c.origin, c.direction, c.distance), "") << c.what;
        RaycastHit2DRecord hit{};
        EXPECT_EQ(CircleCast2D(c.origin, c.direction, ~0u, &hit, 1, 0.25f, c.distance, -kInf, kInf), 0) << c.what;
    }
    // The largest finite distance casts the 100000-long ray.
    EXPECT_EQ(Ray({0, 0}, Vector2f(1, 0), std::numeric_limits<float>::max()), "Box Twin Trigger Layer8");
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    EXPECT_EQ(GetRayIntersection2D(Vector3f(kNaN, 0, 0), Vector3f(0, 0, 1), ~0u, hits, 10), 0);
    EXPECT_EQ(GetRayIntersection2D(Vector3f(0, 10, -10), Vector3f::zero, ~0u, hits, 10), 0);
}

TEST_F(Queries2DTest, PointsFindTheCollidersHoldingThemByDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    EXPECT_EQ(OverlapPoint2D(Vector2f(0, 10.2f), ~0u, -kInf, kInf, found), 2);
    EXPECT_STREQ(found[0]->GetGameObject().GetName(), "Near");
    EXPECT_STREQ(found[1]->GetGameObject().GetName(), "Far");
    EXPECT_EQ(OverlapPoint2D(Vector2f(0, 10.2f), ~0u, 0.0f, kInf, found), 1);
    EXPECT_EQ(OverlapPoint2D(Vector2f(0, 12.0f), ~0u, -kInf, kInf, found), 0);
}

TEST_F(Queries2DTest, TheCamerasRayMeetsTheCollidersAtTheirDepthsNearestFirst)
{
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    // Looking along +z from in front: Near, then Far.
    ASSERT_EQ(GetRayIntersection2D(Vector3f(0, 10, -10), Vector3f(0, 0, 1), ~0u, hits, 20), 2);
    EXPECT_EQ(Names(hits), "Near Far");
    EXPECT_NEAR(hits[0].fraction, 9.0f / 20.0f, 1e-5f);
    EXPECT_EQ(hits[0].distance, hits[0].fraction);
    // Looking back along -z from behind: Far first; an infinite ray gives ray distances.
    ASSERT_EQ(GetRayIntersection2D(Vector3f(0, 10, 10), Vector3f(0, 0, -1), ~0u, hits, kInf), 2);
    EXPECT_EQ(Names(hits), "Far Near");
    EXPECT_NEAR(hits[0].fraction, 8.0f, 1e-4f);
    // A short ray does not reach the far disc; a ray parallel to the plane meets nothing.
    EXPECT_EQ(GetRayIntersection2D(Vector3f(0, 10, -10), Vector3f(0, 0, 1), ~0u, hits, 10), 1);
    EXPECT_EQ(GetRayIntersection2D(Vector3f(-5, 10, -1), Vector3f(1, 0, 0), ~0u, hits, 20), 0);
    // A slanted ray counts where it crosses each collider's plane: its shadow in the plane
    // starts inside the box, but at z = 0 it is already past it (x = 6.2).
    EXPECT_EQ(GetRayIntersection2D(Vector3f(5.2f, 0, -1), Vector3f(1, 0, 1), ~0u, hits, 3), 0);
    // Its shadow meets the box at x = 4.5; the ray itself crosses z = 0 at x = 4.8, inside.
    ASSERT_EQ(GetRayIntersection2D(Vector3f(4.0f, 0, -0.8f), Vector3f(1, 0, 1), ~0u, hits, 3), 1);
    EXPECT_EQ(Names(hits), "Box");
    EXPECT_NEAR(hits[0].point.x, 4.8f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 0.8f * std::sqrt(2.0f) / 3.0f, 1e-4f);
    // Through the module: the first hit, and the object it names.
    RaycastHit2DRecord first{};
    ASSERT_TRUE(GetPhysics2DManager()->GetRayIntersection(Vector3f(0, 10, -10), Vector3f(0, 0, 1), 20, ~0u, first));
    EXPECT_STREQ(GetPhysics2DManager()->GetHitGameObject(first)->GetName(), "Near");
    EXPECT_EQ(GetPhysics2DManager()->GetHitGameObject(RaycastHit2DRecord{}), nullptr);
}

TEST_F(Queries2DTest, CirclesTouchWhereTheySweepIntoACollider)
{
    RaycastHit2DRecord hit{};
    ASSERT_EQ(CircleCast2D(Vector2f(0, 3), Vector2f(1, 0), ~0u, &hit, 1, 0.25f, 10, -kInf, kInf), 1);
    EXPECT_STREQ(hit.collider->GetGameObject().GetName(), "Post");
    // The circle stops a hair inside the box's skin: its centre about 4.25 along.
    EXPECT_NEAR(hit.centroid.x, 4.25f, 0.03f);
    EXPECT_NEAR(hit.fraction, 0.425f, 0.003f);
    EXPECT_NEAR(hit.distance, hit.centroid.x, 1e-4f);
    EXPECT_NEAR(hit.point.x, 4.5f, 0.03f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f) << "from the collider towards the circle";

    // Starting inside: taken at 0 only when the settings let queries start in colliders.
    settings->SetQueriesStartInColliders(true);
    ASSERT_EQ(CircleCast2D(Vector2f(5, 3), Vector2f(1, 0), ~0u, &hit, 1, 0.25f, 10, -kInf, kInf), 1);
    EXPECT_EQ(hit.fraction, 0.0f);
    settings->SetQueriesStartInColliders(false);
    EXPECT_EQ(CircleCast2D(Vector2f(5, 3), Vector2f(1, 0), ~0u, &hit, 1, 0.25f, 10, -kInf, kInf), 0);
    // Too small a circle, no room for hits.
    EXPECT_EQ(CircleCast2D(Vector2f(0, 3), Vector2f(1, 0), ~0u, &hit, 1, 0.0001f, 10, -kInf, kInf), 0);
    EXPECT_EQ(CircleCast2D(Vector2f(0, 3), Vector2f(1, 0), ~0u, &hit, 0, 0.25f, 10, -kInf, kInf), 0);
}

TEST_F(Queries2DTest, ParticleSegmentsHitOffTheSurfaceAndNeverPastTheirRoom)
{
    auto segment = [](int32_t index, float y, float radius) {
        return ParticleCollisionQuery{index, Vector3f(0, y, 1), Vector3f(10, y, 2), radius};
    };
    const ParticleCollisionQuery segments[] = {segment(7, 3, 0.1f), segment(8, 3, 0.0001f), segment(9, 3.2f, 0.1f),
                                               segment(10, 2.8f, 0.1f)};
    ParticleCollisionHit results[3];
    const ParticleCollisionHit untouched{-1, Vector3f::zero, Vector3f::zero, -1, -1};
    std::fill(results, results + 3, untouched);
    // Three segments hit; the room holds two.
    ASSERT_EQ(GetPhysics2DManager()->CastParticleSegments(segments, 4, results, ~0u, 2), 2);
    EXPECT_EQ(results[0].index, 7);
    EXPECT_EQ(results[1].index, 9);
    EXPECT_EQ(results[2].index, -1);
    // The point leaves the surface by the polygons' skin, at the segment's end depth.
    const float skin = GetPhysics2DTunables().polygonRadius;
    EXPECT_NEAR(results[0].point.x, 4.5f - skin, 0.03f);
    EXPECT_EQ(results[0].point.z, 2.0f);
    EXPECT_NEAR(results[0].normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(results[0].normal.z, 0.0f);
    // No body: the collider's own ID twice.
    EXPECT_NE(results[0].colliderInstanceID, 0);
    EXPECT_EQ(results[0].bodyInstanceID, results[0].colliderInstanceID);
    EXPECT_EQ(GetPhysics2DManager()->CastParticleSegments(segments, 4, results, ~0u, 0), 0);
    EXPECT_EQ(GetPhysics2DManager()->CastParticleSegments(segments, -1, results, ~0u, 3), 0);
}
} // namespace physics2d_test
