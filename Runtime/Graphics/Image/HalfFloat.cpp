#include "Runtime/Graphics/Image/HalfFloat.h"

#include <array>
#include <cfenv>
#include <cstring>

namespace
{
    constexpr uint32_t DecodeHalfBits(uint32_t h)
    {
        const uint32_t sign = (h & 0x8000u) << 16;
        const uint32_t exponent = (h >> 10) & 0x1Fu;
        uint32_t mantissa = h & 0x3FFu;
        if (exponent == 31)
            return sign | 0x7F800000u | (mantissa << 13);
        if (exponent != 0)
            return sign | ((exponent + 112u) << 23) | (mantissa << 13);
        if (mantissa == 0)
            return sign;
        // Subnormal: shift the leading bit up to the implicit position.
        uint32_t e = 113;
        while ((mantissa & 0x400u) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        return sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
    }

    // Built at compile time, so they exist before any start-up code can ask.
    //
    // Encoding is one table step for every input, indexed by the float's sign and
    // 8-bit exponent: half = base + ((mantissa + add) >> shift). For normal halves
    // base holds the sign and exponent and add = 0x1000 rounds halfway cases away
    // from zero (a carry out of the mantissa raises the exponent, up to infinity).
    // For subnormal halves add also carries the implicit bit, and the rounding bit
    // sits where the shift leaves bit 12 of the shifted mantissa. Below the
    // subnormals everything becomes +0; infinity keeps its sign and NaN its top
    // ten mantissa bits (none left: infinity).
    struct HalfTables
    {
        std::array<uint32_t, 65536> decode{};
        std::array<uint16_t, 512> encodeBase{};
        std::array<uint8_t, 512> encodeShift{};
        std::array<uint32_t, 512> encodeAdd{};

        constexpr HalfTables()
        {
            for (uint32_t i = 0; i < 65536; ++i)
                decode[i] = DecodeHalfBits(i);
            for (uint32_t i = 0; i < 512; ++i)
            {
                const int32_t floatExponent = static_cast<int32_t>(i & 0xFFu);
                const uint32_t sign = (i & 0x100u) << 7;
                const int32_t e = floatExponent - 112; // half exponent
                if (floatExponent == 255)
                {
                    encodeBase[i] = static_cast<uint16_t>(sign | 0x7C00u);
                    encodeShift[i] = 13;
                    encodeAdd[i] = 0;
                }
                else if (e >= 31)
                {
                    encodeBase[i] = static_cast<uint16_t>(sign | 0x7C00u);
                    encodeShift[i] = 24;
                    encodeAdd[i] = 0;
                }
                else if (e >= 1)
                {
                    encodeBase[i] = static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10));
                    encodeShift[i] = 13;
                    encodeAdd[i] = 0x1000u;
                }
                else if (e >= -10)
                {
                    // Shifting right by 1 - e and then rounding at bit 12 is one
                    // shift by 14 - e with the rounding bit at 13 - e.
                    const uint32_t a = static_cast<uint32_t>(1 - e);
                    encodeBase[i] = static_cast<uint16_t>(sign);
                    encodeShift[i] = static_cast<uint8_t>(a + 13);
                    encodeAdd[i] = 0x800000u + (1u << (a + 12));
                }
                else
                {
                    encodeBase[i] = 0; // +0, sign dropped
                    encodeShift[i] = 24;
                    encodeAdd[i] = 0;
                }
            }
        }
    };

    constexpr HalfTables kTables;

    [[gnu::cold, gnu::noinline]] void RaiseOverflow()
    {
        std::feraiseexcept(FE_OVERFLOW);
    }

    inline uint32_t FloatBits(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }

    inline uint32_t Encode(uint32_t bits)
    {
        const uint32_t index = bits >> 23;
        return kTables.encodeBase[index] + (((bits & 0x7FFFFFu) + kTables.encodeAdd[index]) >> kTables.encodeShift[index]);
    }

    // A finite value that became infinity overflowed.
    inline bool Overflowed(uint32_t bits, uint32_t half)
    {
        return (half & 0x7FFFu) == 0x7C00u && (bits & 0x7F800000u) != 0x7F800000u;
    }
}

uint32_t DecodeHalfFloatBits(uint16_t half)
{
    return kTables.decode[half];
}

float DecodeHalfFloat(uint16_t half)
{
    float f;
    std::memcpy(&f, &kTables.decode[half], sizeof(f));
    return f;
}

uint16_t FloatToHalfRounding(float value)
{
    const uint32_t bits = FloatBits(value);
    const uint32_t half = Encode(bits);
    if (__builtin_expect(Overflowed(bits, half), 0))
        RaiseOverflow();
    return static_cast<uint16_t>(half);
}

void DecodeHalfFloatArray(const uint16_t* src, float* dst, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(&dst[i], &kTables.decode[src[i]], sizeof(float));
}

void FloatToHalfRoundingArray(const float* src, uint16_t* dst, int32_t count)
{
    bool overflow = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t bits = FloatBits(src[i]);
        const uint32_t half = Encode(bits);
        overflow |= Overflowed(bits, half);
        dst[i] = static_cast<uint16_t>(half);
    }
    if (overflow)
        RaiseOverflow();
}
