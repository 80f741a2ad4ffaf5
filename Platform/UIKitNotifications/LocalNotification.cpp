/*
 * Checks the calendar, time zone and user info values that a local notification carries, and keeps
 * a list of scheduled notifications ordered by fire time. Times are seconds from 2001-01-01 UTC,
 * and the caller passes in the current time, so nothing here reads a clock. Scheduling adds an
 * entry and sorts the list; FireDue takes out what is due, puts repeats back at their next date
 * and then calls the handler. Repeat dates come from the file's own UTC calendar arithmetic.
 */
#include "Platform/UIKitNotifications/LocalNotification.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace uikit
{
const char* const kCalendarGregorian = "gregorian";
const char* const kCalendarBuddhist = "buddhist";
const char* const kCalendarChinese = "chinese";
const char* const kCalendarHebrew = "hebrew";
const char* const kCalendarIslamic = "islamic";
const char* const kCalendarIslamicCivil = "islamic-civil";
const char* const kCalendarJapanese = "japanese";
const char* const kCalendarRepublicOfChina = "roc";
const char* const kCalendarPersian = "persian";
const char* const kCalendarIndian = "indian";
const char* const kCalendarISO8601 = "iso8601";
const char* const kLocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

const char* CurrentCalendarIdentifier()
{
    return kCalendarGregorian;
}

// Compares the text, not the pointer, and case matters. An identifier constant added above must
// also go into this array to be accepted.
bool IsKnownCalendarIdentifier(const char* identifier)
{
    if (!identifier)
        return false;
    const char* const known[] = {kCalendarGregorian, kCalendarBuddhist,        kCalendarChinese, kCalendarHebrew,
                                 kCalendarIslamic,   kCalendarIslamicCivil,    kCalendarJapanese, kCalendarRepublicOfChina,
                                 kCalendarPersian,   kCalendarIndian,          kCalendarISO8601};
    for (const char* name : known)
    {
        if (std::strcmp(name, identifier) == 0)
            return true;
    }
    return false;
}

// The name becomes part of a file path, so its characters are checked before the disk is touched.
bool IsKnownTimeZoneName(const char* name)
{
    if (!name || !*name)
        return false;
    // These two pass even on a system with no zone files installed.
    if (std::strcmp(name, "UTC") == 0 || std::strcmp(name, "GMT") == 0)
        return true;
    const size_t length = std::strlen(name);
    // The empty name has already been refused, so length - 1 is a valid index.
    if (length > 64 || name[0] == '/' || name[length - 1] == '/')
        return false;
    char previous = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '+' || c == '-';
        // A slash passes only after a character that is not a slash: "Europe/Paris" gets through,
        // "Europe//Paris" does not.
        if (!plain && !(c == '/' && previous != '/'))
            return false;
        // Dots are not allowed at all, so "." and ".." components never pass.
        previous = c;
    }
    const std::string path = std::string("/usr/share/zoneinfo/") + name;
    struct stat info;
    // A directory such as "America" exists but is not a regular file, so a region without its city
    // is refused.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An unknown or null name clears a zone set earlier instead of keeping it.
void LocalNotification::SetTimeZoneName(const char* name)
{
    if (IsKnownTimeZoneName(name))
        timeZone = std::string(name);
    else
        timeZone.reset();
}

// Null clears the user info and counts as success. A refused value returns false and leaves the
// previous user info in place.
bool LocalNotification::SetUserInfo(const PropertyListRef& dictionary, const PropertyListLimits& limits)
{
    if (!dictionary)
    {
        userInfo = nullptr;
        return true;
    }
    if (!dictionary->IsKind(PropertyList::kDictionary) || !IsWithinLimits(dictionary, limits))
        return false;
    userInfo = dictionary;
    return true;
}

// Cancel and Schedule recognise a notification by this comparison. A field left out here would
// make Cancel remove entries that differ only in that field.
bool operator==(const LocalNotification& a, const LocalNotification& b)
{
    return a.fireDate == b.fireDate && a.timeZone == b.timeZone && a.repeatInterval == b.repeatInterval &&
           a.repeatCalendar == b.repeatCalendar && a.alertBody == b.alertBody && a.alertAction == b.alertAction &&
           a.alertLaunchImage == b.alertLaunchImage && a.soundName == b.soundName && a.hasAction == b.hasAction &&
           a.applicationIconBadgeNumber == b.applicationIconBadgeNumber && PropertyList::Equal(a.userInfo, b.userInfo);
}

namespace
{
bool g_ClassAvailable = true;

constexpr double kReferenceDateUnix = 978307200.0; // 2001-01-01 00:00 UTC

// Minus infinity sorts ahead of every dated entry and is due at any time FireDue is given.
double FireTime(const LocalNotification& n)
{
    // Without a fire date the platform delivers at once.
    return n.fireDate ? *n.fireDate : -INFINITY;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back. Repeats reach far
// past the years the standard calendar holds (32,767), so the scheduler keeps its own.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero; the shift by 399 makes it round down, so year -1 lands in
    // era -1 and yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, era 4, yoe 369, doy
    // 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The divisions take out the leap days before dividing by 365. The last term matters only on
    // an era's final day: doe 146096 gives 399, where without it the result would be 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February, which the next step moves
    // into the following year.
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int64_t DaysInMonth(int64_t y, int64_t m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The fire date moved by `months` calendar months in UTC; the day is clamped to the
// target month's length, as the platform's calendar does.
double AddMonths(double fireDate, int64_t months)
{
    const double unixSeconds = fireDate + kReferenceDateUnix;
    // Rounding down, not toward zero, keeps secondsOfDay non-negative for dates before 1970.
    const double dayStart = std::floor(unixSeconds / 86400.0);
    const double secondsOfDay = unixSeconds - dayStart * 86400.0;
    int64_t y, m, d;
    CivilFromDays(int64_t(dayStart), y, m, d);
    int64_t monthIndex = y * 12 + (m - 1) + months;
    // Also rounds down for negative indexes: -1 gives year -1 and month 12, so DaysInMonth gets a
    // month from 1 to 12.
    y = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    m = monthIndex - y * 12 + 1;
    d = std::min(d, DaysInMonth(y, m));
    return double(DaysFromCivil(y, m, d)) * 86400.0 + secondsOfDay - kReferenceDateUnix;
}
} // namespace

bool IsLocalNotificationClassAvailable()
{
    return g_ClassAvailable;
}

void SetLocalNotificationClassAvailable(bool available)
{
    g_ClassAvailable = available;
}

// Gives the first occurrence strictly after now, or the fire date itself while it is still ahead.
// A unit not listed in the switch gives no date.
std::optional<double> LocalNotificationScheduler::NextFireDate(double fireDate, int64_t repeatInterval, double now)
{
    // Beyond about 30 million years either way the calendar arithmetic would overflow.
    constexpr double kMaxSeconds = 1e15;
    // Written as a negated comparison so that NaN is refused too.
    if (!(std::fabs(fireDate) <= kMaxSeconds) || !(std::fabs(now) <= kMaxSeconds))
        return std::nullopt;
    double period = 0.0;
    int64_t monthStep = 0;
    switch (repeatInterval)
    {
    case kCalendarUnitSecond: period = 1.0; break;
    case kCalendarUnitMinute: period = 60.0; break;
    case kCalendarUnitHour: period = 3600.0; break;
    case kCalendarUnitDay: period = 86400.0; break;
    case kCalendarUnitWeekOfYear: period = 7 * 86400.0; break;
    case kCalendarUnitMonth: monthStep = 1; break;
    case kCalendarUnitYear: monthStep = 12; break;
    default: return std::nullopt;
    }
    if (fireDate > now)
        return fireDate;
    if (period > 0.0)
    {
        // The added 1 moves past an occurrence falling exactly on now: from 0 with a period of 60
        // and now at 120, steps is 3 and the result 180.
        const double steps = std::floor((now - fireDate) / period) + 1.0;
        double next = fireDate + steps * period;
        if (next <= now) // rounding at large values
            next += period;
        return next;
    }
    // Months: estimate, then correct; each step is computed from the original date so
    // clamped days (31 January → 28 February) do not drift.
    int64_t k = std::max<int64_t>(1, int64_t((now - fireDate) / (31.0 * 86400.0 * double(monthStep))));
    while (k > 1 && AddMonths(fireDate, (k - 1) * monthStep) > now)
        --k;
    for (int guard = 0; guard < 64 && AddMonths(fireDate, k * monthStep) <= now; ++guard)
        ++k;
    const double next = AddMonths(fireDate, k * monthStep);
    return next > now ? std::optional<double>(next) : std::nullopt;
}

void LocalNotificationScheduler::Sort()
{
    // The stable sort keeps entries with equal times in the order they were added, which
    // Schedule's tie rule relies on.
    std::stable_sort(m_Scheduled.begin(), m_Scheduled.end(),
                     [](const LocalNotification& a, const LocalNotification& b) { return FireTime(a) < FireTime(b); });
}

// Returns whether the notification was kept. When the list is over its limit, an earlier entry
// that fires later is dropped in favour of the newcomer, and the result is still true.
bool LocalNotificationScheduler::Schedule(const LocalNotification& notification)
{
    m_Scheduled.push_back(notification);
    Sort();
    if (m_Scheduled.size() <= kMaxScheduled)
        return true;
    // Drop the one that fires last; ties go against the newcomer.
    const bool newcomerIsLast = m_Scheduled.back() == notification && FireTime(m_Scheduled.back()) == FireTime(notification);
    m_Scheduled.pop_back();
    return !newcomerIsLast;
}

// Bypasses the list, so neither the limit nor the repeat interval plays a part.
void LocalNotificationScheduler::PresentNow(const LocalNotification& notification)
{
    Deliver(notification);
}

// Removes every equal entry, so duplicates go together, and returns how many went.
size_t LocalNotificationScheduler::Cancel(const LocalNotification& notification)
{
    const size_t before = m_Scheduled.size();
    m_Scheduled.erase(std::remove(m_Scheduled.begin(), m_Scheduled.end(), notification), m_Scheduled.end());
    return before - m_Scheduled.size();
}

void LocalNotificationScheduler::CancelAll()
{
    m_Scheduled.clear();
}

void LocalNotificationScheduler::Deliver(const LocalNotification& notification)
{
    if (m_Handler)
        m_Handler(notification);
}

size_t LocalNotificationScheduler::FireDue(double now)
{
    // Take the due entries out first: a handler may schedule or cancel while we deliver.
    std::vector<LocalNotification> due;
    std::vector<LocalNotification> kept;
    for (auto& n : m_Scheduled)
    {
        if (FireTime(n) <= now)
            due.push_back(std::move(n));
        else
            kept.push_back(std::move(n));
    }
    // The old elements have been moved from, so the list must be replaced before anything reads it
    // again.
    m_Scheduled = std::move(kept);
    for (const auto& n : due)
    {
        if (n.fireDate && n.repeatInterval != kCalendarUnitNone)
        {
            // However many periods were missed, there is one delivery: a minute repeat due at 0
            // and checked at 150 is delivered once and returns at 180. With no next date the
            // repeat ends.
            if (std::optional<double> next = NextFireDate(*n.fireDate, n.repeatInterval, now))
            {
                // The copy takes the new date, so the handler still receives the date that came
                // due.
                LocalNotification again = n;
                again.fireDate = next;
                m_Scheduled.push_back(std::move(again));
            }
        }
    }
    // Sorting before delivery lets a handler find the repeats already in place and in order.
    Sort();
    for (const auto& n : due)
        Deliver(n);
    return due.size();
}

LocalNotificationScheduler& GetLocalNotificationScheduler()
{
    static LocalNotificationScheduler scheduler;
    return scheduler;
}
} // namespace uikit
