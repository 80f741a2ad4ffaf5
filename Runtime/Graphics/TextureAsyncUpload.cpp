/*
 * Connects textures to the asynchronous upload queue in both directions. Installing gives the
 * queue a decode function, a pending-upload query and a device getter, and gives the graphics
 * device a time-slice hook and a completion hook. During a slice the queue works through an upload
 * device, which turns a command's plain integers into typed arguments for the texture upload
 * functions. The handle kept by a Texture2D, a command with its count, is what both the query and
 * the completion test read.
 */
#include "Runtime/Graphics/TextureAsyncUpload.h"

#include <algorithm>

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureUploadImages.h"
#include "Runtime/Serialize/Loading/LoadOperation.h"

bool TextureAsyncUploadDevice::UploadTexture2D(int32_t textureID, const uint8_t* data, uint64_t size, int32_t width,
                                               int32_t height, int32_t mipCount, int32_t format, int32_t uploadFlags,
                                               uint32_t usage, uint32_t colorSpace)
{
    // The master texture limit is read here, at upload time, so a command queued earlier follows
    // the limit in force when its slice runs.
    return UploadTexture2DData(TextureID(textureID), data, static_cast<size_t>(size), width, height, mipCount,
                               static_cast<TextureFormat>(format), static_cast<uint32_t>(uploadFlags),
                               static_cast<int32_t>(usage), static_cast<int32_t>(colorSpace),
                               Texture::GetMasterTextureLimit(), Device());
}

bool TextureAsyncUploadDevice::UploadTextureCube(int32_t textureID, const uint8_t* data, uint64_t faceSize,
                                                 uint64_t secondSize, int32_t faceCount, int32_t width,
                                                 int32_t mipCount, int32_t format, int32_t uploadFlags,
                                                 uint32_t colorSpace)
{
    // The upload takes the bytes of all faces together: 6 faces of 1000 bytes pass 6000. The count
    // is clamped first because a negative one would turn into a huge unsigned factor in the 64-bit
    // product.
    return UploadTextureCubeData(TextureID(textureID), data, static_cast<size_t>(faceSize * std::max(faceCount, 0)),
                                 static_cast<size_t>(secondSize), width, mipCount, static_cast<TextureFormat>(format),
                                 static_cast<uint32_t>(uploadFlags), static_cast<int32_t>(colorSpace), Device());
}

void TextureAsyncUploadDevice::SetTextureSamplingParams(int32_t textureID, Object* object)
{
    // The texture may not be registered yet: its own type says what it is.
    Texture* texture = dynamic_cast<Texture*>(object);
    if (texture == nullptr)
        return;
    Texture::RegisterTextureID(TextureID(textureID), texture);
    const TextureID id(textureID);
    // A Texture2D can own two identifiers, scaled and unscaled. The unscaled one holds the full
    // data size, the other the size the device was given, and the power-of-two test below must use
    // the size that belongs to this identifier.
    const bool unscaled =
        dynamic_cast<Texture2D*>(texture) != nullptr && static_cast<Texture2D*>(texture)->GetUnscaledTextureID() == id;
    const int32_t width = unscaled ? texture->GetDataWidth() : texture->GetGLWidth();
    const int32_t height = unscaled ? texture->GetDataHeight() : texture->GetGLHeight();
    // The last argument is true as soon as one side is not a power of two: 256 x 128 gives false,
    // 256 x 100 gives true.
    texture->GetSettings().Apply(Device(), id, texture->GetDimension(), texture->HasMipMap(),
                                 texture->GetActiveTextureColorSpace(), texture->GetShadowSamplingMode(),
                                 !IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height));
}

void TextureAsyncUploadDevice::SetTextureName(int32_t textureID, const char* name)
{
    Device().SetTextureName(TextureID(textureID), name);
}

GfxDevice& TextureAsyncUploadDevice::Device() const
{
    // Resolved on each call rather than stored, so an object built without a device follows
    // whichever device is current.
    return m_Device != nullptr ? *m_Device : GetGfxDevice();
}

AsyncUploadDevice* GetTextureAsyncUploadDevice()
{
    // One instance serves the whole process. It holds no device pointer, so it stays valid when
    // the graphics device is replaced.
    static TextureAsyncUploadDevice s_CurrentDeviceUploads;
    return HasGfxDevice() ? &s_CurrentDeviceUploads : nullptr;
}

void DecodeTextureAsyncUpload(AsyncUploadCommand& command)
{
    // Only 2D commands that still have their file bytes are converted; for the others the images
    // are left untouched.
    if (command.GetDimension() != kUploadDimension2D || command.data == nullptr)
        return;
    TextureImagesView source;
    source.data = command.data;
    source.width = command.dataWidth;
    source.height = command.dataHeight;
    source.format = static_cast<TextureFormat>(command.format);
    source.imageSize = static_cast<int32_t>(command.imageSize);
    source.imageCount = command.imageCount;
    source.mipCount = command.dataMipCount;
    // The file bytes must hold the levels the view reads.
    if (source.mipCount < 1 || static_cast<uint64_t>(CalculateMipChainSize64(source.width, source.height, source.format,
                                                                             source.mipCount)) > command.imageSize)
        return;
    // The command decides whether there are mips at all; each image then gets the chain length of
    // its own size, since the main image may be smaller than the secondary one.
    const bool hasMips = command.GetMipCount() > 1;
    for (AsyncUploadImage* image : {&command.mainImage, &command.secondaryImage})
    {
        const TextureFormat format = static_cast<TextureFormat>(image->format);
        TextureUploadImageDesc desc;
        desc.width = image->width;
        desc.height = image->height;
        desc.mipCount = hasMips ? CalculateMipMapCount(image->width, image->height, 1) : 1;
        desc.imageSize = image->size;
        // Each image is checked on its own, so one that has no buffer, a different image count or
        // too little room for its chain is skipped without stopping the other.
        if (image->data == nullptr || image->imageCount != source.imageCount ||
            static_cast<uint64_t>(CalculateMipChainSize64(desc.width, desc.height, format, desc.mipCount)) >
                image->size)
            continue;
        // The final argument tells the fill which of the two images it is building: true for the
        // main one, false for the secondary one.
        FillTextureUploadImage(source, source.mipCount, image->data, format, desc, image == &command.mainImage);
    }
}

bool QueryTexturePendingUpload(Object& object, AsyncUploadCommand*& command, int32_t& count)
{
    Texture2D* texture = dynamic_cast<Texture2D*>(&object);
    // On false neither output is written, so callers must test the result before using them.
    if (texture == nullptr || texture->GetAsyncUploadHandle().command == nullptr)
        return false;
    command = texture->GetAsyncUploadHandle().command;
    count = texture->GetAsyncUploadHandle().count;
    return true;
}

void TextureAsyncUploadTimeSlice(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB)
{
    // Bound to the device passed in, not the current one, and needed only while Update runs.
    TextureAsyncUploadDevice uploads(&device);
    GetAsyncUploadManager().Update(uploads, timeSliceMs, bufferSizeMB);
}

bool IsTextureAsyncUploadDone(const void* uploadHandle)
{
    const TextureAsyncUploadHandle* handle = static_cast<const TextureAsyncUploadHandle*>(uploadHandle);
    // A texture that queued nothing has no command and counts as done, so waiting on it ends at
    // once. Otherwise the count stored with the command goes along with it, as the queue
    // identifies an upload by the pair.
    return handle == nullptr || handle->command == nullptr ||
           AsyncUploadManager::IsUploadComplete(handle->command, handle->count);
}

void InstallTextureUploadServices()
{
    SetAsyncUploadDecodeFunction(&DecodeTextureAsyncUpload);
    SetTexturePendingUploadFunction(&QueryTexturePendingUpload);
    // The settings source and the hooks are read, changed and written back, because their other
    // members belong to other owners and must survive.
    AsyncUploadSettingsSource source = GetAsyncUploadSettingsSource();
    source.getDevice = &GetTextureAsyncUploadDevice;
    SetAsyncUploadSettingsSource(source);
    GfxDeviceResourceHooks hooks = GetGfxDeviceResourceHooks();
    hooks.asyncUploadTimeSlice = &TextureAsyncUploadTimeSlice;
    hooks.isAsyncUploadDone = &IsTextureAsyncUploadDone;
    SetGfxDeviceResourceHooks(hooks);
}

void RemoveTextureUploadServices()
{
    SetAsyncUploadDecodeFunction(nullptr);
    SetTexturePendingUploadFunction(nullptr);
    // Clears just the members that installing set; the rest of the source and of the hooks keeps
    // its values.
    AsyncUploadSettingsSource source = GetAsyncUploadSettingsSource();
    source.getDevice = nullptr;
    SetAsyncUploadSettingsSource(source);
    GfxDeviceResourceHooks hooks = GetGfxDeviceResourceHooks();
    hooks.asyncUploadTimeSlice = nullptr;
    hooks.isAsyncUploadDone = nullptr;
    SetGfxDeviceResourceHooks(hooks);
}
