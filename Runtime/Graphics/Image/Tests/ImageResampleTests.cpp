/*
 * Checks resampling, clearing and mipmap generation byte for byte. Blit and BlitPadded build
 * source and destination arrays, run one BlitImage and return the destination pixels. The bilinear
 * tests compare these with ReferenceBilinear, which computes each channel straight from the
 * definition, or with the same result reached through separate convert and scale steps. Noise
 * supplies repeatable input from a seed that moves on from case to case. The last tests cover
 * float images and their error messages, the filtered resize, channel masks when clearing, and mip
 * chains with guard bytes behind them.
 */
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/Tests/ImageTestUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // These must match the reported messages word for word, as FloatBlitterMessages compares the
    // full text.
    const char* const kDifferentFormats = "Bilinear floating-point blitter is not supported for different pixel formats";
    const char* const kOnlyRGBA = "Bilinear floating-point blitter is only supported for RGBA float formats";

    // Runs one blit between images without row padding and returns the entire destination. Where
    // the blit writes nothing the fill value remains, which is how tests recognise a refused blit.
    std::vector<uint8_t> Blit(TextureFormat f, int32_t sw, int32_t sh, const std::vector<uint8_t>& src,
                              TextureFormat df, int32_t dw, int32_t dh, int32_t mode, uint8_t fill = 0xEE)
    {
        const int32_t dbpp = GetBytesFromTextureFormat(df);
        std::vector<uint8_t> dst(static_cast<size_t>(dw) * dh * dbpp, fill);
        // The view needs a pointer to mutable bytes while src is const, so it gets a private copy.
        std::vector<uint8_t> copy(src);
        ImageReference(dw, dh, dw * dbpp, df, dst.data())
            .BlitImage(ImageReference(sw, sh, sw * GetBytesFromTextureFormat(f), f, copy.data()), mode);
        return dst;
    }

    TEST(ImageResample, BilinearDownscaleAveragesPairs)
    {
        const std::vector<uint8_t> src = {0, 10, 20, 31, 255, 11, 21, 30, 1, 2, 3, 4, 100, 200, 0, 255};
        // Halving samples at 0.5 and 2.5, an equal blend of each pair with the fraction cut off: 0
        // and 255 give 127, 31 and 30 give 30, 4 and 255 give 129.
        const std::vector<uint8_t> expected = {127, 10, 20, 30, 50, 101, 1, 129};
        EXPECT_EQ(expected, Blit(kTexFormatARGB32, 4, 1, src, kTexFormatARGB32, 2, 1, kImageBlitBilinear));
        // 2x2 -> 1x1 averages all four with truncation, horizontally first.
        const std::vector<uint8_t> quad = {0, 1, 2, 3};
        EXPECT_EQ(std::vector<uint8_t>{1}, Blit(kTexFormatAlpha8, 2, 2, quad, kTexFormatAlpha8, 1, 1, kImageBlitBilinear));
    }

    TEST(ImageResample, BilinearUpscaleHitsTheEnds)
    {
        const std::vector<uint8_t> src = {0, 100, 200, 255, 255, 0, 0, 255};
        // Scaling up maps the first and last pixels onto each other, so the step is (2 - 1) / (3 -
        // 1) = 0.5. The middle pixel is the halfway blend: 255 / 2 gives 127, then 50 and 100.
        const std::vector<uint8_t> expected = {0, 100, 200, 255, 127, 50, 100, 255, 255, 0, 0, 255};
        EXPECT_EQ(expected, Blit(kTexFormatRGBA32, 2, 1, src, kTexFormatRGBA32, 3, 1, kImageBlitBilinear));
        // 1x1 -> 3x2 replicates.
        EXPECT_EQ(std::vector<uint8_t>(6, 42),
                  Blit(kTexFormatAlpha8, 1, 1, {42}, kTexFormatAlpha8, 3, 2, kImageBlitBilinear));
    }

    TEST(ImageResample, PointTakesTheNearestCentre)
    {
        // The step is 1.5 and the centres lie at 0.75 and 2.25, inside pixels 0 and 2, so 20 is
        // skipped.
        EXPECT_EQ((std::vector<uint8_t>{10, 30}),
                  Blit(kTexFormatAlpha8, 3, 1, {10, 20, 30}, kTexFormatAlpha8, 2, 1, kImageBlitPoint));
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}),
                  Blit(kTexFormatRGB24, 2, 1, {1, 2, 3, 4, 5, 6}, kTexFormatRGB24, 4, 1, kImageBlitPoint));
        // Different formats: narrower destination scales first, then converts.
        EXPECT_EQ((std::vector<uint8_t>{255, 4, 5, 6}),
                  Blit(kTexFormatRGB24, 2, 1, {1, 2, 3, 4, 5, 6}, kTexFormatARGB32, 1, 1, kImageBlitPoint));
        // Equal sizes behave as a copy.
        EXPECT_EQ((std::vector<uint8_t>{255, 1, 2, 3}),
                  Blit(kTexFormatRGB24, 1, 1, {1, 2, 3}, kTexFormatARGB32, 1, 1, kImageBlitBilinear));
    }

    TEST(ImageResample, PackedLayoutsBlendInTheirOwnPrecision)
    {
        // 5-6-5: red 31 and 0 at weight 16/32 -> 15; green 63 and 0 -> 31.
        const std::vector<uint8_t> rgb16 = {0xFF, 0xFF, 0x00, 0x00};
        const std::vector<uint8_t> half565 = Blit(kTexFormatRGB16, 2, 1, rgb16, kTexFormatRGB16, 1, 1, kImageBlitBilinear);
        // The 16-bit pixel is stored low byte first, so it is put together that way before its
        // fields are compared.
        EXPECT_EQ((15u << 11) | (31u << 5) | 15u, static_cast<uint32_t>(half565[0] | (half565[1] << 8)));
        // 4-4-4-4: 15 and 0 at weight 8/16 -> 7 in every nibble.
        const std::vector<uint8_t> argb16 = {0xFF, 0xFF, 0x00, 0x00};
        const std::vector<uint8_t> half4 = Blit(kTexFormatARGB16, 2, 1, argb16, kTexFormatARGB16, 1, 1, kImageBlitBilinear);
        EXPECT_EQ(0x7777u, static_cast<uint32_t>(half4[0] | (half4[1] << 8)));
        // Packed16 is never resampled.
        EXPECT_EQ((std::vector<uint8_t>{0xEE, 0xEE}),
                  Blit(kTexFormatPacked16, 2, 1, {1, 2, 3, 4}, kTexFormatPacked16, 1, 1, kImageBlitBilinear));
    }

    TEST(ImageResample, ConvertingBilinearMatchesConvertThenScale)
    {
        std::vector<uint8_t> src(7 * 5 * 3);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<uint8_t>(i * 29 + 3);
        // RGB24 is the working format (first in the order list among RGB24/RGBA32... after ARGB32 absent).
        const std::vector<uint8_t> direct = Blit(kTexFormatRGB24, 7, 5, src, kTexFormatRGBA32, 3, 4, kImageBlitBilinear);
        // Source and destination have equal size here, so this step changes the format and nothing
        // else.
        const std::vector<uint8_t> converted = Blit(kTexFormatRGB24, 7, 5, src, kTexFormatRGBA32, 7, 5, kImageBlitCopy);
        const std::vector<uint8_t> scaled = Blit(kTexFormatRGBA32, 7, 5, converted, kTexFormatRGBA32, 3, 4, kImageBlitBilinear);
        // The two orders agree because each channel is blended on its own and the added alpha is
        // 255 everywhere, which any pair of weights summing to 256 leaves at 255.
        EXPECT_EQ(scaled, direct);
    }

    // The bilinear definition written out per destination pixel and channel.
    std::vector<uint8_t> ReferenceBilinear(const std::vector<uint8_t>& src, int32_t sw, int32_t sh, int32_t channels,
                                           int32_t dw, int32_t dh)
    {
        // Positions are 16.16 fixed point. Scaling down lines up pixel centres: 4 to 2 gives step
        // 0x20000 and start 0x8000, so samples at 0.5 and 2.5. The start cannot go below zero, as
        // the step is at least 1.0 in this branch.
        auto axis = [](int32_t s, int32_t d, uint64_t& start, uint64_t& step) {
            if (d < s)
            {
                step = (static_cast<uint64_t>(s) << 16) / d;
                start = (step >> 1) - 0x8000;
            }
            else
            {
                // Scaling up or keeping the size lines up the end pixels: 2 to 3 gives step
                // 0x8000. With d = 1 the source is also one pixel, so the numerator is 0 and the
                // divisor 1 merely avoids dividing by zero.
                step = ((static_cast<uint64_t>(s) << 16) - 0x10000) / (d > 1 ? d - 1 : 1);
                start = 0;
            }
        };
        uint64_t xs, xstep, ys, ystep;
        axis(sw, dw, xs, xstep);
        axis(sh, dh, ys, ystep);
        std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * channels);
        for (int32_t i = 0; i < dh; ++i)
        {
            const uint64_t py = ys + i * ystep;
            const int32_t y0 = static_cast<int32_t>(py >> 16);
            // The last row has no successor and blends with itself, which keeps the read inside
            // the image.
            const int32_t y1 = y0 + 1 < sh ? y0 + 1 : y0;
            // The weight is the top 8 of the 16 fraction bits, so it runs from 0 to 255 and a
            // position of exactly 0.5 gives 128. wx below takes the same bits of px.
            const uint32_t wy = static_cast<uint32_t>(py & 0xFFFF) >> 8;
            for (int32_t j = 0; j < dw; ++j)
            {
                const uint64_t px = xs + j * xstep;
                const int32_t x0 = static_cast<int32_t>(px >> 16);
                const int32_t x1 = x0 + 1 < sw ? x0 + 1 : x0;
                const uint32_t wx = static_cast<uint32_t>(px >> 8) & 0xFF;
                for (int32_t c = 0; c < channels; ++c)
                {
                    auto at = [&](int32_t x, int32_t y) { return src[(static_cast<size_t>(y) * sw + x) * channels + c]; };
                    // Both blends drop their fraction, so horizontal must come before vertical.
                    // For 0, 1 above 2, 1 at half weights the rows give 0 and 1, then 0; going
                    // vertically first would give 1 and 1, then 1.
                    const uint32_t top = (at(x0, y0) * (256 - wx) + at(x1, y0) * wx) >> 8;
                    const uint32_t bottom = (at(x0, y1) * (256 - wx) + at(x1, y1) * wx) >> 8;
                    out[(static_cast<size_t>(i) * dw + j) * channels + c] =
                        static_cast<uint8_t>((top * (256 - wy) + bottom * wy) >> 8);
                }
            }
        }
        return out;
    }

    // A blit between images whose rows are `pad` bytes longer than their pixels (the source's
    // padding is noise, the destination's must come back untouched); the destination's pixels
    // are returned without the padding.
    std::vector<uint8_t> BlitPadded(TextureFormat sf, int32_t sw, int32_t sh, const std::vector<uint8_t>& src,
                                    TextureFormat df, int32_t dw, int32_t dh, int32_t pad)
    {
        const int32_t sbpp = GetBytesFromTextureFormat(sf), dbpp = GetBytesFromTextureFormat(df);
        const size_t sPitch = static_cast<size_t>(sw) * sbpp + pad, dPitch = static_cast<size_t>(dw) * dbpp + pad;
        // The pitch includes the padding, so a sampler that took the width as its row length would
        // read 0x5A bytes or drift from row to row.
        std::vector<uint8_t> source(sPitch * sh, 0x5A);
        for (int32_t y = 0; y < sh; ++y)
            std::memcpy(&source[y * sPitch], &src[static_cast<size_t>(y) * sw * sbpp], static_cast<size_t>(sw) * sbpp);
        std::vector<uint8_t> dest(dPitch * dh, 0xEE);
        ImageReference(dw, dh, static_cast<int32_t>(dPitch), df, dest.data())
            .BlitImage(ImageReference(sw, sh, static_cast<int32_t>(sPitch), sf, source.data()), kImageBlitBilinear);
        std::vector<uint8_t> pixels;
        for (int32_t y = 0; y < dh; ++y)
        {
            const uint8_t* row = &dest[y * dPitch];
            pixels.insert(pixels.end(), row, row + static_cast<size_t>(dw) * dbpp);
            // Checked row by row, so a vector loop that stores past the last pixel of any row is
            // caught, not just one that runs off the end of the image.
            EXPECT_EQ(std::vector<uint8_t>(static_cast<size_t>(pad), 0xEE),
                      std::vector<uint8_t>(row + static_cast<size_t>(dw) * dbpp, row + dPitch))
                << "padding of row " << y;
        }
        return pixels;
    }

    // A linear congruential generator whose unsigned arithmetic wraps by design. It takes the top
    // byte because the low bits of such a generator repeat after short periods. The seed is passed
    // by reference, so successive calls yield different data while a whole run stays repeatable.
    std::vector<uint8_t> Noise(size_t count, uint32_t& seed)
    {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes)
        {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        return bytes;
    }

    // Sizes that reach every part of the samplers: widths below and off a multiple of four
    // (the vector loops' ends), one-pixel sides, the right edge column that blends with itself
    // when scaling up, exact halving (no source row used twice), mild reductions (a source row
    // shared by two destination rows) and enlargements; rows padded or not.
    TEST(ImageResample, BilinearMatchesTheDefinition)
    {
        // The channel count must equal the bytes per pixel of the format, since ReferenceBilinear
        // treats each byte as one channel.
        struct Case
        {
            TextureFormat format;
            int32_t channels, sw, sh, dw, dh;
        };
        // The two axes are independent, so some rows mix directions: 1x9 to 5x1 grows across and
        // shrinks down, while 9x31 to 9x4 keeps its width and thus steps exactly one pixel across.
        // Adding or reordering rows changes the noise that later rows receive.
        const Case cases[] = {{kTexFormatRGBA32, 4, 37, 23, 11, 9},  {kTexFormatRGBA32, 4, 13, 7, 40, 29},
                              {kTexFormatRGB24, 3, 17, 5, 6, 17},     {kTexFormatAlpha8, 1, 9, 31, 9, 4},
                              {kTexFormatBGRA32, 4, 1, 9, 5, 1},      {kTexFormatARGB32, 4, 64, 64, 32, 32},
                              {kTexFormatRGBA32, 4, 1, 1, 5, 3},      {kTexFormatRGBA32, 4, 7, 5, 1, 1},
                              {kTexFormatRGBA32, 4, 6, 1, 3, 1},      {kTexFormatRGBA32, 4, 1, 6, 1, 4},
                              {kTexFormatRGBA32, 4, 2, 2, 1, 1},      {kTexFormatRGBA32, 4, 3, 2, 2, 3},
                              {kTexFormatABGR32, 4, 14, 10, 7, 5},    {kTexFormatRGBA32, 4, 26, 22, 13, 11},
                              {kTexFormatRGBA32, 4, 23, 10, 17, 7},   {kTexFormatBGRA32, 4, 10, 10, 9, 9},
                              {kTexFormatRGBA32, 4, 9, 6, 31, 14},    {kTexFormatRGBA32, 4, 130, 9, 67, 4},
                              {kTexFormatRGBA32, 4, 5, 3, 8, 6},      {kTexFormatRGB24, 3, 1, 1, 7, 2},
                              {kTexFormatRGB24, 3, 22, 9, 11, 9},     {kTexFormatAlpha8, 1, 33, 3, 17, 5}};
        uint32_t seed = 12345;
        for (const Case& c : cases)
        {
            const std::vector<uint8_t> src = Noise(static_cast<size_t>(c.sw) * c.sh * c.channels, seed);
            const std::vector<uint8_t> expected = ReferenceBilinear(src, c.sw, c.sh, c.channels, c.dw, c.dh);
            // The same expected pixels must come out with tight rows and with 7 extra bytes per
            // row; the odd padding also puts rows at addresses that are not multiples of four.
            EXPECT_EQ(expected, Blit(c.format, c.sw, c.sh, src, c.format, c.dw, c.dh, kImageBlitBilinear))
                << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
            EXPECT_EQ(expected, BlitPadded(c.format, c.sw, c.sh, src, c.format, c.dw, c.dh, 7))
                << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << ", rows padded";
        }
    }

    // Blits between different formats scale in the working format: the result is that of
    // converting the source, scaling and converting the scaled image, whichever side is
    // converted row by row.
    TEST(ImageResample, ConvertingBilinearMatchesConvertScaleConvert)
    {
        // Here working is the format in which the blit is expected to scale, stated by the test
        // and not asked from the code.
        struct Case
        {
            TextureFormat from, working, to;
            int32_t sw, sh, dw, dh;
        };
        // In each row the working format is one of the two ends, so one of the two conversions
        // below is a plain copy. For RGB16 into RGBA32 the choice matters: scaling happens after
        // widening to 8 bits per channel, with finer weights than a blend within 5-6-5 would use.
        const Case cases[] = {{kTexFormatRGBA32, kTexFormatARGB32, kTexFormatARGB32, 14, 10, 7, 5},
                              {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatARGB32, 9, 6, 13, 11},
                              {kTexFormatARGB32, kTexFormatARGB32, kTexFormatRGB24, 23, 10, 17, 7},
                              {kTexFormatRGB24, kTexFormatBGRA32, kTexFormatBGRA32, 26, 22, 13, 11},
                              {kTexFormatBGRA32, kTexFormatBGRA32, kTexFormatRGBA32, 5, 3, 8, 6},
                              {kTexFormatRGB16, kTexFormatRGBA32, kTexFormatRGBA32, 22, 9, 11, 9},
                              {kTexFormatRGBA32, kTexFormatRGBA32, kTexFormatAlpha8, 20, 8, 10, 4},
                              {kTexFormatRGB24, kTexFormatRGB24, kTexFormatAlpha8, 17, 5, 6, 17}};
        uint32_t seed = 777;
        for (const Case& c : cases)
        {
            const std::vector<uint8_t> src =
                Noise(static_cast<size_t>(c.sw) * c.sh * GetBytesFromTextureFormat(c.from), seed);
            const std::vector<uint8_t> converted =
                Blit(c.from, c.sw, c.sh, src, c.working, c.sw, c.sh, kImageBlitCopy);
            const std::vector<uint8_t> scaled =
                Blit(c.working, c.sw, c.sh, converted, c.working, c.dw, c.dh, kImageBlitBilinear);
            const std::vector<uint8_t> expected = Blit(c.working, c.dw, c.dh, scaled, c.to, c.dw, c.dh, kImageBlitCopy);
            // Only this call takes the direct path; the three blits above rebuild its result step
            // by step.
            EXPECT_EQ(expected, BlitPadded(c.from, c.sw, c.sh, src, c.to, c.dw, c.dh, 3))
                << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        }
    }

    // 5-6-5 and 4-4-4-4 blend each field with weights of their own precision.
    TEST(ImageResample, PackedBilinearMatchesTheDefinition)
    {
        // One channel inside a 16-bit pixel: its lowest bit and its width.
        struct Field
        {
            int shift, bits;
        };
        struct Case
        {
            TextureFormat format;
            // How many fraction bits of a position are kept as weight. All fields of a pixel share
            // it, so 6-bit green in 5-6-5 is still blended in steps of 1/32.
            int weightBits;
            std::vector<Field> fields;
        };
        const Case cases[] = {{kTexFormatRGB16, 5, {{11, 5}, {5, 6}, {0, 5}}},
                              {kTexFormatARGB16, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}},
                              {kTexFormatRGBA16, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}}};
        // The width shrinks and the height grows, so a single size covers both ways of placing
        // samples.
        const int32_t sw = 11, sh = 6, dw = 4, dh = 9;
        uint32_t seed = 99;
        for (const Case& c : cases)
        {
            std::vector<uint16_t> src(sw * sh);
            for (uint16_t& v : src)
            {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<uint16_t>(seed >> 16);
            }
            std::vector<uint8_t> bytes(src.size() * 2);
            std::memcpy(bytes.data(), src.data(), bytes.size());
            const std::vector<uint8_t> out = Blit(c.format, sw, sh, bytes, c.format, dw, dh, kImageBlitBilinear);

            // For 11 to 4 the step is 2.75 and the start 1.375 - 0.5 = 0.875. The first pixel
            // therefore blends columns 0 and 1 with weight 28 of 32 in 5-6-5, or 14 of 16 in the
            // 4-bit formats.
            const uint64_t xstep = (uint64_t(sw) << 16) / dw, xstart = (xstep >> 1) - 0x8000;
            // The step is 5 / 8 = 0.625, so row 8 lands exactly on source row 5, the last one,
            // where y1 has to be clamped.
            const uint64_t ystep = ((uint64_t(sh) << 16) - 0x10000) / (dh - 1);
            const int shift = 16 - c.weightBits;
            const uint32_t one = 1u << c.weightBits;
            for (int32_t i = 0; i < dh; ++i)
                for (int32_t j = 0; j < dw; ++j)
                {
                    const uint64_t px = xstart + j * xstep, py = i * ystep;
                    const int32_t x0 = int32_t(px >> 16), x1 = std::min(x0 + 1, sw - 1);
                    const int32_t y0 = int32_t(py >> 16), y1 = std::min(y0 + 1, sh - 1);
                    const uint32_t wx = uint32_t(px >> shift) & (one - 1), wy = uint32_t(py & 0xFFFF) >> shift;
                    uint32_t expected = 0;
                    for (const Field& f : c.fields)
                    {
                        auto v = [&](int32_t x, int32_t y) { return (src[y * sw + x] >> f.shift) & ((1u << f.bits) - 1); };
                        // The weights sum to one, so a blend cannot exceed the field's maximum and
                        // the result shifted into place below does not spill into the next field.
                        const uint32_t top = (v(x0, y0) * (one - wx) + v(x1, y0) * wx) >> c.weightBits;
                        const uint32_t bottom = (v(x0, y1) * (one - wx) + v(x1, y1) * wx) >> c.weightBits;
                        expected |= ((top * (one - wy) + bottom * wy) >> c.weightBits) << f.shift;
                    }
                    // Low byte first, which agrees with the memcpy above on a little-endian
                    // machine.
                    const uint32_t actual = out[(i * dw + j) * 2] | (out[(i * dw + j) * 2 + 1] << 8);
                    EXPECT_EQ(expected, actual) << "format " << c.format << " at " << j << "," << i;
                }
        }
    }

    TEST(ImageResample, WideImagesDoNotWrap)
    {
        // 70000 pixels: a 16.16 position in 32 bits would wrap past 65535.
        std::vector<uint8_t> src(70000);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = i < 60000 ? 0 : 200;
        // Centres at 5000, 15000, ... 65000.
        const std::vector<uint8_t> dst = Blit(kTexFormatAlpha8, 70000, 1, src, kTexFormatAlpha8, 7, 1, kImageBlitPoint);
        // Pixel 65000 is the only centre beyond 60000. If 70000 << 16 were cut to 32 bits the
        // width would count as 70000 - 65536 = 4464, every centre would fall among the zeros and
        // the last value would be 0.
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 200}), dst);
        // Enlarging by one pixel makes the step slightly less than 1.0, so its rounding error adds
        // up over 70000 steps. The last pixel must still land near the right end, among the 200s.
        const std::vector<uint8_t> up = Blit(kTexFormatAlpha8, 70000, 1, src, kTexFormatAlpha8, 70001, 1, kImageBlitBilinear);
        EXPECT_EQ(200, up[70000]);
        EXPECT_EQ(0, up[1000]);
    }

    TEST(ImageResample, FloatImages)
    {
        const float src[8] = {0.0f, 1.0f, 2.0f, 3.0f, 1.0f, 3.0f, 4.0f, 5.0f};
        float dst[12] = {};
        ImageReference(3, 1, 48, kTexFormatRGBAFloat, dst)
            .BlitImage(ImageReference(2, 1, 32, kTexFormatRGBAFloat, const_cast<float*>(src)), kImageBlitBilinear);
        // The middle pixel is the halfway blend, and values above 1 pass through unclamped: 2 and
        // 4 give 3.
        const float expected[12] = {0, 1, 2, 3, 0.5f, 2, 3, 4, 1, 3, 4, 5};
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(expected[i], dst[i]) << i;

        // Float source into bytes: resampled in float, then converted.
        uint8_t bytes[4] = {};
        ImageReference(1, 1, 4, kTexFormatRGBA32, bytes)
            .BlitImage(ImageReference(2, 1, 32, kTexFormatRGBAFloat, const_cast<float*>(src)), kImageBlitPoint);
        // The float path blends even in point mode: red 0 and 1 give 0.5, stored as 128, where
        // picking the nearest pixel would give 0 or 255. Green averages to 2 and is clamped to
        // 255.
        EXPECT_EQ(128, bytes[0]); // 0.5
        EXPECT_EQ(255, bytes[1]);

        // Bytes into float: converted, then resampled.
        uint8_t rgba[8] = {0, 0, 0, 0, 255, 255, 255, 255};
        float out[4] = {};
        ImageReference(1, 1, 16, kTexFormatARGBFloat, out)
            .BlitImage(ImageReference(2, 1, 8, kTexFormatRGBA32, rgba), kImageBlitBilinear);
        // All four bytes of each source pixel are equal, so the change from RGBA to ARGB order
        // does not affect the value: 0 and 1 average to 0.5.
        EXPECT_FLOAT_EQ(0.5f, out[0]);
    }

    TEST(ImageResample, FloatBlitterMessages)
    {
        struct Case
        {
            TextureFormat from, to;
            const char* message;
        };
        // Two different float formats report the format mismatch. A matching pair other than RGBA
        // float, or a byte format paired with a one- or two-channel float format, reports the RGBA
        // restriction.
        const Case cases[] = {
            {kTexFormatRFloat, kTexFormatRFloat, kOnlyRGBA},
            {kTexFormatRGBAHalf, kTexFormatRGBAHalf, kOnlyRGBA},
            {kTexFormatRGBAHalf, kTexFormatRGBAFloat, kDifferentFormats},
            {kTexFormatRGBAFloat, kTexFormatARGBFloat, kDifferentFormats},
            {kTexFormatRHalf, kTexFormatRGBA32, kOnlyRGBA},
            {kTexFormatRGB24, kTexFormatRGFloat, kOnlyRGBA},
        };
        for (const Case& c : cases)
        {
            // Sized for 16 bytes per pixel, the size of RGBAFloat, so the same arrays hold the
            // narrower formats too.
            std::vector<uint8_t> src(4 * 4 * 16, 0x11);
            std::vector<uint8_t> dst(2 * 2 * 16, 0xEE);
            // Created anew for each case and before the blit, so the count below covers this one
            // call.
            ScopedErrorCapture capture;
            ImageReference(2, 2, 2 * GetBytesFromTextureFormat(c.to), c.to, dst.data())
                .BlitImage(ImageReference(4, 4, 4 * GetBytesFromTextureFormat(c.from), c.from, src.data()),
                           kImageBlitBilinear);
            // This has to be an ASSERT, because the next check reads the first element and there
            // is none if no error was reported.
            ASSERT_EQ(1u, capture.Errors().size()) << c.from << " -> " << c.to;
            EXPECT_EQ(c.message, capture.Errors()[0]);
            EXPECT_EQ(std::vector<uint8_t>(dst.size(), 0xEE), dst) << "destination unchanged";
        }
    }

    TEST(ImageResample, FilteredResize)
    {
        // No resize format between two half images.
        std::vector<uint8_t> halves(4 * 4 * 8, 0x3C);
        std::vector<uint8_t> out(2 * 2 * 8, 0xEE);
        ImageReference(2, 2, 16, kTexFormatRGBAHalf, out.data())
            .BlitImage(ImageReference(4, 4, 32, kTexFormatRGBAHalf, halves.data()), kImageBlitFiltered);
        EXPECT_EQ(std::vector<uint8_t>(out.size(), 0xEE), out);

        // A flat image stays flat; Alpha8 resizes its single channel.
        EXPECT_EQ(std::vector<uint8_t>(3 * 5, 77),
                  Blit(kTexFormatAlpha8, 8, 8, std::vector<uint8_t>(64, 77), kTexFormatAlpha8, 3, 5, kImageBlitFiltered));
        // A step keeps its order after downscaling.
        std::vector<uint8_t> step(16 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                step[y * 16 + x] = x < 8 ? 10 : 250;
        const std::vector<uint8_t> small = Blit(kTexFormatAlpha8, 16, 4, step, kTexFormatAlpha8, 4, 1, kImageBlitFiltered);
        // The edge lies between source columns 7 and 8, which is between output pixels 1 and 2, so
        // only that pair must differ strictly. The exact filter weights are left open, hence the
        // tolerance of 3 at both ends.
        EXPECT_LE(small[0], small[1]);
        EXPECT_LT(small[1], small[2]);
        EXPECT_LE(small[2], small[3]);
        EXPECT_NEAR(10, small[0], 3);
        EXPECT_NEAR(250, small[3], 3);

        // RGB16 goes through RGB24 and back; ARGB16 through ARGB32.
        EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}),
                  Blit(kTexFormatRGB24, 4, 4, std::vector<uint8_t>(48, 255), kTexFormatRGB16, 2, 1, kImageBlitFiltered));
        // Each 4-bit field holds 8, so this also checks that widening to 8 bits and narrowing
        // again returns the same nibble.
        EXPECT_EQ((std::vector<uint8_t>{0x88, 0x88}),
                  Blit(kTexFormatARGB16, 3, 3, std::vector<uint8_t>(18, 0x88), kTexFormatARGB16, 1, 1, kImageBlitFiltered));
        // Float images resize in float.
        std::vector<float> flat(6 * 6 * 4, 0.25f);
        // Starts at 0 so that a pixel the resize skips would fail the comparison with 0.25.
        std::vector<float> smaller(2 * 3 * 4, 0.0f);
        ImageReference(2, 3, 32, kTexFormatRGBAFloat, smaller.data())
            .BlitImage(ImageReference(6, 6, 96, kTexFormatRGBAFloat, flat.data()), kImageBlitFiltered);
        for (float f : smaller)
            EXPECT_NEAR(0.25f, f, 1e-5f);
        // Unknown modes do nothing.
        EXPECT_EQ(std::vector<uint8_t>(1, 0xEE),
                  Blit(kTexFormatAlpha8, 2, 2, {1, 2, 3, 4}, kTexFormatAlpha8, 1, 1, 4));
    }

    TEST(ImageClear, ChannelsAndMasks)
    {
        // before and after each hold exactly one pixel; the test derives the pixel size from the
        // length of before.
        struct Case
        {
            TextureFormat format;
            std::vector<uint8_t> before;
            ColorRGBA32 color;
            int32_t flags;
            std::vector<uint8_t> after;
        };
        // The flags select channels, and a channel the format lacks is ignored: clearing alpha
        // leaves RGB16 as it was, and clearing colour leaves Alpha8 as it was. Magenta in RGB16 is
        // 31 << 11 | 31 = 0xF81F, stored as 0x1F, 0xF8. For RGBA16 the top nibbles F, 8, 1, A form
        // 0xF81A.
        const Case cases[] = {
            {kTexFormatRGB16, {0, 0}, ColorRGBA32(255, 0, 255, 0), kClearImageColor, {0x1F, 0xF8}},
            {kTexFormatRGB16, {1, 2}, ColorRGBA32(255, 0, 255, 0), kClearImageAlpha, {1, 2}},
            {kTexFormatARGB32, {1, 2, 3, 4}, ColorRGBA32(9, 9, 9, 200), kClearImageAlpha, {200, 2, 3, 4}},
            {kTexFormatRGBA32, {1, 2, 3, 4}, ColorRGBA32(10, 20, 30, 40), kClearImageColor | kClearImageAlpha,
             {10, 20, 30, 40}},
            {kTexFormatBGR24, {1, 2, 3}, ColorRGBA32(10, 20, 30, 40), kClearImageColor, {30, 20, 10}},
            {kTexFormatRGBA16, {0x00, 0x00}, ColorRGBA32(0xF0, 0x80, 0x10, 0xA0), kClearImageColor | kClearImageAlpha,
             {0x1A, 0xF8}},
            {kTexFormatAlpha8, {5}, ColorRGBA32(1, 2, 3, 99), kClearImageColor, {5}},
            {kTexFormatABGR32, {1, 2, 3, 4}, ColorRGBA32(10, 20, 30, 40), kClearImageColor, {1, 30, 20, 10}},
            {kTexFormatPacked16, {1, 2}, ColorRGBA32(10, 20, 30, 40), kClearImageColor, {1, 2}},
        };
        for (const Case& c : cases)
        {
            std::vector<uint8_t> px;
            // Three equal pixels in a row show that the clear advances by the right pixel size and
            // reaches the last one.
            for (int i = 0; i < 3; ++i)
                px.insert(px.end(), c.before.begin(), c.before.end());
            const int32_t bpp = static_cast<int32_t>(c.before.size());
            ImageReference(3, 1, 3 * bpp, c.format, px.data()).ClearImage(c.color, c.flags);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(c.after, std::vector<uint8_t>(px.begin() + i * bpp, px.begin() + (i + 1) * bpp))
                    << "format " << c.format;
        }
        float f[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        ScopedErrorCapture capture;
        // Float images are refused with one error, and the pixel must keep its 0.5 although the
        // colour asked for is zero.
        ImageReference(1, 1, 16, kTexFormatRGBAFloat, f).ClearImage(ColorRGBA32(0, 0, 0, 0), 3);
        ASSERT_EQ(1u, capture.Errors().size());
        EXPECT_EQ("Clearing float images not supported in player", capture.Errors()[0]);
        EXPECT_EQ(0.5f, f[0]);
    }

    TEST(ImageMipMaps, ChainsOfAnySize)
    {
        // 4x4 -> 2x2 -> 1x1.
        std::vector<uint8_t> chain(16 + 4 + 1, 0xEE);
        for (int i = 0; i < 16; ++i)
            chain[i] = static_cast<uint8_t>(i * 16);
        CreateMipMap(chain.data(), 4, 4, 1, kTexFormatAlpha8);
        // Each value is the mean of a 2x2 square: (0 + 16 + 64 + 80) / 4 = 40. The last level
        // averages these four again: 480 / 4 = 120.
        EXPECT_EQ((std::vector<uint8_t>{40, 72, 168, 200}), std::vector<uint8_t>(chain.begin() + 16, chain.begin() + 20));
        EXPECT_EQ(120, chain[20]);

        std::vector<uint8_t> single = {7, 8, 9, 10, 0xEE};
        CreateMipMap(single.data(), 1, 1, 1, kTexFormatRGBA32);
        // A 1x1 image is already the end of its chain, so nothing may be written behind it.
        EXPECT_EQ(0xEE, single[4]);

        // Non-power-of-two 5x3 RGB24: levels 5x3, 2x1, 1x1, all written and in place.
        const int32_t size = CalculateFullMipChainSize(5, 3, kTexFormatRGB24);
        ASSERT_EQ((15 + 2 + 1) * 3, size);
        std::vector<uint8_t> npot(size + 3, 0xEE);
        for (int i = 0; i < 45; ++i)
            npot[i] = 90;
        CreateMipMap(npot.data(), 5, 3, 1, kTexFormatRGB24);
        // A flat image averages to 90 whichever pixels feed a smaller one, so this shows that the
        // levels are written without fixing how odd sizes are filtered.
        for (int i = 45; i < size; ++i)
            EXPECT_EQ(90, npot[i]) << i;
        EXPECT_EQ(0xEE, npot[size]) << "nothing written past the chain";

        // 1x7 keeps going down the long axis: 1x7, 1x3, 1x1.
        std::vector<uint8_t> tall(7 + 3 + 1 + 1, 0xEE);
        for (int i = 0; i < 7; ++i)
            tall[i] = static_cast<uint8_t>(i * 10);
        CreateMipMap(tall.data(), 1, 7, 1, kTexFormatAlpha8);
        EXPECT_EQ(0xEE, tall[11]);
        // The source runs from 0 to 60, so an averaged last level cannot equal the marker 0xEE;
        // any other value proves it was written.
        EXPECT_NE(0xEE, tall[10]);
    }

    TEST(ImageMipMaps, VolumeSlicesAreAveraged)
    {
        // 2x2x2 Alpha8: slice 0 all 10, slice 1 all 51 -> level 1 is (10 + 51) >> 1.
        std::vector<uint8_t> volume(8 + 1 + 1, 0xEE);
        for (int i = 0; i < 4; ++i)
        {
            volume[i] = 10;
            volume[4 + i] = 51;
        }
        CreateMipMap(volume.data(), 2, 2, 2, kTexFormatAlpha8);
        // 61 >> 1 drops the half, giving 30.
        EXPECT_EQ(30, volume[8]);
        EXPECT_EQ(0xEE, volume[9]);

        // 1x1x3: the last odd slice is not used.
        std::vector<uint8_t> odd = {100, 50, 255, 0xEE, 0xEE};
        CreateMipMap(odd.data(), 1, 1, 3, kTexFormatAlpha8);
        // Depth 3 halves to 1, which pairs slices 0 and 1: (100 + 50) / 2 = 75. Including the
        // third slice would give 135.
        EXPECT_EQ(75, odd[3]);
        EXPECT_EQ(0xEE, odd[4]);
    }
}
