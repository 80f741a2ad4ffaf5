/*
 * Queues objects for their awake call and collects others for destruction in batches. Queue
 * entries pair a pointer with an instance ID, so AwakeAll can tell whether an object still exists
 * before touching it. A batch belongs to its creator until CommitBatchDelete destroys the objects
 * and frees the batch itself.
 */
#include "Runtime/Objects/Stubs/AwakeAfterLoadQueue.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"

void AwakeAfterLoadQueue::Add(Object& object)
{
    m_Items.push_back(Item{&object, object.GetInstanceID(), object.GetCachedClassID()});
}

void AwakeAfterLoadQueue::AwakeAll(int32_t mode)
{
    // The size is read again on each turn and entries are reached by index, so an awake call may
    // add to the queue.
    for (size_t i = 0; i < m_Items.size(); ++i)
    {
        // An earlier awake may have destroyed a later entry.
        Object* object = FindObjectInMap(m_Items[i].instanceID);
        // The pointer must match as well, in case the ID now belongs to another object.
        if (object != nullptr && object == m_Items[i].object)
            object->AwakeAfterLoad(mode);
    }
}

struct BatchDelete
{
    dynamic_array<Object*> objects{kMemTempAlloc};
    int32_t capacity = 0;
};

BatchDelete* CreateBatchDelete(int32_t capacity)
{
    BatchDelete* batch = TALVO_NEW(BatchDelete, kMemTempAlloc)();
    batch->capacity = capacity;
    batch->objects.reserve(static_cast<size_t>(capacity));
    return batch;
}

// The batch pointer is passed by reference because a commit frees the old batch. With capacity 2,
// the second object triggers the commit and the caller then holds a new, empty batch. Add an
// object only once, as each entry is destroyed.
void AddToBatchDelete(BatchDelete*& batch, Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectNonPersistent(object->GetInstanceID(), 1);
    }
    batch->objects.push_back(object);
    if (static_cast<int32_t>(batch->objects.size()) >= batch->capacity)
    {
        CommitBatchDelete(batch);
        batch = CreateBatchDelete(256);
    }
}

void CommitBatchDelete(BatchDelete* batch)
{
    if (batch == nullptr)
        return;
    {
        // One lock covers the whole batch and is released before the batch is freed.
        InstanceIDMapAutoLock lock;
        for (Object* object : batch->objects)
            DestroyObjectLocked(object);
    }
    TALVO_DELETE(batch, kMemTempAlloc);
}
