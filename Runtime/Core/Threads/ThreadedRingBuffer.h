#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Semaphore;

// A byte stream between exactly one writer and one reader. Writer and reader keep
// private cursors and exchange only two published absolute positions; when a side
// runs dry it polls for a while and then sleeps on its semaphore until the other side
// publishes. Requests are always contiguous: a request that does not fit before the
// end of the buffer skips the tail, and both sides skip at the same points because
// they make the same requests in the same order.
//
// Modes: threaded (reader and writer on different threads), single-threaded over a
// fixed buffer (also a read-only stream over memory that is not owned) and growable
// (single-threaded recording; the buffer grows instead of wrapping).
class ThreadedRingBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0,
        kModeSingleThreaded = 1,
        kModeGrowable = 2,
    };

    static constexpr uint32_t kStreamMarker = 1234;

    typedef void (*WaitCallback)(bool waiting, void* userData);
    // Called on every poll while the reader waits; true when it did useful work.
    typedef bool (*IdleCallback)(void* userData);

    ThreadedRingBuffer();
    ThreadedRingBuffer(int32_t mode, uint32_t size);
    // Read-only stream over a complete recording the buffer does not own.
    ThreadedRingBuffer(void* memory, uint32_t size);
    ~ThreadedRingBuffer();

    ThreadedRingBuffer(const ThreadedRingBuffer&) = delete;
    ThreadedRingBuffer& operator=(const ThreadedRingBuffer&) = delete;

    void Create(int32_t mode, uint32_t size);
    // Rewinds both sides to reuse the buffer; the published positions stay.
    void ResetCursors();

    int32_t GetMode() const { return m_Mode; }
    uint32_t GetCurrentSize() const { return m_Mode == kModeGrowable ? m_Writer.cursor : m_Size; }
    void* GetBuffer() const { return m_Buffer; }
    uint32_t GetMaxBlockSize() const { return m_Size / 2; }

    void SetGrowStep(int32_t step) { m_GrowStep = step; }
    void SetSpinCount(int32_t count) { m_SpinCount = count; }
    void SetReaderWaitCallback(WaitCallback callback, void* userData)
    {
        m_ReaderWaitCallback = callback;
        m_ReaderWaitUserData = userData;
    }
    void SetWriterWaitCallback(WaitCallback callback, void* userData)
    {
        m_WriterWaitCallback = callback;
        m_WriterWaitUserData = userData;
    }
    void SetReaderIdleCallback(IdleCallback callback, void* userData)
    {
        m_ReaderIdleCallback = callback;
        m_ReaderIdleUserData = userData;
    }
    // Seconds each side spent asleep waiting for the other; each is kept (and reset) by
    // its own side's thread.
    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }
    void ResetReaderWaitTime() { m_ReaderWaitTime = 0.0; }
    void ResetWriterWaitTime() { m_WriterWaitTime = 0.0; }
    // Set once a single-threaded or growable buffer was asked for more than it holds.
    bool HasFailed() const { return m_Failed; }

    // Writer side. The returned room of `size` bytes lies at the cursor rounded up to
    // `alignment`; null when a non-threaded buffer cannot provide it. A request of 4- or
    // 8-byte alignment that fits before the known limit is answered inline.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        uint8_t* room = TakeInline(m_Writer, size, alignment);
        return room != nullptr ? room : GetWriteDataPointerSlow(size, alignment);
    }
    template <typename T>
    void WriteValue(const T& value)
    {
        if (void* p = GetWriteDataPointer(sizeof(T), alignof(T)))
            std::memcpy(p, &value, sizeof(T));
    }
    void WriteData(const void* data, uint32_t size)
    {
        if (void* p = GetWriteDataPointer(size, 4))
            std::memcpy(p, data, size);
    }
    void PublishWritePosition();

    // Reader side, mirroring the writer. Null (and zero values) when a non-threaded
    // buffer holds no more data.
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        const uint8_t* room = TakeInline(m_Reader, size, alignment);
        return room != nullptr ? room : GetReadDataPointerSlow(size, alignment);
    }
    template <typename T>
    T ReadValue()
    {
        T value{};
        if (const void* p = GetReadDataPointer(sizeof(T), alignof(T)))
            std::memcpy(&value, p, sizeof(T));
        return value;
    }
    bool ReadData(void* destination, uint32_t size)
    {
        const void* p = GetReadDataPointer(size, 4);
        if (p == nullptr)
            return false;
        std::memcpy(destination, p, size);
        return true;
    }
    void PublishReadPosition();

    // Transfers a block larger than the buffer in chunks of at most `step` bytes.
    // Both sides must pass the same length, alignment and step. A null destination
    // skips the block.
    void WriteStreamingData(const void* data, uint32_t length, uint32_t alignment, uint32_t step);
    void ReadStreamingData(void* destination, uint32_t length, uint32_t alignment, uint32_t step);

    // Absolute positions published by each side (for tests and diagnostics).
    uint32_t GetPublishedReadPosition() const { return m_PublishedRead.value.load(); }
    uint32_t GetPublishedWritePosition() const { return m_PublishedWrite.value.load(); }
    uint32_t GetWriteCursor() const { return m_Writer.cursor; }
    uint32_t GetReadCursor() const { return m_Reader.cursor; }

private:
    // Requests up to this size take the inline path (far below any overflow of the cursors).
    static constexpr uint32_t kInlineRequest = 1u << 20;

    void* GetWriteDataPointerSlow(uint32_t size, uint32_t alignment);
    const void* GetReadDataPointerSlow(uint32_t size, uint32_t alignment);

    struct alignas(64) Published
    {
        std::atomic<uint32_t> value{0};
    };
    struct alignas(64) Side
    {
        uint32_t cursor = 0;
        uint32_t limit = 0;
        uint32_t base = 0;
    };

    // A request of 4- or 8-byte alignment that fits before the side's known limit (null
    // otherwise: the out-of-line path checks, waits, grows or wraps).
    uint8_t* TakeInline(Side& side, uint32_t size, uint32_t alignment)
    {
        if ((alignment != 4 && alignment != 8) || size > kInlineRequest)
            return nullptr;
        const uint32_t position = (side.cursor + alignment - 1) & ~(alignment - 1);
        const uint32_t end = position + ((size + 3u) & ~3u);
        if (end > side.limit)
            return nullptr;
        side.cursor = end;
        return m_Buffer + position;
    }

    bool WaitForWriteSpace(uint32_t& position, uint32_t& end);
    bool WaitForReadData(uint32_t& position, uint32_t& end);
    void ComputeWriteLimit(uint32_t publishedRead);
    void ComputeReadLimit(uint32_t publishedWrite);
    void Wrap(Side& side, uint32_t& position, uint32_t& end);
    void Sleep(std::atomic<int32_t>& waiting, std::atomic<int32_t>& otherWaiting, Semaphore* own, Semaphore* other,
               const Published& watched, uint32_t lastSeen, WaitCallback callback, void* userData, double& waitTime);
    static void Wake(std::atomic<int32_t>& waiting, Semaphore* semaphore);
    void Release();
    void SetDefaults();

    int32_t m_Mode;
    uint8_t* m_Buffer;
    uint32_t m_Size;
    int32_t m_GrowStep;
    int32_t m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    std::atomic<int32_t> m_WriterWaiting;
    std::atomic<int32_t> m_ReaderWaiting;
    double m_ReaderWaitTime;
    double m_WriterWaitTime;
    bool m_Failed;
    bool m_Owned;
    WaitCallback m_ReaderWaitCallback;
    void* m_ReaderWaitUserData;
    WaitCallback m_WriterWaitCallback;
    void* m_WriterWaitUserData;
    IdleCallback m_ReaderIdleCallback;
    void* m_ReaderIdleUserData;

    Published m_PublishedRead;
    Published m_PublishedWrite;
    Side m_Reader;
    Side m_Writer;
};
