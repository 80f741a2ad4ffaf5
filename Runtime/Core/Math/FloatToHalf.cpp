#include "Runtime/Core/Math/FloatToHalf.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/HalfInstructions.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#if defined(TALVO_HALF_X86)
// Eight floats at a time, rounding toward zero as the table does; the instruction
// would clamp values past the largest half to it, so they are made infinite first.
TALVO_TARGET_F16C bool HalfKernels::TruncateToHalves(const float* src, uint16_t* dst, size_t count)
{
    const size_t converted = count & ~size_t(7);
    StatusScope status;
    for (size_t i = 0; i < converted; i += 8)
    {
        const __m256 values = OverflowToInfinity(_mm256_loadu_ps(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_cvtps_ph(values, _MM_FROUND_TO_ZERO));
    }
    return (status.RaisedFlags() & kInvalidFlag) == 0;
}

namespace
{
TALVO_TARGET_F16C bool DecodeRaisesInvalidForSignallingNaN()
{
    HalfKernels::StatusScope status;
    const __m128i halves = _mm_set1_epi16(0x7C01);
    volatile float sink = _mm256_cvtss_f32(_mm256_cvtph_ps(halves));
    (void)sink;
    return (status.RaisedFlags() & HalfKernels::kInvalidFlag) != 0;
}

// F16C is read from CPUID leaf 1 directly: not every compiler we build with (the
// fuzzing build's clang) knows it as a feature name of __builtin_cpu_supports.
bool ProcessorHasF16C()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

// The kernels lean on the invalid flag to find signalling NaNs; a processor that
// does not raise it converts through the tables.
bool ProbeHalfConversionInstructions()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx") || !ProcessorHasF16C() || !__builtin_cpu_supports("fma"))
        return false;
    if (!DecodeRaisesInvalidForSignallingNaN())
        return false;
    const float signalling[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, BitsAsFloat(0x7F800001u)};
    uint16_t halves[8];
    return !HalfKernels::TruncateToHalves(signalling, halves, 8);
}
} // namespace
#endif

bool HasHalfConversionInstructions()
{
#if defined(TALVO_HALF_X86)
    static const bool available = ProbeHalfConversionInstructions();
    return available;
#else
    return false;
#endif
}

bool HasWideHalfConversionInstructions()
{
#if defined(TALVO_HALF_X86)
    static const bool available = HasHalfConversionInstructions() && __builtin_cpu_supports("avx512f");
    return available;
#else
    return false;
#endif
}

void FloatToHalfArray(const float* src, uint16_t* dst, size_t count)
{
    size_t done = 0;
#if defined(TALVO_HALF_X86)
    if (count >= 8 && HasHalfConversionInstructions() && HalfKernels::TruncateToHalves(src, dst, count))
        done = count & ~size_t(7);
#elif defined(TALVO_HALF_ARM64)
    // The device's kernel goes here: FCVTN with the rounding mode set toward zero.
#endif
    for (size_t i = done; i < count; ++i)
        dst[i] = kFloatToHalfTable.ConvertBuilt(src[i]);
}

float HalfToFloat(uint16_t half)
{
    uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F)
    {
        bits = sign | 0x7F800000u | (mantissa << 13);
    }
    else if (exponent != 0)
    {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    else if (mantissa == 0)
    {
        bits = sign;
    }
    else
    {
        // Denormal half: normalise the mantissa into a float exponent.
        int e = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        mantissa &= 0x3FF;
        bits = sign | (static_cast<uint32_t>(e) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
