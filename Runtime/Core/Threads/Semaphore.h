#pragma once

#include <semaphore.h>

// Counting semaphore (starts at 0) that threads sleep on until another thread
// signals. One Signal wakes at most one waiter; signals given while nobody waits are
// kept and let later waits return at once.
class Semaphore
{
public:
    Semaphore();
    ~Semaphore();

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    // Waits without time-out.
    void WaitForSignal();
    // Takes a pending signal if there is one; never waits.
    bool TryWaitForSignal();
    // Waits at most that long; false when no signal came.
    bool TimedWaitForSignal(double seconds);
    // Drops pending signals: the count is back to 0. No thread may be waiting.
    void Reset();

private:
    sem_t m_Handle;
};
