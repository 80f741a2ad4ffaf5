/*
 * Answers overlap, containment and hit questions about boxes, planes, spheres, rays and triangles
 * through free functions that keep no state between calls. Plane normals point to the inner side,
 * so a shape is rejected as soon as its farthest reach along one normal is negative. Plane sets
 * are tested one plane at a time, or four at a time once PrepareOptimizedPlanes has regrouped
 * them. Box transforms go through the eight corners, and the sphere test against a placed box
 * picks its method by the transform's scale bits.
 */
#include "Runtime/Camera/Culling/Intersection.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
void TransformCornersToMinMax(const Vector3f corners[8], const Matrix4x4f& m, Vector3f& outMin, Vector3f& outMax)
{
    // The bounds start inverted, so the first corner replaces both of them.
    outMin = Vector3f(kInfinity, kInfinity, kInfinity);
    outMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f p = m.MultiplyPoint3(corners[i]);
        outMin = Min(outMin, p);
        outMax = Max(outMax, p);
    }
}
} // namespace

// The corners are copied before out is written, so out may be the same object as box. A result
// from -1 to 3 on an axis is stored as center 1 and extent 2.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    Vector3f lo, hi;
    TransformCornersToMinMax(corners, m, lo, hi);
    out.m_Center = (lo + hi) * 0.5f;
    out.m_Extent = (hi - lo) * 0.5f;
}

void TransformMinMaxBox(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    TransformCornersToMinMax(corners, m, out.m_Min, out.m_Max);
}

bool IsAABBInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        // Equal faces pass, so a box is inside itself.
        if (innerMin[axis] < outerMin[axis] || innerMax[axis] > outerMax[axis])
            return false;
    }
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Negating the comparison makes a NaN count as no overlap. Centers 0 and 2 with extents of
        // 1 give 2 < 2, so boxes that only touch are apart.
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // The same boxes with centers 0 and 2 and extents of 1 give 2 <= 2 here and count as
        // intersecting.
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) <= a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool OverlapMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.m_Min[axis] > b.m_Max[axis] || a.m_Max[axis] < b.m_Min[axis])
            return false;
    }
    return true;
}

bool IntersectionOfMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!OverlapMinMaxBoxes(a, b))
        return false;
    // [0, 2] and [1, 3] give [1, 2]. Boxes that only touch give a part of zero thickness, with min
    // equal to max on that axis.
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

namespace
{
// Signed distance of the box's farthest point in front of the plane. The scalar and
// the four-wide tests add the terms in the same order so that they agree exactly.
inline float AABBPlaneReach(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    // The absolute normal components pick the corner farthest along the normal without a branch.
    // For normal (1, 0, 0), distance 0 and extent 1, a center at x = -3 reaches -2 and is behind,
    // while x = -1 reaches 0 and passes.
    return plane.distance + Dot(n, box.m_Center) + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
           std::fabs(n.z) * box.m_Extent.z;
}
} // namespace

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Each plane is judged alone, so a box near an edge where two planes meet can pass
        // although it lies outside the volume they enclose. A true result means "not rejected".
        if (AABBPlaneReach(box, planes[i]) < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}

bool IntersectAABBPlaneBoundsMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // The plane pointer advances with every bit, set or not, so mask 5 tests planes 0 and 2. The
    // loop ends after the highest set bit, and planes beyond it are not read.
    for (; mask != 0; mask >>= 1, ++planes)
    {
        if ((mask & 1u) != 0 && AABBPlaneReach(box, *planes) < 0.0f)
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out)
{
    // The padding below reads planes[count - 1], which needs at least one plane.
    if (count <= 0)
        return 0;
    const int groups = OptimizedPlaneGroupCount(count);
    for (int g = 0; g < groups; ++g)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            // The last group is padded with copies of the last plane, so no lane tests
            // garbage and the padding never changes a result.
            const Plane& p = planes[Min(g * 4 + lane, count - 1)];
            out[g].nx[lane] = p.normal.x;
            out[g].ny[lane] = p.normal.y;
            out[g].nz[lane] = p.normal.z;
            out[g].d[lane] = p.distance;
        }
    }
    // Six planes fill two groups, the second holding planes 4, 5, 5, 5, and the result is 8.
    return groups * 4;
}

namespace
{
// Compiler vector types: arithmetic works lane by lane, and a comparison gives an integer vector
// with all bits set in the lanes where it holds and 0 in the others.
typedef float GeomFloat4 __attribute__((vector_size(16)));
typedef int32_t GeomInt4 __attribute__((vector_size(16)));

inline GeomFloat4 LoadGeomFloat4(const float* p)
{
    GeomFloat4 v;
    // Copying the bytes puts no alignment demand on p, which must only point at four readable
    // floats.
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline GeomFloat4 SplatGeomFloat4(float f)
{
    return GeomFloat4{f, f, f, f};
}

inline GeomFloat4 AbsGeomFloat4(GeomFloat4 v)
{
    // Clears the sign bit of each float and leaves exponent and fraction as they are.
    const GeomInt4 mask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return reinterpret_cast<GeomFloat4>(reinterpret_cast<GeomInt4>(v) & mask);
}

inline bool AnyLaneSet(GeomInt4 mask)
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}
} // namespace

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* planes, int count)
{
    const GeomFloat4 cx = SplatGeomFloat4(box.m_Center.x), cy = SplatGeomFloat4(box.m_Center.y),
                     cz = SplatGeomFloat4(box.m_Center.z);
    const GeomFloat4 ex = SplatGeomFloat4(box.m_Extent.x), ey = SplatGeomFloat4(box.m_Extent.y),
                     ez = SplatGeomFloat4(box.m_Extent.z);
    const GeomFloat4 zero = SplatGeomFloat4(0.0f);
    const int groups = OptimizedPlaneGroupCount(count);
    for (int g = 0; g < groups; ++g)
    {
        const GeomFloat4 nx = LoadGeomFloat4(planes[g].nx), ny = LoadGeomFloat4(planes[g].ny),
                         nz = LoadGeomFloat4(planes[g].nz), d = LoadGeomFloat4(planes[g].d);
        const GeomFloat4 reach = d + (nx * cx + ny * cy + nz * cz) + AbsGeomFloat4(nx) * ex + AbsGeomFloat4(ny) * ey +
                                 AbsGeomFloat4(nz) * ez;
        // One lane below zero is enough to reject the box, as in the scalar loop. Only whole
        // groups are skipped by the early exit.
        if (AnyLaneSet(reach < zero))
            return false;
    }
    return true;
}

bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* planes, int count)
{
    const GeomFloat4 cx = SplatGeomFloat4(sphere.center.x), cy = SplatGeomFloat4(sphere.center.y),
                     cz = SplatGeomFloat4(sphere.center.z);
    // Comparing with the negated radius keeps a sphere that touches a plane from behind: its
    // distance equals -radius and is not below it.
    const GeomFloat4 negRadius = SplatGeomFloat4(-sphere.radius);
    const int groups = OptimizedPlaneGroupCount(count);
    for (int g = 0; g < groups; ++g)
    {
        const GeomFloat4 nx = LoadGeomFloat4(planes[g].nx), ny = LoadGeomFloat4(planes[g].ny),
                         nz = LoadGeomFloat4(planes[g].nz), d = LoadGeomFloat4(planes[g].d);
        const GeomFloat4 dist = (nx * cx + ny * cy + nz * cz) + d;
        if (AnyLaneSet(dist < negRadius))
            return false;
    }
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Comparing squares avoids a square root. With radius 0 the result is false even for a center
    // inside the box.
    return SquaredDistanceToAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, uint32_t transformType,
                                    const Sphere& sphere)
{
    const Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};

    if ((transformType & 2u) == 0)
    {
        // Rotation with at most a uniform scale: bring the sphere into local space.
        const float s = transformType != 0 ? 1.0f / Magnitude(axes[0]) : 1.0f;
        // Each matrix axis is a unit axis times the scale, so its dot product carries the scale
        // once too often and s2 divides it out twice. With scale 2, s is 0.5: an offset of 4 along
        // x gives 0.25 * 8 = 2 in local space, and a radius of 1 becomes 0.5.
        const Vector3f v = sphere.center - m.GetPosition();
        const float s2 = s * s;
        const Vector3f localCenter(s2 * Dot(v, axes[0]), s2 * Dot(v, axes[1]), s2 * Dot(v, axes[2]));
        const float localRadius = s * sphere.radius;
        return SquaredDistanceToAABB(localCenter, localBox) < localRadius * localRadius;
    }

    // Non-uniform scale: separate along the box's (possibly skewed) face normals.
    const Vector3f v = sphere.center - m.MultiplyPoint3(localBox.m_Center);
    const float r2 = sphere.radius * sphere.radius;
    // The box's center belongs to the box, so a sphere that contains it needs no axis tests.
    if (SqrMagnitude(v) < r2)
        return true;

    float lengths[3];
    Vector3f units[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(axes[i]);
        // An axis scaled to zero stays a zero vector instead of being divided by zero.
        units[i] = lengths[i] != 0.0f ? axes[i] / lengths[i] : axes[i];
    }
    // The largest absolute cosine between two of the three axes; 0 means that they are all
    // perpendicular.
    float skew = 0.0f;
    for (int i = 0; i < 3; ++i)
        skew = Max(skew, std::fabs(Dot(units[i], units[(i + 1) % 3])));

    Vector3f normals[3];
    float halfWidths[3];
    const bool skewed = skew > 0.0001f;
    if (skewed)
    {
        // With the unit axes as columns, row i of the inverse is perpendicular to the other two
        // axes, which makes it the normal of the face pair i once normalized.
        Matrix4x4f basis;
        basis.SetIdentity();
        for (int c = 0; c < 3; ++c)
        {
            for (int r = 0; r < 3; ++r)
                basis.Get(r, c) = units[c][r];
        }
        Matrix4x4f inverse;
        basis.InvertGeneral3D(inverse);
        for (int i = 0; i < 3; ++i)
        {
            normals[i] = NormalizeSafe(Vector3f(inverse.Get(i, 0), inverse.Get(i, 1), inverse.Get(i, 2)));
            // On a skewed box the axis leans away from its face normal, so only its part along the
            // normal counts towards the half width.
            halfWidths[i] = localBox.m_Extent[i] * Dot(axes[i], normals[i]);
        }
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            normals[i] = units[i];
            halfWidths[i] = localBox.m_Extent[i] * lengths[i];
        }
    }

    // How far the sphere's center lies beyond each pair of faces, and 0 between them: 5 along a
    // normal with half width 3 leaves a gap of 2.
    float gaps[3];
    for (int i = 0; i < 3; ++i)
        gaps[i] = Max(0.0f, std::fabs(Dot(v, normals[i])) - std::fabs(halfWidths[i]));

    // Skewed normals are not perpendicular, so their gaps cannot be summed as squares. The largest
    // gap never exceeds the true distance, so this test can accept a near miss but does not drop a
    // real hit on that account. Perpendicular gaps of 3, 4 and 0 do combine, to a distance of 5.
    if (skewed)
        return Max(gaps[0], Max(gaps[1], gaps[2])) < sphere.radius;
    return gaps[0] * gaps[0] + gaps[1] * gaps[1] + gaps[2] * gaps[2] < r2;
}

float PointDistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    // The negative distance closest to zero; 0 stands for "inside every plane".
    float closest = 0.0f;
    bool outside = false;
    for (int i = 0; i < count; ++i)
    {
        const float e = planes[i].GetDistanceToPoint(point);
        // Distances of -3, -1 and 2 keep -1, so the function returns 1. A distance of exactly 0
        // counts as inside.
        if (e < 0.0f && (!outside || e > closest))
        {
            closest = e;
            outside = true;
        }
    }
    return outside ? -closest : 0.0f;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float den = Dot(ray.direction, plane.normal);
    if (std::fabs(den) <= 0.000001f)
        return false;
    // Solves for the point where the plane distance becomes 0. From z = 5 along (0, 0, -1) to the
    // plane z = 0 this is -5 / -1 = 5. t counts in lengths of ray.direction, which need not be
    // normalized.
    t = (-Dot(plane.normal, ray.origin) - plane.distance) / den;
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& out)
{
    const Vector3f ab = b - a;
    const float den = Dot(ab, plane.normal);
    // den also shrinks with the segment's length, so a very short segment is treated like a
    // parallel one, and out stays untouched.
    if (std::fabs(den) <= 0.000001f)
        return false;
    const float t = (-Dot(a, plane.normal) - plane.distance) / den;
    if (t < 0.0f || t > 1.0f)
        return false;
    out = a + ab * t;
    return true;
}

// The Möller-Trumbore method: u and w are the hit point's weights for b and c, and the weight of a
// is 1 - u - w. The hit lies in the triangle when none of the three is negative, so edges and
// corners count as hits.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    // The sign of det tells which side the ray comes from. Testing its size alone accepts both
    // sides and rejects rays parallel to the triangle as well as triangles without area.
    if (std::fabs(det) < 0.000001f)
        return false;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float w = Dot(ray.direction, q) / det;
    if (w < 0.0f || u + w > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    // A hit exactly at the origin (0) is accepted, unlike in IntersectRayPlane.
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product's length is the area of the parallelogram on both edges, twice the
    // triangle's. Corners on one line give 0.
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}
