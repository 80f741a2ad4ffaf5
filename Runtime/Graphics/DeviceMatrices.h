#pragma once

// The device's matrices saved and restored around a draw, and the projections that 2D
// and full-screen passes load. They sit on the device alone, so graphics code (the clear
// quad, the back ends) and cameras share them.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"

class GfxDevice;

// Saves the device's world, view and projection matrices (the projection as it was set,
// not the device-adjusted one) and puts them back when it ends, then refreshes the
// device's camera planes.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for the view and projection matrices only.
class DeviceViewProjectionMatricesState
{
public:
    explicit DeviceViewProjectionMatricesState(GfxDevice& device);
    ~DeviceViewProjectionMatricesState();
    DeviceViewProjectionMatricesState(const DeviceViewProjectionMatricesState&) = delete;
    DeviceViewProjectionMatricesState& operator=(const DeviceViewProjectionMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Applied to every integer viewport or scissor rectangle before it reaches the device;
// no platform target needs a change here.
inline RectInt AdjustRectForTarget(GfxDevice&, const RectInt& rect)
{
    return rect;
}

// Orthographic projection over the rectangle with near -1 and far 100.
void CalcPixelOrthoMatrix(const Rectf& rect, Matrix4x4f& out);
// Shifts by half a texel when the caps ask for it; unchanged otherwise.
void ApplyHalfTexelOffset(bool flipY, Matrix4x4f& matrix, bool flipped);
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipY);
// Flag bit 0: no half-texel correction.
void LoadUnitOrthoMatrix(uint32_t flags, GfxDevice& device, float zNear, float zFar);

// The six planes of a matrix (left, right, bottom, top, near, far) as (normal, distance),
// each normalised; a plane of a zero normal stays zero.
constexpr int kProjectionPlaneCount = 6;
void ExtractProjectionPlaneVectors(const Matrix4x4f& matrix, Vector4f planes[kProjectionPlaneCount]);
// The device's built-in camera clip planes from its adjusted projection and view.
void UpdateDeviceCameraPlanes(GfxDevice& device);

// The built-in vector index of the first world clip plane ("talvo_CameraWorldClipPlanes0").
constexpr int32_t kShaderVecCameraWorldClipPlanes0 = 88;
