/*
 * Checks the conversion between 32-bit floats and 16-bit halves, one value at a time and in
 * arrays. The scalar encoder and decoder are first held to hand-worked values, then the encoder is
 * compared with a plain reference encoder over every sign and exponent. The array functions are
 * then compared with the scalar ones, so a scalar result is the truth for them. Several tests also
 * read or set the thread's floating-point flags and rounding mode. That state outlives a single
 * call, so they clear the flags before measuring and put the rounding mode back at the end.
 */
#include "Runtime/Graphics/Image/HalfFloat.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Copying the bytes keeps the exact pattern without breaking the aliasing rules; NaN payloads
    // and float subnormals are easier to state as bits than as literals.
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
        // The top halves are 32 apart, so 65504 + 16 = 65520 is the first value that rounds up,
        // and there is no finite half above: it becomes infinity, while 65519 still gives 0x7BFF.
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
        // A NaN equals nothing, itself included, so its payload has to be compared as bits.
        EXPECT_EQ(0x7FC00000u, DecodeHalfFloatBits(0x7E00));
        // Compared as bits because -0.0f == 0.0f would hide a lost sign. Decoding keeps the sign
        // of zero although encoding drops it.
        EXPECT_EQ(0x80000000u, DecodeHalfFloatBits(0x8000));
        EXPECT_EQ(-2.0f, DecodeHalfFloat(0xC000));
    }

    TEST(HalfFloat, EveryHalfSurvivesARoundTrip)
    {
        // The counter is wider than the halves it counts: a 16-bit one would wrap to 0 and never
        // reach 65536. The range takes in infinities and NaNs, whose payload bits must come back
        // too.
        for (uint32_t h = 0; h < 65536; ++h)
        {
            if (h == 0x8000)
                continue; // -0 encodes as +0
            const uint16_t back = FloatToHalfRounding(DecodeHalfFloat(static_cast<uint16_t>(h)));
            ASSERT_EQ(h, back) << std::hex << h;
        }
        EXPECT_EQ(0u, FloatToHalfRounding(DecodeHalfFloat(0x8000)));
    }

    // The encoding written out case by case, to check the single-step tables against.
    uint16_t ReferenceEncode(uint32_t bits)
    {
        // Both zeros leave here, before the sign is taken, so -0 gives 0x0000.
        if ((bits & 0x7FFFFFFFu) == 0)
            return 0;
        const uint32_t sign = (bits >> 16) & 0x8000u;
        const uint32_t floatExponent = (bits >> 23) & 0xFFu;
        uint32_t mantissa = bits & 0x7FFFFFu;
        // Infinity and NaN share this path. Only the top ten mantissa bits are kept, so the NaN
        // 0x7F800001 turns into 0x7C00, which is infinity.
        if (floatExponent == 255)
            return static_cast<uint16_t>(sign | 0x7C00u | (mantissa >> 13));
        // Moves the exponent from a bias of 127 to one of 15. For 1.0f, 127 - 112 = 15, which
        // gives 0x3C00.
        int32_t e = static_cast<int32_t>(floatExponent) - 112;
        if (e <= 0)
        {
            // An e of -10 is 2^-25, half the smallest subnormal, and still rounds up. Anything
            // below that becomes 0 without its sign.
            if (e < -10)
                return 0;
            // Makes the implicit leading one explicit and shifts it into subnormal position. For
            // 2^-25, 0x800000 >> 11 is 0x1000; the rounding below makes it 0x3000, and >> 13 gives
            // 1.
            mantissa = (mantissa | 0x800000u) >> (1 - e);
            if (mantissa & 0x1000u)
                mantissa += 0x2000u;
            // A carry out of the largest subnormal needs no special case: 0x3FF + 1 is 0x400, the
            // encoding of the smallest normal.
            return static_cast<uint16_t>(sign | (mantissa >> 13));
        }
        // Bit 12 is the highest bit dropped, so testing it alone rounds a tie away from zero,
        // whatever the lower bits hold.
        if (mantissa & 0x1000u)
        {
            mantissa += 0x2000u;
            if (mantissa & 0x800000u)
            {
                mantissa = 0;
                ++e;
            }
        }
        // Tested after rounding because the carry can reach it: 65520 has e = 30 and mantissa
        // 0x7FF000, which carries to e = 31 and so to infinity.
        if (e >= 31)
            return static_cast<uint16_t>(sign | 0x7C00u);
        return static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | (mantissa >> 13));
    }

    TEST(HalfFloat, EncoderMatchesReferenceForEveryExponent)
    {
        // Mantissas on both sides of the rounding bit 0x1000, and near the top, where rounding
        // carries into the exponent.
        const uint32_t mantissas[] = {0,       1,        0xFFF,    0x1000,   0x1001,   0x1FFF,   0x2000,
                                      0x3000,  0x7FE000, 0x7FEFFF, 0x7FF000, 0x7FFFFF, 0x400000, 0x401000,
                                      0x123456, 0x2AAAAA, 0x555555, 0x7FDFFF};
        // Nine bits, the sign above the eight exponent bits, so 512 values cover both signs of
        // every exponent.
        for (uint32_t signExponent = 0; signExponent < 512; ++signExponent)
        {
            for (uint32_t m : mantissas)
            {
                const uint32_t bits = (signExponent << 23) | m;
                ASSERT_EQ(ReferenceEncode(bits), FloatToHalfRounding(FromBits(bits))) << std::hex << bits;
            }
            // The step is 15 short of 0x2000, so the thirteen bits that rounding discards change
            // from sample to sample instead of staying the same.
            for (uint32_t m = 0; m < 0x800000u; m += 0x1FF1u)
            {
                const uint32_t bits = (signExponent << 23) | m;
                ASSERT_EQ(ReferenceEncode(bits), FloatToHalfRounding(FromBits(bits))) << std::hex << bits;
            }
        }
    }

    TEST(HalfFloat, OverflowRaisesTheFloatingPointCondition)
    {
        // The flags are sticky: once raised they stay until cleared, so the checks that expect
        // none must come before the input that overflows.
        std::feclearexcept(FE_OVERFLOW);
        EXPECT_EQ(0x7BFF, FloatToHalfRounding(65504.0f));
        EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
        // An infinite input is already infinite; only a finite value that becomes infinity counts
        // as overflow.
        EXPECT_EQ(0x7C00, FloatToHalfRounding(std::numeric_limits<float>::infinity()));
        EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
        EXPECT_EQ(0xFC00, FloatToHalfRounding(-65520.0f));
        EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
        std::feclearexcept(FE_OVERFLOW);
    }

    bool IsSignallingNaN(uint32_t bits)
    {
        // All exponent bits set, a nonzero mantissa, and the top mantissa bit, which marks a quiet
        // NaN, clear.
        return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu) != 0 && (bits & 0x400000u) == 0;
    }

    // The array codecs against the scalar ones. Without a signalling NaN the arrays
    // go through the processor's instructions where it has them; one signalling NaN
    // sends the whole array through the tables. The lengths leave tails for the
    // narrower steps and the scalar loop. Only a finite value that overflows may
    // raise a flag, and the caller's rounding mode neither changes the results nor
    // is changed.
    TEST(HalfFloat, ArrayCodecsMatchTheScalarOnes)
    {
        const uint32_t mantissas[] = {0,        1,        0xFFF,    0x1000,   0x1001,   0x1FFF,
                                      0x2000,   0x3000,   0x400000, 0x401000, 0x7FE000, 0x7FEFFF,
                                      0x7FF000, 0x7FFFFF, 0x123456, 0x7FDFFF};
        // Stays in force for both directions below, so a conversion that followed the caller's
        // mode would differ from halves that round to nearest.
        std::fesetround(FE_UPWARD);
        for (bool withSignalling : {false, true})
        {
            std::vector<float> values;
            for (uint32_t signExponent = 0; signExponent < 512; ++signExponent)
            {
                for (uint32_t m : mantissas)
                {
                    const uint32_t bits = (signExponent << 23) | m;
                    if (withSignalling || !IsSignallingNaN(bits))
                        values.push_back(FromBits(bits));
                }
            }
            // There are 8192 values with signalling NaNs and 8176 without, both multiples of 16.
            // Trimming 5 or 13 leaves 11 or 3 over.
            for (int32_t trim : {0, 5, 13})
            {
                const int32_t count = static_cast<int32_t>(values.size()) - trim;
                std::vector<uint16_t> halves(count);
                std::feclearexcept(FE_ALL_EXCEPT);
                FloatToHalfRoundingArray(values.data(), halves.data(), count);
                // Equality rather than a bit test: inexact, underflow or invalid must not be
                // raised beside overflow.
                EXPECT_EQ(FE_OVERFLOW, std::fetestexcept(FE_ALL_EXCEPT));
                for (int32_t i = 0; i < count; ++i)
                {
                    uint32_t bits;
                    std::memcpy(&bits, &values[i], sizeof(bits));
                    ASSERT_EQ(FloatToHalfRounding(values[i]), halves[i]) << std::hex << bits;
                }
            }
        }

        // All 37 values lie below 2^-14 and are exact as subnormal halves: the first is 2^-21,
        // which is 0x0008. None may raise a flag.
        std::vector<float> small(37);
        for (size_t i = 0; i < small.size(); ++i)
            small[i] = std::ldexp(static_cast<float>(i) + 0.5f, -20);
        std::vector<uint16_t> halves(small.size());
        std::feclearexcept(FE_ALL_EXCEPT);
        FloatToHalfRoundingArray(small.data(), halves.data(), static_cast<int32_t>(small.size()));
        EXPECT_EQ(0, std::fetestexcept(FE_ALL_EXCEPT));

        for (bool withSignalling : {false, true})
        {
            std::vector<uint16_t> all;
            for (uint32_t h = 0; h < 65536; ++h)
            {
                if (withSignalling || !IsSignallingNaN(DecodeHalfFloatBits(static_cast<uint16_t>(h))))
                    all.push_back(static_cast<uint16_t>(h));
            }
            std::vector<float> decoded(all.size());
            std::feclearexcept(FE_ALL_EXCEPT);
            // Three fewer than the full 65536 is 65533, an odd count, so a tail remains after
            // steps of any even width.
            DecodeHalfFloatArray(all.data(), decoded.data(), static_cast<int32_t>(all.size()) - 3);
            EXPECT_EQ(0, std::fetestexcept(FE_ALL_EXCEPT));
            for (size_t i = 0; i + 3 < all.size(); ++i)
            {
                uint32_t bits;
                std::memcpy(&bits, &decoded[i], sizeof(bits));
                ASSERT_EQ(DecodeHalfFloatBits(all[i]), bits) << std::hex << all[i];
            }
        }
        EXPECT_EQ(FE_UPWARD, std::fegetround());
        std::fesetround(FE_TONEAREST);
    }

    TEST(HalfFloat, ArraysMatchScalars)
    {
        // 70000 is past the half range and becomes infinity, and 1.0e-6 becomes a subnormal. With
        // no NaN among them, plain float equality works.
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
