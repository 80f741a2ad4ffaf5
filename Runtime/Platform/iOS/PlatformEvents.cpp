/*
 * Keeps one flag per platform event and turns the flags into script calls when
 * DeliverPendingEvents runs. Raising only sets a flag, so an event raised twice before delivery
 * reaches scripts once. Pause and resume become messages to active game objects, while the others
 * invoke a static managed method from the class cache. Focus bypasses the flags and is sent at
 * once.
 */
#include "Runtime/Platform/iOS/PlatformEvents.h"

#include "Runtime/Core/Strings/StringUtilities.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
bool gPendingEvents[kPlatformEventCount] = {};
// The focus broadcast decides once whether the content is new enough to hear it.
int gFocusContentState = -1; // -1 not decided, 0 too old, 1 sends

// The managed static method behind an event; null while the class cache lacks it.
ScriptingMethodRef EventMethod(const EngineScriptingClasses& classes, PlatformEvent event)
{
    switch (event)
    {
    case kPlatformEventDisplaysUpdated:
        return classes.fireDisplaysUpdated;
    case kPlatformEventBannerClicked:
        return classes.fireBannerWasClicked;
    case kPlatformEventBannerLoaded:
        return classes.fireBannerWasLoaded;
    case kPlatformEventBannerFailedToLoad:
        return classes.fireBannerFailedToLoad;
    case kPlatformEventInterstitialLoaded:
        return classes.fireInterstitialWasLoaded;
    case kPlatformEventInterstitialViewed:
        return classes.fireInterstitialWasViewed;
    // Pause and resume end up here if asked for, but Deliver handles them before it looks for a
    // method.
    default:
        return nullptr;
    }
}

bool Deliver(PlatformEvent event)
{
    if (event == kPlatformEventPause || event == kPlatformEventResume)
    {
        MessagePayload payload = MessagePayload::FromBool(event == kPlatformEventPause);
        SendMessageToAllActiveGameObjects(kOnApplicationPause, payload);
        // Messages don't depend on the class cache, so these two always count as delivered.
        return true;
    }
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    ScriptingMethodRef method = classes != nullptr ? EventMethod(*classes, event) : nullptr;
    // False keeps the flag raised, and the next DeliverPendingEvents tries again.
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(method);
    invocation.InvokeObject();
    return true;
}
} // namespace

void RaisePlatformEvent(PlatformEvent event)
{
    // The value is used as an array index, so one outside the enum is ignored.
    if (event >= 0 && event < kPlatformEventCount)
        gPendingEvents[event] = true;
}

bool IsPlatformEventPending(PlatformEvent event)
{
    return event >= 0 && event < kPlatformEventCount && gPendingEvents[event];
}

void RaiseDeferredPauseEvent(bool paused)
{
    RaisePlatformEvent(paused ? kPlatformEventPause : kPlatformEventResume);
}

void SendApplicationFocus(bool focused)
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return;
    // Decided by the first call that finds build settings; a call without them has returned above
    // and leaves the question open. The comparison is strict, so content of exactly 2.6.1f3 gets
    // 0.
    if (gFocusContentState < 0)
        gFocusContentState = build->GetNumericVersion() > VersionStringToNumber("2.6.1f3") ? 1 : 0;
    if (gFocusContentState == 0)
        return;
    MessagePayload payload = MessagePayload::FromBool(focused);
    SendMessageToAllActiveGameObjects(kOnApplicationFocus, payload);
}

void DeliverPendingEvents()
{
    // The order is that of the enum, not of raising: with pause and resume both pending, scripts
    // hear true before false.
    for (int i = 0; i < kPlatformEventCount; ++i)
    {
        const PlatformEvent event = static_cast<PlatformEvent>(i);
        if (gPendingEvents[i] && Deliver(event))
            gPendingEvents[i] = false;
    }
}

void ResetPlatformEventsForTesting()
{
    for (bool& pending : gPendingEvents)
        pending = false;
}
