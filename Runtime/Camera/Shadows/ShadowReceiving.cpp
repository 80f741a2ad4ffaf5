/*
 * Prepares what shaders need to receive shadows: keywords in the pass context, cascade values in
 * the device's built-in parameters, and the numbers that describe fading.
 * CollectScreenSpaceShadows draws a full-screen quad that turns a directional shadow map into a
 * screen mask. It sets the keywords twice, first for reading the map and afterwards for receivers
 * that read the mask. Keywords persist in the context, so the setters also disable the ones that
 * do not apply.
 */
#include "Runtime/Camera/Shadows/ShadowReceiving.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/EffectGeometry.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr const char* kCollectShadowsShaderName = "Hidden/Internal-PrePassCollectShadows";
constexpr uint32_t kCollectClearColor = 1;

struct CascadeParamNumbers
{
    // The name tables must be set up before the lookups. A parameter that is not found keeps -1,
    // and SetCascadedShadowParams then skips it.
    CascadeParamNumbers()
    {
        InitBuiltinParamNameTables();
        FindBuiltinMatrixParam("_World2Shadow1", worldToShadow1);
        FindBuiltinVectorParam("_LightSplitsNear", splitsNear);
        FindBuiltinVectorParam("_LightSplitsFar", splitsFar);
        FindBuiltinVectorParam("talvo_ShadowSplitSpheres0", spheres0);
        FindBuiltinVectorParam("talvo_ShadowSplitSqRadii", squaredRadii);
        FindBuiltinVectorParam("talvo_ShadowCascadeScales", cascadeScales);
    }
    int worldToShadow1 = -1, splitsNear = -1, splitsFar = -1, spheres0 = -1, squaredRadii = -1, cascadeScales = -1;
};

bool GraphicsUseScreenSpaceShadows()
{
    // Missing settings count as not using screen-space shadows.
    const GraphicsSettings* graphics = FindGraphicsSettings();
    return graphics != nullptr && graphics->m_ShaderSettings.useScreenSpaceShadows;
}

int32_t CurrentShadowProjection()
{
    const QualitySettings* quality = FindQualitySettings();
    return quality != nullptr ? quality->GetCurrent().shadowProjection : QualitySetting().shadowProjection;
}

// The process's collect material: made from the shader on first use, hidden, kept.
PPtr<Talvo::Material>& CollectShadowsMaterialCache()
{
    static PPtr<Talvo::Material> material;
    return material;
}

int32_t ChooseCollectSubShader(Shader& shader, int32_t shadowType)
{
    // Only soft shadows on capable hardware look for the tagged filter. Everything else, including
    // a shader without that tag, falls back to subshader 0, so the result is a usable index.
    if (shadowType != 2 || !SoftShadowsAllowed() || GetGraphicsCaps().shaderCaps < 30)
        return 0;
    const int32_t index = shader.GetSubShaderWithTagValue(GetShaderTagID("ShadowmapFilter"), GetShaderTagID("PCF_5x5"));
    return index >= 0 ? index : 0;
}
} // namespace

void InitShadowPropertyNames()
{
    // Queued until the name table exists when called before it.
    static FastPropertyName s_Names[3];
    // The name slots are static because a queued name is filled in after this function has
    // returned.
    const char* const names[3] = {"_ShadowMapTexture", "_CameraDepthTexture", "_LastCameraDepthTexture"};
    for (int i = 0; i < 3; ++i)
    {
        s_Names[i].index = -1;
        FastPropertyName::Init(s_Names[i], names[i]);
    }
}

void SetNoShadowKeywords(ShaderPassContext& context)
{
    // Relies on the shadow keywords being numbered without gaps from the first to the last named
    // here. The loop also clears the off keyword, so it has to be enabled afterwards.
    for (int32_t keyword = kKeywordShadowsOff; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        context.keywords.Disable(keyword);
    context.keywords.Enable(kKeywordShadowsOff);
}

void SetShadowKeywords(ShaderPassContext& context, int32_t lightType, int32_t shadowType, bool screenSpace,
                       bool softAllowed)
{
    // Leaves the single-cascade keyword alone, since SetCascadedShadowParams decides that one.
    ShaderKeywordSet& keywords = context.keywords;
    keywords.Disable(kKeywordShadowsOff);
    keywords.Disable(kKeywordShadowsSoft);
    keywords.Disable(kKeywordShadowsNative);
    if (shadowType == 2 && softAllowed)
        keywords.Enable(kKeywordShadowsSoft);

    // Split spheres apply only to a directional light that casts shadows with stable fit. Any
    // other case must clear the keyword left by an earlier light.
    if (lightType == 1 && shadowType != 0 && CurrentShadowProjection() == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kKeywordShadowsSplitSpheres);

    keywords.Disable(kKeywordShadowsDepth);
    keywords.Disable(kKeywordShadowsScreen);
    keywords.Disable(kKeywordShadowsCube);
    const bool native = DeviceSupportsNativeShadowMaps();
    // Screen space takes precedence over the light type. Exactly one of the screen, cube and depth
    // keywords ends up enabled.
    if (screenSpace)
    {
        keywords.Enable(kKeywordShadowsScreen);
        // Without collection the receivers sample the map itself.
        if (native && !GraphicsUseScreenSpaceShadows())
            keywords.Enable(kKeywordShadowsNative);
    }
    else if (lightType == 2)
        keywords.Enable(kKeywordShadowsCube);
    else
    {
        keywords.Enable(kKeywordShadowsDepth);
        if (native)
            keywords.Enable(kKeywordShadowsNative);
    }
}

void SetCascadedShadowParams(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
                             const Vector4f splitSpheres[4], const Vector4f& /*texelSize*/, ShaderPassContext& context)
{
    // Looked up once, on the first call, and reused afterwards.
    static const CascadeParamNumbers numbers;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Starts at 1 because matrix 0 is not set here. Matrix k goes to the number k - 1 past the
    // first, so the three parameters must be numbered consecutively.
    if (numbers.worldToShadow1 >= 0)
        for (int k = 1; k < 4; ++k)
            values.SetMatrixParam(numbers.worldToShadow1 + k - 1, worldToShadow[k]);
    // Five distances bound four splits: near takes entries 0 to 3 and far takes 1 to 4. With 0.3,
    // 10, 25, 50 and 100, split 1 runs from 10 to 25.
    if (numbers.splitsNear >= 0)
        values.SetVectorParam(numbers.splitsNear,
                              Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    if (numbers.splitsFar >= 0)
        values.SetVectorParam(numbers.splitsFar,
                              Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    if (numbers.spheres0 >= 0)
        for (int k = 0; k < 4; ++k)
            values.SetVectorParam(numbers.spheres0 + k, splitSpheres[k]);
    if (numbers.squaredRadii >= 0)
        values.SetVectorParam(numbers.squaredRadii,
                              Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    if (numbers.cascadeScales >= 0)
    {
        // The length of the X axis tells how far shadow coordinates move per world unit along x.
        // Lengths of 0.1 for cascade 0 and 0.05 for cascade 1 give a scale of about 2. The small
        // addend prevents a division by zero.
        float scales[4];
        for (int k = 0; k < 4; ++k)
            scales[k] = Magnitude(worldToShadow[k].GetAxisX()) + 0.000001f;
        values.SetVectorParam(numbers.cascadeScales,
                              Vector4f(1.0f, scales[0] / scales[1], scales[0] / scales[2], scales[0] / scales[3]));
    }
    if (cascadeCount < 2)
        context.keywords.Enable(kKeywordShadowsSingleCascade);
    else
        context.keywords.Disable(kKeywordShadowsSingleCascade);
}

void CalculateLightShadowData(Camera& camera, Vector4f& out, float strength, float shadowDistance,
                              float fadeDistance)
{
    // Written first so that the early return below leaves a complete set of values.
    out = Vector4f(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    // Fading needs a range to fade over.
    if (!(fadeDistance > 0.0f) || !(shadowDistance > 0.0f))
        return;
    // Fading takes the last fifth of the shadow distance. With both distances at 100 it starts at
    // 80, the scale is 0.05 and the offset -4, so distance * scale + offset runs from 0 at 80 to 1
    // at 100.
    const float start = fadeDistance - 0.2f * shadowDistance;
    const float scale = 1.0f / (fadeDistance - start);
    out.y = camera.GetFar() / shadowDistance;
    out.z = scale;
    out.w = -start * scale;
}

void GetShadowFadeSphere(Camera& camera, Vector4f& centerAndType, float& distance, float& radius)
{
    // Shadows cannot reach past the far plane, so the smaller distance counts. The cull sphere
    // below may replace the radius, but distance keeps this value.
    const float d = std::min(camera.GetFar(), QualitySettings::GetShadowDistance());
    distance = d;
    radius = d;
    Vector3f center = camera.GetPosition();
    float type = 0.0f;
    if (CurrentShadowProjection() == 1 && CalculateShadowCullSphere(camera, center, radius))
        type = 1.0f;
    centerAndType = Vector4f(center.x, center.y, center.z, type);
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                         int32_t shadowType, ShaderPassContext& context)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    if (pool == nullptr)
        return nullptr;
    Talvo::Material* material = GetBuiltinEffectMaterial(CollectShadowsMaterialCache(), kCollectShadowsShaderName);
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    RenderTexture* mask = nullptr;
    if (shader != nullptr)
    {
        // The collect pass reads the shadow map itself, so it needs the depth keywords rather than
        // the screen ones. They must be in the context before SetPass uses it.
        SetShadowKeywords(context, 1, shadowType, false, false);
        mask = pool->GetTempBuffer(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0u, 1, 1);
    }
    if (mask == nullptr)
    {
        // No mask, no shadow: the map goes back now, as after a collection.
        if (shadowMap != nullptr)
            pool->ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    // The clear, the light's command buffers and the quad all work on the active target, so the
    // mask is made active first.
    RenderTexture::SetActive(mask);
    GfxDevice& device = GetGfxDevice();
    device.Clear(kCollectClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
    // Must be bound before SetPass so that the pass sees this light's map.
    material->SetTexture(GetPropertyNameID("_ShadowMapTexture"), shadowMap);
    RunLightCommandBuffers(&light, kLightEventBeforeScreenspaceMask);

    const VertexChannelBindings channels = material->SetPass(0, context, ChooseCollectSubShader(*shader, shadowType));
    // Each corner carries the view-space ray to the far plane (depth forward), which the
    // shader scales by the pixel's linear depth.
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    // Viewport points at this depth lie on the far plane. With a far distance of 500, view.z is
    // -500 at the corners and the ray is stored with a depth of 500.
    const float farDistance = camera.GetProjectionFar();
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    for (const auto& corner : corners)
    {
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], farDistance));
        const Vector3f view = worldToCamera.MultiplyPoint3(world);
        device.ImmediateNormal(view.x, view.y, -view.z);
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        // The corners run from 0 to 1 to fill the unit projection loaded above, and 0.1 lies
        // inside its depth range of -1 to 100.
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();

    // The map may go back only after the quad has been drawn, since the draw samples it. With
    // stereo enabled it is not released here.
    if (!camera.GetStereoEnabled() && shadowMap != nullptr)
        pool->ReleaseTempBuffer(shadowMap);
    // From here on shaders read the finished mask, so the context switches to the screen keywords.
    // The mask comes from the pool and is returned without being released.
    SetShadowKeywords(context, 1, shadowType, true, true);
    RunLightCommandBuffers(&light, kLightEventAfterScreenspaceMask);
    return mask;
}
