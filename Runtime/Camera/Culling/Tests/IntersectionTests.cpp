/*
 * Pins down the box, plane, sphere, ray and triangle tests of culling, above all what each one
 * answers when shapes just touch, and what it leaves in its outputs on a miss. Planes keep the
 * side where dot(normal, p) + distance is at least zero, and a shape is rejected once it lies
 * wholly behind one of them. The four-wide plane tests need their groups filled by
 * PrepareOptimizedPlanes first and are held to the answers of the plain loops on random input.
 * Most other cases are small tables whose numbers sit just on, or slightly to either side of, a
 * boundary.
 */
#include <gtest/gtest.h>

#include <random>

#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// AABB stores a centre and an extent, so a box given by its two corners has to be converted; its
// constructor would take the second corner for an extent.
AABB BoxFromMinMax(const Vector3f& lo, const Vector3f& hi)
{
    AABB box;
    box.FromMinMax(lo, hi);
    return box;
}

// Boxes that share just a face tell the two rules apart: the strict test says no, the inclusive
// test and the min/max test say yes.
TEST(GeometryBoxes, OverlapTestsAgreeOnTheirStrictness)
{
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const char* name;
        AABB other;
        bool strict;
        bool inclusive;
    };
    // Two boxes of extent 1 touch when their centres are exactly 2 apart on an axis. 2.01 is
    // enough to part them, and one separated axis settles the answer whatever the other two do.
    const Case cases[] = {
        {"overlapping", AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), true, true},
        {"touching on x", AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), false, true},
        {"touching on z", AABB(Vector3f(0, 0.5f, -2), Vector3f(1, 1, 1)), false, true},
        {"apart", AABB(Vector3f(0, 2.01f, 0), Vector3f(1, 1, 1)), false, false},
        {"identical", unit, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntersectAABBAABB(unit, c.other), c.strict);
        EXPECT_EQ(IntersectAABBAABBInclusive(unit, c.other), c.inclusive);
        EXPECT_EQ(OverlapMinMaxBoxes(MinMaxAABB(unit), MinMaxAABB(c.other)), c.inclusive);
    }
}

TEST(GeometryBoxes, InsideIntersectionAndDistance)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    // Containment is inclusive: a box lies inside itself, and the next case shares its y faces
    // with the outer box. Moving the centre by 0.01 pushes one face from x = 2 to 2.01, and that
    // is outside.
    EXPECT_TRUE(IsAABBInside(box, box));
    EXPECT_TRUE(IsAABBInside(AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 0.5f)), box));
    EXPECT_FALSE(IsAABBInside(AABB(Vector3f(1.01f, 2, 3), Vector3f(1, 1, 1)), box));

    MinMaxAABB out(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    // The overlap is x 1..2, y 0..1 and z 2..2. Having no thickness in z still counts as an
    // intersection.
    EXPECT_TRUE(IntersectionOfMinMaxBoxes(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)),
                                          MinMaxAABB(Vector3f(1, -1, 2), Vector3f(3, 1, 4)), out));
    EXPECT_EQ(out.m_Min, Vector3f(1, 0, 2));
    EXPECT_EQ(out.m_Max, Vector3f(2, 1, 2));
    const MinMaxAABB untouched = out;
    // In y the boxes span 0..1 and 1.5..2, so they are apart. On failure the result of the call
    // before has to survive, not a half-built or inverted box.
    EXPECT_FALSE(IntersectionOfMinMaxBoxes(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                           MinMaxAABB(Vector3f(0, 1.5f, 0), Vector3f(1, 2, 1)), out));
    EXPECT_EQ(out.m_Min, untouched.m_Min);
    EXPECT_EQ(out.m_Max, untouched.m_Max);

    EXPECT_EQ(SquaredDistanceToAABB(Vector3f(1, 2, 3), box), 0.0f);
    EXPECT_EQ(SquaredDistanceToAABB(Vector3f(2, 3, 4), box), 0.0f); // on a corner
    // The box spans x 0..2 and z 2..4. The point is 2 beyond it in x, level with it in y and 2
    // short of it in z, so the squares add up to 8.
    EXPECT_EQ(SquaredDistanceToAABB(Vector3f(4, 2, 0), box), 4.0f + 4.0f);
}

TEST(GeometryBoxes, TheTwoCornerOrdersDiffer)
{
    const Vector3f lo(-1, -2, -3), hi(1, 2, 3);
    Vector3f bitOrder[8], frustumOrder[8];
    // Code that takes corners by index has to know which type wrote them: index 2 is (-1, 2, -3)
    // from AABB but (1, 2, -3) from MinMaxAABB. The frustum order walks round each z face instead
    // of counting through the axes.
    BoxFromMinMax(lo, hi).GetCorners(bitOrder);
    MinMaxAABB(lo, hi).GetCorners(frustumOrder);
    EXPECT_EQ(bitOrder[2], Vector3f(-1, 2, -3));
    EXPECT_EQ(frustumOrder[2], Vector3f(1, 2, -3));
    const Vector3f expectedFrustumOrder[8] = {Vector3f(-1, -2, -3), Vector3f(1, -2, -3), Vector3f(1, 2, -3),
                                              Vector3f(-1, 2, -3),  Vector3f(-1, -2, 3), Vector3f(1, -2, 3),
                                              Vector3f(1, 2, 3),    Vector3f(-1, 2, 3)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frustumOrder[i], expectedFrustumOrder[i]) << i;
}

TEST(GeometryBoxes, TransformsByCornersMatchTheExtentForm)
{
    Matrix4x4f m;
    // The negative z scale mirrors the box. An extent computed without absolute values would come
    // out negative here and fail the comparison.
    m.SetTRS(Vector3f(1, -2, 5), Quaternionf::identity, Vector3f(2, 3, -1));
    Matrix4x4f rotation;
    rotation.SetBasis(Normalize(Vector3f(1, 1, 0)), Normalize(Vector3f(-1, 1, 0)), Vector3f(0, 0, 1));
    m *= rotation;
    const AABB box(Vector3f(0.5f, 1, -1), Vector3f(1, 2, 0.5f));

    // The tightest axis-aligned box around a transformed box is unique, so the extent form, the
    // corner form and the min/max form have to agree up to rounding.
    const AABB byExtent = TransformAABB(box, m);
    AABB byCorners;
    TransformAABBByCorners(box, m, byCorners);
    EXPECT_TRUE(CompareApproximately(byExtent.m_Center, byCorners.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(byExtent.m_Extent, byCorners.m_Extent, 1e-5f));

    MinMaxAABB minMax;
    TransformMinMaxBox(MinMaxAABB(box), m, minMax);
    EXPECT_TRUE(CompareApproximately(minMax.m_Min, byExtent.GetMin(), 1e-5f));
    EXPECT_TRUE(CompareApproximately(minMax.m_Max, byExtent.GetMax(), 1e-5f));
}
// A box of extent 1 at the origin against planes facing +x through x = d.
TEST(GeometryPlanes, BoxAgainstPlaneBoundsAndMasks)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const Plane touching(Vector3f(1, 0, 0), 1.0f);  // x >= -1: the box reaches exactly to it
    const Plane behind(Vector3f(1, 0, 0), -1.001f); // x >= 1.001: the box is wholly behind
    const Plane inFront(Vector3f(0, 1, 0), 5.0f);

    // With a count of zero or less no plane is looked at, so even a box wholly behind the plane
    // passes.
    EXPECT_TRUE(IntersectAABBPlaneBounds(box, &behind, 0));
    EXPECT_TRUE(IntersectAABBPlaneBounds(box, &behind, -3));
    EXPECT_TRUE(IntersectAABBPlaneBounds(box, &touching, 1));
    // This box spans x from -3 to -1 and so meets the plane x = -1 with just its front face.
    // Another 0.001 further back, in the next check, and it is rejected.
    EXPECT_TRUE(IntersectAABBPlaneBounds(AABB(Vector3f(-2, 0, 0), Vector3f(1, 1, 1)), &touching, 1))
        << "a box touching a plane from behind is inside";
    EXPECT_FALSE(IntersectAABBPlaneBounds(AABB(Vector3f(-2.001f, 0, 0), Vector3f(1, 1, 1)), &touching, 1));

    // One rejecting plane among five that accept, placed at index 3 so that neither the first nor
    // the last plane settles the result.
    const Plane frustum[6] = {inFront, inFront, inFront, behind, inFront, inFront};
    EXPECT_FALSE(IntersectAABBFrustum(box, frustum));

    struct MaskCase
    {
        uint32_t mask;
        bool expected;
    };
    // Plane 3 is the one the box lies behind: the pointer must advance with every bit.
    const MaskCase cases[] = {{0u, true}, {0x7u, true}, {0x8u, false}, {0x37u, true}, {0x3Fu, false}};
    for (const MaskCase& c : cases)
        EXPECT_EQ(IntersectAABBPlaneBoundsMasked(box, frustum, c.mask), c.expected) << std::hex << c.mask;
}

TEST(GeometryPlanes, PreparedGroupsArePaddedWithTheLastPlane)
{
    Plane planes[6];
    // Each plane gets its own values in all four components, so a swapped lane or component shows
    // up in the comparisons below.
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), float(i) + 0.25f, float(i) + 0.5f), float(i) + 0.75f);

    OptimizedPlaneGroup groups[2];
    ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, groups), 8);
    // Six planes need two groups of four. Lanes 0 and 1 of the second hold planes 4 and 5, and the
    // two spare lanes repeat plane 5. A repeated plane cannot change an answer, whereas a lane
    // left unset could reject at random.
    const int expectedSecond[4] = {4, 5, 5, 5};
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(groups[0].nx[lane], float(lane));
        EXPECT_EQ(groups[0].d[lane], float(lane) + 0.75f);
        const Plane& p = planes[expectedSecond[lane]];
        EXPECT_EQ(groups[1].nx[lane], p.normal.x);
        EXPECT_EQ(groups[1].ny[lane], p.normal.y);
        EXPECT_EQ(groups[1].nz[lane], p.normal.z);
        EXPECT_EQ(groups[1].d[lane], p.distance);
    }

    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, groups), 0);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, -2, groups), 0);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 1, groups), 4);
    EXPECT_EQ(groups[0].d[3], planes[0].distance);
    // A count that already fills its group gets no padding: 4 stays 4.
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 4, groups), 4);

    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The groups still hold planes from the calls above, but a count of zero or less means none
    // are tested, as with the plain version.
    EXPECT_TRUE(IntersectAABBOptimizedPlanes(box, groups, 0));
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(0, 0, 0), 1), groups, -1));
}

// The four-wide tests against the plain ones and a plain sphere loop, over random sets.
TEST(GeometryPlanes, OptimizedTestsMatchThePlainOnesOnRandomInput)
{
    // The fixed seed repeats the run, so a failure can be reproduced with the same toolchain. The
    // distributions are left to the standard library, so another one may draw other numbers.
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.0f, 6.0f);

    int agreedInside = 0, agreedOutside = 0;
    for (int round = 0; round < 200; ++round)
    {
        // One to nine planes cover part-filled, full and several groups; nine planes take three
        // groups, which is why there are three below.
        const int count = 1 + static_cast<int>(random() % 9);
        Plane planes[9];
        // A random vector can be too short to normalize, so the x axis stands in for it. The
        // distances run from -2 to 18, mostly positive, so that boxes near the origin are not
        // nearly always rejected by nine planes.
        for (int i = 0; i < count; ++i)
            planes[i] = Plane(NormalizeSafe(Vector3f(unit(random), unit(random), unit(random)), Vector3f::xAxis),
                              spread(random) * 0.5f + 8.0f);
        OptimizedPlaneGroup groups[3];
        const int prepared = PrepareOptimizedPlanes(planes, count, groups);
        for (int k = 0; k < 50; ++k)
        {
            const AABB box(Vector3f(spread(random), spread(random), spread(random)),
                           Vector3f(size(random), size(random), size(random)));
            const bool plain = IntersectAABBPlaneBounds(box, planes, count);
            ASSERT_EQ(IntersectAABBOptimizedPlanes(box, groups, count), plain);
            // The padded count has to give the same answer as the real one, since the extra lanes
            // only repeat the last plane.
            ASSERT_EQ(IntersectAABBOptimizedPlanes(box, groups, prepared), plain);
            (plain ? agreedInside : agreedOutside)++;

            const Sphere sphere(box.m_Center, size(random));
            bool sphereInside = true;
            for (int i = 0; i < count; ++i)
            {
                // The reference rule for spheres: outside once the centre is more than a radius
                // behind any plane, so a sphere that just touches still counts as inside.
                if (Dot(planes[i].normal, sphere.center) + planes[i].distance < -sphere.radius)
                    sphereInside = false;
            }
            ASSERT_EQ(IntersectSphereOptimizedPlanes(sphere, groups, count), sphereInside);
        }
    }
    // Both answers must have been exercised for the comparison to mean anything.
    EXPECT_GT(agreedInside, 500);
    // Out of 200 x 50 = 10000 boxes, more than 500 have to fall on each side.
    EXPECT_GT(agreedOutside, 500);
}

TEST(GeometryPlanes, PointDistanceOutsidePlanes)
{
    const Plane planes[3] = {Plane(Vector3f(1, 0, 0), -5.0f), Plane(Vector3f(0, 1, 0), -100.0f),
                             Plane(Vector3f(0, 0, 1), 10.0f)};
    // The origin is 5 behind the first plane, 100 behind the second and 10 in front of the third.
    // The answer is 5, so it must not be read as the largest distance outside.
    EXPECT_EQ(PointDistanceOutsidePlanes(Vector3f(0, 0, 0), planes, 3), 5.0f);
    EXPECT_EQ(PointDistanceOutsidePlanes(Vector3f(10, 200, 0), planes, 3), 0.0f);
    EXPECT_EQ(PointDistanceOutsidePlanes(Vector3f(0, 0, 0), planes, 0), 0.0f);
}

TEST(GeometrySpheres, BoxSphereIsStrict)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The sphere's nearest point is x = 3 - 2 = 1, exactly on the box's face. This is stricter
    // than the plane tests, where touching counts as inside.
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(3, 0, 0), 2.0f))) << "just touching";
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(3, 0, 0), 2.001f)));
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(0.5f, 0, 0), 0.1f)));
}

TEST(GeometrySpheres, SphereAgainstTransformedBox)
{
    const AABB unitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f uniform;
    uniform.SetScale(Vector3f(2, 2, 2));
    uniform.SetPosition(Vector3f(0, 0, 0));
    Matrix4x4f stretched;
    stretched.SetScale(Vector3f(3, 1, 1));
    stretched.SetPosition(Vector3f(10, 0, 0));
    // A shear: the x axis leans into y, so the box's faces are not orthogonal.
    Matrix4x4f sheared;
    sheared.SetIdentity();
    // Output y becomes x + y.
    sheared.Get(1, 0) = 1.0f;

    struct Case
    {
        const char* name;
        const Matrix4x4f* m;
        // Goes with the matrix: the cases use 0 for no scale, 1 for uniform scale and 2 for uneven
        // scale or shear.
        uint32_t type;
        Sphere sphere;
        bool expected;
    };
    const Matrix4x4f identity = Matrix4x4f::identity;
    // The radii bracket the true gap. Uniform: 5 - 2 = 3, and exactly 3 is a miss. No scale: 2.5 -
    // 1 = 1.5. Stretched face: 15 - 13 = 2. Stretched corner: 1 away in x and in y, so about
    // 1.414. For the near sheared case the closest box point is (1, 2, 0), also about 1.414 from
    // (0, 3, 0) and so within 1.5.
    const Case cases[] = {
        // Scale 2: the world box reaches x = 2; in local space the sphere has half its radius.
        {"uniform, overlapping", &uniform, 1, Sphere(Vector3f(5, 0, 0), 3.5f), true},
        {"uniform, just touching", &uniform, 1, Sphere(Vector3f(5, 0, 0), 3.0f), false},
        {"uniform, apart", &uniform, 1, Sphere(Vector3f(5, 0, 0), 2.9f), false},
        {"no scale", &identity, 0, Sphere(Vector3f(0, 2.5f, 0), 1.6f), true},
        {"no scale, apart", &identity, 0, Sphere(Vector3f(0, 2.5f, 0), 1.4f), false},
        // Scale (3, 1, 1) at x = 10: the world box spans x 7..13.
        {"stretched, face", &stretched, 2, Sphere(Vector3f(15, 0, 0), 2.5f), true},
        {"stretched, face apart", &stretched, 2, Sphere(Vector3f(15, 0, 0), 1.9f), false},
        {"stretched, corner", &stretched, 2, Sphere(Vector3f(14, 2, 0), 1.5f), true},
        {"stretched, corner apart", &stretched, 2, Sphere(Vector3f(14, 2, 0), 1.4f), false},
        {"stretched, centre inside", &stretched, 2, Sphere(Vector3f(10, 0, 0), 0.1f), true},
        {"sheared, near", &sheared, 2, Sphere(Vector3f(0, 3, 0), 1.5f), true},
        {"sheared, far", &sheared, 2, Sphere(Vector3f(0, 30, 0), 1.5f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectSphereTransformedAABB(unitBox, *c.m, c.type, c.sphere), c.expected) << c.name;
}

TEST(GeometryRays, RayAndSegmentAgainstPlanes)
{
    const Plane plane(Vector3f(0, 1, 0), -2.0f); // y = 2
    float t = 123.0f;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), plane, t));
    EXPECT_EQ(t, 123.0f) << "a parallel ray leaves t alone";
    // t counts in lengths of the direction, not in units of distance: the plane is 2 away and the
    // direction is 2 long, so t is 1.
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 2, 0)), plane, t));
    EXPECT_EQ(t, 1.0f);
    // Callers have to go by the return value: after this miss t has been overwritten, unlike after
    // the parallel one.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, -1, 0)), plane, t));
    EXPECT_EQ(t, -2.0f) << "a plane behind the origin still stores its t";

    struct SegmentCase
    {
        Vector3f a, b;
        bool hit;
        Vector3f point;
    };
    // Both ends of a segment belong to it, so starting or ending on the plane is a hit, while
    // stopping at 1.99 is not.
    const SegmentCase cases[] = {
        {Vector3f(1, 2, 0), Vector3f(1, 5, 0), true, Vector3f(1, 2, 0)},  // t = 0
        {Vector3f(1, -1, 0), Vector3f(1, 2, 0), true, Vector3f(1, 2, 0)}, // t = 1
        {Vector3f(0, 0, 0), Vector3f(4, 4, 0), true, Vector3f(2, 2, 0)},
        {Vector3f(0, 0, 0), Vector3f(0, 1.99f, 0), false, Vector3f()},
        {Vector3f(0, 3, 0), Vector3f(5, 3, 0), false, Vector3f()}, // parallel
    };
    for (const SegmentCase& c : cases)
    {
        Vector3f out(-7, -7, -7);
        EXPECT_EQ(IntersectSegmentPlane(c.a, c.b, plane, out), c.hit);
        if (c.hit)
        {
            EXPECT_TRUE(CompareApproximately(out, c.point, 1e-6f));
        }
    }
}

TEST(GeometryRays, RayAgainstTriangleFromBothSides)
{
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case
    {
        Ray ray;
        bool hit;
        float t;
    };
    // Either side of the triangle can be hit. The second ray covers 3 units with a direction of
    // length 2, so t is 1.5. The point (1.5, 1.5) has u = w = 0.75, and their sum of 1.5 puts it
    // past the slanted edge.
    const Case cases[] = {
        {Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -1)), true, 3.0f},
        {Ray(Vector3f(0.5f, 0.5f, -3), Vector3f(0, 0, 2)), true, 1.5f}, // from the back
        {Ray(Vector3f(1, 1, 3), Vector3f(0, 0, -1)), true, 3.0f},       // on the edge u + w = 1
        {Ray(Vector3f(1.5f, 1.5f, 3), Vector3f(0, 0, -1)), false, 0},
        {Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, 1)), false, 0}, // triangle behind
        {Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(1, 0, 0)), false, 0}, // parallel
    };
    for (const Case& k : cases)
    {
        float t = -1.0f;
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c, t), k.hit);
        // The overload without t has to give the same answer.
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c), k.hit);
        // On a miss t keeps the -1 it was given, so a caller's earlier value survives.
        EXPECT_EQ(t, k.hit ? k.t : -1.0f);
    }
    EXPECT_EQ(TriangleArea(a, b, c), 2.0f);
}
} // namespace
