/*
 * Converts texels and rectangles between raw image memory and colour structs in byte or float
 * form, with wrapped, clamped and bilinear lookups on top. The rectangle and wrapped reads check
 * format and coordinates, locate the texel's bytes and hand them to UnpackColor32 or UnpackColorF;
 * SetPixels goes the other way through PackColorF. Compressed reads go through
 * DecompressImageRegion, where the installed decoder expands the covering blocks into a temporary
 * buffer owned by the returned DecompressedImageRegion. The decoder pointer is the one piece of
 * shared mutable state: until SetCompressedImageDecoder installs a non-null function, compressed
 * reads fail with a logged error.
 */
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/ImageFormatTraits.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/HalfFloat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
    const char* const kUnsupportedWriteFormat =
        "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
    // Also logged when a decode fails, when no decoder is installed and when ReadRectangle gets
    // null data, so this text in the log does not prove that the format itself is the cause.
    const char* const kUnsupportedReadFormat =
        "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one "
        "of supported compressed formats.";

    // Atomic because it may be replaced while other threads are reading pixels. It starts as null,
    // which HasCompressedImageDecoder reports as no support.
    std::atomic<CompressedImageDecoder> s_Decoder{nullptr};

    using ImageFormatTraits::Load16;
    using ImageFormatTraits::Store16;
    inline float LoadFloat(const uint8_t* p, int index)
    {
        // Copying through memcpy keeps the read valid for pixel addresses that are not 4-byte
        // aligned and avoids aliasing a byte buffer as float. The index counts 4-byte channels,
        // not bytes.
        float f;
        std::memcpy(&f, p + index * 4, 4);
        return f;
    }
    inline void StoreFloat(uint8_t* p, int index, float f)
    {
        std::memcpy(p + index * 4, &f, 4);
    }
    inline float LoadHalf(const uint8_t* p, int index)
    {
        // The index counts 2-byte channels, so channel 3 of a four-channel half pixel sits at byte
        // 6.
        return DecodeHalfFloat(Load16(p + index * 2));
    }
    inline void StoreHalf(uint8_t* p, int index, float f)
    {
        Store16(p + index * 2, FloatToHalfTruncating(f));
    }

    // Float to an n-bit unsigned value: clamped, scaled and rounded half up; NaN gives 0.
    inline uint32_t ToBits(float v, float scale)
    {
        // The test is written as a negation so that NaN, for which every comparison is false,
        // leaves here together with the negatives. Converting NaN to an integer further down would
        // be undefined.
        if (!(v >= 0.0f))
            return 0;
        // Catches infinity as well, so the cast below sees at most scale + 0.5, which truncates to
        // scale.
        if (v > 1.0f)
            return static_cast<uint32_t>(scale);
        // With scale 255, 0.5 becomes 127.5 + 0.5 = 128; with scale 31 it becomes 15.5 + 0.5 = 16.
        return static_cast<uint32_t>(v * scale + 0.5f);
    }
    inline uint8_t ToByte(float v)
    {
        return static_cast<uint8_t>(ToBits(v, 255.0f));
    }

    // Used by PackColor32 for its half and float targets. Multiplying by this rounds twice, once
    // for the reciprocal and once for the product, so a result may differ in the last bit from the
    // division in ByteToFloat.
    const float kInv255 = 1.0f / 255.0f;

    inline float ByteToFloat(uint8_t v)
    {
        return v / 255.0f;
    }

    ColorRGBAf BytesToFloat(const ColorRGBA32& c)
    {
        return ColorRGBAf(ByteToFloat(c.r), ByteToFloat(c.g), ByteToFloat(c.b), ByteToFloat(c.a));
    }

    // Formats whose pixels UnpackColorF decodes.
    bool IsReadableUncompressed(TextureFormat f)
    {
        // Keep this list in step with the cases of UnpackColorF. A format added there but not here
        // is still refused by GetPixelWrapped and GetPixelBilinear; one added here but not there
        // passes the check and then logs an error for each texel.
        switch (f)
        {
            case kTexFormatAlpha8: case kTexFormatARGB16: case kTexFormatRGB24: case kTexFormatRGBA32:
            case kTexFormatARGB32: case kTexFormatARGBFloat: case kTexFormatRGB16: case kTexFormatBGR24:
            case kTexFormatRGBA16: case kTexFormatBGRA32: case kTexFormatRHalf: case kTexFormatRGHalf:
            case kTexFormatRGBAHalf: case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBAFloat:
            case kTexFormatRGBFloat:
                return true;
            default:
                return false;
        }
    }

    // The coordinate rule, on 64-bit values so that far-away coordinates cannot overflow.
    int32_t MapCoordinate(int64_t c, int32_t size, bool clamp)
    {
        // An empty axis has no valid index; returning early also keeps the remainder below from
        // dividing by zero.
        if (size < 1)
            return 0;
        // Clamp mode repeats the edge texel: with size 4, -1 maps to 0 and 5 maps to 3.
        if (clamp)
            return static_cast<int32_t>(std::clamp<int64_t>(c, 0, size - 1));
        // Repeat mode. The C++ remainder takes the sign of the dividend, so a negative result is
        // shifted up by one size: with size 4, -1 % 4 is -1 and becomes 3, while 5 becomes 1.
        int64_t m = c % size;
        if (m < 0)
            m += size;
        return static_cast<int32_t>(m);
    }

    // floor() of a texel coordinate as an integer; NaN becomes 0 and huge values saturate.
    int64_t FloorToInt(float v)
    {
        // NaN is the one value that differs from itself. It has to be handled before the clamp and
        // the cast, neither of which has a useful result for it.
        if (!(v == v))
            return 0;
        const double f = std::floor(static_cast<double>(v));
        // The limits lie beyond the int32_t range yet far inside int64_t, so the cast is defined
        // even for infinity, and callers can add 1 to the result without overflow.
        return static_cast<int64_t>(std::clamp(f, -4.0e9, 4.0e9));
    }

    // Assumes tightly packed rows with no padding and coordinates already inside the image;
    // nothing is checked here. For RGB24 at 3 bytes per pixel and width 5, texel (2, 1) is at byte
    // (1 * 5 + 2) * 3 = 21.
    const uint8_t* PixelAt(const uint8_t* data, int32_t width, TextureFormat format, int32_t x, int32_t y)
    {
        // Widening before the multiplication keeps the offset from overflowing 32 bits on large
        // images.
        const size_t bpp = static_cast<size_t>(GetBytesFromTextureFormat(format));
        return data + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * bpp;
    }

    // PVRTC is left out because DecompressImageRegion expands the whole image for it, whatever
    // region is asked for, which would be the cost of each single texel read.
    bool IsDecodedForPixelReads(TextureFormat f)
    {
        return IsETCTextureFormat(f) || IsASTCTextureFormat(f);
    }

    // Decodes one texel of a compressed image; false when it cannot be decoded.
    bool DecodeTexel(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                     ColorRGBAf& out)
    {
        // Asks for a 1 by 1 region, which still decodes the full block around the texel. The
        // buffer is released when region goes out of scope, so the colour is copied out first.
        DecompressedImageRegion region = DecompressImageRegion(data, width, height, format, x, y, 1, 1);
        if (!region.IsValid())
            return false;
        const int32_t n = region.GetBlockSize();
        // The buffer starts at the corner of the block that holds the texel, so the remainders
        // give the position within it. With 4 by 4 blocks, texel (6, 5) is at column 2, row 1,
        // index 1 * 4 + 2 = 6.
        out = BytesToFloat(region.GetBlock()[(y % n) * region.GetBlockWidth() + (x % n)]);
        return true;
    }

    // Logs the out-of-bounds message; the later failing test wins.
    bool CheckRectangle(int32_t width, int32_t height, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
    {
        // Summed in 64 bits, so a large x plus a large width cannot wrap round and pass the test.
        const int64_t right = static_cast<int64_t>(x) + blockWidth;
        const int64_t top = static_cast<int64_t>(y) + blockHeight;
        if (!(x < 0 || y < 0 || right < 0 || top < 0 || right > width || top > height))
            return true;
        // The plain text is the fallback; the tests below overwrite it with the numbers involved.
        // Reading 4 columns from x = 6 in an image 8 wide reports (6 + 4 > 8).
        char message[256] = "Texture rectangle is out of bounds";
        if (x < 0)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        if (y < 0)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        if (right > width)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth,
                          width);
        if (top > height)
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y,
                          blockHeight, height);
        ErrorString(message);
        return false;
    }

    // Shared body of GetPixels and GetPixels32. Store(outIndex, pixelPointer) or StoreDecoded(outIndex, rgba32).
    template <class Out>
    bool ReadRectangle(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                       int32_t blockWidth, int32_t blockHeight, Out* out)
    {
        // The arguments are checked in the order size, bounds, data, format, and the first failure
        // decides the message. Each failing path returns before the first write, so out is
        // untouched when the result is false.
        if (blockWidth <= 0 || blockHeight <= 0)
        {
            ErrorString("Width and height must be positive");
            return false;
        }
        if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
            return false;
        if (data == nullptr)
        {
            ErrorString(kUnsupportedReadFormat);
            return false;
        }
        // Output rows are packed at blockWidth, not at the image width, so out must have room for
        // blockWidth * blockHeight elements.
        const size_t count = static_cast<size_t>(blockWidth);
        if (IsCompressedTextureFormat(format))
        {
            const bool wholeImage = x == 0 && y == 0 && blockWidth == width && blockHeight == height;
            // ETC can be decoded for a rectangle at any position. PVRTC is taken only when the
            // request covers the full image, because its decoded buffer starts at the image origin
            // and not at x, y. Other compressed formats fall through to the error.
            if (IsETCTextureFormat(format) || (IsPVRTCTextureFormat(format) && wholeImage))
            {
                DecompressedImageRegion region =
                    DecompressImageRegion(data, width, height, format, x, y, blockWidth, blockHeight);
                if (region.IsValid())
                {
                    const int32_t n = region.GetBlockSize();
                    for (int32_t r = 0; r < blockHeight; ++r)
                    {
                        // The decoded buffer begins on a block boundary at or before x, y, so the
                        // remainders skip the leading texels that were not asked for. With 4 by 4
                        // blocks and x = 6, the copy starts at column 2. For PVRTC the block size
                        // is 1 and both remainders are 0.
                        const ColorRGBA32* src =
                            region.GetBlock() + static_cast<size_t>(y % n + r) * region.GetBlockWidth() + x % n;
                        Out* dst = out + static_cast<size_t>(r) * count;
                        for (int32_t c = 0; c < blockWidth; ++c)
                        {
                            // Chosen at compile time, since only one of the two assignments
                            // type-checks for a given Out.
                            if constexpr (std::is_same_v<Out, ColorRGBA32>)
                                dst[c] = src[c];
                            else
                                dst[c] = BytesToFloat(src[c]);
                        }
                    }
                    return true;
                }
            }
            ErrorString(kUnsupportedReadFormat);
            return false;
        }
        switch (format)
        {
            // This list is narrower than what UnpackColorF can decode: RFloat and RGB24's reversed
            // sibling BGR24, for instance, can be read one texel at a time but are refused here.
            case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
            case kTexFormatRGB16: case kTexFormatBGRA32: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat:
                break;
            default:
                ErrorString(kUnsupportedReadFormat);
                return false;
        }
        for (int32_t r = 0; r < blockHeight; ++r)
        {
            Out* dst = out + static_cast<size_t>(r) * count;
            for (int32_t c = 0; c < blockWidth; ++c)
            {
                const uint8_t* p = PixelAt(data, width, format, x + c, y + r);
                if constexpr (std::is_same_v<Out, ColorRGBA32>)
                {
                    // Half and float pixels are decoded to float and then converted to bytes, the
                    // same route UnpackColor32 takes for them.
                    if (format == kTexFormatRGBAFloat || format == kTexFormatRGBAHalf)
                        dst[c] = ColorRGBA32::FromColorRGBAf(UnpackColorF(p, format));
                    else
                        dst[c] = UnpackColor32(p, format);
                }
                else
                {
                    dst[c] = UnpackColorF(p, format);
                }
            }
        }
        return true;
    }
}

// Writes one pixel at p, which must have room for the format's pixel size. Channels the format
// lacks are dropped, and an unsupported format logs an error and leaves the memory unchanged.
void PackColor32(uint8_t* p, TextureFormat format, const ColorRGBA32& c)
{
    switch (format)
    {
        case kTexFormatAlpha8:
            p[0] = c.a;
            break;
        case kTexFormatARGB16:
            // Each channel keeps its top four bits, which truncates, while PackColorF rounds. A
            // byte of 30 gives 30 >> 4 = 1 here, but 30 / 255 passed to PackColorF gives 1.76 +
            // 0.5, so 2.
            Store16(p, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
            break;
        case kTexFormatRGB24:
            p[0] = c.r; p[1] = c.g; p[2] = c.b;
            break;
        case kTexFormatRGBA32:
            p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
            break;
        case kTexFormatARGB32:
            p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b;
            break;
        case kTexFormatRGB16:
            // Green keeps six bits and red and blue five, filling the 16-bit word with red on top.
            // White gives 31, 63, 31, which is 0xFFFF.
            Store16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
            break;
        case kTexFormatBGR24:
            p[0] = c.b; p[1] = c.g; p[2] = c.r;
            break;
        case kTexFormatRGBA16:
            Store16(p, ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4));
            break;
        case kTexFormatBGRA32:
            p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a;
            break;
        case kTexFormatRHalf:
            // Bytes are scaled to the 0 to 1 range first, so a half or float image filled from
            // bytes holds normalised values.
            StoreHalf(p, 0, c.r * kInv255);
            break;
        case kTexFormatRGHalf:
            StoreHalf(p, 0, c.r * kInv255); StoreHalf(p, 1, c.g * kInv255);
            break;
        case kTexFormatRGBAHalf:
            StoreHalf(p, 0, c.r * kInv255); StoreHalf(p, 1, c.g * kInv255);
            StoreHalf(p, 2, c.b * kInv255); StoreHalf(p, 3, c.a * kInv255);
            break;
        case kTexFormatRFloat:
            StoreFloat(p, 0, c.r * kInv255);
            break;
        case kTexFormatRGFloat:
            StoreFloat(p, 0, c.r * kInv255); StoreFloat(p, 1, c.g * kInv255);
            break;
        case kTexFormatRGBAFloat:
            StoreFloat(p, 0, c.r * kInv255); StoreFloat(p, 1, c.g * kInv255);
            StoreFloat(p, 2, c.b * kInv255); StoreFloat(p, 3, c.a * kInv255);
            break;
        case kTexFormatRGBFloat:
            StoreFloat(p, 0, c.r * kInv255); StoreFloat(p, 1, c.g * kInv255); StoreFloat(p, 2, c.b * kInv255);
            break;
        case kTexFormatABGR32:
            p[0] = c.a; p[1] = c.b; p[2] = c.g; p[3] = c.r;
            break;
        default:
            ErrorString(kUnsupportedWriteFormat);
            break;
    }
}

// Float counterpart of PackColor32. Integer formats go through ToBits, so out-of-range input is
// clamped and NaN stored as 0; the 32-bit float formats store the values as given, including those
// outside 0 to 1.
void PackColorF(uint8_t* p, TextureFormat format, const ColorRGBAf& c)
{
    switch (format)
    {
        case kTexFormatAlpha8:
            p[0] = ToByte(c.a);
            break;
        case kTexFormatARGB16:
            // ToBits never exceeds the scale it is given, so each value fits its four bits and
            // cannot spill into the neighbouring channel when shifted.
            Store16(p, (ToBits(c.a, 15) << 12) | (ToBits(c.r, 15) << 8) | (ToBits(c.g, 15) << 4) | ToBits(c.b, 15));
            break;
        case kTexFormatRGB24:
            p[0] = ToByte(c.r); p[1] = ToByte(c.g); p[2] = ToByte(c.b);
            break;
        case kTexFormatRGBA32:
            p[0] = ToByte(c.r); p[1] = ToByte(c.g); p[2] = ToByte(c.b); p[3] = ToByte(c.a);
            break;
        case kTexFormatARGB32:
            p[0] = ToByte(c.a); p[1] = ToByte(c.r); p[2] = ToByte(c.g); p[3] = ToByte(c.b);
            break;
        case kTexFormatARGBFloat:
            StoreFloat(p, 0, c.a); StoreFloat(p, 1, c.r); StoreFloat(p, 2, c.g); StoreFloat(p, 3, c.b);
            break;
        case kTexFormatRGB16:
            Store16(p, (ToBits(c.r, 31) << 11) | (ToBits(c.g, 63) << 5) | ToBits(c.b, 31));
            break;
        case kTexFormatBGR24:
            p[0] = ToByte(c.b); p[1] = ToByte(c.g); p[2] = ToByte(c.r);
            break;
        case kTexFormatRGBA16:
            Store16(p, (ToBits(c.r, 15) << 12) | (ToBits(c.g, 15) << 8) | (ToBits(c.b, 15) << 4) | ToBits(c.a, 15));
            break;
        case kTexFormatBGRA32:
            p[0] = ToByte(c.b); p[1] = ToByte(c.g); p[2] = ToByte(c.r); p[3] = ToByte(c.a);
            break;
        case kTexFormatRHalf:
            StoreHalf(p, 0, c.r);
            break;
        case kTexFormatRGHalf:
            StoreHalf(p, 0, c.r); StoreHalf(p, 1, c.g);
            break;
        case kTexFormatRGBAHalf:
            StoreHalf(p, 0, c.r); StoreHalf(p, 1, c.g); StoreHalf(p, 2, c.b); StoreHalf(p, 3, c.a);
            break;
        case kTexFormatRFloat:
            StoreFloat(p, 0, c.r);
            break;
        case kTexFormatRGFloat:
            StoreFloat(p, 0, c.r); StoreFloat(p, 1, c.g);
            break;
        case kTexFormatRGBAFloat:
            StoreFloat(p, 0, c.r); StoreFloat(p, 1, c.g); StoreFloat(p, 2, c.b); StoreFloat(p, 3, c.a);
            break;
        case kTexFormatRGBFloat:
            StoreFloat(p, 0, c.r); StoreFloat(p, 1, c.g); StoreFloat(p, 2, c.b);
            break;
        case kTexFormatABGR32:
            p[0] = ToByte(c.a); p[1] = ToByte(c.b); p[2] = ToByte(c.g); p[3] = ToByte(c.r);
            break;
        default:
            ErrorString(kUnsupportedWriteFormat);
            break;
    }
}

// Shares the work with UnpackColorF: each calls the other for the formats it does not decode
// itself. The two sets of delegated formats must stay disjoint, or the calls would recurse without
// end.
ColorRGBA32 UnpackColor32(const uint8_t* p, TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8:
            // An alpha-only pixel reads as white with the stored alpha.
            return ColorRGBA32(255, 255, 255, p[0]);
        case kTexFormatARGB16:
        {
            const uint32_t w = Load16(p);
            // Multiplying by 17 copies the four bits into both halves of the byte, so the range
            // ends are exact: 0 stays 0, 8 becomes 136 and 15 becomes 255.
            return ColorRGBA32(((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17, ((w >> 12) & 15) * 17);
        }
        case kTexFormatRGB24:
            return ColorRGBA32(p[0], p[1], p[2], 255);
        case kTexFormatRGBA32:
            return ColorRGBA32(p[0], p[1], p[2], p[3]);
        case kTexFormatARGB32:
            return ColorRGBA32(p[1], p[2], p[3], p[0]);
        case kTexFormatRGB16:
        {
            const uint32_t w = Load16(p);
            const uint32_t r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
            // The top bits are repeated in the low bits left empty by the shift, so full intensity
            // reaches 255: for red, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. A plain
            // shift would stop at 248.
            return ColorRGBA32(static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                               static_cast<uint8_t>((b << 3) | (b >> 2)), 255);
        }
        case kTexFormatBGR24:
            return ColorRGBA32(p[2], p[1], p[0], 255);
        case kTexFormatRGBA16:
        {
            const uint32_t w = Load16(p);
            return ColorRGBA32(((w >> 12) & 15) * 17, ((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17);
        }
        case kTexFormatBGRA32:
            return ColorRGBA32(p[2], p[1], p[0], p[3]);
        case kTexFormatARGBFloat:
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGBFloat:
            return ColorRGBA32::FromColorRGBAf(UnpackColorF(p, format));
        default:
            ErrorString(kUnsupportedReadFormat);
            return ColorRGBA32();
    }
}

ColorRGBAf UnpackColorF(const uint8_t* p, TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGR24:
        case kTexFormatBGRA32:
            // These formats hold whole bytes, so going through UnpackColor32 loses nothing and
            // keeps the channel order in one place.
            return BytesToFloat(UnpackColor32(p, format));
        case kTexFormatARGB16:
        {
            // Packed 16-bit formats are scaled straight from their own bit width instead of being
            // widened to bytes first, which avoids an extra rounding step.
            const uint32_t w = Load16(p);
            const float k = 1.0f / 15.0f;
            return ColorRGBAf(((w >> 8) & 15) * k, ((w >> 4) & 15) * k, (w & 15) * k, ((w >> 12) & 15) * k);
        }
        case kTexFormatRGBA16:
        {
            const uint32_t w = Load16(p);
            const float k = 1.0f / 15.0f;
            return ColorRGBAf(((w >> 12) & 15) * k, ((w >> 8) & 15) * k, ((w >> 4) & 15) * k, (w & 15) * k);
        }
        case kTexFormatRGB16:
        {
            const uint32_t w = Load16(p);
            return ColorRGBAf(((w >> 11) & 31) * (1.0f / 31.0f), ((w >> 5) & 63) * (1.0f / 63.0f),
                              (w & 31) * (1.0f / 31.0f), 1.0f);
        }
        case kTexFormatARGBFloat:
            return ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
        case kTexFormatRHalf:
            // Channels that are not stored read as 1, green and blue included, so a red-only pixel
            // of 0 comes back as (0, 1, 1, 1) and not as black.
            return ColorRGBAf(LoadHalf(p, 0), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGHalf:
            return ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f);
        case kTexFormatRGBAHalf:
            return ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3));
        case kTexFormatRFloat:
            return ColorRGBAf(LoadFloat(p, 0), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGFloat:
            return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f);
        case kTexFormatRGBAFloat:
            return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
        case kTexFormatRGBFloat:
            return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f);
        default:
            ErrorString(kUnsupportedReadFormat);
            return ColorRGBAf();
    }
}

// Takes the row start from the image itself instead of computing it from the width, as PixelAt
// does. Neither the coordinates nor the format are checked first, so x and y must lie inside the
// image; an unsupported format logs an error and gives a default colour.
ColorRGBAf GetImagePixel(const ImageReference& image, int32_t x, int32_t y)
{
    const uint8_t* p = image.GetRowPtr(y) + static_cast<ptrdiff_t>(x) * GetBytesFromTextureFormat(image.GetFormat());
    return UnpackColorF(p, image.GetFormat());
}

// For compressed formats the answer depends on the decoder installed at the time of the call, so
// it can change and should not be cached across SetCompressedImageDecoder.
bool CanReadPixelsOfFormat(TextureFormat format)
{
    if (IsCompressedTextureFormat(format))
        return IsDecodedForPixelReads(format) && HasCompressedImageDecoder(format);
    return IsReadableUncompressed(format);
}

ColorRGBAf GetPixelWrapped(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                           int32_t x, int32_t y)
{
    // White is the result of each failure here, so a caller cannot tell a failed read from a white
    // texel by the value alone.
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CanReadPixelsOfFormat(format))
    {
        ErrorString(kUnsupportedReadFormat);
        return white;
    }
    // Missing pixels or an empty image give white without a log entry, unlike an unreadable
    // format.
    if (data == nullptr || width <= 0 || height <= 0)
        return white;
    // After these two lines the coordinates are inside the image, which both PixelAt and
    // DecompressImageRegion depend on.
    x = MapCoordinate(x, width, clamp);
    y = MapCoordinate(y, height, clamp);
    if (IsCompressedTextureFormat(format))
    {
        ColorRGBAf c;
        if (DecodeTexel(data, width, height, format, x, y, c))
            return c;
        ErrorString(kUnsupportedReadFormat);
        return white;
    }
    return UnpackColorF(PixelAt(data, width, format, x, y), format);
}

ColorRGBAf GetPixelBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                            float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // Readability is decided once for the whole footprint, so that interior and
    // border samples of one format never disagree.
    if (!CanReadPixelsOfFormat(format))
    {
        ErrorString(kUnsupportedReadFormat);
        return white;
    }
    if (data == nullptr || width <= 0 || height <= 0)
        return white;
    // There is no half-texel shift: a coordinate landing on a whole number returns that texel
    // unblended. With width 4, u = 0.5 gives x = 2, so column 2 has full weight.
    const float x = u * static_cast<float>(width);
    const float y = v * static_cast<float>(height);
    const int64_t x0 = FloorToInt(x);
    const int64_t y0 = FloorToInt(y);
    // Taken from the floor, so the fraction is also right for negatives: x = -0.4 gives x0 = -1
    // and a weight of 0.6 towards column 0.
    float fx = x - static_cast<float>(x0);
    float fy = y - static_cast<float>(y0);
    // NaN and coordinates saturated by FloorToInt leave a fraction outside 0 to 1; using 0 keeps
    // the blend from extrapolating. Exactly 1 is allowed, since a tiny negative x rounds to it and
    // then rightly selects column x0 + 1.
    if (!(fx >= 0.0f && fx <= 1.0f))
        fx = 0.0f;
    if (!(fy >= 0.0f && fy <= 1.0f))
        fy = 0.0f;

    ColorRGBAf texel[2][2]; // [j][i]: row y0 + j, column x0 + i
    bool decoded = false;
    // When the 2 by 2 footprint lies fully inside the image, one decode serves the four texels. At
    // a border the neighbours may wrap to the far side of the image, so they are decoded one by
    // one below.
    if (IsCompressedTextureFormat(format) && x0 >= 0 && x0 + 1 < width && y0 >= 0 && y0 + 1 < height)
    {
        const int32_t ix = static_cast<int32_t>(x0), iy = static_cast<int32_t>(y0);
        DecompressedImageRegion region = DecompressImageRegion(data, width, height, format, ix, iy, 2, 2);
        if (!region.IsValid())
        {
            ErrorString(kUnsupportedReadFormat);
            return white;
        }
        const int32_t n = region.GetBlockSize();
        // The buffer covers each block the footprint touches, so adding i and j to the remainders
        // stays inside it even across a block edge: with 4 by 4 blocks and ix = 3, the columns are
        // 3 and 4 of a buffer 8 wide.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                texel[j][i] = BytesToFloat(
                    region.GetBlock()[static_cast<size_t>(iy % n + j) * region.GetBlockWidth() + ix % n + i]);
        decoded = true;
    }
    if (!decoded)
    {
        for (int j = 0; j < 2; ++j)
        {
            // Each neighbour is mapped on its own, so at x0 = -1 with width 4 the columns are 3
            // and 0 when repeating, and 0 and 0 when clamping.
            const int32_t ty = MapCoordinate(y0 + j, height, clamp);
            for (int i = 0; i < 2; ++i)
            {
                const int32_t tx = MapCoordinate(x0 + i, width, clamp);
                if (IsCompressedTextureFormat(format))
                {
                    if (!DecodeTexel(data, width, height, format, tx, ty, texel[j][i]))
                    {
                        ErrorString(kUnsupportedReadFormat);
                        return white;
                    }
                }
                else
                {
                    texel[j][i] = UnpackColorF(PixelAt(data, width, format, tx, ty), format);
                }
            }
        }
    }
    // Weights of the nearer column and row. With fx = 0.25 and fy = 0.5 the four texels get 0.375,
    // 0.125, 0.375 and 0.125, which add up to 1.
    const float ix = 1.0f - fx, iy = 1.0f - fy;
    auto mix = [&](float c00, float c10, float c01, float c11) {
        return (c00 * ix + c10 * fx) * iy + (c01 * ix + c11 * fx) * fy;
    };
    // The first digit in the parameter names of mix is the column, while texel is indexed by row
    // first, so c10 takes texel[0][1]. Swapping the two would mirror the blend along the diagonal.
    return ColorRGBAf(mix(texel[0][0].r, texel[0][1].r, texel[1][0].r, texel[1][1].r),
                      mix(texel[0][0].g, texel[0][1].g, texel[1][0].g, texel[1][1].g),
                      mix(texel[0][0].b, texel[0][1].b, texel[1][0].b, texel[1][1].b),
                      mix(texel[0][0].a, texel[0][1].a, texel[1][0].a, texel[1][1].a));
}

// The type of out selects the float version of ReadRectangle; out must hold blockWidth *
// blockHeight colours.
bool GetPixels(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out)
{
    return ReadRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out);
}

bool GetPixels32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                 int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out)
{
    return ReadRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out);
}

// Writes a rectangle from a packed, row by row colour array. The checks come before the first
// write, so a false result means the image was not modified.
bool SetPixels(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, int32_t arraySize, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedWriteFormat);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // arraySize counts colours, not bytes. The product is formed in 64 bits so that large
    // dimensions cannot overflow into a small number and pass.
    if (static_cast<int64_t>(arraySize) < static_cast<int64_t>(blockWidth) * blockHeight || colors == nullptr)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    const int64_t right = static_cast<int64_t>(x) + blockWidth;
    const int64_t top = static_cast<int64_t>(y) + blockHeight;
    if (x < 0 || y < 0 || right < 0 || top < 0 || top > height || right > width)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    switch (format)
    {
        // Accepts fewer formats than PackColorF does; BGRA32 and ARGB16, for instance, are
        // refused. Testing once up front also prevents an error being logged for each pixel.
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatRGB16: case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf:
        case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBAFloat:
            break;
        default:
            ErrorString(kUnsupportedWriteFormat);
            return false;
    }
    if (data == nullptr)
        return false;
    const ColorRGBAf* src = colors;
    for (int32_t r = 0; r < blockHeight; ++r)
    {
        for (int32_t c = 0; c < blockWidth; ++c, ++src)
        {
            // Casting const away is valid because data was passed in as writable; PixelAt merely
            // returns an address inside it.
            uint8_t* p = const_cast<uint8_t*>(PixelAt(data, width, format, x + c, y + r));
            switch (format)
            {
                // The float formats are stored directly, giving the same bytes as PackColorF
                // without a second function call and switch per pixel.
                case kTexFormatRFloat: StoreFloat(p, 0, src->r); break;
                case kTexFormatRGFloat: StoreFloat(p, 0, src->r); StoreFloat(p, 1, src->g); break;
                case kTexFormatRGBAFloat:
                    StoreFloat(p, 0, src->r); StoreFloat(p, 1, src->g);
                    StoreFloat(p, 2, src->b); StoreFloat(p, 3, src->a);
                    break;
                default: PackColorF(p, format, *src); break;
            }
        }
    }
    return true;
}

void SetCompressedImageDecoder(CompressedImageDecoder decoder)
{
    // Pairs with the acquire load in GetCompressedImageDecoder: whatever the installing thread
    // wrote before this call is visible to a thread that sees the new pointer. Passing null turns
    // compressed reads off again.
    s_Decoder.store(decoder, std::memory_order_release);
}

CompressedImageDecoder GetCompressedImageDecoder()
{
    return s_Decoder.load(std::memory_order_acquire);
}

bool HasCompressedImageDecoder(TextureFormat format)
{
    if (GetCompressedImageDecoder() == nullptr)
        return false;
    // An installed decoder is taken to handle these three families; other compressed formats are
    // reported as undecodable whichever function is set.
    return IsPVRTCTextureFormat(format) || IsETCTextureFormat(format) || IsASTCTextureFormat(format);
}

DecompressedImageRegion::~DecompressedImageRegion()
{
    // The block belongs to this object and must be freed under the label it was allocated with in
    // DecompressImageRegion.
    if (m_Block != nullptr)
        TALVO_FREE(kMemTempAlloc, m_Block);
}

DecompressedImageRegion::DecompressedImageRegion(DecompressedImageRegion&& other) noexcept
    : m_Block(other.m_Block), m_BlockWidth(other.m_BlockWidth), m_BlockHeight(other.m_BlockHeight),
      m_BlockSize(other.m_BlockSize)
{
    // Ownership moves with the pointer. Without this reset both destructors would free the same
    // block.
    other.m_Block = nullptr;
}

DecompressedImageRegion& DecompressedImageRegion::operator=(DecompressedImageRegion&& other) noexcept
{
    // Without this test, moving an object into itself would free its block and leave it empty.
    if (this != &other)
    {
        if (m_Block != nullptr)
            TALVO_FREE(kMemTempAlloc, m_Block);
        m_Block = other.m_Block;
        m_BlockWidth = other.m_BlockWidth;
        m_BlockHeight = other.m_BlockHeight;
        m_BlockSize = other.m_BlockSize;
        other.m_Block = nullptr;
    }
    return *this;
}

// Returns the decoded texels of the blocks covering the region, as RGBA bytes, or a result without
// a block on failure. Nothing is logged here, so callers test IsValid and report the error
// themselves. The buffer usually starts before x, y, and GetBlockSize gives callers the divisor
// for finding their texel in it.
DecompressedImageRegion DecompressImageRegion(const uint8_t* data, int32_t width, int32_t height,
                                              TextureFormat format, int32_t x, int32_t y, int32_t regionWidth,
                                              int32_t regionHeight)
{
    DecompressedImageRegion result;
    // Held in a local so that one call uses the same function throughout, even if another thread
    // installs a different one between rows.
    const CompressedImageDecoder decoder = GetCompressedImageDecoder();
    if (decoder == nullptr || !HasCompressedImageDecoder(format) || data == nullptr || width <= 0 || height <= 0)
        return result;
    // PVRTC is expanded as a whole image and the region arguments are ignored. The buffer
    // therefore starts at texel (0, 0).
    if (IsPVRTCTextureFormat(format))
    {
        const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        uint8_t* block = static_cast<uint8_t*>(AllocateLabelled(size, 16, kMemTempAlloc,
                                                                 kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                                                 __LINE__));
        // Running out of memory is treated like a failed decode, since the allocation is asked to
        // return null.
        if (block == nullptr)
            return result;
        if (!decoder(format, width, height, data, width, height, block))
        {
            // result does not own the block until the assignment below, so it has to be freed by
            // hand here.
            TALVO_FREE(kMemTempAlloc, block);
            return result;
        }
        result.m_Block = block;
        result.m_BlockWidth = width;
        result.m_BlockHeight = height;
        // A block size of 1 makes the callers' remainders 0, which addresses the buffer correctly
        // only for a region starting at the image origin.
        result.m_BlockSize = 1;
        return result;
    }
    // The region must lie inside the image: the decoder reads only blocks that exist.
    if (x < 0 || y < 0 || regionWidth <= 0 || regionHeight <= 0 || static_cast<int64_t>(x) + regionWidth > width ||
        static_cast<int64_t>(y) + regionHeight > height)
        return result;
    // ASTC blocks span their footprint, not one texel: locate them by it.
    const int32_t n = IsASTCTextureFormat(format) ? GetASTCBlockEdge(format) : GetTextureFormatBlockAlignment(format);
    // The encoded size of a single n by n block decides between the two block sizes, 8 and 16
    // bytes.
    const int64_t blockBytes = CalculateImageSize64(n, n, format) > 8 ? 16 : 8;
    const int64_t alignedX = x - x % n;
    const int64_t alignedY = y - y % n;
    // The region grows left to a block edge and right to the next one. With n = 4, x = 6 and
    // regionWidth = 3, alignedX is 4 and alignedWidth is (3 + 2 + 3) / 4 * 4 = 8, covering texels
    // 4 to 11. This may pass the image edge, where the last block is still stored in full.
    const int64_t alignedWidth = (regionWidth + x % n + n - 1) / n * n;
    const int64_t alignedHeight = (regionHeight + y % n + n - 1) / n * n;
    // Rounded up because a partly filled block at the right edge is stored too: a width of 10 with
    // n = 4 takes 3 blocks. This is the source row length, so it must come from the image width
    // and not the region's.
    const int64_t blocksAcross = (static_cast<int64_t>(width) + n - 1) / n;
    const size_t size = static_cast<size_t>(alignedWidth * alignedHeight * 4);
    uint8_t* block = static_cast<uint8_t*>(
        AllocateLabelled(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (block == nullptr)
        return result;
    // Decodes one row of blocks at a time, because a region narrower than the image is not
    // contiguous in the source: each block row starts blocksAcross blocks after the previous one.
    for (int64_t row = 0; row < alignedHeight / n; ++row)
    {
        const int64_t blockRow = alignedY / n + row;
        const uint8_t* src = data + (blockRow * blocksAcross + alignedX / n) * blockBytes;
        // One block row fills n texel rows of the output, at 4 bytes per texel.
        uint8_t* dst = block + static_cast<size_t>(row * n * alignedWidth * 4);
        if (!decoder(format, static_cast<int32_t>(alignedWidth), n, src, static_cast<int32_t>(alignedWidth), n, dst))
        {
            // A failure in any row discards the rows already decoded, so callers never receive a
            // partly filled region.
            TALVO_FREE(kMemTempAlloc, block);
            return result;
        }
    }
    // From here the result owns the buffer, and its destructor frees it once the caller is done.
    result.m_Block = block;
    result.m_BlockWidth = static_cast<int32_t>(alignedWidth);
    result.m_BlockHeight = static_cast<int32_t>(alignedHeight);
    result.m_BlockSize = n;
    return result;
}
