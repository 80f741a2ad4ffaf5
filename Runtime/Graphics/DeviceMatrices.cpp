/*
 * Saves and restores device matrices, loads orthographic projections and derives the world clip
 * planes from the current camera. The two state classes copy the matrices when constructed and set
 * them back when destroyed, then refresh the planes. The load functions replace the projection,
 * and in some cases the view, without refreshing the planes, so a caller that needs matching
 * planes must call UpdateDeviceCameraPlanes.
 */
#include "Runtime/Graphics/DeviceMatrices.h"

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/RenderSurface.h"

namespace
{
// A missing colour surface counts as not being the back buffer.
bool ActiveColorIsBackBuffer(GfxDevice& device)
{
    RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
    return color != nullptr && color->backBuffer != 0;
}
} // namespace

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

// The planes come last because they are computed from the projection and view just restored.
DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    UpdateDeviceCameraPlanes(m_Device);
}

DeviceViewProjectionMatricesState::DeviceViewProjectionMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// A world matrix changed during the scope stays changed.
DeviceViewProjectionMatricesState::~DeviceViewProjectionMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateDeviceCameraPlanes(m_Device);
}

void CalcPixelOrthoMatrix(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void ApplyHalfTexelOffset(bool flipY, Matrix4x4f& matrix, bool flipped)
{
    if (!GetGraphicsCaps().usesHalfTexelOffset)
        return;
    // Element 0 is the horizontal scale, so half of it is half a pixel in clip space. With a
    // 200-pixel width the scale is 0.01 and the shift is 0.005.
    matrix[12] -= 0.5f * matrix[0];
    const float d = flipped ? -0.5f : 0.5f;
    // The two flags cancel each other: with both set or both clear the shift is the same.
    matrix[13] -= (flipY ? -d : d) * matrix[5];
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipY)
{
    Matrix4x4f matrix;
    CalcPixelOrthoMatrix(rect, matrix);
    ApplyHalfTexelOffset(flipY, matrix, ActiveColorIsBackBuffer(device));
    device.SetProjectionMatrix(matrix);
    // Otherwise the device keeps the view it had.
    if (setIdentityView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadUnitOrthoMatrix(uint32_t flags, GfxDevice& device, float zNear, float zFar)
{
    float cx = 0.0f;
    float cy = 0.0f;
    if (GetGraphicsCaps().usesHalfTexelOffset && (flags & 1u) == 0)
    {
        const RectInt viewport = device.GetViewport();
        // A 200-pixel width gives 0.0025, so the range becomes 0.0025 to 1.0025. An empty viewport
        // gives no shift and avoids a division by zero.
        cx = viewport.width != 0 ? 0.5f / static_cast<float>(viewport.width) : 0.0f;
        cy = viewport.height != 0 ? 0.5f / static_cast<float>(viewport.height) : 0.0f;
        if (ActiveColorIsBackBuffer(device))
            cy = -cy;
    }
    Matrix4x4f matrix;
    matrix.SetOrtho(cx, cx + 1.0f, cy, cy + 1.0f, zNear, zFar);
    device.SetProjectionMatrix(matrix);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void ExtractProjectionPlaneVectors(const Matrix4x4f& m, Vector4f planes[kProjectionPlaneCount])
{
    const Vector4f r0 = m.GetRow(0);
    const Vector4f r1 = m.GetRow(1);
    const Vector4f r2 = m.GetRow(2);
    const Vector4f r3 = m.GetRow(3);
    // A point is inside when its clip x lies between -w and w, so w + x and w - x are both at
    // least zero. The sums of rows express this directly, which makes the normals point inwards.
    const Vector4f rows[kProjectionPlaneCount] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < kProjectionPlaneCount; ++i)
    {
        const float length = Magnitude(Vector3f(rows[i].x, rows[i].y, rows[i].z));
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        // The distance is scaled along with the normal, so a plane's value at a point is a true
        // distance.
        planes[i] = Vector4f(rows[i].x * inverse, rows[i].y * inverse, rows[i].z * inverse, rows[i].w * inverse);
    }
}

void UpdateDeviceCameraPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    // Projection times view takes world positions to clip space, which is why the extracted planes
    // are in world space.
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Vector4f planes[kProjectionPlaneCount];
    ExtractProjectionPlaneVectors(viewProjection, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The planes fill six consecutive vector indices, 88 to 93, in extraction order.
    for (int i = 0; i < kProjectionPlaneCount; ++i)
        values.SetVectorParam(kShaderVecCameraWorldClipPlanes0 + i, planes[i]);
}
