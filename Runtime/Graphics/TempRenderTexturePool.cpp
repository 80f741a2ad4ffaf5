/*
 * Lends out render textures and recycles them by description. GetTempBuffer reuses a matching free
 * texture or creates one, ReleaseTempBuffer moves it from m_InUse to m_Free with the current frame
 * number, and AgeTempBuffers advances that number and destroys textures left idle too long.
 * Entries hold instance IDs instead of pointers, so a texture destroyed elsewhere is noticed at
 * lookup. One global pool is created on demand and lasts until DestroyTempRenderTexturePool.
 */
#include "Runtime/Graphics/TempRenderTexturePool.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
TempRenderTexturePool* g_TempRenderTexturePool = nullptr;

// Hide-and-don't-save: the pool's textures are neither shown nor stored.
constexpr uint32_t kTempBufferHideFlags = 61;

RenderTexture* FindRenderTexture(int32_t instanceID)
{
    // An ID that now belongs to another kind of object gives null as well.
    return dynamic_cast<RenderTexture*>(FindObjectInMap(instanceID));
}

void DestroyRenderTextureByID(int32_t instanceID)
{
    if (RenderTexture* texture = FindRenderTexture(instanceID))
        DestroyObject(texture);
}
} // namespace

TempRenderTexturePool::TempRenderTexturePool()
    : m_ListNodes(nullptr), m_MapNodes(nullptr), m_Free(TempPoolNodeAllocator<FreeEntry>(&m_ListNodes)),
      m_InUse(std::less<int32_t>(), InUseMap::allocator_type(&m_MapNodes)), m_CreatedCount(0), m_FrameNumber(0)
{
}

TempRenderTexturePool::~TempRenderTexturePool()
{
    // The containers' nodes come from the two node pools, so they must be given back before those
    // are deleted. The textures themselves are not destroyed here; that is ReleaseAll's work.
    m_Free.clear();
    m_InUse.clear();
    if (m_ListNodes != nullptr)
        TALVO_DELETE(m_ListNodes, kMemPoolAlloc);
    if (m_MapNodes != nullptr)
        TALVO_DELETE(m_MapNodes, kMemPoolAlloc);
}

RenderTexture* TempRenderTexturePool::GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat,
                                                    int32_t colorFormat, uint32_t flags, int32_t readWrite,
                                                    int32_t antiAliasing)
{
    GfxDevice* device = PeekGfxDevice();
    if (device != nullptr)
    {
        // Default formats are resolved before the description is built, so a request for the
        // default and one for the same concrete format can share a free texture.
        if (colorFormat == kRTFormatDefaultHDR)
            colorFormat = device->GetDefaultHDRRTFormat();
        else if (colorFormat == kRTFormatDefault)
            colorFormat = device->GetDefaultRTFormat();
    }
    const bool hdr = device != nullptr ? colorFormat == device->GetDefaultHDRRTFormat() : colorFormat == kRTFormatDefaultHDR;
    const bool cube = (flags & kTempBufferCube) != 0;

    // Sizes below 1 are relative to the current camera's rectangle: 0 means its full side and -2
    // half of it, so -2 with a 1920 wide camera gives 960. Cubes have no such fallback.
    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        RectInt camera;
        const RenderTextureHooks& hooks = GetRenderTextureHooks();
        if (hooks.currentCameraPixelRect == nullptr || !hooks.currentCameraPixelRect(false, camera))
            return nullptr;
        width = width < 0 ? camera.width / -width : camera.width;
        height = height < 0 ? camera.height / -height : camera.height;
    }
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    if (cube && (width != height || !IsPowerOfTwoSize(width)))
        return nullptr;

    TempRenderTextureDesc desc;
    desc.depthFormat = depthFormat;
    desc.colorFormat = colorFormat;
    desc.dimension = cube ? kTexDimCube : kTexDim2D;
    // sRGB needs active colour space 1, a format other than the HDR default, and a caller who did
    // not pass readWrite 1.
    desc.sRGB = readWrite != 1 && GetActiveColorSpace() == 1 && !hdr;
    desc.antiAliasing = antiAliasing;
    desc.depthSurfaceFlag = (flags & kTempBufferDepthSurfaceFlag) != 0;
    desc.width = width;
    desc.height = height;
    // Not part of the description, so a free texture can serve both deferred and immediate
    // requests.
    const bool deferred = (flags & kTempBufferDeferredCreate) != 0;

    for (FreeList::iterator it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        if (!(it->desc == desc))
            continue;
        RenderTexture* texture = FindRenderTexture(it->instanceID);
        // The texture was destroyed outside the pool. Its entry is passed over here and dropped
        // later by ReleaseUnusedTemporaryTextures.
        if (texture == nullptr)
            continue;
        // The entry must be read before the erase invalidates the iterator; the loop does not
        // continue after it.
        m_InUse.emplace(it->instanceID, desc);
        m_Free.erase(it);
        GLTextureSettings& settings = texture->GetSettings();
        // Clears the sampler settings left by the previous user, so a reused texture starts with
        // the wrap and aniso values set here.
        settings.Reset();
        settings.m_WrapMode = 1;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        texture->SetCreatedFromScript(deferred);
        if (deferred)
            texture->DiscardContents();
        return texture;
    }

    // Serves only to number the names; reuse does not raise it.
    ++m_CreatedCount;
    void* memory = TALVO_MALLOC_ALIGNED(kMemTexture, sizeof(RenderTexture), 16);
    RenderTexture* texture = new (memory) RenderTexture(kMemTexture, kCreateObjectDefault);
    Object::AssignRuntimeInstanceID(texture);
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    texture->SetName(FormatString("TempBuffer %d %ix%i", m_CreatedCount, width, height).c_str());
    // The description has to be complete before AwakeAfterLoad and Create, which work on the
    // finished settings.
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(desc.dimension);
    texture->SetSRGBReadWrite(desc.sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceFlag(desc.depthSurfaceFlag);
    texture->SetCreatedFromScript(deferred);
    texture->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    if (!deferred)
        texture->Create();
    m_InUse.emplace(texture->GetInstanceID(), desc);
    return texture;
}

void TempRenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int32_t id = texture->GetInstanceID();
    InUseMap::iterator it = m_InUse.find(id);
    // Also catches a second release of the same texture, which would otherwise put its ID in the
    // free list twice and lend it to two users.
    if (it == m_InUse.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", id);
        return;
    }
    // Copies the description out of the map entry, so it has to come before the erase.
    m_Free.push_back(FreeEntry{m_FrameNumber, id, it->second});
    m_InUse.erase(it);
}

// The counter advances first: with maxAge 2, a texture released in frame 10 survives the calls for
// frames 11 and 12 and is destroyed in 13.
void TempRenderTexturePool::AgeTempBuffers(int32_t maxAge)
{
    ++m_FrameNumber;
    ReleaseUnusedTemporaryTextures(maxAge);
}

void TempRenderTexturePool::ReleaseUnusedTemporaryTextures(int32_t maxAge)
{
    for (FreeList::iterator it = m_Free.begin(); it != m_Free.end();)
    {
        const int32_t age = m_FrameNumber - it->releaseFrame;
        // A negative age means the release stamp is ahead of the counter, and such entries are
        // destroyed too. A maxAge of 0 keeps what was released in the current frame, and -1
        // empties the free list.
        if (age <= maxAge && age >= 0)
        {
            ++it;
            continue;
        }
        const int32_t id = it->instanceID;
        it = m_Free.erase(it);
        DestroyRenderTextureByID(id);
    }
}

// Destroys lent textures as well as free ones, so pointers still held by callers are invalid
// afterwards.
void TempRenderTexturePool::ReleaseAll()
{
    // Destroying a texture can run code that reaches the pool again; the containers are
    // emptied before any texture goes.
    InUseMap inUse(std::move(m_InUse));
    // A moved-from container is only guaranteed to be valid, not empty, hence the explicit clear.
    m_InUse.clear();
    for (const auto& entry : inUse)
        DestroyRenderTextureByID(entry.first);
    inUse.clear();
    FreeList free(std::move(m_Free));
    m_Free.clear();
    for (const FreeEntry& entry : free)
        DestroyRenderTextureByID(entry.instanceID);
}

void CreateTempRenderTexturePool()
{
    if (g_TempRenderTexturePool == nullptr)
        g_TempRenderTexturePool = TALVO_NEW(TempRenderTexturePool, kMemTexture)();
}

void DestroyTempRenderTexturePool()
{
    if (g_TempRenderTexturePool == nullptr)
        return;
    // Must come before the delete, since the destructor drops only the entries. The global pointer
    // is still set, so code run by a texture's destruction can reach the pool.
    g_TempRenderTexturePool->ReleaseAll();
    TALVO_DELETE(g_TempRenderTexturePool, kMemTexture);
    g_TempRenderTexturePool = nullptr;
}

// Gives null when no pool exists, for callers that must not create one; GetTempRenderTexturePool
// creates it instead.
TempRenderTexturePool* GetTempRenderTexturePoolPtr()
{
    return g_TempRenderTexturePool;
}

TempRenderTexturePool& GetTempRenderTexturePool()
{
    CreateTempRenderTexturePool();
    return *g_TempRenderTexturePool;
}
