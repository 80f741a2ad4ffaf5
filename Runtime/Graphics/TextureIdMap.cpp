#include "Runtime/Graphics/TextureIdMap.h"

#include <atomic>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/IntegerHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
std::atomic<int32_t> s_TextureIDCounter{0};
std::atomic<int32_t> s_ComputeBufferIDCounter{0};

struct TextureIDKeyHash
{
    size_t operator()(int32_t key) const { return HashTextureIDKey(static_cast<uint32_t>(key)); }
};

typedef DenseHashMap<int32_t, void*, TextureIDKeyHash> NativeTextureMap;
NativeTextureMap* s_NativeTextures = nullptr;

constexpr int32_t kEmptyTextureKey = -1;
constexpr int32_t kDeletedTextureKey = -2;
} // namespace

TextureID AllocateTextureID()
{
    return TextureID(s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}

ComputeBufferID AllocateComputeBufferID()
{
    return s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

uint32_t HashTextureIDKey(uint32_t key)
{
    return JenkinsIntegerHash(key);
}

void TextureIdMap::Initialize()
{
    if (s_NativeTextures != nullptr)
        return;
    s_NativeTextures = TALVO_NEW(NativeTextureMap, kMemGfxDevice)(32, kMemGfxDevice);
    s_NativeTextures->SetEmptyKey(kEmptyTextureKey);
    s_NativeTextures->SetDeletedKey(kDeletedTextureKey);
}

void TextureIdMap::Uninitialize()
{
    if (s_NativeTextures == nullptr)
        return;
    TALVO_DELETE(s_NativeTextures, kMemGfxDevice);
    s_NativeTextures = nullptr;
}

bool TextureIdMap::IsInitialized()
{
    return s_NativeTextures != nullptr;
}

void* TextureIdMap::QueryNativeTexture(TextureID id)
{
    if (s_NativeTextures == nullptr)
        return nullptr;
    NativeTextureMap::const_iterator it = s_NativeTextures->find(id.m_ID);
    return it != s_NativeTextures->end() ? it->second : nullptr;
}

void TextureIdMap::UpdateTexture(TextureID id, void* record)
{
    if (s_NativeTextures == nullptr)
        Initialize();
    s_NativeTextures->insert_or_assign(id.m_ID, record);
}

bool TextureIdMap::Erase(TextureID id)
{
    if (s_NativeTextures == nullptr)
        return false;
    NativeTextureMap::iterator it = s_NativeTextures->find(id.m_ID);
    if (it == s_NativeTextures->end())
        return false;
    s_NativeTextures->erase(it);
    return true;
}

size_t TextureIdMap::Count()
{
    return s_NativeTextures != nullptr ? s_NativeTextures->size() : 0;
}
