/*
 * Hands out and takes back event-listener nodes through one shared memory pool held in a lazy
 * static, with explicit calls to create and destroy it.
 */
#include "Runtime/Objects/EventPool.h"

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// One block per listener entry, in 4096-byte bubbles.
class EventEntryPool : public MemoryPool
{
public:
    EventEntryPool() : MemoryPool(false, "EventManager", sizeof(EventEntry), 4096, kMemPoolAlloc, 16) {}
};

LazyStaticHolder<EventEntryPool> gEventPool(kMemManager, 16, kLazyStaticCreateAtInit, 0, "Objects", "EventManager");
} // namespace

EventEntry* AllocateEventEntry()
{
    EventEntryPool* pool = gEventPool.Get();
    return pool != nullptr ? static_cast<EventEntry*>(pool->Allocate()) : nullptr;
}

void FreeEventEntry(EventEntry* entry)
{
    if (entry == nullptr)
        return;
    // A release must not build a pool just to return a node, so when none exists the call does
    // nothing.
    EventEntryPool* pool = gEventPool.GetIfCreated();
    if (pool != nullptr)
        pool->Deallocate(entry);
}

void CreateEventPool()
{
    gEventPool.Create();
}

void DestroyEventPool()
{
    gEventPool.Destroy();
}
