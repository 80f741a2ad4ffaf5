// The camera's node cull (layer and LOD test, the frustum test four or eight nodes a step
// and the layer distances, in range jobs with a combine step) over a scene of 10,000 renderers,
// against a brute-force loop over the same nodes testing each box against the six planes:
// plain, with glm, and under oneTBB's parallel_for. Both sides produce the visible
// indices in node order. Read ratios, not times.

#include "Bench/BenchMain.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Jobs/JobSystem.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Sizes the nodes, the bounds and the output alike; the loops below index all three up to it
// without further checks.
constexpr int kRendererCount = 10000;

// The least that makes BaseRenderer concrete. The peers' visibility tests only ask whether a
// node's renderer is null, so a single instance stands in for all nodes.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(1) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    Object* GetMaterial(int32_t) const override { return nullptr; }
    void UpdateTransformInfo() override {}
};

// Input and output shared by all the benches. Each one overwrites `output` from the start, so its
// contents mean nothing between runs, and two culls must not run at once.
struct Scene
{
    BenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters params;
    std::vector<int32_t> output;

    Scene()
    {
        std::mt19937 random(1234);
        // `size` gives half extents, so the boxes are 0.2 to 8 units wide. The z coordinate below
        // maps -150..150 to -150..0, which puts every centre on the camera's side that looks down
        // negative z.
        std::uniform_real_distribution<float> pos(-150.0f, 150.0f), size(0.1f, 4.0f);
        std::uniform_int_distribution<int> layer(0, 31);
        for (int i = 0; i < kRendererCount; ++i)
        {
            SceneNode node = {};
            node.renderer = &renderer;
            node.layer = layer(random);
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(pos(random), pos(random), pos(random) * 0.5f - 75.0f),
                                  Vector3f(size(random), size(random), size(random))));
        }
        // No view matrix is applied, so the camera sits at the origin. At depth 150 the frustum
        // reaches about 87 units up and 130 sideways, while centres spread to 150 both ways, so
        // the side planes reject part of the scene. The far plane at 1,000 rejects nothing.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        ExtractProjectionPlanes(projection, params.cullingPlanes);
        params.cullingPlaneCount = 6;
        // Has to follow the extraction, as it rearranges those same planes. The peers read the
        // plain planes, so both sides test against one frustum.
        PrepareOptimizedPlanes(params.cullingPlanes, 6, params.cullingPlanesSoA);
        // All 32 bits are set and layers run from 0 to 31, so the layer test is paid for but turns
        // no node away.
        params.cullingMask = 0xFFFFFFFFu;
        params.layerCullMode = kLayerCullNone;
        // The list keeps bare pointers into the vectors, so it is filled after the last push_back;
        // growing either vector later would leave it dangling.
        params.nodeLists[kDynamicRenderers] = CullingNodeList{bounds.data(), nodes.data(), kRendererCount};
        // Full size, as every node could be visible.
        output.resize(kRendererCount);
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

int Processors()
{
    return GetMachineProcessorCount();
}

int OurCull(Scene& scene)
{
    IndexList lists[kVisibleListCount];
    // Only the dynamic list is given storage: it starts empty, with room for every renderer.
    lists[kDynamicRenderers] = IndexList(scene.output.data(), 0, kRendererCount);
    JobFence fence;
    CullSceneNodes(fence, JobFence(), scene.params, lists);
    // The jobs write to `lists`, which is on this stack frame, so they must be done before the
    // size is read and the function returns.
    SyncFence(fence);
    return lists[kDynamicRenderers].size;
}

bool PlainVisible(const Scene& scene, int i)
{
    const SceneNode& node = scene.nodes[i];
    // The shift binds tighter than the &, so this picks the layer's bit out of the mask. The & 31
    // keeps the shift below the width of the mask.
    if ((scene.params.cullingMask >> (node.layer & 31) & 1u) == 0 || node.renderer == nullptr)
        return false;
    const AABB& box = scene.bounds[i];
    for (int p = 0; p < 6; ++p)
    {
        const Plane& plane = scene.params.cullingPlanes[p];
        // How far the box extends along the plane's normal, from its centre to its furthest
        // corner. The box is rejected only if even that corner is behind the plane. With normal
        // (1, 0, 0), distance 10 and half extent 3, a centre at x = -12 gives -12 + 10 + 3 = 1 and
        // passes; at x = -14 it gives -1 and is culled. A sum of exactly zero passes.
        const float reach = std::fabs(plane.normal.x) * box.m_Extent.x + std::fabs(plane.normal.y) * box.m_Extent.y +
                            std::fabs(plane.normal.z) * box.m_Extent.z;
        if (Dot(plane.normal, box.m_Center) + plane.distance + reach < 0.0f)
            return false;
    }
    return true;
}

// The same test as PlainVisible, with each plane packed as normal in xyz and distance in w. The
// two must accept the same boxes for the comparison to hold.
bool GlmVisible(const Scene& scene, const glm::vec4* planes, int i)
{
    const SceneNode& node = scene.nodes[i];
    if ((scene.params.cullingMask >> (node.layer & 31) & 1u) == 0 || node.renderer == nullptr)
        return false;
    const AABB& box = scene.bounds[i];
    const glm::vec3 center(box.m_Center.x, box.m_Center.y, box.m_Center.z);
    const glm::vec3 extent(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z);
    for (int p = 0; p < 6; ++p)
    {
        const glm::vec3 normal(planes[p]);
        if (glm::dot(normal, center) + planes[p].w + glm::dot(glm::abs(normal), extent) < 0.0f)
            return false;
    }
    return true;
}

// Ours on one thread (no job system: the ranges run in line).
void BM_NodeCull_Ours_OneThread(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Declared outside the loop so that it stays in force for every iteration.
    BenchJobSystemScope noJobs(BenchJobSystemScope::kNoJobSystem);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurCull(scene));
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_NodeCull_Ours_OneThread);

void BM_NodeCull_PlainLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        int count = 0;
        for (int i = 0; i < kRendererCount; ++i)
        {
            // `count` never exceeds i, so the writes stay inside `output`, and the indices come
            // out in node order.
            if (PlainVisible(scene, i))
                scene.output[count++] = i;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_NodeCull_PlainLoop);

void BM_NodeCull_GlmLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    glm::vec4 planes[6];
    // The planes are converted once, outside the timing; the boxes are converted inside GlmVisible
    // and so are measured.
    for (int p = 0; p < 6; ++p)
    {
        const Plane& plane = scene.params.cullingPlanes[p];
        planes[p] = glm::vec4(plane.normal.x, plane.normal.y, plane.normal.z, plane.distance);
    }
    for (auto _ : state)
    {
        int count = 0;
        for (int i = 0; i < kRendererCount; ++i)
        {
            if (GlmVisible(scene, planes, i))
                scene.output[count++] = i;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_NodeCull_GlmLoop);

// Ours with the job system on every processor.
void BM_NodeCull_Ours_Jobs(benchmark::State& state)
{
    Scene& scene = GetScene();
    // The player's job system, one processor per CPU the process may use.
    for (auto _ : state)
        benchmark::DoNotOptimize(OurCull(scene));
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
// Real time, since the calling thread's CPU time does not show what the workers do.
BENCHMARK(BM_NodeCull_Ours_Jobs)->UseRealTime();

// Peer: the plain loop under parallel_for over the same number of threads, each range
// writing its visible indices to its own slice, then compacted in order as ours does.
void BM_NodeCull_TBBParallelFor(benchmark::State& state)
{
    Scene& scene = GetScene();
    tbb::task_arena arena(Processors());
    constexpr int kRange = 256;
    // Rounded up: (10,000 + 255) / 256 = 40 ranges, the last starting at 9,984 and holding 16
    // nodes.
    constexpr int kRanges = (kRendererCount + kRange - 1) / kRange;
    std::vector<int> survivors(kRanges);
    for (auto _ : state)
    {
        arena.execute(
            [&]
            {
                tbb::parallel_for(0, kRanges,
                                  [&](int r)
                                  {
                                      // Each range owns the slice of `output` from `begin` and its
                                      // own entry in `survivors`, so the threads share no element
                                      // they write.
                                      const int begin = r * kRange;
                                      const int end = std::min(kRendererCount, begin + kRange);
                                      int count = 0;
                                      for (int i = begin; i < end; ++i)
                                      {
                                          if (PlainVisible(scene, i))
                                              scene.output[begin + count++] = i;
                                      }
                                      survivors[r] = count;
                                  });
            });
        // Range 0 is already in place. With 100 survivors in range 0 and 80 in range 1, the 80
        // indices move from position 256 to 100 and the total becomes 180. The total never passes
        // r * kRange, so the forward copy reads each index before anything overwrites it.
        int total = survivors[0];
        for (int r = 1; r < kRanges; ++r)
        {
            std::copy_n(scene.output.begin() + r * kRange, survivors[r], scene.output.begin() + total);
            total += survivors[r];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_NodeCull_TBBParallelFor)->UseRealTime();
} // namespace

TALVO_BENCHMARK_MAIN();
