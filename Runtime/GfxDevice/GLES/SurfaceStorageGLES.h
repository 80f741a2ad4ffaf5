#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"

class FunctionTableGLES;

// GL storage of render surfaces, engine surfaces over GL objects made elsewhere (the
// display's framebuffer), and sparse textures.

// A surface with a TextureID and no renderbuffer gets its texture record and GL texture.
void EnsureTextureRecord(FunctionTableGLES& gl, RenderSurfaceGLES& surface);
// A texture (mip chain when the surface asks for mipmaps) or a renderbuffer, plus a
// separate stencil renderbuffer where depth and stencil cannot share one.
void AllocateSurfaceStorage(FramebufferDeviceGLES& device, FunctionTableGLES& gl, RenderSurfaceGLES& surface);
// Store the format, lower the samples to what the device has, make the storage.
void CreateColorSurfaceStorage(FramebufferDeviceGLES& device, FunctionTableGLES& gl, RenderSurfaceGLES& surface,
                               uint32_t formatIndex);
// The same; a shadow-map texture also compares against the reference (LEQUAL).
void CreateDepthSurfaceStorage(FramebufferDeviceGLES& device, FunctionTableGLES& gl, RenderSurfaceGLES& surface,
                               uint32_t formatIndex);
inline bool HasNoStorage(const RenderSurfaceBase& surface)
{
    return (surface.flags & kSurfaceCreateNeverUsed) != 0;
}

// A surface without storage of desc's size (and back-buffer mark).
RenderSurfaceGLES* CreateDisplaySurfacePlaceholder(FramebufferDeviceGLES& device, bool isColor,
                                                   const RenderSurfaceBase& desc);
// Wraps GL objects as a surface (existing, or a new one when null): size, depth, samples
// and back-buffer mark from desc. With flag 0x40 a placeholder.
RenderSurfaceGLES* CreateSurfaceFromGLObjects(FramebufferDeviceGLES& device, FunctionTableGLES& gl,
                                              RenderSurfaceGLES* existing, bool isColor, int32_t dimension,
                                              TextureID textureID, uint32_t renderbuffer, uint32_t formatIndex,
                                              int32_t flags, const RenderSurfaceBase& desc);
// The same with a RenderTextureFormat (sRGB twin with flag 0x04).
RenderSurfaceGLES* CreateSurfaceFromRenderTextureFormat(FramebufferDeviceGLES& device, FunctionTableGLES& gl,
                                                        RenderSurfaceGLES* existing, bool isColor,
                                                        int32_t dimension, TextureID textureID,
                                                        uint32_t renderbuffer, int32_t renderTextureFormat,
                                                        int32_t flags, const RenderSurfaceBase& desc);
// The surface's TextureID (a new one when it has none and glName is not 0) now names
// glName; 0 when there is no identifier.
TextureID RegisterGLTexture(FramebufferDeviceGLES& device, RenderSurfaceGLES* surface, uint32_t glName);

// What the device's DeleteTexture does in GL: deletes the record's texture (unbinding it
// first), forgets a sparse entry and the record.
void DeleteTextureGLES(FunctionTableGLES& gl, TextureID id);

// Sparse textures: width x height in tiles; tiled levels below the mip tail.
struct SparseTextureGLES
{
    int32_t width, height, tileWidth, tileHeight, tiledLevels;
    uint32_t formatIndex;
};
struct SparseTileSizeGLES
{
    int32_t width, height;
};
// (1, 1) and nothing kept when the GL layer cannot allocate sparse storage.
SparseTileSizeGLES CreateSparseTexture(FunctionTableGLES& gl, TextureID id, int32_t width, int32_t height,
                                       uint32_t formatIndex, int32_t mipCount);
// Commits (or with null data releases) one tile of a tiled level and uploads the data,
// clipped to the level's size. Nothing for a texture that is not sparse.
void UploadSparseTextureTile(FunctionTableGLES& gl, TextureID id, int32_t tileX, int32_t tileY, int32_t mip,
                             const uint8_t* data, int32_t dataSize, int32_t rowPitch);
void RemoveSparseTexture(TextureID id);
const SparseTextureGLES* FindSparseTexture(TextureID id);
// Forgets every sparse texture (device shutdown).
void ClearSparseTextures();

// Program binaries kept between runs (only with useProgramCache, which detection leaves
// off): where they are written, and the key of a program's sources. Every program has the
// same key, so a stored binary is never taken for another program's.
constexpr size_t kProgramCacheKeyLength = 33;
void SetProgramCacheDirectory(const std::string& directory);
const std::string& GetProgramCacheDirectory();
void ComputeProgramCacheKey(const std::string& sources, char (&key)[kProgramCacheKeyLength]);
