/*
 * Keeps file contents in memory and lets them be read and written as files. MemoryFile holds the
 * open mode and the current position and passes the byte work to a MemoryFileData, which comes as
 * a table of fixed-size blocks, one contiguous buffer, or a stream that recycles blocks between a
 * writer and a reader. The data is reference counted and has its own mutex, so several files can
 * share it; a MemoryFile's position has no lock, so one file must not be used by two threads at
 * once. MemoryDataAccessorHandler and CreateMemoryFileEntry connect this to FileEntry and
 * FileAccessor.
 */
#include "Runtime/Files/MemoryFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileAdapter.h"
#include "Runtime/Files/FileEntry.h"

namespace
{
uint8_t* AllocateZeroedBlock(MemoryLabel label, uint64_t blockSize)
{
    uint8_t* block = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(label, static_cast<size_t>(blockSize), 16));
    memset(block, 0, static_cast<size_t>(blockSize));
    return block;
}
} // namespace

// ---------------------------------------------------------------------------------------
// MultiBlocksMemoryFileData

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize == 0 ? kMemoryFileBlockSize : blockSize), m_Blocks(label),
      m_Size(0)
{
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        if (block != nullptr)
            TALVO_FREE(m_Label, block);
}

// Copies one block's share per turn. With 8192-byte blocks, 500 bytes at position 8000 come as 192
// from offset 8000 of block 0 and 308 from the start of block 1.
uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t at = position + done;
        const size_t index = static_cast<size_t>(at / m_BlockSize);
        const uint64_t offset = at % m_BlockSize;
        const uint64_t piece = std::min(m_BlockSize - offset, size - done);
        // SetSize can raise the size without extending the table, so an index past its end is a
        // hole just like a null entry; both read as zeros.
        const uint8_t* block = index < m_Blocks.size() ? m_Blocks[index] : nullptr;
        if (block != nullptr)
            memcpy(out + done, block + offset, static_cast<size_t>(piece));
        else
            memset(out + done, 0, static_cast<size_t>(piece));
        done += piece;
    }
    return done;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    // An empty write must leave here: at position 0 the sum below would wrap around, and elsewhere
    // it could extend the table.
    if (size == 0)
        return 0;
    // Blocks up to the last byte written: one byte at 8192 needs 8192 / 8192 + 1 = 2, while 8192
    // bytes at 0 need 8191 / 8192 + 1 = 1. New entries stay null until the loop reaches them, so
    // skipped ranges cost no block.
    const size_t needed = static_cast<size_t>((position + size - 1) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
        m_Blocks.resize(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t at = position + done;
        const size_t index = static_cast<size_t>(at / m_BlockSize);
        const uint64_t offset = at % m_BlockSize;
        const uint64_t piece = std::min(m_BlockSize - offset, size - done);
        if (m_Blocks[index] == nullptr)
            m_Blocks[index] = AllocateZeroedBlock(m_Label, m_BlockSize);
        memcpy(m_Blocks[index] + offset, in + done, static_cast<size_t>(piece));
        done += piece;
    }
    m_Size = std::max(m_Size, position + done);
    return done;
}

void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // Blocks needed for size, rounded up: 10000 bytes at 8192 a block give 18191 / 8192 = 2, and 0
    // bytes give none.
    const size_t keep = static_cast<size_t>((size + m_BlockSize - 1) / m_BlockSize);
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        if (m_Blocks[i] != nullptr)
            TALVO_FREE(m_Label, m_Blocks[i]);
    if (m_Blocks.size() > keep)
        m_Blocks.resize(keep);
    // Clear what a shrink cuts off the last kept block so that a later regrow reads zeros.
    if (size < m_Size && keep > 0 && m_Blocks[keep - 1] != nullptr)
    {
        const uint64_t offset = size - (keep - 1) * m_BlockSize;
        memset(m_Blocks[keep - 1] + offset, 0, static_cast<size_t>(m_BlockSize - offset));
    }
    m_Size = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

size_t MultiBlocksMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (uint8_t* block : m_Blocks)
        count += block != nullptr ? 1 : 0;
    return count;
}

// Returns with the mutex locked, so call UnlockData on the same thread with the same view. Data
// within one allocated block is exposed directly and changes through the view reach the file; a
// copy is a snapshot whose changes are dropped.
bool MultiBlocksMemoryFileData::LockData(void** view)
{
    m_Mutex.Lock();
    if (m_Size == 0)
        *view = nullptr;
    else if (m_Size > m_BlockSize || m_Blocks.empty() || m_Blocks[0] == nullptr)
    {
        // A contiguous copy; an unwritten first block also gets one so the view is never
        // null for data that has a size.
        void* copy = TALVO_MALLOC_ALIGNED(m_Label, static_cast<size_t>(m_Size), 16);
        Read(0, m_Size, copy); // the mutex is recursive
        *view = copy;
    }
    else
        *view = m_Blocks[0];
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* view)
{
    // A view other than the first block is the copy LockData made; a null view came from empty
    // data and owns nothing.
    if (view != nullptr && (m_Blocks.empty() || view != m_Blocks[0]))
        TALVO_FREE(m_Label, view);
    m_Mutex.Unlock();
}

// ---------------------------------------------------------------------------------------
// SingleBlockMemoryFileData

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, void* buffer, uint64_t size,
                                                     bool takeOwnership)
    : MemoryFileData(label), m_Data(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    // A given buffer counts as full: size and capacity are equal. Without one, size only reserves
    // room and the data starts empty.
    if (buffer != nullptr)
    {
        m_Data = static_cast<uint8_t*>(buffer);
        m_Size = size;
        m_Capacity = size;
        m_Owned = takeOwnership;
    }
    else if (size > 0)
        Reserve(size);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Data != nullptr)
        TALVO_FREE(m_Label, m_Data);
}

// Ensures owned storage of at least capacity bytes and copies the contents over. A caller's buffer
// is replaced even when it is large enough, and is not freed. Bytes past m_Size are left
// uninitialized, so whoever raises m_Size must fill them.
void SingleBlockMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity && m_Owned)
        return;
    capacity = std::max(capacity, m_Size);
    uint8_t* storage = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(m_Label, static_cast<size_t>(capacity), 16));
    if (m_Size > 0)
        memcpy(storage, m_Data, static_cast<size_t>(m_Size));
    if (m_Owned && m_Data != nullptr)
        TALVO_FREE(m_Label, m_Data);
    m_Data = storage;
    m_Capacity = capacity;
    m_Owned = true;
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    memcpy(buffer, m_Data + position, static_cast<size_t>(size));
    return size;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Owned)
    {
        // The caller's buffer is never reallocated: cut the write at its end.
        if (position >= m_Capacity)
            return 0;
        size = std::min(size, m_Capacity - position);
    }
    if (size == 0)
        return 0;
    const uint64_t end = position + size;
    // At least doubling keeps a run of small appends from copying the contents each time: from 100
    // bytes, an end of 120 gives 200 and an end of 500 gives 500.
    if (end > m_Capacity)
        Reserve(std::max(end, m_Capacity * 2));
    // Storage past the size can hold uninitialized bytes or leftovers from a shrink, so the gap
    // before position is cleared.
    if (position > m_Size)
        memset(m_Data + m_Size, 0, static_cast<size_t>(position - m_Size));
    memcpy(m_Data + position, buffer, static_cast<size_t>(size));
    m_Size = std::max(m_Size, end);
    return size;
}

void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > m_Size)
    {
        // Growing a caller's buffer switches to an owned copy even if the new size would fit; from
        // then on writes no longer reach the caller's memory.
        if (size > m_Capacity || !m_Owned)
            Reserve(size);
        memset(m_Data + m_Size, 0, static_cast<size_t>(size - m_Size));
    }
    m_Size = size;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

bool SingleBlockMemoryFileData::LockData(void** view)
{
    // Stays locked until UnlockData, because a write from another thread could reallocate the
    // buffer and leave the view dangling.
    m_Mutex.Lock();
    *view = m_Size == 0 ? nullptr : m_Data;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

// ---------------------------------------------------------------------------------------
// RingBufferMemoryFileData

RingBufferMemoryFileData::RingBufferMemoryFileData(MemoryLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_BasePosition(0), m_Blocks(label), m_FreeBlocks(label), m_Buffered(0),
      m_BlockSize(blockSize == 0 ? 65536 : blockSize), m_Closing(false), m_NonBlocking(true)
{
    m_Blocks.reserve(8);
    m_FreeBlocks.reserve(8);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Closing = true;
        m_NonBlocking = true;
    }
    m_Semaphore.Signal();
    for (uint8_t* block : m_Blocks)
        TALVO_FREE(m_Label, block);
    for (uint8_t* block : m_FreeBlocks)
        TALVO_FREE(m_Label, block);
}

// Finds where the byte at position goes, adds blocks as needed and lowers count to what fits in
// that block. With 65536-byte blocks and a base of 65536, position 140000 is 74464 past the base:
// block 1, offset 8928, at most 56608 bytes. Null means the position lies before the base.
uint8_t* RingBufferMemoryFileData::GetWriteAddress(uint64_t position, uint64_t* count)
{
    m_Mutex.Lock();
    if (!m_NonBlocking && m_Buffered > 7 * m_BlockSize)
    {
        // Consume needs the mutex before it can signal, so it is released during the wait. The
        // fill level is not tested again afterwards: one signal lets one piece through, even if no
        // block was freed.
        m_Mutex.Unlock();
        m_Semaphore.WaitForSignal();
        m_Mutex.Lock();
    }
    if (position < m_BasePosition)
    {
        m_Mutex.Unlock();
        return nullptr;
    }
    const size_t index = static_cast<size_t>((position - m_BasePosition) / m_BlockSize);
    const uint64_t offset = (position - m_BasePosition) % m_BlockSize;
    *count = std::min(*count, m_BlockSize - offset);
    while (index >= m_Blocks.size())
    {
        uint8_t* block;
        if (!m_FreeBlocks.empty())
        {
            block = m_FreeBlocks.back();
            m_FreeBlocks.pop_back();
        }
        else
            block = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(m_Label, static_cast<size_t>(m_BlockSize), 16));
        m_Blocks.push_back(block);
    }
    uint8_t* address = m_Blocks[index] + offset;
    m_Mutex.Unlock();
    return address;
}

// Writes have to follow on from each other: m_Buffered grows by count whatever the position, so
// position must equal the base plus the buffered count. A position before the base ends the write
// short.
uint64_t RingBufferMemoryFileData::Write(uint64_t position, uint64_t size, const void* buffer)
{
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t written = 0;
    while (written < size)
    {
        uint64_t count = size - written;
        uint8_t* address = GetWriteAddress(position + written, &count);
        if (address == nullptr || count == 0)
            break;
        // Only the writer touches bytes beyond the buffered count: copy outside the lock.
        memcpy(address, in + written, static_cast<size_t>(count));
        written += count;
        Mutex::AutoLock lock(m_Mutex);
        // Raised only after the copy, since this is what makes the bytes visible to the reader.
        m_Buffered += count;
    }
    return written;
}

// Does not wait for data: it returns what is buffered, and 0 if position is before the base or not
// yet written.
uint64_t RingBufferMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        const uint8_t* source = nullptr;
        uint64_t piece = 0;
        {
            Mutex::AutoLock lock(m_Mutex);
            const uint64_t at = position + done;
            const uint64_t end = m_BasePosition + m_Buffered;
            if (at < m_BasePosition || at >= end)
                break;
            const size_t index = static_cast<size_t>((at - m_BasePosition) / m_BlockSize);
            const uint64_t offset = (at - m_BasePosition) % m_BlockSize;
            if (index >= m_Blocks.size())
                break;
            piece = std::min({size - done, end - at, m_BlockSize - offset});
            source = m_Blocks[index] + offset;
        }
        // The reader only reads below the buffered count and consumes only blocks it
        // has passed, so the block stays put while it is copied.
        memcpy(out + done, source, static_cast<size_t>(piece));
        done += piece;
    }
    return done;
}

void RingBufferMemoryFileData::Consume(uint64_t position)
{
    bool signal;
    {
        Mutex::AutoLock lock(m_Mutex);
        size_t released = 0;
        // Only completely filled blocks go, so the one being written stays. With 65536-byte
        // blocks, base 0, 200000 bytes buffered and position 150000, two blocks are released,
        // leaving base 131072 and 68928 buffered.
        while (released < m_Blocks.size() && m_Buffered >= m_BlockSize && m_BasePosition + m_BlockSize <= position)
        {
            m_FreeBlocks.push_back(m_Blocks[released]);
            ++released;
            m_BasePosition += m_BlockSize;
            m_Buffered -= m_BlockSize;
        }
        if (released > 0)
            m_Blocks.erase(m_Blocks.begin(), m_Blocks.begin() + released);
        signal = !m_NonBlocking;
    }
    if (signal)
        m_Semaphore.Signal();
}

void RingBufferMemoryFileData::SetBlocking(bool blocking)
{
    if (blocking)
    {
        // Drops leftover signals, which would let the writer skip a wait. This comes before the
        // flag changes so that a signal Consume sends in the new mode is not lost.
        m_Semaphore.Reset();
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Closing)
            m_NonBlocking = false;
    }
    else
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            m_NonBlocking = true;
        }
        // Sent after the flag is set, so a writer woken here does not wait again on its next
        // piece.
        m_Semaphore.Signal();
    }
}

uint64_t RingBufferMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    // The end position of the stream, not the bytes held: Consume moves whole blocks from one term
    // to the other, so the sum stays the same.
    return m_BasePosition + m_Buffered;
}

uint64_t RingBufferMemoryFileData::GetBasePosition()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BasePosition;
}

void RingBufferMemoryFileData::SetSize(uint64_t)
{
}

bool RingBufferMemoryFileData::LockData(void** view)
{
    *view = nullptr;
    return false;
}

void RingBufferMemoryFileData::UnlockData(void*)
{
}

// ---------------------------------------------------------------------------------------
// MemoryFile

MemoryFile::MemoryFile(MemoryLabel label, MemoryFileData* data, FilePermission mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // Either way the file has exactly one reference to release: one added to shared data, or the
    // one that new data starts with.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = TALVO_NEW(MultiBlocksMemoryFileData, label)(label, kMemoryFileBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release(m_Label);
        m_Data = nullptr;
    }
    return true;
}

// Also moves the file position, so a following Read continues after these bytes. Starting at or
// past the end succeeds with 0 bytes and leaves the position alone.
bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (m_Data == nullptr || (m_Mode != kFileRead && m_Mode != kFileReadWrite))
        return false;
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (position >= m_Data->GetSize())
        return true;
    const uint64_t read = m_Data->Read(position, size, buffer);
    m_Position = position + read;
    if (bytesRead != nullptr)
        *bytesRead = read;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

// A short write still returns true, as at the end of a caller's fixed buffer, so check
// bytesWritten; it is left untouched when the result is false.
bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    const uint64_t written = m_Data->Write(position, size, buffer);
    m_Position = position + written;
    if (bytesWritten != nullptr)
        *bytesWritten = written;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    return WriteAt(m_Position, size, buffer, bytesWritten);
}

bool MemoryFile::Seek(int64_t offset, FileSeekOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t size = m_Data->GetSize();
    uint64_t base = 0;
    if (origin == kSeekEnd)
        base = size;
    else if (origin == kSeekCurrent)
        base = m_Position;
    uint64_t target;
    if (offset < 0)
    {
        // Negating offset directly would overflow for the smallest int64_t. For -10 this gives 9 +
        // 1 = 10, so kSeekEnd on 100 bytes lands at 90.
        const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
        if (back > base)
            return false;
        target = base - back;
    }
    else
    {
        target = base + static_cast<uint64_t>(offset);
        if (target < base)
            return false;
    }
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFile::SetLength(uint64_t size)
{
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    m_Data->SetSize(size);
    return true;
}

uint64_t MemoryFile::Size()
{
    return m_Data != nullptr ? m_Data->GetSize() : 0;
}

// ---------------------------------------------------------------------------------------
// MemoryDataAccessorHandler

MemoryDataAccessorHandler::MemoryDataAccessorHandler(MemoryLabel label, MemoryFileData* data)
    : m_Label(label), m_Data(data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

MemoryDataAccessorHandler::~MemoryDataAccessorHandler()
{
    if (m_Data != nullptr)
        m_Data->Release(m_Label);
}

bool MemoryDataAccessorHandler::OpenAccessor(FileAccessor& accessor, FilePermission permission)
{
    FileEntry entry;
    entry.SetHandlers(nullptr, this);
    return accessor.Open(entry, permission);
}

bool MemoryDataAccessorHandler::Open(FileEntry& entry, FilePermission permission, int32_t)
{
    // Without this test MemoryFile would be given null and create empty data of its own.
    if (m_Data == nullptr)
        return false;
    MemoryFile* file = TALVO_NEW(MemoryFile, m_Label)(m_Label, m_Data, permission);
    entry.SetOpenFile(file);
    entry.SetError(kFileErrorNone);
    return true;
}

namespace
{
MemoryFile* MemoryFileOf(FileEntry& entry)
{
    return static_cast<MemoryFile*>(entry.GetOpenFile());
}
} // namespace

IFile* MemoryDataAccessorHandler::OpenFileOf(FileEntry& entry)
{
    return MemoryFileOf(entry);
}

bool MemoryDataAccessorHandler::Close(FileEntry& entry)
{
    MemoryFile* file = MemoryFileOf(entry);
    if (file == nullptr)
        return false;
    TALVO_DELETE(file, m_Label);
    entry.SetOpenFile(nullptr);
    return true;
}

uint64_t MemoryDataAccessorHandler::Size(FileEntry& entry)
{
    MemoryFile* file = MemoryFileOf(entry);
    return file != nullptr ? file->Size() : 0;
}

FileEntry CreateMemoryFileEntry(MemoryLabel label, FilePermission permission, void* buffer, uint64_t size,
                                bool takeOwnership)
{
    // The reference count is 1 on creation, 2 once the file has its own, and 1 again after the
    // Release below, so closing the file frees the data.
    SingleBlockMemoryFileData* data =
        TALVO_NEW(SingleBlockMemoryFileData, label)(label, buffer, size, takeOwnership);
    MemoryFile* file = TALVO_NEW(MemoryFile, label)(label, data, permission);
    // The file holds the data from here on.
    data->Release(label);
    return CreateFileEntryForFile(label, file, true);
}
