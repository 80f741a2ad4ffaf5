/*
 * Wraps one libtess2 object behind ITessellator, so that outline contours go in as float pairs and
 * triangles come out. The calls must run in order: each contour is added, Tessellate runs once,
 * then the getters read the result. m_Tessellated records whether that run succeeded, and until it
 * is true the getters return zero or null without asking the library. If creation failed, contours
 * are ignored and Tessellate returns false.
 */
#include "Runtime/Camera/Culling/Tessellator.h"

#include <climits>

// The package ships the shared library without headers; these are the few entry
// points used, as the library exports them (coordinates are floats, indices ints).
extern "C"
{
    // C linkage carries no parameter types, so a declaration here that differs from the library's
    // would still link and then pass wrong arguments.
    struct TESStesselator;
    TESStesselator* tessNewTess(void* allocator);
    void tessDeleteTess(TESStesselator* tess);
    void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);
    int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                      const float* normal);
    int tessGetVertexCount(TESStesselator* tess);
    const float* tessGetVertices(TESStesselator* tess);
    int tessGetElementCount(TESStesselator* tess);
    const int* tessGetElements(TESStesselator* tess);
}

namespace
{
// The library's enumerations.
constexpr int kTessWindingNonZero = 1;
constexpr int kTessElementPolygons = 0;
} // namespace

static TESStesselator* Libtess2Object(void* tess)
{
    return static_cast<TESStesselator*>(tess);
}

Libtess2Tessellator::Libtess2Tessellator()
{
    // A null allocator selects the library's default one.
    m_Tess = tessNewTess(nullptr);
}

Libtess2Tessellator::~Libtess2Tessellator()
{
    if (m_Tess != nullptr)
        tessDeleteTess(Libtess2Object(m_Tess));
}

void Libtess2Tessellator::AddContour(const float* points, size_t stride, int count)
{
    // The library takes the stride as an int, so a larger value is dropped here before the cast
    // could change it.
    if (m_Tess == nullptr || count <= 0 || stride > static_cast<size_t>(INT_MAX))
        return;
    tessAddContour(Libtess2Object(m_Tess), 2, points, static_cast<int>(stride), count);
}

bool Libtess2Tessellator::Tessellate()
{
    if (m_Tess == nullptr)
        return false;
    // Polygons of at most 3 corners make each element a triangle of three indices; 2 is the floats
    // per vertex. The library returns 0 on failure.
    m_Tessellated =
        tessTesselate(Libtess2Object(m_Tess), kTessWindingNonZero, kTessElementPolygons, 3, 2, nullptr) != 0;
    return m_Tessellated;
}

int Libtess2Tessellator::GetVertexCount() const
{
    return m_Tessellated ? tessGetVertexCount(Libtess2Object(m_Tess)) : 0;
}

const float* Libtess2Tessellator::GetVertices() const
{
    return m_Tessellated ? tessGetVertices(Libtess2Object(m_Tess)) : nullptr;
}

int Libtess2Tessellator::GetTriangleCount() const
{
    return m_Tessellated ? tessGetElementCount(Libtess2Object(m_Tess)) : 0;
}

const int* Libtess2Tessellator::GetTriangles() const
{
    return m_Tessellated ? tessGetElements(Libtess2Object(m_Tess)) : nullptr;
}
