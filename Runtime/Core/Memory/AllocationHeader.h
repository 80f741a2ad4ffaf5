#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The 8-byte word just before a heap block: (requested size << 1) | gap flag. When
// aligning the block left bytes before the header, they are filled with 0xAA and the
// gap length sits in the 4 bytes before the header, so the raw block can be found.
namespace AllocationHeader
{
constexpr size_t kHeaderSize = 8;

inline size_t RawSize(size_t size, size_t align)
{
    return size + align - 1 + kHeaderSize;
}

// True when RawSize would overflow.
inline bool RawSizeOverflows(size_t size, size_t align)
{
    return size > SIZE_MAX - align - kHeaderSize;
}

inline void* Place(void* raw, size_t size, size_t align)
{
    if (align < kHeaderSize)
        align = kHeaderSize;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + kHeaderSize;
    uintptr_t ptr = (start + align - 1) & ~(uintptr_t(align) - 1);
    size_t gap = ptr - start;
    uint64_t word = (uint64_t(size) << 1) | (gap != 0 ? 1u : 0u);
    if (gap != 0)
    {
        // The usual gap (a 16-byte aligned raw block at alignment 16) is 8: one store.
        if (gap == 8)
        {
            const uint32_t fill = 0xAAAAAAAAu;
            std::memcpy(raw, &fill, 4);
        }
        else
        {
            std::memset(raw, 0xAA, gap - 4);
        }
        uint32_t gap32 = static_cast<uint32_t>(gap);
        std::memcpy(reinterpret_cast<void*>(ptr - kHeaderSize - 4), &gap32, 4);
    }
    std::memcpy(reinterpret_cast<void*>(ptr - kHeaderSize), &word, kHeaderSize);
    return reinterpret_cast<void*>(ptr);
}

inline uint64_t Word(const void* ptr)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const char*>(ptr) - kHeaderSize, kHeaderSize);
    return word;
}

inline size_t Size(const void* ptr)
{
    return static_cast<size_t>(Word(ptr) >> 1);
}

inline size_t Gap(const void* ptr)
{
    if ((Word(ptr) & 1) == 0)
        return 0;
    uint32_t gap;
    std::memcpy(&gap, static_cast<const char*>(ptr) - kHeaderSize - 4, 4);
    return gap;
}

inline void* Raw(const void* ptr)
{
    return const_cast<char*>(static_cast<const char*>(ptr)) - Gap(ptr) - kHeaderSize;
}
} // namespace AllocationHeader
