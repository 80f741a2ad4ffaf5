#pragma once

#include "Runtime/Core/Threads/AtomicQueue.h"

// Work any thread may post for the main thread to run once per frame. The list owns
// an item once posted; after running it, it destroys it and frees it under label
// MessageLoop, so items must be allocated under that label (TALVO_NEW(T, kMemMessageLoop)).
class DeferredWorkItem
{
public:
    virtual ~DeferredWorkItem() {}
    virtual void Execute() = 0;
};

class DeferredWorkList
{
public:
    DeferredWorkList();
    ~DeferredWorkList();

    DeferredWorkList(const DeferredWorkList&) = delete;
    DeferredWorkList& operator=(const DeferredWorkList&) = delete;

    // Any thread. Steady-state posting takes its node from the pool and allocates nothing.
    void Post(DeferredWorkItem* item);
    // Main thread: runs and deletes every posted item in posting order, including
    // items posted by the items themselves.
    void ExecutePending();
    bool IsEmpty() const { return m_Queue->IsEmpty(); }

private:
    AtomicQueue* m_Queue;
    AtomicNodePool* m_Pool;
};

// The process-wide list, created by the start-up registry's initialisers (or on first use).
DeferredWorkList& GetDeferredWorkList();
