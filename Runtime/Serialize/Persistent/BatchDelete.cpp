#include "Runtime/Serialize/Persistent/BatchDelete.h"

#include <algorithm>
#include <atomic>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

struct DeleteBatch
{
    int32_t capacity = 0;
    int32_t count = 0;
    Object* objects[kMaxDeleteBatchSize] = {};
};

namespace
{
constexpr uint32_t kWorkerRingSize = 0x100000;

struct BatchDeleteWorker
{
    Thread thread;
    ThreadedRingBuffer ring;
};

BatchDeleteWorker* g_Worker = nullptr;
std::atomic<int32_t> g_CommittedBatches{0};
// Set on the worker: a destructor that commits a batch there must not wait on the ring
// it is itself supposed to drain.
thread_local bool t_IsBatchDeleteWorker = false;

// Guards the worker pointer and the ring's writing side (one writer at a time).
Mutex& WorkerMutex()
{
    static Mutex mutex;
    return mutex;
}

// Each entry: an int32 count (0 ends the thread), then that many object pointers.
void* BatchDeleteLoop(void* userData)
{
    ThreadedRingBuffer& ring = static_cast<BatchDeleteWorker*>(userData)->ring;
    t_IsBatchDeleteWorker = true;
    for (;;)
    {
        const int32_t count = ring.ReadValue<int32_t>();
        if (count <= 0)
        {
            ring.PublishReadPosition();
            break;
        }
        Object* const* objects =
            static_cast<Object* const*>(ring.GetReadDataPointer(sizeof(Object*) * count, alignof(Object*)));
        for (int32_t i = 0; objects != nullptr && i < count; ++i)
        {
            if (objects[i] != nullptr)
                DeleteUnregisteredObject(objects[i]);
        }
        ring.PublishReadPosition();
    }
    return nullptr;
}

// Hands the objects to the worker; false when it is not running (or its ring failed)
// and the caller must destroy them.
bool HandToWorker(Object* const* objects, int32_t count)
{
    if (t_IsBatchDeleteWorker)
        return false;
    Mutex::AutoLock lock(WorkerMutex());
    if (g_Worker == nullptr || g_Worker->ring.HasFailed())
        return false;
    ThreadedRingBuffer& ring = g_Worker->ring;
    ring.WriteValue<int32_t>(count);
    Object** slots = static_cast<Object**>(ring.GetWriteDataPointer(sizeof(Object*) * count, alignof(Object*)));
    // A threaded ring waits for room, and a batch (at most 2 KiB) is far below its block
    // limit: only a broken ring answers null, and then the objects stay with the caller.
    if (slots == nullptr)
        return false;
    std::copy(objects, objects + count, slots);
    ring.PublishWritePosition();
    return true;
}
} // namespace

void StartBatchDeleteWorker()
{
    Mutex::AutoLock lock(WorkerMutex());
    if (g_Worker != nullptr)
        return;
    g_Worker = TALVO_NEW(BatchDeleteWorker, kMemGarbageCollector)();
    g_Worker->ring.Create(ThreadedRingBuffer::kModeThreaded, kWorkerRingSize);
    g_Worker->thread.SetName("BatchDeleteObjects");
    g_Worker->thread.SetPriority(kBelowNormalPriority);
    g_Worker->thread.Run(&BatchDeleteLoop, g_Worker, platform::BuildStackSize(128 * 1024)); // 20 KiB deep
}

void StopBatchDeleteWorker()
{
    BatchDeleteWorker* worker = nullptr;
    {
        Mutex::AutoLock lock(WorkerMutex());
        if (g_Worker == nullptr)
            return;
        // The worker frees everything queued before the end mark; later commits are
        // destroyed by their own thread.
        g_Worker->ring.WriteValue<int32_t>(0);
        g_Worker->ring.PublishWritePosition();
        worker = g_Worker;
        g_Worker = nullptr;
    }
    worker->thread.WaitForExit();
    TALVO_DELETE(worker, kMemGarbageCollector);
}

bool IsBatchDeleteWorkerRunning()
{
    Mutex::AutoLock lock(WorkerMutex());
    return g_Worker != nullptr;
}

void WaitForBatchDeleteWorker()
{
    for (;;)
    {
        {
            Mutex::AutoLock lock(WorkerMutex());
            if (g_Worker == nullptr ||
                g_Worker->ring.GetPublishedReadPosition() == g_Worker->ring.GetPublishedWritePosition())
                return;
        }
        Thread::Sleep(0.0002);
    }
}

int32_t GetCommittedDeleteBatchCount()
{
    return g_CommittedBatches.load();
}

DeleteBatch* BeginDeleteBatch(int32_t count)
{
    DeleteBatch* batch = TALVO_NEW(DeleteBatch, kMemGarbageCollector)();
    batch->capacity = std::clamp(count, 1, kMaxDeleteBatchSize);
    return batch;
}

void AddToDeleteBatch(DeleteBatch*& batch, Object* object)
{
    if (object == nullptr || batch == nullptr)
        return;
    if (object->IsPersistent())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectNonPersistent(object->GetInstanceID(), 1);
    }
    batch->objects[batch->count++] = object;
    if (batch->count >= batch->capacity)
    {
        CommitDeleteBatch(batch);
        batch = BeginDeleteBatch(kMaxDeleteBatchSize);
    }
}

void CommitDeleteBatch(DeleteBatch* batch)
{
    if (batch == nullptr)
        return;
    {
        // One lock for the whole batch: no thread sees a half-removed set of objects.
        InstanceIDMapAutoLock lock;
        for (int32_t i = 0; i < batch->count; ++i)
        {
            if (batch->objects[i] != nullptr)
                Object::ReleaseForDestroy(batch->objects[i]);
        }
    }
    g_CommittedBatches.fetch_add(1);
    // The objects are out of the map and unreachable: their memory goes without the
    // lock, on the worker when it runs.
    if (batch->count > 0 && !HandToWorker(batch->objects, batch->count))
    {
        for (int32_t i = 0; i < batch->count; ++i)
            DeleteUnregisteredObject(batch->objects[i]);
    }
    TALVO_DELETE(batch, kMemGarbageCollector);
}

void DeleteObjectsInBatches(const int32_t* instanceIDs, int32_t count)
{
    if (instanceIDs == nullptr)
        return;
    for (int32_t done = 0; done < count;)
    {
        const int32_t size = std::min(count - done, kMaxDeleteBatchSize);
        DeleteBatch* batch = BeginDeleteBatch(size);
        for (int32_t i = 0; i < size; ++i)
            batch->objects[i] = FindObjectInMap(instanceIDs[done + i]);
        batch->count = size;
        CommitDeleteBatch(batch);
        done += size;
    }
}
