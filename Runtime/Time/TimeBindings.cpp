/*
 * Gives managed code the time manager's current values. The manager is looked up again on each
 * call and nothing is cached, so a change of the slot shows at once.
 */
#include "Runtime/Time/TimeBindings.h"

#include "Runtime/Time/TimeManager.h"

float Time_CUSTOM_get_time()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

float Time_CUSTOM_get_deltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_CUSTOM_get_unscaledTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? static_cast<float>(time->GetUnscaledTime()) : 0.0f;
}

float Time_CUSTOM_get_unscaledDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
}

float Time_CUSTOM_get_realtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Two calls within one frame can differ, unlike the values stored by Update.
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}
