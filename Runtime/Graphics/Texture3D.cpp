/*
 * Keeps a volume texture as one CPU block holding all its mip levels, and a device texture made
 * from it. Loading and Init both fill the block without uploading; AwakeAfterLoad or
 * UpdateImageData sends it to the device later. Both check sizes, format and allocation before
 * they take the new values, so the sizes, format and m_DataSize describe the block whenever there
 * is one. m_Uploaded records whether a device texture exists, which decides between creating and
 * updating, and whether there is one to delete.
 */
#include "Runtime/Graphics/Texture3D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
constexpr int32_t kLastVolumeFormat = 9;
// Stored volumes are refused above this side (Init refuses above 2048).
constexpr int32_t kMaxStoredVolumeSide = 16384;
// m_DataSize is written as a signed 32-bit byte count, so a block must stay below 2^31 bytes.
constexpr int64_t kMaxVolumeBytes = int64_t(1) << 31;

bool IsVolumeFormat(int32_t format)
{
    return format <= kLastVolumeFormat && IsValidTextureFormat(static_cast<TextureFormat>(format));
}

// Running out of memory gives null, which callers must handle. The pad bytes lie past the end of
// the volume and are not counted in m_DataSize.
uint8_t* AllocateVolumeBlock(int64_t size, int32_t pad)
{
    return static_cast<uint8_t*>(AllocateLabelled(static_cast<size_t>(size) + static_cast<size_t>(pad), 32, kMemTexture,
                                                  kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}
} // namespace

// Fields are read into locals and copied to the members only after every check has passed. The
// order of the Transfer calls is the stored layout, so a field can't be moved without changing the
// format.
template <class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(kVersion);
    int32_t width = m_Width;
    int32_t height = m_Height;
    int32_t depth = m_Depth;
    int32_t format = m_Format;
    int32_t mipCount = m_MipCount;
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(height, "m_Height", kMetaNotEditable);
    transfer.Transfer(depth, "m_Depth", kMetaNotEditable);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Version 1 stored a flag in place of the count: set means a full chain for the three
        // sides, clear means one level.
        if (transfer.IsStoredVersionAtMost(1))
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap");
            mipCount = mipMap ? CalculateMipMapCount(width, height, depth) : 1;
        }
    }
    transfer.Align();
    // The stored value is read only to keep the layout. When reading, m_DataSize is set from the
    // byte count of the image data instead.
    uint32_t dataSize = m_DataSize;
    transfer.Transfer(dataSize, "m_DataSize", kMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");

    int32_t byteCount = TransferFunction::IsReading() ? 0 : static_cast<int32_t>(m_DataSize);
    transfer.TransferTypeless(byteCount, "image data");
    if constexpr (!TransferFunction::IsReading())
    {
        transfer.TransferTypelessData(byteCount, m_Data);
    }
    else
    {
        // Reading replaces the block; nothing is uploaded until AwakeAfterLoad.
        DeleteGfxTexture();
        FreeData();
        EngineString problem;
        int64_t blockSize = 0;
        // The order of the tests matters: the sides are bounded before the mip count is derived
        // from them, and the block size is computed last from values known to be valid. A 4x4x4
        // volume of 4-byte pixels with 3 levels needs 256 + 32 + 4 = 292 bytes, so 256 stored
        // bytes are refused. More bytes than needed are accepted and kept.
        if (width < 1 || height < 1 || depth < 1 || width > kMaxStoredVolumeSide || height > kMaxStoredVolumeSide ||
            depth > kMaxStoredVolumeSide)
            problem = FormatString("its size %dx%dx%d is outside 1 to %d", width, height, depth, kMaxStoredVolumeSide);
        else if (!IsVolumeFormat(format))
            problem = FormatString("its format %d is not a volume format", format);
        else if (mipCount < 1 || mipCount > CalculateMipMapCount(width, height, depth))
            problem = FormatString("its mip count %d is outside 1 to %d", mipCount,
                                   CalculateMipMapCount(width, height, depth));
        else if ((blockSize = CalculateBlockSize(width, height, depth, static_cast<TextureFormat>(format), mipCount)) >
                 byteCount)
            problem = FormatString("it stores %d bytes but its %d mip levels need %lld", byteCount, mipCount,
                                   static_cast<long long>(blockSize));
        uint8_t* block = nullptr;
        if (problem.empty())
        {
            // Allocated before the bytes are consumed, so that an allocation failure can take the
            // same skipping path as a bad header.
            block = AllocateVolumeBlock(byteCount, GetBytesFromTextureFormat(static_cast<TextureFormat>(format)));
            if (block == nullptr)
                problem = "its pixel block could not be allocated";
        }
        if (!problem.empty())
        {
            // The bytes are skipped, not left unread, so that whatever follows in the data is read
            // from the right place. The block was freed above, so the texture ends up empty.
            transfer.TransferTypelessData(byteCount, nullptr);
            m_Width = m_Height = m_Depth = 0;
            m_MipCount = 1;
            SetTexelSize(1.0f, 1.0f);
            ErrorStringObject(FormatString("Texture '%s' is read without pixels: %s", GetName(), problem.c_str()),
                              GetInstanceID());
            return;
        }
        transfer.TransferTypelessData(byteCount, block);
        m_Data = block;
        m_DataSize = static_cast<uint32_t>(byteCount);
        m_Width = width;
        m_Height = height;
        m_Depth = depth;
        m_Format = format;
        m_MipCount = mipCount;
        SetTexelSize(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_Height(0), m_Depth(0), m_Format(kTexFormatARGB32), m_Data(nullptr),
      m_DataSize(0), m_Uploaded(false)
{
}

Texture3D::~Texture3D()
{
    // After PrepareForDestroy the device texture is already gone and m_Uploaded is false, so the
    // second call here does nothing.
    FreeData();
    DeleteGfxTexture();
}

// Can be called repeatedly, since the pointer is cleared. The sizes keep their values, so a caller
// that leaves the texture without a block has to reset them itself.
void Texture3D::FreeData()
{
    if (m_Data != nullptr)
        TALVO_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

// Clears the flag even when there is no device. m_TexID is kept, so the next upload uses the same
// ID and, with the flag clear, creates the texture again.
void Texture3D::DeleteGfxTexture()
{
    if (m_Uploaded)
    {
        if (GfxDevice* device = GetTextureDevice())
            device->DeleteTexture(m_TexID);
    }
    m_Uploaded = false;
}

void Texture3D::PrepareForDestroy()
{
    DeleteGfxTexture();
    Texture::PrepareForDestroy();
}

// A texture made from code with no block yet has nothing to upload. In the other cases
// UploadTexture makes its own check for missing data.
void Texture3D::AwakeAfterLoad(int32_t mode)
{
    if ((mode & ~kAwakeFromLoadCreatedFromCode) != 0 || m_Data != nullptr)
        UploadTexture(false);
}

void Texture3D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

// Copies the front slice of level 0, whose pixels are the first m_Width * m_Height of the block.
// The mip choice and image index are ignored.
bool Texture3D::ExtractImage(ImageReference& destination, int32_t blitMode, bool, int32_t) const
{
    if (m_Data == nullptr)
        return false;
    const TextureFormat format = GetFormat();
    ImageReference slice(m_Width, m_Height, m_Width * GetBytesFromTextureFormat(format), format, m_Data);
    destination.BlitImage(slice, blitMode);
    return true;
}

// Adds up the levels, halving each side per level down to 1: 4x2x1 at one byte per pixel with 3
// levels gives 8 + 2 + 1 = 11. The sums are 64-bit so that callers can compare large results with
// their limits.
int64_t Texture3D::CalculateBlockSize(int32_t width, int32_t height, int32_t depth, TextureFormat format,
                                      int32_t mipCount)
{
    const int64_t bytesPerPixel = GetBytesFromTextureFormat(format);
    int64_t total = 0;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        // Capping the shift at 30 keeps it defined for any level number, as shifting a 32-bit
        // value by 32 or more is not.
        const int64_t w = std::max(1, width >> std::min(level, 30));
        const int64_t h = std::max(1, height >> std::min(level, 30));
        const int64_t d = std::max(1, depth >> std::min(level, 30));
        total += bytesPerPixel * w * h * d;
    }
    return total;
}

// Gives the texture a new, unuploaded block. Every refusal, including a failed allocation, returns
// false with the old block, sizes and device texture untouched.
bool Texture3D::Init(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipMaps)
{
    if (!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height) || !IsPowerOfTwoSize(depth))
    {
        ErrorStringObject("Texture3D has non-power of two size", GetInstanceID());
        return false;
    }
    if (!IsVolumeFormat(format))
    {
        ErrorStringObject("Invalid texture format for Texture3D", GetInstanceID());
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || depth > kMaxSide)
    {
        ErrorStringObject("Texture3D has out of range width / height / depth", GetInstanceID());
        return false;
    }
    const int32_t mipCount = mipMaps ? CalculateMipMapCount(width, height, depth) : 1;
    const int64_t size = CalculateBlockSize(width, height, depth, format, mipCount);
    // The sizes are taken only with the new block: the old block must keep describing them.
    if (size >= kMaxVolumeBytes)
    {
        ErrorStringObject("Texture3D is too large", GetInstanceID());
        return false;
    }
    const int32_t pad = GetBytesFromTextureFormat(format);
    uint8_t* block = AllocateVolumeBlock(size, pad);
    if (block == nullptr)
        return false;
    // The pixels start as a 0xCD pattern, not as black, so the caller has to write them before
    // uploading.
    std::memset(block, 0xCD, static_cast<size_t>(size) + static_cast<size_t>(pad));

    // From here on nothing can fail, so the old state can go. Deleting the device texture also
    // clears m_Uploaded, which makes the next upload create one with the new size.
    DeleteGfxTexture();
    FreeData();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = block;
    m_DataSize = static_cast<uint32_t>(size);
    SetTexelSize(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    return true;
}

// The levels are rebuilt first because the upload sends the whole block as it stands.
void Texture3D::UpdateImageData(bool rebuildMipMaps)
{
    if (rebuildMipMaps)
        RebuildMipMap();
    UploadTexture(false);
}

// Regenerates the smaller levels in place from level 0. It changes only the CPU block, so an
// upload must follow.
void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    CreateMipMapLevels(m_Data, m_Width, m_Height, m_Depth, GetFormat(), m_MipCount);
}

// Does nothing when the device lacks volume textures, when there is no device, or when there is no
// block, and m_Uploaded then keeps its value. Otherwise the whole block is sent, whichever part of
// it changed.
void Texture3D::UploadTexture(bool forceCreate)
{
    GfxDevice* device = GetTextureDevice();
    if (!GetGraphicsCaps().has3DTextures || device == nullptr || m_Data == nullptr)
        return;
    // Flag 1 is never set: the block is not shared, so a recording device copies it.
    const uint32_t flags = forceCreate || !m_Uploaded ? kUploadTextureCreate : 0u;
    device->UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, GetFormat(), GetMipmapCount(),
                            flags);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    // Set last, and from here on DeleteGfxTexture has a texture to release.
    m_Uploaded = true;
}

// The new texture has no pixel block. Init has to succeed before an upload has anything to send.
Texture3D* CreateTexture3D(int32_t awakeMode, MemoryLabel label)
{
    return CreateRuntimeTexture<Texture3D>(awakeMode, label);
}

void RegisterTexture3DClass()
{
    RegisterClass<Texture3D>();
}
