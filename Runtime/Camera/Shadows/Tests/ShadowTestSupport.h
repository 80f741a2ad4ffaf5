#pragma once

// A camera world for the shadow tests, drawing into a recording device: caps that support
// shadows, a temporary-texture pool, quality and graphics settings, caster shaders of the
// stand-in language, and a generated scene of casters culled for one light by hand.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Camera/Shadows/ShadowCasterCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/Tests/ShadowDeviceCaps.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Settings/GraphicsSettings.h"

namespace shadow_test
{
using Talvo::Material;

// A light's shared data placed at position, turned by Euler angles (degrees).
inline void PlaceLight(SharedLightData& light, int32_t type, const Vector3f& position, const Vector3f& euler)
{
    light.m_Type = type;
    Quaternionf rotation = EulerToQuaternion(euler * (3.14159265f / 180.0f));
    light.m_LocalToWorld.SetTR(position, rotation);
    light.m_WorldToLocal.SetTRInverse(position, rotation);
    light.m_Shadows.m_Type = 1;
    light.Precalc();
}

// The (light owner, event) pairs the probes of AddLightEventProbes saw, in order.
inline std::vector<std::pair<int32_t, int32_t>>& LightEvents()
{
    static std::vector<std::pair<int32_t, int32_t>> events;
    return events;
}

// Command buffers on each event of the light whose plug-in callback reports the light's
// owner and the event (its event ID is owner x 10 + event).
inline void AddLightEventProbes(SharedLightData& light)
{
    for (int32_t event = 0; event < kLightCommandBufferEventCount; ++event)
    {
        auto* buffer = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)("light event probe");
        buffer->RunPluginCallback([](int32_t id) { LightEvents().emplace_back(id / 10, id % 10); },
                                  light.m_Owner * 10 + event);
        light.GetCommandBuffers().Add(event, buffer);
        buffer->Release();
    }
}

class ShadowFixture : public camera_test::CameraRenderFixture
{
protected:
    void RegisterMoreClasses() override
    {
        CameraRenderFixture::RegisterMoreClasses();
        RegisterClassCallbacks(GraphicsSettings::kClassID, &RegisterClass<GraphicsSettings>, nullptr, nullptr,
                               nullptr);
    }

    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        SetShadowDeviceCaps(caps);
        caps.shaderCaps = 30;
        caps.clipDepthMinusOneToOne = 1;
        CreateTempRenderTexturePool();
        // Cull results free the caster records of their shadowed lights through these.
        lightData.m_Owner = 501;
        lightData.m_Range = 10.0f;
        light.sharedData = &lightData;
        light.shadowCasters = &casters;
        light.onScreen = 1;
        light.shadowsVisible = 1;
        light.cullingMask = -1;
    }

    void TearDown() override
    {
        results.reset();
        for (ShadowMapJobHeader* header : headers)
            ReleaseShadowMapJobHeader(header);
        headers.clear();
        DestroyTempRenderTexturePool();
        SetGameManager(kGraphicsSettingsManagerSlot, nullptr);
        renderers.clear();
        CameraRenderFixture::TearDown();
    }

    // Quality levels edited by edit (shadows on, distance 50 before), the first current.
    template <class Edit>
    void UseShadowLevels(Edit edit)
    {
        UseQualityLevels(
            [&](QualitySetting& level)
            {
                level.shadows = 1;
                level.shadowDistance = 50.0f;
                level.shadowResolution = 2;
                level.shadowProjection = 1;
                level.shadowCascades = 1;
                edit(level);
            });
    }

    void UseScreenSpaceShadows(bool on)
    {
        auto* graphics = static_cast<GraphicsSettings*>(
            CreateObjectOfClass(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        graphics->m_ShaderSettings.useScreenSpaceShadows = on;
        SetGameManager(kGraphicsSettingsManagerSlot, graphics);
    }

    // A shader whose one sub-shader has a base pass and a shadow-caster pass (index 1).
    Shader* MakeCasterShader(const std::string& name)
    {
        language.Declare(name, name,
                         [](shader_test::StandInParsedShader& shader)
                         {
                             Vantrel::SubShader& sub = shader.AddSubShader({"FORWARDBASE", "SHADOWCASTER"});
                             sub.hasShadowCaster = true;
                             sub.shadowCasterPassIndex = 1;
                         });
        return shader_test::NewShader(name);
    }

    // A camera at position looking along +z (pixel size 640 x 480 by the screen).
    Camera& MakeShadowCamera(const Vector3f& position = Vector3f(0.0f, 2.0f, -10.0f), bool orthographic = false)
    {
        camera_test::ScreenWidth() = 640;
        camera_test::ScreenHeight() = 480;
        Camera& camera = *MakeCamera("Main");
        camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        camera.SetFar(100.0f);
        camera.SetOrthographic(orthographic);
        TransformOf(camera).SetPosition(position);
        return camera;
    }

    // A caster of the scene at centre with half size extent; its material has a caster pass.
    camera_test::TestRenderer& AddCaster(Material* material, const Vector3f& centre,
                                         const Vector3f& extent = Vector3f(0.5f, 0.5f, 0.5f))
    {
        renderers.push_back(std::make_unique<camera_test::TestRenderer>(
            "caster " + std::to_string(renderers.size()), AABB(centre, extent)));
        renderers.back()->materials.push_back(material);
        return *renderers.back();
    }

    // The cull the shadow code reads: the scene's nodes as list 1, every node a caster of
    // the light, the camera's shadow region.
    CullResults& Cull(Camera& camera)
    {
        results = std::make_unique<CullResults>();
        nodes.clear();
        bounds.clear();
        for (auto& renderer : renderers)
        {
            SceneNode node = {};
            node.renderer = renderer.get();
            AABB box;
            renderer->GetWorldAABB(box);
            nodes.push_back(node);
            bounds.push_back(box);
        }
        CullResults& r = *results;
        Camera::CalculateCullingParameters(camera, r.sceneCullingParameters);
        r.sceneCullingParameters.renderingPath = 1;
        r.sceneCullingParameters.nodeLists[kDynamicRenderers] =
            CullingNodeList{bounds.data(), nodes.data(), static_cast<int32_t>(nodes.size())};
        r.shadowCullData = TALVO_NEW(ShadowCullData, kMemTempJobAlloc)();
        SetupShadowCullData(camera, camera.GetPosition(), nullptr, -1, &r.sceneCullingParameters, *r.shadowCullData);
        casterIndices.resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            casterIndices[i] = static_cast<int32_t>(i);
        casters = ShadowCasterCullResults();
        casters.casterLists[kDynamicRenderers] = IndexList(casterIndices.data(), static_cast<int32_t>(nodes.size()),
                                                           static_cast<int32_t>(nodes.size()));
        light.type = lightData.m_Type;
        light.shadowCasters = &casters;
        return r;
    }

    // Prepares the light's map over receivers; the header is released after the test.
    ShadowMapJobHeader* Prepare(const MinMaxAABB& receivers = MinMaxAABB(Vector3f(-20, -1, -20), Vector3f(20, 1, 60)))
    {
        ShadowMapJobHeader* header = PrepareShadowMap(*results, light, receivers);
        if (header != nullptr)
            headers.push_back(header);
        return header;
    }

    SharedLightData lightData;
    ActiveLight light;
    ShadowCasterCullResults casters;
    std::unique_ptr<CullResults> results;
    std::vector<std::unique_ptr<camera_test::TestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> casterIndices;
    std::vector<ShadowMapJobHeader*> headers;
};
} // namespace shadow_test
