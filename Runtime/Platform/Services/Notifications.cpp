#include "Runtime/Platform/Services/Notifications.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Platform/Foundation/FoundationString.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

using uikit::PropertyList;
using uikit::PropertyListRef;

namespace
{
struct ReceivedNotifications
{
    dynamic_array<uikit::LocalNotification> local{kMemManager};
    dynamic_array<RemoteNotificationRecord> remote{kMemManager};
    dynamic_array<uint8_t> deviceToken = dynamic_array<uint8_t>(kMemManager);
    EngineString error;
};

ReceivedNotifications& Received()
{
    static ReceivedNotifications received;
    return received;
}

// On every system this engine supports the full table exists (it needs 4.0 or later).
const char* const kCalendarTable[kCalendarTableSize] = {
    uikit::kCalendarGregorian, uikit::kCalendarBuddhist,      uikit::kCalendarChinese,
    uikit::kCalendarHebrew,    uikit::kCalendarIslamic,       uikit::kCalendarIslamicCivil,
    uikit::kCalendarJapanese,  uikit::kCalendarRepublicOfChina, uikit::kCalendarPersian,
    uikit::kCalendarIndian,    uikit::kCalendarISO8601,
};

int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

uikit::LocalNotification* NotificationOf(const LocalNotificationHolder* holder)
{
    return holder ? holder->notification : nullptr;
}

std::optional<std::string>* TextField(uikit::LocalNotification& n, LocalNotificationText which)
{
    switch (which)
    {
    case kLocalNotificationAlertBody: return &n.alertBody;
    case kLocalNotificationAlertAction: return &n.alertAction;
    case kLocalNotificationAlertLaunchImage: return &n.alertLaunchImage;
    case kLocalNotificationSoundName: return &n.soundName;
    }
    return nullptr;
}

LocalNotificationHolder* NewHolder(const uikit::LocalNotification* copyOf)
{
    LocalNotificationHolder* holder = TALVO_NEW(LocalNotificationHolder, kMemManager)();
    if (copyOf)
        holder->notification = TALVO_NEW(uikit::LocalNotification, kMemManager)(*copyOf);
    else if (uikit::IsLocalNotificationClassAvailable())
        holder->notification = TALVO_NEW(uikit::LocalNotification, kMemManager)();
    return holder;
}
} // namespace

bool ParseRemoteNotification(const PropertyListRef& payload, RemoteNotificationRecord& record)
{
    if (!payload || !payload->IsKind(PropertyList::kDictionary) || !uikit::IsWithinLimits(payload))
        return false;
    RemoteNotificationRecord parsed;
    std::vector<PropertyList::Entry> userInfo;
    for (const PropertyList::Entry& entry : payload->Entries())
    {
        const bool isAps = entry.first->IsKind(PropertyList::kString) && entry.first->Text() == "aps";
        if (!isAps)
        {
            userInfo.push_back(entry);
            continue;
        }
        // Fields of an unexpected type are ignored rather than misread.
        const PropertyListRef& aps = entry.second;
        if (!aps->IsKind(PropertyList::kDictionary))
            continue;
        if (PropertyListRef alert = aps->Find("alert"))
        {
            if (alert->IsKind(PropertyList::kDictionary))
            {
                PropertyListRef body = alert->Find("body");
                if (body && body->IsKind(PropertyList::kString))
                    parsed.alertBody = body->Text().c_str();
                PropertyListRef showView = alert->Find("show-view");
                if (showView && showView->IsKind(PropertyList::kNumber))
                    parsed.hasAction = showView->BoolValue();
            }
            else if (alert->IsKind(PropertyList::kString))
            {
                parsed.alertBody = alert->Text().c_str();
            }
        }
        PropertyListRef badge = aps->Find("badge");
        if (badge && badge->IsKind(PropertyList::kNumber))
            parsed.applicationIconBadgeNumber = ClampToInt32(badge->IntegerValue());
        PropertyListRef sound = aps->Find("sound");
        if (sound && sound->IsKind(PropertyList::kString))
            parsed.soundName = sound->Text().c_str();
    }
    if (!userInfo.empty())
        parsed.userInfo = PropertyList::Dictionary(std::move(userInfo));
    record = std::move(parsed);
    return true;
}

void ShellAddLocalNotification(const uikit::LocalNotification& notification)
{
    ReceivedNotifications& received = Received();
    if (received.local.size() >= kMaxReceivedNotifications)
    {
        WarningString("Too many local notifications received; the newest is dropped.");
        return;
    }
    uikit::LocalNotification copy = notification;
    // User info arrives from outside; one beyond the limits is not kept.
    if (copy.userInfo && (!copy.userInfo->IsKind(PropertyList::kDictionary) || !uikit::IsWithinLimits(copy.userInfo)))
        copy.userInfo = nullptr;
    received.local.push_back(std::move(copy));
}

void ShellAddRemoteNotification(const PropertyListRef& payload)
{
    ReceivedNotifications& received = Received();
    if (received.remote.size() >= kMaxReceivedNotifications)
    {
        WarningString("Too many remote notifications received; the newest is dropped.");
        return;
    }
    RemoteNotificationRecord record;
    if (!ParseRemoteNotification(payload, record))
    {
        WarningString("Ignoring a remote notification whose payload is not a dictionary or is too large.");
        return;
    }
    received.remote.push_back(std::move(record));
}

void ShellSetDeviceToken(const uint8_t* bytes, size_t length)
{
    if (length > kMaxDeviceTokenBytes || (length > 0 && !bytes))
    {
        WarningString("Ignoring a remote notification device token of an unexpected size.");
        return;
    }
    dynamic_array<uint8_t>& token = Received().deviceToken;
    token.clear();
    for (size_t i = 0; i < length; ++i)
        token.push_back(bytes[i]);
}

void ShellSetRemoteNotificationError(const char* localizedDescription)
{
    if (!localizedDescription)
    {
        Received().error = "unknown error";
        return;
    }
    size_t length = std::strlen(localizedDescription);
    if (length > kMaxNotificationErrorBytes)
    {
        // Cut at a character boundary: step back over continuation bytes.
        length = kMaxNotificationErrorBytes;
        while (length > 0 && (uint8_t(localizedDescription[length]) & 0xC0) == 0x80)
            --length;
    }
    Received().error.assign(localizedDescription, length);
}

void ConnectLocalNotificationDelivery()
{
    uikit::GetLocalNotificationScheduler().SetDeliveryHandler(&ShellAddLocalNotification);
}

int32_t GetReceivedLocalNotificationCount()
{
    return int32_t(Received().local.size());
}

int32_t GetReceivedRemoteNotificationCount()
{
    return int32_t(Received().remote.size());
}

const dynamic_array<uint8_t>& GetRemoteNotificationDeviceToken()
{
    return Received().deviceToken;
}

const EngineString& GetRemoteNotificationError()
{
    return Received().error;
}

void ClearReceivedNotifications()
{
    ReceivedNotifications& received = Received();
    received.local.clear();
    received.remote.clear();
    received.deviceToken.clear();
    received.error.clear();
}

int64_t ReferenceSecondsToTicks(double seconds)
{
    if (std::isnan(seconds))
        return kReferenceDateTicks;
    // DateTime spans ticks 0 to 3155378975999999999.
    const double ticks = std::trunc(seconds * 10000000.0);
    const double maxOffset = 3155378975999999999.0 - double(kReferenceDateTicks);
    if (ticks >= maxOffset)
        return 3155378975999999999LL;
    if (ticks <= -double(kReferenceDateTicks))
        return 0;
    return int64_t(ticks) + kReferenceDateTicks;
}

double TicksToReferenceSeconds(int64_t ticks)
{
    return double(ticks - kReferenceDateTicks) / 10000000.0;
}

ScriptNumberKind GetScriptNumberKind(char encoding)
{
    switch (encoding)
    {
    case 'c': return kScriptNumberBoolean;
    case 'd': return kScriptNumberDouble;
    case 'f': return kScriptNumberSingle;
    case 'i': return kScriptNumberInt32;
    case 'q': return kScriptNumberInt64;
    default: return kScriptNumberNone;
    }
}

const char* GetCalendarIdentifierForNumber(int32_t number)
{
    if (number < 0 || number >= kCalendarTableSize)
        return nullptr;
    return kCalendarTable[number];
}

int32_t GetCalendarNumberForIdentifier(const char* identifier)
{
    if (!identifier)
        return -1;
    for (int32_t i = 0; i < kCalendarTableSize; ++i)
    {
        if (std::strcmp(kCalendarTable[i], identifier) == 0)
            return i;
    }
    return -1;
}

LocalNotificationHolder* CreateLocalNotificationHolder()
{
    return NewHolder(nullptr);
}

LocalNotificationHolder* CopyReceivedLocalNotification(int32_t index)
{
    ReceivedNotifications& received = Received();
    if (index < 0 || size_t(index) >= received.local.size())
        return nullptr;
    return NewHolder(&received.local[size_t(index)]);
}

void DestroyLocalNotificationHolder(LocalNotificationHolder* holder)
{
    if (!holder)
        return;
    if (holder->notification)
        TALVO_DELETE(holder->notification, kMemManager);
    TALVO_DELETE(holder, kMemManager);
}

double LocalNotificationGetFireDate(const LocalNotificationHolder* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n && n->fireDate ? *n->fireDate : 0.0;
}

void LocalNotificationSetFireDate(LocalNotificationHolder* holder, double seconds)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
    {
        if (std::isfinite(seconds))
            n->fireDate = seconds;
        else
            n->fireDate.reset();
    }
}

const char* LocalNotificationGetTimeZone(const LocalNotificationHolder* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n && n->timeZone ? n->timeZone->c_str() : nullptr;
}

void LocalNotificationSetTimeZone(LocalNotificationHolder* holder, const char* name)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->SetTimeZoneName(name);
}

int64_t LocalNotificationGetRepeatInterval(const LocalNotificationHolder* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n ? n->repeatInterval : 0;
}

void LocalNotificationSetRepeatInterval(LocalNotificationHolder* holder, int64_t calendarUnit)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->repeatInterval = calendarUnit;
}

int32_t LocalNotificationGetRepeatCalendar(const LocalNotificationHolder* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    if (!n)
        return 0;
    const char* identifier = n->repeatCalendar ? n->repeatCalendar->c_str() : uikit::CurrentCalendarIdentifier();
    const int32_t number = GetCalendarNumberForIdentifier(identifier);
    return number < 0 ? 0 : number;
}

void LocalNotificationSetRepeatCalendar(LocalNotificationHolder* holder, int32_t number)
{
    uikit::LocalNotification* n = NotificationOf(holder);
    const char* identifier = GetCalendarIdentifierForNumber(number);
    if (n && identifier)
        n->repeatCalendar = std::string(identifier);
}

const char* LocalNotificationGetText(const LocalNotificationHolder* holder, LocalNotificationText which)
{
    uikit::LocalNotification* n = NotificationOf(holder);
    if (!n)
        return nullptr;
    std::optional<std::string>* field = TextField(*n, which);
    return field && *field ? (*field)->c_str() : nullptr;
}

void LocalNotificationSetText(LocalNotificationHolder* holder, LocalNotificationText which, const char* text)
{
    uikit::LocalNotification* n = NotificationOf(holder);
    if (!n)
        return;
    std::optional<std::string>* field = TextField(*n, which);
    if (!field)
        return;
    if (text && foundation::IsWellFormedUTF8(text, std::strlen(text)))
        *field = std::string(text);
    else
        field->reset();
}

bool LocalNotificationGetHasAction(const LocalNotificationHolder* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n ? n->hasAction : false;
}

void LocalNotificationSetHasAction(LocalNotificationHolder* holder, bool hasAction)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->hasAction = hasAction;
}

int32_t LocalNotificationGetBadgeNumber(const LocalNotificationHolder* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n ? ClampToInt32(n->applicationIconBadgeNumber) : 0;
}

void LocalNotificationSetBadgeNumber(LocalNotificationHolder* holder, int32_t number)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->applicationIconBadgeNumber = number;
}

const char* LocalNotificationGetDefaultSoundName()
{
    return uikit::kLocalNotificationDefaultSoundName;
}

PropertyListRef LocalNotificationGetUserInfo(const LocalNotificationHolder* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n ? n->userInfo : nullptr;
}

bool LocalNotificationSetUserInfo(LocalNotificationHolder* holder, const PropertyListRef& dictionary)
{
    uikit::LocalNotification* n = NotificationOf(holder);
    return n ? n->SetUserInfo(dictionary) : false;
}

RemoteNotificationRecord* CopyReceivedRemoteNotification(int32_t index)
{
    ReceivedNotifications& received = Received();
    if (index < 0 || size_t(index) >= received.remote.size())
        return nullptr;
    return TALVO_NEW(RemoteNotificationRecord, kMemManager)(received.remote[size_t(index)]);
}

void DestroyRemoteNotification(RemoteNotificationRecord* record)
{
    if (record)
        TALVO_DELETE(record, kMemManager);
}
