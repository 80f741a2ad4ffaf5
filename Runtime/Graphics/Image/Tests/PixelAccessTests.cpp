/*
 * Checks how single pixels are packed and unpacked, how texels are sampled, and how rectangles and
 * compressed regions are copied, comparing exact bytes, colours and logged messages. Small helpers
 * pack one colour into a prefilled buffer and read halves or floats back out of it. Test images
 * hold values derived from their own coordinates, so a wrong index shows up as a wrong colour.
 * Tests that expect a refusal open an error capture before the call and compare the messages it
 * gathered. The compressed-format tests share one decoder setting: one test needs it empty,
 * another fills it for its own duration.
 */
#include "Runtime/Graphics/Image/HalfFloat.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/Tests/ImageTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Expected from the writing side, PackColor32 and SetPixels. The captured messages are
    // std::string, so the comparison is by content and not by pointer.
    const char* const kM1 =
        "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
    // Expected from the reading side: the unpack functions, GetPixels, GetPixels32 and the two
    // samplers.
    const char* const kM2 =
        "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one "
        "of supported compressed formats.";

    // The buffer starts as 0xEE, so a refused format can be recognised by bytes that stay 0xEE. At
    // least one byte is allocated, which keeps data() usable for a format whose size is reported
    // as zero.
    std::vector<uint8_t> Pack32(TextureFormat f, ColorRGBA32 c)
    {
        std::vector<uint8_t> px(std::max(1, GetBytesFromTextureFormat(f)), 0xEE);
        PackColor32(px.data(), f, c);
        return px;
    }

    // Float counterpart of Pack32, with the same 0xEE fill and minimum size.
    std::vector<uint8_t> PackF(TextureFormat f, ColorRGBAf c)
    {
        std::vector<uint8_t> px(std::max(1, GetBytesFromTextureFormat(f)), 0xEE);
        PackColorF(px.data(), f, c);
        return px;
    }

    // The index counts halves, not bytes: i = 3 reads bytes 6 and 7. Copying with memcpy avoids
    // reading a uint16_t through a byte pointer.
    uint16_t HalfAt(const std::vector<uint8_t>& px, int i)
    {
        uint16_t h;
        std::memcpy(&h, px.data() + i * 2, 2);
        return h;
    }

    float FloatAt(const std::vector<uint8_t>& px, int i)
    {
        float f;
        std::memcpy(&f, px.data() + i * 4, 4);
        return f;
    }

    // The tolerance is absolute and applies to each channel. EXPECT is used rather than ASSERT, so
    // one failure still reports the remaining channels.
    void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual, float eps = 1e-6f)
    {
        EXPECT_NEAR(expected.r, actual.r, eps);
        EXPECT_NEAR(expected.g, actual.g, eps);
        EXPECT_NEAR(expected.b, actual.b, eps);
        EXPECT_NEAR(expected.a, actual.a, eps);
    }

    // The four channels have different values and different high nibbles, so a swapped channel
    // changes the bytes in the 16-bit formats as well.
    TEST(PixelAccess, Pack32Layouts)
    {
        const ColorRGBA32 c(0x12, 0x34, 0x56, 0x78);
        EXPECT_EQ((std::vector<uint8_t>{0x78}), Pack32(kTexFormatAlpha8, c));
        // The high nibbles a 7, r 1, g 3, b 5 form 0x7135, stored low byte first. RGBA16 below
        // orders the same nibbles as 0x1357.
        EXPECT_EQ((std::vector<uint8_t>{0x35, 0x71}), Pack32(kTexFormatARGB16, c));
        EXPECT_EQ((std::vector<uint8_t>{0x12, 0x34, 0x56}), Pack32(kTexFormatRGB24, c));
        EXPECT_EQ((std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}), Pack32(kTexFormatRGBA32, c));
        EXPECT_EQ((std::vector<uint8_t>{0x78, 0x12, 0x34, 0x56}), Pack32(kTexFormatARGB32, c));
        EXPECT_EQ((std::vector<uint8_t>{0x56, 0x34, 0x12}), Pack32(kTexFormatBGR24, c));
        EXPECT_EQ((std::vector<uint8_t>{0x57, 0x13}), Pack32(kTexFormatRGBA16, c));
        EXPECT_EQ((std::vector<uint8_t>{0x56, 0x34, 0x12, 0x78}), Pack32(kTexFormatBGRA32, c));
        EXPECT_EQ((std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}), Pack32(kTexFormatABGR32, c));
        // The low bits are cut off: 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 = 10 give 0x11AA,
        // so the bytes are AA 11.
        const uint16_t rgb16 = ((0x12 >> 3) << 11) | ((0x34 >> 2) << 5) | (0x56 >> 3);
        EXPECT_EQ((std::vector<uint8_t>{static_cast<uint8_t>(rgb16), static_cast<uint8_t>(rgb16 >> 8)}),
                  Pack32(kTexFormatRGB16, c));
        // Half and float formats scale by 1/255; RHalf of 255 is exactly 1.0.
        EXPECT_EQ(0x3C00, HalfAt(Pack32(kTexFormatRHalf, ColorRGBA32(255, 0, 0, 0)), 0));
        const std::vector<uint8_t> rgbaf = Pack32(kTexFormatRGBAFloat, ColorRGBA32(255, 0, 51, 102));
        EXPECT_EQ(1.0f, FloatAt(rgbaf, 0));
        EXPECT_EQ(0.0f, FloatAt(rgbaf, 1));
        // The expected value multiplies by the reciprocal because the comparison is exact; 51 /
        // 255.0f could differ in the last bit.
        EXPECT_EQ(51 * (1.0f / 255.0f), FloatAt(rgbaf, 2));
        const std::vector<uint8_t> rgf = Pack32(kTexFormatRGBFloat, ColorRGBA32(0, 255, 0, 0));
        EXPECT_EQ(1.0f, FloatAt(rgf, 1));
        EXPECT_EQ(12u, rgf.size());

        // Opened only after the successful packs, so the count below covers just the two refused
        // formats. Both must leave their buffers at 0xEE. ARGBFloat is refused here for byte
        // colours, though PackColorF accepts it in the next test.
        ScopedErrorCapture capture;
        EXPECT_EQ((std::vector<uint8_t>(16, 0xEE)), Pack32(kTexFormatARGBFloat, c));
        EXPECT_EQ((std::vector<uint8_t>(2, 0xEE)), Pack32(kTexFormatPacked16, c));
        // ASSERT stops the test before a list that is too short gets indexed.
        ASSERT_EQ(2u, capture.Errors().size());
        EXPECT_EQ(kM1, capture.Errors()[0]);
        EXPECT_EQ(kM1, capture.Errors()[1]);
    }

    TEST(PixelAccess, PackFloatConversions)
    {
        // Bytes: clamp, then trunc(v * 255 + 0.5); NaN gives 0.
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 0}),
                  PackF(kTexFormatRGBA32, ColorRGBAf(1.5f, -0.2f, 0.5f, std::numeric_limits<float>::quiet_NaN())));
        // 4-bit: trunc(v * 15 + 0.5).
        const std::vector<uint8_t> argb16 = PackF(kTexFormatARGB16, ColorRGBAf(0.5f, 1.0f, 0.0f, 0.2f));
        // a: 0.2 * 15 + 0.5 = 3.5, cut to 3; r: 0.5 * 15 + 0.5 = 8; g: 15; b: 0. In the order a,
        // r, g, b this is 0x38F0.
        EXPECT_EQ(0x38F0u, static_cast<uint32_t>(argb16[0] | (argb16[1] << 8)));
        // 5-6-5: trunc(v * 31 + 0.5), trunc(v * 63 + 0.5).
        const std::vector<uint8_t> rgb16 = PackF(kTexFormatRGB16, ColorRGBAf(0.5f, 0.5f, 2.0f, 0.0f));
        // 0.5 gives 16 of 31 and 32 of 63, while 2.0 is clamped to 31 and so cannot spill into the
        // green bits.
        EXPECT_EQ((16u << 11) | (32u << 5) | 31u, static_cast<uint32_t>(rgb16[0] | (rgb16[1] << 8)));
        // ARGBFloat stores a, r, g, b.
        const std::vector<uint8_t> argbf = PackF(kTexFormatARGBFloat, ColorRGBAf(1, 2, 3, 4));
        // The values 1 to 4 also show that float formats are not clamped to 1.
        EXPECT_EQ(4.0f, FloatAt(argbf, 0));
        EXPECT_EQ(1.0f, FloatAt(argbf, 1));
        EXPECT_EQ(3.0f, FloatAt(argbf, 3));
    }

    // Pixel writes drop the mantissa bits a half cannot hold, while FloatToHalfRounding goes to
    // the nearest half. Using the rounding function for pixel writes would change stored bits, as
    // the paired expectations show.
    TEST(PixelAccess, PerPixelHalfWritesTruncate)
    {
        // The largest float below 2. Cut to ten mantissa bits it is all ones, 0x3FFF; rounded it
        // carries into the exponent and becomes 2.0, 0x4000.
        const float justBelowTwo = std::nextafter(2.0f, 0.0f);
        // 1 + 2^-11 lies exactly between the neighbouring halves 0x3C00 and 0x3C01. Rounding must
        // give 0x3C01, so this tie goes up and not to the even mantissa.
        const float halfway = 1.0f + std::ldexp(1.0f, -11);
        // Truncating here, rounding in conversion.
        EXPECT_EQ(0x3FFF, HalfAt(PackF(kTexFormatRHalf, ColorRGBAf(justBelowTwo, 0, 0, 0)), 0));
        EXPECT_EQ(0x4000, FloatToHalfRounding(justBelowTwo));
        EXPECT_EQ(0x3C00, HalfAt(PackF(kTexFormatRHalf, ColorRGBAf(halfway, 0, 0, 0)), 0));
        EXPECT_EQ(0x3C01, FloatToHalfRounding(halfway));
        // The largest finite half is 65504 and the next step would be 65536. 65519 is therefore
        // cut down to 0x7BFF, while 70000 lies past that step and becomes infinity.
        EXPECT_EQ(0x7BFF, FloatToHalfTruncating(65519.0f));
        EXPECT_EQ(0x7C00, FloatToHalfTruncating(70000.0f));
        EXPECT_EQ(0x8000, FloatToHalfTruncating(-0.0f));
        // Subnormals truncate too: 1.5 * 2^-24 falls to the smallest half, 2^-24, and 2^-25 falls
        // to zero.
        EXPECT_EQ(0x0001, FloatToHalfTruncating(std::ldexp(1.5f, -24)));
        EXPECT_EQ(0x0000, FloatToHalfTruncating(std::ldexp(1.0f, -25)));
        EXPECT_EQ(0x7E00, FloatToHalfTruncating(std::numeric_limits<float>::quiet_NaN()));
        EXPECT_EQ(0xFC00, FloatToHalfTruncating(-std::numeric_limits<float>::infinity()));

        // The halves are stored in the order r, g, b, a and keep negative values and values above
        // 1.
        const std::vector<uint8_t> rgba = PackF(kTexFormatRGBAHalf, ColorRGBAf(0.5f, -2.0f, 65504.0f, 1.0f));
        EXPECT_EQ(0x3800, HalfAt(rgba, 0));
        EXPECT_EQ(0xC000, HalfAt(rgba, 1));
        EXPECT_EQ(0x7BFF, HalfAt(rgba, 2));
        EXPECT_EQ(0x3C00, HalfAt(rgba, 3));
    }

    TEST(PixelAccess, UnpackLayouts)
    {
        const uint8_t alpha[] = {77};
        // Alpha8 has no colour channels, so they read as white and not as black.
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 77), UnpackColor32(alpha, kTexFormatAlpha8));
        ExpectColor(ColorRGBAf(1, 1, 1, 77 / 255.0f), UnpackColorF(alpha, kTexFormatAlpha8));

        // Read low byte first this is 0xF0A5. As ARGB16 the nibbles are a 15, r 0, g 10, b 5, and
        // a nibble times 17 gives the byte: 10 becomes 170. As RGBA16 the same bits shift by one
        // channel.
        const uint8_t argb16[] = {0xA5, 0xF0};
        EXPECT_EQ(ColorRGBA32(0, 170, 85, 255), UnpackColor32(argb16, kTexFormatARGB16));
        ExpectColor(ColorRGBAf(0, 10 / 15.0f, 5 / 15.0f, 1), UnpackColorF(argb16, kTexFormatARGB16));
        EXPECT_EQ(ColorRGBA32(255, 0, 170, 85), UnpackColor32(argb16, kTexFormatRGBA16));

        const uint8_t rgb16[] = {0x01, 0x84}; // r 16, g 32, b 1
        // These bytes equal the field with its top bits repeated below it: 16 gives 128 + 4 = 132,
        // 32 gives 128 + 2 = 130, and 1 gives 8.
        EXPECT_EQ(ColorRGBA32(132, 130, 8, 255), UnpackColor32(rgb16, kTexFormatRGB16));
        ExpectColor(ColorRGBAf(16 / 31.0f, 32 / 63.0f, 1 / 31.0f, 1), UnpackColorF(rgb16, kTexFormatRGB16));

        // Four bytes serve the three-byte formats as well; those must ignore the fourth and report
        // alpha 255.
        const uint8_t bytes[] = {1, 2, 3, 4};
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 255), UnpackColor32(bytes, kTexFormatRGB24));
        EXPECT_EQ(ColorRGBA32(3, 2, 1, 255), UnpackColor32(bytes, kTexFormatBGR24));
        EXPECT_EQ(ColorRGBA32(2, 3, 4, 1), UnpackColor32(bytes, kTexFormatARGB32));
        EXPECT_EQ(ColorRGBA32(3, 2, 1, 4), UnpackColor32(bytes, kTexFormatBGRA32));
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), UnpackColor32(bytes, kTexFormatRGBA32));

        // Infinity, the smallest subnormal 2^-24, 0.5 and -1.
        const uint16_t halves[] = {0x7C00, 0x0001, 0x3800, 0xBC00};
        const ColorRGBAf h = UnpackColorF(reinterpret_cast<const uint8_t*>(halves), kTexFormatRGBAHalf);
        EXPECT_EQ(std::numeric_limits<float>::infinity(), h.r);
        EXPECT_EQ(std::ldexp(1.0f, -24), h.g);
        EXPECT_EQ(0.5f, h.b);
        EXPECT_EQ(-1.0f, h.a);
        // Conversion to bytes clamps: infinity becomes 255, -1 becomes 0, and 0.5 * 255 + 0.5 =
        // 128.
        EXPECT_EQ(ColorRGBA32(255, 0, 128, 0), UnpackColor32(reinterpret_cast<const uint8_t*>(halves), kTexFormatRGBAHalf));
        const ColorRGBAf r = UnpackColorF(reinterpret_cast<const uint8_t*>(halves), kTexFormatRHalf);
        EXPECT_EQ(std::numeric_limits<float>::infinity(), r.r);
        // Channels that a float or half format lacks read as 1, colour channels included; RGFloat
        // below gives blue 1 the same way.
        EXPECT_EQ(1.0f, r.g);
        EXPECT_EQ(1.0f, r.a);

        const float floats[] = {0.25f, 0.5f, 0.75f, 2.0f};
        ExpectColor(ColorRGBAf(0.25f, 0.5f, 1, 1), UnpackColorF(reinterpret_cast<const uint8_t*>(floats), kTexFormatRGFloat));
        ExpectColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1), UnpackColorF(reinterpret_cast<const uint8_t*>(floats), kTexFormatRGBFloat));
        ExpectColor(ColorRGBAf(0.5f, 0.75f, 2.0f, 0.25f), UnpackColorF(reinterpret_cast<const uint8_t*>(floats), kTexFormatARGBFloat));

        ScopedErrorCapture capture;
        // ABGR32 can be packed but not unpacked. The refused read returns a default colour and
        // logs one message.
        EXPECT_EQ(ColorRGBA32(), UnpackColor32(bytes, kTexFormatABGR32));
        UnpackColorF(bytes, kTexFormatR16);
        ASSERT_EQ(2u, capture.Errors().size());
        EXPECT_EQ(kM2, capture.Errors()[0]);
        EXPECT_EQ(kM2, capture.Errors()[1]);
    }

    // A 3x2 RGBA32 image with a distinct value per texel: red = 10 * x, green = 10 * y.
    std::vector<uint8_t> Grid()
    {
        std::vector<uint8_t> data(3 * 2 * 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // Rows are three texels wide and texels four bytes: texel (2, 1) starts at byte (3
                // + 2) * 4 = 20 and holds red 20, green 10.
                uint8_t* p = &data[(y * 3 + x) * 4];
                p[0] = static_cast<uint8_t>(10 * x);
                p[1] = static_cast<uint8_t>(10 * y);
                p[2] = 0;
                p[3] = 255;
            }
        return data;
    }

    TEST(PixelAccess, WrappedAndClampedTexels)
    {
        const std::vector<uint8_t> g = Grid();
        struct Case
        {
            bool clamp;
            int32_t x, y;
            // The column and row of the texel that must be returned; Grid() turns them into red
            // and green.
            int32_t ex, ey;
        };
        // With clamp false the coordinates repeat, and negative ones must wrap upwards: -4 in a
        // width of 3 is column 2, -3 in a height of 2 is row 1. The smallest int32 has remainder
        // -2 by 3, hence column 1; negating it would overflow.
        const Case cases[] = {{false, -1, 0, 2, 0}, {true, -1, 0, 0, 0},  {false, 3, 5, 0, 1},
                              {true, 3, 5, 2, 1},   {false, -4, -3, 2, 1}, {true, 100000, -100000, 2, 0},
                              {false, std::numeric_limits<int32_t>::min(), 0, 1, 0}};
        for (const Case& c : cases)
        {
            const ColorRGBAf t = GetPixelWrapped(g.data(), 3, 2, kTexFormatRGBA32, c.clamp, c.x, c.y);
            EXPECT_FLOAT_EQ(c.ex * 10 / 255.0f, t.r) << c.x << "," << c.y << " clamp " << c.clamp;
            EXPECT_FLOAT_EQ(c.ey * 10 / 255.0f, t.g) << c.x << "," << c.y << " clamp " << c.clamp;
        }
    }

    // The sample position is u * width and v * height with no half-texel shift, so u = 0 hits
    // column 0 exactly and u = 0.5 lies halfway between columns 1 and 2.
    TEST(PixelAccess, BilinearAtEdges)
    {
        const std::vector<uint8_t> g = Grid();
        struct Case
        {
            bool clamp;
            float u, v;
            float r, gr; // expected in units of 10/255
        };
        const Case cases[] = {
            {false, 0.0f, 0.0f, 0.0f, 0.0f},       // texel (0, 0) exactly
            {true, 0.0f, 0.0f, 0.0f, 0.0f},
            {false, 1.0f, 0.0f, 0.0f, 0.0f},       // repeat: column 0 again
            {true, 1.0f, 0.0f, 2.0f, 0.0f},        // clamp: last column
            {true, 0.5f, 0.25f, 1.5f, 0.5f},       // x 1.5, y 0.5
            {false, 5.0f / 6.0f, 0.75f, 1.0f, 0.5f}, // x 2.5 blends columns 2 and 0; y 1.5 blends rows 1 and 0
            {true, 5.0f / 6.0f, 0.75f, 2.0f, 1.0f},
            {false, -1.0f / 6.0f, 0.0f, 1.0f, 0.0f}, // x -0.5: columns 2 and 0
            {true, -10.0f, -10.0f, 0.0f, 0.0f},
        };
        for (const Case& c : cases)
        {
            const ColorRGBAf t = GetPixelBilinear(g.data(), 3, 2, kTexFormatRGBA32, c.clamp, c.u, c.v);
            EXPECT_NEAR(c.r * 10 / 255.0f, t.r, 1e-5f) << c.u << "," << c.v << " clamp " << c.clamp;
            EXPECT_NEAR(c.gr * 10 / 255.0f, t.g, 1e-5f) << c.u << "," << c.v << " clamp " << c.clamp;
            // All texels are opaque, so alpha stays 1 only if the blend weights add up to one.
            EXPECT_NEAR(1.0f, t.a, 1e-6f);
        }
        // Non-finite coordinates do not crash.
        GetPixelBilinear(g.data(), 3, 2, kTexFormatRGBA32, false, std::numeric_limits<float>::quiet_NaN(), 1e30f);
    }

    TEST(PixelAccess, RectangleArgumentErrors)
    {
        std::vector<uint8_t> data(4 * 4 * 4);
        std::vector<ColorRGBAf> out(64);
        std::vector<ColorRGBA32> out32(64);
        struct Case
        {
            int32_t x, y, w, h;
            const char* message;
        };
        // The cases fix the order of the checks. The size comes before the position. If both axes
        // are out of bounds, y is reported: (3, 1, 2, 4) names 1 + 4. If an axis fails at both
        // ends, the upper end is reported: -1 + 6 > 4. The last case needs a sum wider than 32
        // bits, as 2147483647 + 1 would overflow an int32.
        const Case cases[] = {
            {0, 0, 0, 1, "Width and height must be positive"},
            {0, 0, 2, -1, "Width and height must be positive"},
            {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)"},
            {0, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)"},
            {-1, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)"},
            {-1, 0, 6, 1, "Texture rectangle is out of bounds (-1 + 6 > 4)"},
            {3, 0, 2, 1, "Texture rectangle is out of bounds (3 + 2 > 4)"},
            {3, 1, 2, 4, "Texture rectangle is out of bounds (1 + 4 > 4)"},
            {2147483647, 0, 1, 1, "Texture rectangle is out of bounds (2147483647 + 1 > 4)"},
        };
        for (const Case& c : cases)
        {
            // A new capture for each case keeps the messages of earlier cases out of the count.
            ScopedErrorCapture capture;
            EXPECT_FALSE(GetPixels(data.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out.data()));
            EXPECT_FALSE(GetPixels32(data.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out32.data()));
            ASSERT_EQ(2u, capture.Errors().size());
            EXPECT_EQ(c.message, capture.Errors()[0]);
            EXPECT_EQ(c.message, capture.Errors()[1]);
        }

        std::vector<ColorRGBAf> colors(16, ColorRGBAf(1, 0, 0, 1));
        // SetPixels words its bounds message without numbers and checks in its own order: format,
        // positive size, array size, then bounds. The 65536 x 65536 case shows that the product
        // must be wider than 32 bits, where it would wrap to 0 and pass as fitting into 16
        // colours.
        const struct
        {
            TextureFormat f;
            int32_t x, y, w, h, size;
            const char* message;
        } setCases[] = {
            {kTexFormatRGBA32, 0, 0, 2, 2, 3, "Array size must be at least width*height"},
            {kTexFormatRGBA32, 0, 0, 0, 2, 16, "Width and height must be positive"},
            {kTexFormatRGBA32, -1, 0, 2, 2, 16, "Texture rectangle is out of bounds"},
            {kTexFormatRGBA32, 3, 3, 2, 2, 16, "Texture rectangle is out of bounds"},
            {kTexFormatRGBA32, 0, 0, 65536, 65536, 16, "Array size must be at least width*height"},
            {kTexFormatBGRA32, 0, 0, 1, 1, 16, kM1},
            {kTexFormatARGB16, 0, 0, 1, 1, 16, kM1},
            {kTexFormatETC1_RGB, 0, 0, 0, 0, 0, kM1}, // compressed is refused first
            {kTexFormatASTC_RGBA_4x4, 0, 0, 1, 1, 16, kM1},
        };
        for (const auto& c : setCases)
        {
            ScopedErrorCapture capture;
            // A refused call must not leave a partial write, so the whole image is compared with
            // this copy.
            const std::vector<uint8_t> before = data;
            EXPECT_FALSE(SetPixels(data.data(), 4, 4, c.f, c.x, c.y, c.w, c.h, c.size, colors.data()));
            ASSERT_EQ(1u, capture.Errors().size());
            EXPECT_EQ(c.message, capture.Errors()[0]);
            EXPECT_EQ(before, data);
        }

        ScopedErrorCapture capture;
        EXPECT_FALSE(GetPixels(data.data(), 2, 2, kTexFormatRFloat, 0, 0, 1, 1, out.data()));
        EXPECT_FALSE(GetPixels32(data.data(), 4, 4, kTexFormatDXT5, 0, 0, 4, 4, out32.data()));
        ASSERT_EQ(2u, capture.Errors().size());
        EXPECT_EQ(kM2, capture.Errors()[0]);
        EXPECT_EQ(kM2, capture.Errors()[1]);
    }

    TEST(PixelAccess, SetAndGetRectangles)
    {
        struct Case
        {
            TextureFormat format;
            float tolerance;
        };
        // Rounding to a byte moves a value by at most half a step, 0.5 / 255, and 0.51 leaves
        // slack for float error. Halves are truncated, which below 1 loses less than 2^-11, about
        // 0.0005. Full floats must come back exactly.
        const Case cases[] = {{kTexFormatRGBA32, 0.51f / 255}, {kTexFormatARGB32, 0.51f / 255},
                              {kTexFormatRGBAHalf, 1e-3f},   {kTexFormatRGBAFloat, 0.0f}};
        for (const Case& c : cases)
        {
            std::vector<uint8_t> data(5 * 3 * GetBytesFromTextureFormat(c.format), 0);
            std::vector<ColorRGBAf> colors;
            for (int i = 0; i < 6; ++i)
                colors.push_back(ColorRGBAf(i / 8.0f, 1 - i / 8.0f, 0.25f, i / 5.0f));
            // The rectangle ends exactly at the image's edges, 2 + 3 = 5 and 1 + 2 = 3, so a
            // bounds check that is off by one would refuse it.
            ASSERT_TRUE(SetPixels(data.data(), 5, 3, c.format, 2, 1, 3, 2, 6, colors.data()));
            std::vector<ColorRGBAf> back(6);
            ASSERT_TRUE(GetPixels(data.data(), 5, 3, c.format, 2, 1, 3, 2, back.data()));
            for (int i = 0; i < 6; ++i)
            {
                EXPECT_NEAR(colors[i].r, back[i].r, c.tolerance) << c.format << " " << i;
                EXPECT_NEAR(colors[i].a, back[i].a, c.tolerance) << c.format << " " << i;
            }
            // Reading bytes must agree with reading floats and converting them, so both paths need
            // the same rounding.
            std::vector<ColorRGBA32> back32(6);
            ASSERT_TRUE(GetPixels32(data.data(), 5, 3, c.format, 2, 1, 3, 2, back32.data()));
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(ColorRGBA32::FromColorRGBAf(back[i]), back32[i]) << c.format << " " << i;
            // Texels outside the rectangle stay untouched.
            std::vector<ColorRGBAf> corner(1);
            ASSERT_TRUE(GetPixels(data.data(), 5, 3, c.format, 0, 0, 1, 1, corner.data()));
            EXPECT_EQ(0.0f, corner[0].r);
        }
        // Float formats take the channels directly, values past 1 included.
        std::vector<float> rg(4, 0.0f);
        const ColorRGBAf big[2] = {ColorRGBAf(3, -4, 5, 6), ColorRGBAf(7, 8, 9, 10)};
        // Two channels per texel are stored, so blue and alpha of the source colours are dropped,
        // leaving 3, -4, 7, 8.
        ASSERT_TRUE(SetPixels(reinterpret_cast<uint8_t*>(rg.data()), 2, 1, kTexFormatRGFloat, 0, 0, 2, 1, 2, big));
        EXPECT_EQ((std::vector<float>{3, -4, 7, 8}), rg);
    }

    TEST(PixelAccess, CompressedFormatsWithoutDecoderCannotBeRead)
    {
        // The expectations below hold only with no decoder installed, so one left behind by
        // another test would invalidate them.
        ASSERT_EQ(nullptr, GetCompressedImageDecoder());
        // ASTC 4x4 takes 16 bytes for each of the four blocks, 64 in total, which is enough for
        // the other block formats in the loop and for the 2x2 ABGR32 image at the end.
        std::vector<uint8_t> blocks(CalculateImageSize(8, 8, kTexFormatASTC_RGBA_4x4), 0);
        for (TextureFormat f : {kTexFormatETC1_RGB, kTexFormatETC2_RGBA, kTexFormatASTC_RGBA_4x4, kTexFormatDXT1})
        {
            EXPECT_FALSE(CanReadPixelsOfFormat(f));
            ScopedErrorCapture capture;
            // Inside and at the border alike: logged once, opaque white.
            ExpectColor(ColorRGBAf(1, 1, 1, 1), GetPixelBilinear(blocks.data(), 8, 8, f, true, 0.3f, 0.3f));
            ExpectColor(ColorRGBAf(1, 1, 1, 1), GetPixelBilinear(blocks.data(), 8, 8, f, true, 1.0f, 1.0f));
            ExpectColor(ColorRGBAf(1, 1, 1, 1), GetPixelWrapped(blocks.data(), 8, 8, f, false, -1, 3));
            std::vector<ColorRGBA32> out(64);
            EXPECT_FALSE(GetPixels32(blocks.data(), 8, 8, f, 0, 0, 8, 8, out.data()));
            // Four calls, four messages: a bilinear read logs once even though it may blend
            // several texels.
            ASSERT_EQ(4u, capture.Errors().size()) << f;
            for (const std::string& m : capture.Errors())
                EXPECT_EQ(kM2, m);
        }
        // Uncompressed formats without a decoder are refused the same way.
        ScopedErrorCapture capture;
        ExpectColor(ColorRGBAf(1, 1, 1, 1), GetPixelBilinear(blocks.data(), 2, 2, kTexFormatABGR32, false, 0.5f, 0.5f));
        ASSERT_EQ(1u, capture.Errors().size());
        EXPECT_EQ(kM2, capture.Errors()[0]);
    }

    // A stand-in decoder: texel (x, y) of the whole image becomes (x, y, blockRowIndex, 255),
    // where the block's first byte holds its column and its second byte its row.
    bool FakeDecoder(TextureFormat format, int32_t width, int32_t height, const uint8_t* source,
                     int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination)
    {
        int32_t n = IsASTCTextureFormat(format) ? GetASTCBlockEdge(format) : 4;
        if (IsPVRTCTextureFormat(format))
            n = 1;
        const int32_t blockBytes = (format == kTexFormatETC1_RGB || format == kTexFormatETC2_RGB) ? 8 : 16;
        // The smaller of the image and destination sizes bounds the loops, so the decoder writes
        // neither past the buffer nor texels outside the image.
        for (int32_t y = 0; y < std::min(height, destinationHeight); ++y)
            for (int32_t x = 0; x < std::min(width, destinationWidth); ++x)
            {
                uint8_t* p = destination + (static_cast<size_t>(y) * destinationWidth + x) * 4;
                if (IsPVRTCTextureFormat(format))
                {
                    p[0] = static_cast<uint8_t>(x);
                    p[1] = static_cast<uint8_t>(y);
                }
                else
                {
                    // Blocks are chosen by column only, so one call covers a single row of blocks
                    // and the source must point at that row. The row number comes from the block
                    // itself: with 4x4 blocks, block (1, 0) at local texel (1, 2) gives (5, 2).
                    const uint8_t* block = source + (x / n) * blockBytes;
                    p[0] = static_cast<uint8_t>(block[0] * n + x % n);
                    p[1] = static_cast<uint8_t>(block[1] * n + y % n);
                }
                p[2] = 0;
                p[3] = 255;
            }
        return true;
    }

    // Installs FakeDecoder for the length of a scope, also when an ASSERT leaves the test early.
    // The destructor clears the setting instead of restoring an earlier decoder, so these objects
    // should not be nested.
    class ScopedDecoder
    {
    public:
        ScopedDecoder() { SetCompressedImageDecoder(&FakeDecoder); }
        ~ScopedDecoder() { SetCompressedImageDecoder(nullptr); }
    };

    std::vector<uint8_t> FakeBlocks(int32_t width, int32_t height, int32_t n, int32_t blockBytes)
    {
        // Rounded up, so a partly covered edge still gets a block: 13 texels with an edge of 6
        // need (13 + 5) / 6 = 3 blocks.
        const int32_t across = (width + n - 1) / n, down = (height + n - 1) / n;
        std::vector<uint8_t> blocks(static_cast<size_t>(across) * down * blockBytes, 0);
        for (int32_t by = 0; by < down; ++by)
            for (int32_t bx = 0; bx < across; ++bx)
            {
                // FakeDecoder reads these two bytes back, so blockBytes must be at least 2. In a
                // 3-block row of 16-byte blocks, block (2, 1) starts at (3 + 2) * 16 = 80.
                blocks[(by * across + bx) * blockBytes] = static_cast<uint8_t>(bx);
                blocks[(by * across + bx) * blockBytes + 1] = static_cast<uint8_t>(by);
            }
        return blocks;
    }

    TEST(PixelAccess, CompressedRegionsWithADecoder)
    {
        ScopedDecoder decoder;
        // ETC1 8x8: a 3x2 region at (5, 2) lies in block column 1, block row 0.
        const std::vector<uint8_t> etc = FakeBlocks(8, 8, 4, 8);
        std::vector<ColorRGBA32> out(6);
        ASSERT_TRUE(GetPixels32(etc.data(), 8, 8, kTexFormatETC1_RGB, 5, 2, 3, 2, out.data()));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(ColorRGBA32(static_cast<uint8_t>(5 + c), static_cast<uint8_t>(2 + r), 0, 255), out[r * 3 + c]);
        // Crossing block rows: (2, 3) to (3, 4).
        ASSERT_TRUE(GetPixels32(etc.data(), 8, 8, kTexFormatETC1_RGB, 2, 3, 2, 2, out.data()));
        // The output is packed to the region's width of 2, so index 3 is its second row and
        // column: texel (3, 4), taken from block row 1.
        EXPECT_EQ(ColorRGBA32(2, 3, 0, 255), out[0]);
        EXPECT_EQ(ColorRGBA32(3, 4, 0, 255), out[3]);

        // ASTC 6x6 blocks on a 13x13 image: texels are found by the footprint.
        const std::vector<uint8_t> astc = FakeBlocks(13, 13, 6, 16);
        // Texel (7, 12) is local column 1 of block column 1 and local row 0 of block row 2: 1 * 6
        // + 1 and 2 * 6 + 0.
        const ColorRGBAf t = GetPixelWrapped(astc.data(), 13, 13, kTexFormatASTC_RGBA_6x6, true, 7, 12);
        EXPECT_FLOAT_EQ(7 / 255.0f, t.r);
        EXPECT_FLOAT_EQ(12 / 255.0f, t.g);
        // Bilinear reads inside and at the border give decoded texels alike.
        const ColorRGBAf inside = GetPixelBilinear(astc.data(), 13, 13, kTexFormatASTC_RGBA_6x6, true, 6.5f / 13, 5.0f / 13);
        EXPECT_NEAR(6.5f / 255.0f, inside.r, 1e-6f);
        EXPECT_NEAR(5.0f / 255.0f, inside.g, 1e-6f);
        // u = 1 lands at x 13, one past the last column, and is clamped to column 12.
        const ColorRGBAf border = GetPixelBilinear(astc.data(), 13, 13, kTexFormatASTC_RGBA_6x6, true, 1.0f, 1.0f);
        EXPECT_NEAR(12 / 255.0f, border.r, 1e-6f);
        // GetPixels itself does not take ASTC.
        {
            ScopedErrorCapture capture;
            // Refused even with a decoder installed, although the samplers above read the same
            // data.
            EXPECT_FALSE(GetPixels32(astc.data(), 13, 13, kTexFormatASTC_RGBA_6x6, 0, 0, 2, 2, out.data()));
            ASSERT_EQ(1u, capture.Errors().size());
            EXPECT_EQ(kM2, capture.Errors()[0]);
        }

        // PVRTC decodes the whole image only.
        const std::vector<uint8_t> pvrtc(CalculateImageSize(8, 8, kTexFormatPVRTC4_RGBA), 0);
        std::vector<ColorRGBA32> whole(64);
        ASSERT_TRUE(GetPixels32(pvrtc.data(), 8, 8, kTexFormatPVRTC4_RGBA, 0, 0, 8, 8, whole.data()));
        EXPECT_EQ(ColorRGBA32(7, 5, 0, 255), whole[5 * 8 + 7]);
        // This capture lives to the end of the test, but its count is checked right after the
        // partial PVRTC read, so later messages do not affect it.
        ScopedErrorCapture capture;
        EXPECT_FALSE(GetPixels32(pvrtc.data(), 8, 8, kTexFormatPVRTC4_RGBA, 0, 0, 4, 4, whole.data()));
        EXPECT_EQ(1u, capture.Errors().size());

        // Regions outside the image are refused.
        EXPECT_FALSE(DecompressImageRegion(etc.data(), 8, 8, kTexFormatETC1_RGB, 6, 0, 4, 1).IsValid());
        const DecompressedImageRegion region = DecompressImageRegion(etc.data(), 8, 8, kTexFormatETC1_RGB, 5, 6, 2, 2);
        ASSERT_TRUE(region.IsValid());
        EXPECT_EQ(4, region.GetBlockWidth());
        EXPECT_EQ(4, region.GetBlockHeight());
        EXPECT_EQ(4, region.GetBlockSize());
        // The region exposes the whole decoded block, not just the requested rectangle. Its origin
        // is texel (4, 4), so (5, 6) sits at local column 1, row 2: index 2 * 4 + 1 = 9.
        EXPECT_EQ(ColorRGBA32(5, 6, 0, 255), region.GetBlock()[2 * 4 + 1]);
    }
}
