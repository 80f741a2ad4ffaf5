#include "Runtime/Scripting/MonoScriptCache.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/MonoManager.h"

void MonoScriptCache::Destroy(MonoScriptCache* cache)
{
    cache->~MonoScriptCache();
    FreeLabelled(cache, kMemScriptManager);
}

MonoScriptCache* MonoScriptCache::Create(int32_t keyHash)
{
    return TALVO_NEW(MonoScriptCache, kMemScriptManager)(keyHash);
}

void MonoScriptCache::Retain()
{
    m_RefCount.fetch_add(1);
    if (MonoManager* manager = FindMonoManager())
        manager->AddMonoScriptCache(*this);
}

void MonoScriptCache::Release()
{
    const int32_t remaining = m_RefCount.fetch_sub(1) - 1;
    if (remaining == 0)
    {
        Destroy(this);
        return;
    }
    // The map lets go when it is the last holder, which brings the count to 0.
    if (MonoManager* manager = FindMonoManager())
        manager->RemoveMonoScriptCache(m_KeyHash);
}
