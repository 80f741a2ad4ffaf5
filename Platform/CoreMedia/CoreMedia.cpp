/*
 * Builds, classifies and compares rational media times. Flags are read before numbers: an invalid
 * or infinite time is settled by its flags, and only then do value and timescale count.
 */
#include "Platform/CoreMedia/CoreMedia.h"

#include <cmath>
#include <limits>

namespace coremedia
{
Time MakeTime(int64_t value, int32_t timescale)
{
    if (timescale < 1)
        return kTimeInvalid;
    return Time{value, timescale, kTimeFlagsValid, 0};
}

Time MakeTimeWithSeconds(double seconds, int32_t timescale)
{
    if (timescale < 1 || std::isnan(seconds))
        return kTimeInvalid;
    // Halves round away from zero: 0.5 s at timescale 25 is 12.5 ticks and becomes 13.
    const double ticks = std::round(seconds * timescale);
    // The bound lies just under the int64_t maximum (about 9.22e18), so the cast below cannot
    // overflow. Too large becomes positive infinity; too small becomes invalid, as there is no
    // flag for negative infinity.
    if (ticks >= 9.2e18)
        return Time{0, timescale, kTimeFlagsValid | kTimeFlagsPositiveInfinity, 0};
    if (ticks <= -9.2e18)
        return kTimeInvalid;
    return Time{static_cast<int64_t>(ticks), timescale, kTimeFlagsValid, 0};
}

bool IsValid(const Time& time)
{
    return (time.flags & kTimeFlagsValid) != 0;
}

bool IsNumeric(const Time& time)
{
    return IsValid(time) && (time.flags & (kTimeFlagsPositiveInfinity | kTimeFlagsIndefinite)) == 0 &&
           time.timescale > 0;
}

double Seconds(const Time& time)
{
    if (!IsValid(time))
        return 0;
    if ((time.flags & kTimeFlagsPositiveInfinity) != 0)
        return std::numeric_limits<double>::infinity();
    if (!IsNumeric(time))
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(time.value) / time.timescale;
}

int Compare(const Time& a, const Time& b)
{
    const bool va = IsValid(a), vb = IsValid(b);
    if (!va || !vb)
        return va == vb ? 0 : (va ? 1 : -1);
    const bool ia = (a.flags & kTimeFlagsPositiveInfinity) != 0, ib = (b.flags & kTimeFlagsPositiveInfinity) != 0;
    if (ia || ib)
        return ia == ib ? 0 : (ia ? 1 : -1);
    if (a.timescale < 1 || b.timescale < 1)
        return a.timescale == b.timescale ? 0 : (a.timescale < b.timescale ? -1 : 1);
    // Cross-multiplying avoids rounding: 1/2 against 300/600 gives 600 on both sides. It keeps the
    // order only because both timescales are positive here, and the products can exceed 64 bits.
    const __int128 left = static_cast<__int128>(a.value) * b.timescale;
    const __int128 right = static_cast<__int128>(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}
} // namespace coremedia
