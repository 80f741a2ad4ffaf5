#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKitNotifications/PropertyList.h"

// Local notifications as the application sees them: a plain record with the platform's
// properties, and an in-process scheduling table in place of the system's notification
// centre. Nothing is shown on Linux; tests inspect the table and fire due entries.
namespace uikit
{
// Calendar units used as repeat intervals (the platform's bit values).
enum CalendarUnit : int64_t
{
    kCalendarUnitNone = 0,
    kCalendarUnitYear = 1 << 2,
    kCalendarUnitMonth = 1 << 3,
    kCalendarUnitDay = 1 << 4,
    kCalendarUnitHour = 1 << 5,
    kCalendarUnitMinute = 1 << 6,
    kCalendarUnitSecond = 1 << 7,
    kCalendarUnitWeekOfYear = 1 << 13,
};

// Calendar identifiers, as the platform names them.
extern const char* const kCalendarGregorian;
extern const char* const kCalendarBuddhist;
extern const char* const kCalendarChinese;
extern const char* const kCalendarHebrew;
extern const char* const kCalendarIslamic;
extern const char* const kCalendarIslamicCivil;
extern const char* const kCalendarJapanese;
extern const char* const kCalendarRepublicOfChina;
extern const char* const kCalendarPersian;
extern const char* const kCalendarIndian;
extern const char* const kCalendarISO8601;
// The identifier of the user's current calendar (Gregorian on Linux).
const char* CurrentCalendarIdentifier();
// True for the identifiers above.
bool IsKnownCalendarIdentifier(const char* identifier);

// A time-zone name is accepted when the system knows the zone: "UTC", "GMT", or a name
// of the zone database (/usr/share/zoneinfo) made of letters, digits, "_", "+", "-" and
// single "/" separators. Anything else makes no zone, as the platform gives nil.
bool IsKnownTimeZoneName(const char* name);

extern const char* const kLocalNotificationDefaultSoundName;

struct LocalNotification
{
    std::optional<double> fireDate; // seconds since 1 January 2001 00:00 UTC
    std::optional<std::string> timeZone;
    int64_t repeatInterval = kCalendarUnitNone;
    std::optional<std::string> repeatCalendar; // calendar identifier
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    std::optional<std::string> alertLaunchImage;
    std::optional<std::string> soundName;
    bool hasAction = true;
    int64_t applicationIconBadgeNumber = 0;
    PropertyListRef userInfo; // a dictionary or null

    // Sets the zone by name; an unknown name (or null) clears it.
    void SetTimeZoneName(const char* name);
    // Replaces the user info with a dictionary; anything else, or one beyond the limits,
    // is refused (false) and leaves the old value.
    bool SetUserInfo(const PropertyListRef& dictionary, const PropertyListLimits& limits = PropertyListLimits());

    friend bool operator==(const LocalNotification& a, const LocalNotification& b);
};

// Whether the platform class "UILocalNotification" can be found by name. Present by
// default; tests remove it to exercise the path of a device without it.
bool IsLocalNotificationClassAvailable();
void SetLocalNotificationClassAvailable(bool available);

// The system's table of scheduled local notifications.
class LocalNotificationScheduler
{
public:
    typedef std::function<void(const LocalNotification&)> DeliveryHandler;

    // Bounded like the platform, which keeps only the soonest 64 notifications.
    static constexpr size_t kMaxScheduled = 64;

    // Where fired notifications go (the application controller's receive path).
    void SetDeliveryHandler(DeliveryHandler handler) { m_Handler = std::move(handler); }

    // Stores a copy. When the table is full the entry that fires last is dropped (the
    // new one included), as the platform keeps the soonest ones. Returns true when kept.
    bool Schedule(const LocalNotification& notification);
    // Delivers a copy at once, without scheduling it.
    void PresentNow(const LocalNotification& notification);
    // Removes the scheduled entries equal to the notification; returns how many.
    size_t Cancel(const LocalNotification& notification);
    void CancelAll();

    // Scheduled entries, soonest first (entries without a fire date are due at once).
    const std::vector<LocalNotification>& Scheduled() const { return m_Scheduled; }

    // Delivers every entry due at `now` (seconds since the reference date), soonest
    // first. One-shot entries leave the table; repeating ones move to their next fire
    // date after `now` and are delivered once per call however many periods passed.
    // Returns the number delivered.
    size_t FireDue(double now);

    // The next fire date of a repeating notification strictly after `now`; nullopt for
    // an interval the table cannot repeat.
    static std::optional<double> NextFireDate(double fireDate, int64_t repeatInterval, double now);

private:
    void Deliver(const LocalNotification& notification);
    void Sort();

    std::vector<LocalNotification> m_Scheduled;
    DeliveryHandler m_Handler;
};

// The process's table (the application object owns it on the device).
LocalNotificationScheduler& GetLocalNotificationScheduler();
} // namespace uikit
