#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/MemoryLabel.h"

// When the held object comes into being.
enum LazyStaticCreationMode : int
{
    kLazyStaticCreateImmediately = 0, // at the holder's static construction
    kLazyStaticCreateAtInit = 1,      // by the start-up registry's inits
    kLazyStaticCreateOnFirstAccess = 2,
};

// Holder of one lazily created static object. The object lives in memory of the
// holder's label; the start-up registry's clean-up destroys it. Holders are static
// objects themselves; their construction only registers with the registry.
class LazyStaticHolderBase
{
public:
    typedef void (*ConstructFunction)(void* memory);
    typedef void (*DestructFunction)(void* object);

    LazyStaticHolderBase(size_t size, MemoryLabel label, int alignment, LazyStaticCreationMode mode, int order,
                         const char* areaName, const char* objectName, ConstructFunction construct,
                         DestructFunction destruct);

    LazyStaticHolderBase(const LazyStaticHolderBase&) = delete;
    LazyStaticHolderBase& operator=(const LazyStaticHolderBase&) = delete;

    // The object, created now if it does not exist yet (null once it was destroyed).
    void* GetOrCreate();
    void* GetIfCreated() const { return m_Object.load(std::memory_order_acquire); }
    bool IsCreated() const { return GetIfCreated() != nullptr; }
    void Create();
    void Destroy();

    MemoryLabel GetLabel() const { return m_Label; }
    int GetAlignment() const { return m_Alignment; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

private:
    static void InitCallback(void* holder);
    static void CleanupCallback(void* holder);

    std::atomic<void*> m_Object;
    MemoryLabel m_Label;
    int m_Alignment;
    char m_AreaName[32];
    char m_ObjectName[32];
    size_t m_Size;
    ConstructFunction m_Construct;
    DestructFunction m_Destruct;
    std::atomic<bool> m_Destroyed;
};

template <class T>
class LazyStaticHolder : public LazyStaticHolderBase
{
public:
    explicit LazyStaticHolder(MemoryLabel label, int alignment = 16, LazyStaticCreationMode mode = kLazyStaticCreateAtInit,
                              int order = 0, const char* areaName = "", const char* objectName = "")
        : LazyStaticHolderBase(sizeof(T), label, alignment < int(alignof(T)) ? int(alignof(T)) : alignment, mode, order,
                               areaName, objectName, &ConstructT, &DestructT)
    {
    }

    T* Get() { return static_cast<T*>(GetOrCreate()); }
    T* GetIfCreated() const { return static_cast<T*>(LazyStaticHolderBase::GetIfCreated()); }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

private:
    static void ConstructT(void* memory) { new (memory) T(); }
    static void DestructT(void* object) { static_cast<T*>(object)->~T(); }
};
