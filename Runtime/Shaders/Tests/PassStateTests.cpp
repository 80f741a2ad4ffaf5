/*
 * Checks how a pass turns its state values into device descriptors, caches device states by
 * property hash, picks programs and applies itself, and how grab passes copy the screen into
 * textures. Tests fill in a PassState or a Pass, run it, then compare descriptors, stored state
 * sets or the calls recorded by the fixture's device. Passes go through the fixture, which
 * releases them at teardown. The grab tests replace the camera, texture and copy services with
 * hooks that write to a record owned by the running test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Tests/RuntimeShaderTestSupport.h"

namespace runtime_shader_test
{
namespace
{
using Vantrel::PassState;
using Vantrel::ShaderStateValue;

class PassStateTest : public RuntimeShaderTest
{
protected:
    void TearDown() override
    {
        for (Vantrel::Pass* pass : passes)
            pass->Release();
        // The base teardown comes last, so the passes are released while what the base fixture set
        // up still stands.
        RuntimeShaderTest::TearDown();
    }
    // Takes over the caller's reference: the pass is released in TearDown, so a test must not
    // release it as well. Returning it lets creation and registration share one expression.
    Vantrel::Pass* Made(Vantrel::Pass* pass)
    {
        passes.push_back(pass);
        return pass;
    }
    std::vector<Vantrel::Pass*> passes;
    // Pairs of keywords and program source; here a single variant without keywords.
    const std::vector<std::pair<const char*, const char*>> plain = {{"", "plain"}};
};

TEST_F(PassStateTest, DescriptorValuesAreTruncatedAndClamped)
{
    // Most inputs lie outside their field's range or carry a fraction, so the result shows which
    // conversion the field gets. Values that are not set keep their defaults.
    PassState state;
    state.blend[PassState::kBlendSrc] = ShaderStateValue::Literal(12.0f);
    state.blend[PassState::kBlendDst] = ShaderStateValue::Literal(-2.0f);
    state.blend[PassState::kBlendWriteMask] = ShaderStateValue::Literal(20.0f);
    state.blend[PassState::kBlendOpColor] = ShaderStateValue::Literal(36.9f);
    state.blend[PassState::kBlendAlphaToMask] = ShaderStateValue::Literal(0.5f);
    state.depth[PassState::kDepthCompare] = ShaderStateValue::Literal(-3.0f);
    state.depth[PassState::kDepthWrite] = ShaderStateValue::Literal(1.0f);
    state.raster[PassState::kRasterCull] = ShaderStateValue::Literal(5.0f);
    state.raster[PassState::kRasterDepthBias] = ShaderStateValue::Literal(-1.7f);
    state.raster[PassState::kRasterSlopeDepthBias] = ShaderStateValue::Literal(2.5f);
    state.stencil[PassState::kStencilReadMask] = ShaderStateValue::Literal(300.0f);
    state.stencil[PassState::kStencilFrontPass] = ShaderStateValue::Literal(9.0f);
    state.stencil[PassState::kStencilFrontCompare] = ShaderStateValue::Literal(11.0f);

    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    state.BuildDescriptors(empty, empty, blend, depth, raster, stencil);
    EXPECT_EQ(10, blend.srcBlend);
    EXPECT_EQ(0, blend.dstBlend);
    // The write mask is clamped, not masked: 20 becomes 15, whereas 20 & 15 would be 4.
    EXPECT_EQ(15u, blend.renderTargetWriteMask);
    // 36.9 ends at the upper bound of 35.
    EXPECT_EQ(35, blend.blendOp);
    // Alpha to mask is a test for nonzero: truncating 0.5 would have given 0.
    EXPECT_EQ(1, blend.alphaToMask);
    EXPECT_EQ(0, depth.depthFunc);
    EXPECT_EQ(1, depth.depthWrite);
    EXPECT_EQ(2, raster.cullMode);
    // Truncation goes towards zero, so -1.7 gives -1 and not -2. The slope bias below stays a
    // float and keeps its fraction.
    EXPECT_EQ(-1, raster.depthBias);
    EXPECT_EQ(2.5f, raster.slopeScaledDepthBias);
    // Unlike the blend write mask, the stencil read mask keeps its low eight bits: 300 becomes 44,
    // where clamping would give 255.
    EXPECT_EQ(300 & 0xFF, stencil.readMask);
    EXPECT_EQ(255, stencil.writeMask);
    // Nothing above sets an enable value directly; the builder derives it from the stencil values.
    EXPECT_EQ(1, stencil.stencilEnable);
    EXPECT_EQ(8, stencil.stencilFuncFront);
    EXPECT_EQ(7, stencil.stencilPassOpFront);
    // The back group is at its default: not enabled by it.
    EXPECT_EQ(8, stencil.stencilFuncBack);
    EXPECT_EQ(0, stencil.stencilPassOpBack);
}

TEST_F(PassStateTest, TheBothFacesGroupGoesToTheFacesTheCullModeKeeps)
{
    // The three groups carry different pass operations, so the number in the descriptor tells
    // which group supplied it. With cull 0 both faces take the shared 1, and the front and back
    // groups are ignored. With cull 1 the back face takes 1 and the front keeps its own 2; with
    // cull 2 the front takes 1 and the back keeps its own 3.
    const struct
    {
        int32_t cull;
        int32_t frontPass; // both = 1, front = 2, back = 3
        int32_t backPass;
    } cases[] = {{0, 1, 1}, {1, 2, 1}, {2, 1, 3}};
    for (const auto& c : cases)
    {
        PassState state;
        state.raster[PassState::kRasterCull] = ShaderStateValue::Literal(static_cast<float>(c.cull));
        state.stencil[PassState::kStencilBothPass] = ShaderStateValue::Literal(1.0f);
        state.stencil[PassState::kStencilFrontPass] = ShaderStateValue::Literal(2.0f);
        state.stencil[PassState::kStencilBackPass] = ShaderStateValue::Literal(3.0f);
        GfxBlendState blend;
        GfxDepthState depth;
        GfxRasterState raster;
        GfxStencilState stencil;
        state.BuildDescriptors(empty, empty, blend, depth, raster, stencil);
        EXPECT_EQ(c.frontPass, stencil.stencilPassOpFront) << "cull " << c.cull;
        EXPECT_EQ(c.backPass, stencil.stencilPassOpBack) << "cull " << c.cull;
    }
}

TEST_F(PassStateTest, CollectedReferencesFollowTheStateOrderOnceAndSkipTheStencilReference)
{
    const FastPropertyName cull = GetPropertyNameID("_Cull");
    const FastPropertyName src = GetPropertyNameID("_SrcBlend");
    const FastPropertyName global = GetPropertyNameID("_GlobalZTest");
    PassState state;
    // Cull is set before the blend factor on purpose: the expected list below has the blend
    // property first, so the order comes from the state's layout and not from the order of
    // assignment.
    state.raster[PassState::kRasterCull] = ShaderStateValue::Property(cull);
    state.blend[PassState::kBlendSrc] = ShaderStateValue::Property(src);
    state.blend[PassState::kBlendSrcAlpha] = ShaderStateValue::Property(src);
    // This property is missing from the defaults as well, yet the state must not count as
    // depending on an undeclared property because of it.
    state.stencilRef = ShaderStateValue::Property(GetPropertyNameID("_Ref"));
    ShaderPropertySheet defaults(kMemShader);
    defaults.SetFloat(cull, 2.0f);
    defaults.SetFloat(src, 1.0f);
    // The shader's list already holds cull, so collecting has to append src without adding cull a
    // second time.
    std::vector<FastPropertyName> shaderList = {cull};
    state.CollectPropertyReferences(&defaults, shaderList);
    EXPECT_EQ((std::vector<int32_t>{src.index, cull.index}),
              std::vector<int32_t>(state.GetReferencedProperties().begin(), state.GetReferencedProperties().end()));
    EXPECT_FALSE(state.DependsOnUndeclaredProperties());
    EXPECT_EQ((std::vector<FastPropertyName>{cull, src}), shaderList);

    // The defaults have no value for this property, which is what makes it undeclared. Collecting
    // again is needed, since the answer is worked out there and not when the state value is
    // assigned.
    state.depth[PassState::kDepthCompare] = ShaderStateValue::Property(global);
    state.CollectPropertyReferences(&defaults, shaderList);
    EXPECT_TRUE(state.DependsOnUndeclaredProperties());
}

TEST_F(PassStateTest, ThePropertyHashIsMurmurOfTheFloatValuesInListOrder)
{
    // An empty list hashes to 0 without any property being looked up.
    EXPECT_EQ(0u, PassState::ComputePropertyHash(std::vector<FastPropertyName>(), empty, empty));
    ShaderPropertySheet material(kMemShader);
    ShaderPropertySheet globals(kMemShader);
    std::vector<FastPropertyName> names;
    std::vector<float> values;
    // More values than the stack buffer holds.
    for (int i = 0; i < 600; ++i)
    {
        names.push_back(GetPropertyNameID(("_HashValue" + std::to_string(i)).c_str()));
        // Halves of small integers are exact in a float, so the bytes hashed here and those read
        // back from the sheets are the same. Even entries live in the material and odd ones in the
        // globals, so a name the material lacks has to be found in the globals.
        const float value = static_cast<float>(i) * 0.5f;
        (i % 2 == 0 ? material : globals).SetFloat(names.back(), value);
        values.push_back(value);
    }
    EXPECT_EQ(MurmurHash2A(values.data(), values.size() * sizeof(float), 0x9747B28Cu),
              PassState::ComputePropertyHash(names, material, globals));
    // The sheets still hold 600 values, but the hash covers just the names listed: 0, 0.5, 1 and
    // 1.5, or 16 bytes.
    names.resize(4);
    EXPECT_EQ(MurmurHash2A(values.data(), 4 * sizeof(float), 0x9747B28Cu),
              PassState::ComputePropertyHash(names, material, globals));
}

TEST_F(PassStateTest, DeviceStatesAreMadeOncePerPropertyHash)
{
    const FastPropertyName cull = GetPropertyNameID("_Cull");
    PassState state;
    state.raster[PassState::kRasterCull] = ShaderStateValue::Property(cull);
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(cull, 1.0f);
    // The hash is supplied by the caller and is the key of the stored set, so the second call with
    // 7 makes nothing new.
    state.CreateDeviceStates(7, material, empty);
    state.CreateDeviceStates(7, material, empty);
    // The value and the hash change together, as the hash stands for the property values behind
    // the set.
    material.SetFloat(cull, 0.0f);
    state.CreateDeviceStates(8, material, empty);
    ASSERT_EQ(2u, state.GetStateSets().size());
    // A new set gets its own blend state request even though just the cull mode differs. Three
    // calls with two hashes therefore give two requests.
    EXPECT_EQ(2u, device.CountCalls("CreateBlendState"));
    EXPECT_EQ((std::vector<std::string>{"CreateRasterState(1, 0, 0)", "CreateRasterState(0, 0, 0)"}),
              device.CallsNamed("CreateRasterState"));
}

TEST_F(PassStateTest, AStateReadingAnUndeclaredGlobalHashesItAtEachApplication)
{
    const FastPropertyName cull = GetPropertyNameID("_GlobalCull");
    Vantrel::Pass* pass = Made(MakePass(nullptr, plain));
    pass->state.raster[PassState::kRasterCull] = ShaderStateValue::Property(cull);
    pass->state.stencil[PassState::kStencilBothPass] = ShaderStateValue::Literal(2.0f);
    pass->state.stencil[PassState::kStencilBackPass] = ShaderStateValue::Literal(3.0f);
    std::vector<FastPropertyName> referenced;
    // The empty sheet passed as defaults declares nothing, so _GlobalCull counts as undeclared.
    // This has to run before the pass is applied, because it decides whether the hash is computed
    // again there.
    pass->state.CollectPropertyReferences(&empty, referenced);
    ASSERT_TRUE(pass->state.DependsOnUndeclaredProperties());

    ShaderPassContext& context = *g_ShaderPassContext;
    // The value goes into the context and not into the material, so the hash argument of 0 below
    // says nothing about it.
    context.properties.SetFloat(cull, 2.0f);
    device.ClearCalls();
    pass->ApplyPass(0, empty, context, nullptr);
    pass->ApplyPass(0, empty, context, nullptr);
    // The second application finds the set made for cull 2 again; otherwise the count would be 3.
    EXPECT_EQ(2u, pass->state.GetStateSets().size());
    // The hash argument stays 0, so the new set at index 2 can come just from hashing the global's
    // new value.
    context.properties.SetFloat(cull, 1.0f);
    pass->ApplyPass(0, empty, context, nullptr);
    ASSERT_EQ(3u, pass->state.GetStateSets().size());
    // Culling front faces: the both-faces group now serves the back faces.
    EXPECT_EQ(2, pass->state.GetStateSets()[2].stencil->sourceState.stencilPassOpBack);
    // Set 1 was made for cull 2: the front face takes the shared group's 2 and the back face keeps
    // its own 3.
    EXPECT_EQ(2, pass->state.GetStateSets()[1].stencil->sourceState.stencilPassOpFront);
    EXPECT_EQ(3, pass->state.GetStateSets()[1].stencil->sourceState.stencilPassOpBack);

    // A declared property relies on the material's hash: nothing is made while applying.
    Vantrel::Pass* declared = Made(MakePass(nullptr, plain));
    declared->state.raster[PassState::kRasterCull] = ShaderStateValue::Property(cull);
    ShaderPropertySheet defaults(kMemShader);
    defaults.SetFloat(cull, 2.0f);
    // The same property is declared this time, as these defaults hold a value for it.
    declared->state.CollectPropertyReferences(&defaults, referenced);
    declared->ApplyPass(0, defaults, context, nullptr);
    // Hash 5 has no set of its own, and applying with it must not add one.
    declared->ApplyPass(5, defaults, context, nullptr);
    EXPECT_EQ(1u, declared->state.GetStateSets().size());
}

TEST_F(PassStateTest, ApplyBindsTheProgramsThenSetsStatesAndTheStencilReference)
{
    Vantrel::Pass* pass = Made(MakePass(nullptr, {{"", "bind position"}}));
    pass->state.stencilRef = ShaderStateValue::Property(GetPropertyNameID("_StencilRef"));
    ShaderPropertySheet material(kMemShader);
    // The reference value is truncated like the other integer states: 3.7 reaches the device as 3.
    material.SetFloat(GetPropertyNameID("_StencilRef"), 3.7f);
    ShaderPassContext& context = *g_ShaderPassContext;
    device.ClearCalls();
    const VertexChannelBindings* bindings = pass->ApplyPass(0, material, context, nullptr);
    ASSERT_NE(nullptr, bindings);
    // 0x9 has bits 0 and 3 set.
    EXPECT_EQ(0x9u, bindings->usedChannels);
    std::vector<std::string> calls;
    for (const std::string& call : device.Calls())
    {
        // rfind with position 0 is a prefix test. It keeps the calls that set something, in the
        // order they were made, and drops creation calls, which are not part of the order checked
        // here.
        if (call.rfind("Set", 0) == 0)
            calls.push_back(call);
    }
    EXPECT_EQ((std::vector<std::string>{"SetShadersThreadable(ptr)", "SetBlendState(ptr)", "SetDepthState(ptr)",
                                        "SetRasterState(ptr)", "SetStencilState(ptr, 3)"}),
              calls);

    // With the flag cleared the pass leaves the device's stencil state alone and passes on just
    // the reference value.
    context.flag = 0;
    device.ClearCalls();
    pass->ApplyPass(0, material, context, nullptr);
    EXPECT_EQ(0u, device.CountCalls("SetStencilState"));
    EXPECT_EQ((std::vector<std::string>{"SetGlobalStencilRefBits(3)"}), device.CallsNamed("SetGlobalStencilRefBits"));
}

TEST_F(PassStateTest, FailingVariantsAreRetriedTenTimesThenTheErrorShaderIsUsed)
{
    // Twelve variants, every one refused: each attempt rules one out.
    std::vector<std::string> sources;
    // Both string vectors are filled completely before c_str() is taken in the next loop. Growing
    // them later could move the strings and leave the variant list with dangling pointers.
    std::vector<std::string> keywords;
    for (int i = 0; i < 12; ++i)
    {
        sources.push_back("refused " + std::to_string(i));
        keywords.push_back("KW_R" + std::to_string(i));
    }
    std::vector<std::pair<const char*, const char*>> variants;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        variants.push_back({keywords[i].c_str(), sources[i].c_str()});
        device.refused.insert(sources[i]);
    }
    Vantrel::Pass* pass = Made(Vantrel::Pass::Create());
    Vantrel::Program* program = MakeProgram(PassState::kSlotVertex, variants);
    pass->state.AdoptProgram(PassState::kSlotVertex, program);
    // The pass state keeps the program it adopted, so the test gives up its own reference here.
    program->Release();

    // The pending list is shared by the whole process, so the test compares against its size
    // beforehand and does not assume it is empty.
    const size_t pendingBefore = Shader::GetPendingFallbackCount();
    // The array is left uninitialised: SelectSubPrograms has to write each slot, also when it
    // gives up, because the loop below reads them all.
    Vantrel::SubProgram* chosen[PassState::kSlotCount];
    pass->state.SelectSubPrograms(nullptr, pass, chosen, *g_ShaderPassContext);
    for (Vantrel::SubProgram* subProgram : chosen)
        EXPECT_EQ(nullptr, subProgram);
    size_t made = 0;
    for (const std::string& call : device.Calls())
        made += call.rfind("CreateGpuProgram(refused", 0) == 0 ? 1 : 0;
    // Ten out of twelve shows that the attempt limit ended the search, and not a lack of variants:
    // two were never tried.
    EXPECT_EQ(10u, made);
    // The shader is listed for the sub-shader check (a retry happened).
    EXPECT_EQ(pendingBefore + 1, Shader::GetPendingFallbackCount());
    // The list is processed while the pass still exists, ahead of its release in TearDown.
    Shader::ProcessPendingFallbacks();
}

TEST_F(PassStateTest, TheCapsDecideWhichBlendStatesRun)
{
    // A row holds six blend values, six caps and the expected verdict. Neighbouring rows isolate
    // one rule: operation 2 is refused with the subtract cap at 0 and accepted at 1, while
    // operation 4 is refused even with that cap, which does not cover it. For operation 22 the cap
    // alone is not enough, since 22 paired with 0 fails in either position.
    const struct
    {
        int32_t src, dst, srcAlpha, dstAlpha, op, opAlpha;
        uint8_t colorFactors, separateAlpha, subtract, minMax, logic, advanced;
        bool supported;
    } cases[] = {
        {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
        {3, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, false}, // colour factor without the caps
        {3, 0, 3, 0, 0, 0, 1, 1, 0, 0, 0, 0, true},
        {1, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, false}, // separate alpha without the caps
        {1, 0, 1, 0, 2, 2, 0, 0, 0, 0, 0, 0, false},
        {1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 0, 0, true},
        {1, 0, 1, 0, 4, 4, 0, 0, 1, 0, 0, 0, false},
        {1, 0, 1, 0, 9, 9, 0, 0, 0, 0, 1, 0, true},
        {1, 0, 1, 0, 22, 0, 0, 1, 0, 0, 0, 1, false}, // advanced needs the same alpha operation
        {1, 0, 1, 0, 22, 22, 0, 1, 0, 0, 0, 1, true},
        {1, 0, 1, 0, 0, 22, 0, 1, 0, 0, 0, 1, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        // The caps are global, so a row writes all six of them and inherits nothing from the row
        // before.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasBlendColorFactors = c.colorFactors;
        caps.hasSeparateAlphaBlend = c.separateAlpha;
        caps.hasBlendSubtract = c.subtract;
        caps.hasBlendMinMax = c.minMax;
        caps.hasBlendLogicOps = c.logic;
        caps.hasAdvancedBlend = c.advanced;
        // A fresh state is needed per row: device states are kept by hash, and the hash is 0 each
        // time.
        PassState state;
        state.blend[PassState::kBlendSrc] = ShaderStateValue::Literal(static_cast<float>(c.src));
        state.blend[PassState::kBlendDst] = ShaderStateValue::Literal(static_cast<float>(c.dst));
        state.blend[PassState::kBlendSrcAlpha] = ShaderStateValue::Literal(static_cast<float>(c.srcAlpha));
        state.blend[PassState::kBlendDstAlpha] = ShaderStateValue::Literal(static_cast<float>(c.dstAlpha));
        state.blend[PassState::kBlendOpColor] = ShaderStateValue::Literal(static_cast<float>(c.op));
        state.blend[PassState::kBlendOpAlpha] = ShaderStateValue::Literal(static_cast<float>(c.opAlpha));
        state.CreateDeviceStates(0, empty, empty);
        EXPECT_EQ(c.supported, state.IsSupportedByCaps()) << "case " << i;
    }
}

// Grab passes ---------------------------------------------------------------------------------

struct GrabRecord
{
    bool hasCamera = true;
    int32_t made = 0;
    int32_t copies = 0;
    // Releasing a texture just logs it here. The objects belong to live until TearDown destroys
    // them, so a test may still compare a pointer to a texture that was given back.
    std::vector<Texture*> released;
    std::vector<Texture*> live;
};
// The hook lambdas capture nothing, so they reach the running test's record through this pointer.
GrabRecord* g_Grab = nullptr;

class GrabPassTest : public PassStateTest
{
protected:
    void SetUp() override
    {
        PassStateTest::SetUp();
        InitializeShaderObjectsForTests();
        // Set before the hooks are installed, because they dereference it without a check.
        g_Grab = &record;
        GrabPassHooks hooks;
        hooks.getCurrentCamera = [](GrabPassCamera& camera)
        {
            // The fractions show how the size is converted: 320.4 by 200.6 must arrive as 320 by
            // 201 in the hooks below, which is rounding to nearest. Truncation would give 200 and
            // rounding up would give 321.
            camera.pixelRect = RectT<float>(0.0f, 0.0f, 320.4f, 200.6f);
            camera.viewportRect = camera.pixelRect;
            // The rectangles are filled in either way; the return value alone says whether there
            // is a camera.
            return g_Grab->hasCamera;
        };
        hooks.getTemporaryTexture = [](int32_t width, int32_t height, int32_t depth, int32_t format, int32_t,
                                       int32_t) -> Texture*
        {
            EXPECT_EQ(320, width);
            EXPECT_EQ(201, height);
            EXPECT_EQ(2, depth);
            EXPECT_EQ(7, format);
            ++g_Grab->made;
            Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
            // Both texel sizes start out positive, so a negative one seen later was set by the
            // grab.
            texture->SetTexelSize(1.0f / 320.0f, 1.0f / 201.0f);
            g_Grab->live.push_back(texture);
            return texture;
        };
        hooks.releaseTemporaryTexture = [](Texture* texture) { g_Grab->released.push_back(texture); };
        hooks.grabPixels = [](Texture*, const RectT<int32_t>& rect)
        {
            EXPECT_EQ(320, rect.width);
            EXPECT_EQ(201, rect.height);
            ++g_Grab->copies;
        };
        SetGrabPassHooks(hooks);
    }
    void TearDown() override
    {
        // The order matters. Grab textures are reset while the hooks and the record are in place,
        // and the hooks are replaced before g_Grab becomes null. The textures are destroyed once
        // the grab code has let go of them.
        ResetGrabTextures();
        SetGrabPassHooks(GrabPassHooks());
        for (Texture* texture : record.live)
            DestroyObject(texture);
        g_Grab = nullptr;
        PassStateTest::TearDown();
    }
    // A null name leaves grabTextureName at its default, which makes the grab an unnamed one that
    // uses the default grab texture.
    Vantrel::Pass* GrabPass(const char* name)
    {
        Vantrel::Pass* pass = Made(Vantrel::Pass::Create(Vantrel::Pass::kTypeGrab));
        if (name != nullptr)
            pass->grabTextureName = GetPropertyNameID(name);
        return pass;
    }
    GrabRecord record;
};

TEST_F(GrabPassTest, UnnamedGrabsCopyEachTimeAndNamedOnesOncePerFrame)
{
    ShaderPassContext& context = *g_ShaderPassContext;
    Vantrel::Pass* unnamed = GrabPass(nullptr);
    // A grab pass has no vertex bindings to hand back, so the result is null.
    EXPECT_EQ(nullptr, unnamed->ApplyPass(0, empty, context, nullptr));
    Texture* first = GetDefaultGrabTexture();
    unnamed->ApplyPass(0, empty, context, nullptr);
    EXPECT_EQ(2, record.copies);
    // The second unnamed grab gives back the texture of the first, so one default texture is held
    // at a time.
    EXPECT_EQ(std::vector<Texture*>{first}, record.released);
    // The lookups return an index, so 0 is a hit and a negative number means the property is
    // missing.
    EXPECT_GE(context.properties.FindTexture(GetPropertyNameID("_GrabTexture")), 0);
    EXPECT_GE(context.properties.FindVector(GetPropertyNameID("_GrabTexture_ST")), 0);
    EXPECT_LT(GetDefaultGrabTexture()->GetTexelSizeY(), 0.0f);
    EXPECT_STREQ("GrabPass Temp", GetDefaultGrabTexture()->GetName());
    EXPECT_EQ(1, GetDefaultGrabTexture()->GetFilterMode());

    Vantrel::Pass* named = GrabPass("_Behind");
    Vantrel::Pass* sameName = GrabPass("_Behind");
    named->ApplyPass(0, empty, context, nullptr);
    sameName->ApplyPass(0, empty, context, nullptr);
    // Two unnamed copies plus one for _Behind: the second pass with that name reuses the texture
    // and copies nothing.
    EXPECT_EQ(3, record.copies);
    EXPECT_EQ(3, record.made);
    EXPECT_EQ(1u, GetNamedGrabTextureCount());
    EXPECT_GE(context.properties.FindTexture(GetPropertyNameID("_Behind")), 0);

    // The render loop's end gives every grab texture back.
    record.released.clear();
    ReleaseGrabTextures();
    // The two are the second unnamed texture and the one for _Behind. The first unnamed texture
    // had already been given back.
    EXPECT_EQ(2u, record.released.size());
    EXPECT_EQ(nullptr, GetDefaultGrabTexture());
    EXPECT_EQ(0u, GetNamedGrabTextureCount());
}

TEST_F(GrabPassTest, WithoutACameraOrATextureAGrabSetsNothing)
{
    ShaderPassContext& context = *g_ShaderPassContext;
    record.hasCamera = false;
    GrabPass(nullptr)->ApplyPass(0, empty, context, nullptr);
    // Without a camera the grab stops before it asks for a texture.
    EXPECT_EQ(0, record.made);
    EXPECT_LT(context.properties.FindTexture(GetPropertyNameID("_GrabTexture")), 0);

    record.hasCamera = true;
    // Starting from the installed hooks keeps the camera and copy hooks recording, so the missing
    // texture hook is the sole difference.
    GrabPassHooks hooks = GetGrabPassHooks();
    hooks.getTemporaryTexture = nullptr;
    SetGrabPassHooks(hooks);
    GrabPass("_Named")->ApplyPass(0, empty, context, nullptr);
    EXPECT_EQ(0, record.copies);
    EXPECT_LT(context.properties.FindTexture(GetPropertyNameID("_Named")), 0);
}
} // namespace
} // namespace runtime_shader_test
