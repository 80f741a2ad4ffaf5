/*
 * Checks image views, the buffer that owns its pixels, and the padding, block-copy and normal-map
 * helpers on images small enough to work out by hand. Each test wraps a local array in an
 * ImageReference, runs one operation and compares the raw bytes, so a wrong row stride or channel
 * order shows up as a wrong byte. Views write straight into the caller's array, which must
 * therefore outlive them. Bytes that an operation must leave alone are filled with a marker value
 * beforehand and checked afterwards.
 */
#include "Runtime/Graphics/Image/ImageReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
    // Gives consecutive byte values, so a byte that ends up in the wrong place differs from its
    // neighbours. Values wrap to 0 after 255.
    std::vector<uint8_t> Sequence(size_t n, uint8_t start = 0)
    {
        std::vector<uint8_t> v(n);
        std::iota(v.begin(), v.end(), start);
        return v;
    }

    TEST(ImageReference, NullImagesDoNothing)
    {
        uint8_t pixels[64] = {};
        struct Case
        {
            int32_t w, h;
            TextureFormat f;
            void* data;
        };
        // Each row breaks one condition for a usable image: zero width, negative height, an
        // unsupported, compressed or out-of-range format, null data, or a width whose byte count
        // at 4 bytes per pixel no longer fits in 32 bits.
        const Case cases[] = {{0, 4, kTexFormatRGBA32, pixels},        {4, -1, kTexFormatRGBA32, pixels},
                              {4, 4, kTexFormatNone, pixels},          {4, 4, kTexFormatR16, pixels},
                              {4, 4, kTexFormatDXT1, pixels},          {4, 4, kTexFormatETC2_RGBA, pixels},
                              {4, 4, kTexFormatRGBA32, nullptr},       {4, 4, static_cast<TextureFormat>(-3), pixels},
                              {std::numeric_limits<int32_t>::max(), 1, kTexFormatRGBA32, pixels}};
        uint8_t other[64];
        std::memset(other, 7, sizeof(other));
        const ImageReference valid(4, 4, 16, kTexFormatRGBA32, other);
        for (const Case& c : cases)
        {
            // The huge width gets a row size of 0 because computing c.w * 4 here would itself
            // overflow a signed int.
            ImageReference image(c.w, c.h, c.w > 1000 ? 0 : c.w * 4, c.f, c.data);
            EXPECT_FALSE(image.IsValid());
            EXPECT_EQ(nullptr, image.GetImageData());
            // The invalid image serves once as destination and once as source. The arrays hold 0
            // and 7, so a copy in either direction would be seen in the loops below.
            image.BlitImage(valid, kImageBlitCopy);
            ImageReference(valid).BlitImage(image, kImageBlitBilinear);
            image.FlipImageY();
        }
        for (uint8_t b : pixels)
            EXPECT_EQ(0, b);
        for (uint8_t b : other)
            EXPECT_EQ(7, b);
    }

    TEST(ImageReference, ClipImage)
    {
        std::vector<uint8_t> data(64 * 8 * 4);
        const ImageReference image(64, 8, 64 * 4, kTexFormatRGBA32, data.data());

        // A negative x moves to 0 without shortening the width, so 10 columns remain rather than
        // 5. The height of 100 is cut to the 8 - 2 = 6 rows left below y = 2, and the row size
        // stays that of the parent.
        const ImageReference a = image.ClipImage(-5, 2, 10, 100);
        EXPECT_EQ(10, a.GetWidth());
        EXPECT_EQ(6, a.GetHeight());
        EXPECT_EQ(data.data() + 2 * 64 * 4, a.GetImageData());
        EXPECT_EQ(64 * 4, a.GetRowBytes());

        // Both sides are cut at the far edge: 64 - 60 = 4 columns and 8 - 7 = 1 row.
        const ImageReference b = image.ClipImage(60, 7, 10, 10);
        EXPECT_EQ(4, b.GetWidth());
        EXPECT_EQ(1, b.GetHeight());
        EXPECT_EQ(data.data() + 7 * 64 * 4 + 60 * 4, b.GetImageData());

        const ImageReference outside = image.ClipImage(70, 0, 4, 4);
        EXPECT_EQ(0, outside.GetWidth());
        EXPECT_FALSE(outside.IsValid());

        // Huge sizes do not wrap around.
        const ImageReference big = image.ClipImage(3, 3, std::numeric_limits<int32_t>::max(),
                                                   std::numeric_limits<int32_t>::max());
        // 64 - 3 = 61 and 8 - 3 = 5. Adding 3 to the maximum int32_t would overflow, so the limit
        // has to come from the space that remains.
        EXPECT_EQ(61, big.GetWidth());
        EXPECT_EQ(5, big.GetHeight());

        // Clipping an image without data yields an empty view that still carries the format, with
        // size and row bytes at 0.
        const ImageReference null(4, 4, 16, kTexFormatRGB24, nullptr);
        const ImageReference clippedNull = null.ClipImage(0, 0, 2, 2);
        EXPECT_EQ(kTexFormatRGB24, clippedNull.GetFormat());
        EXPECT_EQ(0, clippedNull.GetWidth());
        EXPECT_EQ(0, clippedNull.GetRowBytes());
    }

    TEST(ImageReference, FlipImageY)
    {
        std::vector<uint8_t> one = Sequence(3);
        ImageReference(1, 1, 3, kTexFormatRGB24, one.data()).FlipImageY();
        EXPECT_EQ(Sequence(3), one);

        // Three rows of 2 pixels in rows of 8 bytes (2 padding bytes each that stay put).
        std::vector<uint8_t> three = Sequence(24);
        ImageReference(2, 3, 8, kTexFormatRGB24, three.data()).FlipImageY();
        // Rows 0 and 2 trade their 6 pixel bytes while the padding 6, 7 and 22, 23 keeps its
        // place; the middle row has no partner and is unchanged.
        const std::vector<uint8_t> expected = {16, 17, 18, 19, 20, 21, 6,  7,  8,  9,  10, 11,
                                               12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  22, 23};
        EXPECT_EQ(expected, three);
    }

    TEST(ImageReference, CopyConvertsOnlyTheOverlap)
    {
        std::vector<uint8_t> src = Sequence(4 * 4 * 4, 1);
        std::vector<uint8_t> dst(2 * 8 * 3, 0xAB);
        // A copy does not scale: the common area is 2 x 4 pixels, so destination rows 4 to 7 keep
        // 0xAB. The source values run from 1 to 64 and cannot be mistaken for that marker.
        ImageReference(2, 8, 6, kTexFormatRGB24, dst.data())
            .BlitImage(ImageReference(4, 4, 16, kTexFormatRGBA32, src.data()), kImageBlitCopy);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const uint8_t expected = y < 4 ? src[y * 16 + x * 4 + c] : 0xAB;
                    EXPECT_EQ(expected, dst[y * 6 + x * 3 + c]) << x << "," << y;
                }
    }

    TEST(ImageReference, BlitImageAtClipsToTheDestination)
    {
        std::vector<uint8_t> dst(4 * 4, 0);
        std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        ImageReference d(4, 4, 4, kTexFormatAlpha8, dst.data());
        // With y = -1 the source row 1, 2, 3 falls above the destination. Rows 4, 5, 6 and 7, 8, 9
        // land on rows 0 and 1 from column 2, where two columns fit, so 6 and 9 are dropped.
        d.BlitImageAt(2, -1, ImageReference(3, 3, 3, kTexFormatAlpha8, src.data()));
        const std::vector<uint8_t> expected = {0, 0, 4, 5, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(expected, dst);

        // Converting, and fully outside: nothing.
        std::vector<uint8_t> rgb = {10, 20, 30};
        // RGB24 has no alpha, so the converted Alpha8 pixel is opaque.
        d.BlitImageAt(0, 3, ImageReference(1, 1, 3, kTexFormatRGB24, rgb.data()));
        EXPECT_EQ(255, dst[12]);
        // Both pixels lie just outside, to the right and to the left. Clamping them to the edge
        // instead of dropping them would put 255 into dst[3] or dst[0].
        d.BlitImageAt(4, 0, ImageReference(1, 1, 3, kTexFormatRGB24, rgb.data()));
        d.BlitImageAt(-1, 0, ImageReference(1, 1, 3, kTexFormatRGB24, rgb.data()));
        EXPECT_EQ(5, dst[3]);
        EXPECT_EQ(0, dst[0]);
    }

    TEST(ImageBuffer, AllocationAndReformat)
    {
        ImageBuffer image(8, 8, kTexFormatRGBA32);
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(32, image.GetRowBytes());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.GetImageData()) % 16);
        uint8_t* block = image.GetImageData();

        // Shrinking with false as the last argument keeps the block and just tightens the rows to
        // 4 * 4 = 16 bytes. With true, below, the pointer is not compared, so callers must fetch
        // it again.
        image.ReformatImage(4, 4, kTexFormatRGBA32, false);
        EXPECT_EQ(block, image.GetImageData());
        EXPECT_EQ(16, image.GetRowBytes());
        image.ReformatImage(8, 8, kTexFormatRGBA32, false);
        image.ReformatImage(4, 4, kTexFormatRGBA32, true);
        EXPECT_EQ(4, image.GetWidth());
        ASSERT_TRUE(image.IsValid());

        image.ReformatImage(4, 4, kTexFormatDXT1, false);
        EXPECT_FALSE(image.IsValid());

        // One row would take 0x40000000 * 16 bytes, or 2^34, which is beyond 32 bits, so the
        // buffer must come out invalid instead of wrapping to a small size.
        ImageBuffer refused(0x40000000, 2, kTexFormatRGBAFloat);
        EXPECT_FALSE(refused.IsValid());
        ImageBuffer empty(0, 4, kTexFormatRGB24);
        EXPECT_FALSE(empty.IsValid());
    }

    TEST(ImageBuffer, SetImageAndConvertImage)
    {
        std::vector<uint8_t> src = {10, 20, 30, 40, 50, 60};
        ImageBuffer image;
        image.SetImage(ImageReference(2, 1, 6, kTexFormatRGB24, src.data()));
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(kTexFormatRGB24, image.GetFormat());
        EXPECT_EQ(0, std::memcmp(src.data(), image.GetImageData(), 6));
        // Setting a buffer from itself must keep its pixels; the conversion below reads them and
        // would expose a loss.
        image.SetImage(image);

        image.ConvertImage(2, 1, kTexFormatARGB32, kImageBlitCopy);
        EXPECT_EQ(kTexFormatARGB32, image.GetFormat());
        const uint8_t argb[8] = {255, 10, 20, 30, 255, 40, 50, 60};
        EXPECT_EQ(0, std::memcmp(argb, image.GetImageData(), 8));

        // Same format but a new size, so this one scales: (10 + 40) / 2 = 25, and likewise 35 and
        // 45.
        image.ConvertImage(1, 1, kTexFormatARGB32, kImageBlitBilinear);
        EXPECT_EQ(1, image.GetWidth());
        const uint8_t averaged[4] = {255, 25, 35, 45};
        EXPECT_EQ(0, std::memcmp(averaged, image.GetImageData(), 4));
    }

    TEST(ImageUtilities, PadImageEdges)
    {
        std::vector<uint8_t> data = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
        const std::vector<uint8_t> same = data;
        const ImageReference image(4, 3, 4, kTexFormatAlpha8, data.data());
        PadImageEdges(image, 4, 3);
        EXPECT_EQ(same, data);
        PadImageEdges(image, 2, 2);
        // Columns 2 and 3 repeat the last used column of each row, then row 2 repeats the padded
        // row 1, which also fills the corner with 4.
        const std::vector<uint8_t> expected = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
        EXPECT_EQ(expected, data);
    }

    TEST(ImageUtilities, CopyCompressedBlocks)
    {
        // 8x8 DXT1 (2x2 blocks of 8 bytes) into 16x12 (4x3 blocks).
        std::vector<uint8_t> src = Sequence(32, 1);
        std::vector<uint8_t> dst(4 * 3 * 8, 0xFF);
        CopyCompressedBlocks(kTexFormatDXT1, src.data(), 8, 8, dst.data(), 16, 12, true);
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 32; ++i)
            {
                // A destination row is 4 blocks of 8 bytes, of which the source fills the first
                // two. Zero fill must replace the 0xFF in the other blocks and in the whole third
                // row.
                const uint8_t expected = (row < 2 && i < 16) ? src[row * 16 + i] : 0;
                EXPECT_EQ(expected, dst[row * 32 + i]) << row << " " << i;
            }
        // ASTC 6x6 blocks of 16 bytes; without zero fill the rest stays.
        std::vector<uint8_t> astc = Sequence(16, 100);
        std::vector<uint8_t> wide(32, 0xEE);
        CopyCompressedBlocks(kTexFormatASTC_RGBA_6x6, astc.data(), 6, 6, wide.data(), 12, 6, false);
        EXPECT_EQ(0, std::memcmp(astc.data(), wide.data(), 16));
        EXPECT_EQ(0xEE, wide[16]);
        // A destination narrower than the source is never written past its rows.
        std::vector<uint8_t> narrow(8, 0);
        CopyCompressedBlocks(kTexFormatDXT1, src.data(), 8, 8, narrow.data(), 4, 4, true);
        EXPECT_EQ(0, std::memcmp(src.data(), narrow.data(), 8));
    }

    TEST(ImageUtilities, UnpackNormalMapImage)
    {
        // (x, y) = (255, 128): the square root's argument is negative, z = 0.
        // (128, 128): nearly straight up, z = trunc(0.99998 * 255) = 254.
        // (0, 0): negative again. (218, 128): z = trunc(sqrt(1 - 0.7098^2) * 255) = 179.
        std::vector<uint8_t> data = {9, 128, 9, 255, 9, 128, 9, 128, 9, 0, 9, 0, 9, 128, 9, 218};
        UnpackNormalMapImage(ImageReference(4, 1, 16, kTexFormatRGBA32, data.data()));
        const std::vector<uint8_t> expected = {255, 128, 0, 255, 128, 128, 254, 255, 0, 0, 0, 255, 218, 128, 179, 255};
        EXPECT_EQ(expected, data);
    }
}
