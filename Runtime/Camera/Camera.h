#pragma once

#include <cstdint>

#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/GraphicsSettings.h"

struct RenderSurfaceBase;
class RenderLoop;
class RenderTexture;
class ShadowMapCache;
class Texture;
class Transform;
struct ImageFilter;
struct ShaderPassContext;
class Shader;
struct CameraCullingParameters;
struct CullResults;
struct SceneCullingParameters;
struct SceneNode;
struct IndexList;
class AABB;
typedef void (*NodeFilterCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& list, void* userData);

// A render texture as the camera sees it: an object of class 84 that another subsystem
// owns. The camera keeps only its reference.
struct RenderTextureReferenceKind
{
    static constexpr int32_t kClassID = 84;
    static constexpr const char* kClassName = "RenderTexture";
    static constexpr const char* kTypeName = "PPtr<RenderTexture>";
};
using RenderTextureReference = ClassReference<RenderTextureReferenceKind>;

// The view matrices a render loop saves around a temporary change.
struct CameraMatrixState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

struct CameraMatrixStateAll
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f nonObliqueProjection;
    bool implicitWorldToCamera;
    bool implicitProjection;
    bool implicitNonObliqueProjection;
};

// Option bits of one camera render.
enum CameraRenderFlags : uint32_t
{
    // Flares, render objects, image filters, the GUI layer and the last command buffers run
    // even for a disabled camera.
    kCameraRenderStandalone = 0x01,
    // Make the camera's target active and set the viewport during set-up.
    kCameraRenderSetTarget = 0x02,
    // Let the image filter chain prepare its textures during set-up.
    kCameraRenderPrepareImageFilters = 0x04,
    // Stand-alone only: no save and restore of the device state around the render.
    kCameraRenderDontRestoreState = 0x08,
    // Render into the filter chain's result target instead of its scene texture.
    kCameraRenderIntoFilterResult = 0x10,
    // No "OnPreRender", "OnPostRender" and GUI layer (replacement-shader renders).
    kCameraRenderNoPrePostRender = 0x20,
    // Keep the camera's intermediate renderers after the render.
    kCameraRenderKeepIntermediateRenderers = 0x40,
    // Do not copy the target texture's contents into the filter scene texture.
    kCameraRenderDontCopyTarget = 0x80,
};

// Camera command-buffer events run around the steps of a render.
enum CameraEvent : int32_t
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventCount = 23,
};

// Rounds a rectangle to pixels: x and y to the nearest integer, the right and top edges
// rounded and then made relative again.
RectInt RoundRectToRectInt(const Rectf& rect);

// The behaviour through which the scene is seen: the view settings, the cached view and
// projection matrices and the conversions between world, screen and viewport space.
class Camera : public Behaviour
{
    TALVO_OBJECT_CLASS(Camera, Behaviour, 20, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kSerializedVersion = 2;
    static constexpr int32_t kMaxTargetColorBuffers = 8;

    enum ClearFlags : uint32_t
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };

    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;

    // Class init: the former field name, the transform-changed handler and the enabled
    // query of Camera.main. Clean-up removes the query.
    static void InitializeClass();
    static void CleanupClass();

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void OnTransformChanged();

    // Settings ------------------------------------------------------------------------
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetDepth() const { return m_Depth; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    int32_t GetTargetEye() const { return m_TargetEye; }
    bool GetHDR() const { return m_HDR; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    bool GetIsRendering() const { return m_IsRendering; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    bool IsImplicitFieldOfView() const { return m_ImplicitFieldOfView; }
    bool IsImplicitStereoViewMatrices() const { return m_ImplicitStereoViewMatrices; }
    bool IsImplicitStereoProjectionMatrices() const { return m_ImplicitStereoProjectionMatrices; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    // Bits of the depth texture mode: a depth texture, a depth-and-normals texture.
    static constexpr int32_t kDepthTextureModeDepth = 1;
    static constexpr int32_t kDepthTextureModeDepthNormals = 2;
    int32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    bool GetHDRActive() const { return m_HDRActive; }
    bool GetIsRenderingStereo() const { return m_IsRenderingStereo; }
    bool GetIsCulling() const { return m_IsCulling; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    int32_t GetStereoFrustumMode() const { return m_StereoFrustumMode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    Object* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    Object* GetDepthTexture() const { return m_DepthTexture; }
    Object* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    const Matrix4x4f& GetStereoViewMatrix(int32_t eye) const { return m_StereoViewMatrices[eye]; }
    const Matrix4x4f& GetStereoProjectionMatrix(int32_t eye) const { return m_StereoProjectionMatrices[eye]; }

    void SetNear(float value);
    void SetFar(float value);
    void SetOrthographicSize(float value);
    void SetOrthographic(bool value);
    void SetFieldOfView(float value);
    void SetAspect(float value);
    void SetDepth(float value);
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    // Per layer, the distance beyond which its renderers are culled (0: the far plane).
    void SetLayerCullDistances(const float distances[32])
    {
        for (int layer = 0; layer < 32; ++layer)
            m_LayerCullDistances[layer] = distances[layer];
    }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    // Bit 0 depth, bit 1 depth and normals.
    void SetDepthTextureMode(int32_t mode) { m_DepthTextureMode = mode; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
    void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; }
    void SetTargetDisplay(int32_t display);
    void SetNormalizedViewportRect(const Rectf& rect);
    void ResetAspectIfImplicit();

    // Target texture and buffers ---------------------------------------------------------
    // The instance ID of the target texture (0 for none) and the texture when it resolves.
    int32_t GetTargetTextureInstanceID() const { return m_TargetTexture.object.GetInstanceID(); }
    Object* GetTargetTexture() const { return m_TargetTexture.Resolve(); }
    // True when the camera draws into a texture (the render manager's target list).
    bool HasResolvedTargetTexture() const { return GetTargetTexture() != nullptr; }
    void SetTargetTexture(Object* texture);
    void SetTargetBuffers(Object* texture, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                          Object* const* originatingTextures);
    int32_t GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceBase* GetTargetColorBuffer(int32_t index) const { return m_TargetColorBuffers[index]; }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    Object* GetTargetBufferOriginatingTexture(int32_t index) const
    {
        return m_TargetBuffersOriginatingRenderTextures[index];
    }
    void OnRenderTextureReleased(Object& texture);
    void OnRenderTextureBuffersReleased(RenderSurfaceBase* surface, Object* texture);

    // Matrices -------------------------------------------------------------------------
    const Matrix4x4f& GetWorldToCameraMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetWorldToClipMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    Vector3f GetPosition() const;
    float GetFov();
    float GetAspect() const;
    void GetMatrixState(CameraMatrixState& out);
    void GetCameraMatrixStateAll(CameraMatrixStateAll& out) const;
    void SetCameraMatrixStateAll(const CameraMatrixStateAll& state);
    float GetProjectionNear();
    float GetProjectionFar();
    // (min(far clip, the quality level's shadow distance), far clip).
    Vector2f GetShadowDistance() const;
    // Shadows are on in the quality level with a positive distance and the projection has
    // no oblique near plane.
    bool GetCanUseScreenSpaceShadows();
    void GetSkyboxProjectionMatrix(float nearSky, Matrix4x4f& out);
    void CalculateProjectionMatrixFromPlanes(Matrix4x4f& out, float zNear, float zFar, float fov, float aspect) const;

    // Viewport ---------------------------------------------------------------------------
    Rectf GetPixelRect() const;
    RectInt GetPixelRectInt() const { return RoundRectToRectInt(GetPixelRect()); }
    void ResetAspect();
    bool IsValidToRender() const;

    // Conversions ------------------------------------------------------------------------
    // A pixel rect without area, a projection that cannot be inverted or a point at w = 0
    // gives (0, 0, 0) and false.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& point);
    Vector3f ScreenToWorldPoint(const Vector3f& screen, bool* ok = nullptr);
    Vector3f ViewportToWorldPoint(const Vector3f& viewport);
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ViewportToCameraPoint(const Vector3f& viewport);
    Ray ScreenPointToRay(const Vector2f& screen);
    float CalculateFarPlaneWorldSpaceLength();

    // Culling ------------------------------------------------------------------------------
    // What the camera sees, into results made by the caller. CullDefault culls an enabled
    // camera on an active object with its lights; CullWithShader culls even a disabled or
    // inactive one, with a replacement shader and the id of its tag (-1 none).
    static void CullDefault(Camera& camera, CullResults& results);
    static void CullWithShader(Camera& camera, Shader* shader, int32_t tagID, CullResults& results);
    static void Cull(const CameraCullingParameters& parameters, CullResults& results);
    static void CalculateCullingParameters(Camera& camera, SceneCullingParameters& parameters);
    // The six planes of worldToClip. A camera with its own view matrix keeps the matrix's
    // near and far planes unless keepMatrixPlanes asks for planes rebuilt from its
    // settings; farDistance is added to the far plane. farTerm: the far plane's distance
    // term through the eye.
    static void CalculateFrustumPlanes(Camera& camera, Plane* planes, const Matrix4x4f& worldToClip, float& farTerm,
                                       bool keepMatrixPlanes, float farDistance);
    static void CalculateCustomCullingParameters(Camera& camera, SceneCullingParameters& parameters,
                                                 const Plane* planes, int32_t count);
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }

    // Rendering (CameraRender.cpp) -------------------------------------------------------
    // Renders the camera from its cull results; matrixState null takes the camera's own.
    void Render(CullResults& results, ShaderPassContext& passContext, const CameraMatrixState* matrixState,
                uint32_t renderFlags);
    void RenderWithCullResults(CullResults& results, uint32_t renderFlags);
    // The managed Render call (flags kCameraRenderSetTarget, no shader, empty tag) and
    // reflection-probe renders: culls and renders one camera outside the frame's walks,
    // saving and restoring the device state unless kCameraRenderDontRestoreState.
    void StandaloneRender(int32_t renderFlags, Shader* replacementShader = nullptr, const char* replacementTag = "");
    // Renders the camera into the faces of faceMask of a readable Cubemap (ARGB32 or RGB24)
    // or a cube render texture, from its position with a 90-degree square view per face;
    // the camera's field of view, aspect, path and target are as before afterwards. False
    // (with the reason logged) when the texture cannot take it or no texture is to be had.
    bool StandaloneRenderToCubemap(Texture* texture, uint32_t faceMask, NodeFilterCallback filter = nullptr,
                                   void* filterData = nullptr);
    // SetupRenderState with the camera's own matrices: what the loops call to bring the
    // camera's state back after drawing elsewhere.
    void SetupRender(ShaderPassContext& passContext, uint32_t renderFlags);
    void SetupRenderState(ShaderPassContext& passContext, const CameraMatrixState& state, uint32_t renderFlags);
    void SetCameraShaderProps(ShaderPassContext& passContext, const CameraMatrixState& state);
    int32_t CalculateRenderingPath();
    bool CalculateHDRActive();
    bool CalculateNeedsImageFilterTarget();
    int32_t GetTargetAntiAliasing();
    bool GetUsesScreenForCompositing(bool needsImageFilterTarget) const;
    // The pixel rect when rendering into no intermediate texture or the target texture,
    // else the whole current texture.
    Rectf GetRenderTargetRect() const;
    // Binds the current target; true when its first colour surface is the back buffer.
    bool SetActiveTargetTexture();
    // Clears by the clear flags (colourOnly keeps only the colour bit).
    void ClearNoSkybox(bool colorOnly);
    void RenderSkybox();
    // The render settings' skybox material (null without one).
    Object* GetSkyboxMaterial() const;
    // Index 2 is the current target texture; the others are the render loop's slots.
    RenderTexture* GetRenderLoopTexture(int32_t index) const;
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    bool GetStereoEnabled() const { return false; }
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    ShadowMapCache* GetShadowMapCache() const { return m_ShadowCache; }
    void SetCurrentTargetTexture(Object* texture) { m_CurrentTargetTexture = texture; }
    // After every render: per-render textures back to the pool.
    void CleanupAfterRendering(CullResults* results);

    // Depth textures (CameraDepthTextures.cpp) -----------------------------------------------
    // Before the camera's set-up: the depth texture its mode, soft particles or screen-space
    // shadows ask for, published as "_CameraDepthTexture" and "_LastCameraDepthTexture".
    static void RenderDepthTextures(Camera& camera, CullResults& results, ShaderPassContext& passContext);
    static void RenderDepthTexture(Camera& camera, CullResults& results, ShaderPassContext& passContext);
    // The view-space normals and depth of the visible renderers through the depth-normals
    // shader by their "RenderType", published as "_CameraDepthNormalsTexture" and
    // "_LastCameraDepthNormalsTexture"; nothing without the shader.
    static void RenderDepthNormalsTexture(Camera& camera, CullResults& results, ShaderPassContext& passContext);
    // "Hidden/Camera-DepthNormalTexture" when it is there and supported, else null.
    static Shader* GetDepthNormalsShader();
    // The depth textures back to the pool.
    void ReleaseTempTextures();

    // Command buffers of the camera's 23 events (cleared when the camera goes).
    CommandBufferEventLists& GetCommandBuffers() { return m_CommandBuffers; }
    const CommandBufferEventLists& GetCommandBuffers() const { return m_CommandBuffers; }

    // The shader culls draw with when no other is given, chosen per material by the tag
    // (empty: the shader's first sub-shader). No stored field or script reaches it.
    void SetReplacementShader(Shader* shader, const char* tag);
    Shader* GetReplacementShader() const;
    const char* GetReplacementTag() const { return m_ReplacementTag.c_str(); }

    // Renderers made for this camera alone (canvas batches); the camera destroys them
    // after it has rendered.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers(size_t start = 0) { m_IntermediateRenderers.Clear(start); }

private:
    void DoRender(CullResults& results, uint32_t renderFlags);
    void RenderFlaresAndRenderObjects();
    void ClearRenderTargetRect(uint32_t clearMask, const Rectf& rect, const ColorRGBAf& color);

    static void PrepareSceneCullingParameters(const CameraCullingParameters& parameters, CullResults& results);
    static void CullNodeLists(Camera& camera, CullResults& results);
    static void PrepareLODData(Camera& camera, CullResults& results);
    static void FinishCulling(Camera& camera, CullResults& results);

    Transform* GetTransformPtr() const;
    void MarkProjectionDirty()
    {
        m_DirtyProjectionMatrix = true;
        m_DirtyWorldToClipMatrix = true;
    }
    void BuildProjection(Matrix4x4f& out, float zNear, float zFar, float fov, float aspect) const;
    // The target's size in pixels, before the viewport is applied.
    void GetTargetSize(float& width, float& height) const;

    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_NonObliqueProjectionMatrix;
    float m_FieldOfView = 60.0f;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    RenderTextureReference m_TargetTexture;
    RenderSurfaceBase* m_TargetColorBuffers[kMaxTargetColorBuffers] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurfaceBase* m_TargetDepthBuffer = nullptr;
    Object* m_TargetBuffersOriginatingRenderTextures[kMaxTargetColorBuffers] = {};
    Object* m_DepthTexture = nullptr;
    Object* m_DepthNormalsTexture = nullptr;
    Object* m_CurrentTargetTexture = nullptr;
    int32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;
    uint32_t m_ClearFlags = kClearSkybox;
    ColorRGBAf m_BackGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f};
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_Depth = 0.0f;
    Vector3f m_Velocity = Vector3f::zero;
    Vector3f m_LastPosition = Vector3f::zero;
    float m_OrthographicSize = 5.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    int32_t m_RenderingPath = -1;
    float m_LayerCullDistances[32] = {};
    float m_Aspect = 1.0f;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    int32_t m_DepthTextureMode = 0;
    bool m_DirtyWorldToCameraMatrix = true;
    bool m_DirtyProjectionMatrix = true;
    bool m_DirtyWorldToClipMatrix = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitNonObliqueProjectionMatrix = true;
    bool m_ImplicitStereoViewMatrices = true;
    bool m_ImplicitStereoProjectionMatrices = true;
    bool m_ImplicitAspect = true;
    bool m_ImplicitFieldOfView = true;
    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = false;
    bool m_HDRActive = false;
    bool m_IsRendering = false;
    bool m_IsRenderingStereo = false;
    bool m_IsCulling = false;
    bool m_ClearStencilAfterLightingPass = false;
    RenderLoop* m_RenderLoop = nullptr;
    ShadowMapCache* m_ShadowCache = nullptr;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    int32_t m_StereoFrustumMode = 1;
    bool m_StereoMirrorMode = false;
    IntermediateRenderers m_IntermediateRenderers;
    CommandBufferEventLists m_CommandBuffers{kCameraCommandBufferEventCount};
    PPtr<Shader> m_ReplacementShader;
    EngineString m_ReplacementTag;
};

// The first enabled camera on an active game object tagged "MainCamera", or null.
Camera* FindMainCameraComponent();

// A cube face's view from the position (faces 0 to 5: +x, -x, +y, -y, +z, -z).
Matrix4x4f GetCubemapFaceViewMatrix(int32_t face, const Vector3f& position);
extern const char* const kCubemapNotReadableError;
extern const char* const kCubemapFormatError;
extern const char* const kCubemapRenderTextureNotCubeError;
extern const char* const kCubemapInvalidTextureError;
extern const char* const kCubemapTemporaryTextureError;

// Messages the camera logs when a texture it targets is released.
extern const char* const kReleasingTargetTextureError;
extern const char* const kReleasingTargetBuffersError;
