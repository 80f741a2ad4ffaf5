#pragma once

#include <cstdint>

#include "Classes/Talvo/DisplayManager.h"

namespace mtl
{
class MetalLayer;
class Device;
class CommandQueue;
class Drawable;
class Texture;
} // namespace mtl

// A display's surface with Metal: the layer's drawable fetched anew each frame, an optional
// separate target texture at the rendering resolution, an optional multisample texture, and
// depth and stencil textures. The record retains every object it holds.
struct TalvoDisplaySurfaceMTL : TalvoDisplaySurfaceBase
{
    mtl::MetalLayer* layer;
    mtl::Device* device;
    mtl::CommandQueue* commandQueue;
    mtl::Drawable* drawable;
    mtl::Texture* systemColorTexture;
    mtl::Texture* targetColorTexture;
    mtl::Texture* targetMSAAColorTexture;
    mtl::Texture* depthTexture;
    mtl::Texture* stencilTexture;
    uint32_t colorFormat;
};

void InitRenderingMTL();
void CreateSystemRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* surface);
void DestroySystemRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* surface);
void CreateRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* surface);
void DestroyRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* surface);
void CreateSharedDepthbufferMTL(TalvoDisplaySurfaceMTL* surface);
void DestroySharedDepthbufferMTL(TalvoDisplaySurfaceMTL* surface);
void CreateEngineRenderBuffersMTL(TalvoDisplaySurfaceMTL* surface);
void DestroyEngineRenderBuffersMTL(TalvoDisplaySurfaceMTL* surface);
void StartFrameRenderingMTL(TalvoDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(TalvoDisplaySurfaceMTL* surface);
void PreparePresentMTL(TalvoDisplaySurfaceMTL* surface);
void PresentMTL(TalvoDisplaySurfaceMTL* surface);

// The Metal variant of the display manager's surface work.
const DisplaySurfaceVariant& GetDisplaySurfaceVariantMTL();

// For native plug-ins, which link against these by name (C linkage, exported by the
// program): the main display's Metal command queue (null without a Metal display), and the
// colour and depth surfaces the engine renders the main display into, whatever the
// rendering API (null before there are any).
extern "C" void* TalvoGetMainDisplayCommandQueue();
extern "C" void* TalvoGetMainDisplayColorBuffer();
extern "C" void* TalvoGetMainDisplayDepthBuffer();

// The graphics device is gone: every Metal display drops the textures and the drawable it
// rendered with (the layer, device and queue stay with the display).
void ReleaseDisplayTexturesMTL();
