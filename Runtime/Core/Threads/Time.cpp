/*
 * Supplies monotonic nanoseconds and the seconds since start-up, the latter from an installed
 * clock when there is one.
 */
#include "Runtime/Core/Threads/Time.h"

#include <atomic>
#include <time.h>

namespace
{
std::atomic<TimeSinceStartupClock> g_Clock{nullptr};
} // namespace

uint64_t GetMonotonicTimeNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

double GetTimeSinceStartup()
{
    if (const TimeSinceStartupClock clock = g_Clock.load(std::memory_order_acquire))
        return clock();
    // Initialised once, even with several threads, by the first call that finds no installed
    // clock. It is set before the second reading, so that call returns almost zero.
    static const uint64_t s_Start = GetMonotonicTimeNanoseconds();
    return static_cast<double>(GetMonotonicTimeNanoseconds() - s_Start) * 1e-9;
}

void SetTimeSinceStartupClock(TimeSinceStartupClock clock)
{
    g_Clock.store(clock, std::memory_order_release);
}

bool IsTimeSinceStartupClockInstalled()
{
    return g_Clock.load(std::memory_order_acquire) != nullptr;
}
