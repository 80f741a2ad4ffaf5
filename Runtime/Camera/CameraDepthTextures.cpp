// The camera's depth and depth-normals textures: which renders need them (the camera's
// mode, soft particles, directional shadows collected in screen space), drawing them with
// the depth pass and the depth-normals replacement shader, publishing them to shaders and
// handing them back to the pool after the render.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// Decides, before a camera's main set-up, which depth textures the render needs, then draws them
// into pooled temporaries. RenderDepthTextures works out the mode and calls the two drawing
// methods, which bind their own target, set up the camera's shader state with no flags and publish
// the result through the pass context. Ownership sits in m_DepthTexture and m_DepthNormalsTexture:
// a non-null pointer is a pool buffer that must go back. ReleaseTempTextures returns both at the
// end of the render, so code that samples them must run before that clean-up.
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
    // The lookup runs once, on the first call. The number stays -1 if the name is unknown, and the
    // write below is then skipped.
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
    // Walks the addresses of the two fields, so the assignment below clears the camera's own
    // pointers, even when there is no pool to give the buffer back to.
    for (Object** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (RenderTexture* rt = AsRenderTexture(*texture); rt != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(rt);
        *texture = nullptr;
    }
}

void Camera::RenderDepthTextures(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    // Keywords live in the shared pass context and outlast a render. Without this reset a camera
    // that has no depth texture would inherit soft particles from the one before it.
    passContext.keywords.Disable(kKeywordSoftParticlesOn);
    const QualitySettings* quality = FindQualitySettings();
    const bool softParticles = !camera.m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;

    // A local copy: the additions and removals below hold for this render and leave the camera's
    // own setting alone.
    int32_t mode = camera.m_DepthTextureMode;
    const int32_t path = camera.CalculateRenderingPath();
    const bool deferredLike = path == kRenderPathPrePass || path == kRenderPathDeferred;
    if (softParticles && deferredLike)
        passContext.keywords.Enable(kKeywordSoftParticlesOn);
    // The lighting paths hand their own depth to shaders where the device can read it.
    const bool loopExposesDepth = HasFullDepthTextureSupport();
    // Where the device can't read the lighting path's depth, a separate depth pass stands in. A
    // deferred camera with mode 0 thus still draws a depth texture on such a device.
    if (deferredLike && !loopExposesDepth)
        mode |= Camera::kDepthTextureModeDepth;

    // Directional shadows collected in screen space read the camera's depth.
    const GraphicsSettings* graphics = FindGraphicsSettings();
    const bool screenSpaceShadows = graphics != nullptr && graphics->m_ShaderSettings.useScreenSpaceShadows;
    if (!deferredLike && screenSpaceShadows && results.replacementShader == nullptr &&
        results.activeLights.hasShadowedDirectional != 0 && camera.GetCanUseScreenSpaceShadows() &&
        ShadowsEnabled(kShadowsNeedDistance))
        mode |= Camera::kDepthTextureModeDepth;
    // The lighting paths make their own depth and normals.
    if (deferredLike && loopExposesDepth)
        mode &= ~Camera::kDepthTextureModeDepth;
    // Example: a deferred camera asking for both textures, on a device with full depth support,
    // loses both bits, reaches mode 0 and returns below without drawing.
    if (deferredLike)
        mode &= ~Camera::kDepthTextureModeDepthNormals;

    const GraphicsCaps& caps = GetGraphicsCaps();
    if (mode == 0 || caps.hasDepthTextures == 0 || caps.hasRenderTextures == 0 || !camera.IsValidToRender())
        return;
    // Soft particles don't ask for depth themselves. A forward camera gets the keyword only if its
    // mode or screen-space shadows already brought the depth bit; otherwise the particles would
    // sample a texture nobody drew.
    if ((mode & Camera::kDepthTextureModeDepth) != 0 && softParticles)
        passContext.keywords.Enable(kKeywordSoftParticlesOn);
    if ((mode & Camera::kDepthTextureModeDepth) != 0)
        RenderDepthTexture(camera, results, passContext);
    if ((mode & Camera::kDepthTextureModeDepthNormals) != 0)
        RenderDepthNormalsTexture(camera, results, passContext);
    // The set-up inside the drawing methods has chosen m_CurrentTargetTexture but, with flags 0,
    // has not bound it, so the depth texture is still the active target here.
    if ((camera.m_DepthTexture != nullptr || camera.m_DepthNormalsTexture != nullptr) && RebindsTargetAfterDepthTexture())
        RenderTexture::SetActive(AsRenderTexture(camera.m_CurrentTargetTexture));
}

void Camera::RenderDepthTexture(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    // The old buffer goes back before a new one is asked for, and the pointer is cleared so that
    // each early return below leaves null and not a released texture.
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
    // Depth 1 is the far end of the range, so pixels no renderer covers read as farthest away.
    device.Clear(kDepthTextureClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    CameraMatrixState state;
    camera.GetMatrixState(state);
    // Flags 0 keep the set-up from preparing the image filters or binding the camera's target; the
    // depth texture bound above stays active for the draws.
    camera.SetupRenderState(passContext, state, 0);
    RunCommandBuffers(camera, kCameraEventBeforeDepthTexture);
    // Must come before the draw: a bias left by an earlier shadow map would shift the depth away
    // from the surfaces drawn later.
    ClearCasterBias();
    ShaderReplaceData replace;
    // The replacement the results were culled with is passed on, so depth and main pass work from
    // the same shader choice. It is null for an ordinary render.
    replace.shader = results.replacementShader;
    replace.tagID = results.replacementTagID;
    RenderVisibleDepth(results.visibleRenderers, replace, false, passContext);
    device.SetOddNegativeScale(false);
    // Published before the event below, so command buffers attached after the depth texture can
    // already sample it. A stand-alone render saves and restores _CameraDepthTexture, but not the
    // _Last name.
    passContext.properties.SetTexture(GetPropertyNameID("_CameraDepthTexture"), depth);
    passContext.properties.SetTexture(GetPropertyNameID("_LastCameraDepthTexture"), depth);
    RunCommandBuffers(camera, kCameraEventAfterDepthTexture);
}

Shader* Camera::GetDepthNormalsShader()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
    // A shader that is missing or unsupported gives null, and the caller then draws no
    // depth-normals texture at all.
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

void Camera::RenderDepthNormalsTexture(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    Shader* shader = GetDepthNormalsShader();
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    if (shader == nullptr || pool == nullptr)
        return;
    if (RenderTexture* previous = AsRenderTexture(camera.m_DepthNormalsTexture))
        pool->ReleaseTempBuffer(previous);
    camera.m_DepthNormalsTexture = nullptr;
    const RectInt pixels = camera.GetPixelRectInt();
    if (pixels.width <= 0 || pixels.height <= 0)
        return;
    // The shader's output lands in the ARGB32 colour; the 16-bit depth buffer only sorts surfaces
    // while drawing. One sample, as in the depth texture.
    RenderTexture* texture =
        pool->GetTempBuffer(pixels.width, pixels.height, kDepthFormat16, kRTFormatARGB32, 0u, 1, 1);
    if (texture == nullptr)
        return;
    texture->SetName("Camera DepthNormalsTexture");
    texture->SetFilterMode(0);
    camera.m_DepthNormalsTexture = texture;

    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(texture);
    ClearRenderTarget(kDepthTextureClearAll, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, passContext);
    CameraMatrixState state;
    camera.GetMatrixState(state);
    camera.SetupRenderState(passContext, state, 0);
    RunCommandBuffers(camera, kCameraEventBeforeDepthNormalsTexture);
    // Each renderer is drawn with the replacement shader in place of its own material's shader,
    // with RenderType as the tag to match the two by.
    RenderVisibleWithReplacement(results.visibleRenderers, shader, "RenderType", passContext);
    device.SetOddNegativeScale(false);
    passContext.properties.SetTexture(GetPropertyNameID("_CameraDepthNormalsTexture"), texture);
    passContext.properties.SetTexture(GetPropertyNameID("_LastCameraDepthNormalsTexture"), texture);
    RunCommandBuffers(camera, kCameraEventAfterDepthNormalsTexture);
}
