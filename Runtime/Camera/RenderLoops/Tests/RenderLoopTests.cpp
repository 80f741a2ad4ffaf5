// The render-loop dispatch on a recording device: render objects and their split, sort
// distances, the batch renderer's flush rules, probe and SH values and the loop's slots.
#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

using namespace camera_test;
using Talvo::Material;

namespace
{
// Culling is never run here: the tests fill a CullResults by hand and pass it to
// BuildRenderObjects or DoRenderLoop, so each node holds just what the test gave it.
class RenderLoopTest : public CameraRenderFixture
{
protected:
    // One visible node per renderer, bounds centred at the given point.
    VisibleRenderer& AddVisible(CullResults& results, TestRenderer& renderer, const Vector3f& center)
    {
        // The returned reference points into visibleRenderers, so use it before adding another
        // node to the same results; a growing array can move its elements.
        VisibleRenderer& node = results.visibleRenderers.emplace_back();
        node.worldMatrix.SetTranslate(center);
        // World and local bounds share the half extent 0.5 because the matrix only translates; a
        // scaled or rotated node would need its world box worked out separately.
        node.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        node.localAABB = AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f));
        // The node keeps a bare pointer, so the renderer has to live at least as long as the
        // results that name it.
        node.renderer = &renderer;
        return node;
    }

    // A custom queue of -1 leaves the shader's queue in force: a shader of queue 2000 then gives
    // objects of queue 2000, while a custom 2501 replaces it.
    Material* MakeMaterial(Shader* shader, int32_t customQueue = -1)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetCustomRenderQueue(customQueue);
        return material;
    }
};

// The boundary belongs to the opaque side: 2500 is still opaque and 2501 is the first transparent
// queue. The rows with a custom queue cross it in both directions, so neither list can be right by
// following the shader's queue alone.
TEST_F(RenderLoopTest, ObjectsSplitAtQueue2500WithTheMaterialQueueOverTheShaderQueue)
{
    Camera* camera = MakeCamera("cam");
    Shader* geometry = MakeShader("Test/Geometry", 1, 2000);
    Shader* transparent = MakeShader("Test/Transparent", 1, 3000);
    struct Case
    {
        Shader* shader;
        int32_t customQueue;
        bool opaque;
        int16_t queue;
    };
    const Case cases[] = {
        {geometry, -1, true, 2000},
        {geometry, 2500, true, 2500},
        {geometry, 2501, false, 2501},
        {geometry, 3000, false, 3000}, // the material's own queue wins over the shader's
        {transparent, -1, false, 3000},
        {transparent, 1000, true, 1000},
    };
    // One renderer carries the materials of all rows, so a single node yields one object per row
    // and a row's index is also its material index.
    TestRenderer renderer("multi");
    std::vector<Material*> materials;
    for (const Case& c : cases)
        renderer.materials.push_back(MakeMaterial(c.shader, c.customQueue));
    // It has an ordinary opaque material, so its shadow casting mode is the one thing that can
    // keep it out of the lists.
    TestRenderer shadowsOnly("shadows only");
    shadowsOnly.materials.push_back(MakeMaterial(geometry));
    shadowsOnly.SetCastShadows(kShadowCastingShadowsOnly);

    CullResults results;
    AddVisible(results, renderer, Vector3f(0.0f, 0.0f, 5.0f));
    AddVisible(results, shadowsOnly, Vector3f(0.0f, 0.0f, 5.0f));
    RenderLoopContext& context = camera->GetRenderLoop().GetContext();
    context.PrepareFrame(false, false);
    RenderObjectDataList opaque(kMemTempAlloc);
    RenderObjectDataList transparentList(kMemTempAlloc);
    BuildRenderObjects(context, results, opaque, transparentList);

    // Rows 0, 1 and 5 are opaque and rows 2, 3 and 4 transparent; a fourth opaque object would
    // mean that the shadows-only renderer got in.
    ASSERT_EQ(3u, opaque.size());
    ASSERT_EQ(3u, transparentList.size());
    size_t o = 0;
    size_t t = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        // Both lists keep the order of the materials, so one cursor per list is enough: row 4
        // reads transparentList[2] and row 5 reads opaque[2]. A new row must keep to the material
        // order too.
        const RenderObjectData& data = cases[i].opaque ? opaque[o++] : transparentList[t++];
        EXPECT_EQ(cases[i].queue, data.queueIndex);
        EXPECT_EQ(i, data.materialIndex);
        EXPECT_EQ(renderer.materials[i], data.material);
        EXPECT_EQ(cases[i].shader, data.shader);
        EXPECT_EQ(kRenderObjectSubShaderUnset, data.subShaderIndex) << "no replacement: the loops choose";
        EXPECT_EQ(-1, data.GetSubShaderIndex());
        EXPECT_EQ(&results.visibleRenderers[0], data.node) << "shadows-only renderers make no objects";
    }
}

// The sort distance is either view-space z or the negated squared distance. Both fall as an object
// moves away, so one comparison direction serves both modes.
TEST_F(RenderLoopTest, SortDistanceFollowsTheTransparencySortMode)
{
    struct Case
    {
        bool orthographic;
        int32_t sortMode;
        bool byViewDepth;
    };
    // Mode 0 follows the projection: distance for perspective and view depth for orthographic.
    // Mode 1 gives distance even when orthographic, and mode 2 gives view depth even in
    // perspective.
    const Case cases[] = {
        {false, 0, false}, {true, 0, true}, {false, 2, true}, {true, 1, false},
    };
    Shader* shader = MakeShader("Test/Sorted");
    TestRenderer renderer("r");
    renderer.materials.push_back(MakeMaterial(shader));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ortho " << c.orthographic << " mode " << c.sortMode);
        Camera* camera = MakeCamera("cam");
        camera->SetOrthographic(c.orthographic);
        camera->SetTransparencySortMode(c.sortMode);
        // Camera at the origin looking down +z (its view space looks down -z).
        CullResults results;
        // The point lies off the view axis so that the two measures differ: its depth is 4, but
        // its squared distance is 3*3 + 4*4 = 25. A point on the axis at depth 1 could not tell
        // them apart by size.
        AddVisible(results, renderer, Vector3f(3.0f, 0.0f, 4.0f));
        RenderLoopContext& context = camera->GetRenderLoop().GetContext();
        context.PrepareFrame(false, false);
        RenderObjectDataList opaque(kMemTempAlloc);
        RenderObjectDataList transparent(kMemTempAlloc);
        BuildRenderObjects(context, results, opaque, transparent);
        ASSERT_EQ(1u, opaque.size());
        EXPECT_EQ(c.byViewDepth, context.sortByViewDepth != 0);
        // View-space z is -4 in front of the camera; the squared distance is 25.
        EXPECT_FLOAT_EQ(c.byViewDepth ? -4.0f : -25.0f, opaque[0].sortDistance);
        // viewDepth is positive in front of the camera and stays the same in either mode, unlike
        // sortDistance.
        EXPECT_FLOAT_EQ(4.0f, opaque[0].viewDepth);
        // Each row makes its own camera, so the projection and sort mode set for one row cannot
        // carry over into the next.
        DestroyObject(&camera->GetGameObject());
    }
}

// The sub-shader index and the odd-negative-scale flag share one 16-bit field: the index sits in
// the low 15 bits and the flag in bit 15. The test reads the raw field as well as the accessors,
// so a change to the packing shows up here.
TEST_F(RenderLoopTest, OddNegativeScaleGoesToBit15AndReplacementPicksTheSubShaderByTag)
{
    Camera* camera = MakeCamera("cam");
    Shader* shader = MakeShader("Test/Plain");
    const int32_t renderType = GetShaderTagID("RenderType");
    const int32_t opaqueValue = GetShaderTagID("Opaque");
    const int32_t cutoutValue = GetShaderTagID("Cutout");
    language.Declare("Test/Replacement", "Test/Replacement",
                     [=](shader_test::StandInParsedShader& parsed)
                     {
                         // The first sub-shader carries a value that neither material has, so a
                         // correct match has to land on index 1 and cannot be mistaken for a
                         // fallback to index 0.
                         parsed.AddSubShader().tags[renderType] = GetShaderTagID("Other");
                         parsed.AddSubShader().tags[renderType] = opaqueValue;
                     });
    Shader* replacement = shader_test::NewShader("Test/Replacement");
    Material* tagged = MakeMaterial(shader);
    tagged->SetTag(renderType, opaqueValue);
    Material* untagged = MakeMaterial(shader);
    // Cutout appears on no sub-shader of the replacement, which is what drops this material in the
    // second build.
    untagged->SetTag(renderType, cutoutValue);
    TestRenderer renderer("r");
    renderer.materials = {tagged, untagged};

    CullResults results;
    VisibleRenderer& node = AddVisible(results, renderer, Vector3f(0.0f, 0.0f, 2.0f));
    // The flag comes from the node and not from the material, so both objects built from this node
    // inherit it.
    node.transformType = kTransformTypeOddNegativeScale;
    RenderLoopContext& context = camera->GetRenderLoop().GetContext();
    context.PrepareFrame(false, false);
    RenderObjectDataList opaque(kMemTempAlloc);
    RenderObjectDataList transparent(kMemTempAlloc);
    BuildRenderObjects(context, results, opaque, transparent);
    // Without a replacement the tags play no part and both materials give an object, so the later
    // drop to one is due to the tag match.
    ASSERT_EQ(2u, opaque.size());
    EXPECT_EQ(0xFFFF, opaque[0].subShaderIndex) << "0x7FFF with the odd-negative-scale bit";
    EXPECT_TRUE(opaque[0].IsOddNegativeScale());

    results.replacementShader = replacement;
    results.replacementTagID = renderType;
    // Emptied so that the count below covers the second build alone.
    opaque.clear();
    BuildRenderObjects(context, results, opaque, transparent);
    ASSERT_EQ(1u, opaque.size()) << "the material whose tag matches no sub-shader is left out";
    EXPECT_EQ(tagged, opaque[0].material);
    EXPECT_EQ(1, opaque[0].GetSubShaderIndex());
    // Index 1 together with the scale bit: 0x8000 | 1 = 0x8001. GetSubShaderIndex leaves the bit
    // out and returns 1.
    EXPECT_EQ(0x8001, opaque[0].subShaderIndex);
    EXPECT_EQ(replacement, opaque[0].shader);
    opaque[0].SetSubShaderIndex(5);
    EXPECT_EQ(0x8005, opaque[0].subShaderIndex) << "setting the index keeps bit 15";
}

// The tag value is looked up on the material's own shader when the material sets none, and the
// chosen sub-shader then decides the queue. The replacement's queue therefore also decides which
// of the two lists an object joins.
TEST_F(RenderLoopTest, ReplacementTakesTheTagFromTheMaterialsShaderWhenTheMaterialHasNone)
{
    Camera* camera = MakeCamera("cam");
    const int32_t renderType = GetShaderTagID("RenderType");
    const int32_t opaqueValue = GetShaderTagID("Opaque");
    const int32_t transparentValue = GetShaderTagID("Transparent");
    const auto tagged = [](int32_t tag, int32_t value)
    {
        // The tag and value are captured by copy because the returned lambda outlives this call;
        // references to the parameters would dangle.
        return [=](shader_test::StandInParsedShader& parsed) { parsed.AddSubShader().tags[tag] = value; };
    };
    language.Declare("Test/OpaqueShader", "Test/OpaqueShader", tagged(renderType, opaqueValue));
    language.Declare("Test/GlassShader", "Test/GlassShader", tagged(renderType, transparentValue));
    Shader* opaqueShader = shader_test::NewShader("Test/OpaqueShader");
    Shader* glassShader = shader_test::NewShader("Test/GlassShader");
    Shader* untaggedShader = MakeShader("Test/Untagged");
    language.Declare("Test/Replacement", "Test/Replacement",
                     [=](shader_test::StandInParsedShader& parsed)
                     {
                         // This sub-shader sets no queue and so falls back to the shader-wide 3000
                         // below, while the second one overrides it with 2450. Each choice thus
                         // ends in a different list.
                         parsed.AddSubShader().tags[renderType] = transparentValue;
                         Vantrel::SubShader& opaque = parsed.AddSubShader();
                         opaque.tags[renderType] = opaqueValue;
                         opaque.queue = 2450;
                         parsed.renderQueue = 3000;
                     });
    Shader* replacement = shader_test::NewShader("Test/Replacement");

    // Materials with no tag of their own, as almost every material is.
    TestRenderer renderer("r");
    renderer.materials = {MakeMaterial(opaqueShader), MakeMaterial(glassShader), MakeMaterial(untaggedShader)};
    CullResults results;
    AddVisible(results, renderer, Vector3f(0.0f, 0.0f, 2.0f));
    results.replacementShader = replacement;
    RenderLoopContext& context = camera->GetRenderLoop().GetContext();
    context.PrepareFrame(false, true);

    struct Case
    {
        int32_t tag;
        // Expected sub-shader indices in list order; an empty vector means that the list must stay
        // empty.
        std::vector<int32_t> opaqueSubShaders;
        std::vector<int32_t> transparentSubShaders;
    };
    // With the tag, three materials give two objects: queue 2450 goes to the opaque list and 3000
    // to the transparent one. Without it, all three take sub-shader 0 and its queue 3000, so even
    // the object of the opaque shader ends up in the transparent list.
    const Case cases[] = {
        // Opaque picks sub-shader 1 and takes its queue; the glass picks sub-shader 0 with
        // the replacement's queue; the untagged shader has no value and is left out.
        {renderType, {1}, {0}},
        // No tag: every object draws with the first sub-shader.
        {-1, {}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        results.replacementTagID = c.tag;
        // The lists are made anew for each row, so objects of the previous tag cannot be counted
        // again.
        RenderObjectDataList opaque(kMemTempAlloc);
        RenderObjectDataList transparent(kMemTempAlloc);
        BuildRenderObjects(context, results, opaque, transparent);
        std::vector<int32_t> opaqueSubShaders;
        std::vector<int32_t> transparentSubShaders;
        for (const RenderObjectData& data : opaque)
        {
            opaqueSubShaders.push_back(data.GetSubShaderIndex());
            EXPECT_EQ(2450, data.queueIndex);
            EXPECT_EQ(replacement, data.shader);
        }
        for (const RenderObjectData& data : transparent)
        {
            transparentSubShaders.push_back(data.GetSubShaderIndex());
            EXPECT_EQ(3000, data.queueIndex);
        }
        EXPECT_EQ(c.opaqueSubShaders, opaqueSubShaders);
        EXPECT_EQ(c.transparentSubShaders, transparentSubShaders);
    }
}

// A renderer that logs how it is drawn.
class DrawLogRenderer : public TestRenderer
{
public:
    // The renderer type and the batched flag are the two renderer properties that the flush rules
    // below are tested on.
    DrawLogRenderer(std::string name, uint8_t type, bool canBatch) : TestRenderer(std::move(name))
    {
        m_RendererType = type;
        batched = canBatch;
    }
    void Render(int32_t subset, const VertexChannelBindings&) override
    {
        Log().push_back("Render " + name + " " + std::to_string(subset));
    }
    // The name logged is that of the renderer the call arrives at. For a batch of a and b the line
    // reads \"RenderMultiple a x2\", so the first record's renderer draws for the whole batch.
    void RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings&) override
    {
        std::string line = "RenderMultiple " + name + " x" + std::to_string(batch.count) + " dynamic " +
                           std::to_string(batch.dynamicBatchingAllowed);
        Log().push_back(line);
    }
    // All instances share one log, which keeps the order of draws across renderers. It also
    // outlives each case, so it has to be cleared before a new sequence starts.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
};

// Consecutive records join while the pass bindings and the renderer type stay the same and both
// allow batching; any change draws the pending records first. Draw order is therefore kept, and a
// batch of one goes through Render instead of RenderMultiple.
TEST_F(RenderLoopTest, BatchRendererFlushRules)
{
    DrawLogRenderer a("a", 1, true);
    DrawLogRenderer b("b", 1, true);
    DrawLogRenderer otherType("c", 2, true);
    DrawLogRenderer alone("d", 1, false);
    VisibleRenderer node;
    PassBindings batchable;
    batchable.flags = kPassFlagCanBatch;
    // It has the same flags as batchable, so the split in the new-pass case comes from its being
    // another bindings object.
    PassBindings secondPass;
    secondPass.flags = kPassFlagCanBatch;
    PassBindings notBatchable;

    struct Step
    {
        DrawLogRenderer* renderer;
        const PassBindings* bindings;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // In the fifth case a and b are pending when d arrives. The pair is drawn as x2, d draws
    // alone, and the last a starts a new batch that holds one record at the final flush.
    const Case cases[] = {
        {"one record draws alone", {{&a, &batchable}}, {"Render a 0"}},
        {"two records draw together", {{&a, &batchable}, {&b, &batchable}}, {"RenderMultiple a x2 dynamic 1"}},
        {"renderer types split", {{&a, &batchable}, {&otherType, &batchable}}, {"Render a 0", "Render c 0"}},
        {"a new pass splits", {{&a, &batchable}, {&b, &secondPass}}, {"Render a 0", "Render b 0"}},
        {"an unbatchable draw flushes first",
         {{&a, &batchable}, {&b, &batchable}, {&alone, &batchable}, {&a, &batchable}},
         {"RenderMultiple a x2 dynamic 1", "Render d 0", "Render a 0"}},
        {"an unbatchable pass draws at once", {{&a, &notBatchable}, {&b, &notBatchable}}, {"Render a 0", "Render b 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DrawLogRenderer::Log().clear();
        BatchRenderer batch;
        for (const Step& step : c.steps)
            batch.Add(step.renderer, node, 0, *step.bindings);
        // Batchable records wait inside the batch, so the log is complete only after this call;
        // the single-record case depends on it.
        batch.Flush();
        EXPECT_EQ(c.expected, DrawLogRenderer::Log());
        EXPECT_EQ(0u, batch.GetPendingCount());
    }

    // With dynamic batching off in the build settings the whole list still arrives.
    DrawLogRenderer::Log().clear();
    {
        BatchRenderer batch;
        batch.SetDynamicBatchingAllowed(false);
        batch.Add(&a, node, 0, batchable);
        // The subsets 0, 1 and 2 differ, yet the three records become one call with a count of 3:
        // a change of subset does not split a batch.
        batch.Add(&b, node, 1, batchable);
        batch.Add(&a, node, 2, batchable);
        batch.Flush();
    }
    EXPECT_EQ((std::vector<std::string>{"RenderMultiple a x3 dynamic 0"}), DrawLogRenderer::Log());

    // Nodes of a queue without a queue attached: nothing happens.
    DrawLogRenderer::Log().clear();
    BatchRenderer batch;
    batch.AddNode(0, 0, batchable);
    batch.RenderNodeSingle(0, 0, batchable);
    batch.Flush();
    EXPECT_TRUE(DrawLogRenderer::Log().empty());
}

TEST_F(RenderLoopTest, ProbeStateStartsWithZerosAndUnsetTextures)
{
    BatchRenderer batch;
    // Constructing the state already writes the defaults, so the values can be checked before the
    // first Apply.
    ReflectionProbeParamsState probes(batch);
    // Held by reference, so the same lookups see the new values after Apply.
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // EXPECT is used because a fatal ASSERT needs a function returning void, and this lambda
    // returns the vector.
    auto vector = [&](const char* name)
    {
        int number = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, number)) << name;
        return values.GetVectorParam(number);
    };
    EXPECT_EQ(Vector4f(0, 0, 0, 0), vector("talvo_SpecCube0_HDR"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), vector("talvo_SpecCube0_BoxMin"));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), vector("talvo_SpecCube0_BoxMax"));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), vector("talvo_SpecCube1_BoxMin"));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), vector("talvo_SpecCube1_BoxMax"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), vector("talvo_SpecCube1_ProbePosition"));
    int cube = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("talvo_SpecCube0", cube));
    EXPECT_EQ(0, values.GetTextureParam(cube).textureID);
    // An unset texture has ID 0 but still the cube dimension.
    EXPECT_EQ(kTexDimCube, values.GetTextureParam(cube).textureDimension);

    // A blend: box corners from centre and extent, the blend factor in probe 0's BoxMin.
    ReflectionProbeBlendInfo info;
    // The corners are centre minus and plus extent: (1,2,3) - (1,1,1) = (0,1,2) and (1,2,3) +
    // (1,1,1) = (2,3,4). The blend factor 0.25 travels in the w of BoxMin, while the w of BoxMax
    // stays 1.
    info.probes[0].center = Vector3f(1.0f, 2.0f, 3.0f);
    info.probes[0].extent = Vector3f(1.0f, 1.0f, 1.0f);
    info.probes[0].texture = TextureID(9);
    info.blendFactor = 0.25f;
    probes.Apply(info);
    EXPECT_EQ(Vector4f(0, 1, 2, 0.25f), vector("talvo_SpecCube0_BoxMin"));
    EXPECT_EQ(Vector4f(2, 3, 4, 1), vector("talvo_SpecCube0_BoxMax"));
    EXPECT_EQ(9, values.GetTextureParam(cube).textureID);
    EXPECT_GT(batch.GetProperties().GetPropertyCount(), 0) << "the values wait in the batch's sheet";
}

// Giving each coefficient its own number makes every packed component traceable to its source, so
// a swapped index or channel changes the result.
TEST_F(RenderLoopTest, SHConstantsPackNineCoefficientsPerChannel)
{
    float c[kSHCoefficientCount];
    for (int i = 0; i < kSHCoefficientCount; ++i)
        c[i] = static_cast<float>(i + 1);
    ShaderPropertySheet sheet(kMemTempAlloc);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    SetSHConstants(sheet, values, c);
    auto vector = [&](const char* name)
    {
        int number = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, number)) << name;
        return values.GetVectorParam(number);
    };
    // Red is 1..9, green 10..18, blue 19..27.
    EXPECT_EQ(Vector4f(4, 2, 3, 1 - 7), vector("talvo_SHAr"));
    EXPECT_EQ(Vector4f(13, 11, 12, 10 - 16), vector("talvo_SHAg"));
    // The B vector takes coefficients 4 to 7 and triples the third of them: red has 7 * 3 = 21 and
    // blue 25 * 3 = 75.
    EXPECT_EQ(Vector4f(5, 6, 21, 8), vector("talvo_SHBr"));
    EXPECT_EQ(Vector4f(23, 24, 75, 26), vector("talvo_SHBb"));
    // The ninth coefficient of each channel shares one vector: 9, 18 and 27, with w fixed at 1.
    EXPECT_EQ(Vector4f(9, 18, 27, 1), vector("talvo_SHC"));
    // Three A vectors, three B vectors and the shared C vector make seven.
    EXPECT_EQ(7, sheet.GetPropertyCount());
}

TEST_F(RenderLoopTest, BuiltinSlotOneReadsTheActiveTextureAndSlotsOutsideTheRangeAreIgnored)
{
    Camera* camera = MakeCamera("cam");
    RenderLoop& loop = camera->GetRenderLoop();
    // A made-up address that serves as a marker; the test never dereferences it.
    RenderTexture* stored = reinterpret_cast<RenderTexture*>(0x10);
    loop.SetBuiltinRenderTexture(1, stored);
    // A value was just stored in slot 1, but reading the slot still gives the active texture and
    // not the stored one.
    EXPECT_EQ(RenderTexture::GetActive(0), loop.GetBuiltinRenderTexture(1));
    loop.SetBuiltinRenderTexture(15, stored);
    loop.SetBuiltinRenderTexture(-1, stored);
    EXPECT_EQ(nullptr, loop.GetBuiltinRenderTexture(15));
    EXPECT_EQ(nullptr, loop.GetBuiltinRenderTexture(-1));
    loop.GetContext().PrepareFrame(false, false);
    EXPECT_EQ(nullptr, loop.GetBuiltinRenderTexture(4)) << "every slot is cleared at the start of a render";
}

TEST_F(RenderLoopTest, DoRenderLoopRestoresWireframeAndLetsGoOfTheCullResults)
{
    Camera* camera = MakeCamera("cam");
    // Switched on beforehand, because a loop that simply left wireframe off would otherwise pass
    // unnoticed.
    device.SetWireframe(true);
    CullResults results;
    results.isValid = 1;
    DoRenderLoop(camera->GetRenderLoop(), 1, results, nullptr, false);
    EXPECT_TRUE(device.GetWireframe());
    // The results are a local of the caller, so a pointer kept in the context after the loop would
    // outlive them.
    EXPECT_EQ(nullptr, camera->GetRenderLoop().GetContext().cullResults);
    EXPECT_EQ(kTransparentQueueRangeStart, camera->GetRenderLoop().GetContext().renderQueueStart)
        << "the transparent range was the last one drawn";
}
} // namespace
