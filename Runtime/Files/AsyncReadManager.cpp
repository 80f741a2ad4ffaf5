/*
 * Runs file reads on one worker thread. Request queues a pointer under m_Mutex and signals
 * m_Semaphore; ThreadLoop takes the whole list, and Process serves each entry through the worker's
 * cache of open files and ends it with Complete, which stores the status and wakes a waiter.
 * m_Mutex guards the pending list and the waiting flags, while the status is atomic so that it can
 * be polled without the lock. The global functions forward to a single manager.
 */
#include "Runtime/Files/AsyncReadManager.h"

#include <sched.h>

#include <cstring>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
std::atomic<AsyncReadManager*> gAsyncReadManager{nullptr};
constexpr size_t kInitialListCapacity = 16;
// A block read of the page cache takes microseconds while waking a sleeping thread can
// take far longer: both sides look again a few times before they sleep.
constexpr int kSpinsBeforeSleep = 64;
} // namespace

// OpenFileCache

OpenFileCache::OpenFileCache() : m_LastUse{}, m_UseCounter(0) {}

OpenFileCache::~OpenFileCache()
{
    CloseAll();
}

// The file stays owned by the cache: a later Open may evict its slot, so the pointer is good just
// until the next call.
EngineFile* OpenFileCache::Open(const char* path)
{
    // Raised before use, so the first stamp is 1 and never collides with 0, the mark of a free
    // slot.
    ++m_UseCounter;
    const size_t length = strlen(path);
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_LastUse[i] != 0 && m_Paths[i].size() == length && memcmp(m_Paths[i].data(), path, length) == 0)
        {
            m_LastUse[i] = m_UseCounter;
            return &m_Files[i];
        }
    }

    // Free slots carry 0 and so win over used ones: stamps 7, 3, 0, 9, 5 select slot 2. With no
    // free slot the smallest stamp is the least recently used.
    int slot = 0;
    for (int i = 1; i < kSlotCount; ++i)
    {
        if (m_LastUse[i] < m_LastUse[slot])
            slot = i;
    }
    if (m_Files[slot].IsOpen())
        m_Files[slot].Close();

    if (m_Files[slot].Open(path, kFileRead, kEngineFileOpenNoRetry))
    {
        m_LastUse[slot] = m_UseCounter;
        m_Paths[slot].assign(path, length);
        return &m_Files[slot];
    }
    LogString(FormatString("Could not open file %s for read", path).c_str(), 0, "", __LINE__, kLogFlagError);
    // The old file of this slot is closed by now, so the slot must become free, or its old path
    // would still match.
    m_LastUse[slot] = 0;
    m_Paths[slot].clear();
    return nullptr;
}

void OpenFileCache::CloseSlot(int slot)
{
    if (m_Files[slot].IsOpen())
        m_Files[slot].Close();
    m_Paths[slot].clear();
    m_LastUse[slot] = 0;
}

void OpenFileCache::Close(const char* path)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        // Paths match byte for byte; another spelling of the same file has a slot of its own.
        if (m_LastUse[i] != 0 && strcmp(m_Paths[i].c_str(), path) == 0)
            CloseSlot(i);
    }
}

void OpenFileCache::CloseAll()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_LastUse[i] != 0 || m_Files[i].IsOpen())
            CloseSlot(i);
    }
}

// AsyncReadManager

AsyncReadManager::AsyncReadManager() : m_Pending(kMemDynamicArray), m_WaitersInside(0), m_PendingCount(0)
{
    m_Pending.reserve(kInitialListCapacity);
    m_Thread.SetName("AsyncReadManager");
    // Its deepest work, a read through the file system's handlers, measured 20 KiB
    // (docs/DEVELOPING.md, "Thread stacks").
    m_Thread.Run(&AsyncReadManager::ThreadEntry, this, platform::BuildStackSize(128 * 1024));
}

AsyncReadManager::~AsyncReadManager()
{
    // The quit flag goes up before the signal: a worker woken first could test the flag too early
    // and go back to sleep, and WaitForExit would hang.
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit();
    m_Cache.CloseAll();

    // Nobody will run what is still queued: fail it so that no waiter sleeps forever.
    dynamic_array<AsyncReadRequest*> leftover(kMemFile);
    {
        Mutex::AutoLock lock(m_Mutex);
        // Copied out because Complete takes m_Mutex itself.
        leftover.assign(m_Pending.begin(), m_Pending.end());
        m_Pending.clear();
    }
    for (AsyncReadRequest* request : leftover)
        Complete(*request, kAsyncReadFailed);
    // Woken waiters still take the mutex once on their way out.
    while (m_WaitersInside.load(std::memory_order_seq_cst) != 0)
        Thread::Sleep(0);
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::Request(AsyncReadRequest& request)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Queued twice it would be completed twice, the second time perhaps after its
        // issuer has let it go.
        if (request.status.load(std::memory_order_acquire) == kAsyncReadInProgress)
        {
            LogString(FormatString("Async read request for %s is already in progress", request.path.c_str()).c_str(), 0,
                      "", __LINE__, kLogFlagsError);
            return;
        }
        // Set before the lock is released, so the worker cannot complete the request first and
        // have its result overwritten.
        request.status.store(kAsyncReadInProgress, std::memory_order_release);
        m_Pending.push_back(&request);
        m_PendingCount.store(m_Pending.size(), std::memory_order_release);
    }
    m_Semaphore.Signal();
}

void AsyncReadManager::WaitDone(AsyncReadRequest& request)
{
    if (request.status.load(std::memory_order_acquire) != kAsyncReadInProgress)
        return;
    // Counted before the mutex is touched, so that the destructor keeps the manager alive until
    // this thread is through with it.
    m_WaitersInside.fetch_add(1, std::memory_order_seq_cst);
    bool wait = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        // Looked at again under the lock: Complete may have run since the first test, and would
        // then have seen no waiter to signal.
        if (request.status.load(std::memory_order_acquire) == kAsyncReadInProgress)
        {
            request.waiting = true;
            wait = true;
        }
    }
    if (wait)
    {
        for (int spin = 0; spin < kSpinsBeforeSleep; ++spin)
        {
            if (request.status.load(std::memory_order_acquire) != kAsyncReadInProgress)
                break;
            sched_yield();
        }
        // Needed even when the spin saw the request finish. Complete signals once for a set
        // waiting flag, and an unconsumed signal would end the next wait on a reused request too
        // early.
        request.semaphore.WaitForSignal();
        // Complete signals while holding the mutex, so taking it here ensures that Complete is
        // done with the request before the caller may destroy it.
        Mutex::AutoLock lock(m_Mutex);
        request.waiting = false;
    }
    m_WaitersInside.fetch_sub(1, std::memory_order_seq_cst);
}

bool AsyncReadManager::Cancel(AsyncReadRequest& request)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        AsyncReadRequest** found = nullptr;
        for (AsyncReadRequest*& pending : m_Pending)
        {
            if (pending == &request)
            {
                found = &pending;
                break;
            }
        }
        if (found == nullptr)
            return false;
        // Once off the list the request is out of the worker's reach. The signal from Request
        // remains, and that wake may simply find an empty list.
        m_Pending.erase(found);
        m_PendingCount.store(m_Pending.size(), std::memory_order_release);
    }
    Complete(request, kAsyncReadFailed);
    return true;
}

// Not for the worker thread, which would wait for a request that it has to process itself.
void AsyncReadManager::CloseCachedFile(const char* path)
{
    AsyncReadRequest request;
    request.path = path;
    request.kind = kAsyncCloseFile;
    Request(request);
    // The request lives on this stack, so it must be finished before returning.
    WaitDone(request);
}

void AsyncReadManager::Complete(AsyncReadRequest& request, AsyncReadStatus status)
{
    Mutex::AutoLock lock(m_Mutex);
    // Once the status is stored an issuer that does not wait may destroy the request:
    // read what is needed first. A waiter cannot go before this lock is released.
    const bool waiting = request.waiting;
    request.status.store(status, std::memory_order_release);
    if (waiting)
        request.semaphore.Signal();
}

// Each path has to end in one Complete call, or a waiter would never wake; an unknown kind
// therefore fails.
void AsyncReadManager::Process(AsyncReadRequest& request)
{
    switch (request.kind)
    {
    case kAsyncCloseAllFiles:
        m_Cache.CloseAll();
        Complete(request, kAsyncReadCompleted);
        break;
    case kAsyncCloseFile:
        m_Cache.Close(request.path.c_str());
        Complete(request, kAsyncReadCompleted);
        break;
    case kAsyncReadFile:
    {
        EngineFile* file = m_Cache.Open(request.path.c_str());
        if (file == nullptr)
        {
            Complete(request, kAsyncReadFailed);
            break;
        }
        // 64-bit counts: reads of 2 GiB and more are compared whole.
        const uint64_t bytesRead = file->ReadAt(request.offset, request.buffer, request.size);
        // A short read counts as failure: asking for 4096 bytes where 1000 are left gives 1000,
        // which is not 4096.
        Complete(request, bytesRead == request.size ? kAsyncReadCompleted : kAsyncReadFailed);
        break;
    }
    default:
        Complete(request, kAsyncReadFailed);
        break;
    }
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadRequest*> batch(kMemFile);
    batch.reserve(kInitialListCapacity);
    while (!m_Thread.IsQuitSignaled())
    {
        // The count is polled without the mutex and merely delays the sleep; the semaphore is
        // still waited on afterwards.
        for (int spin = 0; spin < kSpinsBeforeSleep && m_PendingCount.load(std::memory_order_acquire) == 0; ++spin)
            sched_yield();
        m_Semaphore.WaitForSignal();
        {
            Mutex::AutoLock lock(m_Mutex);
            // The list is emptied in one go and served outside the lock, so issuers can queue more
            // during a slow read. From here on Cancel no longer finds these requests.
            batch.assign(m_Pending.begin(), m_Pending.end());
            m_Pending.clear();
            m_PendingCount.store(0, std::memory_order_release);
        }
        for (AsyncReadRequest* request : batch)
            Process(*request);
        batch.clear();
    }
}

void CreateAsyncReadManager()
{
    if (gAsyncReadManager.load() == nullptr)
        gAsyncReadManager.store(TALVO_NEW(AsyncReadManager, kMemFile)());
}

void DestroyAsyncReadManager()
{
    // Swapped out before deletion, so calls arriving from now on see no manager.
    AsyncReadManager* manager = gAsyncReadManager.exchange(nullptr);
    TALVO_DELETE(manager, kMemFile);
}

AsyncReadManager* GetAsyncReadManager()
{
    return gAsyncReadManager.load(std::memory_order_acquire);
}

void AsyncReadRequestGlobal(AsyncReadRequest& request)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->Request(request);
    else
        request.status.store(kAsyncReadFailed, std::memory_order_release);
}

void AsyncReadWaitDoneGlobal(AsyncReadRequest& request)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitDone(request);
}

void AsyncReadCloseCachedFileGlobal(const char* path)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseCachedFile(path);
}
