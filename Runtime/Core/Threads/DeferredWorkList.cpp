#include "Runtime/Core/Threads/DeferredWorkList.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"

#include <new>

namespace
{
LazyStaticHolder<DeferredWorkList> s_DeferredWorkList(kMemMessageLoop, 16, kLazyStaticCreateAtInit, 0, "Threads",
                                                      "DeferredWorkList");
}

DeferredWorkList::DeferredWorkList()
{
    m_Pool = new (TALVO_MALLOC_ALIGNED(kMemMessageLoop, sizeof(AtomicNodePool), 16)) AtomicNodePool();
    m_Pool->Init(8, kMemMessageLoop);
    // The dummy comes from the pool so that every node of the list shares one label
    // (dequeue swaps nodes between the queue and the pool).
    m_Queue = new (TALVO_MALLOC_ALIGNED(kMemMessageLoop, sizeof(AtomicQueue), 16)) AtomicQueue(m_Pool->Get());
}

DeferredWorkList::~DeferredWorkList()
{
    // Items never executed are still owned by the list.
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        DeferredWorkItem* item = static_cast<DeferredWorkItem*>(node->Data(0));
        item->~DeferredWorkItem();
        TALVO_FREE(kMemMessageLoop, item);
        m_Pool->Put(node);
    }
    m_Pool->Put(m_Queue->Tail());
    m_Queue->~AtomicQueue();
    TALVO_FREE(kMemMessageLoop, m_Queue);
    m_Pool->Destroy();
    m_Pool->~AtomicNodePool();
    TALVO_FREE(kMemMessageLoop, m_Pool);
}

void DeferredWorkList::Post(DeferredWorkItem* item)
{
    AtomicNode* node = m_Pool->Get();
    node->SetData(0, item);
    m_Queue->Enqueue(node);
}

void DeferredWorkList::ExecutePending()
{
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        DeferredWorkItem* item = static_cast<DeferredWorkItem*>(node->Data(0));
        m_Pool->Put(node);
        item->Execute();
        item->~DeferredWorkItem();
        TALVO_FREE(kMemMessageLoop, item);
    }
}

DeferredWorkList& GetDeferredWorkList()
{
    return *s_DeferredWorkList.Get();
}
