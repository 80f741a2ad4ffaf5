// A frame of renderers asking for their light-probe cell: 10,000 renderers spread through a
// seeded cloud of 1,000 probes, each moving a little every frame and starting its lookup
// from the cell it found last time. Ours walks the light-probe asset's precomputed cells
// (the cells come from the peer's triangulation of the same probes, each with its
// barycentric matrix) and answers the cell and the four weights. The peer is CGAL's 3D
// Delaunay triangulation: locate from the renderer's previous cell, then the same four
// barycentric weights solved from the cell's corners.
//
// Where our cost is: each step of the walk is one 3 x 3 matrix product and four
// comparisons over one 80-byte cell; the peer's step runs exact orientation predicates
// (filtered) over vertex handles and solves the weights afresh.
#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Bench/BenchMain.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Lighting/Tests/LightProbeCellBuilder.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<int, Kernel>;
using Structure = CGAL::Triangulation_data_structure_3<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Structure>;
using Point = Kernel::Point_3;

constexpr int kProbes = 1000;
constexpr int kRenderers = 10000;
constexpr float kExtent = 10.0f;

struct Cloud
{
    std::vector<Vector3f> probes;
    // Two positions per renderer, a small step apart: the frames alternate between them.
    std::vector<Vector3f> positions[2];
    Delaunay triangulation;
    std::vector<std::array<int32_t, 4>> cells;
};

const Cloud& GetCloud()
{
    static const Cloud cloud = []
    {
        Cloud c;
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> inBox(0.0f, kExtent);
        std::vector<std::pair<Point, int>> points;
        for (int i = 0; i < kProbes; ++i)
        {
            const Vector3f p(inBox(random), inBox(random), inBox(random));
            c.probes.push_back(p);
            points.emplace_back(Point(p.x, p.y, p.z), i);
        }
        c.triangulation.insert(points.begin(), points.end());
        for (auto cell = c.triangulation.finite_cells_begin(); cell != c.triangulation.finite_cells_end(); ++cell)
            c.cells.push_back({cell->vertex(0)->info(), cell->vertex(1)->info(), cell->vertex(2)->info(),
                               cell->vertex(3)->info()});
        // Renderers well inside the cloud's hull.
        std::uniform_real_distribution<float> inside(1.5f, kExtent - 1.5f);
        std::uniform_real_distribution<float> step(-0.15f, 0.15f);
        for (int i = 0; i < kRenderers; ++i)
        {
            const Vector3f p(inside(random), inside(random), inside(random));
            c.positions[0].push_back(p);
            c.positions[1].push_back(p + Vector3f(step(random), step(random), step(random)));
        }
        return c;
    }();
    return cloud;
}

LightProbeData* MakeProbes()
{
    static LightProbeData* probes = []
    {
        InitializeObjectModel();
        RegisterClassCallbacks(LightProbeData::kClassID, &RegisterLightProbeDataClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        auto* data = static_cast<LightProbeData*>(
            CreateObjectOfClass(LightProbeData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const Cloud& cloud = GetCloud();
        std::vector<SphericalHarmonicsL2> coefficients(cloud.probes.size());
        light_probe_cells::Build(*data, cloud.probes, cloud.cells, coefficients);
        data->ValidateData();
        return data;
    }();
    return probes;
}

// The walk ends in the cell the peer locates (the same four probes).
bool WalkFindsThePeersCells(const Cloud& cloud, LightProbeData& probes)
{
    int32_t hint = 0;
    float weights[4];
    for (int i = 0; i < 200; ++i)
    {
        const Vector3f& p = cloud.positions[0][static_cast<size_t>(i)];
        probes.FindTetrahedron(p, hint, weights);
        const Delaunay::Cell_handle cell = cloud.triangulation.locate(Point(p.x, p.y, p.z));
        std::array<int32_t, 4> ours, theirs;
        for (int k = 0; k < 4; ++k)
        {
            ours[static_cast<size_t>(k)] = probes.GetTetrahedra()[static_cast<size_t>(hint)].probes[k];
            theirs[static_cast<size_t>(k)] = cell->vertex(k)->info();
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        if (ours != theirs)
            return false;
    }
    return true;
}

void BM_LightProbeWalk(benchmark::State& state)
{
    const Cloud& cloud = GetCloud();
    LightProbeData& probes = *MakeProbes();
    if (!WalkFindsThePeersCells(cloud, probes))
    {
        state.SkipWithError("the walk and the peer disagree");
        return;
    }
    std::vector<int32_t> hints(kRenderers, 0);
    float weights[4];
    int frame = 0;
    for (auto _ : state)
    {
        const std::vector<Vector3f>& positions = cloud.positions[frame++ & 1];
        for (int i = 0; i < kRenderers; ++i)
        {
            probes.FindTetrahedron(positions[static_cast<size_t>(i)], hints[static_cast<size_t>(i)], weights);
            benchmark::DoNotOptimize(weights);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

// The weights of p in the cell, from its four corners.
void CellWeights(const Delaunay::Cell_handle& cell, const Point& p, double weights[4])
{
    const Point& a = cell->vertex(0)->point();
    const Point& b = cell->vertex(1)->point();
    const Point& c = cell->vertex(2)->point();
    const Point& d = cell->vertex(3)->point();
    const double t[3][3] = {{a.x() - d.x(), b.x() - d.x(), c.x() - d.x()},
                            {a.y() - d.y(), b.y() - d.y(), c.y() - d.y()},
                            {a.z() - d.z(), b.z() - d.z(), c.z() - d.z()}};
    const double r[3] = {p.x() - d.x(), p.y() - d.y(), p.z() - d.z()};
    const double det = t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                       t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                       t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
    // Cramer's rule, one column replaced by r at a time.
    weights[0] = (r[0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (r[1] * t[2][2] - t[1][2] * r[2]) +
                  t[0][2] * (r[1] * t[2][1] - t[1][1] * r[2])) /
                 det;
    weights[1] = (t[0][0] * (r[1] * t[2][2] - t[1][2] * r[2]) - r[0] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                  t[0][2] * (t[1][0] * r[2] - r[1] * t[2][0])) /
                 det;
    weights[2] = (t[0][0] * (t[1][1] * r[2] - r[1] * t[2][1]) - t[0][1] * (t[1][0] * r[2] - r[1] * t[2][0]) +
                  r[0] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
                 det;
    weights[3] = 1.0 - weights[0] - weights[1] - weights[2];
}

void BM_CgalLocate(benchmark::State& state)
{
    const Cloud& cloud = GetCloud();
    std::vector<Delaunay::Cell_handle> hints(kRenderers, cloud.triangulation.finite_cells_begin());
    std::vector<Point> points[2];
    for (int f = 0; f < 2; ++f)
        for (const Vector3f& p : cloud.positions[f])
            points[f].emplace_back(p.x, p.y, p.z);
    double weights[4];
    int frame = 0;
    for (auto _ : state)
    {
        const std::vector<Point>& positions = points[frame++ & 1];
        for (int i = 0; i < kRenderers; ++i)
        {
            Delaunay::Cell_handle& hint = hints[static_cast<size_t>(i)];
            hint = cloud.triangulation.locate(positions[static_cast<size_t>(i)], hint);
            CellWeights(hint, positions[static_cast<size_t>(i)], weights);
            benchmark::DoNotOptimize(weights);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

BENCHMARK(BM_LightProbeWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CgalLocate)->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
