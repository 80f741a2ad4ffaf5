// The culling box test over a prepared (four planes a step) frustum against a plain
// six-plane loop and the same loop written with glm; and the tessellation of a large
// traced outline against the GLU tessellator fed the same contours. Read ratios, not
// times.

#include "Bench/BenchMain.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Culling/SpriteOutline.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <benchmark/benchmark.h>

#include <GL/glu.h>
#include <glm/glm.hpp>

#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// Times three box-culling loops over one set of boxes and planes, and two tessellators over one
// traced outline. CullInputs and TessInputs are built from fixed seeds on first use, before the
// timed loops start, and are then shared as const, so the benchmarks in each group work on the
// same data. The culling loops count visible boxes, while the tessellation loops produce 16-bit
// index lists and report triangle counts.
constexpr int kBoxCount = 10000;

struct CullInputs
{
    Plane frustum[6];
    // Six planes at four to a group need two groups.
    OptimizedPlaneGroup prepared[2];
    int preparedCount = 0;
    std::vector<AABB> boxes;

    CullInputs()
    {
        // The six planes of a perspective camera looking down -z, inward facing.
        const float planes[6][4] = {
            {0.8f, 0, -0.6f, 0},  {-0.8f, 0, -0.6f, 0}, {0, 0.8f, -0.6f, 0},
            {0, -0.8f, -0.6f, 0}, {0, 0, -1, -0.3f},    {0, 0, 1, 100},
        };
        // A point is inside where normal.p + distance >= 0. The last two planes therefore keep z
        // between -100 and -0.3, and the first keeps x >= -7.5 at z = -10. The side normals have
        // unit length, as 0.64 + 0.36 = 1.
        for (int i = 0; i < 6; ++i)
            frustum[i] = Plane(Vector3f(planes[i][0], planes[i][1], planes[i][2]), planes[i][3]);
        preparedCount = PrepareOptimizedPlanes(frustum, 6, prepared);

        std::mt19937 random(1234);
        std::uniform_real_distribution<float> pos(-120.0f, 120.0f), size(0.1f, 4.0f);
        // Centres span -120 to 120 in x and y and -120 to 0 in z, so boxes fall inside, outside
        // and across the frustum planes.
        for (int i = 0; i < kBoxCount; ++i)
            boxes.push_back(AABB(Vector3f(pos(random), pos(random), pos(random) * 0.5f - 60.0f),
                                 Vector3f(size(random), size(random), size(random))));
    }
};

const CullInputs& GetCullInputs()
{
    static CullInputs inputs;
    return inputs;
}

void BM_CullBoxes_OptimizedPlanes(benchmark::State& state)
{
    const CullInputs& in = GetCullInputs();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : in.boxes)
            visible += IntersectAABBOptimizedPlanes(box, in.prepared, in.preparedCount);
        // Makes the count observable, so the compiler cannot drop the loop that computes it.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_CullBoxes_OptimizedPlanes);

// Peer: a plain loop over the six planes, one plane at a time.
void BM_CullBoxes_PlainLoop(benchmark::State& state)
{
    const CullInputs& in = GetCullInputs();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : in.boxes)
            visible += IntersectAABBPlaneBounds(box, in.frustum, 6);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_CullBoxes_PlainLoop);

// Peer: the same loop with glm vectors.
void BM_CullBoxes_GlmLoop(benchmark::State& state)
{
    const CullInputs& in = GetCullInputs();
    std::vector<glm::vec4> planes;
    // Conversion to glm types happens before the timed loop, so only the test itself is measured.
    for (const Plane& p : in.frustum)
        planes.push_back(glm::vec4(p.normal.x, p.normal.y, p.normal.z, p.distance));
    std::vector<glm::vec3> centers, extents;
    for (const AABB& box : in.boxes)
    {
        centers.push_back(glm::vec3(box.m_Center.x, box.m_Center.y, box.m_Center.z));
        extents.push_back(glm::vec3(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z));
    }
    for (auto _ : state)
    {
        int visible = 0;
        for (size_t b = 0; b < centers.size(); ++b)
        {
            bool inside = true;
            for (const glm::vec4& p : planes)
            {
                const glm::vec3 n(p);
                // Adding the extent projected on the normal tests the box corner farthest along
                // it. With the plane (0, 0, -1, -0.3) and z extent 1, centre z = 1 gives -0.3 - 1
                // + 1 = -0.3, outside; centre z = 0.5 gives 0.2, kept. A result of exactly 0
                // counts as inside.
                if (p.w + glm::dot(n, centers[b]) + glm::dot(glm::abs(n), extents[b]) < 0.0f)
                {
                    inside = false;
                    break;
                }
            }
            visible += inside;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_CullBoxes_GlmLoop);

// A large traced outline: a 1024 x 1024 blob with a wavy, ragged edge and a grid of
// holes, traced without simplification so that the contours keep thousands of points.
struct TessInputs
{
    OutlineSet set;
    std::vector<std::vector<double>> contours; // x, y, 0 per point, for GLU
    // Counted after collinear points are removed, so it is the number of points GLU receives.
    size_t pointCount = 0;

    TessInputs()
    {
        const int size = 1024;
        std::vector<ColorRGBA32> pixels(static_cast<size_t>(size * size), ColorRGBA32(0, 0, 0, 0));
        std::mt19937 random(99);
        std::uniform_real_distribution<float> wobble(0.0f, 1.0f);
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const float dx = x - 511.5f, dy = y - 511.5f;
                const float angle = std::atan2(dy, dx);
                // The radius stays between 395 and 449, short of the image border 511.5 from the
                // centre. The wobble is drawn anew for each pixel, which makes the edge ragged.
                const float radius = 420.0f + 25.0f * std::sin(angle * 80.0f) + 4.0f * wobble(random);
                const float r = std::sqrt(dx * dx + dy * dy);
                // Adding 1200, a multiple of 60, leaves the remainder unchanged. A hole covers
                // remainders between 16 and 44 on both axes: an offset of 30.5 gives 0.5 < 14, a
                // hole, while 60.5 gives 29.5, solid. The 330 limit keeps holes clear of the outer
                // edge, which is at least 395 out.
                const bool hole = std::fabs(std::fmod(std::fabs(dx) + 1200.0f, 60.0f) - 30.0f) < 14.0f &&
                                  std::fabs(std::fmod(std::fabs(dy) + 1200.0f, 60.0f) - 30.0f) < 14.0f && r < 330.0f;
                if (r < radius && !hole)
                    pixels[static_cast<size_t>(y * size + x)].a = 255;
            }
        }
        GenerateOutline(set, pixels.data(), pixels.size(), size, size, 0, 1, 0, 2, 0.0f, 0.0f);
        for (const OutlinePath& path : set.paths)
        {
            // The clean-up runs on a copy, so set keeps the paths as traced for
            // TessellateOutlines.
            dynamic_array<OutlinePoint> points = path.points;
            RemoveCollinearPoints(points);
            std::vector<double> contour;
            for (const OutlinePoint& p : points)
            {
                contour.push_back(p.x);
                contour.push_back(p.y);
                contour.push_back(0.0);
            }
            pointCount += points.size();
            contours.push_back(std::move(contour));
        }
    }
};

const TessInputs& GetTessInputs()
{
    static TessInputs inputs;
    return inputs;
}

void BM_Tessellate_Ours(benchmark::State& state)
{
    const TessInputs& in = GetTessInputs();
    size_t triangles = 0;
    for (auto _ : state)
    {
        // The output arrays are created anew in each iteration, so their allocation is part of the
        // time, as it is in the GLU benchmark.
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        TessellateOutlines(in.set, vertices, indices, true);
        triangles = indices.size() / 3;
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["points"] = static_cast<double>(in.pointCount);
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_Tessellate_Ours)->Unit(benchmark::kMillisecond);

// Peer: GLU's tessellator with the non-zero rule, forced to independent triangles by
// an edge-flag callback; the output is gathered into an index list like ours.
struct GluOutput
{
    // Three successive entries form a triangle. They point into TessInputs::contours or at
    // vertices in created, so both must outlive the indexing.
    std::vector<const double*> corners;
    std::vector<double*> created;
};

void GLAPIENTRY GluVertex(void* vertex, void* user)
{
    static_cast<GluOutput*>(user)->corners.push_back(static_cast<const double*>(vertex));
}
// Registering this callback is enough, even with an empty body: GLU then emits no fans or strips,
// which the division of corners by three relies on.
void GLAPIENTRY GluEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY GluBegin(GLenum, void*) {}
void GLAPIENTRY GluEnd(void*) {}
// GLU calls this where it needs a vertex the input lacks, such as at a crossing of edges. Each one
// gets its own allocation because GLU holds the pointer until the polygon ends, and growing a
// shared array would move it.
void GLAPIENTRY GluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user)
{
    double* v = new double[3]{coords[0], coords[1], coords[2]};
    static_cast<GluOutput*>(user)->created.push_back(v);
    *out = v;
}

void BM_Tessellate_Glu(benchmark::State& state)
{
    const TessInputs& in = GetTessInputs();
    size_t triangles = 0;
    for (auto _ : state)
    {
        GluOutput output;
        GLUtesselator* tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluBegin));
        gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluEnd));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluVertex));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluEdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluCombine));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // A given normal spares GLU from deriving the projection plane from the points.
        gluTessNormal(tess, 0.0, 0.0, 1.0);
        // The _DATA callbacks receive this pointer as their user argument.
        gluTessBeginPolygon(tess, &output);
        for (const std::vector<double>& contour : in.contours)
        {
            gluTessBeginContour(tess);
            // The first pointer gives the position, the second is what GluVertex gets back.
            // Passing the same address for both lets the address identify the vertex later.
            for (size_t i = 0; i < contour.size(); i += 3)
                gluTessVertex(tess, const_cast<double*>(&contour[i]), const_cast<double*>(&contour[i]));
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);

        // Index the corners by vertex, as the mesh needs them.
        std::unordered_map<const double*, uint16_t> vertices;
        std::vector<uint16_t> indices;
        indices.reserve(output.corners.size());
        for (const double* corner : output.corners)
        {
            // emplace leaves an existing entry alone, so a vertex keeps the index of its first
            // appearance: corners A B C A C D become 0 1 2 0 2 3. Keys are addresses, so equal
            // positions at different addresses stay separate.
            auto it = vertices.emplace(corner, static_cast<uint16_t>(vertices.size())).first;
            indices.push_back(it->second);
        }
        triangles = indices.size() / 3;
        benchmark::DoNotOptimize(indices.data());
        // Frees what GluCombine allocated. Freeing earlier, while GLU still runs, could let a new
        // vertex reuse an address and share its index.
        for (double* v : output.created)
            delete[] v;
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_Tessellate_Glu)->Unit(benchmark::kMillisecond);
} // namespace

TALVO_BENCHMARK_MAIN();
