// Shadow caster rendering: the device command of a map per cube face, cascade tile or spot
// view, and the sorted caster draws with their bias values and pass reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowCasterRendering.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
using namespace shadow_test;

// A renderer of the particle system's type.
class ParticleCasterRenderer : public camera_test::TestRenderer
{
public:
    // The type is all that sets it apart from a plain test renderer; bounds and drawing are
    // inherited.
    ParticleCasterRenderer(const AABB& bounds) : TestRenderer("particles", bounds) { m_RendererType = 8; }
};

struct AppliedPass
{
    std::string shader;
    // The tests read the depth bias from x and the normal bias from z.
    Vector4f bias;
};

// Every pass application, with the caster bias the device held at that moment.
std::vector<AppliedPass>& AppliedPasses()
{
    static std::vector<AppliedPass> applied;
    return applied;
}

// Holds the services that were in place before the recorder, so that RecordingApplyPass can pass
// the call on to them.
ShaderLanguageServices& StandInServices()
{
    static ShaderLanguageServices services;
    return services;
}

// Takes the place of the pass application. It records first and forwards afterwards, so the draw
// still happens and the entry shows the bias the pass starts with.
VertexChannelBindings RecordingApplyPass(Vantrel::Pass& pass, int32_t hash, const ShaderPropertySheet& properties,
                                         ShaderPassContext& context, Shader* shader, int32_t passIndex)
{
    int number = -1;
    FindBuiltinVectorParam("talvo_LightShadowBias", number);
    // A pass may come without a shader, which is recorded as an empty name.
    AppliedPasses().push_back(
        AppliedPass{shader != nullptr ? shader->GetName() : "", GetGfxDevice().GetBuiltinParamValues().GetVectorParam(number)});
    // Calls the saved copy and not the installed services, which would lead straight back here.
    return StandInServices().applyPass(pass, hash, properties, context, shader, passIndex);
}

class ShadowCasterRenderingTest : public ShadowFixture
{
protected:
    void SetUp() override
    {
        ShadowFixture::SetUp();
        InitBuiltinParamNameTables();
        // Has to be saved before the recorder is installed; saved afterwards, it would hold the
        // recorder and the forwarding call would never end.
        StandInServices() = GetShaderLanguageServices();
        // A copy with one entry replaced, so the other services keep working as before.
        ShaderLanguageServices services = StandInServices();
        services.applyPass = &RecordingApplyPass;
        SetShaderLanguageServices(services);
        AppliedPasses().clear();
        LightEvents().clear();
        AddLightEventProbes(lightData);
        // Two materials with shaders of different names let a test tell from the recorded name
        // which caster a pass belongs to.
        material = Material::CreateMaterial(MakeCasterShader("Caster"), 0);
        other = Material::CreateMaterial(MakeCasterShader("Other"), 0);
        UseShadowLevels([](QualitySetting&) {});
    }

    void TearDown() override
    {
        // The probes' command buffers are taken off the light while the base fixture is still up.
        lightData.ClearCommandBuffers();
        ShadowFixture::TearDown();
    }

    // Renders the prepared map of the light; the map goes back to the pool.
    ShadowMapJobHeader& Render(ShadowMapJobHeader* header)
    {
        EXPECT_NE(nullptr, header);
        // Both records are emptied here, so after the call they describe this one map.
        device.ClearCalls();
        AppliedPasses().clear();
        RenderTexture* map = RenderShadowMap(*header, *g_ShaderPassContext);
        EXPECT_NE(nullptr, map);
        // Copied before the target is unset and the map released, so that calls made by those
        // steps do not get in.
        rendered = device.Calls();
        // The map must stop being the render target before the pool may hand it out again.
        RenderTexture::SetActive(nullptr);
        if (map != nullptr)
            GetTempRenderTexturePool().ReleaseTempBuffer(map);
        return *header;
    }

    // The device calls of the last Render whose name is the given one.
    std::vector<std::string> Rendered(const std::string& name) const
    {
        // The opening parenthesis is part of the comparison. "Clear" therefore matches "Clear(7,
        // ..." but not a longer call name that begins with the same letters.
        std::vector<std::string> found;
        for (const std::string& call : rendered)
            if (call.compare(0, name.size() + 1, name + "(") == 0)
                found.push_back(call);
        return found;
    }

    static int BiasNumber()
    {
        // Stays -1 when the name is not in the parameter table.
        int number = -1;
        FindBuiltinVectorParam("talvo_LightShadowBias", number);
        return number;
    }

    Material* material = nullptr;
    Material* other = nullptr;
    // The device calls of the last Render, which Rendered searches.
    std::vector<std::string> rendered;
};

TEST_F(ShadowCasterRenderingTest, APointLightClearsEveryFaceAndRunsItsEventsOnce)
{
    PlaceLight(lightData, kLightPoint, Vector3f(0, 4, 4), Vector3f(0, 0, 0));
    AddCaster(material, Vector3f(0, 1, 4));  // below the light
    AddCaster(material, Vector3f(3, 4, 4));  // beside it
    light.screenRect = Rectf(0, 0, 0.5f, 0.5f);
    Cull(MakeShadowCamera());
    ShadowMapJobHeader& header = Render(Prepare());

    std::vector<std::string> targets = Rendered("SetRenderTargets");
    ASSERT_EQ(6u, targets.size());
    // The face number is the last argument of the target call, so call 0 has to contain ", 0)" and
    // call 5 ", 5)". This checks the order as well as the count.
    for (int face = 0; face < 6; ++face)
        EXPECT_NE(std::string::npos, targets[face].find(", " + std::to_string(face) + ")")) << targets[face];
    EXPECT_EQ(6u, Rendered("Clear").size());
    EXPECT_EQ(std::string("Clear(7, 1, 1, 1, 1, 1, 0)"), Rendered("Clear")[0]);
    // The pair stands for the whole map: one event before and one after, and not two for each of
    // the six faces.
    const std::vector<std::pair<int32_t, int32_t>> events = {{501, kLightEventBeforeShadowMap},
                                                              {501, kLightEventAfterShadowMap}};
    EXPECT_EQ(events, LightEvents());
    // Each caster is drawn into the faces that see it: the one below into -Y, the one
    // beside into +X.
    EXPECT_EQ(2u, AppliedPasses().size());
    // The point light's values; its bias counts twice in a -1..1 clip depth.
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int positionRange = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_LightPositionRange", positionRange));
    EXPECT_EQ(Vector4f(0, 4, 4, 0.1f), values.GetVectorParam(positionRange));
    // The bias is read from the device after the map is done, so it also shows that the last value
    // set for the light stays in place.
    EXPECT_FLOAT_EQ(2.0f * lightData.m_Shadows.m_Bias, values.GetVectorParam(BiasNumber()).x);
    EXPECT_FALSE(device.GetInvertFrontFace()) << "back as it was";
    EXPECT_EQ(0u, header.casterQueue.GetNodeCount()) << "the queue is let go";
}

TEST_F(ShadowCasterRenderingTest, OneCascadeKeepsABorderTexelAndFourCascadesTouch)
{
    UseScreenSpaceShadows(true);
    PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(60, 0, 0));
    // One caster is close to the camera and one far off, so that there is something to shadow both
    // near and far.
    AddCaster(material, Vector3f(0, 1, 2));
    AddCaster(material, Vector3f(0, 1, 30));

    Cull(MakeShadowCamera());
    ShadowMapJobHeader& one = Render(Prepare());
    ASSERT_EQ(2048, one.width);
    // The map's own viewport when it becomes the target, then the tile's.
    EXPECT_EQ((std::vector<std::string>{"SetViewport([0 0 2048 2048])", "SetViewport([1 1 2046 2046])"}),
              Rendered("SetViewport"));

    UseShadowLevels([](QualitySetting& level) { level.shadowCascades = 4; });
    // Culled and prepared anew, since the first header was set up for a single cascade.
    Cull(MakeShadowCamera());
    ShadowMapJobHeader& four = Render(Prepare());
    // Four cascades halve the map to tiles of 1024. Cascade i goes to column i % 2 and row i / 2,
    // so cascade 2 starts at (0, 1024). The tiles fill the map without a border.
    EXPECT_EQ((std::vector<std::string>{"SetViewport([0 0 2048 2048])", "SetViewport([0 0 1024 1024])",
                                        "SetViewport([1024 0 1024 1024])", "SetViewport([0 1024 1024 1024])",
                                        "SetViewport([1024 1024 1024 1024])"}),
              Rendered("SetViewport"));
    EXPECT_EQ(1u, Rendered("Clear").size()) << "one clear for all tiles";
    (void)four;
}

TEST_F(ShadowCasterRenderingTest, TwoSidedCastersAreDrawnWithoutCullingAndTheModeGoesBack)
{
    PlaceLight(lightData, kLightSpot, Vector3f(0, 6, 4), Vector3f(90, 0, 0));
    lightData.m_SpotAngle = 90.0f;
    // The angle was changed directly, so the values derived from it have to be computed again. The
    // casters are 5 units below the light, where the cone of 90 degrees has a radius of 5, so both
    // are inside.
    lightData.Precalc();
    light.screenRect = Rectf(0, 0, 0.5f, 0.5f);
    AddCaster(material, Vector3f(0, 1, 4)).SetCastShadows(kShadowCastingTwoSided);
    // A one-sided caster beside the two-sided one makes the mode change within a single map.
    AddCaster(other, Vector3f(1, 1, 4));
    Cull(MakeShadowCamera());
    Render(Prepare());
    const std::vector<std::string> modes = Rendered("SetForcedCullMode");
    ASSERT_FALSE(modes.empty());
    EXPECT_NE(modes.end(), std::find(modes.begin(), modes.end(), "SetForcedCullMode(0)"));
    // The last call has to undo the forced mode, or whatever is drawn next would inherit it.
    EXPECT_EQ("SetForcedCullMode(-1)", modes.back());
    EXPECT_EQ(-1, device.GetForcedCullMode());
    EXPECT_EQ(2u, AppliedPasses().size());
    // Casters draw with a depth bias of (1, 1), taken off afterwards.
    EXPECT_NE(0u, Rendered("SetGlobalDepthBias").size());
    EXPECT_EQ("SetGlobalDepthBias(0, 0)", Rendered("SetGlobalDepthBias").back());
}

TEST_F(ShadowCasterRenderingTest, ParticleCastersTakeNoNormalBiasAndSoftShadowsTakeMore)
{
    PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(60, 0, 0));
    lightData.m_Shadows.m_NormalBias = 0.4f;
    AddCaster(material, Vector3f(0, 1, 2));
    // Built by hand because AddCaster gives no choice of the renderer's class. Its material is the
    // other one, so its pass can be recognized by the shader name.
    renderers.push_back(std::make_unique<ParticleCasterRenderer>(AABB(Vector3f(2, 1, 6), Vector3f(1, 1, 1))));
    renderers.back()->materials.push_back(other);
    Cull(MakeShadowCamera());
    ShadowMapJobHeader& hard = Render(Prepare());
    ASSERT_EQ(2u, AppliedPasses().size());
    // No valid bias is negative, so the comparison below fails if the plain caster was never
    // drawn.
    float normalBias = -1.0f;
    for (const AppliedPass& pass : AppliedPasses())
    {
        if (pass.shader == "Other")
        {
            EXPECT_EQ(0.0f, pass.bias.z) << "the particle caster";
        }
        else
            normalBias = pass.bias.z;
    }
    // The normal bias is scaled by the larger side of a shadow texel. With a texel of 0.05, for
    // example, the setting 0.4 gives 0.02.
    const float texel = std::max(hard.splits[0].texelWidth, hard.splits[0].texelHeight);
    EXPECT_FLOAT_EQ(0.4f * texel, normalBias);
    // The zero for the particle caster must not stick: the device ends with the value of the plain
    // one again, whichever was drawn last.
    EXPECT_FLOAT_EQ(normalBias, device.GetBuiltinParamValues().GetVectorParam(BiasNumber()).z)
        << "given back after the particle caster";
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().GetVectorParam(BiasNumber()).y);

    // Soft shadows collected in screen space lean 2.5 times as far.
    UseShadowLevels([](QualitySetting& level) { level.shadows = 2; });
    UseScreenSpaceShadows(true);
    lightData.m_Shadows.m_Type = 2;
    Cull(MakeShadowCamera());
    ShadowMapJobHeader& soft = Render(Prepare());
    // Taken from the new header, since the texel size belongs to the map just prepared and may
    // differ from the hard one.
    const float softTexel = std::max(soft.splits[0].texelWidth, soft.splits[0].texelHeight);
    for (const AppliedPass& pass : AppliedPasses())
    {
        if (pass.shader == "Caster")
        {
            // With these numbers 0.4 * 2.5 = 1, so the bias is one whole texel.
            EXPECT_FLOAT_EQ(0.4f * 2.5f * softTexel, pass.bias.z);
        }
    }
    // Not on a device below shader level 30.
    GetGraphicsCaps().shaderCaps = 20;
    Cull(MakeShadowCamera());
    ShadowMapJobHeader& older = Render(Prepare());
    const float olderTexel = std::max(older.splits[0].texelWidth, older.splits[0].texelHeight);
    for (const AppliedPass& pass : AppliedPasses())
    {
        if (pass.shader == "Caster")
        {
            EXPECT_FLOAT_EQ(0.4f * olderTexel, pass.bias.z);
        }
    }
}

TEST_F(ShadowCasterRenderingTest, CastersSharingAMaterialShareOnePassWhileTheirFadesAgree)
{
    PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(60, 0, 0));
    AddCaster(material, Vector3f(0, 1, 2));
    AddCaster(material, Vector3f(1, 1, 3));
    AddCaster(material, Vector3f(-1, 1, 4));
    Cull(MakeShadowCamera());
    // Prepared once and used for all cases. They call RenderShadowCasters directly, because
    // RenderShadowMap lets the caster queue go when it is done.
    ShadowMapJobHeader* header = Prepare();
    ASSERT_NE(nullptr, header);
    ASSERT_EQ(3u, header->casters.size());
    // The casters draw nearest first, one after the other.
    const struct
    {
        // One fade for each caster in drawing order, and the number of passes they should take.
        float fades[3];
        size_t passes;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, 1},
        {{0.30f, 0.31f, 0.30f}, 1}, // one sixteenth
        {{0.30f, 0.30f, 0.40f}, 2}, // 0.30 and 0.40 lie in different sixteenths
        {{-0.5f, -0.5f, -0.5f}, 1},
        {{-0.5f, 0.5f, -0.5f}, 3},
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 3; ++i)
            header->casters[static_cast<size_t>(i)].lodFade = c.fades[i];
        AppliedPasses().clear();
        RenderShadowCasters(0, *header, *g_ShaderPassContext);
        EXPECT_EQ(c.passes, AppliedPasses().size()) << c.fades[0] << " " << c.fades[1] << " " << c.fades[2];
    }
}

TEST_F(ShadowCasterRenderingTest, TheSortKeyGroupsTwoSidedCastersMaterialsAndMeshesBeforeDepth)
{
    // Only the addresses matter: they stand in for two different materials.
    int a = 0, b = 0;
    const uint64_t near = MakeShadowCasterSortKey(0.25f, 7, &a, false);
    const uint64_t far = MakeShadowCasterSortKey(0.75f, 7, &a, false);
    EXPECT_LT(near, far);
    // The depth fills the lowest 14 bits: 0.25 * 16383 = 4095.75, cut to 4095.
    EXPECT_EQ(static_cast<uint64_t>(0.25f * 16383.0f), near & 0x3FFFu);
    // The mesh number has bits 16 to 31, above the depth, so casters of one mesh stay together
    // whatever their distance.
    EXPECT_EQ(7u, (near >> 16) & 0xFFFFu);
    // The upper half is free of depth and mesh, so it is equal for casters that share a material
    // and the two-sided flag.
    EXPECT_EQ(near >> 32, far >> 32) << "one material";
    EXPECT_NE(near >> 32, MakeShadowCasterSortKey(0.25f, 7, &b, false) >> 32);
    EXPECT_EQ(0u, near >> 63);
    EXPECT_EQ(1u, MakeShadowCasterSortKey(0.25f, 7, &a, true) >> 63);
    // The top bit outweighs all the others: a two-sided caster with the smallest depth and mesh
    // still sorts after a one-sided one with the largest.
    EXPECT_GT(MakeShadowCasterSortKey(0.0f, 0, &a, true), MakeShadowCasterSortKey(1.0f, 0xFFFF, &a, false));
    // Depths outside 0..1 (and no number) are clamped.
    EXPECT_EQ(0u, MakeShadowCasterSortKey(-3.0f, 0, &a, false) & 0x3FFFu);
    EXPECT_EQ(16383u, MakeShadowCasterSortKey(9.0f, 0, &a, false) & 0x3FFFu);
    EXPECT_EQ(0u, MakeShadowCasterSortKey(std::numeric_limits<float>::quiet_NaN(), 0, &a, false) & 0x3FFFu);
}

TEST_F(ShadowCasterRenderingTest, TheRenderedMapGoesToTheCacheWithItsMatrices)
{
    PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(60, 0, 0));
    AddCaster(material, Vector3f(0, 1, 2));
    Cull(MakeShadowCamera());
    ShadowMapJobHeader* header = Prepare();
    ASSERT_NE(nullptr, header);
    // Called directly and not through the fixture's Render, which would give the map back to the
    // pool before it can be looked at.
    RenderTexture* map = RenderShadowMap(*header, *g_ShaderPassContext);
    ASSERT_NE(nullptr, map);
    EXPECT_STREQ("Shadowmap", map->GetName());
    EXPECT_EQ(kRTFormatShadowmap, map->GetColorFormat());
    EXPECT_EQ(0, map->GetFilterMode()) << "hard shadows without screen-space collection";
    CachedShadowMap cached;
    GetCachedShadowMapData(*header, cached);
    // The entry refers to the very map that was rendered and not to a copy, so the comparison is
    // made while the map is still held.
    EXPECT_EQ(map, cached.shadowMap);
    EXPECT_EQ(header->worldToShadow[0], cached.worldToShadow[0]);
    EXPECT_EQ(1, cached.cascadeCount);
    EXPECT_EQ(header->splitDistances[1], cached.splitDistances[1]);
    // Unset as the target first, and then returned to the pool, in the same order as in the
    // fixture's Render.
    RenderTexture::SetActive(nullptr);
    GetTempRenderTexturePool().ReleaseTempBuffer(map);
}
} // namespace
