#pragma once

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed TalvoEngine.iOS.LocalNotification, RemoteNotification and
// NotificationServices internal calls over Notifications.h. A managed notification keeps
// its native holder (LocalNotificationHolder / RemoteNotificationRecord) in its first field;
// Destroy frees it and clears the field, after which every call answers null, zero or false.

void LocalNotification_CUSTOM_InitWrapper(ScriptingObjectRef self);
void LocalNotification_CUSTOM_Destroy(ScriptingObjectRef self);
double LocalNotification_CUSTOM_GetFireDate(ScriptingObjectRef self);
void LocalNotification_CUSTOM_SetFireDate(ScriptingObjectRef self, double seconds);
ScriptingStringRef LocalNotification_CUSTOM_get_timeZone(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_timeZone(ScriptingObjectRef self, ScriptingStringRef value);
int32_t LocalNotification_CUSTOM_get_repeatInterval(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_repeatInterval(ScriptingObjectRef self, int32_t value);
int32_t LocalNotification_CUSTOM_get_repeatCalendar(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_repeatCalendar(ScriptingObjectRef self, int32_t value);
ScriptingStringRef LocalNotification_CUSTOM_get_alertBody(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_alertBody(ScriptingObjectRef self, ScriptingStringRef value);
ScriptingStringRef LocalNotification_CUSTOM_get_alertAction(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_alertAction(ScriptingObjectRef self, ScriptingStringRef value);
int32_t LocalNotification_CUSTOM_get_hasAction(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_hasAction(ScriptingObjectRef self, int32_t value);
ScriptingStringRef LocalNotification_CUSTOM_get_alertLaunchImage(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_alertLaunchImage(ScriptingObjectRef self, ScriptingStringRef value);
int32_t LocalNotification_CUSTOM_get_applicationIconBadgeNumber(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_applicationIconBadgeNumber(ScriptingObjectRef self, int32_t value);
ScriptingStringRef LocalNotification_CUSTOM_get_soundName(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_soundName(ScriptingObjectRef self, ScriptingStringRef value);
ScriptingStringRef LocalNotification_CUSTOM_get_defaultSoundName();
ScriptingObjectRef LocalNotification_CUSTOM_get_userInfo(ScriptingObjectRef self);
void LocalNotification_CUSTOM_set_userInfo(ScriptingObjectRef self, ScriptingObjectRef value);

int32_t NotificationServices_CUSTOM_get_localNotificationCount();
// A new managed notification (made without its constructor) over a copy of the received
// one; an index outside [0, count) raises TalvoEngine.TalvoException "Index out of bounds.".
ScriptingObjectRef NotificationServices_CUSTOM_GetLocalNotification(int32_t index);

ScriptingStringRef RemoteNotification_CUSTOM_get_alertBody(ScriptingObjectRef self);
int32_t RemoteNotification_CUSTOM_get_hasAction(ScriptingObjectRef self);
int32_t RemoteNotification_CUSTOM_get_applicationIconBadgeNumber(ScriptingObjectRef self);
ScriptingStringRef RemoteNotification_CUSTOM_get_soundName(ScriptingObjectRef self);
ScriptingObjectRef RemoteNotification_CUSTOM_get_userInfo(ScriptingObjectRef self);
void RemoteNotification_CUSTOM_Destroy(ScriptingObjectRef self);
