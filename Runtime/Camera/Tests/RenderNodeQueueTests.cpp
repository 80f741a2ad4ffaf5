#include <gtest/gtest.h>


#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Objects/BaseObject.h"

using namespace camera_test;

namespace
{
// Shared data that counts its holders; the test owns one reference of each.
class CountedData : public ThreadSharedObject
{
};

// Materials are stood for by plain objects: the hooks map them to shared data and tags.
struct MaterialWorld
{
    static MaterialWorld*& Current()
    {
        static MaterialWorld* current = nullptr;
        return current;
    }

    CountedData* dataA = nullptr;
    CountedData* dataDefault = nullptr;
    Object* materialA = reinterpret_cast<Object*>(0x1000);
    Object* defaultMaterial = reinterpret_cast<Object*>(0x2000);
};

class RenderNodeQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.dataA = new (TALVO_MALLOC(kMemMaterial, sizeof(CountedData))) CountedData();
        world.dataDefault = new (TALVO_MALLOC(kMemMaterial, sizeof(CountedData))) CountedData();
        block = new (TALVO_MALLOC(kMemShader, sizeof(CountedData))) CountedData();
        MaterialWorld::Current() = &world;
        RenderNodeMaterialHooks hooks;
        hooks.acquireSharedMaterialData = [](Object& material) -> ThreadSharedObject*
        {
            MaterialWorld& w = *MaterialWorld::Current();
            CountedData* data = &material == w.materialA ? w.dataA : w.dataDefault;
            data->AddRef();
            return data;
        };
        hooks.getTag = [](Object& material, int32_t tagId) { return tagId * 10; };
        hooks.getDefaultMaterial = []() { return MaterialWorld::Current()->defaultMaterial; };
        hooks.getPropertyBlockHash = [](const ThreadSharedObject&) { return 77; };
        SetRenderNodeMaterialHooks(hooks);
    }

    void TearDown() override
    {
        SetRenderNodeMaterialHooks(RenderNodeMaterialHooks());
        world.dataA->Release(kMemMaterial);
        world.dataDefault->Release(kMemMaterial);
        block->Release(kMemShader);
        MaterialWorld::Current() = nullptr;
    }

    MaterialWorld world;
    CountedData* block = nullptr;
};
} // namespace

TEST_F(RenderNodeQueueTest, NodesCopyTheRendererAndHoldTheirReferences)
{
    TestRenderer renderer("R", AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    renderer.materials = {world.materialA, nullptr};
    renderer.SetCastShadows(kShadowCastingTwoSided);
    renderer.batched = true;
    renderer.m_LightmapIndex = 3;
    renderer.SetPropertyBlock(block);
    {
        RenderNodeQueue queue;
        EXPECT_EQ(0, renderer.AddAsRenderNode(queue, 1, 7, 4));
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(1, node.listIndex);
        EXPECT_EQ(7, node.nodeIndex);
        EXPECT_EQ(2, node.materialCount);
        EXPECT_EQ(&renderer, node.renderer);
        EXPECT_EQ(1, node.rendererType);
        EXPECT_EQ(Vector3f(1, 2, 3), node.worldAABB.GetCenter());
        EXPECT_EQ(Vector3f(1, 2, 3), node.worldMatrix.GetPosition());
        EXPECT_EQ(3, node.lightmapIndices[0]);
        EXPECT_EQ(0xFFFF, node.lightmapIndices[1]);
        EXPECT_EQ(-1, node.probeData);
        EXPECT_EQ(-1, node.rendererDataOffset);
        EXPECT_EQ(77, node.customPropertiesHash);
        EXPECT_EQ(RenderNode::kFlagCanRenderBatched | RenderNode::kFlagTwoSidedShadows | RenderNode::kFlagReceiveShadows,
                  node.flags);
        const RenderNodeMaterial* materials = queue.GetMaterials(node);
        EXPECT_EQ(world.dataA, materials[0].sharedMaterialData);
        EXPECT_EQ(40, materials[0].tagValue);
        // A missing material draws with the default one and has no tag.
        EXPECT_EQ(world.dataDefault, materials[1].sharedMaterialData);
        EXPECT_EQ(-1, materials[1].tagValue);
        EXPECT_EQ(0, queue.GetSubsetIndices(node)[0]);
        EXPECT_EQ(1, queue.GetSubsetIndices(node)[1]);
        EXPECT_EQ(2, world.dataA->GetRefCount());
        EXPECT_EQ(3, block->GetRefCount()); // test, renderer, node
    }
    // The queue gave its references back.
    EXPECT_EQ(1, world.dataA->GetRefCount());
    EXPECT_EQ(1, world.dataDefault->GetRefCount());
    EXPECT_EQ(2, block->GetRefCount());
    renderer.SetPropertyBlock(nullptr);
    EXPECT_EQ(1, block->GetRefCount());
}

TEST_F(RenderNodeQueueTest, FlagsFollowShadowModes)
{
    struct Case
    {
        uint8_t cast;
        bool receive;
        uint8_t flags;
    };
    const Case cases[] = {
        {kShadowCastingOn, true, RenderNode::kFlagReceiveShadows},
        {kShadowCastingTwoSided, true, RenderNode::kFlagTwoSidedShadows | RenderNode::kFlagReceiveShadows},
        {kShadowCastingShadowsOnly, true, RenderNode::kFlagReceiveShadows},
        {kShadowCastingTwoSided, false, RenderNode::kFlagTwoSidedShadows},
    };
    RenderNodeQueue queue;
    for (const Case& c : cases)
    {
        TestRenderer renderer("R");
        renderer.SetCastShadows(c.cast);
        renderer.SetReceiveShadows(c.receive);
        const int32_t index = renderer.AddAsRenderNode(queue, -1, -1, 0);
        EXPECT_EQ(c.flags, queue.GetNode(index).flags) << int(c.cast);
    }
}

TEST_F(RenderNodeQueueTest, ArraysGrowByDoublingAndOffsetsSurviveMoves)
{
    RenderNodeQueue queue;
    TestRenderer empty("Empty");
    const size_t expected[] = {1, 2, 4, 4, 8};
    for (size_t i = 0; i < 5; ++i)
    {
        empty.AddAsRenderNode(queue, 0, static_cast<int32_t>(i), 0);
        EXPECT_EQ(expected[i], queue.GetNodeCapacity()) << i;
    }
    // A renderer without materials still gets a node.
    EXPECT_EQ(0, queue.GetNode(0).materialCount);

    // Many nodes with materials: the blob moves while it grows, offsets still find them.
    TestRenderer many("Many");
    many.materials = {world.materialA, world.materialA, world.materialA};
    for (int32_t i = 0; i < 300; ++i)
        many.AddAsRenderNode(queue, 0, i, 1);
    for (size_t i = 5; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        ASSERT_EQ(3, node.materialCount);
        EXPECT_EQ(world.dataA, queue.GetMaterials(node)[2].sharedMaterialData);
        EXPECT_EQ(2, queue.GetSubsetIndices(node)[2]);
    }
    EXPECT_EQ(901, world.dataA->GetRefCount());
    queue.Clear();
    EXPECT_EQ(1, world.dataA->GetRefCount());
    EXPECT_EQ(0u, queue.GetNodeCount());
}
