/*
 * Carries notification properties between managed objects and their native records. Each accessor
 * takes the native pointer from the object's handle through Holder or Remote, converts strings,
 * flags or user info, and forwards to the notification service or reads the record. InitWrapper
 * and GetLocalNotification give a managed object a holder that it then owns, and the Destroy
 * functions detach and free it. Remote records are only read and destroyed here, not made.
 */
#include "Runtime/Platform/Services/NotificationBindings.h"

#include "Runtime/Platform/Services/NotificationUserInfo.h"
#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// Raises for a null managed object. An object that was already destroyed passes this check and
// yields a null holder, because Destroy clears the handle.
LocalNotificationHolder* Holder(ScriptingObjectRef self)
{
    return GetHandleRecord<LocalNotificationHolder>(RaiseIfNullArgument(self));
}

// Same check as Holder, but the accessors below read the record's fields directly, so each has to
// test the result for null first.
RemoteNotificationRecord* Remote(ScriptingObjectRef self)
{
    return GetHandleRecord<RemoteNotificationRecord>(RaiseIfNullArgument(self));
}

// Keeps missing text apart from empty text: null stays null, while "" becomes an empty managed
// string.
ScriptingStringRef NewStringOrNull(const char* text)
{
    return text != nullptr ? ScriptingStringNew(text) : nullptr;
}

ScriptingStringRef Text(ScriptingObjectRef self, LocalNotificationText which)
{
    return NewStringOrNull(LocalNotificationGetText(Holder(self), which));
}

// A managed null reaches the service as null, not as empty text. The converted string is a
// temporary that dies at the end of the statement, so the pointer is good only during the call.
void SetText(ScriptingObjectRef self, LocalNotificationText which, ScriptingStringRef value)
{
    LocalNotificationHolder* holder = Holder(self);
    if (value == nullptr)
        LocalNotificationSetText(holder, which, nullptr);
    else
        LocalNotificationSetText(holder, which, ScriptingStringToUTF8(value).c_str());
}
} // namespace

void LocalNotification_CUSTOM_InitWrapper(ScriptingObjectRef self)
{
    RaiseIfNullArgument(self);
    // A constructor run again must not lose the first notification.
    if (LocalNotificationHolder* previous = GetHandleRecord<LocalNotificationHolder>(self))
        DestroyLocalNotificationHolder(previous);
    // The handle still holds the freed pointer until this line replaces it, so nothing that reads
    // the handle may come between.
    SetHandleRecord(self, CreateLocalNotificationHolder());
}

// Calling it again does nothing, because the first call leaves a null handle.
void LocalNotification_CUSTOM_Destroy(ScriptingObjectRef self)
{
    if (LocalNotificationHolder* holder = GetHandleRecord<LocalNotificationHolder>(self))
    {
        // The handle is cleared before the holder is freed, so the managed object at no time
        // refers to freed memory.
        SetHandleRecord(self, nullptr);
        DestroyLocalNotificationHolder(holder);
    }
}

double LocalNotification_CUSTOM_GetFireDate(ScriptingObjectRef self)
{
    return LocalNotificationGetFireDate(Holder(self));
}

void LocalNotification_CUSTOM_SetFireDate(ScriptingObjectRef self, double seconds)
{
    LocalNotificationSetFireDate(Holder(self), seconds);
}

ScriptingStringRef LocalNotification_CUSTOM_get_timeZone(ScriptingObjectRef self)
{
    return NewStringOrNull(LocalNotificationGetTimeZone(Holder(self)));
}

void LocalNotification_CUSTOM_set_timeZone(ScriptingObjectRef self, ScriptingStringRef value)
{
    // Null is handled as in SetText; the time zone has a setter of its own and so cannot go
    // through that helper.
    LocalNotificationHolder* holder = Holder(self);
    if (value == nullptr)
        LocalNotificationSetTimeZone(holder, nullptr);
    else
        LocalNotificationSetTimeZone(holder, ScriptingStringToUTF8(value).c_str());
}

int32_t LocalNotification_CUSTOM_get_repeatInterval(ScriptingObjectRef self)
{
    return static_cast<int32_t>(LocalNotificationGetRepeatInterval(Holder(self)));
}

void LocalNotification_CUSTOM_set_repeatInterval(ScriptingObjectRef self, int32_t value)
{
    LocalNotificationSetRepeatInterval(Holder(self), value);
}

int32_t LocalNotification_CUSTOM_get_repeatCalendar(ScriptingObjectRef self)
{
    return LocalNotificationGetRepeatCalendar(Holder(self));
}

void LocalNotification_CUSTOM_set_repeatCalendar(ScriptingObjectRef self, int32_t value)
{
    LocalNotificationSetRepeatCalendar(Holder(self), value);
}

ScriptingStringRef LocalNotification_CUSTOM_get_alertBody(ScriptingObjectRef self)
{
    return Text(self, kLocalNotificationAlertBody);
}

void LocalNotification_CUSTOM_set_alertBody(ScriptingObjectRef self, ScriptingStringRef value)
{
    SetText(self, kLocalNotificationAlertBody, value);
}

ScriptingStringRef LocalNotification_CUSTOM_get_alertAction(ScriptingObjectRef self)
{
    return Text(self, kLocalNotificationAlertAction);
}

void LocalNotification_CUSTOM_set_alertAction(ScriptingObjectRef self, ScriptingStringRef value)
{
    SetText(self, kLocalNotificationAlertAction, value);
}

int32_t LocalNotification_CUSTOM_get_hasAction(ScriptingObjectRef self)
{
    // Booleans cross this boundary as 32-bit integers: 1 or 0 going out, and any non-zero value
    // counts as true coming in.
    return LocalNotificationGetHasAction(Holder(self)) ? 1 : 0;
}

void LocalNotification_CUSTOM_set_hasAction(ScriptingObjectRef self, int32_t value)
{
    LocalNotificationSetHasAction(Holder(self), value != 0);
}

ScriptingStringRef LocalNotification_CUSTOM_get_alertLaunchImage(ScriptingObjectRef self)
{
    return Text(self, kLocalNotificationAlertLaunchImage);
}

void LocalNotification_CUSTOM_set_alertLaunchImage(ScriptingObjectRef self, ScriptingStringRef value)
{
    SetText(self, kLocalNotificationAlertLaunchImage, value);
}

int32_t LocalNotification_CUSTOM_get_applicationIconBadgeNumber(ScriptingObjectRef self)
{
    return LocalNotificationGetBadgeNumber(Holder(self));
}

void LocalNotification_CUSTOM_set_applicationIconBadgeNumber(ScriptingObjectRef self, int32_t value)
{
    LocalNotificationSetBadgeNumber(Holder(self), value);
}

ScriptingStringRef LocalNotification_CUSTOM_get_soundName(ScriptingObjectRef self)
{
    return Text(self, kLocalNotificationSoundName);
}

void LocalNotification_CUSTOM_set_soundName(ScriptingObjectRef self, ScriptingStringRef value)
{
    SetText(self, kLocalNotificationSoundName, value);
}

ScriptingStringRef LocalNotification_CUSTOM_get_defaultSoundName()
{
    // A property of the class, not of one notification, so there is no object to check.
    return NewStringOrNull(LocalNotificationGetDefaultSoundName());
}

ScriptingObjectRef LocalNotification_CUSTOM_get_userInfo(ScriptingObjectRef self)
{
    // Builds new managed collections on each call. Changing the returned table does not alter the
    // notification until it is assigned back through the setter.
    return PropertyListToScripting(LocalNotificationGetUserInfo(Holder(self)));
}

void LocalNotification_CUSTOM_set_userInfo(ScriptingObjectRef self, ScriptingObjectRef value)
{
    // Both arguments are evaluated before the setter runs, so a value that cannot be converted
    // raises while the notification still has its old user info.
    LocalNotificationSetUserInfo(Holder(self), ScriptingToPropertyList(value));
}

int32_t NotificationServices_CUSTOM_get_localNotificationCount()
{
    return GetReceivedLocalNotificationCount();
}

ScriptingObjectRef NotificationServices_CUSTOM_GetLocalNotification(int32_t index)
{
    // The index is not tested here: a null copy is what signals that it is out of range.
    LocalNotificationHolder* holder = CopyReceivedLocalNotification(index);
    if (holder == nullptr)
        RaiseTalvoException("Index out of bounds.");
    ScriptingClassRef managedClass = GetEngineScriptingClasses().localNotification;
    ScriptingObjectRef wrapper = managedClass != nullptr ? ScriptingObjectNew(managedClass) : nullptr;
    if (wrapper == nullptr)
    {
        // No managed object took ownership of the copy, so it has to be freed here or it would
        // leak.
        DestroyLocalNotificationHolder(holder);
        return nullptr;
    }
    // ScriptingObjectNew has run no constructor, so InitWrapper has not made a holder and there is
    // none to free. From here the wrapper owns the copy, and its Destroy frees it.
    SetHandleRecord(wrapper, holder);
    return wrapper;
}

ScriptingStringRef RemoteNotification_CUSTOM_get_alertBody(ScriptingObjectRef self)
{
    const RemoteNotificationRecord* record = Remote(self);
    // Null means that the record is gone; a notification without alert text gives an empty string.
    return record != nullptr ? ScriptingStringNew(record->alertBody.c_str()) : nullptr;
}

int32_t RemoteNotification_CUSTOM_get_hasAction(ScriptingObjectRef self)
{
    const RemoteNotificationRecord* record = Remote(self);
    // The conditional binds last, so a null record ends the && early and gives 0.
    return record != nullptr && record->hasAction ? 1 : 0;
}

int32_t RemoteNotification_CUSTOM_get_applicationIconBadgeNumber(ScriptingObjectRef self)
{
    const RemoteNotificationRecord* record = Remote(self);
    return record != nullptr ? record->applicationIconBadgeNumber : 0;
}

ScriptingStringRef RemoteNotification_CUSTOM_get_soundName(ScriptingObjectRef self)
{
    const RemoteNotificationRecord* record = Remote(self);
    return record != nullptr ? ScriptingStringNew(record->soundName.c_str()) : nullptr;
}

ScriptingObjectRef RemoteNotification_CUSTOM_get_userInfo(ScriptingObjectRef self)
{
    const RemoteNotificationRecord* record = Remote(self);
    // Like the local getter, this makes a fresh managed copy at each call.
    return record != nullptr ? PropertyListToScripting(record->userInfo) : nullptr;
}

void RemoteNotification_CUSTOM_Destroy(ScriptingObjectRef self)
{
    if (RemoteNotificationRecord* record = GetHandleRecord<RemoteNotificationRecord>(self))
    {
        // Same order as for local notifications: detach first, then free, and a repeated call
        // finds nothing.
        SetHandleRecord(self, nullptr);
        DestroyRemoteNotification(record);
    }
}
