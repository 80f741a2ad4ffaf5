#pragma once

#include <cstdint>

// Media times as the platform's media layers pass them: a rational number of seconds
// (value / timescale) with flags; a time without the valid flag is "no time".
namespace coremedia
{
enum : uint32_t
{
    kTimeFlagsValid = 1,
    kTimeFlagsPositiveInfinity = 4,
    kTimeFlagsIndefinite = 16,
};

struct Time
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;
};

// The all-zero time: not valid.
constexpr Time kTimeInvalid{};
constexpr Time kTimeZero{0, 1, kTimeFlagsValid, 0};

// A valid time; a timescale below 1 gives an invalid one.
Time MakeTime(int64_t value, int32_t timescale);
// Seconds rounded to the nearest tick of the timescale (invalid for NaN or a bad scale).
Time MakeTimeWithSeconds(double seconds, int32_t timescale);
bool IsValid(const Time& time);
bool IsNumeric(const Time& time);
// 0 for an invalid time.
double Seconds(const Time& time);
// -1, 0 or 1. Invalid times are equal to each other and below every valid one; positive
// infinity is above every finite time. Values are compared exactly across timescales.
int Compare(const Time& a, const Time& b);
inline bool operator==(const Time& a, const Time& b)
{
    return Compare(a, b) == 0;
}
} // namespace coremedia
