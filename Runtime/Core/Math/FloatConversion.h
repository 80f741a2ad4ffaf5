/*
 * Constants, comparisons, interpolation and bit access for single floats, all stateless inline
 * code. The finite tests work on the bit pattern from FloatAsBits rather than on float
 * comparisons.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Scalar helpers shared by the math types. Everything is single precision unless
// a function says otherwise.

inline constexpr float kPI = 3.14159265358979323846f;
inline constexpr float kTwoPI = 6.28318530717958647692f;
inline constexpr float kDeg2Rad = kPI / 180.0f;
inline constexpr float kRad2Deg = 57.295776f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline float Abs(float v)
{
    return std::fabs(v);
}

template <class T>
inline constexpr T Min(T a, T b)
{
    return b < a ? b : a;
}

template <class T>
inline constexpr T Max(T a, T b)
{
    return a < b ? b : a;
}

// Needs lo <= hi. A NaN v fails both comparisons and is returned unchanged, so Clamp01 passes NaN
// through as well.
template <class T>
inline constexpr T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (hi < v ? hi : v);
}

inline float Clamp01(float v)
{
    return Clamp(v, 0.0f, 1.0f);
}

inline float Lerp(float from, float to, float t)
{
    return from + (to - from) * t;
}

// epsilon is an absolute difference, not a relative one. NaN compares false, and so do two equal
// infinities, whose difference is NaN.
inline bool CompareApproximately(float a, float b, float epsilon = 1e-6f)
{
    return std::fabs(a - b) <= epsilon;
}

inline uint32_t FloatAsBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

inline float BitsAsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// True for infinities and NaNs: the exponent bits are all ones.
inline bool IsNonFinite(float f)
{
    return (FloatAsBits(f) & 0x7F800000u) == 0x7F800000u;
}

inline bool IsFinite(float f)
{
    return !IsNonFinite(f);
}
