/*
 * Turns video sample buffers into textures, one frame at a time. The struct owns a texture cache,
 * the current image and the texture made from it; each VideoSamplingSample gives up the last frame
 * before it takes the next. A returned handle therefore lasts only until the next sample or
 * VideoSamplingRelease. VideoSamplingInit must come first.
 */
#include "Classes/Talvo/CMVideoSampling.h"

#include <GLES2/gl2.h>

#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Platform/AVFoundation/AssetReader.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

namespace
{
// Video frames are drawn scaled and must not wrap at their edges.
void SetVideoTextureParameters(GLuint name)
{
    // The caller's binding is read here and put back at the end, so the engine's own texture state
    // is not disturbed.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter needs mipmaps, which are not made here; without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TALVO_CHECK_GLES_ERROR();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    TALVO_CHECK_GLES_ERROR();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    TALVO_CHECK_GLES_ERROR();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    TALVO_CHECK_GLES_ERROR();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}
} // namespace

// Overwrites the fields without releasing them, so use it on a fresh or released struct only.
void VideoSamplingInit(CMVideoSampling* sampling)
{
    sampling->cvTextureCache = nullptr;
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvImageBuffer = nullptr;
    sampling->cvTextureCache = CreateCVTextureCache();
}

void VideoSamplingRelease(CMVideoSampling* sampling)
{
    // The textures go on the device's context (taken from a render thread for the call).
    GfxDeviceThreadOwnershipScope ownership;
    TalvoReleaseObjectIfAny(sampling->cvImageBuffer);
    sampling->cvImageBuffer = nullptr;
    TalvoReleaseObjectIfAny(sampling->cvTextureCacheTexture);
    sampling->cvTextureCacheTexture = nullptr;
    TalvoReleaseObjectIfAny(sampling->cvTextureCache);
    sampling->cvTextureCache = nullptr;
}

VideoTextureHandle VideoSamplingSample(CMVideoSampling* sampling, void* sampleBuffer, size_t* width, size_t* height)
{
    // The frame's texture is made and set up on the device's context.
    GfxDeviceThreadOwnershipScope ownership;
    TalvoReleaseObjectIfAny(sampling->cvImageBuffer);
    sampling->cvImageBuffer = nullptr;
    // The pointer must have come from a uikit::Object. Null or an object of another type gives no
    // image, so the size is 0 by 0 and the handle 0.
    auto* sample = dynamic_cast<avfoundation::SampleBuffer*>(static_cast<uikit::Object*>(sampleBuffer));
    corevideo::PixelBuffer* image = sample != nullptr ? sample->ImageBuffer() : nullptr;
    // The struct's own reference keeps the pixels alive under the texture after the caller lets
    // the sample go.
    if (image != nullptr)
        image->Retain();
    sampling->cvImageBuffer = image;
    const size_t w = image != nullptr ? image->Width() : 0;
    const size_t h = image != nullptr ? image->Height() : 0;
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;

    // Runs even when the new sample has no image, so VideoSamplingLastTexture then returns 0, not
    // an old frame. The flush follows the release so that the cache can let go of the texture.
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        TalvoReleaseObject(sampling->cvTextureCacheTexture);
        sampling->cvTextureCacheTexture = nullptr;
        FlushCVTextureCache(sampling->cvTextureCache);
    }
    if (sampling->cvTextureCache == nullptr || image == nullptr)
        return 0;
    sampling->cvTextureCacheTexture = CreateTextureFromCVTextureCache(sampling->cvTextureCache, image, w, h);
    // The size has already been written by now, so callers must judge success by the handle, not
    // by the width and height.
    if (sampling->cvTextureCacheTexture == nullptr)
        return 0;
    const VideoTextureHandle handle = GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture);
    if (auto* gles = dynamic_cast<corevideo::GLESTexture*>(static_cast<uikit::Object*>(sampling->cvTextureCacheTexture)))
        SetVideoTextureParameters(gles->Name());
    return handle;
}

VideoTextureHandle VideoSamplingLastTexture(CMVideoSampling* sampling)
{
    if (sampling->cvTextureCacheTexture == nullptr)
        return 0;
    return GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture);
}
