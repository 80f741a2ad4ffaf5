/*
 * Locates images and mip levels in a packed pixel buffer and turns a level into an image of a
 * requested size. SharedTextureData owns the bytes and layout numbers; GetView passes them on
 * without copying pixels, and ExtractImage on that view picks a level, decodes it if compressed
 * and blits it. A view holds a plain pointer, so it is usable only while its owner keeps the
 * buffer. The free functions work out power-of-two and device sizes, choose mip levels and reverse
 * byte order.
 */
#include "Runtime/Graphics/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

namespace
{
// Smallest exponent whose power of two is not below the value: 5 gives 3, 8 gives 3, and 1 or less
// gives 0.
int32_t CeilLog2Size(int32_t value)
{
    int32_t log = 0;
    while (log < 31 && (int64_t(1) << log) < value)
        ++log;
    return log;
}

// Integer division drops the remainder: 5 to a multiple of 4 is 8 / 4 * 4 = 8. The multiple must
// be positive.
int32_t RoundUpToMultiple(int32_t value, int32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

bool IsPowerOfTwoSize(int32_t value)
{
    // Clearing the lowest set bit leaves 0 only for a single-bit number: 8 & 7 is 0, 6 & 5 is 4.
    // Zero would pass that test, hence the first condition.
    return value > 0 && (value & (value - 1)) == 0;
}

int32_t NextPowerOfTwoSize(int32_t value)
{
    if (value <= 1)
        return 1;
    // The result fits int32_t for values up to 1 << 30.
    return static_cast<int32_t>(int64_t(1) << CeilLog2Size(value));
}

// The side needing the larger reduction decides. From 1024 x 512 to 256 x 256 the drops are 10 - 8
// = 2 and 9 - 8 = 1, so level 2 is chosen, which is 256 x 128. Enlarging gives negative drops and
// stays at level 0.
int32_t ChooseSourceMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    const int32_t byWidth = CeilLog2Size(sourceWidth) - CeilLog2Size(targetWidth);
    const int32_t byHeight = CeilLog2Size(sourceHeight) - CeilLog2Size(targetHeight);
    return std::max(0, std::max(byWidth, byHeight));
}

// Swaps in place, so a second call restores the original order. Bytes left over after the last
// complete unit are not touched.
void SwapTextureDataBytes(TextureFormat format, uint8_t* data, size_t byteCount)
{
    if (format == kTexFormatARGB16 || format == kTexFormatRGB16 || format == kTexFormatRGBA16)
    {
        for (size_t i = 0; i + 1 < byteCount; i += 2)
            std::swap(data[i], data[i + 1]);
    }
    else if (format == kTexFormatARGBFloat)
    {
        for (size_t i = 0; i + 3 < byteCount; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

int32_t GetGLTextureSize(int32_t size, bool mipMapped, TextureFormat format)
{
    if (size <= 0)
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t alignment = GetTextureFormatBlockAlignment(format);
    size = RoundUpToMultiple(size, alignment);
    // Applies even where npotSupport is 1, which would otherwise let a texture without mips keep
    // its size.
    if (IsCompressedTextureFormat(format) && caps.npotSupport <= 1 && caps.hasCompressedPOTRestriction)
        size = NextPowerOfTwoSize(size);
    // Mips need support level 2, a single level any positive one. With support 1 and alignment 1,
    // size 100 stays 100 without mips and becomes 128 with them.
    const bool keeps = mipMapped ? caps.npotSupport == 2 : caps.npotSupport > 0;
    return keeps ? size : NextPowerOfTwoSize(size);
}

// TextureImagesView ---------------------------------------------------------------------------

const uint8_t* TextureImagesView::GetLevelData(int32_t image, int32_t mip) const
{
    // Does no range checks; callers validate the indices and the data pointer. The cast comes
    // before the multiplication so that large image offsets do not overflow 32 bits.
    return data + static_cast<size_t>(imageSize) * image +
           static_cast<size_t>(CalculateMipChainSize64(width, height, format, mip));
}

bool TextureImagesView::ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel,
                                     int32_t image) const
{
    if (data == nullptr || image < 0 || image >= imageCount || width <= 0 || height <= 0)
        return false;
    int32_t level = 0;
    if (chooseMipLevel)
    {
        level = std::min(mipCount - 1,
                         ChooseSourceMipLevel(width, height, destination.GetWidth(), destination.GetHeight()));
        // A mipCount of 0 would make the minimum above -1.
        level = std::max(level, 0);
    }
    const int32_t levelWidth = std::max(1, width >> level);
    const int32_t levelHeight = std::max(1, height >> level);
    const uint8_t* levelData = GetLevelData(image, level);

    // Declared outside the branch because source may point into this buffer until the blit is
    // done.
    ImageBuffer decoded;
    ImageReference source;
    if (IsCompressedTextureFormat(format))
    {
        // Decoding fills whole 4 x 4 blocks, so a 2 x 2 level needs a 4 x 4 buffer; the clip below
        // cuts the result back to 2 x 2.
        decoded.ReformatImage(RoundUpToMultiple(levelWidth, 4), RoundUpToMultiple(levelHeight, 4), kTexFormatRGBA32,
                              true);
        if (!decoded.IsValid() ||
            !DecompressNativeTextureFormat(format, levelWidth, levelHeight, levelData, decoded.GetWidth(),
                                           decoded.GetHeight(), decoded.GetImageData()))
            return false;
        source = decoded.ClipImage(0, 0, levelWidth, levelHeight);
    }
    else
    {
        source = ImageReference(levelWidth, levelHeight, GetRowBytesFromWidthAndFormat(levelWidth, format), format,
                                const_cast<uint8_t*>(levelData));
    }
    destination.BlitImage(source, blitMode);
    if (blitMode == kImageBlitCopy)
        PadImageEdges(destination, levelWidth, levelHeight);
    return true;
}

// SharedTextureData ---------------------------------------------------------------------------

SharedTextureData::SharedTextureData(MemoryLabel label, int32_t width, int32_t height, TextureFormat format,
                                     int32_t imageSize, int32_t imageCount, int32_t mipCount, uint32_t allocationFlags)
    : m_Data(label), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
    // Without kAllocate the object carries only its description, and HasData answers false.
    if ((allocationFlags & kAllocate) == 0 || imageSize <= 0 || imageCount <= 0)
        return;
    const size_t pad = IsCompressedTextureFormat(format) ? 0 : static_cast<size_t>(GetBytesFromTextureFormat(format));
    // Six images of 64 bytes in a 4-byte format take 64 * 6 + 4 = 388 bytes.
    const size_t size = static_cast<size_t>(imageSize) * static_cast<size_t>(imageCount) + pad;
    if ((allocationFlags & 0xFF) != 0)
        m_Data.resize(size, 0xCD);
    else
        m_Data.resize_uninitialized(size);
}

SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : ThreadSharedObject(), m_Data(other.m_Data, other.m_Data.get_memory_label()), m_Width(other.m_Width),
      m_Height(other.m_Height), m_Format(other.m_Format), m_ImageSize(other.m_ImageSize),
      m_ImageCount(other.m_ImageCount), m_MipCount(other.m_MipCount)
{
}

TextureImagesView SharedTextureData::GetView() const
{
    TextureImagesView view;
    // A null pointer is how ExtractImage learns that there are no pixels.
    view.data = HasData() ? m_Data.data() : nullptr;
    view.width = m_Width;
    view.height = m_Height;
    view.format = m_Format;
    view.imageSize = m_ImageSize;
    view.imageCount = m_ImageCount;
    view.mipCount = m_MipCount;
    return view;
}

bool SharedTextureData::GetImageReference(ImageReference& out, int32_t image, int32_t mip) const
{
    // Compressed data has no rows of single texels that an ImageReference could address.
    if (!HasData() || IsCompressedTextureFormat(m_Format) || image < 0 || image >= m_ImageCount || mip < 0 ||
        mip >= m_MipCount)
        return false;
    const int32_t width = std::max(1, m_Width >> mip);
    const int32_t height = std::max(1, m_Height >> mip);
    uint8_t* level = const_cast<uint8_t*>(GetView().GetLevelData(image, mip));
    out = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_Format), m_Format, level);
    return out.IsValid();
}
