/*
 * Follows canvas batch renderers from creation through culling and drawing to destruction. A new
 * renderer comes from a pool and joins two lists at once: the canvas list, and either its camera's
 * list or, with a null camera, the scene's. Culling reads the camera and scene lists, and clearing
 * one of them destroys its renderers, which then drop out of the canvas list too. The pool
 * therefore has to exist before the first renderer is made and outlast the last one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

namespace
{
using camera_test::CameraFixture;

// The canvas and buffers are members, so they are destroyed after TearDown. Renderers destroyed
// during TearDown can still unlink from a living canvas.
class IntermediateRendererTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        // The pool comes before the base fixture, and TearDown removes it last, so it spans the
        // life of the cameras and the scene that hold renderers.
        CreateCanvasBatchRendererPool();
        CameraFixture::SetUp();
        CreateLODGroupManager();
        CreateCullingGroupRegistry();
    }
    void TearDown() override
    {
        // The order mirrors SetUp: registry, LOD manager, base fixture, pool.
        DestroyCullingGroupRegistry();
        DestroyLODGroupManager();
        // Cameras and the scene hand their renderers back to the pool as they go.
        CameraFixture::TearDown();
        DestroyCanvasBatchRendererPool();
    }

    // A null camera makes the renderer scene-wide; otherwise it goes into that camera's list. The
    // result is null when there is no pool. The local box is centred on the origin, so position
    // alone decides where the renderer is in the world.
    CanvasBatchIntermediateRenderer* Make(Camera* camera, const Vector3f& position, int32_t layer = 0,
                                          uint16_t sortOrder = 0)
    {
        Matrix4x4f world = Matrix4x4f::identity;
        world.SetTranslate(position);
        return CanvasBatchIntermediateRenderer::Create(canvas, &vertexBuffer, declaration, 24, &indexBuffer, world,
                                                       sortOrder, AABB(Vector3f::zero, Vector3f(1, 1, 1)), 1234,
                                                       layer, kShadowCastingOff, 0, camera);
    }

    // Runs a full default cull into fresh results and copies out the renderer pointers in culling
    // order. The pointers stay usable after the results are gone, because the renderers belong to
    // the camera or scene list.
    std::vector<BaseRenderer*> Visible(Camera& camera)
    {
        CullResults results;
        Camera::CullDefault(camera, results);
        std::vector<BaseRenderer*> out;
        for (const VisibleRenderer& record : results.visibleRenderers)
            out.push_back(record.renderer);
        return out;
    }

    CanvasBatchRendererList canvas;
    VertexBuffer vertexBuffer;
    IndexBuffer indexBuffer;
    // There is no declaration at this address, so the pointer may be passed along but never read
    // through.
    VertexDeclaration* declaration = reinterpret_cast<VertexDeclaration*>(0x40);
};

TEST_F(IntermediateRendererTest, InitializeFixesLayerTransformAndBounds)
{
    struct LayerCase
    {
        int32_t given;
        int32_t stored;
        uint32_t mask;
    };
    // Layers 0 to 31 are kept and the mask is 1 shifted by the layer: 5 gives 32 and 31 gives
    // 0x80000000. Anything outside, such as 32, 200 or -3, falls back to layer 0 with mask 1.
    for (const LayerCase& c : {LayerCase{0, 0, 1u}, LayerCase{5, 5, 32u}, LayerCase{31, 31, 0x80000000u},
                               LayerCase{32, 0, 1u}, LayerCase{200, 0, 1u}, LayerCase{-3, 0, 1u}})
    {
        CanvasBatchIntermediateRenderer* renderer = Make(nullptr, Vector3f::zero, c.given);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(c.stored, renderer->GetLayer()) << c.given;
        EXPECT_EQ(c.mask, renderer->GetLayerMask()) << c.given;
    }

    struct ScaleCase
    {
        Vector3f scale;
        int32_t type;
    };
    // Type 0 means no scale, 1 uniform and 2 non-uniform. 1.000001 is close enough to 1 to count
    // as unscaled, while a zero scale lands in type 2 even though its axes are equal.
    for (const ScaleCase& c : {ScaleCase{Vector3f(1, 1, 1), 0}, ScaleCase{Vector3f(1.000001f, 1, 1), 0},
                               ScaleCase{Vector3f(2, 2, 2), 1}, ScaleCase{Vector3f(2, 1, 2), 2},
                               ScaleCase{Vector3f(0, 0, 0), 2}})
    {
        CanvasBatchIntermediateRenderer* renderer = Make(nullptr, Vector3f::zero);
        Matrix4x4f world;
        world.SetTRS(Vector3f(3, 0, 0), Quaternionf::identity, c.scale);
        // Initialize runs again on a renderer that Create has already set up, and its values
        // replace the earlier ones; shadow casting changes from off to 1.
        renderer->Initialize(world, AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), 77, 2, 1, 1);
        Matrix4x4f matrix;
        AABB worldBounds, localBounds;
        // Starting from -1, which is no valid type, exposes a call that leaves the output
        // unwritten.
        int32_t type = -1;
        renderer->GetTransformInfo(matrix, worldBounds, localBounds, type);
        EXPECT_EQ(c.type, type) << c.scale.x << " " << c.scale.y;
        EXPECT_EQ(3.0f, worldBounds.GetCenter().x);
        // The local centre (0, 1, 0) is scaled and then moved by (3, 0, 0). Scale (2, 2, 2) gives
        // (3, 2, 0), and a zero scale gives (3, 0, 0).
        EXPECT_EQ(c.scale.y, worldBounds.GetCenter().y);
        EXPECT_EQ(Vector3f(0, 1, 0), localBounds.GetCenter());
        EXPECT_EQ(1, renderer->GetCastShadows());
        EXPECT_TRUE(renderer->IsVisibleInScene());
    }
}

TEST_F(IntermediateRendererTest, OneMaterialForEveryIndexAndTheSortOrderAsSecondaryOrder)
{
    CanvasBatchIntermediateRenderer* renderer = Make(nullptr, Vector3f::zero, 0, 9);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(kRendererIntermediate, renderer->GetRendererType());
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(1234, renderer->GetMaterialInstanceID());
    // Index 7 is far beyond the material count of 1 and still returns the one material, while the
    // subset index passes through unchanged.
    for (int32_t index : {0, 1, 7})
    {
        EXPECT_EQ(renderer->GetMaterial(0), renderer->GetMaterial(index));
        EXPECT_EQ(index, renderer->GetSubsetIndex(index));
    }
    EXPECT_EQ(9, renderer->GetSecondarySortOrder());
    EXPECT_EQ(0, renderer->GetRendererQuery());
}

TEST_F(IntermediateRendererTest, RenderersJoinTheCanvasAtTheHeadAndLeaveItWhenDestroyed)
{
    CanvasBatchIntermediateRenderer* first = Make(nullptr, Vector3f::zero);
    CanvasBatchIntermediateRenderer* second = Make(nullptr, Vector3f::zero);
    EXPECT_EQ(2u, canvas.size());
    // The canvas list is in reverse creation order, whereas the scene list keeps creation order.
    EXPECT_EQ(second, canvas.front());
    EXPECT_TRUE(first->IsInCanvasList());

    IntermediateRenderers& scene = GetRendererScene().GetIntermediateRenderers();
    ASSERT_EQ(2u, scene.GetCount());
    // Index 0 of the scene list is the first renderer, so clearing from 1 destroys the second,
    // which is the head of the canvas list.
    scene.Clear(1);
    EXPECT_EQ(1u, canvas.size());
    EXPECT_EQ(first, canvas.front());

    // A canvas that goes first lets go of its renderers; they are still destroyed later.
    {
        CanvasBatchRendererList shortLived;
        Matrix4x4f world = Matrix4x4f::identity;
        // Creation accepts null buffers and a null declaration; the renderer is only linked here,
        // not drawn.
        CanvasBatchIntermediateRenderer* orphan = CanvasBatchIntermediateRenderer::Create(
            shortLived, nullptr, nullptr, 0, nullptr, world, 0, AABB(), 0, 0, 0, 0, nullptr);
        ASSERT_NE(nullptr, orphan);
        EXPECT_TRUE(orphan->IsInCanvasList());
    }
    // Destroys both the first renderer and the orphan. The orphan's canvas no longer exists, so it
    // must have been unlinked when that canvas was destroyed.
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(0u, scene.GetCount());
    EXPECT_TRUE(canvas.empty());
}

TEST_F(IntermediateRendererTest, ClearingFromAnIndexDestroysOnlyTheRenderersFromThere)
{
    Camera* camera = MakeCamera("Main");
    std::vector<CanvasBatchIntermediateRenderer*> made;
    // Each renderer's x position equals its index, which lets the bounds checks below identify it.
    for (int i = 0; i < 5; ++i)
        made.push_back(Make(camera, Vector3f(static_cast<float>(i), 0, 10)));
    IntermediateRenderers& list = camera->GetIntermediateRenderers();
    ASSERT_EQ(5u, list.GetCount());
    EXPECT_EQ(0u, GetRendererScene().GetIntermediateRenderers().GetCount());

    // The index is the first to go, so 3 of 5 leaves renderers 0, 1 and 2.
    camera->ClearIntermediateRenderers(3);
    ASSERT_EQ(3u, list.GetCount());
    EXPECT_EQ(3u, canvas.size());
    // Renderers, bounds and nodes are parallel arrays, so entry i must still describe the same
    // renderer in all three after the cut.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(made[i], list.GetRenderer(i));
        EXPECT_EQ(static_cast<float>(i), list.GetBounds()[i].GetCenter().x);
        EXPECT_EQ(-1, list.GetNodes()[i].scratchIndex);
    }
    // Clearing past the end changes nothing.
    camera->ClearIntermediateRenderers(7);
    EXPECT_EQ(3u, list.GetCount());
    // Without an argument the clear starts at 0 and empties the list.
    camera->ClearIntermediateRenderers();
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_TRUE(canvas.empty());
}

TEST_F(IntermediateRendererTest, ACameraSeesItsOwnRenderersAndTheSceneWideOnes)
{
    Camera* main = MakeCamera("Main");
    Camera* other = MakeCamera("Other", 1.0f);
    // The three differ in owner, layer and depth. The last one sits at z = -10, behind both
    // cameras, so no cull may return it.
    CanvasBatchIntermediateRenderer* own = Make(main, Vector3f(0, 0, 10), 5);
    CanvasBatchIntermediateRenderer* shared = Make(nullptr, Vector3f(1, 0, 10), 6);
    CanvasBatchIntermediateRenderer* behind = Make(nullptr, Vector3f(0, 0, -10));

    const std::vector<BaseRenderer*> seenByMain = Visible(*main);
    ASSERT_EQ(2u, seenByMain.size());
    // Scene-wide renderers come before the camera's own, even though the camera's own was created
    // first.
    EXPECT_EQ(shared, seenByMain[0]);
    EXPECT_EQ(own, seenByMain[1]);
    const std::vector<BaseRenderer*> seenByOther = Visible(*other);
    ASSERT_EQ(1u, seenByOther.size());
    EXPECT_EQ(shared, seenByOther[0]);

    // The culling mask reads the renderer's layer from its node.
    other->SetCullingMask(~(1u << 6));
    EXPECT_TRUE(Visible(*other).empty());
    (void)behind;
}

TEST_F(IntermediateRendererTest, SubBatchesDrawInOrderWithTheirOwnCopiesOfTheProperties)
{
    // The device lives on the stack, so the global pointer to it is reset before the test ends.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    CanvasBatchIntermediateRenderer* renderer = Make(nullptr, Vector3f::zero);
    ASSERT_NE(nullptr, renderer);
    ShaderPropertySheet properties(kMemTempAlloc);
    properties.SetFloat(FastPropertyName(3), 0.5f);
    const DrawBuffersRange first{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    const DrawBuffersRange second{kPrimitiveTriangles, 12, 3, 4, 4, 3, 0};
    CanvasBatchIntermediateRenderer::AddSubBatch(*renderer, first, &properties);
    CanvasBatchIntermediateRenderer::AddSubBatch(*renderer, second, nullptr);
    // The same range is added again to show that a repeat stays a sub-batch of its own.
    CanvasBatchIntermediateRenderer::AddSubBatch(*renderer, first, nullptr);
    ASSERT_EQ(3u, renderer->GetSubBatches().size());
    const ShaderPropertySheet* copy = renderer->GetSubBatches()[0].properties;
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(&properties, copy);
    // Changing the caller's sheet after the add is allowed, since the sub-batch holds a separate
    // sheet that still has the property.
    properties.SetFloat(FastPropertyName(3), 2.0f);
    ASSERT_GE(copy->FindFloat(FastPropertyName(3)), 0);

    VertexChannelBindings channels{};
    device.ClearCalls();
    // The subset index does not select a sub-batch: passing 5 draws all three.
    renderer->Render(5, channels);
    const std::vector<std::string> calls = device.Calls();
    // Three draws plus one property call make four. Only the first sub-batch has properties, so
    // ApplyShaderProperties appears once, ahead of its draw.
    ASSERT_EQ(4u, calls.size());
    // rfind with position 0 can match only at the start, so a result of 0 means the call text
    // begins with this name.
    EXPECT_EQ(0u, calls[0].rfind("ApplyShaderProperties(", 0));
    EXPECT_EQ(0u, calls[1].rfind("DrawBuffers(", 0));
    EXPECT_NE(std::string::npos, calls[1].find(":0:6:0:0:4"));
    EXPECT_NE(std::string::npos, calls[1].find(", 1, 24, 1, "));
    EXPECT_NE(std::string::npos, calls[2].find(":12:3:4:4:3"));
    EXPECT_EQ(0u, calls[3].rfind("DrawBuffers(", 0));

    // Releasing drops the sub-batches but not the renderer, which can still be asked to render and
    // then draws nothing.
    renderer->ReleaseResources();
    EXPECT_TRUE(renderer->GetSubBatches().empty());
    device.ClearCalls();
    renderer->Render(0, channels);
    EXPECT_TRUE(device.Calls().empty());
    SetGfxDevice(nullptr);
}

TEST_F(IntermediateRendererTest, WithoutThePoolNothingIsMade)
{
    DestroyCanvasBatchRendererPool();
    // The failed creation must also leave the canvas list untouched, with no half-made entry.
    EXPECT_EQ(nullptr, Make(nullptr, Vector3f::zero));
    EXPECT_TRUE(canvas.empty());
    // The pool is made again because TearDown expects to destroy one.
    CreateCanvasBatchRendererPool();
    ASSERT_NE(nullptr, GetCanvasBatchRendererPool());
    EXPECT_EQ(64 * 1024, GetCanvasBatchRendererPool()->GetBubbleSize());
}
} // namespace
