#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

// Pixel access on one level of raw image memory: rows of
// GetRowBytesFromWidthAndFormat(width, format) bytes, row 0 first. Failures are
// logged once with a fixed message and leave the destination untouched.

// The engine's shared truncating float-to-half encoder (rounds toward zero).
// Per-pixel writes use it; conversion and resampling use FloatToHalfRounding.
inline uint16_t FloatToHalfTruncating(float value)
{
    return FloatToHalf(value);
}

// Per-pixel encoders and decoders.
void PackColor32(uint8_t* pixel, TextureFormat format, const ColorRGBA32& color);
void PackColorF(uint8_t* pixel, TextureFormat format, const ColorRGBAf& color);
ColorRGBA32 UnpackColor32(const uint8_t* pixel, TextureFormat format);
ColorRGBAf UnpackColorF(const uint8_t* pixel, TextureFormat format);
// UnpackColorF of pixel (x, y) of a non-null image; no bounds check.
ColorRGBAf GetImagePixel(const ImageReference& image, int32_t x, int32_t y);

// Whether single texels of this format can be read (uncompressed formats with a
// decoder above, and compressed formats the installed software decoder handles).
bool CanReadPixelsOfFormat(TextureFormat format);

// Texel reads: clamp selects clamped coordinates, otherwise they repeat.
// Formats whose texels cannot be read log once and give opaque white.
ColorRGBAf GetPixelWrapped(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                           int32_t x, int32_t y);
ColorRGBAf GetPixelBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                            float u, float v);

// Rectangle access with argument checks; true on success.
bool GetPixels(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out);
bool GetPixels32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                 int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out);
bool SetPixels(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, int32_t arraySize, const ColorRGBAf* colors);

// The software decoder of block-compressed formats, installed by the texture
// code: decodes width x height texels of source blocks into RGBA32 rows that are
// destinationWidth x 4 bytes apart; false for a format it has no decoder for.
typedef bool (*CompressedImageDecoder)(TextureFormat format, int32_t width, int32_t height, const uint8_t* source,
                                       int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination);
void SetCompressedImageDecoder(CompressedImageDecoder decoder);
CompressedImageDecoder GetCompressedImageDecoder();
// PVRTC, ETC1, ETC2 and ASTC, once a decoder is installed.
bool HasCompressedImageDecoder(TextureFormat format);

// A region of a block-compressed image decoded into RGBA32, extended to whole
// blocks. The requested region's first texel is at (x mod blockSize, y mod
// blockSize) of the block; PVRTC decodes the whole image.
class DecompressedImageRegion
{
public:
    DecompressedImageRegion() = default;
    ~DecompressedImageRegion();
    DecompressedImageRegion(DecompressedImageRegion&& other) noexcept;
    DecompressedImageRegion& operator=(DecompressedImageRegion&& other) noexcept;
    DecompressedImageRegion(const DecompressedImageRegion&) = delete;
    DecompressedImageRegion& operator=(const DecompressedImageRegion&) = delete;

    bool IsValid() const { return m_Block != nullptr; }
    const ColorRGBA32* GetBlock() const { return reinterpret_cast<const ColorRGBA32*>(m_Block); }
    int32_t GetBlockWidth() const { return m_BlockWidth; }
    int32_t GetBlockHeight() const { return m_BlockHeight; }
    int32_t GetBlockSize() const { return m_BlockSize; }

private:
    friend DecompressedImageRegion DecompressImageRegion(const uint8_t*, int32_t, int32_t, TextureFormat, int32_t,
                                                         int32_t, int32_t, int32_t);
    uint8_t* m_Block = nullptr;
    int32_t m_BlockWidth = 0;
    int32_t m_BlockHeight = 0;
    int32_t m_BlockSize = 0;
};

// Invalid when no decoder handles the format or the region is not inside the image.
DecompressedImageRegion DecompressImageRegion(const uint8_t* data, int32_t width, int32_t height,
                                              TextureFormat format, int32_t x, int32_t y, int32_t regionWidth,
                                              int32_t regionHeight);
