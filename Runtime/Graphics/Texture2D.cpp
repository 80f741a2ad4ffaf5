/*
 * Holds the pixels of a 2D texture on the CPU and keeps its device copies in step with them.
 * InitTexture allocates a block of reference-counted pixel data, and UploadTexture turns it into
 * one or two device images: a main one at the device size under m_TexID and, when the data size
 * differs, an unscaled one under a second ID. Streamed textures take a parallel route, where
 * QueueAsyncUpload describes the same images to the upload manager and AwakeAfterLoad waits for
 * them. The two uploaded flags decide whether an upload creates or updates a device texture and
 * what DeleteGfxTexture has to remove. The pixel data may be shared with the device, so writers
 * detach their own copy first.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2DTransfer.h"
#include "Runtime/Graphics/TextureUploadImages.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// Value of m_LightmapFormat for which only the unscaled image is uploaded. It goes under m_TexID,
// and no second device texture is made.
constexpr int32_t kUsageModeUnscaledOnly = 6;

// Texel size for one side: 256 gives 0.00390625. A side of 0 or less gives 1, so an empty texture
// never divides by zero.
float InverseSide(int32_t side)
{
    return side > 0 ? 1.0f / static_cast<float>(side) : 1.0f;
}
} // namespace

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_TexData(nullptr), m_TextureDimension(kTexDimNone), m_Width(0), m_Height(0),
      m_TextureFormat(-1), m_GLWidth(0), m_GLHeight(0), m_InitFlags(0), m_PowerOfTwo(true), m_TextureUploaded(false),
      m_UnscaledTextureUploaded(false), m_IsReadable(true), m_ReadAllowed(true), m_IsUnreloadable(false),
      m_UnscaledTexID(CreateTextureIDForTexture())
{
}

// If PrepareForDestroy ran before, both uploaded flags are already clear and the device deletion
// here does nothing.
Texture2D::~Texture2D()
{
    ReleaseTextureData();
    DeleteGfxTexture();
}

void Texture2D::PrepareForDestroy()
{
    // The device textures go first, because deleting the unscaled one needs m_UnscaledTexID, which
    // is freed and cleared just below.
    DeleteGfxTexture();
    UnregisterTextureID(m_UnscaledTexID);
    FreeTextureIDOfTexture(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Texture::PrepareForDestroy();
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

// Yields one of two labels: kMemTextureCache when the object itself was made under it, kMemTexture
// for every other object label. It covers the pixel memory only; the SharedTextureData object
// around it is allocated under kMemTexture.
MemoryLabel Texture2D::GetPixelDataLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Gives up this texture's reference only. The pixels live on while another holder, such as a
// device that was handed a reference by an upload, still has one. Calling it twice is harmless
// because the pointer is cleared.
void Texture2D::ReleaseTextureData()
{
    if (m_TexData != nullptr)
        m_TexData->Release(kMemTexture);
    m_TexData = nullptr;
}

// Deletes only what the flags say was uploaded. The flags are cleared even without a device, so
// the next upload passes the create bit again instead of updating a texture that is gone.
void Texture2D::DeleteGfxTexture()
{
    GfxDevice* device = GetTextureDevice();
    if (device != nullptr && m_TextureUploaded)
        device->DeleteTexture(m_TexID);
    if (device != nullptr && m_UnscaledTextureUploaded)
        device->DeleteTexture(m_UnscaledTexID);
    m_TextureUploaded = false;
    m_UnscaledTextureUploaded = false;
}

// Makes this texture the sole owner of its pixels before a write. With a reference count of 1
// nothing happens; with 2 or more the data is cloned and the old block stays unchanged for its
// other holders. Pointers into the pixels taken before the call may afterwards refer to the old
// block.
void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = TALVO_NEW(SharedTextureData, kMemTexture)(*m_TexData);
    m_TexData->Release(kMemTexture);
    m_TexData = copy;
}

bool Texture2D::GetWriteImageReference(ImageReference& out, int32_t image, int32_t mip)
{
    if (m_TexData == nullptr)
        return false;
    // The caller will write through the reference, so the data is detached before its address is
    // handed out.
    UnshareTextureData();
    return m_TexData->GetImageReference(out, image, mip);
}

// Support level 0 refuses every such size, level 1 accepts only textures without mip levels, and
// level 2 accepts mip chains too. At level 1 a device with the compressed restriction also refuses
// compressed formats.
bool Texture2D::CanUseNonPowerOfTwoSize() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.hasCompressedPOTRestriction && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasMipMap() ? caps.npotSupport == 2 : caps.npotSupport > 0;
}

// Records sizes without touching the pixels. The device size depends on whether there is more than
// one level, so it is derived again here. The power-of-two flag and the texel size are not
// updated; UpdatePowerOfTwo has to follow for the flag.
void Texture2D::SetDataSizes(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_MipCount = mipCount;
    m_GLWidth = GetGLTextureSize(width, mipCount > 1, format);
    m_GLHeight = GetGLTextureSize(height, mipCount > 1, format);
}

// Needs the final sizes and mip count, since HasMipMap reads m_MipCount. On a device with support
// level 1, a non-power-of-two texture without mips has its stored wrap mode changed to clamp, so
// the earlier value is lost.
void Texture2D::UpdatePowerOfTwo()
{
    m_PowerOfTwo = IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height);
    if (!m_PowerOfTwo && !HasMipMap() && GetGraphicsCaps().npotSupport == 1)
        m_TextureSettings.m_WrapMode = 1;
}

// Initialisation -----------------------------------------------------------------------------

bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
                            int32_t mipCount, intptr_t nativeTexture)
{
    // The unsigned cast catches negative sides with the same comparison: -1 becomes 4294967295. A
    // side of 0 passes.
    if (static_cast<uint32_t>(width) > static_cast<uint32_t>(kMaxSide) ||
        static_cast<uint32_t>(height) > static_cast<uint32_t>(kMaxSide))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }

    // With the mip flag the image gets room for the full chain of the data size, even when the
    // caller asks for fewer levels.
    const bool mipMaps = (flags & kTextureCreateMipMaps) != 0;
    int64_t imageSize = mipMaps ? CalculateMipChainSize64(width, height, format, CalculateMipMapCount(width, height, 1))
                                : CalculateImageSize64(width, height, format);
    // A count of -1 asks for the full chain of the device size, or for one level without the mip
    // flag.
    if (mipCount == -1)
    {
        mipCount = mipMaps ? CalculateMipMapCount(GetGLTextureSize(width, true, format),
                                                  GetGLTextureSize(height, true, format), 1)
                           : 1;
    }
    const int32_t glWidth = GetGLTextureSize(width, mipMaps, format);
    const int32_t glHeight = GetGLTextureSize(height, mipMaps, format);
    // A count outside the device size's chain falls back to 1 and is not clamped to the maximum.
    // For a 64 x 64 device size the chain has 7 levels, so 7 is kept while 8 or 0 becomes 1.
    const int32_t textureMipCount =
        mipCount > 0 && mipCount <= CalculateMipMapCount(glWidth, glHeight, 1) ? mipCount : 1;
    // The levels the texture reports must lie inside its images: a device size above the
    // data size (or a count given without the mip flag) can report more levels than the
    // data's own chain holds.
    imageSize = std::max(imageSize, CalculateMipChainSize64(width, height, format, textureMipCount));

    const uint64_t pad = IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
    const uint64_t total = static_cast<uint64_t>(imageSize) * static_cast<uint32_t>(imageCount);
    // All images together, plus one spare texel for uncompressed formats, must fit in 32 bits.
    // Images of 268435456 bytes pass with 15 of them and fail with 16, which make 4294967296. This
    // refusal logs nothing, and like the earlier ones it leaves every member as it was.
    if (imageSize > UINT32_MAX || imageCount < 0 || total > UINT32_MAX || total + pad > UINT32_MAX)
        return false;

    if (nativeTexture != 0)
    {
        if (GfxDevice* device = GetTextureDevice())
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        flags |= kTextureCreateNative;
    }

    ReleaseTextureData();
    if ((flags & kTextureCreateKeepDeviceTexture) == 0)
        DeleteGfxTexture();
    m_InitFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_GLWidth = glWidth;
    m_GLHeight = glHeight;
    m_MipCount = textureMipCount;

    // A native texture gets no pixel memory, so m_TexData stays null. Otherwise the pixels are
    // filled unless the caller asked for uninitialised memory.
    if ((flags & kTextureCreateNative) == 0)
    {
        const uint32_t allocation = (flags & kTextureCreateUninitialized) != 0
                                        ? SharedTextureData::kAllocate
                                        : SharedTextureData::kAllocate | SharedTextureData::kAllocateFill;
        m_TexData = TALVO_NEW(SharedTextureData, kMemTexture)(GetPixelDataLabel(), width, height, format,
                                                              static_cast<int32_t>(imageSize), imageCount, m_MipCount,
                                                              allocation);
    }
    SetTexelSize(InverseSide(m_GLWidth), InverseSide(m_GLHeight));
    // Runs last because it reads the sizes and the mip count stored above.
    UpdatePowerOfTwo();
    return true;
}

// Stored data ----------------------------------------------------------------------------------

EngineString Texture2D::ValidateStoredHeader(const StoredHeader& header) const
{
    // An empty result means the header is accepted; otherwise the text names the first rule
    // broken. The size is tested first because the mip and byte calculations below rely on it.
    if (header.width < 0 || header.height < 0 || header.width > kMaxSide || header.height > kMaxSide)
        return FormatString("its size %dx%d is outside 0 to %d", header.width, header.height, kMaxSide);
    if (header.width == 0 || header.height == 0)
    {
        if (header.byteCount > 0)
            return FormatString("it stores %d bytes but no texels", header.byteCount);
        // Nothing else of the header is checked for an empty texture, so nothing may be
        // read for it: an upload would trust that unchecked format and size.
        if (!m_StreamData.path.empty())
            return FormatString("it streams %u bytes but has no texels", m_StreamData.size);
        return EngineString();
    }
    const TextureFormat format = static_cast<TextureFormat>(header.format);
    if (!IsValidTextureFormat(format))
        return FormatString("its format %d is not a texture format", header.format);
    // The limit comes from the sides rounded up to powers of two: 100 x 60 counts as 128 x 64 and
    // allows 8 levels.
    const int32_t maxMips =
        CalculateMipMapCount(NextPowerOfTwoSize(header.width), NextPowerOfTwoSize(header.height), 1);
    if (header.mipCount < 1 || header.mipCount > maxMips)
        return FormatString("its mip count %d is outside 1 to %d", header.mipCount, maxMips);
    if (header.imageCount < 1)
        return FormatString("its image count %d is below 1", header.imageCount);
    const int64_t chain = CalculateMipChainSize64(header.width, header.height, format, header.mipCount);
    if (header.completeImageSize < chain)
    {
        return FormatString("its image size %d is smaller than its %d mip levels (%lld bytes)",
                            header.completeImageSize, header.mipCount, static_cast<long long>(chain));
    }
    // Widened to 64 bits before multiplying, since the product of two stored 32-bit numbers may
    // not fit in 32.
    const int64_t total = static_cast<int64_t>(header.completeImageSize) * header.imageCount;
    if (header.byteCount > 0)
    {
        // Pixels stored inline must match the total exactly, while a stream, checked below, may be
        // longer than needed.
        if (header.byteCount != total)
        {
            return FormatString("it stores %d bytes but its %d images need %lld", header.byteCount, header.imageCount,
                                static_cast<long long>(total));
        }
        return EngineString();
    }
    if (!m_StreamData.path.empty())
    {
        if (static_cast<int64_t>(m_StreamData.size) < total)
        {
            return FormatString("its stream holds %u bytes but its %d images need %lld", m_StreamData.size,
                                header.imageCount, static_cast<long long>(total));
        }
        return EngineString();
    }
    if (total == 0)
        return EngineString();
    return FormatString("it stores no pixel data for its %d images of %lld bytes", header.imageCount,
                        static_cast<long long>(total));
}

// Uploads ------------------------------------------------------------------------------------

void Texture2D::PrepareUploadImages(SharedTextureData*& main, SharedTextureData*& unscaled)
{
    // Expects m_TexData to be set. On return the caller owns one reference to each of the two
    // images and must give up both.
    if (m_TextureDimension == kTexDim1D)
        m_TextureDimension = kTexDim2D;
    const TextureFormat format = GetTextureFormat();
    const int32_t alignment = GetTextureFormatBlockAlignment(format);
    // The stored pixels can go up as they are when both sides are whole blocks and the device
    // takes the size. PrepareAsyncUpload tests the exact opposite to decide on conversion, so the
    // two conditions must change together.
    if (m_Width % alignment == 0 && m_Height % alignment == 0 && (m_PowerOfTwo || CanUseNonPowerOfTwoSize()))
    {
        // One reference for each output pointer, because UploadTexture gives them up separately
        // even when both name the same data.
        m_TexData->AddRef();
        m_TexData->AddRef();
        main = m_TexData;
        unscaled = m_TexData;
        SetTexelSize(InverseSide(m_Width), InverseSide(m_Height));
        return;
    }
    const TextureImagesView source = m_TexData->GetView();
    // Builds a new image at the upload size, either stretched to it or with the texels left at
    // their own scale.
    auto makeImage = [&](TextureFormat imageFormat, bool scaled)
    {
        const TextureUploadImageDesc desc = DescribeTextureUploadImage(m_Width, m_Height, imageFormat, HasMipMap());
        SharedTextureData* image = TALVO_NEW(SharedTextureData, kMemTexture)(
            kMemTexture, desc.width, desc.height, imageFormat, static_cast<int32_t>(desc.imageSize), source.imageCount,
            desc.mipCount, SharedTextureData::kAllocate | SharedTextureData::kAllocateFill);
        FillTextureUploadImage(source, m_MipCount, image->GetData(), imageFormat, desc, scaled);
        return image;
    };
    unscaled = makeImage(format, false);
    if (m_LightmapFormat == kUsageModeUnscaledOnly)
    {
        // The unscaled image takes the main slot. The stored data fills the other slot with a
        // reference of its own, so that UploadTexture's release stays balanced.
        main = unscaled;
        m_TexData->AddRef();
        unscaled = m_TexData;
        return;
    }
    // The stretched image of a compressed texture is made as RGBA32; the unscaled one keeps the
    // stored format.
    main = makeImage(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format, true);
}

// Takes over the caller's reference to the image. The device is used without a null test, so one
// must exist; UploadTexture returns early without one.
void Texture2D::UploadAndRelease(TextureID texture, SharedTextureData* image, int32_t mipCount, uint32_t flags)
{
    GfxDevice& device = *GetTextureDevice();
    // Never more levels than the image holds (stored chains may be shorter than the device's).
    mipCount = std::max(1, std::min(mipCount, CountMipLevelsHeld(image->GetWidth(), image->GetHeight(),
                                                                 image->GetFormat(), image->GetImageSize())));
    UploadTexture2DData(texture, image->GetData(), static_cast<size_t>(image->GetImageSize()), image->GetWidth(),
                        image->GetHeight(), mipCount, image->GetFormat(), flags, m_LightmapFormat,
                        GetActiveTextureColorSpace(), GetMasterTextureLimit(), device);
    RegisterTextureID(texture, this);
    ApplySettingsTo(texture, mipCount > 1,
                    !IsPowerOfTwoSize(image->GetWidth()) || !IsPowerOfTwoSize(image->GetHeight()));
    // Must stay last: the upload and the sampler settings above read the image, which may be gone
    // once its reference is handed over.
    device.ReleaseSharedTextureData(image);
}

void Texture2D::UploadTexture(bool forceCreate)
{
    if (m_TexData == nullptr || !m_TexData->HasData())
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    // Empty textures and a missing device end the call without an error, and the pixels are kept
    // even when the texture is not readable.
    if (m_Width == 0 || m_Height == 0 || GetTextureDevice() == nullptr)
        return;

    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
    PrepareUploadImages(main, unscaled);
    // In this mode the main image may differ from the planned device size, so the device size and
    // texel size follow the image. The mip count below is derived from the result.
    if (m_LightmapFormat == kUsageModeUnscaledOnly)
    {
        m_GLWidth = main->GetWidth();
        m_GLHeight = main->GetHeight();
        SetTexelSize(InverseSide(m_GLWidth), InverseSide(m_GLHeight));
    }
    const int32_t mipCount = HasMipMap() ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    const uint32_t creationBit = (m_InitFlags & kTextureCreateUploadFlag4) != 0 ? kUploadTextureFromCreationFlag8 : 0u;

    // Worked out before m_TextureUploaded is set, or the first upload would lose its create bit.
    const uint32_t mainFlags =
        (forceCreate || !m_TextureUploaded ? kUploadTextureShared | kUploadTextureCreate : kUploadTextureShared) |
        creationBit | (m_IsReadable ? kUploadTextureReadable : 0u);
    UploadAndRelease(m_TexID, main, mipCount, mainFlags);
    m_TextureUploaded = true;

    // No second texture is needed here, but the reference from PrepareUploadImages still has to be
    // dropped.
    if (m_LightmapFormat == kUsageModeUnscaledOnly || (m_Width == m_GLWidth && m_Height == m_GLHeight))
    {
        unscaled->Release(kMemTexture);
    }
    else
    {
        const uint32_t unscaledFlags =
            (forceCreate || !m_UnscaledTextureUploaded ? kUploadTextureShared | kUploadTextureCreate
                                                       : kUploadTextureShared) |
            creationBit;
        m_UnscaledTextureUploaded = true;
        UploadAndRelease(GetTextureIDForRendering(), unscaled, mipCount, unscaledFlags);
    }
    GetTextureDevice()->SetTextureName(m_TexID, GetName());
    // From here on m_TexData is null for such a texture: ExtractImage fails, and UploadToGfxDevice
    // has to go back to the file.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Regenerates the lower levels from the top one before uploading, so levels written by hand are
// overwritten. Use UpdateImageDataKeepMipmaps to keep them.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataKeepMipmaps()
{
    UploadTexture(false);
}

void Texture2D::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = GetTextureFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || !m_TexData->HasData())
        return;
    // An earlier upload may have left the device holding a reference to these pixels, so they are
    // detached before being overwritten.
    UnshareTextureData();
    // Levels are limited to what the stored bytes can hold, which keeps the writes inside each
    // image.
    const int32_t levels = CountMipLevelsHeld(m_Width, m_Height, format, m_TexData->GetImageSize());
    for (int32_t image = 0; image < m_TexData->GetImageCount(); ++image)
        CreateMipMapLevels(m_TexData->GetImageData(image), m_Width, m_Height, 1, format, levels);
}

bool Texture2D::ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel,
                             int32_t imageIndex) const
{
    // Only the CPU copy is read, so a texture that dropped its pixels after the upload reports an
    // error here.
    if (m_TexData == nullptr || !m_TexData->HasData())
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return m_TexData->ExtractImage(destination, blitMode, chooseMipLevel, imageIndex);
}

void Texture2D::ApplySettings()
{
    Texture::ApplySettings();
    // The second device texture has its own sampler state; without this, a changed filter or wrap
    // mode would reach only m_TexID.
    if (m_UnscaledTextureUploaded)
        ApplySettingsTo(GetTextureIDForRendering(), HasMipMap(), false);
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_IsUnreloadable && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    // A readable texture without pixels also takes this branch, and UploadTexture then logs the
    // error. The forced create bit makes the device texture anew.
    if (m_TexData != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // The pixels are gone: a texture from a file is read again, with its current settings.
    PersistentManager* manager = GetPersistentManagerPtr();
    if (IsPersistent() && manager != nullptr)
    {
        const GLTextureSettings settings = m_TextureSettings;
        manager->ReloadFromDisk(this);
        m_TextureSettings = settings;
    }
    // Comes after the saved settings are put back, so the sampler gets those and not the ones read
    // from the file.
    ApplySettings();
}

// Loading ------------------------------------------------------------------------------------

void Texture2D::AwakeAfterLoad(int32_t mode)
{
    // With this bit set nothing is uploaded, registered or released.
    if ((mode & 0x20) != 0)
        return;
    if (!m_StreamData.path.empty())
    {
        // A texture read on the main thread has not queued its upload yet.
        if (m_AsyncUploadHandle.command == nullptr)
            QueueAsyncUpload();
        // The synchronous path registers IDs in UploadAndRelease, which streamed textures never
        // pass through. The second ID is registered under the same condition by which
        // PrepareAsyncUpload requests a second texture.
        RegisterTextureID(m_TexID, this);
        if (m_LightmapFormat != kUsageModeUnscaledOnly && (m_Width != m_GLWidth || m_Height != m_GLHeight))
            RegisterTextureID(m_UnscaledTexID, this);
        GfxDevice* device = GetTextureDevice();
        if (device != nullptr && m_AsyncUploadHandle.command != nullptr)
        {
            int32_t timeSliceMs = 2;
            int32_t bufferSizeMB = 4;
            GetAsyncUploadQualitySettings(timeSliceMs, bufferSizeMB);
            // The queued command carries a raw pointer to this texture, so its upload is
            // synchronised here before the pixel data is dropped.
            device->SyncAsyncResourceUpload(m_TexID, &m_AsyncUploadHandle, bufferSizeMB);
        }
        // A streamed texture keeps no CPU pixels after this point, even when it is marked
        // readable.
        ReleaseTextureData();
        return;
    }
    if (m_TexData != nullptr)
        UploadTexture(false);
}

void Texture2D::AwakeAfterLoadOnLoadingThread()
{
    // Queuing here fills m_AsyncUploadHandle, which tells AwakeAfterLoad not to queue a second
    // request. Textures without a stream are left alone.
    QueueAsyncUpload();
}

bool Texture2D::QueueAsyncUpload()
{
    // AwakeAfterLoad waits for the upload through the device's upload hooks: without a
    // device or without them a request would never complete and would outlive the texture.
    if (m_StreamData.path.empty() || m_TexData == nullptr || GetTextureDevice() == nullptr ||
        GetGfxDeviceResourceHooks().asyncUploadTimeSlice == nullptr)
        return false;
    AsyncUploadCommand* command = GetAsyncUploadManager().AcquireCommand();
    command->format = GetTextureFormat();
    command->filePath = MakeAbsolutePath(m_StreamData.path.c_str());
    command->textureName = GetName();
    command->fileOffset = m_StreamData.offset;
    command->dataWidth = m_Width;
    command->dataHeight = m_Height;
    // The create bit depends on m_TextureUploaded, so this comes before the flag is set below. The
    // creation bit is passed on only for this exact class, not for derived ones.
    command->uploadFlags = static_cast<int32_t>(
        (m_TextureUploaded ? kUploadTextureShared : kUploadTextureShared | kUploadTextureCreate) |
        ((m_InitFlags & kTextureCreateUploadFlag4) != 0 && GetClassID() == kClassID ? kUploadTextureFromCreationFlag8
                                                                                    : 0u));
    command->texture = this;
    command->textureID = m_TexID.m_ID;
    PrepareAsyncUpload(*command);
    // Set when the request is queued, not when it completes, so a later DeleteGfxTexture covers
    // the texture.
    m_TextureUploaded = true;
    m_AsyncUploadHandle.command = command;
    m_AsyncUploadHandle.count = GetAsyncUploadManager().QueueRequest(command);
    return true;
}

// Makes the same choices as PrepareUploadImages and UploadTexture, but only records sizes, formats
// and flags in the command. No pixels are read or converted here.
void Texture2D::PrepareAsyncUpload(AsyncUploadCommand& command)
{
    const TextureFormat format = GetTextureFormat();
    command.imageSize = static_cast<uint64_t>(m_TexData->GetImageSize());
    command.imageCount = m_TexData->GetImageCount();
    command.dataMipCount = m_TexData->GetMipCount();
    command.dataWidth = m_Width;
    command.dataHeight = m_Height;
    command.format = format;

    const int32_t alignment = GetTextureFormatBlockAlignment(format);
    const bool convert =
        m_Width % alignment != 0 || m_Height % alignment != 0 || (!m_PowerOfTwo && !CanUseNonPowerOfTwoSize());
    // Each value is masked before it is shifted, so an oversized one cannot spill into the
    // neighbouring fields of the packed word.
    uint32_t settings = (static_cast<uint32_t>(GetDimension()) & kUploadDimensionMask) << kUploadDimensionShift;
    settings |= (static_cast<uint32_t>(m_LightmapFormat) & kUploadUsageMask) << kUploadUsageShift;
    settings |= (static_cast<uint32_t>(GetActiveTextureColorSpace()) & kUploadColorSpaceMask) << kUploadColorSpaceShift;
    if (!convert)
    {
        SetTexelSize(InverseSide(m_Width), InverseSide(m_Height));
    }
    else
    {
        settings |= kUploadNeedsDecode;
        auto describe = [&](AsyncUploadImage& image, TextureFormat imageFormat)
        {
            const TextureUploadImageDesc desc = DescribeTextureUploadImage(m_Width, m_Height, imageFormat, HasMipMap());
            image.size = desc.imageSize;
            image.width = desc.width;
            image.height = desc.height;
            image.imageCount = command.imageCount;
            image.format = imageFormat;
        };
        // The main image is the stretched one, RGBA32 for compressed formats; the secondary image
        // keeps the stored format.
        describe(command.mainImage, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
        describe(command.secondaryImage, format);
        // What is uploaded of an unscaled-only texture is its unscaled image.
        if (m_LightmapFormat == kUsageModeUnscaledOnly)
        {
            m_GLWidth = command.secondaryImage.width;
            m_GLHeight = command.secondaryImage.height;
        }
    }
    // Read after the unscaled-only adjustment above, which may have changed the device size. The
    // mip count depends on the same values.
    command.width = m_GLWidth;
    command.height = m_GLHeight;
    const int32_t mipCount = HasMipMap() ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    settings |= static_cast<uint32_t>(mipCount) & kUploadMipCountMask;
    if (m_Width != m_GLWidth || m_Height != m_GLHeight)
    {
        if (m_LightmapFormat != kUsageModeUnscaledOnly)
        {
            settings |= kUploadToSecondTexture;
            // Marked now so that DeleteGfxTexture also removes the second texture this command
            // will create.
            m_UnscaledTextureUploaded = true;
            command.secondTextureID = GetTextureIDForRendering().m_ID;
        }
        else
        {
            SetTexelSize(InverseSide(m_GLWidth), InverseSide(m_GLHeight));
        }
    }
    command.settings = settings;
}

// Creation -------------------------------------------------------------------------------

Texture2D* CreateTexture2D(int32_t awakeMode, MemoryLabel label)
{
    // The new texture has neither pixels nor a stream, so waking it uploads nothing; the caller
    // gives it a size and pixel data with InitTexture.
    return CreateRuntimeTexture<Texture2D>(awakeMode, label);
}

void RegisterTexture2DClass()
{
    RegisterClass<Texture2D>();
}
