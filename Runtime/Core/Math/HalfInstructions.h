#pragma once

// Half conversions by the processor's own instructions, for the array converters.
// The release build targets plain x86-64, so the x86-64 kernels are compiled for
// F16C (with AVX and FMA) on their own and chosen at run time. Every kernel gives bit for
// bit the result of the engine's tables. The kernels run under a status word of
// their own and hand back the flags they raised; the caller's word, flags included,
// is restored, so the floating-point state after a conversion is the tables'.
//
// Where the instructions and the tables part, arithmetic on the lanes before the
// conversion closes the gap without a branch: values too large for a half are
// scaled past the float range, so that they convert to infinity as the tables give
// them. The one case left is a signalling NaN, which the instructions quieten: it
// raises the invalid flag, and the caller then converts the whole array through
// the table.
//
// ARM64, the device: FCVTL and FCVTN (vcvt_f32_f16, vcvt_f16_f32) convert four
// lanes at a time. Their kernels belong beside the x86-64 ones, in the
// TALVO_HALF_ARM64 branches of the array converters; until they are written and
// checked on the device the ARM64 build converts through the tables.

#include <cstddef>
#include <cstdint>

// Whether the kernels below may run on this processor: it has the instructions and
// they raise the invalid flag for a signalling NaN. Decided once.
bool HasHalfConversionInstructions();
// Whether, beyond that, it has the 16-lane forms (AVX-512F), which the costlier
// kernels use.
bool HasWideHalfConversionInstructions();

#if defined(__x86_64__)
#include <immintrin.h>

#define TALVO_HALF_X86 1
#define TALVO_TARGET_F16C __attribute__((target("avx,f16c,fma")))
#define TALVO_TARGET_F16C_WIDE __attribute__((target("avx512f,f16c,fma")))

namespace HalfKernels
{
const unsigned int kInvalidFlag = 0x01;
const unsigned int kOverflowFlag = 0x08;
// Every exception masked, rounding to nearest, no flushing of subnormals, no flags.
const unsigned int kKernelStatus = 0x1F80;

// The caller's status word is kept aside while a kernel runs.
class StatusScope
{
public:
    StatusScope() : m_Saved(_mm_getcsr()) { _mm_setcsr(kKernelStatus); }
    ~StatusScope() { _mm_setcsr(m_Saved); }
    StatusScope(const StatusScope&) = delete;
    StatusScope& operator=(const StatusScope&) = delete;

    unsigned int RaisedFlags() const { return _mm_getcsr() & 0x3F; }

private:
    unsigned int m_Saved;
};

// Floats of magnitude 65536 and up become infinities (raising the overflow flag);
// everything else, NaNs included, comes back unchanged: the scaling is exact below
// the float range's end, subnormals included.
TALVO_TARGET_F16C inline __m256 OverflowToInfinity(__m256 values)
{
    return _mm256_mul_ps(_mm256_mul_ps(values, _mm256_set1_ps(0x1p112f)), _mm256_set1_ps(0x1p-112f));
}

// Truncating encoder of Runtime/Core/Math/FloatToHalf.h over the leading multiple of
// eight values; false when it met a signalling NaN (the rest is then to be redone).
bool TruncateToHalves(const float* src, uint16_t* dst, size_t count);
} // namespace HalfKernels
#elif defined(__aarch64__)
#define TALVO_HALF_ARM64 1
#endif
