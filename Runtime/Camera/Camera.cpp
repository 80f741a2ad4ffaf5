/*
 * Turns a camera's stored settings and its object's transform into view, projection and
 * world-to-clip matrices, and converts points between world, viewport and screen space. The
 * matrices are cached: setters and transform messages raise dirty flags, and the getters rebuild
 * on the next read. View and projection are rebuilt just while they are implicit, that is, until a
 * caller sets the matrix itself. The aspect likewise follows the viewport and target size until
 * SetAspect fixes it. A new depth or target takes an active camera out of the render manager and
 * adds it again. Loading and Reset write the fields directly, so they mark the matrices dirty
 * themselves.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"

#include <cmath>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Settings/QualitySettings.h"

const char* const kReleasingTargetTextureError = "Releasing render texture that is set as Camera.targetTexture!";
const char* const kReleasingTargetBuffersError =
    "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!";

namespace
{
// The viewport is stored as a "Rectf" of version 2.
struct SerializedViewportRect
{
    static const char* GetTypeName() { return "Rectf"; }
    static constexpr bool kMayHoldReferences = false;
    // Four 4-byte floats.
    static constexpr uint64_t kMinimumStreamSize = 16;

    Rectf rect;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

// The layer mask is stored as a "BitField" of version 2 around its bits.
struct SerializedLayerMask
{
    static const char* GetTypeName() { return "BitField"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 4;

    uint32_t m_Bits = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", kMetaHidden | kMetaBit22);
    }
};

// The unchecked cast holds because InitializeClass registers this handler for the camera's own
// class ID.
void CameraTransformChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

bool CameraIsEnabled(Component* camera)
{
    return static_cast<Camera*>(camera)->GetEnabled();
}

// The perspective formula with the cotangent of half the vertical angle.
void SetCameraPerspective(Matrix4x4f& out, float fovDegrees, float aspect, float zNear, float zFar)
{
    const float halfAngle = fovDegrees * static_cast<float>(M_PI) / 180.0f * 0.5f;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    out.SetZero();
    // The aspect divides x alone, so the field of view stays the vertical one. With 90 degrees and
    // aspect 2 the cotangent is 1, giving 0.5 for x and 1 for y.
    out[0] = cotangent / aspect;
    out[5] = cotangent;
    // Maps view depth to -1 at the near plane and 1 at the far one, the camera looking down
    // negative z. With near 1 and far 3 the two terms are -2 and -3: z = -1 gives (2 - 3) / 1 =
    // -1, and z = -3 gives (6 - 3) / 3 = 1.
    out[10] = (zNear + zFar) / (zNear - zFar);
    out[14] = 2.0f * zNear * zFar / (zNear - zFar);
    // Puts -z into w, so that the later division by w shrinks distant points.
    out[11] = -1.0f;
}

// Matrices are stored column by column, so a column's elements are adjacent: column 3, the
// translation, starts at index 12.
Vector3f ColumnXYZ(const Matrix4x4f& m, int column)
{
    return Vector3f(m[column * 4], m[column * 4 + 1], m[column * 4 + 2]);
}

// Rects come from stored viewports and target sizes: values a 32-bit integer cannot hold
// (and NaN, as 0) are clamped before they are converted.
constexpr float kLargestPixelCoordinate = 1073741824.0f;

float ClampPixelCoordinate(float value)
{
    // NaN is the one value that differs from itself. It has to be caught here, since both
    // comparisons below are false for it and would let it through to the integer cast.
    if (!(value == value))
        return 0.0f;
    return value < -kLargestPixelCoordinate ? -kLargestPixelCoordinate
                                             : (value > kLargestPixelCoordinate ? kLargestPixelCoordinate : value);
}

int32_t TruncateRoundedCoordinate(float value)
{
    const float rounded = ClampPixelCoordinate(value) + 0.5f;
    // A cast truncates toward zero, which for negative values would round up. Taking off almost
    // one first makes it round down there too: -2.3 becomes -1.8, then about -2.8, then -2, while
    // 2.6 becomes 3.1 and then 3.
    return rounded >= 0.0f ? static_cast<int32_t>(rounded) : static_cast<int32_t>(rounded - 0.99999994f);
}

// Right and top edges: truncation as an unsigned value; the clipped pixel rect never
// gives a negative edge, and one is taken as 0 rather than left to wrap.
int32_t TruncateEdge(float value)
{
    const float rounded = ClampPixelCoordinate(value) + 0.5f;
    if (!(rounded > 0.0f))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(rounded));
}
} // namespace

// Rounds the edges and derives the size from them, rather than rounding the size, so that rects
// which touch still touch afterwards. With x = 10.4 and width 5.3 the edges are 10 and 16, so the
// width is 6; a neighbour starting at 15.7 begins at 16, without a gap or an overlap.
RectInt RoundRectToRectInt(const Rectf& rect)
{
    RectInt result;
    result.x = TruncateRoundedCoordinate(rect.x);
    result.y = TruncateRoundedCoordinate(rect.y);
    result.width = TruncateEdge(rect.x + rect.width) - result.x;
    result.height = TruncateEdge(rect.y + rect.height) - result.y;
    return result;
}

// ---------------------------------------------------------------------------------------

Camera::Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_NonObliqueProjectionMatrix.SetIdentity();
    for (Matrix4x4f& matrix : m_StereoViewMatrices)
        matrix.SetIdentity();
    for (Matrix4x4f& matrix : m_StereoProjectionMatrices)
        matrix.SetIdentity();
    // The camera owns the render loop and the shadow cache made here; the destructor gives both
    // back.
    m_RenderLoop = CreateRenderLoop(*this);
    m_ShadowCache = CreateShadowMapCache();
}

Camera::~Camera()
{
    DeleteRenderLoop(m_RenderLoop);
    // Every render ends with the cache cleared; what is left holds no texture of ours.
    DestroyShadowMapCache(m_ShadowCache);
}

void Camera::InitializeClass()
{
    // Lets data that names the field "is ortho graphic" fill the one Transfer calls
    // "orthographic".
    RegisterRenamedField("Camera", "is ortho graphic", "orthographic");
    RegisterMessageHandler(kClassID, kOnTransformChanged, &CameraTransformChangedHandler, 0);
    SetCameraEnabledQuery(&CameraIsEnabled);
}

void Camera::CleanupClass()
{
    // The query points at a function of this class, so it is withdrawn together with the class.
    SetCameraEnabledQuery(nullptr);
}

// Serves reading and writing alike. The order of the calls, the field names and the Align steps
// after the bools shape the stored layout, so changing any of them affects data that is already
// saved.
template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);

    transfer.Transfer(m_ClearFlags, "m_ClearFlags", kMetaIntegerAsBool);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kMetaIntegerAsBool);
    // The viewport and the culling mask go through local wrappers that give them their stored type
    // name and version. The wrappers hold copies: writing takes the values from them, and reading
    // needs the copy back at the end.
    SerializedViewportRect viewport{m_NormalizedViewPortRect};
    transfer.Transfer(viewport, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kMetaIntegerAsBool);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    SerializedLayerMask cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");

    // Without this step a loaded viewport and mask would be lost with the local wrappers. When
    // writing, the members are already right and are left alone.
    if constexpr (TransferFunction::IsReading())
    {
        m_NormalizedViewPortRect = viewport.rect;
        m_CullingMask = cullingMask.m_Bits;
    }
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Camera)

void Camera::Reset()
{
    Super::Reset();
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kClearSkybox;
    // The fields above were assigned without their setters, so the cached matrices have to be
    // invalidated by hand.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
}

// Brings loaded values into the ranges the rest of the class relies on. The near plane is
// corrected before the far one, because the far limit is derived from it: a perspective camera
// with both at 0 ends with near 0.01 and far 0.02.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_RenderingPath < -1)
        m_RenderingPath = -1;
    else if (m_RenderingPath > 3)
        m_RenderingPath = 3;
    // A perspective projection needs a near plane in front of the camera. An orthographic one
    // works with zero or negative values, so those are kept.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Depth, target or display may have changed: the manager re-sorts the camera.
    if ((mode & 1) == 0 && IsActiveAndEnabled())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(*this);
            manager->AddCamera(*this);
        }
    }
    // Loading bypasses the setters, so nothing else has told the caches that their inputs changed.
    // This also happens for cameras the manager does not hold.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(*this);
    // The viewport's pixel size may have changed while the camera was not managed, so an aspect
    // that follows it is worked out again.
    if (m_ImplicitAspect)
        ResetAspect();
    // Position and velocity start afresh, so that a move made before the camera was added does not
    // count as motion.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f::zero;
}

void Camera::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::PrepareForDestroy()
{
    // The cast gives null for a missing target as well as for one that is not a render texture,
    // and both are passed over.
    if (RenderTexture* texture = dynamic_cast<RenderTexture*>(GetTargetTexture()))
        texture->Release();
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    m_CurrentTargetTexture = nullptr;
    m_CommandBuffers.Clear();
    // The LOD data providers keep per-camera selections until told. Told here, on the main
    // thread, and not in the destructor: a batch of destroyed objects is freed on the
    // deletion worker while the main thread may still be removing LOD groups.
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    GetLODDataManagers(*this, managers, false);
    for (LODGroupManager* manager : managers)
    {
        // Entries of the list may be null, hence the test. Each manager forgets this camera while
        // the object is still whole, before the base class starts its own teardown.
        if (manager != nullptr)
            manager->RemoveCamera(*this);
    }
    Super::PrepareForDestroy();
}

void Camera::SetReplacementShader(Shader* shader, const char* tag)
{
    m_ReplacementShader = shader;
    m_ReplacementTag = tag != nullptr ? tag : "";
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader;
}

// The projection does not depend on the transform, so it stays cached. If the view matrix was set
// explicitly, its getter ignores the flag and the clip matrix is merely recomputed to the same
// result.
void Camera::OnTransformChanged()
{
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

// Settings -------------------------------------------------------------------------------

void Camera::SetNear(float value)
{
    // The plane setters store values as given, without the limits CheckConsistency applies. If
    // near ends up at or beyond far, IsValidToRender turns the camera down.
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionDirty();
}

void Camera::SetFieldOfView(float value)
{
    m_FieldOfView = value;
    MarkProjectionDirty();
}

void Camera::SetAspect(float value)
{
    m_Aspect = value;
    MarkProjectionDirty();
    // From here on, changes of viewport or target leave the aspect alone, until ResetAspect makes
    // it implicit again.
    m_ImplicitAspect = false;
}

void Camera::SetDepth(float value)
{
    if (m_Depth == value)
        return;
    m_Depth = value;
    // An inactive camera needs no re-sorting: the manager gets it, with its current depth, when
    // AddToManager runs.
    if (IsActiveAndEnabled())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(*this);
            manager->AddCamera(*this);
        }
    }
}

void Camera::SetTargetDisplay(int32_t display)
{
    m_TargetDisplay = display;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::ResetAspectIfImplicit()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

// Target texture and buffers -------------------------------------------------------------

void Camera::SetTargetTexture(Object* texture)
{
    // Both surfaces stay null when the texture yields none or when there is no device. The target
    // is set all the same, so the camera still refers to the requested texture.
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture != nullptr)
    {
        // The texture's surfaces are made on first use.
        if (RenderTexture* created = RenderTexture::EnsureCreated(dynamic_cast<RenderTexture*>(texture)))
        {
            color = created->GetColorSurface();
            depth = created->GetDepthSurface();
        }
    }
    else if (GfxDevice* device = PeekGfxDevice())
    {
        // Without a texture the camera draws to the back buffer, whose surfaces are stored like
        // any other target's; GetTargetSize tells them apart by their backBuffer flag.
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
    }
    Object* originating = texture;
    SetTargetBuffers(texture, 1, &color, depth, &originating);
}

// The one place that changes the target; SetTargetTexture comes through here too. The count is
// brought into the range 0 to kMaxTargetColorBuffers, so the loops below stay inside the fixed
// arrays.
void Camera::SetTargetBuffers(Object* texture, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                              Object* const* originatingTextures)
{
    if (count < 0)
        count = 0;
    if (count > kMaxTargetColorBuffers)
        count = kMaxTargetColorBuffers;
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    if (textureID == GetTargetTextureInstanceID())
    {
        // The same texture as before means nothing to do, whichever surfaces were passed. Without
        // a texture on either side the ID is 0 both times and says nothing about the buffers, so
        // those are compared one by one.
        if (texture != nullptr)
            return;
        bool same = count == m_TargetColorBufferCount && depth == m_TargetDepthBuffer;
        for (int32_t i = 0; same && i < count; ++i)
            same = colors[i] == m_TargetColorBuffers[i];
        if (same)
            return;
    }

    // Has to be read before the members are overwritten below; afterwards the previous target is
    // no longer known.
    const bool hadNoTarget =
        GetTargetTextureInstanceID() == 0 && m_TargetBuffersOriginatingRenderTextures[0] == nullptr;

    m_TargetTexture.object.SetInstanceID(textureID);
    // Runs over every slot, not just the first count ones, so that going from four buffers to one
    // leaves no stale pointers in the others.
    for (int32_t i = 0; i < kMaxTargetColorBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_TargetBuffersOriginatingRenderTextures[i] =
            i < count && originatingTextures != nullptr ? originatingTextures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;

    // Comes after the buffers are stored, because the aspect is taken from the size of the new
    // target.
    if (m_ImplicitAspect)
        ResetAspect();

    if (IsActiveAndEnabled())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            // Asked before the camera is removed, since removal may change which camera is
            // current.
            const bool wasCurrent = manager->GetCurrentCamera() == this;
            manager->RemoveCamera(*this);
            manager->AddCamera(*this);
            const bool hasTarget = texture != nullptr || m_TargetBuffersOriginatingRenderTextures[0] != nullptr;
            // The camera becomes current again only when it moves from one off-screen target to
            // another. Going from texture A to texture B restores it; going from the back buffer
            // to a texture, or back, leaves the choice to the manager.
            if (wasCurrent && !hadNoTarget && hasTarget)
                manager->SetCurrentCamera(this);
        }
    }
}

void Camera::OnRenderTextureReleased(Object& texture)
{
    if (texture.GetInstanceID() != GetTargetTextureInstanceID())
        return;
    // The target is dropped before the message is logged, so the camera is already back on the
    // back buffer by then.
    SetTargetTexture(nullptr);
    ErrorString(kReleasingTargetTextureError);
}

void Camera::OnRenderTextureBuffersReleased(RenderSurfaceBase* surface, Object* texture)
{
    bool surfaceMatch = false;
    // An unused depth or colour slot holds null too, so a null surface must not be compared: it
    // would match and detach a target that was not released.
    if (surface != nullptr)
    {
        surfaceMatch = surface == m_TargetDepthBuffer;
        for (int32_t i = 0; !surfaceMatch && i < m_TargetColorBufferCount; ++i)
            surfaceMatch = surface == m_TargetColorBuffers[i];
    }
    const bool textureMatch = texture != nullptr && texture->GetInstanceID() == GetTargetTextureInstanceID() &&
                              GetTargetTextureInstanceID() != 0;
    if (!surfaceMatch && !textureMatch)
        return;
    // Forgets the released surfaces. With slot 0 null and no target texture, GetTargetSize falls
    // back to the screen size.
    m_TargetColorBuffers[0] = nullptr;
    m_TargetDepthBuffer = nullptr;
    m_TargetColorBufferCount = 1;
    // With a target texture set, this message is left out: OnRenderTextureReleased reports that
    // case with its own.
    if (surfaceMatch && GetTargetTextureInstanceID() == 0)
        ErrorString(kReleasingTargetBuffersError);
}

// Matrices -------------------------------------------------------------------------------

Transform* Camera::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransform()) : nullptr;
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

// An explicitly set matrix is returned as it is, whatever the dirty flag says.
const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        Matrix4x4f flip;
        // A transform looks along its positive z axis, while view space looks down the negative
        // one, so z is mirrored after the move into local space: a point 5 units ahead has local z
        // = 5 and view z = -5. The object's scale is left out, so scaling it does not distort the
        // picture.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = GetTransformPtr();
        const Matrix4x4f worldToLocal =
            transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        MultiplyMatrices4x4(flip, worldToLocal, m_WorldToCameraMatrix);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
    // The view's own dirty flag needs no change, because the getter no longer rebuilds it; the
    // product with the projection does have to be renewed.
    m_DirtyWorldToClipMatrix = true;
}

// The fov and aspect arguments shape the perspective case. The orthographic volume comes from the
// stored size, which is half its height, and the stored aspect: size 5 and aspect 2 give 20 by 10
// units.
void Camera::BuildProjection(Matrix4x4f& out, float zNear, float zFar, float fov, float aspect) const
{
    if (m_Orthographic)
    {
        const float size = m_OrthographicSize;
        out.SetOrtho(-size * m_Aspect, size * m_Aspect, -size, size, zNear, zFar);
    }
    else
    {
        SetCameraPerspective(out, fov, aspect, zNear, zFar);
    }
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        BuildProjection(m_ProjectionMatrix, m_NearClip, m_FarClip, GetFov(), GetAspect());
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
    // Elements 2 and 6 are the x and y terms of the depth row. When both are 0 the near plane is
    // square to the view axis, and the matrix is also kept as the non-oblique one the skybox uses.
    // An oblique matrix leaves the earlier non-oblique one in place.
    if (matrix[2] == 0.0f && matrix[6] == 0.0f)
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_ImplicitNonObliqueProjectionMatrix = false;
    }
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    if (m_DirtyWorldToClipMatrix)
    {
        // Both getters first: they may rebuild their caches.
        const Matrix4x4f projection = GetProjectionMatrix();
        const Matrix4x4f view = GetWorldToCameraMatrix();
        // The view stands on the right because it is applied to a point first.
        MultiplyMatrices4x4(projection, view, m_WorldToClipMatrix);
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f result;
    // Inverted anew on each call, with the full inverse, because a view matrix set by a caller
    // need not be a plain rotation and translation. The conversions below read the camera's back
    // axis from column 2 and its position from column 3.
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), result);
    return result;
}

float Camera::GetFov()
{
    // No VR device is registered on this platform: the stored value always applies.
    return m_FieldOfView;
}

float Camera::GetAspect() const
{
    return m_Aspect;
}

void Camera::GetMatrixState(CameraMatrixState& out)
{
    out.worldToCamera = GetWorldToCameraMatrix();
    out.projection = GetProjectionMatrix();
    out.position = GetPosition();
}

// Copies the caches without refreshing them, so implicit matrices may be out of date in the copy.
// The flags saved with them let SetCameraMatrixStateAll restore the camera correctly.
void Camera::GetCameraMatrixStateAll(CameraMatrixStateAll& out) const
{
    out.worldToCamera = m_WorldToCameraMatrix;
    out.projection = m_ProjectionMatrix;
    out.nonObliqueProjection = m_NonObliqueProjectionMatrix;
    out.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    out.implicitProjection = m_ImplicitProjectionMatrix;
    out.implicitNonObliqueProjection = m_ImplicitNonObliqueProjectionMatrix;
}

void Camera::SetCameraMatrixStateAll(const CameraMatrixStateAll& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_NonObliqueProjectionMatrix = state.nonObliqueProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = state.implicitProjection;
    m_ImplicitNonObliqueProjectionMatrix = state.implicitNonObliqueProjection;
    // Implicit matrices are rebuilt from the current settings on the next read, and explicit ones
    // keep the restored values, since their getters ignore the flag.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

float Camera::GetProjectionNear()
{
    const Matrix4x4f& p = GetProjectionMatrix();
    // The clip setting is the answer for an implicit projection and for one with skewed or
    // off-centre terms. Only a plain matrix set by a caller has its plane worked out from its
    // elements.
    if (m_ImplicitProjectionMatrix || p[4] != 0.0f || p[8] != 0.0f || p[1] != 0.0f || p[9] != 0.0f || p[2] != 0.0f ||
        p[6] != 0.0f)
        return m_NearClip;
    const Vector3f plane(p.Get(3, 0) + p.Get(2, 0), p.Get(3, 1) + p.Get(2, 1), p.Get(3, 2) + p.Get(2, 2));
    // The near plane is the sum of the w and depth rows, and its offset over the length of its
    // normal is the distance. For near 1 and far 3 the depth terms are -2 and -3: the normal is -1
    // - 2 = -3, and -(0 - 3) / 3 = 1.
    return -(p.Get(3, 3) + p.Get(2, 3)) / Magnitude(plane);
}

float Camera::GetProjectionFar()
{
    const Matrix4x4f& p = GetProjectionMatrix();
    if (m_ImplicitProjectionMatrix || p[4] != 0.0f || p[8] != 0.0f || p[1] != 0.0f || p[9] != 0.0f || p[2] != 0.0f ||
        p[6] != 0.0f)
        return m_FarClip;
    const Vector3f plane(p.Get(3, 0) - p.Get(2, 0), p.Get(3, 1) - p.Get(2, 1), p.Get(3, 2) - p.Get(2, 2));
    // The far plane is the w row less the depth row. With the same terms, -2 and -3, the normal is
    // -1 + 2 = 1, and (0 + 3) / 1 = 3.
    return (p.Get(3, 3) - p.Get(2, 3)) / Magnitude(plane);
}

Vector2f Camera::GetShadowDistance() const
{
    const float quality = QualitySettings::GetShadowDistance();
    // x is the distance shadows reach, never beyond the far plane, and y is the far plane itself.
    // A quality setting of 150 gives (150, 1000) with far 1000, and (50, 50) with far 50.
    return Vector2f(quality < m_FarClip ? quality : m_FarClip, m_FarClip);
}

bool Camera::GetCanUseScreenSpaceShadows()
{
    const QualitySettings* quality = FindQualitySettings();
    if (quality == nullptr || quality->GetCurrent().shadows == 0 || GetShadowDistance().x <= 0.0f)
        return false;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // The same test as in SetProjectionMatrix: an oblique near plane rules screen-space shadows
    // out.
    return projection[2] == 0.0f && projection[6] == 0.0f;
}

void Camera::GetSkyboxProjectionMatrix(float nearSky, Matrix4x4f& out)
{
    if (m_ImplicitNonObliqueProjectionMatrix)
    {
        BuildProjection(out, nearSky, m_FarClip, GetFov(), GetAspect());
        return;
    }
    // The frustum's edges at the near plane are recovered from the matrix and scaled to the sky's
    // near plane, which keeps the angles and any off-centre shift. With q[0] = 1, q[8] = 0.5 and
    // near 1 the width a0 is 2, so right is 1.5 and left -0.5; a sky plane at 0.5 halves them to
    // 0.75 and -0.25.
    const Matrix4x4f& q = m_NonObliqueProjectionMatrix;
    const float n = m_NearClip;
    const float a0 = 2.0f * n / q[0];
    const float a1 = 2.0f * n / q[5];
    const float scale = nearSky / n;
    const float right = (q[8] + 1.0f) * 0.5f * a0 * scale;
    const float left = a0 * ((q[8] + 1.0f) * 0.5f - 1.0f) * scale;
    const float top = (q[9] + 1.0f) * 0.5f * a1 * scale;
    const float bottom = a1 * ((q[9] + 1.0f) * 0.5f - 1.0f) * scale;
    out.SetFrustum(left, right, top, bottom, nearSky, m_FarClip);
}

void Camera::CalculateProjectionMatrixFromPlanes(Matrix4x4f& out, float zNear, float zFar, float fov,
                                                 float aspect) const
{
    BuildProjection(out, zNear, zFar, fov, aspect);
}

// Viewport -------------------------------------------------------------------------------

void Camera::GetTargetSize(float& width, float& height) const
{
    int32_t w = 0;
    int32_t h = 0;
    // The target texture comes first, then a colour buffer set directly, and the screen last. A
    // back-buffer surface is sized by the screen as well.
    if (const RenderTexture* texture = dynamic_cast<const RenderTexture*>(GetTargetTexture()))
    {
        w = texture->GetWidth();
        h = texture->GetHeight();
    }
    else if (m_TargetColorBuffers[0] != nullptr && !m_TargetColorBuffers[0]->backBuffer)
    {
        w = m_TargetColorBuffers[0]->width;
        h = m_TargetColorBuffers[0]->height;
    }
    else
    {
        // Every display renders at the screen's size: the device has the one screen.
        GetScreenPixelSize(w, h);
    }
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

Rectf Camera::GetPixelRect() const
{
    float width;
    float height;
    GetTargetSize(width, height);
    const Rectf& v = m_NormalizedViewPortRect;
    Rectf r(v.x * width, v.y * height, v.width * width, v.height * height);
    // The rect is cut to the target, so its origin and size are never negative. On an 800 pixel
    // wide target a viewport with x = -0.25 and width 1 spans -200 to 600 and is cut to 0 to 600.
    // One wholly outside ends with size 0.
    const float x = r.x > 0.0f ? r.x : 0.0f;
    const float y = r.y > 0.0f ? r.y : 0.0f;
    const float right = r.x + r.width < width ? r.x + r.width : width;
    const float top = r.y + r.height < height ? r.y + r.height : height;
    return Rectf(x, y, right - x > 0.0f ? right - x : 0.0f, top - y > 0.0f ? top - y : 0.0f);
}

void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect();
    // A viewport without height would divide by zero, so it gets 1. The left half of a 1920 by
    // 1080 target gives 960 / 1080, about 0.89.
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    // The comparisons are written negated so that NaN, for which they are all false, fails the
    // check as well.
    if (!(v.width > 1e-5f) || !(v.height > 1e-5f))
        return false;
    // The viewport has to overlap the target, whose normalized range is 0 to 1 on both axes.
    if (!(v.x < 1.0f) || !(v.x + v.width > 0.0f) || !(v.y < 1.0f) || !(v.y + v.height > 0.0f))
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    // The size may be negative, which mirrors the picture, but one near 0 would make the
    // projection divide by zero.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

// Conversions ----------------------------------------------------------------------------

Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok)
{
    const RectInt v = GetPixelRectInt();
    const Matrix4x4f& m = GetWorldToClipMatrix();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    // Points in the plane through the camera have w = 0 and no place on the screen. A point behind
    // the camera does convert, with ok true and a negative z, so callers that care have to look at
    // z.
    if (std::fabs(w) <= 1e-7f)
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f::zero;
    }
    const float clipX = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float clipY = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    // Moves the range -1 to 1 onto the viewport: with x = 0 and width 800, a value of 0 gives 400
    // and 0.5 gives 600.
    const float x = static_cast<float>(v.x) + (clipX / w + 1.0f) * static_cast<float>(v.width) * 0.5f;
    const float y = static_cast<float>(v.y) + (clipY / w + 1.0f) * static_cast<float>(v.height) * 0.5f;
    const Vector3f cameraPosition = ColumnXYZ(cameraToWorld, 3);
    const Vector3f cameraBack = ColumnXYZ(cameraToWorld, 2);
    if (ok != nullptr)
        *ok = true;
    // The returned z is the distance in world units along the view direction, not a depth-buffer
    // value. ScreenToWorldPoint takes z in the same sense, so the two undo each other.
    return Vector3f(x, y, -Dot(p - cameraPosition, cameraBack));
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p)
{
    const Vector3f screen = WorldToScreenPoint(p);
    const Rectf rect = GetPixelRect();
    if (rect.width == 0.0f || rect.height == 0.0f)
        return Vector3f::zero;
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

// Finds some point on the pixel's line of sight by inverting the clip matrix, then slides it along
// that line until it lies s.z units in front of the camera.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& s, bool* ok)
{
    // Cleared first, so that each early return below reports failure along with its zero vector.
    if (ok != nullptr)
        *ok = false;
    const RectInt v = GetPixelRectInt();
    // A viewport without area has no screen space to convert from.
    if (v.width <= 0 || v.height <= 0)
        return Vector3f::zero;
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();

    const float ndcX = (s.x - static_cast<float>(v.x)) * 2.0f / static_cast<float>(v.width) - 1.0f;
    const float ndcY = (s.y - static_cast<float>(v.y)) * 2.0f / static_cast<float>(v.height) - 1.0f;
    // The depth 0.95 is just a place on the line within the clip range; the slide at the end
    // replaces it.
    const Vector4f q = clipToWorld.MultiplyVector4(Vector4f(ndcX, ndcY, 0.95f, 1.0f));
    if (std::fabs(q.w) <= 1e-7f)
        return Vector3f::zero;
    const Vector3f point(q.x / q.w, q.y / q.w, q.z / q.w);
    const Vector3f cameraPosition = ColumnXYZ(cameraToWorld, 3);
    const Vector3f cameraBack = ColumnXYZ(cameraToWorld, 2);
    const float distance = -Dot(point - cameraPosition, cameraBack);
    // The perspective case divides by this distance.
    if (std::fabs(distance) < 1e-6f)
        return Vector3f::zero;
    if (ok != nullptr)
        *ok = true;
    // A last row of 0, 0, 0, 1 means no perspective division, so lines of sight are parallel and
    // the point moves along the view axis. The matrix is tested, not m_Orthographic, because a
    // caller may have set any projection. A point at distance 20 with s.z = 5 moves 15 units back
    // toward the camera.
    if (clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f &&
        clipToWorld.Get(3, 3) == 1.0f)
        return point + cameraBack * (distance - s.z);
    // In perspective the lines meet at the camera, so the offset from it is scaled: from distance
    // 20 to s.z = 5 it shrinks to a quarter.
    return cameraPosition + (point - cameraPosition) * (s.z / distance);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport)
{
    const Rectf rect = GetPixelRect();
    return ScreenToWorldPoint(
        Vector3f(rect.x + viewport.x * rect.width, rect.y + viewport.y * rect.height, viewport.z));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    const Rectf rect = GetPixelRect();
    if (rect.width == 0.0f || rect.height == 0.0f)
        return Vector3f::zero;
    return Vector3f((s.x - rect.x) / rect.width, (s.y - rect.y) / rect.height, s.z);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& v)
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverse);
    const float z = 2.0f * (v.z - m_NearClip) / m_FarClip - 1.0f;
    const Vector4f q = inverse.MultiplyVector4(Vector4f(2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, z, 1.0f));
    // With w near 0 the division is impossible and the point is put on the view axis. Either way z
    // is handed back as it came in.
    if (std::fabs(q.w) > 1e-7f)
        return Vector3f(q.x / q.w, q.y / q.w, v.z);
    return Vector3f(0.0f, 0.0f, v.z);
}

Ray Camera::ScreenPointToRay(const Vector2f& screen)
{
    // Returned when a conversion fails, for example with an empty viewport: it starts at the
    // camera and points along the world's z axis, not the camera's.
    const Ray fallback(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    bool ok = false;
    const Vector3f nearPoint = ScreenToWorldPoint(Vector3f(screen.x, screen.y, m_NearClip), &ok);
    if (!ok)
        return fallback;
    if (m_Orthographic)
    {
        // Orthographic lines of sight are all parallel, so the view direction serves for every
        // pixel and no second point is needed.
        const Vector3f back = ColumnXYZ(GetCameraToWorldMatrix(), 2);
        return Ray(nearPoint, NormalizeSafe(-back));
    }
    // The direction comes from two points on the same line of sight; the wide spacing of 1000
    // units keeps rounding errors in it small.
    const Vector3f farPoint = ScreenToWorldPoint(Vector3f(screen.x, screen.y, m_NearClip + 1000.0f), &ok);
    if (!ok)
        return fallback;
    return Ray(nearPoint, NormalizeSafe(farPoint - nearPoint));
}

// Measures the viewport's lower edge at the far plane's distance. With a 90 degree field of view,
// aspect 1 and far 1000 that is about 2000 units. If the conversion fails, both corners are zero
// and so is the length.
float Camera::CalculateFarPlaneWorldSpaceLength()
{
    const Rectf rect = GetPixelRect();
    const Vector3f a = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(b - a);
}

Camera* FindMainCameraComponent()
{
    // The cast is unchecked and relies on FindMainCamera giving a Camera or null; null passes
    // through.
    return static_cast<Camera*>(FindMainCamera());
}
