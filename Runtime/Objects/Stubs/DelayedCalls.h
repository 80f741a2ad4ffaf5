#pragma once

#include <cstdint>

// Interim delayed-call surface used by delayed destruction. Calls run when the caller
// advances the clock and runs a pass with a mode mask; the player loop's delayed-call
// manager replaces this file under the same names.
typedef void (*DelayedCallFunction)(int32_t instanceID, void* userData);
typedef void (*DelayedCallCleanup)(void* userData);

void ScheduleDelayedCall(int32_t instanceID, DelayedCallFunction function, void* userData, float delaySeconds,
                         DelayedCallCleanup cleanup, float repeatRate, int32_t mode);
// Runs the due calls whose mode shares a bit with modeMask, in scheduling order.
void RunDelayedCalls(int32_t modeMask);
void SetDelayedCallTime(double seconds);
double GetDelayedCallTime();
// Runs the calls whose mode has bit 64 and drops the rest.
void ClearDelayedCalls();
int32_t GetPendingDelayedCallCount();
