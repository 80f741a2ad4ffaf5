/*
 * Pins down the results of the small math types: half floats, vector normalisation, colours as
 * bytes and text, spherical harmonics, boxes and rectangles. Half conversion exists as a function,
 * a lookup table and an array routine, and the tests require the same bits from each. Several
 * tests walk a local table of cases, where a new edge case is one more row.
 */
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorText.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

TEST(FloatToHalfTests, KnownValues)
{
    // A half has 1 sign, 5 exponent and 10 mantissa bits, so -2 is 0x8000 | (16 << 10) = 0xC000.
    // The low 13 bits of the float mantissa are cut off, which is why a NaN that has only low bits
    // set ends up with an empty mantissa, the pattern of infinity.
    struct Case
    {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65536.0f, 0x7C00},
        {1e-8f, 0x0000},
        {-1e-8f, 0x8000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},           // largest half
        {65519.0f, 0x7BFF},           // truncated, not rounded up to infinity
        {1.0f + 1.0f / 1024, 0x3C01}, // one half ulp above 1
        {1.0f + 1.0f / 2048, 0x3C00}, // half a half ulp: truncated
        {0.5f, 0x3800},
        {0x1p-14f, 0x0400},                 // smallest normal half
        {0x1p-15f, 0x0200},                 // denormal
        {0x1p-24f, 0x0001},                 // smallest denormal
        {0x1p-25f, 0x0000},                 // below it
        {BitsAsFloat(0x7F800000u), 0x7C00}, // +infinity
        {BitsAsFloat(0xFF800000u), 0xFC00}, // -infinity
        {BitsAsFloat(0x7FC00000u), 0x7E00}, // quiet NaN stays NaN
        {BitsAsFloat(0x7F800001u), 0x7C00}, // NaN with only low mantissa bits becomes infinity
    };
    // The table is filled on demand: the flag is false here and true once Convert has been used.
    FloatToHalfTable table{};
    EXPECT_FALSE(table.initialised);
    for (const Case& c : cases)
    {
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
        EXPECT_EQ(table.Convert(c.value), c.half) << c.value;
    }
    EXPECT_TRUE(table.initialised);

    float values[3] = {1.0f, -2.0f, 65536.0f};
    uint16_t halves[3] = {};
    FloatToHalfArray(values, halves, 3);
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(halves[1], 0xC000);
    EXPECT_EQ(halves[2], 0x7C00);
}

TEST(FloatToHalfTests, EveryHalfSurvivesARoundTrip)
{
    // The counter is wider than 16 bits because a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        uint16_t half = static_cast<uint16_t>(h);
        // NaNs are left out. All other patterns, including both zeros, the denormals and the
        // infinities, must come back bit for bit.
        bool isNaN = (half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0;
        if (isNaN)
            continue;
        ASSERT_EQ(FloatToHalf(HalfToFloat(half)), half) << std::hex << h;
    }
    EXPECT_EQ(HalfToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
}

TEST(FloatToHalfTests, ArrayConversionMatchesTheTable)
{
    // Every sign and exponent with mantissas around the truncation bit, NaNs of both
    // kinds among them. Without a signalling NaN the array goes through the
    // processor's instructions where it has them; with one, through the table. The
    // lengths leave tails for the narrower steps and the scalar loop, and no flag
    // may be raised either way.
    const uint32_t mantissas[] = {0, 1, 0x1FFF, 0x2000, 0x2001, 0x3FFF, 0x400000, 0x7FE000, 0x7FFFFF, 0x123456};
    for (bool withSignalling : {false, true})
    {
        std::vector<float> values;
        // Nine bits, the sign and the eight exponent bits, give 512 combinations.
        for (uint32_t signExponent = 0; signExponent < 512; ++signExponent)
        {
            for (uint32_t m : mantissas)
            {
                // Signalling means all exponent bits set, a non-zero mantissa and its top bit
                // clear. Six of the ten mantissas qualify, so with both signs 12 values are left
                // out in the first pass.
                const bool signalling = (signExponent & 0xFF) == 0xFF && m != 0 && (m & 0x400000) == 0;
                if (withSignalling || !signalling)
                    values.push_back(BitsAsFloat((signExponent << 23) | m));
            }
        }
        // The first pass converts 5108, 5103 and 5095 values, which leaves 4, 7 and 7 after the
        // last full group of eight.
        for (size_t trim : {0, 5, 13})
        {
            const size_t count = values.size() - trim;
            std::vector<uint16_t> halves(count);
            // Flags are sticky, so they are cleared right before the call and tested right after
            // it, before the reference conversions below can raise any.
            std::feclearexcept(FE_ALL_EXCEPT);
            FloatToHalfArray(values.data(), halves.data(), count);
            EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(halves[i], FloatToHalf(values[i])) << std::hex << FloatAsBits(values[i]);
        }
    }
}

TEST(VectorTests, NormalizeByMajorAxis)
{
    // A vector whose largest component is only 1e-5 counts as zero and yields the y axis with an
    // inverse length of 0, while one reaching 4e-5 is normalised. Squaring 3e38 directly would
    // overflow a float, so that row needs the components scaled down first.
    struct Case
    {
        Vector3f in;
        Vector3f out;
        float invLength;
    } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(1e-6f, -1e-5f, 1e-5f), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(1e-6f, 3, 4), Vector3f(0, 0.6f, 0.8f), 0.2f},
        {Vector3f(-8, 0, 6), Vector3f(-0.8f, 0, 0.6f), 0.1f},
        {Vector3f(0, -5, 0), Vector3f(0, -1, 0), 0.2f},
        {Vector3f(2, 2, -2), Vector3f(0.57735026f, 0.57735026f, -0.57735026f), 0.28867513f},
        // Components near the float limits neither overflow nor underflow.
        {Vector3f(3e38f, 3e38f, 0), Vector3f(0.70710677f, 0.70710677f, 0), 2.3570226e-39f},
        {Vector3f(3e-5f, 0, 4e-5f), Vector3f(0.6f, 0, 0.8f), 20000.0f},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so the zero vectors also show that the inverse length
        // is written.
        float invLength = -1.0f;
        Vector3f n = NormalizeByMajorAxis(c.in, invLength);
        EXPECT_TRUE(CompareApproximately(n, c.out, 1e-6f)) << n.x << " " << n.y << " " << n.z;
        // The tolerance is relative to the expected value; where that is 0, the result must be
        // exactly 0.
        EXPECT_NEAR(invLength, c.invLength, c.invLength * 1e-6f) << c.in.x;
    }
}

TEST(ColorTests, FloatToBytes)
{
    // Values outside 0 to 1 are clamped, and 0.5 * 255 = 127.5 goes up to 128.
    EXPECT_EQ(ColorRGBA32::FromColorRGBAf(ColorRGBAf(-1.0f, 2.0f, 0.5f, 1.0f)), ColorRGBA32(0, 255, 128, 255));
    // 0.998 * 255 = 254.49 goes to 254, 0.001 * 255 = 0.255 goes to 0, and a NaN becomes 0.
    EXPECT_EQ(ColorRGBA32::FromColorRGBAf(ColorRGBAf(1.0f / 255, 0.998f, 0.001f, std::nanf(""))),
              ColorRGBA32(1, 254, 0, 0));
    ColorRGBA32 c(1, 2, 3, 4);
    EXPECT_EQ(ColorRGBA32::FromUInt32(c.AsUInt32()), c);
    EXPECT_EQ(ColorRGBA32::FromColorRGBAf(ColorRGBA32(10, 20, 30, 40).ToColorRGBAf()), ColorRGBA32(10, 20, 30, 40));
}

TEST(ColorTextTests, ParsesHexAndNames)
{
    // In the short forms each hex digit is doubled, so #1234 reads as 11 22 33 44, which is 17,
    // 34, 51, 68. Without alpha digits the colour is opaque. Names ignore case but must match in
    // full: a prefix or a trailing space fails.
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    } cases[] = {
        {"#f00", true, ColorRGBA32(255, 0, 0, 255)},
        {"#FF000080", true, ColorRGBA32(255, 0, 0, 128)},
        {"#1234", true, ColorRGBA32(17, 34, 51, 68)},
        {"#a1B2c3", true, ColorRGBA32(0xA1, 0xB2, 0xC3, 255)},
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},
        {"DarkBlue", true, ColorRGBA32(0, 0, 160, 255)},
        {"lightblue", true, ColorRGBA32(173, 216, 230, 255)},
        {"grey", true, ColorRGBA32(128, 128, 128, 255)},
        {"Magenta", true, ColorRGBA32(255, 0, 255, 255)},
        {"aqua", true, ColorRGBA32(0, 255, 255, 255)},
        {"black", true, ColorRGBA32(0, 0, 0, 255)},
        // Failures leave opaque white.
        {"#12345", false, ColorRGBA32(255, 255, 255, 255)},
        {"#GG0000", false, ColorRGBA32(255, 255, 255, 255)},
        {"", false, ColorRGBA32(255, 255, 255, 255)},
        {"#", false, ColorRGBA32(255, 255, 255, 255)},
        {"#12", false, ColorRGBA32(255, 255, 255, 255)},
        {"#1234567", false, ColorRGBA32(255, 255, 255, 255)},
        {"#123456789", false, ColorRGBA32(255, 255, 255, 255)},
        {"#12 456", false, ColorRGBA32(255, 255, 255, 255)},
        {"gray", false, ColorRGBA32(255, 255, 255, 255)},
        {"re", false, ColorRGBA32(255, 255, 255, 255)},
        {"redd", false, ColorRGBA32(255, 255, 255, 255)},
        {"red ", false, ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        // No case expects this colour, so a parse that left the output untouched would be noticed,
        // on failure too.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseColorText(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.color) << c.text;
    }

    // A text with an embedded NUL is not the name before it.
    ColorRGBA32 out;
    // The length is passed explicitly, because a view built from the bare literal would end at the
    // NUL.
    EXPECT_FALSE(ParseColorText(std::string_view("red\0x", 5), out));
}

TEST(SphericalHarmonicsTests, AmbientAndDirectionalLight)
{
    SphericalHarmonicsL2 sh;
    sh.AddAmbient(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(sh.GetCoefficient(0, 0), 0.1f);
    EXPECT_EQ(sh.GetCoefficient(1, 0), 0.2f);
    EXPECT_EQ(sh.GetCoefficient(2, 0), 0.3f);

    SphericalHarmonicsL2 light;
    light.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 0, 0.5f, 1));
    // Straight up: only the constant, y and z*z - 1/3 terms are non-zero.
    EXPECT_NEAR(light.GetCoefficient(0, 0), 2.956793f * 0.2820948f * 0.28209478f, 1e-7f);
    // The basis value and its weight are both negative for y, so the product is positive.
    EXPECT_NEAR(light.GetCoefficient(0, 1), 2.956793f * 0.48860252f * 0.32573497f, 1e-6f);
    EXPECT_NEAR(light.GetCoefficient(0, 6), 2.956793f * 0.94617468f * -0.33333334f * 0.07884789f, 1e-7f);
    // Each of these terms has x or z as a factor, and both are 0 here.
    for (int i : {2, 3, 4, 5, 7})
        EXPECT_EQ(light.GetCoefficient(0, i), 0.0f) << i;
    // x*x - y*y is -1 for this direction.
    EXPECT_NEAR(light.GetCoefficient(0, 8), 2.956793f * 0.54627424f * -1.0f * 0.13656855f, 1e-7f);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(light.GetCoefficient(1, i), 0.0f);
        EXPECT_FLOAT_EQ(light.GetCoefficient(2, i), light.GetCoefficient(0, i) * 0.5f);
    }

    SphericalHarmonicsL2 sum = sh;
    sum.AddWeighted(light, 2.0f);
    sum.Add(light);
    // Twice the light plus once more gives three times. The ambient part touches only index 0, so
    // index 1 holds the light alone.
    EXPECT_FLOAT_EQ(sum.GetCoefficient(0, 1), light.GetCoefficient(0, 1) * 3.0f);
    sum.SetZero();
    EXPECT_EQ(sum, SphericalHarmonicsL2());
}

TEST(BoundsTests, AABBAndRect)
{
    // The second vector is half the size, so this box reaches from (0, 1, 1) to (2, 3, 5).
    AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 2));
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 0, 0), AxisAngleToQuaternion(Vector3f::yAxis, kPI * 0.5f), Vector3f(2, 2, 2));
    AABB moved = TransformAABB(box, m);
    // Scaling gives the centre (2, 4, 6), the quarter turn about y takes it to (6, 4, -2), and the
    // translation adds 10 to x. The scaled extent (2, 2, 4) has its x and z swapped by the turn.
    EXPECT_TRUE(CompareApproximately(moved.m_Center, Vector3f(16, 4, -2), 1e-5f));
    EXPECT_TRUE(CompareApproximately(moved.m_Extent, Vector3f(4, 2, 2), 1e-5f));

    MinMaxAABB mm;
    // A new box is invalid until its first point goes in.
    EXPECT_FALSE(mm.IsValid());
    mm.Encapsulate(Vector3f(1, -1, 0));
    mm.Encapsulate(Vector3f(-1, 3, 2));
    EXPECT_TRUE(mm.IsValid());
    EXPECT_EQ(mm.ToAABB(), AABB(Vector3f(0, 1, 1), Vector3f(1, 2, 1)));
    box.Encapsulate(Vector3f(0, 0, 0));
    EXPECT_EQ(box.GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(box.GetMax(), Vector3f(2, 3, 5));

    Vector3f corners[8];
    AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 3)).GetCorners(corners);
    // The corners checked here follow a bit pattern: bit 0 of the index selects the maximum x, bit
    // 1 the maximum y and bit 2 the maximum z, so 5 is maximum x and z.
    EXPECT_EQ(corners[0], Vector3f(0, 0, 0));
    EXPECT_EQ(corners[2], Vector3f(0, 4, 0));
    EXPECT_EQ(corners[5], Vector3f(2, 0, 6));
    EXPECT_EQ(corners[7], Vector3f(2, 4, 6));

    // The arguments are position and then size, so the right edge is 1 + 3 = 4. The minimum edges
    // belong to the rectangle and the right edge does not, so a neighbour that starts at 4 does
    // not overlap.
    Rectf r(1, 2, 3, 4);
    EXPECT_EQ(r.GetXMax(), 4.0f);
    EXPECT_TRUE(r.Contains(Vector2f(1, 2)));
    EXPECT_FALSE(r.Contains(Vector2f(4, 2)));
    EXPECT_TRUE(r.Overlaps(Rectf(3.5f, 5.5f, 1, 1)));
    EXPECT_FALSE(r.Overlaps(Rectf(4, 2, 1, 1)));
}
