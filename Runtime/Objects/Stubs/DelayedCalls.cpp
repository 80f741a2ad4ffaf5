/*
 * Holds callbacks until a clock set by the caller reaches their due time. ScheduleDelayedCall
 * stamps each entry from the current clock, and RunDelayedCalls picks the entries that are due and
 * match the mode mask. Setting the clock runs nothing by itself.
 */
#include "Runtime/Objects/Stubs/DelayedCalls.h"

#include "Runtime/Core/Containers/dynamic_array.h"

namespace
{
struct DelayedCall
{
    int32_t instanceID;
    DelayedCallFunction function;
    void* userData;
    DelayedCallCleanup cleanup;
    double due;
    int32_t mode;
};

dynamic_array<DelayedCall>& Calls()
{
    static dynamic_array<DelayedCall> calls(kMemDynamicArray);
    return calls;
}

double gTime = 0.0;
} // namespace

void ScheduleDelayedCall(int32_t instanceID, DelayedCallFunction function, void* userData, float delaySeconds,
                         DelayedCallCleanup cleanup, float repeatRate, int32_t mode)
{
    // The due time is absolute: at time 2.0 a delay of 0.5 gives 2.5, and a pass at exactly 2.5
    // already runs the call.
    Calls().push_back(DelayedCall{instanceID, function, userData, cleanup, gTime + delaySeconds, mode});
}

void RunDelayedCalls(int32_t modeMask)
{
    // Take the due calls out first: a call may schedule further calls.
    dynamic_array<DelayedCall> due(kMemTempAlloc);
    dynamic_array<DelayedCall>& calls = Calls();
    for (size_t i = 0; i < calls.size();)
    {
        if ((calls[i].mode & modeMask) != 0 && calls[i].due <= gTime)
        {
            due.push_back(calls[i]);
            // The next entry moves into index i, so i must not advance here.
            calls.erase(calls.begin() + i);
        }
        else
            ++i;
    }
    for (const DelayedCall& call : due)
    {
        call.function(call.instanceID, call.userData);
        // Cleanup comes last because the function still uses userData.
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

void SetDelayedCallTime(double seconds)
{
    gTime = seconds;
}

double GetDelayedCallTime()
{
    return gTime;
}

void ClearDelayedCalls()
{
    // Work on a copy of the emptied list, so a callback that schedules a call does not change the
    // array being walked. Such a call stays pending.
    dynamic_array<DelayedCall> calls(Calls(), kMemTempAlloc);
    Calls().clear_dealloc();
    for (const DelayedCall& call : calls)
    {
        if ((call.mode & 64) != 0)
            call.function(call.instanceID, call.userData);
        // Dropped calls get their cleanup too, so their userData is still released.
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

int32_t GetPendingDelayedCallCount()
{
    return static_cast<int32_t>(Calls().size());
}
