/*
 * Stores shadow maps by light identifier; the textures belong to the temporary pool, so Clear has
 * to run before DestroyShadowMapCache, which gives none of them back.
 */
#include "Runtime/Camera/ShadowMapCache.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"

CachedShadowMap* ShadowMapCache::Find(int32_t lightID)
{
    auto found = m_Entries.find(lightID);
    return found != m_Entries.end() ? &found->second : nullptr;
}

void ShadowMapCache::Insert(const CachedShadowMap& map, int32_t lightID)
{
    m_Entries.emplace(lightID, map);
}

void ShadowMapCache::Clear()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    for (auto& entry : m_Entries)
    {
        // Without a pool the texture cannot be returned, and the entry is dropped all the same.
        if (entry.second.shadowMap != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(entry.second.shadowMap);
    }
    m_Entries.clear();
}

ShadowMapCache* CreateShadowMapCache()
{
    return TALVO_NEW(ShadowMapCache, kMemShadow)();
}

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    TALVO_DELETE(cache, kMemShadow);
}
