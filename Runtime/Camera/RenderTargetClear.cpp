/*
 * Clears the active target, choosing between the device's own clear and a quad drawn with a shader
 * pass. Both paths take the flags and colour, but depth and stencil reach the device clear only.
 */
#include "Runtime/Camera/RenderTargetClear.h"

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"

void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil,
                       ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    const int32_t width = device.GetActiveRenderSurfaceWidth();
    const int32_t height = device.GetActiveRenderSurfaceHeight();
    const bool wholeSurface = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // With a 1920 by 1080 surface and a 960 by 1080 viewport, wholeSurface is false, so a device
    // whose clear ignores the viewport takes the quad path.
    if ((!caps.clearHonoursViewport && !wholeSurface) || caps.clearWithQuadAlways)
    {
        ClearWithShaderQuad(clearFlags, color, passContext);
        return;
    }
    device.Clear(clearFlags, color, depth, static_cast<uint32_t>(stencil));
}

void ClearWithShaderQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& passContext)
{
    const ClearShaderSource& shader = GetClearShaderSource();
    if (shader.getPassCount == nullptr || shader.applyPass == nullptr)
        return;
    if (shader.getPassCount() != kClearShaderPassCount)
        return;
    // The low three flag bits are the pass index, so flags 5 pick pass 5.
    const VertexChannelBindings channels = shader.applyPass(static_cast<int32_t>(clearFlags & 7u), passContext);

    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // A wireframe quad would fill only its edges, so the mode is off while drawing and put back
    // afterwards.
    device.SetWireframe(false);
    {
        DeviceMVPMatricesState savedMatrices(device);
        LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
        device.ImmediateBegin(kPrimitiveQuads, &channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
}
