#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/FileEntry.h"

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveStorageWriter;
class MemoryDataAccessorHandler;
class RingBufferMemoryFileData;

// Told about the archive as it arrives; returning false aborts the conversion. With a
// threaded converter both calls come from the conversion thread.
class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() = default;
    // The metadata has arrived: the place to call BeginConversion.
    virtual bool OnReaderCreated(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    virtual bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

// Turns an archive that arrives as a byte stream into a local file in the requested
// compression: the bytes unchanged when the archive already fits, else re-encoded. Input
// is buffered in 64 KiB blocks and released as it is used.
class ArchiveStorageConverter
{
public:
    static constexpr uint64_t kInputBlockSize = 65536;

    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded);
    // Stops the thread before anything it uses goes away.
    ~ArchiveStorageConverter();

    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 when accepted (threaded), the processing result otherwise (0 done, 1 more input
    // needed), -1 on failure.
    int32_t FeedData(const void* data, uint64_t size);
    bool BeginConversion(const char* path, CompressionType compression, uint32_t blockSize);
    // crc is 0 for an unchanged copy.
    bool Finish(uint32_t* crc);

    const ArchiveDirectory* GetDirectory() const;
    uint64_t GetArchiveSize() const;
    uint64_t GetConvertedSizeEstimate() const;
    float GetProgress() const;
    void SetThreadPriority(int priority);

    bool IsCopyingUnchanged() const { return m_CopyAccessor != nullptr; }
    bool IsReencoding() const { return m_Writer != nullptr; }
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }

private:
    static void* ThreadMain(void* self);
    void RunThread();
    int32_t Process();
    int32_t TryCreateReader();
    bool NeedsRecompression(CompressionType target) const;
    // Releases the input the outputs no longer need (and lets a waiting feeder go on).
    void ReleaseConsumedInput();
    uint64_t ReencodeInputNeededFrom();
    void ReleaseAllInput();
    void StopThread();

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_InputData;
    MemoryDataAccessorHandler* m_InputHandler;
    // Destroyed before the handler it reads through.
    FileAccessor* m_Input;
    std::atomic<uint64_t> m_Received;
    uint64_t m_ConsumedInputPosition;
    ArchiveStorageReader* m_Reader;
    uint64_t m_BytesNeeded;
    std::atomic<uint64_t> m_SourcePosition;
    std::atomic<uint64_t> m_SourceTotal;
    std::atomic<bool> m_ReaderCreated;
    bool m_DirectoryNotified;
    FileAccessor* m_CopyAccessor;
    ArchiveStorageWriter* m_Writer;
    dynamic_array<uint8_t> m_Buffer;
    uint32_t m_ChunkSize;
    // Where re-encoding stands in the source's blocks: the block holding the source
    // position and where its compressed bytes start in the data.
    size_t m_ConsumeBlock;
    uint64_t m_ConsumeBlockUncompressedStart;
    uint64_t m_ConsumeBlockCompressedStart;
    Thread m_Thread;
    std::atomic<bool> m_Finishing;
    std::atomic<bool> m_InputFinished;
    Semaphore m_Semaphore;
    bool m_Threaded;
    std::atomic<bool> m_Failed;
};
