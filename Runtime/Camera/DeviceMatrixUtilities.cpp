/*
 * Sets the device viewport from a float rectangle and turns a matrix's projection plane vectors
 * into Plane objects.
 */
#include "Runtime/Camera/DeviceMatrixUtilities.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/GfxDevice.h"

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(AdjustRectForTarget(device, RoundRectToRectInt(rect)));
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[kFrustumPlaneCount])
{
    // The loop below indexes both arrays with one counter, so their sizes must agree.
    static_assert(kFrustumPlaneCount == kProjectionPlaneCount, "a plane per side of the projection");
    Vector4f vectors[kProjectionPlaneCount];
    ExtractProjectionPlaneVectors(m, vectors);
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        planes[i] = Plane(vectors[i].x, vectors[i].y, vectors[i].z, vectors[i].w);
}
