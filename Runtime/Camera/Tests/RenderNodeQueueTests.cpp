/*
 * Checks what a render node takes over from its renderer and how the queue stores it. Each test
 * fills in a test renderer, adds it to a queue and reads the node back, together with its
 * materials and subset indices. A node shares the renderer's property block by reference, so the
 * tests also follow the block's reference count until the queue is gone.
 */
#include <gtest/gtest.h>


#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace camera_test;

namespace
{
// Materials are stood for by plain objects, which the queue never looks into; the renderer's
// property block is a sheet with one value and its hash.
class RenderNodeQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FastPropertyName::Init(colorName, "_Color");
        block = TALVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        block->SetVector(colorName, Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
        // The hash is computed after the value is set, so that it covers it. Nodes carry this
        // hash, not the values.
        block->ComputeHash();
    }

    // Gives back the fixture's own reference, so a renderer or queue in a test must have dropped
    // its references by then for the block to go.
    void TearDown() override { block->Release(kMemShader); }

    Object* materialA = reinterpret_cast<Object*>(0x1000);
    FastPropertyName colorName;
    ShaderPropertySheet* block = nullptr;
};
} // namespace

TEST_F(RenderNodeQueueTest, NodesCopyTheRendererAndHoldTheirReferences)
{
    TestRenderer renderer("R", AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    renderer.materials = {materialA, nullptr};
    renderer.SetCastShadows(kShadowCastingTwoSided);
    renderer.batched = true;
    renderer.m_LightmapIndex = 3;
    renderer.SetPropertyBlock(block);
    {
        RenderNodeQueue queue;
        EXPECT_EQ(0, renderer.AddAsRenderNode(queue, 1, 7, 4));
        // The reference points into the queue's storage, so it holds only until another add makes
        // the arrays grow.
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(1, node.listIndex);
        EXPECT_EQ(7, node.nodeIndex);
        // The null material counts too: a node has one entry for each slot of the renderer.
        EXPECT_EQ(2, node.materialCount);
        EXPECT_EQ(&renderer, node.renderer);
        EXPECT_EQ(1, node.rendererType);
        EXPECT_EQ(Vector3f(1, 2, 3), node.worldAABB.GetCenter());
        EXPECT_EQ(Vector3f(1, 2, 3), node.worldMatrix.GetPosition());
        EXPECT_EQ(3, node.lightmapIndices[0]);
        EXPECT_EQ(0xFFFF, node.lightmapIndices[1]);
        EXPECT_EQ(-1, node.probeData);
        EXPECT_EQ(-1, node.rendererDataOffset);
        // A node without a property block has hash 0, so a block that hashed to 0 could not be
        // told apart from none.
        ASSERT_NE(0u, block->GetHash());
        EXPECT_EQ(static_cast<int32_t>(block->GetHash()), node.customPropertiesHash);
        EXPECT_EQ(RenderNode::kFlagCanRenderBatched | RenderNode::kFlagTwoSidedShadows | RenderNode::kFlagReceiveShadows,
                  node.flags);
        // A node carries no material data nor tag: the passes take them from the renderer.
        const RenderNodeMaterial* materials = queue.GetMaterials(node);
        for (int32_t m = 0; m < 2; ++m)
        {
            EXPECT_EQ(nullptr, materials[m].sharedMaterialData) << m;
            EXPECT_EQ(-1, materials[m].tagValue) << m;
        }
        EXPECT_EQ(0, queue.GetSubsetIndices(node)[0]);
        EXPECT_EQ(1, queue.GetSubsetIndices(node)[1]);
        EXPECT_EQ(3, block->GetRefCount()); // test, renderer, node
    }
    // The queue gave its reference back.
    EXPECT_EQ(2, block->GetRefCount());
    // The count falls from 3 to 2 with the queue and to 1 here, which leaves the fixture's
    // reference for TearDown.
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
    // Casting normally and casting shadows only add no flag of their own. The last row shows that
    // the two-sided flag does not depend on receiving shadows.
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
        // The queue is not cleared between cases, so the returned index runs from 0 to 3 and picks
        // out the node just added.
        const int32_t index = renderer.AddAsRenderNode(queue, -1, -1, 0);
        EXPECT_EQ(c.flags, queue.GetNode(index).flags) << int(c.cast);
    }
}

TEST_F(RenderNodeQueueTest, ArraysGrowByDoublingAndOffsetsSurviveMoves)
{
    RenderNodeQueue queue;
    TestRenderer empty("Empty");
    // Capacity after each add: the third node doubles 2 to 4, the fourth still fits, and the fifth
    // doubles it to 8.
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
    many.materials = {materialA, materialA, materialA};
    for (int32_t i = 0; i < 300; ++i)
        many.AddAsRenderNode(queue, 0, i, 1);
    // The first five nodes belong to the renderer without materials, so the check starts after
    // them and covers the 300 others. Reading the last of the three slots shows that each node's
    // offsets still lead to its own data after the moves.
    for (size_t i = 5; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        ASSERT_EQ(3, node.materialCount);
        EXPECT_EQ(-1, queue.GetMaterials(node)[2].tagValue);
        EXPECT_EQ(2, queue.GetSubsetIndices(node)[2]);
        EXPECT_EQ(0, node.customPropertiesHash) << "no property block";
    }
    queue.Clear();
    EXPECT_EQ(0u, queue.GetNodeCount());
}
