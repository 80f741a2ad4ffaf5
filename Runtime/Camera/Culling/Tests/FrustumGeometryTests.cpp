/*
 * Checks the frustum and clipping geometry used by culling against shapes small enough to work out
 * by hand. The frustum tests build eight corners, either by un-projecting a clip cube or from a
 * plain box, and hand them on to slicing, clipping, extrusion and sphere fitting. These steps
 * share one corner order: 0 to 3 go round the near face, and i + 4 is the far partner of i. Output
 * counts, arrays and results are often filled with odd values first, so that a test can tell
 * appended, overwritten and untouched output apart.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
// Corners of the box lo..hi in frustum-corner order.
void BoxCorners(const Vector3f& lo, const Vector3f& hi, Vector3f corners[8])
{
    // MinMaxAABB is used here because its corner order is the frustum one; AABB::GetCorners puts a
    // different corner at index 2, which would twist the faces.
    MinMaxAABB(lo, hi).GetCorners(corners);
}

TEST(GeometryFrustum, CornersOfAPerspectiveFrustum)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    Matrix4x4f clipToView;
    // The corners are found by going backwards from clip space, so the projection has to be
    // inverted first; without an inverse the rest of the test means nothing, hence the ASSERT.
    ASSERT_TRUE(InvertMatrix4x4Full(projection, clipToView));

    Vector3f corners[8];
    GetFrustumCorners(clipToView, corners);
    // 90 degrees vertically at aspect 2: half height = depth, half width = 2 x depth.
    EXPECT_TRUE(CompareApproximately(corners[0], Vector3f(-2, -1, -1), 1e-5f));
    EXPECT_TRUE(CompareApproximately(corners[2], Vector3f(2, 1, -1), 1e-5f));
    // The far corners are ten times larger than the near ones and carry more rounding from the
    // inverse, so the tolerance is wider.
    EXPECT_TRUE(CompareApproximately(corners[4], Vector3f(-20, -10, -10), 1e-3f));
    EXPECT_TRUE(CompareApproximately(corners[6], Vector3f(20, 10, -10), 1e-3f));

    // Corner i + 4 lies behind corner i.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(CompareApproximately(corners[i + 4], corners[i] * 10.0f, 1e-3f)) << i;
}

TEST(GeometryFrustum, CornerWithZeroWBecomesTheOrigin)
{
    // w = z + 1: zero for the four near corners (z = -1).
    Matrix4x4f m;
    m.SetIdentity();
    // Row 3 yields w, so this adds z to it. Near corners get w = -1 + 1 = 0, far corners w = 1 + 1
    // = 2.
    m.Get(3, 2) = 1.0f;
    m.Get(3, 3) = 1.0f;
    Vector3f corners[8];
    GetFrustumCorners(m, corners);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(corners[i], Vector3f(0, 0, 0)) << i;
    // Corner 6 is (1, 1, 1) in clip space; divided by its w of 2 it becomes 0.5 on each axis, so
    // the far corners still get the normal divide.
    EXPECT_EQ(corners[6], Vector3f(0.5f, 0.5f, 0.5f));
}

TEST(GeometryFrustum, SlicesAndSpotPyramid)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-1, -1, 0), Vector3f(1, 1, 10), corners);
    Vector3f slice[8];
    // The fractions run along each near-to-far edge. With z from 0 to 10, 0.25 gives 2.5 and 0.5
    // gives 5, while x and y stay put because the edges are parallel.
    SliceFrustumCorners(corners, slice, 0.25f, 0.5f);
    EXPECT_EQ(slice[1], Vector3f(1, -1, 2.5f));
    EXPECT_EQ(slice[5], Vector3f(1, -1, 5.0f));
    // The full range has to give the corners back exactly, not just approximately, so the
    // comparison below has no tolerance.
    SliceFrustumCorners(corners, slice, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], corners[i]);

    Matrix4x4f lightToWorld;
    lightToWorld.SetTranslate(Vector3f(1, 2, 3));
    Vector3f pyramid[5];
    // The apex is the light's position and the base lies at the range along its +z, at z = 3 + 10
    // = 13. The base reaches 10 / 2 = 5 to each side of the axis: x from 1 - 5 to 1 + 5, y from 2
    // - 5 to 2 + 5.
    GetSpotLightPyramidPoints(lightToWorld, 10.0f, 2.0f, pyramid);
    EXPECT_EQ(pyramid[0], Vector3f(1, 2, 3));
    EXPECT_EQ(pyramid[1], Vector3f(-4, -3, 13));
    EXPECT_EQ(pyramid[2], Vector3f(6, -3, 13));
    EXPECT_EQ(pyramid[3], Vector3f(6, 7, 13));
    EXPECT_EQ(pyramid[4], Vector3f(-4, 7, 13));
}

TEST(GeometryClipping, PolygonByPlane)
{
    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const Plane keepPositiveX(Vector3f(1, 0, 0), 0.0f);
    Vector3f out[kMaxClipPolygonVertices];
    Vector3f caps[kMaxClipPolygonVertices];
    // A stale count on purpose: unlike the cap count, this one has to be overwritten by the call.
    uint8_t outCount = 99;
    uint8_t capCount = 1; // the caller's count: appended to, not reset
    caps[0] = Vector3f(7, 7, 7);

    // The bottom edge enters the kept side at (0, -1, 0) and the top edge leaves it at (0, 1, 0).
    // Both crossings go into the polygon and are also appended to the caps, taking that count from
    // 1 to 3.
    ASSERT_TRUE(ClipPolygonByPlane(4, square, keepPositiveX, outCount, out, capCount, caps));
    const Vector3f expected[4] = {Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    ASSERT_EQ(outCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    ASSERT_EQ(capCount, 3);
    EXPECT_EQ(caps[0], Vector3f(7, 7, 7));
    EXPECT_EQ(caps[1], Vector3f(0, -1, 0));
    EXPECT_EQ(caps[2], Vector3f(0, 1, 0));

    capCount = 0;
    // This plane keeps x >= 2 and the square ends at x = 1, so nothing remains and the count drops
    // to 0.
    EXPECT_FALSE(ClipPolygonByPlane(4, square, Plane(Vector3f(1, 0, 0), -2.0f), outCount, out, capCount, caps));
    EXPECT_EQ(outCount, 0);
    EXPECT_TRUE(ClipPolygonByPlane(4, square, Plane(Vector3f(1, 0, 0), 1.0f), outCount, out, capCount, caps));
    EXPECT_EQ(outCount, 4) << "a polygon touching the plane from inside is kept whole";
    // Two points do not make a polygon: the call fails and still clears the output count left at 4
    // by the call before.
    EXPECT_FALSE(ClipPolygonByPlane(2, square, keepPositiveX, outCount, out, capCount, caps));
    EXPECT_EQ(outCount, 0);
    // Still 0 after three calls: corners that merely lie on the plane, as in the touching case,
    // are not reported as cap points.
    EXPECT_EQ(capCount, 0);
}

// Counts are bytes: a polygon whose clipped form would pass 255 points keeps 255 and
// never writes past the caller's buffers.
TEST(GeometryClipping, ClippedPolygonKeepsAtMostAByteOfPoints)
{
    // A zig-zag of 255 points across x = 0: every edge crosses the plane.
    Vector3f zigzag[kMaxClipPolygonVertices];
    for (int i = 0; i < kMaxClipPolygonVertices; ++i)
        zigzag[i] = Vector3f(i % 2 == 0 ? 1.0f : -1.0f, static_cast<float>(i), 0.0f);
    Vector3f out[kMaxClipPolygonVertices];
    Vector3f caps[kMaxClipPolygonVertices];
    uint8_t outCount = 0;
    // Starting at 200 leaves room for 55 more cap points, far fewer than the crossings found, so
    // the limit has to hold for the total and not only for what one call adds.
    uint8_t capCount = 200;
    // The 128 points at x = 1 are kept and the 254 steps between neighbours each add a crossing:
    // 382 points for a buffer of 255.
    EXPECT_TRUE(ClipPolygonByPlane(kMaxClipPolygonVertices, zigzag, Plane(Vector3f(1, 0, 0), 0.0f), outCount, out,
                                   capCount, caps));
    EXPECT_EQ(outCount, kMaxClipPolygonVertices);
    EXPECT_EQ(capCount, kMaxClipPolygonVertices);
    for (int i = 0; i < outCount; ++i)
        EXPECT_GE(out[i].x, 0.0f);
}

TEST(GeometryClipping, ClippedProjectedBounds)
{
    // Two quads at z = 0; the identity projection keeps x, y and z.
    const Vector3f polygons[8] = {Vector3f(-3, 0, 0),    Vector3f(0.5f, 0, 0),  Vector3f(0.5f, 0.5f, 0),
                                  Vector3f(-3, 0.5f, 0), Vector3f(0, -0.5f, 2), Vector3f(0.25f, -0.5f, 2),
                                  Vector3f(0.25f, 3, 2), Vector3f(0, 3, 2)};
    // The polygons lie back to back in one array; these counts are what tells where the second
    // begins.
    const uint8_t counts[2] = {4, 4};
    // Keeps x >= -2: the first quad loses its left end.
    const Plane plane(Vector3f(1, 0, 0), 2.0f);
    MinMaxAABB bounds(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0.2f, 0.2f, 0.2f)); // the caller's start
    CalculateClippedProjectedBounds(polygons, counts, 2, plane, Matrix4x4f::identity, bounds);
    // Clipping moves the first quad's left end from -3 to -2, and the limit to the -1..1 view then
    // moves it to -1. The second quad supplies y from -0.5 up to 3, limited to 1, and the largest
    // z of 2.
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -0.5f, 0)) << "x limited to -1";
    EXPECT_EQ(bounds.m_Max, Vector3f(0.5f, 1, 2)) << "y limited to 1, z not";
}

TEST(GeometryClipping, FrustumInsideTheBoxIsExtrudedTowardsTheLight)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    const MinMaxAABB box(Vector3f(-5, -5, -5), Vector3f(5, 5, 5));
    dynamic_array<Vector3f> out;
    out.push_back(Vector3f(42, 42, 42));
    // Light shining down: towards it is +y.
    ClipFrustumByBoxAndExtrude(corners, Vector3f(0, -1, 0), box, out);
    // Six untouched faces of four points, each point followed by its exit point.
    ASSERT_EQ(out.size(), 1u + 6 * 4 * 2);
    EXPECT_EQ(out[0], Vector3f(42, 42, 42));
    for (size_t i = 1; i < out.size(); i += 2)
    {
        // Entry 0 is the marker pushed above, so face points sit at odd indices and their exit
        // points right behind them. Going straight up changes only y, which ends on the box's top
        // at 5.
        const Vector3f q = out[i];
        EXPECT_EQ(out[i + 1], Vector3f(q.x, 5, q.z)) << i;
    }
}

TEST(GeometryClipping, FrustumCutByTheBoxKeepsCapsAndStaysInside)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    // Only two sides of this box cut the cube: x >= 0 and z <= 0.5. The others lie well outside
    // it.
    const MinMaxAABB box(Vector3f(0, -5, -5), Vector3f(5, 5, 0.5f));
    dynamic_array<Vector3f> out;
    const Vector3f light = Normalize(Vector3f(-1, -1, -1));
    ClipFrustumByBoxAndExtrude(corners, light, box, out);
    ASSERT_FALSE(out.empty());
    bool sawCapCorner = false;
    for (const Vector3f& p : out)
    {
        EXPECT_GE(p.x, -1e-5f);
        EXPECT_LE(p.x, 5 + 1e-5f);
        EXPECT_LE(p.z, 0.5f + 1e-5f);
        // This point is a corner of neither the cube nor the box, so it can only come from
        // clipping by both planes.
        sawCapCorner |= CompareApproximately(p, Vector3f(0, 1, 0.5f), 1e-5f);
    }
    EXPECT_TRUE(sawCapCorner) << "the corner where both cuts meet the cube";
}

TEST(GeometryClipping, FrustumOutsideTheBoxLeavesTheOutputAlone)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    dynamic_array<Vector3f> out;
    out.push_back(Vector3f(1, 2, 3));
    ClipFrustumByBoxAndExtrude(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(3, 3, 3), Vector3f(4, 4, 4)), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Vector3f(1, 2, 3));
}

TEST(GeometrySpheres, Circumsphere)
{
    // Alternate corners of a cube from -1 to 1, each sqrt(3) away from the origin.
    const Vector3f tetrahedron[4] = {Vector3f(1, 1, 1), Vector3f(1, -1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, 1)};
    Vector3f center;
    float radius = 0.0f;
    ASSERT_TRUE(CalculateCircumsphere(tetrahedron, center, radius));
    EXPECT_TRUE(CompareApproximately(center, Vector3f(0, 0, 0), 1e-6f));
    EXPECT_FLOAT_EQ(radius, std::sqrt(3.0f));

    const Vector3f offset[4] = {Vector3f(4, 1, 1), Vector3f(4, -1, -1), Vector3f(2, 1, -1), Vector3f(2, -1, 1)};
    ASSERT_TRUE(CalculateCircumsphere(offset, center, radius));
    EXPECT_TRUE(CompareApproximately(center, Vector3f(3, 0, 0), 1e-5f));

    // Four coplanar points have no sphere: failure, nothing written.
    const Vector3f flat[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    center = Vector3f(9, 9, 9);
    radius = 9.0f;
    EXPECT_FALSE(CalculateCircumsphere(flat, center, radius));
    EXPECT_EQ(center, Vector3f(9, 9, 9));
    EXPECT_EQ(radius, 9.0f);
}

// Every corner a slice sphere is built from lies inside it, and for a real frustum
// slice all eight do.
TEST(GeometrySpheres, BoundingSphereOfCorners)
{
    auto expectHolds = [](const Vector3f* corners, const int* which, int count, const Vector3f& center, float radius)
    {
        for (int k = 0; k < count; ++k)
            EXPECT_LE(Magnitude(corners[which[k]] - center), radius * 1.0001f + 1e-5f) << which[k];
    };
    const int all[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The four corners a slice sphere is built from; the flat slice below is checked against these
    // alone.
    const int used[4] = {0, 3, 5, 7};

    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Matrix4x4f clipToView;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, clipToView));
    Vector3f frustum[8];
    GetFrustumCorners(clipToView, frustum);
    for (float nearFraction : {0.0f, 0.05f, 0.5f})
    {
        Vector3f slice[8];
        SliceFrustumCorners(frustum, slice, nearFraction, nearFraction + 0.1f);
        Vector3f center;
        float radius;
        CalculateBoundingSphereOfCorners(slice, center, radius);
        expectHolds(slice, all, 8, center, radius);
    }

    // A slice of no depth: its corners 0, 3, 5, 7 are coplanar, so the circumsphere
    // fails and the sphere is still a finite one around them.
    Vector3f flat[8];
    BoxCorners(Vector3f(0, 0, 0), Vector3f(10, 1, 0), flat);
    flat[5] = Vector3f(10, 0, 0);
    // With no depth, corner 7 starts out equal to corner 3. Moving it to x = 10 makes the four
    // used corners a 10 by 1 rectangle: distinct, yet all in one plane.
    flat[7] = Vector3f(10, 1, 0);
    Vector3f center;
    // A negative start makes the containment check fail if the radius is never written.
    float radius = -1.0f;
    CalculateBoundingSphereOfCorners(flat, center, radius);
    EXPECT_TRUE(IsFinite(center));
    EXPECT_TRUE(IsFinite(radius));
    expectHolds(flat, used, 4, center, radius);
}
} // namespace
