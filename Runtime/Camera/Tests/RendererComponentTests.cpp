// The renderer component: joining the scene only in the pass before a cull, leaving it at
// once, visibility events, materials and static-batching subsets, sorting keys, the
// stored layout, the property block's copy on write, and the animation bindings.
#include <string>
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/SceneBindings/RendererBindings.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace camera_test;

namespace camera_test
{
// A concrete renderer with fixed local bounds.
class BoxRenderer final : public Renderer
{
    TALVO_OBJECT_CLASS(BoxRenderer, Renderer, 23, false)
public:
    BoxRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, 1) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    // Gives fixed bounds, centre at the origin and half sizes 1, 2 and 3, so that world bounds can
    // be worked out by hand. Counting the calls shows whether bounds are recomputed once or per
    // change.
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
    // The base registers the classes and so must run before the post-init callbacks. The event
    // list is cleared last, since it outlives each test.
    void SetUp() override
    {
        CameraFixture::SetUp();
        RunClassPostInitCallbacks();
        Events().clear();
    }
    void TearDown() override
    {
        // The pending list belongs to the Renderer class and not to a test. It is worked off while
        // the fixture's objects still exist, so that no entry reaches into the next test.
        Renderer::ProcessPendingRenderers(true);
        CameraFixture::TearDown();
    }

    // A static list, because NoteEvent is a plain callback without access to the fixture. It keeps
    // its content from test to test until SetUp clears it.
    static std::vector<std::string>& Events()
    {
        static std::vector<std::string> events;
        return events;
    }
    static void NoteEvent(void*, Object*, int32_t kind) { Events().push_back(kind == 0 ? "visible" : "invisible"); }

    // Deactivating comes before the component is added, so a hidden renderer never sees an active
    // game object and is not queued. The event hook goes on last and hears nothing from the setup
    // itself.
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

// Follows one renderer through queueing, the pass, switching off and on again. Changes made after
// queueing but before the pass, here the position and layer 5, have to show in the node, as it is
// made only in the pass.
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
    // Takes effect at once, without waiting for a pass. Leaving the scene while visible sends the
    // first "invisible" and the disable adds a second one, so code hooked to this event must bear
    // a repeat.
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

// The scene fills the gap left by a removed node with its last node, so a stored handle holds only
// until the next removal. Here removing handle 0 moves the second renderer from 1 to 0. Both sides
// are checked, the renderer's handle and the node's pointer back, because a mismatch would make a
// later removal take out the wrong node.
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

// Moving a transform only marks the node; the bounds are recomputed when UpdateDirtyBounds runs.
// Two moves before it cost one recomputation, and the last position, 5, wins.
TEST_F(RendererComponentTest, TransformChangesQueueTheNodeOnce)
{
    BoxRenderer* renderer = MakeRenderer("Moving");
    Renderer::ProcessPendingRenderers(false);
    static_cast<Transform*>(renderer->GetGameObject().GetTransform())->SetPosition(Vector3f(0, 4, 0));
    static_cast<Transform*>(renderer->GetGameObject().GetTransform())->SetPosition(Vector3f(0, 5, 0));
    EXPECT_EQ(1, GetRendererScene().GetNode(renderer->GetSceneHandle()).boundsDirty);
    // Joining the scene may already have counted some calls, so the check below is relative.
    const int32_t before = renderer->localBoundsUpdates;
    GetRendererScene().UpdateDirtyBounds();
    EXPECT_EQ(5.0f, GetRendererScene().GetBounds(renderer->GetSceneHandle()).GetCenter().y);
    EXPECT_EQ(before + 1, renderer->localBoundsUpdates);
}

// Without a subset list, a slot's subset is its own index. The first SetSubsetIndex makes the list
// and with it turns the renderer into a static-batched one; clearing the list undoes that.
TEST_F(RendererComponentTest, MaterialSlotsAndStaticBatchingSubsets)
{
    BoxRenderer* renderer = MakeRenderer("Batched");
    EXPECT_EQ(1, renderer->GetMaterialCount()) << "a new renderer has one slot";
    renderer->SetMaterialCount(2);
    EXPECT_EQ(1, renderer->GetSubsetIndex(1)) << "no subsets: the index itself";
    EXPECT_FALSE(renderer->IsStaticBatched());

    // Slot 5 does not exist with two slots, so the 9 is dropped, yet the list {0, 1} is made all
    // the same.
    renderer->SetSubsetIndex(5, 9);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}),
              std::vector<uint32_t>(renderer->GetSubsetIndices().begin(), renderer->GetSubsetIndices().end()))
        << "the identity list is made and the out-of-range value ignored";
    renderer->SetSubsetIndex(1, 7);
    EXPECT_EQ(7, renderer->GetSubsetIndex(1));
    // Growing from two slots to three turns {0, 7} into {0, 7, 2}.
    renderer->SetMaterialCount(3);
    EXPECT_EQ(2, renderer->GetSubsetIndex(2)) << "new subset entries take their own index";

    // Statically batched without a root: drawn in the hidden identity transform.
    EXPECT_EQ(Renderer::GetFallbackTransform(), &renderer->GetEffectiveTransform());
    EXPECT_TRUE((Renderer::GetFallbackTransform()->GetGameObject().GetHideFlags() & 61) == 61);
    renderer->ClearSubsetIndices();
    EXPECT_EQ(static_cast<Transform*>(renderer->GetGameObject().GetTransform()), &renderer->GetEffectiveTransform());
}

// The layer value goes into the upper 16 bits and the order into the lower, each with 0x8000
// added, so that signed values compare rightly as one unsigned number: -1 becomes 0x7FFF and 0
// becomes 0x8000.
TEST_F(RendererComponentTest, SortingKeysOrderByLayerValueThenOrder)
{
    EXPECT_EQ(0x7FFF7FFFu, Renderer::ComputeSortingKey(-1, -1));
    EXPECT_EQ(0x80008000u, Renderer::ComputeSortingKey(0, 0));
    // 0x7FFF8064 against 0x80007F9C: the layer decides, whatever the orders 100 and -100 say.
    EXPECT_LT(Renderer::ComputeSortingKey(-1, 100), Renderer::ComputeSortingKey(0, -100));
    BoxRenderer* renderer = MakeRenderer("Sorted");
    renderer->SetSortingOrder(-1);
    renderer->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_EQ(0x80007FFFu, renderer->GetSortingKey());
}

// Light probe usage is held as a number but stored as a bool. The source's 2 is neither stored as
// 2 nor kept: writing sets it to 0 in the source too, so WriteFields has a side effect on the
// object it writes.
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
    // Only the two bits of 0x800001 are compared; the field may carry further flags.
    EXPECT_EQ(0x800001u, lightmap.GetNode().m_MetaFlag & 0x800001u);
}

// The reference count decides: at 1 the renderer is the sole holder and the block is changed in
// place, above 1 a write gets a copy, so a frame that holds the old block keeps its values.
TEST_F(RendererComponentTest, PropertyBlocksAreCopiedWhenShared)
{
    BoxRenderer* renderer = MakeRenderer("Block");
    ShaderPropertySheet* block = renderer->GetWritablePropertyBlock();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, renderer->GetWritablePropertyBlock()) << "ours alone: written in place";
    block->AddRef(); // a frame being drawn holds it
    ShaderPropertySheet* copy = renderer->GetWritablePropertyBlock();
    EXPECT_NE(block, copy);
    // The count went from 1 to 2 by AddRef and back to 1 as the renderer let go of the block for
    // its copy. The one left is this test's, released below.
    EXPECT_EQ(1, block->GetRefCount());
    block->Release(kMemShader);
    renderer->ClearPropertyBlock();
    EXPECT_EQ(nullptr, renderer->GetPropertyBlock());
}

// GetInstantiatedMaterial clones the shared material on first use and puts the clone into the
// slot. The slot itself is thus the memory of what has been made: a later call finds the
// renderer's own instance there and returns it.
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

// Animation bindings ---------------------------------------------------------------------------------


namespace
{
// Takes the animation module's place and keeps the bindings in the order they come in, which SetUp
// relies on. It stores the pointers without owning them.
struct RecordingAnimation final : IAnimation
{
    void RegisterAnimationBinding(int32_t classID, int32_t bindingKind, IAnimationBinding* binding) override
    {
        registered.push_back({classID, bindingKind, binding});
    }
    struct Entry
    {
        int32_t classID;
        int32_t kind;
        IAnimationBinding* binding;
    };
    std::vector<Entry> registered;
};

struct RecordingEnlighten final : IEnlighten
{
    bool SetRendererEmission(Object& renderer, const float color[4]) override
    {
        // The four floats are copied, since the array belongs to the caller.
        calls.push_back({renderer.GetInstanceID(), {color[0], color[1], color[2], color[3]}});
        return true;
    }
    struct Call
    {
        int32_t instanceID;
        std::vector<float> color;
    };
    std::vector<Call> calls;
};

class RendererAnimationBindingTest : public RendererComponentTest
{
protected:
    void SetUp() override
    {
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        // Has to be in place before the base SetUp, which runs the class callbacks that register
        // the bindings; set later, the recorder would stay empty.
        SetIAnimation(&animation);
        RendererComponentTest::SetUp();
        // Fatal, because the next two lines index the list. Entry 0 is the binding for material
        // references, entry 1 the one for material properties.
        ASSERT_EQ(2u, animation.registered.size());
        references = animation.registered[0].binding;
        properties = animation.registered[1].binding;
    }
    void TearDown() override
    {
        // The Enlighten recorder lives in a test's body, so the pointer to it is dropped before
        // the base tears the renderers down. The animation recorder is a fixture member and stays
        // until after that.
        SetIEnlighten(nullptr);
        RendererComponentTest::TearDown();
        SetIAnimation(nullptr);
    }
    // Parses and binds an attribute the way the animation module does.
    static bool Bind(const IAnimationBinding& binding, Renderer& target, const char* attribute, bool reference,
                     BoundCurve& bound, int32_t* valueType = nullptr)
    {
        // Two steps: the text is parsed into a GenericBinding that knows no object, then bound to
        // one renderer. False means the text was refused, and the bound curve is untouched then.
        GenericBinding generic;
        if (!binding.GenerateBinding(attribute, reference, generic))
            return false;
        bound.targetObject = &target;
        const int32_t type = binding.BindValue(target, generic, bound);
        if (valueType != nullptr)
            *valueType = type;
        return true;
    }

    RecordingAnimation animation;
    IAnimationBinding* references = nullptr;
    IAnimationBinding* properties = nullptr;
};

TEST_F(RendererAnimationBindingTest, BothBindingsAreRegisteredForRenderersAtClassStart)
{
    EXPECT_EQ(Renderer::kClassID, animation.registered[0].classID);
    EXPECT_EQ(21, animation.registered[0].kind);
    EXPECT_EQ(Renderer::kClassID, animation.registered[1].classID);
    EXPECT_EQ(22, animation.registered[1].kind);
}

// Parsing needs no renderer: the result is one word. For a slot it is the number in the brackets.
// For a property it packs the name's hash, the component and a third number, in these rows 2 for
// no suffix, 1 for r and a, 0 for y and w. So ".a" and ".w" both mean component 3, yet give
// different words.
TEST_F(RendererAnimationBindingTest, AttributeTextsParseToTheirWords)
{
    GetPropertyNameID("_Color");
    const uint32_t colorHash = GetPropertyNameHash("_Color");
    struct Case
    {
        const char* attribute;
        bool reference;
        bool materialBinding;
        bool accepted;
        uint32_t word;
    };
    // Refused are a negative index, a missing bracket, a wrong prefix, a suffix that is empty,
    // unknown or longer than one letter, and text whose reference flag does not fit the binding.
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, false, true, 2},
        {"m_Materials.Array.data[+3]", true, false, true, 3},
        {"m_Materials.Array.data[-1]", true, false, false, 0},
        {"m_Materials.Array.data[1", true, false, false, 0},
        {"m_Materials.Array.data[1]", false, false, false, 0},
        {"material._Color", false, true, true, MakeRendererMaterialBindingWord(colorHash, 0, 2)},
        {"material._Color.r", false, true, true, MakeRendererMaterialBindingWord(colorHash, 0, 1)},
        {"material._Color.a", false, true, true, MakeRendererMaterialBindingWord(colorHash, 3, 1)},
        {"material._Color.y", false, true, true, MakeRendererMaterialBindingWord(colorHash, 1, 0)},
        {"material._Color.w", false, true, true, MakeRendererMaterialBindingWord(colorHash, 3, 0)},
        {"material._Color.q", false, true, false, 0},
        {"material._Color.rg", false, true, false, 0},
        {"material._Color.", false, true, false, 0},
        {"material._Color", true, true, false, 0},
        {"materials._Color", false, true, false, 0},
    };
    for (const Case& c : cases)
    {
        const IAnimationBinding& binding = c.materialBinding ? *properties : *references;
        GenericBinding generic;
        EXPECT_EQ(c.accepted, binding.GenerateBinding(c.attribute, c.reference, generic)) << c.attribute;
        if (c.accepted)
        {
            EXPECT_EQ(c.word, static_cast<uint32_t>(generic.attribute)) << c.attribute;
        }
    }
}

// The reference binding works on instance IDs and checks the index against the list when reading
// or writing, not when binding. That is why slot 5 binds on a renderer with two slots, reads as 0
// and ignores a write without growing the list.
TEST_F(RendererAnimationBindingTest, MaterialSlotsAreSwappedWithinTheList)
{
    BoxRenderer* renderer = MakeRenderer("animated");
    renderer->SetMaterialCount(2);
    Material* a = Material::CreateMaterial(nullptr, 0);
    Material* b = Material::CreateMaterial(nullptr, 0);
    renderer->SetMaterial(1, a);

    BoundCurve slot1, slot5;
    int32_t type = 0;
    ASSERT_TRUE(Bind(*references, *renderer, "m_Materials.Array.data[1]", true, slot1, &type));
    EXPECT_EQ(Material::kClassID, type);
    ASSERT_TRUE(Bind(*references, *renderer, "m_Materials.Array.data[5]", true, slot5));

    EXPECT_EQ(a->GetInstanceID(), references->GetObjectReferenceValue(slot1));
    references->SetObjectReferenceValue(slot1, b->GetInstanceID());
    EXPECT_EQ(b->GetInstanceID(), renderer->GetMaterialReference(1).GetInstanceID());
    references->SetObjectReferenceValue(slot5, a->GetInstanceID());
    EXPECT_EQ(2, renderer->GetMaterialCount()) << "an index past the list is ignored";
    EXPECT_EQ(0, references->GetObjectReferenceValue(slot5));
}

// Reading asks the renderer's block first and then its materials in slot order; writing goes to
// the block alone. Materials can be shared with other renderers, so an animated value must not end
// up in them.
TEST_F(RendererAnimationBindingTest, ValuesAreReadFromTheBlockThenTheMaterialsAndWrittenToTheBlockOnly)
{
    BoxRenderer* renderer = MakeRenderer("tinted");
    renderer->SetMaterialCount(2);
    const FastPropertyName color = GetPropertyNameID("_TintColor");
    const FastPropertyName gloss = GetPropertyNameID("_Gloss");
    Material* plain = Material::CreateMaterial(nullptr, 0);
    Material* tinted = Material::CreateMaterial(nullptr, 0);
    tinted->SetColor(color, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    tinted->SetFloat(gloss, 0.75f);
    renderer->SetMaterial(0, plain);
    renderer->SetMaterial(1, tinted);

    BoundCurve green, whole, missing;
    int32_t type = 0;
    ASSERT_TRUE(Bind(*properties, *renderer, "material._TintColor.g", false, green, &type));
    EXPECT_EQ(100002, type);
    ASSERT_TRUE(Bind(*properties, *renderer, "material._Gloss", false, whole));
    ASSERT_TRUE(Bind(*properties, *renderer, "material._NeverSeen", false, missing));

    // There is no block yet and the first material lacks the property, so the lookup goes on to
    // slot 1 and takes green, component 1, of (0.1, 0.2, 0.3, 0.4).
    EXPECT_FLOAT_EQ(0.2f, properties->GetFloatValue(green)) << "the second material is the first holding it";
    EXPECT_FLOAT_EQ(0.75f, properties->GetFloatValue(whole));
    // A name that neither the block nor a material holds still binds and reads as 0.
    EXPECT_FLOAT_EQ(0.0f, properties->GetFloatValue(missing));

    properties->SetFloatValue(green, 0.9f);
    properties->SetFloatValue(whole, 0.5f);
    const auto* block = static_cast<const ShaderPropertySheet*>(renderer->GetPropertyBlock());
    ASSERT_NE(nullptr, block) << "writing creates the block";
    const int32_t vector = block->FindIndex(kShaderPropVector, color);
    ASSERT_GE(vector, 0);
    // Writing one component does not pull the others from the material: red and blue are 0, not
    // 0.1 and 0.3.
    EXPECT_EQ(Vector4f(0.0f, 0.9f, 0.0f, 0.0f), block->GetVectorAt(vector)) << "added as zero, one component set";
    EXPECT_NE(0u, block->GetHash());
    EXPECT_FLOAT_EQ(0.9f, properties->GetFloatValue(green)) << "the block now answers first";
    EXPECT_FLOAT_EQ(0.5f, properties->GetFloatValue(whole));
    EXPECT_FLOAT_EQ(0.2f, tinted->GetColor(color).g) << "the shared material is untouched";
    EXPECT_FLOAT_EQ(0.75f, tinted->GetFloat(gloss));
}

// The colour arrives one component per curve, so it is passed on only when b is written, by when r
// and g are in the block. The a curve comes after that: the recorded alpha is still 0, and writing
// 1 to it sends nothing more.
TEST_F(RendererAnimationBindingTest, EmissionReachesRealTimeLightingOnceAfterBlue)
{
    RecordingEnlighten enlighten;
    SetIEnlighten(&enlighten);
    BoxRenderer* lit = MakeRenderer("lit");
    // This index is what marks a renderer as having a real-time lightmap; the unlit one keeps its
    // default and is left out.
    lit->m_LightmapIndexDynamic = 3;
    BoxRenderer* unlit = MakeRenderer("unlit");

    for (BoxRenderer* renderer : {lit, unlit})
    {
        const char* attributes[] = {"material._EmissionColor.r", "material._EmissionColor.g",
                                    "material._EmissionColor.b", "material._EmissionColor.a"};
        const float values[] = {1.0f, 0.5f, 0.25f, 1.0f};
        for (int i = 0; i < 4; ++i)
        {
            BoundCurve bound;
            ASSERT_TRUE(Bind(*properties, *renderer, attributes[i], false, bound));
            properties->SetFloatValue(bound, values[i]);
        }
    }
    ASSERT_EQ(1u, enlighten.calls.size()) << "only the renderer with a real-time lightmap, only after b";
    EXPECT_EQ(lit->GetInstanceID(), enlighten.calls[0].instanceID);
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 0.0f}), enlighten.calls[0].color);
}
} // namespace

// Script bindings --------------------------------------------------------------------------------------

using ScriptingTests::FakeEngineWrapper;

// The setters touch slot 0 and store the given material itself, while the getters for material and
// materials put the renderer's own copies into the slots. Reading through them is therefore a
// change to the renderer.
TEST_F(RendererComponentTest, ScriptsSetTheFirstSlotAndReadTheRenderersOwnCopies)
{
    BoxRenderer* renderer = MakeRenderer("scripted");
    FakeEngineWrapper self(renderer);
    Material* shared = Material::CreateMaterial(nullptr, 0);
    FakeEngineWrapper sharedWrapper(shared);

    renderer->SetMaterialCount(0);
    Renderer_CUSTOM_set_material(self.Ref(), sharedWrapper.Ref());
    EXPECT_EQ(1, renderer->GetMaterialCount()) << "a renderer without slots gets one";
    EXPECT_EQ(shared->GetInstanceID(), renderer->GetMaterialReference(0).GetInstanceID());

    renderer->SetMaterialCount(3);
    // Slots 0 and 1 now hold the same material and slot 2 is empty, so the null set below must
    // clear slot 0 by its position and not by its content.
    renderer->SetMaterial(1, shared);
    Renderer_CUSTOM_set_sharedMaterial(self.Ref(), nullptr);
    EXPECT_EQ(3, renderer->GetMaterialCount()) << "only the first slot changes";
    EXPECT_EQ(0, renderer->GetMaterialReference(0).GetInstanceID());
    EXPECT_EQ(shared->GetInstanceID(), renderer->GetMaterialReference(1).GetInstanceID());

    // Reading the materials gives every slot its own copy, the same ones the second time.
    Renderer_CUSTOM_get_materials(self.Ref());
    std::vector<int32_t> copies;
    for (int32_t i = 0; i < 3; ++i)
    {
        copies.push_back(renderer->GetMaterialReference(i).GetInstanceID());
        EXPECT_NE(shared->GetInstanceID(), copies.back()) << i;
        // Slots 0 and 2 were empty before the read, yet they too have a material afterwards.
        EXPECT_NE(0, copies.back()) << i;
    }
    Renderer_CUSTOM_get_materials(self.Ref());
    Renderer_CUSTOM_get_material(self.Ref());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(copies[static_cast<size_t>(i)], renderer->GetMaterialReference(i).GetInstanceID()) << i;

    renderer->SetSortingOrder(-1);
    renderer->SetSortingLayerID(77);
    EXPECT_EQ(-1, Renderer_CUSTOM_get_sortingOrder(self.Ref()));
    EXPECT_EQ(77, Renderer_CUSTOM_get_sortingLayerID(self.Ref()));
    Renderer_CUSTOM_set_enabled(self.Ref(), 0);
    EXPECT_FALSE(renderer->GetEnabled());
    // The flag arrives as a number, so 2 has to count as true; a comparison with 1 would fail
    // here.
    Renderer_CUSTOM_set_enabled(self.Ref(), 2);
    EXPECT_TRUE(renderer->GetEnabled()) << "any word but zero is true";
}
