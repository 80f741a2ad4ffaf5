/*
 * Builds and tears down the heap-allocated stack and queue, and keeps a pool of nodes for reuse.
 * Each object is placed in 16-byte aligned memory, as the 128-bit exchange needs, and freed under
 * the label it came from. A queue starts with one dummy node as both head and tail. The pool pops
 * nodes from its own stack and allocates only when that is empty.
 */
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <new>

AtomicStack* CreateAtomicStack()
{
    void* memory = TALVO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), 16);
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    TALVO_FREE(kMemThread, stack);
}

AtomicQueue::AtomicQueue(AtomicNode* dummy)
{
    dummy->Link(nullptr);
    AtomicWord::Store(&m_Head, {dummy, 0});
    __atomic_store_n(&m_Tail, dummy, __ATOMIC_RELEASE);
}

AtomicQueue* CreateAtomicQueue()
{
    void* nodeMemory = TALVO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16);
    AtomicNode* dummy = new (nodeMemory) AtomicNode();
    void* memory = TALVO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), 16);
    return new (memory) AtomicQueue(dummy);
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    // Only the tail node is freed, so the queue must be drained first, when the tail is the one
    // node left.
    AtomicNode* dummy = queue->Tail();
    TALVO_FREE(kMemThread, dummy);
    queue->~AtomicQueue();
    TALVO_FREE(kMemThread, queue);
}

void AtomicNodePool::Init(int count, int32_t label)
{
    m_Label = label;
    m_Stack = CreateAtomicStack();
    for (int i = 0; i < count; ++i)
    {
        void* memory = TALVO_MALLOC_ALIGNED(static_cast<MemoryLabel>(m_Label), sizeof(AtomicNode), 16);
        m_Stack->Push(new (memory) AtomicNode());
    }
}

AtomicNode* AtomicNodePool::Get()
{
    AtomicNode* node = m_Stack->Pop();
    if (node != nullptr)
        return node;
    void* memory = TALVO_MALLOC_ALIGNED(static_cast<MemoryLabel>(m_Label), sizeof(AtomicNode), 16);
    return new (memory) AtomicNode();
}

void AtomicNodePool::Destroy()
{
    if (m_Stack == nullptr)
        return;
    // Frees the nodes that were put back; a node a caller still holds stays allocated.
    while (AtomicNode* node = m_Stack->Pop())
        TALVO_FREE(static_cast<MemoryLabel>(m_Label), node);
    DestroyAtomicStack(m_Stack);
    m_Stack = nullptr;
}
