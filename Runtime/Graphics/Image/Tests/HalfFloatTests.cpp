#include "Runtime/Graphics/Image/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    float FromBits(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }

    struct EncodeCase
    {
        float value;
        uint16_t expected;
    };

    TEST(HalfFloat, RoundingEncoderEdgeValues)
    {
        const EncodeCase cases[] = {
            {0.0f, 0x0000},
            {-0.0f, 0x0000},
            {1.0f, 0x3C00},
            {-2.0f, 0xC000},
            {0.5f, 0x3800},
            {65504.0f, 0x7BFF},
            {65519.0f, 0x7BFF},
            {65520.0f, 0x7C00},
            {-65520.0f, 0xFC00},
            {1.0e10f, 0x7C00},
            {std::ldexp(1.0f, -14), 0x0400},          // smallest normal
            {std::ldexp(1.0f, -24), 0x0001},          // smallest subnormal
            {-std::ldexp(1.0f, -24), 0x8001},
            {std::ldexp(1.0f, -25), 0x0001},          // halfway: away from zero
            {std::ldexp(1.0f, -26), 0x0000},
            {-std::ldexp(1.0f, -26), 0x0000},         // sign dropped below the subnormals
            {std::ldexp(1023.0f, -24), 0x03FF},       // largest subnormal
            {std::ldexp(2047.0f, -25), 0x0400},       // rounds up into the normals
            {1.0f + std::ldexp(1.0f, -11), 0x3C01},   // halfway between 1 and next: away from zero
            {1.0f + std::ldexp(1.0f, -12), 0x3C00},   // below halfway
            {2047.0f / 1024.0f + std::ldexp(1.0f, -11), 0x4000}, // mantissa carry into the exponent
            {32768.0f + 16.0f, 0x7801},               // exponent 142 (general path), halfway
            {32768.0f + 48.0f, 0x7802},
            {std::numeric_limits<float>::infinity(), 0x7C00},
            {-std::numeric_limits<float>::infinity(), 0xFC00},
            {FromBits(0x7FC00000u), 0x7E00},          // quiet NaN keeps its bits
            {FromBits(0xFF802000u), 0xFC01},          // negative NaN
            {FromBits(0x7F800001u), 0x7C00},          // NaN without top mantissa bits becomes infinity
            {FromBits(0x00000001u), 0x0000},          // float subnormal
        };
        for (const EncodeCase& c : cases)
            EXPECT_EQ(c.expected, FloatToHalfRounding(c.value)) << c.value;
    }

    TEST(HalfFloat, DecodeEdgeValues)
    {
        EXPECT_EQ(1.0f, DecodeHalfFloat(0x3C00));
        EXPECT_EQ(std::ldexp(1.0f, -24), DecodeHalfFloat(0x0001));
        EXPECT_EQ(std::ldexp(1023.0f, -24), DecodeHalfFloat(0x03FF));
        EXPECT_EQ(65504.0f, DecodeHalfFloat(0x7BFF));
        EXPECT_EQ(std::numeric_limits<float>::infinity(), DecodeHalfFloat(0x7C00));
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), DecodeHalfFloat(0xFC00));
        EXPECT_TRUE(std::isnan(DecodeHalfFloat(0x7E00)));
        EXPECT_EQ(0x7FC00000u, DecodeHalfFloatBits(0x7E00));
        EXPECT_EQ(0x80000000u, DecodeHalfFloatBits(0x8000));
        EXPECT_EQ(-2.0f, DecodeHalfFloat(0xC000));
    }

    TEST(HalfFloat, EveryHalfSurvivesARoundTrip)
    {
        for (uint32_t h = 0; h < 65536; ++h)
        {
            if (h == 0x8000)
                continue; // -0 encodes as +0
            const uint16_t back = FloatToHalfRounding(DecodeHalfFloat(static_cast<uint16_t>(h)));
            ASSERT_EQ(h, back) << std::hex << h;
        }
        EXPECT_EQ(0u, FloatToHalfRounding(DecodeHalfFloat(0x8000)));
    }

    TEST(HalfFloat, ArraysMatchScalars)
    {
        const float in[5] = {0.1f, -3.5f, 1.0e-6f, 70000.0f, 0.333f};
        uint16_t halves[5];
        float back[5];
        FloatToHalfRoundingArray(in, halves, 5);
        DecodeHalfFloatArray(halves, back, 5);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(FloatToHalfRounding(in[i]), halves[i]);
            EXPECT_EQ(DecodeHalfFloat(halves[i]), back[i]);
        }
    }
}
