/*
 * Checks that a shadow map cache with integer keys keeps the first entry inserted under a key,
 * drops a later one for it, and finds nothing after a clear.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/ShadowMapCache.h"

TEST(ShadowMapCacheTest, TheFirstMapOfALightStaysAndClearEmptiesTheCache)
{
    ShadowMapCache* cache = CreateShadowMapCache();
    EXPECT_EQ(nullptr, cache->Find(5));
    CachedShadowMap first;
    first.cascadeCount = 2;
    first.splitDistances[1] = 3.0f;
    cache->Insert(first, 5);
    CachedShadowMap second;
    second.cascadeCount = 4;
    // Key 5 is taken, so this entry must leave 2 cascades, not 4.
    cache->Insert(second, 5);
    cache->Insert(second, -8);
    ASSERT_NE(nullptr, cache->Find(5));
    EXPECT_EQ(2, cache->Find(5)->cascadeCount);
    EXPECT_EQ(3.0f, cache->Find(5)->splitDistances[1]);
    EXPECT_EQ(4, cache->Find(-8)->cascadeCount);
    EXPECT_EQ(2u, cache->GetSize());
    // Entries without a shadow map give nothing back to the pool.
    cache->Clear();
    EXPECT_EQ(0u, cache->GetSize());
    EXPECT_EQ(nullptr, cache->Find(5));
    DestroyShadowMapCache(cache);
}
