#pragma once

// The shadow maps a camera has rendered during one of its renders, by light, so that a
// light's map is rendered once per camera render however many passes need it. Each
// camera owns one; it is cleared after every camera render.

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/StlAllocator.h"

class RenderTexture;

struct CachedShadowMap
{
    RenderTexture* shadowMap = nullptr; // a temporary texture of the pool
    Matrix4x4f worldToShadow[4];        // one per split
    float splitDistances[5] = {};
    Vector4f splitSpheres[4];           // centre and squared radius per split
    int32_t cascadeCount = 1;
};

class ShadowMapCache
{
public:
    ShadowMapCache() = default;
    // Frees the entries without touching their textures.
    ~ShadowMapCache() = default;
    ShadowMapCache(const ShadowMapCache&) = delete;
    ShadowMapCache& operator=(const ShadowMapCache&) = delete;

    // The entry of a light identifier, or null.
    CachedShadowMap* Find(int32_t lightID);
    // Keeps the entry already there when the identifier is present.
    void Insert(const CachedShadowMap& map, int32_t lightID);
    // Gives every entry's shadow map back to the temporary texture pool and empties the
    // cache.
    void Clear();
    size_t GetSize() const { return m_Entries.size(); }

private:
    std::map<int32_t, CachedShadowMap, std::less<int32_t>,
             StlAllocator<std::pair<const int32_t, CachedShadowMap>, kMemShadow>>
        m_Entries;
};

ShadowMapCache* CreateShadowMapCache();
void DestroyShadowMapCache(ShadowMapCache* cache);
