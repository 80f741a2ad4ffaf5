#pragma once

#include <cstdint>

// The layout of pixel data everywhere in the engine. The values are stored in
// serialized textures, so they never change; gaps are values no format uses.
enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB16 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB16 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA16 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatPacked16 = 21,
    kTexFormatReserved22 = 22,   // valid value without size or handling
    kTexFormatRGBFloat = 23,     // images only
    kTexFormatCrunchedRGB = 28,  // crunch family, not a texture format here
    kTexFormatCrunchedRGBA = 29,
    kTexFormatPVRTC2_RGB = 30,
    kTexFormatPVRTC2_RGBA = 31,
    kTexFormatPVRTC4_RGB = 32,
    kTexFormatPVRTC4_RGBA = 33,
    kTexFormatETC1_RGB = 34,
    kTexFormatATC_RGB = 35,
    kTexFormatATC_RGBA = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_Signed = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_Signed = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGB_A1 = 46,
    kTexFormatETC2_RGBA = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatReserved60 = 60,   // valid values without size or handling
    kTexFormatReserved61 = 61,
    kTexFormatABGR32 = 1000,     // images only
};

// How a format's channels are stored, for conversion, clearing and flipping.
enum TextureFormatKind : int32_t
{
    kTexFormatKindUNorm = 1,
    kTexFormatKindFloat = 256,
    kTexFormatKindHalf = 65536,
};

struct TextureFormatChannel
{
    // Integer kind: bit count, shift and mask inside the little-endian pixel word.
    // Float kinds: 1, the component index and 1 << index. All zero: absent.
    int32_t bits;
    int32_t shift;
    int32_t mask;
};

struct TextureFormatDescriptor
{
    int32_t kind;
    int32_t bytesPerPixel;
    TextureFormatChannel alpha;
    TextureFormatChannel red;
    TextureFormatChannel green;
    TextureFormatChannel blue;
};

int32_t GetBytesFromTextureFormat(TextureFormat format);
// 0 for compressed formats and for rows whose size does not fit in 32 bits.
int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format);
const TextureFormatDescriptor& GetTextureFormatDescriptor(TextureFormat format);

bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
inline bool IsHalfOrFloatTextureFormat(TextureFormat format)
{
    return IsHalfTextureFormat(format) || IsFloatTextureFormat(format);
}
bool HasAlphaTextureFormat(TextureFormat format);
bool IsImageDataFormat(TextureFormat format);
bool IsASTCTextureFormat(TextureFormat format);
bool IsPVRTCTextureFormat(TextureFormat format);
bool IsETCTextureFormat(TextureFormat format); // ETC1 and the three ETC2 formats
int32_t GetTextureFormatBlockAlignment(TextureFormat format);
int32_t GetMinimumDecodeSize(TextureFormat format);
// Edge of the square block footprint of an ASTC format; 0 for any other format.
int32_t GetASTCBlockEdge(TextureFormat format);

// Sizes are computed in 64 bits; a size that does not fit in the 32-bit result
// is refused and reported as 0, exactly as an image without data.
int32_t CalculateImageSize(int32_t width, int32_t height, TextureFormat format);
int64_t CalculateImageSize64(int32_t width, int32_t height, TextureFormat format);
int32_t CalculateMipMapCount(int32_t width, int32_t height, int32_t depth);
int32_t CalculateMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
int64_t CalculateMipChainSize64(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
int32_t CalculateFullMipChainSize(int32_t width, int32_t height, TextureFormat format);

// Render texture formats that get anisotropy 0, and those switched to point
// filtering when the caps lack half-float or float linear filtering.
bool IsRenderTextureFormatWithoutAnisotropy(int32_t renderTextureFormat);
bool IsHalfFilterRestrictedRenderTextureFormat(int32_t renderTextureFormat);
bool IsFloatFilterRestrictedRenderTextureFormat(int32_t renderTextureFormat);
