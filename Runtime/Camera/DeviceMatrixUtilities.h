#pragma once

#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/DeviceMatrices.h"

class GfxDevice;

// The device's matrix states and projections live with the device
// (Runtime/Graphics/DeviceMatrices.h); the camera adds what needs its geometry.

void SetViewportFromRect(GfxDevice& device, const Rectf& rect);
// The six planes of a matrix (left, right, bottom, top, near, far), each normalised.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[kFrustumPlaneCount]);
