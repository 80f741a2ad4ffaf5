/*
 * Pins down the numeric rules of the texture format functions: image and mip chain sizes, bytes
 * per texel, classification and channel layout. Image sizes run through one parameterised test fed
 * from a table, while the other tests call the functions directly with expected values written out
 * by hand. Some tests use raw format numbers, so a change to the enumeration's values must be
 * matched here. The tests share no state and can run in any order.
 */
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // The rows fill these fields by position, so their order matters. An expected 0 means that no
    // size can be given.
    struct SizeCase
    {
        int32_t width;
        int32_t height;
        TextureFormat format;
        int32_t expected;
    };

    // Adds nothing to the base class; it gives TEST_P its parameter type and ties the table to the
    // test.
    class ImageSizeTest : public ::testing::TestWithParam<SizeCase>
    {
    };

    TEST_P(ImageSizeTest, MatchesFormatRule)
    {
        const SizeCase& c = GetParam();
        EXPECT_EQ(c.expected, CalculateImageSize(c.width, c.height, c.format))
            << c.width << "x" << c.height << " format " << c.format;
    }

    // DXT, ATC and ASTC count whole blocks: 11 x 6 in 5 x 5 blocks is 3 * 2 * 16 = 96 bytes. ETC
    // and EAC raise each side to at least 4 and multiply by the bits per texel: 5 x 3 counts as 5
    // x 4 at 4 bits, or 10 bytes. PVRTC raises the sides to 8 x 8, or to 16 x 8 for 2 bits, so 1 x
    // 1 takes 32 bytes.
    INSTANTIATE_TEST_SUITE_P(Formats, ImageSizeTest, ::testing::Values(
        SizeCase{1, 1, kTexFormatDXT1, 8},
        SizeCase{5, 5, kTexFormatDXT1, 32},
        SizeCase{5, 5, kTexFormatDXT5, 64},
        SizeCase{7, 3, kTexFormatDXT3, 32},
        SizeCase{9, 1, kTexFormatATC_RGB, 24},
        SizeCase{4, 4, kTexFormatATC_RGBA, 16},
        SizeCase{1, 1, kTexFormatPVRTC2_RGB, 32},
        SizeCase{32, 32, kTexFormatPVRTC2_RGBA, 256},
        SizeCase{1, 1, kTexFormatPVRTC4_RGB, 32},
        SizeCase{16, 8, kTexFormatPVRTC4_RGBA, 64},
        SizeCase{1, 1, kTexFormatETC1_RGB, 8},
        SizeCase{6, 6, kTexFormatETC1_RGB, 18},
        SizeCase{5, 3, kTexFormatETC2_RGB_A1, 10},
        SizeCase{3, 3, kTexFormatEAC_R, 8},
        SizeCase{6, 6, kTexFormatETC2_RGBA, 36},
        SizeCase{2, 2, kTexFormatEAC_RG_Signed, 16},
        SizeCase{13, 13, kTexFormatASTC_RGB_12x12, 64},
        SizeCase{5, 5, kTexFormatASTC_RGBA_4x4, 64},
        SizeCase{11, 6, kTexFormatASTC_RGB_5x5, 96},
        SizeCase{10, 10, kTexFormatASTC_RGBA_10x10, 16},
        SizeCase{3, 5, kTexFormatPacked16, 30},
        SizeCase{3, 5, kTexFormatRGBAFloat, 240},
        SizeCase{7, 2, kTexFormatRGB24, 42},
        SizeCase{7, 2, kTexFormatRGBFloat, 168},
        SizeCase{7, 2, kTexFormatABGR32, 56},
        SizeCase{4, 4, kTexFormatCrunchedRGB, 0},
        SizeCase{4, 4, kTexFormatCrunchedRGBA, 0},
        SizeCase{4, 4, kTexFormatReserved22, 0},
        SizeCase{4, 4, static_cast<TextureFormat>(77), 0},
        SizeCase{0, 4, kTexFormatRGBA32, 0},
        SizeCase{4, -1, kTexFormatDXT1, 0},
        SizeCase{-4, 4, kTexFormatPVRTC4_RGB, 0}));

    TEST(TextureFormat, BytesPerPixelTable)
    {
        // Entries 24 to 61 are not listed and are therefore zero, so the loop demands 0 for them
        // too. Entries 10 to 12 are block formats, for which the function also gives 0.
        const int32_t expected[62] = {0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 0, 12};
        for (int32_t f = 0; f < 62; ++f)
            EXPECT_EQ(expected[f], GetBytesFromTextureFormat(static_cast<TextureFormat>(f))) << f;
        EXPECT_EQ(4, GetBytesFromTextureFormat(kTexFormatABGR32));
        EXPECT_EQ(0, GetBytesFromTextureFormat(static_cast<TextureFormat>(-1)));
        EXPECT_EQ(0, GetBytesFromTextureFormat(static_cast<TextureFormat>(999)));
        EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(10, kTexFormatDXT5));
        EXPECT_EQ(30, GetRowBytesFromWidthAndFormat(10, kTexFormatBGR24));
    }

    TEST(TextureFormat, Predicates)
    {
        // The loop runs past both ends of the ranges. The sets do not nest: 22 is valid but
        // neither compressed nor image data, 23 is image data but not valid, and 28 and 29 are
        // compressed but not valid.
        for (int32_t v = -2; v < 64; ++v)
        {
            const TextureFormat f = static_cast<TextureFormat>(v);
            const bool valid = (v >= 1 && v <= 22) || (v >= 30 && v <= 36) || (v >= 41 && v <= 61);
            const bool compressed = (v >= 10 && v <= 12) || (v >= 28 && v <= 36) || (v >= 41 && v <= 59);
            const bool image = (v >= 1 && v <= 8) || (v >= 13 && v <= 21) || v == 23;
            EXPECT_EQ(valid, IsValidTextureFormat(f)) << v;
            EXPECT_EQ(compressed, IsCompressedTextureFormat(f)) << v;
            EXPECT_EQ(image, IsImageDataFormat(f)) << v;
            EXPECT_EQ(v >= 15 && v <= 17, IsHalfTextureFormat(f)) << v;
            EXPECT_EQ(v == 6 || (v >= 18 && v <= 20) || v == 23, IsFloatTextureFormat(f)) << v;
        }
        EXPECT_FALSE(IsValidTextureFormat(kTexFormatRGBFloat));
        EXPECT_FALSE(IsValidTextureFormat(kTexFormatABGR32));
        EXPECT_TRUE(IsImageDataFormat(kTexFormatABGR32));
        EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatR16));
        EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatASTC_RGBA_8x8));
        EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatASTC_RGB_8x8));
        EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatRGB16));
        EXPECT_EQ(4, GetTextureFormatBlockAlignment(kTexFormatEAC_RG));
        EXPECT_EQ(1, GetTextureFormatBlockAlignment(kTexFormatPVRTC4_RGB));
        EXPECT_EQ(1, GetTextureFormatBlockAlignment(kTexFormatASTC_RGB_4x4));
        // For PVRTC these equal the larger side of the smallest stored area, 16 x 8 or 8 x 8.
        EXPECT_EQ(16, GetMinimumDecodeSize(kTexFormatPVRTC2_RGBA));
        EXPECT_EQ(8, GetMinimumDecodeSize(kTexFormatPVRTC4_RGB));
        EXPECT_EQ(4, GetMinimumDecodeSize(kTexFormatETC2_RGBA));
        EXPECT_EQ(1, GetMinimumDecodeSize(kTexFormatASTC_RGB_12x12));
    }

    TEST(TextureFormat, DescriptorsAndFallback)
    {
        const TextureFormatDescriptor& rgba = GetTextureFormatDescriptor(kTexFormatRGBA32);
        // Comparing addresses shows that these formats share the RGBA32 descriptor itself. Its
        // bytesPerPixel is no size for them: Packed16 takes 2 bytes per texel where the descriptor
        // has 4, so it is absent from the loop at the end.
        EXPECT_EQ(&rgba, &GetTextureFormatDescriptor(kTexFormatR16));
        EXPECT_EQ(&rgba, &GetTextureFormatDescriptor(kTexFormatPacked16));
        EXPECT_EQ(&rgba, &GetTextureFormatDescriptor(kTexFormatDXT1));
        // The cast gives the negative number that a signed 32-bit mask holds when its top bit is
        // set.
        EXPECT_EQ(static_cast<int32_t>(0xFF000000u), rgba.alpha.mask);
        EXPECT_EQ(0xFF, rgba.red.mask);

        const TextureFormatDescriptor& rgb16 = GetTextureFormatDescriptor(kTexFormatRGB16);
        EXPECT_EQ(kTexFormatKindUNorm, rgb16.kind);
        EXPECT_EQ(0, rgb16.alpha.bits);
        EXPECT_EQ(0xF800, rgb16.red.mask);
        EXPECT_EQ(0x07E0, rgb16.green.mask);
        EXPECT_EQ(0x001F, rgb16.blue.mask);

        // Here a shift is the channel's position in the texel and not a bit count, and the mask is
        // 1 shifted by it: blue comes fourth in ARGB, so it has shift 3 and mask 8.
        const TextureFormatDescriptor& argbf = GetTextureFormatDescriptor(kTexFormatARGBFloat);
        EXPECT_EQ(kTexFormatKindFloat, argbf.kind);
        EXPECT_EQ(16, argbf.bytesPerPixel);
        EXPECT_EQ(0, argbf.alpha.shift);
        EXPECT_EQ(3, argbf.blue.shift);
        EXPECT_EQ(8, argbf.blue.mask);

        const TextureFormatDescriptor& half = GetTextureFormatDescriptor(kTexFormatRGBAHalf);
        EXPECT_EQ(kTexFormatKindHalf, half.kind);
        EXPECT_EQ(3, half.alpha.shift);

        const TextureFormatDescriptor& abgr = GetTextureFormatDescriptor(kTexFormatABGR32);
        EXPECT_EQ(0xFF, abgr.alpha.mask);
        EXPECT_EQ(24, abgr.red.shift);
        EXPECT_EQ(8, abgr.blue.shift);

        for (TextureFormat f : {kTexFormatAlpha8, kTexFormatARGB16, kTexFormatRGB24, kTexFormatRGBA32,
                                kTexFormatARGB32, kTexFormatARGBFloat, kTexFormatRGB16, kTexFormatBGR24,
                                kTexFormatRGBA16, kTexFormatBGRA32, kTexFormatRHalf, kTexFormatRGHalf,
                                kTexFormatRGBAHalf, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBAFloat,
                                kTexFormatRGBFloat, kTexFormatABGR32})
            EXPECT_EQ(GetBytesFromTextureFormat(f), GetTextureFormatDescriptor(f).bytesPerPixel) << f;
    }

    // The count is the number of bits in the largest side: 1000 is below 1024 and needs 10, while
    // 1024 needs 11.
    TEST(TextureFormat, MipMapCount)
    {
        EXPECT_EQ(1, CalculateMipMapCount(1, 1, 1));
        EXPECT_EQ(9, CalculateMipMapCount(256, 256, 1));
        EXPECT_EQ(3, CalculateMipMapCount(5, 3, 1));
        EXPECT_EQ(0, CalculateMipMapCount(0, 0, 0));
        EXPECT_EQ(6, CalculateMipMapCount(1, 1, 32));
        EXPECT_EQ(10, CalculateMipMapCount(1000, 7, 1));
        EXPECT_EQ(11, CalculateMipMapCount(7, 1024, 1));
        // Taken as unsigned: a negative size has its top bit set.
        EXPECT_EQ(32, CalculateMipMapCount(-1, 1, 1));
    }

    TEST(TextureFormat, MipChainSizes)
    {
        // Each side halves, rounding down, and stops at 1: 4 + 2 + 1 texels of 4 bytes make 28.
        EXPECT_EQ(28, CalculateMipChainSize(4, 1, kTexFormatRGBA32, 3));
        EXPECT_EQ(0, CalculateMipChainSize(4, 4, kTexFormatRGBA32, 0));
        EXPECT_EQ(0, CalculateMipChainSize(0, 4, kTexFormatRGBA32, 3));
        // Non-power-of-two: 5x3, 2x1, 1x1.
        EXPECT_EQ((15 + 2 + 1) * 3, CalculateFullMipChainSize(5, 3, kTexFormatRGB24));
        // Block formats keep at least one block per level.
        EXPECT_EQ(32 + 8 + 8 + 8, CalculateFullMipChainSize(8, 8, kTexFormatDXT1));
        EXPECT_EQ(16 * 9 + 16 + 16 + 16, CalculateFullMipChainSize(9, 9, kTexFormatASTC_RGBA_4x4));
        // Extra levels past 1x1 stay 1x1.
        EXPECT_EQ(16 + 4 + 4, CalculateMipChainSize(2, 2, kTexFormatARGB32, 3));
    }

    TEST(TextureFormat, SizesThatDoNotFitAreRefused)
    {
        const int32_t big = std::numeric_limits<int32_t>::max();
        EXPECT_EQ(0, CalculateImageSize(65536, 65536, kTexFormatRGBA32));
        EXPECT_EQ(int64_t(65536) * 65536 * 4, CalculateImageSize64(65536, 65536, kTexFormatRGBA32));
        EXPECT_EQ(0, CalculateImageSize(big, big, kTexFormatRGBAFloat));
        // The product is near 2^66, beyond int64_t, and the function saturates at the maximum. A
        // wrapped product could pass for a small valid size.
        EXPECT_EQ(std::numeric_limits<int64_t>::max(), CalculateImageSize64(big, big, kTexFormatRGBAFloat));
        EXPECT_EQ(0, CalculateImageSize(big, big, kTexFormatPVRTC2_RGB));
        EXPECT_EQ(0, CalculateImageSize(big, 1, kTexFormatRGBA32));
        EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(big, kTexFormatRGB24));
        // The first level alone is 6.4 billion bytes, so the whole chain is refused and no partial
        // sum comes back.
        EXPECT_EQ(0, CalculateFullMipChainSize(40000, 40000, kTexFormatARGB32));
        EXPECT_EQ(0, CalculateMipChainSize(big, big, kTexFormatRGBAFloat, 40));
        // Just under the limit still fits.
        EXPECT_EQ(2147483644, CalculateImageSize(536870911, 1, kTexFormatRGBA32));
    }
}
