/*
 * Keeps one process-wide list of callbacks behind a mutex: queueing appends under the lock, and
 * running swaps the whole list into a local batch before calling it.
 */
#include "Runtime/Core/Jobs/MainThreadWorkQueue.h"

#include <utility>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"

namespace
{
struct MainThreadWorkItem
{
    MainThreadWorkFunction function;
    void* userData;
};

// Function-local: items may be queued by code that runs before any static of this file
// is initialised.
Mutex& WorkQueueMutex()
{
    static Mutex mutex;
    return mutex;
}

std::vector<MainThreadWorkItem>& WorkQueueItems()
{
    static std::vector<MainThreadWorkItem> items;
    return items;
}
} // namespace

void QueueMainThreadWorkItem(MainThreadWorkFunction function, void* userData)
{
    if (function == nullptr)
        return;
    Mutex::AutoLock lock(WorkQueueMutex());
    WorkQueueItems().push_back(MainThreadWorkItem{function, userData});
}

void RunMainThreadWorkQueue()
{
    std::vector<MainThreadWorkItem> batch;
    {
        Mutex::AutoLock lock(WorkQueueMutex());
        // The lock covers just the swap, so no callback runs while it is held and a callback can
        // itself queue items into the now empty list.
        batch.swap(WorkQueueItems());
    }
    for (const MainThreadWorkItem& item : batch)
        item.function(item.userData);
}

int GetMainThreadWorkItemCount()
{
    Mutex::AutoLock lock(WorkQueueMutex());
    return static_cast<int>(WorkQueueItems().size());
}
