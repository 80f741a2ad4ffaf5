/*
 * Implements image views over pixel memory and the buffers that own such memory, along with edge
 * padding, block-compressed copies and normal map unpacking. A view carries a format, a size, a
 * row stride and a pointer, and a null pointer marks it as unusable whatever its other fields say.
 * Buffers use the same fields but allocate and free the block behind them, so resizing or
 * converting one can leave earlier views of it dangling. Pixel copies between views are clipped
 * here and then handed to ConvertImageRegion, which gets both formats and strides.
 */
#include "Runtime/Graphics/Image/ImageReference.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

bool ImageReference::CanHoldData(int32_t width, int32_t height, TextureFormat format)
{
    // A row that does not fit in 32 bits is refused like any other bad size.
    return width > 0 && height > 0 && format > 0 && IsImageDataFormat(format) &&
           GetRowBytesFromWidthAndFormat(width, format) > 0;
}

// Size, stride and format are stored even when the pixels are refused, so callers have to test the
// pointer rather than the size.
ImageReference::ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* image)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Image(nullptr)
{
    if (image != nullptr && CanHoldData(width, height, format))
        m_Image = static_cast<uint8_t*>(image);
}

// The result shares this image's memory and stride; no pixels are copied. In an image 100 wide, x
// = 90 with width 20 ends at min(110, 100), which leaves 10 columns.
ImageReference ImageReference::ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (m_Image == nullptr)
    {
        ImageReference empty;
        empty.m_Format = m_Format;
        return empty;
    }
    const int32_t cx = std::clamp(x, 0, m_Width);
    const int32_t cy = std::clamp(y, 0, m_Height);
    // 64-bit ends so that a huge width or height cannot wrap around.
    int64_t w = std::min<int64_t>(static_cast<int64_t>(cx) + width, m_Width) - cx;
    int64_t h = std::min<int64_t>(static_cast<int64_t>(cy) + height, m_Height) - cy;
    if (w < 1)
        w = 0;
    if (h < 1)
        h = 0;
    // With cx equal to m_Width this points past the row's last texel, but w is then 0 and the
    // constructor drops the pointer.
    uint8_t* data = GetRowPtr(cy) + static_cast<ptrdiff_t>(cx) * GetBytesFromTextureFormat(m_Format);
    return ImageReference(static_cast<int32_t>(w), static_cast<int32_t>(h), m_RowBytes, m_Format, data);
}

// Swaps rows from the outside in, so the middle row of an odd height stays put. Just the texel
// bytes move; stride padding is left alone. Formats with a texel size of 0 are not flipped.
void ImageReference::FlipImageY()
{
    if (m_Image == nullptr)
        return;
    const size_t rowSize = static_cast<size_t>(m_Width) * GetBytesFromTextureFormat(m_Format);
    if (rowSize == 0)
        return;
    for (int32_t i = 0, j = m_Height - 1; i < j; ++i, --j)
        std::swap_ranges(GetRowPtr(i), GetRowPtr(i) + rowSize, GetRowPtr(j));
}

void ImageReference::BlitImageAt(int32_t x, int32_t y, const ImageReference& source)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    // Intersects the placed source with this image in 64 bits, so x + width cannot wrap. For x =
    // -3, a source 10 wide and a target 5 wide, x0 = 0 and x1 = min(5, 7) = 5, and reading starts
    // at source column 3.
    const int64_t x0 = std::max<int64_t>(0, x);
    const int64_t y0 = std::max<int64_t>(0, y);
    const int64_t x1 = std::min<int64_t>(m_Width, static_cast<int64_t>(x) + source.m_Width);
    const int64_t y1 = std::min<int64_t>(m_Height, static_cast<int64_t>(y) + source.m_Height);
    if (x1 <= x0 || y1 <= y0)
        return;
    const int32_t sbpp = GetBytesFromTextureFormat(source.m_Format);
    const int32_t dbpp = GetBytesFromTextureFormat(m_Format);
    const uint8_t* src = source.GetRowPtr(static_cast<int32_t>(y0 - y)) + (x0 - x) * sbpp;
    uint8_t* dst = GetRowPtr(static_cast<int32_t>(y0)) + x0 * dbpp;
    ConvertImageRegion(src, source.m_RowBytes, source.m_Format, dst, m_RowBytes, m_Format,
                       static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0));
}

uint8_t* ImageBuffer::AllocateBlock(int32_t width, int32_t height, TextureFormat format, int32_t rowBytes)
{
    if (!CanHoldData(width, height, format))
        return nullptr;
    // The product is formed in size_t because a valid row size times the height can pass 32 bits:
    // rows of 262144 bytes times 16384 rows is 4 GiB. Each block also has 16 bytes beyond its last
    // row.
    const size_t size = static_cast<size_t>(rowBytes) * static_cast<size_t>(height) + 16;
    // A block too large for memory leaves a null image rather than stopping the program.
    return static_cast<uint8_t*>(
        AllocateLabelled(size, 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}

// The label has to match the one used in AllocateBlock.
void ImageBuffer::FreeBlock(uint8_t* block)
{
    if (block != nullptr)
        FreeLabelled(block, kMemNewDelete);
}

ImageBuffer::ImageBuffer(int32_t width, int32_t height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    m_Image = AllocateBlock(width, height, format, m_RowBytes);
}

ImageBuffer::~ImageBuffer()
{
    FreeBlock(m_Image);
}

// Changes the layout without converting pixels: a block that is kept still holds its old bytes,
// now read under the new format and stride. Callers fill the image afterwards, as SetImage does.
void ImageBuffer::ReformatImage(int32_t width, int32_t height, TextureFormat format, bool exactSize)
{
    // Has to be computed before the fields are overwritten. It reflects the current layout, not
    // what was once allocated, so a buffer that shrank in place and grows again gets a new block.
    const int64_t oldSize = static_cast<int64_t>(m_Height) * m_RowBytes + GetBytesFromTextureFormat(m_Format);
    const bool hadBlock = m_Image != nullptr;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t newSize = static_cast<int64_t>(m_RowBytes) * height + GetBytesFromTextureFormat(format);
    // With exactSize a smaller image also gets a new block; without it, any block that is large
    // enough is reused.
    const bool keep = hadBlock && CanHoldData(width, height, format) &&
                      (exactSize ? oldSize == newSize : oldSize >= newSize);
    if (keep)
        return;
    // The old block goes first, so the two never exist together. If the allocation then fails, the
    // old pixels are gone and the image is null with the new size.
    FreeBlock(m_Image);
    m_Image = AllocateBlock(width, height, format, m_RowBytes);
}

// The source must not be a view into this buffer's own block, since ReformatImage may free that
// block before the blit reads it.
void ImageBuffer::SetImage(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    BlitImage(source, kImageBlitCopy);
}

void ImageBuffer::ConvertFrom(const ImageReference& source, int32_t width, int32_t height, TextureFormat format,
                              int32_t mode)
{
    // The result is built in a separate buffer while the old block is still alive, which is what
    // lets ConvertImage pass this very buffer as the source.
    ImageBuffer converted(width, height, format);
    converted.BlitImage(source, mode);
    std::swap(m_Image, converted.m_Image);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = converted.m_RowBytes;
    // converted now owns the old block and frees it.
}

void ImageBuffer::ConvertImage(int32_t width, int32_t height, TextureFormat format, int32_t mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    ConvertFrom(*this, width, height, format, mode);
}

// Repeats the last used column to the right and then the last used row downwards. The order
// matters: the copied row already has its padded columns, so with 3 by 3 used of 4 by 4, texel (3,
// 3) receives texel (2, 2).
void PadImageEdges(const ImageReference& image, int32_t usedWidth, int32_t usedHeight)
{
    if (!image.IsValid() || usedWidth <= 0 || usedHeight <= 0)
        return;
    // A used size larger than the image is taken as the image: nothing to pad there.
    usedWidth = std::min(usedWidth, image.GetWidth());
    usedHeight = std::min(usedHeight, image.GetHeight());
    const int32_t bpp = GetBytesFromTextureFormat(image.GetFormat());
    if (bpp > 0)
    {
        for (int32_t y = 0; y < usedHeight; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            const uint8_t* last = row + static_cast<ptrdiff_t>(usedWidth - 1) * bpp;
            for (int32_t x = usedWidth; x < image.GetWidth(); ++x)
                std::memcpy(row + static_cast<ptrdiff_t>(x) * bpp, last, bpp);
        }
    }
    const size_t rowSize = static_cast<size_t>(image.GetWidth()) * bpp;
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int32_t y = usedHeight; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, rowSize);
}

namespace
{
// The block model of CopyCompressedBlocks: square blocks (4 texels, or the ASTC edge) of 8
// or 16 bytes stored row after row.
struct CompressedBlockModel
{
    int64_t edge;
    int64_t blockBytes;

    // ASTC and every format not listed below count as 16 bytes per block.
    explicit CompressedBlockModel(TextureFormat format)
        : edge(IsASTCTextureFormat(format) ? GetASTCBlockEdge(format) : 4), blockBytes(16)
    {
        switch (format)
        {
            case kTexFormatDXT1: case kTexFormatETC1_RGB: case kTexFormatATC_RGB: case kTexFormatEAC_R:
            case kTexFormatEAC_R_Signed: case kTexFormatETC2_RGB: case kTexFormatETC2_RGB_A1:
                blockBytes = 8;
                break;
            default:
                break;
        }
    }
    // Rounds up, so 5 texels with an edge of 4 take 2 blocks.
    int64_t Blocks(int64_t v) const { return (v + edge - 1) / edge; }
};
} // namespace

// For DXT1 at 10 by 6 this is 3 * 2 * 8 = 48 bytes.
int64_t CalculateCompressedBlockCopySize(TextureFormat format, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const CompressedBlockModel model(format);
    return model.Blocks(width) * model.Blocks(height) * model.blockBytes;
}

void CopyCompressedBlocks(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                          uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool zeroFill)
{
    if (source == nullptr || destination == nullptr || sourceWidth <= 0 || sourceHeight <= 0 ||
        destinationWidth <= 0 || destinationHeight <= 0)
        return;
    const CompressedBlockModel model(format);
    const int64_t blockBytes = model.blockBytes;
    auto blocks = [&model](int64_t v) { return model.Blocks(v); };
    // Each side has its own stride. DXT1 from 16 by 16 to 8 by 32 has source rows of 32 bytes and
    // destination rows of 16, so 4 rows of 16 bytes are copied, and zeroFill clears the other 4
    // rows, 64 bytes.
    const int64_t srcRow = blocks(sourceWidth) * blockBytes;
    const int64_t dstRow = blocks(destinationWidth) * blockBytes;
    const int64_t srcRows = blocks(sourceHeight);
    const int64_t dstRows = blocks(destinationHeight);
    // The destination holds only its own block rows: never write past them.
    const int64_t copyRows = std::min(srcRows, dstRows);
    const int64_t copyBytes = std::min(srcRow, dstRow);
    for (int64_t r = 0; r < copyRows; ++r)
    {
        uint8_t* d = destination + r * dstRow;
        std::memcpy(d, source + r * srcRow, static_cast<size_t>(copyBytes));
        // Without zeroFill, destination blocks that the source does not cover keep their former
        // contents.
        if (zeroFill && dstRow > copyBytes)
            std::memset(d + copyBytes, 0, static_cast<size_t>(dstRow - copyBytes));
    }
    if (zeroFill && dstRows > copyRows)
        std::memset(destination + copyRows * dstRow, 0, static_cast<size_t>((dstRows - copyRows) * dstRow));
}

void UnpackNormalMapImage(const ImageReference& image)
{
    if (!image.IsValid() || GetBytesFromTextureFormat(image.GetFormat()) != 4)
        return;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = image.GetRowPtr(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, p += 4)
        {
            // Both inputs are read before the writes below, because byte 3 is overwritten with
            // 255. Byte 1 already holds y and stays as it is.
            const uint8_t nx = p[3];
            const uint8_t ny = p[1];
            const float fx = 2.0f * nx / 255.0f - 1.0f;
            const float fy = 2.0f * ny / 255.0f - 1.0f;
            // Solves x² + y² + z² = 1 for z. Bytes 128 and 128 give about 0.99997, stored as 254
            // after truncation; 255 and 255 give -1, which has no real root, so z stays 0.
            const float arg = 1.0f - fx * fx - fy * fy;
            int32_t z = 0;
            if (arg >= 0.0f)
                z = std::min(255, static_cast<int32_t>(std::sqrt(arg) * 255.0f));
            p[0] = nx;
            p[2] = static_cast<uint8_t>(z);
            p[3] = 255;
        }
    }
}
