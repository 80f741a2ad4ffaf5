// What the forward loop hands every drawn object besides its lights: the reflection of the
// scene's default probe, and the shadow maps of its lights through the camera's cache.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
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

// The scene's lights as the light cull hands them over (the sun as main light, the point
// light in the lists of the objects it reaches), and what the fake shadow renderer was asked.
struct ShadowScene
{
    SharedLightData sunData;
    SharedLightData pointData;
    ActiveLight sun;
    ActiveLight point;
    // The point light reaches every object, or only this one.
    bool withPoint = false;
    int pointObject = -1;
    std::vector<std::string> calls;
    MinMaxAABB preparedBounds;
    RenderTexture* nextMap = nullptr;
    Matrix4x4f nextMatrix;
};
ShadowScene* g_Scene = nullptr;

ShadowMapJobHeader* PrepareFakeShadowMap(CullResults&, const ActiveLight& light, const MinMaxAABB& bounds)
{
    g_Scene->calls.push_back("prepare " + std::to_string(light.sharedData->m_Owner));
    g_Scene->preparedBounds = bounds;
    return reinterpret_cast<ShadowMapJobHeader*>(g_Scene);
}

void RenderFakeShadowMap(ShadowMapJobHeader& job, ShaderPassContext&, CachedShadowMap& out)
{
    EXPECT_EQ(reinterpret_cast<ShadowMapJobHeader*>(g_Scene), &job);
    g_Scene->calls.push_back("render");
    out.shadowMap = g_Scene->nextMap;
    out.worldToShadow[0] = g_Scene->nextMatrix;
    out.cascadeCount = 1;
}

class ForwardShadowsAndProbesTest : public CameraRenderFixture
{
protected:
    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        InitBuiltinParamNameTables();
        g_Scene = &scene;
        scene.sunData.m_Owner = 41;
        scene.sunData.m_Type = kLightDirectional;
        scene.sunData.m_Shadows.m_Type = 1;
        scene.sunData.m_Shadows.m_Strength = 0.75f;
        scene.sun.sharedData = &scene.sunData;
        scene.sun.type = kLightDirectional;
        scene.sun.cullingMask = -1;
        scene.pointData.m_Owner = 42;
        scene.pointData.m_Type = kLightPoint;
        scene.pointData.m_Range = 5.0f;
        scene.pointData.m_Shadows.m_Type = 1;
        scene.point.sharedData = &scene.pointData;
        scene.point.type = kLightPoint;
        scene.point.shadowsVisible = 1;
        scene.point.renderMode = kLightRenderModeImportant;
        scene.nextMatrix.SetIdentity();
        scene.nextMatrix.m_Data[12] = 7.0f;

        ForwardShadowHooks shadows;
        shadows.prepareShadowMap = &PrepareFakeShadowMap;
        shadows.renderShadowMap = &RenderFakeShadowMap;
        shadows.releaseShadowMapJob = [](ShadowMapJobHeader*) { g_Scene->calls.push_back("release"); };
        shadows.setShadowKeywords = [](ShaderPassContext& context, int32_t, int32_t, bool screenSpace, bool)
        {
            context.keywords.Disable(kKeywordShadowsOff);
            context.keywords.Enable(screenSpace ? kKeywordShadowsScreen : kKeywordShadowsDepth);
        };
        shadows.setNoShadowKeywords = [](ShaderPassContext& context)
        {
            context.keywords.Disable(kKeywordShadowsScreen);
            context.keywords.Disable(kKeywordShadowsDepth);
            context.keywords.Enable(kKeywordShadowsOff);
        };
        SetForwardShadowHooks(shadows);

        cullData.useSphereCulling = 1;
        cullData.sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
        cullData.sphereRadius = 1000.0f;
        cullData.sphereRadiusSquared = 1000.0f * 1000.0f;
    }

    void TearDown() override
    {
        SetForwardShadowHooks(ForwardShadowHooks());
        SetLightProbeHooks(LightProbeHooks());
        DestroyReflectionProbes();
        g_Scene = nullptr;
        objects.clear();
        renderers.clear();
        nodes.clear();
        CameraRenderFixture::TearDown();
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
        renderers.push_back(std::make_unique<DrawnRenderer>(material));
        renderers.back()->m_ReflectionProbeUsage = probeUsage;
        nodes.push_back(std::make_unique<VisibleRenderer>());
        nodes.back()->renderer = renderers.back().get();
        nodes.back()->worldMatrix.SetIdentity();
        nodes.back()->worldAABB = AABB(centre, Vector3f(1.0f, 1.0f, 1.0f));
        RenderObjectData object{};
        object.material = material;
        object.shader = material->GetShader();
        object.queueIndex = 2000;
        object.subShaderIndex = kRenderObjectSubShaderUnset;
        object.lightmapIndices[0] = 0xFFFF;
        object.lightmapIndices[1] = 0xFFFF;
        object.sortDistance = -centre.z;
        object.sortingKey = 0x80008000u;
        object.node = nodes.back().get();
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

    void Run(Camera* camera, bool opaque)
    {
        CullResults results;
        results.sceneCullingParameters.renderingPath = kRenderPathForward;
        ActiveLights& active = results.activeLights;
        for (ActiveLight* light : {&scene.sun, &scene.point})
        {
            // The cull results let go of their records' data.
            light->sharedData->AddRef();
            active.lights.push_back(*light);
        }
        active.hasMainLight = 1;
        // The objects' nodes as the cull's visible records, which their light lists follow.
        PerObjectLightLists& lists = results.perObjectLightLists;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            results.visibleRenderers.push_back(*nodes[i]);
            lists.lightOffsets.push_back(static_cast<uint32_t>(lists.lightEntries.size()));
            if (scene.withPoint || scene.pointObject == static_cast<int>(i))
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
            objects[i].node = nodes[i].get();
    }

    static int Vector(const char* name)
    {
        int number = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, number)) << name;
        return number;
    }

    ShadowScene scene;
    ShadowCullData cullData;
    RenderObjectDataList objects{kMemTempAlloc};
    std::vector<std::unique_ptr<DrawnRenderer>> renderers;
    std::vector<std::unique_ptr<VisibleRenderer>> nodes;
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
    CreateTempRenderTexturePool();
    GetGraphicsCaps().hasRenderTextures = 1;
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    GetGraphicsCaps().supportsRenderTextureFormat[0] = 1;
    UseShadowQuality(1, 40.0f);
    Camera* camera = MakeCamera("Main");
    ASSERT_TRUE(camera->GetCanUseScreenSpaceShadows());
    scene.nextMap = GetTempRenderTexturePool().GetTempBuffer(256, 128, 0, 0, 0, 0, 1);
    ASSERT_NE(nullptr, scene.nextMap);
    ASSERT_EQ(256, scene.nextMap->GetWidth());
    ASSERT_EQ(128, scene.nextMap->GetHeight());
    Material* material = Material::CreateMaterial(MakeLitShader(), 0);
    AddObject(material, Vector3f(0.0f, 0.0f, 5.0f));
    AddObject(material, Vector3f(3.0f, 0.0f, 9.0f));

    // The first run prepares the sun's map for both receivers, renders it, caches it and
    // lets go of the job.
    Run(camera, true);
    EXPECT_EQ((std::vector<std::string>{"prepare 41", "render", "release"}), scene.calls);
    // Both receivers' bounds, grown by 0.01 on every side.
    const float expected[6] = {-1.01f, -1.01f, 3.99f, 4.01f, 1.01f, 10.01f};
    const float actual[6] = {scene.preparedBounds.m_Min.x, scene.preparedBounds.m_Min.y,
                             scene.preparedBounds.m_Min.z, scene.preparedBounds.m_Max.x,
                             scene.preparedBounds.m_Max.y, scene.preparedBounds.m_Max.z};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << i;
    ShadowMapCache& cache = *camera->GetShadowMapCache();
    ASSERT_NE(nullptr, cache.Find(41));
    EXPECT_EQ(scene.nextMap, cache.Find(41)->shadowMap);

    // The receivers got the map's values.
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    int worldToShadow = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("_World2Shadow", worldToShadow));
    EXPECT_EQ(7.0f, values.GetMatrixParam(worldToShadow).m_Data[12]);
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
    EXPECT_EQ(Vector4f(-0.5f / 256.0f, -0.5f / 128.0f, 0, 0), values.GetVectorParam(Vector("_ShadowOffsets0")));
    EXPECT_EQ(Vector4f(0.5f / 256.0f, 0.5f / 128.0f, 0, 0), values.GetVectorParam(Vector("_ShadowOffsets3")));
    const int32_t mapOffset = g_ShaderPassContext->properties.FindTexture(GetPropertyNameID("_ShadowMapTexture"));
    ASSERT_GE(mapOffset, 0);
    EXPECT_EQ(scene.nextMap->GetTextureID().m_ID,
              g_ShaderPassContext->properties.GetValueAtOffset<TexEnv>(mapOffset)->textureID);
    EXPECT_TRUE(g_ShaderPassContext->keywords.IsEnabled(kKeywordShadowsOff)) << "the run ends without shadows";

    // A second run of the same camera render takes the cached map: nothing is rendered.
    scene.calls.clear();
    device.GetBuiltinParamValues().GetWritableMatrixParam(worldToShadow).SetIdentity();
    Run(camera, true);
    EXPECT_TRUE(scene.calls.empty());
    EXPECT_EQ(7.0f, values.GetMatrixParam(worldToShadow).m_Data[12]);

    // Transparent runs have no shadows.
    Run(camera, false);
    EXPECT_TRUE(scene.calls.empty());

    // The end of the camera render gives the map back to the pool and empties the cache.
    EXPECT_EQ(1u, GetTempRenderTexturePool().GetInUseCount());
    camera->CleanupAfterRendering(nullptr);
    EXPECT_EQ(0u, cache.GetSize());
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    EXPECT_EQ(1u, GetTempRenderTexturePool().GetFreeCount());
    DestroyTempRenderTexturePool();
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
    // Object i takes the SH of probe i, at the level kProbeLevels[i]; object 4 the point
    // light as well.
    LightProbeHooks probes;
    probes.hasProbeData = [] { return true; };
    probes.getLightProbeSH = [](int32_t probe, SphericalHarmonicsL2& out)
    {
        out.SetZero();
        out.AddAmbient(ColorRGBAf(kProbeLevels[probe], 0.0f, 0.0f, 1.0f));
    };
    SetLightProbeHooks(probes);
    scene.pointObject = 4;
    scene.pointData.m_LocalToWorld.SetIdentity();
    scene.pointData.m_LocalToWorld.SetPosition(Vector3f(3.0f, 1.0f, 12.0f));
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
        renderers.back()->m_LightProbeUsage = 2;
        renderers.back()->m_LastLightProbeTetIndex = static_cast<int32_t>(i);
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
    Material* material = Material::CreateMaterial(MakeLitShader(), 0);
    AddObject(material, Vector3f(0.0f, 0.0f, 5.0f));

    // Shadows off in the quality level, or without a quality level: no map.
    Run(camera, true);
    UseShadowQuality(0, 40.0f);
    Run(camera, true);
    EXPECT_TRUE(scene.calls.empty());

    // A point light as additional light: its map is prepared while its sphere reaches into
    // the shadow distance, and dropped when it lies wholly beyond.
    UseShadowQuality(1, 40.0f);
    scene.sunData.m_Shadows.m_Type = 0;
    scene.withPoint = true;
    struct Case
    {
        float depth;
        bool prepared;
    };
    for (const Case& c : {Case{44.0f, true}, Case{45.5f, false}})
    {
        scene.calls.clear();
        scene.pointData.m_LocalToWorld.SetIdentity();
        scene.pointData.m_LocalToWorld.SetPosition(Vector3f(0.0f, 0.0f, c.depth));
        Run(camera, true);
        if (c.prepared)
            EXPECT_EQ((std::vector<std::string>{"prepare 42", "render", "release"}), scene.calls) << c.depth;
        else
            EXPECT_TRUE(scene.calls.empty()) << c.depth;
    }

    // An object that does not receive shadows asks for no map.
    scene.sunData.m_Shadows.m_Type = 1;
    scene.withPoint = false;
    scene.calls.clear();
    renderers[0]->SetReceiveShadows(false);
    Run(camera, true);
    EXPECT_TRUE(scene.calls.empty());
}
} // namespace
