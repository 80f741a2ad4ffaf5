#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/Hash128.h"

// The time stamp of a file: the high 16 bits of the 64-bit second count, a fraction
// (0 for file times) and the low 32 bits of the seconds. All zero by default.
struct DateTime
{
    uint16_t highSeconds = 0;
    uint16_t fraction = 0;
    uint32_t lowSeconds = 0;

    uint64_t Seconds() const { return (uint64_t(highSeconds) << 32) | lowSeconds; }
    bool IsZero() const { return highSeconds == 0 && fraction == 0 && lowSeconds == 0; }

    friend bool operator==(const DateTime& a, const DateTime& b)
    {
        return a.highSeconds == b.highSeconds && a.fraction == b.fraction && a.lowSeconds == b.lowSeconds;
    }
    friend bool operator!=(const DateTime& a, const DateTime& b) { return !(a == b); }
};

static_assert(sizeof(DateTime) == 8, "DateTime is stored as 8 bytes");

// Seconds since the epoch as a file time stamp.
inline DateTime DateTimeFromSeconds(uint64_t seconds)
{
    DateTime result;
    result.highSeconds = uint16_t(seconds >> 32);
    result.fraction = 0;
    result.lowSeconds = uint32_t(seconds);
    return result;
}
