#pragma once

#include <cstddef>
#include <cstdint>

// Turning a decoded frame (a sample buffer holding a pixel buffer) into a texture of the
// selected rendering API through the video texture cache. One image buffer and one texture
// are held at a time.
struct CMVideoSampling
{
    void* cvTextureCache = nullptr;        // the video texture cache
    void* cvTextureCacheTexture = nullptr; // the last texture made from the cache
    void* cvImageBuffer = nullptr;         // the last image buffer (retained)
};

// A texture handle: the OpenGL ES texture name, or the Metal texture.
using VideoTextureHandle = uintptr_t;

void VideoSamplingInit(CMVideoSampling* sampling);
void VideoSamplingRelease(CMVideoSampling* sampling);
// sampleBuffer: an avfoundation::SampleBuffer. 0 when no texture could be made.
VideoTextureHandle VideoSamplingSample(CMVideoSampling* sampling, void* sampleBuffer, size_t* width, size_t* height);
VideoTextureHandle VideoSamplingLastTexture(CMVideoSampling* sampling);
