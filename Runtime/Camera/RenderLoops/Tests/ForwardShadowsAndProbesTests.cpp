// What the forward loop hands every drawn object besides its lights: the reflection of the
// scene's default probe, and the shadow maps of its lights through the camera's cache.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Camera/Tests/SceneLightProbesTestSupport.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
using namespace camera_test;
using Talvo::Material;

class DrawnRenderer : public BaseRenderer
{
public:
    explicit DrawnRenderer(Material* material) : BaseRenderer(1), material(material) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    Object* GetMaterial(int32_t) const override { return material; }
    void UpdateTransformInfo() override { m_WorldMatrix.SetIdentity(); }
    Material* material;
};

// The light events the shadow maps of the scene's lights run, as (light owner, event).
// The scene's lights as the light cull hands them over: the fixture's light as the sun and
// main light, the point light in the lists of the objects it reaches; both cast the
// fixture's casters.
class ForwardShadowsAndProbesTest : public shadow_test::ShadowFixture
{
protected:
    void RegisterMoreClasses() override
    {
        ShadowFixture::RegisterMoreClasses();
        RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>, nullptr, nullptr,
                               nullptr);
        RegisterLightProbeClass();
    }

    void SetUp() override
    {
        ShadowFixture::SetUp();
        InitBuiltinParamNameTables();
        shadow_test::LightEvents().clear();
        lightData.m_Owner = 41;
        shadow_test::PlaceLight(lightData, kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f), Vector3f(60.0f, 0.0f, 0.0f));
        lightData.m_Shadows.m_Strength = 0.75f;
        light.type = kLightDirectional;
        pointData.m_Owner = 42;
        pointData.m_Type = kLightPoint;
        pointData.m_Range = 5.0f;
        pointData.m_Shadows.m_Type = 1;
        point.sharedData = &pointData;
        point.type = kLightPoint;
        point.shadowsVisible = 1;
        point.onScreen = 1;
        point.cullingMask = -1;
        point.renderMode = kLightRenderModeImportant;
        shadow_test::AddLightEventProbes(lightData);
        shadow_test::AddLightEventProbes(pointData);
        casterMaterial = Material::CreateMaterial(MakeCasterShader("Caster"), 0);

        cullData.useSphereCulling = 1;
        cullData.sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
        cullData.sphereRadius = 1000.0f;
        cullData.sphereRadiusSquared = 1000.0f * 1000.0f;
    }

    void TearDown() override
    {
        SetGameManager(kLightmapSettingsManagerSlot, nullptr);
        DestroyReflectionProbes();
        lightData.ClearCommandBuffers();
        pointData.ClearCommandBuffers();
        objects.clear();
        drawn.clear();
        drawnNodes.clear();
        ShadowFixture::TearDown();
    }

    // A forward base pass, an additional-light pass that takes shadows, and an ALWAYS pass.
    Shader* MakeLitShader()
    {
        language.Declare("lit text", "Lit",
                         [](shader_test::StandInParsedShader& shader)
                         {
                             shader.AddSubShader({"FORWARDBASE", "FORWARDADD"});
                             for (Vantrel::Pass* pass : shader.subShaders[0]->passes)
                                 pass->ResolveLightMode();
                             shader.subShaders[0]->hasForwardAdd = true;
                             shader.subShaders[0]->forwardAddSupportsShadows = true;
                             shader.renderPaths[Vantrel::kRenderPathForward] = 0;
                         });
        return shader_test::NewShader("lit text");
    }

    RenderObjectData& AddObject(Material* material, const Vector3f& centre, int32_t probeUsage = 0)
    {
        drawn.push_back(std::make_unique<DrawnRenderer>(material));
        drawn.back()->m_ReflectionProbeUsage = probeUsage;
        drawnNodes.push_back(std::make_unique<VisibleRenderer>());
        drawnNodes.back()->renderer = drawn.back().get();
        drawnNodes.back()->worldMatrix.SetIdentity();
        drawnNodes.back()->worldAABB = AABB(centre, Vector3f(1.0f, 1.0f, 1.0f));
        RenderObjectData object{};
        object.material = material;
        object.shader = material->GetShader();
        object.queueIndex = 2000;
        object.subShaderIndex = kRenderObjectSubShaderUnset;
        object.lightmapIndices[0] = 0xFFFF;
        object.lightmapIndices[1] = 0xFFFF;
        object.sortDistance = -centre.z;
        object.sortingKey = 0x80008000u;
        object.node = drawnNodes.back().get();
        objects.push_back(object);
        return objects.back();
    }

    void UseShadowQuality(int32_t shadows, float distance)
    {
        UseQualityLevels(
            [=](QualitySetting& level)
            {
                level.shadows = shadows;
                level.shadowDistance = distance;
            });
    }

    // One run of the loop: with a camera over the cull of the fixture's casters for it.
    void Run(Camera* camera, bool opaque)
    {
        if (camera != nullptr)
            Cull(*camera);
        else
            ShadowFixture::results = std::make_unique<CullResults>();
        CullResults& results = *ShadowFixture::results;
        results.sceneCullingParameters.renderingPath = kRenderPathForward;
        point.shadowCasters = &casters;
        ActiveLights& active = results.activeLights;
        for (ActiveLight* record : {&light, &point})
        {
            // The cull results let go of their records' data.
            record->sharedData->AddRef();
            active.lights.push_back(*record);
        }
        active.hasMainLight = 1;
        // The objects' nodes as the cull's visible records, which their light lists follow.
        PerObjectLightLists& lists = results.perObjectLightLists;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            results.visibleRenderers.push_back(*drawnNodes[i]);
            lists.lightOffsets.push_back(static_cast<uint32_t>(lists.lightEntries.size()));
            if (withPoint || pointObject == static_cast<int>(i))
                lists.lightEntries.push_back(LightIndexImportance{1, 1.0f});
        }
        lists.lightOffsets.push_back(static_cast<uint32_t>(lists.lightEntries.size()));
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i].node = &results.visibleRenderers[i];
        RenderLoopContext context;
        context.camera = camera;
        context.cullResults = &results;
        context.shadowCullData = &cullData;
        context.shadowMapCache = camera != nullptr ? camera->GetShadowMapCache() : nullptr;
        if (camera != nullptr)
            context.worldToCamera = camera->GetWorldToCameraMatrix();
        context.renderQueueStart = opaque ? kOpaqueQueueRangeStart : kTransparentQueueRangeStart;
        context.renderQueueEnd = opaque ? kOpaqueQueueRangeEnd : kTransparentQueueRangeEnd;
        ActiveLights lights;
        DoForwardRenderLoop(context, objects, opaque, false, lights, false, 0);
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i].node = drawnNodes[i].get();
    }

    static int Vector(const char* name)
    {
        int number = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, number)) << name;
        return number;
    }

    SharedLightData pointData;
    ActiveLight point;
    // The point light reaches every object, or only this one.
    bool withPoint = false;
    int pointObject = -1;
    Material* casterMaterial = nullptr;
    ShadowCullData cullData;
    RenderObjectDataList objects{kMemTempAlloc};
    std::vector<std::unique_ptr<DrawnRenderer>> drawn;
    std::vector<std::unique_ptr<VisibleRenderer>> drawnNodes;
};

TEST_F(ForwardShadowsAndProbesTest, EveryObjectSamplesTheScenesDefaultReflection)
{
    Material* material = Material::CreateMaterial(MakeLitShader(), 0);
    AddObject(material, Vector3f(0.0f, 0.0f, -5.0f), 0);
    AddObject(material, Vector3f(2.0f, 0.0f, -6.0f), 1);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int cube = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("talvo_SpecCube0", cube));

    // Without the manager (no render settings yet) the probe values stay cleared.
    Run(nullptr, true);
    EXPECT_EQ(0, values.GetTextureParam(cube).textureID);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), values.GetVectorParam(Vector("talvo_SpecCube0_HDR")));

    // With it, both probe usages get the scene's reflection texture at its intensity.
    CreateReflectionProbes();
    auto* reflection = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    GetReflectionProbes()->SetDefaultReflection(reflection->GetInstanceID(), 2.0f);
    const Vector4f decode = GetTextureDecodeValuesOrDefault(reflection, 2.0f);
    Run(nullptr, true);
    EXPECT_EQ(reflection->GetTextureID().m_ID, values.GetTextureParam(cube).textureID);
    EXPECT_EQ(decode, values.GetVectorParam(Vector("talvo_SpecCube0_HDR")));
    EXPECT_EQ(decode, values.GetVectorParam(Vector("talvo_SpecCube1_HDR")));
    EXPECT_TRUE(std::isinf(values.GetVectorParam(Vector("talvo_SpecCube0_BoxMin")).x));
    EXPECT_EQ(0.0f, values.GetVectorParam(Vector("talvo_SpecCube0_BoxMin")).w) << "blend factor";

    // A reflection that no longer resolves falls back to the black cube's values.
    GetReflectionProbes()->SetDefaultReflection(0, 1.0f);
    Run(nullptr, true);
    EXPECT_EQ(Vector4f(1.0f, 0.01f, 0.0f, 0.0f), values.GetVectorParam(Vector("talvo_SpecCube0_HDR")));
}

TEST_F(ForwardShadowsAndProbesTest, AShadowMapIsRenderedOncePerCameraRenderAndCachedUntilItEnds)
{
    UseShadowQuality(1, 40.0f);
    Camera* camera = MakeCamera("Main");
    ASSERT_TRUE(camera->GetCanUseScreenSpaceShadows());
    AddCaster(casterMaterial, Vector3f(0.0f, 1.0f, 7.0f));
    Material* material = Material::CreateMaterial(MakeLitShader(), 0);
    AddObject(material, Vector3f(0.0f, 0.0f, 5.0f));
    AddObject(material, Vector3f(3.0f, 0.0f, 9.0f));

    // The first run renders the sun's map for both receivers (its light events once) and
    // caches it.
    Run(camera, true);
    using Events = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ((Events{{41, 0}, {41, 1}}), shadow_test::LightEvents());
    ShadowMapCache& cache = *camera->GetShadowMapCache();
    ASSERT_NE(nullptr, cache.Find(41));
    RenderTexture* map = cache.Find(41)->shadowMap;
    ASSERT_NE(nullptr, map);
    EXPECT_STREQ("Shadowmap", map->GetName());
    const Matrix4x4f mapMatrix = cache.Find(41)->worldToShadow[0];

    // The receivers got the map's values.
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int worldToShadow = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("_World2Shadow", worldToShadow));
    EXPECT_EQ(mapMatrix, values.GetMatrixParam(worldToShadow));
    const Vector4f shadowData = values.GetVectorParam(Vector("_LightShadowData"));
    EXPECT_FLOAT_EQ(0.25f, shadowData.x) << "1 - strength";
    EXPECT_FLOAT_EQ(camera->GetShadowDistance().y / 40.0f, shadowData.y);
    EXPECT_FLOAT_EQ(1.0f / 8.0f, shadowData.z) << "fade over a fifth of 40";
    // Stable fit: receivers fade out at the edge of the shadow sphere (radius 40 x (1 - f),
    // f = 0.4 x (1 - 60 / 180)), centred f x 40 ahead of the camera.
    const float factor = 0.4f * (1.0f - 60.0f / 180.0f);
    const float radius = 40.0f * (1.0f - factor);
    EXPECT_FLOAT_EQ(-(radius - 8.0f) / 8.0f, shadowData.w);
    const Vector4f fade = values.GetVectorParam(Vector("talvo_ShadowFadeCenterAndType"));
    EXPECT_FLOAT_EQ(factor * 40.0f, fade.z);
    EXPECT_EQ(1.0f, fade.w) << "sphere";
    EXPECT_EQ(shadowData, values.GetVectorParam(Vector("talvo_LightmapFade")));
    const float u = 0.5f / static_cast<float>(map->GetWidth());
    const float v = 0.5f / static_cast<float>(map->GetHeight());
    EXPECT_EQ(Vector4f(-u, -v, 0, 0), values.GetVectorParam(Vector("_ShadowOffsets0")));
    EXPECT_EQ(Vector4f(u, v, 0, 0), values.GetVectorParam(Vector("_ShadowOffsets3")));
    const int32_t mapOffset = g_ShaderPassContext->properties.FindTexture(GetPropertyNameID("_ShadowMapTexture"));
    ASSERT_GE(mapOffset, 0);
    EXPECT_EQ(map->GetTextureID().m_ID, g_ShaderPassContext->properties.GetValueAtOffset<TexEnv>(mapOffset)->textureID);
    EXPECT_TRUE(g_ShaderPassContext->keywords.IsEnabled(kKeywordShadowsOff)) << "the run ends without shadows";

    // A second run of the same camera render takes the cached map: nothing is rendered.
    shadow_test::LightEvents().clear();
    device.GetBuiltinParamValues().GetWritableMatrixParam(worldToShadow).SetIdentity();
    Run(camera, true);
    EXPECT_TRUE(shadow_test::LightEvents().empty());
    EXPECT_EQ(mapMatrix, values.GetMatrixParam(worldToShadow));

    // Transparent runs have no shadows.
    Run(camera, false);
    EXPECT_TRUE(shadow_test::LightEvents().empty());

    // The end of the camera render gives the map back to the pool and empties the cache.
    EXPECT_EQ(1u, GetTempRenderTexturePool().GetInUseCount());
    camera->CleanupAfterRendering(nullptr);
    EXPECT_EQ(0u, cache.GetSize());
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    EXPECT_EQ(1u, GetTempRenderTexturePool().GetFreeCount());
}

// What each applied pass of the lit-alike test saw.
std::vector<std::string>& AppliedSetups()
{
    static std::vector<std::string> setups;
    return setups;
}

// The probe levels of the lit-alike test, by probe index.
const float kProbeLevels[] = {0.25f, 0.25f, 0.5f, 0.25f, 0.25f, 0.25f, 0.5f};

// Neighbours lit alike share one light block; each object is still set up with its own
// lights: the base pass's SH wherever the lighting changes between neighbours, and the
// additional pass only for the one object a point light reaches.
TEST_F(ForwardShadowsAndProbesTest, ObjectsLitAlikeShareABlockAndEachIsSetUpWithItsOwnLights)
{
    Camera* camera = MakeCamera("Main");
    Material* material = Material::CreateMaterial(MakeLitShader(), 0);
    // Object i takes the SH of probe i of the scene's probe data, at the level
    // kProbeLevels[i]; object 4 the point light as well.
    std::vector<Vector3f> positions;
    std::vector<SphericalHarmonicsL2> coefficients;
    for (float level : kProbeLevels)
    {
        positions.push_back(Vector3f(static_cast<float>(positions.size()), 0.0f, 0.0f));
        coefficients.push_back(FlatProbe(level, 0.0f, 0.0f));
    }
    auto* lighting = static_cast<LightmapSettings*>(
        CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    UseSceneLightProbes(*lighting, MakeLightProbes(positions, {}, coefficients));
    SetGameManager(kLightmapSettingsManagerSlot, lighting);
    pointObject = 4;
    pointData.m_LocalToWorld.SetIdentity();
    pointData.m_LocalToWorld.SetPosition(Vector3f(3.0f, 1.0f, 12.0f));
    AppliedSetups().clear();
    ShaderLanguageServices services = GetShaderLanguageServices();
    services.applyPass = [](Vantrel::Pass& pass, int32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*,
                            int32_t) -> VertexChannelBindings
    {
        const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
        if (pass.GetLightMode() == kForwardLightModeForwardBase)
            AppliedSetups().push_back("base " + std::to_string(values.GetVectorParam(Vector("talvo_SHAr")).w));
        else
        {
            const Vector4f light = values.GetVectorParam(Vector("_WorldSpaceLightPos0"));
            AppliedSetups().push_back("add at " + std::to_string(light.x) + " " + std::to_string(light.y) + " " +
                                      std::to_string(light.z));
        }
        return VertexChannelBindings();
    };
    SetShaderLanguageServices(services);
    // Nearest first: the objects' first passes draw in their order.
    for (size_t i = 0; i < sizeof(kProbeLevels) / sizeof(kProbeLevels[0]); ++i)
    {
        AddObject(material, Vector3f(static_cast<float>(i), 0.0f, 10.0f + static_cast<float>(i)));
        drawn.back()->m_LightProbeUsage = 2;
        drawn.back()->m_LastLightProbeTetIndex = static_cast<int32_t>(i);
    }
    Run(camera, true);

    const std::string low = "base " + std::to_string(kProbeLevels[0]);
    const std::string high = "base " + std::to_string(kProbeLevels[2]);
    // Object 1 shares object 0's state, object 4 (its block has the point light) does not
    // share object 3's; the additional pass comes after every first pass.
    EXPECT_EQ((std::vector<std::string>{low, high, low, low, low, high,
                                        "add at " + std::to_string(3.0f) + " " + std::to_string(1.0f) + " " +
                                            std::to_string(12.0f)}),
              AppliedSetups());
}

TEST_F(ForwardShadowsAndProbesTest, LightsThatCannotShadowAnyReceiverRenderNoMap)
{
    Camera* camera = MakeCamera("Main");
    AddCaster(casterMaterial, Vector3f(0.0f, 1.0f, 7.0f));
    Material* material = Material::CreateMaterial(MakeLitShader(), 0);
    AddObject(material, Vector3f(0.0f, 0.0f, 5.0f));

    // Shadows off in the quality level, or without a quality level: no map.
    Run(camera, true);
    UseShadowQuality(0, 40.0f);
    Run(camera, true);
    EXPECT_TRUE(shadow_test::LightEvents().empty());

    // A point light as additional light: its map is rendered while its sphere reaches into
    // the shadow distance, and dropped when it lies wholly beyond.
    UseShadowQuality(1, 40.0f);
    lightData.m_Shadows.m_Type = 0;
    withPoint = true;
    struct Case
    {
        float depth;
        bool rendered;
    };
    using Events = std::vector<std::pair<int32_t, int32_t>>;
    for (const Case& c : {Case{44.0f, true}, Case{45.5f, false}})
    {
        shadow_test::LightEvents().clear();
        camera->CleanupAfterRendering(nullptr);
        pointData.m_LocalToWorld.SetIdentity();
        pointData.m_LocalToWorld.SetPosition(Vector3f(0.0f, 0.0f, c.depth));
        Run(camera, true);
        EXPECT_EQ(c.rendered ? (Events{{42, 0}, {42, 1}}) : Events(), shadow_test::LightEvents()) << c.depth;
    }

    // An object that does not receive shadows asks for no map.
    camera->CleanupAfterRendering(nullptr);
    lightData.m_Shadows.m_Type = 1;
    withPoint = false;
    shadow_test::LightEvents().clear();
    drawn[0]->SetReceiveShadows(false);
    Run(camera, true);
    EXPECT_TRUE(shadow_test::LightEvents().empty());
    EXPECT_EQ(0u, camera->GetShadowMapCache()->GetSize());
}
} // namespace
