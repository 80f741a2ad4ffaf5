// 1,000 quad sprites drawn by the sprite renderer on the recording device: one batched
// call (geometry jobs filling one chunk, one draw) against one draw per sprite (a chunk,
// a world matrix and a draw each). The device keeps no call log for these calls, so the
// figure is the renderer's work and the dynamic buffer's. Read the ratio, not the times.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <vector>

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr int kSprites = 1000;

// Overrides the calls that drawing a sprite makes on the device, so that each does as little as
// the renderer's work allows. Buffer writes still land in real memory, while matrices and draws
// are only shown to the optimiser and dropped.
class QuietSpriteDevice : public RecordingGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        // Any kind other than vertex is taken to be an index buffer. The cast is unchecked, so the
        // buffer must be one of the recording device's own.
        std::vector<uint8_t>& bytes = buffer->GetKind() == kGfxBufferKindVertex
                                          ? static_cast<RecordingVertexBuffer*>(buffer)->bytes
                                          : static_cast<RecordingIndexBuffer*>(buffer)->bytes;
        // Storage grows but never shrinks, so once the largest write has been seen, later frames
        // reuse it without allocating. Growth can move the bytes, which ends the life of pointers
        // returned by earlier writes to the same buffer.
        if (bytes.size() < offset + size)
            bytes.resize(offset + size);
        return bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void SetWorldMatrix(const Matrix4x4f& matrix) override { benchmark::DoNotOptimize(&matrix); }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t) override { benchmark::DoNotOptimize(&matrix); }
    // Names GfxDevice explicitly, which bypasses whatever RecordingGfxDevice does for this call.
    void SyncAsyncJob(uint32_t handle) override { GfxDevice::SyncAsyncJob(handle); }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource*, int32_t, const DrawBuffersRange* ranges,
                     int32_t, VertexDeclaration*, const VertexChannelBindings&) override
    {
        benchmark::DoNotOptimize(indexBuffer);
        benchmark::DoNotOptimize(ranges);
    }
    VertexDeclaration* GetVertexDeclaration(const ChannelInfo* channels) override
    {
        return RecordingGfxDevice::GetVertexDeclaration(channels);
    }
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 2, 1u << 20, 1u << 18); }
};

struct SpriteBatchWorld
{
    SpriteBatchWorld()
    {
        InitializeObjectModel();
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        // Both classes are registered before the engine classes are initialised and the init
        // callbacks run, because objects of these classes are created straight afterwards.
        RegisterClassCallbacks(Sprite::kClassID, &RegisterSpriteClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(SpriteRenderer::kClassID, &RegisterSpriteRendererClass,
                               &SpriteRenderer::InitializeClass, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        SetGfxDevice(&device);
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SharedSpriteRenderData* mesh = sprite->GetRenderData().GetSharedData();
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const auto& c : corners)
        {
            SpriteVertex v;
            v.pos = Vector3f(c[0], c[1], 0.0f);
            v.uv = Vector2f(c[0], c[1]);
            mesh->vertices.push_back(v);
        }
        // Two triangles, 0-1-2 and 2-1-3, share the edge between corners 1 and 2 and wind the same
        // way.
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            mesh->indices.push_back(i);
        for (int i = 0; i < kSprites; ++i)
        {
            SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
                CreateObjectOfClass(SpriteRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // All renderers refer to the one sprite by its instance ID, so they share its mesh
            // data.
            renderer->SetSprite(sprite->GetInstanceID());
            renderer->SetFlipX(i % 3 == 0);
            BatchInstanceData instance{};
            // Lays the sprites out in rows of 40: sprite 0 sits at (0, 0), sprite 41 at (1, 1) and
            // sprite 999 at (39, 24).
            instance.worldMatrix.SetTranslate(Vector3f(float(i % 40), float(i / 40), 0.0f));
            instance.renderer = renderer;
            instances.push_back(instance);
        }
        bindings.Bind(kVertexChannelPosition, kVertexCompVertex);
        bindings.Bind(kVertexChannelColor, kVertexCompColor);
        bindings.Bind(kVertexChannelTexCoord0, kVertexCompTexCoord0);
    }
    // Both benchmarks call this inside the timed loop, so its cost is part of both figures. It
    // moves the dynamic buffer on to a new frame before that frame's geometry is written.
    void NextFrame()
    {
        device.GetDynamicVBO()->ResetFrame(DynamicVBO::AdvanceFrame());
        device.ClearCalls();
    }

    QuietSpriteDevice device;
    std::vector<BatchInstanceData> instances;
    VertexChannelBindings bindings;
};

SpriteBatchWorld& World()
{
    // Built on first use and kept until the process exits, so the device pointer registered below
    // stays valid between benchmarks.
    static SpriteBatchWorld world;
    // The program's other worlds and benchmarks set devices of their own, in any order.
    SetGfxDevice(&world.device);
    return world;
}

void BM_Sprites1000_Batched(benchmark::State& state)
{
    SpriteBatchWorld& world = World();
    BatchRenderingInstances batch;
    batch.instances = world.instances.data();
    batch.count = kSprites;
    // One renderer draws for the whole batch; the others are reached through the instance array.
    SpriteRenderer* first = static_cast<SpriteRenderer*>(world.instances[0].renderer);
    for (auto _ : state)
    {
        world.NextFrame();
        first->RenderMultiple(batch, world.bindings);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
// Wall-clock time is used because work done by jobs on other threads would not show in the main
// thread's CPU time.
BENCHMARK(BM_Sprites1000_Batched)->UseRealTime();

void BM_Sprites1000_DrawPerSprite(benchmark::State& state)
{
    SpriteBatchWorld& world = World();
    for (auto _ : state)
    {
        world.NextFrame();
        for (const BatchInstanceData& instance : world.instances)
        {
            // Render takes no matrix, so the sprite's position has to be set on the device before
            // each call.
            world.device.SetWorldMatrixAndType(instance.worldMatrix, 0);
            static_cast<SpriteRenderer*>(instance.renderer)->Render(0, world.bindings);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_Sprites1000_DrawPerSprite)->UseRealTime();
} // namespace
