/*
 * Owns a worker pool and a list of callbacks for the main thread, both held by one process-wide
 * instance that is built on first request. Work on another thread hands results back through
 * AddMainThreadJob, which appends under m_Mutex, and ExecuteMainThreadJobs later takes the whole
 * list and runs it. Start and Stop pair up through m_Started, so repeating either has no effect.
 */
#include "Runtime/Serialize/Loading/BackgroundJobQueue.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
BackgroundJobQueue* g_BackgroundJobQueue = nullptr;

// Read once: the count does not change while the process runs.
int ProcessorCount()
{
    static const int count = GetMachineProcessorCount();
    // A count of zero or less becomes one, so the pool is always asked for at least one worker.
    return count > 0 ? count : 1;
}

void CleanupBackgroundJobQueue(void*)
{
    ReleaseBackgroundJobQueue();
}

const InitCleanupRegistration s_BackgroundJobQueueRegistration(nullptr, &CleanupBackgroundJobQueue, 0);
} // namespace

BackgroundJobQueue::BackgroundJobQueue() : m_JobQueue(nullptr), m_MainThreadJobs(kMemDynamicArray), m_Started(false)
{
    Start();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    Stop();
}

bool BackgroundJobQueue::Start()
{
    if (m_Started)
        return false;
    m_JobQueue =
        TALVO_NEW(JobQueue, kMemJobScheduler)(ProcessorCount(), -1, 2, "Background Workers", "BackgroundWorker");
    m_JobQueue->SetThreadPriority(kLowestPriority);
    m_Started = true;
    return true;
}

// Leaves m_MainThreadJobs alone: callbacks still queued stay there and can run after a later
// Start, or are dropped uncalled when the object is destroyed.
void BackgroundJobQueue::Stop()
{
    if (!m_Started)
        return;
    m_JobQueue->Shutdown(1);
    TALVO_DELETE(m_JobQueue, kMemJobScheduler);
    m_JobQueue = nullptr;
    m_Started = false;
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    if (!m_Started)
        return;
    dynamic_array<MainThreadJob> jobs(kMemDynamicArray);
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_MainThreadJobs.empty())
            return;
        // The swap empties the shared list in one step, so no lock is held while callbacks run and
        // a callback may itself call AddMainThreadJob.
        jobs.swap(m_MainThreadJobs);
    }
    for (const MainThreadJob& job : jobs)
        job.callback(job.userData);
}

void BackgroundJobQueue::AddMainThreadJob(MainThreadCallback callback, void* userData)
{
    Mutex::AutoLock lock(m_Mutex);
    m_MainThreadJobs.push_back(MainThreadJob{callback, userData});
}

size_t BackgroundJobQueue::GetPendingMainThreadJobCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_MainThreadJobs.size();
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    if (g_BackgroundJobQueue == nullptr)
        g_BackgroundJobQueue = TALVO_NEW(BackgroundJobQueue, kMemJobScheduler)();
    return *g_BackgroundJobQueue;
}

BackgroundJobQueue* GetBackgroundJobQueuePtr()
{
    return g_BackgroundJobQueue;
}

void ReleaseBackgroundJobQueue()
{
    if (g_BackgroundJobQueue == nullptr)
        return;
    TALVO_DELETE(g_BackgroundJobQueue, kMemJobScheduler);
    g_BackgroundJobQueue = nullptr;
}
