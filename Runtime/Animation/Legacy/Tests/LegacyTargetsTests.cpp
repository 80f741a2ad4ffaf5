// Legacy animation targets beyond transforms and native fields: a renderer's material
// properties (its own copy), a skinned mesh renderer's blend shapes, script fields in the
// managed instance; the fast blending path's weights, masks and output against the general
// path's; the network provider of states; culling by the renderers' visibility events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Clips/Tests/ClipsTestSupport.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace clips_test;

namespace
{
// The list is a function-local static, built on first use and shared by the whole test program.
// SetUp empties it, so a test reads only the events it fired itself.
std::vector<std::string>& TargetEvents()
{
    static std::vector<std::string> fired;
    return fired;
}

// Installed as the event invoker. It copies the name into a std::string, so an entry stays valid
// after the event and its clip are gone. The target is ignored, so the list shows which events
// fired and in what order, but not on which object.
void RecordTargetEvent(AnimationEvent& event, const AnimationEventTarget&)
{
    TargetEvents().push_back(event.functionName.c_str());
}

class LegacyTargetsTest : public ClipsTest
{
protected:
    // The order matters: the class callbacks and the property name table are in place before the
    // base fixture sets up, and the init callbacks run only after that. A class registered after
    // RunClassInitCallbacks would miss its initialiser, and with it what the tests rely on, such
    // as the network provider.
    void SetUp() override
    {
        RegisterClassCallbacks(Animation::kClassID, &RegisterAnimationClass, &Animation::InitializeClass, nullptr,
                               &Animation::CleanupClass);
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass, nullptr,
                               &Renderer::CleanupClass);
        // These classes pass null for the initialise and cleanup callbacks and bring only their
        // registration function, unlike Animation and Renderer above.
        RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterMeshRendererClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass, nullptr, nullptr,
                               nullptr);
        RegisterClassCallbacks(Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, nullptr, nullptr, nullptr);
        InitPropertyNameTable();
        ClipsTest::SetUp();
        RunClassInitCallbacks();
        TargetEvents().clear();
        // The invoker is global state, so TearDown has to set it back to null, or the recorder
        // would stay installed for whatever test runs next.
        SetAnimationEventInvoker(&RecordTargetEvent);
    }
    // Undoes SetUp from the outside in. The property name table is cleaned up last, after the base
    // fixture has torn down, just as it was created before the base fixture set up.
    void TearDown() override
    {
        SetAnimationEventInvoker(nullptr);
        // Only the script field test installs a support table, but it is cleared here rather than
        // at the end of that test, because a failed ASSERT returns early and would skip the reset.
        SetScriptBindingSupport(nullptr);
        // Pending renderers are processed before the base fixture goes down, while the objects and
        // managers it set up are still there.
        Renderer::ProcessPendingRenderers(true);
        ClipsTest::TearDown();
        CleanupPropertyNameTable();
    }

    // Builds a legacy clip with one float curve per pair, all on the same class and path. Each
    // curve has a single key at time 0, so it has the same value at any time, and tests can
    // advance by any amount and still expect the exact number they passed in.
    static AnimationClip* ConstantClip(const char* name, std::initializer_list<std::pair<const char*, float>> curves,
                                       int32_t classID, const char* path = "")
    {
        AnimationClip* clip = NewClip(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(kAnimationWrapClampForever);
        for (const auto& [attribute, value] : curves)
        {
            ClipFloatCurve curve;
            curve.classID = classID;
            curve.path = path;
            curve.attribute = attribute;
            curve.curve.GetKeys().push_back(Keyframe(0.0f, value));
            clip->GetFloatCurves().push_back(curve);
        }
        // Called once the curves are in, so that the clip wakes up with its final content. A test
        // that changes the clip later, as the network test does with an event, has to call it
        // again.
        clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        return clip;
    }

    // Adds the component and hands over all clips in one SetClips call. The states are then found
    // under the clips' names and indexed in the order given here, which the network test relies
    // on.
    Animation* Animate(GameObject* go, std::initializer_list<AnimationClip*> clips)
    {
        Animation* animation = Add<Animation>(go);
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(list);
        return animation;
    }

    // Gives each slot a material of its own instead of sharing one, so a value written to slot 1
    // cannot show up in slot 0 and hide a wrong index.
    static MeshRenderer* RendererWithMaterials(GameObject* go, int32_t count)
    {
        MeshRenderer* renderer = Add<MeshRenderer>(go);
        renderer->SetMaterialCount(count);
        for (int32_t i = 0; i < count; ++i)
            renderer->SetMaterial(i, PPtr<Material>(Material::CreateMaterial(nullptr, 0)));
        return renderer;
    }

    // A state played at full weight; the others stay as they are.
    static AnimationState& Enable(Animation& animation, const char* name, float weight, int32_t layer = 0)
    {
        // The name has to be that of an existing state, since the pointer is used right after the
        // check. Nothing stops or fades the other states, so several calls in a row build up a
        // blend. The state's time is not touched.
        AnimationState* state = animation.FindStateByName(name);
        EXPECT_NE(state, nullptr) << name;
        state->SetEnabled(true);
        state->SetWeight(weight);
        state->SetLayer(layer);
        return *state;
    }
};

// Checks the binding twice: first the attribute text alone, through BindLegacyProperty and a table
// of cases, then the same attributes in a playing clip, where the values have to arrive in the
// renderer's own materials.
TEST_F(LegacyTargetsTest, LegacyMaterialBindingTest)
{
    const FastPropertyName color = GetPropertyNameID("_Color");
    const FastPropertyName mainTex = GetPropertyNameID("_MainTex");
    const FastPropertyName gloss = GetPropertyNameID("_Glossiness");
    struct Case
    {
        const char* attribute;
        bool binds;
        int32_t kind;
        int32_t name;
        int32_t component;
        int32_t material;
    };
    // The expected word packs kind, property name and component. The letters r, g and a give 0, 1
    // and 3; for textures sx gives 0 and oy gives 3, with offset.y as a longer spelling of oy. A
    // leading index picks the material: "[1]._Color.g" is component 1 of material 1, and without
    // an index it is material 0. The index needs digits, a closing bracket and a dot, so "[x",
    // "[]._Color.r" and "[1]_Color" are refused.
    const Case cases[] = {
        {"_Color.r", true, kLegacyMaterialColorComponent, color.index, 0, 0},
        {"_Color.a", true, kLegacyMaterialColorComponent, color.index, 3, 0},
        {"[1]._Color.g", true, kLegacyMaterialColorComponent, color.index, 1, 1},
        {"_MainTex.sx", true, kLegacyMaterialScaleOffsetComponent, mainTex.index, 0, 0},
        {"_MainTex.oy", true, kLegacyMaterialScaleOffsetComponent, mainTex.index, 3, 0},
        {"_MainTex.offset.y", true, kLegacyMaterialScaleOffsetComponent, mainTex.index, 3, 0},
        {"_Glossiness", true, kLegacyMaterialFloat, gloss.index, 0, 0},
        {"[5]._Color.r", true, kLegacyMaterialColorComponent, color.index, 0, 5},
        {"[x", false, 0, 0, 0, 0},
        {"[1]_Color", false, 0, 0, 0, 0},
        {"[]._Color.r", false, 0, 0, 0, 0},
        {"_Color.rgb", false, 0, 0, 0, 0},
        {"_Color.q", false, 0, 0, 0, 0},
    };
    GameObject* go = Make("panel");
    MeshRenderer* renderer = RendererWithMaterials(go, 2);
    for (const Case& c : cases)
    {
        void* address = nullptr;
        int32_t word = 0;
        // An ASSERT, because the checks below mean nothing if the attribute was accepted or
        // refused against expectation.
        ASSERT_EQ(BindLegacyProperty(21, *renderer, c.attribute, address, word), c.binds) << c.attribute;
        if (!c.binds)
        {
            EXPECT_EQ(word, 0) << c.attribute;
            continue;
        }
        EXPECT_EQ(word, MakeLegacyKindWord(c.kind, c.name, c.component)) << c.attribute;
        // For a material curve the address is no pointer: it carries the material index as an
        // integer, so "[5]._Color.r" gives 5 even though this renderer has two materials. Code
        // that handles bound curves must look at the kind before it dereferences the address.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(address), static_cast<uintptr_t>(c.material)) << c.attribute;
    }
    // A renderer is what material curves bind to.
    void* address = nullptr;
    int32_t word = 0;
    EXPECT_FALSE(BindLegacyProperty(21, *Tr(go), "_Color.r", address, word));

    // Played: the renderer's own copies take the values; the shared materials keep theirs
    // and the slot past the materials is skipped.
    Material* shared0 = renderer->GetMaterialReference(0);
    // The shared pointers are fetched before the clip plays, because afterwards
    // GetMaterialReference returns the renderer's own copies and there would be nothing to compare
    // them with.
    Material* shared1 = renderer->GetMaterialReference(1);
    AnimationClip* clip = ConstantClip("tint",
                                       {{"_Color.r", 0.25f},
                                        {"[1]._Color.g", 0.5f},
                                        {"_MainTex.sx", 2.0f},
                                        {"_MainTex.oy", 0.75f},
                                        {"_Glossiness", 0.125f},
                                        {"[5]._Color.r", 1.0f},
                                        {"[x", 1.0f}},
                                       21);
    Animation* animation = Animate(go, {clip});
    animation->Play("tint", kStopSameLayer);
    animation->Advance(0.1);
    // The curve for slot 5 did bind, since binding does not compare the index with the material
    // count. The limit therefore has to hold when values are written: the write is dropped and the
    // renderer still has two slots.
    ASSERT_EQ(renderer->GetMaterialCount(), 2) << "nothing is written past the materials";
    Material* own0 = renderer->GetMaterialReference(0);
    Material* own1 = renderer->GetMaterialReference(1);
    ASSERT_NE(own0, shared0);
    ASSERT_NE(own1, shared1);
    EXPECT_FLOAT_EQ(own0->GetColor(color).r, 0.25f);
    EXPECT_FLOAT_EQ(own1->GetColor(color).g, 0.5f);
    EXPECT_FLOAT_EQ(own0->GetFloat(gloss), 0.125f);
    // The shared material still has its 0 while the copy has 0.125, which shows that the copy was
    // made before the write and not after it.
    EXPECT_FLOAT_EQ(shared0->GetFloat(gloss), 0.0f);
    const ShaderPropertySheet& sheet = own0->GetProperties();
    // Scale and offset of a texture share one vector, named after the texture with _ST added.
    // Component 0 (sx) lands in x and component 3 (oy) in w. A negative result means that the
    // sheet has no such vector.
    const int32_t st = sheet.FindVector(GetPropertyNameID("_MainTex_ST"));
    ASSERT_GE(st, 0);
    EXPECT_FLOAT_EQ(sheet.GetVectorAtOffset(st).x, 2.0f);
    EXPECT_FLOAT_EQ(sheet.GetVectorAtOffset(st).w, 0.75f);
    // Seven curves were played and exactly one may be unbound. The one for slot 5 counts as bound,
    // because it is skipped only when written.
    int32_t unbound = 0;
    for (const LegacyBoundCurve& bound : animation->GetBoundCurves())
        unbound += bound.Kind() == kLegacyUnbound ? 1 : 0;
    EXPECT_EQ(unbound, 1) << "\"[x\" stays unbound";
}

// A blend shape is bound by channel name but stored by channel index, so the test checks the
// lookup on its own and then the weight that a played clip leaves on the renderer.
TEST_F(LegacyTargetsTest, LegacyTargetsTestBlendShapes)
{
    GameObject* go = Make("face");
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The order fixes the indices used below: smile is channel 0 and blink is channel 1. The mesh
    // needs no vertices here, as binding only looks up names.
    for (const char* name : {"smile", "blink"})
    {
        MeshBlendShapeChannel channel;
        channel.name.SetText(name, kMemString);
        mesh->GetBlendShapeData().channels.push_back(channel);
    }
    SkinnedMeshRenderer* skin = Add<SkinnedMeshRenderer>(go);
    // The mesh is set before the first bind, because the channel names are looked up in it.
    skin->SetMesh(mesh);

    void* address = nullptr;
    int32_t word = 0;
    ASSERT_TRUE(BindLegacyProperty(137, *skin, "blendShape.blink", address, word));
    // The part of the word that holds a property name for materials holds the channel index here,
    // 1 for blink.
    EXPECT_EQ(word, MakeLegacyKindWord(kLegacyBlendShape, 1, 0));
    EXPECT_FALSE(BindLegacyProperty(137, *skin, "blendShape.frown", address, word)) << "a channel the mesh lacks";
    // The prefix alone names no channel, so an empty name after the dot is refused like an unknown
    // one.
    EXPECT_FALSE(BindLegacyProperty(137, *skin, "blendShape.", address, word));

    AnimationClip* clip = ConstantClip("face", {{"blendShape.blink", 40.0f}, {"blendShape.frown", 9.0f}}, 137);
    Animation* animation = Animate(go, {clip});
    animation->Play("face", kStopSameLayer);
    animation->Advance(0.1);
    EXPECT_FLOAT_EQ(skin->GetBlendShapeWeight(1), 40.0f);
    // The frown curve plays along with the value 9 but has no channel. Smile staying at 0 shows
    // that the value did not fall through to channel 0.
    EXPECT_FLOAT_EQ(skin->GetBlendShapeWeight(0), 0.0f);
}

// A stand-in for the scripting side: a "managed instance" of a script class with a float
// and a bool field, laid out after a 16-byte header as the managed runtime lays objects.
struct FakeScriptInstance
{
    uint8_t header[16] = {};
    float glow = 0.0f;
    bool lit = false;
    // Spelled out so the layout is plain: 16 + 4 + 1 + 3 = 24 bytes, with glow at offset 16 and
    // lit at offset 20.
    uint8_t padding[3] = {};
};
// The functions in the support table get no context argument, so the instance, the script's ID and
// the component they answer with live in globals. The test fills all three before it installs the
// table.
FakeScriptInstance g_FakeInstance;
int32_t g_FakeScriptID = 0;
Object* g_FakeScriptComponent = nullptr;

// Matches on the script ID alone and ignores the game object. Any other ID gives null, which the
// last case of the script test uses.
Object* FakeFindComponentWithScript(GameObject&, int32_t script)
{
    return script == g_FakeScriptID ? g_FakeScriptComponent : nullptr;
}
void* FakeInstance(Object&)
{
    return &g_FakeInstance;
}
// The class is represented by the address of a static: not null and the same on every call,
// whatever component is asked about.
const void* FakeClass(Object&)
{
    return &g_FakeScriptID;
}
// The component's own fields, then the script's with bit 31 set in their offsets.
void FakeLayout(Object& component, TypeTree& tree)
{
    tree.Reset();
    TypeTreeBuildTransfer transfer(tree, 0, tree.GetMemoryLabel());
    // Both ranges are set before any field is transferred, because a field's offset is worked out
    // from its address and the range that address falls in.
    transfer.SetNativeRange(&component, static_cast<int32_t>(FindClassInfo(component.GetClassID())->instanceSize));
    transfer.SetScriptRange(&g_FakeInstance, sizeof(g_FakeInstance));
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    transfer.Transfer(g_FakeInstance.glow, "glow");
    transfer.Transfer(g_FakeInstance.lit, "lit");
    // A local variable, so its address lies in neither range, and an int besides. It gives the
    // tree a field that the clip can name but that must not become a target.
    int32_t outside = 0;
    transfer.Transfer(outside, "outside");
    transfer.EndTransfer();
}
// The entries are positional and have to keep the order of the ScriptBindingSupport members. The
// three hooks these tests do not need are null.
const ScriptBindingSupport kFakeScriptSupport = {&FakeFindComponentWithScript, &FakeInstance, &FakeClass, &FakeLayout,
                                                 nullptr, nullptr, nullptr};

// Drives the same two fields through both binding systems: first the legacy curves of a playing
// clip, then generic bindings, which have to find the same addresses.
TEST_F(LegacyTargetsTest, LegacyTargetsTestScriptFields)
{
    GameObject* go = Make("lamp");
    // Any component stands for the script component: the support answers for it.
    BindingProbe* component = Add<BindingProbe>(go);
    g_FakeScriptComponent = component;
    // Any object with an instance ID can play the script here. What counts is that the curves
    // refer to this object and that g_FakeScriptID is its ID, because FakeFindComponentWithScript
    // compares the two.
    AnimationClip* scriptAsset = NewClip("script asset");
    g_FakeScriptID = scriptAsset->GetInstanceID();
    // The instance is global, so values left by an earlier run of this test would let the checks
    // pass without anything being written.
    g_FakeInstance = FakeScriptInstance();
    SetScriptBindingSupport(&kFakeScriptSupport);

    AnimationClip* clip = NewClip("glow");
    clip->SetLegacy(true);
    clip->SetWrapMode(kAnimationWrapClampForever);
    for (const auto& [attribute, value] : {std::pair<const char*, float>{"glow", 0.75f}, {"lit", 1.0f}, {"outside", 3.0f}})
    {
        ClipFloatCurve curve;
        curve.classID = 114;
        curve.attribute = attribute;
        // The reference ties the curve to the script. The class ID alone would not say which of
        // several script components on an object is meant.
        curve.script.reference = PPtr<Object>(scriptAsset);
        curve.curve.GetKeys().push_back(Keyframe(0.0f, value));
        clip->GetFloatCurves().push_back(curve);
    }
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    Animation* animation = Animate(go, {clip});
    animation->Play("glow", kStopSameLayer);
    animation->Advance(0.1);
    EXPECT_FLOAT_EQ(g_FakeInstance.glow, 0.75f);
    // The curve's 1.0 has to arrive as true in a bool field, so the value is converted and not
    // copied as four bytes, which would run past the one-byte field.
    EXPECT_TRUE(g_FakeInstance.lit);
    const dynamic_array<LegacyBoundCurve>& bound = animation->GetBoundCurves();
    // Unbound curves keep their entry, so there are three, in the order of the curves above. The
    // ASSERT protects the indexing that follows.
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(bound[0].Kind(), kLegacyFloat);
    EXPECT_EQ(bound[0].targetAddress, &g_FakeInstance.glow) << "bit 31: relative to the managed instance";
    EXPECT_EQ(bound[1].Kind(), kLegacyBool);
    EXPECT_EQ(bound[2].Kind(), kLegacyUnbound) << "an int field is no float target";

    // The generic bindings find the same fields through the script's table.
    GenericBinding generic;
    // A generic binding is made in two steps: CreateGenericBinding turns path, class, script and
    // attribute into a key, and BindGenericBinding resolves that key against a root. The result
    // has to be the address the legacy curve was bound to.
    CreateGenericBinding(*GetAnimationBindingCache(), "", 114, g_FakeScriptID, "glow", false, generic);
    BoundProperty property;
    EXPECT_EQ(BindGenericBinding(*GetAnimationBindingCache(), generic, *Tr(go), property), kBoundValueFloat);
    EXPECT_EQ(property.target, &g_FakeInstance.glow);
    EXPECT_EQ(property.object, component);
    CreateGenericBinding(*GetAnimationBindingCache(), "", 114, g_FakeScriptID, "lit", false, generic);
    EXPECT_EQ(BindGenericBinding(*GetAnimationBindingCache(), generic, *Tr(go), property), kBoundValueBool);
    // Another script: no component, nothing bound.
    CreateGenericBinding(*GetAnimationBindingCache(), "", 114, g_FakeScriptID + 1, "glow", false, generic);
    // A fresh property, so that an unbound kind cannot be mixed up with what the successful binds
    // left in the other one.
    BoundProperty none;
    EXPECT_EQ(BindGenericBinding(*GetAnimationBindingCache(), generic, *Tr(go), none), -1);
    EXPECT_EQ(none.kind, kBoundUnbound);
}

// Fast path -----------------------------------------------------------------------------

class LegacyFastBlendTest : public LegacyTargetsTest
{
protected:
    // Clips whose one float curve holds `value` on the probe's m_Speed (and m_Flag kept for
    // a target nothing animates).
    Animation* ProbeAnimation(GameObject* go, std::initializer_list<std::pair<const char*, float>> clips)
    {
        Animation* animation = Add<Animation>(go);
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        // Every clip animates the same property, so however many clips are passed, the component
        // ends up with one bound curve and one bit per contributing state in its mask.
        for (const auto& [name, value] : clips)
            list.push_back(PPtr<AnimationClip>(ConstantClip(name, {{"m_Speed", value}}, BindingProbe::kClassID)));
        animation->SetClips(list);
        return animation;
    }
};

// Sets weights and layers by hand and calls ApplyStates directly. No time passes, so the result
// depends only on how the weights are shared out.
TEST_F(LegacyFastBlendTest, WeightsOfTheActiveStates)
{
    struct StateSetup
    {
        const char* name;
        float value;
        float weight;
        int32_t layer;
    };
    struct Case
    {
        const char* what;
        std::vector<StateSetup> states;
        float expected;
    };
    // Within the lowest layer the weights are scaled to a sum of 1: 0.5 and 0.25 become 2/3 and
    // 1/3, so 3 and 6 blend to 4. A higher layer takes its weight first and leaves the rest: 0.3 *
    // 10 + 0.7 * 0 = 3. In the last case a counted 1e-4 would give about 5.0095, far outside the
    // tolerance.
    const Case cases[] = {
        {"0.5 alone is full weight", {{"a", 8.0f, 0.5f, 0}}, 8.0f},
        {"0.5 and 0.25 give 2/3 and 1/3", {{"a", 3.0f, 0.5f, 0}, {"b", 6.0f, 0.25f, 0}}, 3.0f * 2 / 3 + 6.0f / 3},
        {"layer 1 at 0.3 over layer 0 at 1", {{"a", 10.0f, 0.3f, 1}, {"b", 0.0f, 1.0f, 0}}, 3.0f},
        {"a weight of exactly 1e-4 does not count", {{"a", 5.0f, 1.0f, 0}, {"b", 100.0f, 1e-4f, 0}}, 5.0f},
    };
    for (const Case& c : cases)
    {
        // A new object per case, so no value or state from the case before can leak into the
        // blend.
        GameObject* go = Make(c.what);
        BindingProbe* probe = Add<BindingProbe>(go);
        Animation* animation = Add<Animation>(go);
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        for (const StateSetup& s : c.states)
            list.push_back(PPtr<AnimationClip>(ConstantClip(s.name, {{"m_Speed", s.value}}, BindingProbe::kClassID)));
        animation->SetClips(list);
        for (const StateSetup& s : c.states)
            Enable(*animation, s.name, s.weight, s.layer);
        animation->ApplyStates();
        // The case with the state that does not count is recognised by its expected value of 5:
        // two states, one active. Another case that expects exactly 5 would be caught by this
        // condition too.
        EXPECT_EQ(animation->GetActiveStateCount(), static_cast<int32_t>(c.states.size()) - (c.expected == 5.0f ? 1 : 0))
            << c.what;
        EXPECT_NEAR(probe->m_Speed, c.expected, 1e-5f) << c.what;
    }
}

// The two clips hold the same rotation with opposite signs. Added up component by component at
// equal weight they would cancel to zero, so the blend has to bring them to one sign first.
TEST_F(LegacyFastBlendTest, UnanimatedTargetsKeepTheirValueAndRotationsAlign)
{
    GameObject* go = Make("spinner");
    BindingProbe* probe = Add<BindingProbe>(go);
    // Set before the blend, so that a pass which cleared fields without a curve would be noticed.
    probe->m_Flag = true;
    AnimationClip* q = NewClip("q");
    AnimationClip* minusQ = NewClip("minus q");
    const Quaternionf rotation = NormalizeSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    for (auto [clip, sign] : {std::pair<AnimationClip*, float>{q, 1.0f}, {minusQ, -1.0f}})
    {
        clip->SetLegacy(true);
        clip->SetWrapMode(kAnimationWrapClampForever);
        // The curve has no path, so it drives the Transform of the object that holds the
        // Animation.
        ClipQuaternionCurve curve;
        curve.curve.GetKeys().push_back(QuaternionKeyframe(
            0.0f, Quaternionf(rotation.x * sign, rotation.y * sign, rotation.z * sign, rotation.w * sign)));
        clip->GetRotationCurves().push_back(curve);
        clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    }
    Animation* animation = Animate(go, {q, minusQ});
    Enable(*animation, "q", 1.0f);
    Enable(*animation, "minus q", 1.0f);
    animation->ApplyStates();
    const Quaternionf result = Tr(go)->GetLocalRotation();
    const float dot = result.x * rotation.x + result.y * rotation.y + result.z * rotation.z + result.w * rotation.w;
    // The absolute value is taken because either sign is a correct result: q and -q are the same
    // rotation.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "q and -q of equal weight give q";
    EXPECT_TRUE(probe->m_Flag) << "a field no state animates keeps its value";
}

// Looks at the limit of the active state table from both sides: 33 states that do not fit, 32 with
// one left over, and 32 that end with the list. The means differ (16, 15.5 and 16.5), so a result
// left from the pass before would show.
TEST_F(LegacyFastBlendTest, MoreThanThirtyTwoStatesTakeTheGeneralPathWithTheSameWeights)
{
    GameObject* go = Make("crowd");
    BindingProbe* probe = Add<BindingProbe>(go);
    Animation* animation = Add<Animation>(go);
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 33; ++i)
        names.push_back("s" + std::to_string(100 + i));
    for (int32_t i = 0; i < 33; ++i)
        list.push_back(PPtr<AnimationClip>(
            ConstantClip(names[i].c_str(), {{"m_Speed", static_cast<float>(i)}}, BindingProbe::kClassID)));
    animation->SetClips(list);
    float sum = 0.0f;
    for (int32_t i = 0; i < 33; ++i)
    {
        // A weight of 0.01 is well above the 1e-4 limit, so each state counts. The 33 weights add
        // up to 0.33 and are scaled to 1/33 each, which gives the plain mean 528 / 33 = 16.
        Enable(*animation, names[i].c_str(), 0.01f);
        sum += static_cast<float>(i);
    }
    animation->ApplyStates();
    EXPECT_FALSE(animation->CollectActiveStates()) << "33 candidates do not fit the table";
    EXPECT_NEAR(probe->m_Speed, sum / 33.0f, 1e-4f);

    // The table fills up with states left over, even ones that do not count: the general
    // path still.
    animation->FindStateByName(names[32].c_str())->SetEnabled(false);
    animation->ApplyStates();
    // No active states means that the general path did the work. The value is still right: (528 -
    // 32) / 32 = 15.5.
    EXPECT_EQ(animation->GetActiveStateCount(), 0);
    EXPECT_NEAR(probe->m_Speed, (sum - 32.0f) / 32.0f, 1e-4f);
    // One fewer before the end of the list: the fast path gives the same mean.
    animation->FindStateByName(names[32].c_str())->SetEnabled(true);
    // With the first state off and the last one on again, the 32nd entry is the end of the list
    // and nothing is left over. State 0 has the value 0, so the sum stays 528 and the mean is 528
    // / 32 = 16.5.
    animation->FindStateByName(names[0].c_str())->SetEnabled(false);
    animation->ApplyStates();
    EXPECT_EQ(animation->GetActiveStateCount(), 32);
    EXPECT_NEAR(probe->m_Speed, sum / 32.0f, 1e-4f);
}

TEST_F(LegacyFastBlendTest, MasksAreRecomputedOnlyWhenTheActiveSetChanges)
{
    GameObject* go = Make("masks");
    BindingProbe* probe = Add<BindingProbe>(go);
    Animation* animation = ProbeAnimation(go, {{"a", 2.0f}, {"b", 4.0f}});
    Enable(*animation, "a", 1.0f);
    animation->ApplyStates();
    // Both counters are read after the first pass, so the work that pass had to do is not counted
    // below.
    const uint32_t first = animation->GetMaskRecomputations();
    const uint32_t normalisations = animation->GetNormalisations();
    animation->ApplyStates();
    animation->ApplyStates();
    EXPECT_EQ(animation->GetMaskRecomputations(), first) << "same set, same size";
    // Weights may change without the set changing, so they are normalised again in each pass, once
    // per distinct mask. One curve has one mask, hence two more after two passes.
    EXPECT_EQ(animation->GetNormalisations(), normalisations + 2) << "once per pass for the one mask";
    Enable(*animation, "b", 1.0f);
    animation->ApplyStates();
    // Enabling the second state changes the set, so the masks are built once more, and the two
    // equal weights give (2 + 4) / 2 = 3.
    EXPECT_EQ(animation->GetMaskRecomputations(), first + 1);
    EXPECT_NEAR(probe->m_Speed, 3.0f, 1e-5f);
    ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
    // One bit per active state: 1 for the first and 2 for the second, together 3.
    EXPECT_EQ(animation->GetBoundCurves()[0].contributionMask, 3);
}

// Two identical rigs, one blended by the fast path and one by the general path, over a
// sequence of weights, layers and times: within segments, across keys, back again, on key
// times, before and after the keys. Both must store the same bits in every target. The
// curves have slopes, differ between the clips (so the masks differ), and some are ones
// whose value depends on the curve's own cache (keys out of order, two keys at one time),
// a single key or a step.
TEST_F(LegacyFastBlendTest, FastPathStoresWhatTheGeneralPathStores)
{
    // Four clips and one queued clone of clip1 make five states. The clone is the last entry in
    // the weight and time arrays of each step.
    constexpr int kClips = 4;
    constexpr int kStates = kClips + 1;
    constexpr int kParts = 3;
    struct Rig
    {
        Animation* animation = nullptr;
        std::vector<GameObject*> parts;
    };
    // Builds one rig with clips of its own. The clips must not be shared between the rigs: some
    // curves depend on the segment they used last, so an evaluation by one path would change what
    // the other one reads.
    auto build = [&](const char* name) {
        Rig rig;
        GameObject* root = Make(name);
        for (int i = 0; i < kParts; ++i)
        {
            GameObject* part = Make(("part" + std::to_string(i)).c_str(), root);
            Add<BindingProbe>(part);
            rig.parts.push_back(part);
        }
        std::vector<AnimationClip*> clips;
        for (int c = 0; c < kClips; ++c)
        {
            AnimationClip* clip = NewClip(("clip" + std::to_string(c)).c_str());
            clip->SetLegacy(true);
            const float f = 0.25f * static_cast<float>(c + 1);
            for (int i = 0; i < kParts; ++i)
            {
                // Clip c leaves out part (c + 1) % kParts's positions and part c's floats.
                const std::string path = "part" + std::to_string(i);
                // Positions: clips 0 to 3 leave out parts 1, 2, 0 and 1. The floats further down
                // leave out parts 0, 1, 2 and 0. Targets therefore get different sets of
                // contributing states, and one normalised set of weights cannot serve them all.
                if (i != (c + 1) % kParts)
                {
                    ClipVector3Curve position;
                    position.path = path.c_str();
                    auto& keys = position.curve.GetKeys();
                    keys.push_back(Vector3Keyframe(0.0f, Vector3f(f, 0, 1), Vector3f(0, 0, 0), Vector3f(1, -2, 0.5f)));
                    keys.push_back(
                        Vector3Keyframe(0.3f + 0.1f * f, Vector3f(2, f, 0), Vector3f(3, 1, 0), Vector3f(-1, 0, 2)));
                    keys.push_back(Vector3Keyframe(1.0f, Vector3f(0, 1, f), Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0)));
                    if (i == 0 && c == 1)
                    {
                        // Out of order: which segment a time finds depends on the last one.
                        keys.insert(keys.begin() + 2, Vector3Keyframe(0.6f, Vector3f(-1, 2, 3)));
                        // For this clip the key times are 0, 0.35, 0.6 and 1 after the insert, and
                        // 0, 0.6, 0.35 and 1 after the swap.
                        std::swap(keys[1], keys[2]);
                    }
                    clip->GetPositionCurves().push_back(position);
                }
                ClipQuaternionCurve rotation;
                rotation.path = path.c_str();
                auto& rotationKeys = rotation.curve.GetKeys();
                rotationKeys.push_back(QuaternionKeyframe(0.0f, NormalizeSafe(Quaternionf(f, 0.1f, 0, 1)),
                                                          Quaternionf(0, 0, 0, 0), Quaternionf(0.2f, 0, -0.1f, 0)));
                rotationKeys.push_back(QuaternionKeyframe(0.5f, NormalizeSafe(Quaternionf(-0.3f, f, 0.2f, 0.8f))));
                // A second key at 0.5 makes a segment of length zero, where the rotation jumps.
                // Which of the two keys applies at exactly 0.5 has to come out the same on both
                // paths.
                if (i == 1)
                    rotationKeys.push_back(QuaternionKeyframe(0.5f, NormalizeSafe(Quaternionf(0.6f, 0, 0, 0.8f))));
                // This key has a negative dot product with the one before it, so the curve also
                // runs between quaternions of opposite sign.
                rotationKeys.push_back(QuaternionKeyframe(0.9f, NormalizeSafe(Quaternionf(0, -f, 0.4f, -0.9f))));
                clip->GetRotationCurves().push_back(rotation);
                if (i == 0)
                {
                    ClipVector3Curve euler;
                    // The empty path is the rig's root. The parts get their rotation from
                    // quaternion curves, so no target has both kinds.
                    euler.path = "";
                    euler.curve.GetKeys().push_back(Vector3Keyframe(0.1f, Vector3f(10.0f * f, 0, 5)));
                    euler.curve.GetKeys().push_back(Vector3Keyframe(0.6f, Vector3f(0, 90.0f, -30.0f * f)));
                    clip->GetEulerCurves().push_back(euler);
                    ClipVector3Curve scale;
                    scale.path = path.c_str();
                    // A single key gives a curve without any segment, which is evaluated at times
                    // before and after that key.
                    scale.curve.GetKeys().push_back(Vector3Keyframe(0.2f, Vector3f(1, 1 + f, 1)));
                    clip->GetScaleCurves().push_back(scale);
                }
                if (i != c % kParts)
                {
                    ClipFloatCurve speed;
                    speed.path = path.c_str();
                    speed.classID = BindingProbe::kClassID;
                    speed.attribute = "m_Speed";
                    auto& keys = speed.curve.GetKeys();
                    keys.push_back(Keyframe(0.0f, f, 0.0f, 2.0f));
                    keys.push_back(Keyframe(0.4f, -f, kInfinity, kInfinity)); // a step into and out of it
                    keys.push_back(Keyframe(0.7f, 3.0f * f, 1.0f, -1.0f));
                    keys.push_back(Keyframe(1.2f, 0.5f, 0.0f, 0.0f));
                    clip->GetFloatCurves().push_back(speed);
                }
            }
            clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
            clips.push_back(clip);
        }
        rig.animation = Animate(root, {clips[0], clips[1], clips[2], clips[3]});
        // Clip 3 goes on layer 1 above the other three, so each blend covers the split between
        // layers as well as the scaling within one.
        for (int c = 0; c < kClips; ++c)
            Enable(*rig.animation, ("clip" + std::to_string(c)).c_str(), 0.5f, c == 3 ? 1 : 0);
        // One pass runs before the clone is added and one after it, so the active set grows on a
        // component that is already bound.
        rig.animation->ApplyStates();
        // A queued clone of clip1 shares its curves: two states evaluate each of them.
        EXPECT_NE(rig.animation->EnqueueState(*rig.animation->FindStateByName("clip1"), false, kPlayAfterOthers, 0.0f),
                  nullptr);
        // Enabled by hand, so the clone takes part now and does not wait for the others to end.
        // The default argument puts it on layer 0.
        Enable(*rig.animation, "clip1 - Queued Clone", 0.5f);
        rig.animation->ApplyStates();
        return rig;
    };
    // Both rigs go through the same calls in the same order, so their curve caches start out
    // equal.
    Rig fast = build("fast");
    Rig general = build("general");

    struct Step
    {
        const char* what;
        float weights[kStates]; // the clips' states, then the clone's
        float times[kStates];
        // False only for the step that repeats the times and weights of the one before it, where
        // the targets have to stay as they are.
        bool moves = true;
    };
    // The order of the steps is part of the test, as each one starts from the segments the last
    // one left in the curve caches. Weights of 0 and 1e-4 take clip1 out of the active set and 0.9
    // brings it back, so the masks change midway. With clip 3 at weight 1 the lower layer still
    // shows in the targets clip 3 has no curve for, such as part 1's position.
    const Step steps[] = {
        {"start", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.2f}},
        {"small steps inside segments", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0.05f, 0.06f, 0.07f, 0.08f, 0.3f}},
        {"the same times again", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0.05f, 0.06f, 0.07f, 0.08f, 0.3f}, false},
        {"across keys", {0.7f, 0.2f, 0.5f, 0.3f, 0.3f}, {0.45f, 0.55f, 0.38f, 0.61f, 0.72f}},
        {"exactly on key times", {0.7f, 0.2f, 0.5f, 0.3f, 0.3f}, {0.5f, 0.4f, 0.7f, 0.5f, 0.35f}},
        {"back again", {0.7f, 0.2f, 0.5f, 0.3f, 0.3f}, {0.12f, 0.02f, 0.3f, 0.25f, 0.61f}},
        {"one state drops out", {0.7f, 0.0f, 0.5f, 0.3f, 0.3f}, {0.13f, 0.03f, 0.31f, 0.26f, 0.6f}},
        {"a weight of 1e-4 does not count", {0.7f, 1e-4f, 0.5f, 0.3f, 0.3f}, {0.2f, 0.2f, 0.2f, 0.2f, 0.5f}},
        {"it comes back", {0.7f, 0.9f, 0.5f, 0.3f, 0.3f}, {0.21f, 0.22f, 0.23f, 0.24f, 0.45f}},
        {"before the first keys", {0.4f, 0.4f, 0.4f, 0.9f, 0.9f}, {-0.5f, -0.1f, 0.05f, -2.0f, -0.3f}},
        {"after the last keys", {0.4f, 0.4f, 0.4f, 0.9f, 0.9f}, {1.5f, 0.95f, 1.3f, 9.0f, 1.1f}},
        {"the upper layer takes everything", {0.4f, 0.4f, 0.4f, 1.0f, 1.0f}, {0.9f, 0.8f, 0.7f, 0.6f, 0.36f}},
        {"on the last keys", {0.4f, 0.6f, 0.8f, 0.2f, 0.2f}, {1.0f, 0.9f, 1.2f, 1.0f, 1.0f}},
        {"between keys once more", {0.4f, 0.6f, 0.8f, 0.2f, 0.2f}, {0.33f, 0.66f, 0.99f, 0.11f, 0.59f}},
    };
    // Collects 11 floats per part (position, rotation, scale and speed) and 4 for the root's
    // rotation: 3 * 11 + 4 = 37 values, in the same order for both rigs.
    auto targets = [](const Rig& rig) {
        std::vector<float> values;
        for (GameObject* part : rig.parts)
        {
            Transform* t = Tr(part);
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            const Vector3f s = t->GetLocalScale();
            values.insert(values.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z,
                                         part->QueryComponent<BindingProbe>()->m_Speed});
        }
        const Transform* root = Tr(rig.parts[0])->GetParent();
        const Quaternionf q = root->GetLocalRotation();
        values.insert(values.end(), {q.x, q.y, q.z, q.w});
        return values;
    };
    // Starts empty, so the first step differs from it by size alone.
    std::vector<float> previous;
    for (const Step& step : steps)
    {
        // Only weights and times are set here. The states stay enabled throughout, so a state
        // drops out through its weight and not through its flag.
        for (Rig* rig : {&fast, &general})
        {
            for (int c = 0; c < kStates; ++c)
            {
                const std::string name = c < kClips ? "clip" + std::to_string(c) : "clip1 - Queued Clone";
                AnimationState* state = rig->animation->FindStateByName(name.c_str());
                state->SetWeight(step.weights[c]);
                state->SetTime(step.times[c]);
            }
        }
        // CollectActiveStates fills the table that BlendActiveStates works from, so it has to run,
        // and return true, first. BlendAllStates goes over the states without that table.
        ASSERT_TRUE(fast.animation->CollectActiveStates()) << step.what;
        fast.animation->BlendActiveStates();
        general.animation->BlendAllStates();
        const std::vector<float> a = targets(fast);
        const std::vector<float> b = targets(general);
        ASSERT_EQ(a.size(), b.size());
        // Compares bits, which is stricter than ==: 0.0 and -0.0 count as different here. The loop
        // below adds which value is off when one is.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << step.what;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i], b[i]) << step.what << ", value " << i;
        // Guards against an empty success: two paths that both wrote nothing would agree in every
        // step.
        if (step.moves)
        {
            EXPECT_NE(a, previous) << step.what << ": the step moved something";
        }
        previous = a;
    }
}

// Network provider ------------------------------------------------------------------------

TEST_F(LegacyTargetsTest, AnimationStateNetworkTest)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr) << "the class initialiser registers it";

    GameObject* empty = Make("empty");
    Animation* none = Add<Animation>(empty);
    // A component without clips must be answered with 0 and not with an error, as a caller may ask
    // before any clip is set.
    EXPECT_EQ(provider->GetStateCount(*none), 0) << "no clips, no states";

    GameObject* go = Make("walker");
    AnimationClip* walk = ConstantClip("walk", {{"m_Speed", 1.0f}}, BindingProbe::kClassID);
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = "Step";
    walk->GetEvents().push_back(step);
    walk->SetWrapMode(kAnimationWrapLoop);
    // The event and the wrap mode were changed after ConstantClip had woken the clip, so it is
    // woken again before the component gets it.
    walk->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    AnimationClip* idle = ConstantClip("idle", {{"m_Speed", 0.0f}}, BindingProbe::kClassID);
    Add<BindingProbe>(go);
    Animation* animation = Animate(go, {walk, idle});
    ASSERT_EQ(provider->GetStateCount(*animation), 2);

    // A peer's count past the states reads and writes only the states.
    AnimationStateRecord records[4] = {};
    // A marker in the first record past the two states. It survives only if GetStates stops at the
    // states, although it was told there is room for four.
    records[2].weight = 42.0f;
    provider->GetStates(*animation, records, 4);
    EXPECT_EQ(records[2].weight, 42.0f);
    EXPECT_EQ(records[0].enabled, 0);

    // Enabling through a record resumes without a jump: the last global time is now.
    const double now = GetAnimationCurrentTime();
    // A record holds enabled, weight and time. The third one has no state to go to, so its 9s must
    // not show up anywhere.
    AnimationStateRecord set[3] = {{1, 0.75f, 0.25f}, {0, 0.0f, 0.0f}, {1, 9.0f, 9.0f}};
    provider->SetStates(*animation, set, -7);
    EXPECT_FALSE(animation->GetStateAtIndex(0)->IsEnabled()) << "a negative count walks nothing";
    provider->SetStates(*animation, set, 3);
    AnimationState& state = *animation->GetStateAtIndex(0);
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_EQ(state.GetLastGlobalTime(), now);
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.75f);
    // 0.25 is exact in a float, so the state's double can be compared without allowing for
    // rounding.
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.25);
    EXPECT_TRUE(state.HasFlag(AnimationState::kCursorFindAgain)) << "the event cursor is found again";
    EXPECT_FALSE(animation->GetStateAtIndex(1)->IsEnabled());

    // The round trip.
    AnimationStateRecord back[2] = {};
    // Reads back with a count that matches the states. The record written for state 0 has to
    // return unchanged.
    provider->GetStates(*animation, back, 2);
    EXPECT_EQ(back[0].enabled, 1);
    EXPECT_FLOAT_EQ(back[0].weight, 0.75f);
    EXPECT_FLOAT_EQ(back[0].time, 0.25f);

    // From 0.25 the event at 0.5 lies ahead and fires when passed.
    state.AdvanceTime(animation, now + 0.5);
    // The clock moves 0.5 past the last global time, which carries the state from 0.25 over the
    // event at 0.5. One entry is expected: a cursor left behind the event would miss it.
    EXPECT_EQ(TargetEvents(), std::vector<std::string>{"Step"});
}

// Culling by visibility ---------------------------------------------------------------------

TEST_F(LegacyTargetsTest, CulledComponentsWaitOutsideTheListsUntilSeen)
{
    GameObject* root = Make("culled");
    // The renderer sits on a child, so the component has to collect its culling renderers from the
    // hierarchy below it and not just from its own object.
    GameObject* child = Make("body", root);
    MeshRenderer* renderer = RendererWithMaterials(child, 1);
    AnimationClip* clip = NewClip("slide");
    clip->SetLegacy(true);
    clip->SetWrapMode(kAnimationWrapClampForever);
    ClipVector3Curve position;
    position.curve.GetKeys().push_back(Vector3Keyframe(0.0f, Vector3f(1, 0, 0)));
    clip->GetPositionCurves().push_back(position);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    Animation* animation = Animate(root, {clip});
    // Set before Play, so that the component already depends on visibility when it would otherwise
    // join a scheduler list.
    animation->SetCullingType(1);
    animation->Play("slide", kStopSameLayer);
    ASSERT_EQ(animation->GetCullingRenderers().size(), 1u);
    // A list of -1 means the component is in none, so it is not updated although its state is
    // playing.
    EXPECT_EQ(animation->GetSchedulerList(), -1) << "nothing visible: no list";
    EXPECT_FALSE(animation->IsVisible());

    // The visibility events are sent by hand, without a camera. The list is checked right after
    // each call, with no update in between.
    renderer->BecameVisible();
    EXPECT_EQ(animation->GetSchedulerList(), 0) << "seen: it rejoins in the same call";
    renderer->BecameInvisible();
    EXPECT_EQ(animation->GetSchedulerList(), -1);

    // Destroyed renderers leave the list.
    DestroyObjectImmediate(renderer, false);
    EXPECT_TRUE(animation->GetCullingRenderers().empty());
}

} // namespace
