// Rebuilding a canvas's batches: every element is a quad of one of three textures under
// one material, scattered so that about a third overlap a neighbour. Ours runs the whole
// chain (prepare blocks, combine, grid sort, batches, geometry) on the engine's job
// system. The serial peer builds the same entries and batches on one thread with a
// pairwise overlap search and std::sort; the TBB peer prepares the entries under
// oneTBB's parallel_for and runs the rest on the calling thread. Read ratios, not times.

#include "Bench/BenchMain.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/CanvasBatchBuilder.h"
#include "Runtime/UI/CanvasBatchJobs.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace UI;

namespace
{
// Engine setup and input data shared by the three benches. The constructor starts the object
// model, installs the recording device and makes one 40 x 20 quad mesh; Instructions() then hands
// out lists of placed copies of that quad. Each bench reads the same const list for a given n, so
// their ratios compare the builders and not the scenes.
struct CanvasWorld
{
    CanvasWorld()
    {
        InitializeObjectModel();
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        // The mesh class is registered before the class initialisation below, and the mesh is
        // created only after it.
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        InitCanvasPropertyNames();
        // The device is a member handed over by address, so this object has to outlive the
        // drawing; World() keeps it in a static.
        SetGfxDevice(&device);
        mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        // The corners run round the quad, so triangles 0-1-2 and 2-3-0 share the diagonal 0-2. The
        // 40 x 20 size, four vertices and six indices are repeated as plain numbers in
        // Instructions(), RunOurs and FinishBuild, and have to change together.
        const Vector3f positions[4] = {{0, 0, 0}, {0, 20, 0}, {40, 20, 0}, {40, 0, 0}};
        mesh->SetVertices(positions, 4);
        const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        mesh->SetUVs(0, uvs, 4);
        mesh->SetSubMeshCount(1, false);
        const uint32_t triangles[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
        meshData = mesh->AcquireSharedMeshData();
    }

    // n quads over a 1024 x 768 canvas; the material is the mesh itself (any loaded
    // object passes the entries' material test).
    const std::vector<RenderInstruction>& Instructions(int n)
    {
        // There is room for two sizes: 1,000 goes to `small` and any other n to `large`. A filled
        // list is returned without a look at its length, so a further size needs a list of its
        // own.
        std::vector<RenderInstruction>& list = n == 1000 ? small : large;
        if (!list.empty())
            return list;
        // The seed depends on n alone, so the scatter repeats from run to run.
        std::mt19937 random(1234u + static_cast<uint32_t>(n));
        // 984 is 1024 - 40 and 748 is 768 - 20, which keeps whole quads inside the canvas.
        std::uniform_real_distribution<float> x(0.0f, 984.0f);
        std::uniform_real_distribution<float> y(0.0f, 748.0f);
        list.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            RenderInstruction& r = list[static_cast<size_t>(i)];
            r.materialIDs[0] = mesh->GetInstanceID();
            r.subMeshes[0] = mesh->GetSubMesh(0);
            r.drawCount = 1;
            r.textureID = 1 + i % 3;
            r.meshData = meshData;
            r.listIndex = i;
            // Two statements fix the order of the draws; as arguments of one call they could be
            // evaluated in either order.
            const float px = x(random);
            const float py = y(random);
            r.toCanvas.SetTranslate(Vector3f(px, py, 0));
            r.canvasBounds = MinMaxAABB(Vector3f(px, py, 0), Vector3f(px + 40, py + 20, 0));
            // The far edges are stored negated so that one "less than" in four lanes tests
            // overlap: a.low < b.high in every lane. With quads at x = 10 and x = 45, lane 0 gives
            // 10 < 85 and lane 2 gives -50 < -45, so they overlap in x. With the second at x = 50,
            // lane 2 gives -50 < -50, which fails: quads that only touch do not overlap.
            const float low[4] = {px, py, -(px + 40), -(py + 20)};
            const float high[4] = {px + 40, py + 20, -px, -py};
            std::copy(low, low + 4, r.overlapLow);
            std::copy(high, high + 4, r.overlapHigh);
        }
        return list;
    }

    // Buffers whose writes land in memory.
    RecordingGfxDevice device;
    Mesh* mesh = nullptr;
    SharedMeshData* meshData = nullptr;
    std::vector<RenderInstruction> small;
    std::vector<RenderInstruction> large;
};

CanvasWorld& World()
{
    // Built on the first call, which each bench makes before its timing loop, so the setup is not
    // measured.
    static CanvasWorld world;
    return world;
}

void RunOurs(benchmark::State& state)
{
    CanvasWorld& world = World();
    const int n = static_cast<int>(state.range(0));
    const std::vector<RenderInstruction>& instructions = world.Instructions(n);
    CanvasBatchData data;
    CanvasBatchSettings settings;
    // The same 76 that RunTbbPrepare passes to SortCanvasDrawEntries; change both together or the
    // two sort with different settings.
    settings.bucketSize = 76;
    for (auto _ : state)
    {
        // Totals of four vertices and six indices a quad: 4,000 and 6,000 for n = 1,000.
        ScheduleBatchBuild(data, n, instructions.data(), static_cast<uint32_t>(n) * 4, static_cast<uint32_t>(n) * 6,
                           settings, 1.0f);
        // Waiting inside the loop makes the time cover the whole build, and it has to come before
        // the result is read or the next build is scheduled with the same data.
        data.WaitForJobs();
        benchmark::DoNotOptimize(data.usedDrawCalls);
        // Keeps the recorded calls from piling up over the iterations.
        world.device.ClearCalls();
    }
    data.Release();
}

// The entries of every instruction, visible ones first, as the combine step leaves them.
std::vector<CanvasDrawEntry> SerialEntries(const std::vector<RenderInstruction>& instructions)
{
    std::vector<CanvasDrawEntry> entries;
    entries.reserve(instructions.size());
    for (const RenderInstruction& r : instructions)
    {
        CanvasDrawEntry e;
        MakeDrawEntry(e, r, 0, true);
        if (!e.visible)
            continue;
        // The index counts visible entries, not instructions: if instruction 1 is invisible,
        // instruction 2 gets entry index 1.
        e.entryIndex = static_cast<int32_t>(entries.size());
        entries.push_back(e);
    }
    return entries;
}

// Batches and geometry from entries in drawing order; the mesh references taken by the
// entries are given back by the geometry step.
void FinishBuild(CanvasBatchData& data, const std::vector<CanvasDrawEntry>& sorted, std::vector<uint8_t>& vertices,
                 std::vector<uint16_t>& indices)
{
    // `data` is reused by every iteration, so the previous build's results are cleared first.
    data.batches.clear();
    data.usedDrawCalls = 0;
    data.bounds = MinMaxAABB();
    const int32_t count = static_cast<int32_t>(sorted.size());
    CanvasBuildState* build = CreateCanvasBuildState(count);
    const float white[4] = {1, 1, 1, 1};
    BuildCanvasBatches(data, sorted.data(), build->subBatches, count, white, false);
    // Both vectors live in the caller and keep their capacity, so later iterations of the same
    // size allocate nothing here.
    vertices.resize(sorted.size() * 4 * kCanvasVertexStride);
    indices.resize(sorted.size() * 6);
    // Sizes are passed in bytes, hence the * 2 for 16-bit indices. At 5,000 quads there are 20,000
    // vertices, which a uint16_t can still number.
    WriteCanvasGeometry(build, vertices.data(), static_cast<int32_t>(vertices.size()), indices.data(),
                        static_cast<int32_t>(indices.size() * 2), false);
}

void RunSerialPairwise(benchmark::State& state)
{
    CanvasWorld& world = World();
    const std::vector<RenderInstruction>& instructions = world.Instructions(static_cast<int>(state.range(0)));
    CanvasBatchData data;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    for (auto _ : state)
    {
        // Made anew each time, because the geometry step gives back the references these entries
        // hold.
        std::vector<CanvasDrawEntry> entries = SerialEntries(instructions);
        // Every entry against every earlier one.
        std::vector<int32_t> depth(entries.size(), 0);
        // Depth is the layer an entry must be drawn in. It depends only on earlier entries, whose
        // depths are already final. For 1,000 visible entries this is 499,500 pairs, for 5,000
        // about 12.5 million.
        for (size_t i = 0; i < entries.size(); ++i)
        {
            int32_t d = 0;
            for (size_t j = 0; j < i; ++j)
            {
                const CanvasDrawEntry& p = entries[j];
                const CanvasDrawEntry& e = entries[i];
                const bool overlap = p.overlapLow[0] < e.overlapHigh[0] && p.overlapLow[1] < e.overlapHigh[1] &&
                                     p.overlapLow[2] < e.overlapHigh[2] && p.overlapLow[3] < e.overlapHigh[3];
                // An entry may share the depth of one it covers if the two can be batched, else it
                // goes one above. If B covers A and differs from it, B gets depth 1; a C that
                // covers only B and matches it stays at 1.
                if (overlap)
                    d = std::max(d, depth[j] + (EntriesDiffer(p, e) ? 1 : 0));
            }
            depth[i] = d;
        }
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts indices instead of the large entries. Depth comes first so that overlapping
        // entries that differ keep their drawing order; material and texture then bring like
        // entries together. The final index comparison makes the order total, which std::sort
        // needs for a repeatable result as it is not stable.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (depth[a] != depth[b])
                return depth[a] < depth[b];
            if (entries[a].materialID != entries[b].materialID)
                return entries[a].materialID < entries[b].materialID;
            if (entries[a].textureID != entries[b].textureID)
                return static_cast<uint32_t>(entries[a].textureID) < static_cast<uint32_t>(entries[b].textureID);
            return a < b;
        });
        std::vector<CanvasDrawEntry> sorted;
        sorted.reserve(entries.size());
        for (size_t i : order)
            sorted.push_back(entries[i]);
        FinishBuild(data, sorted, vertices, indices);
        benchmark::DoNotOptimize(data.usedDrawCalls);
    }
    data.Release();
}

void RunTbbPrepare(benchmark::State& state)
{
    CanvasWorld& world = World();
    const std::vector<RenderInstruction>& instructions = world.Instructions(static_cast<int>(state.range(0)));
    CanvasBatchData data;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    const size_t n = instructions.size();
    for (auto _ : state)
    {
        std::vector<CanvasDrawEntry> all(n);
        // Bytes and not vector<bool>, whose packed bits would make threads write to the same
        // memory.
        std::vector<uint8_t> visible(n, 0);
        // A range splits only while it is longer than 1,024. So 1,000 entries run as a single
        // range, and 5,000 can halve three times to ranges of 625. Each index writes only its own
        // slots, so no lock is needed.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1024), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i)
            {
                MakeDrawEntry(all[i], instructions[i], 0, true);
                visible[i] = all[i].visible ? 1 : 0;
            }
        });
        // Compacted on one thread, since an entry's index depends on how many before it are
        // visible; this also keeps the instruction order.
        std::vector<CanvasDrawEntry> entries;
        entries.reserve(n);
        for (size_t i = 0; i < n; ++i)
        {
            if (!visible[i])
                continue;
            all[i].entryIndex = static_cast<int32_t>(entries.size());
            entries.push_back(all[i]);
        }
        // Sized up front because the sort writes through the bare pointer.
        std::vector<CanvasDrawEntry> sorted(entries.size());
        SortCanvasDrawEntries(entries.data(), static_cast<int32_t>(entries.size()), sorted.data(), 76);
        FinishBuild(data, sorted, vertices, indices);
        benchmark::DoNotOptimize(data.usedDrawCalls);
    }
    data.Release();
}

void BM_CanvasRebuild_Ours(benchmark::State& state)
{
    RunOurs(state);
}
void BM_CanvasRebuild_SerialPairwise(benchmark::State& state)
{
    RunSerialPairwise(state);
}
void BM_CanvasRebuild_TbbPrepare(benchmark::State& state)
{
    RunTbbPrepare(state);
}
} // namespace

// Real time, because the calling thread's CPU time would leave out work done on other threads. The
// peers use it too, so that the ratios compare like with like.
BENCHMARK(BM_CanvasRebuild_Ours)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CanvasRebuild_SerialPairwise)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CanvasRebuild_TbbPrepare)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

TALVO_BENCHMARK_MAIN();
