#include "Platform/UIKitNotifications/Tests/Fuzz/PushPayloadFuzzTarget.h"

#include "Platform/UIKitNotifications/PropertyListBinary.h"
#include "Runtime/Platform/Services/Notifications.h"

void PushPayloadFuzzInitialize() {}

int PushPayloadFuzzOneInput(const uint8_t* data, size_t size)
{
    uikit::PropertyListRef payload = uikit::ReadPropertyList(data, size);
    RemoteNotificationRecord record;
    const bool parsed = ParseRemoteNotification(payload, record);
    // What is kept of a payload stays within the limits, and a user-info dictionary kept
    // has no "aps" entry left in it.
    if (parsed && record.userInfo)
    {
        if (!uikit::IsWithinLimits(record.userInfo) || record.userInfo->Find("aps"))
            return 1;
    }
    ShellAddRemoteNotification(payload);
    ClearReceivedNotifications();
    return 0;
}
