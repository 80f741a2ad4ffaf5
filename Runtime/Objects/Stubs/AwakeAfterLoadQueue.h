#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;

// Interim awake queue: the objects to awaken after a load or an activation walk,
// kept in the order they were added. The loading work replaces this file with the
// real queue (which also groups the entries by class) under the same names.
class AwakeAfterLoadQueue
{
public:
    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    explicit AwakeAfterLoadQueue(MemoryLabel label) : m_Items(label) {}

    void Add(Object& object);
    int32_t GetSize() const { return static_cast<int32_t>(m_Items.size()); }
    // Calls AwakeAfterLoad(mode) on every queued object that still exists.
    void AwakeAll(int32_t mode);

private:
    dynamic_array<Item> m_Items;
};

// Interim batch deletion: collects objects and destroys them on commit, under the
// object-map lock. The loading work replaces it with the real batch.
struct BatchDelete;
BatchDelete* CreateBatchDelete(int32_t capacity);
// Adds an object; a full batch is committed and reopened with room for 256.
void AddToBatchDelete(BatchDelete*& batch, Object* object);
void CommitBatchDelete(BatchDelete* batch);
