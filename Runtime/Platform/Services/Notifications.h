#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/UIKitNotifications/LocalNotification.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"

// Local and remote notifications received by the application, kept for scripts, and the
// local notifications scripts build. Notification contents come from outside the process
// and are checked: payloads must be dictionaries within uikit::PropertyListLimits, every
// field must have the expected type (others are ignored), and the lists are bounded.
// Main thread only.

// A parsed push payload.
struct RemoteNotificationRecord
{
    EngineString alertBody;
    bool hasAction = true;
    int32_t applicationIconBadgeNumber = 0;
    EngineString soundName;
    uikit::PropertyListRef userInfo; // a dictionary of the payload's other keys, or null
};

// At most this many of each kind are kept; later arrivals are dropped with a warning.
constexpr size_t kMaxReceivedNotifications = 1024;
// Longer device tokens are refused; longer error texts are cut at a character boundary.
constexpr size_t kMaxDeviceTokenBytes = 1024;
constexpr size_t kMaxNotificationErrorBytes = 1024;

// Parses a payload: the "aps" dictionary gives alert body, has-action, badge and sound;
// every other key goes to the user info. False (and nothing parsed) when the payload is
// not a dictionary or is beyond the limits.
bool ParseRemoteNotification(const uikit::PropertyListRef& payload, RemoteNotificationRecord& record);

// Entry points the shell calls.
void ShellAddLocalNotification(const uikit::LocalNotification& notification);
void ShellAddRemoteNotification(const uikit::PropertyListRef& payload);
void ShellSetDeviceToken(const uint8_t* bytes, size_t length);
// The error's localized description; null gives "unknown error".
void ShellSetRemoteNotificationError(const char* localizedDescription);

// Makes the process's scheduling table deliver fired notifications to
// ShellAddLocalNotification (what the application controller does on the device).
void ConnectLocalNotificationDelivery();

int32_t GetReceivedLocalNotificationCount();
int32_t GetReceivedRemoteNotificationCount();
const dynamic_array<uint8_t>& GetRemoteNotificationDeviceToken();
// Empty until an error was reported.
const EngineString& GetRemoteNotificationError();
// Forgets everything received (shutdown and tests).
void ClearReceivedNotifications();

// Seconds since the platform's reference date (1 January 2001 00:00 UTC) and the managed
// DateTime's ticks. Values beyond DateTime's range are clamped to it; NaN gives the
// reference date.
constexpr int64_t kReferenceDateTicks = 631139040000000000LL;
int64_t ReferenceSecondsToTicks(double seconds);
double TicksToReferenceSeconds(int64_t ticks);

// What a number of the given type encoding becomes for scripts.
enum ScriptNumberKind
{
    kScriptNumberNone,
    kScriptNumberBoolean, // "c"
    kScriptNumberDouble,  // "d"
    kScriptNumberSingle,  // "f"
    kScriptNumberInt32,   // "i"
    kScriptNumberInt64,   // "q"
};
ScriptNumberKind GetScriptNumberKind(char encoding);

// The calendar tables: numbers 0 to 10 and the platform's calendar identifiers.
constexpr int32_t kCalendarTableSize = 11;
// Null for a number outside the table.
const char* GetCalendarIdentifierForNumber(int32_t number);
// -1 for an identifier the table does not know.
int32_t GetCalendarNumberForIdentifier(const char* identifier);

// What a managed LocalNotification holds: a platform notification, or none when the
// platform class is missing. Every operation below does nothing, or answers zero, null
// or empty, for a null holder or one without a notification.
struct LocalNotificationHolder
{
    uikit::LocalNotification* notification = nullptr;
};

LocalNotificationHolder* CreateLocalNotificationHolder();
// A holder of a copy of the received notification at index; null outside [0, count)
// (the binding raises "Index out of bounds.").
LocalNotificationHolder* CopyReceivedLocalNotification(int32_t index);
void DestroyLocalNotificationHolder(LocalNotificationHolder* holder);

double LocalNotificationGetFireDate(const LocalNotificationHolder* holder);
// A non-finite value clears the date (the platform's date cannot hold one).
void LocalNotificationSetFireDate(LocalNotificationHolder* holder, double seconds);
// The zone's name, or null.
const char* LocalNotificationGetTimeZone(const LocalNotificationHolder* holder);
void LocalNotificationSetTimeZone(LocalNotificationHolder* holder, const char* name);
int64_t LocalNotificationGetRepeatInterval(const LocalNotificationHolder* holder);
void LocalNotificationSetRepeatInterval(LocalNotificationHolder* holder, int64_t calendarUnit);
// The repeat calendar's number, or the current calendar's when none is set.
int32_t LocalNotificationGetRepeatCalendar(const LocalNotificationHolder* holder);
// Numbers outside the table do nothing.
void LocalNotificationSetRepeatCalendar(LocalNotificationHolder* holder, int32_t number);

enum LocalNotificationText
{
    kLocalNotificationAlertBody,
    kLocalNotificationAlertAction,
    kLocalNotificationAlertLaunchImage,
    kLocalNotificationSoundName,
};
// The text, or null when unset. Valid until the property is set again.
const char* LocalNotificationGetText(const LocalNotificationHolder* holder, LocalNotificationText which);
// Null clears; text that is not well-formed UTF-8 clears as well (the platform cannot
// make a string of it).
void LocalNotificationSetText(LocalNotificationHolder* holder, LocalNotificationText which, const char* text);
bool LocalNotificationGetHasAction(const LocalNotificationHolder* holder);
void LocalNotificationSetHasAction(LocalNotificationHolder* holder, bool hasAction);
int32_t LocalNotificationGetBadgeNumber(const LocalNotificationHolder* holder);
void LocalNotificationSetBadgeNumber(LocalNotificationHolder* holder, int32_t number);
const char* LocalNotificationGetDefaultSoundName();
uikit::PropertyListRef LocalNotificationGetUserInfo(const LocalNotificationHolder* holder);
// False when refused: not a dictionary, or beyond the limits.
bool LocalNotificationSetUserInfo(LocalNotificationHolder* holder, const uikit::PropertyListRef& dictionary);

// What a managed RemoteNotification holds: a copy of one received record.
RemoteNotificationRecord* CopyReceivedRemoteNotification(int32_t index);
void DestroyRemoteNotification(RemoteNotificationRecord* record);
