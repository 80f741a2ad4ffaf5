/*
 * Turns a set of outlines into triangles with 16-bit indices. Each path is copied, freed of
 * collinear points and handed to the tessellator as a contour; the corners of the resulting
 * triangles then pass through the welder, which fills the vertex array in order of first use.
 * Indices stay wide until the vertex count is known to fit, and rounding comes last so that it
 * cannot affect welding. On failure both output arrays are left empty.
 */
#include <cmath>

#include "Runtime/Camera/Culling/SpriteOutline.h"
#include "Runtime/Camera/Culling/Tessellator.h"
#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// 16-bit indices address this many vertices.
constexpr size_t kMaxTessellatedVertices = 65536;
// Corners of the tessellation closer than this on both axes become one vertex.
constexpr float kWeldTolerance = 0.00001f;

// Welding looks vertices up in a hash of small cells instead of comparing each corner
// with every vertex so far: the result is the same (the earliest vertex within the
// tolerance), but large outlines do not take quadratic time.
struct WeldCell
{
    int64_t x;
    int64_t y;
    bool operator==(const WeldCell& o) const { return x == o.x && y == o.y; }
};

// Equality of cells decides a match, so a hash collision costs time but does not change the
// result.
struct WeldCellHash
{
    size_t operator()(const WeldCell& c) const
    {
        uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(c.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Appends to the caller's array and keeps m_Next parallel to it, so that array must be empty at
// the start and changed by nothing else while the welder lives.
class OutlineVertexWelder
{
public:
    OutlineVertexWelder(dynamic_array<Vector2f>& vertices) : m_Vertices(vertices), m_Next(kMemDefault)
    {
        // CellOf stays within 2^60 either way, so no real cell can equal this key.
        m_Cells.SetEmptyKey(WeldCell{INT64_MIN, INT64_MIN});
    }

    size_t Weld(const Vector2f& v)
    {
        // The search reaches twice the tolerance, so rounding at a cell border cannot hide a
        // match. A cell is about 0.00098 wide, so this is usually one cell.
        const int64_t x0 = CellOf(v.x - 2.0f * kWeldTolerance), x1 = CellOf(v.x + 2.0f * kWeldTolerance);
        const int64_t y0 = CellOf(v.y - 2.0f * kWeldTolerance), y1 = CellOf(v.y + 2.0f * kWeldTolerance);
        size_t found = kNone;
        for (int64_t cx = x0; cx <= x1; ++cx)
        {
            for (int64_t cy = y0; cy <= y1; ++cy)
            {
                auto it = m_Cells.find(WeldCell{cx, cy});
                if (it == m_Cells.end())
                    continue;
                for (size_t k = it->second; k != kNone; k = m_Next[k])
                {
                    // Chains run from newest to oldest and several cells may hold a match, so the
                    // whole chain is searched for the lowest index.
                    if (k < found && CompareApproximately(m_Vertices[k], v, kWeldTolerance))
                        found = k;
                }
            }
        }
        if (found != kNone)
            return found;

        const size_t index = m_Vertices.size();
        m_Vertices.push_back(v);
        const WeldCell cell{CellOf(v.x), CellOf(v.y)};
        auto inserted = m_Cells.insert(std::make_pair(cell, index));
        // The old head must be linked before the next line replaces it: if vertex 7 joins a cell
        // headed by 3, m_Next[7] becomes 3 and the cell then holds 7.
        m_Next.push_back(inserted.second ? kNone : inserted.first->second);
        inserted.first->second = index;
        return index;
    }

private:
    // Ends a chain, and as the largest size_t it also lets the first match pass the k < found
    // test.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr double kCellsPerUnit = 1024.0;
    static constexpr double kCellLimit = 1152921504606846976.0; // 2^60

    // The cell of a coordinate, limited so that any float (NaN included) maps to one.
    static int64_t CellOf(float value)
    {
        // floor keeps cells equally wide on both sides of zero: 2.5 falls in cell 2560 and -0.0001
        // in cell -1.
        const double cell = std::floor(static_cast<double>(value) * kCellsPerUnit);
        // Written as a negation so that NaN, which fails every comparison, is caught before the
        // cast to an integer.
        if (!(cell > -kCellLimit))
            return -static_cast<int64_t>(kCellLimit);
        if (cell > kCellLimit)
            return static_cast<int64_t>(kCellLimit);
        return static_cast<int64_t>(cell);
    }

    dynamic_array<Vector2f>& m_Vertices;
    // Cell to the newest vertex in it; each vertex links to the one before it.
    DenseHashMap<WeldCell, size_t, WeldCellHash> m_Cells{0, kMemDefault};
    dynamic_array<size_t> m_Next;
};
} // namespace

bool TessellateOutlines(const OutlineSet& set, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
                        bool roundVertices)
{
    Libtess2Tessellator tessellator;
    return TessellateOutlines(set, vertices, indices, roundVertices, tessellator);
}

bool TessellateOutlines(const OutlineSet& set, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
                        bool roundVertices, ITessellator& tessellator)
{
    // An empty set counts as success and leaves both arrays as they were, because this comes
    // before the clearing.
    if (set.paths.empty())
        return true;
    vertices.clear();
    indices.clear();

    dynamic_array<OutlinePoint> contour(kMemDefault);
    for (const OutlinePath& path : set.paths)
    {
        // Works on a copy, since removing points changes the array and the set is const.
        contour = path.points;
        RemoveCollinearPoints(contour);
        if (!contour.empty())
            tessellator.AddContour(&contour[0].x, sizeof(OutlinePoint), static_cast<int>(contour.size()));
    }
    if (!tessellator.Tessellate())
        return false;

    const int vertexCount = tessellator.GetVertexCount();
    const int triangleCount = tessellator.GetTriangleCount();
    const float* tessVertices = tessellator.GetVertices();
    const int* triangles = tessellator.GetTriangles();
    // No triangles is a success with empty arrays, so this is decided before the pointers are
    // checked.
    if (triangleCount <= 0)
        return true;
    if (tessVertices == nullptr || triangles == nullptr || vertexCount <= 0)
        return false;

    dynamic_array<size_t> corners(kMemDefault);
    corners.reserve(static_cast<size_t>(triangleCount) * 3);
    {
        OutlineVertexWelder welder(vertices);
        for (size_t i = 0, n = static_cast<size_t>(triangleCount) * 3; i < n; ++i)
        {
            const int corner = triangles[i];
            // Checked before the corner is used to read the vertex array; earlier corners may
            // already have added vertices, hence the clearing.
            if (corner < 0 || corner >= vertexCount)
            {
                vertices.clear();
                return false;
            }
            // Vertices are pairs of floats: corner 5 reads floats 10 and 11. Triangles whose
            // corners weld together are kept, so there are still three indices per triangle.
            corners.push_back(welder.Weld(Vector2f(tessVertices[2 * static_cast<size_t>(corner)],
                                                   tessVertices[2 * static_cast<size_t>(corner) + 1])));
        }
    }

    // Indices past 16 bits would silently point at other vertices.
    if (vertices.size() > kMaxTessellatedVertices)
    {
        WarningString(FormatString("Outline tessellation failed: %zu vertices cannot be addressed by 16-bit indices "
                                   "(at most %zu).",
                                   vertices.size(), kMaxTessellatedVertices));
        vertices.clear();
        return false;
    }

    // At most 65536 vertices remain here, so the highest index, 65535, fits the cast.
    indices.reserve(corners.size());
    for (size_t corner : corners)
        indices.push_back(static_cast<uint16_t>(corner));
    if (roundVertices)
    {
        for (Vector2f& v : vertices)
        {
            // Halves go up: 2.5 becomes 3 and -2.5 becomes -2. Vertices that land on the same
            // point stay separate, so the indices remain valid.
            v.x = std::floor(v.x + 0.5f);
            v.y = std::floor(v.y + 0.5f);
        }
    }
    return true;
}
