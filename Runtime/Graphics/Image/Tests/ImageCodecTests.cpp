// PNG and JPEG reading and writing. PNG files of every colour type and depth are written
// in the test with libpng itself; JPEG files come from our encoder and are checked
// against libjpeg's own decoder where the exact values matter.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Tests/LargestAllocationProbe.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/Tests/JpegTestFiles.h"
#include "Runtime/Graphics/Image/Tests/PngTestFiles.h"

namespace image_codec_test
{
using namespace png_test_files;

// Texel (x, y) of the file (row 0 first) in a decoded, flipped ARGB32 image.
struct Argb
{
    // In the byte order of ARGB32. Being ints, they print as numbers in a failure message, where
    // uint8_t would print as characters.
    int a, r, g, b;
    bool operator==(const Argb& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};
// Lets gtest show both colours when a comparison fails; it must stay in the namespace of Argb to
// be found.
std::ostream& operator<<(std::ostream& out, const Argb& c)
{
    return out << "(a " << c.a << ", " << c.r << ", " << c.g << ", " << c.b << ")";
}

// The decoded image stores its bottom row first, so file row y is image row height - 1 - y: with 3
// rows, file row 0 is image row 2. The image must have four bytes a texel in A, R, G, B order, and
// nothing here checks the coordinates.
Argb FileTexel(const ImageBuffer& image, int x, int y)
{
    const uint8_t* p = image.GetRowPtr(image.GetHeight() - 1 - y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Gives the 8-bit value expected for a sample of the given depth. Sixteen bits keep the high byte
// without rounding, so 0x12FF gives 0x12. The smaller depths stretch their range to 255, which
// divides evenly: at depth 2 the factor is 255 / 3 = 85, so 2 becomes 170.
int Scale(uint32_t v, int bitDepth)
{
    if (bitDepth == 16)
        return static_cast<int>(v >> 8);
    return static_cast<int>(v * 255 / ((1u << bitDepth) - 1));
}

// Each case pairs a file layout with a function that computes the expected texel from the same
// Sample pattern the file is built on, so no stored reference images are needed.
TEST(PngDecoder, EveryColourTypeAndDepthLoadsAsEightBitARGB)
{
    struct Case
    {
        const char* name;
        PngSpec spec;
        std::function<Argb(int x, int y)> expected;
    };
    // The inner lambda takes depth by value because it is called long after the outer one has
    // returned.
    auto grey = [](int depth) { return [depth](int x, int y) { const int v = Scale(Sample(x, y, 0, depth), depth); return Argb{255, v, v, v}; }; };
    auto rgb = [](int depth)
    {
        return [depth](int x, int y)
        {
            return Argb{255, Scale(Sample(x, y, 0, depth), depth), Scale(Sample(x, y, 1, depth), depth),
                        Scale(Sample(x, y, 2, depth), depth)};
        };
    };
    auto palette = [](int depth)
    {
        return [depth](int x, int y)
        {
            // The sample is an index, not a brightness, so it isn't scaled. Red wraps at 256:
            // index 17 expects 272 & 0xFF = 16.
            const int i = static_cast<int>(Sample(x, y, 0, depth));
            return Argb{255, (i * 16) & 0xFF, 255 - i, 7};
        };
    };
    // At fewer than eight bits, widths of 5 and 9 end each row inside a byte: nine 1-bit samples
    // take two bytes, with seven bits unused. Reading on into those bits would shift or spoil the
    // next row.
    const Case cases[] = {
        {"grey 1", {5, 3, PNG_COLOR_TYPE_GRAY, 1}, grey(1)},
        {"grey 2", {5, 3, PNG_COLOR_TYPE_GRAY, 2}, grey(2)},
        {"grey 4", {5, 3, PNG_COLOR_TYPE_GRAY, 4}, grey(4)},
        {"grey 8", {5, 3, PNG_COLOR_TYPE_GRAY, 8}, grey(8)},
        {"grey 16", {5, 3, PNG_COLOR_TYPE_GRAY, 16}, grey(16)},
        {"grey alpha",
         {5, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
         [](int x, int y)
         {
             const int v = static_cast<int>(Sample(x, y, 0, 8));
             return Argb{static_cast<int>(Sample(x, y, 1, 8)), v, v, v};
         }},
        {"rgb 8", {5, 3, PNG_COLOR_TYPE_RGB, 8}, rgb(8)},
        {"rgb 16", {5, 3, PNG_COLOR_TYPE_RGB, 16}, rgb(16)},
        {"rgba 8",
         {5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8},
         [](int x, int y)
         {
             return Argb{static_cast<int>(Sample(x, y, 3, 8)), static_cast<int>(Sample(x, y, 0, 8)),
                         static_cast<int>(Sample(x, y, 1, 8)), static_cast<int>(Sample(x, y, 2, 8))};
         }},
        {"palette 1", {9, 2, PNG_COLOR_TYPE_PALETTE, 1}, palette(1)},
        {"palette 2", {9, 2, PNG_COLOR_TYPE_PALETTE, 2}, palette(2)},
        {"palette 4", {9, 2, PNG_COLOR_TYPE_PALETTE, 4}, palette(4)},
        {"palette 8", {9, 2, PNG_COLOR_TYPE_PALETTE, 8}, palette(8)},
        {"palette with tRNS",
         {9, 2, PNG_COLOR_TYPE_PALETTE, 4, false, true},
         [](int x, int y)
         {
             // Entry 1 is the only one that isn't opaque, with alpha 40. At four bits the index
             // ends at 15, so i * 16 is at most 240 and needs no mask.
             const int i = static_cast<int>(Sample(x, y, 0, 4));
             return Argb{i == 0 ? 255 : (i == 1 ? 40 : 255), i * 16, 255 - i, 7};
         }},
        {"grey with tRNS",
         {5, 3, PNG_COLOR_TYPE_GRAY, 8, false, true},
         [](int x, int y)
         {
             // For a grey file the transparency is a single key value, here 0: texels of that grey
             // get alpha 0 and all others 255.
             const int v = static_cast<int>(Sample(x, y, 0, 8));
             return Argb{v == 0 ? 0 : 255, v, v, v};
         }},
        {"interlaced", {13, 11, PNG_COLOR_TYPE_RGB, 8, true}, rgb(8)},
        {"interlaced 16", {9, 9, PNG_COLOR_TYPE_GRAY, 16, true}, grey(16)},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> file = WritePng(c.spec);
        ImageBuffer image;
        // These are fatal assertions because the texel loop below reads through raw row pointers,
        // which is only valid once the decode has succeeded and the sides match.
        ASSERT_TRUE(DecodeImageFromMemory(file.data(), file.size(), image)) << c.name;
        EXPECT_EQ(kTexFormatARGB32, image.GetFormat());
        ASSERT_EQ(c.spec.width, image.GetWidth()) << c.name;
        ASSERT_EQ(c.spec.height, image.GetHeight()) << c.name;
        for (int y = 0; y < c.spec.height; ++y)
            for (int x = 0; x < c.spec.width; ++x)
                ASSERT_EQ(c.expected(x, y), FileTexel(image, x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(PngDecoder, TargetsAndFlipping)
{
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const std::vector<uint8_t> file = WritePng(spec);
    struct Case
    {
        TextureFormat format;
        // For ARGB32, {3, 0, 1, 2} says that byte 0 holds the file's channel 3, its alpha,
        // followed by red, green and blue.
        int order[4]; // channel of the file (r g b a) in each byte
    };
    const Case cases[] = {{kTexFormatRGBA32, {0, 1, 2, 3}}, {kTexFormatARGB32, {3, 0, 1, 2}},
                          {kTexFormatBGRA32, {2, 1, 0, 3}}};
    for (const Case& c : cases)
        for (bool flip : {false, true})
        {
            PngDecoder decoder;
            decoder.InitFromMemory(file.data(), file.size());
            ASSERT_FALSE(decoder.HasError());
            // Three rows of 16 bytes fill 48; the 8 bytes after them hold 0xCD, so that a write
            // past the last row shows.
            std::vector<uint8_t> pixels(4 * 3 * 4 + 8, 0xCD);
            decoder.Decode(pixels.data(), 16, flip, c.format);
            ASSERT_FALSE(decoder.HasError()) << c.format;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // Texel (x, y) of the file lands in row 2 - y when flipped and in row y
                    // otherwise.
                    const uint8_t* p = &pixels[(flip ? 2 - y : y) * 16 + x * 4];
                    for (int k = 0; k < 4; ++k)
                        EXPECT_EQ(Sample(x, y, c.order[k], 8), p[k]) << c.format << " flip " << flip;
                }
            EXPECT_EQ(0xCD, pixels[48]) << "nothing past the rows";
        }
    // Opaque files get alpha 255 in every target.
    const std::vector<uint8_t> opaque = WritePng(PngSpec());
    for (const auto& [format, alphaByte] : {std::pair<TextureFormat, int>{kTexFormatRGBA32, 3},
                                            {kTexFormatARGB32, 0}, {kTexFormatBGRA32, 3}})
    {
        // A new decoder for each target, as each decode here starts from its own InitFromMemory.
        PngDecoder decoder;
        decoder.InitFromMemory(opaque.data(), opaque.size());
        std::vector<uint8_t> pixels(48);
        decoder.Decode(pixels.data(), 16, false, format);
        ASSERT_FALSE(decoder.HasError());
        EXPECT_EQ(255, pixels[alphaByte]) << format;
        // Where red sits in each layout: byte 1 in ARGB, byte 2 in BGRA and byte 0 in RGBA.
        EXPECT_EQ(Sample(0, 0, 0, 8), pixels[format == kTexFormatARGB32 ? 1 : (format == kTexFormatBGRA32 ? 2 : 0)]);
    }
    // A target the decoder does not produce, or rows too short, is an error.
    for (const auto& [format, rowBytes] : {std::pair<TextureFormat, int>{kTexFormatRGB24, 16}, {kTexFormatRGBA32, 15}})
    {
        PngDecoder decoder;
        decoder.InitFromMemory(opaque.data(), opaque.size());
        // The buffer is larger than any of these decodes needs, so the error comes from the format
        // or the stated row length: four texels of four bytes need 16, and 15 is one short.
        std::vector<uint8_t> pixels(64);
        decoder.Decode(pixels.data(), rowBytes, false, format);
        EXPECT_TRUE(decoder.HasError());
        // An error also clears the reported size, so a caller that only looks at the width sees no
        // image.
        EXPECT_EQ(0, decoder.GetWidth());
    }
}

TEST(PngDecoder, GammaIsAppliedAndCrcErrorsAreIgnored)
{
    PngSpec spec;
    // A file gamma of 1.0 with a screen gamma of 2.0 gives an exponent of 1/2: a sample of 64
    // would become about 128.
    spec.gamma = 1.0; // a linear file shown on a 2.0 screen: values brighten
    const std::vector<uint8_t> withGamma = WritePng(spec);
    ImageBuffer image;
    ASSERT_TRUE(DecodeImageFromMemory(withGamma.data(), withGamma.size(), image));
    const int v = static_cast<int>(Sample(1, 1, 0, 8));
    // A strict comparison, so the sample must lie strictly between 0 and 255: the gamma curve
    // leaves both ends where they are.
    EXPECT_GT(FileTexel(image, 1, 1).r, v);

    // Corrupt the CRC of the image data chunk: the file still loads, unchanged.
    std::vector<uint8_t> file = WritePng(PngSpec());
    const uint8_t idat[] = {'I', 'D', 'A', 'T'};
    auto it = std::search(file.begin(), file.end(), idat, idat + 4);
    ASSERT_NE(file.end(), it);
    const size_t start = static_cast<size_t>(it - file.begin());
    // A PNG chunk is its length, type, data and CRC. The big-endian length sits in the four bytes
    // before the type, which is where the search stopped.
    const uint32_t length = (file[start - 4] << 24) | (file[start - 3] << 16) | (file[start - 2] << 8) | file[start - 1];
    // Skips the four type bytes and the data to reach the first CRC byte. XOR with 0xFF changes
    // the byte whatever it was.
    file[start + 4 + length] ^= 0xFF;
    ASSERT_TRUE(DecodeImageFromMemory(file.data(), file.size(), image));
    // The extra parentheses keep the preprocessor from splitting the braced value at its commas
    // into separate macro arguments.
    EXPECT_EQ((Argb{255, static_cast<int>(Sample(2, 1, 0, 8)), static_cast<int>(Sample(2, 1, 1, 8)),
                    static_cast<int>(Sample(2, 1, 2, 8))}),
              FileTexel(image, 2, 1));
    // Unless strict checking is asked for.
    PngDecoder strict;
    // Set before InitFromMemory, so it holds for everything the decoder reads.
    strict.SetStrictCRC(true);
    strict.InitFromMemory(file.data(), file.size());
    std::vector<uint8_t> pixels(48);
    strict.Decode(pixels.data(), 16, true, kTexFormatARGB32);
    // Checked only after Decode: the bad CRC belongs to the image data, and the test leaves open
    // which of the two calls reports it.
    EXPECT_TRUE(strict.HasError());
}

TEST(PngDecoder, TruncatedAndHostileFilesFail)
{
    const std::vector<uint8_t> file = WritePng(PngSpec());
    ImageBuffer image;
    // The cuts fall after the signature, inside the header chunk (bytes 8 to 32), in the chunk
    // after it, before the 12-byte end chunk, and one byte short of the whole file. Even that last
    // one must fail.
    for (size_t keep : {size_t(8), size_t(20), size_t(40), file.size() - 20, file.size() - 1})
        EXPECT_FALSE(DecodeImageFromMemory(file.data(), keep, image)) << keep;
    EXPECT_FALSE(image.IsValid()) << "a failed decode leaves no image";

    // Headers that claim sides beyond what any file may have fail before any pixel memory.
    for (const auto& [width, height] : {std::pair<int, int>{65536, 1}, {1, 70000}})
    {
        PngSpec spec;
        spec.width = width;
        spec.height = height;
        spec.colorType = PNG_COLOR_TYPE_GRAY;
        // One bit a texel keeps the files small: a row of 65536 texels is 8 KiB.
        spec.bitDepth = 1;
        const std::vector<uint8_t> big = WritePng(spec);
        PngDecoder decoder;
        decoder.InitFromMemory(big.data(), big.size());
        EXPECT_TRUE(decoder.HasError()) << width << "x" << height;
        EXPECT_FALSE(decoder.IsTooLarge()) << "refused outright, not for the caller's side";
        EXPECT_EQ(0, decoder.GetWidth());
    }
    // A small file claiming the largest sides: its bytes cannot hold that many pixels, so
    // the header is refused before the gigabyte is asked for.
    {
        // Starts from a well-formed small file and rewrites only its header, so the pixel data
        // stays far too short for the sides it claims.
        std::vector<uint8_t> claim = WritePng(PngSpec());
        // IHDR follows the 8-byte signature: length, type, width and height, then its CRC.
        const uint32_t side = 16384;
        for (int i = 0; i < 4; ++i)
        {
            // Width is at byte 16 and height at byte 20, both with the highest byte first.
            claim[16 + i] = static_cast<uint8_t>(side >> (24 - 8 * i));
            claim[20 + i] = static_cast<uint8_t>(side >> (24 - 8 * i));
        }
        // The CRC covers the chunk's type and its 13 data bytes, 17 in all from byte 12, and is
        // stored at byte 29. It is recomputed so that the claimed sides are the only thing wrong
        // with the header.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, claim.data() + 12, 17));
        for (int i = 0; i < 4; ++i)
            claim[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        PngDecoder decoder;
        // Created after the file is built and before the decoder reads it, so both decode attempts
        // are measured.
        LargestAllocationProbe probe;
        decoder.InitFromMemory(claim.data(), claim.size());
        EXPECT_TRUE(decoder.HasError());
        EXPECT_FALSE(DecodeImageFromMemory(claim.data(), claim.size(), image));
        // 16384 x 16384 texels of four bytes would be 1 GiB, far above this bound of 8 MiB.
        EXPECT_TRUE(probe.StayedBelow(8u << 20)) << probe.GetLargest();
    }
    PngSpec edge;
    edge.width = 16384;
    edge.height = 1;
    edge.colorType = PNG_COLOR_TYPE_GRAY;
    edge.bitDepth = 1;
    const std::vector<uint8_t> limit = WritePng(edge);
    ASSERT_TRUE(DecodeImageFromMemory(limit.data(), limit.size(), image)) << "the limit itself is accepted";
    EXPECT_EQ(16384, image.GetWidth());
}

// Declared here because the scaling test below uses it before its definition among the encoder
// tests.
void FillGradient(ImageBuffer& image);

// The texel a box-filtered decode gives: the rounded mean of the file's texels in the box.
uint8_t BoxMean(int x0, int y0, int x1, int y1, int c)
{
    // The box is half open: x1 and y1 are not part of it. Adding half the count before dividing
    // rounds to nearest, so a full 5 x 5 box adds 12 and a cut 1 x 5 box adds 2. An empty box
    // would divide by zero.
    uint32_t sum = 0, count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++count)
            sum += Sample(x, y, c, 8);
    return static_cast<uint8_t>((sum + count / 2) / count);
}

TEST(ImageDecoding, ImagesLargerThanTheMaxSideAreDecodedScaledDownOrRefused)
{
    // A PNG without interlacing: each texel is the mean of a whole factor's box of the file's
    // (the last row and column of boxes cut short), the first file row still the top one.
    PngSpec spec;
    // With a maximum side of 10, a factor of 4 would still leave 11 columns (41 / 4 rounded up). A
    // factor of 5 gives 9 columns and 4 rows.
    spec.width = 41;
    spec.height = 20;
    const std::vector<uint8_t> wide = WritePng(spec);
    {
        PngDecoder decoder;
        // The limit must be set before InitFromMemory, since the scaled sides are already reported
        // when that returns.
        decoder.SetMaxSide(10);
        decoder.InitFromMemory(wide.data(), wide.size());
        ASSERT_FALSE(decoder.HasError());
        EXPECT_TRUE(decoder.IsScaled());
        EXPECT_EQ(41, decoder.GetStoredWidth());
        EXPECT_EQ(20, decoder.GetStoredHeight());
        EXPECT_EQ(9, decoder.GetWidth()) << "a factor of 5, the last box one texel wide";
        EXPECT_EQ(4, decoder.GetHeight());
        std::vector<uint8_t> rgba(9 * 4 * 4);
        decoder.Decode(rgba.data(), 9 * 4, true, kTexFormatRGBA32);
        ASSERT_FALSE(decoder.HasError());
        // Column 8 is the narrow one: it starts at file column 40 and covers a single texel, so
        // its mean is over five texels instead of 25.
        for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {3, 1}, {8, 2}, {8, 3}})
        {
            // The decode is flipped, so the box at row y from the top of the file is found in
            // output row 3 - y.
            const uint8_t* texel = &rgba[(static_cast<size_t>(3 - y) * 9 + static_cast<size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(BoxMean(x * 5, y * 5, std::min(41, x * 5 + 5), y * 5 + 5, c), texel[c])
                    << x << "," << y << " channel " << c;
            EXPECT_EQ(255, texel[3]);
        }
    }
    ImageBuffer image;
    // Rounding up counts here: 41 / 2 gives 21 columns, one over the limit of 20, while 41 / 3
    // gives 14 and 20 / 3 gives 7.
    ASSERT_TRUE(DecodeImageFromMemory(wide.data(), wide.size(), image, 20));
    EXPECT_EQ(14, image.GetWidth()) << "a factor of 3: 41 / 2 would not fit";
    EXPECT_EQ(7, image.GetHeight());
    ASSERT_TRUE(DecodeImageFromMemory(wide.data(), wide.size(), image, 41));
    EXPECT_EQ(41, image.GetWidth()) << "one that fits is decoded as it is";

    // An interlaced one needs all its rows at once: scaled alike while all of it fits the
    // decoder's working memory (128 MiB here), refused past it, its stored sides still known
    // for the message.
    spec.interlaced = true;
    // The same spec apart from the interlace flag, so both files hold the same texels and their
    // scaled results can be compared byte for byte.
    const std::vector<uint8_t> interlaced = WritePng(spec);
    {
        ImageBuffer plain;
        ASSERT_TRUE(DecodeImageFromMemory(wide.data(), wide.size(), plain, 10));
        ASSERT_TRUE(DecodeImageFromMemory(interlaced.data(), interlaced.size(), image, 10));
        ASSERT_EQ(9, image.GetWidth());
        ASSERT_EQ(4, image.GetHeight());
        EXPECT_EQ(0, std::memcmp(plain.GetImageData(), image.GetImageData(), static_cast<size_t>(image.GetRowBytes()) * 4))
            << "the same texels as the file without interlacing";
    }
    // At four bytes a texel, 8192 x 4352 comes to 136 MiB, just past the 128 MiB limit, while
    // neither side is over 16384. So the refusal is about memory and not about the sides.
    const std::vector<uint8_t> huge = HeaderOnlyPng(8192, 4352, true, 8192);
    {
        PngDecoder decoder;
        decoder.SetMaxSide(10);
        decoder.InitFromMemory(huge.data(), huge.size());
        EXPECT_TRUE(decoder.HasError());
        // Set here, unlike for sides no file may have, so a caller can tell an image too large for
        // its limit from a broken one.
        EXPECT_TRUE(decoder.IsTooLarge());
        EXPECT_EQ(8192, decoder.GetStoredWidth());
        EXPECT_EQ(4352, decoder.GetStoredHeight());
        EXPECT_EQ(0, decoder.GetWidth());
    }
    EXPECT_FALSE(DecodeImageFromMemory(huge.data(), huge.size(), image, 4096));
    // At its own size the interlaced file still decodes: the refusal above was about size, not
    // about interlacing.
    EXPECT_TRUE(DecodeImageFromMemory(interlaced.data(), interlaced.size(), image, 41));

    // A JPEG is decoded by the library at the largest eighth that fits; below an eighth it is
    // refused.
    ImageBuffer gradient(64, 32, kTexFormatRGB24);
    FillGradient(gradient);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(EncodeImageToJPG(gradient, jpeg, 95));
    struct Case
    {
        int32_t maxSide;
        int32_t width, height; // 0: refused
    };
    // The scale is a whole number of eighths of 64 x 32. A limit of 63 allows 7/8, which is 56 x
    // 28; 16 allows 2/8 and 9 allows 1/8. A limit of 7 is below the smallest result, 8 x 4.
    for (const Case& c : {Case{64, 64, 32}, Case{63, 56, 28}, Case{16, 16, 8}, Case{9, 8, 4}, Case{7, 0, 0}})
    {
        JpegDecoder decoder;
        decoder.SetMaxSide(c.maxSide);
        decoder.InitFromMemory(jpeg.data(), jpeg.size());
        EXPECT_EQ(c.width, decoder.GetWidth()) << c.maxSide;
        EXPECT_EQ(c.height, decoder.GetHeight()) << c.maxSide;
        EXPECT_EQ(c.width == 0, decoder.IsTooLarge()) << c.maxSide;
        // A new image for each case, so a width of 0 after a refused decode can't be left over
        // from, or hidden by, an earlier one.
        ImageBuffer decoded;
        EXPECT_EQ(c.width != 0, DecodeImageFromMemory(jpeg.data(), jpeg.size(), decoded, c.maxSide)) << c.maxSide;
        EXPECT_EQ(c.width, decoded.GetWidth()) << c.maxSide;
    }
    int32_t width = 0, height = 0;
    // Reads the stored sides without any limit, so the JPEG reports 64 x 32 although some of the
    // decodes above were smaller or refused.
    EXPECT_TRUE(ReadImageFileSize(jpeg.data(), jpeg.size(), width, height));
    EXPECT_EQ(64, width);
    EXPECT_EQ(32, height);
    EXPECT_TRUE(ReadImageFileSize(interlaced.data(), interlaced.size(), width, height));
    EXPECT_EQ(41, width);
    // Three bytes are too few to hold the sides.
    EXPECT_FALSE(ReadImageFileSize(jpeg.data(), 3, width, height));
}

TEST(ImageDecoding, AScaledDecodeAllocatesByTheMaxSideNotByTheFile)
{
    // 4096 x 4096 grey texels in a few kilobytes: decoded to 256 a side, nothing like the
    // file's 64 MiB of texels is ever held (the largest block is the thread's temporary
    // stack, made by the first decode).
    PngSpec spec;
    spec.width = 4096;
    spec.height = 4096;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.bitDepth = 1;
    const std::vector<uint8_t> file = WritePng(spec);
    ImageBuffer image;
    // Starts after WritePng, so the memory used to build the file is not counted.
    LargestAllocationProbe probe;
    ASSERT_TRUE(DecodeImageFromMemory(file.data(), file.size(), image, 256));
    EXPECT_EQ(256, image.GetWidth());
    EXPECT_EQ(256, image.GetHeight());
    // The result needs 256 x 256 x 4 bytes, which is 256 KiB. The bound of 4 MiB leaves room for
    // working memory but not for the unscaled 64 MiB.
    EXPECT_TRUE(probe.StayedBelow(4u << 20)) << probe.GetLargest();
}

TEST(ImageDecoding, UndecodableDataGivesNoImage)
{
    ImageBuffer image;
    // Starts like neither a PNG nor a JPEG. The calls below also try a null pointer with a nonzero
    // size and a valid pointer with size 0.
    const uint8_t garbage[] = {0x42, 0x4D, 0x00, 0x01, 0x02};
    EXPECT_FALSE(DecodeImageFromMemory(garbage, sizeof(garbage), image));
    EXPECT_FALSE(DecodeImageFromMemory(nullptr, 10, image));
    EXPECT_FALSE(DecodeImageFromMemory(garbage, 0, image));
    // Shares the first byte of a JPEG, and the next array the first byte of a PNG, so matching one
    // byte must not be enough to make an image.
    const uint8_t notJpeg[] = {0xFF, 0x00, 0x00};
    EXPECT_FALSE(DecodeImageFromMemory(notJpeg, sizeof(notJpeg), image));
    const uint8_t notPng[] = {0x89, 'X', 'Y', 'Z'};
    EXPECT_FALSE(DecodeImageFromMemory(notPng, sizeof(notPng), image));
    EXPECT_FALSE(image.IsValid());

    PngDecoder decoder;
    // The decoder used directly must report the same failure through HasError.
    decoder.InitFromMemory(nullptr, 0);
    EXPECT_TRUE(decoder.HasError());
}

TEST(ImageDecoding, PlaceholderIsAQuestionMark)
{
    const uint8_t* pixels = GetImagePlaceholderRGB24();
    // Listed as stored, bottom row first: the dot of the mark comes before its stem and its curve.
    const char* rows[8] = {"...XX...", "...XX...", "........", "...XX...", "....XX..", ".XX..XX.", ".XX..XX.", "..XXXX.."};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = pixels + (y * 8 + x) * 3;
            const bool red = rows[y][x] == 'X';
            // Red is 255 in both colours; the mark is pure red on white, so only green and blue
            // tell them apart.
            EXPECT_EQ(255, p[0]);
            EXPECT_EQ(red ? 0 : 255, p[1]) << x << "," << y;
            EXPECT_EQ(red ? 0 : 255, p[2]) << x << "," << y;
        }
}

// Encoders and JPEG -----------------------------------------------------------------------------

void FillGradient(ImageBuffer& image)
{
    // Both sides must be at least 2, because the gradients divide by width - 1 and height - 1.
    const int width = image.GetWidth(), height = image.GetHeight();
    const TextureFormat format = image.GetFormat();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Red follows x and green follows y, so mirrored or flipped images differ clearly.
            // Blue is cut to 8 bits and wraps in larger images: at 64 x 32 the last texel gives 94
            // * 4 = 376, stored as 120. At 40 x 24 the largest is 248, so there is no sudden edge
            // for JPEG to blur.
            const ColorRGBA32 c(static_cast<uint8_t>(x * 255 / (width - 1)), static_cast<uint8_t>(y * 255 / (height - 1)),
                                static_cast<uint8_t>((x + y) * 4), static_cast<uint8_t>(255 - x));
            PackColor32(image.GetRowPtr(y) + x * GetBytesFromTextureFormat(format), format, c);
        }
}

TEST(ImageEncoding, PngRoundTripsKeepEveryTexel)
{
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatARGB32, kTexFormatBGRA32})
    {
        ImageBuffer image(17, 9, format);
    FillGradient(image);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(EncodeImageToPNG(image, bytes)) << format;
        // Makes sure there is something to index before the first signature byte is read.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(0x89, bytes[0]);
        ImageBuffer decoded;
        ASSERT_TRUE(DecodeImageFromMemory(bytes.data(), bytes.size(), decoded));
        ASSERT_EQ(17, decoded.GetWidth());
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x)
            {
                // Both images are read at the same row: the encoder and the decoder each turn the
                // rows over, so a round trip leaves them where they were.
                const ColorRGBA32 want = UnpackColor32(image.GetRowPtr(y) + x * GetBytesFromTextureFormat(format), format);
                const ColorRGBA32 got = UnpackColor32(decoded.GetRowPtr(y) + x * 4, kTexFormatARGB32);
                EXPECT_EQ(want.r, got.r);
                EXPECT_EQ(want.g, got.g);
                EXPECT_EQ(want.b, got.b);
                // A format without alpha is written as opaque, so its texels come back with 255
                // whatever the gradient held.
                EXPECT_EQ(HasAlphaTextureFormat(format) ? want.a : 255, got.a) << format;
            }
    }
}

TEST(ImageEncoding, PngColourTypeFollowsTheImageFormat)
{
    // Colour type is byte 25 of the file: 2 RGB, 6 RGB with alpha.
    const std::pair<TextureFormat, int> cases[] = {{kTexFormatAlpha8, 6}, {kTexFormatRGB16, 2}, {kTexFormatRGB24, 2},
                                                   {kTexFormatARGB32, 6}};
    for (const auto& [format, colorType] : cases)
    {
        ImageBuffer image(4, 4, format);
        // Every byte is the same, so the row order doesn't matter and one decoded texel is enough
        // to check.
        std::memset(image.GetImageData(), 0x80, static_cast<size_t>(image.GetRowBytes()) * 4);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(EncodeImageToPNG(image, bytes)) << format;
        // Before it come the 8-byte signature, the chunk's length and type (8), the two sides (8)
        // and the bit depth (1), which makes 25.
        EXPECT_EQ(colorType, bytes[25]) << format;
        if (format == kTexFormatAlpha8)
        {
            ImageBuffer decoded;
            ASSERT_TRUE(DecodeImageFromMemory(bytes.data(), bytes.size(), decoded));
            const uint8_t* p = decoded.GetRowPtr(0);
            EXPECT_EQ(0x80, p[0]) << "alpha kept";
            EXPECT_EQ(0, p[1]) << "colour channels 0";
        }
    }
    dynamic_array<uint8_t> bytes;
    // An empty reference must fail before anything is appended, so the output stays empty.
    EXPECT_FALSE(EncodeImageToPNG(ImageReference(), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(ImageEncoding, PngFileIsWrittenThroughTheFileLayer)
{
    // The file encoder writes through the engine's file system, so that must exist for both calls
    // below and is destroyed only after them.
    CreateFileSystem();
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "talvo-encode-test.png";
    ImageBuffer image(8, 8, kTexFormatRGB24);
    FillGradient(image);
    ASSERT_TRUE(EncodeImageToPNGFile(image, path.c_str()));
    // Read back with the standard library, so the check doesn't depend on the layer that wrote the
    // file.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImageBuffer decoded;
    EXPECT_TRUE(DecodeImageFromMemory(file.data(), file.size(), decoded));
    EXPECT_EQ(8, decoded.GetWidth());
    std::filesystem::remove(path);
    // A folder that doesn't exist must come back as false.
    EXPECT_FALSE(EncodeImageToPNGFile(image, "/nonexistent-folder/x/y.png"));
    DestroyFileSystem();
}

TEST(ImageEncoding, JpegRoundTripIsClose)
{
    ImageBuffer image(40, 24, kTexFormatRGB24);
    FillGradient(image);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(EncodeImageToJPG(image, bytes, 95));
    EXPECT_EQ(0xFF, bytes[0]);
    ImageBuffer decoded;
    ASSERT_TRUE(DecodeImageFromMemory(bytes.data(), bytes.size(), decoded));
    ASSERT_EQ(kTexFormatRGB24, decoded.GetFormat());
    ASSERT_EQ(40, decoded.GetWidth());
    ASSERT_EQ(24, decoded.GetHeight());
    // JPEG is lossy, so the test bounds the largest difference of any channel instead of asking
    // for equality. In a flipped image the green of the first row alone would be off by 255.
    int worst = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40 * 3; ++x)
            worst = std::max(worst, std::abs(image.GetRowPtr(y)[x] - decoded.GetRowPtr(y)[x]));
    EXPECT_LE(worst, 12) << "rows stay in order: a flipped image would differ by far more";
}

TEST(ImageEncoding, JpegTargetsMatchEachOther)
{
    ImageBuffer image(16, 16, kTexFormatRGB24);
    FillGradient(image);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(EncodeImageToJPG(image, bytes, 80));
    std::vector<uint8_t> rgb(16 * 16 * 3);
    // Decoded without flipping, while the others below are flipped, so the comparison covers row
    // order as well as channel order.
    JpegDecoder reference;
    reference.InitFromMemory(bytes.data(), bytes.size());
    reference.Decode(rgb.data(), 48, false, kTexFormatRGB24);
    ASSERT_FALSE(reference.HasError());
    // Each entry names the RGB channel stored in that byte; -1 marks the alpha byte, which must be
    // 255 because a JPEG has no alpha.
    const std::pair<TextureFormat, std::vector<int>> cases[] = {{kTexFormatRGBA32, {0, 1, 2, -1}},
                                                                {kTexFormatARGB32, {-1, 0, 1, 2}},
                                                                {kTexFormatBGR24, {2, 1, 0}},
                                                                {kTexFormatBGRA32, {2, 1, 0, -1}}};
    for (const auto& [format, order] : cases)
    {
        JpegDecoder decoder;
        decoder.InitFromMemory(bytes.data(), bytes.size());
        const int size = static_cast<int>(order.size());
        std::vector<uint8_t> pixels(16 * 16 * size);
        decoder.Decode(pixels.data(), 16 * size, true, format);
        ASSERT_FALSE(decoder.HasError()) << format;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int k = 0; k < size; ++k)
                {
                    const int expected = order[k] < 0 ? 255 : rgb[(y * 16 + x) * 3 + order[k]];
                    // Exact equality is right although JPEG is lossy: all decodes start from the
                    // same bytes, and only the layout of the output differs.
                    ASSERT_EQ(expected, pixels[((15 - y) * 16 + x) * size + k]) << format << " " << x << "," << y;
                }
    }
    JpegDecoder wrong;
    wrong.InitFromMemory(bytes.data(), bytes.size());
    std::vector<uint8_t> pixels(16 * 16 * 4);
    wrong.Decode(pixels.data(), 64, false, kTexFormatRGBAHalf);
    EXPECT_TRUE(wrong.HasError());
}

TEST(JpegDecoder, TruncatedFilesReadAsIfTheyEnded)
{
    ImageBuffer image(64, 64, kTexFormatRGB24);
    FillGradient(image);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(EncodeImageToJPG(image, bytes, 90));
    // Cut in the middle of the scan: the header is there, the rest reads as the end.
    ImageBuffer decoded;
    ASSERT_TRUE(DecodeImageFromMemory(bytes.data(), bytes.size() * 2 / 3, decoded));
    EXPECT_EQ(64, decoded.GetWidth());
    EXPECT_EQ(64, decoded.GetHeight());
    // The first file row (the image's last) decoded as before.
    ImageBuffer full;
    // The scan is stored from the top of the picture down and the image keeps its bottom row
    // first, so row 63 is decoded from data well before the cut and must match exactly.
    ASSERT_TRUE(DecodeImageFromMemory(bytes.data(), bytes.size(), full));
    EXPECT_EQ(0, std::memcmp(full.GetRowPtr(63), decoded.GetRowPtr(63), 64 * 3));
    // Without a complete header there is nothing to show.
    EXPECT_FALSE(DecodeImageFromMemory(bytes.data(), 40, decoded));
}

// Print files: CMYK with and without Adobe's marker (inks inverted with it), and YCCK,
// decode to the colours they print, in every target layout; cut short they still read.
TEST(JpegDecoder, CmykAndYcckFilesShowTheirColours)
{
    // Four 16 x 16 fields: red, green, blue, and a light yellow over a grey step.
    const uint8_t colours[4][3] = {{220, 30, 40}, {40, 180, 60}, {30, 60, 200}, {240, 230, 120}};
    const int side = 32;
    std::vector<uint8_t> rgb(side * side * 3);
    // The field index is (y / 16) * 2 + x / 16: texel (20, 3) is in field 1, the green one.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::copy_n(colours[(y / 16) * 2 + x / 16], 3, &rgb[(y * side + x) * 3]);
    using jpeg_test_files::JpegInks;
    for (const JpegInks inks : {JpegInks::kRGB, JpegInks::kAdobeCMYK, JpegInks::kPlainCMYK, JpegInks::kAdobeYCCK})
    {
        // Adds the kind of inks to every failure message below, since the loop shares its
        // assertions.
        SCOPED_TRACE(static_cast<int>(inks));
        const std::vector<uint8_t> file = jpeg_test_files::WriteJpeg(side, side, rgb, inks);
        ImageBuffer decoded;
        ASSERT_TRUE(DecodeImageFromMemory(file.data(), file.size(), decoded));
        ASSERT_EQ(kTexFormatRGB24, decoded.GetFormat());
        for (int field = 0; field < 4; ++field)
        {
            // The centre of the field, (24, 24) for field 3, far from the borders where
            // compression mixes neighbouring colours.
            const int x = (field % 2) * 16 + 8;
            const int y = (field / 2) * 16 + 8;
            const uint8_t* texel = decoded.GetRowPtr(side - 1 - y) + x * 3; // the image's rows bottom first
            // The tolerance allows for the loss of JPEG and of the ink conversion. Inks taken the
            // wrong way round would miss by far more.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(colours[field][c], texel[c], 6) << "field " << field << " channel " << c;
        }
        // The other layouts carry the same colours.
        const std::pair<TextureFormat, std::vector<int>> layouts[] = {{kTexFormatRGBA32, {0, 1, 2, -1}},
                                                                      {kTexFormatARGB32, {-1, 0, 1, 2}},
                                                                      {kTexFormatBGR24, {2, 1, 0}},
                                                                      {kTexFormatBGRA32, {2, 1, 0, -1}}};
        for (const auto& [format, order] : layouts)
        {
            JpegDecoder decoder;
            decoder.InitFromMemory(file.data(), file.size());
            const int size = static_cast<int>(order.size());
            std::vector<uint8_t> pixels(static_cast<size_t>(side * side * size));
            decoder.Decode(pixels.data(), side * size, true, format);
            ASSERT_FALSE(decoder.HasError()) << format;
            // One index serves both buffers because both have the bottom row first and no gap
            // between rows; for the RGB image a row is 32 * 3 = 96 bytes.
            for (int i = 0; i < side * side; ++i)
                for (int k = 0; k < size; ++k)
                    ASSERT_EQ(order[k] < 0 ? 255 : decoded.GetImageData()[i * 3 + order[k]], pixels[i * size + k])
                        << format;
        }
        // Cut inside the scan (the tables before it fill most of so small a file).
        ImageBuffer cut;
        EXPECT_TRUE(DecodeImageFromMemory(file.data(), file.size() - 40, cut));
    }
}

TEST(JpegDecoder, HostileHeadersFail)
{
    ImageBuffer image(8, 8, kTexFormatRGB24);
    FillGradient(image);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(EncodeImageToJPG(image, bytes, 90));
    // The frame header (SOF0: FF C0, length, precision, height, width) claims 40000 x 30000.
    const uint8_t sof[] = {0xFF, 0xC0};
    // Finds the marker by its two bytes, so it works wherever the encoder's tables place it;
    // without a match the offsets below would mean nothing.
    auto it = std::search(bytes.begin(), bytes.end(), sof, sof + 2);
    ASSERT_NE(bytes.end(), it);
    const size_t at = static_cast<size_t>(it - bytes.begin());
    std::vector<uint8_t> hostile(bytes.begin(), bytes.end());
    // After the marker (2 bytes), the length (2) and the precision (1) come height and then width,
    // highest byte first: 30000 is 117 * 256 + 48.
    hostile[at + 5] = 30000 >> 8;
    hostile[at + 6] = 30000 & 0xFF;
    hostile[at + 7] = 40000 >> 8;
    hostile[at + 8] = 40000 & 0xFF;
    JpegDecoder decoder;
    decoder.InitFromMemory(hostile.data(), hostile.size());
    // Both sides would fit the format's 16-bit fields, so the refusal must come from the decoder's
    // own limit, already in InitFromMemory.
    EXPECT_TRUE(decoder.HasError());
    EXPECT_EQ(0, decoder.GetWidth());
    ImageBuffer decoded;
    EXPECT_FALSE(DecodeImageFromMemory(hostile.data(), hostile.size(), decoded));
}

// The JPEG library's default error handler exits the process. The encoder must turn such an error
// into a false result and leave nothing behind that spoils the next call.
TEST(ImageEncoding, JpegLibraryErrorsAreFalseNotTheEndOfTheProcess)
{
    // Wider than the format allows: the library reports an error while starting.
    const int width = 70000;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3, 0x40);
    dynamic_array<uint8_t> bytes;
    EXPECT_FALSE(EncodeToJPG(row.data(), width, 1, width * 3, 90, &bytes, &AppendToByteArraySink));
    // A width of 0 and a null pixel pointer must give false as well.
    EXPECT_FALSE(EncodeToJPG(row.data(), 0, 1, 3, 90, &bytes, &AppendToByteArraySink));
    EXPECT_FALSE(EncodeToJPG(nullptr, 4, 4, 12, 90, &bytes, &AppendToByteArraySink));
    // And the encoder still works afterwards.
    EXPECT_TRUE(EncodeToJPG(row.data(), 16, 1, 48, 90, &bytes, &AppendToByteArraySink));
}

TEST(ImageEncoding, ByteSinkGrowsByHalf)
{
    dynamic_array<uint8_t> bytes;
    const uint8_t data[100] = {};
    // The first append finds no capacity to grow from, so it reserves exactly the 100 bytes it
    // needs.
    AppendToByteArray(bytes, data, 100);
    EXPECT_EQ(100u, bytes.capacity());
    // 110 bytes don't fit in 100, and half as much again is 150, which is enough. The next append
    // needs 210 and gets 225 in the same way.
    AppendToByteArray(bytes, data, 10);
    EXPECT_EQ(150u, bytes.capacity());
    AppendToByteArray(bytes, data, 100);
    EXPECT_EQ(225u, bytes.capacity());
    const uint8_t more[200] = {};
    // Needs 410 bytes, while 225 and a half is only 337, so the needed size wins over the growth
    // step.
    AppendToByteArray(bytes, more, 200);
    EXPECT_EQ(410u, bytes.capacity()) << "more than half as much again: exactly what is needed";
    EXPECT_EQ(410u, bytes.size());
}
} // namespace image_codec_test
