#pragma once

#include <cstdint>

// A file time stamp in 8 bytes: bits 32 to 47 of the 64-bit second count, a fraction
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
    // Later stamps compare greater; the fraction breaks ties.
    friend bool operator<(const DateTime& a, const DateTime& b)
    {
        return a.Seconds() != b.Seconds() ? a.Seconds() < b.Seconds() : a.fraction < b.fraction;
    }
};

static_assert(sizeof(DateTime) == 8, "DateTime is stored as 8 bytes");

// Seconds since the epoch as a file time stamp: the seconds rotated by 32 bits with bits
// 16 to 31 cleared, which is the layout above. Seconds beyond 48 bits are dropped.
inline DateTime DateTimeFromSeconds(uint64_t seconds)
{
    DateTime result;
    result.highSeconds = uint16_t(seconds >> 32);
    result.fraction = 0;
    result.lowSeconds = uint32_t(seconds);
    return result;
}
