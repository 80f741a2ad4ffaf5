/*
 * Hands out zeroed pixel buffers and turns them into textures in two ways: the GL path copies the
 * texels into a texture, while the Metal path builds a texture over the buffer's own bytes. The
 * creating functions clear their output first, check their arguments, and set the output only once
 * the object is complete. References keep the chain intact: a GL texture holds its cache and
 * buffer, and the cache holds the context needed to delete the texture later. GL work borrows that
 * context for the length of a scope.
 */
#include "Platform/CoreVideo/CoreVideo.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <atomic>
#include <cstring>
#include <string>

namespace corevideo
{
namespace
{
std::atomic<bool> gCacheCreationFails{false};
// Each counter goes up in the create function right after the object is made and down in its
// destructor. Relaxed order is enough, as no other data is published through them.
std::atomic<uint64_t> gLiveBuffers{0};
std::atomic<uint64_t> gLiveGLESCaches{0};
std::atomic<uint64_t> gLiveGLESTextures{0};
std::atomic<uint64_t> gLiveMetalCaches{0};
std::atomic<uint64_t> gLiveMetalTextures{0};

bool HasBGRAUpload()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return false;
    // The added spaces let a name in first or last place be found like the others, and keep a
    // longer name that merely begins the same from matching.
    const std::string list = std::string(" ") + extensions + " ";
    return list.find(" GL_EXT_texture_format_BGRA8888 ") != std::string::npos;
}

// Uploads width x height texels of the buffer into the bound 2D texture.
void UploadBGRA(const PixelBuffer& buffer, uint32_t width, uint32_t height)
{
    // Tight rows: the buffer's rows may be padded. Rows that already are (the width fills
    // the padding) go up as they are.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // For a width of 16 texels both sides are 64 and the buffer can go up directly; for 3 texels
    // it is 12 against 64, so the rows are packed first, since core OpenGL ES 2 cannot be told a
    // row stride.
    const bool tight = buffer.BytesPerRow() == rowBytes;
    std::vector<uint8_t> texels;
    // The copy is also needed when the channels must be swapped, so that the swap never touches
    // the buffer's own bytes.
    if (!tight || !HasBGRAUpload())
    {
        texels.resize(rowBytes * height);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(texels.data() + y * rowBytes, buffer.BaseAddress() + y * buffer.BytesPerRow(), rowBytes);
    }
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows here are a multiple of 4 bytes long, so an alignment of 4 adds no padding. The value
    // found before is put back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (HasBGRAUpload())
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                     GL_BGRA_EXT, GL_UNSIGNED_BYTE, tight ? buffer.BaseAddress() : texels.data());
    }
    else
    {
        // On this branch the copy above has always been made. The BGRA bytes 10 20 30 FF become
        // the RGBA bytes 30 20 10 FF.
        for (size_t i = 0; i + 3 < texels.size(); i += 4)
            std::swap(texels[i], texels[i + 2]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texels.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
} // namespace

void SetTextureCacheCreationFails(bool fails)
{
    gCacheCreationFails.store(fails);
}

bool TextureCacheCreationFails()
{
    return gCacheCreationFails.load();
}

// ---- Pixel buffers -------------------------------------------------------------------------

uikit::Class& PixelBuffer::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("CVPixelBuffer", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

PixelBuffer::~PixelBuffer()
{
    gLiveBuffers.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t PixelBuffer::LiveCount()
{
    return gLiveBuffers.load(std::memory_order_relaxed);
}

int32_t PixelBufferCreate(uint32_t width, uint32_t height, uint32_t pixelFormat,
                          const PixelBufferAttributes* attributes, Ref<PixelBuffer>& out)
{
    out = nullptr;
    if (pixelFormat != kPixelFormat32BGRA)
        return kReturnInvalidPixelFormat;
    // The upper limit also bounds the allocation: 16384 * 4 = 65536 bytes a row, times 16384 rows,
    // is 1 GiB, which still fits a 32-bit size_t.
    if (width == 0 || height == 0 || width > kMaxPixelBufferSize || height > kMaxPixelBufferSize)
        return kReturnInvalidSize;
    Ref<PixelBuffer> buffer = Ref<PixelBuffer>::Adopt(new PixelBuffer());
    gLiveBuffers.fetch_add(1, std::memory_order_relaxed);
    buffer->m_Width = width;
    buffer->m_Height = height;
    buffer->m_Format = pixelFormat;
    // Integer division rounds up to the next multiple of 64: 3 texels give (12 + 63) / 64 * 64 =
    // 64, and 17 texels give (68 + 63) / 64 * 64 = 128.
    buffer->m_BytesPerRow = (static_cast<size_t>(width) * 4 + 63) / 64 * 64;
    // The vector is not resized after this, so the base address stays fixed for the buffer's life;
    // Metal textures made over it depend on that.
    buffer->m_Bytes.assign(buffer->m_BytesPerRow * height, 0);
    if (attributes != nullptr)
        buffer->m_Attributes = *attributes;
    out = buffer;
    return kReturnSuccess;
}

// ---- OpenGL ES cache -----------------------------------------------------------------------

uikit::Class& GLESTextureCache::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CVOpenGLESTextureCache", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

GLESTextureCache::~GLESTextureCache()
{
    gLiveGLESCaches.fetch_sub(1, std::memory_order_relaxed);
}

void GLESTextureCache::Flush(uint64_t)
{
    // The cache holds no textures, their users do, so there is nothing to let go: the flags are
    // ignored and the call is only counted.
    ++m_Flushes;
}

uint64_t GLESTextureCache::LiveCount()
{
    return gLiveGLESCaches.load(std::memory_order_relaxed);
}

int32_t GLESTextureCacheCreate(eagl::Context* context, Ref<GLESTextureCache>& out)
{
    out = nullptr;
    // Tested before the context, so while the switch is on even a null context is answered with
    // the refusal code.
    if (gCacheCreationFails.load())
        return kReturnCreationRefused;
    if (context == nullptr)
        return kReturnInvalidArgument;
    Ref<GLESTextureCache> cache = Ref<GLESTextureCache>::Adopt(new GLESTextureCache());
    gLiveGLESCaches.fetch_add(1, std::memory_order_relaxed);
    cache->m_Context = Ref<eagl::Context>(context);
    out = cache;
    return kReturnSuccess;
}

uikit::Class& GLESTexture::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CVOpenGLESTexture", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

GLESTexture::~GLESTexture()
{
    gLiveGLESTextures.fetch_sub(1, std::memory_order_relaxed);
    if (m_Name == 0 || !m_Cache)
        return;
    // Members are still alive in the destructor's body, so the cache can lend its context here.
    // glDeleteTextures acts on whichever context is current, and the name belongs to this one's
    // share group.
    eagl::ContextScope use(m_Cache->Context());
    if (use.Ok())
        glDeleteTextures(1, &m_Name);
}

uint64_t GLESTexture::LiveCount()
{
    return gLiveGLESTextures.load(std::memory_order_relaxed);
}

bool GLESTexture::Reload()
{
    if (m_Name == 0 || !m_Cache || !m_Buffer)
        return false;
    eagl::ContextScope use(m_Cache->Context());
    if (!use.Ok())
        return false;
    // The binding is read and put back afterwards, so the caller's 2D texture on the active unit
    // is not disturbed.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, m_Name);
    UploadBGRA(*m_Buffer, m_Width, m_Height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return true;
}

int32_t GLESTextureCacheCreateTextureFromImage(GLESTextureCache* cache, PixelBuffer* buffer, uint32_t target,
                                               int32_t internalFormat, uint32_t width, uint32_t height, uint32_t format,
                                               uint32_t type, size_t plane, Ref<GLESTexture>& out)
{
    out = nullptr;
    if (cache == nullptr || buffer == nullptr || plane != 0 || target != GL_TEXTURE_2D)
        return kReturnInvalidArgument;
    if (buffer->PixelFormat() != kPixelFormat32BGRA || format != GL_BGRA_EXT || type != GL_UNSIGNED_BYTE ||
        (internalFormat != GL_RGBA && internalFormat != GL_BGRA_EXT))
        return kReturnInvalidPixelFormat;
    if (width == 0 || height == 0 || width > buffer->Width() || height > buffer->Height())
        return kReturnInvalidSize;
    eagl::ContextScope use(cache->Context());
    if (!use.Ok())
        return kReturnError;
    Ref<GLESTexture> texture = Ref<GLESTexture>::Adopt(new GLESTexture());
    // Counted at once, because the allocation failure return below destroys the object and its
    // destructor counts down.
    gLiveGLESTextures.fetch_add(1, std::memory_order_relaxed);
    texture->m_Cache = Ref<GLESTextureCache>(cache);
    texture->m_Buffer = Ref<PixelBuffer>(buffer);
    texture->m_Target = target;
    texture->m_Width = width;
    texture->m_Height = height;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &texture->m_Name);
    glBindTexture(GL_TEXTURE_2D, texture->m_Name);
    // The default minifying filter wants mipmaps and only level 0 is uploaded, so the texture
    // would be incomplete without this. OpenGL ES 2 also needs the edge clamping for sizes that
    // are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    UploadBGRA(*buffer, width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (texture->m_Name == 0)
        return kReturnAllocationFailed;
    out = texture;
    return kReturnSuccess;
}

// ---- Metal cache ---------------------------------------------------------------------------

uikit::Class& MetalTextureCache::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CVMetalTextureCache", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

MetalTextureCache::~MetalTextureCache()
{
    gLiveMetalCaches.fetch_sub(1, std::memory_order_relaxed);
}

void MetalTextureCache::Flush(uint64_t)
{
    ++m_Flushes;
}

uint64_t MetalTextureCache::LiveCount()
{
    return gLiveMetalCaches.load(std::memory_order_relaxed);
}

int32_t MetalTextureCacheCreate(mtl::Device* device, Ref<MetalTextureCache>& out)
{
    out = nullptr;
    if (gCacheCreationFails.load())
        return kReturnCreationRefused;
    if (device == nullptr)
        return kReturnInvalidArgument;
    Ref<MetalTextureCache> cache = Ref<MetalTextureCache>::Adopt(new MetalTextureCache());
    gLiveMetalCaches.fetch_add(1, std::memory_order_relaxed);
    cache->m_Device = Ref<mtl::Device>(device);
    out = cache;
    return kReturnSuccess;
}

uikit::Class& MetalTexture::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("CVMetalTexture", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

MetalTexture::~MetalTexture()
{
    gLiveMetalTextures.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t MetalTexture::LiveCount()
{
    return gLiveMetalTextures.load(std::memory_order_relaxed);
}

int32_t MetalTextureCacheCreateTextureFromImage(MetalTextureCache* cache, PixelBuffer* buffer, uint32_t pixelFormat,
                                                uint32_t width, uint32_t height, size_t plane, Ref<MetalTexture>& out)
{
    out = nullptr;
    if (cache == nullptr || buffer == nullptr || plane != 0)
        return kReturnInvalidArgument;
    // Both accepted formats have the buffer's byte order, so its memory can be used as it is, with
    // no swap.
    if (buffer->PixelFormat() != kPixelFormat32BGRA ||
        (pixelFormat != mtl::kPixelFormatBGRA8Unorm && pixelFormat != mtl::kPixelFormatBGRA8Unorm_sRGB))
        return kReturnInvalidPixelFormat;
    if (width == 0 || height == 0 || width > buffer->Width() || height > buffer->Height())
        return kReturnInvalidSize;
    mtl::TextureDescriptor d;
    d.pixelFormat = pixelFormat;
    d.width = width;
    d.height = height;
    // The buffer is passed as an object besides its address so that the texture can keep the
    // memory alive; the stride lets it step over the row padding.
    Ref<mtl::Texture> texture = cache->Device()->NewTextureOverMemory(d, buffer, buffer->BaseAddress(),
                                                                      buffer->BytesPerRow(), buffer->DataSize());
    if (!texture)
        return kReturnAllocationFailed;
    Ref<MetalTexture> result = Ref<MetalTexture>::Adopt(new MetalTexture());
    gLiveMetalTextures.fetch_add(1, std::memory_order_relaxed);
    result->m_Cache = Ref<MetalTextureCache>(cache);
    result->m_Texture = texture;
    out = result;
    return kReturnSuccess;
}
} // namespace corevideo
