#pragma once

#include <cstdint>

// The platform's monotonic clock. Seconds never go backwards and do not follow
// changes of the wall clock.
uint64_t GetMonotonicTimeNanoseconds();
// Seconds since the first call of this function in the process.
double GetTimeSinceStartup();
