// Rendering one camera: the steps around its render loop, the render state it sets up
// for shaders, clears and skybox, and the stand-alone render of the managed Render call.
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TexEnv.h"
#include "Runtime/Meshes/BillboardParameters.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTimeValues.h"
#include "Runtime/Time/TimeManager.h"

// Carries one camera through a render: callbacks and script messages, depth textures, shader state
// and target, the render loop, image filters and clean-up. StandaloneRender and
// StandaloneRenderToCubemap cull first and then call Render, wrapped in a save and restore of
// device state; Render can also be given results culled elsewhere. SetupRenderState picks
// m_CurrentTargetTexture, which the clears, viewport and target queries then read, so it has to
// run before them. Keywords and global textures travel in the shared pass context and carry over
// from one camera to the next unless set again. m_IsRendering guards against a camera rendering
// inside its own render.
const char* const kCameraRenderingWhileRenderingWarning =
    "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) "
    "if you wish to do this.";

// Hooks and event lists ----------------------------------------------------------------------------

namespace
{
// The render's callback lists, one per moment of a render.
enum CameraCallbackList
{
    // The values index the array in Callbacks, so they must run from 0 without gaps and the count
    // must stay last. A new list also needs its own initializer there to get the renderer memory
    // label.
    kWillRenderCallbacks,
    kStandaloneCallbacks,
    kRenderedCallbacks,
    kGUILayerCallbacks,
    kCameraCallbackListCount
};

dynamic_array<CameraEventCallback>& Callbacks(CameraCallbackList list)
{
    // Built on first use, so registration works no matter in which order other files' static
    // objects are initialized.
    static dynamic_array<CameraEventCallback> lists[kCameraCallbackListCount] = {
        dynamic_array<CameraEventCallback>(kMemRenderer), dynamic_array<CameraEventCallback>(kMemRenderer),
        dynamic_array<CameraEventCallback>(kMemRenderer), dynamic_array<CameraEventCallback>(kMemRenderer)};
    return lists[list];
}

void AddCallback(dynamic_array<CameraEventCallback>& list, CameraEventCallback callback)
{
    // A callback already in the list is not added twice, so registering it again doesn't make it
    // run twice per render.
    for (CameraEventCallback existing : list)
    {
        if (existing == callback)
            return;
    }
    list.push_back(callback);
}

void RemoveCallback(dynamic_array<CameraEventCallback>& list, CameraEventCallback callback)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == callback)
        {
            // One match is all there can be, as AddCallback refuses duplicates. Returning at once
            // also avoids going on with an index the erase has shifted.
            list.erase(list.begin() + i);
            return;
        }
    }
}

void InvokeCallbacks(const dynamic_array<CameraEventCallback>& list, Camera& camera)
{
    if (list.empty())
        return;
    // A callback may change the list: walk a copy.
    dynamic_array<CameraEventCallback> copy(list, kMemTempAlloc);
    // A callback removed during the walk is still called this time, and one added during it waits
    // for the next walk.
    for (CameraEventCallback callback : copy)
        callback(camera);
}

int32_t QualityAntiAliasing()
{
    QualitySettings* quality = FindQualitySettings();
    // Without quality settings the answer is 0, which the tests below take as anti-aliasing off.
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

// Built-in values by name, looked up once.
int BuiltinVectorNumber(const char* name)
{
    // The name tables must be filled before the search. An unknown name leaves -1, which SetVector
    // and SetMatrix skip.
    InitBuiltinParamNameTables();
    int number = -1;
    FindBuiltinVectorParam(name, number);
    return number;
}

int BuiltinMatrixNumber(const char* name)
{
    InitBuiltinParamNameTables();
    int number = -1;
    FindBuiltinMatrixParam(name, number);
    return number;
}

void SetVector(BuiltinShaderParamValues& values, int number, const Vector4f& value)
{
    if (number >= 0)
        values.SetVectorParam(number, value);
}

void SetMatrix(BuiltinShaderParamValues& values, int number, const Matrix4x4f& value)
{
    if (number >= 0)
        values.SetMatrixParam(number, value);
}

bool IsStandaloneOrEnabled(const Camera& camera, uint32_t flags)
{
    // The gate for the steps around the loop: rendered callbacks, flares, image filters, GUI layer
    // and the last command buffers. A disabled camera gets them only in a stand-alone render.
    return (flags & kCameraRenderStandalone) != 0 || camera.GetEnabled();
}
} // namespace

RenderTexture* AsRenderTexture(Object* object)
{
    // Gives null both for a null object and for an object of another type, so callers need a
    // single test.
    return dynamic_cast<RenderTexture*>(object);
}

void RunCommandBuffers(Camera& camera, int32_t cameraEvent)
{
    // Uses the global pass context and not one handed in. The renders started in this file pass
    // that same context, so buffers see the keywords and textures the render has set.
    camera.GetCommandBuffers().Execute(cameraEvent, *g_ShaderPassContext);
}

void AddCameraWillRenderCallback(CameraEventCallback callback)
{
    AddCallback(Callbacks(kWillRenderCallbacks), callback);
}

void RemoveCameraWillRenderCallback(CameraEventCallback callback)
{
    RemoveCallback(Callbacks(kWillRenderCallbacks), callback);
}

void AddStandaloneCameraRenderCallback(CameraEventCallback callback)
{
    AddCallback(Callbacks(kStandaloneCallbacks), callback);
}

void RemoveStandaloneCameraRenderCallback(CameraEventCallback callback)
{
    RemoveCallback(Callbacks(kStandaloneCallbacks), callback);
}

void AddCameraRenderedCallback(CameraEventCallback callback)
{
    AddCallback(Callbacks(kRenderedCallbacks), callback);
}

void RemoveCameraRenderedCallback(CameraEventCallback callback)
{
    RemoveCallback(Callbacks(kRenderedCallbacks), callback);
}

void AddCameraGUILayerCallback(CameraEventCallback callback)
{
    AddCallback(Callbacks(kGUILayerCallbacks), callback);
}

void RemoveCameraGUILayerCallback(CameraEventCallback callback)
{
    RemoveCallback(Callbacks(kGUILayerCallbacks), callback);
}

// Decisions -----------------------------------------------------------------------------------------

int32_t Camera::CalculateRenderingPath()
{
    // Resolves the path a render can really use: project settings first, then a fall back to
    // forward if the device or the projection rules out a lighting path. Other methods call this
    // instead of reading m_RenderingPath, so they agree on the outcome.
    int32_t path = m_RenderingPath;
    if (path == kRenderPathUseProjectSettings)
    {
        const PlayerSettings* settings = FindPlayerSettings();
        path = settings != nullptr ? settings->GetMobileRenderingPath() : kRenderPathForward;
    }
    if (path != kRenderPathPrePass && path != kRenderPathDeferred)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = path == kRenderPathPrePass ? caps.supportsDeferredLighting != 0
                                                      : caps.supportsDeferredShading != 0;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // The matrix is stored by columns, so entries 2 and 6 are the x and y terms of the depth row.
    // They are zero in a plain perspective; a tilted near plane makes them non-zero, and depth
    // then no longer depends on view z alone.
    const bool oblique = projection.m_Data[2] != 0.0f || projection.m_Data[6] != 0.0f;
    if (!supported || m_Orthographic || caps.hasRenderTextures == 0 || oblique)
        return kRenderPathForward;
    return path;
}

bool Camera::CalculateHDRActive()
{
    if (!m_HDR)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t format = GetGfxDevice().GetDefaultHDRRTFormat();
    // The range test has to come first, because the format is used as an index into the caps
    // array.
    if (format < 0 || format >= GraphicsCaps::kRenderTextureFormatCount || caps.supportsRenderTextureFormat[format] == 0)
        return false;
    const int32_t path = CalculateRenderingPath();
    const bool lightingPath = path == kRenderPathPrePass || path == kRenderPathDeferred;
    // Multisampling and HDR exclude each other outside the lighting paths. With anti-aliasing 4 a
    // forward camera gets no HDR, while a deferred one goes on to the next test.
    if (QualityAntiAliasing() != 0 && !lightingPath)
        return false;
    if (path == kRenderPathDeferred && caps.deferredLightingFlag == 0)
        return false;
    return true;
}

bool Camera::CalculateNeedsImageFilterTarget()
{
    // The lighting paths need an intermediate target even without filters, since they draw into
    // buffers of their own before the result reaches the camera's target.
    const int32_t path = CalculateRenderingPath();
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
        return true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Where multisampled textures aren't resolved automatically, anti-aliasing above 1 turns the
    // intermediate target down even if opaque filters are present.
    if (caps.hasMultisampledRenderTextures != 0 && QualityAntiAliasing() > 1 && caps.hasMultisampleAutoResolve == 0)
        return false;
    return m_RenderLoop->GetImageFilters().HasOpaqueFilters();
}

int32_t Camera::GetTargetAntiAliasing()
{
    RenderTexture* target = AsRenderTexture(GetTargetTexture());
    // One sample is the answer for a camera without a target texture and for the lighting paths;
    // only a forward render takes the count of its target. SetupRenderState hands the result to
    // the filter chain.
    if (target == nullptr || GetGraphicsCaps().hasMultisampledRenderTextures == 0)
        return 1;
    const int32_t path = CalculateRenderingPath();
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
        return 1;
    return target->GetAntiAliasing();
}

// Tells whether the camera draws straight onto the screen, in which case SetupRenderState asks the
// filter chain for no scene texture.
bool Camera::GetUsesScreenForCompositing(bool needsImageFilterTarget) const
{
    if (needsImageFilterTarget || GetTargetTexture() != nullptr)
        return false;
    // A null first buffer means none has been assigned yet and counts as the screen; a surface
    // that isn't the back buffer rules the screen out.
    if (m_TargetColorBuffers[0] != nullptr && !m_TargetColorBuffers[0]->backBuffer)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (QualityAntiAliasing() >= 2 && caps.hasMultisampledRenderTextures != 0 && caps.hasMultisampleAutoResolve == 0)
        return true;
    // A camera that clears only depth, or nothing, draws over what earlier cameras left on the
    // screen, so it has to work there directly. One that clears colour doesn't depend on that
    // content.
    return m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor;
}

Rectf Camera::GetRenderTargetRect() const
{
    // The camera's pixel rectangle is placed within its own target. An intermediate texture is
    // filled from its corner instead: with a texture 960 by 1080 the result is (0, 0, 960, 1080),
    // wherever the camera sits on the screen.
    if (m_CurrentTargetTexture == nullptr || m_CurrentTargetTexture == GetTargetTexture())
        return GetPixelRect();
    RenderTexture* texture = AsRenderTexture(m_CurrentTargetTexture);
    if (texture == nullptr)
        return GetPixelRect();
    return Rectf(0.0f, 0.0f, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
}

RenderTexture* Camera::GetRenderLoopTexture(int32_t index) const
{
    // The camera target is answered from the current render's choice, as the render loop knows
    // only its own textures.
    if (index == kRenderLoopTextureCameraTarget)
        return AsRenderTexture(m_CurrentTargetTexture);
    return m_RenderLoop->GetBuiltinRenderTexture(index);
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->GetImageFilters().AddFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->GetImageFilters().RemoveFilter(filter);
}

Object* Camera::GetSkyboxMaterial() const
{
    const RenderSettings* settings = FindRenderSettings();
    return settings != nullptr ? static_cast<Talvo::Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

// Set-up ----------------------------------------------------------------------------------------------

bool Camera::SetActiveTargetTexture()
{
    // Binds m_CurrentTargetTexture or, if that is no render texture, the camera's own colour and
    // depth buffers. Returns whether the device then has the back buffer active, which decides the
    // viewport rectangle in SetupRenderState.
    GfxDevice& device = GetGfxDevice();
    // The default is stored in the member, so later calls and GetUsesScreenForCompositing see the
    // back buffer here and not null.
    if (m_TargetColorBuffers[0] == nullptr)
        m_TargetColorBuffers[0] = device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = m_TargetDepthBuffer != nullptr ? m_TargetDepthBuffer : device.GetBackBufferDepthSurface();
    if (RenderTexture* texture = AsRenderTexture(m_CurrentTargetTexture))
    {
        RenderSurfaceBase* color = texture->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, texture->GetDepthSurface(), &texture, 0, -1, 0);
    }
    else
    {
        RenderTexture* owners[kMaxTargetColorBuffers] = {};
        int32_t count = m_TargetColorBufferCount;
        // The count is held between 1 and the array size: 0 still binds the first buffer, and a
        // larger number can't run past owners.
        if (count < 1)
            count = 1;
        if (count > kMaxTargetColorBuffers)
            count = kMaxTargetColorBuffers;
        for (int32_t i = 0; i < count; ++i)
            owners[i] = AsRenderTexture(m_TargetBuffersOriginatingRenderTextures[i]);
        // Keeps the field in step with what is bound, so that GetRenderTargetRect and the render
        // loop ask about the texture that owns the first buffer.
        m_CurrentTargetTexture = m_TargetBuffersOriginatingRenderTextures[0];
        RenderTexture::SetActiveSurfaces(count, m_TargetColorBuffers, depth, owners, 0, -1, 0);
    }
    RenderSurfaceBase* active = device.GetActiveRenderColorSurface(0);
    return active != nullptr && active->backBuffer != 0;
}

void Camera::SetupRender(ShaderPassContext& passContext, uint32_t renderFlags)
{
    // Takes the camera's present matrices; callers that hold a matrix state of their own use
    // SetupRenderState directly.
    CameraMatrixState state;
    GetMatrixState(state);
    SetupRenderState(passContext, state, renderFlags);
}

// Puts keywords, target, matrices and built-in shader values in place for this camera. The flags
// decide how far it goes: with 0 it neither prepares the filter chain nor binds a target, which
// the depth passes and SavedDeviceState rely on.
void Camera::SetupRenderState(ShaderPassContext& passContext, const CameraMatrixState& state, uint32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    // Worked out before the chain is prepared, because Prepare takes the HDR choice along with the
    // sample count.
    m_HDRActive = CalculateHDRActive();
    if (m_HDRActive)
        passContext.keywords.Enable(kKeywordHDROn);
    else
        passContext.keywords.Disable(kKeywordHDROn);
    static const int32_t gammaKeyword = GetShaderKeywordIndex("TALVO_COLORSPACE_GAMMA");
    // Colour space 1 is the linear one, for which ClearNoSkybox also converts the background. Both
    // branches write the keyword, so nothing carries over from earlier.
    if (GetActiveColorSpace() == 1)
        passContext.keywords.Disable(gammaKeyword);
    else
        passContext.keywords.Enable(gammaKeyword);

    ImageFilterChain& chain = m_RenderLoop->GetImageFilters();
    const bool needsTarget = CalculateNeedsImageFilterTarget();
    const int32_t antiAliasing = GetTargetAntiAliasing();
    // Render adds this flag for its main set-up only. Preparing again in the depth passes, which
    // come earlier in the same render, would be needless.
    if ((renderFlags & kCameraRenderPrepareImageFilters) != 0)
        chain.Prepare(needsTarget, m_HDRActive, antiAliasing);

    // Cleared first, so last render's choice can't survive. A camera that composites on the screen
    // leaves it null here and falls through to its own target texture below.
    m_CurrentTargetTexture = nullptr;
    if (!GetUsesScreenForCompositing(needsTarget))
    {
        if ((renderFlags & kCameraRenderIntoFilterResult) != 0)
        {
            m_CurrentTargetTexture = chain.GetResultTarget();
        }
        else
        {
            RenderTexture* scene = chain.GetSceneTexture();
            m_CurrentTargetTexture = scene;
            RenderTexture* target = AsRenderTexture(GetTargetTexture());
            // A camera that doesn't clear colour expects to draw over what its target already
            // holds. As it draws into the scene texture instead, that content is copied over
            // first; with a solid colour or skybox clear the copy would be wiped anyway.
            if (scene != nullptr && target != nullptr &&
                (m_ClearFlags == kClearDepthOnly || m_ClearFlags == kClearNothing) &&
                (renderFlags & kCameraRenderDontCopyTarget) == 0)
                Graphics::BlitCopy(target, scene);
        }
    }
    if (m_CurrentTargetTexture == nullptr)
        m_CurrentTargetTexture = GetTargetTexture();

    if ((renderFlags & kCameraRenderSetTarget) != 0)
    {
        // The result is assigned back, as EnsureCreated returns the texture to use. Without render
        // texture support it becomes null and SetActiveTargetTexture takes the camera's own
        // buffers.
        if (RenderTexture* texture = AsRenderTexture(m_CurrentTargetTexture))
            m_CurrentTargetTexture = GetGraphicsCaps().hasRenderTextures != 0 ? RenderTexture::EnsureCreated(texture)
                                                                             : nullptr;
        const bool flipped = SetActiveTargetTexture();
        // On the back buffer the camera keeps its place on the screen; in a texture
        // GetRenderTargetRect decides, after the binding above may have changed
        // m_CurrentTargetTexture.
        const Rectf rect = flipped ? GetPixelRect() : GetRenderTargetRect();
        device.SetViewport(AdjustRectForTarget(device, RoundRectToRectInt(rect)));
    }

    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.worldToCamera);
    SetCameraShaderProps(passContext, state);
}

void Camera::SetCameraShaderProps(ShaderPassContext& passContext, const CameraMatrixState& state)
{
    // The numbers are looked up once, on the first call, and reused by each later camera.
    static const int worldSpaceCameraPos = BuiltinVectorNumber("_WorldSpaceCameraPos");
    static const int projectionParams = BuiltinVectorNumber("_ProjectionParams");
    static const int screenParams = BuiltinVectorNumber("_ScreenParams");
    static const int zBufferParams = BuiltinVectorNumber("_ZBufferParams");
    static const int orthoParams = BuiltinVectorNumber("talvo_OrthoParams");
    static const int worldToCamera = BuiltinMatrixNumber("_WorldToCamera");
    static const int cameraToWorld = BuiltinMatrixNumber("_CameraToWorld");
    static const int cameraProjection = BuiltinMatrixNumber("talvo_CameraProjection");
    static const int cameraInvProjection = BuiltinMatrixNumber("talvo_CameraInvProjection");

    SetShaderTimeParameters(-1.0f);
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Billboards face the camera's position or its view plane as the quality level says;
    // player data without quality settings faces the view plane.
    const QualitySettings* quality = FindQualitySettings();
    const bool faceCameraPosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
    SetBillboardParameters(passContext.keywords, values, faceCameraPosition, state.worldToCamera, state.position);
    SetVector(values, worldSpaceCameraPos, Vector4f(state.position.x, state.position.y, state.position.z, 0.0f));

    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // The camera's view matrix looks down negative z; the flip gives shaders a positive z ahead. A
    // point 5 units in front has z -5 before it and 5 after it.
    const Matrix4x4f view = flipZ * state.worldToCamera;
    Matrix4x4f viewInverse;
    view.InvertGeneral3D(viewInverse);
    SetMatrix(values, worldToCamera, view);
    SetMatrix(values, cameraToWorld, viewInverse);

    Matrix4x4f reflection = view;
    // Entries 12 to 14 are the translation column. Without them the matrix only turns directions,
    // so the reflection doesn't shift as the camera moves.
    reflection.m_Data[12] = reflection.m_Data[13] = reflection.m_Data[14] = 0.0f;
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    static FastPropertyName reflectionName = GetPropertyNameID("_Reflection");
    // A name that came out invalid on the first call is asked for again, since the static would
    // otherwise keep it for good.
    if (!reflectionName.IsValid())
        reflectionName = GetPropertyNameID("_Reflection");
    passContext.properties.SetMatrix(reflectionName, reflection * flipY);

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    // Guards the division: a far plane of 0 gives 1 instead of infinity.
    const float inverseFar = f == 0.0f ? 1.0f : 1.0f / f;
    SetVector(values, projectionParams,
              Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, inverseFar));
    const Rectf pixels = GetPixelRect();
    const float w = pixels.width;
    const float h = pixels.height;
    // The last two values are 1 plus the size of a pixel: for 1920 by 1080 about 1.00052 and
    // 1.00093. An empty rectangle gives 1 and no division by zero.
    SetVector(values, screenParams,
              Vector4f(w, h, w != 0.0f ? 1.0f + 1.0f / w : 1.0f, h != 0.0f ? 1.0f + 1.0f / h : 1.0f));
    const float r = n != 0.0f ? f / n : f;
    // Lets shaders turn stored depth d into linear depth as 1 / (x * d + y). With near 0.3 and far
    // 1000, r is about 3333.3, x about -3332.3 and y about 3333.3: d = 0 gives 0.0003, which is
    // near / far, and d = 1 gives 1.
    SetVector(values, zBufferParams, Vector4f(1.0f - r, r, (1.0f - r) * inverseFar, r * inverseFar));
    const float* p = state.projection.m_Data;
    // Read from the bottom row, which is (0, 0, 0, 1) without perspective. Testing the matrix and
    // not m_Orthographic also gets a projection right that was handed in through the state.
    const bool orthographicProjection = p[3] == 0.0f && p[7] == 0.0f && p[11] == 0.0f && p[15] == 1.0f;
    SetVector(values, orthoParams,
              Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographicProjection ? 1.0f : 0.0f));
    SetMatrix(values, cameraProjection, state.projection);
    // Inverted in a copy, because Invert works in place and the state is the caller's.
    Matrix4x4f inverseProjection = state.projection;
    inverseProjection.Invert();
    SetMatrix(values, cameraInvProjection, inverseProjection);
}

// Clears and skybox ---------------------------------------------------------------------------------

void Camera::ClearRenderTargetRect(uint32_t clearMask, const Rectf& rect, const ColorRGBAf& color)
{
    GfxDevice& device = GetGfxDevice();
    // The scissor keeps the device's clear inside the camera's rectangle.
    device.SetScissorRect(AdjustRectForTarget(device, RoundRectToRectInt(rect)));
    device.Clear(clearMask, color, 1.0f, 0);
    // Left on, the scissor would clip the draws that follow to this rectangle.
    device.DisableScissor();
}

void Camera::ClearNoSkybox(bool colorOnly)
{
    uint32_t mask;
    switch (m_ClearFlags)
    {
        // A skybox camera is cleared like a solid one, so the background colour shows if there is
        // no skybox material to draw.
        case kClearSkybox:
        case kClearSolidColor:
            mask = kGfxClearAll;
            break;
        case kClearDepthOnly:
            mask = kGfxClearDepth | kGfxClearStencil;
            break;
        case kClearNothing:
            mask = 0;
            break;
        default:
            mask = kGfxClearAll;
            break;
    }
    // Keeps only the colour part. For a depth-only camera nothing remains, the mask is 0 and the
    // method returns without touching the device.
    if (colorOnly)
        mask &= kGfxClearColor;
    if (mask == 0)
        return;
    ColorRGBAf color = m_BackGroundColor;
    // The background is stored in gamma space: in linear rendering a channel of 0.5 becomes about
    // 0.21. Alpha is coverage and not light, so it stays as it is.
    if (GetActiveColorSpace() == 1)
    {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    ClearRenderTargetRect(mask, GetRenderTargetRect(), color);
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    Object* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    // The events around the skybox run only when one is drawn; buffers attached to them are
    // skipped for other clear modes or a missing material.
    RunCommandBuffers(*this, kCameraEventBeforeSkybox);
    DrawSkybox(dynamic_cast<Talvo::Material*>(material), *this);
    RunCommandBuffers(*this, kCameraEventAfterSkybox);
}

// Rendering -----------------------------------------------------------------------------------------

void Camera::RenderWithCullResults(CullResults& results, uint32_t renderFlags)
{
    Render(results, *g_ShaderPassContext, nullptr, renderFlags);
}

// The core of a render, for results already culled. The order matters: scripts first, then
// matrices, depth textures, set-up, render loop, filters and clean-up. A null matrixState means
// the camera's own matrices.
void Camera::Render(CullResults& results, ShaderPassContext& passContext, const CameraMatrixState* matrixState,
                    uint32_t renderFlags)
{
    if (!IsValidToRender() || !results.isValid)
        return;
    // A callback or OnPreRender script may ask this same camera to render. The inner call would
    // overwrite the target and release the temporaries the outer one still uses, so it warns and
    // returns.
    if (m_IsRendering)
    {
        WarningStringObject(kCameraRenderingWhileRenderingWarning, GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    // Set only after the early returns, so none of them can leave the flag standing and block
    // later renders.
    m_IsRendering = true;
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A time step of zero (paused, or two renders in one step) leaves no measurable motion.
    m_Velocity = deltaTime > 0.0f ? (position - m_LastPosition) * (1.0f / deltaTime) : Vector3f::zero;
    m_LastPosition = position;

    // Done before the callbacks and messages, so code run by them already finds this camera as the
    // current one.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    InvokeCallbacks(Callbacks(kWillRenderCallbacks), *this);

    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    // Runs before the matrices are read below, so a script that moves the camera here changes this
    // image. The culling is already done, though: the set of visible renderers stays as it was.
    if ((renderFlags & kCameraRenderNoPrePostRender) == 0)
    {
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kOnPreRender);
        if (classes != nullptr && classes->fireOnPreRender != nullptr)
            InvokeStaticWithEngineObject(classes->fireOnPreRender, this);
    }

    // Declared outside the block, because matrixState may point to it until the set-up below is
    // finished.
    CameraMatrixState ownState;
    if (matrixState == nullptr)
    {
        GetMatrixState(ownState);
        matrixState = &ownState;
    }
    // Comes before the main set-up because it binds targets and writes shader state of its own;
    // SetupRenderState then puts the camera's state in place for the loop.
    RenderDepthTextures(*this, results, passContext);
    SetupRenderState(passContext, *matrixState, renderFlags | kCameraRenderPrepareImageFilters);
    DoRender(results, renderFlags);

    const bool standaloneOrEnabled = IsStandaloneOrEnabled(*this, renderFlags);
    if (standaloneOrEnabled)
    {
        // With a replacement shader only the replaced scene is wanted, so flares and render-object
        // callbacks are left out. Image filters still run.
        if (results.replacementShader == nullptr)
            RenderFlaresAndRenderObjects();
        RenderImageFilters(*m_RenderLoop, AsRenderTexture(GetTargetTexture()), false);
    }
    // The filters have finished with the intermediate textures. From here the camera points at its
    // own target and no longer counts as rendering, so the GUI callbacks below may render it again
    // without the warning.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;

    if (standaloneOrEnabled)
    {
        if ((renderFlags & kCameraRenderNoPrePostRender) == 0)
            InvokeCallbacks(Callbacks(kGUILayerCallbacks), *this);
        // Runs even if the pre- and post-render steps are switched off, unlike the GUI layer
        // above.
        RunCommandBuffers(*this, kCameraEventAfterEverything);
    }
    // Work still tied to the results must end before the renderers it may read are cleared below.
    results.SyncAllFences();
    // Renderers made for one camera (canvas batches) live for that camera's render.
    if ((renderFlags & kCameraRenderKeepIntermediateRenderers) == 0)
        ClearIntermediateRenderers(0);
    CleanupAfterRendering(&results);
}

void Camera::DoRender(CullResults& results, uint32_t renderFlags)
{
    // Uses the path stored at culling and not a fresh calculation, so the loop matches the data
    // the results were gathered for, even if a script changed the camera since.
    if (results.isValid)
        DoRenderLoop(*m_RenderLoop, results.sceneCullingParameters.renderingPath, results, m_ShadowCache, false);
    if ((renderFlags & kCameraRenderNoPrePostRender) == 0)
    {
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kOnPostRender);
        const EngineScriptingClasses* classes = FindEngineScriptingClasses();
        if (classes != nullptr && classes->fireOnPostRender != nullptr)
            InvokeStaticWithEngineObject(classes->fireOnPostRender, this);
    }
    if (IsStandaloneOrEnabled(*this, renderFlags))
        InvokeCallbacks(Callbacks(kRenderedCallbacks), *this);
    // Drawing mirrored objects can leave the device's winding switched; later draws expect it off.
    GetGfxDevice().SetOddNegativeScale(false);
}

void Camera::RenderFlaresAndRenderObjects()
{
    RenderFlaresForCamera(*this);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeOnRenderObjectCallbacks();
}

// Gives back what one render borrowed. Results may be null, in which case the lights' command
// buffers are skipped.
void Camera::CleanupAfterRendering(CullResults* results)
{
    m_RenderLoop->CleanupAfterRendering();
    // The temporaries command buffers took for this render: the camera's and those of the
    // lights that rendered shadows.
    m_CommandBuffers.ReleaseTemporaryTextures();
    if (results != nullptr)
    {
        for (ActiveLight& light : results->activeLights.lights)
        {
            // Lights without casters rendered no shadow map in this pass, so there are no shadow
            // temporaries of theirs to return.
            if (light.shadowCasters != nullptr && light.sharedData != nullptr)
                light.sharedData->GetCommandBuffers().ReleaseTemporaryTextures();
        }
    }
    // Shadow maps serve one camera render; a stereo render keeps them for the other eye.
    if (m_ShadowCache != nullptr && !GetStereoEnabled())
        m_ShadowCache->Clear();
    ReleaseTempTextures();
}

// Stand-alone render ---------------------------------------------------------------------------------

namespace
{
// A texture value of the global sheet, absent or present.
struct SavedTexEnv
{
    // The constructor only resolves the name. Save must run before Restore, which does nothing
    // while present is false.
    explicit SavedTexEnv(const char* n) : name(GetPropertyNameID(n)) {}
    void Save(const ShaderPropertySheet& sheet)
    {
        // An invalid name skips the search and counts as absent, with the same -1 as a texture
        // that isn't in the sheet.
        const int32_t offset = name.IsValid() ? sheet.FindTexture(name) : -1;
        present = offset >= 0;
        if (present)
            value = *sheet.GetValueAtOffset<TexEnv>(offset);
    }
    void Restore(ShaderPropertySheet& sheet) const
    {
        if (present)
            sheet.SetTexEnv(name, value);
    }
    FastPropertyName name;
    bool present = false;
    TexEnv value{};
};

// What a stand-alone render puts back: the device's viewport, target, sRGB write and
// matrices, the current camera and the two camera depth textures of the global sheet.
struct SavedDeviceState
{
    SavedDeviceState() : depthTexture("_CameraDepthTexture"), depthNormalsTexture("_CameraDepthNormalsTexture") {}

    // Must run before the current camera is switched, or the camera being rendered would be
    // recorded as the one to go back to.
    void Save(GfxDevice& device, ShaderPassContext& context)
    {
        viewport = device.GetViewport();
        activeTexture = RenderTexture::GetActive(0);
        sRGBWrite = device.GetSRGBWrite();
        RenderManager* manager = GetRenderManagerPtr();
        // Kept as an ID and not a pointer: scripts run during the render may destroy that camera,
        // and the lookup in Restore then gives null instead of a dangling pointer.
        currentCamera = manager != nullptr ? manager->GetCurrentCameraID() : 0;
        view = device.GetViewMatrix();
        world = device.GetWorldMatrix();
        projection = device.GetProjectionMatrix();
        depthTexture.Save(context.properties);
        depthNormalsTexture.Save(context.properties);
    }

    void Restore(GfxDevice& device, ShaderPassContext& context)
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            Camera* camera = dynamic_cast<Camera*>(FindObjectInMap(currentCamera));
            manager->SetCurrentCamera(camera);
            // Rebuilds the earlier camera's keywords and shader values. It comes first because it
            // also writes the device's view and projection, which the lines below overwrite with
            // the saved ones.
            if (camera != nullptr)
                camera->SetupRender(context, 0);
        }
        RenderTexture::SetActive(activeTexture, 0, -1, 0);
        device.SetSRGBWrite(sRGBWrite);
        // Set after the target, so that whatever the binding does to the viewport is overwritten.
        device.SetViewport(viewport);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        // The planes follow from the matrices and so are refreshed once those are back.
        UpdateDeviceCameraPlanes(device);
        depthTexture.Restore(context.properties);
        depthNormalsTexture.Restore(context.properties);
    }

    RectInt viewport;
    RenderTexture* activeTexture = nullptr;
    bool sRGBWrite = false;
    int32_t currentCamera = 0;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
    SavedTexEnv depthTexture;
    SavedTexEnv depthNormalsTexture;
};
} // namespace

// What every render outside the frame's walks does first: renderers joined and the
// stand-alone callbacks told (the canvases place themselves and emit their batches there).
static void RunStandalonePreRenderSteps(Camera& camera)
{
    // Has to come before culling, so that renderers just created, and those the callbacks emit,
    // can be found visible.
    Renderer::ProcessPendingRenderers(true);
    InvokeCallbacks(Callbacks(kStandaloneCallbacks), camera);
}

// Renders the camera on demand, whether enabled or not: saves the device state, culls, renders and
// puts the state back. An optional replacement shader takes the place of the materials' own.
void Camera::StandaloneRender(int32_t renderFlags, Shader* replacementShader, const char* replacementTag)
{
    const uint32_t flags = static_cast<uint32_t>(renderFlags);
    RunStandalonePreRenderSteps(*this);

    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = *g_ShaderPassContext;
    const bool restore = (flags & kCameraRenderDontRestoreState) == 0;
    SavedDeviceState saved;
    if (restore)
        saved.Save(device, passContext);

    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    // An aspect that follows the target is refreshed before culling, since the frustum is built
    // from it.
    ResetAspectIfImplicit();

    const int32_t tagID =
        replacementTag != nullptr && replacementTag[0] != 0 ? GetShaderTagID(replacementTag) : -1;
    CullResults results;
    CullWithShader(*this, replacementShader, tagID, results);

    bool begunFrame = false;
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        // Only a frame begun here is ended here. Inside a running frame the caller keeps that
        // duty.
        begunFrame = true;
        if (!device.IsValidState())
        {
            // The results are local and go away with the return, so their work has to finish
            // first.
            results.SyncAllFences();
            device.EndFrame();
            return;
        }
    }

    // The scene is busy while the camera renders, as in the frame's walks.
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
        scene->SetBusy(true);
    Render(results, passContext, nullptr,
           flags | (replacementShader != nullptr ? kCameraRenderStandalone | kCameraRenderNoPrePostRender
                                                 : kCameraRenderStandalone));
    if (scene != nullptr)
    {
        scene->SetBusy(false);
        // Removals put off while the scene was busy are applied now. If it still reports busy,
        // they stay pending, as something else is still walking it.
        if (!scene->IsBusy())
            scene->ApplyPendingRemovals();
    }

    if (restore)
        saved.Restore(device, passContext);
    // Render syncs on its full path, but returns early for an invalid or already rendering camera;
    // this covers those cases before the results are destroyed.
    results.SyncAllFences();
    if (begunFrame)
        device.EndFrame();
}

// Cube-map render -------------------------------------------------------------------------------

const char* const kCubemapNotReadableError = "Unable to render to cubemap, make sure it's marked as'Readable'";
const char* const kCubemapFormatError = "Unsupported cubemap format - needs to be ARGB32 or RGB24";
const char* const kCubemapRenderTextureNotCubeError = "Render texture must be a cubemap";
const char* const kCubemapInvalidTextureError = "A valid Cubemap texture or render texture must be provided";
const char* const kCubemapTemporaryTextureError =
    "Error while rendering to cubemap - failed to get temporary render texture";

namespace
{
constexpr int32_t kTexFormatRGB24Value = 3;
constexpr int32_t kTexFormatARGB32Value = 5;

// The rows of each face's view rotation.
const float kCubeFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
} // namespace

Matrix4x4f GetCubemapFaceViewMatrix(int32_t face, const Vector3f& position)
{
    Matrix4x4f rotation;
    rotation.SetIdentity();
    // Out-of-range faces are clamped to 0 or 5. The table goes +X, -X, +Y, -Y, +Z, -Z: the camera
    // looks down negative z, so each third row is the face's direction negated.
    const float (*rows)[3] = kCubeFaceRows[face < 0 ? 0 : (face > 5 ? 5 : face)];
    for (int32_t row = 0; row < 3; ++row)
    {
        for (int32_t column = 0; column < 3; ++column)
            rotation.Get(row, column) = rows[row][column];
    }
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    // Moves the world first, then turns it. With face 0 and position (1, 2, 3), the point (6, 2,
    // 3) becomes (5, 0, 0) and then (0, 0, -5): straight ahead at distance 5.
    return rotation * translation;
}

bool Camera::StandaloneRenderToCubemap(Texture* texture, uint32_t faceMask, NodeFilterCallback filter,
                                       void* filterData)
{
    // The two casts decide the route: a Cubemap is filled by reading pixels back, a cube render
    // texture by a blit on the device. Neither one is an error.
    Cubemap* cubemap = texture != nullptr ? ObjectCast<Cubemap>(texture) : nullptr;
    RenderTexture* cubeTarget = texture != nullptr ? ObjectCast<RenderTexture>(texture) : nullptr;
    GfxDevice& device = GetGfxDevice();
    int32_t format = 0;
    int32_t antiAliasing = 1;
    if (cubemap != nullptr)
    {
        // ReadPixels writes into the cubemap's pixel data in memory, which has to be available for
        // that.
        if (!cubemap->IsReadable())
        {
            ErrorString(kCubemapNotReadableError);
            return false;
        }
        const int32_t stored = cubemap->GetStoredTextureFormat();
        if (stored != -1 && stored != kTexFormatARGB32Value && stored != kTexFormatRGB24Value)
        {
            ErrorStringObject(kCubemapFormatError, GetInstanceID());
            return false;
        }
        format = device.GetDefaultRTFormat();
    }
    else if (cubeTarget != nullptr)
    {
        if (cubeTarget->GetDimension() != kTexDimCube)
        {
            ErrorStringObject(kCubemapRenderTextureNotCubeError, GetInstanceID());
            return false;
        }
        format = cubeTarget->GetColorFormat();
        // The temporary takes the target's format and sample count, so the faces are drawn at the
        // quality the target was made with.
        antiAliasing = cubeTarget->GetAntiAliasing();
    }
    else
    {
        ErrorStringObject(kCubemapInvalidTextureError, GetInstanceID());
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasRenderTextures == 0 || caps.hasCubeRenderTextures == 0)
        return false;

    bool begunFrame = false;
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        begunFrame = true;
        if (!device.IsValidState())
        {
            device.EndFrame();
            return false;
        }
    }
    RunStandalonePreRenderSteps(*this);
    const int32_t size = texture->GetDataWidth();
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    // One square temporary serves all the faces in turn; each is drawn into it and copied out
    // before the next begins.
    RenderTexture* temporary =
        pool != nullptr ? pool->GetTempBuffer(size, size, kDepthFormat24, format, 0u, 0, antiAliasing) : nullptr;
    if (temporary == nullptr)
    {
        ErrorStringObject(kCubemapTemporaryTextureError, GetInstanceID());
        if (begunFrame)
            device.EndFrame();
        return false;
    }

    ShaderPassContext& passContext = *g_ShaderPassContext;
    SavedDeviceState saved;
    saved.Save(device, passContext);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    // From here the camera itself is altered for the faces. Each field changed below must be saved
    // here and put back after the loop.
    const int32_t savedPath = m_RenderingPath;
    const float savedFieldOfView = m_FieldOfView;
    const float savedAspect = m_Aspect;
    const bool savedImplicitFieldOfView = m_ImplicitFieldOfView;
    const bool savedImplicitAspect = m_ImplicitAspect;
    const RenderTextureReference savedTarget = m_TargetTexture;
    // Ninety degrees with a square aspect makes each face's edges meet its neighbours': the half
    // angle is 45 degrees, whose tangent is 1.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    // Marked explicit, so that the values just set aren't replaced by ones derived from the target
    // or the screen.
    m_ImplicitFieldOfView = false;
    m_ImplicitAspect = false;
    m_TargetTexture.object = PPtr<Object>(temporary);
    // The projection is cached; without this the first face would still use the camera's normal
    // one.
    MarkProjectionDirty();
    if (m_RenderingPath > kRenderPathForward)
        m_RenderingPath = kRenderPathForward;
    // Each face's view is mirrored: front faces wind the other way.
    device.SetInvertFrontFace(true);

    const Vector3f position = GetPosition();
    for (int32_t face = 0; face < 6; ++face)
    {
        // Bit n selects face n: a mask of 5 renders faces 0 and 2, and 63 renders all six.
        if ((faceMask & (1u << face)) == 0)
            continue;
        RenderTexture::SetActive(temporary);
        SetWorldToCameraMatrix(GetCubemapFaceViewMatrix(face, position));
        CameraCullingParameters parameters;
        parameters.camera = this;
        // The force flag lets a disabled camera be culled too, as scripts often keep such cameras
        // just for cubemaps.
        parameters.options = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting |
                             (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
        parameters.nodeFilterCallback = filter;
        parameters.nodeFilterUserData = filterData;
        CullResults results;
        Cull(parameters, results);
        // The set-target flag makes the set-up bind m_TargetTexture, which is the temporary for
        // now, and set the viewport to match.
        Render(results, passContext, nullptr, kCameraRenderStandalone | kCameraRenderSetTarget);
        results.SyncAllFences();
        if (cubemap != nullptr)
        {
            // The render may end with another target active, and ReadPixels reads from the active
            // one. The last argument follows the device's projection flip, so rows come out the
            // same way up on each device.
            RenderTexture::SetActive(temporary);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix() ? 1 : 0);
        }
        else
        {
            RenderTexture::SetActive(cubeTarget, 0, face);
            device.ResetActiveTargetsContentState();
            if (Talvo::Material* copy = GetBlitCopyMaterial())
                Graphics::Blit(temporary, cubeTarget, copy, -1, true, face, Vector2f(1.0f, 1.0f),
                               Vector2f(0.0f, 0.0f));
        }
    }

    m_RenderingPath = savedPath;
    m_FieldOfView = savedFieldOfView;
    m_Aspect = savedAspect;
    m_ImplicitFieldOfView = savedImplicitFieldOfView;
    m_ImplicitAspect = savedImplicitAspect;
    m_TargetTexture = savedTarget;
    // Drops the last face's view matrix: marked implicit and dirty, it is worked out from the
    // camera again when next needed.
    m_ImplicitWorldToCameraMatrix = true;
    m_DirtyWorldToCameraMatrix = true;
    MarkProjectionDirty();
    // After the camera's fields are back, because Restore sets up the earlier current camera,
    // which may be this very one.
    saved.Restore(device, passContext);
    device.SetInvertFrontFace(false);
    // Returned only once the old target is bound again and no camera field points to it. The pool
    // can't be null here, or there would be no temporary.
    pool->ReleaseTempBuffer(temporary);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpaceNoApply(1);
        // Uploaded once, after all the chosen faces have been written, and not per face.
        cubemap->UpdateImageData();
    }
    if (begunFrame)
        device.EndFrame();
    return true;
}
