/*
 * Manages one caller-supplied memory region as a two-level segregated fit heap, with the Control
 * at its front and a chain of adjacent blocks behind it. Free blocks also hang in lists by size
 * class, and two levels of bitmaps show which lists are filled, so a fitting block is found
 * without walking a list. Allocation rounds the size, unlinks a block and returns the surplus to
 * the lists; freeing merges a block with its free neighbours before inserting it. Nothing here
 * locks, so calls on the same Control must not overlap.
 */
#include "Runtime/Core/Memory/Tlsf.h"

#include <cstdint>
#include <cstring>
#include <new>

// The block helpers are forced inline: allocate and free each run a handful of
// them, and the calls cost about as much as their bodies.
namespace Tlsf
{
namespace
{
constexpr int kSlIndexCountLog2 = 5;
constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kFlIndexMax = 32;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
// Gives 25 rows. Row 0 takes the sizes below 256 in steps of 8, and each later row covers one
// doubling, cut into 32 classes.
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

// Block sizes are multiples of 8, which leaves the low bits of the size word free for these flags.
constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;

// A block header. prev_phys is only valid when the previous block is free; it lies in
// the last word of that block's payload. For a used block only size is header.
struct BlockHeader
{
    BlockHeader* prevPhys;
    size_t size;
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};
static_assert(offsetof(BlockHeader, size) + sizeof(size_t) == 2 * sizeof(size_t),
              "the size word lies just before the payload, where BlockSize in the header reads it");

constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 24 bytes: a free block's payload has to hold its two list links and, in its last word, the
// prevPhys of the block after it.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
// One size word for the first block and one for the sentinel at the end of the pool.
constexpr size_t kPoolOverhead = 2 * kBlockHeaderOverhead;

int Ffs(uint32_t word)
{
    return word ? __builtin_ctz(word) : -1;
}

int Fls(size_t size)
{
    return size ? 63 - __builtin_clzll(size) : -1;
}

size_t AlignUp(size_t x, size_t align)
{
    return (x + (align - 1)) & ~(align - 1);
}

size_t AlignDown(size_t x, size_t align)
{
    return x - (x & (align - 1));
}

char* AlignPtr(char* p, size_t align)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<char*>((v + (align - 1)) & ~(uintptr_t(align) - 1));
}

size_t Size(const BlockHeader* b) { return b->size & ~(kFreeBit | kPrevFreeBit); }
// Keeps the flags already in the word, so a header made from raw memory needs its size zeroed
// first, as Split and Create do.
void SetSize(BlockHeader* b, size_t size) { b->size = size | (b->size & (kFreeBit | kPrevFreeBit)); }
bool IsLast(const BlockHeader* b) { return Size(b) == 0; }
bool IsFree(const BlockHeader* b) { return (b->size & kFreeBit) != 0; }
void SetFree(BlockHeader* b) { b->size |= kFreeBit; }
void SetUsed(BlockHeader* b) { b->size &= ~kFreeBit; }
bool IsPrevFree(const BlockHeader* b) { return (b->size & kPrevFreeBit) != 0; }
void SetPrevFree(BlockHeader* b) { b->size |= kPrevFreeBit; }
void SetPrevUsed(BlockHeader* b) { b->size &= ~kPrevFreeBit; }

BlockHeader* FromPtr(const void* p)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockStartOffset);
}
void* ToPtr(const BlockHeader* b)
{
    return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset;
}
BlockHeader* OffsetToBlock(const void* p, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) + offset);
}
// The next header begins inside this block's last payload word, hence the subtraction. For a
// header at offset 0 and size 40, the payload starts at 16, the next header at 48 and the next
// payload at 64.
BlockHeader* Next(const BlockHeader* b)
{
    return OffsetToBlock(ToPtr(b), static_cast<ptrdiff_t>(Size(b) - kBlockHeaderOverhead));
}
BlockHeader* LinkNext(BlockHeader* b)
{
    BlockHeader* next = Next(b);
    next->prevPhys = b;
    return next;
}
// Linking writes into the last word of b's own payload, so this may run only once the user's data
// there is no longer needed.
void MarkAsFree(BlockHeader* b)
{
    BlockHeader* next = LinkNext(b);
    SetPrevFree(next);
    SetFree(b);
}
void MarkAsUsed(BlockHeader* b)
{
    BlockHeader* next = Next(b);
    SetPrevUsed(next);
    SetUsed(b);
}

// Every block size is 8 more than a multiple of 16. With the 8-byte size word
// between blocks and a 16-aligned first payload, every payload is then 16-aligned:
// the common alignment needs no leading gap and no larger search.
size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0)
        return 0;
    // Tested before rounding so that the additions below cannot wrap. A result of 0 stands for a
    // request that cannot be met, and LocateFree turns it into null.
    if (size > kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    // A request of 100 becomes 104 and one of 105 becomes 120, both 8 more than a multiple of 16.
    aligned = AlignUp(aligned + kBlockHeaderOverhead, 16) - kBlockHeaderOverhead;
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

[[gnu::always_inline]] inline void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = static_cast<int>(size / (kSmallBlockSize / kSlIndexCount));
    }
    else
    {
        // For 1560 the top bit is 10, 1560 >> 5 is 48, and removing the leading bit leaves column
        // 16. The row is 10 - 7 = 3, and this class spans 1536 to 1567.
        fl = Fls(size);
        sl = static_cast<int>(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl -= kFlIndexShift - 1;
    }
}

[[gnu::always_inline]] inline void MappingSearch(size_t size, int& fl, int& sl)
{
    if (size >= kSmallBlockSize)
    {
        // Rounds up to the next class boundary so that the head of the list found is sure to fit.
        // A search for 1560 becomes 1591 and lands in column 17, from 1568 up; column 16 might
        // have offered a block of 1544. Below 256 a class holds a single block size, so no
        // rounding is needed.
        size_t round = (size_t(1) << (Fls(size) - kSlIndexCountLog2)) - 1;
        size += round;
    }
    MappingInsert(size, fl, sl);
}
} // namespace

struct Control
{
    // Ends the free lists in place of a null pointer. Unlinking and inserting can then write to a
    // neighbour without testing for one.
    BlockHeader blockNull;
    // Bit fl is set exactly while slBitmap[fl] is not zero; SearchSuitableBlock relies on this
    // when it takes the lowest column of a higher row.
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
    char* poolStart;
    size_t poolBytes;
};

namespace
{
[[gnu::always_inline]] inline BlockHeader* SearchSuitableBlock(Control* c, int& fl, int& sl)
{
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        // Nothing in this row is large enough, so the lowest filled row above serves, where even
        // the smallest class fits. fl and sl are updated because the caller needs them to unlink
        // the block.
        uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = Ffs(flMap);
        slMap = c->slBitmap[fl];
    }
    sl = Ffs(slMap);
    return c->blocks[fl][sl];
}

[[gnu::always_inline]] inline void RemoveFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        if (next == &c->blockNull)
        {
            c->slBitmap[fl] &= ~(1u << sl);
            if (!c->slBitmap[fl])
                c->flBitmap &= ~(1u << fl);
        }
    }
}

[[gnu::always_inline]] inline void InsertFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &c->blockNull;
    current->prevFree = b;
    c->blocks[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

[[gnu::always_inline]] inline void BlockRemove(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(Size(b), fl, sl);
    RemoveFreeBlock(c, b, fl, sl);
}

[[gnu::always_inline]] inline void BlockInsert(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(Size(b), fl, sl);
    InsertFreeBlock(c, b, fl, sl);
}

bool CanSplit(const BlockHeader* b, size_t size)
{
    // The surplus must hold a size word and a minimum payload, 8 + 24 bytes. A block of 104 cut to
    // 40 leaves a remainder of 56.
    return Size(b) >= sizeof(BlockHeader) + size;
}

[[gnu::always_inline]] inline BlockHeader* Split(BlockHeader* b, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(ToPtr(b), static_cast<ptrdiff_t>(size - kBlockHeaderOverhead));
    size_t remainSize = Size(b) - (size + kBlockHeaderOverhead);
    remaining->size = 0;
    SetSize(remaining, remainSize);
    SetSize(b, size);
    // Sets the remainder's own free flag and the link behind it. Whether its predecessor is free
    // differs by caller, so TrimFree, TrimUsed and TrimFreeLeading set that flag themselves.
    MarkAsFree(remaining);
    return remaining;
}

BlockHeader* Absorb(BlockHeader* prev, BlockHeader* b)
{
    // Both added values have clear low bits, so prev keeps its own flags. The absorbed block's
    // size word becomes payload, hence the extra 8.
    prev->size += Size(b) + kBlockHeaderOverhead;
    LinkNext(prev);
    return prev;
}

[[gnu::always_inline]] inline BlockHeader* MergePrev(Control* c, BlockHeader* b)
{
    if (IsPrevFree(b))
    {
        BlockHeader* prev = b->prevPhys;
        // BlockRemove finds the list from the block's size, so it has to run before Absorb changes
        // that size.
        BlockRemove(c, prev);
        b = Absorb(prev, b);
    }
    return b;
}

[[gnu::always_inline]] inline BlockHeader* MergeNext(Control* c, BlockHeader* b)
{
    BlockHeader* next = Next(b);
    if (IsFree(next))
    {
        BlockRemove(c, next);
        b = Absorb(b, next);
    }
    return b;
}

[[gnu::always_inline]] inline void TrimFree(Control* c, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        LinkNext(b);
        // b still counts as free here; MarkAsUsed in PrepareUsed clears this flag afterwards. The
        // remainder needs no merge, since a free block has no free neighbour.
        SetPrevFree(remaining);
        BlockInsert(c, remaining);
    }
}

void TrimUsed(Control* c, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        SetPrevUsed(remaining);
        // Unlike in TrimFree, b was in use, so the block behind it may be free and has to be
        // joined to the remainder.
        remaining = MergeNext(c, remaining);
        BlockInsert(c, remaining);
    }
}

BlockHeader* TrimFreeLeading(Control* c, BlockHeader* b, size_t size)
{
    BlockHeader* remaining = b;
    if (CanSplit(b, size))
    {
        // size is the distance from b's payload to the wanted payload, and the new block's size
        // word takes the last 8 bytes of it. A gap of 48 leaves a leading free block of 40.
        remaining = Split(b, size - kBlockHeaderOverhead);
        SetPrevFree(remaining);
        LinkNext(b);
        BlockInsert(c, b);
    }
    return remaining;
}

[[gnu::always_inline]] inline BlockHeader* LocateFree(Control* c, size_t size)
{
    if (size == 0)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, fl, sl);
    // Rounding in MappingSearch can carry a size just below 4 GiB into row 25, one past the table.
    if (fl >= kFlIndexCount)
        return nullptr;
    BlockHeader* b = SearchSuitableBlock(c, fl, sl);
    if (b == nullptr || b == &c->blockNull)
        return nullptr;
    RemoveFreeBlock(c, b, fl, sl);
    return b;
}

[[gnu::always_inline]] inline void* PrepareUsed(Control* c, BlockHeader* b, size_t size)
{
    if (b == nullptr)
        return nullptr;
    TrimFree(c, b, size);
    MarkAsUsed(b);
    return ToPtr(b);
}

BlockHeader* FirstBlock(const Control* c)
{
    return OffsetToBlock(c->poolStart, -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
}
} // namespace

size_t ControlSize()
{
    // One spare word: the first block's unused back link lies just before the pool.
    return AlignUp(sizeof(Control) + sizeof(void*), 16);
}

// The pool starts one word after the control, so that the first payload (two
// words into the first block) is 16-aligned.
constexpr size_t kPoolShift = 8;

size_t MinimumPoolBytes()
{
    return ControlSize() + kPoolShift + kPoolOverhead + kBlockSizeMin;
}

size_t BlockOverhead()
{
    return kBlockHeaderOverhead;
}

Control* Create(void* memory, size_t bytes)
{
    if (memory == nullptr || (reinterpret_cast<uintptr_t>(memory) & 15) != 0)
        return nullptr;
    if (bytes < MinimumPoolBytes())
        return nullptr;
    size_t available = bytes - ControlSize() - kPoolShift - kPoolOverhead;
    // Brings the pool to 8 more than a multiple of 16, as the block sizes require: 1010 available
    // bytes give 1000.
    size_t poolBytes = AlignDown(available - kBlockHeaderOverhead, 16) + kBlockHeaderOverhead;
    if (poolBytes > available)
        poolBytes -= 16;
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
        return nullptr;

    Control* c = new (memory) Control();
    c->blockNull.nextFree = &c->blockNull;
    c->blockNull.prevFree = &c->blockNull;
    c->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            c->blocks[i][j] = &c->blockNull;
    }
    c->poolStart = static_cast<char*>(memory) + ControlSize() + kPoolShift;
    c->poolBytes = poolBytes;

    // The first block's prevPhys word would lie before the pool: it is never read,
    // because the block is marked as having a used predecessor.
    BlockHeader* block = FirstBlock(c);
    block->size = 0;
    SetSize(block, poolBytes);
    SetFree(block);
    SetPrevUsed(block);
    BlockInsert(c, block);

    // The sentinel has size 0, which ends the walks, and is marked used, which stops MergeNext at
    // the end of the pool.
    BlockHeader* sentinel = LinkNext(block);
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPrevFree(sentinel);
    return c;
}

void Destroy(Control* control)
{
    // The region itself still belongs to whoever passed it to Create.
    if (control != nullptr)
        control->~Control();
}

void* Malloc(Control* c, size_t size)
{
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    return PrepareUsed(c, LocateFree(c, adjust), adjust);
}

void* MemAlign(Control* c, size_t align, size_t size)
{
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    if (align <= 16)
        return PrepareUsed(c, LocateFree(c, adjust), adjust);

    // Room for a leading free block when the first aligned address is too close.
    const size_t gapMinimum = sizeof(BlockHeader);
    size_t sizeWithGap = AdjustRequestSize(adjust + align + gapMinimum, align);
    if (sizeWithGap == 0)
        return nullptr;
    BlockHeader* b = LocateFree(c, sizeWithGap);
    if (b == nullptr)
        return nullptr;
    char* ptr = static_cast<char*>(ToPtr(b));
    char* aligned = AlignPtr(ptr, align);
    size_t gap = static_cast<size_t>(aligned - ptr);
    // A gap below 32 bytes cannot hold a free block, so the address moves on by at least one
    // alignment step. With align 64 and a gap of 16, the offset is 64 and the gap becomes 80. The
    // search size above left room for this.
    if (gap != 0 && gap < gapMinimum)
    {
        size_t gapRemain = gapMinimum - gap;
        size_t offset = gapRemain > align ? gapRemain : align;
        aligned = AlignPtr(aligned + offset, align);
        gap = static_cast<size_t>(aligned - ptr);
    }
    if (gap != 0)
        b = TrimFreeLeading(c, b, gap);
    return PrepareUsed(c, b, adjust);
}

// Null for a nonzero size means the block was left as it was and the caller has to move the data.
// For size 0 it means the block was freed.
void* ReallocInPlace(Control* c, void* ptr, size_t size)
{
    if (ptr == nullptr)
        return nullptr;
    if (size == 0)
    {
        Free(c, ptr);
        return nullptr;
    }
    BlockHeader* b = FromPtr(ptr);
    BlockHeader* next = Next(b);
    size_t current = Size(b);
    // Joining also gains the neighbour's size word: 40 and a free 104 make 152. Growing to 120
    // then leaves 32 over, just enough for TrimUsed to split off a block of 24.
    size_t combined = current + Size(next) + kBlockHeaderOverhead;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    if (adjust > current && (!IsFree(next) || adjust > combined))
        return nullptr;
    if (adjust > current)
    {
        MergeNext(c, b);
        // The block after the absorbed one still carries the previous-free flag, and this clears
        // it.
        MarkAsUsed(b);
    }
    TrimUsed(c, b, adjust);
    return ptr;
}

void Free(Control* c, void* ptr)
{
    if (ptr == nullptr)
        return;
    BlockHeader* b = FromPtr(ptr);
    // Marking comes first because it writes the back link and flag that the following block needs.
    // Insertion comes last, when the merged size that selects the list is final.
    MarkAsFree(b);
    b = MergePrev(c, b);
    b = MergeNext(c, b);
    BlockInsert(c, b);
}

// Compares the free lists with the bitmaps and returns the number of mismatches, 0 for a
// consistent heap. Used blocks are seen only as neighbours of free ones; CheckPool covers the
// physical chain.
int Check(Control* c)
{
    int faults = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            bool flMap = (c->flBitmap & (1u << i)) != 0;
            uint32_t slList = c->slBitmap[i];
            bool slMap = (slList & (1u << j)) != 0;
            BlockHeader* b = c->blocks[i][j];
            if (!flMap && slMap)
                ++faults;
            if (!slMap)
            {
                if (b != &c->blockNull)
                    ++faults;
                continue;
            }
            if (slList == 0 || b == &c->blockNull)
                ++faults;
            while (b != &c->blockNull)
            {
                if (!IsFree(b))
                    ++faults;
                if (IsPrevFree(b))
                    ++faults; // free neighbours should have merged
                BlockHeader* next = Next(b);
                if (IsFree(next) || !IsPrevFree(next))
                    ++faults;
                if (Size(b) < kBlockSizeMin)
                    ++faults;
                int fl, sl;
                MappingInsert(Size(b), fl, sl);
                if (fl != i || sl != j)
                    ++faults;
                b = b->nextFree;
            }
        }
    }
    return faults;
}

void Walk(Control* c, WalkFunction walker, void* userData)
{
    BlockHeader* b = FirstBlock(c);
    while (b != nullptr && !IsLast(b))
    {
        walker(ToPtr(b), Size(b), !IsFree(b), userData);
        // The step reads b's header after the callback has returned, so a callback must not free
        // or resize blocks.
        b = Next(b);
    }
}

int CheckPool(Control* c)
{
    int faults = 0;
    BlockHeader* b = FirstBlock(c);
    bool prevFree = false;
    size_t total = 0;
    char* end = c->poolStart + c->poolBytes;
    while (!IsLast(b))
    {
        if (IsPrevFree(b) != prevFree)
            ++faults;
        if (prevFree && IsFree(b))
            ++faults;
        total += Size(b) + kBlockHeaderOverhead;
        prevFree = IsFree(b);
        b = Next(b);
        // The sentinel's header lies exactly at end, so going beyond it means a damaged size, and
        // following the chain further would read outside the pool.
        if (reinterpret_cast<char*>(b) > end)
        {
            ++faults;
            break;
        }
    }
    // The pool size includes the size words between blocks but not the first one. Blocks of 40 and
    // 952 in a pool of 1000 add up to 1008.
    if (total != c->poolBytes + kBlockHeaderOverhead)
        ++faults;
    return faults;
}
} // namespace Tlsf
