#include "Runtime/Graphics/TextureIdMap.h"

#include <atomic>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Memory/MemoryManager.h"

texture_id_map_detail::NativeTextureMap* texture_id_map_detail::gNativeTextures = nullptr;

namespace
{
std::atomic<int32_t> s_TextureIDCounter{0};
std::atomic<int32_t> s_ComputeBufferIDCounter{0};

constexpr int32_t kEmptyTextureKey = -1;
constexpr int32_t kDeletedTextureKey = -2;
} // namespace

using texture_id_map_detail::gNativeTextures;
using texture_id_map_detail::NativeTextureMap;

TextureID AllocateTextureID()
{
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
    TALVO_DELETE(gNativeTextures, kMemGfxDevice);
    gNativeTextures = nullptr;
}

bool TextureIdMap::IsInitialized()
{
    return gNativeTextures != nullptr;
}

void TextureIdMap::UpdateTexture(TextureID id, void* record)
{
    if (gNativeTextures == nullptr)
        Initialize();
    gNativeTextures->insert_or_assign(id.m_ID, record);
}

bool TextureIdMap::Erase(TextureID id)
{
    if (gNativeTextures == nullptr)
        return false;
    NativeTextureMap::iterator it = gNativeTextures->find(id.m_ID);
    if (it == gNativeTextures->end())
        return false;
    gNativeTextures->erase(it);
    return true;
}

size_t TextureIdMap::Count()
{
    return gNativeTextures != nullptr ? gNativeTextures->size() : 0;
}
