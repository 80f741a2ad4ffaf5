// A render thread reads a sprite's mesh (positions and texture coordinates) while the
// main thread keeps rewriting the coordinates, as after texture reloads.
//
// Ours: the main thread owns the sprite and, after each rewrite, hands the render thread
// a reference to the current shared record; the render thread reads whichever record it
// holds, without a lock, and the next rewrite copies the record it still holds.
// Peer: one mesh under a std::mutex that both threads take for the whole read or write.
//
// The figure is the render thread's time per read of the mesh. For the quad ours saves
// the lock; for a larger mesh the read itself dominates, and ours pays for reading a
// record freshly copied on the other core (its lines are not yet in this core's cache),
// which the peer's in-place rewrite does not: under this worst case of a rewrite after
// every read the two are about even there.
#include "Bench/BenchMain.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// An n x n grid of vertices: 2 is the quad, 16 a traced sprite's mesh.
void FillGrid(dynamic_array<SpriteVertex>& vertices, int n)
{
    vertices.resize(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            vertices[static_cast<size_t>(y) * n + x].pos = Vector3f(x * 0.1f, y * 0.1f, 0.0f);
}

float ReadMesh(const dynamic_array<SpriteVertex>& vertices)
{
    float sum = 0.0f;
    for (const SpriteVertex& v : vertices)
        sum += v.pos.x + v.pos.y + v.uv.x + v.uv.y;
    return sum;
}

// The same coordinates GenerateUVs makes for rotation 0.
void RewriteUVs(dynamic_array<SpriteVertex>& vertices, float shift)
{
    for (SpriteVertex& v : vertices)
        v.uv = Vector2f((v.pos.x * 100.0f + shift) / 256.0f, (v.pos.y * 100.0f + shift) / 256.0f);
}

struct SpriteWorld
{
    SpriteWorld()
    {
        InitializeTextureClassesForTests();
        SetGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npotSupport = 2;
        RegisterClassCallbacks(Sprite::kClassID, &RegisterSpriteClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        texture->InitTexture(256, 256, kTexFormatRGBA32);
    }
    RecordingGfxDevice device;
    Texture2D* texture = nullptr;
};

SpriteWorld& GetSpriteWorld()
{
    static SpriteWorld world;
    return world;
}

void BM_SpriteMeshReadCopyOnWrite(benchmark::State& state)
{
    SpriteWorld& world = GetSpriteWorld();
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(world.texture, Rectf(0, 0, 128, 128), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                       Vector4f(0, 0, 0, 0), 100.0f);
    SpriteRenderData& rd = sprite->GetRenderData();
    FillGrid(rd.GetSharedData()->vertices, static_cast<int>(state.range(0)));
    const Vector2f pivot = sprite->GetPivotFromRenderData();

    // The hand-off slot: the main thread puts a referenced record in, the render
    // thread takes it out (and then owns that reference).
    std::atomic<SharedSpriteRenderData*> slot{nullptr};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        float shift = 0.0f;
        while (!stop.load(std::memory_order_relaxed))
        {
            rd.uvTransform.y = shift;
            rd.UpdateUVs(true, pivot, sprite->GetRect());
            shift += 1.0f;
            SharedSpriteRenderData* current = rd.GetSharedData();
            current->AddRef();
            if (SharedSpriteRenderData* stale = slot.exchange(current, std::memory_order_acq_rel))
                stale->Release();
        }
    });

    SharedSpriteRenderData* held = nullptr;
    while (held == nullptr)
        held = slot.exchange(nullptr, std::memory_order_acq_rel);
    for (auto _ : state)
    {
        if (SharedSpriteRenderData* fresh = slot.exchange(nullptr, std::memory_order_acq_rel))
        {
            held->Release();
            held = fresh;
        }
        benchmark::DoNotOptimize(ReadMesh(held->vertices));
    }
    stop.store(true);
    writer.join();
    held->Release();
    if (SharedSpriteRenderData* last = slot.exchange(nullptr))
        last->Release();
    DestroyObject(sprite);
}
BENCHMARK(BM_SpriteMeshReadCopyOnWrite)->Arg(2)->Arg(16)->UseRealTime();

void BM_SpriteMeshReadMutex(benchmark::State& state)
{
    dynamic_array<SpriteVertex> vertices(kMemDynamicArray);
    FillGrid(vertices, static_cast<int>(state.range(0)));
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        float shift = 0.0f;
        while (!stop.load(std::memory_order_relaxed))
        {
            std::lock_guard<std::mutex> lock(mutex);
            RewriteUVs(vertices, shift);
            shift += 1.0f;
        }
    });
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        benchmark::DoNotOptimize(ReadMesh(vertices));
    }
    stop.store(true);
    writer.join();
}
BENCHMARK(BM_SpriteMeshReadMutex)->Arg(2)->Arg(16)->UseRealTime();
} // namespace

TALVO_BENCHMARK_MAIN();
