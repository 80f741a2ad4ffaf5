#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

void Semaphore::Reset()
{
    sem_destroy(&m_Handle);
    sem_init(&m_Handle, 0, 0);
}
