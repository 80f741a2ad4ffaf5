// The Metal device's textures: entries in the shared identifier map from a block pool,
// format tables, uploads with CPU decompression of what the caps lack, samplers, binds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/TextureIdMap.h"

// ---- The entry pool ------------------------------------------------------------------------------

struct TextureEntryPool::Block
{
    // A free entry holds the index of the next free one in its first byte, so the free list needs
    // no memory of its own.
    MetalTextureEntry entries[kEntriesPerBlock];
    Block* next;
    // Index of the first free entry, meaningful only while freeCount is above zero. One byte is
    // enough for the index, which limits how many entries a block can have.
    uint8_t firstFree;
    uint8_t freeCount;
};


TextureEntryPool::~TextureEntryPool()
{
    // Frees the blocks alone. The texture references held by entries are given back by
    // RegisterMetalTexture and UnregisterMetalTexture, not here.
    for (Block* block = m_First; block != nullptr;)
    {
        // Read before the block that holds it is freed.
        Block* next = block->next;
        TALVO_FREE(kMemGfxDevice, block);
        block = next;
    }
}

MetalTextureEntry* TextureEntryPool::Allocate()
{
    static_assert(sizeof(Block) <= 4096, "a pool block fits in 4 KB");
    // The block used last is tried first; the list is searched only when that one is full, and a
    // new block is made only when no block has room.
    Block* block = m_Allocating != nullptr && m_Allocating->freeCount > 0 ? m_Allocating : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (b->freeCount > 0)
            block = b;
    if (block == nullptr)
    {
        block = static_cast<Block*>(TALVO_MALLOC_ALIGNED(kMemGfxDevice, 4096, 16));
        if (block == nullptr)
            return nullptr;
        std::memset(static_cast<void*>(block), 0, sizeof(Block));
        // Chains each entry to the one after it. The last entry's link stays 0 but is not
        // followed, because freeCount reaches zero first.
        for (int i = 0; i < kEntriesPerBlock - 1; ++i)
            reinterpret_cast<uint8_t*>(&block->entries[i])[0] = static_cast<uint8_t>(i + 1);
        block->firstFree = 0;
        block->freeCount = kEntriesPerBlock;
        block->next = nullptr;
        // New blocks go to the end, so the search from m_First meets older blocks first and fills
        // their gaps.
        Block** tail = &m_First;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = block;
        m_Freeing = block;
    }
    m_Allocating = block;
    MetalTextureEntry* entry = &block->entries[block->firstFree];
    // The first byte is the link to the next free entry and has to be read before the entry is
    // cleared. In a new block the first call hands out entry 0 and sets firstFree to 1.
    block->firstFree = reinterpret_cast<uint8_t*>(entry)[0];
    --block->freeCount;
    // Removes the link byte, so that a new entry starts with a null texture and zeroed sampler
    // settings.
    std::memset(static_cast<void*>(entry), 0, sizeof(MetalTextureEntry));
    return entry;
}

void TextureEntryPool::Free(MetalTextureEntry* entry)
{
    if (entry == nullptr)
        return;
    // Ownership is found by address range. The block of the previous Free is tested first, which
    // spares the search when neighbours are freed one after another.
    const auto inside = [entry](Block* b)
    { return b != nullptr && entry >= &b->entries[0] && entry < &b->entries[kEntriesPerBlock]; };
    Block* block = inside(m_Freeing) ? m_Freeing : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (inside(b))
            block = b;
    if (block == nullptr)
        return; // not from this pool
    m_Freeing = block;
    // The entry becomes the head of the free list. With firstFree at 1, freeing entry 0 writes 1
    // into its first byte and sets firstFree to 0, so the next Allocate from this block hands out
    // entry 0 again. An emptied block stays in the pool for reuse.
    reinterpret_cast<uint8_t*>(entry)[0] = block->firstFree;
    block->firstFree = static_cast<uint8_t>(entry - &block->entries[0]);
    ++block->freeCount;
}

size_t TextureEntryPool::BlockCount() const
{
    size_t count = 0;
    for (Block* b = m_First; b != nullptr; b = b->next)
        ++count;
    return count;
}

TextureEntryPool& GetTextureEntryPool()
{
    // Made on first use, so it does not depend on the order in which other static objects are
    // initialized.
    static TextureEntryPool pool;
    return pool;
}

void RegisterMetalTexture(TextureID id, mtl::Texture* texture)
{
    if (!TextureIdMap::IsInitialized())
        TextureIdMap::Initialize();
    // The new texture is retained before the old one is released. If both are the same object, the
    // other order could drop its last reference in between.
    if (texture != nullptr)
        texture->Retain();
    if (auto* entry = static_cast<MetalTextureEntry*>(TextureIdMap::QueryNativeTexture(id)))
    {
        if (entry->texture != nullptr)
            entry->texture->Release();
        // The entry itself stays, and with it the sampler settings and the pointer that the
        // identifier map holds.
        entry->texture = texture;
        return;
    }
    MetalTextureEntry* entry = GetTextureEntryPool().Allocate();
    if (entry == nullptr)
    {
        // No entry will own the texture, so the reference taken above is given back.
        if (texture != nullptr)
            texture->Release();
        return;
    }
    entry->texture = texture;
    TextureIdMap::UpdateTexture(id, entry);
}

void UnregisterMetalTexture(TextureID id)
{
    if (auto* entry = static_cast<MetalTextureEntry*>(TextureIdMap::QueryNativeTexture(id)))
    {
        // The entry's reference goes first, since Free overwrites the start of the entry with its
        // list link.
        if (entry->texture != nullptr)
            entry->texture->Release();
        GetTextureEntryPool().Free(entry);
    }
    // Runs even when there was no entry, so the identifier is gone from the map in either case.
    TextureIdMap::Erase(id);
}

// ---- Formats -------------------------------------------------------------------------------------

uint32_t MetalPixelFormatForTextureFormat(TextureFormat format, bool sRGB, TextureFormat* converted)
{
    // Starts as the source format and changes only where Metal has no matching layout; a result
    // that differs from the source tells the caller to convert the texels on the CPU first.
    TextureFormat to = format;
    uint32_t linear = mtl::kPixelFormatInvalid, srgb = 0;
    switch (format)
    {
    case kTexFormatAlpha8: linear = mtl::kPixelFormatA8Unorm; break;
    case kTexFormatARGB16: linear = mtl::kPixelFormatABGR4Unorm; to = kTexFormatRGBA16; break;
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
        // Metal has no three-byte format and none with these byte orders, so all three are widened
        // or reordered to RGBA.
        linear = mtl::kPixelFormatRGBA8Unorm; srgb = mtl::kPixelFormatRGBA8Unorm_sRGB; to = kTexFormatRGBA32; break;
    case kTexFormatRGBA32: linear = mtl::kPixelFormatRGBA8Unorm; srgb = mtl::kPixelFormatRGBA8Unorm_sRGB; break;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat: linear = mtl::kPixelFormatRGBA32Float; break;
    case kTexFormatRGB16: linear = mtl::kPixelFormatB5G6R5Unorm; break;
    case kTexFormatR16: linear = mtl::kPixelFormatR16Unorm; break;
    case kTexFormatRGBA16: linear = mtl::kPixelFormatABGR4Unorm; break;
    case kTexFormatBGRA32: linear = mtl::kPixelFormatBGRA8Unorm; srgb = mtl::kPixelFormatBGRA8Unorm_sRGB; break;
    case kTexFormatRHalf: linear = mtl::kPixelFormatR16Float; break;
    case kTexFormatRGHalf: linear = mtl::kPixelFormatRG16Float; break;
    case kTexFormatRGBAHalf: linear = mtl::kPixelFormatRGBA16Float; break;
    case kTexFormatRFloat: linear = mtl::kPixelFormatR32Float; break;
    case kTexFormatRGFloat: linear = mtl::kPixelFormatRG32Float; break;
    // In Metal's numbering the sRGB form of these block formats directly follows the linear one.
    case kTexFormatPVRTC2_RGB: linear = mtl::kPixelFormatPVRTC_RGB_2BPP; srgb = linear + 1; break;
    case kTexFormatPVRTC2_RGBA: linear = mtl::kPixelFormatPVRTC_RGBA_2BPP; srgb = linear + 1; break;
    case kTexFormatPVRTC4_RGB: linear = mtl::kPixelFormatPVRTC_RGB_4BPP; srgb = linear + 1; break;
    case kTexFormatPVRTC4_RGBA: linear = mtl::kPixelFormatPVRTC_RGBA_4BPP; srgb = linear + 1; break;
    case kTexFormatEAC_R: linear = mtl::kPixelFormatEAC_R11Unorm; break;
    case kTexFormatEAC_R_Signed: linear = mtl::kPixelFormatEAC_R11Snorm; break;
    case kTexFormatEAC_RG: linear = mtl::kPixelFormatEAC_RG11Unorm; break;
    case kTexFormatEAC_RG_Signed: linear = mtl::kPixelFormatEAC_RG11Snorm; break;
    case kTexFormatETC2_RGB: linear = mtl::kPixelFormatETC2_RGB8; srgb = linear + 1; break;
    case kTexFormatETC2_RGB_A1: linear = mtl::kPixelFormatETC2_RGB8A1; srgb = linear + 1; break;
    case kTexFormatETC2_RGBA: linear = mtl::kPixelFormatEAC_RGBA8; srgb = linear + 1; break;
    default:
        if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        {
            static const uint32_t kLinear[6] = {204, 206, 208, 212, 216, 218};
            static const uint32_t kSRGB[6] = {186, 188, 190, 194, 198, 200};
            // The RGB and RGBA ranges list the same six block sizes, so the remainder folds both
            // onto one table index: a format 7 past the first has index 1 and gets 206, or 188 for
            // sRGB.
            const int32_t edge = (format - kTexFormatASTC_RGB_4x4) % 6;
            linear = kLinear[edge];
            srgb = kSRGB[edge];
        }
        break;
    }
    if (converted != nullptr)
        *converted = to;
    // A format without an sRGB form falls back to its linear one instead of failing. A format the
    // switch does not know leaves this at kPixelFormatInvalid, which callers must test.
    return sRGB && srgb != 0 ? srgb : linear;
}

uint32_t MetalPixelFormatForRenderTextureFormat(int32_t format, bool sRGB)
{
    static const uint32_t kLinear[22] = {80, 0, 115, 0, 40, 42, 41, 70, 90, 92, 0, 125, 105, 65, 55, 25, 10, 123, 103, 53, 80, 0};
    // Checked first because the format is used as the index into a table of 22.
    if (format < 0 || format >= 22)
        return mtl::kPixelFormatInvalid;
    // Only formats 0, 7, 16 and 20 react to the sRGB flag; for the others it is ignored and the
    // table answers.
    if (sRGB && (format == 0 || format == 20))
        return mtl::kPixelFormatBGRA8Unorm_sRGB;
    if (sRGB && format == 7)
        return mtl::kPixelFormatRGBA8Unorm_sRGB;
    if (sRGB && format == 16)
        return mtl::kPixelFormatR8Unorm_sRGB;
    return kLinear[format];
}

// ---- Uploads -------------------------------------------------------------------------------------

namespace
{
int32_t MinimumBlockDimension(TextureFormat format, bool cube)
{
    // The result is the smallest side a mip level of the format may have. UploadMetalTexture uses
    // it to drop the levels below that size.
    if (format == kTexFormatPVRTC2_RGB || format == kTexFormatPVRTC2_RGBA)
        return 16;
    if (format == kTexFormatPVRTC4_RGB || format == kTexFormatPVRTC4_RGBA)
        return cube ? 16 : 8;
    if ((format >= 10 && format <= 12) || (format >= 34 && format <= 47 && !(format >= 37 && format <= 40)))
        return 4;
    return 1;
}

bool IsPVRTC(TextureFormat format)
{
    // Relies on the PVRTC values standing next to each other in the enum; a format inserted
    // between them would be taken for PVRTC.
    return format >= kTexFormatPVRTC2_RGB && format <= kTexFormatPVRTC4_RGBA;
}

bool HasDecoder(TextureFormat format)
{
    return (format >= 10 && format <= 12) || (format >= 28 && format <= 36) || (format >= 41 && format <= 59);
}

// Bytes of one level of the source (PVRTC by its own rule).
int64_t SourceLevelBytes(TextureFormat format, int32_t w, int32_t h)
{
    if (IsPVRTC(format))
        return CalculatePVRTCDataSize(format == kTexFormatPVRTC2_RGB || format == kTexFormatPVRTC2_RGBA, w, h);
    return CalculateImageSize64(w, h, format);
}

uint32_t TextureTypeFor(TextureDimension dimension)
{
    // Dimensions other than 3D and cube are treated as plain 2D.
    return dimension == kTexDim3D ? mtl::kTextureType3D : dimension == kTexDimCube ? mtl::kTextureTypeCube
                                                                                     : mtl::kTextureType2D;
}
} // namespace

void GfxDeviceMetal::UploadMetalTexture(TextureID id, TextureDimension dimension, TextureFormat format,
                                        const uint8_t* data, size_t dataSize, size_t faceDataSize, int32_t width,
                                        int32_t height, int32_t depth, int32_t mipCount, int32_t colorSpace)
{
    // The upper limits also keep the size sums below well inside 64 bits: 16384 * 16384 * 2048
    // texels of 16 bytes come to 2^43.
    if (width <= 0 || height <= 0 || depth <= 0 || width > 16384 || height > 16384 || depth > 2048)
    {
        ErrorString("Metal: texture upload refused: bad size or format");
        return;
    }
    // Crunched data has neither a size rule nor a decoder here: after the family's warning
    // it is refused, since a texture made for it would be as large as the header alone says.
    if (format == kTexFormatCrunchedRGB || format == kTexFormatCrunchedRGBA)
    {
        PrintDecompressionWarning(format);
        ErrorString("Metal: texture upload refused: crunched data has no decoder");
        return;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorString("Metal: texture upload refused: bad size or format");
        return;
    }
    const bool cube = dimension == kTexDimCube;
    TextureFormat converted = format;
    uint32_t pixelFormat;
    // Decided from the source format and the device's caps. When set, the texture is made as RGBA8
    // and each level is decoded on the CPU before its upload.
    const bool decompress = IsCompressedFormatUnsupported(format);
    if (decompress)
    {
        PrintDecompressionWarning(format);
        pixelFormat = mtl::kPixelFormatRGBA8Unorm;
        converted = kTexFormatRGBA32;
    }
    else
        pixelFormat = MetalPixelFormatForTextureFormat(format, colorSpace == 1, &converted);
    if (pixelFormat == mtl::kPixelFormatInvalid)
    {
        ErrorString("Metal: texture upload refused: no Metal form of the format");
        return;
    }
    // Uses the format the texture will hold, not the source's, so an image decoded to RGBA8 is not
    // held to the block size of its stored data.
    const int32_t minimum = MinimumBlockDimension(converted, cube);
    // Counts the levels smaller than the minimum. For a minimum of 8 the chain 8, 4, 2, 1 has four
    // levels, so three are dropped: a 256-texel image with 9 levels keeps 6, down to 8 texels. At
    // least one level always remains.
    const int32_t below = CalculateMipMapCount(minimum, minimum, 1) - 1;
    int32_t levels = mipCount - below > 0 ? mipCount - below : 1;
    // A mip count from the data may be larger than the size allows, so it is limited to the full
    // chain of these dimensions.
    levels = std::min(levels, CalculateMipMapCount(width, height, dimension == kTexDim3D ? depth : 1));
    const int32_t faces = cube ? 6 : 1;
    const int32_t slices = dimension == kTexDim3D ? depth : 1;

    // The data must hold every level of every face before anything is made or read.
    int64_t chain = 0;
    // Sums one face over all levels, with sides halved but not below 1. For a 256x256 RGBA32 image
    // with two levels that is 262144 + 65536 = 327680 bytes. The upload loop steps through the
    // data with the same per-level sizes, so the two must stay in agreement.
    for (int32_t l = 0; l < levels; ++l)
        chain += SourceLevelBytes(format, std::max(width >> l, 1), std::max(height >> l, 1)) *
                 std::max(slices >> l, 1);
    // Faces may be padded, so the stride can exceed the chain, but the last face needs only its
    // chain: with a stride of 1024 and a chain of 1000 the data must hold 5 * 1024 + 1000 = 6120
    // bytes. Other textures have stride 0 and need just the chain.
    const int64_t faceStride = cube ? static_cast<int64_t>(faceDataSize) : 0;
    if (data == nullptr || chain <= 0 || (cube && faceStride < chain) ||
        static_cast<int64_t>(dataSize) < faceStride * (faces - 1) + chain)
    {
        ErrorString("Metal: texture upload refused: the data is shorter than its mip chain");
        return;
    }

    MetalTextureEntry* entry = FindMetalTexture(id);
    mtl::Texture* texture = entry != nullptr ? entry->texture : nullptr;
    // A texture of another shape (a resized or reformatted image) is replaced, keeping the
    // sampler settings; the data would not fit it.
    if (texture != nullptr &&
        (texture->Width() != static_cast<uint32_t>(width) || texture->Height() != static_cast<uint32_t>(height) ||
         texture->Depth() != static_cast<uint32_t>(slices) || texture->PixelFormat() != pixelFormat ||
         texture->TextureType() != TextureTypeFor(dimension) ||
         texture->MipmapLevelCount() < static_cast<uint32_t>(levels)))
        texture = nullptr;
    if (texture == nullptr)
    {
        mtl::TextureDescriptor d;
        d.textureType = TextureTypeFor(dimension);
        d.pixelFormat = pixelFormat;
        d.width = static_cast<uint32_t>(width);
        d.height = static_cast<uint32_t>(height);
        d.depth = static_cast<uint32_t>(slices);
        d.mipmapLevelCount = static_cast<uint32_t>(levels);
        uikit::Ref<mtl::Texture> made = m_Device->NewTexture(d);
        if (!made)
        {
            // The old texture, if there was one, has the wrong shape, so the identifier is emptied
            // rather than left showing the previous image.
            UnregisterMetalTexture(id);
            return;
        }
        RegisterMetalTexture(id, made.Get());
        texture = made.Get();
    }
    const bool convert = converted != format;
    const mtl::PixelFormatInfo layout = mtl::GetPixelFormatInfo(pixelFormat);
    // One buffer serves all levels and slices. It can be refilled at once because Metal's region
    // upload copies the bytes before it returns.
    std::vector<uint8_t> conversion;
    for (int32_t f = 0; f < faces; ++f)
    {
        // Each face starts at its own stride, not where the previous one ended, which skips any
        // padding between them.
        const uint8_t* source = data + faceStride * f;
        for (int32_t l = 0; l < levels; ++l)
        {
            const int32_t w = std::max(width >> l, 1), h = std::max(height >> l, 1), d = std::max(slices >> l, 1);
            const int64_t sourceBytes = SourceLevelBytes(format, w, h);
            // The texture takes whole blocks (texels of uncompressed formats): rows of blocks
            // and the image they make.
            const int64_t blockRowBytes =
                static_cast<int64_t>((w + layout.blockWidth - 1) / layout.blockWidth) * layout.bytesPerBlock;
            // Both counts round up to whole blocks. A 10x6 level in 4x4 blocks of 8 bytes has 3
            // blocks per row, 24 bytes, and 2 rows, 48 bytes.
            const int64_t blockImageBytes = blockRowBytes * ((h + layout.blockHeight - 1) / layout.blockHeight);
            // Metal expects row and image sizes of zero for PVRTC data, which is not laid out in
            // rows.
            const int32_t rowBytes = IsPVRTC(converted) ? 0 : static_cast<int32_t>(blockRowBytes);
            const int32_t imageBytes = IsPVRTC(converted) ? 0 : static_cast<int32_t>(blockImageBytes);
            for (int32_t z = 0; z < d; ++z)
            {
                const uint8_t* bytes = source;
                if (!convert && sourceBytes < blockImageBytes)
                {
                    // Stored block data of sides that are not multiples of the block ends inside
                    // its last blocks (the engine's image sizes): the bytes it lacks are zero.
                    conversion.assign(static_cast<size_t>(blockImageBytes), 0);
                    // Copies just what the source has; the rest of the zeroed buffer stands in for
                    // the missing tail, and the read does not run into the next level.
                    std::memcpy(conversion.data(), source, static_cast<size_t>(sourceBytes));
                    bytes = conversion.data();
                }
                else if (convert)
                {
                    // The target holds one slice of this level in the converted format and is
                    // sized anew each time, as the levels shrink.
                    conversion.assign(static_cast<size_t>(CalculateImageSize(w, h, converted)), 0);
                    if (decompress || HasDecoder(format))
                    {
                        // If decoding fails, the level is cleared, so partly decoded texels are
                        // not shown. The upload still goes on with the remaining levels.
                        if (!DecompressNativeTextureFormatWithMipLevel(format, w, h, l, source, w, h,
                                                                       conversion.data()))
                            std::fill(conversion.begin(), conversion.end(), 0);
                    }
                    else
                    {
                        // The blit handles plain texel formats, such as RGB24 widened to RGBA32.
                        // The const is cast away only because ImageReference takes a writable
                        // pointer; this one is the source of the blit.
                        ImageReference from(w, h, GetRowBytesFromWidthAndFormat(w, format), format,
                                            const_cast<uint8_t*>(source));
                        ImageReference to(w, h, GetRowBytesFromWidthAndFormat(w, converted), converted,
                                          conversion.data());
                        to.BlitImage(from);
                    }
                    bytes = conversion.data();
                }
                mtl::Region region = mtl::MakeRegion2D(0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
                // A 3D level is sent one slice at a time, with the slice number as the depth
                // origin; for other textures the loop runs once with z at 0.
                region.z = static_cast<uint32_t>(z);
                if (!texture->ReplaceRegion(region, static_cast<uint32_t>(l), static_cast<uint32_t>(f), bytes,
                                            static_cast<size_t>(rowBytes), static_cast<size_t>(imageBytes)))
                    ErrorString("Metal: texture upload refused: a level does not fit its texture");
                // Advances by the stored size, not by the block size passed to Metal, which may be
                // larger through the zero padding above.
                source += sourceBytes;
            }
        }
    }
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                     size_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                     uint32_t, int32_t, int32_t colorSpace)
{
    if (width == 0 || height == 0)
        return;
    // The call carries a single image and no face size. A cube dimension would be refused for its
    // face stride of 0, so cube and 3D are uploaded as 2D. A zero width or height has already
    // returned without an error message.
    UploadMetalTexture(texture, dimension == kTexDimCube || dimension == kTexDim3D ? kTexDim2D : dimension,
                       static_cast<TextureFormat>(format), data, dataSize, 0, width, height, 1, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                       int32_t size, int32_t format, int32_t mipCount, uint32_t, int32_t colorSpace)
{
    UploadMetalTexture(texture, kTexDimCube, static_cast<TextureFormat>(format), data, dataSize, faceDataSize, size,
                       size, 1, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width,
                                     int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    // The color space is fixed at 0, so volume textures get the linear pixel format.
    UploadMetalTexture(texture, kTexDim3D, static_cast<TextureFormat>(format), data, dataSize, 0, width, height, depth,
                       mipCount, 0);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel,
                                            int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                            int32_t)
{
    MetalTextureEntry* entry = FindMetalTexture(texture);
    if (entry == nullptr || entry->texture == nullptr)
        return;
    const TextureFormat f = static_cast<TextureFormat>(format);
    // The order matters: size and format are tested before the image size is computed from them.
    // Whether the region lies inside the texture is left to ReplaceRegion at the end.
    if (data == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || mipLevel < 0 || !IsValidTextureFormat(f) ||
        CalculateImageSize64(width, height, f) > static_cast<int64_t>(dataSize))
    {
        ErrorString("Metal: texture sub-image refused: bad region or short data");
        return;
    }
    // The data becomes the texture's own format first; a format of another texel layout
    // than the texture's is refused rather than read with the wrong row size.
    TextureFormat converted = f;
    // Both forms are looked up because the caller does not say whether the texture was made as
    // sRGB; either one has the same texel layout. A texture that was decoded to RGBA8 on upload
    // matches neither form of its compressed source format, so compressed sub-images for it are
    // refused.
    const uint32_t linear = MetalPixelFormatForTextureFormat(f, false, &converted);
    const uint32_t srgb = MetalPixelFormatForTextureFormat(f, true, nullptr);
    const uint32_t target = entry->texture->PixelFormat();
    if (target != linear && target != srgb)
    {
        ErrorString("Metal: texture sub-image refused: the data's format is not the texture's");
        return;
    }
    std::vector<uint8_t> conversion;
    const uint8_t* bytes = data;
    if (converted != f)
    {
        // Goes through the same conversion as a full upload, for example RGB24 to RGBA32, so that
        // the bytes match the texture's layout.
        conversion.assign(static_cast<size_t>(CalculateImageSize64(width, height, converted)), 0);
        ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, f), f, const_cast<uint8_t*>(data));
        ImageReference to(width, height, GetRowBytesFromWidthAndFormat(width, converted), converted, conversion.data());
        to.BlitImage(from);
        bytes = conversion.data();
    }
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(width, converted);
    const mtl::PixelFormatInfo info = mtl::GetPixelFormatInfo(target);
    // Counts rows of blocks: a height of 6 with blocks 4 high gives (6 + 3) / 4 = 2. An unknown
    // block height gives 0 rows, which is refused below.
    const int64_t rows = info.blockHeight != 0 ? (height + info.blockHeight - 1) / info.blockHeight : 0;
    // The limit belongs to whichever buffer will be read: the converted copy if there is one,
    // otherwise the caller's data.
    const int64_t available = converted != f ? static_cast<int64_t>(conversion.size()) : static_cast<int64_t>(dataSize);
    if (rowBytes <= 0 || rows <= 0 || static_cast<int64_t>(rowBytes) * rows > available)
    {
        ErrorString("Metal: texture sub-image refused: bad region or short data");
        return;
    }
    if (!entry->texture->ReplaceRegion(mtl::MakeRegion2D(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                         static_cast<uint32_t>(width), static_cast<uint32_t>(height)),
                                       static_cast<uint32_t>(mipLevel), bytes, static_cast<size_t>(rowBytes)))
        ErrorString("Metal: texture sub-image refused: the region leaves the texture");
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    // The map entry takes its own reference, so the caller keeps its own and remains responsible
    // for releasing it.
    RegisterMetalTexture(texture, reinterpret_cast<mtl::Texture*>(nativeTexture));
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    UnregisterMetalTexture(texture);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    // An identifier without an entry is left alone, so UnregisterMetalTexture and its map erase do
    // not run for it.
    if (FindMetalTexture(texture) == nullptr)
        return;
    UnregisterMetalTexture(texture);
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    MetalTextureEntry* entry = FindMetalTexture(texture);
    if (entry != nullptr && entry->texture != nullptr && name != nullptr)
        entry->texture->SetLabel(name);
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    MetalTextureEntry* entry = FindMetalTexture(texture);
    // No reference is added for the caller: the pointer is borrowed from the entry and may go
    // stale once the texture is replaced or deleted.
    return entry != nullptr ? entry->texture : nullptr;
}

// ---- Samplers and binds --------------------------------------------------------------------------

void GfxDeviceMetal::SetTextureParams(TextureID texture, TextureDimension, int32_t filter, int32_t wrap,
                                      int32_t anisoLevel, float, bool hasMipMap, int32_t, int32_t)
{
    MetalTextureEntry* entry = FindMetalTexture(texture);
    if (entry == nullptr)
        return;
    // Only stores the settings; the sampler object is looked up from them when BindMetalTexture
    // runs. The values are clamped to the ranges that MakeSamplerState tells apart and to what
    // fits a byte, so 300 for the anisotropy is kept as 255.
    entry->sampler[4] = static_cast<uint8_t>(std::clamp(filter, 0, 2));
    entry->sampler[5] = static_cast<uint8_t>(std::clamp(wrap, 0, 1));
    entry->sampler[6] = static_cast<uint8_t>(std::clamp(anisoLevel, 0, 255));
    entry->sampler[7] = hasMipMap ? 1 : 0;
}

mtl::SamplerState* GfxDeviceMetal::MakeSamplerState(uint64_t key, const uint8_t settings[8])
{
    const int32_t filter = settings[4], wrap = settings[5], aniso = settings[6];
    mtl::SamplerDescriptor d;
    // Filters 1 and 2 are the same within a level and differ only between mip levels, where 2 gets
    // its own mode.
    d.minFilter = d.magFilter = filter == 0 ? 0 : 1;
    d.mipFilter = filter == 2 ? 2 : 1;
    // Metal accepts an anisotropy of 1 to 16, so 0 leaves the descriptor's default in place and a
    // stored 255 becomes 16.
    if (aniso != 0)
        d.maxAnisotropy = static_cast<uint32_t>(std::min(aniso, 16));
    d.sAddressMode = d.tAddressMode = d.rAddressMode = wrap == 0 ? 2 : 0;
    char label[64];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i", filter, wrap);
    d.label = label;
    uikit::Ref<mtl::SamplerState> sampler = m_Device->NewSamplerState(d);
    mtl::SamplerState* raw = sampler.Get();
    if (raw == nullptr)
        return nullptr;
    // This reference belongs to m_Samplers. The key must not be in the map yet: insert would keep
    // the old sampler, and the new one would have no owner. When creation fails nothing is stored,
    // so a later request tries again.
    raw->Retain();
    m_Samplers.insert({key, raw});
    // A shortcut to the same object for settings that have a slot. It borrows the pointer without
    // a reference, so it is valid only as long as the map keeps the sampler.
    if (const size_t slot = SamplerSlot(settings); slot < kSamplerSlots)
        m_SamplerSlots[slot] = raw;
    return raw;
}

bool GfxDeviceMetal::BindMetalTexture(ShaderType stage, int32_t unit, int32_t sampler, TextureID id)
{
    // An identifier without an entry is the one case answered with false, which tells SetTextures
    // not to record the unit as bound.
    MetalTextureEntry* entry = FindMetalTexture(id);
    if (entry == nullptr)
        return false;
    mtl::SamplerState* state = GetSamplerState(entry->sampler);
    if (m_Encoder == nullptr)
        return true;
    // Texture and sampler have separate indices, so several textures can share one sampler slot.
    // Stages other than fragment and vertex set nothing on the encoder.
    if (stage == kShaderFragment)
    {
        m_Encoder->SetFragmentTexture(entry->texture, static_cast<uint32_t>(unit));
        m_Encoder->SetFragmentSamplerState(state, static_cast<uint32_t>(sampler));
    }
    else if (stage == kShaderVertex)
    {
        m_Encoder->SetVertexTexture(entry->texture, static_cast<uint32_t>(unit));
        m_Encoder->SetVertexSamplerState(state, static_cast<uint32_t>(sampler));
    }
    return true;
}

void GfxDeviceMetal::SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings)
{
    // Stage, unit and sampler come from shader data: indices outside the tables bind nothing.
    if (bindings == nullptr || shaderType < 0 || shaderType >= 6)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        const GfxTextureBinding& b = bindings[i];
        // A bad binding is skipped on its own and the rest of the list is still bound. The unit
        // has to be in range before it is used as an index into m_BoundTextures.
        if (b.unit < 0 || b.unit >= 32 || b.samplerType < 0 || b.samplerType >= 32)
            continue;
        const TextureID id(b.textureID);
        if (m_BoundTextures[shaderType][b.unit] == id)
            continue;
        // The table is updated only after a successful bind, so a texture that is not registered
        // yet is tried again on the next call.
        if (BindMetalTexture(shaderType, b.unit, b.samplerType, id))
            m_BoundTextures[shaderType][b.unit] = id;
    }
}
