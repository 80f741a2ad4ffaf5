/*
 * Sizes and fills the memory for images that have to be converted before they are uploaded. The
 * description sets the level-0 size, the level count and the byte distance between images, and the
 * fill walks the destination by those same numbers, so both must be given the same format.
 * Unscaled compressed levels are copied as blocks from a source level picked for their size;
 * everything else is extracted into the target level by the source view.
 */
#include "Runtime/Graphics/TextureUploadImages.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace
{
// CopyCompressedBlocks within what both levels really hold: a source whose size ends
// inside its last blocks is read from a zero-padded copy, and a destination smaller than
// the blocks it would take is left as it is.
void CopyLevelBlocks(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                     uint8_t* destination, int32_t width, int32_t height)
{
    // Comes before any copying, so a destination level too small for whole blocks is never
    // written.
    if (CalculateCompressedBlockCopySize(format, width, height) > CalculateImageSize64(width, height, format))
        return;
    const int64_t held = CalculateImageSize64(sourceWidth, sourceHeight, format);
    const int64_t read = CalculateCompressedBlockCopySize(format, sourceWidth, sourceHeight);
    if (read <= held)
    {
        CopyCompressedBlocks(format, source, sourceWidth, sourceHeight, destination, width, height, true);
        return;
    }
    dynamic_array<uint8_t> padded(static_cast<size_t>(read), uint8_t(0), kMemTempAlloc);
    // Only the bytes the source really has are read; the tail of the last blocks stays zero from
    // the constructor.
    std::memcpy(padded.data(), source, static_cast<size_t>(held));
    CopyCompressedBlocks(format, padded.data(), sourceWidth, sourceHeight, destination, width, height, true);
}
} // namespace

TextureUploadImageDesc DescribeTextureUploadImage(int32_t dataWidth, int32_t dataHeight, TextureFormat format,
                                                  bool hasMipMaps)
{
    TextureUploadImageDesc desc;
    desc.width = GetGLTextureSize(dataWidth, hasMipMaps, format);
    desc.height = GetGLTextureSize(dataHeight, hasMipMaps, format);
    desc.mipCount = hasMipMaps ? CalculateMipMapCount(desc.width, desc.height, 1) : 1;
    desc.imageSize = static_cast<uint64_t>(CalculateMipChainSize64(desc.width, desc.height, format, desc.mipCount));
    return desc;
}

void FillTextureUploadImage(const TextureImagesView& source, int32_t textureMipCount, uint8_t* destination,
                            TextureFormat format, const TextureUploadImageDesc& desc, bool scaled)
{
    if (destination == nullptr || source.data == nullptr)
        return;
    const int32_t levels = std::min(textureMipCount, desc.mipCount);
    const bool compressed = IsCompressedTextureFormat(format);
    for (int32_t image = 0; image < source.imageCount; ++image)
    {
        // Images lie imageSize apart even when fewer levels are filled than the description
        // counts.
        uint8_t* imageData = destination + desc.imageSize * static_cast<uint64_t>(image);
        for (int32_t m = 0; m < levels; ++m)
        {
            // Each side halves on its own and stops at 1: an 8x2 image has 1x1 at level 3, since 2
            // >> 3 is 0.
            const int32_t width = std::max(1, desc.width >> m);
            const int32_t height = std::max(1, desc.height >> m);
            // The size of the first m levels is the offset of level m, so level 0 starts at 0.
            uint8_t* level = imageData + CalculateMipChainSize64(desc.width, desc.height, format, m);
            if (!scaled && compressed)
            {
                // The chosen level is limited to those the source has, and the outer max keeps it
                // at 0 even for a mip count of 0.
                const int32_t from = std::max(
                    0, std::min(source.mipCount - 1, ChooseSourceMipLevel(source.width, source.height, width, height)));
                CopyLevelBlocks(format, source.GetLevelData(image, from), std::max(1, source.width >> from),
                                std::max(1, source.height >> from), level, width, height);
                continue;
            }
            ImageReference target(width, height, GetRowBytesFromWidthAndFormat(width, format), format, level);
            source.ExtractImage(target, scaled ? kImageBlitBilinear : kImageBlitCopy, true, image);
        }
    }
}

int32_t CountMipLevelsHeld(int32_t width, int32_t height, TextureFormat format, int64_t imageSize)
{
    const int32_t full = CalculateMipMapCount(width, height, 1);
    int32_t levels = 0;
    // Tests the chain with one more level before counting it, so a level that fits only in part is
    // not counted.
    while (levels < full && CalculateMipChainSize64(width, height, format, levels + 1) <= imageSize)
        ++levels;
    return levels;
}
