#pragma once

// Scalar functions of the managed engine API, the frame time they read, and the random
// numbers of the engine's global generator. All single precision unless said; no
// expression is reordered, so results match the engine's to the bit.

#include <bit>
#include <cmath>
#include <cstdint>

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine
{
namespace mathbits
{
// A float's hash: its bit pattern as a signed integer.
inline int32_t Hash(float value)
{
    return std::bit_cast<int32_t>(value);
}
// Hash combination shifts wrap like 32-bit integers.
inline int32_t ShiftLeft(int32_t value, int bits)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) << bits);
}
// Exact component equality of Equals: NaN equals NaN, +0 equals -0.
inline bool SameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
// The squared distance below which the tolerance operators call two values equal: the
// float square of 1e-5, not the float nearest 1e-10.
inline constexpr float kEqualitySquared = std::bit_cast<float>(0x2EDBE6FEu);
// A vector is normalised only above this length.
inline constexpr float kNormalizeLength = std::bit_cast<float>(0x3727C5ACu);
inline constexpr float kRadiansToDegrees = std::bit_cast<float>(0x42652EE1u);
inline constexpr float kDegreesToRadians = std::bit_cast<float>(0x3C8EFA35u);
} // namespace mathbits

// Limits of single precision on the target, which flushes denormals to zero.
class MathfLimits final : public System::Object
{
    AOT_CLASS(MathfLimits, System::Object)
    static constexpr float minNormal = std::bit_cast<float>(0x00800000u);
    static constexpr float minDenormal = std::bit_cast<float>(0x00000001u);
    static constexpr bool flushToZero = true;
};

class Time final : public System::Object
{
    AOT_CLASS(Time, System::Object)
    static float get_time();
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    static float get_realtimeSinceStartup();
};

class Mathf final : public System::Object
{
    AOT_CLASS(Mathf, System::Object)
    static constexpr float Epsilon = MathfLimits::flushToZero ? MathfLimits::minNormal : MathfLimits::minDenormal;

    // Double precision on the widened argument, rounded to float.
    static float Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
    static float Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
    static float Asin(float f) { return static_cast<float>(std::asin(static_cast<double>(f))); }
    static float Acos(float f) { return static_cast<float>(std::acos(static_cast<double>(f))); }
    static float Pow(float f, float p) { return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p))); }
    static float Log(float f, float p);
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }

    static float Min(float a, float b) { return a < b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static float Min(aot::Array<float>* values);
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

    static float Ceil(float f) { return std::ceil(f); }
    static float Floor(float f) { return std::floor(f); }
    static float Round(float f) { return static_cast<float>(RoundToEven(f)); }
    static int32_t CeilToInt(float f) { return SaturatingToInt(std::ceil(static_cast<double>(f))); }
    static int32_t FloorToInt(float f) { return SaturatingToInt(std::floor(static_cast<double>(f))); }
    static int32_t RoundToInt(float f) { return SaturatingToInt(RoundToEven(f)); }
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    // The lower bound is tested first: with min > max the result is min or max.
    static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
    static int32_t Clamp(int32_t value, int32_t min, int32_t max) { return value < min ? min : (value > max ? max : value); }
    static float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
    static float Lerp(float a, float b, float t) { return (b - a) * Clamp01(t) + a; }
    static float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : Clamp01((value - a) / (b - a)); }
    static bool Approximately(float a, float b);
    static float Repeat(float t, float length) { return t - Floor(t / length) * length; }
    static float DeltaAngle(float current, float target);

    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime);
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);
    static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime);
    static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime);

    // Halves to even, computed on the widened value.
    static double RoundToEven(float f);
    // NaN gives 0; values beyond int32 give its limits.
    static int32_t SaturatingToInt(double value);
};

// Random numbers from the engine's global generator.
class Random final : public System::Object
{
    AOT_CLASS(Random, System::Object)
    static float Range(float min, float max);
    static int32_t Range(int32_t min, int32_t max) { return RandomRangeInt(min, max); }
    static int32_t RandomRangeInt(int32_t min, int32_t max);
};

// The managed engine's one text routine for value types: composite formatting without a
// format provider.
class TextFormatter final : public System::Object
{
    AOT_CLASS(TextFormatter, System::Object)
    static System::String* Format(System::String* format, aot::Array<System::Object*>* arguments)
    {
        return System::String::Format(format, arguments);
    }
};
} // namespace TalvoEngine
