/*
 * Cuts frustums and polygons with planes and boxes and finds the bounds of what remains. The
 * functions are tied together by the corner order of kNormalizedDeviceCorners: 0 to 3 are the near
 * corners and i + 4 is the far end of the edge that starts at i. GetFrustumCorners produces such
 * an array, SliceFrustumCorners shortens it, and the box clipping and bounding sphere code pick
 * corners by these indices, so a changed order breaks them all. Polygon clipping goes through
 * ClipPolygonBounded, which limits its writes to the capacities it is given. No state is kept
 * between calls.
 */
#include "Runtime/Camera/Culling/FrustumGeometry.h"

#include <new>
#include <type_traits>

#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"

namespace
{
const Vector3f kNormalizedDeviceCorners[8] = {
    Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
    Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1),
};

// Projective transform that refuses to divide by a w this close to zero.
inline Vector3f ProjectPointOrZero(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f r = m.MultiplyVector4(Vector4f(p, 1.0f));
    if (std::fabs(r.w) > 0.0000001f)
        return Vector3f(r.x / r.w, r.y / r.w, r.z / r.w);
    return Vector3f::zero;
}

// ClipPolygonByPlane with explicit room in both outputs; points that do not fit are
// dropped so that a degenerate polygon can never write past a buffer.
bool ClipPolygonBounded(int count, const Vector3f* vertices, const Plane& plane, int outCapacity, int& outCount,
                        Vector3f* outVertices, int capCapacity, int& capCount, Vector3f* capVertices)
{
    // Only outCount is reset. capCount carries on from the caller's value, so the cut points of
    // several polygons can gather in one buffer.
    outCount = 0;
    if (count <= 2)
        return false;

    auto emit = [&](const Vector3f& p)
    {
        if (outCount < outCapacity)
            outVertices[outCount++] = p;
    };
    auto emitCrossing = [&](const Vector3f& a, const Vector3f& b)
    {
        Vector3f hit;
        // The crossing point goes to both outputs: it is a corner of the clipped polygon and also
        // part of the cut surface.
        if (!IntersectSegmentPlane(a, b, plane, hit))
            return;
        emit(hit);
        if (capCount < capCapacity)
            capVertices[capCount++] = hit;
    };

    // Walks the edges and emits what each contributes, starting with the edge's entry point.
    // Clipping the square from -1 to 1 by x >= 0 gives (0,-1), (1,-1), (1,1) and (0,1), and adds
    // the two points with x = 0 to the caps.
    for (int k = 0; k < count; ++k)
    {
        const Vector3f& a = vertices[k];
        const Vector3f& b = vertices[k + 1 < count ? k + 1 : 0];
        // Points exactly on the plane count as inside, so a polygon that lies in the plane is kept
        // whole.
        const bool aInside = !(plane.GetDistanceToPoint(a) < 0.0f);
        const bool bInside = !(plane.GetDistanceToPoint(b) < 0.0f);
        if (aInside && bInside)
            emit(b);
        else if (aInside)
            emitCrossing(a, b);
        else if (bInside)
        {
            emitCrossing(a, b);
            emit(b);
        }
    }
    return outCount != 0;
}
} // namespace

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
        corners[i] = ProjectPointOrZero(clipToWorld, kNormalizedDeviceCorners[i]);
}

void SliceFrustumCorners(const Vector3f corners[8], Vector3f out[8], float nearFraction, float farFraction)
{
    for (int i = 0; i < 4; ++i)
    {
        // The near corner is copied and the edge computed before anything is written, so out may
        // be the same array as corners. Fractions run along each edge: for depths 1 and 101, the
        // fractions 0.25 and 0.5 give 26 and 51.
        const Vector3f nearCorner = corners[i];
        const Vector3f toFar = corners[i + 4] - nearCorner;
        out[i] = nearCorner + toFar * nearFraction;
        out[i + 4] = nearCorner + toFar * farFraction;
    }
}

void GetSpotLightPyramidPoints(const Matrix4x4f& localToWorld, float range, float cotangent, Vector3f points[5])
{
    // The cotangent is that of half the opening angle, so s is half the width of the base at full
    // range. Range 10 and cotangent 2 give s = 5, a base 10 wide. It must not be zero.
    const float s = range / cotangent;
    points[0] = localToWorld.GetPosition();
    points[1] = localToWorld.MultiplyPoint3(Vector3f(-s, -s, range));
    points[2] = localToWorld.MultiplyPoint3(Vector3f(s, -s, range));
    points[3] = localToWorld.MultiplyPoint3(Vector3f(s, s, range));
    points[4] = localToWorld.MultiplyPoint3(Vector3f(-s, s, range));
}

bool ClipPolygonByPlane(int count, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                        Vector3f* outVertices, uint8_t& capCount, Vector3f* capVertices)
{
    int clipped = 0;
    // Cap points are appended after those already counted in capCount, so the caller sets it to
    // zero before the first polygon of a cut.
    int caps = capCount;
    const bool any = ClipPolygonBounded(count, vertices, plane, kMaxClipPolygonVertices, clipped, outVertices,
                                        kMaxClipPolygonVertices, caps, capVertices);
    outCount = static_cast<uint8_t>(clipped);
    capCount = static_cast<uint8_t>(caps);
    return any;
}

void CalculateClippedProjectedBounds(const Vector3f* polygons, const uint8_t* counts, int polygonCount,
                                     const Plane& plane, const Matrix4x4f& worldToClip, MinMaxAABB& bounds)
{
    Vector3f clipped[kMaxClipPolygonVertices];
    Vector3f caps[kMaxClipPolygonVertices];
    const Vector3f* polygon = polygons;
    for (int i = 0; i < polygonCount; ++i)
    {
        const int count = counts[i];
        // The cap points are not used here; starting each polygon empty keeps them in
        // the buffer.
        int clippedCount = 0;
        int capCount = 0;
        ClipPolygonBounded(count, polygon, plane, kMaxClipPolygonVertices, clippedCount, clipped,
                           kMaxClipPolygonVertices, capCount, caps);
        // Clipping happens before the projection, so points on the negative side of the plane
        // never reach the divide by w. A polygon cut away entirely adds nothing.
        for (int k = 0; k < clippedCount; ++k)
            bounds.Encapsulate(ProjectPointOrZero(worldToClip, clipped[k]));
        polygon += count;
    }
    // The bounds grow from what the caller passed in, and the clamp then applies to the total.
    // Only x and y are limited to the clip square; z keeps its full extent.
    bounds.m_Min.x = Max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = Max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = Min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = Min(bounds.m_Max.y, 1.0f);
}

namespace
{
// Polygons of one clipping pass, their vertices back to back in a fixed pool: the six
// faces of the frustum and one cap per box plane fit many times over.
struct ClipPolygonSet
{
    // Six faces plus one cap for each of the first five box planes; the sixth plane adds no cap.
    static constexpr int kMaxPolygons = 6 + 5;
    static constexpr int kPoolSize = 1024;

    Vector3f vertices[kPoolSize];
    int starts[kMaxPolygons];
    int counts[kMaxPolygons];
    int polygonCount = 0;
    int vertexCount = 0;

    void Clear()
    {
        polygonCount = 0;
        vertexCount = 0;
    }
    // Room for the next polygon's points.
    int FreeVertices() const { return Min(kPoolSize - vertexCount, kMaxClipPolygonVertices); }
    // The points are written behind vertexCount first and become part of the set only here.
    // Without a commit, the next polygon overwrites them.
    void Commit(int count)
    {
        if (count <= 0 || polygonCount == kMaxPolygons)
            return;
        starts[polygonCount] = vertexCount;
        counts[polygonCount] = count;
        ++polygonCount;
        vertexCount += count;
    }
};

// Exit point of the ray q + t * direction (t >= 0) from the box by the slab method;
// false when the ray misses it.
bool RayExitFromBox(const Vector3f& q, const Vector3f& direction, const MinMaxAABB& box, Vector3f& exitPoint)
{
    float tNear = -1e30f;
    float tFar = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        const float d = direction[axis];
        // A ray almost parallel to a slab cannot be divided by d. It misses if it starts outside
        // the slab, and otherwise this axis sets no limit.
        if (std::fabs(d) <= 1e-10f)
        {
            if (q[axis] < box.m_Min[axis] || q[axis] > box.m_Max[axis])
                return false;
            continue;
        }
        float t1 = (box.m_Min[axis] - q[axis]) / d;
        float t2 = (box.m_Max[axis] - q[axis]) / d;
        if (t1 > t2)
            std::swap(t1, t2);
        tNear = Max(tNear, t1);
        tFar = Min(tFar, t2);
        // An empty overlap of the slabs is a miss, and a negative tFar means the box lies wholly
        // behind the start.
        if (tNear > tFar || tFar < 0.0f)
            return false;
    }
    exitPoint = q + direction * tFar;
    return true;
}
} // namespace

void ClipFrustumByBoxAndExtrude(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& out)
{
    // The normals point into the box, so a non-negative distance means inside. With a minimum y of
    // 2, the first plane gives y - 2.
    const Plane boxPlanes[6] = {
        Plane(0, 1, 0, -box.m_Min.y), Plane(0, -1, 0, box.m_Max.y), Plane(1, 0, 0, -box.m_Min.x),
        Plane(-1, 0, 0, box.m_Max.x), Plane(0, 0, 1, -box.m_Min.z), Plane(0, 0, -1, box.m_Max.z),
    };
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

    // Two sets used in turn: one pass reads one and writes the other. With the caps they
    // are 28 KiB, scratch of the thread's temporary allocator rather than of its stack.
    struct Scratch
    {
        ClipPolygonSet sets[2];
        Vector3f caps[kMaxClipPolygonVertices];
    };
    // The scratch object is created in raw memory and its destructor is never called, which is
    // only correct while it has nothing to destroy.
    static_assert(std::is_trivially_destructible_v<Scratch>);
    ScopedTempBuffer scratchMemory(sizeof(Scratch));
    Scratch& scratch = *new (scratchMemory.Get()) Scratch();
    ClipPolygonSet* current = &scratch.sets[0];
    ClipPolygonSet* next = &scratch.sets[1];
    for (const auto& face : kFaces)
    {
        for (int k = 0; k < 4; ++k)
            current->vertices[current->vertexCount + k] = corners[face[k]];
        current->Commit(4);
    }

    Vector3f* caps = scratch.caps;
    for (int p = 0; p < 6; ++p)
    {
        next->Clear();
        // Reset per plane rather than per polygon, because the cut points of all polygons on one
        // plane form that plane's cap.
        int capCount = 0;
        for (int i = 0; i < current->polygonCount; ++i)
        {
            int clippedCount = 0;
            ClipPolygonBounded(current->counts[i], current->vertices + current->starts[i], boxPlanes[p],
                               next->FreeVertices(), clippedCount, next->vertices + next->vertexCount,
                               kMaxClipPolygonVertices, capCount, caps);
            next->Commit(clippedCount);
        }
        // The frustum lies outside this plane, so the function ends without having added anything
        // to out.
        if (next->polygonCount == 0)
            return;
        // The cap closes the hole left by the cut so that later planes can clip it too; without
        // it, box corners inside the frustum would be lost. After the last plane nothing more is
        // clipped, and its cut points are already vertices of the polygons it cut.
        if (p < 5 && capCount > 0)
        {
            const int room = Min(capCount, next->FreeVertices());
            for (int k = 0; k < room; ++k)
                next->vertices[next->vertexCount + k] = caps[k];
            next->Commit(room);
        }
        std::swap(current, next);
    }

    out.reserve(out.size() + 2 * static_cast<size_t>(current->vertexCount));
    const Vector3f towardsLight = -lightDirection;
    for (int i = 0; i < current->vertexCount; ++i)
    {
        const Vector3f q = current->vertices[i];
        out.push_back(q);
        Vector3f exitPoint;
        // Extends the volume towards the light up to the box wall, which takes in what lies
        // between a vertex and the light. With light direction (0,-1,0), a box top at y = 10 and a
        // vertex at y = 2, a second point at y = 10 is added. Vertices shared by several polygons
        // appear repeatedly.
        if (RayExitFromBox(q, towardsLight, box, exitPoint))
            out.push_back(exitPoint);
    }
}

void CalculateBoundingSphereOfCorners(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f& c0 = corners[0];
    const Vector3f& c3 = corners[3];
    const Vector3f& c5 = corners[5];
    const Vector3f& c7 = corners[7];

    // Corners 5 and 7 span the far face's diagonal. In a wide frustum the sphere around that face
    // already holds the near corners: far corners at ±10 and depth 10, near ones at ±1 and depth
    // 1, give a squared radius of 200 against 83 for corner 0.
    Vector3f candidate = (c5 + c7) * 0.5f;
    float r2 = SqrMagnitude(c5 - candidate);
    if (SqrMagnitude(c0 - candidate) <= r2 && SqrMagnitude(c3 - candidate) <= r2)
    {
        center = candidate;
        radius = std::sqrt(r2);
        return;
    }

    candidate = (c0 + c3) * 0.5f;
    r2 = SqrMagnitude(c0 - candidate);
    if (SqrMagnitude(c5 - candidate) <= r2 && SqrMagnitude(c7 - candidate) <= r2)
    {
        center = candidate;
        radius = std::sqrt(r2);
        return;
    }

    const Vector3f points[4] = {c0, c3, c5, c7};
    // In a frustum symmetric about its axis, the centre equally far from these four corners lies
    // on the axis, so the other four are at the same distance.
    if (CalculateCircumsphere(points, center, radius))
        return;

    // Four coplanar corners (a slice of no depth) have no circumsphere: a sphere
    // around their centroid still holds them all.
    candidate = (c0 + c3 + c5 + c7) * 0.25f;
    r2 = 0.0f;
    for (const Vector3f& p : points)
        r2 = Max(r2, SqrMagnitude(p - candidate));
    center = candidate;
    radius = std::sqrt(r2);
}

bool CalculateCircumsphere(const Vector3f points[4], Vector3f& center, float& radius)
{
    // Determinants of 4x4 matrices whose rows are built from the points.
    Matrix4x4f a, dx, dy, dz, c;
    // A point p on the sphere satisfies |p|² = 2c·p + (r² - |c|²), which is linear in 2c and the
    // bracket. Four points give four equations, solved by Cramer's rule: each matrix dx, dy and dz
    // has the squared lengths in place of one column of a.
    for (int r = 0; r < 4; ++r)
    {
        const Vector3f& p = points[r];
        const float lengthSquared = SqrMagnitude(p);
        const float rowA[4] = {p.x, p.y, p.z, 1.0f};
        const float rowDx[4] = {lengthSquared, p.y, p.z, 1.0f};
        const float rowDy[4] = {p.x, lengthSquared, p.z, 1.0f};
        const float rowDz[4] = {p.x, p.y, lengthSquared, 1.0f};
        const float rowC[4] = {lengthSquared, p.x, p.y, p.z};
        for (int col = 0; col < 4; ++col)
        {
            a.Get(r, col) = rowA[col];
            dx.Get(r, col) = rowDx[col];
            dy.Get(r, col) = rowDy[col];
            dz.Get(r, col) = rowDz[col];
            c.Get(r, col) = rowC[col];
        }
    }

    const float detA = a.GetDeterminant();
    // The determinant is zero when the four points share a plane, and then no single sphere is
    // defined. The outputs stay untouched on failure, so the caller can go on to its fallback.
    if (detA == 0.0f)
        return false;
    const double half = 0.5 / static_cast<double>(detA);
    const Vector3f sphereCenter(static_cast<float>(dx.GetDeterminant() * half),
                                static_cast<float>(dy.GetDeterminant() * half),
                                static_cast<float>(dz.GetDeterminant() * half));
    // The bracket of the linear system equals minus the determinant of c over detA. For the origin
    // and the three unit axis points, detA is 1, the centre is (0.5, 0.5, 0.5), the determinant of
    // c is 0 and the squared radius is 0.75.
    const float radiusSquared = SqrMagnitude(sphereCenter) - c.GetDeterminant() / detA;
    // Nearly coplanar points can still overflow or leave a negative square.
    if (!IsFinite(sphereCenter) || !IsFinite(radiusSquared) || radiusSquared < 0.0f)
        return false;
    center = sphereCenter;
    radius = std::sqrt(radiusSquared);
    return true;
}
