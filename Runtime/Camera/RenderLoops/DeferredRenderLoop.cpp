/*
 * Renders the opaque objects of one camera with deferred shading. DoDeferredRenderLoop builds a
 * DeferredLoop for a single call, whose Run sorts the objects, draws those with a deferred
 * sub-shader into the G-buffer, prepares the lights' shadows, makes the scene's depth readable,
 * adds reflections and lights to the light buffer and, without HDR, brings that buffer to the
 * target. With HDR the camera's target itself serves as the light buffer. Objects without a
 * deferred sub-shader go to the leftover list, and when the needed textures cannot be had the
 * whole render is handed to the forward loop.
 */
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightingPathLight.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/PassDrawHelpers.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/LightmapSetup.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

using Talvo::Material;

const char* const kDeferredReflectionsTextureError = "Failed to create RenderTexture with format %d";

namespace
{
constexpr int32_t kDeferredDepthTextureModeDepth = 1;
constexpr int32_t kDeferredDepthTextureModeDepthNormals = 2;
constexpr int32_t kRTFormatARGB2101010 = 8;
constexpr int32_t kGBufferTargetCount = 4;

// Filled on demand through EnsureRenderPathMaterial and held as plain objects, so the two getters
// cast them to Material at each call.
Object* g_DeferredShadingMaterial = nullptr;
Object* g_DeferredReflectionsMaterial = nullptr;

// Interned shader property names, set together by InitDeferredPropertyNames. The public functions
// test srcBlend alone to learn whether the whole set is ready, so it must not be set anywhere
// else.
struct DeferredNames
{
    FastPropertyName lightPos, lightDir, lightColor, lightTexture0, lightBuffer, lightAsQuad, stencilNonBackground;
    FastPropertyName shadowMapTexture, cameraDepth, cameraNormals, lastCameraDepth, lastCameraNormals;
    FastPropertyName cameraReflections, gBuffer[kGBufferTargetCount], srcBlend, dstBlend;
};
DeferredNames g_DeferredNames;

const InitCleanupRegistration s_DeferredRegistration([](void*) { InitDeferredPropertyNames(); },
                                                     [](void*) { ClearDeferredMaterials(); }, 0);

// Logged once only, since a shortage would otherwise repeat the message at each render of the
// camera.
void LogDeferredTextureShortage(const char* name)
{
    LogStringOnce(FormatString("Deferred shading could not get its \"%s\" texture; this camera render draws its "
                               "opaque objects with forward shading.",
                               name)
                      .c_str(),
                  kLogFlagError);
}

// One render of the loop.
class DeferredLoop
{
public:
    // Takes references only, so context, objects and results must outlive the loop.
    // g_ShaderPassContext must already be set, because it is dereferenced here.
    DeferredLoop(RenderLoopContext& context, RenderObjectDataList& objects, PathLoopResults& results)
        : m_Context(context), m_Camera(*context.camera), m_Objects(objects), m_Results(results),
          m_Device(GetGfxDevice()), m_PassContext(*g_ShaderPassContext)
    {
    }

    void Run();

private:
    bool RenderGBuffer(RenderTexture* target, const LayerStencilTable& table, bool& anyLeftoverReceiver,
                       MinMaxAABB& receiverBounds, bool hdr, bool reflectionsOn);
    void RenderLights(DeferredLightList& lights, RenderTexture* target, const Vector4f& shadowData,
                      const LayerStencilTable& table, bool anyLeftoverReceiver);
    void RenderFinal(RenderTexture* target);
    void FallBackToForward();
    void RunEvent(int32_t event) { RunCommandBuffers(m_Camera, event); }

    RenderLoopContext& m_Context;
    Camera& m_Camera;
    RenderObjectDataList& m_Objects;
    PathLoopResults& m_Results;
    GfxDevice& m_Device;
    ShaderPassContext& m_PassContext;
    Material* m_Material = nullptr;
    // Slots 0 to 2 are lent by the pool. Slot 3 is the light buffer: a pool texture without HDR,
    // the camera's target with HDR, and in that case null when the camera draws to the back
    // buffer.
    RenderTexture* m_GBuffer[kGBufferTargetCount] = {};
    bool m_HDR = false;
};

void DeferredLoop::FallBackToForward()
{
    // The forward loop below gets the full object list, leftovers included. Objects still kept in
    // the leftover list would be handed on a second time, so it is emptied first.
    if (m_Results.leftovers != nullptr)
        m_Results.leftovers->clear();
    m_PassContext.flag = 1;
    DoForwardRenderLoop(m_Context, m_Objects, true, false, m_Context.cullResults->activeLights, true, 0);
}

// The order of the steps follows from what each one needs: the receiver bounds come out of the
// G-buffer pass, the shadow maps are prepared from those bounds, and the lights need both the maps
// and a readable depth that already contains the leftovers.
void DeferredLoop::Run()
{
    // Cleared before the first early return, so the caller does not take up a texture from an
    // earlier render.
    m_Results.depthTexture = nullptr;
    m_Results.depthNormalsTexture = nullptr;
    m_Results.depthHasOwnBuffer = false;
    m_Material = GetDeferredShadingMaterial();
    if (m_Material == nullptr || m_Context.cullResults == nullptr)
        return;

    // The sort runs as a job while the settings, materials and stencil table are set up. Until
    // SyncFence returns, m_Objects is being reordered and must be neither read nor changed here.
    JobFence sortFence;
    ParallelSortAsync(m_Objects.data(), m_Objects.data() + m_Objects.size(),
                      DeferredObjectLess{UsesDistanceBuckets(m_Camera.GetOpaqueSortMode())}, sortFence);
    const Vector4f shadowData = SetLightingPathSceneValues(m_Camera, true);

    RenderTexture* target = AsRenderTexture(m_Camera.GetCurrentTargetTexture());
    if (target != nullptr)
        target->Create();
    LayerStencilTable table;
    // Only a layer that some light leaves out needs a stencil bit, which is why the table is built
    // from the excluded layers and not from the layers in use.
    BuildLayerStencilTable(GetLightExcludedLayers(), table);
    const GraphicsSettings* graphics = FindGraphicsSettings();
    Material* reflections = GetDeferredReflectionsMaterial();
    const bool reflectionsOn = reflections != nullptr && graphics != nullptr &&
                               graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode != 0;
    m_PassContext.flag = 0;
    m_HDR = m_Camera.GetHDRActive();
    // The G-buffer pass sees 1 in z and w; the full shadow values are put back just before the
    // lights are drawn.
    SetLightingPathBuiltinVector("talvo_LightmapFade", Vector4f(shadowData.x, shadowData.y, 1.0f, 1.0f));
    SyncFence(sortFence);

    bool anyLeftoverReceiver = false;
    const float inf = std::numeric_limits<float>::infinity();
    // An inverted box stands for "no receivers": the first Encapsulate replaces both corners. If
    // nothing is added, min stays above max, which is what the test after the G-buffer pass looks
    // for.
    MinMaxAABB receiverBounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    if (!RenderGBuffer(target, table, anyLeftoverReceiver, receiverBounds, m_HDR, reflectionsOn))
    {
        FallBackToForward();
        return;
    }
    if (receiverBounds.m_Min.x <= receiverBounds.m_Max.x)
    {
        // The margin gives flat receivers some thickness: a floor lying at y = 0 spans -0.01 to
        // 0.01 afterwards.
        const Vector3f grow(0.01f, 0.01f, 0.01f);
        receiverBounds = MinMaxAABB(receiverBounds.m_Min - grow, receiverBounds.m_Max + grow);
    }
    DeferredLightList lights;
    PrepareDeferredLights(lights, m_Context.cullResults->activeLights, *m_Context.cullResults,
                          m_Context.shadowMapCache, receiverBounds);

    RenderSurfaceBase* targetColor =
        target != nullptr ? target->GetColorSurface() : m_Device.GetBackBufferColorSurface();
    RenderSurfaceBase* targetDepth =
        target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    // Leftovers were not drawn in the G-buffer pass, so their depth is added now, before the
    // resolve further down copies the surface. It is wanted when the camera asks for a depth
    // texture or when the main light is a directional one with shadows; otherwise the extra draws
    // are saved.
    const bool readsDepth = HasFullDepthTextureSupport();
    if (readsDepth && m_Results.leftovers != nullptr)
    {
        const ActiveLights& active = m_Context.cullResults->activeLights;
        const bool mainShadows = active.hasMainLight != 0 && !active.lights.empty() &&
                                 active.lights[0].sharedData != nullptr &&
                                 active.lights[0].sharedData->m_Type == kLightDirectional &&
                                 active.lights[0].sharedData->m_Shadows.m_Type != 0;
        const bool depthAsked = (m_Camera.GetDepthTextureMode() & kDeferredDepthTextureModeDepth) != 0;
        if (depthAsked || mainShadows)
        {
            RenderLeftoverDepth(m_Context, m_GBuffer[0], *m_Results.leftovers, m_GBuffer[0]->GetColorSurface(),
                                targetDepth, m_GBuffer[0]->GetWidth(), m_GBuffer[0]->GetHeight(), depthAsked);
            // RenderLeftoverDepth may have bound the first G-buffer target, so with HDR the
            // camera's own colour surface is bound again.
            if (m_HDR)
                RenderTexture::SetActiveSurfaces(1, &targetColor, targetDepth, &target, 0, -1, 0);
        }
    }
    RenderTexture* depth = nullptr;
    TextureID depthID;
    ResolveDeferredDepth(m_Device, *m_Context.renderLoop, target != nullptr ? target->GetDepthFormat() : kDepthFormat24,
                         depth, depthID, m_Results.depthHasOwnBuffer);
    // A texture resolved here is reported in the results. Otherwise the camera's existing depth
    // texture is merely borrowed, and the results keep their null.
    if (depth != nullptr)
        m_Results.depthTexture = depth;
    else
        depth = AsRenderTexture(m_Camera.GetDepthTexture());
    // With no lights and no reflections nothing below depends on the depth, so a missing texture
    // is then tolerated.
    if (depth == nullptr && (!lights.entries.empty() || lights.hasMainLight || reflectionsOn))
    {
        // Nothing to read the scene's depth from: the lights could not find their pixels.
        LogDeferredTextureShortage("Deferred Depth");
        // The shadow jobs have to go back here, because this exit skips the release at the end of
        // Run.
        ReleaseDeferredLights(lights);
        FallBackToForward();
        return;
    }
    ShaderPropertySheet& sheet = m_PassContext.properties;
    if (readsDepth && depth != nullptr)
    {
        const int32_t width = m_GBuffer[0]->GetWidth();
        const int32_t height = m_GBuffer[0]->GetHeight();
        // For a width of 1920 the texel width is 1 / 1920, about 0.00052. A zero dimension gives 0
        // instead of a division by zero.
        const float texelW = width > 0 ? 1.0f / width : 0.0f;
        const float texelH = height > 0 ? 1.0f / height : 0.0f;
        sheet.SetTextureWithExplicitSize(g_DeferredNames.cameraDepth, depth->GetTextureID(), width, height, texelW,
                                         texelH);
        sheet.SetTextureWithExplicitSize(g_DeferredNames.lastCameraDepth, depth->GetTextureID(), width, height,
                                         texelW, texelH);
    }
    for (int32_t i = 0; i < kGBufferTargetCount; ++i)
        sheet.SetTexture(g_DeferredNames.gBuffer[i], m_GBuffer[i]);

    if (reflectionsOn)
    {
        // Reflections go into the light buffer ahead of the lights, which are then blended over
        // them. If no texture could be made, null is passed on and BlendDeferredReflections draws
        // nothing.
        RenderTexture* reflectionsTexture = RenderDeferredReflections(m_Context, target);
        BlendDeferredReflections(m_Context, reflectionsTexture, m_GBuffer[3]);
    }
    SetLightingPathBuiltinVector("talvo_LightmapFade", shadowData);
    RenderLights(lights, target, shadowData, table, anyLeftoverReceiver);
    m_PassContext.flag = 1;
    // Without HDR the lighting sits in a buffer of its own and must still reach the target. With
    // HDR it is already there, so only the two events are raised, which keeps the command buffers
    // attached to them running in both modes.
    if (!m_HDR)
        RenderFinal(target);
    else
    {
        RunEvent(kCameraEventBeforeFinalPass);
        RunEvent(kCameraEventAfterFinalPass);
    }
    if ((m_Camera.GetDepthTextureMode() & kDeferredDepthTextureModeDepthNormals) != 0)
        m_Results.depthNormalsTexture = RenderCombinedDepthNormals(m_Context);
    RenderTexture::SetActive(target);
    // The G-buffer pass leaves its per-object marks in the target's stencil. A camera that asks
    // for it gets them cleared, so that later draws do not test against them.
    if (m_Camera.GetClearStencilAfterLightingPass())
        m_Device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    // The passes above may leave another view or winding set, so both are put back for whatever
    // the camera draws next.
    m_Device.SetViewMatrix(m_Context.worldToCamera);
    m_Device.SetOddNegativeScale(false);
    ApplyOddNegativeScale(m_Device, false);
    ReleaseDeferredLights(lights);
}

// Fails only while the textures are being acquired, before any object is drawn or any leftover
// recorded, so the caller can still start over with the forward loop.
bool DeferredLoop::RenderGBuffer(RenderTexture* target, const LayerStencilTable& table, bool& anyLeftoverReceiver,
                                 MinMaxAABB& receiverBounds, bool hdr, bool reflectionsOn)
{
    m_Device.SetOddNegativeScale(false);
    DeviceStencilState* gBufferStencil =
        MakeLightingPathStencil(m_Device, true, 0xFF, kLightingPathStencilGeometryWriteMask, 8, 2, 0, 0);

    const GBufferFormats formats = GetGBufferFormats();
    const int32_t created = hdr ? kGBufferTargetCount - 1 : kGBufferTargetCount;
    for (int32_t i = 0; i < created; ++i)
    {
        m_GBuffer[i] = GetLightingPathTexture("Deferred GBuffer", -1, -1, kDepthFormatNone, formats.format[i], 0,
                                              formats.readWrite[i]);
        if (m_GBuffer[i] == nullptr)
        {
            // What was obtained goes back at once; the render draws forward.
            for (int32_t j = 0; j < i; ++j)
            {
                // If slot 2 fails, for example, slots 0 and 1 are returned and nulled, and no
                // G-buffer texture stays lent.
                ReleaseLightingPathTexture(m_GBuffer[j]);
                m_GBuffer[j] = nullptr;
            }
            LogDeferredTextureShortage("Deferred GBuffer");
            return false;
        }
    }
    // Published in a loop of its own, once all textures are there, so that no slot of the render
    // loop points to a texture handed back after a failure.
    for (int32_t i = 0; i < created; ++i)
        m_Context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTextureGBuffer0 + i, m_GBuffer[i]);
    if (hdr)
    {
        m_GBuffer[3] = target;
        RenderTexture::SetActive(target);
        m_Camera.ClearNoSkybox(true);
    }

    // A camera that clears nothing builds on the depth already in the target, so that depth is
    // loaded and only the colours are cleared. In the other modes the old depth is discarded and
    // cleared.
    const bool keepDepth = m_Camera.GetClearFlags() == Camera::kClearNothing;
    const uint32_t activateFlags = kRTActivateColorDontLoad | (keepDepth ? 0u : kRTActivateDepthDontLoad);
    RenderSurfaceBase* colors[kGBufferTargetCount] = {};
    // A null slot can only be the fourth one, with HDR and no target texture; the back buffer then
    // takes its place.
    for (int32_t i = 0; i < kGBufferTargetCount; ++i)
        colors[i] = m_GBuffer[i] != nullptr ? m_GBuffer[i]->GetColorSurface() : m_Device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    // With HDR only the three created targets are bound for the clear to zero. The fourth is the
    // camera's target, whose background ClearNoSkybox has just laid down and which this clear
    // would wipe, so it joins the others afterwards.
    RenderTexture::SetActiveSurfaces(created, colors, depth, m_GBuffer, 0, -1, activateFlags);
    m_Device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    if (hdr)
        RenderTexture::SetActiveSurfaces(kGBufferTargetCount, colors, depth, m_GBuffer, 0, -1, activateFlags);

    m_Device.SetViewMatrix(m_Context.worldToCamera);
    RunEvent(kCameraEventBeforeGBuffer);

    BatchRenderer batch;
    SHParamsState shState(batch);
    LightmapSTState lightmapST(batch);
    SetLightmapDecodeValues(m_PassContext);
    ReflectionProbeBlendInfo probes = GetLoopDefaultReflectionProbeBlendInfo();
    ReflectionProbeParamsState probeState(batch);
    if (reflectionsOn)
    {
        // The reflections come from their own pass: the objects see none.
        for (ReflectionProbeBlendInfo::Probe& probe : probes.probes)
        {
            probe.texture = GetBlackCubeTextureID();
            probe.hdrDecode = GetTextureHDRDecodeValues(0, GetActiveColorSpace() == 1);
        }
    }
    probeState.Apply(probes);
    // The fallback for objects without probe lighting; it stays zero when there are no render
    // settings.
    float ambientSH[kSHCoefficientCount] = {};
    if (const RenderSettings* settings = FindRenderSettings())
        std::memcpy(ambientSH, settings->m_AmbientProbeRuntime.sh, sizeof(ambientSH));

    const float shadowDistance =
        m_Context.shadowCullData != nullptr ? m_Context.shadowCullData->shadowDistance : 0.0f;
    GeometryPassState pass;
    for (RenderObjectData& object : m_Objects)
    {
        // Such objects are dropped altogether and do not reach the leftover list either.
        if (object.node == nullptr || object.node->renderer == nullptr || object.material == nullptr)
            continue;
        BaseRenderer& renderer = *object.node->renderer;
        const bool withinShadowRange = IsWithinShadowRange(object, m_Context.worldToCamera, shadowDistance);
        const bool receiver = withinShadowRange && renderer.GetReceiveShadows();
        const int32_t subShader = ResolveRenderPathSubShader(object, Vantrel::kRenderPathDeferred);
        const Vantrel::SubShader* sub = GetObjectSubShader(object, subShader);
        if (sub == nullptr)
        {
            // A leftover that takes shadows still widens the bounds, because the shadow maps
            // prepared from them have to cover it as well. The flag later tells the light pass
            // that such an object exists.
            if (receiver)
            {
                receiverBounds.Encapsulate(MinMaxAABB(object.node->worldAABB));
                anyLeftoverReceiver = true;
            }
            if (m_Results.leftovers != nullptr)
                m_Results.leftovers->push_back(object);
            continue;
        }
        const bool probeLit = RendererUsesProbesForLightingPath(renderer);
        const bool changed = BeginGeometryPassObject(pass, object, subShader, batch, m_Device, m_PassContext);
        // An object that brings no state change would join the draws still pending in the batch.
        // If its shader forbids batching at this fade, the pending draws are flushed first.
        if (!changed && object.shader != nullptr && object.shader->IsBatchingDisabled(pass.previous.lodFade))
            batch.Flush();
        lightmapST.Apply(renderer, object.staticBatchIndex != 0);
        SphericalHarmonicsL2 sh;
        // The ambient values serve two cases: a renderer that does not use probes, for which no
        // query is made, and a query that finds nothing.
        if (!(probeLit && renderer.GetLightProbeSH(object.node->worldAABB, sh)))
            std::memcpy(sh.sh, ambientSH, sizeof(ambientSH));
        shState.Apply(sh.sh);
        // With the reflection pass on, the black probes applied before the loop stay in force for
        // the objects.
        if (!reflectionsOn)
        {
            ReflectionProbeBlendInfo rendererProbes;
            GetRendererReflectionProbeBlendInfo(renderer, object.node->worldAABB, GetLoopDefaultReflectionProbeBlendInfo(),
                                                rendererProbes);
            probeState.Apply(rendererProbes);
        }
        // The stencil reference carries what the light passes need to know about a pixel: whether
        // its object has baked or probe lighting, whether it lies within shadow range, and the bit
        // of its layer, which is -1 when the table gives the layer none.
        const uint32_t ref = LightingPathStencilRef(IsLightmappedObject(object) || probeLit, withinShadowRange,
                                                    table.BitOfLayer(renderer.GetLayer()));
        // Objects that take no shadows pass null instead of the bounds, so they do not widen the
        // area the shadow maps must cover.
        DrawGeometryPassObject(pass, object, *sub, Vantrel::kLightModeDeferred, ref, changed, true, gBufferStencil,
                               batch, m_Device, m_PassContext, receiver ? &receiverBounds : nullptr);
    }
    // Pending batches have to be drawn before the event, or its command buffers would run ahead of
    // the last objects.
    batch.Flush();
    RunEvent(kCameraEventAfterGBuffer);
    return true;
}

void DeferredLoop::RenderLights(DeferredLightList& lights, RenderTexture* target, const Vector4f& shadowData,
                                const LayerStencilTable& table, bool anyLeftoverReceiver)
{
    const QualitySettings* quality = FindQualitySettings();
    // Without quality settings shadows count as off, the same reading that PrepareDeferredLight
    // uses when it decides whether to start a job.
    const int32_t shadowsQuality = quality != nullptr ? quality->GetCurrent().shadows : 0;
    // Repeated at each render, since a volume mesh may have gone since the last one; volumes still
    // loaded cost only a lookup.
    LoadLightVolumeMeshes();
    ShaderPropertySheet& sheet = m_PassContext.properties;
    if (m_GBuffer[2] != nullptr)
    {
        sheet.SetTexture(g_DeferredNames.cameraNormals, m_GBuffer[2]);
        sheet.SetTexture(g_DeferredNames.lastCameraNormals, m_GBuffer[2]);
    }
    const bool wireframe = m_Device.GetWireframe();
    // Light volumes and quads must fill their whole area to light the pixels inside, so wireframe
    // is off for them and the old setting returns at the end.
    m_Device.SetWireframe(false);
    m_Device.SetOddNegativeScale(false);
    DeviceStencilState* stencilOff = MakeLightingPathStencil(m_Device, false, 0xFF, 0xFF, 8, 0, 0, 0);
    {
        // Lives until the inner block closes, so the matrices changed while drawing the lights are
        // put back once the last light and the closing event are done.
        DeviceMVPMatricesState savedMatrices(m_Device);
        LightingPathLightPass pass;
        pass.context = &m_Context;
        pass.material = m_Material;
        pass.materialPass = 0;
        pass.setBlendFactors = true;
        pass.hdr = m_HDR;
        pass.shadowsQuality = shadowsQuality;
        pass.lightBuffer = m_GBuffer[3];
        pass.target = target;
        pass.stencilOff = stencilOff;
        // Captured before the first light is drawn, so the pass keeps the camera's matrices
        // whatever a light's own drawing loads into the device.
        pass.savedView = m_Device.GetViewMatrix();
        pass.savedProjection = m_Device.GetProjectionMatrix();
        pass.shadowData = shadowData;
        // Points at the table in Run's frame, which outlives this pass.
        pass.layerTable = &table;
        pass.receiversNeedShadows = anyLeftoverReceiver;
        m_Device.SetWorldMatrix(Matrix4x4f::identity);
        RunEvent(kCameraEventBeforeLighting);
        for (const DeferredLightEntry& entry : lights.entries)
            RenderLightingPathLight(pass, entry, m_PassContext);
        // The main directional light last.
        if (lights.hasMainLight)
            RenderLightingPathLight(pass, lights.mainLight, m_PassContext);
        // Without these two resets the last light's shadow keywords and stencil test would reach
        // the command buffers of the next event and the passes after it.
        SetNoShadowKeywords(m_PassContext);
        m_Device.SetStencilState(stencilOff, 0);
        RunEvent(kCameraEventAfterLighting);
    }
    m_Device.SetWireframe(wireframe);
}

void DeferredLoop::RenderFinal(RenderTexture* target)
{
    m_Device.SetOddNegativeScale(false);
    RenderTexture::SetActive(target);
    const bool wireframe = m_Device.GetWireframe();
    m_Device.SetWireframe(false);
    ShaderPropertySheet& sheet = m_PassContext.properties;
    sheet.SetFloat(g_DeferredNames.stencilNonBackground, 128.0f);
    m_Camera.ClearNoSkybox(true);
    sheet.SetTextureWithScaleOffset(g_DeferredNames.lightBuffer,
                                    m_GBuffer[3] != nullptr ? static_cast<Texture*>(m_GBuffer[3]) : GetWhiteTexture(),
                                    Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RunEvent(kCameraEventBeforeFinalPass);
    // The source is null because the shader takes its input from the light buffer bound above.
    // Pass 1 of the shading material does this step, while pass 0 of the same material draws the
    // lights.
    Graphics::Blit(nullptr, target, m_Material, 1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RunEvent(kCameraEventAfterFinalPass);
    m_Device.SetWireframe(wireframe);
}

// The full-viewport quad of the reflection passes, drawn with the applied pass.
void DrawReflectionsQuad(Camera& camera, const VertexChannelBindings& bindings)
{
    // The same distance as for the light quads, so the corner positions carried in the normals lie
    // just beyond the near plane here too.
    DrawLightScreenQuad(camera, bindings, 0.0f, 1.0f, 0.0f, 1.0f, camera.GetProjectionNear() * 1.001f);
}
} // namespace

// Orders and formats ------------------------------------------------------------------------------

bool UsesDistanceBuckets(int32_t opaqueSortMode)
{
    // Mode 1 uses buckets on any GPU, mode 0 uses them except on PowerVR, and any other mode does
    // without.
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && GetGraphicsCaps().gles.isPowerVR == 0);
}

// Each key decides only when all keys before it are equal, so an object with sortingKey 1 comes
// before one with 2 whatever their queues or distances are. Objects equal in every key compare
// false both ways, which a sort needs from its ordering.
bool DeferredObjectLess::operator()(const RenderObjectData& a, const RenderObjectData& b) const
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    if (const int order = CompareOpaqueBatchKeys(a, b, distanceBuckets))
        return order < 0;
    // Instance IDs are compared instead of addresses, which keeps the order independent of where
    // the materials lie in memory. A null material counts as 0.
    if (a.material != b.material)
        return (a.material != nullptr ? a.material->GetInstanceID() : 0) <
               (b.material != nullptr ? b.material->GetInstanceID() : 0);
    // The last key puts the larger sortDistance first.
    return a.sortDistance > b.sortDistance;
}

GBufferFormats GetGBufferFormats()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // On a device without the packed format all four targets use ARGB32. With HDR the fourth entry
    // goes unused, since RenderGBuffer then creates three targets only.
    const int32_t precise = caps.supportsRenderTextureFormat[kRTFormatARGB2101010] != 0 ? kRTFormatARGB2101010
                                                                                         : kRTFormatARGB32;
    // No device here keeps G-buffer colours linear: the first two targets read as written.
    GBufferFormats formats = {{kRTFormatARGB32, kRTFormatARGB32, precise, precise}, {0, 0, 1, 1}};
    return formats;
}

int32_t GetDeferredReflectionsFormat(bool hdr)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Half floats need both an HDR camera and device support. An HDR camera on a device without
    // them gets the same format as a camera without HDR.
    if (hdr && caps.supportsRenderTextureFormat[kRTFormatARGBHalf] != 0)
        return kRTFormatARGBHalf;
    return caps.supportsRenderTextureFormat[kRTFormatARGB2101010] != 0 ? kRTFormatARGB2101010 : kRTFormatARGB32;
}

// Materials and names --------------------------------------------------------------------------------

Material* GetDeferredShadingMaterial()
{
    GraphicsSettings* graphics = FindGraphicsSettings();
    if (graphics == nullptr)
        return nullptr;
    EnsureRenderPathMaterial(graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred), g_DeferredShadingMaterial, 2);
    // The cast gives null for a missing object as well as for one that is not a Material; Run then
    // returns without drawing anything.
    return dynamic_cast<Material*>(g_DeferredShadingMaterial);
}

Material* GetDeferredReflectionsMaterial()
{
    GraphicsSettings* graphics = FindGraphicsSettings();
    if (graphics == nullptr)
        return nullptr;
    EnsureRenderPathMaterial(graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections),
                             g_DeferredReflectionsMaterial, 1);
    return dynamic_cast<Material*>(g_DeferredReflectionsMaterial);
}

void ClearDeferredMaterials()
{
    // Only the pointers are dropped; the materials themselves are not destroyed here.
    g_DeferredShadingMaterial = nullptr;
    g_DeferredReflectionsMaterial = nullptr;
}

void InitDeferredPropertyNames()
{
    DeferredNames& n = g_DeferredNames;
    FastPropertyName::Init(n.lightPos, "_LightPos");
    FastPropertyName::Init(n.lightDir, "_LightDir");
    FastPropertyName::Init(n.lightColor, "_LightColor");
    FastPropertyName::Init(n.lightTexture0, "_LightTexture0");
    FastPropertyName::Init(n.lightBuffer, "_LightBuffer");
    FastPropertyName::Init(n.lightAsQuad, "_LightAsQuad");
    FastPropertyName::Init(n.stencilNonBackground, "_StencilNonBackground");
    FastPropertyName::Init(n.shadowMapTexture, "_ShadowMapTexture");
    FastPropertyName::Init(n.cameraDepth, "_CameraDepthTexture");
    FastPropertyName::Init(n.cameraNormals, "_CameraNormalsTexture");
    FastPropertyName::Init(n.lastCameraDepth, "_LastCameraDepthTexture");
    FastPropertyName::Init(n.lastCameraNormals, "_LastCameraNormalsTexture");
    FastPropertyName::Init(n.cameraReflections, "_CameraReflectionsTexture");
    FastPropertyName::Init(n.gBuffer[0], "_CameraGBufferTexture0");
    FastPropertyName::Init(n.gBuffer[1], "_CameraGBufferTexture1");
    FastPropertyName::Init(n.gBuffer[2], "_CameraGBufferTexture2");
    FastPropertyName::Init(n.gBuffer[3], "_CameraGBufferTexture3");
    FastPropertyName::Init(n.srcBlend, "_SrcBlend");
    FastPropertyName::Init(n.dstBlend, "_DstBlend");
}

// Reflections ----------------------------------------------------------------------------------------

RenderTexture* RenderDeferredReflections(RenderLoopContext& context, RenderTexture* target)
{
    if (!g_DeferredNames.srcBlend.IsValid())
        InitDeferredPropertyNames();
    Material* material = GetDeferredReflectionsMaterial();
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    if (material == nullptr || pool == nullptr)
        return nullptr;
    Camera& camera = *context.camera;
    const int32_t format = GetDeferredReflectionsFormat(camera.GetHDRActive());
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, kDepthFormatNone, format, 0u, 0, 1);
    if (texture == nullptr)
    {
        ErrorString(FormatString(kDeferredReflectionsTextureError, format).c_str());
        return nullptr;
    }
    texture->SetName("Deferred Reflections");
    texture->SetFilterMode(0);
    texture->Create();
    context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTextureDeferredReflections, texture);

    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* color = texture->GetColorSurface();
    // The scene's own depth surface is bound beside the new colour texture, and the colour alone
    // is cleared, so the depth drawn by the G-buffer pass survives.
    RenderSurfaceBase* depth = target != nullptr ? target->GetDepthSurface() : device.GetBackBufferDepthSurface();
    RenderTexture::SetActiveSurfaces(1, &color, depth, &texture, 0, -1, 0);
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetOddNegativeScale(false);
    RunCommandBuffers(camera, kCameraEventBeforeReflections);

    GfxDepthState always;
    // With writes off the full-screen quad leaves the scene's depth as it is, which the light
    // passes after this still rely on.
    always.depthWrite = 0;
    always.depthFunc = 8;
    DeviceStencilState* stencilOff = MakeLightingPathStencil(device, false, 0xFF, 0xFF, 8, 0, 0, 0);
    device.SetStencilState(stencilOff, 0);

    // The default reflection as an unbounded box over the whole screen.
    ReflectionProbeBlendInfo info;
    ClearReflectionProbeBlendInfo(info);
    const ReflectionProbes* probes = GetReflectionProbes();
    Texture* defaultTexture = probes != nullptr ? static_cast<Texture*>(PPtr<Texture>(probes->GetDefaultTexture()))
                                                : nullptr;
    const float inf = std::numeric_limits<float>::infinity();
    // Without a default texture the black cube stands in, so there is a valid cube to sample and
    // it contributes no reflection.
    info.probes[0].texture = defaultTexture != nullptr ? defaultTexture->GetTextureID() : GetBlackCubeTextureID();
    info.probes[0].hdrDecode =
        probes != nullptr ? probes->GetDefaultDecodeValues() : GetTextureDecodeValuesOrDefault(nullptr, 1.0f);
    info.probes[0].extent = Vector3f(inf, inf, inf);
    info.probes[1].extent = Vector3f(inf, inf, inf);
    info.probes[0].position = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    info.probes[1].position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    info.blendFactor = 1.0f;
    {
        BatchRenderer batch;
        SetReflectionProbeShaderParams(batch, info);
    }
    ShaderPassContext& passContext = *g_ShaderPassContext;
    passContext.properties.SetFloat(g_DeferredNames.lightAsQuad, 1.0f);
    // The blend factors are properties of the material, so they have to be set before SetPass
    // applies the pass that uses them.
    material->SetFloat(g_DeferredNames.srcBlend, 1.0f);
    material->SetFloat(g_DeferredNames.dstBlend, 0.0f);
    Shader* shader = material->GetShader();
    const VertexChannelBindings bindings =
        material->SetPass(0, passContext, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    // Set after SetPass, so that this depth state and not one brought by the pass holds for the
    // quad.
    device.SetDepthState(device.CreateDepthState(always));
    DrawReflectionsQuad(camera, bindings);
    // Left for the blend pass to set again.
    material->SetFloat(g_DeferredNames.srcBlend, 5.0f);
    material->SetFloat(g_DeferredNames.dstBlend, 10.0f);
    // Repeated because applying the pass may have changed the stencil state, which would otherwise
    // reach the command buffers of the next event.
    device.SetStencilState(stencilOff, 0);
    RunCommandBuffers(camera, kCameraEventAfterReflections);
    return texture;
}

bool BlendDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightBuffer)
{
    if (!g_DeferredNames.srcBlend.IsValid())
        InitDeferredPropertyNames();
    Material* material = GetDeferredReflectionsMaterial();
    if (reflections == nullptr || material == nullptr)
        return false;
    Shader* shader = material->GetShader();
    const Vantrel::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // Pass 1 does the blending, so a shader with fewer passes is refused before any state is
    // changed. Sub-shader 0 is the one examined because SetPass below is given that index.
    if (parsed == nullptr || parsed->subShaders.empty() || parsed->subShaders[0]->GetPassCount() < 2)
        return false;
    Camera& camera = *context.camera;
    int32_t source = 0, destination = 0;
    // The factors are chosen by HDR mode, and they overwrite those that RenderDeferredReflections
    // left on the same material.
    GetDeferredLightBlendFactors(camera.GetHDRActive(), source, destination);
    material->SetFloat(g_DeferredNames.srcBlend, static_cast<float>(source));
    material->SetFloat(g_DeferredNames.dstBlend, static_cast<float>(destination));
    ShaderPassContext& passContext = *g_ShaderPassContext;
    passContext.properties.SetTexture(g_DeferredNames.cameraReflections, reflections);
    passContext.properties.SetFloat(g_DeferredNames.lightAsQuad, 1.0f);
    RenderTexture::SetActive(lightBuffer);
    const VertexChannelBindings bindings = material->SetPass(1, passContext, 0);
    DrawReflectionsQuad(camera, bindings);
    return true;
}

// The loop -----------------------------------------------------------------------------------------

void DoDeferredRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, PathLoopResults& results)
{
    // Covers a call made before the start-up hook has interned the names.
    if (!g_DeferredNames.srcBlend.IsValid())
        InitDeferredPropertyNames();
    // A new object for each call, so no G-buffer pointer carries over from one render to the next.
    DeferredLoop loop(context, objects, results);
    loop.Run();
}
