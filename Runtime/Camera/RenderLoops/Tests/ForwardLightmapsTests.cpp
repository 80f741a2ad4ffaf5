// What the forward loop hands every drawn object of the scene's baked and ambient lighting:
// its lightmap keywords and textures, its lightmap scale-offsets (and the defaults again for
// the next object), the run's lightmap decode values, the ambient built-ins before
// the first pass, and light-probe lighting in the base pass while the scene has probes.
// Each applied pass is seen through the shader language as the device would see it.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Camera/Tests/SceneLightProbesTestSupport.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSetup.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace forward_lightmaps_test
{
using Talvo::Material;

// What one applied pass saw.
struct AppliedPass
{
    // On and off are kept as two flags because they are two separate keywords: a pass that had
    // both set, or neither, must not look like a valid one.
    bool lightmapOn = false;
    bool lightmapOff = false;
    // Stays -1 when none of the three directional keywords is enabled, a value that no case
    // expects.
    int directional = -1; // 0 off, 1 combined, 2 separate
    bool dynamicOn = false;
    bool dynamicOff = false;
    // Texture IDs of the built-in texture parameters 10 to 14: the static lightmap, its indirect
    // lightmap, then the three textures of a realtime lightmap.
    int32_t slots[5] = {};
    Vector4f lightmapST;
    Vector4f dynamicLightmapST;
    Vector4f ambient;
    Vector4f ambientSky;
    Vector4f shAr;
    // The pass properties' lightmap decode values; NaN when absent.
    Vector4f lightmapDecode;
    // NaN compares unequal to everything, itself included, so a property that was never set cannot
    // pass an equality check by accident.
    Vector4f dynamicLightmapDecode;
};

// RecordAppliedPass is a free function with no fixture to write to, so passes collect here in the
// order they were applied. Tests that run the loop more than once clear it before each run;
// otherwise the counts and indices they check would include earlier passes.
std::vector<AppliedPass> g_Applied;

// Reads a built-in vector from the device as it stands now. An unknown name fails the test but
// returns a default vector, so the lookup never goes on with the number -1.
Vector4f BuiltinVectorValue(const char* name)
{
    int number = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, number)) << name;
    return number >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVectorParam(number) : Vector4f();
}

// Reads from the pass's own property sheet, not from the device's built-ins as BuiltinVectorValue
// does. Offset 0 is a valid place in the sheet, so only a negative offset counts as absent.
Vector4f PassVectorValue(const ShaderPassContext& context, const char* name)
{
    FastPropertyName property;
    FastPropertyName::Init(property, name);
    const int32_t offset = context.properties.FindVector(property);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return offset >= 0 ? context.properties.GetVectorAtOffset(offset) : Vector4f(nan, nan, nan, nan);
}

// Takes the place of the shader language's pass application. Everything has to be copied out
// during the call, since the device holds one current value per built-in and the next object
// overwrites it. Empty bindings are enough because LitRecord draws nothing.
VertexChannelBindings RecordAppliedPass(Vantrel::Pass&, int32_t, const ShaderPropertySheet&,
                                        ShaderPassContext& context, Shader*, int32_t)
{
    AppliedPass seen;
    const ShaderKeywordSet& k = context.keywords;
    seen.lightmapOn = k.IsEnabled(kKeywordLightmapOn);
    seen.lightmapOff = k.IsEnabled(kKeywordLightmapOff);
    if (k.IsEnabled(kKeywordDirLightmapOff))
        seen.directional = 0;
    else if (k.IsEnabled(kKeywordDirLightmapCombined))
        seen.directional = 1;
    else if (k.IsEnabled(kKeywordDirLightmapSeparate))
        seen.directional = 2;
    seen.dynamicOn = k.IsEnabled(kKeywordDynamicLightmapOn);
    seen.dynamicOff = k.IsEnabled(kKeywordDynamicLightmapOff);
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Slot i is built-in texture parameter 10 + i, the same mapping that FillSlots uses to plant
    // its marker.
    for (int i = 0; i < 5; ++i)
        seen.slots[i] = values.GetTextureParam(10 + i).textureID;
    seen.lightmapST = BuiltinVectorValue("talvo_LightmapST");
    seen.dynamicLightmapST = BuiltinVectorValue("talvo_DynamicLightmapST");
    seen.ambient = BuiltinVectorValue("glstate_lightmodel_ambient");
    seen.ambientSky = BuiltinVectorValue("talvo_AmbientSky");
    seen.shAr = BuiltinVectorValue("talvo_SHAr");
    seen.lightmapDecode = PassVectorValue(context, "talvo_Lightmap_HDR");
    seen.dynamicLightmapDecode = PassVectorValue(context, "talvo_DynamicLightmap_HDR");
    g_Applied.push_back(seen);
    return VertexChannelBindings();
}

// A renderer with one material and no geometry. It keeps the material as a plain pointer and does
// not own it.
class LitRecord : public BaseRenderer
{
public:
    explicit LitRecord(Material* material) : BaseRenderer(1), material(material) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    Object* GetMaterial(int32_t) const override { return material; }
    // An identity world matrix keeps the transform out of the results; the node in AddObject uses
    // the same matrix.
    void UpdateTransformInfo() override { m_WorldMatrix.SetIdentity(); }
    Material* material;
};

class ForwardLightmaps : public render_effects_test::RenderEffectsFixture
{
protected:
    // SetUp creates a LightmapSettings by its class ID and the probe test builds light probes, so
    // both classes have to be known before either is made.
    void RegisterMoreClasses() override
    {
        RenderEffectsFixture::RegisterMoreClasses();
        RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>, nullptr, nullptr,
                               nullptr);
        camera_test::RegisterLightProbeClass();
    }

    void SetUp() override
    {
        RenderEffectsFixture::SetUp();
        // BuiltinVectorValue finds parameters by name, so the name tables have to be filled before
        // the first pass is recorded.
        InitBuiltinParamNameTables();
        g_Applied.clear();
        // Starts from the installed services and swaps a single entry, so whatever the base
        // fixture set up for the others stays in force.
        ShaderLanguageServices services = GetShaderLanguageServices();
        services.applyPass = &RecordAppliedPass;
        SetShaderLanguageServices(services);

        lightmapSettings = static_cast<LightmapSettings*>(
            CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Four static lightmaps give valid indices 0 to 3, each with textures of its own; a case
        // with index 9 therefore lies past the table.
        for (int i = 0; i < 4; ++i)
        {
            LightmapData data;
            data.m_Lightmap = MakeTexture();
            data.m_IndirectLightmap = MakeTexture();
            lightmapSettings->GetLightmaps().push_back(data);
        }
        // The texture ID table is built from the lightmap list, so this follows the loop that
        // fills the list. LightmapID and IndirectID read their expected values from that table.
        lightmapSettings->RebuildLightmapTextureIDs();
        LightmapTextureIDTriple triples[2];
        // Realtime lightmap 0 gets the IDs 900, 901 and 902, and lightmap 1 gets 910, 911 and 912.
        // The second set is what the cases with dynamic index 1 look for.
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 3; ++i)
                triples[t].ids[i] = TextureID(900 + 10 * t + i);
        lightmapSettings->SetRealtimeLightmapTextureIDs(triples, 2);
        SetGameManager(kLightmapSettingsManagerSlot, lightmapSettings);
    }

    void TearDown() override
    {
        // The manager slot is emptied before the base fixture tears down, so it no longer points
        // at this test's settings while objects go away.
        SetGameManager(kLightmapSettingsManagerSlot, nullptr);
        // List entries point at nodes and nodes at renderers without owning them, so the three
        // containers are emptied together and no entry is left to be drawn.
        objects.clear();
        renderers.clear();
        nodes.clear();
        RenderEffectsFixture::TearDown();
    }

    Texture2D* MakeTexture()
    {
        return static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // A shader of one pass of the light mode for the forward path, or for the vertex-lit
    // paths when it is a vertex-lit mode.
    Shader* MakeOnePassShader(const char* lightMode)
    {
        // The lambda captures its own copy of the string, so it does not depend on the caller's
        // pointer whenever it is run.
        const std::string mode = lightMode;
        // The text is the key that ties the declaration to NewShader below, and it differs by
        // light mode, so shaders of different modes do not collide.
        const std::string text = std::string("one pass ") + lightMode;
        language.Declare(text, std::string("Lit/") + lightMode,
                         [mode](shader_test::StandInParsedShader& shader)
                         {
                             shader.AddSubShader({mode.c_str()});
                             shader.subShaders[0]->passes[0]->ResolveLightMode();
                             // Searching backwards from position 0 can only match at the start, so
                             // this is a prefix test: VERTEXLM passes it and FORWARDBASE does not.
                             const bool vertexLit = mode.rfind("VERTEX", 0) == 0;
                             shader.renderPaths[vertexLit ? Vantrel::kRenderPathVertexLit
                                                          : Vantrel::kRenderPathForward] = 0;
                             // The vertex-lit case draws a lightmapped object, so sub-shader 0 is
                             // named for the lightmapped vertex-lit path as well as the plain one.
                             if (vertexLit)
                                 shader.renderPaths[Vantrel::kRenderPathVertexLitLightmaps] = 0;
                         });
        return shader_test::NewShader(text);
    }

    // Builds by hand what culling would deliver: a renderer, its visible node and the list entry
    // that points at the node. The lightmap indices go into both the renderer and the entry and
    // must agree. Clearing objects between cases leaves earlier renderers and nodes alive until
    // TearDown.
    LitRecord& AddObject(Material* material, uint16_t staticIndex, uint16_t dynamicIndex, float distance)
    {
        // Held by unique_ptr so that the address stays the same when the vector grows; the node
        // and the returned reference both rely on it.
        renderers.push_back(std::make_unique<LitRecord>(material));
        LitRecord& renderer = *renderers.back();
        renderer.m_LightmapIndex = staticIndex;
        renderer.m_LightmapIndexDynamic = dynamicIndex;
        renderer.m_LightmapTilingOffset = Vector4f(0.5f, 0.25f, 0.125f, 0.0625f);
        renderer.m_LightmapTilingOffsetDynamic = Vector4f(2.0f, 3.0f, 4.0f, 5.0f);
        nodes.push_back(std::make_unique<VisibleRenderer>());
        nodes.back()->renderer = &renderer;
        nodes.back()->worldMatrix.SetIdentity();
        // The box is centred on the z axis at the given distance. The probe test depends on this:
        // a distance of 5 puts the centre at (0, 0, 5).
        nodes.back()->worldAABB = AABB(Vector3f(0, 0, distance), Vector3f(1, 1, 1));
        RenderObjectData object{};
        object.material = material;
        object.shader = material->GetShader();
        object.queueIndex = 2000;
        // Left unset so that the loop has to choose the sub-shader itself.
        object.subShaderIndex = kRenderObjectSubShaderUnset;
        object.lightmapIndices[0] = staticIndex;
        object.lightmapIndices[1] = dynamicIndex;
        // Negated so that nearer objects have the larger value: distance 5 gives -5, which is
        // above the -6 of an object at distance 6.
        object.sortDistance = -distance;
        object.sortingKey = 0x80008000u;
        object.node = nodes.back().get();
        objects.push_back(object);
        return renderer;
    }

    // One opaque run over the objects added so far, without a camera and with no active lights.
    // AddObject's queue 2000 falls in the opaque range, and the rendering path reaches the loop
    // through the culling results.
    void Run(int32_t renderingPath = kRenderPathForward)
    {
        CullResults results;
        results.sceneCullingParameters.renderingPath = renderingPath;
        RenderLoopContext context;
        context.cullResults = &results;
        context.renderQueueStart = kOpaqueQueueRangeStart;
        context.renderQueueEnd = kOpaqueQueueRangeEnd;
        ActiveLights lights;
        DoForwardRenderLoop(context, objects, true, false, lights, false, 0);
    }

    // Plants a marker in all five slots, so a slot the loop left alone can be told from one it set
    // to 0.
    void FillSlots(int32_t value)
    {
        for (int i = 0; i < 5; ++i)
            device.GetBuiltinParamValues().GetWritableTextureParam(10 + i).textureID = value;
    }

    int32_t LightmapID(int index) const
    {
        return lightmapSettings->GetLightmapTextureIDs(index).lightmap.m_ID;
    }
    int32_t IndirectID(int index) const
    {
        return lightmapSettings->GetLightmapTextureIDs(index).indirectLightmap.m_ID;
    }

    LightmapSettings* lightmapSettings = nullptr;
    RenderObjectDataList objects{kMemTempAlloc};
    std::vector<std::unique_ptr<LitRecord>> renderers;
    std::vector<std::unique_ptr<VisibleRenderer>> nodes;
};

TEST_F(ForwardLightmaps, EachObjectGetsItsLightmapsAndTheNextOneTheDefaults)
{
    constexpr int32_t kUntouched = 7777;
    const Vector4f identity(1, 1, 0, 0);
    const Vector4f staticST(0.5f, 0.25f, 0.125f, 0.0625f);
    const Vector4f dynamicST(2, 3, 4, 5);
    struct Case
    {
        const char* name;
        int32_t mode;
        uint16_t staticIndex;
        uint16_t dynamicIndex;
        bool lightmapOn;
        int directional;
        bool dynamicOn;
        // The two negative marks stand for the textures of lightmap 3, the index used by the cases
        // that contain them.
        int32_t slots[5]; // -1: this case's lightmap, -2: its indirect lightmap
        bool ownST;
    };
    const int32_t u = kUntouched;
    // Index 0xFFFE counts as no static lightmap, just as 0xFFFF does. A static lightmap binds its
    // indirect texture even in mode 0, while a dynamic one binds only 910 in mode 0 and all three
    // textures in mode 2. Index 9 keeps the keywords on but gets texture 0 in both static slots.
    // Either kind of lightmap brings both of the object's scale-offsets.
    const Case cases[] = {
        {"not lightmapped", 1, 0xFFFF, 0xFFFF, false, 0, false, {u, u, u, u, u}, false},
        {"static 3, mode 0", 0, 3, 0xFFFF, true, 0, false, {-1, -2, u, u, u}, true},
        {"static 3, mode 1", 1, 3, 0xFFFF, true, 1, false, {-1, -2, u, u, u}, true},
        {"static 3, mode 2", 2, 3, 0xFFFF, true, 2, false, {-1, -2, u, u, u}, true},
        {"dynamic 1, mode 2", 2, 0xFFFE, 1, false, 2, true, {u, u, 910, 911, 912}, true},
        {"dynamic 1, mode 0", 0, 0xFFFF, 1, false, 0, true, {u, u, 910, u, u}, true},
        {"static past the table", 1, 9, 0xFFFF, true, 1, false, {0, 0, u, u, u}, true},
    };
    Material* first = MakeMaterial(MakeOnePassShader("FORWARDBASE"));
    // The same shader with another material keeps the two objects in different states even when
    // neither is lightmapped, so a pass is applied for each.
    Material* second = MakeMaterial(first->GetShader());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        objects.clear();
        lightmapSettings->SetLightmapsMode(c.mode);
        AddObject(first, c.staticIndex, c.dynamicIndex, 5.0f);
        AddObject(second, 0xFFFF, 0xFFFF, 6.0f);
        // Built-in values outlive a run, so the marker is planted again; otherwise textures from
        // the previous case would still sit in the slots.
        FillSlots(kUntouched);
        g_Applied.clear();
        Run();
        ASSERT_EQ(2u, g_Applied.size()) << "two states, two passes";
        // The run's lightmap decode values, the scene manager's, reach both passes.
        for (const AppliedPass& pass : g_Applied)
        {
            EXPECT_EQ(lightmapSettings->GetLightmapDecodeValues(), pass.lightmapDecode);
            EXPECT_EQ(GetDynamicLightmapDecodeValues(), pass.dynamicLightmapDecode);
        }

        const AppliedPass& seen = g_Applied[0];
        EXPECT_EQ(c.lightmapOn, seen.lightmapOn);
        EXPECT_EQ(!c.lightmapOn, seen.lightmapOff);
        EXPECT_EQ(c.directional, seen.directional);
        EXPECT_EQ(c.dynamicOn, seen.dynamicOn);
        EXPECT_EQ(!c.dynamicOn, seen.dynamicOff);
        for (int i = 0; i < 5; ++i)
        {
            const int32_t expected = c.slots[i] == -1 ? LightmapID(3) : (c.slots[i] == -2 ? IndirectID(3) : c.slots[i]);
            EXPECT_EQ(expected, seen.slots[i]) << "slot " << 10 + i;
        }
        EXPECT_EQ(c.ownST ? staticST : identity, seen.lightmapST);
        EXPECT_EQ(c.ownST ? dynamicST : identity, seen.dynamicLightmapST);

        // The next object is drawn without lightmaps and with the default scale-offsets.
        const AppliedPass& next = g_Applied[1];
        EXPECT_TRUE(next.lightmapOff);
        EXPECT_FALSE(next.lightmapOn);
        EXPECT_EQ(0, next.directional);
        EXPECT_TRUE(next.dynamicOff);
        // Scale-offsets stay in the device until they are written again, so the loop has to put
        // the defaults back after an object that set its own.
        EXPECT_EQ(identity, next.lightmapST);
        EXPECT_EQ(identity, next.dynamicLightmapST);
    }
}

TEST_F(ForwardLightmaps, BaseAlwaysAndVertexLitPassesAllSetUpLightmapsButStaticBatchesKeepTheDefaults)
{
    struct Case
    {
        const char* lightMode;
        int32_t path;
    };
    for (const Case& c : {Case{"FORWARDBASE", kRenderPathForward}, Case{"ALWAYS", kRenderPathForward},
                          Case{"VERTEXLM", kRenderPathVertexLit}})
    {
        SCOPED_TRACE(c.lightMode);
        objects.clear();
        lightmapSettings->SetLightmapsMode(0);
        AddObject(MakeMaterial(MakeOnePassShader(c.lightMode)), 2, 0xFFFF, 5.0f);
        g_Applied.clear();
        Run(c.path);
        ASSERT_EQ(1u, g_Applied.size());
        EXPECT_TRUE(g_Applied[0].lightmapOn);
        EXPECT_EQ(LightmapID(2), g_Applied[0].slots[0]);
        EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 0.0625f), g_Applied[0].lightmapST);

        // A statically batched object carries its scale-offset in its vertices.
        objects[0].staticBatchIndex = 3;
        // The same entry is drawn a second time, so the sub-shader is unset again and the loop
        // chooses it afresh, as in the first run.
        objects[0].subShaderIndex = kRenderObjectSubShaderUnset;
        g_Applied.clear();
        Run(c.path);
        ASSERT_EQ(1u, g_Applied.size());
        // Only the scale-offset falls back to the default; the batched object still samples its
        // lightmap, so the keyword stays on.
        EXPECT_TRUE(g_Applied[0].lightmapOn);
        EXPECT_EQ(Vector4f(1, 1, 0, 0), g_Applied[0].lightmapST);
    }
}

TEST_F(ForwardLightmaps, TheAmbientBuiltInsAreWrittenBeforeTheFirstPass)
{
    settings->m_AmbientSkyColor = ColorRGBAf(0.4f, 0.2f, 0.1f, 1.0f);
    settings->m_AmbientIntensity = 0.5f;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int ambient = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("glstate_lightmodel_ambient", ambient));
    // A value the settings do not produce, so the check below fails if the loop leaves the old
    // ambient in place.
    values.SetVectorParam(ambient, Vector4f(9, 9, 9, 9));
    AddObject(MakeMaterial(MakeOnePassShader("FORWARDBASE")), 0xFFFF, 0xFFFF, 5.0f);
    Run();
    ASSERT_EQ(1u, g_Applied.size());
    const ColorRGBAf expected = settings->GetLightModelAmbient();
    EXPECT_EQ(Vector4f(expected.r, expected.g, expected.b, expected.a), g_Applied[0].ambient);
    // The sky colour times the intensity, alpha included: 0.4, 0.2, 0.1 and 1.0 at intensity 0.5
    // give 0.2, 0.1, 0.05 and 0.5.
    EXPECT_EQ(Vector4f(0.2f, 0.1f, 0.05f, 0.5f), g_Applied[0].ambientSky);
}

// The scene's cells light a renderer that interpolates probes, its probe data one that
// takes a probe by index; neither without them.
TEST_F(ForwardLightmaps, ProbeBitsFollowTheScenesProbesAndProbeLightingReachesTheBasePass)
{
    LitRecord& interpolating = AddObject(MakeMaterial(MakeOnePassShader("FORWARDBASE")), 0xFFFF, 0xFFFF, 5.0f);
    interpolating.m_LightProbeUsage = 1;
    // A material of its own keeps this object's pass apart from the first one's, so two passes are
    // recorded.
    LitRecord& indexed = AddObject(MakeMaterial(interpolating.material->GetShader()), 0xFFFF, 0xFFFF, 6.0f);
    indexed.m_LightProbeUsage = 2;
    indexed.m_LastLightProbeTetIndex = 0;
    // One cell whose last probe sits at the interpolating renderer's centre, so it is lit by
    // that probe alone; the indexed renderer takes probe 0. The same probes without cells
    // are probe data only.
    using camera_test::FlatProbe;
    const std::vector<Vector3f> positions = {Vector3f(1, 0, 5), Vector3f(0, 1, 5), Vector3f(0, 0, 6),
                                             Vector3f(0, 0, 5)};
    const std::vector<SphericalHarmonicsL2> coefficients = {FlatProbe(0.25f, 0, 0), FlatProbe(0, 0, 1),
                                                            FlatProbe(0, 1, 0), FlatProbe(0.5f, 0.25f, 0)};
    const LightProbeData* withCells = camera_test::MakeLightProbes(positions, {{0, 1, 2, 3}}, coefficients);
    const LightProbeData* dataOnly = camera_test::MakeLightProbes(positions, {}, coefficients);
    struct Case
    {
        const LightProbeData* probes;
        float interpolatedW; // the red constant of the SH the interpolating renderer's pass sees
        float indexedW;      // and the indexed renderer's
    };
    // With probe data but no cells there is nothing to interpolate in, so the first value stays 0
    // while the indexed renderer still reads 0.25 from probe 0. With the cell, the centre (0, 0,
    // 5) coincides with the last probe and takes its red level, 0.5.
    const Case cases[] = {{nullptr, 0.0f, 0.0f}, {dataOnly, 0.0f, 0.25f}, {withCells, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.probes == nullptr ? "no probes" : (c.probes == dataOnly ? "probe data" : "cells"));
        camera_test::UseSceneLightProbes(*lightmapSettings, c.probes);
        interpolating.m_LastLightProbeTetIndex = 7; // no such cell: the walk starts at the first
        g_Applied.clear();
        Run();
        ASSERT_EQ(2u, g_Applied.size());
        // The two draw in material order; their probe levels tell them apart.
        std::vector<float> expected = {c.interpolatedW, c.indexedW};
        std::vector<float> seen = {g_Applied[0].shAr.w, g_Applied[1].shAr.w};
        std::sort(expected.begin(), expected.end());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(expected, seen);
    }
    // The last case had cells, so the walk replaced the invalid 7 with cell 0.
    EXPECT_EQ(0, interpolating.m_LastLightProbeTetIndex) << "the walk's cell is kept for the next frame";
}
} // namespace forward_lightmaps_test
