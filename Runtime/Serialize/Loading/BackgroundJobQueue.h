#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

class JobQueue;

// A pool of lowest-priority workers for long-running work that must not hold up the
// frame, apart from the job system's own workers, and the callbacks such work leaves
// for the main thread. The player loop drains the callbacks once per frame.
class BackgroundJobQueue
{
public:
    typedef void (*MainThreadCallback)(void* userData);

    struct MainThreadJob
    {
        MainThreadCallback callback;
        void* userData;
    };

    // Starts the pool.
    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // False when already started.
    bool Start();
    void Stop();
    bool IsStarted() const { return m_Started; }

    // Main thread: runs every callback queued so far, in order, outside the lock. Callbacks
    // queued meanwhile (also by these callbacks) wait for the next drain.
    void ExecuteMainThreadJobs();

    // Any thread.
    void AddMainThreadJob(MainThreadCallback callback, void* userData);
    size_t GetPendingMainThreadJobCount();

    // Null while stopped. Background work is scheduled through it.
    JobQueue* GetJobQueue() const { return m_JobQueue; }
    Mutex& GetMutex() { return m_Mutex; }

private:
    JobQueue* m_JobQueue;
    dynamic_array<MainThreadJob> m_MainThreadJobs;
    Mutex m_Mutex;
    bool m_Started;
};

// The instance, created and started on first use.
BackgroundJobQueue& GetBackgroundJobQueue();
// Null when it has not been created.
BackgroundJobQueue* GetBackgroundJobQueuePtr();
// Stops and frees the instance (the registered clean-up; also for tests).
void ReleaseBackgroundJobQueue();
