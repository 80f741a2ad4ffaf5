/*
 * Turns tagged geometry values into the answers a physics scene needs: Bullet shapes, world
 * bounds, mass properties, ray hits and overlap tests. Ray casts against spheres, boxes, capsules
 * and convex hulls are solved here in closed form or by clipping, mostly in the geometry's own
 * frame, while meshes and height fields go through a temporary Bullet shape. Overlaps reject on
 * bounds first, then build two temporary Bullet shapes and measure the distance between convex
 * pairs, taking a concave shape one triangle at a time. Shape creation, ray casts and overlaps
 * check isValid themselves; bounds and mass properties rely on the caller having done so. Where
 * Bullet's origin differs from the geometry's, CreateCollisionShape reports an offset that has to
 * be composed into the pose.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "Platform/PhysX/PhysX.h"
#include "Platform/PhysX/PhysXInternal.h"

// Geometry: validity, the collision library's shapes, bounds, mass properties, and the
// exact queries against one geometry (ray casts and overlaps).

namespace physx
{
namespace
{
// Used as is on single direction components, and squared where the tested value is itself a
// squared length or a scaled plane product.
constexpr float kGeometryEpsilon = 1e-6f;
constexpr float kPi = 3.14159265358979f;
// Convex hulls and meshes keep a thin collision margin: contacts start within it.
constexpr float kMeshMargin = 0.01f;

// Zero, negatives, infinities and NaN all fail, so a value that passes can be divided by.
bool PositiveFinite(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

// Zero would break the division by scale in RayConvexLocal, and a mirrored axis would flip the
// triangle winding that the volume sum in GeometryMassProperties depends on.
bool PositiveScale(const PxVec3& s)
{
    return PositiveFinite(s.x) && PositiveFinite(s.y) && PositiveFinite(s.z);
}

// Centre and half extents are in the local frame. With h = (1, 1, 1) turned 45 degrees about z,
// e.x is 0.707 + 0.707 = 1.414, so the result encloses the turned box but is larger than it.
PxBounds3 BoxBoundsAt(const PxVec3& centre, const PxVec3& h, const PxTransform& pose)
{
    // The box of a rotated box: each world axis sums the absolute projections.
    const PxVec3 ax = pose.q.rotate({1, 0, 0}), ay = pose.q.rotate({0, 1, 0}), az = pose.q.rotate({0, 0, 1});
    const PxVec3 e(std::fabs(ax.x) * h.x + std::fabs(ay.x) * h.y + std::fabs(az.x) * h.z,
                   std::fabs(ax.y) * h.x + std::fabs(ay.y) * h.y + std::fabs(az.y) * h.z,
                   std::fabs(ax.z) * h.x + std::fabs(ay.z) * h.y + std::fabs(az.z) * h.z);
    const PxVec3 c = pose.transform(centre);
    return {c - e, c + e};
}

PxBounds3 LocalBoundsOf(const std::vector<PxVec3>& vertices)
{
    PxBounds3 bounds;
    if (vertices.empty())
        return bounds;
    // Seeding from a real vertex keeps the origin out of the bounds when all vertices lie to one
    // side of it. An empty list has already returned a default PxBounds3.
    bounds.minimum = bounds.maximum = vertices[0];
    for (const PxVec3& v : vertices)
    {
        bounds.minimum = {std::min(bounds.minimum.x, v.x), std::min(bounds.minimum.y, v.y),
                          std::min(bounds.minimum.z, v.z)};
        bounds.maximum = {std::max(bounds.maximum.x, v.x), std::max(bounds.maximum.y, v.y),
                          std::max(bounds.maximum.z, v.z)};
    }
    return bounds;
}

// Solves t*t + 2*b*t + cc = 0 for the near root, which holds only when d has length one. From (-5,
// 0, 0) along +x at a unit sphere on the origin: b = -5, cc = 24, disc = 1, so t = 5 - 1 = 4 and n
// = (-1, 0, 0).
bool RaySphere(const PxVec3& o, const PxVec3& d, const PxVec3& c, float r, float maxDist, float& t, PxVec3& n)
{
    const PxVec3 m = o - c;
    const float b = m.dot(d);
    const float cc = m.magnitudeSquared() - r * r;
    // The origin is outside and the ray points away from the centre, so both roots lie behind it.
    if (cc > 0.0f && b > 0.0f)
        return false;
    const float disc = b * b - cc;
    if (disc < 0.0f)
        return false;
    // From inside, cc is not positive, the root is at least as large as |b| and the near solution
    // falls behind the origin; the clamp turns that into a hit at distance 0.
    t = std::max(0.0f, -b - std::sqrt(disc));
    if (t > maxDist)
        return false;
    const PxVec3 p = o + d * t;
    // A start inside has no entry point, so the normal faces back along the ray. Otherwise p lies
    // on the surface, p - c has length r, and dividing by r makes it a unit vector.
    n = cc <= 0.0f ? -d : (p - c) * (1.0f / r);
    return true;
}

// Clips the ray against the three pairs of faces and keeps the interval common to all. From (-5,
// 0, 0) along +x with h = (1, 1, 1), the x pair gives 4 to 6, so t = 4 and the normal is (-1, 0,
// 0).
bool RayBoxLocal(const PxVec3& o, const PxVec3& d, const PxVec3& h, float maxDist, float& t, PxVec3& localNormal,
                 bool& inside)
{
    const float oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
    const float hc[3] = {h.x, h.y, h.z};
    float tMin = 0.0f, tMax = maxDist;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // A ray nearly parallel to a pair of faces never crosses them usefully, and dividing by
        // its component would blow up. It misses if it starts outside the pair; otherwise this
        // axis sets no limit.
        if (std::fabs(dc[i]) < kGeometryEpsilon)
        {
            if (oc[i] < -hc[i] || oc[i] > hc[i])
                return false;
            continue;
        }
        const float inv = 1.0f / dc[i];
        float t1 = (-hc[i] - oc[i]) * inv, t2 = (hc[i] - oc[i]) * inv;
        // t1 belongs to the negative face until the swap. A ray travelling towards negative values
        // meets the positive face first, hence the sign change.
        float s = -1.0f;
        if (t1 > t2)
        {
            std::swap(t1, t2);
            s = 1.0f;
        }
        // The strict comparison leaves axis at -1 when no face lies ahead of the origin, which
        // covers a start inside the box or exactly on the face being entered.
        if (t1 > tMin)
        {
            tMin = t1;
            axis = i;
            sign = s;
        }
        tMax = std::min(tMax, t2);
        if (tMin > tMax)
            return false;
    }
    t = tMin;
    // With no entry axis the sign is still 0 and localNormal is a zero vector, so the caller must
    // look at inside before using it.
    inside = axis < 0;
    localNormal = axis == 0 ? PxVec3(sign, 0, 0) : axis == 1 ? PxVec3(0, sign, 0) : PxVec3(0, 0, sign);
    return true;
}

// A capsule along x in its own frame: the segment from -halfHeight to +halfHeight, swept by r.
bool RayCapsuleLocal(const PxVec3& o, const PxVec3& d, float r, float hh, float maxDist, float& t, PxVec3& n)
{
    // Inside: the origin is within r of the segment.
    const float cx = std::clamp(o.x, -hh, hh);
    // cx is the origin's x clamped to the segment, so toAxis runs from the nearest point of the
    // segment to the origin.
    const PxVec3 toAxis = o - PxVec3(cx, 0, 0);
    if (toAxis.magnitudeSquared() <= r * r)
    {
        t = 0.0f;
        n = -d;
        return true;
    }
    bool found = false;
    // The side of the cylinder between the ends.
    const float a = d.y * d.y + d.z * d.z;
    // a is the squared length of the direction's part across the axis. When it vanishes the ray
    // runs along the capsule, the division by a is impossible, and the caps alone decide the hit.
    if (a > kGeometryEpsilon * kGeometryEpsilon)
    {
        const float b = o.y * d.y + o.z * d.z;
        const float c = o.y * o.y + o.z * o.z - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0.0f)
        {
            // The near root is enough. An origin within the endless cylinder but beyond an end
            // gets a negative value here and is left to the caps.
            const float ti = (-b - std::sqrt(disc)) / a;
            const float x = o.x + d.x * ti;
            if (ti >= 0.0f && ti <= maxDist && x >= -hh && x <= hh)
            {
                t = ti;
                const PxVec3 p = o + d * ti;
                // The side normal has no x part, and p is at distance r from the axis, so the
                // division yields unit length.
                n = PxVec3(0, p.y, p.z) * (1.0f / r);
                found = true;
            }
        }
    }
    // The two end caps.
    for (float end : {-hh, hh})
    {
        float ti;
        PxVec3 ni;
        // Whole spheres are tested and the nearest hit wins; the flat ends of the cylinder lie
        // inside them and need no test. With r = 1 and hh = 2, a ray from (-10, 0, 0) along +x
        // gets 7 from the near cap and 11 from the far one, and keeps 7.
        if (RaySphere(o, d, PxVec3(end, 0, 0), r, maxDist, ti, ni) && (!found || ti < t))
        {
            t = ti;
            n = ni;
            found = true;
        }
    }
    return found;
}

// A convex hull given by its planes (already scaled): the slab test over every plane.
bool RayConvexLocal(const PxConvexMesh& mesh, const PxVec3& scale, const PxVec3& o, const PxVec3& d, float maxDist,
                    float& t, PxVec3& n)
{
    // Plane i is normal.dot(x) + offset, positive outside the hull. Normals and offsets are read
    // by the same index.
    const std::vector<PxVec3>& normals = PxMeshAccess::PlaneNormals(mesh);
    const std::vector<float>& offsets = PxMeshAccess::PlaneOffsets(mesh);
    if (normals.empty())
        return false;
    float tEnter = 0.0f, tExit = maxDist;
    PxVec3 enterNormal;
    bool entered = false;
    const PxVec3 inverseScale(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
    for (size_t i = 0; i < normals.size(); ++i)
    {
        // A point x of the scaled hull is x / scale in the mesh, so the scale moves onto the
        // normal and the offset stays. A face at x = 1 (normal 1, offset -1) under scale 2 becomes
        // normal 0.5, which is zero at x = 2. The normal loses unit length, but that cancels in
        // the ratio for ti.
        const PxVec3 plane = normals[i].multiply(inverseScale);
        const float distance = plane.dot(o) + offsets[i];
        const float denominator = plane.dot(d);
        // Running parallel to a plane, the ray keeps its side for good: outside one plane means
        // outside the hull.
        if (std::fabs(denominator) < kGeometryEpsilon * kGeometryEpsilon)
        {
            if (distance > 0.0f)
                return false;
            continue;
        }
        const float ti = -distance / denominator;
        // A negative denominator means the ray heads into the plane's inner side, so the crossing
        // is an entry and the latest one counts. Otherwise it is an exit, and the earliest counts.
        if (denominator < 0.0f)
        {
            if (ti > tEnter)
            {
                tEnter = ti;
                enterNormal = plane;
                entered = true;
            }
        }
        else
        {
            tExit = std::min(tExit, ti);
        }
        if (tEnter > tExit)
            return false;
    }
    t = tEnter;
    // No plane was entered ahead of the origin, so the ray starts in the hull. tEnter is still 0
    // and serves as the distance.
    if (!entered)
    {
        n = -d;
        return true;
    }
    const float length = enterNormal.magnitude();
    n = length > 0.0f ? enterNormal * (1.0f / length) : -d;
    return true;
}

// The collision library's ray against a mesh or height field, with the triangle it hit.
struct KitTriangleRayResult : btCollisionWorld::ClosestRayResultCallback
{
    KitTriangleRayResult(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Bullet narrows the search to the closest hit so far as it goes, so the index stored last
        // belongs to the closest hit. It may supply no shape info, and -1 records that.
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int triangle = -1;
};

// Finds u and v such that p = a + u * (b - a) + v * (c - a). For a = (0, 0, 0), b = (2, 0, 0), c =
// (0, 2, 0) and p = (1, 0.5, 0), the denominator is 16, u = 8 / 16 = 0.5 and v = 4 / 16 = 0.25.
void BarycentricOf(const PxVec3& p, const PxVec3& a, const PxVec3& b, const PxVec3& c, float& u, float& v)
{
    const PxVec3 e0 = b - a, e1 = c - a, e2 = p - a;
    const float d00 = e0.dot(e0), d01 = e0.dot(e1), d11 = e1.dot(e1), d20 = e2.dot(e0), d21 = e2.dot(e1);
    const float denominator = d00 * d11 - d01 * d01;
    // The denominator is four times the squared area, so a triangle collapsed to a line or point
    // comes here and gets zeros instead of a division by almost nothing.
    if (std::fabs(denominator) < 1e-20f)
    {
        u = v = 0.0f;
        return;
    }
    u = (d11 * d20 - d01 * d21) / denominator;
    v = (d00 * d21 - d01 * d20) / denominator;
}

// Handles the two triangle-based types. The Bullet shape lives just for this call, and hit is
// written only once a hit is certain.
bool RayConcave(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose,
                float maxDistance, PxRaycastHit& hit)
{
    PxVec3 offset;
    btCollisionShape* shape = CreateCollisionShape(geometry, offset);
    if (shape == nullptr)
        return false;
    // The offset is in the geometry's frame, so it is applied before the pose; reversing the
    // product would leave the offset unrotated.
    const btTransform shapePose = ToBullet(pose * PxTransform(offset));
    btCollisionObject object;
    object.setCollisionShape(shape);
    object.setWorldTransform(shapePose);
    // Rays far beyond any world are cut where the library's numbers stay exact.
    const float length = std::min(maxDistance, 1e8f);
    const btVector3 from = ToBullet(origin), to = ToBullet(origin + unitDir * length);
    KitTriangleRayResult result(from, to);
    // Triangles facing away from the ray are skipped, so a ray coming from behind a surface passes
    // through it.
    result.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, shape, shapePose, result);
    // The collision object does not own its shape. For a mesh this frees just the scaling wrapper
    // and leaves the mesh's own tree alone.
    delete shape;
    if (!result.hasHit())
        return false;
    // The fraction is relative to the shortened ray, so it is multiplied by length and not by
    // maxDistance.
    hit.distance = result.m_closestHitFraction * length;
    hit.position = origin + unitDir * hit.distance;
    PxVec3 normal = FromBullet(result.m_hitNormalWorld);
    const float normalLength = normal.magnitude();
    hit.normal = normalLength > 0.0f ? normal * (1.0f / normalLength) : -unitDir;
    hit.faceIndex = result.triangle >= 0 ? static_cast<uint32_t>(result.triangle) : 0xFFFFFFFFu;
    hit.u = hit.v = 0.0f;
    // Barycentric coordinates are filled for meshes alone; height field hits keep zeros. The index
    // is checked against the triangle count before it reads the index array.
    if (geometry.type == PxGeometryType::eTRIANGLEMESH && result.triangle >= 0 &&
        static_cast<uint32_t>(result.triangle) < geometry.triangleMesh->getNbTriangles())
    {
        const uint16_t* tri = geometry.triangleMesh->getTriangles() + 3 * result.triangle;
        const PxVec3* vertices = geometry.triangleMesh->getVertices();
        // The hit is brought into the mesh's frame without undoing the scale; the vertices are
        // scaled instead, so both sides are in the same units.
        const PxVec3 local = pose.transformInv(hit.position);
        BarycentricOf(local, vertices[tri[0]].multiply(geometry.meshScale), vertices[tri[1]].multiply(geometry.meshScale),
                      vertices[tri[2]].multiply(geometry.meshScale), hit.u, hit.v);
    }
    return true;
}

// Closest points of two convex shapes: whether they touch or overlap.
struct KitOverlapResult : btDiscreteCollisionDetectorInterface::Result
{
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    // Depth is a signed distance, negative when the shapes penetrate, so the minimum keeps the
    // deepest contact.
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override
    {
        found = true;
        distance = std::min(distance, static_cast<float>(depth));
    }
    bool found = false;
    float distance = std::numeric_limits<float>::max();
};

// The detector may also report the closest points of shapes that are apart, so found alone does
// not mean overlap. The distance must be at most 1e-5, which lets touching shapes count despite
// rounding.
bool ConvexPairOverlap(const btConvexShape* a, const btTransform& poseA, const btConvexShape* b,
                       const btTransform& poseB)
{
    btVoronoiSimplexSolver simplex;
    // When the shapes penetrate, the simplex search alone cannot measure how far; this solver
    // supplies the depth.
    btGjkEpaPenetrationDepthSolver depthSolver;
    btGjkPairDetector detector(a, b, &simplex, &depthSolver);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = poseA;
    input.m_transformB = poseB;
    KitOverlapResult result;
    detector.getClosestPoints(input, result, nullptr);
    return result.found && result.distance <= 1e-5f;
}

// Every triangle of a concave shape near a convex one, tested until one overlaps.
struct KitTriangleOverlap : btTriangleCallback
{
    // The convex shape is held by reference and must outlive the callback. Its pose is given in
    // the concave shape's frame, the frame in which Bullet hands over the triangles.
    KitTriangleOverlap(const btConvexShape& convex, const btTransform& convexInConcave)
        : convex(convex), convexInConcave(convexInConcave)
    {
    }
    void processTriangle(btVector3* triangle, int, int) override
    {
        // Bullet offers the callback no way to stop the walk, so the remaining triangles are
        // passed over cheaply.
        if (overlaps)
            return;
        btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
        // Bullet gives new triangle shapes a margin by default, which would report overlaps for
        // shapes still a short way off the surface.
        shape.setMargin(0.0f);
        overlaps = ConvexPairOverlap(&convex, convexInConcave, &shape, btTransform::getIdentity());
    }
    const btConvexShape& convex;
    btTransform convexInConcave;
    bool overlaps = false;
};

// Must agree with CreateCollisionShape: PxGeometryOverlap casts the shapes of these types to
// btConvexShape on the strength of this answer.
bool IsConvexType(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eSPHERE || type == PxGeometryType::eBOX || type == PxGeometryType::eCAPSULE ||
           type == PxGeometryType::eCONVEXMESH;
}
} // namespace

// --------------------------------------------------------------------------- geometries

PxGeometry PxGeometry::sphere(float r)
{
    PxGeometry g;
    g.type = PxGeometryType::eSPHERE;
    g.radius = r;
    return g;
}

PxGeometry PxGeometry::box(const PxVec3& halfExtents)
{
    PxGeometry g;
    g.type = PxGeometryType::eBOX;
    g.halfExtents = halfExtents;
    return g;
}

// halfHeight is half the distance between the cap centres, so the whole capsule is 2 * (halfHeight
// + r) long, along x.
PxGeometry PxGeometry::capsule(float r, float halfHeight)
{
    PxGeometry g;
    g.type = PxGeometryType::eCAPSULE;
    g.radius = r;
    g.halfHeight = halfHeight;
    return g;
}

// The mesh is referred to by address, not copied, so it has to stay alive as long as the geometry
// is used.
PxGeometry PxGeometry::convex(PxConvexMesh& mesh, const PxVec3& scale)
{
    PxGeometry g;
    g.type = PxGeometryType::eCONVEXMESH;
    g.convexMesh = &mesh;
    g.meshScale = scale;
    return g;
}

PxGeometry PxGeometry::triangles(PxTriangleMesh& mesh, const PxVec3& scale)
{
    PxGeometry g;
    g.type = PxGeometryType::eTRIANGLEMESH;
    g.triangleMesh = &mesh;
    g.meshScale = scale;
    return g;
}

// rowScale spaces the samples along x, columnScale along z, and heightScale stretches y.
PxGeometry PxGeometry::heights(PxHeightField& field, float heightScale, float rowScale, float columnScale)
{
    PxGeometry g;
    g.type = PxGeometryType::eHEIGHTFIELD;
    g.heightField = &field;
    g.heightScale = heightScale;
    g.rowScale = rowScale;
    g.columnScale = columnScale;
    return g;
}

bool PxGeometry::isValid() const
{
    switch (type)
    {
        case PxGeometryType::eSPHERE:
            return PositiveFinite(radius);
        case PxGeometryType::eBOX:
            return PositiveFinite(halfExtents.x) && PositiveFinite(halfExtents.y) && PositiveFinite(halfExtents.z);
        case PxGeometryType::eCAPSULE:
            // A half height of zero is allowed and makes the capsule a sphere.
            return PositiveFinite(radius) && std::isfinite(halfHeight) && halfHeight >= 0.0f;
        case PxGeometryType::eCONVEXMESH:
            return convexMesh != nullptr && PositiveScale(meshScale);
        case PxGeometryType::eTRIANGLEMESH:
            return triangleMesh != nullptr && PositiveScale(meshScale);
        case PxGeometryType::eHEIGHTFIELD:
            return heightField != nullptr && PositiveFinite(heightScale) && PositiveFinite(rowScale) &&
                   PositiveFinite(columnScale);
        default:
            return false;
    }
}

// The vertices are unscaled here; the scale belongs to the geometry and is applied by
// GeometryBounds.
PxBounds3 PxConvexMesh::getLocalBounds() const
{
    return LocalBoundsOf(mVertices);
}

PxBounds3 PxTriangleMesh::getLocalBounds() const
{
    return LocalBoundsOf(mVertices);
}

// The caller owns the returned shape and must delete it. Null comes back for an invalid geometry
// or a mesh without a tree. The offset is reset first, so it is usable on every path and nonzero
// only for height fields.
btCollisionShape* CreateCollisionShape(const PxGeometry& geometry, PxVec3& offset)
{
    offset = PxVec3();
    if (!geometry.isValid())
        return nullptr;
    switch (geometry.type)
    {
        case PxGeometryType::eSPHERE:
            return new btSphereShape(geometry.radius);
        case PxGeometryType::eBOX:
            return new btBoxShape(ToBullet(geometry.halfExtents));
        case PxGeometryType::eCAPSULE:
            // Bullet takes the full distance between the cap centres, excluding the caps.
            return new btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight);
        case PxGeometryType::eCONVEXMESH:
        {
            const PxConvexMesh& mesh = *geometry.convexMesh;
            // Passing false puts off the bounds update for each added point; the single
            // recalcLocalAabb after the loop makes up for it.
            auto* hull = new btConvexHullShape();
            for (uint32_t i = 0; i < mesh.getNbVertices(); ++i)
                hull->addPoint(ToBullet(mesh.getVertices()[i]), false);
            hull->recalcLocalAabb();
            hull->setLocalScaling(ToBullet(geometry.meshScale));
            hull->setMargin(kMeshMargin);
            return hull;
        }
        case PxGeometryType::eTRIANGLEMESH:
        {
            btBvhTriangleMeshShape* tree = PxMeshAccess::Tree(*geometry.triangleMesh);
            if (tree == nullptr)
                return nullptr;
            // The wrapper carries the scale, so geometries with different scales can share the one
            // tree built for the mesh.
            return new btScaledBvhTriangleMeshShape(tree, ToBullet(geometry.meshScale));
        }
        case PxGeometryType::eHEIGHTFIELD:
        {
            const PxHeightField& field = *geometry.heightField;
            // Bullet reads the height samples in place, so the field must outlive the shape. The
            // argument 1 selects y as the up axis.
            auto* grid = new btHeightfieldTerrainShape(
                static_cast<int>(field.getNbRows()), static_cast<int>(field.getNbColumns()),
                PxMeshAccess::Heights(field).data(), field.getMinHeight(), field.getMaxHeight(), 1, false);
            // Scale and offset have to match. With 5 rows and rowScale 2 the grid is 8 long and
            // offset.x is 0.5 * 4 * 2 = 4, which moves Bullet's centred grid from -4..4 to 0..8.
            grid->setLocalScaling(btVector3(geometry.rowScale, geometry.heightScale, geometry.columnScale));
            grid->setMargin(kMeshMargin);
            // The library centres the grid on its bounds; the kit's grid starts at the origin.
            offset = PxVec3(0.5f * static_cast<float>(field.getNbRows() - 1) * geometry.rowScale,
                            0.5f * (field.getMinHeight() + field.getMaxHeight()) * geometry.heightScale,
                            0.5f * static_cast<float>(field.getNbColumns() - 1) * geometry.columnScale);
            return grid;
        }
        default:
            return nullptr;
    }
}

btTransform CollisionShapePose(const PxShape& shape, const PxTransform& globalPose)
{
    return ToBullet(globalPose * PxTransform(PxShapeAccess::CollisionOffset(shape)));
}

// The geometry must be valid, since mesh and field pointers are followed without a check. The box
// encloses the geometry but need not be the tightest one.
PxBounds3 GeometryBounds(const PxGeometry& g, const PxTransform& pose)
{
    switch (g.type)
    {
        case PxGeometryType::eSPHERE:
            return BoxBoundsAt(PxVec3(), PxVec3(g.radius, g.radius, g.radius), pose);
        case PxGeometryType::eBOX:
            return BoxBoundsAt(PxVec3(), g.halfExtents, pose);
        case PxGeometryType::eCAPSULE:
            return BoxBoundsAt(PxVec3(), PxVec3(g.radius + g.halfHeight, g.radius, g.radius), pose);
        case PxGeometryType::eCONVEXMESH:
        {
            PxBounds3 bounds;
            const PxConvexMesh& mesh = *g.convexMesh;
            for (uint32_t i = 0; i < mesh.getNbVertices(); ++i)
            {
                // Each hull vertex is transformed on its own, which gives a tighter box than
                // turning the local bounds as the mesh case does.
                const PxVec3 p = pose.transform(mesh.getVertices()[i].multiply(g.meshScale));
                if (i == 0)
                {
                    bounds.minimum = bounds.maximum = p;
                    continue;
                }
                bounds.minimum = {std::min(bounds.minimum.x, p.x), std::min(bounds.minimum.y, p.y),
                                  std::min(bounds.minimum.z, p.z)};
                bounds.maximum = {std::max(bounds.maximum.x, p.x), std::max(bounds.maximum.y, p.y),
                                  std::max(bounds.maximum.z, p.z)};
            }
            return bounds;
        }
        case PxGeometryType::eTRIANGLEMESH:
        {
            const PxBounds3 local = g.triangleMesh->getLocalBounds();
            // Positive scales keep lo below hi, so the half extents passed on cannot turn
            // negative.
            const PxVec3 lo = local.minimum.multiply(g.meshScale), hi = local.maximum.multiply(g.meshScale);
            return BoxBoundsAt((lo + hi) * 0.5f, (hi - lo) * 0.5f, pose);
        }
        case PxGeometryType::eHEIGHTFIELD:
        {
            const PxHeightField& field = *g.heightField;
            const PxVec3 lo(0.0f, field.getMinHeight() * g.heightScale, 0.0f);
            const PxVec3 hi(static_cast<float>(field.getNbRows() - 1) * g.rowScale, field.getMaxHeight() * g.heightScale,
                            static_cast<float>(field.getNbColumns() - 1) * g.columnScale);
            return BoxBoundsAt((lo + hi) * 0.5f, (hi - lo) * 0.5f, pose);
        }
        default:
            return {pose.p, pose.p};
    }
}

// Works at density one, so volume doubles as mass, and a caller wanting another mass scales the
// inertia by mass / volume. Inertia is about the centre of mass, along the geometry's axes. When
// it returns false, all outputs are zero.
bool GeometryMassProperties(const PxGeometry& g, float& volume, PxVec3& centre, float inertia[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inertia[r][c] = 0.0f;
    centre = PxVec3();
    volume = 0.0f;
    switch (g.type)
    {
        case PxGeometryType::eSPHERE:
        {
            volume = 4.0f / 3.0f * kPi * g.radius * g.radius * g.radius;
            const float k = 0.4f * volume * g.radius * g.radius;
            inertia[0][0] = inertia[1][1] = inertia[2][2] = k;
            return true;
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3& h = g.halfExtents;
            volume = 8.0f * h.x * h.y * h.z;
            // Half extents turn the usual division by 12 into one by 3. For h = (1, 2, 3) the
            // volume is 48 and this entry is 48 * (4 + 9) / 3 = 208.
            inertia[0][0] = volume * (h.y * h.y + h.z * h.z) / 3.0f;
            inertia[1][1] = volume * (h.x * h.x + h.z * h.z) / 3.0f;
            inertia[2][2] = volume * (h.x * h.x + h.y * h.y) / 3.0f;
            return true;
        }
        case PxGeometryType::eCAPSULE:
        {
            const float r = g.radius, hh = g.halfHeight;
            const float cylinder = kPi * r * r * 2.0f * hh;
            const float ball = 4.0f / 3.0f * kPi * r * r * r;
            volume = cylinder + ball;
            inertia[0][0] = cylinder * r * r * 0.5f + ball * 0.4f * r * r;
            // About a crosswise axis the cylinder has length 2 * hh, hence 4 * hh * hh. Each half
            // ball is shifted out by hh, and since its own centre of mass lies 3/8 r further out,
            // the shift adds the mixed term 0.75 * hh * r.
            inertia[1][1] = inertia[2][2] = cylinder * (3.0f * r * r + 4.0f * hh * hh) / 12.0f +
                                            ball * (0.4f * r * r + hh * hh + 0.75f * hh * r);
            return true;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            // Tetrahedra from the origin to each hull triangle.
            const PxConvexMesh& mesh = *g.convexMesh;
            const PxVec3* v = mesh.getVertices();
            const uint16_t* t = mesh.getTriangles();
            double total = 0.0;
            double cx = 0.0, cy = 0.0, cz = 0.0;
            double covariance[3][3] = {};
            for (uint32_t i = 0; i < mesh.getNbTriangles(); ++i)
            {
                const PxVec3 a = v[t[3 * i]].multiply(g.meshScale), b = v[t[3 * i + 1]].multiply(g.meshScale),
                             c = v[t[3 * i + 2]].multiply(g.meshScale);
                // The determinant is signed: triangles whose outer side faces the origin subtract,
                // so the sum is right even if the origin lies outside the hull. It depends on
                // consistent outward winding.
                const double det = a.dot(b.cross(c));
                const double tetra = det / 6.0;
                total += tetra;
                // The centroid of a tetrahedron is the mean of its four corners; the fourth is the
                // origin and adds nothing, hence the division by 4.
                cx += tetra * (a.x + b.x + c.x) / 4.0;
                cy += tetra * (a.y + b.y + c.y) / 4.0;
                cz += tetra * (a.z + b.z + c.z) / 4.0;
                const double p[3][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
                for (int r = 0; r < 3; ++r)
                    for (int s = 0; s < 3; ++s)
                    {
                        // Second moment of a tetrahedron with one corner at the origin.
                        double sum = 0.0;
                        for (int k = 0; k < 3; ++k)
                            sum += p[k][r] * p[k][s];
                        sum += (p[0][r] + p[1][r] + p[2][r]) * (p[0][s] + p[1][s] + p[2][s]);
                        // For corners (1, 0, 0), (0, 1, 0) and (0, 0, 1), det is 1 and the xx sum
                        // is 1 + 1 = 2, giving 2 / 120 = 1/60.
                        covariance[r][s] += det * sum / 120.0;
                    }
            }
            // Written as a negation so that NaN fails too, along with flat hulls and those wound
            // inwards.
            if (!(total > 1e-12))
                return false;
            volume = static_cast<float>(total);
            centre = PxVec3(static_cast<float>(cx / total), static_cast<float>(cy / total), static_cast<float>(cz / total));
            const double c[3] = {centre.x, centre.y, centre.z};
            // The parallel axis theorem moves the second moments from the origin to the centre of
            // mass.
            double moved[3][3];
            for (int r = 0; r < 3; ++r)
                for (int s = 0; s < 3; ++s)
                    moved[r][s] = covariance[r][s] - total * c[r] * c[s];
            // Inertia is the trace on the diagonal minus the moments, so the xx entry becomes yy +
            // zz.
            const double trace = moved[0][0] + moved[1][1] + moved[2][2];
            for (int r = 0; r < 3; ++r)
                for (int s = 0; s < 3; ++s)
                    inertia[r][s] = static_cast<float>((r == s ? trace : 0.0) - moved[r][s]);
            return true;
        }
        default:
            return false;
    }
}

// --------------------------------------------------------------------------- queries against one geometry

bool PxGeometryRaycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                       const PxTransform& pose, float maxDistance, PxRaycastHit& hit)
{
    // The negated comparison also rejects NaN, while zero and infinity pass. The direction's
    // length is not checked, yet it must be one for t to be a distance. A miss leaves hit
    // untouched.
    if (!geometry.isValid() || !(maxDistance >= 0.0f) || !origin.isFinite() || !unitDir.isFinite())
        return false;
    float t = 0.0f;
    PxVec3 normal;
    switch (geometry.type)
    {
        case PxGeometryType::eSPHERE:
            if (!RaySphere(origin, unitDir, pose.p, geometry.radius, maxDistance, t, normal))
                return false;
            break;
        case PxGeometryType::eBOX:
        {
            PxVec3 local;
            bool inside = false;
            // The pose only rotates and moves, so the distance found in the local frame holds in
            // the world as well.
            if (!RayBoxLocal(pose.transformInv(origin), pose.q.rotateInv(unitDir), geometry.halfExtents, maxDistance,
                             t, local, inside))
                return false;
            normal = inside ? -unitDir : pose.q.rotate(local);
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            PxVec3 local;
            if (!RayCapsuleLocal(pose.transformInv(origin), pose.q.rotateInv(unitDir), geometry.radius,
                                 geometry.halfHeight, maxDistance, t, local))
                return false;
            // A start inside sets t to exactly 0, which makes the equality test reliable; the
            // world direction is then used directly instead of being rotated there and back.
            normal = t == 0.0f ? -unitDir : pose.q.rotate(local);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            PxVec3 local;
            const PxVec3 localDir = pose.q.rotateInv(unitDir);
            if (!RayConvexLocal(*geometry.convexMesh, geometry.meshScale, pose.transformInv(origin), localDir,
                                maxDistance, t, local))
                return false;
            normal = t == 0.0f ? -unitDir : pose.q.rotate(local);
            break;
        }
        case PxGeometryType::eTRIANGLEMESH:
        case PxGeometryType::eHEIGHTFIELD:
            // Returns at once because RayConcave fills the whole hit, including the face index and
            // barycentrics that the code below would overwrite.
            return RayConcave(origin, unitDir, geometry, pose, maxDistance, hit);
        default:
            return false;
    }
    hit.distance = t;
    hit.position = origin + unitDir * t;
    hit.normal = normal;
    hit.faceIndex = 0xFFFFFFFFu;
    hit.u = hit.v = 0.0f;
    return true;
}

bool PxGeometryOverlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1,
                       const PxTransform& pose1)
{
    if (!geometry0.isValid() || !geometry1.isValid())
        return false;
    // Disjoint bounds settle the answer before any Bullet shape is allocated.
    if (!GeometryBounds(geometry0, pose0).intersects(GeometryBounds(geometry1, pose1)))
        return false;
    const bool convex0 = IsConvexType(geometry0.type), convex1 = IsConvexType(geometry1.type);
    // Two concave geometries are not tested against each other and count as not overlapping.
    if (!convex0 && !convex1)
        return false;
    // The convex one is tested against the other.
    const PxGeometry& convexGeometry = convex0 ? geometry0 : geometry1;
    const PxTransform& convexPose = convex0 ? pose0 : pose1;
    const PxGeometry& otherGeometry = convex0 ? geometry1 : geometry0;
    const PxTransform& otherPose = convex0 ? pose1 : pose0;
    PxVec3 convexOffset, otherOffset;
    // Nothing returns between here and the two deletes, so both shapes are freed even if one could
    // not be created; deleting null does nothing.
    btCollisionShape* convexShape = CreateCollisionShape(convexGeometry, convexOffset);
    btCollisionShape* otherShape = CreateCollisionShape(otherGeometry, otherOffset);
    bool overlaps = false;
    if (convexShape != nullptr && otherShape != nullptr)
    {
        const btTransform convexAt = ToBullet(convexPose * PxTransform(convexOffset));
        const btTransform otherAt = ToBullet(otherPose * PxTransform(otherOffset));
        if (otherShape->isConvex())
        {
            overlaps = ConvexPairOverlap(static_cast<btConvexShape*>(convexShape), convexAt,
                                         static_cast<btConvexShape*>(otherShape), otherAt);
        }
        else if (otherShape->isConcave())
        {
            // The concave shape's triangles near the convex one, in the concave shape's frame.
            const btTransform convexInOther = otherAt.inverse() * convexAt;
            btVector3 lo, hi;
            // The box is taken in the concave shape's frame because processAllTriangles compares
            // it with triangles in that frame.
            convexShape->getAabb(convexInOther, lo, hi);
            KitTriangleOverlap callback(*static_cast<btConvexShape*>(convexShape), convexInOther);
            static_cast<btConcaveShape*>(otherShape)->processAllTriangles(&callback, lo, hi);
            overlaps = callback.overlaps;
        }
    }
    delete convexShape;
    delete otherShape;
    return overlaps;
}
} // namespace physx
