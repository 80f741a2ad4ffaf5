// The camera's depth texture: which renders need one (the camera's mode, soft particles,
// directional shadows collected in screen space), drawing it with the depth pass and
// publishing it to shaders, and handing it back to the pool after the render.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderHooks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr int32_t kDepthTextureModeDepth = 1;
constexpr int32_t kDepthTextureModeDepthNormals = 2;
constexpr uint32_t kDepthTextureClearAll = 7;

// The OpenGL devices bind the camera's target again after drawing a depth texture.
bool RebindsTargetAfterDepthTexture()
{
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Shadow casters' passes draw the depth: no light's bias may push them.
void ClearCasterBias()
{
    static const int number = []
    {
        InitBuiltinParamNameTables();
        int found = -1;
        FindBuiltinVectorParam("talvo_LightShadowBias", found);
        return found;
    }();
    if (number >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(number, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}
} // namespace

void Camera::ReleaseTempTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    for (Object** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (RenderTexture* rt = AsRenderTexture(*texture); rt != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(rt);
        *texture = nullptr;
    }
}

void Camera::RenderDepthTextures(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    passContext.keywords.Disable(kKeywordSoftParticlesOn);
    const QualitySettings* quality = FindQualitySettings();
    const bool softParticles = !camera.m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;

    int32_t mode = camera.m_DepthTextureMode;
    const int32_t path = camera.CalculateRenderingPath();
    const bool deferredLike = path == kRenderPathPrePass || path == kRenderPathDeferred;
    if (softParticles && deferredLike)
        passContext.keywords.Enable(kKeywordSoftParticlesOn);
    // No device here hands the deferred paths' own depth to shaders: they need one too.
    if (deferredLike)
        mode |= kDepthTextureModeDepth;

    // Directional shadows collected in screen space read the camera's depth.
    const GraphicsSettings* graphics = FindGraphicsSettings();
    const bool screenSpaceShadows = graphics != nullptr && graphics->m_ShaderSettings.useScreenSpaceShadows;
    if (!deferredLike && screenSpaceShadows && results.replacementShader == nullptr &&
        results.activeLights.hasShadowedDirectional != 0 && camera.GetCanUseScreenSpaceShadows() &&
        ShadowsEnabled(kShadowsNeedDistance))
        mode |= kDepthTextureModeDepth;
    // The deferred paths make their own normals.
    if (deferredLike)
        mode &= ~kDepthTextureModeDepthNormals;

    const GraphicsCaps& caps = GetGraphicsCaps();
    if (mode == 0 || caps.hasDepthTextures == 0 || caps.hasRenderTextures == 0 || !camera.IsValidToRender())
        return;
    if ((mode & kDepthTextureModeDepth) != 0 && softParticles)
        passContext.keywords.Enable(kKeywordSoftParticlesOn);
    if ((mode & kDepthTextureModeDepth) != 0)
        RenderDepthTexture(camera, results, passContext);
    if (camera.m_DepthTexture != nullptr && RebindsTargetAfterDepthTexture())
        RenderTexture::SetActive(AsRenderTexture(camera.m_CurrentTargetTexture));
}

void Camera::RenderDepthTexture(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    if (RenderTexture* previous = AsRenderTexture(camera.m_DepthTexture); previous != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(previous);
    camera.m_DepthTexture = nullptr;
    const RectInt pixels = camera.GetPixelRectInt();
    if (pool == nullptr || pixels.width <= 0 || pixels.height <= 0)
        return;
    RenderTexture* depth = pool->GetTempBuffer(pixels.width, pixels.height, kDepthFormat24, kRTFormatDepth, 0u, 1, 1);
    if (depth == nullptr)
        return;
    depth->SetName("Camera DepthTexture");
    depth->SetFilterMode(0);
    camera.m_DepthTexture = depth;

    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(depth);
    device.Clear(kDepthTextureClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    CameraMatrixState state;
    camera.GetMatrixState(state);
    camera.SetupRenderState(passContext, state, 0);
    RunCommandBuffers(camera, kCameraEventBeforeDepthTexture);
    ClearCasterBias();
    ShaderReplaceData replace;
    replace.shader = results.replacementShader;
    replace.tagID = results.replacementTagID;
    RenderVisibleDepth(results.visibleRenderers, replace, false, passContext);
    device.SetOddNegativeScale(false);
    passContext.properties.SetTexture(GetPropertyNameID("_CameraDepthTexture"), depth);
    passContext.properties.SetTexture(GetPropertyNameID("_LastCameraDepthTexture"), depth);
    RunCommandBuffers(camera, kCameraEventAfterDepthTexture);
}
