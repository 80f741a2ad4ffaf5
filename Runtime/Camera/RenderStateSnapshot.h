#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"

class GfxDevice;
class RenderTexture;

// What code that renders outside a camera (into its own target, with its own matrices and
// main light) puts back afterwards: the device's viewport, active render target, sRGB
// write, the current camera, the world, view and projection matrices and the two built-in
// main-light vectors (direction and colour).
class RenderStateSnapshot
{
public:
    void Save(GfxDevice& device);
    // The current camera comes back only while it still exists.
    void Restore(GfxDevice& device) const;

private:
    RectInt m_Viewport;
    RenderTexture* m_ActiveTexture = nullptr;
    bool m_SRGBWrite = false;
    int32_t m_CurrentCamera = 0;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Vector4f m_LightDirection;
    Vector4f m_LightColor;
};
