#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

Semaphore::Semaphore()
{
    if (sem_init(&m_Handle, 0, 0) != 0)
    {
        std::perror("sem_init");
        std::abort();
    }
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Handle);
}

void Semaphore::Signal()
{
    sem_post(&m_Handle);
}

void Semaphore::WaitForSignal()
{
    // A signal handler interrupting the wait is not a signal of ours.
    while (sem_wait(&m_Handle) != 0 && errno == EINTR)
    {
    }
}

bool Semaphore::TryWaitForSignal()
{
    for (;;)
    {
        if (sem_trywait(&m_Handle) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool Semaphore::TimedWaitForSignal(double seconds)
{
    // The wall clock: sem_timedwait takes no other, and callers use it as a bound, not a
    // timer.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const double whole = seconds > 0.0 ? static_cast<double>(static_cast<long>(seconds)) : 0.0;
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += seconds > 0.0 ? static_cast<long>((seconds - whole) * 1e9) : 0;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;)
    {
        if (sem_timedwait(&m_Handle, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void Semaphore::Reset()
{
    sem_destroy(&m_Handle);
    sem_init(&m_Handle, 0, 0);
}
