#pragma once

#include "Runtime/Core/Threads/AtomicStack.h"

#include <cstdint>

// First-in first-out queue of AtomicNodes for any number of producers and consumers.
// It always owns one dummy node: head points at the dummy, whose successor is the
// oldest element. Dequeue hands back the former dummy carrying the oldest element's
// three payload words, and that element's node stays behind as the new dummy, so a
// caller gets back a different node than it enqueued and should recycle it.
class alignas(16) AtomicQueue
{
public:
    explicit AtomicQueue(AtomicNode* dummy);

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    // Enqueues a chain already linked from first to last in one step.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    bool IsEmpty() const;

    // Valid only while no other thread uses the queue (destruction).
    AtomicNode* Tail() const { return __atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE); }

private:
    AtomicWord128 m_Head;
    AtomicNode* m_Tail;
};

// Queue and dummy node are allocated under label Thread, 16-byte aligned. Destroying
// (null allowed) frees the queue and its dummy; the queue must be empty.
AtomicQueue* CreateAtomicQueue();
void DestroyAtomicQueue(AtomicQueue* queue);

// Recycler of AtomicNodes: a stack of free nodes and the label new nodes are made
// under. It never shrinks while it lives; Destroy frees every node.
class AtomicNodePool
{
public:
    void Init(int count, int32_t label);
    AtomicNode* Get();
    void Put(AtomicNode* node) { m_Stack->Push(node); }
    void Destroy();

private:
    AtomicStack* m_Stack = nullptr;
    int32_t m_Label = 0;
};

inline void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->Link(nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this link lands a dequeuer sees the queue ending at `previous`.
    previous->Link(first);
}

inline AtomicNode* AtomicQueue::Dequeue()
{
    AtomicWord128 seen = AtomicWord::LoadRelaxedPair(&m_Head);
    for (;;)
    {
        AtomicNode* head = static_cast<AtomicNode*>(seen.head);
        AtomicNode* next = head->Next();
        if (next == nullptr)
            return nullptr;
        void* d0 = next->Data(0);
        void* d1 = next->Data(1);
        void* d2 = next->Data(2);
        if (AtomicWord::CompareExchange(&m_Head, seen, {next, seen.tag + 1}))
        {
            head->SetData(0, d0);
            head->SetData(1, d1);
            head->SetData(2, d2);
            return head;
        }
    }
}

inline bool AtomicQueue::IsEmpty() const
{
    AtomicNode* head = static_cast<AtomicNode*>(AtomicWord::LoadHead(&m_Head));
    return head->Next() == nullptr;
}
