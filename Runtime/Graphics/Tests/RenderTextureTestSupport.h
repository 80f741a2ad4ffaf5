#pragma once

#include <cstring>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

namespace render_texture_test
{
inline int32_t g_ColorSpace = 0;
inline const ActiveColorSpaceSource kColorSpaceSource = {
    [] { return true; },
    [] { return g_ColorSpace; },
    [] { return true; },
};
// Renders in the colour space given (0 gamma, 1 linear), or without settings (-1).
inline void UseColorSpace(int32_t colorSpace)
{
    g_ColorSpace = colorSpace;
    SetActiveColorSpaceSource(colorSpace >= 0 ? &kColorSpaceSource : nullptr);
    ResetCachedActiveColorSpace();
}

// The texture fixture with caps of a device that has render textures of every format and
// sample count, a 320 x 240 back buffer and screen, and no camera unless a test gives one.
class RenderTextureTest : public texture_test::TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = 1;
        caps.hasCubeRenderTextures = 1;
        caps.has3DRenderTextures = 1;
        caps.maxRenderTextureSize = 1024;
        caps.npotRenderTextureSupport = 2;
        caps.hasMultisampledRenderTextures = 1;
        std::memset(caps.supportsRenderTextureFormat, 1, sizeof(caps.supportsRenderTextureFormat));
        for (int32_t& mask : caps.supportedSampleCounts)
            mask = -1;
        // The device copies whole records of its own kind.
        RecordingGfxDevice::Surface color{}, depth{};
        color.base.width = depth.base.width = 320;
        color.base.height = depth.base.height = 240;
        color.base.isColor = 1;
        device.SetBackBufferColorDepthSurface(&color.base, &depth.base);
        s_CameraRect = nullptr;
        s_CameraRendering = false;
        RenderTextureHooks hooks;
        hooks.screenWidth = [] { return 320; };
        hooks.screenHeight = [] { return 240; };
        hooks.currentCameraPixelRect = [](bool onlyWhileRendering, RectInt& rect)
        {
            if (s_CameraRect == nullptr || (onlyWhileRendering && !s_CameraRendering))
                return false;
            rect = *s_CameraRect;
            return true;
        };
        SetRenderTextureHooks(hooks);
        device.ClearCalls();
    }

    void TearDown() override
    {
        SetRenderTextureHooks(RenderTextureHooks());
        UseColorSpace(-1);
        TextureTest::TearDown();
    }

    static RenderTexture* NewRenderTexture(int32_t width, int32_t height, const char* name = "rt")
    {
        RenderTexture* texture = CreateRenderTexture();
        texture->SetName(name);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    static inline const RectInt* s_CameraRect = nullptr;
    static inline bool s_CameraRendering = false;
};
} // namespace render_texture_test
