#pragma once

#include <cstdint>
#include <cstring>
#include <deque>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/TransferBase.h"

// Where WriteRelativePointer put a pointer and its target, for Deduplicate.
struct OffsetBlobDeduplicationRecord
{
    static constexpr uint64_t kNone = 0xFFFFF;

    uint64_t pointerPosition = kNone;
    uint64_t targetOffset = kNone;
    uint64_t lengthBeforeTarget = kNone;
};

// Builds one contiguous, position-independent block from a tree of structures: each
// structure is appended as a block with its natural alignment, and a pointer to another
// structure is stored as the distance from the pointer's own position. Can reverse the
// byte order for the target, write 4- or 8-byte pointers, and fold identical blocks.
class OffsetBlobWriter
{
public:
    OffsetBlobWriter(dynamic_array<char>& output, int32_t transferFlags, int32_t targetPlatform);

    // Starts a block of size bytes at the next multiple of alignment (zero-filled).
    void Push(uint64_t size, const void* source, uint64_t alignment);
    void Pop();
    // Aligns the top block's cursor so that the absolute position is a multiple of
    // mask + 1.
    void AlignCursor(uint64_t mask);

    template <class T>
    void Write(const T& value)
    {
        Block& block = m_Blocks.back();
        T stored = value;
        if (m_Swap)
            ReverseBytes(stored);
        std::memcpy(m_Output.data() + block.offset + block.cursor, &stored, sizeof(T));
        block.cursor += sizeof(T);
    }

    // Reserves the pointer's slot in the top block and stores the distance to where the
    // pointed-to structure will start (0 for a null pointer).
    void WriteRelativePointer(bool targetPresent, OffsetBlobDeduplicationRecord& record, uint64_t alignment);
    // When an earlier copy of the block just written exists, points the slot there and
    // drops the new copy.
    void Deduplicate(const OffsetBlobDeduplicationRecord& record, uint64_t alignment);

    // Whether the writing code should give some blocks 16-byte alignment; never true here.
    bool NeedsWideAlignment() const { return false; }

    bool IsPushPending() const { return m_PushPending; }
    void SetDeduplicate(bool value) { m_Deduplicate = value; }
    bool UsesWidePointers() const { return m_WidePointers; }
    bool IsSwapping() const { return m_Swap; }
    int32_t GetTransferFlags() const { return m_Flags; }
    void* GetUserData(int index) const { return m_UserData[index]; }
    void SetUserData(int index, void* data) { m_UserData[index] = data; }
    // The top block's cursor (for tests and size checks).
    uint64_t GetCursor() const { return m_Blocks.back().cursor; }
    uint64_t GetBlockOffset() const { return m_Blocks.back().offset; }
    size_t GetDepth() const { return m_Blocks.size(); }

private:
    struct Block
    {
        uint64_t offset;
        uint64_t cursor;
        const void* source;
        uint64_t size;
    };

    static uint64_t RoundUp(uint64_t value, uint64_t alignment)
    {
        return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
    }
    void StorePointer(uint64_t position, int64_t distance);

    int32_t m_Flags;
    void* m_UserData[2] = {nullptr, nullptr};
    dynamic_array<char>& m_Output;
    int32_t m_TargetPlatform;
    bool m_PushPending = true;
    bool m_Deduplicate = false;
    bool m_WidePointers;
    bool m_Swap;
    std::deque<Block> m_Blocks;
};
