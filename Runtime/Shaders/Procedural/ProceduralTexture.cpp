/*
 * Holds one output of a procedural material as a device texture that shows a placeholder, baked
 * data or a generated result, as m_Output.uploadState tells. Waking uploads the baked data or,
 * failing that, the placeholder; results arrive later through UploadResult. Each upload ends in
 * RecordUpload, which sets the flag and state that UnloadFromGfxDevice clears again. For a
 * readable material the top level of an RGBA32 result is also kept in memory, where CopyPixels32
 * and ExtractImage find it. A copy made by Clone carries a redirect flag until its first result,
 * when it takes its source's place in the material's properties.
 */
#include "Runtime/Shaders/Procedural/ProceduralTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"

namespace
{
constexpr int32_t kEngineRGBA32 = kTexFormatRGBA32;
// The one texel shown until anything better is there: ARGB32 bytes FF 00 00 FF.
const uint8_t kPlaceholderTexel[4] = {0xFF, 0x00, 0x00, 0xFF};

// Keeps a null pointer away from the %s of the messages below.
const char* NameOrEmpty(const char* name)
{
    return name != nullptr ? name : "";
}
} // namespace

// An unknown kit format returns false but still sets RGBA32, so that a caller can report it and go
// on, as UploadResult does.
bool EngineFormatFromKitFormat(int32_t kitFormat, int32_t& engineFormat)
{
    switch (kitFormat)
    {
        case loom::kFormatRGBA8:
            engineFormat = kTexFormatRGBA32;
            return true;
        case loom::kFormatBC1:
            engineFormat = kTexFormatDXT1;
            return true;
        case loom::kFormatPVR4:
            engineFormat = kTexFormatPVRTC4_RGBA;
            return true;
        case loom::kFormatETC:
            engineFormat = kTexFormatETC1_RGB;
            return true;
        case loom::kFormatBC3:
            engineFormat = kTexFormatDXT5;
            return true;
        default:
            engineFormat = kTexFormatRGBA32;
            return false;
    }
}

// Not an exact inverse of the function above: both PVRTC4 formats become one kit format, which
// comes back as the RGBA one. Any format not listed asks for RGBA8.
uint32_t KitFormatFromEngineFormat(int32_t engineFormat)
{
    switch (engineFormat)
    {
        case kTexFormatDXT1:
            return loom::kFormatBC1;
        case kTexFormatPVRTC4_RGB:
        case kTexFormatPVRTC4_RGBA:
            return loom::kFormatPVR4;
        case kTexFormatDXT5:
            return loom::kFormatBC3;
        case kTexFormatETC1_RGB:
            return loom::kFormatETC;
        default:
            return loom::kFormatRGBA8;
    }
}

ProceduralTexture::ProceduralTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_BakedData(kMemTexture)
{
}

ProceduralTexture::~ProceduralTexture() = default;

template <class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_Output.substanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Output.type, "Type");
    transfer.Transfer(m_Output.alphaSource, "AlphaSource");
    transfer.Transfer(m_Output.alphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_Output.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Output.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Output.format, "Format");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Only 0 to 3 index the table in UpdateFormat, so a stored 7 becomes 0. The message comes
    // before the reset in order to show the stored number.
    if (m_Output.format < 0 || m_Output.format > 3)
    {
        if constexpr (TransferFunction::IsReading())
            ErrorString(FormatString("ProceduralTexture '%s' stores output format %d, which is read as 0",
                                     NameOrEmpty(GetName()), m_Output.format));
        m_Output.format = 0;
    }
    // New data may be reported again if it does not fit its parameters.
    if constexpr (TransferFunction::IsReading())
        m_BakedDataReported = false;
}

void ProceduralTexture::PrepareForDestroy()
{
    // The device texture goes first, while the base class still holds what is needed to delete it.
    UnloadFromGfxDevice(true);
    Texture::PrepareForDestroy();
}

ProceduralMaterial* ProceduralTexture::GetSubstanceMaterial() const
{
    return m_SubstanceMaterial;
}

// Sets the stored reference and the plain pointer together. The upload and pixel methods read only
// the pointer, so setting one alone would let them act on another material than the one that is
// saved.
void ProceduralTexture::SetSubstanceMaterial(ProceduralMaterial* material)
{
    m_SubstanceMaterial = material;
    m_Material = material;
}

// Touches only this object's fields and not the device, so it can run off the main thread.
void ProceduralTexture::AwakeAfterLoadOnLoadingThread()
{
    UpdateFormat();
}

void ProceduralTexture::AwakeAfterLoad(int32_t mode)
{
    m_Output.textureInstanceID = GetInstanceID();
    if ((mode & 0x2) == 0)
        m_Material = m_SubstanceMaterial;
    // Baked data needs both a width and bytes; with either missing the texture falls back to its
    // placeholder.
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // Baked data may replace nothing or the placeholder, but not content that was already
        // baked or generated, so waking again does not undo a result.
        if (m_Output.uploadState == kProceduralUploadNothing || m_Output.uploadState == kProceduralUploadPlaceholder)
            UploadBakedData();
    }
    else if (m_Output.uploadState == kProceduralUploadNothing)
    {
        UploadPlaceholder();
    }
    UpdateFormat();
}

// Turns the stored format into the engine's: 0 is PVRTC4 RGBA, 2 is PVRTC4 RGB, and 1 and 3 are
// both RGBA32. The range is tested again here, so a number outside it is treated as 0.
void ProceduralTexture::UpdateFormat()
{
    static const int32_t kEngineFormats[4] = {kTexFormatPVRTC4_RGBA, kEngineRGBA32, kTexFormatPVRTC4_RGB,
                                              kEngineRGBA32};
    const int32_t format = m_Output.format >= 0 && m_Output.format <= 3 ? m_Output.format : 0;
    m_Output.engineFormat = kEngineFormats[format];
    if (m_LightmapFormat == 3)
        m_LightmapFormat = 4;
    // Copied after the replacement above, so both fields hold the same value.
    m_Output.recordedUsage = m_LightmapFormat;
}

// Does nothing unless something was uploaded, which lets every upload call it first. The flag and
// state are cleared even when there is no device, and the argument has no effect.
void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    if ((m_Output.textureFlags & kProceduralTextureUploaded) == 0)
        return;
    if (GfxDevice* device = GetTextureDevice())
        device->DeleteTexture(m_TexID);
    m_Output.textureFlags &= ~uint32_t(kProceduralTextureUploaded);
    m_Output.uploadState = kProceduralUploadNothing;
}

// The common end of every upload. Without the flag set here UnloadFromGfxDevice would not delete
// the texture. It is also reached when there is no device, so the state moves on all the same.
void ProceduralTexture::RecordUpload(int32_t uploadState, bool hasMipMap)
{
    RegisterTextureID(m_TexID, this);
    m_Output.textureFlags |= kProceduralTextureUploaded;
    m_Output.uploadState = uploadState;
    ApplySettingsTo(m_TexID, hasMipMap, false);
}

void ProceduralTexture::UploadPlaceholder()
{
    UnloadFromGfxDevice(false);
    if (GfxDevice* device = GetTextureDevice())
        device->UploadTexture2D(m_TexID, kTexDim2D, kPlaceholderTexel, sizeof(kPlaceholderTexel), 1, 1,
                                kTexFormatARGB32, 1, kUploadTextureShared, m_LightmapFormat, 0);
    RecordUpload(kProceduralUploadPlaceholder, false);
}

// Compares the stored parameters with the bytes really there before an upload reads them. Two
// sizes pass: the full mip chain, or the top level alone, which sets mipCount to 1. For 4 x 4 in
// RGBA32 with 3 levels, 84 bytes are a chain (64 + 16 + 4) and 64 bytes a top level; 80 bytes are
// refused.
bool ProceduralTexture::CheckBakedData(int32_t& mipCount)
{
    const TextureParameters& p = m_BakedParameters;
    mipCount = p.mipLevels;
    const TextureFormat format = static_cast<TextureFormat>(p.textureFormat);
    // Tested before the size calculations, so zero or negative sides, impossible level counts and
    // unknown formats do not reach them.
    if (p.width <= 0 || p.height <= 0 || p.mipLevels <= 0 || p.mipLevels > 32 || !IsValidTextureFormat(format))
        return false;
    const uint64_t size = m_BakedData.size();
    if (CalculateMipChainSize64(p.width, p.height, format, p.mipLevels) == int64_t(size))
        return true;
    // A readable output keeps only its top level.
    if (CalculateImageSize64(p.width, p.height, format) == int64_t(size))
    {
        mipCount = 1;
        return true;
    }
    return false;
}

// Uploads the baked bytes if they fit their parameters and shows the placeholder otherwise. The
// mismatch is reported once per read, as later wakes would only repeat it.
void ProceduralTexture::UploadBakedData()
{
    int32_t mipCount = 0;
    if (!CheckBakedData(mipCount))
    {
        // The parameters describe bytes the data does not have: nothing past them is read.
        if (!m_BakedDataReported)
        {
            m_BakedDataReported = true;
            ErrorString(FormatString("ProceduralTexture '%s' holds %zu bytes of baked data where its parameters "
                                     "(%d x %d, format %d, %d levels) describe other; it shows its placeholder",
                                     NameOrEmpty(GetName()), m_BakedData.size(), m_BakedParameters.width,
                                     m_BakedParameters.height, m_BakedParameters.textureFormat,
                                     m_BakedParameters.mipLevels));
        }
        UploadPlaceholder();
        return;
    }
    UnloadFromGfxDevice(false);
    const TextureParameters& p = m_BakedParameters;
    if (GfxDevice* device = GetTextureDevice())
        UploadTexture2DData(m_TexID, m_BakedData.data(), m_BakedData.size(), p.width, p.height, mipCount,
                            static_cast<TextureFormat>(p.textureFormat), kUploadTextureCreate, m_LightmapFormat,
                            GetActiveTextureColorSpace(), GetMasterTextureLimit(), *device);
    RecordUpload(kProceduralUploadBaked, mipCount > 1);
    // Recorded so that UploadResult can tell whether a later result fits the texture already on
    // the device.
    m_UploadedWidth = p.width;
    m_UploadedHeight = p.height;
    m_UploadedMipCount = mipCount;
    m_UploadedFormat = p.textureFormat;
    // CheckBakedData has refused widths and heights of 0 or less, so neither division is by zero.
    SetTexelSize(1.0f / float(p.width), 1.0f / float(p.height));
    // The storage stays; a later upload reads the asset again.
    m_BakedData.resize(0);
}

// A width of 0 means there is no baked data to show. Empty bytes with a width are what
// UploadBakedData leaves behind; then a persistent texture is read from its asset again and
// nothing is uploaded by this call itself.
void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        if (IsPersistent() && manager != nullptr)
            manager->ReloadFromDisk(this);
        return;
    }
    UploadBakedData();
}

// Puts a generated result on the device. A result that fails the size check is reported and
// dropped before anything is unloaded, so the texture keeps what it showed.
void ProceduralTexture::UploadResult(SubstanceResult& result)
{
    // A count of 0 stands for the full chain, worked out from the size: 256 x 256 has 9 levels.
    if (result.mipCount == 0)
        result.mipCount = static_cast<uint8_t>(CalculateMipMapCount(result.width, result.height, 1));
    int32_t format = kEngineRGBA32;
    // Reported but not refused: the result goes on as RGBA32, and the size check below decides
    // whether it has enough bytes for that.
    if (!EngineFormatFromKitFormat(result.format, format))
        ErrorString(FormatString("Substance output format %d is not supposed to be generated by the Substance engine",
                                 int32_t(result.format)));
    const int32_t width = result.width;
    const int32_t height = result.height;
    const int32_t mipCount = result.mipCount;
    const int64_t size = CalculateMipChainSize64(width, height, static_cast<TextureFormat>(format), mipCount);
    // More bytes than needed are accepted, fewer are not. The sign is tested before the cast, as a
    // negative size would turn into a huge unsigned one.
    if (result.pixels == nullptr || size <= 0 || uint64_t(size) > result.dataSize)
    {
        ErrorString(FormatString("ProceduralTexture '%s' was given %zu bytes for a %d x %d output of %d levels; "
                                 "it is not uploaded",
                                 NameOrEmpty(GetName()), result.dataSize, width, height, mipCount));
        return;
    }
    // The device texture is written over only when width, height, level count and format all equal
    // the recorded ones. Otherwise it is deleted and the upload creates a new one.
    const bool inPlace = (m_Output.textureFlags & kProceduralTextureUploaded) != 0 && width == m_UploadedWidth &&
                         height == m_UploadedHeight && mipCount == m_UploadedMipCount && format == m_UploadedFormat;
    if (!inPlace)
        UnloadFromGfxDevice(false);
    if (GfxDevice* device = GetTextureDevice())
        UploadTexture2DData(m_TexID, static_cast<const uint8_t*>(result.pixels), size_t(size), width, height,
                            mipCount, static_cast<TextureFormat>(format), inPlace ? 0u : kUploadTextureCreate,
                            m_LightmapFormat, GetActiveTextureColorSpace(), GetMasterTextureLimit(), *device);
    m_UploadedWidth = width;
    m_UploadedHeight = height;
    m_UploadedMipCount = mipCount;
    m_UploadedFormat = format;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    RecordUpload(kProceduralUploadGenerated, mipCount > 1);
    if (m_Material != nullptr && format == kEngineRGBA32 && m_Material->IsReadable())
    {
        // Only the top level is kept, 131072 bytes for 256 x 128, although the parameters record
        // all levels. CheckBakedData accepts that form and then counts one level.
        const size_t top = size_t(width) * size_t(height) * 4;
        m_BakedData.resize_uninitialized(top);
        std::memcpy(m_BakedData.data(), result.pixels, top);
        m_BakedParameters = TextureParameters{width, height, mipCount, format};
    }
    // Waits until here because a copy has nothing of its own to show before its first result;
    // until then the material goes on using the source texture.
    if ((m_Output.textureFlags & kProceduralTextureRedirect) != 0)
        RedirectMaterialProperties();
}

// Copies the kept pixels as tightly packed RGBA32, so the destination needs room for width x
// height texels. The format and readability tests warn and come before the destination is looked
// at, which lets ExtractImage pass null just to get the warning. The later refusals are silent.
bool ProceduralTexture::CopyPixels32(ColorRGBA32* destination) const
{
    const char* materialName = m_Material != nullptr ? m_Material->GetName() : GetName();
    if (m_Output.format != 1)
    {
        WarningString(FormatString("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                                   NameOrEmpty(materialName)));
        return false;
    }
    if (m_Material != nullptr && !m_Material->IsReadable())
    {
        WarningString(FormatString("The isReadable property of Substance %s should be set to true in order to use "
                                   "GetPixels32 on its texture outputs.",
                                   NameOrEmpty(materialName)));
        return false;
    }
    const TextureParameters& p = m_BakedParameters;
    if (m_BakedData.empty() || (p.textureFormat != kTexFormatRGBA32 && p.textureFormat != kTexFormatARGB32))
        return false;
    const TextureFormat format = static_cast<TextureFormat>(p.textureFormat);
    // Only what the copy really holds is read.
    if (destination == nullptr || p.width <= 0 || p.height <= 0 ||
        uint64_t(p.width) * uint64_t(p.height) * 4 > m_BakedData.size())
        return false;
    // The image type takes a pointer to writable bytes, hence the cast; this image is only the
    // source of the blit.
    ImageReference source(p.width, p.height, GetRowBytesFromWidthAndFormat(p.width, format), format,
                          const_cast<uint8_t*>(m_BakedData.data()));
    ImageReference target(p.width, p.height, p.width * 4, kTexFormatRGBA32, destination);
    // Also converts, as the kept pixels may be ARGB32 while the target is RGBA32.
    target.BlitImage(source, kImageBlitCopy);
    return true;
}

bool ProceduralTexture::ExtractImage(ImageReference& destination, int32_t blitMode, bool, int32_t) const
{
    const int32_t width = m_BakedParameters.width;
    const int32_t height = m_BakedParameters.height;
    bool copied = false;
    // The direct way needs exactly the layout CopyPixels32 writes, with no padding between rows:
    // for a width of 100, 400 bytes a row.
    if (destination.GetFormat() == kTexFormatRGBA32 && destination.GetWidth() == width &&
        destination.GetHeight() == height && destination.GetRowBytes() == width * 4)
    {
        copied = CopyPixels32(reinterpret_cast<ColorRGBA32*>(destination.GetImageData()));
    }
    else if (width > 0 && height > 0 && ImageReference::CanHoldData(width, height, kTexFormatRGBA32))
    {
        // Any other destination gets its pixels by way of a temporary RGBA32 image, and the blit
        // fits them to its size and format.
        ImageBuffer temporary(width, height, kTexFormatRGBA32);
        copied = CopyPixels32(reinterpret_cast<ColorRGBA32*>(temporary.GetImageData()));
        if (copied)
            destination.BlitImage(temporary, blitMode);
    }
    else
    {
        // There is nothing to copy, but the call still gives the warning that tells why the pixels
        // cannot be read.
        copied = CopyPixels32(nullptr);
    }
    if (!copied)
        ErrorStringObject("Texture data not accessible.", GetInstanceID());
    return copied;
}

// Makes a texture for a cloned material, with the source's description and settings but none of
// its pixels. RebuildTextures swaps the result in for the shared one.
ProceduralTexture* ProceduralTexture::Clone(ProceduralTexture& source, ProceduralMaterial& material)
{
    void* memory = TALVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(ProceduralTexture), 16);
    ProceduralTexture* texture = new (memory) ProceduralTexture(kMemBaseObject, kCreateObjectDefault);
    Object::AssignRuntimeInstanceID(texture);
    texture->Reset();
    texture->SetSubstanceMaterial(&material);
    // Copied as a whole first; the lines below then replace what has to be the copy's own, such as
    // its ID and upload state, and would be lost if they came earlier.
    texture->m_Output = source.m_Output;
    texture->m_Output.hasData = source.HasUploadedContent();
    texture->m_Output.recordedUsage = source.GetLightmapFormat();
    texture->m_Output.textureInstanceID = texture->GetInstanceID();
    // The copy holds nothing on the device yet.
    texture->m_Output.uploadState = kProceduralUploadNothing;
    texture->m_Output.textureFlags &= ~uint32_t(kProceduralTextureUploaded | kProceduralTextureRedirect |
                                                kProceduralTextureFlag8);
    texture->m_Output.textureFlags |= kProceduralTextureRedirect;
    // Remembered because RedirectMaterialProperties finds the slots to change by this ID.
    texture->m_SourceTextureID = source.GetTextureID();
    texture->SetName(source.GetName());
    texture->SetLightmapFormat(source.GetLightmapFormat());
    texture->SetStoredColorSpaceNoApply(source.GetStoredColorSpace());
    texture->m_TextureSettings = source.m_TextureSettings;
    return texture;
}

// Puts this texture into each property of its material that still shows the source it was cloned
// from.
void ProceduralTexture::RedirectMaterialProperties()
{
    // Cleared before anything else, so this happens once, even when there is no material.
    m_Output.textureFlags &= ~uint32_t(kProceduralTextureRedirect);
    ProceduralMaterial* material = m_Material;
    if (material == nullptr)
        return;
    if (!material->ArePropertiesBuilt())
        material->BuildProperties();
    // The names are gathered first, as SetTexture changes the material's properties while the loop
    // walks the saved ones.
    std::vector<FastPropertyName> names;
    for (const auto& [name, slot] : material->GetSavedProperties().m_TexEnvs)
    {
        Texture* current = slot.m_Texture;
        // Compares device texture IDs, so a slot that has meanwhile been given another texture is
        // left alone.
        if (current != nullptr && current->GetTextureID() == m_SourceTextureID)
            names.push_back(name);
    }
    for (FastPropertyName name : names)
        material->SetTexture(name, this);
}

// Returns a copy in which the ID, the content mark and the usage are taken from the texture as it
// is now; m_Output itself stays unchanged.
ProceduralOutputDesc ProceduralTexture::GetOutputForMaterial() const
{
    ProceduralOutputDesc output = m_Output;
    // Also for a texture made in code, which never woke from a load.
    output.textureInstanceID = GetInstanceID();
    output.hasData = HasUploadedContent();
    output.recordedUsage = m_LightmapFormat;
    return output;
}

// The flags and the upload state belong to the live texture, which may have been uploaded or
// unloaded since the description was handed out, so both survive the replacement.
void ProceduralTexture::ApplyOutput(const ProceduralOutputDesc& output)
{
    const uint32_t flags = m_Output.textureFlags;
    const int32_t uploadState = m_Output.uploadState;
    m_Output = output;
    m_Output.textureFlags = flags;
    m_Output.uploadState = uploadState;
}

// A width of 0 matches no result that passes the size check in UploadResult, so the next one
// creates a new texture instead of writing over the old.
void ProceduralTexture::ResetUploadedDescription()
{
    m_UploadedWidth = 0;
    m_UploadedHeight = 0;
    m_UploadedMipCount = 0;
    m_UploadedFormat = 62;
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

void RegisterProceduralTextureClass()
{
    RegisterClass<ProceduralTexture>();
}
