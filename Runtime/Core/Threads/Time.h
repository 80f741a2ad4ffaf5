#pragma once

#include <cstdint>

// The platform's monotonic clock. Seconds never go backwards and do not follow
// changes of the wall clock. It measures how long work takes (statistics, waits); what
// the engine's results depend on reads GetTimeSinceStartup.
uint64_t GetMonotonicTimeNanoseconds();
// Seconds since the first call of this function in the process, or the installed clock's
// seconds. Any thread may read it.
double GetTimeSinceStartup();
// A run on a stepped clock (the player's --fixed-fps) installs that clock here, so every
// engine reading of time since start-up moves with the display refreshes, not with the
// machine's speed. Null goes back to the monotonic clock.
using TimeSinceStartupClock = double (*)();
void SetTimeSinceStartupClock(TimeSinceStartupClock clock);
bool IsTimeSinceStartupClockInstalled();
