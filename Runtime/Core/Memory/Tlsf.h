#pragma once

#include <cstddef>
#include <cstring>

// Two-level segregated-fit allocator over one memory range: constant-time allocate
// and free with bounded fragmentation. One control structure per pool; the control
// lives at the start of the range it manages. 64-bit configuration: 32 second-level
// classes per power of two, 8-byte granularity, blocks up to 4 GiB.
namespace Tlsf
{
struct Control;

typedef void (*WalkFunction)(void* ptr, size_t size, bool used, void* userData);

// Size the control structure takes at the start of a range.
size_t ControlSize();
// Smallest range Create accepts.
size_t MinimumPoolBytes();
// Per-block bookkeeping bytes.
size_t BlockOverhead();

// Null when the range is too small or too large.
Control* Create(void* memory, size_t bytes);
void Destroy(Control* control);

void* Malloc(Control* control, size_t size);
void* MemAlign(Control* control, size_t align, size_t size);
// Grows or shrinks the block in place; null when that is impossible (the block is
// then unchanged). A size of 0 frees the block and returns null.
void* ReallocInPlace(Control* control, void* ptr, size_t size);
void Free(Control* control, void* ptr);
// Usable bytes of a live block: its size word, the word just before it, without
// the two flag bits. Inline, since the heap reads it on every allocate and free.
inline size_t BlockSize(const void* ptr)
{
    if (ptr == nullptr)
        return 0;
    size_t word;
    std::memcpy(&word, static_cast<const char*>(ptr) - sizeof(size_t), sizeof(word));
    return word & ~size_t(3);
}

// Consistency check of the free lists and bitmaps; the number of faults found.
int Check(Control* control);
// Visits every block of the pool in address order.
void Walk(Control* control, WalkFunction walker, void* userData);
// Checks the physical chain of blocks; the number of faults found.
int CheckPool(Control* control);
} // namespace Tlsf
