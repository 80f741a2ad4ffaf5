/*
 * Draws a camera's opaque objects in three rounds: a base pass fills a normals texture and the
 * stencil, a lighting pass adds up lights in a light buffer, and a final pass draws the objects
 * again reading that buffer. PrePassLoop runs one render, and Run fixes the order, because each
 * round reads what the one before it left in textures, depth and stencil. Objects whose shader has
 * no sub-shader for this path go to the leftovers list for the caller. When a needed texture can't
 * be had, the whole list is drawn by the forward loop instead. The lighting material and the
 * property names are shared by all renders through file-level variables.
 */
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightingPathLight.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/PassDrawHelpers.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Lighting/LightmapSetup.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

using Talvo::Material;

namespace
{
// Lightmap indices from this value up mean that no lightmap is set: index 3 counts as lightmapped,
// 0xFFFE and 0xFFFF do not.
constexpr uint16_t kPrePassLightmapNone = 0xFFFE;

// Held as the base Object type that EnsureRenderPathMaterial fills in, so
// GetPrePassLightingMaterial casts it back on each call.
Object* g_LightingMaterial = nullptr;

struct PrePassNames
{
    FastPropertyName lightPos, lightDir, lightColor, lightTexture0, lightBuffer, lightAsQuad, shadowMapTexture;
    FastPropertyName lightTextureB0, cameraDepth, lastCameraDepth, cameraNormals, lastCameraNormals;
};
PrePassNames g_Names;

// The names are interned at start-up; the lighting material lives for the process once
// made, and clean-up only forgets it.
const InitCleanupRegistration s_PrePassRegistration([](void*) { InitPrePassPropertyNames(); },
                                                    [](void*) { ClearPrePassLightingMaterial(); }, 0);

// The base and the final pass both pick the sub-shader through here. They have to agree, or an
// object would be written to the normals but left out of the final image, or the reverse.
int32_t ResolvePrePassSubShader(const RenderObjectData& object)
{
    return ResolveRenderPathSubShader(object, Vantrel::kRenderPathPrePass);
}

// The message promises forward shading for this render, so a caller must also take a path that
// ends in FallBackToForward. It is logged once, not on every frame.
void LogTextureShortage(const char* name)
{
    LogStringOnce(FormatString("The light pre-pass could not get its \"%s\" texture; this camera render draws "
                               "its opaque objects with forward shading.",
                               name)
                      .c_str(),
                  kLogFlagError);
}

// One render of the loop.
class PrePassLoop
{
public:
    // Binds the global pass context by reference, so g_ShaderPassContext must exist before a loop
    // is made, and must outlive it.
    PrePassLoop(RenderLoopContext& context, RenderObjectDataList& objects, PathLoopResults& results)
        : m_Context(context), m_Camera(*context.camera), m_Objects(objects), m_Results(results),
          m_Device(GetGfxDevice()), m_PassContext(*g_ShaderPassContext)
    {
    }

    void Run();

private:
    RenderTexture* RenderBase(RenderTexture* target, const LayerStencilTable& table, bool& receiversNeedShadows,
                              MinMaxAABB& receiverBounds);
    void RenderLighting(DeferredLightList& lights, RenderTexture* target, TextureID depthID, RenderTexture* depth,
                        RenderTexture* normals, const Vector4f& shadowData, const LayerStencilTable& table,
                        bool receiversNeedShadows);
    void RenderFinal(RenderTexture* target, RenderTexture* lightBuffer, bool hdr);
    void RunEvent(int32_t event) { RunCommandBuffers(m_Camera, event); }
    bool EnsureLightBuffer(RenderTexture* target);
    // Hands the whole opaque list to the forward loop, clearing first (no texture).
    void FallBackToForward();

    RenderLoopContext& m_Context;
    Camera& m_Camera;
    RenderObjectDataList& m_Objects;
    PathLoopResults& m_Results;
    GfxDevice& m_Device;
    ShaderPassContext& m_PassContext;
    // Set by RenderLighting. When it is null the lights are skipped and the final pass reads a
    // built-in texture.
    Material* m_LightingMaterial = nullptr;
    RenderTexture* m_LightBuffer = nullptr;
    // Stays set for the rest of the render once the buffer could not be made, so later lights
    // neither ask again nor log again, and Run knows to fall back.
    bool m_LightBufferFailed = false;
};

void PrePassLoop::FallBackToForward()
{
    // RenderBase may already have put objects here. The forward loop below draws the full list, so
    // keeping them would have the caller draw them a second time.
    if (m_Results.leftovers != nullptr)
        m_Results.leftovers->clear();
    // Run clears this flag for the base and lighting passes, so it has to be set again before the
    // forward loop draws.
    m_PassContext.flag = 1;
    DoForwardRenderLoop(m_Context, m_Objects, true, false, m_Context.cullResults->activeLights, true, 0);
}

void PrePassLoop::Run()
{
    // The results are reset before the first return, so the caller never reads textures left from
    // an earlier render.
    m_Results.depthTexture = nullptr;
    m_Results.depthNormalsTexture = nullptr;
    m_Results.depthHasOwnBuffer = false;
    if (m_Context.cullResults == nullptr)
        return;

    // Mode 1 asks for front-to-back order outright. Mode 0 takes it except on PowerVR graphics
    // chips, and any other mode goes without distance buckets.
    const int32_t sortMode = m_Camera.GetOpaqueSortMode();
    const bool frontToBack = sortMode == 1 || (sortMode == 0 && GetGraphicsCaps().gles.isPowerVR == 0);
    JobFence sortFence;
    // The sort may still be running in jobs when this returns. The object list must not be read or
    // changed until the SyncFence below; the steps in between only use the camera, the target and
    // the layers.
    ParallelSortAsync(m_Objects.data(), m_Objects.data() + m_Objects.size(), PrePassObjectLess{frontToBack},
                      sortFence);

    const Vector4f shadowData = SetLightingPathSceneValues(m_Camera, false);

    RenderTexture* target = AsRenderTexture(m_Camera.GetCurrentTargetTexture());
    if (target != nullptr)
        target->Create();

    // One table serves both sides: RenderBase writes the layer bits into the stencil with it and
    // the light passes test against them, so it must not change between the two.
    LayerStencilTable table;
    BuildLayerStencilTable(GetLightExcludedLayers(), table);

    m_PassContext.flag = 0;
    SyncFence(sortFence);
    bool receiversNeedShadows = false;
    const float inf = std::numeric_limits<float>::infinity();
    // An inside-out box, so the first receiver added sets it exactly. If none is added, the
    // minimum stays above the maximum, which is what the test after RenderBase looks for.
    MinMaxAABB receiverBounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    RenderTexture* normals = RenderBase(target, table, receiversNeedShadows, receiverBounds);
    if (normals == nullptr)
    {
        // RenderBase returns null before it draws or hands on any object, and no lights are
        // prepared yet, so nothing has to be released here.
        FallBackToForward();
        return;
    }
    if (receiverBounds.m_Min.x <= receiverBounds.m_Max.x)
    {
        // Padding each side by 0.01 gives a flat receiver some thickness: a floor with y from 0 to
        // 0 becomes -0.01 to 0.01.
        const Vector3f grow(0.01f, 0.01f, 0.01f);
        receiverBounds = MinMaxAABB(receiverBounds.m_Min - grow, receiverBounds.m_Max + grow);
    }

    DeferredLightList lights;
    // Comes after the base pass because it needs the finished receiver bounds. From here on, each
    // way out of Run has to call ReleaseDeferredLights.
    PrepareDeferredLights(lights, m_Context.cullResults->activeLights, *m_Context.cullResults,
                          m_Context.shadowMapCache, receiverBounds);

    RenderTexture* depth = nullptr;
    TextureID depthID;
    const bool fullDepth = HasFullDepthTextureSupport();
    const bool lowestLevel = m_Device.GetRenderer() == kGfxRendererOpenGLES20;
    RenderSurfaceBase* normalsColor = normals->GetColorSurface();
    RenderSurfaceBase* targetDepth =
        target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    if (lowestLevel)
    {
        // The lowest OpenGL ES level cannot read the scene's depth: the objects draw it again.
        dynamic_array<int32_t> order(m_Objects.size(), kMemDynamicArray);
        // The list is already sorted, so the order handed over is simply 0, 1, 2 and so on.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int32_t>(i);
        depth = RenderBasePassDepth(m_Context, m_Objects, order, m_PassContext);
        if (depth != nullptr)
        {
            m_Results.depthTexture = depth;
            m_Results.depthHasOwnBuffer = true;
            // The leftovers' depth below must then land in this separate texture, since that is
            // the one the lights will read.
            normalsColor = depth->GetColorSurface();
            targetDepth = depth->GetDepthSurface();
        }
    }
    if (m_Results.leftovers != nullptr && fullDepth)
    {
        const ActiveLights& active = m_Context.cullResults->activeLights;
        const bool mainShadows = active.hasMainLight != 0 && !active.lights.empty() &&
                                 active.lights[0].sharedData != nullptr &&
                                 active.lights[0].sharedData->m_Shadows.m_Type != 0;
        const bool depthAsked = (m_Camera.GetDepthTextureMode() & Camera::kDepthTextureModeDepth) != 0;
        // Leftovers were not drawn by the base pass, so their depth is still absent. It is added
        // only when the main light casts shadows or the camera asked for a depth texture, and
        // before the depth is resolved.
        if (mainShadows || depthAsked)
            RenderLeftoverDepth(m_Context, normals, *m_Results.leftovers, normalsColor, targetDepth,
                                normals->GetWidth(), normals->GetHeight(), depthAsked);
    }
    if (!lowestLevel)
    {
        RenderTexture* resolved = nullptr;
        TextureID resolvedID;
        ResolveDeferredDepth(m_Device, *m_Context.renderLoop,
                             target != nullptr ? target->GetDepthFormat() : kDepthFormat24, resolved, resolvedID,
                             m_Results.depthHasOwnBuffer);
        if (resolved != nullptr)
            m_Results.depthTexture = depth = resolved;
    }
    // The camera made its own depth texture before the loop: without a resolved one the
    // lights read that.
    if (depth == nullptr)
        depth = AsRenderTexture(m_Camera.GetDepthTexture());
    if (depth != nullptr)
        depthID = depth->GetTextureID();
    const bool lightsToDraw = !lights.entries.empty() || lights.hasMainLight;
    // With no light to draw, or no lighting material, the loop goes on without depth, since only
    // the lights need it.
    if (depth == nullptr && lightsToDraw && GetPrePassLightingMaterial() != nullptr)
    {
        // Nothing to read the scene's depth from: the lights could not find their pixels.
        LogTextureShortage("Deferred Depth");
        ReleaseDeferredLights(lights);
        FallBackToForward();
        return;
    }

    RenderLighting(lights, target, depthID, depth, normals, shadowData, table, receiversNeedShadows);
    if (m_LightBufferFailed)
    {
        ReleaseDeferredLights(lights);
        FallBackToForward();
        return;
    }
    m_PassContext.flag = 1;
    if (m_Camera.GetClearStencilAfterLightingPass())
    {
        RenderTexture::SetActive(target);
        m_Device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }
    RenderFinal(target, m_LightBuffer, m_Camera.GetHDRActive());
    if ((m_Camera.GetDepthTextureMode() & Camera::kDepthTextureModeDepthNormals) != 0)
    {
        m_Results.depthNormalsTexture = RenderCombinedDepthNormals(m_Context);
        // Puts the camera's target back after the depth and normals step, for whatever is drawn
        // after this loop.
        RenderTexture::SetActive(target);
    }
    // The last object drawn may have left mirrored winding set. The view and the winding go back
    // to the camera's normal state for the code that follows.
    m_Device.SetViewMatrix(m_Context.worldToCamera);
    ApplyOddNegativeScale(m_Device, false);
    m_Device.SetOddNegativeScale(false);
    ReleaseDeferredLights(lights);
}

RenderTexture* PrePassLoop::RenderBase(RenderTexture* target, const LayerStencilTable& table,
                                       bool& receiversNeedShadows, MinMaxAABB& receiverBounds)
{
    const float shadowDistance =
        m_Context.shadowCullData != nullptr ? m_Context.shadowCullData->shadowDistance : 0.0f;
    m_Device.SetOddNegativeScale(false);
    // Write mask 0xEF is 0xFF without 0x10, the bit that marks a light's volume. The geometry pass
    // thus leaves that bit alone whatever reference an object has.
    DeviceStencilState* baseStencil = MakeLightingPathStencil(m_Device, true, 0xFF, kLightingPathStencilGeometryWriteMask, 8, 2, 0, 0);

    RenderTexture* normals = GetLightingPathTexture("Deferred NormalsSpec", -1, -1, kDepthFormatNone,
                                                    kRTFormatARGB32, 0);
    if (normals == nullptr)
    {
        LogTextureShortage("Deferred NormalsSpec");
        return nullptr;
    }
    // A camera that clears nothing keeps the depth already in the target, so that depth is neither
    // discarded nor cleared. The normals texture is still cleared, as its old content belongs to
    // something else.
    const bool keepDepth = m_Camera.GetClearFlags() == Camera::kClearNothing;
    RenderSurfaceBase* color = normals->GetColorSurface();
    RenderSurfaceBase* depth = target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    RenderTexture::DiscardContents(normals, true, false);
    if (!keepDepth && target != nullptr)
        RenderTexture::DiscardContents(target, false, true);
    // The normals texture is paired with the target's own depth surface. The lighting pass uses
    // the same surface and so finds the depth and stencil written here.
    RenderTexture::SetActiveSurfaces(1, &color, depth, &normals, 0, -1, 0);
    m_Context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTexturePrePassNormalsSpec, normals);
    m_Device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    m_Device.SetViewMatrix(m_Context.worldToCamera);
    RunEvent(kCameraEventBeforeGBuffer);

    const ReflectionProbeBlendInfo defaultProbes = GetLoopDefaultReflectionProbeBlendInfo();
    ReflectionProbeBlendInfo probes;
    BatchRenderer batch;
    ReflectionProbeParamsState probeState(batch);
    GeometryPassState pass;
    // Reserves room for one leftover in sixteen objects, so 1600 objects reserve 100 more places.
    // It is only a guess; the list still grows when there are more.
    if (m_Results.leftovers != nullptr)
        m_Results.leftovers->reserve(m_Results.leftovers->size() + m_Objects.size() / 16);

    for (RenderObjectData& object : m_Objects)
    {
        // RenderFinal skips the same records. They aren't added to the leftovers either, so
        // nothing draws them.
        if (object.node == nullptr || object.node->renderer == nullptr || object.material == nullptr)
            continue;
        BaseRenderer& renderer = *object.node->renderer;
        const bool withinShadowRange = IsWithinShadowRange(object, m_Context.worldToCamera, shadowDistance);
        const bool receives = withinShadowRange && renderer.GetReceiveShadows();
        const int32_t subShader = ResolvePrePassSubShader(object);
        const Vantrel::SubShader* sub = GetObjectSubShader(object, subShader);
        if (sub == nullptr)
        {
            // A leftover drawn later by the forward loop can still receive shadows, so its bounds
            // count here too. The flag tells the light passes that someone besides this loop's
            // objects needs them.
            if (receives)
            {
                receiverBounds.Encapsulate(MinMaxAABB(object.node->worldAABB));
                receiversNeedShadows = true;
            }
            if (m_Results.leftovers != nullptr)
                m_Results.leftovers->push_back(object);
            continue;
        }
        const bool changed = BeginGeometryPassObject(pass, object, subShader, batch, m_Device, m_PassContext);
        GetRendererReflectionProbeBlendInfo(renderer, object.node->worldAABB, defaultProbes, probes);
        probeState.Apply(probes);

        const bool lightmapped = object.lightmapIndices[0] < kPrePassLightmapNone || object.lightmapIndices[1] < kPrePassLightmapNone;
        const uint32_t ref =
            LightingPathStencilRef(lightmapped || RendererUsesProbesForLightingPath(renderer), withinShadowRange,
                                  table.BitOfLayer(renderer.GetLayer()));
        // Lightmaps are not set up in this pass; RenderFinal does that. Bounds are passed only for
        // receivers, so other objects don't widen the area that shadows must cover.
        DrawGeometryPassObject(pass, object, *sub, Vantrel::kLightModePrePassBase, ref, changed, false, baseStencil,
                               batch, m_Device, m_PassContext, receives ? &receiverBounds : nullptr);
    }
    // Batched draws may still be waiting. They must reach the device before the event, or command
    // buffers would run on an incomplete normals texture.
    batch.Flush();
    RunEvent(kCameraEventAfterGBuffer);
    return normals;
}

// Makes the light buffer on first use and returns whether it can be drawn into. It is bound with
// the depth surface of the base pass, whose stencil marks the lights test.
bool PrePassLoop::EnsureLightBuffer(RenderTexture* target)
{
    if (m_LightBuffer != nullptr)
        return true;
    if (m_LightBufferFailed)
        return false;
    const bool hdr = m_Camera.GetHDRActive();
    m_LightBuffer = GetLightingPathTexture("Light Buffer", -1, -1, kDepthFormatNone,
                                           hdr ? m_Device.GetDefaultHDRRTFormat() : kRTFormatARGB32, 0);
    if (m_LightBuffer == nullptr)
    {
        m_LightBufferFailed = true;
        LogTextureShortage("Light Buffer");
        return false;
    }
    RenderSurfaceBase* color = m_LightBuffer->GetColorSurface();
    RenderSurfaceBase* depth = target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    RenderTexture::DiscardContents(m_LightBuffer, true, false);
    RenderTexture::SetActiveSurfaces(1, &color, depth, &m_LightBuffer, 0, -1, 0);
    const float v = hdr ? 0.0f : 1.0f;
    m_Device.Clear(kGfxClearColor, ColorRGBAf(v, v, v, v), 1.0f, 0);
    return true;
}

void PrePassLoop::RenderLighting(DeferredLightList& lights, RenderTexture* target, TextureID depthID,
                                 RenderTexture* depth, RenderTexture* normals, const Vector4f& shadowData,
                                 const LayerStencilTable& table, bool receiversNeedShadows)
{
    const QualitySettings* quality = FindQualitySettings();
    const int32_t shadowsQuality = quality != nullptr ? quality->GetCurrent().shadows : 0;
    m_LightingMaterial = GetPrePassLightingMaterial();
    const bool hdr = m_Camera.GetHDRActive();
    if (m_LightingMaterial != nullptr)
    {
        LoadLightVolumeMeshes();
        ShaderPropertySheet& sheet = m_PassContext.properties;
        if (HasFullDepthTextureSupport() && depth != nullptr)
        {
            const float texelW = target != nullptr && target->GetWidth() > 0 ? 1.0f / target->GetWidth() : 0.0f;
            const float texelH = target != nullptr && target->GetHeight() > 0 ? 1.0f / target->GetHeight() : 0.0f;
            sheet.SetTextureWithExplicitSize(g_Names.cameraDepth, depthID, normals->GetWidth(), normals->GetHeight(),
                                             texelW, texelH);
            sheet.SetTextureWithExplicitSize(g_Names.lastCameraDepth, depthID, normals->GetWidth(),
                                             normals->GetHeight(), texelW, texelH);
        }
        // Both names get the same normals, so shaders reading either the current or the last
        // camera texture see this render.
        sheet.SetTexture(g_Names.cameraNormals, normals);
        sheet.SetTexture(g_Names.lastCameraNormals, normals);

        // Light volumes have to be filled to cover their pixels, so wireframe is off while lights
        // draw and put back afterwards.
        const bool wireframe = m_Device.GetWireframe();
        m_Device.SetWireframe(false);
        m_Device.SetOddNegativeScale(false);
        DeviceStencilState* stencilOff = MakeLightingPathStencil(m_Device, false, 0xFF, 0xFF, 8, 0, 0, 0);
        const Matrix4x4f savedWorld = m_Device.GetWorldMatrix();
        const Matrix4x4f savedView = m_Device.GetViewMatrix();
        const Matrix4x4f savedProjection = m_Device.GetProjectionMatrix();
        m_Device.SetWorldMatrix(Matrix4x4f::identity);

        RunEvent(kCameraEventBeforeLighting);
        LightingPathLightPass pass;
        pass.context = &m_Context;
        pass.material = m_LightingMaterial;
        // HDR is handled by choosing another pass of the material. That is why setBlendFactors
        // keeps its default of false here.
        pass.materialPass = hdr ? 1 : 0;
        pass.hdr = hdr;
        pass.shadowsQuality = shadowsQuality;
        pass.target = target;
        pass.stencilOff = stencilOff;
        pass.savedView = savedView;
        pass.savedProjection = savedProjection;
        pass.shadowData = shadowData;
        pass.layerTable = &table;
        pass.receiversNeedShadows = receiversNeedShadows;
        // The null checks come before EnsureLightBuffer, so an empty entry doesn't cause a buffer
        // to be made. The buffer is stored in the pass on each call because it doesn't exist when
        // the pass is filled in.
        auto render = [&](const DeferredLightEntry& entry)
        {
            // The light buffer is made by the first light that draws.
            if (entry.light == nullptr || entry.light->sharedData == nullptr || !EnsureLightBuffer(target))
                return;
            pass.lightBuffer = m_LightBuffer;
            RenderLightingPathLight(pass, entry, m_PassContext);
        };
        for (const DeferredLightEntry& entry : lights.entries)
            render(entry);
        if (lights.hasMainLight)
            render(lights.mainLight);

        // The last light's shadow keywords and fade values would otherwise carry over into the
        // final pass. The fade keeps its x and y from the scene's shadow data.
        SetNoShadowKeywords(m_PassContext);
        SetLightingPathBuiltinVector("talvo_LightmapFade", Vector4f(shadowData.x, shadowData.y, 1.0f, 1.0f));
        m_Device.SetStencilState(stencilOff, 0);
        if (m_LightBuffer != nullptr)
            m_Context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTexturePrePassLight, m_LightBuffer);
        RunEvent(kCameraEventAfterLighting);
        // Undoes the state saved before the lights, since the final pass relies on the camera's
        // view and projection.
        m_Device.SetProjectionMatrix(savedProjection);
        m_Device.SetViewMatrix(savedView);
        m_Device.SetWorldMatrix(savedWorld);
        m_Device.SetWireframe(wireframe);
    }
    if (m_LightBuffer == nullptr && m_LightingMaterial != nullptr)
    {
        // No light drew: a small buffer that means "no light" stands in.
        RenderTexture* fake = GetLightingPathTexture("Fake Light Buffer", 16, 16, kDepthFormatNone, kRTFormatARGB32, 0);
        if (fake != nullptr)
        {
            RenderTexture::SetActive(fake);
            const float v = hdr ? 0.0f : 1.0f;
            m_Device.Clear(kGfxClearColor, ColorRGBAf(v, v, v, v), 1.0f, 0);
            m_Context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTexturePrePassLight, fake);
            m_LightBuffer = fake;
        }
    }
}

// Draws each object's final passes into the camera's target, reading the light buffer. It walks
// the same sorted list with the same skips as RenderBase, so both passes cover the same objects.
void PrePassLoop::RenderFinal(RenderTexture* target, RenderTexture* lightBuffer, bool hdr)
{
    m_Device.SetOddNegativeScale(false);
    RenderTexture::SetActive(target);
    m_Camera.ClearNoSkybox(true);
    ShaderPropertySheet& sheet = m_PassContext.properties;
    if (lightBuffer != nullptr)
        sheet.SetTextureWithScaleOffset(g_Names.lightBuffer, lightBuffer, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    else
        sheet.SetTextureWithScaleOffset(g_Names.lightBuffer, hdr ? GetBlackTexture() : GetWhiteTexture(),
                                        Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RunEvent(kCameraEventBeforeFinalPass);
    SetLightmapDecodeValues(m_PassContext);

    BatchRenderer batch;
    SHParamsState shState(batch);
    LightmapSTState lightmapST(batch);
    // Stays all zero when there are no render settings; otherwise it holds the scene's ambient
    // probe, used for objects without a light probe of their own.
    float ambientSH[kSHCoefficientCount] = {};
    if (const RenderSettings* settings = FindRenderSettings())
        std::memcpy(ambientSH, settings->m_AmbientProbeRuntime.sh, sizeof(ambientSH));
    // Equal to no object's state, so the first object always sets its LOD fade, winding and pass.
    PrePassDrawState previous = NoPrePassDrawState();
    int32_t lastPass = -1;
    PassBindings bindings;
    bool haveBindings = false;

    for (RenderObjectData& object : m_Objects)
    {
        if (object.node == nullptr || object.node->renderer == nullptr || object.material == nullptr)
            continue;
        const int32_t subShader = ResolvePrePassSubShader(object);
        const Vantrel::SubShader* sub = GetObjectSubShader(object, subShader);
        if (sub == nullptr)
            continue;
        BaseRenderer& renderer = *object.node->renderer;
        const PrePassDrawState state = MakePrePassDrawState(object, subShader);
        bool changed = false;
        if (!PrePassStateEquals(state, previous))
        {
            // Draws already queued belong to the old state and must go out before the LOD fade and
            // winding change.
            batch.Flush();
            previous = state;
            ApplyLODFade(m_Device, m_PassContext, state.lodFade);
            ApplyOddNegativeScale(m_Device, object.IsOddNegativeScale());
            changed = true;
        }
        lightmapST.Apply(renderer, object.staticBatchIndex != 0);
        SphericalHarmonicsL2 sh;
        // The probe is sampled only for renderers that use probes. If that fails, the ambient
        // values replace whatever is in sh.
        if (!(RendererUsesProbesForLightingPath(renderer) && renderer.GetLightProbeSH(object.node->worldAABB, sh)))
            std::memcpy(sh.sh, ambientSH, sizeof(ambientSH));
        shState.Apply(sh.sh);
        for (int32_t i = 0; i < sub->GetPassCount(); ++i)
        {
            Vantrel::Pass* pass = sub->GetPass(i);
            if (pass->GetLightMode() != Vantrel::kLightModePrePassFinal)
                continue;
            // The pass is applied again only when needed. Neighbours with equal state and one
            // final pass share a single setup, while a sub-shader with final passes 3 and 4
            // switches for every object.
            if (changed || i != lastPass)
            {
                batch.Flush();
                SetupObjectLightmaps(object.lightmapIndices[0], object.lightmapIndices[1], m_PassContext);
                bindings = PassBindings();
                bindings.channels = object.material->SetPassWithShader(*pass, m_PassContext, object.shader, i);
                bindings.flags = kPassFlagCanBatch;
                haveBindings = HasChannelBindings(bindings.channels);
                lastPass = i;
                // Cleared once a pass is applied. Further passes of the same object are still
                // applied, because their index differs from lastPass.
                changed = false;
            }
            if (haveBindings)
                batch.Add(&renderer, *object.node, object.subsetIndex, bindings);
        }
    }
    batch.Flush();
    RunEvent(kCameraEventAfterFinalPass);
}
} // namespace

// Sorts so that objects sharing state end up next to each other, which lets the passes batch them.
// Each key is consulted only when all earlier ones are equal.
bool PrePassObjectLess::operator()(const RenderObjectData& a, const RenderObjectData& b) const
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    // The distance bucket is the top byte of the float, so it is coarse: 2.0 and 7.9 both give
    // 0x40 and 8.0 gives 0x41. Within a bucket, lightmaps and static batches decide.
    if (const int order = CompareOpaqueBatchKeys(a, b, frontToBack))
        return order < 0;
    // Compares instance IDs, not addresses, so the order doesn't depend on where materials sit in
    // memory. A null material counts as 0.
    if (a.material != b.material)
        return (a.material != nullptr ? a.material->GetInstanceID() : 0) <
               (b.material != nullptr ? b.material->GetInstanceID() : 0);
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    // The last tie-break. Records that compare equal could come out in either order, depending on
    // how the sort was split into jobs.
    return a.secondaryOrder > b.secondaryOrder;
}

// Returns null without graphics settings or when no material could be made, and callers must
// check. Run and RenderLighting both call it in one render and get the shared material.
Material* GetPrePassLightingMaterial()
{
    GraphicsSettings* graphics = FindGraphicsSettings();
    if (graphics == nullptr)
        return nullptr;
    EnsureRenderPathMaterial(graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred), g_LightingMaterial, 2);
    return dynamic_cast<Material*>(g_LightingMaterial);
}

void ClearPrePassLightingMaterial()
{
    g_LightingMaterial = nullptr;
}

void InitPrePassPropertyNames()
{
    FastPropertyName::Init(g_Names.lightPos, "_LightPos");
    FastPropertyName::Init(g_Names.lightDir, "_LightDir");
    FastPropertyName::Init(g_Names.lightColor, "_LightColor");
    FastPropertyName::Init(g_Names.lightTexture0, "_LightTexture0");
    FastPropertyName::Init(g_Names.lightBuffer, "_LightBuffer");
    FastPropertyName::Init(g_Names.lightAsQuad, "_LightAsQuad");
    FastPropertyName::Init(g_Names.shadowMapTexture, "_ShadowMapTexture");
    FastPropertyName::Init(g_Names.lightTextureB0, "_LightTextureB0");
    FastPropertyName::Init(g_Names.cameraDepth, "_CameraDepthTexture");
    FastPropertyName::Init(g_Names.lastCameraDepth, "_LastCameraDepthTexture");
    FastPropertyName::Init(g_Names.cameraNormals, "_CameraNormalsTexture");
    FastPropertyName::Init(g_Names.lastCameraNormals, "_LastCameraNormalsTexture");
}

void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, PathLoopResults& results)
{
    // Covers a render that comes before the start-up registration has run. All names are interned
    // together, so testing one of them is enough.
    if (!g_Names.lightBuffer.IsValid())
        InitPrePassPropertyNames();
    PrePassLoop loop(context, objects, results);
    loop.Run();
}
