// One culling pass's render nodes for 10,000 visible renderers of two or three materials:
// our queue (flat nodes, per-material arrays in one blob addressed by offsets) against
// std::vector nodes that each own a std::vector of material records. Both start empty in
// every iteration, as a camera's queue does. Read the ratio, not the times.

#include "Bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
constexpr int kRendererCount = 10000;

class BenchRenderer : public BaseRenderer
{
public:
    explicit BenchRenderer(int index) : BaseRenderer(1), m_MaterialCount(2 + index % 2)
    {
        m_Bounds = AABB(Vector3f(static_cast<float>(index % 100), static_cast<float>(index / 100), 0), Vector3f(1, 1, 1));
    }
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return m_MaterialCount; }
    Object* GetMaterial(int32_t) const override { return nullptr; }
    void UpdateTransformInfo() override
    {
        m_WorldMatrix.SetTranslate(m_Bounds.GetCenter());
        m_WorldAABB = m_Bounds;
        m_LocalAABB = m_Bounds;
    }
    // Used by the peer to read what the base keeps.
    const Matrix4x4f& WorldMatrix() const { return m_WorldMatrix; }
    const AABB& WorldAABB() const { return m_WorldAABB; }
    int32_t TransformType() const { return m_TransformType; }

private:
    int32_t m_MaterialCount;
    AABB m_Bounds;
};

// The peer: the same record, its materials in a vector of their own.
struct PeerMaterial
{
    void* sharedMaterialData;
    int32_t tagValue;
    int32_t subsetIndex;
};

struct PeerNode
{
    int32_t listIndex;
    int32_t nodeIndex;
    Matrix4x4f worldMatrix;
    int32_t transformType;
    AABB worldAABB;
    Vector4f lightmapTilingOffset;
    uint8_t flags;
    BaseRenderer* renderer;
    std::vector<PeerMaterial> materials;
};

std::vector<std::unique_ptr<BenchRenderer>>& Renderers()
{
    static std::vector<std::unique_ptr<BenchRenderer>> renderers = []
    {
        std::vector<std::unique_ptr<BenchRenderer>> made;
        for (int i = 0; i < kRendererCount; ++i)
        {
            made.push_back(std::make_unique<BenchRenderer>(i));
            AABB bounds;
            made.back()->GetWorldAABB(bounds);
        }
        return made;
    }();
    return renderers;
}

// A new queue per pass, under the per-frame job label as a camera's cull makes it.
void BM_RenderNodeQueue(benchmark::State& state)
{
    std::vector<std::unique_ptr<BenchRenderer>>& renderers = Renderers();
    for (auto _ : state)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        for (int i = 0; i < kRendererCount; ++i)
            renderers[i]->AddAsRenderNode(queue, 1, i, 0);
        benchmark::DoNotOptimize(queue.GetNode(kRendererCount - 1).materialsOffset);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_RenderNodeQueue);

// One queue cleared between passes (its storage kept): no allocation at all once warm.
void BM_RenderNodeQueueReused(benchmark::State& state)
{
    std::vector<std::unique_ptr<BenchRenderer>>& renderers = Renderers();
    RenderNodeQueue queue(kMemRenderer);
    for (auto _ : state)
    {
        queue.Clear();
        for (int i = 0; i < kRendererCount; ++i)
            renderers[i]->AddAsRenderNode(queue, 1, i, 0);
        benchmark::DoNotOptimize(queue.GetNode(kRendererCount - 1).materialsOffset);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_RenderNodeQueueReused);

void BM_VectorNodesOwningMaterialVectors(benchmark::State& state)
{
    std::vector<std::unique_ptr<BenchRenderer>>& renderers = Renderers();
    for (auto _ : state)
    {
        std::vector<PeerNode> nodes;
        for (int i = 0; i < kRendererCount; ++i)
        {
            BenchRenderer& renderer = *renderers[i];
            PeerNode& node = nodes.emplace_back();
            node.listIndex = 1;
            node.nodeIndex = i;
            node.worldMatrix = renderer.WorldMatrix();
            node.transformType = renderer.TransformType();
            node.worldAABB = renderer.WorldAABB();
            node.lightmapTilingOffset = renderer.m_LightmapTilingOffset;
            node.flags = renderer.GetReceiveShadows() ? 4 : 0;
            node.renderer = &renderer;
            const int32_t count = renderer.GetMaterialCount();
            node.materials.reserve(count);
            for (int32_t m = 0; m < count; ++m)
                node.materials.push_back(PeerMaterial{nullptr, -1, renderer.GetSubsetIndex(m)});
        }
        benchmark::DoNotOptimize(nodes.back().materials.data());
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_VectorNodesOwningMaterialVectors);

// The peer with its node vector kept between passes; every node still owns its materials.
void BM_VectorNodesReused(benchmark::State& state)
{
    std::vector<std::unique_ptr<BenchRenderer>>& renderers = Renderers();
    std::vector<PeerNode> nodes;
    for (auto _ : state)
    {
        nodes.clear();
        for (int i = 0; i < kRendererCount; ++i)
        {
            BenchRenderer& renderer = *renderers[i];
            PeerNode& node = nodes.emplace_back();
            node.listIndex = 1;
            node.nodeIndex = i;
            node.worldMatrix = renderer.WorldMatrix();
            node.transformType = renderer.TransformType();
            node.worldAABB = renderer.WorldAABB();
            node.lightmapTilingOffset = renderer.m_LightmapTilingOffset;
            node.flags = renderer.GetReceiveShadows() ? 4 : 0;
            node.renderer = &renderer;
            const int32_t count = renderer.GetMaterialCount();
            node.materials.reserve(count);
            for (int32_t m = 0; m < count; ++m)
                node.materials.push_back(PeerMaterial{nullptr, -1, renderer.GetSubsetIndex(m)});
        }
        benchmark::DoNotOptimize(nodes.back().materials.data());
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_VectorNodesReused);
} // namespace

TALVO_BENCHMARK_MAIN();
