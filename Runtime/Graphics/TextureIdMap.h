#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/TextureID.h"

// The process-wide map from TextureID to the back end's native texture record. Back ends
// look a record up for every bind, upload and delete, so lookups are one probe in the
// common case. Created when the device is initialised; used only by the thread that owns
// the device.
class TextureIdMap
{
public:
    static void Initialize();
    static void Uninitialize();
    static bool IsInitialized();

    // The record of an identifier; null when it has none (or before Initialize).
    static void* QueryNativeTexture(TextureID id);
    // Inserts the record, or replaces the one already stored for the identifier.
    static void UpdateTexture(TextureID id, void* record);
    // Removes the identifier's entry; false when it had none.
    static bool Erase(TextureID id);
    static size_t Count();
};

// Robert Jenkins' 32-bit integer hash, the map's bucket hash.
uint32_t HashTextureIDKey(uint32_t key);
