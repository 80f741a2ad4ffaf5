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
    struct HalfTables
    {
        std::array<uint32_t, 65536> decode{};
        // Indexed by the float's sign and 8-bit exponent: the half's sign and
        // exponent bits where the fast path applies (float exponents 113-141).
        std::array<uint16_t, 512> encodeBase{};
        std::array<uint8_t, 512> encodeFast{};

        constexpr HalfTables()
        {
            for (uint32_t i = 0; i < 65536; ++i)
                decode[i] = DecodeHalfBits(i);
            for (uint32_t i = 0; i < 512; ++i)
            {
                const uint32_t e = i & 0xFFu;
                const uint32_t sign = (i & 0x100u) << 7;
                if (e >= 113 && e <= 141)
                {
                    encodeBase[i] = static_cast<uint16_t>(sign | ((e - 112u) << 10));
                    encodeFast[i] = 1;
                }
            }
        }
    };

    constexpr HalfTables kTables;

    uint16_t EncodeGeneral(uint32_t bits)
    {
        const uint32_t sign = (bits >> 16) & 0x8000u;
        const uint32_t floatExponent = (bits >> 23) & 0xFFu;
        uint32_t mantissa = bits & 0x7FFFFFu;
        if (floatExponent == 255)
        {
            if (mantissa == 0)
                return static_cast<uint16_t>(sign | 0x7C00u);
            return static_cast<uint16_t>(sign | 0x7C00u | (mantissa >> 13));
        }
        int32_t e = static_cast<int32_t>(floatExponent) - 112;
        if (e <= 0)
        {
            if (e < -10)
                return 0;
            mantissa = (mantissa | 0x800000u) >> (1 - e);
            if (mantissa & 0x1000u)
                mantissa += 0x2000u;
            return static_cast<uint16_t>(sign | (mantissa >> 13));
        }
        if (mantissa & 0x1000u)
        {
            mantissa += 0x2000u;
            if (mantissa & 0x800000u)
            {
                mantissa = 0;
                ++e;
            }
        }
        if (e >= 31)
        {
            std::feraiseexcept(FE_OVERFLOW);
            return static_cast<uint16_t>(sign | 0x7C00u);
        }
        return static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | (mantissa >> 13));
    }

    inline uint32_t FloatBits(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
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
    if ((bits & 0x7FFFFFFFu) == 0)
        return 0;
    const uint32_t index = bits >> 23;
    if (kTables.encodeFast[index])
        return static_cast<uint16_t>(kTables.encodeBase[index] + (((bits & 0x7FFFFFu) + 0x1000u) >> 13));
    return EncodeGeneral(bits);
}

void DecodeHalfFloatArray(const uint16_t* src, float* dst, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(&dst[i], &kTables.decode[src[i]], sizeof(float));
}

void FloatToHalfRoundingArray(const float* src, uint16_t* dst, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = FloatToHalfRounding(src[i]);
}
