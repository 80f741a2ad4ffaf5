// The renderer component: joining the scene only in the pass before a cull, leaving it at
// once, visibility events, materials and static-batching subsets, sorting keys, the
// stored layout, and the property block's copy on write.
#include <string>
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

using namespace camera_test;

namespace camera_test
{
// A concrete renderer with fixed local bounds.
class BoxRenderer final : public Renderer
{
    TALVO_OBJECT_CLASS(BoxRenderer, Renderer, 23, false)
public:
    BoxRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, 1) {}
    void Render(int32_t, void*) override {}
    void UpdateLocalAABB() override
    {
        ++localBoundsUpdates;
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    }
    int32_t localBoundsUpdates = 0;
};
} // namespace camera_test

namespace
{
class RendererComponentTest : public CameraFixture
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                               &Renderer::PostInitializeClass, &Renderer::CleanupClass);
        RegisterClassCallbacks(BoxRenderer::kClassID, &RegisterClass<BoxRenderer>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Material::kClassID, &RegisterClass<Material>, nullptr, nullptr, nullptr);
    }
    void SetUp() override
    {
        CameraFixture::SetUp();
        RunClassPostInitCallbacks();
        Events().clear();
    }
    void TearDown() override
    {
        Renderer::ProcessPendingRenderers(true);
        CameraFixture::TearDown();
    }

    static std::vector<std::string>& Events()
    {
        static std::vector<std::string> events;
        return events;
    }
    static void NoteEvent(void*, Object*, int32_t kind) { Events().push_back(kind == 0 ? "visible" : "invisible"); }

    static BoxRenderer* MakeRenderer(const char* name, bool active = true)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (!active)
            go->Deactivate(kDeprecatedDeactivateToggleForLevelLoad);
        auto* renderer = static_cast<BoxRenderer*>(
            CreateObjectOfClass(BoxRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        renderer->Reset();
        renderer->ResetAfterCreation();
        go->AddComponentInternal(renderer);
        renderer->AddEvent(&NoteEvent, nullptr);
        return renderer;
    }
};
} // namespace

TEST_F(RendererComponentTest, JoinsTheSceneInThePassBeforeACullAndLeavesAtOnce)
{
    BoxRenderer* renderer = MakeRenderer("Box");
    static_cast<Transform*>(renderer->GetGameObject().GetTransform())->SetPosition(Vector3f(10, 0, 0));
    EXPECT_FALSE(renderer->IsInScene()) << "not before the pending pass";
    EXPECT_TRUE(renderer->IsOnPendingList());
    renderer->GetGameObject().SetLayer(5);

    Renderer::ProcessPendingRenderers(false);
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsOnPendingList());
    const SceneNode& node = GetRendererScene().GetNode(renderer->GetSceneHandle());
    EXPECT_EQ(5, node.layer);
    EXPECT_EQ(10.0f, GetRendererScene().GetBounds(renderer->GetSceneHandle()).GetCenter().x);
    EXPECT_EQ(2.0f, GetRendererScene().GetBounds(renderer->GetSceneHandle()).GetExtent().y);

    // A visible renderer switched off leaves the scene and hears that it became invisible.
    renderer->BecameVisible();
    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsVisible());
    EXPECT_EQ((std::vector<std::string>{"visible", "invisible", "invisible"}), Events())
        << "leaving the scene while visible, then the disable itself";
    EXPECT_EQ(0, GetRendererScene().GetNodeCount());

    // Back on: queued again, in the scene after the next pass.
    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInScene());
    Renderer::ProcessPendingRenderers(false);
    EXPECT_TRUE(renderer->IsInScene());

    // An inactive game object keeps its renderer out.
    BoxRenderer* hidden = MakeRenderer("Hidden", false);
    EXPECT_FALSE(hidden->IsOnPendingList());
    Renderer::ProcessPendingRenderers(true);
    EXPECT_FALSE(hidden->IsInScene());
}

TEST_F(RendererComponentTest, SwapRemovalTellsTheMovedRendererItsNewHandle)
{
    BoxRenderer* first = MakeRenderer("First");
    BoxRenderer* second = MakeRenderer("Second");
    Renderer::ProcessPendingRenderers(false);
    ASSERT_EQ(1, second->GetSceneHandle());
    first->SetEnabled(false);
    EXPECT_EQ(0, second->GetSceneHandle());
    EXPECT_EQ(second, GetRendererScene().GetNode(0).renderer);
    DestroyObjectImmediate(second, true);
    EXPECT_EQ(0, GetRendererScene().GetNodeCount()) << "a destroyed renderer leaves the scene";
}

TEST_F(RendererComponentTest, TransformChangesQueueTheNodeOnce)
{
    BoxRenderer* renderer = MakeRenderer("Moving");
    Renderer::ProcessPendingRenderers(false);
    static_cast<Transform*>(renderer->GetGameObject().GetTransform())->SetPosition(Vector3f(0, 4, 0));
    static_cast<Transform*>(renderer->GetGameObject().GetTransform())->SetPosition(Vector3f(0, 5, 0));
    EXPECT_EQ(1, GetRendererScene().GetNode(renderer->GetSceneHandle()).boundsDirty);
    const int32_t before = renderer->localBoundsUpdates;
    GetRendererScene().UpdateDirtyBounds();
    EXPECT_EQ(5.0f, GetRendererScene().GetBounds(renderer->GetSceneHandle()).GetCenter().y);
    EXPECT_EQ(before + 1, renderer->localBoundsUpdates);
}

TEST_F(RendererComponentTest, MaterialSlotsAndStaticBatchingSubsets)
{
    BoxRenderer* renderer = MakeRenderer("Batched");
    EXPECT_EQ(1, renderer->GetMaterialCount()) << "a new renderer has one slot";
    renderer->SetMaterialCount(2);
    EXPECT_EQ(1, renderer->GetSubsetIndex(1)) << "no subsets: the index itself";
    EXPECT_FALSE(renderer->IsStaticBatched());

    renderer->SetSubsetIndex(5, 9);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}),
              std::vector<uint32_t>(renderer->GetSubsetIndices().begin(), renderer->GetSubsetIndices().end()))
        << "the identity list is made and the out-of-range value ignored";
    renderer->SetSubsetIndex(1, 7);
    EXPECT_EQ(7, renderer->GetSubsetIndex(1));
    renderer->SetMaterialCount(3);
    EXPECT_EQ(2, renderer->GetSubsetIndex(2)) << "new subset entries take their own index";

    // Statically batched without a root: drawn in the hidden identity transform.
    EXPECT_EQ(Renderer::GetFallbackTransform(), &renderer->GetEffectiveTransform());
    EXPECT_TRUE((Renderer::GetFallbackTransform()->GetGameObject().GetHideFlags() & 61) == 61);
    renderer->ClearSubsetIndices();
    EXPECT_EQ(static_cast<Transform*>(renderer->GetGameObject().GetTransform()), &renderer->GetEffectiveTransform());
}

TEST_F(RendererComponentTest, SortingKeysOrderByLayerValueThenOrder)
{
    EXPECT_EQ(0x7FFF7FFFu, Renderer::ComputeSortingKey(-1, -1));
    EXPECT_EQ(0x80008000u, Renderer::ComputeSortingKey(0, 0));
    EXPECT_LT(Renderer::ComputeSortingKey(-1, 100), Renderer::ComputeSortingKey(0, -100));
    BoxRenderer* renderer = MakeRenderer("Sorted");
    renderer->SetSortingOrder(-1);
    renderer->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_EQ(0x80007FFFu, renderer->GetSortingKey());
}

TEST_F(RendererComponentTest, StoredLayoutKeepsLightProbeUsageAtZeroOrOne)
{
    BoxRenderer* source = MakeRenderer("Source");
    source->SetLightProbeUsage(2);
    source->m_LightmapIndex = 3;
    source->SetSortingOrder(-4);
    source->SetMaterialCount(2);
    source->SetSubsetIndex(0, 1);
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    EXPECT_EQ(0, source->GetLightProbeUsage()) << "writing stores the switch back";

    // A bare renderer: the stored game-object reference is read as it is.
    auto* copy =
        static_cast<BoxRenderer*>(CreateObjectOfClass(BoxRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadFields(*copy, bytes));
    copy->SetGameObjectInternal(nullptr); // the source's game object does not list the copy
    EXPECT_EQ(0, copy->GetLightProbeUsage());
    EXPECT_EQ(3, copy->m_LightmapIndex);
    EXPECT_EQ(-4, copy->GetSortingOrder());
    EXPECT_EQ(2, copy->GetMaterialCount());
    EXPECT_EQ(1, copy->GetSubsetIndex(0));

    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, 0);
    const TypeTreeIterator probes = FindByPath(tree.Root(), "m_UseLightProbes");
    ASSERT_FALSE(probes.IsNull());
    EXPECT_STREQ("bool", probes.Type());
    const TypeTreeIterator lightmap = FindByPath(tree.Root(), "m_LightmapIndex");
    ASSERT_FALSE(lightmap.IsNull());
    EXPECT_EQ(0x800001u, lightmap.GetNode().m_MetaFlag & 0x800001u);
}

TEST_F(RendererComponentTest, PropertyBlocksAreCopiedWhenShared)
{
    BoxRenderer* renderer = MakeRenderer("Block");
    ShaderPropertySheet* block = renderer->GetWritablePropertyBlock();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, renderer->GetWritablePropertyBlock()) << "ours alone: written in place";
    block->AddRef(); // a frame being drawn holds it
    ShaderPropertySheet* copy = renderer->GetWritablePropertyBlock();
    EXPECT_NE(block, copy);
    EXPECT_EQ(1, block->GetRefCount());
    block->Release(kMemShader);
    renderer->ClearPropertyBlock();
    EXPECT_EQ(nullptr, renderer->GetPropertyBlock());
}

TEST_F(RendererComponentTest, InstantiatedMaterialsAreMadeOnceAndKeptInTheSlot)
{
    BoxRenderer* renderer = MakeRenderer("Painted");
    renderer->SetMaterialCount(3);
    Material* shared = Material::CreateMaterial(nullptr, 0);
    shared->SetName("Wood");
    for (int32_t i = 0; i < 3; ++i)
        renderer->SetMaterial(i, shared);

    Material* first = renderer->GetInstantiatedMaterial(0, false);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(shared, first);
    EXPECT_STREQ("Wood (Instance)", first->GetName());
    EXPECT_EQ(first, renderer->GetInstantiatedMaterial(0, false)) << "the second read gives the same instance";
    EXPECT_EQ(first->GetInstanceID(), renderer->GetMaterialReference(0).GetInstanceID());
    EXPECT_EQ(shared->GetInstanceID(), renderer->GetMaterialReference(1).GetInstanceID()) << "other slots keep theirs";
    EXPECT_EQ(3, renderer->GetMaterialCount());
}
