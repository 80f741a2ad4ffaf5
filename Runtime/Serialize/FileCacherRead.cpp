#include "Runtime/Serialize/FileCacherRead.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtilities.h"

FileCacherRead::FileCacherRead(const char* path, uint64_t blockSize)
    : m_Path(MakeAbsolutePath(path)), m_BlockSize(blockSize), m_FileSize(0)
{
    FileEntry entry(m_Path.c_str());
    m_FileSize = entry.GetLength();
    for (int i = 0; i < kBaseSlots; ++i)
        m_Slots[i].buffer = static_cast<char*>(TALVO_MALLOC(kMemFile, static_cast<size_t>(m_BlockSize)));
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        AsyncReadWaitDoneGlobal(slot.request);
        if (slot.buffer != nullptr)
            TALVO_FREE(kMemFile, slot.buffer);
    }
    AsyncReadCloseCachedFileGlobal(m_Path.c_str());
}

uint64_t FileCacherRead::BlockLength(int32_t block) const
{
    const uint64_t offset = static_cast<uint64_t>(block) * m_BlockSize;
    return offset < m_FileSize ? std::min(m_BlockSize, m_FileSize - offset) : 0;
}

void FileCacherRead::IssueRead(Slot& slot, int32_t block)
{
    slot.block = block;
    const uint64_t offset = static_cast<uint64_t>(block) * m_BlockSize;
    if (offset >= m_FileSize)
    {
        // Nothing to read; the block is empty.
        slot.request.status.store(kAsyncReadCompleted, std::memory_order_release);
        return;
    }
    slot.request.path = m_Path;
    slot.request.buffer = slot.buffer;
    slot.request.offset = offset;
    slot.request.size = BlockLength(block);
    slot.request.kind = kAsyncReadFile;
    AsyncReadRequestGlobal(slot.request);
}

// The slot that will hold a block not held yet, or -1 when every slot is held.
int FileCacherRead::ChooseSlotFor(int32_t blockIndex)
{
    // The last free base slot whose read is not in flight; with both reading, the first
    // free one once its read is done.
    for (int i = kBaseSlots - 1; i >= 0; --i)
    {
        if (m_Slots[i].locked == 0 && !IsInFlight(m_Slots[i].request))
            return i;
    }
    for (int i = 0; i < kBaseSlots; ++i)
    {
        if (m_Slots[i].locked == 0)
        {
            AsyncReadWaitDoneGlobal(m_Slots[i].request);
            return i;
        }
    }
    // Both base buffers are held: a nested read.
    for (int i = kBaseSlots; i < kSlotCount; ++i)
    {
        Slot& slot = m_Slots[i];
        if (slot.locked != 0)
            continue;
        AsyncReadWaitDoneGlobal(slot.request);
        if (slot.buffer == nullptr)
            slot.buffer = static_cast<char*>(TALVO_MALLOC(kMemFile, static_cast<size_t>(m_BlockSize)));
        return i;
    }
    (void)blockIndex;
    return -1;
}

void FileCacherRead::LockBlock(int32_t blockIndex, char*& begin, char*& end)
{
    begin = end = nullptr;
    if (blockIndex < 0 || BlockLength(blockIndex) == 0)
        return;
    int chosen = -1;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Slots[i].block == blockIndex && m_Slots[i].buffer != nullptr)
            chosen = i;
    }
    if (chosen < 0)
    {
        chosen = ChooseSlotFor(blockIndex);
        if (chosen < 0)
        {
            // Reads nested deeper than the buffers allow: the block reads as missing,
            // which the cursor reports as damage instead of handing out bytes another
            // cursor still reads.
            ErrorString("Serialized file reads nested too deeply: " + std::string(m_Path.c_str()));
            return;
        }
        IssueRead(m_Slots[chosen], blockIndex);
    }
    Slot& slot = m_Slots[chosen];
    // Read ahead into the other base buffer while nobody holds it.
    if (chosen < kBaseSlots)
    {
        Slot& other = m_Slots[1 - chosen];
        if (other.locked == 0 && !IsInFlight(other.request) && other.block != blockIndex + 1 &&
            BlockLength(blockIndex + 1) != 0)
            IssueRead(other, blockIndex + 1);
    }

    AsyncReadWaitDoneGlobal(slot.request);
    if (slot.request.status.load(std::memory_order_acquire) != kAsyncReadCompleted)
    {
        // A failed read leaves the block empty; the cursor then reports the file as
        // damaged instead of handing out stale bytes. The next lock reads it again.
        if (slot.locked == 0)
            slot.block = -1;
        return;
    }
    ++slot.locked;
    begin = slot.buffer;
    end = slot.buffer + BlockLength(blockIndex);
}

void FileCacherRead::UnlockBlock(int32_t blockIndex)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.block == blockIndex && slot.locked != 0)
        {
            --slot.locked;
            return;
        }
    }
}

void FileCacherRead::ReadDirect(void* destination, uint64_t position, uint64_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    m_DirectRequest.path = m_Path;
    m_DirectRequest.buffer = destination;
    m_DirectRequest.offset = position;
    m_DirectRequest.size = size;
    m_DirectRequest.kind = kAsyncReadFile;
    AsyncReadRequestGlobal(m_DirectRequest);
    AsyncReadWaitDoneGlobal(m_DirectRequest);
    if (m_DirectRequest.status.load(std::memory_order_acquire) != kAsyncReadCompleted)
        std::memset(destination, 0, static_cast<size_t>(size));
}
