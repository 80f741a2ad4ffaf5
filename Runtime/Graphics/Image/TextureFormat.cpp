/*
 * Classifies pixel formats and computes the bytes that rows, images and mip chains take. Sizes are
 * worked out in 64 bits by CalculateImageSize64, which the mip chain functions call once per
 * level; overflow saturates there, and the 32-bit versions turn any result that is too large into
 * 0. The format tests compare plain enum values with fixed ranges, so a new format has to be
 * considered in each test, in the byte table, in the size switch and in the descriptor switch.
 * Nothing here changes state.
 */
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <limits>

namespace
{
    // Indexed by the TextureFormat value. Block-compressed formats, reserved values and gaps hold
    // 0, because a byte count per pixel means nothing for them.
    constexpr int32_t kBytesPerPixel[62] = {
        0, 1, 2, 3, 4, 4, 16, 2, 3, 2,          // 0-9
        0, 0, 0, 2, 4, 2, 4, 8, 4, 8,           // 10-19
        16, 2, 0, 12, 0, 0, 0, 0, 0, 0,         // 20-29
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // 30-39
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // 40-49
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // 50-59
        0, 0,                                   // 60-61
    };

    // Int(5, 11) gives the mask 31 << 11 = 0xF800. It works up to bit 30; a channel that reaches
    // bit 31 needs kAlphaTop.
    constexpr TextureFormatChannel Int(int32_t bits, int32_t shift)
    {
        return TextureFormatChannel{bits, shift, ((1 << bits) - 1) << shift};
    }
    // Comp(2) is the third component, stored as {1, 2, 4}.
    constexpr TextureFormatChannel Comp(int32_t index)
    {
        return TextureFormatChannel{1, index, 1 << index};
    }
    constexpr TextureFormatChannel kNo = {0, 0, 0};

    // The channels of every descriptor are listed as alpha, red, green, blue, whatever their order
    // in memory.
    constexpr TextureFormatDescriptor kAlpha8 = {kTexFormatKindUNorm, 1, Int(8, 0), kNo, kNo, kNo};
    // The 16-bit formats list channels from the top bits down: the word 0xF123 holds alpha 15, red
    // 1, green 2, blue 3.
    constexpr TextureFormatDescriptor kARGB16 = {kTexFormatKindUNorm, 2, Int(4, 12), Int(4, 8), Int(4, 4), Int(4, 0)};
    constexpr TextureFormatDescriptor kRGB24 = {kTexFormatKindUNorm, 3, kNo, Int(8, 0), Int(8, 8), Int(8, 16)};
    // The 8-bit alpha mask at shift 24 does not fit a signed 32-bit shift; spell it out.
    constexpr TextureFormatChannel kAlphaTop = {8, 24, static_cast<int32_t>(0xFF000000u)};
    // The same bits under a neutral name, for formats whose top byte is blue or red. As an int32_t
    // this mask is negative, so the masked value must be shifted down as unsigned.
    constexpr TextureFormatChannel kTopByte = kAlphaTop;
    constexpr TextureFormatDescriptor kRGBA32 = {kTexFormatKindUNorm, 4, kAlphaTop, Int(8, 0), Int(8, 8), Int(8, 16)};
    // The 8-bit formats are named in byte order instead: alpha is the first byte in memory and so
    // has shift 0 in the little-endian word.
    constexpr TextureFormatDescriptor kARGB32 = {kTexFormatKindUNorm, 4, Int(8, 0), Int(8, 8), Int(8, 16), kTopByte};
    // Alpha is component 0 here but component 3 in kRGBAFloat.
    constexpr TextureFormatDescriptor kARGBFloat = {kTexFormatKindFloat, 16, Comp(0), Comp(1), Comp(2), Comp(3)};
    constexpr TextureFormatDescriptor kRGB16 = {kTexFormatKindUNorm, 2, kNo, Int(5, 11), Int(6, 5), Int(5, 0)};
    constexpr TextureFormatDescriptor kBGR24 = {kTexFormatKindUNorm, 3, kNo, Int(8, 16), Int(8, 8), Int(8, 0)};
    constexpr TextureFormatDescriptor kRGBA16 = {kTexFormatKindUNorm, 2, Int(4, 0), Int(4, 12), Int(4, 8), Int(4, 4)};
    constexpr TextureFormatDescriptor kBGRA32 = {kTexFormatKindUNorm, 4, kAlphaTop, Int(8, 16), Int(8, 8), Int(8, 0)};
    constexpr TextureFormatDescriptor kRHalf = {kTexFormatKindHalf, 2, kNo, Comp(0), kNo, kNo};
    constexpr TextureFormatDescriptor kRGHalf = {kTexFormatKindHalf, 4, kNo, Comp(0), Comp(1), kNo};
    constexpr TextureFormatDescriptor kRGBAHalf = {kTexFormatKindHalf, 8, Comp(3), Comp(0), Comp(1), Comp(2)};
    constexpr TextureFormatDescriptor kRFloat = {kTexFormatKindFloat, 4, kNo, Comp(0), kNo, kNo};
    constexpr TextureFormatDescriptor kRGFloat = {kTexFormatKindFloat, 8, kNo, Comp(0), Comp(1), kNo};
    constexpr TextureFormatDescriptor kRGBAFloat = {kTexFormatKindFloat, 16, Comp(3), Comp(0), Comp(1), Comp(2)};
    constexpr TextureFormatDescriptor kRGBFloat = {kTexFormatKindFloat, 12, kNo, Comp(0), Comp(1), Comp(2)};
    constexpr TextureFormatDescriptor kABGR32 = {kTexFormatKindUNorm, 4, Int(8, 0), kTopByte, Int(8, 16), Int(8, 8)};

    bool InRange(int32_t v, int32_t lo, int32_t hi)
    {
        return v >= lo && v <= hi;
    }

    // Rounds up without adding d - 1 first, which would overflow when v is the saturated maximum
    // from Product. For example 6 / 4 gives 1 + 1 = 2.
    int64_t CeilDiv(int64_t v, int64_t d)
    {
        return v / d + (v % d != 0 ? 1 : 0);
    }

    // Products of two 32-bit sizes and a small factor can pass 64 bits; saturate
    // instead of wrapping so that the 32-bit callers refuse them.
    int64_t Product(int64_t a, int64_t b, int64_t c)
    {
        // The product is formed in 128 bits: two sides of 2147483647 still fit in 64 bits, but
        // four times that does not. Only the upper end is checked, as the callers pass no negative
        // factors.
        __int128 p = static_cast<__int128>(a) * b * c;
        if (p > std::numeric_limits<int64_t>::max())
            return std::numeric_limits<int64_t>::max();
        return static_cast<int64_t>(p);
    }

    // Returns 0 rather than a truncated size, which could look valid and lead to a buffer that is
    // too small.
    int32_t NarrowSize(int64_t size)
    {
        return size > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(size);
    }
}

int32_t GetBytesFromTextureFormat(TextureFormat format)
{
    if (format >= 0 && format < 62)
        return kBytesPerPixel[format];
    // The value 1000 lies far outside the table and is handled by itself; other values out of
    // range give 0.
    return format == kTexFormatABGR32 ? 4 : 0;
}

int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format)
{
    // Widened before multiplying: 600000000 pixels of 4 bytes are 2400000000 bytes, which
    // NarrowSize turns into 0.
    return NarrowSize(static_cast<int64_t>(width) * GetBytesFromTextureFormat(format));
}

// Returns a reference to a constant that lives as long as the program. Formats without a case,
// among them the compressed ones, R16 and Packed16, get the RGBA32 layout, so callers have to rule
// them out first.
const TextureFormatDescriptor& GetTextureFormatDescriptor(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return kAlpha8;
        case kTexFormatARGB16: return kARGB16;
        case kTexFormatRGB24: return kRGB24;
        case kTexFormatARGB32: return kARGB32;
        case kTexFormatARGBFloat: return kARGBFloat;
        case kTexFormatRGB16: return kRGB16;
        case kTexFormatBGR24: return kBGR24;
        case kTexFormatRGBA16: return kRGBA16;
        case kTexFormatBGRA32: return kBGRA32;
        case kTexFormatRHalf: return kRHalf;
        case kTexFormatRGHalf: return kRGHalf;
        case kTexFormatRGBAHalf: return kRGBAHalf;
        case kTexFormatRFloat: return kRFloat;
        case kTexFormatRGFloat: return kRGFloat;
        case kTexFormatRGBAFloat: return kRGBAFloat;
        case kTexFormatRGBFloat: return kRGBFloat;
        case kTexFormatABGR32: return kABGR32;
        default: return kRGBA32;
    }
}

// Leaves out 0, the crunched formats and the two formats marked as images only (23 and 1000).
bool IsValidTextureFormat(TextureFormat f)
{
    return InRange(f, 1, 22) || InRange(f, 30, 36) || InRange(f, 41, 61);
}

// Includes the crunched values 28 and 29, which IsValidTextureFormat rejects, so compressed does
// not imply valid.
bool IsCompressedTextureFormat(TextureFormat f)
{
    return InRange(f, 10, 12) || InRange(f, 28, 36) || InRange(f, 41, 59);
}

bool IsHalfTextureFormat(TextureFormat f)
{
    return InRange(f, 15, 17);
}

// Covers the 32-bit float formats only; the half formats 15 to 17 are tested separately and the
// two sets do not overlap.
bool IsFloatTextureFormat(TextureFormat f)
{
    return f == 6 || InRange(f, 18, 20) || f == 23;
}

bool HasAlphaTextureFormat(TextureFormat f)
{
    switch (f)
    {
        case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14:
        case 17: case 20: case 31: case 33: case 36: case 46: case 47:
            return true;
        default:
            // The ASTC formats with alpha, which follow the six RGB ones.
            return InRange(f, 54, 59);
    }
}

// Uncompressed formats only, without R16 and the reserved values.
bool IsImageDataFormat(TextureFormat f)
{
    return InRange(f, 1, 8) || InRange(f, 13, 21) || f == 23 || f == kTexFormatABGR32;
}

bool IsASTCTextureFormat(TextureFormat f)
{
    return InRange(f, 48, 59);
}

bool IsPVRTCTextureFormat(TextureFormat f)
{
    return InRange(f, 30, 33);
}

bool IsETCTextureFormat(TextureFormat f)
{
    return f == kTexFormatETC1_RGB || InRange(f, 45, 47);
}

// A result of 1 does not mean uncompressed: PVRTC and ASTC get it too.
int32_t GetTextureFormatBlockAlignment(TextureFormat f)
{
    return (InRange(f, 10, 12) || InRange(f, 34, 36) || InRange(f, 41, 47)) ? 4 : 1;
}

int32_t GetMinimumDecodeSize(TextureFormat f)
{
    // The 2-bit PVRTC formats need 16 and the 4-bit ones 8, equal to the smallest widths that
    // CalculateImageSize64 counts for them.
    if (f == 30 || f == 31)
        return 16;
    if (f == 32 || f == 33)
        return 8;
    if (InRange(f, 10, 12) || InRange(f, 34, 36) || InRange(f, 41, 47))
        return 4;
    return 1;
}

int32_t GetASTCBlockEdge(TextureFormat f)
{
    static constexpr int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
    if (!IsASTCTextureFormat(f))
        return 0;
    // The RGB and RGBA runs list the same six edges in the same order, so the remainder serves
    // both: 57 gives 9 % 6 = 3 and edge 8. The test above keeps the index from going negative.
    return kEdges[(f - 48) % 6];
}

int64_t CalculateImageSize64(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t w = width;
    const int64_t h = height;
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatATC_RGB:
            // Partly covered blocks count in full: 5 x 5 texels of DXT1 take 2 * 2 * 8 = 32 bytes.
            return Product(CeilDiv(w, 4), CeilDiv(h, 4), 8);
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatATC_RGBA:
            return Product(CeilDiv(w, 4), CeilDiv(h, 4), 16);
        case kTexFormatPVRTC2_RGB:
        case kTexFormatPVRTC2_RGBA:
            // Small images are charged for the minimum area: 4 x 4 texels count as 16 x 8 at 2
            // bits, which is 32 bytes.
            return CeilDiv(Product(std::max<int64_t>(h, 8), std::max<int64_t>(w, 16), 2), 8);
        case kTexFormatPVRTC4_RGB:
        case kTexFormatPVRTC4_RGBA:
            return CeilDiv(Product(std::max<int64_t>(h, 8), std::max<int64_t>(w, 8), 4), 8);
        case kTexFormatETC1_RGB:
        case kTexFormatEAC_R:
        case kTexFormatEAC_R_Signed:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGB_A1:
            // Not extended to whole blocks: sizes of stored data depend on it.
            return CeilDiv(Product(std::max<int64_t>(h, 4), std::max<int64_t>(w, 4), 4), 8);
        case kTexFormatEAC_RG:
        case kTexFormatEAC_RG_Signed:
        case kTexFormatETC2_RGBA:
            // One byte per texel, also not rounded up to blocks: 6 x 6 gives 36 bytes, not the 64
            // of four whole blocks.
            return Product(std::max<int64_t>(h, 4), std::max<int64_t>(w, 4), 1);
        case kTexFormatPacked16:
            return Product(w, h, 2);
        default:
            break;
    }
    if (IsASTCTextureFormat(format))
    {
        // Each block takes 16 bytes whatever its footprint: 100 x 50 texels with edge 12 need 9 *
        // 5 * 16 = 720 bytes.
        const int64_t n = GetASTCBlockEdge(format);
        return Product(CeilDiv(w, n), CeilDiv(h, n), 16);
    }
    // Formats with no known pixel size multiply by 0 and so report no data.
    return Product(w, h, GetBytesFromTextureFormat(format));
}

int32_t CalculateImageSize(int32_t width, int32_t height, TextureFormat format)
{
    return NarrowSize(CalculateImageSize64(width, height, format));
}

int32_t CalculateMipMapCount(int32_t width, int32_t height, int32_t depth)
{
    // floor(log2(x)) of the unsigned value, -1 for 0.
    auto highBit = [](uint32_t x) -> int32_t { return x == 0 ? -1 : 31 - __builtin_clz(x); };
    // The largest side sets the count: 256 x 64 x 1 gives 8 + 1 = 9 levels and a side of 100 gives
    // 6 + 1 = 7. Three zero sides give 0.
    const int32_t m = std::max({highBit(static_cast<uint32_t>(width)), highBit(static_cast<uint32_t>(height)),
                                highBit(static_cast<uint32_t>(depth))});
    return m + 1;
}

int64_t CalculateMipChainSize64(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    // Negative sizes are refused like zero ones rather than read as 1-wide levels.
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    int64_t total = 0;
    // Each level is sized on its own because small levels still take whole blocks: 8 x 8 DXT1 with
    // 4 levels is 32 + 8 + 8 + 8 = 56 bytes. Levels past the end of the chain count as 1 x 1.
    for (int32_t i = 0; i < mipCount; ++i)
    {
        // Shifting a 32-bit value by 32 or more is undefined; such levels are 1 wide.
        const int32_t w = i < 31 ? std::max(1, width >> i) : 1;
        const int32_t h = i < 31 ? std::max(1, height >> i) : 1;
        const int64_t level = CalculateImageSize64(w, h, format);
        // Compares with the room that is left, since adding first could overflow.
        if (level > std::numeric_limits<int64_t>::max() - total)
            return std::numeric_limits<int64_t>::max();
        total += level;
    }
    return total;
}

int32_t CalculateMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    return NarrowSize(CalculateMipChainSize64(width, height, format, mipCount));
}

// Passes a depth of 1, so only width and height decide the number of levels.
int32_t CalculateFullMipChainSize(int32_t width, int32_t height, TextureFormat format)
{
    return CalculateMipChainSize(width, height, format, CalculateMipMapCount(width, height, 1));
}

// This and the next two functions take render texture format numbers, which are not TextureFormat
// values.
bool IsRenderTextureFormatWithoutAnisotropy(int32_t f)
{
    return f == 1 || f == 3;
}

bool IsHalfFilterRestrictedRenderTextureFormat(int32_t f)
{
    return f == 1 || f == 2 || f == 3 || f == 13 || f == 15;
}

// Shares no value with the half set above, so a format depends on at most one of the two filtering
// caps.
bool IsFloatFilterRestrictedRenderTextureFormat(int32_t f)
{
    return f == 11 || f == 12 || f == 14;
}
