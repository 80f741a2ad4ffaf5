/*
 * Creates, publishes and destroys the single object behind a lazy static holder. Create builds the
 * object in labelled memory and publishes its pointer atomically, so readers need no lock. Each
 * holder registers itself with the init and clean-up registry, whose callbacks lead back to Create
 * and Destroy.
 */
#include "Runtime/Core/Startup/LazyStaticHolder.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"

namespace
{
void CopyName(char (&dest)[32], const char* source)
{
    if (source == nullptr)
        source = "";
    // Names are cut to 31 characters; the last byte is kept for the terminator.
    std::strncpy(dest, source, sizeof(dest) - 1);
    dest[sizeof(dest) - 1] = '\0';
}
}

LazyStaticHolderBase::LazyStaticHolderBase(size_t size, MemoryLabel label, int alignment, LazyStaticCreationMode mode,
                                           int order, const char* areaName, const char* objectName,
                                           ConstructFunction construct, DestructFunction destruct)
    : m_Object(nullptr)
    , m_Label(label)
    , m_Alignment(alignment)
    , m_Size(size)
    , m_Construct(construct)
    , m_Destruct(destruct)
    , m_Destroyed(false)
{
    CopyName(m_AreaName, areaName);
    CopyName(m_ObjectName, objectName);
    if (mode == kLazyStaticCreateImmediately)
        Create();
    // Clean-up is registered in every mode, the init callback for one only. The registry keeps
    // this pointer, so the holder has to live until the clean-ups have run.
    InitCleanupRegistry::Add(mode == kLazyStaticCreateAtInit ? &InitCallback : nullptr, &CleanupCallback, order, this);
}

void* LazyStaticHolderBase::GetOrCreate()
{
    void* object = m_Object.load(std::memory_order_acquire);
    // After Destroy, access returns null instead of reviving the object; only a direct Create
    // makes a new one.
    if (object == nullptr && !m_Destroyed.load(std::memory_order_acquire))
    {
        Create();
        object = m_Object.load(std::memory_order_acquire);
    }
    return object;
}

void LazyStaticHolderBase::Create()
{
    if (m_Object.load(std::memory_order_acquire) != nullptr)
        return;
    void* memory = AllocateLabelled(m_Size, static_cast<size_t>(m_Alignment), m_Label, 0, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    // Construction comes before publication, so another thread cannot see a half-built object.
    m_Construct(memory);
    void* expected = nullptr;
    // Two threads may race on first access: the loser drops its copy.
    if (!m_Object.compare_exchange_strong(expected, memory, std::memory_order_acq_rel))
    {
        m_Destruct(memory);
        FreeLabelled(memory, m_Label);
    }
    m_Destroyed.store(false, std::memory_order_release);
}

void LazyStaticHolderBase::Destroy()
{
    // The exchange hands the pointer to one caller only, so a second Destroy finds null and frees
    // nothing.
    void* object = m_Object.exchange(nullptr, std::memory_order_acq_rel);
    m_Destroyed.store(true, std::memory_order_release);
    if (object == nullptr)
        return;
    m_Destruct(object);
    FreeLabelled(object, m_Label);
}

void LazyStaticHolderBase::InitCallback(void* holder)
{
    static_cast<LazyStaticHolderBase*>(holder)->Create();
}

void LazyStaticHolderBase::CleanupCallback(void* holder)
{
    static_cast<LazyStaticHolderBase*>(holder)->Destroy();
}
