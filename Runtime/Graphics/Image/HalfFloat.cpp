#include "Runtime/Graphics/Image/HalfFloat.h"

#include "Runtime/Core/Math/HalfInstructions.h"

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

namespace
{
#if defined(TALVO_HALF_X86)
    // Eight halves at a time. The instruction is exact; only a signalling NaN comes
    // out quietened, and that raises the invalid flag (false: redo with the table).
    TALVO_TARGET_F16C bool DecodeHalvesF16C(const uint16_t* src, float* dst, int32_t count)
    {
        const int32_t converted = count & ~7;
        HalfKernels::StatusScope status;
        for (int32_t i = 0; i < converted; i += 8)
        {
            const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(halves));
        }
        return (status.RaisedFlags() & HalfKernels::kInvalidFlag) == 0;
    }

    // Eight floats at a time. Adding half a half-ulp of the value's own binade (with
    // the value's sign) and then truncating rounds halfway cases away from zero: the
    // sum is exact, or, where it carries into the next binade, rounds by less than
    // the truncation then drops. The sum is formed scaled by 2^112 in one fused
    // step and scaled back, so that sums from 65536 up (values from 65520 up) become
    // infinities and raise the overflow flag, the scalar encoder's overflow
    // condition. Values below 2^-25, whose sum would not be exact, and both zeros
    // are made +0 first, which the sum leaves below the smallest subnormal.
    // False when a signalling NaN was met.
    TALVO_TARGET_F16C bool RoundToHalvesF16C(const float* src, uint16_t* dst, int32_t count, bool& overflow)
    {
        const int32_t converted = count & ~7;
        HalfKernels::StatusScope status;
        const __m256 exponentMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7F800000));
        const __m256 signMask = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u)));
        const __m256 tiny = _mm256_set1_ps(0x1p-25f);
        const __m256 smallestNormal = _mm256_set1_ps(0x1p-14f);
        const __m256 scaledHalfUlp = _mm256_set1_ps(0x1p101f); // 2^-11, scaled by 2^112
        const __m256 scaleUp = _mm256_set1_ps(0x1p112f);
        const __m256 scaleDown = _mm256_set1_ps(0x1p-112f);
        for (int32_t i = 0; i < converted; i += 8)
        {
            __m256 values = _mm256_loadu_ps(src + i);
            const __m256 exponent = _mm256_and_ps(values, exponentMask);
            // Below 2^-25 the exponent alone tells; infinities and NaNs are kept.
            values = _mm256_and_ps(values, _mm256_cmp_ps(exponent, tiny, _CMP_NLT_UQ));
            const __m256 halfUlp = _mm256_or_ps(_mm256_mul_ps(_mm256_max_ps(exponent, smallestNormal), scaledHalfUlp),
                                                _mm256_and_ps(values, signMask));
            const __m256 sum = _mm256_mul_ps(_mm256_fmadd_ps(values, scaleUp, halfUlp), scaleDown);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_cvtps_ph(sum, _MM_FROUND_TO_ZERO));
        }
        const unsigned int raised = status.RaisedFlags();
        overflow = (raised & HalfKernels::kOverflowFlag) != 0;
        return (raised & HalfKernels::kInvalidFlag) == 0;
    }

    // The same steps on sixteen lanes, with the zeroing as a lane mask and the sign
    // merged in one three-way logic step.
    TALVO_TARGET_F16C_WIDE bool RoundToHalvesWide(const float* src, uint16_t* dst, int32_t count, bool& overflow)
    {
        const int32_t converted = count & ~15;
        HalfKernels::StatusScope status;
        const __m512i exponentMask = _mm512_set1_epi32(0x7F800000);
        const __m512i signMask = _mm512_set1_epi32(static_cast<int>(0x80000000u));
        const __m512 tiny = _mm512_set1_ps(0x1p-25f);
        const __m512 smallestNormal = _mm512_set1_ps(0x1p-14f);
        const __m512 scaledHalfUlp = _mm512_set1_ps(0x1p101f);
        const __m512 scaleUp = _mm512_set1_ps(0x1p112f);
        const __m512 scaleDown = _mm512_set1_ps(0x1p-112f);
        for (int32_t i = 0; i < converted; i += 16)
        {
            __m512 values = _mm512_loadu_ps(src + i);
            const __m512 exponent = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(values), exponentMask));
            values = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(exponent, tiny, _CMP_NLT_UQ), values);
            // The all-lanes masked forms: GCC 12's plain forms start from an
            // undefined register, which it then warns may be used uninitialised.
            const __m512 magnitude =
                _mm512_mul_ps(_mm512_maskz_max_ps(0xFFFF, exponent, smallestNormal), scaledHalfUlp);
            // magnitude | (values & sign)
            const __m512 halfUlp = _mm512_castsi512_ps(_mm512_ternarylogic_epi32(
                _mm512_castps_si512(magnitude), _mm512_castps_si512(values), signMask, 0xF8));
            const __m512 sum = _mm512_mul_ps(_mm512_fmadd_ps(values, scaleUp, halfUlp), scaleDown);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm512_maskz_cvtps_ph(0xFFFF, sum, _MM_FROUND_TO_ZERO));
        }
        const unsigned int raised = status.RaisedFlags();
        overflow = (raised & HalfKernels::kOverflowFlag) != 0;
        return (raised & HalfKernels::kInvalidFlag) == 0;
    }

    // The leading multiple of eight values: sixteen lanes where the processor has
    // them, then eight. False when a signalling NaN was met.
    bool RoundToHalvesKernels(const float* src, uint16_t* dst, int32_t count, bool& overflow)
    {
        int32_t done = 0;
        overflow = false;
        if (count >= 16 && HasWideHalfConversionInstructions())
        {
            if (!RoundToHalvesWide(src, dst, count, overflow))
                return false;
            done = count & ~15;
        }
        bool tailOverflow = false;
        if (count - done >= 8 && !RoundToHalvesF16C(src + done, dst + done, count - done, tailOverflow))
            return false;
        overflow |= tailOverflow;
        return true;
    }
#endif
}

void DecodeHalfFloatArray(const uint16_t* src, float* dst, int32_t count)
{
    int32_t done = 0;
#if defined(TALVO_HALF_X86)
    if (count >= 8 && HasHalfConversionInstructions() && DecodeHalvesF16C(src, dst, count))
        done = count & ~7;
#elif defined(TALVO_HALF_ARM64)
    // The device's kernel goes here: FCVTL, with signalling NaNs taken from the table.
#endif
    for (int32_t i = done; i < count; ++i)
        std::memcpy(&dst[i], &kTables.decode[src[i]], sizeof(float));
}

void FloatToHalfRoundingArray(const float* src, uint16_t* dst, int32_t count)
{
    bool overflow = false;
    int32_t done = 0;
#if defined(TALVO_HALF_X86)
    if (count >= 8 && HasHalfConversionInstructions() && RoundToHalvesKernels(src, dst, count, overflow))
        done = count & ~7;
    else
        overflow = false;
#elif defined(TALVO_HALF_ARM64)
    // The device's kernel goes here: the same half-ulp step, then FCVTN with the
    // rounding mode set toward zero.
#endif
    for (int32_t i = done; i < count; ++i)
    {
        const uint32_t bits = FloatBits(src[i]);
        const uint32_t half = Encode(bits);
        overflow |= Overflowed(bits, half);
        dst[i] = static_cast<uint16_t>(half);
    }
    if (overflow)
        RaiseOverflow();
}
