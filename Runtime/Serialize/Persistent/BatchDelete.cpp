#include "Runtime/Serialize/Persistent/BatchDelete.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

struct DeleteBatch
{
    int32_t capacity = 0;
    int32_t count = 0;
    Object* objects[kMaxDeleteBatchSize] = {};
};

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
    // The objects are out of the map and unreachable: their memory goes without the lock.
    for (int32_t i = 0; i < batch->count; ++i)
        DeleteUnregisteredObject(batch->objects[i]);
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
