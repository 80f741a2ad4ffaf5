#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

#include <atomic>
#include <utility>

// Weak reference to an object that owns a WeakPtr<T>::SharedData block. The target
// makes the block (CreateSharedData) under its own label and, when it dies, clears it
// (ReleaseTarget); weak pointers then see null but keep the block alive until the
// last of them lets go.
template <typename T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(T* target, MemoryLabel label) : WeakPtrSharedData(label), m_Target(target) {}
        T* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
        void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }

    private:
        std::atomic<T*> m_Target;
    };

    // Target side: the block holding the target's own reference.
    static SharedData* CreateSharedData(T* target, MemoryLabel label)
    {
        void* memory = TALVO_MALLOC_ALIGNED(label, sizeof(SharedData), 16);
        return new (memory) SharedData(target, label);
    }

    // Target side, on destruction: clears the target and drops the target's reference.
    static void ReleaseTarget(SharedData*& data)
    {
        if (data == nullptr)
            return;
        data->ClearTarget();
        data->Release();
        data = nullptr;
    }

    WeakPtr() = default;
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data != nullptr)
            m_Data->AddRef();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Data) {}
    WeakPtr(WeakPtr&& other) noexcept : m_Data(std::exchange(other.m_Data, nullptr)) {}
    WeakPtr& operator=(const WeakPtr& other)
    {
        WeakPtr copy(other);
        std::swap(m_Data, copy.m_Data);
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& other) noexcept
    {
        WeakPtr moved(std::move(other));
        std::swap(m_Data, moved.m_Data);
        return *this;
    }
    ~WeakPtr() { Reset(); }

    void Reset()
    {
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = nullptr;
    }

    T* Get() const { return m_Data != nullptr ? m_Data->GetTarget() : nullptr; }
    bool IsAlive() const { return Get() != nullptr; }
    SharedData* GetSharedData() const { return m_Data; }

private:
    SharedData* m_Data = nullptr;
};
