/*
 * Turns points and triangles into one flat byte layout, and builds from it the convex and triangle
 * meshes that a PxPhysics keeps. Both cook methods first reduce their input to vertices and 16-bit
 * triangles, then hand it to WriteCooked; both create methods get the same arrays back through
 * ReadCookedMesh. Writer and reader therefore have to agree on the order header, vertices,
 * triangles, padding, remap table, and a change to one needs the same change in the other. Height
 * fields skip the stream and are copied straight from their descriptor. The owner's lists of live
 * meshes are shared state: they are changed and counted under mMeshLock, and the last release
 * takes a mesh out again.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include "Platform/PhysX/PhysX.h"
#include "Platform/PhysX/PhysXInternal.h"

// Cooking into the kit's stream format and meshes read back from it. Cooked bytes come
// from files and bundles, so the reader checks everything before it builds anything:
// magic, version, kind, flags, counts, every index, and it grows its buffers only by the
// bytes the stream really delivers.

namespace physx
{
namespace
{
constexpr uint32_t kCookedTriangles = 0;
constexpr uint32_t kCookedConvex = 1;
constexpr uint32_t kCookedHasRemap = 1;
// A 16-bit index reaches 0 to 65535, so 65536 vertices is the most a cooked triangle can address.
constexpr uint32_t kCookedMaxMeshVertices = 65536;
// Coordinates beyond this cannot be handled by the collision library's trees.
constexpr float kCookedCoordinateLimit = 1e8f;
// The most a read buffer grows ahead of the data: a header that promises gigabytes costs one chunk
// of 64 KiB before the short read shows.
constexpr uint32_t kCookedReadChunk = 64 * 1024;

// The first bytes of a cooked mesh, written and read as raw memory in the machine's own byte
// order. Field order and sizes are thus part of the format. kind and flags take the kCooked
// constants, and the two counts give the length of everything that follows.
struct CookedHeader
{
    uint32_t magic = PxCooking::kMagic;
    uint32_t version = PxCooking::kVersion;
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
};
// Six 32-bit fields without padding; a field of another size would shift the data behind the
// header.
static_assert(sizeof(CookedHeader) == 24);

// Used on both sides: cooking drops points that fail it, reading refuses the whole mesh. The limit
// itself still passes, and a NaN or infinity in one coordinate is enough to fail.
bool UsableCookedVertex(const PxVec3& v)
{
    return v.isFinite() && std::fabs(v.x) <= kCookedCoordinateLimit && std::fabs(v.y) <= kCookedCoordinateLimit &&
           std::fabs(v.z) <= kCookedCoordinateLimit;
}

// Puts bytes into a stream and remembers the first failure, so callers can write a whole mesh
// without testing each step and ask Ok once at the end.
class CookedWriter
{
public:
    explicit CookedWriter(PxOutputStream& stream) : m_Stream(stream) {}
    void Bytes(const void* data, size_t count)
    {
        // After a failure nothing more is sent, as later blocks would land at the wrong offset. An
        // empty block is no failure.
        if (!m_Ok || count == 0)
            return;
        m_Ok = m_Stream.write(data, static_cast<uint32_t>(count)) == count;
        m_Written += count;
    }
    // Fills up to the next multiple of 4, counted from the writer's first byte. Five triangles are
    // 15 indices or 30 bytes; header and vertices are multiples of 4 already, so 2 zero bytes
    // follow.
    void Pad()
    {
        const uint8_t zeros[4] = {0, 0, 0, 0};
        if (m_Written % 4 != 0)
            Bytes(zeros, 4 - m_Written % 4);
    }
    bool Ok() const { return m_Ok; }

private:
    PxOutputStream& m_Stream;
    bool m_Ok = true;
    size_t m_Written = 0;
};

// Writes the one layout both kinds share. A null remap leaves the table out and clears its flag;
// otherwise it must hold one entry per triangle, because the reader takes its length from
// triangleCount.
void WriteCooked(CookedWriter& writer, uint32_t kind, const std::vector<PxVec3>& vertices,
                 const std::vector<uint16_t>& triangles, const std::vector<uint32_t>* remap)
{
    CookedHeader header;
    header.kind = kind;
    header.flags = remap != nullptr ? kCookedHasRemap : 0;
    header.vertexCount = static_cast<uint32_t>(vertices.size());
    header.triangleCount = static_cast<uint32_t>(triangles.size() / 3);
    writer.Bytes(&header, sizeof(header));
    writer.Bytes(vertices.data(), vertices.size() * sizeof(PxVec3));
    writer.Bytes(triangles.data(), triangles.size() * sizeof(uint16_t));
    // Brings the remap table to a 4-byte offset. The reader skips these bytes by the same rule,
    // and they are written even when no table follows.
    writer.Pad();
    if (remap != nullptr)
        writer.Bytes(remap->data(), remap->size() * sizeof(uint32_t));
}

// Exactly count bytes from the stream, taken in chunks so that a count the data cannot
// back never turns into one big allocation.
bool ReadCookedBytes(PxInputStream& stream, size_t count, std::vector<uint8_t>& out)
{
    // The loop counts progress by out.size(), so leftovers from an earlier use would pass for
    // bytes already read.
    out.clear();
    while (out.size() < count)
    {
        // For 150000 bytes the chunks are 65536, 65536 and 18928.
        const size_t chunk = std::min<size_t>(kCookedReadChunk, count - out.size());
        const size_t at = out.size();
        out.resize(at + chunk);
        const uint32_t got = stream.read(out.data() + at, static_cast<uint32_t>(chunk));
        if (got != chunk)
        {
            // Keeps just what arrived; the min guards against a stream that reports more than it
            // was asked for.
            out.resize(at + std::min<size_t>(got, chunk));
            return false;
        }
    }
    return true;
}

// Reads into bytes first and sizes the typed array only once all of them are there, so a false
// count fails before out is touched. T has to be plain data, since its values are copied in as raw
// memory.
template <class T>
bool ReadCookedArray(PxInputStream& stream, size_t count, std::vector<T>& out)
{
    std::vector<uint8_t> bytes;
    if (!ReadCookedBytes(stream, count * sizeof(T), bytes))
        return false;
    out.resize(count);
    // An empty vector's data() may be null, which memcpy must not be given even for a length of 0.
    if (count != 0)
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return true;
}

// What the reader found wrong, or null; fills the arrays of a whole, consistent stream.
const char* ReadCookedMesh(PxInputStream& stream, uint32_t kind, std::vector<PxVec3>& vertices,
                           std::vector<uint16_t>& triangles, std::vector<uint32_t>& remap)
{
    // The checks run from the outside in: magic and version first, because the other fields mean
    // nothing in a foreign format, then the counts, because they size the reads below. An early
    // return can leave the output arrays partly filled, so the caller must not use them when it
    // gets a message.
    CookedHeader header;
    if (stream.read(&header, sizeof(header)) != sizeof(header))
        return "the data is too short for a cooked mesh";
    if (header.magic != PxCooking::kMagic)
        return "the data is not a cooked mesh";
    if (header.version != PxCooking::kVersion)
        return "the mesh was cooked in another format version";
    if (header.kind != kind)
        return kind == kCookedConvex ? "the data holds a triangle mesh, not a convex mesh"
                                     : "the data holds a convex mesh, not a triangle mesh";
    if ((header.flags & ~kCookedHasRemap) != 0)
        return "the cooked mesh has unknown flags";
    if (kind == kCookedConvex)
    {
        // A closed hull has at least four vertices and four faces, at most 2V - 4 faces.
        if (header.vertexCount < 4 || header.vertexCount > PxCooking::kMaxConvexVertices)
            return "the convex mesh's vertex count is out of range";
        if (header.triangleCount < 4 || header.triangleCount > 2 * header.vertexCount)
            return "the convex mesh's triangle count is out of range";
        if ((header.flags & kCookedHasRemap) != 0)
            return "a convex mesh has no remap table";
    }
    else
    {
        if (header.vertexCount < 3 || header.vertexCount > kCookedMaxMeshVertices)
            return "the triangle mesh's vertex count is out of range";
        if (header.triangleCount == 0)
            return "the triangle mesh has no triangles";
    }
    if (!ReadCookedArray(stream, header.vertexCount, vertices))
        return "the cooked vertices are cut short";
    for (const PxVec3& v : vertices)
        if (!UsableCookedVertex(v))
            return "a cooked vertex is not a finite coordinate";
    // Widened before the multiplication: a triangleCount of 1431655766 times 3 would wrap to 2 in
    // 32 bits and pass for a tiny mesh.
    if (!ReadCookedArray(stream, static_cast<size_t>(header.triangleCount) * 3, triangles))
        return "the cooked triangles are cut short";
    // The mesh builders index the vertices without a test of their own and rely on this loop.
    for (uint16_t index : triangles)
        if (index >= header.vertexCount)
            return "a cooked triangle names a vertex past the vertex count";
    // An odd number of indices, which means an odd number of triangles, leaves 2 bytes of padding
    // to skip. Their value is not looked at.
    if ((triangles.size() * sizeof(uint16_t)) % 4 != 0)
    {
        uint16_t pad = 0;
        if (stream.read(&pad, sizeof(pad)) != sizeof(pad))
            return "the cooked triangles are cut short";
    }
    // Without the flag, remap stays as the caller passed it, which is empty in both create
    // methods.
    if ((header.flags & kCookedHasRemap) != 0 && !ReadCookedArray(stream, header.triangleCount, remap))
        return "the cooked remap table is cut short";
    return nullptr;
}

// The hull of the points; false when they span no volume.
bool ComputeHull(const std::vector<float>& coordinates, btConvexHullComputer& hull)
{
    const int count = static_cast<int>(coordinates.size() / 3);
    if (count < 4)
        return false;
    // The two zeros ask for no shrinking, so the hull passes through the outermost points
    // themselves. Bullet answers with the amount shrunk, negative on failure.
    const btScalar shrunk = hull.compute(coordinates.data(), static_cast<int>(3 * sizeof(float)), count, 0.0f, 0.0f);
    // The simplest solid, a tetrahedron, has four vertices and four faces; a flat set of points
    // comes out with fewer faces.
    return shrunk >= 0.0f && hull.vertices.size() >= 4 && hull.faces.size() >= 4;
}

// Evenly spread directions: the hull's supporting vertices along them keep its shape.
void SupportPoints(const btConvexHullComputer& hull, uint32_t limit, std::vector<float>& out)
{
    // Walks a spiral from one pole of the unit sphere to the other, turning by the golden angle at
    // each step, and takes the hull vertex lying farthest along each direction. Several directions
    // can meet the same vertex, so the result holds at most limit points and often fewer. Each
    // direction scans all vertices, so the cost is limit times the vertex count.
    out.clear();
    std::vector<bool> taken(static_cast<size_t>(hull.vertices.size()), false);
    const float golden = 2.39996323f;
    for (uint32_t i = 0; i < limit; ++i)
    {
        // Heights at the middle of equal bands: a limit of 4 gives 0.75, 0.25, -0.25 and -0.75,
        // never the poles themselves.
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(limit);
        // Radius of the sphere's circle at height y; the max keeps a rounding error from reaching
        // the square root as a negative number.
        const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        const float a = golden * static_cast<float>(i);
        const btVector3 direction(r * std::cos(a), y, r * std::sin(a));
        int best = 0;
        btScalar bestDot = -BT_LARGE_FLOAT;
        for (int v = 0; v < hull.vertices.size(); ++v)
        {
            const btScalar d = hull.vertices[v].dot(direction);
            // The strict comparison lets the lowest index win a tie, so the same hull gives the
            // same selection each time.
            if (d > bestDot)
            {
                bestDot = d;
                best = v;
            }
        }
        if (taken[static_cast<size_t>(best)])
            continue;
        taken[static_cast<size_t>(best)] = true;
        out.push_back(hull.vertices[best].x());
        out.push_back(hull.vertices[best].y());
        out.push_back(hull.vertices[best].z());
    }
}

// Derives one plane per triangle, in triangle order, with the unit normal given by the winding. A
// point p is in front of the plane when normal.dot(p) + offset is positive. At the first triangle
// without a usable normal it sets degenerate and stops, leaving the arrays short.
void BuildPlanes(const std::vector<PxVec3>& vertices, const std::vector<uint16_t>& triangles,
                 std::vector<PxVec3>& normals, std::vector<float>& offsets, bool& degenerate)
{
    degenerate = false;
    normals.clear();
    offsets.clear();
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        const PxVec3& a = vertices[triangles[i]];
        const PxVec3 n = (vertices[triangles[i + 1]] - a).cross(vertices[triangles[i + 2]] - a);
        const float length = n.magnitude();
        // Written as a negation so that a NaN length is caught too; an infinite one would turn the
        // unit normal into zeros.
        if (!(length > 0.0f) || !std::isfinite(length))
        {
            degenerate = true;
            return;
        }
        const PxVec3 unit = n * (1.0f / length);
        normals.push_back(unit);
        // For the normal (0, 1, 0) and a corner at height 2 the offset is -2, so a point at height
        // 5 lies 3 in front.
        offsets.push_back(-unit.dot(a));
    }
}
} // namespace

// --------------------------------------------------------------------------- cooking

PxCooking* PxCreateCooking(uint32_t version, PxFoundation& foundation, const PxCookingParams& params)
{
    if (version != kPxPhysicsVersion)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCreateCooking: version mismatch");
        return nullptr;
    }
    void* block = foundation.getAllocatorCallback().allocate(sizeof(PxCooking), "PxCooking", __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Built in place inside the foundation's memory, which is why release runs the destructor by
    // hand instead of using delete.
    return new (block) PxCooking(foundation, params);
}

void PxCooking::release()
{
    // Copied out first, because the members may no longer be read once the destructor has run.
    PxFoundation* foundation = mFoundation;
    this->~PxCooking();
    foundation->getAllocatorCallback().deallocate(this);
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
{
    if (desc.points.data == nullptr || desc.points.count < 4 || desc.points.stride < sizeof(PxVec3))
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookConvexMesh: a hull needs at least four points");
        return false;
    }
    // A caller's limit outside the range is moved to its nearest end, not refused. Four is the
    // least a solid needs.
    const uint32_t limit = std::clamp<uint32_t>(desc.vertexLimit, 4u, kMaxConvexVertices);
    std::vector<float> coordinates;
    coordinates.reserve(static_cast<size_t>(desc.points.count) * 3);
    const auto* bytes = static_cast<const uint8_t*>(desc.points.data);
    for (uint32_t i = 0; i < desc.points.count; ++i)
    {
        PxVec3 p;
        // Copied byte by byte since the caller's stride need not keep the points aligned for a
        // float.
        std::memcpy(&p, bytes + static_cast<size_t>(i) * desc.points.stride, sizeof(p));
        // A bad point is left out and the hull is made of the rest; if too few remain, ComputeHull
        // refuses them.
        if (!UsableCookedVertex(p))
            continue;
        coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    }
    btConvexHullComputer hull;
    bool made = ComputeHull(coordinates, hull);
    // Too many hull vertices: keep those that support the hull along evenly spread directions.
    for (uint32_t directions = limit; made && static_cast<uint32_t>(hull.vertices.size()) > limit && directions >= 4;
         directions = directions * 3 / 4)
    {
        // The hull of all points is made anew because ComputeHull overwrites hull. Support is thus
        // picked from the full shape, not from one already thinned. SupportPoints returns at most
        // directions points, and a hull has no more vertices than the points it is made of. If the
        // selection spans no volume, made ends the loop and the error below follows.
        btConvexHullComputer full;
        full.compute(coordinates.data(), static_cast<int>(3 * sizeof(float)), static_cast<int>(coordinates.size() / 3),
                     0.0f, 0.0f);
        std::vector<float> support;
        SupportPoints(full, directions, support);
        made = ComputeHull(support, hull);
    }
    if (!made || static_cast<uint32_t>(hull.vertices.size()) > limit)
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookConvexMesh: the points span no volume");
        return false;
    }
    std::vector<PxVec3> vertices;
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(FromBullet(hull.vertices[i]));
    PxVec3 centroid;
    for (const PxVec3& v : vertices)
        centroid += v;
    // The average of a solid hull's vertices lies strictly inside it, which makes it a reference
    // for telling outward from inward below.
    centroid = centroid * (1.0f / static_cast<float>(vertices.size()));
    // Each face polygon as a fan, wound to face out.
    std::vector<uint16_t> triangles;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        std::vector<uint16_t> polygon;
        // Bullet stores for each face the index of one of its edges; following getNextEdgeOfFace
        // goes round the face and back to that edge.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first;
        do
        {
            polygon.push_back(static_cast<uint16_t>(edge->getTargetVertex()));
            // The size test ends the walk even if the ring never returns to its first edge, since
            // a face cannot have more corners than the hull has vertices.
            edge = edge->getNextEdgeOfFace();
        } while (edge != first && polygon.size() <= vertices.size());
        // A polygon of n corners gives n - 2 triangles: corners 0 to 4 become (0,1,2), (0,2,3) and
        // (0,3,4).
        for (size_t i = 1; i + 1 < polygon.size(); ++i)
        {
            uint16_t a = polygon[0], b = polygon[i], c = polygon[i + 1];
            const PxVec3 n = (vertices[b] - vertices[a]).cross(vertices[c] - vertices[a]);
            // Three corners in a line have no normal, and createConvexMesh would refuse the whole
            // hull for one such triangle.
            if (!(n.magnitudeSquared() > 0.0f))
                continue;
            // A normal that points back towards the centroid faces inward; exchanging two corners
            // turns it round. The plane normals made on loading depend on this winding.
            if (n.dot(vertices[a] - centroid) < 0.0f)
                std::swap(b, c);
            triangles.insert(triangles.end(), {a, b, c});
        }
    }
    // The same bounds ReadCookedMesh sets, 4 triangles (12 indices) up to twice the vertex count,
    // so a hull that passes here is not turned down for its count on loading.
    if (triangles.size() < 12 || triangles.size() / 3 > 2 * vertices.size())
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookConvexMesh: the points span no volume");
        return false;
    }
    CookedWriter writer(stream);
    WriteCooked(writer, kCookedConvex, vertices, triangles, nullptr);
    // False when the stream took less than it was given; what was already written stays in the
    // stream.
    return writer.Ok();
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    const bool shortIndices = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const uint32_t indexSize = shortIndices ? 2u : 4u;
    // The triangle stride must hold three whole indices: 6 bytes for 16-bit ones, 12 for 32-bit
    // ones.
    if (desc.points.data == nullptr || desc.points.count < 3 || desc.points.stride < sizeof(PxVec3) ||
        desc.triangles.data == nullptr || desc.triangles.count == 0 || desc.triangles.stride < 3 * indexSize)
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookTriangleMesh: the descriptor holds no triangles");
        return false;
    }
    // Tests the count given, before unused vertices are dropped, so a larger point list is refused
    // even if its triangles use just a few.
    if (desc.points.count > kCookedMaxMeshVertices)
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookTriangleMesh: more than 65536 vertices");
        return false;
    }
    const auto* pointBytes = static_cast<const uint8_t*>(desc.points.data);
    std::vector<PxVec3> source(desc.points.count);
    for (uint32_t i = 0; i < desc.points.count; ++i)
        std::memcpy(&source[i], pointBytes + static_cast<size_t>(i) * desc.points.stride, sizeof(PxVec3));
    const auto* triangleBytes = static_cast<const uint8_t*>(desc.triangles.data);
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    // kept holds three source indices per surviving triangle, and remap the source number of that
    // triangle. Both grow together: if triangle 1 of 0 to 3 is dropped, remap becomes 0, 2, 3.
    std::vector<uint32_t> kept;
    std::vector<uint32_t> remap;
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        uint32_t index[3];
        const uint8_t* at = triangleBytes + static_cast<size_t>(t) * desc.triangles.stride;
        for (int k = 0; k < 3; ++k)
        {
            if (shortIndices)
            {
                uint16_t value;
                std::memcpy(&value, at + 2 * k, sizeof(value));
                index[k] = value;
            }
            else
            {
                std::memcpy(&index[k], at + 4 * k, sizeof(index[k]));
            }
            // Must come before the index is used on source. An index out of range fails the whole
            // cook, while the flawed triangles below are merely skipped.
            if (index[k] >= desc.points.count)
            {
                mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                   "PxCooking::cookTriangleMesh: a triangle names a vertex past the vertex count");
                return false;
            }
        }
        if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
            continue;
        const PxVec3& a = source[index[0]];
        const PxVec3& b = source[index[1]];
        const PxVec3& c = source[index[2]];
        if (!UsableCookedVertex(a) || !UsableCookedVertex(b) || !UsableCookedVertex(c))
            continue;
        // Catches corners that differ by index but coincide or lie in a line.
        if (!((b - a).cross(c - a).magnitudeSquared() > 0.0f))
            continue;
        // Exchanging two corners reverses the winding and with it the side the triangle faces.
        if (flip)
            std::swap(index[1], index[2]);
        kept.insert(kept.end(), {index[0], index[1], index[2]});
        remap.push_back(t);
    }
    if (kept.empty())
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookTriangleMesh: no triangle has an area");
        return false;
    }
    // Only the vertices the kept triangles use, in their first order.
    std::vector<int32_t> compacted(desc.points.count, -1);
    std::vector<PxVec3> vertices;
    std::vector<uint16_t> triangles;
    triangles.reserve(kept.size());
    for (uint32_t index : kept)
    {
        // -1 marks a vertex not yet met. Kept indices 7, 2, 9, 2, 7, 4 store the vertices 7, 2, 9,
        // 4 and become 0, 1, 2, 1, 0, 3. The new indices fit 16 bits because the point count was
        // limited above.
        if (compacted[index] < 0)
        {
            compacted[index] = static_cast<int32_t>(vertices.size());
            vertices.push_back(source[index]);
        }
        triangles.push_back(static_cast<uint16_t>(compacted[index]));
    }
    CookedWriter writer(stream);
    // Without the table, the link from a cooked triangle to its source triangle is lost whenever
    // triangles were dropped.
    WriteCooked(writer, kCookedTriangles, vertices, triangles, mParams.suppressTriangleMeshRemapTable ? nullptr : &remap);
    return writer.Ok();
}

// --------------------------------------------------------------------------- meshes from streams

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    std::vector<PxVec3> vertices;
    std::vector<uint16_t> triangles;
    std::vector<uint32_t> remap;
    const char* problem = ReadCookedMesh(stream, kCookedConvex, vertices, triangles, remap);
    std::vector<PxVec3> normals;
    std::vector<float> offsets;
    bool degenerate = false;
    // The planes are not in the stream but computed here, and only from arrays that passed the
    // reader, as BuildPlanes indexes the vertices unchecked.
    if (problem == nullptr)
    {
        BuildPlanes(vertices, triangles, normals, offsets, degenerate);
        if (degenerate)
            problem = "a cooked hull triangle has no area";
    }
    if (problem != nullptr)
    {
        std::string message = std::string("PxPhysics::createConvexMesh: ") + problem;
        Report(PxErrorCode::eINVALID_PARAMETER, message.c_str());
        return nullptr;
    }
    PxConvexMesh* mesh = New<PxConvexMesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->mOwner = this;
    mesh->mVertices = std::move(vertices);
    mesh->mTriangles = std::move(triangles);
    mesh->mPlaneNormals = std::move(normals);
    mesh->mPlaneOffsets = std::move(offsets);
    // Taken only once the mesh is complete, so reading and plane building do not hold up other
    // threads, and a mesh found in the list is ready for use.
    std::lock_guard<std::mutex> lock(mMeshLock);
    mConvexMeshes.push_back(mesh);
    return mesh;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    std::vector<PxVec3> vertices;
    std::vector<uint16_t> triangles;
    std::vector<uint32_t> remap;
    if (const char* problem = ReadCookedMesh(stream, kCookedTriangles, vertices, triangles, remap))
    {
        std::string message = std::string("PxPhysics::createTriangleMesh: ") + problem;
        Report(PxErrorCode::eINVALID_PARAMETER, message.c_str());
        return nullptr;
    }
    PxTriangleMesh* mesh = New<PxTriangleMesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->mOwner = this;
    // The arrays have to reach their final place before the description below is filled in: Bullet
    // keeps pointers into them and copies nothing. Resizing either vector later would leave the
    // tree with dangling pointers.
    mesh->mVertices = std::move(vertices);
    mesh->mTriangles = std::move(triangles);
    mesh->mRemap = std::move(remap);
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(mesh->mTriangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->mTriangles.data());
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = static_cast<int>(mesh->mVertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->mVertices.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    mesh->mTriangleArray = new btTriangleIndexVertexArray();
    // The index type has to be given here as well, because addIndexedMesh overwrites the one in
    // part with its argument, which is a 32-bit integer by default.
    mesh->mTriangleArray->addIndexedMesh(part, PHY_SHORT);
    // The two flags ask for quantised bounds and for the tree to be built at once, so the cost of
    // building falls on this call.
    mesh->mTree = new btBvhTriangleMeshShape(mesh->mTriangleArray, true, true);
    mesh->mTree->setMargin(0.01f);
    std::lock_guard<std::mutex> lock(mMeshLock);
    mTriangleMeshes.push_back(mesh);
    return mesh;
}

bool PxHeightFieldDesc::isValid() const
{
    // Two rows and two columns enclose one cell. The product is taken in 64 bits, as 65536 by
    // 65536 would wrap to 0 in 32; 4096 by 4096 is exactly the largest size allowed.
    return nbRows >= 2 && nbColumns >= 2 && samples != nullptr && sampleStride >= sizeof(PxHeightFieldSample) &&
           static_cast<uint64_t>(nbRows) * nbColumns <= (1u << 24);
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createHeightField: invalid height field descriptor");
        return nullptr;
    }
    PxHeightField* field = New<PxHeightField>();
    if (field == nullptr)
        return nullptr;
    field->mOwner = this;
    field->mRows = desc.nbRows;
    field->mColumns = desc.nbColumns;
    field->mHeights.resize(static_cast<size_t>(desc.nbRows) * desc.nbColumns);
    const auto* bytes = reinterpret_cast<const uint8_t*>(desc.samples);
    float lowest = 0.0f, highest = 0.0f;
    for (uint32_t row = 0; row < desc.nbRows; ++row)
    {
        for (uint32_t column = 0; column < desc.nbColumns; ++column)
        {
            PxHeightFieldSample sample;
            std::memcpy(&sample, bytes + (static_cast<size_t>(row) * desc.nbColumns + column) * desc.sampleStride,
                        sizeof(sample));
            const float height = static_cast<float>(sample.height);
            // The samples come row by row and are stored column by column, with the row running
            // fastest. With 3 rows and 4 columns, row 1 column 2 is read from sample 1 * 4 + 2 = 6
            // and stored at 2 * 3 + 1 = 7. getHeight relies on the same order.
            field->mHeights[static_cast<size_t>(column) * desc.nbRows + row] = height;
            // The range starts from the first sample; starting from 0 would give a field between 5
            // and 9 a minimum of 0.
            if (row == 0 && column == 0)
                lowest = highest = height;
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
        }
    }
    field->mMinHeight = lowest;
    field->mMaxHeight = highest;
    std::lock_guard<std::mutex> lock(mMeshLock);
    mHeightFields.push_back(field);
    return field;
}

float PxHeightField::getHeight(uint32_t row, uint32_t column) const
{
    // Outside the grid the answer is 0, which a caller cannot tell from a real height of 0.
    if (row >= mRows || column >= mColumns)
        return 0.0f;
    return mHeights[static_cast<size_t>(column) * mRows + row];
}

// --------------------------------------------------------------------------- releases

void PxConvexMesh::release()
{
    // Each call gives up one reference, and only the one that reaches zero goes on. The test for
    // zero keeps the count from being taken below it.
    if (mReferences == 0 || --mReferences != 0)
        return;
    if (mOwner != nullptr)
    {
        {
            // The lock covers just the removal from the list; its block ends before Delete, which
            // destroys this object, so nothing may touch a member afterwards.
            std::lock_guard<std::mutex> lock(mOwner->mMeshLock);
            auto& list = mOwner->mConvexMeshes;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        mOwner->Delete(this);
    }
}

PxTriangleMesh::~PxTriangleMesh()
{
    // The tree refers to the triangle array and does not own it, so it goes first. Both were made
    // with plain new, unlike the mesh itself. The vectors they point into are destroyed after this
    // body.
    delete mTree;
    delete mTriangleArray;
}

void PxTriangleMesh::release()
{
    // Counts down as PxConvexMesh::release does; the last reference also frees the Bullet tree,
    // through the destructor that Delete runs.
    if (mReferences == 0 || --mReferences != 0)
        return;
    if (mOwner != nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(mOwner->mMeshLock);
            auto& list = mOwner->mTriangleMeshes;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        mOwner->Delete(this);
    }
}

void PxHeightField::release()
{
    if (mReferences == 0 || --mReferences != 0)
        return;
    if (mOwner != nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(mOwner->mMeshLock);
            auto& list = mOwner->mHeightFields;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        mOwner->Delete(this);
    }
}
} // namespace physx

namespace physx
{
uint32_t PxPhysics::getNbConvexMeshes() const
{
    // Other threads may be adding or releasing meshes, so the size is read under the lock; the
    // number can be out of date once it is returned.
    std::lock_guard<std::mutex> lock(mMeshLock);
    return static_cast<uint32_t>(mConvexMeshes.size());
}

uint32_t PxPhysics::getNbTriangleMeshes() const
{
    std::lock_guard<std::mutex> lock(mMeshLock);
    return static_cast<uint32_t>(mTriangleMeshes.size());
}

uint32_t PxPhysics::getNbHeightFields() const
{
    std::lock_guard<std::mutex> lock(mMeshLock);
    return static_cast<uint32_t>(mHeightFields.size());
}
} // namespace physx
