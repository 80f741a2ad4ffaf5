#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystemHandler.h"

// Bytes of a memory file. Shared by reference between a memory file system node and any
// number of open files; the last Release (with the holder's label) destroys it.
class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemoryLabel label) : m_Label(label) {}

    // A pointer to the whole data as one piece; the data stays locked until UnlockData.
    virtual bool LockData(void** view) = 0;
    virtual void UnlockData(void* view) = 0;
    // position must not be beyond the size (the file checks).
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* buffer) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;

    MemoryLabel GetLabel() const { return m_Label; }

protected:
    MemoryLabel m_Label;
};

// Growable storage in fixed-size blocks: growing never moves bytes already written.
// Blocks start zeroed and a shrink clears the cut-off tail of the last kept block, so
// bytes between the old size and a later write or size change always read as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(void** view) override;
    void UnlockData(void* view) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }
    // Blocks currently allocated (absent blocks of a sparse file are not counted).
    size_t GetAllocatedBlockCount();

private:
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
    Mutex m_Mutex;
};

// One contiguous buffer, either owned or the caller's (then never reallocated by a
// write: writes are cut at its end).
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    SingleBlockMemoryFileData(MemoryLabel label, void* buffer, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void** view) override;
    void UnlockData(void* view) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

private:
    void Reserve(uint64_t capacity);

    uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};

// A bounded stream from one writing thread to one reading thread. The reader consumes
// whole blocks it has passed; they are kept for reuse. While blocking, a writer that is
// more than seven blocks ahead waits once for the reader.
class RingBufferMemoryFileData : public MemoryFileData
{
public:
    RingBufferMemoryFileData(MemoryLabel label, uint64_t blockSize);
    ~RingBufferMemoryFileData() override;

    bool LockData(void** view) override;
    void UnlockData(void* view) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

    void SetBlocking(bool blocking);
    // Releases every block that ends at or before position.
    void Consume(uint64_t position);

    uint64_t GetBasePosition();

private:
    uint8_t* GetWriteAddress(uint64_t position, uint64_t* count);

    uint64_t m_BasePosition;
    dynamic_array<uint8_t*> m_Blocks;
    dynamic_array<uint8_t*> m_FreeBlocks;
    uint64_t m_Buffered;
    uint64_t m_BlockSize;
    Mutex m_Mutex;
    bool m_Closing;
    bool m_NonBlocking;
    Semaphore m_Semaphore;
};

// An open file over memory file data.
class MemoryFile : public IFile
{
public:
    // With data, takes one more reference; without, creates its own multi-block data.
    MemoryFile(MemoryLabel label, MemoryFileData* data, FilePermission mode);
    ~MemoryFile() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    // kSeekEnd counts from the end with the sign of the local files: offset -10 is ten
    // bytes before the end. Targets before 0 or beyond the size fail.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t size) override;
    uint64_t Size() override;
    bool IsReady() override { return true; }

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    FilePermission m_Mode;
    MemoryLabel m_Label;
    uint64_t m_Position;
};

constexpr uint64_t kMemoryFileBlockSize = 8192;

class FileEntry;
class FileAccessor;

// Serves entries that have no path: each Open makes a MemoryFile over the data given at
// construction. Lets the path-less readers of packed data (archive metadata held in a
// buffer) work through an ordinary FileAccessor. The handler must outlive the accessors.
class MemoryDataAccessorHandler : public IFileForwardingHandler<FileAccessorHandler>
{
public:
    // Takes one reference to data, released with label on destruction.
    MemoryDataAccessorHandler(MemoryLabel label, MemoryFileData* data);
    ~MemoryDataAccessorHandler() override;

    MemoryDataAccessorHandler(const MemoryDataAccessorHandler&) = delete;
    MemoryDataAccessorHandler& operator=(const MemoryDataAccessorHandler&) = delete;

    // Opens accessor on this handler's data.
    bool OpenAccessor(FileAccessor& accessor, FilePermission permission);

    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;

protected:
    IFile* OpenFileOf(FileEntry& entry) override;

private:
    MemoryLabel m_Label;
    MemoryFileData* m_Data;
};

// A path-less entry over a caller's buffer: a SingleBlockMemoryFileData over buffer and a
// MemoryFile with permission over it (both under label), behind the file adapter
// (FileAdapter.h), which owns the file. Open and close it once through a FileAccessor;
// the close frees the file and the data. With takeOwnership the buffer must have been
// allocated under label and is freed with the data; otherwise the caller keeps it alive
// until that close.
FileEntry CreateMemoryFileEntry(MemoryLabel label, FilePermission permission, void* buffer, uint64_t size,
                                bool takeOwnership);
