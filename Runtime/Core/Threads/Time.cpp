#include "Runtime/Core/Threads/Time.h"

#include <atomic>
#include <time.h>

uint64_t GetMonotonicTimeNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

double GetTimeSinceStartup()
{
    static const uint64_t s_Start = GetMonotonicTimeNanoseconds();
    return static_cast<double>(GetMonotonicTimeNanoseconds() - s_Start) * 1e-9;
}
