#include "Runtime/Core/Threads/ThreadSharedObject.h"

#include "Runtime/Core/Memory/MemoryManager.h"

void ThreadSharedObject::Release(MemoryLabel label) const
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // Only the thread that dropped the last reference gets here.
    ThreadSharedObject* self = const_cast<ThreadSharedObject*>(this);
    self->~ThreadSharedObject();
    TALVO_FREE(label, self);
}
