/*
 * Registers the DateTime structure with the runtime's metadata and implements its range-checked
 * construction, clock reading and arithmetic. Each path ends in a constructor that writes a plain
 * tick count with the two kind bits clear. get_Now and the Add methods then OR a kind into those
 * bits, AddSeconds by way of AddTicks.
 */
#include "Platform/AotRuntime/AotDateTime.h"

#include <cmath>
#include <ctime>

AOT_DEFINE_CLASS(System::DateTime, "System", "DateTime")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD(_dateData).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Now);
    AOT_METHOD(get_Ticks);
    AOT_METHOD(get_Kind);
    AOT_METHOD(AddSeconds);
    AOT_METHOD(AddTicks);
    AOT_METHOD(CompareTo);
    AOT_METHOD(Compare);
    AOT_METHOD(op_Equality);
    AOT_METHOD(op_Inequality);
    AOT_METHOD(op_LessThan);
    AOT_METHOD(op_GreaterThan);
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
}

namespace System
{
namespace
{
bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int64_t DaysBeforeYear(int32_t year)
{
    // Whole years elapsed since year 1, plus their leap days: for 2001, 2000 * 365 + 500 - 20 + 5
    // = 730485.
    int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

constexpr int32_t kDaysBeforeMonth[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                             {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
} // namespace

DateTime::DateTime(int64_t ticks)
{
    if (ticks < 0 || ticks > kMaxTicks)
        aot::RaiseArgumentOutOfRange("ticks");
    _dateData = static_cast<uint64_t>(ticks);
}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    if (year < 1 || year > 9999)
        aot::RaiseArgumentOutOfRange("year");
    if (month < 1 || month > 12)
        aot::RaiseArgumentOutOfRange("month");
    const int32_t* before = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    // Neighbouring entries differ by the month's length, e.g. 60 - 31 = 29 for a leap February.
    // The month must already be checked, as it indexes the table.
    if (day < 1 || day > before[month] - before[month - 1])
        aot::RaiseArgumentOutOfRange("day");
    if (hour < 0 || hour > 23)
        aot::RaiseArgumentOutOfRange("hour");
    if (minute < 0 || minute > 59)
        aot::RaiseArgumentOutOfRange("minute");
    if (second < 0 || second > 59)
        aot::RaiseArgumentOutOfRange("second");
    int64_t days = DaysBeforeYear(year) + before[month - 1] + day - 1;
    int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    _dateData = static_cast<uint64_t>(seconds * kTicksPerSecond);
}

DateTime DateTime::get_Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second (60) is clamped to 59, which the constructor would otherwise reject.
    DateTime result(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec > 59 ? 59 : local.tm_sec);
    result._dateData |= 2ull << 62;
    return result;
}

DateTime DateTime::AddTicks(int64_t value) const
{
    int64_t ticks = get_Ticks();
    // Compares against the remaining room on each side, so the sum is never formed when it could
    // overflow.
    if (value > kMaxTicks - ticks || value < -ticks)
        aot::RaiseArgumentOutOfRange("value");
    DateTime result(ticks + value);
    result._dateData |= _dateData & ~kTicksMask;
    return result;
}

DateTime DateTime::AddSeconds(double value) const
{
    constexpr double kMaxMilliseconds = static_cast<double>(kMaxTicks / 10000 + 1);
    // NaN fails every comparison, so the range check below would let it through.
    if (std::isnan(value))
        aot::RaiseArgumentOutOfRange("value");
    // Rounds halves away from zero once the cast truncates: 0.0016 s gives 2.1, so 2 ms or 20000
    // ticks.
    double milliseconds = value * 1000.0 + (value >= 0 ? 0.5 : -0.5);
    // Must precede the cast, which is undefined for a double outside int64_t.
    if (milliseconds <= -kMaxMilliseconds || milliseconds >= kMaxMilliseconds)
        aot::RaiseArgumentOutOfRange("value");
    return AddTicks(static_cast<int64_t>(milliseconds) * 10000);
}

bool DateTime::Equals(Object* other)
{
    // Needs a boxed DateTime exactly; the kind is ignored, as in GetHashCode.
    return other != nullptr && other->GetClass() == StaticClass() && static_cast<const DateTime*>(aot::Unbox(other))->get_Ticks() == get_Ticks();
}
} // namespace System
