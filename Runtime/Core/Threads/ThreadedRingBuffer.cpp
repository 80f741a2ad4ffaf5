/*
 * Moves bytes from one writer to one reader through a shared buffer. A request that fits below the
 * side's private limit touches no shared state; one that does not fit makes the writer grow, wrap
 * or wait, and the reader wrap or wait, against the other side's published position. Cursors are
 * offsets into the buffer, and base plus cursor is the absolute position that gets published.
 * Written bytes become readable, and read bytes become free, only through the matching publish
 * call. A failure sets m_Failed, which stays set until the buffer is released or created again.
 */
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/AtomicWord128.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <algorithm>
#include <chrono>

namespace
{
// Divides instead of masking, so the alignment need not be a power of two: 13 at alignment 8 gives
// 20 / 8 * 8 = 16. Zero would divide by zero, so the callers reject it first.
inline uint32_t RoundUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Requests are kept far below 2^31 so that cursor arithmetic cannot overflow.
const uint32_t kMaxRequest = 0x40000000u;
} // namespace

ThreadedRingBuffer::ThreadedRingBuffer()
{
    SetDefaults();
}

ThreadedRingBuffer::ThreadedRingBuffer(int32_t mode, uint32_t size)
{
    SetDefaults();
    Create(mode, size);
}

// Publishing the full size up front makes the whole recording readable without a writer. m_Owned
// stays false, so Release leaves the memory alone. A read that runs off the end wraps to base =
// size, where the read limit is size - size = 0, and therefore fails.
ThreadedRingBuffer::ThreadedRingBuffer(void* memory, uint32_t size)
{
    SetDefaults();
    m_Mode = kModeSingleThreaded;
    m_Buffer = static_cast<uint8_t*>(memory);
    m_Size = size;
    m_PublishedWrite.value.store(size);
    m_Reader.limit = size;
}

ThreadedRingBuffer::~ThreadedRingBuffer()
{
    Release();
}

// Has to run first in each constructor, because Create starts with Release, which reads m_Buffer
// and the semaphore pointers.
void ThreadedRingBuffer::SetDefaults()
{
    m_Mode = kModeSingleThreaded;
    m_Buffer = nullptr;
    m_Size = 0;
    m_GrowStep = 8192;
    m_SpinCount = 10000;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
    m_ReaderWaitTime = 0.0;
    m_WriterWaitTime = 0.0;
    m_Failed = false;
    m_Owned = false;
    m_ReaderWaitCallback = nullptr;
    m_ReaderWaitUserData = nullptr;
    m_WriterWaitCallback = nullptr;
    m_WriterWaitUserData = nullptr;
    m_ReaderIdleCallback = nullptr;
    m_ReaderIdleUserData = nullptr;
    m_PublishedRead.value.store(0);
    m_PublishedWrite.value.store(0);
    m_Reader = Side();
    m_Writer = Side();
}

// Neither side may still be using the buffer or sleeping on a semaphore. The pointers are null
// afterwards, so a second call frees nothing.
void ThreadedRingBuffer::Release()
{
    if (m_Buffer != nullptr && m_Owned)
        TALVO_FREE(kMemUtility, m_Buffer);
    // Semaphores go with the buffer object even when no memory was ever allocated.
    delete m_WriterSemaphore;
    delete m_ReaderSemaphore;
    SetDefaults();
}

// Release also puts the grow step, spin count and callbacks back to their defaults, so set those
// after this call. With size zero nothing is allocated, and a growable buffer gets its memory on
// the first write.
void ThreadedRingBuffer::Create(int32_t mode, uint32_t size)
{
    Release();
    m_Mode = mode;
    if (size != 0)
    {
        // Single-threaded buffers made here are owned too; only the constructor over
        // foreign memory leaves the buffer to its owner.
        m_Buffer = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemUtility, size, 64));
        m_Size = size;
        m_Owned = true;
    }
    m_Reader = Side();
    m_Writer = Side();
    // An empty buffer lets the writer fill all of it before it has to look at the reader's
    // position.
    m_Writer.limit = size;
    m_PublishedRead.value.store(0);
    m_PublishedWrite.value.store(0);
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = new Semaphore();
        m_ReaderSemaphore = new Semaphore();
    }
}

// Rewrites the private state of both sides, so neither may be running. The reader's limit drops to
// zero, which sends its next non-empty read back to the published write position.
void ThreadedRingBuffer::ResetCursors()
{
    m_Reader = Side();
    m_Writer = Side();
    m_Writer.limit = m_Size;
}

void ThreadedRingBuffer::Wrap(Side& side, uint32_t& position, uint32_t& end)
{
    end -= position;
    position = 0;
    side.cursor = 0;
    side.base += m_Size;
}

// The writer may run at most one buffer length ahead of the reader. With size 1024, writer base
// 1024 and published read 900, the limit is 900 - 1024 + 1024 = 900: bytes from 900 on are still
// unread from the previous lap.
void ThreadedRingBuffer::ComputeWriteLimit(uint32_t publishedRead)
{
    // Published positions are absolute and may wrap around 2^32: compare differences.
    int64_t limit = static_cast<int64_t>(static_cast<int32_t>(publishedRead - m_Writer.base)) + m_Size;
    m_Writer.limit = static_cast<uint32_t>(std::clamp<int64_t>(limit, 0, m_Size));
}

// With size 1024 and published write 1224, a reader at base 0 gets 1224 clamped to 1024; after its
// wrap to base 1024 it gets 200.
void ThreadedRingBuffer::ComputeReadLimit(uint32_t publishedWrite)
{
    int64_t limit = static_cast<int32_t>(publishedWrite - m_Reader.base);
    m_Reader.limit = static_cast<uint32_t>(std::clamp<int64_t>(limit, 0, m_Size));
}

void ThreadedRingBuffer::Wake(std::atomic<int32_t>& waiting, Semaphore* semaphore)
{
    // Only the side that turns the flag back signals, so one sleep gets one signal. The
    // plain read first keeps the common case (nobody asleep) free of locked writes.
    if (waiting.load(std::memory_order_seq_cst) != 1)
        return;
    int32_t expected = 1;
    if (waiting.compare_exchange_strong(expected, 0) && semaphore != nullptr)
        semaphore->Signal();
}

// Raises the flag first and looks at the position second, while a publisher stores the position
// first and reads the flag second, so one of them must notice the other. If the position has
// moved, the thread signals its own semaphore and the wait below returns at once; this needs a
// semaphore that keeps an early signal. Waking does not promise enough room or data, so callers
// compute their limit again.
void ThreadedRingBuffer::Sleep(std::atomic<int32_t>& waiting, std::atomic<int32_t>& otherWaiting, Semaphore* own,
                               Semaphore* other, const Published& watched, uint32_t lastSeen, WaitCallback callback,
                               void* userData, double& waitTime)
{
    waiting.fetch_add(1);
    AtomicWord::FullBarrier();
    // A publish between the last poll and the flag must not be slept through.
    if (watched.value.load() != lastSeen)
        Wake(waiting, own);
    Wake(otherWaiting, other);
    if (callback != nullptr)
        callback(true, userData);
    // The time spent waiting is a statistic of the machine: its clock.
    auto start = std::chrono::steady_clock::now();
    own->WaitForSignal();
    auto waited = std::chrono::steady_clock::now() - start;
    waitTime += static_cast<float>(std::chrono::duration<double>(waited).count());
    if (callback != nullptr)
        callback(false, userData);
}

// Makes position..end usable for the writer, changing both when the request wraps. On false the
// caller must leave the cursor where it is.
bool ThreadedRingBuffer::WaitForWriteSpace(uint32_t& position, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        uint32_t newSize = m_Size;
        // Grows by the step or the request length, whichever is larger, until the end fits. From
        // 8192 bytes with step 8192, a request ending at 20000 that is 12000 long gives 8192 +
        // 12000 = 20192.
        while (end > newSize)
            newSize += std::max(static_cast<uint32_t>(m_GrowStep), end - position);
        void* grown = TALVO_REALLOC_ALIGNED(kMemUtility, m_Buffer, newSize, 16);
        if (grown == nullptr)
        {
            m_Failed = true;
            return false;
        }
        // The block may have moved, so pointers handed out before a growth are no longer valid.
        m_Buffer = static_cast<uint8_t*>(grown);
        m_Owned = true;
        m_Size = newSize;
        m_Writer.limit = newSize;
        return true;
    }

    if (end > m_Size)
        Wrap(m_Writer, position, end);
    uint32_t seen = m_PublishedRead.value.load();
    ComputeWriteLimit(seen);
    if (end <= m_Writer.limit)
        return true;

    // After the wrap, an end above m_Size means the request is longer than the whole buffer. The
    // limit is clamped to m_Size, so not even a threaded reader could satisfy it.
    if (m_Mode != kModeThreaded || end > m_Size)
    {
        // Nobody else can make room: waiting would never end.
        if (!m_Failed)
            ErrorString(FormatString("ThreadedRingBuffer: no room to write (pos: %u, size: %u, buffer: %u)",
                                     m_Writer.base + position, end - position, m_Size));
        m_Failed = true;
        return false;
    }

    // The poll count is not reset after a sleep. If the wake-up brought too little room, the
    // thread takes one fresh look and sleeps again.
    int32_t polls = 0;
    while (end > m_Writer.limit)
    {
        if (polls < m_SpinCount)
        {
            ++polls;
        }
        else
        {
            Sleep(m_WriterWaiting, m_ReaderWaiting, m_WriterSemaphore, m_ReaderSemaphore, m_PublishedRead, seen,
                  m_WriterWaitCallback, m_WriterWaitUserData, m_WriterWaitTime);
        }
        seen = m_PublishedRead.value.load();
        ComputeWriteLimit(seen);
    }
    return true;
}

bool ThreadedRingBuffer::WaitForReadData(uint32_t& position, uint32_t& end)
{
    if (end > m_Size)
    {
        // A growable buffer never wraps, so nothing can lie beyond its end. For the other modes
        // only a request longer than the buffer is hopeless; the rest continue at offset zero.
        if (m_Mode == kModeGrowable || end - position > m_Size)
        {
            if (!m_Failed)
                ErrorString(FormatString("ThreadedRingBuffer: read beyond the buffer (pos: %u, size: %u, buffer: %u)",
                                         position, end - position, m_Size));
            m_Failed = true;
            return false;
        }
        Wrap(m_Reader, position, end);
    }
    uint32_t seen = m_PublishedWrite.value.load();
    ComputeReadLimit(seen);
    if (end <= m_Reader.limit)
        return true;

    if (m_Mode != kModeThreaded)
    {
        if (!m_Failed)
            ErrorString(FormatString("ThreadedRingBuffer: read past the written data (pos: %u, size: %u, written: %u)",
                                     m_Reader.base + position, end - position, seen));
        m_Failed = true;
        return false;
    }

    int32_t polls = 0;
    while (end > m_Reader.limit)
    {
        if (m_ReaderIdleCallback != nullptr)
        {
            if (m_ReaderIdleCallback(m_ReaderIdleUserData))
            {
                // Useful idle work restarts the polling budget, so the reader sleeps only after a
                // full run of polls without any.
                polls = 0;
                seen = m_PublishedWrite.value.load();
                ComputeReadLimit(seen);
                continue;
            }
            AtomicWord::Relax();
        }
        if (polls < m_SpinCount)
        {
            ++polls;
        }
        else
        {
            Sleep(m_ReaderWaiting, m_WriterWaiting, m_ReaderSemaphore, m_WriterSemaphore, m_PublishedWrite, seen,
                  m_ReaderWaitCallback, m_ReaderWaitUserData, m_ReaderWaitTime);
        }
        seen = m_PublishedWrite.value.load();
        ComputeReadLimit(seen);
    }
    return true;
}

// Checks what the inline path turned away. The bounds keep the rounding from dividing by zero and
// limit how far one request can move the cursor.
void* ThreadedRingBuffer::GetWriteDataPointerSlow(uint32_t size, uint32_t alignment)
{
    if (size > kMaxRequest || alignment == 0 || alignment > 4096)
    {
        ErrorString(
            FormatString("ThreadedRingBuffer: invalid write request (size: %u, alignment: %u)", size, alignment));
        m_Failed = true;
        return nullptr;
    }
    // Sizes are rounded up to 4, which keeps the cursor a multiple of 4 for power-of-two
    // alignments, so alignments up to 4 need no rounding here.
    uint32_t position = alignment > 4 ? RoundUp(m_Writer.cursor, alignment) : m_Writer.cursor;
    uint32_t end = position + RoundUp(size, 4);
    if (end > m_Writer.limit && !WaitForWriteSpace(position, end))
        return nullptr;
    // The cursor moves only on success. It uses the end as WaitForWriteSpace left it, which may
    // belong to the next lap.
    m_Writer.cursor = end;
    return m_Buffer + position;
}

const void* ThreadedRingBuffer::GetReadDataPointerSlow(uint32_t size, uint32_t alignment)
{
    if (size > kMaxRequest || alignment == 0 || alignment > 4096)
    {
        ErrorString(
            FormatString("ThreadedRingBuffer: invalid read request (size: %u, alignment: %u)", size, alignment));
        m_Failed = true;
        return nullptr;
    }
    uint32_t position = alignment > 4 ? RoundUp(m_Reader.cursor, alignment) : m_Reader.cursor;
    uint32_t end = position + RoundUp(size, 4);
    if (end > m_Reader.limit && !WaitForReadData(position, end))
        return nullptr;
    m_Reader.cursor = end;
    return m_Buffer + position;
}

// The sequentially consistent store is the full barrier on both sides of the
// position: the bytes before it are visible first, and the waiting flag read after it
// pairs with the sleeper's flag-then-recheck.
void ThreadedRingBuffer::PublishWritePosition()
{
    // Makes everything written since the last publish readable in one step, so fill the returned
    // room before calling this. Unpublished bytes stay invisible to the reader even while the
    // writer waits for room.
    m_PublishedWrite.value.store(m_Writer.base + m_Writer.cursor, std::memory_order_seq_cst);
    Wake(m_ReaderWaiting, m_ReaderSemaphore);
}

void ThreadedRingBuffer::PublishReadPosition()
{
    // From here on the writer may overwrite all that was read, so pointers from GetReadDataPointer
    // must not be used after this call.
    m_PublishedRead.value.store(m_Reader.base + m_Reader.cursor, std::memory_order_seq_cst);
    Wake(m_WriterWaiting, m_WriterSemaphore);
}

// Lays out a length word, then for each chunk its padded bytes and a marker word. Publishing after
// each chunk lets a threaded reader free room while the block is still being written, which is how
// a block larger than the buffer gets through.
void ThreadedRingBuffer::WriteStreamingData(const void* data, uint32_t length, uint32_t alignment, uint32_t step)
{
    if (step == 0 || alignment == 0 || alignment > 4096)
    {
        ErrorString(FormatString("ThreadedRingBuffer: invalid stream (step: %u, alignment: %u)", step, alignment));
        m_Failed = true;
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t granularity = alignment >= 5 ? alignment : 4;
    WriteValue<uint32_t>(length);
    for (uint32_t offset = 0; offset < length; offset += step)
    {
        uint32_t chunk = std::min(step, length - offset);
        uint32_t position = alignment >= 5 ? RoundUp(m_Writer.cursor, alignment) : m_Writer.cursor;
        uint32_t end = position + RoundUp(chunk, granularity);
        if (end > m_Writer.limit && !WaitForWriteSpace(position, end))
            return;
        std::memcpy(m_Buffer + position, source + offset, chunk);
        m_Writer.cursor = end;
        WriteValue<uint32_t>(kStreamMarker);
        PublishWritePosition();
        // Leaves before offset += step could overflow. Length 1000 with step 400 writes chunks of
        // 400, 400 and 200, and stops at offset 800 because 200 <= 400.
        if (length - offset <= step)
            break;
    }
    // For an empty block the loop never runs, and this call alone publishes the length word.
    PublishWritePosition();
}

void ThreadedRingBuffer::ReadStreamingData(void* destination, uint32_t length, uint32_t alignment, uint32_t step)
{
    if (step == 0 || alignment == 0 || alignment > 4096)
    {
        ErrorString(FormatString("ThreadedRingBuffer: invalid stream (step: %u, alignment: %u)", step, alignment));
        m_Failed = true;
        return;
    }
    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t granularity = alignment >= 5 ? alignment : 4;
    // The caller already knows the length; the word only keeps the stream in step.
    ReadValue<uint32_t>();
    // Mirrors the writer's loop exactly, so an empty block reads no chunk.
    for (uint32_t offset = 0; offset < length; offset += step)
    {
        uint32_t chunk = std::min(step, length - offset);
        uint32_t position = alignment >= 5 ? RoundUp(m_Reader.cursor, alignment) : m_Reader.cursor;
        uint32_t end = position + RoundUp(chunk, granularity);
        if (end > m_Reader.limit && !WaitForReadData(position, end))
            return;
        if (target != nullptr)
            std::memcpy(target + offset, m_Buffer + position, chunk);
        m_Reader.cursor = end;
        // A wrong marker means the two sides made different requests. It is reported once, and
        // reading goes on so that the writer still gets its room back.
        uint32_t marker = ReadValue<uint32_t>();
        if (marker != kStreamMarker && !m_Failed)
        {
            ErrorString(
                FormatString("ThreadedRingBuffer: stream out of step (marker: %u, offset: %u)", marker, offset));
            m_Failed = true;
        }
        PublishReadPosition();
        if (length - offset <= step)
            break;
    }
}
