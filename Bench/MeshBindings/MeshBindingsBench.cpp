// A script reading and writing a 10,000-vertex mesh's positions: Mesh.vertices get (a new
// managed Vector3[] filled from the mesh's vertex data) and set (the array handed to the
// mesh, which validates and stores it), through the bindings as the player registers
// them. The peer of get copies the same 120,000 bytes into a fresh array of its own
// (malloc, memcpy, free: what a copy into new storage costs); the peer of set copies them
// into storage that exists. Read ratios ours/peer: ours allocates the array on the
// collected heap (its collections included) and checks access and the channel.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Bench/BenchMain.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Bindings/MeshBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
constexpr uint32_t kVertices = 10000;

int QuietConsole(int, const char*, va_list)
{
    return 0;
}

struct BenchMesh
{
    Mesh* mesh = nullptr;
    alignas(8) unsigned char wrapper[32] = {};
    std::vector<Vector3f> positions;

    BenchMesh()
    {
        aot::InitOptions options;
        aot::Initialize(options);
        RegisterTalvoEngineImage();
        InitializeObjectModel();
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        SetConsoleCallback(&QuietConsole);
        GetEngineScriptingClasses();
        SetConsoleCallback(nullptr);
        mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        for (uint32_t i = 0; i < kVertices; ++i)
            positions.emplace_back(float(i % 100), float(i / 100), 0.0f);
        mesh->SetVertices(positions.data(), kVertices);
        ScriptingObjectSetCachedPtr(Self(), mesh);
    }
    ScriptingObjectRef Self() { return reinterpret_cast<ScriptingObjectRef>(wrapper); }
};

BenchMesh& Bench()
{
    static BenchMesh s_Bench;
    return s_Bench;
}

void BM_BindingGetVertices(benchmark::State& state)
{
    BenchMesh& bench = Bench();
    for (auto _ : state)
        benchmark::DoNotOptimize(Mesh_CUSTOM_get_vertices(bench.Self()));
    state.SetBytesProcessed(state.iterations() * kVertices * sizeof(Vector3f));
}

void BM_MemcpyGetVertices(benchmark::State& state)
{
    BenchMesh& bench = Bench();
    for (auto _ : state)
    {
        void* out = std::malloc(kVertices * sizeof(Vector3f));
        std::memcpy(out, bench.positions.data(), kVertices * sizeof(Vector3f));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * kVertices * sizeof(Vector3f));
}

void BM_BindingSetVertices(benchmark::State& state)
{
    BenchMesh& bench = Bench();
    ScriptingArrayRef array = Mesh_CUSTOM_get_vertices(bench.Self());
    for (auto _ : state)
        Mesh_CUSTOM_set_vertices(bench.Self(), array);
    state.SetBytesProcessed(state.iterations() * kVertices * sizeof(Vector3f));
}

void BM_MemcpySetVertices(benchmark::State& state)
{
    BenchMesh& bench = Bench();
    std::vector<Vector3f> stored(kVertices);
    for (auto _ : state)
    {
        std::memcpy(stored.data(), bench.positions.data(), kVertices * sizeof(Vector3f));
        benchmark::DoNotOptimize(stored.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kVertices * sizeof(Vector3f));
}
} // namespace

BENCHMARK(BM_BindingGetVertices);
BENCHMARK(BM_MemcpyGetVertices);
BENCHMARK(BM_BindingSetVertices);
BENCHMARK(BM_MemcpySetVertices);

TALVO_BENCHMARK_MAIN();
