#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/EAGL/EAGL.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/FoundationObjects.h"

// Pixel buffers and the video texture caches, in place of the platform's: a pixel buffer
// holds BGRA texels in memory; the OpenGL ES cache makes real GL textures of a context's
// share group from them (uploaded as BGRA through GL_EXT_texture_format_BGRA8888 when
// the driver has it); the Metal cache makes Metal textures that share the buffer's
// memory. Creating a cache can be made to fail, so callers' fallbacks can be tested.
namespace corevideo
{
using uikit::Ref;

// Status codes: 0 is success.
enum : int32_t
{
    kReturnSuccess = 0,
    kReturnError = -1,
    kReturnInvalidArgument = -2,
    kReturnAllocationFailed = -3,
    kReturnInvalidPixelFormat = -4,
    kReturnInvalidSize = -5,
    kReturnCreationRefused = -6,
};

// The four characters 'BGRA': 32-bit blue, green, red, alpha.
constexpr uint32_t kPixelFormat32BGRA = 0x42475241u;
// The largest width or height of a pixel buffer.
constexpr uint32_t kMaxPixelBufferSize = 16384;

struct PixelBufferAttributes
{
    uint32_t pixelFormat = 0; // 0: not given
    uint32_t width = 0;
    uint32_t height = 0;
    bool openGLESCompatible = false;
    bool metalCompatible = false;
    bool ioSurfaceBacked = false; // an empty IOSurface-properties dictionary was given
};

class PixelBuffer : public uikit::Object
{
    UIKIT_OBJECT_CLASS(PixelBuffer)
public:
    ~PixelBuffer() override;
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    uint32_t PixelFormat() const { return m_Format; }
    size_t BytesPerRow() const { return m_BytesPerRow; }
    size_t DataSize() const { return m_Bytes.size(); }
    const PixelBufferAttributes& Attributes() const { return m_Attributes; }
    // The texels; lock before touching them from another thread than the writer's.
    uint8_t* BaseAddress() { return m_Bytes.data(); }
    const uint8_t* BaseAddress() const { return m_Bytes.data(); }
    void LockBaseAddress() { ++m_LockCount; }
    void UnlockBaseAddress()
    {
        if (m_LockCount > 0)
            --m_LockCount;
    }
    int32_t LockCount() const { return m_LockCount; }

    static uint64_t LiveCount();

private:
    friend int32_t PixelBufferCreate(uint32_t, uint32_t, uint32_t, const PixelBufferAttributes*, Ref<PixelBuffer>&);
    PixelBuffer() = default;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Format = 0;
    size_t m_BytesPerRow = 0;
    std::vector<uint8_t> m_Bytes;
    PixelBufferAttributes m_Attributes;
    int32_t m_LockCount = 0;
};

// A zero-filled BGRA buffer (rows padded to 64 bytes). Only kPixelFormat32BGRA is known.
int32_t PixelBufferCreate(uint32_t width, uint32_t height, uint32_t pixelFormat, const PixelBufferAttributes* attributes,
                          Ref<PixelBuffer>& out);

// Tests make the next cache creations fail (both kinds) until switched back.
void SetTextureCacheCreationFails(bool fails);
bool TextureCacheCreationFails();

// ---- OpenGL ES ---------------------------------------------------------------------------

class GLESTextureCache : public uikit::Object
{
    UIKIT_OBJECT_CLASS(GLESTextureCache)
public:
    ~GLESTextureCache() override;
    eagl::Context* Context() const { return m_Context.Get(); }
    uint64_t FlushCount() const { return m_Flushes; }
    void Flush(uint64_t flags);
    static uint64_t LiveCount();

private:
    friend int32_t GLESTextureCacheCreate(eagl::Context*, Ref<GLESTextureCache>&);
    GLESTextureCache() = default;
    Ref<eagl::Context> m_Context;
    uint64_t m_Flushes = 0;
};

// A GL texture made from a pixel buffer; deleting it (in its cache's context) goes with
// the last reference.
class GLESTexture : public uikit::Object
{
    UIKIT_OBJECT_CLASS(GLESTexture)
public:
    ~GLESTexture() override;
    uint32_t Target() const { return m_Target; }
    uint32_t Name() const { return m_Name; }
    PixelBuffer* Buffer() const { return m_Buffer.Get(); }
    // Uploads the buffer's texels again (a new video frame in the same buffer).
    bool Reload();
    static uint64_t LiveCount();

private:
    friend int32_t GLESTextureCacheCreateTextureFromImage(GLESTextureCache*, PixelBuffer*, uint32_t, int32_t,
                                                          uint32_t, uint32_t, uint32_t, uint32_t, size_t,
                                                          Ref<GLESTexture>&);
    GLESTexture() = default;
    Ref<GLESTextureCache> m_Cache;
    Ref<PixelBuffer> m_Buffer;
    uint32_t m_Target = 0;
    uint32_t m_Name = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
};

// A cache for the context's share group; fails for a null context or while the failure
// switch is on.
int32_t GLESTextureCacheCreate(eagl::Context* context, Ref<GLESTextureCache>& out);
// target GL_TEXTURE_2D, format GL_BGRA_EXT, type GL_UNSIGNED_BYTE, plane 0, width and
// height within the buffer's; internal format GL_RGBA or GL_BGRA_EXT.
int32_t GLESTextureCacheCreateTextureFromImage(GLESTextureCache* cache, PixelBuffer* buffer, uint32_t target,
                                               int32_t internalFormat, uint32_t width, uint32_t height,
                                               uint32_t format, uint32_t type, size_t plane, Ref<GLESTexture>& out);

// ---- Metal -------------------------------------------------------------------------------

class MetalTextureCache : public uikit::Object
{
    UIKIT_OBJECT_CLASS(MetalTextureCache)
public:
    ~MetalTextureCache() override;
    mtl::Device* Device() const { return m_Device.Get(); }
    uint64_t FlushCount() const { return m_Flushes; }
    void Flush(uint64_t flags);
    static uint64_t LiveCount();

private:
    friend int32_t MetalTextureCacheCreate(mtl::Device*, Ref<MetalTextureCache>&);
    MetalTextureCache() = default;
    Ref<mtl::Device> m_Device;
    uint64_t m_Flushes = 0;
};

// A Metal texture over a pixel buffer's memory: what is rendered into it is in the buffer.
class MetalTexture : public uikit::Object
{
    UIKIT_OBJECT_CLASS(MetalTexture)
public:
    ~MetalTexture() override;
    mtl::Texture* GetTexture() const { return m_Texture.Get(); }
    static uint64_t LiveCount();

private:
    friend int32_t MetalTextureCacheCreateTextureFromImage(MetalTextureCache*, PixelBuffer*, uint32_t, uint32_t,
                                                           uint32_t, size_t, Ref<MetalTexture>&);
    MetalTexture() = default;
    Ref<MetalTextureCache> m_Cache;
    Ref<mtl::Texture> m_Texture;
};

int32_t MetalTextureCacheCreate(mtl::Device* device, Ref<MetalTextureCache>& out);
// pixelFormat 80 or 81 over a BGRA buffer, plane 0, size within the buffer's.
int32_t MetalTextureCacheCreateTextureFromImage(MetalTextureCache* cache, PixelBuffer* buffer, uint32_t pixelFormat,
                                                uint32_t width, uint32_t height, size_t plane,
                                                Ref<MetalTexture>& out);
} // namespace corevideo
