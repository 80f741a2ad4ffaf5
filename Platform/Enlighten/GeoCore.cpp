/*
 * Serves the kit's memory through one replaceable allocator and keeps an atomic count of the
 * blocks still out. GeoAlloc and GeoFree look the allocator up on each call, so a swap while
 * blocks are live would free them through the wrong one. ReadStreamBlock gathers the bytes in a
 * temporary vector and allocates its block last, so a short read leaves nothing to free.
 */
#include "Platform/Enlighten/GeoCore.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Geo
{
namespace
{
AnsiAllocator g_DefaultAllocator;
IGeoMemoryAllocator* g_Allocator = nullptr;
std::atomic<int64_t> g_LiveBlocks{0};
} // namespace

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*)
{
    if (size == 0)
        return nullptr;
    if (alignment < 16)
        alignment = 16;
    // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 * 16 =
    // 32.
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

void AnsiAllocator::Free(void* block, const char*)
{
    std::free(block);
}

void SetMemoryAllocator(IGeoMemoryAllocator* allocator)
{
    g_Allocator = allocator;
}

IGeoMemoryAllocator* GetMemoryAllocator()
{
    return g_Allocator != nullptr ? g_Allocator : &g_DefaultAllocator;
}

void* GeoAlloc(size_t size, const char* description)
{
    void* block = GetMemoryAllocator()->Allocate(size, 16, description);
    // A failed or empty request is not counted, which matches GeoFree skipping null.
    if (block != nullptr)
        g_LiveBlocks.fetch_add(1);
    return block;
}

void GeoFree(void* block, const char* description)
{
    if (block == nullptr)
        return;
    g_LiveBlocks.fetch_sub(1);
    GetMemoryAllocator()->Free(block, description);
}

int64_t GetLiveAllocationCount()
{
    return g_LiveBlocks.load();
}

bool ReadStreamBlock(IGeoStream& stream, uint64_t length, void*& block, const char* description)
{
    block = nullptr;
    if (length == 0)
        return true;
    // Read in pieces so that a length the stream cannot back costs no more than the bytes
    // it holds.
    std::vector<uint8_t> bytes;
    uint8_t piece[4096];
    uint64_t left = length;
    while (left > 0)
    {
        const size_t want = left < sizeof(piece) ? static_cast<size_t>(left) : sizeof(piece);
        // The piece is asked for as one element, so a partly filled piece counts as a failure.
        if (stream.Read(piece, want, 1) != 1)
            return false;
        bytes.insert(bytes.end(), piece, piece + want);
        left -= want;
    }
    block = GeoAlloc(bytes.size(), description);
    if (block == nullptr)
        return false;
    std::memcpy(block, bytes.data(), bytes.size());
    return true;
}
} // namespace Geo
