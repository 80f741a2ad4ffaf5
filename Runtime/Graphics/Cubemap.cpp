/*
 * Turns six square faces held as the images of one Texture2D into a single cube texture on the
 * device. InitTexture fixes the image count at six, and both upload paths build on that.
 * UploadTexture hands the shared pixels to the device itself, whereas PrepareAsyncUpload fills in
 * a command that describes them. Both force the wrap mode to 1, whatever was stored.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/Texture2DTransfer.h"
#include "Runtime/Graphics/TextureUploadImages.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"

namespace
{
constexpr int32_t kCubeFaceCount = 6;
} // namespace

// The base fields, the array and the alignment follow the order of the stored form, so moving a
// step would misread existing data.
template <class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kCubeFaceCount)
{
}

Cubemap::~Cubemap() = default;

// A refused size is logged and returns false before the base class is called. For example, 48x48
// fails the first test, 64x32 passes it but is not square, and 64x64 goes on with six images
// whatever imageCount says.
bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount,
                          int32_t mipCount, intptr_t nativeTexture)
{
    (void)imageCount;
    if (!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kCubeFaceCount, mipCount, nativeTexture);
}

void Cubemap::UploadTexture(bool forceCreate)
{
    // The null test comes before the two calls through m_TexData, so a texture without data ends
    // here with an error.
    if (m_GLWidth != m_GLHeight || m_TexData == nullptr || !m_TexData->HasData() ||
        m_TexData->GetImageCount() != kCubeFaceCount)
    {
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
        return;
    }
    GfxDevice* device = GetTextureDevice();
    if (device == nullptr)
        return;
    // The data pointer is read after the unshare call, so it is the block this texture holds from
    // then on. The added reference keeps the pixels alive for the device and is given back by
    // ReleaseSharedTextureData.
    UnshareTextureData();
    SharedTextureData* data = m_TexData;
    data->AddRef();
    // A first upload creates the device texture even when the caller did not force it, because
    // there is nothing to update yet.
    const uint32_t flags =
        forceCreate || !m_TextureUploaded ? kUploadTextureShared | kUploadTextureCreate : kUploadTextureShared;
    // The image size covers one face with its mips. A 64x64 face of 4-byte texels without mips is
    // 16384 bytes, so the device is given 98304 in all.
    const size_t faceSize = static_cast<size_t>(data->GetImageSize());
    // Never more levels than a face holds.
    const int32_t mipCount = std::max(
        1, std::min(m_MipCount, CountMipLevelsHeld(m_Width, m_Height, data->GetFormat(), data->GetImageSize())));
    UploadTextureCubeData(m_TexID, data->GetData(), faceSize * kCubeFaceCount, faceSize, m_GLWidth, mipCount,
                          data->GetFormat(), flags, GetActiveTextureColorSpace(), *device);
    device->ReleaseSharedTextureData(data);
    RegisterTextureID(m_TexID, this);
    // Set before ApplySettings so that the new mode is among the settings applied.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_TextureUploaded = true;
    device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Needs m_TexData to be set, since it is read without a test.
void Cubemap::PrepareAsyncUpload(AsyncUploadCommand& command)
{
    // The six faces are one image to the loading system; no conversion, no second texture.
    command.imageSize = static_cast<uint64_t>(m_TexData->GetImageSize()) * kCubeFaceCount;
    // With the faces counted as one image, the size of a single face has to travel separately.
    command.secondSize = static_cast<uint64_t>(m_TexData->GetImageSize());
    command.imageCount = 1;
    command.dataMipCount = m_TexData->GetMipCount();
    command.width = m_GLWidth;
    command.height = m_GLHeight;
    m_TextureSettings.m_WrapMode = 1;
    // Each value is masked before it is shifted, so one that is too large loses its high bits
    // instead of spilling into a neighbouring field. The mip count takes the lowest bits.
    uint32_t settings = (static_cast<uint32_t>(kTexDimCube) & kUploadDimensionMask) << kUploadDimensionShift;
    settings |= (static_cast<uint32_t>(m_LightmapFormat) & kUploadUsageMask) << kUploadUsageShift;
    settings |= (static_cast<uint32_t>(GetActiveTextureColorSpace()) & kUploadColorSpaceMask) << kUploadColorSpaceShift;
    settings |= static_cast<uint32_t>(m_MipCount) & kUploadMipCountMask;
    command.settings = settings;
}

void Cubemap::RebuildMipMap()
{
    // The faces' own mip chains are rebuilt as any texture's images are; only all six will do.
    const bool faces = m_TexData != nullptr && m_TexData->HasData() && m_TexData->GetImageCount() == kCubeFaceCount;
    // Missing faces are an error just for an uncompressed texture with mips; other cases go on to
    // the base class.
    if (HasMipMap() && !IsCompressedTextureFormat(GetTextureFormat()) && !faces)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    Texture2D::RebuildMipMap();
}

bool UploadTextureCubeData(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t edge,
                           int32_t mipCount, TextureFormat format, uint32_t uploadFlags, int32_t colorSpace,
                           GfxDevice& device)
{
    // Format and mip count change places between the two argument lists.
    device.UploadTextureCube(texture, data, dataSize, faceSize, edge, format, mipCount, uploadFlags, colorSpace);
    return true;
}

Cubemap* CreateCubemap(int32_t awakeMode, MemoryLabel label)
{
    return CreateRuntimeTexture<Cubemap>(awakeMode, label);
}

void RegisterCubemapClass()
{
    RegisterClass<Cubemap>();
}
