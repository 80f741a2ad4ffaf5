#pragma once

// System.DateTime: one word, 100-nanosecond ticks since 0001-01-01 00:00:00 in the low 62
// bits and the kind in the top two (0 unspecified, 1 UTC, 2 local). Native code fills and
// reads the word directly; the dates made here are of kind unspecified, but for Now.

#include "Platform/AotRuntime/AotDeclare.h"

namespace System
{
struct DateTime
{
    AOT_STRUCT(DateTime)
    static constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;
    static constexpr int64_t kTicksPerSecond = 10000000;
    static constexpr int64_t kMaxTicks = 3155378975999999999; // 9999-12-31 23:59:59.9999999

    DateTime() : _dateData(0) {}
    // System.ArgumentOutOfRangeException for ticks outside 0 ... kMaxTicks.
    explicit DateTime(int64_t ticks);
    // A calendar date (and time of day); System.ArgumentOutOfRangeException for a part
    // outside its range (years 1 to 9999, the days of that month, 24 hours, 60 minutes
    // and seconds).
    DateTime(int32_t year, int32_t month, int32_t day) : DateTime(year, month, day, 0, 0, 0) {}
    DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

    // The machine's local date and time (kind local), to the second, in the time zone the
    // C library has (TZ).
    static DateTime get_Now();

    int64_t get_Ticks() const { return static_cast<int64_t>(_dateData & kTicksMask); }
    int32_t get_Kind() const { return static_cast<int32_t>(_dateData >> 62); }
    // Both keep the kind. Rounded to the millisecond like the core library; a value that is not a number or
    // leaves the range raises System.ArgumentOutOfRangeException.
    DateTime AddSeconds(double value) const;
    DateTime AddTicks(int64_t value) const;

    int32_t CompareTo(DateTime other) const { return Compare(*this, other); }
    static int32_t Compare(DateTime a, DateTime b) { return a.get_Ticks() > b.get_Ticks() ? 1 : (a.get_Ticks() < b.get_Ticks() ? -1 : 0); }
    static bool op_Equality(DateTime a, DateTime b) { return a.get_Ticks() == b.get_Ticks(); }
    static bool op_Inequality(DateTime a, DateTime b) { return a.get_Ticks() != b.get_Ticks(); }
    static bool op_LessThan(DateTime a, DateTime b) { return a.get_Ticks() < b.get_Ticks(); }
    static bool op_GreaterThan(DateTime a, DateTime b) { return a.get_Ticks() > b.get_Ticks(); }
    bool Equals(Object* other);
    int32_t GetHashCode() { return static_cast<int32_t>(get_Ticks() ^ (get_Ticks() >> 32)); }

    uint64_t _dateData;
};
static_assert(sizeof(DateTime) == 8, "the core library's DateTime is one 64-bit word");
} // namespace System
