#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderHooks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/Lights/ObjectLighting.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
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
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

using Talvo::Material;

namespace
{
constexpr uint16_t kPrePassLightmapNone = 0xFFFE;
constexpr int32_t kDepthTextureModeDepth = 1;
constexpr int32_t kDepthTextureModeDepthNormals = 2;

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

struct BuiltinNumbers
{
    BuiltinNumbers()
    {
        InitBuiltinParamNameTables();
        FindBuiltinVectorParam("talvo_LightmapFade", lightmapFade);
        FindBuiltinVectorParam("talvo_ShadowFadeCenterAndType", shadowFadeCenter);
        FindBuiltinVectorParam("talvo_Ambient", ambient);
        FindBuiltinMatrixParam("_LightMatrix0", lightMatrix);
        FindBuiltinVectorParam("_LightShadowData", shadowData);
        FindBuiltinMatrixParam("_World2Shadow", worldToShadow);
        FindBuiltinVectorParam("_LightPositionRange", positionRange);
        FindBuiltinVectorParam("_ShadowOffsets0", offsets);
    }
    int lightmapFade = -1, shadowFadeCenter = -1, ambient = -1, lightMatrix = -1, shadowData = -1,
        worldToShadow = -1, positionRange = -1, offsets = -1;
};
const BuiltinNumbers& Builtins()
{
    static const BuiltinNumbers numbers;
    return numbers;
}

void SetBuiltinVector(int number, const Vector4f& value)
{
    if (number >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(number, value);
}

void SetBuiltinMatrix(int number, const Matrix4x4f& value)
{
    if (number >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(number, value);
}

float GammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

// The pre-pass sub-shader of an object, resolved when the cull left it unset; -1 when its
// shader has none (a leftover).
int32_t ResolvePrePassSubShader(const RenderObjectData& object)
{
    const int32_t chosen = object.GetSubShaderIndex();
    if (chosen >= 0)
        return chosen;
    const Vantrel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetRenderPathSubShader(Vantrel::kRenderPathPrePass) : -1;
}

const Vantrel::SubShader* SubShaderOf(const RenderObjectData& object, int32_t index)
{
    const Vantrel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || index < 0 || static_cast<size_t>(index) >= parsed->subShaders.size())
        return nullptr;
    return parsed->subShaders[static_cast<size_t>(index)];
}

PrePassDrawState MakeDrawState(const RenderObjectData& object, int32_t subShader)
{
    PrePassDrawState state;
    state.material = object.material;
    state.shader = object.shader;
    state.propertyBlockHash = GetRenderObjectPropertyBlockHash(object.node);
    state.subShaderIndex =
        static_cast<uint16_t>((object.subShaderIndex & kRenderObjectOddNegativeScale) | (subShader & 0x7FFF));
    state.lightmapIndices = object.GetLightmapIndicesWord();
    state.lodFade = object.node != nullptr ? object.node->lodFade : 0.0f;
    return state;
}

bool UsesProbes(const BaseRenderer& renderer)
{
    const LightProbeHooks& probes = GetLightProbeHooks();
    const bool data = probes.hasProbeData != nullptr && probes.hasProbeData();
    const bool tetrahedra = data && probes.hasTetrahedra != nullptr && probes.hasTetrahedra();
    return renderer.UsesLightProbes(tetrahedra, data ? 1 : 0);
}

DeviceStencilState* MakeStencil(GfxDevice& device, bool enabled, uint8_t readMask, uint8_t writeMask,
                                uint8_t comparison, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    GfxStencilState state;
    state.stencilEnable = enabled ? 1 : 0;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.stencilFuncFront = state.stencilFuncBack = comparison;
    state.stencilPassOpFront = state.stencilPassOpBack = pass;
    state.stencilFailOpFront = state.stencilFailOpBack = fail;
    state.stencilZFailOpFront = state.stencilZFailOpBack = depthFail;
    return device.CreateStencilState(state);
}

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
    void RenderLight(const DeferredLightEntry& entry, int32_t shadowsQuality, RenderTexture* target,
                     DeviceStencilState* stencilOff, const Matrix4x4f& savedView, const Matrix4x4f& savedProjection,
                     const Vector4f& shadowData, const LayerStencilTable& table, bool receiversNeedShadows);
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
    Material* m_LightingMaterial = nullptr;
    RenderTexture* m_LightBuffer = nullptr;
    bool m_LightBufferFailed = false;
};

void PrePassLoop::FallBackToForward()
{
    if (m_Results.leftovers != nullptr)
        m_Results.leftovers->clear();
    m_PassContext.flag = 1;
    DoForwardRenderLoop(m_Context, m_Objects, true, false, m_Context.cullResults->activeLights, true, 0);
}

void PrePassLoop::Run()
{
    m_Results.depthTexture = nullptr;
    m_Results.depthNormalsTexture = nullptr;
    m_Results.depthHasOwnBuffer = false;
    if (m_Context.cullResults == nullptr)
        return;

    const int32_t sortMode = m_Camera.GetOpaqueSortMode();
    const bool frontToBack = sortMode == 1 || (sortMode == 0 && GetGraphicsCaps().gles.isPowerVR == 0);
    JobFence sortFence;
    ParallelSortAsync(m_Objects.data(), m_Objects.data() + m_Objects.size(), PrePassObjectLess{frontToBack},
                      sortFence);

    Vector4f fadeCenter;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    GetShadowFadeSphere(m_Camera, fadeCenter, shadowDistance, fadeDistance);
    Vector4f shadowData;
    CalculateLightShadowData(m_Camera, shadowData, 1.0f, shadowDistance, fadeDistance);
    SetBuiltinVector(Builtins().lightmapFade, shadowData);
    SetBuiltinVector(Builtins().shadowFadeCenter, fadeCenter);

    ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 1.0f);
    if (const RenderSettings* settings = FindRenderSettings())
        ambient = settings->GetAmbientLight();
    if (GetActiveColorSpace() == 1)
        ambient = ColorRGBAf(GammaToLinear(ambient.r), GammaToLinear(ambient.g), GammaToLinear(ambient.b), ambient.a);
    SetBuiltinVector(Builtins().ambient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));

    RenderTexture* target = AsRenderTexture(m_Camera.GetCurrentTargetTexture());
    if (target != nullptr)
        target->Create();

    LayerStencilTable table;
    BuildLayerStencilTable(GetLightExcludedLayers(), table);

    m_PassContext.flag = 0;
    SyncFence(sortFence);
    bool receiversNeedShadows = false;
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB receiverBounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    RenderTexture* normals = RenderBase(target, table, receiversNeedShadows, receiverBounds);
    if (normals == nullptr)
    {
        FallBackToForward();
        return;
    }
    if (receiverBounds.m_Min.x <= receiverBounds.m_Max.x)
    {
        const Vector3f grow(0.01f, 0.01f, 0.01f);
        receiverBounds = MinMaxAABB(receiverBounds.m_Min - grow, receiverBounds.m_Max + grow);
    }

    DeferredLightList lights;
    PrepareDeferredLights(lights, m_Context.cullResults->activeLights, *m_Context.cullResults,
                          m_Context.shadowMapCache, receiverBounds);

    RenderTexture* depth = nullptr;
    TextureID depthID;
    const bool fullDepth = HasFullDepthTextureSupport();
    if (m_Results.leftovers != nullptr && fullDepth)
    {
        const ActiveLights& active = m_Context.cullResults->activeLights;
        const bool mainShadows = active.hasMainLight != 0 && !active.lights.empty() &&
                                 active.lights[0].sharedData != nullptr &&
                                 active.lights[0].sharedData->m_Shadows.m_Type != 0;
        const bool depthAsked = (m_Camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0;
        if (mainShadows || depthAsked)
            RenderLeftoverDepth(m_Context, normals, *m_Results.leftovers, normals->GetColorSurface(),
                                target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface(),
                                normals->GetWidth(), normals->GetHeight(), depthAsked);
    }
    ResolveDeferredDepth(m_Device, *m_Context.renderLoop, target != nullptr ? target->GetDepthFormat() : kDepthFormat24,
                         depth, depthID, m_Results.depthHasOwnBuffer);
    // The camera made its own depth texture before the loop: without a resolved one the
    // lights read that.
    if (depth == nullptr)
        depth = AsRenderTexture(m_Camera.GetDepthTexture());
    else
        m_Results.depthTexture = depth;
    if (depth != nullptr)
        depthID = depth->GetTextureID();

    RenderLighting(lights, target, depthID, depth, normals, shadowData, table, receiversNeedShadows);
    m_PassContext.flag = 1;
    if (m_Camera.GetClearStencilAfterLightingPass())
    {
        RenderTexture::SetActive(target);
        m_Device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }
    RenderFinal(target, m_LightBuffer, m_Camera.GetHDRActive());
    if ((m_Camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) != 0)
    {
        m_Results.depthNormalsTexture = RenderCombinedDepthNormals(m_Context);
        RenderTexture::SetActive(target);
    }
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
    DeviceStencilState* baseStencil = MakeStencil(m_Device, true, 0xFF, kPrePassStencilBaseWriteMask, 8, 2, 0, 0);

    RenderTexture* normals = GetLightingPathTexture("Deferred NormalsSpec", -1, -1, kDepthFormatNone,
                                                    kRTFormatARGB32, 0);
    if (normals == nullptr)
    {
        LogTextureShortage("Deferred NormalsSpec");
        return nullptr;
    }
    const bool keepDepth = m_Camera.GetClearFlags() == Camera::kClearNothing;
    RenderSurfaceBase* color = normals->GetColorSurface();
    RenderSurfaceBase* depth = target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    RenderTexture::DiscardContents(normals, true, false);
    if (!keepDepth && target != nullptr)
        RenderTexture::DiscardContents(target, false, true);
    RenderTexture::SetActiveSurfaces(1, &color, depth, &normals, 0, -1, 0);
    m_Context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTexturePrePassNormalsSpec, normals);
    m_Device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    m_Device.SetViewMatrix(m_Context.worldToCamera);
    RunEvent(kCameraEventBeforeGBuffer);

    const ReflectionProbeBlendInfo defaultProbes = GetLoopDefaultReflectionProbeBlendInfo();
    ReflectionProbeBlendInfo probes;
    BatchRenderer batch;
    ReflectionProbeParamsState probeState(batch);
    PrePassDrawState previous;
    previous.material = reinterpret_cast<const Material*>(uintptr_t(1)); // equal to no object's state
    int32_t lastPass = -1;
    uint32_t lastRef = 0xFFFFFFFFu;
    PassBindings bindings;
    bool haveBindings = false;
    if (m_Results.leftovers != nullptr)
        m_Results.leftovers->reserve(m_Results.leftovers->size() + m_Objects.size() / 16);
    const float* m = m_Context.worldToCamera.GetPtr();

    for (RenderObjectData& object : m_Objects)
    {
        if (object.node == nullptr || object.node->renderer == nullptr || object.material == nullptr)
            continue;
        BaseRenderer& renderer = *object.node->renderer;
        const Vector3f ext = object.node->worldAABB.GetExtent();
        const bool withinShadowRange =
            object.viewDepth - (std::fabs(m[2]) * ext.x + std::fabs(m[6]) * ext.y + std::fabs(m[10]) * ext.z) <=
            shadowDistance;
        const bool receives = withinShadowRange && renderer.GetReceiveShadows();
        const int32_t subShader = ResolvePrePassSubShader(object);
        const Vantrel::SubShader* sub = SubShaderOf(object, subShader);
        if (sub == nullptr)
        {
            if (receives)
            {
                receiverBounds.Encapsulate(MinMaxAABB(object.node->worldAABB));
                receiversNeedShadows = true;
            }
            if (m_Results.leftovers != nullptr)
                m_Results.leftovers->push_back(object);
            continue;
        }
        const PrePassDrawState state = MakeDrawState(object, subShader);
        bool changed = false;
        if (!PrePassStateEquals(state, previous))
        {
            batch.Flush();
            previous = state;
            ApplyLODFade(m_Device, m_PassContext, state.lodFade);
            ApplyOddNegativeScale(m_Device, object.IsOddNegativeScale());
            changed = true;
        }
        GetRendererReflectionProbeBlendInfo(renderer, object.node->worldAABB, defaultProbes, probes);
        probeState.Apply(probes);

        const bool lightmapped = object.lightmapIndices[0] < kPrePassLightmapNone || object.lightmapIndices[1] < kPrePassLightmapNone;
        const uint32_t ref =
            PrePassBaseStencilRef(lightmapped || UsesProbes(renderer), withinShadowRange,
                                  table.BitOfLayer(renderer.GetLayer()));
        for (int32_t j = 0; j < sub->GetPassCount(); ++j)
        {
            Vantrel::Pass* pass = sub->GetPass(j);
            if (pass->GetLightMode() != Vantrel::kLightModePrePassBase)
                continue;
            if (changed || j != lastPass || ref != lastRef)
            {
                batch.Flush();
                bindings = PassBindings();
                bindings.channels = object.material->SetPassWithShader(*pass, m_PassContext, object.shader, j);
                bindings.flags = kPassFlagCanBatch;
                haveBindings = HasChannelBindings(bindings.channels);
                m_Device.SetStencilState(baseStencil,
                                         static_cast<int32_t>(ref | static_cast<uint32_t>(
                                                                        m_Device.GetGlobalStencilRefBits())));
                lastPass = j;
                lastRef = ref;
                changed = false;
            }
            if (receives)
                receiverBounds.Encapsulate(MinMaxAABB(object.node->worldAABB));
            if (haveBindings)
                batch.Add(&renderer, *object.node, object.subsetIndex, bindings);
        }
    }
    batch.Flush();
    RunEvent(kCameraEventAfterGBuffer);
    return normals;
}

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
        sheet.SetTexture(g_Names.cameraNormals, normals);
        sheet.SetTexture(g_Names.lastCameraNormals, normals);

        const bool wireframe = m_Device.GetWireframe();
        m_Device.SetWireframe(false);
        m_Device.SetOddNegativeScale(false);
        DeviceStencilState* stencilOff = MakeStencil(m_Device, false, 0xFF, 0xFF, 8, 0, 0, 0);
        const Matrix4x4f savedWorld = m_Device.GetWorldMatrix();
        const Matrix4x4f savedView = m_Device.GetViewMatrix();
        const Matrix4x4f savedProjection = m_Device.GetProjectionMatrix();
        m_Device.SetWorldMatrix(Matrix4x4f::identity);

        RunEvent(kCameraEventBeforeLighting);
        for (const DeferredLightEntry& entry : lights.entries)
            RenderLight(entry, shadowsQuality, target, stencilOff, savedView, savedProjection, shadowData, table,
                        receiversNeedShadows);
        if (lights.hasMainLight)
            RenderLight(lights.mainLight, shadowsQuality, target, stencilOff, savedView, savedProjection, shadowData,
                        table, receiversNeedShadows);

        SetNoShadowKeywords(m_PassContext);
        SetBuiltinVector(Builtins().lightmapFade, Vector4f(shadowData.x, shadowData.y, 1.0f, 1.0f));
        m_Device.SetStencilState(stencilOff, 0);
        if (m_LightBuffer != nullptr)
            m_Context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTexturePrePassLight, m_LightBuffer);
        RunEvent(kCameraEventAfterLighting);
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

void PrePassLoop::RenderLight(const DeferredLightEntry& entry, int32_t shadowsQuality, RenderTexture* target,
                              DeviceStencilState* stencilOff, const Matrix4x4f& savedView,
                              const Matrix4x4f& savedProjection, const Vector4f& v, const LayerStencilTable& table,
                              bool receiversNeedShadows)
{
    const ActiveLight& active = *entry.light;
    if (active.sharedData == nullptr)
        return;
    const SharedLightData& light = *active.sharedData;
    const int32_t passMode = light.m_ActuallyLightmapped ? 1 : 0;
    if (!EnsureLightBuffer(target))
        return;
    const bool hdr = m_Camera.GetHDRActive();
    RenderSurfaceBase* lightColor = m_LightBuffer->GetColorSurface();
    RenderSurfaceBase* targetDepth =
        target != nullptr ? target->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();

    SetLightKeywords(light, m_PassContext);

    const Matrix4x4f& W = light.m_WorldToLocal;
    Matrix4x4f lightMatrix;
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    if (light.m_Type == kLightPoint)
        lightMatrix = W;
    else if (light.m_Type == kLightDirectional)
    {
        const float s = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, 0.0f));
        lightMatrix = translate * scale * W;
    }
    else
    {
        Matrix4x4f perspective;
        perspective.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, 0.0f, light.m_Range);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        lightMatrix = translate * perspective * scale * W;
    }
    SetBuiltinMatrix(Builtins().lightMatrix, lightMatrix);
    SetLightCookieTexture(light, *m_LightingMaterial);

    const bool local = light.m_Type == kLightPoint || light.m_Type == kLightSpot;
    const bool asQuad = (active.crossesNearPlane && active.crossesFarPlane) || light.m_Type == kLightDirectional;
    ShaderPropertySheet& sheet = m_PassContext.properties;
    sheet.SetFloat(g_Names.lightAsQuad, asQuad ? 1.0f : 0.0f);
    const Vector3f position = light.GetWorldPosition();
    const Vector3f forward = light.GetWorldForward();
    const float range = light.m_Range;
    sheet.SetVector(g_Names.lightPos,
                    Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    sheet.SetVector(g_Names.lightDir, Vector4f(forward.x, forward.y, forward.z, 0.0f));
    const ColorRGBAf& colour = light.m_RenderData.color;
    sheet.SetVector(g_Names.lightColor, Vector4f(colour.r, colour.g, colour.b, colour.a));
    m_LightingMaterial->SetTexture(g_Names.lightTextureB0, GetAttenuationTexture());

    const ForwardShadowHooks& shadowHooks = GetForwardShadowHooks();
    const bool useShadows = (entry.shadowJob != nullptr || entry.cachedShadow != nullptr) && shadowsQuality != 0;
    RenderTexture* shadowTexture = nullptr;
    bool releaseShadow = false;
    if (!useShadows)
        SetNoShadowKeywords(m_PassContext);
    else
    {
        int32_t shadowType = light.m_Shadows.m_Type;
        if (shadowsQuality == 1 && shadowType != 0)
            shadowType = 1;
        const bool softAllowed = shadowHooks.softShadowsAllowed == nullptr || shadowHooks.softShadowsAllowed();
        SetShadowKeywords(m_PassContext, light.m_Type, shadowType, false, softAllowed);
        m_Device.SetViewMatrix(m_Context.worldToCamera);
        m_Device.SetStencilState(stencilOff, 0);

        CachedShadowMap data;
        const bool cached = entry.cachedShadow != nullptr;
        if (cached)
        {
            data = *entry.cachedShadow;
            if (light.m_Type == kLightPoint)
                SetBuiltinVector(Builtins().positionRange,
                                 Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f));
        }
        else if (shadowHooks.renderShadowMap != nullptr)
        {
            m_Device.ResetActiveTargetsContentState();
            shadowHooks.renderShadowMap(*entry.shadowJob, m_PassContext, data);
            if (light.m_Type == kLightPoint)
                SetBuiltinVector(Builtins().positionRange,
                                 Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f));
        }
        shadowTexture = data.shadowMap;
        if (shadowTexture != nullptr)
        {
            SetBuiltinVector(Builtins().shadowData, Vector4f(1.0f - light.m_Shadows.m_Strength, 0.0f, 0.0f, 0.0f));
            if (light.m_Type != kLightPoint)
                SetBuiltinMatrix(Builtins().worldToShadow, data.worldToShadow[0]);
            if (light.m_Type == kLightDirectional)
            {
                SetCascadedShadowParams(data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres,
                                        Vector4f(static_cast<float>(shadowTexture->GetWidth()),
                                                 static_cast<float>(shadowTexture->GetHeight()), 0.0f, 0.0f),
                                        m_PassContext);
                if (!cached)
                {
                    // The mask reads the camera's depth through the camera's own matrices.
                    m_Camera.SetupRender(m_PassContext, 0);
                    Vector4f fadeData;
                    float shadowDistance = 0.0f, fadeDistance = 0.0f;
                    Vector4f fadeCenter;
                    GetShadowFadeSphere(m_Camera, fadeCenter, shadowDistance, fadeDistance);
                    CalculateLightShadowData(m_Camera, fadeData, light.m_Shadows.m_Strength, shadowDistance,
                                             fadeDistance);
                    SetBuiltinVector(Builtins().shadowData, fadeData);
                    SetLightColorAndTexture(light, m_PassContext, 1.0f);
                    shadowTexture = CollectScreenSpaceShadows(m_Camera, light, shadowTexture, shadowType, m_PassContext);
                    data.shadowMap = shadowTexture;
                }
                SetShadowKeywords(m_PassContext, kLightDirectional, shadowType, true, softAllowed);
            }
        }
        if (shadowTexture != nullptr)
        {
            const float u = shadowTexture->GetWidth() > 0 ? 0.5f / shadowTexture->GetWidth() : 0.0f;
            const float w = shadowTexture->GetHeight() > 0 ? 0.5f / shadowTexture->GetHeight() : 0.0f;
            SetBuiltinVector(Builtins().offsets + 0, Vector4f(-u, -w, 0.0f, 0.0f));
            SetBuiltinVector(Builtins().offsets + 1, Vector4f(u, -w, 0.0f, 0.0f));
            SetBuiltinVector(Builtins().offsets + 2, Vector4f(-u, w, 0.0f, 0.0f));
            SetBuiltinVector(Builtins().offsets + 3, Vector4f(u, w, 0.0f, 0.0f));
            m_LightingMaterial->SetTexture(g_Names.shadowMapTexture, shadowTexture);
            if (!cached)
            {
                const GraphicsSettings* graphics = FindGraphicsSettings();
                const bool screenSpace = graphics != nullptr && graphics->m_ShaderSettings.useScreenSpaceShadows;
                const bool keep = !((!screenSpace && light.m_Type == kLightDirectional) || !receiversNeedShadows);
                if (keep && m_Context.shadowMapCache != nullptr)
                    m_Context.shadowMapCache->Insert(data, light.m_Owner);
                else
                    releaseShadow = true;
            }
        }
        else
            SetNoShadowKeywords(m_PassContext);
        RenderSurfaceBase* color = lightColor;
        RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &m_LightBuffer, 0, -1, 0);
        m_Device.SetProjectionMatrix(savedProjection);
        m_Device.SetViewMatrix(savedView);
        UpdateDeviceCameraPlanes(m_Device);
        m_Device.SetOddNegativeScale(false);
    }

    const uint32_t layerBits = GetLightLayerStencilBits(static_cast<uint32_t>(active.cullingMask), table);
    // Only a volume that was really marked makes the light pass test the mark.
    bool mark = local && passMode == 0 && !active.crossesNearPlane && !active.crossesFarPlane;
    GfxRasterState raster;
    GfxDepthState depthState;
    if (mark)
    {
        Material* plain = Material::GetDefaultMaterial();
        const VertexChannelBindings channels =
            plain != nullptr ? plain->SetPass(0, m_PassContext, 0) : VertexChannelBindings();
        mark = HasChannelBindings(channels);
        if (mark)
        {
            GfxBlendState noColour;
            noColour.renderTargetWriteMask = 0;
            noColour.srcBlend = noColour.srcBlendAlpha = 1;
            noColour.dstBlend = noColour.dstBlendAlpha = 0;
            m_Device.SetBlendState(m_Device.CreateBlendState(noColour));
            raster.cullMode = 0;
            m_Device.SetRasterState(m_Device.CreateRasterState(raster));
            depthState.depthWrite = 0;
            depthState.depthFunc = 4;
            m_Device.SetDepthState(m_Device.CreateDepthState(depthState));
            DeviceStencilState* marking =
                MakeStencil(m_Device, true, 0xFF, kPrePassStencilLightVolume, layerBits != 0 ? 6 : 8, 0, 0, 5);
            m_Device.SetStencilState(marking, static_cast<int32_t>(0xC0u | layerBits));
            mark = DrawLightShape(m_Camera, active, position, light.m_LocalToWorld, false, channels) != 0;
            GfxBlendState allColour = noColour;
            allColour.renderTargetWriteMask = 0xF;
            m_Device.SetBlendState(m_Device.CreateBlendState(allColour));
        }
    }

    SetBuiltinVector(Builtins().lightmapFade, Vector4f(v.x, v.y, 0.0f, 0.0f));
    SetBuiltinVector(Builtins().shadowData, Vector4f(1.0f - light.m_Shadows.m_Strength, v.y, v.z, v.w));
    const VertexChannelBindings channels = m_LightingMaterial->SetPass(hdr ? 1 : 0, m_PassContext, 0);
    const PrePassLightStencil stencil = GetPrePassLightStencil(passMode, layerBits, mark);
    m_Device.SetStencilState(MakeStencil(m_Device, true, static_cast<uint8_t>(stencil.readMask),
                                         static_cast<uint8_t>(stencil.writeMask), 3, stencil.operation,
                                         stencil.operation, stencil.operation),
                             static_cast<int32_t>(stencil.reference));
    const bool inside = local && active.crossesNearPlane && !active.crossesFarPlane;
    raster.cullMode = inside ? 1 : 2;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    m_Device.SetRasterState(m_Device.CreateRasterState(raster));
    depthState.depthWrite = 0;
    depthState.depthFunc = inside ? 5 : 4;
    m_Device.SetDepthState(m_Device.CreateDepthState(depthState));
    DrawLightShape(m_Camera, active, position, light.m_LocalToWorld, asQuad, channels);

    if (releaseShadow)
        ReleaseLightingPathTexture(shadowTexture);
}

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
    float ambientSH[kSHCoefficientCount] = {};
    if (const RenderSettings* settings = FindRenderSettings())
        std::memcpy(ambientSH, settings->m_AmbientProbeRuntime.sh, sizeof(ambientSH));
    PrePassDrawState previous;
    previous.material = reinterpret_cast<const Material*>(uintptr_t(1));
    int32_t lastPass = -1;
    PassBindings bindings;
    bool haveBindings = false;

    for (RenderObjectData& object : m_Objects)
    {
        if (object.node == nullptr || object.node->renderer == nullptr || object.material == nullptr)
            continue;
        const int32_t subShader = ResolvePrePassSubShader(object);
        const Vantrel::SubShader* sub = SubShaderOf(object, subShader);
        if (sub == nullptr)
            continue;
        BaseRenderer& renderer = *object.node->renderer;
        const PrePassDrawState state = MakeDrawState(object, subShader);
        bool changed = false;
        if (!PrePassStateEquals(state, previous))
        {
            batch.Flush();
            previous = state;
            ApplyLODFade(m_Device, m_PassContext, state.lodFade);
            ApplyOddNegativeScale(m_Device, object.IsOddNegativeScale());
            changed = true;
        }
        lightmapST.Apply(renderer, object.staticBatchIndex != 0);
        SphericalHarmonicsL2 sh;
        if (!(UsesProbes(renderer) && renderer.GetLightProbeSH(object.node->worldAABB, sh)))
            std::memcpy(sh.sh, ambientSH, sizeof(ambientSH));
        shState.Apply(sh.sh);
        for (int32_t i = 0; i < sub->GetPassCount(); ++i)
        {
            Vantrel::Pass* pass = sub->GetPass(i);
            if (pass->GetLightMode() != Vantrel::kLightModePrePassFinal)
                continue;
            if (changed || i != lastPass)
            {
                batch.Flush();
                SetupObjectLightmaps(object.lightmapIndices[0], object.lightmapIndices[1], m_PassContext);
                bindings = PassBindings();
                bindings.channels = object.material->SetPassWithShader(*pass, m_PassContext, object.shader, i);
                bindings.flags = kPassFlagCanBatch;
                haveBindings = HasChannelBindings(bindings.channels);
                lastPass = i;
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

bool PrePassStateEquals(const PrePassDrawState& a, const PrePassDrawState& b)
{
    return a.material == b.material && a.shader == b.shader && a.propertyBlockHash == b.propertyBlockHash &&
           a.subShaderIndex == b.subShaderIndex && a.lightmapIndices == b.lightmapIndices &&
           LODFadesAgree(a.lodFade, b.lodFade);
}

bool PrePassObjectLess::operator()(const RenderObjectData& a, const RenderObjectData& b) const
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    if (frontToBack)
    {
        const uint32_t bucketA = FloatBitPattern(a.sortDistance) >> 24;
        const uint32_t bucketB = FloatBitPattern(b.sortDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (a.GetLightmapIndicesWord() != b.GetLightmapIndicesWord())
        return a.GetLightmapIndicesWord() < b.GetLightmapIndicesWord();
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    if (a.material != b.material)
        return (a.material != nullptr ? a.material->GetInstanceID() : 0) <
               (b.material != nullptr ? b.material->GetInstanceID() : 0);
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    return a.secondaryOrder > b.secondaryOrder;
}

uint32_t PrePassBaseStencilRef(bool lightmappedOrProbeLit, bool withinShadowRange, int32_t layerStencilBit)
{
    uint32_t ref = lightmappedOrProbeLit ? kPrePassStencilObject : kPrePassStencilObject | kPrePassStencilDynamic;
    if (!withinShadowRange)
        ref |= kPrePassStencilBeyondShadows;
    if (layerStencilBit >= 0)
        ref |= 1u << layerStencilBit;
    return ref;
}

PrePassLightStencil GetPrePassLightStencil(int32_t passMode, uint32_t layerBits, bool volumeMarked)
{
    PrePassLightStencil stencil;
    stencil.reference = passMode == 0 ? 0x80u : 0xC0u;
    stencil.readMask = (passMode == 0 ? 0x80u : 0xC0u) | layerBits;
    stencil.writeMask = 0xFF;
    stencil.operation = 0;
    if (volumeMarked)
    {
        stencil.reference |= kPrePassStencilLightVolume;
        stencil.readMask |= kPrePassStencilLightVolume;
        stencil.writeMask = kPrePassStencilLightVolume;
        stencil.operation = 1;
    }
    return stencil;
}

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
    if (!g_Names.lightBuffer.IsValid())
        InitPrePassPropertyNames();
    PrePassLoop loop(context, objects, results);
    loop.Run();
}
