#pragma once

#include <cstdint>

#include "Runtime/Graphics/TextureID.h"

// Creation flags of a render surface. 0x40 is the device's own mark: the surface has no
// API texture to sample, either because the caller passed no texture identifier or
// because the platform creation failed. The others are set by render-texture creation
// and read by the back ends.
enum SurfaceCreateFlags : int32_t
{
    kSurfaceCreateMipmap = 0x02,
    kSurfaceCreateSRGB = 0x04,
    kSurfaceCreateShadowmap = 0x08, // depth surfaces
    kSurfaceCreateFlag10 = 0x10, // passed through to the back end
    kSurfaceCreateDepthPool = 0x20, // depth surfaces: asked for by the temporary pool
    kSurfaceCreateNeverUsed = 0x40,
    kSurfaceCreateAutoGenMips = 0x80,
    kSurfaceCreateResolveTarget = 0x200,
    kSurfaceCreateFlag400 = 0x400, // passed through to the back end
};

// What a render-target change does with a surface's contents.
enum RenderBufferLoadAction : uint8_t
{
    kRenderBufferLoad = 0,
    kRenderBufferClear = 1,
    kRenderBufferDontCare = 2,
};

// One colour or depth surface of a render texture, or a device's back buffer. The back
// end's own record continues after these fields; its full size is the device's
// GetRenderSurfaceSize.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    int32_t flags;
    int32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t isColor;
    uint8_t backBuffer; // a device's back-buffer surface is never destroyed by DestroyRenderSurface
};

// The set of surfaces that SetRenderTargets binds.
struct RenderTargetSetup
{
    static constexpr int kMaxColorSurfaces = 8;

    RenderSurfaceBase* color[kMaxColorSurfaces];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace; // -1 none
    int32_t depthSlice;
    uint8_t colorLoadAction[kMaxColorSurfaces];
    uint8_t colorStoreAction[kMaxColorSurfaces];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
    uint32_t flags;
};
