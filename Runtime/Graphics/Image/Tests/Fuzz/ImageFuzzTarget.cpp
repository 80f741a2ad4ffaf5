/*
 * Turns one fuzz input into image operations: a small header picks formats, sizes and options, and
 * the bytes after it become the source pixels. The source is cut to the rows the input can fill,
 * then blitted into a destination image that is optionally resized into and flipped, then cleared
 * and padded. A separate option builds a mip chain from the same source. Both parts share one size
 * allowance derived from the input length, which keeps memory and time per input bounded.
 */
#include "Runtime/Graphics/Image/Tests/Fuzz/ImageFuzzTarget.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// Destination pixels per input byte, and a floor so that tiny inputs can still upscale.
constexpr int64_t kDestinationPixelsPerByte = 16;
// A 100-byte input would earn only 1600 pixels, so it gets this 4096 instead; a 1000-byte input
// earns 16000.
constexpr int64_t kMinDestinationPixels = 64 * 64;

uint16_t ReadU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
} // namespace

void ImageFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int ImageFuzzOneInput(const uint8_t* data, size_t size)
{
    // The header fields read below reach data[11], so shorter inputs are dropped first.
    if (size < kImageFuzzHeaderSize)
        return 0;
    const TextureFormat sourceFormat = static_cast<TextureFormat>(data[0]);
    const TextureFormat destinationFormat = static_cast<TextureFormat>(data[1]);
    const int32_t mode = data[2] % 4;
    const uint8_t options = data[3];
    const int32_t sourceWidth = ReadU16(data + 4);
    int32_t sourceHeight = ReadU16(data + 6);
    const int32_t destinationWidth = ReadU16(data + 8);
    const int32_t destinationHeight = ReadU16(data + 10);
    uint8_t* pixels = const_cast<uint8_t*>(data + kImageFuzzHeaderSize);
    const size_t pixelBytes = size - kImageFuzzHeaderSize;

    // Only the rows that are really there (16 spare bytes, like an image buffer's).
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(sourceWidth, sourceFormat);
    // Also protects the division by rowBytes below.
    if (rowBytes <= 0)
        return 0;
    std::vector<uint8_t> copy(pixels, pixels + pixelBytes);
    copy.resize(pixelBytes + 16);
    // With 40-byte rows and 100 bytes of pixels, any height above 2 becomes 2.
    sourceHeight = static_cast<int32_t>(std::min<size_t>(sourceHeight, pixelBytes / static_cast<size_t>(rowBytes)));
    const ImageReference source(sourceWidth, sourceHeight, rowBytes, sourceFormat, copy.data());
    if (!source.IsValid())
        return 0;

    const int64_t allowed = std::max<int64_t>(kMinDestinationPixels, kDestinationPixelsPerByte * int64_t(size));
    // Two 16-bit sides can multiply past the 32-bit range, hence the 64-bit product.
    if (int64_t(destinationWidth) * destinationHeight <= allowed)
    {
        ImageBuffer destination(destinationWidth, destinationHeight, destinationFormat);
        destination.BlitImage(source, mode);
        if ((options & 1) != 0)
            ResizeImageFiltered(source, destination, true);
        if ((options & 2) != 0)
            destination.FlipImageY();
        // Bits 4 and 5 of the options give a last argument from 0 to 3.
        destination.ClearImage(ColorRGBA32(1, 2, 3, 4), (options >> 4) & 3);
        PadImageEdges(destination, destinationWidth / 2, destinationHeight / 2);
    }

    // A mip chain over the source's own level: the room is what the chain needs.
    if ((options & 4) != 0)
    {
        const int64_t chain = CalculateMipChainSize64(sourceWidth, sourceHeight, sourceFormat,
                                                      CalculateMipMapCount(sourceWidth, sourceHeight, 1));
        if (chain > 0 && chain <= allowed * 16)
        {
            std::vector<uint8_t> levels(static_cast<size_t>(chain) + 16);
            // The source becomes the first level at the front of the buffer; the rest starts as
            // zeros for CreateMipMap to fill.
            std::memcpy(levels.data(), copy.data(), std::min<size_t>(levels.size(), static_cast<size_t>(rowBytes) * sourceHeight));
            CreateMipMap(levels.data(), sourceWidth, sourceHeight, 1, sourceFormat);
        }
    }
    return 0;
}
