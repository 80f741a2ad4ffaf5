#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/EngineFile.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadCompleted = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
    kAsyncReadIdle = 3,
};

enum AsyncReadKind : int32_t
{
    kAsyncReadFile = 0,
    // Close the cached open file of path.
    kAsyncCloseFile = 1,
    kAsyncCloseAllFiles = 2,
};

// One asynchronous operation. The issuer owns it (and the buffer) and must not destroy
// it while it is in progress.
struct AsyncReadRequest
{
    EngineString path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::atomic<int32_t> status{kAsyncReadIdle};
    int32_t kind = kAsyncReadFile;
    // For the issuer; never read by the manager.
    uint64_t userData = 0;
    // Set while a thread waits for the request (under the manager's mutex).
    bool waiting = false;
    Semaphore semaphore;

    AsyncReadRequest() = default;
    AsyncReadRequest(const AsyncReadRequest&) = delete;
    AsyncReadRequest& operator=(const AsyncReadRequest&) = delete;
};

// Files the worker keeps open between requests, so that block after block of one file
// costs no open. Used by the worker thread only.
class OpenFileCache
{
public:
    static constexpr int kSlotCount = 5;

    OpenFileCache();
    ~OpenFileCache();

    // The open file of path, opened now when it is not cached (evicting the least
    // recently used slot). Null after logging when it cannot be opened.
    EngineFile* Open(const char* path);
    void Close(const char* path);
    void CloseAll();

private:
    void CloseSlot(int slot);

    EngineFile m_Files[kSlotCount];
    EngineString m_Paths[kSlotCount];
    // 0 marks a free slot; 64 bits so that the stamps never wrap.
    uint64_t m_LastUse[kSlotCount];
    uint64_t m_UseCounter;
};

// Reads file data on a worker thread of its own ("AsyncReadManager").
class AsyncReadManager
{
public:
    AsyncReadManager();
    // Finishes the batch the worker has taken; requests still queued after it fail.
    ~AsyncReadManager();

    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void Request(AsyncReadRequest& request);
    // Returns at once unless the request is in progress; otherwise sleeps until it is not.
    void WaitDone(AsyncReadRequest& request);
    // Takes a request back that the worker has not taken yet: it fails and true is
    // answered. False when it is running or done already (WaitDone then waits for it).
    bool Cancel(AsyncReadRequest& request);
    // Threads inside WaitDone now.
    int GetWaiterCount() const { return m_WaitersInside.load(); }
    // The worker closes its cached open file of path (nothing when none); returns after.
    void CloseCachedFile(const char* path);

private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    void Process(AsyncReadRequest& request);
    void Complete(AsyncReadRequest& request, AsyncReadStatus status);

    dynamic_array<AsyncReadRequest*> m_Pending;
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_Semaphore;
    OpenFileCache m_Cache;
    std::atomic<int> m_WaitersInside;
    // The length of the pending list, for the worker's look before it sleeps.
    std::atomic<size_t> m_PendingCount;
};

void CreateAsyncReadManager();
void DestroyAsyncReadManager();
AsyncReadManager* GetAsyncReadManager();

// The global manager's operations; requests fail at once when there is no manager.
void AsyncReadRequestGlobal(AsyncReadRequest& request);
void AsyncReadWaitDoneGlobal(AsyncReadRequest& request);
void AsyncReadCloseCachedFileGlobal(const char* path);
