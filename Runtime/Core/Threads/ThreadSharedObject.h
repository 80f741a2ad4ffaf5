#pragma once

#include "Runtime/Core/Memory/MemoryLabel.h"

#include <atomic>
#include <cstdint>

// Base of data handed between threads (to the render thread, to workers) that must
// outlive the object that made it while another thread still uses it. Intrusive,
// atomic reference count: the creator holds the first reference; every further holder
// adds one and releases it; the last release destroys the object and frees it under
// the label the caller names (the one it was allocated with).
class ThreadSharedObject
{
public:
    ThreadSharedObject() : m_RefCount(1) {}
    virtual ~ThreadSharedObject() {}

    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release(MemoryLabel label) const;
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    mutable std::atomic<int32_t> m_RefCount;
};

// The block a weak-pointer target shares with its weak pointers; it records the label
// under which the block itself is freed.
class WeakPtrSharedData : public ThreadSharedObject
{
public:
    explicit WeakPtrSharedData(MemoryLabel label) : m_Label(label) {}
    MemoryLabel GetLabel() const { return m_Label; }
    void Release() const { ThreadSharedObject::Release(m_Label); }

private:
    MemoryLabel m_Label;
};
