#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/IntegerHash.h"
#include "Runtime/Graphics/TextureID.h"

// Robert Jenkins' 32-bit integer hash, the map's bucket hash.
inline uint32_t HashTextureIDKey(uint32_t key)
{
    return JenkinsIntegerHash(key);
}

namespace texture_id_map_detail
{
struct KeyHash
{
    size_t operator()(int32_t key) const { return HashTextureIDKey(static_cast<uint32_t>(key)); }
};
using NativeTextureMap = DenseHashMap<int32_t, void*, KeyHash>;
// The map itself (TextureIdMap.cpp); read here so that a lookup is inlined into its caller.
extern NativeTextureMap* gNativeTextures;
// Identifiers are handed out densely from 1, so those below kDirectLimit also find their
// record by index: gDirectRecords holds gDirectCount of them (null where none), grown to
// cover each one registered. Larger identifiers are looked up in the map alone.
constexpr uint32_t kDirectLimit = 1u << 16;
extern void** gDirectRecords;
extern uint32_t gDirectCount;
} // namespace texture_id_map_detail

// The process-wide map from TextureID to the back end's native texture record. Back ends
// look a record up for every bind, upload and delete, so lookups are one load for the
// identifiers below kDirectLimit and one probe in the common case for the others. Created
// when the device is initialised; used only by the thread that owns the device.
class TextureIdMap
{
public:
    static void Initialize();
    static void Uninitialize();
    static bool IsInitialized();

    // The record of an identifier; null when it has none (or before Initialize).
    static void* QueryNativeTexture(TextureID id)
    {
        namespace detail = texture_id_map_detail;
        const uint32_t index = static_cast<uint32_t>(id.m_ID);
        if (index < detail::kDirectLimit)
            return index < detail::gDirectCount ? detail::gDirectRecords[index] : nullptr;
        const detail::NativeTextureMap* map = detail::gNativeTextures;
        if (map == nullptr)
            return nullptr;
        const auto it = map->find(id.m_ID);
        return it != map->end() ? it->second : nullptr;
    }
    // Inserts the record, or replaces the one already stored for the identifier.
    static void UpdateTexture(TextureID id, void* record);
    // Removes the identifier's entry; false when it had none.
    static bool Erase(TextureID id);
    static size_t Count();
};
