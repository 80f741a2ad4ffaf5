/*
 * Lays out nested blocks in one flat buffer and links them by pointers stored as distances from
 * their own position. WriteRelativePointer predicts where the next block will start, Push opens it
 * there, and Pop returns to the parent. Deduplicate may then drop the finished block and point its
 * slot at equal earlier bytes. The prediction holds only if Push comes next, with the same
 * alignment and no output added between.
 */
#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"

OffsetBlobWriter::OffsetBlobWriter(dynamic_array<char>& output, int32_t transferFlags, int32_t targetPlatform)
    : m_Flags(transferFlags), m_Output(output), m_TargetPlatform(targetPlatform),
      m_WidePointers(targetPlatform == -2 || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25),
      m_Swap((transferFlags & kTransferSwapByteOrder) != 0)
{
}

void OffsetBlobWriter::Push(uint64_t size, const void* source, uint64_t alignment)
{
    const uint64_t offset = RoundUp(m_Output.size(), alignment);
    m_Blocks.push_back(Block{offset, 0, source, size});
    m_Output.resize(static_cast<size_t>(offset + size), 0);
    m_PushPending = false;
}

// Only closes the block; its bytes stay in the output.
void OffsetBlobWriter::Pop()
{
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

// Aligns the position in the whole output, not within the block. With offset 6, cursor 3 and mask
// 3, position 9 moves to 12 and the cursor becomes 6.
void OffsetBlobWriter::AlignCursor(uint64_t mask)
{
    Block& block = m_Blocks.back();
    block.cursor += (0 - (block.offset + block.cursor)) & mask;
}

void OffsetBlobWriter::StorePointer(uint64_t position, int64_t distance)
{
    if (m_WidePointers)
    {
        int64_t value = distance;
        if (m_Swap)
            ReverseBytes(value);
        std::memcpy(m_Output.data() + position, &value, sizeof(value));
    }
    else
    {
        int32_t value = static_cast<int32_t>(distance);
        if (m_Swap)
            ReverseBytes(value);
        std::memcpy(m_Output.data() + position, &value, sizeof(value));
    }
}

void OffsetBlobWriter::WriteRelativePointer(bool targetPresent, OffsetBlobDeduplicationRecord& record,
                                            uint64_t alignment)
{
    m_PushPending = targetPresent;
    Block& block = m_Blocks.back();
    const uint64_t target = RoundUp(m_Output.size(), alignment);
    const uint64_t slot = block.offset + block.cursor;
    StorePointer(slot, targetPresent ? static_cast<int64_t>(target - slot) : 0);
    if (targetPresent)
    {
        record.pointerPosition = slot;
        record.targetOffset = target;
        // Taken before any alignment padding, so Deduplicate removes that padding along with the
        // block.
        record.lengthBeforeTarget = m_Output.size();
    }
    else
    {
        record = OffsetBlobDeduplicationRecord();
    }
    block.cursor += m_WidePointers ? 8 : 4;
}

// Compares everything from the target to the end of the output, so call it once the block and its
// children are complete.
void OffsetBlobWriter::Deduplicate(const OffsetBlobDeduplicationRecord& record, uint64_t alignment)
{
    if (!m_Deduplicate || record.targetOffset == OffsetBlobDeduplicationRecord::kNone || record.targetOffset == 0)
        return;
    const uint64_t target = record.targetOffset;
    const uint64_t length = m_Output.size();
    if (target > length)
        return;
    const uint64_t blockSize = length - target;
    const uint64_t step = alignment > 0 ? alignment : 1;
    // Stepping by the alignment keeps a reused copy as aligned as the dropped block.
    for (uint64_t start = 0; start < target; start += step)
    {
        // A copy must lie wholly in what stays after the new block is dropped.
        if (start + blockSize > record.lengthBeforeTarget)
            break;
        if (std::memcmp(m_Output.data() + start, m_Output.data() + target, static_cast<size_t>(blockSize)) == 0)
        {
            // The distance is negative when the copy precedes the slot: copy at 16, slot at 40,
            // stored -24.
            StorePointer(record.pointerPosition,
                         static_cast<int64_t>(start) - static_cast<int64_t>(record.pointerPosition));
            m_Output.resize(static_cast<size_t>(record.lengthBeforeTarget));
            return;
        }
    }
}
