#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"

class RenderTexture;

// Flags of TempRenderTexturePool::GetTempBuffer.
enum TempBufferFlags : uint32_t
{
    kTempBufferCube = 1 << 0,
    // A new texture is made on the device on first use; a reused one has its contents
    // discarded. Also the texture's created-from-script flag.
    kTempBufferDeferredCreate = 1 << 1,
    kTempBufferDepthSurfaceFlag = 1 << 2,
};

// What a temporary texture was asked for as; every field takes part in matching.
struct TempRenderTextureDesc
{
    int32_t depthFormat = 0;
    int32_t colorFormat = 0; // the device's defaults already resolved
    int32_t dimension = 2;
    bool sRGB = false;
    int32_t antiAliasing = 1;
    bool depthSurfaceFlag = false;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const TempRenderTextureDesc& other) const = default;
};

// Nodes of the pool's list and map come from a fixed-size block pool, made on first use.
template <class T>
class TempPoolNodeAllocator
{
public:
    typedef T value_type;

    explicit TempPoolNodeAllocator(MemoryPool** pool) : m_Pool(pool) {}
    template <class U>
    TempPoolNodeAllocator(const TempPoolNodeAllocator<U>& other) : m_Pool(other.m_Pool)
    {
    }

    T* allocate(size_t count)
    {
        if (count == 1)
        {
            if (*m_Pool == nullptr)
                *m_Pool = TALVO_NEW(MemoryPool, kMemPoolAlloc)(true, "mempoolalloc", static_cast<int>(sizeof(T)),
                                                               32 * 1024, kMemPoolAlloc);
            if (static_cast<size_t>((*m_Pool)->GetBlockSize()) >= sizeof(T))
            {
                if (void* block = (*m_Pool)->Allocate(sizeof(T)))
                    return static_cast<T*>(block);
            }
        }
        return static_cast<T*>(TALVO_MALLOC(kMemPoolAlloc, sizeof(T) * count));
    }

    void deallocate(T* block, size_t)
    {
        if (*m_Pool != nullptr && (*m_Pool)->OwnsBlock(block))
            (*m_Pool)->Deallocate(block);
        else
            TALVO_FREE(kMemPoolAlloc, block);
    }

    template <class U>
    bool operator==(const TempPoolNodeAllocator<U>& other) const
    {
        return m_Pool == other.m_Pool;
    }

    MemoryPool** m_Pool;
};

// Render textures lent out for part of a frame. A returned texture is handed out again for
// the next request with the same description; returned textures nobody asked for during
// maxAge frames are destroyed. One pool for the program, made at engine start-up. Main
// thread only.
class TempRenderTexturePool
{
public:
    TempRenderTexturePool();
    ~TempRenderTexturePool();
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // A texture of the description, or null. A side below 1 takes the current camera's
    // side (a negative side divides it); readWrite 1 asks for linear, anything else the
    // project's default. Null, without a message, for antiAliasing other than 1, 2, 4 or
    // 8, a cube that is not square and a power of two, or a size below 1 without a camera.
    RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                 uint32_t flags, int32_t readWrite, int32_t antiAliasing);
    // Takes a texture back; a texture the pool did not lend out is refused with an error.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once a frame: destroys returned textures older than maxAge frames.
    void AgeTempBuffers(int32_t maxAge);
    // Destroys returned textures not asked for in the last maxAge frames, without
    // starting a frame (0: every one not used in this frame).
    void ReleaseUnusedTemporaryTextures(int32_t maxAge);
    // Destroys every texture the pool knows.
    void ReleaseAll();

    int32_t GetCreatedCount() const { return m_CreatedCount; }
    int32_t GetFrameNumber() const { return m_FrameNumber; }
    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetInUseCount() const { return m_InUse.size(); }

private:
    struct FreeEntry
    {
        int32_t releaseFrame;
        int32_t instanceID;
        TempRenderTextureDesc desc;
    };
    typedef std::list<FreeEntry, TempPoolNodeAllocator<FreeEntry>> FreeList;
    typedef std::map<int32_t, TempRenderTextureDesc, std::less<int32_t>,
                     TempPoolNodeAllocator<std::pair<const int32_t, TempRenderTextureDesc>>>
        InUseMap;

    MemoryPool* m_ListNodes;
    MemoryPool* m_MapNodes;
    FreeList m_Free;
    InUseMap m_InUse;
    int32_t m_CreatedCount;
    int32_t m_FrameNumber;
};

// The program's pool: made by engine start-up, emptied by clean-up, deleted at shutdown.
void CreateTempRenderTexturePool();
void DestroyTempRenderTexturePool();
// Null outside the engine's life.
TempRenderTexturePool* GetTempRenderTexturePoolPtr();
TempRenderTexturePool& GetTempRenderTexturePool();
