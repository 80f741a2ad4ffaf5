// The last step of a cull that lights objects: for each visible node, the active lights
// that reach it with their importances, sorted. The engine's CullPerObjectLights (range
// jobs on the job system, one entry array per job, then a combine) against the same
// per-node step run under oneTBB's parallel_for with the same per-range arrays and
// combine, and in one loop on the calling thread. Every side reads the same seeded scene
// of 10,000 nodes and 16 lights (2 directional, 7 spot, 7 point). Read ratios, not times.

#include "Bench/BenchMain.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kNodeCount = 10000;

// Carries only a position and bounds for the cull to read. Rendering and transform updates do
// nothing, so the values set in the constructor are not recomputed here.
class BenchRenderer : public BaseRenderer
{
public:
    explicit BenchRenderer(const AABB& bounds) : BaseRenderer(1)
    {
        // The world matrix is a pure translation and the local box is centred on zero, so moving
        // the local box by the matrix gives exactly the world box.
        m_WorldMatrix.SetTranslate(bounds.GetCenter());
        m_WorldAABB = bounds;
        m_LocalAABB = AABB(Vector3f::zero, bounds.GetExtent());
    }
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    Object* GetMaterial(int32_t) const override { return nullptr; }
    void UpdateTransformInfo() override {}
};

struct Scene
{
    // Owns the renderers that the node records point to by raw pointer. Each renderer is a
    // separate allocation, so its address stays valid while this vector grows.
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    dynamic_array<VisibleRenderer> nodes = dynamic_array<VisibleRenderer>(kMemDefault);
    ActiveLights lights;

    Scene()
    {
        // A fixed seed repeats the same layout from run to run. Nodes and lights draw from this
        // one generator, so adding a draw to the node loop also moves the lights.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        for (int i = 0; i < kNodeCount; ++i)
        {
            // Scaling y by 0.2 flattens the field: centres span -50 to 50 in x and z but only -10
            // to 10 in y.
            const AABB bounds(Vector3f(place(random), place(random) * 0.2f, place(random)), Vector3f(0.5f, 0.5f, 0.5f));
            renderers.push_back(std::make_unique<BenchRenderer>(bounds));
            VisibleRenderer record;
            record.worldMatrix = renderers.back()->GetCachedWorldMatrix();
            record.worldAABB = bounds;
            record.localAABB = renderers.back()->GetCachedLocalAABB();
            record.renderer = renderers.back().get();
            nodes.push_back(record);
        }
        auto add = [&](int32_t type, const Vector3f& position, float range)
        {
            SharedLightData* data = TALVO_NEW(SharedLightData, kMemVertexData)();
            data->m_Type = type;
            data->m_Range = range;
            data->m_LocalToWorld.SetTranslate(position);
            // With no rotation, the inverse is just the negated translation: a light at (3, 10,
            // -4) gets (-3, -10, 4). A rotated light would need a real inverse.
            data->m_WorldToLocal.SetTranslate(-position);
            // Takes no arguments, so the type, range and both matrices have to be filled in first.
            data->Precalc();
            ActiveLight record;
            record.sharedData = data;
            record.type = type;
            // All bits set, so the mask includes layer 0, which every BenchRenderer reports.
            record.cullingMask = -1;
            record.importanceBase = 1.0f;
            record.spherePosition = position;
            record.sphereRange = range;
            // Infinite extents let a directional light's box cover the whole field. The others get
            // a cube around their sphere: a spot at height 10 with range 25 spans -15 to 35 in y.
            record.bounds = type == kLightDirectional ? AABB(Vector3f::zero, Vector3f(INFINITY, INFINITY, INFINITY))
                                                      : AABB(position, Vector3f(range, range, range));
            lights.lights.push_back(record);
        };
        add(kLightDirectional, Vector3f::zero, 10.0f);
        add(kLightDirectional, Vector3f::zero, 10.0f);
        for (int i = 0; i < 7; ++i)
            add(kLightSpot, Vector3f(place(random), 10.0f, place(random)), 25.0f);
        for (int i = 0; i < 7; ++i)
            add(kLightPoint, Vector3f(place(random), 0.0f, place(random)), 15.0f);
        // These counts must match the calls above: indices 0 to 1 are directional, 2 to 8 spot and
        // 9 to 15 point, 16 in all.
        lights.directionalCount = 2;
        lights.onScreenSpotCount = 7;
        lights.onScreenPointCount = 7;
    }
};

// Built on the first call, which each benchmark makes before its timed loop, and then shared. The
// runs overwrite the nodes' offScreenLights but leave the rest of the scene alone.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// The engine's job split, each range into its own array, then one combined list.
void CombineRanges(const std::vector<dynamic_array<LightIndexImportance>>& perRange, const BlockRange* ranges,
                   int rangeCount, const std::vector<uint32_t>& starts, dynamic_array<LightIndexImportance>& entries,
                   dynamic_array<uint32_t>& offsets)
{
    entries.clear();
    // One slot more than there are nodes, so that node n's lights are the entries from offsets[n]
    // up to offsets[n + 1], for the last node too.
    offsets.resize(kNodeCount + 1, 0u);
    for (int r = 0; r < rangeCount; ++r)
    {
        // Taken before this range is appended. If the earlier ranges left 30 entries, a node
        // starting at 4 in its own array starts at 34 in the combined list. This relies on the
        // ranges being in ascending node order.
        const uint32_t base = static_cast<uint32_t>(entries.size());
        for (int64_t n = ranges[r].startIndex; n < ranges[r].startIndex + ranges[r].rangeSize; ++n)
            offsets[static_cast<size_t>(n)] = starts[static_cast<size_t>(n)] + base;
        entries.insert(entries.end(), perRange[static_cast<size_t>(r)].begin(), perRange[static_cast<size_t>(r)].end());
    }
    offsets[kNodeCount] = static_cast<uint32_t>(entries.size());
}

void BM_PerObjectLights_Engine(benchmark::State& state)
{
    // The benchmark library may call this function several times while it settles on an iteration
    // count, so the job system is created only once.
    if (!JobSystemExists())
        CreateJobSystem("Bench", "BenchWorker", 5);
    Scene& scene = GetScene();
    dynamic_array<LightIndexImportance> entries(kMemDefault);
    dynamic_array<uint32_t> offsets(kMemDefault);
    for (auto _ : state)
    {
        JobFence fence;
        CullPerObjectLights(fence, 1, scene.nodes, scene.lights, entries, offsets);
        // Waits for the jobs, so the timing includes their work and the next iteration does not
        // reuse arrays still being written.
        SyncFence(fence);
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = static_cast<double>(entries.size());
}

void BM_PerObjectLights_TBBParallelFor(benchmark::State& state)
{
    Scene& scene = GetScene();
    BlockRange ranges[16];
    dynamic_array<LightIndexImportance> entries(kMemDefault);
    dynamic_array<uint32_t> offsets(kMemDefault);
    // Each node's start within its range's own array. Tasks share this vector without a lock
    // because each writes only the slots of its own nodes.
    std::vector<uint32_t> starts(kNodeCount);
    for (auto _ : state)
    {
        const int rangeCount = ConfigurePerObjectLightRanges(ranges, kNodeCount, static_cast<int>(scene.lights.lights.size()));
        std::vector<dynamic_array<LightIndexImportance>> perRange;
        for (int r = 0; r < rangeCount; ++r)
        {
            // All the arrays exist before the parallel part begins, so the vector cannot move them
            // while tasks hold references.
            perRange.emplace_back(kMemDefault);
            // Room for five lights per node, an estimate and not a limit: a range of 625 nodes
            // reserves 3125 entries.
            perRange.back().reserve(5 * static_cast<size_t>(ranges[r].rangeSize));
        }
        // A grain size of 1 lets each range become its own task. The call returns only when all of
        // them are done, so the combine reads finished arrays.
        tbb::parallel_for(tbb::blocked_range<int>(0, rangeCount, 1),
                          [&](const tbb::blocked_range<int>& block)
                          {
                              for (int r = block.begin(); r < block.end(); ++r)
                              {
                                  dynamic_array<LightIndexImportance>& out = perRange[static_cast<size_t>(r)];
                                  for (int64_t n = ranges[r].startIndex; n < ranges[r].startIndex + ranges[r].rangeSize; ++n)
                                  {
                                      // Recorded before the append; a node that no light reaches
                                      // adds nothing and shares its start with the next node.
                                      starts[static_cast<size_t>(n)] = static_cast<uint32_t>(out.size());
                                      VisibleRenderer& node = scene.nodes[static_cast<size_t>(n)];
                                      node.offScreenLights =
                                          AppendNodeLights(node, scene.lights, 1, false, false, out) ? 1 : 0;
                                  }
                              }
                          });
        CombineRanges(perRange, ranges, rangeCount, starts, entries, offsets);
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = static_cast<double>(entries.size());
}

void BM_PerObjectLights_SingleThread(benchmark::State& state)
{
    Scene& scene = GetScene();
    dynamic_array<LightIndexImportance> entries(kMemDefault);
    dynamic_array<uint32_t> offsets(kMemDefault);
    for (auto _ : state)
    {
        entries.clear();
        entries.reserve(5 * kNodeCount);
        offsets.resize(kNodeCount + 1, 0u);
        for (int n = 0; n < kNodeCount; ++n)
        {
            // With a single array the start is already final and no combine is needed. If node 0
            // adds three entries and node 1 none, the offsets begin 0, 3, 3.
            offsets[static_cast<size_t>(n)] = static_cast<uint32_t>(entries.size());
            VisibleRenderer& node = scene.nodes[static_cast<size_t>(n)];
            node.offScreenLights = AppendNodeLights(node, scene.lights, 1, false, false, entries) ? 1 : 0;
        }
        // Closes the last node's span, as the combine does for the per-range arrays.
        offsets[kNodeCount] = static_cast<uint32_t>(entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = static_cast<double>(entries.size());
}
} // namespace

// Wall-clock time, because the default CPU time covers the calling thread and would miss work done
// on the workers. The single loop uses it too, so the ratios compare like with like.
BENCHMARK(BM_PerObjectLights_Engine)->UseRealTime();
BENCHMARK(BM_PerObjectLights_TBBParallelFor)->UseRealTime();
BENCHMARK(BM_PerObjectLights_SingleThread)->UseRealTime();

TALVO_BENCHMARK_MAIN();
