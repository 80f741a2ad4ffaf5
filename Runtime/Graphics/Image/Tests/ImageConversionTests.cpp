/*
 * Checks pixel format conversion done by ImageReference::BlitImage in copy mode, comparing exact
 * bytes or bit patterns with no tolerance. Small helpers turn words and floats into raw pixel
 * bytes, push one pixel through a blit, and read the result back as floats or halves. The first
 * two tests pin hand-computed results for single pixels. The later ones sweep whole value ranges
 * through an intermediate format and back, or compare a direct conversion with one that goes
 * through ARGB32. Each test builds its own images, so the tests share only the constant format
 * list and can run in any order.
 */
#include "Runtime/Graphics/Image/HalfFloat.h"
#include "Runtime/Graphics/Image/ImageReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // One pixel of the given format converted into another by a mode-0 blit.
    std::vector<uint8_t> ConvertPixel(TextureFormat from, const std::vector<uint8_t>& pixel, TextureFormat to)
    {
        std::vector<uint8_t> src(pixel);
        // The 0xEE fill makes a blit that writes nothing visible: the case converting Packed16 to
        // RGB16 expects these bytes to be still there.
        std::vector<uint8_t> dst(GetBytesFromTextureFormat(to), 0xEE);
        // With one pixel per row, the row stride equals the bytes of a single pixel.
        ImageReference s(1, 1, GetBytesFromTextureFormat(from), from, src.data());
        ImageReference d(1, 1, GetBytesFromTextureFormat(to), to, dst.data());
        d.BlitImage(s, kImageBlitCopy);
        return dst;
    }

    // Puts the low byte first, the memory order of a 16-bit pixel on a little-endian machine;
    // 0xF0A5 becomes {0xA5, 0xF0}.
    std::vector<uint8_t> Word(uint16_t w)
    {
        return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    }

    std::vector<uint8_t> Floats(std::initializer_list<float> values)
    {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    }

    // The byte count must be a multiple of 4: the division drops a remainder, while the copy takes
    // all the bytes.
    std::vector<float> AsFloats(const std::vector<uint8_t>& bytes)
    {
        std::vector<float> f(bytes.size() / 4);
        std::memcpy(f.data(), bytes.data(), bytes.size());
        return f;
    }

    std::vector<uint16_t> AsHalves(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint16_t> h(bytes.size() / 2);
        std::memcpy(h.data(), bytes.data(), bytes.size());
        return h;
    }

    // A row of the conversion table. Both pixel and expected are raw bytes in memory order, so an
    // ARGB32 entry reads a, r, g, b; name is printed when the row fails.
    struct ConversionCase
    {
        const char* name;
        TextureFormat from;
        std::vector<uint8_t> pixel;
        TextureFormat to;
        std::vector<uint8_t> expected;
    };

    TEST(ImageConversion, IntegerChannelRules)
    {
        // Widening repeats the top bits: 5-bit 16 gives (16 << 3) | (16 >> 2) = 132, and 6-bit 33
        // gives (33 << 2) | (33 >> 4) = 134. Narrowing drops low bits: 128 >> 2 = 32 in green and
        // 255 >> 3 = 31 in red make 0xFC00. Floats are clamped to 0..1 and rounded, so 0.5 * 255 =
        // 127.5 becomes 128 and 1/510 becomes 1. Channels a float or half source lacks read as 1,
        // which is why RFloat yields 255 in green, blue and alpha.
        const ConversionCase cases[] = {
            {"565 white", kTexFormatRGB16, Word(0xFFFF), kTexFormatRGB24, {255, 255, 255}},
            {"24 to 565 truncates", kTexFormatRGB24, {255, 128, 0}, kTexFormatRGB16, Word(0xFC00)},
            {"4444 widens by 17", kTexFormatARGB16, Word(0xF0A5), kTexFormatARGB32, {255, 0, 170, 85}},
            {"alpha8 is black", kTexFormatAlpha8, {200}, kTexFormatRGBA32, {0, 0, 0, 200}},
            {"to alpha8 without alpha", kTexFormatRGB24, {1, 2, 3}, kTexFormatAlpha8, {255}},
            {"565 replication", kTexFormatRGB16, Word((16 << 11) | (33 << 5) | 1), kTexFormatARGB32,
             {255, 132, 134, 8}},
            {"4444 to 565", kTexFormatRGBA16, Word(0x8F3C), kTexFormatRGB16,
             Word(((0x88 >> 3) << 11) | ((0xFF >> 2) << 5) | (0x33 >> 3))},
            {"reorder BGRA to ABGR", kTexFormatBGRA32, {1, 2, 3, 4}, kTexFormatABGR32, {4, 1, 2, 3}},
            {"BGR24 to RGBA32", kTexFormatBGR24, {1, 2, 3}, kTexFormatRGBA32, {3, 2, 1, 255}},
            {"ARGB32 to ARGB16 truncates", kTexFormatARGB32, {0x1F, 0xFF, 0x80, 0x0F}, kTexFormatARGB16,
             Word(0x1F80)},
            {"no alpha gives 15", kTexFormatRGB24, {0, 0, 0}, kTexFormatRGBA16, Word(0x000F)},
            {"Packed16 has no converter", kTexFormatPacked16, {1, 2}, kTexFormatRGB16, {0xEE, 0xEE}},
            {"Packed16 to itself copies", kTexFormatPacked16, {1, 2}, kTexFormatPacked16, {1, 2}},
            {"float to bytes", kTexFormatRGBAFloat, Floats({1.5f, -0.2f, 0.5f, 1.0f}), kTexFormatRGBA32,
             {255, 0, 128, 255}},
            {"float NaN to bytes", kTexFormatRGBAFloat,
             Floats({std::numeric_limits<float>::quiet_NaN(), 0.2f, 1.0f / 510.0f, -std::numeric_limits<float>::infinity()}),
             kTexFormatARGB32, {0, 0, 51, 1}},
            {"NaN is 0", kTexFormatRFloat, Floats({std::numeric_limits<float>::quiet_NaN()}), kTexFormatARGB32,
             {255, 0, 255, 255}},
            {"RFloat to ARGB32", kTexFormatRFloat, Floats({0.5f}), kTexFormatARGB32, {255, 128, 255, 255}},
            {"half to 565", kTexFormatRHalf, Word(0x3800), kTexFormatRGB16, Word((16 << 11) | (63 << 5) | 31)},
        };
        for (const ConversionCase& c : cases)
            EXPECT_EQ(c.expected, ConvertPixel(c.from, c.pixel, c.to)) << c.name;
    }

    // Values outside 0..1 pass between float formats unclamped. In the rounding case, 1 + 2^-11
    // lies midway between the halves 0x3C00 and 0x3C01; expecting 0x3C01 pins that this tie goes
    // up, not to the even neighbour.
    TEST(ImageConversion, FloatChannelsMoveByName)
    {
        EXPECT_EQ((std::vector<float>{0.5f, 1, 1, 1}),
                  AsFloats(ConvertPixel(kTexFormatRFloat, Floats({0.5f}), kTexFormatRGBAFloat)));
        // ARGBFloat stores a, r, g, b.
        EXPECT_EQ((std::vector<float>{2, 3, 4, 1}),
                  AsFloats(ConvertPixel(kTexFormatARGBFloat, Floats({1, 2, 3, 4}), kTexFormatRGBAFloat)));
        // The blue value 9 has no place in the destination and is dropped.
        EXPECT_EQ((std::vector<float>{7, 8}),
                  AsFloats(ConvertPixel(kTexFormatRGBFloat, Floats({7, 8, 9}), kTexFormatRGFloat)));
        // Float to half rounds (and -0 becomes +0); half to half copies bits, so -0 survives.
        EXPECT_EQ((std::vector<uint16_t>{0x3C01, 0x0000}),
                  AsHalves(ConvertPixel(kTexFormatRGFloat, Floats({1.0f + std::ldexp(1.0f, -11), -0.0f}),
                                        kTexFormatRGHalf)));
        // 0x3C00 is 1.0 as a half, the fill for the three channels the source lacks.
        EXPECT_EQ((std::vector<uint16_t>{0x8000, 0x3C00, 0x3C00, 0x3C00}),
                  AsHalves(ConvertPixel(kTexFormatRHalf, Word(0x8000), kTexFormatRGBAHalf)));
        // The source bytes are a = 128, r = 255, g = 0, b = 255, so alpha moves from first to last
        // place.
        EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 1.0f, 128.0f / 255.0f}),
                  AsFloats(ConvertPixel(kTexFormatARGB32, {128, 255, 0, 255}, kTexFormatRGBAFloat)))
            << "integer to float scales by 1/255 with 255 exactly 1";
        // Alpha8 is black through the integer rules.
        EXPECT_EQ((std::vector<uint16_t>{0x0000, 0x0000, 0x0000, 0x3C00}),
                  AsHalves(ConvertPixel(kTexFormatAlpha8, {255}, kTexFormatRGBAHalf)));
        // Unlike RHalf above, the black here comes from the pixel itself; just the missing alpha
        // is filled with 1.
        EXPECT_EQ((std::vector<uint16_t>{0x0000, 0x0000, 0x0000, 0x3C00}),
                  AsHalves(ConvertPixel(kTexFormatRGB24, {0, 0, 0}, kTexFormatRGBAHalf)));
    }

    // Packed16 is left out because a blit from it to another format leaves the destination
    // untouched, which would make a comparison of results meaningless.
    const TextureFormat kAllImageFormats[] = {
        kTexFormatAlpha8,  kTexFormatARGB16,  kTexFormatRGB24,    kTexFormatRGBA32,  kTexFormatARGB32,
        kTexFormatARGBFloat, kTexFormatRGB16, kTexFormatBGR24,    kTexFormatRGBA16,  kTexFormatBGRA32,
        kTexFormatRHalf,   kTexFormatRGHalf,  kTexFormatRGBAHalf, kTexFormatRFloat,  kTexFormatRGFloat,
        kTexFormatRGBAFloat, kTexFormatRGBFloat, kTexFormatABGR32};

    // Every byte value survives a trip from an 8-bit format through any format
    // holding those channels at 8 bits or more, and back.
    TEST(ImageConversion, RoundTripsThroughWiderFormats)
    {
        std::vector<uint8_t> source(256 * 4);
        // The factors 7 and 13 are odd, so modulo 256 each channel takes all 256 byte values once,
        // in a different order per channel. This exposes swapped channels: pixel 1 is {1, 254, 7,
        // 18}.
        for (int i = 0; i < 256; ++i)
        {
            source[i * 4 + 0] = static_cast<uint8_t>(i);
            source[i * 4 + 1] = static_cast<uint8_t>(255 - i);
            source[i * 4 + 2] = static_cast<uint8_t>(i * 7);
            source[i * 4 + 3] = static_cast<uint8_t>(i * 13 + 5);
        }
        const ImageReference src(256, 1, 256 * 4, kTexFormatARGB32, source.data());
        // A half is enough for 8 bits: below 1.0 its rounding error is at most 2^-12, about 0.06
        // of a 1/255 step, so rounding on the way back finds the same byte.
        const TextureFormat wide[] = {kTexFormatRGBA32, kTexFormatBGRA32, kTexFormatABGR32, kTexFormatARGBFloat,
                                      kTexFormatRGBAFloat, kTexFormatRGBAHalf};
        for (TextureFormat f : wide)
        {
            ImageBuffer middle(256, 1, f);
            middle.BlitImage(src, kImageBlitCopy);
            std::vector<uint8_t> back(256 * 4, 0);
            ImageReference(256, 1, 256 * 4, kTexFormatARGB32, back.data()).BlitImage(middle, kImageBlitCopy);
            EXPECT_EQ(source, back) << "through format " << f;
        }
    }

    // Narrow formats: converting to ARGB32 and back gives the same pixel for every value.
    TEST(ImageConversion, RoundTripsOfNarrowFormatsAreExact)
    {
        for (TextureFormat f : {kTexFormatRGB16, kTexFormatARGB16, kTexFormatRGBA16})
        {
            // Holds each 16-bit pattern once, as a 256 x 256 image with rows of 256 * 2 = 512
            // bytes.
            std::vector<uint8_t> all(65536 * 2);
            for (uint32_t v = 0; v < 65536; ++v)
            {
                all[v * 2] = static_cast<uint8_t>(v);
                all[v * 2 + 1] = static_cast<uint8_t>(v >> 8);
            }
            const ImageReference src(256, 256, 512, f, all.data());
            // The trip is exact because truncation undoes bit repetition: 5-bit 16 widens to 132,
            // and 132 >> 3 is 16 again.
            for (TextureFormat mid : {kTexFormatARGB32, kTexFormatRGBAFloat, kTexFormatRGBAHalf})
            {
                ImageBuffer wide(256, 256, mid);
                wide.BlitImage(src, kImageBlitCopy);
                std::vector<uint8_t> back(all.size(), 0);
                ImageReference(256, 256, 512, f, back.data()).BlitImage(wide, kImageBlitCopy);
                EXPECT_EQ(all, back) << "format " << f << " through " << mid;
            }
        }
        // Every half survives a trip through RGBAFloat (except -0, which encodes as +0).
        std::vector<uint16_t> halves(65536);
        // Infinities and NaN patterns stay in the set; just 0x8000 is replaced, so zero occurs
        // twice.
        for (uint32_t v = 0; v < 65536; ++v)
            halves[v] = static_cast<uint16_t>(v == 0x8000 ? 0 : v);
        const ImageReference src(65536, 1, 65536 * 2, kTexFormatRHalf, halves.data());
        ImageBuffer wide(65536, 1, kTexFormatRGBAFloat);
        wide.BlitImage(src, kImageBlitCopy);
        std::vector<uint16_t> back(65536, 0);
        ImageReference(65536, 1, 65536 * 2, kTexFormatRHalf, back.data()).BlitImage(wide, kImageBlitCopy);
        // Comparing as integers checks the bits, including NaN payloads; as floats, a NaN would
        // not equal itself.
        EXPECT_EQ(halves, back);
    }

    // The conversion of every pair agrees with going through ARGB32 in two steps.
    TEST(ImageConversion, EveryPairMatchesTwoStepsThroughARGB32)
    {
        // 64 pixels of 4 bytes make 256 bytes, and the odd factor 37 lets each byte value occur
        // once.
        std::vector<uint8_t> seed(64 * 4);
        for (size_t i = 0; i < seed.size(); ++i)
            seed[i] = static_cast<uint8_t>(i * 37 + 11);
        const ImageReference seedImage(64, 1, 64 * 4, kTexFormatARGB32, seed.data());
        for (TextureFormat from : kAllImageFormats)
        {
            // Float and half formats can hold values finer than 1/255 or beyond 0..1, which the
            // detour through 8-bit ARGB32 would not preserve.
            if (IsFloatTextureFormat(from) || IsHalfTextureFormat(from))
                continue;
            ImageBuffer src(64, 1, from);
            // Filling the source by a blit gives it pixels in its own layout, already reduced to
            // the precision it can hold.
            src.BlitImage(seedImage, kImageBlitCopy);
            for (TextureFormat to : kAllImageFormats)
            {
                if (IsFloatTextureFormat(to) || IsHalfTextureFormat(to))
                    continue;
                ImageBuffer direct(64, 1, to);
                direct.BlitImage(src, kImageBlitCopy);
                ImageBuffer argb(64, 1, kTexFormatARGB32);
                argb.BlitImage(src, kImageBlitCopy);
                ImageBuffer twoStep(64, 1, to);
                twoStep.BlitImage(argb, kImageBlitCopy);
                // The images are one row high, so comparing the bytes of a single row covers all
                // the pixels.
                EXPECT_EQ(0, std::memcmp(direct.GetImageData(), twoStep.GetImageData(), direct.GetRowBytes()))
                    << from << " -> " << to;
            }
        }
    }
}
