/*
 * Makes CoreVideo texture caches, pixel buffers and textures for either Metal or OpenGL ES, asking
 * SelectedAPI which of the two applies. Objects travel as void pointers, and the functions that
 * take one cast it back with dynamic_cast, so an object of the other API's kind becomes null
 * instead of being misread. A caller makes a cache first, then textures over pixel buffers from
 * it, then reads the native handle out of the texture. Creating a cache or texture and flushing
 * hold a GfxDeviceThreadOwnershipScope; creating a pixel buffer does not.
 */
#include "Classes/Talvo/CVTextureCache.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>

#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/TalvoAppController.h"
#include "Platform/CoreVideo/CoreVideo.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

namespace
{
const CVTextureCacheTargets* gTargets = nullptr;

int32_t SelectedAPI()
{
    // Each hook is tested on its own, so a table that sets only selectedAPI still takes its
    // context and device from the application controller.
    if (gTargets != nullptr && gTargets->selectedAPI != nullptr)
        return gTargets->selectedAPI();
    return TalvoSelectedRenderingAPI();
}

bool UsesMetal()
{
    return SelectedAPI() == kTalvoAPIMetal;
}

eagl::Context* GLESContext()
{
    if (gTargets != nullptr && gTargets->glesContext != nullptr)
        return static_cast<eagl::Context*>(gTargets->glesContext());
    return TalvoGetMainDisplayContextGLES();
}

mtl::Device* MetalDevice()
{
    if (gTargets != nullptr && gTargets->metalDevice != nullptr)
        return static_cast<mtl::Device*>(gTargets->metalDevice());
    return static_cast<mtl::Device*>(TalvoGetMetalDevice());
}

// Hands the caller the one reference the result carries.
template <class T>
void* Detach(uikit::Ref<T>& object)
{
    // Clearing the Ref drops its reference, so one is taken by hand first; without it the object
    // could be destroyed before it is returned. The count ends where it began, with the caller now
    // the holder. An empty Ref gives null.
    T* raw = object.Get();
    if (raw != nullptr)
        raw->Retain();
    object = nullptr;
    return raw;
}
} // namespace

void SetCVTextureCacheTargets(const CVTextureCacheTargets* targets)
{
    // Keeps the pointer, not a copy: the table must stay alive until it is replaced or null is
    // set.
    gTargets = targets;
}

void* CreateCVTextureCache()
{
    // The cache's GL work runs on the device's context: with a render thread this thread
    // takes the device over for it.
    GfxDeviceThreadOwnershipScope ownership;
    int32_t status = corevideo::kReturnSuccess;
    void* result = nullptr;
    if (UsesMetal())
    {
        uikit::Ref<corevideo::MetalTextureCache> cache;
        status = corevideo::MetalTextureCacheCreate(MetalDevice(), cache);
        result = Detach(cache);
    }
    else
    {
        uikit::Ref<corevideo::GLESTextureCache> cache;
        status = corevideo::GLESTextureCacheCreate(GLESContext(), cache);
        result = Detach(cache);
    }
    if (status != corevideo::kReturnSuccess)
    {
        // One text for both APIs.
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", status);
        return nullptr;
    }
    return result;
}

void FlushCVTextureCache(void* cache)
{
    GfxDeviceThreadOwnershipScope ownership;
    uikit::Object* object = static_cast<uikit::Object*>(cache);
    // The object's own type picks the branch here, not the selected API, so a cache can still be
    // flushed after the selection changes. Null fails both casts and nothing happens.
    if (auto* gles = dynamic_cast<corevideo::GLESTextureCache*>(object))
        gles->Flush(0);
    else if (auto* metal = dynamic_cast<corevideo::MetalTextureCache*>(object))
        metal->Flush(0);
}

void* CreateTextureFromCVTextureCache(void* cache, void* pixelBuffer, size_t width, size_t height)
{
    GfxDeviceThreadOwnershipScope ownership;
    uikit::Object* cacheObject = static_cast<uikit::Object*>(cache);
    auto* buffer = dynamic_cast<corevideo::PixelBuffer*>(static_cast<uikit::Object*>(pixelBuffer));
    // Sizes beyond 32 bits cannot be a buffer's.
    const uint32_t w = width > corevideo::kMaxPixelBufferSize ? 0 : static_cast<uint32_t>(width);
    // An oversized value becomes 0 before the narrowing cast, which would otherwise wrap:
    // 4294967297 would turn into 1 and pass for a real size.
    const uint32_t h = height > corevideo::kMaxPixelBufferSize ? 0 : static_cast<uint32_t>(height);
    int32_t status = corevideo::kReturnInvalidArgument;
    void* result = nullptr;
    if (UsesMetal())
    {
        uikit::Ref<corevideo::MetalTexture> texture;
        status =
            corevideo::MetalTextureCacheCreateTextureFromImage(dynamic_cast<corevideo::MetalTextureCache*>(cacheObject),
                                                               buffer, mtl::kPixelFormatBGRA8Unorm, w, h, 0, texture);
        result = Detach(texture);
    }
    else
    {
        uikit::Ref<corevideo::GLESTexture> texture;
        status = corevideo::GLESTextureCacheCreateTextureFromImage(
            dynamic_cast<corevideo::GLESTextureCache*>(cacheObject), buffer, GL_TEXTURE_2D, GL_RGBA, w, h, GL_BGRA_EXT,
            GL_UNSIGNED_BYTE, 0, texture);
        result = Detach(texture);
    }
    if (status != corevideo::kReturnSuccess)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", status);
        return nullptr;
    }
    return result;
}

uint32_t GetGLTextureFromCVTextureCache(void* texture)
{
    TALVO_SHELL_ASSERT(!UsesMetal(), "TalvoSelectedRenderingAPI() != apiMetal");
    // A null texture or one of another kind fails the cast and gives 0, which OpenGL ES never uses
    // as the name of a generated texture.
    auto* gles = dynamic_cast<corevideo::GLESTexture*>(static_cast<uikit::Object*>(texture));
    return gles != nullptr ? gles->Name() : 0;
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    TALVO_SHELL_ASSERT(UsesMetal(), "TalvoSelectedRenderingAPI() == apiMetal");
    auto* metal = dynamic_cast<corevideo::MetalTexture*>(static_cast<uikit::Object*>(texture));
    return metal != nullptr ? metal->GetTexture() : nullptr;
}

uintptr_t GetTextureFromCVTextureCache(void* texture)
{
    // A GL name and a Metal pointer share one integer type, so the value can be read only together
    // with the selected API.
    if (UsesMetal())
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return GetGLTextureFromCVTextureCache(texture);
}

void* CreatePixelBufferForCVTextureCache(size_t width, size_t height)
{
    corevideo::PixelBufferAttributes attributes;
    attributes.pixelFormat = corevideo::kPixelFormat32BGRA;
    attributes.width = width > corevideo::kMaxPixelBufferSize ? 0 : static_cast<uint32_t>(width);
    attributes.height = height > corevideo::kMaxPixelBufferSize ? 0 : static_cast<uint32_t>(height);
    // The two flags are opposites, so the buffer is requested for the selected API alone. After a
    // change of API, new buffers are needed.
    attributes.metalCompatible = UsesMetal();
    attributes.openGLESCompatible = !UsesMetal();
    attributes.ioSurfaceBacked = true;
    uikit::Ref<corevideo::PixelBuffer> buffer;
    // The status is not looked at: a failed creation answers null.
    corevideo::PixelBufferCreate(attributes.width, attributes.height, corevideo::kPixelFormat32BGRA, &attributes,
                                 buffer);
    return Detach(buffer);
}

void* CreateReadableRTFromCVTextureCache(void* cache, size_t width, size_t height, void** pixelBuffer)
{
    void* buffer = CreatePixelBufferForCVTextureCache(width, height);
    // Written before the texture is made: the caller receives the buffer, and has to release it,
    // even when the texture fails and the function returns null.
    if (pixelBuffer != nullptr)
        *pixelBuffer = buffer;
    void* texture = CreateTextureFromCVTextureCache(cache, buffer, width, height);
    if (pixelBuffer == nullptr && buffer != nullptr)
        static_cast<uikit::Object*>(buffer)->Release(); // the texture keeps what it needs
    return texture;
}
