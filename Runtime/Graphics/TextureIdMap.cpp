/*
 * Keeps the texture records in a hash map, which holds every entry, and mirrors the entries with
 * small identifiers in a directly indexed array. Updates and erasures change both, so that the
 * inlined lookup may trust the array alone below the limit. The identifier counters are separate
 * from the map's lifetime and keep counting when it is torn down and created again.
 */
#include "Runtime/Graphics/TextureIdMap.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Memory/MemoryManager.h"

texture_id_map_detail::NativeTextureMap* texture_id_map_detail::gNativeTextures = nullptr;
void** texture_id_map_detail::gDirectRecords = nullptr;
uint32_t texture_id_map_detail::gDirectCount = 0;

namespace
{
std::atomic<int32_t> s_TextureIDCounter{0};
std::atomic<int32_t> s_ComputeBufferIDCounter{0};

// The hash map reserves these two keys for its free and erased slots, so no entry may use them.
// Identifiers count up from 1 and stay clear of them.
constexpr int32_t kEmptyTextureKey = -1;
constexpr int32_t kDeletedTextureKey = -2;
} // namespace

using texture_id_map_detail::gDirectCount;
using texture_id_map_detail::gDirectRecords;
using texture_id_map_detail::gNativeTextures;
using texture_id_map_detail::kDirectLimit;
using texture_id_map_detail::NativeTextureMap;

namespace
{
// Makes the direct records cover the index (doubling, from 64, up to the limit); false
// when memory for them is refused.
bool CoverDirectIndex(uint32_t index)
{
    // The index must be below kDirectLimit, or the clamped array would still not cover it. With 64
    // records and index 200 the count goes 64, 128, 256.
    if (index < gDirectCount)
        return true;
    uint32_t count = gDirectCount != 0 ? gDirectCount : 64;
    while (count <= index)
        count *= 2;
    count = std::min(count, kDirectLimit);
    auto* records = static_cast<void**>(
        AllocateLabelled(sizeof(void*) * count, 16, kMemGfxDevice, kAllocateOptionReturnNullIfOutOfMemory,
                         __FILE__, __LINE__));
    if (records == nullptr)
        return false;
    // Lookups read any slot below the count, so slots without a texture must be null. The old
    // records are copied over them before the old array is freed.
    std::fill(records, records + count, nullptr);
    if (gDirectRecords != nullptr)
    {
        std::copy(gDirectRecords, gDirectRecords + gDirectCount, records);
        TALVO_FREE(kMemGfxDevice, gDirectRecords);
    }
    gDirectRecords = records;
    gDirectCount = count;
    return true;
}
} // namespace

TextureID AllocateTextureID()
{
    // fetch_add returns the value before the addition, so the first caller gets 1 and 0 remains
    // the identifier for none.
    return TextureID(s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}

ComputeBufferID AllocateComputeBufferID()
{
    return s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void TextureIdMap::Initialize()
{
    if (gNativeTextures != nullptr)
        return;
    gNativeTextures = TALVO_NEW(NativeTextureMap, kMemGfxDevice)(32, kMemGfxDevice);
    gNativeTextures->SetEmptyKey(kEmptyTextureKey);
    gNativeTextures->SetDeletedKey(kDeletedTextureKey);
}

void TextureIdMap::Uninitialize()
{
    if (gNativeTextures == nullptr)
        return;
    // Frees the map and the array but not the records they point to, which stay with the back end.
    TALVO_DELETE(gNativeTextures, kMemGfxDevice);
    gNativeTextures = nullptr;
    if (gDirectRecords != nullptr)
        TALVO_FREE(kMemGfxDevice, gDirectRecords);
    gDirectRecords = nullptr;
    gDirectCount = 0;
}

bool TextureIdMap::IsInitialized()
{
    return gNativeTextures != nullptr;
}

void TextureIdMap::UpdateTexture(TextureID id, void* record)
{
    if (gNativeTextures == nullptr)
        Initialize();
    const uint32_t index = static_cast<uint32_t>(id.m_ID);
    // A small identifier whose direct record cannot be made is not stored at all, so that
    // the two never disagree.
    if (index < kDirectLimit && !CoverDirectIndex(index))
        return;
    // The array is written only after the map has taken the entry; an insertion that yields end
    // leaves the array as it was.
    if (gNativeTextures->insert_or_assign(id.m_ID, record).first == gNativeTextures->end())
        return;
    if (index < kDirectLimit)
        gDirectRecords[index] = record;
}

bool TextureIdMap::Erase(TextureID id)
{
    if (gNativeTextures == nullptr)
        return false;
    NativeTextureMap::iterator it = gNativeTextures->find(id.m_ID);
    if (it == gNativeTextures->end())
        return false;
    gNativeTextures->erase(it);
    // Larger identifiers have no slot in the array, hence the bound. Without this reset a lookup
    // would still return the erased record.
    if (const uint32_t index = static_cast<uint32_t>(id.m_ID); index < gDirectCount)
        gDirectRecords[index] = nullptr;
    return true;
}

size_t TextureIdMap::Count()
{
    return gNativeTextures != nullptr ? gNativeTextures->size() : 0;
}
