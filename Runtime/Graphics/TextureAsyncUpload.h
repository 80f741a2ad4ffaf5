#pragma once

#include <cstdint>

#include "Runtime/Serialize/Loading/AsyncUploadManager.h"

class GfxDevice;
class Object;

// The texture side of the asynchronous upload queue (Runtime/Serialize/Loading): the
// device the queue uploads through, the decode of pixels that need converting, and the
// pending upload of a loaded texture.

// Uploads through a graphics device (the current one when none is given) with the texture
// upload paths (master texture limit, placeholder) and the uploading texture's own sampler
// settings.
class TextureAsyncUploadDevice : public AsyncUploadDevice
{
public:
    explicit TextureAsyncUploadDevice(GfxDevice* device = nullptr) : m_Device(device) {}

    bool UploadTexture2D(int32_t textureID, const uint8_t* data, uint64_t size, int32_t width, int32_t height,
                         int32_t mipCount, int32_t format, int32_t uploadFlags, uint32_t usage,
                         uint32_t colorSpace) override;
    // faceSize x faceCount bytes hold every face; secondSize is one face.
    bool UploadTextureCube(int32_t textureID, const uint8_t* data, uint64_t faceSize, uint64_t secondSize,
                           int32_t faceCount, int32_t width, int32_t mipCount, int32_t format, int32_t uploadFlags,
                           uint32_t colorSpace) override;
    void SetTextureSamplingParams(int32_t textureID, Object* texture) override;
    void SetTextureName(int32_t textureID, const char* name) override;

private:
    GfxDevice& Device() const;

    GfxDevice* m_Device;
};

// The queue's device over the current graphics device; null without one.
AsyncUploadDevice* GetTextureAsyncUploadDevice();

// Converts a command's file bytes into its main (scaled) and secondary (unscaled) images,
// as the main-thread upload builds them. Job threads.
void DecodeTextureAsyncUpload(AsyncUploadCommand& command);

// The upload a loaded Texture2D queued, for the loading system to wait on.
bool QueryTexturePendingUpload(Object& texture, AsyncUploadCommand*& command, int32_t& count);

// One time slice of the queue on a device, and whether a texture's upload (its
// TextureAsyncUploadHandle) has completed: the device's asynchronous upload operations.
void TextureAsyncUploadTimeSlice(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB);
bool IsTextureAsyncUploadDone(const void* uploadHandle);

// Installs the decode, the pending-upload query, the queue's device and the device's upload
// hooks and texture reload (and removes them again). The quality levels' slice and buffer
// size are the settings source's other half, installed by whoever owns the quality levels.
void InstallTextureUploadServices();
void RemoveTextureUploadServices();
