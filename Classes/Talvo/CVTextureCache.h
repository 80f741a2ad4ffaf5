#pragma once

#include <cstddef>
#include <cstdint>

// The video texture cache: CoreVideo pixel buffers as GL or Metal textures, the kind
// following the rendering API the shell selected. Caches, cache textures and pixel buffers
// are returned with one reference owned by the caller (TalvoReleaseObject). Null on
// failure, with the failure printed.

// A cache for the Metal device, or for the main display's OpenGL ES context.
void* CreateCVTextureCache();
void FlushCVTextureCache(void* cache);
// A BGRA cache texture over the pixel buffer (plane 0).
void* CreateTextureFromCVTextureCache(void* cache, void* pixelBuffer, size_t width, size_t height);
// The cache texture's GL name (OpenGL ES only) / Metal texture (Metal only).
uint32_t GetGLTextureFromCVTextureCache(void* texture);
void* GetMetalTextureFromCVTextureCache(void* texture);
// The GL name or the Metal texture, for the selected API.
uintptr_t GetTextureFromCVTextureCache(void* texture);
// A BGRA pixel buffer usable by the cache of the selected API.
void* CreatePixelBufferForCVTextureCache(size_t width, size_t height);
// A pixel buffer (through the out argument) and a cache texture over it, to render into.
void* CreateReadableRTFromCVTextureCache(void* cache, size_t width, size_t height, void** pixelBuffer);

// Tests install the context and device the cache works with instead of the application
// controller's (null gives them back).
struct CVTextureCacheTargets
{
    int32_t (*selectedAPI)() = nullptr;
    void* (*glesContext)() = nullptr; // eagl::Context*
    void* (*metalDevice)() = nullptr; // mtl::Device*
};
void SetCVTextureCacheTargets(const CVTextureCacheTargets* targets);
