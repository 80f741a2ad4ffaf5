#pragma once

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReader.h"

// Blocks of a file read through the asynchronous read manager: two block buffers, the
// one not handed out reading the next block ahead while the caller works on the other.
class FileCacherRead : public CacheReaderBase
{
public:
    // The block size serialized files are read with.
    static constexpr uint64_t kSerializedFileBlockSize = 7168;

    FileCacherRead(const char* path, uint64_t blockSize);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void ReadDirect(void* destination, uint64_t position, uint64_t size) override;
    void LockBlock(int32_t blockIndex, char*& begin, char*& end) override;
    void UnlockBlock(int32_t blockIndex) override;
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return m_Path; }
    uint64_t GetFileSize() const override { return m_FileSize; }

    // For tests: the block a slot holds (-1 when empty) and whether its read is in flight.
    int32_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    bool IsSlotReading(int slot) const { return IsInFlight(m_Slots[slot].request); }

private:
    struct Slot
    {
        char* buffer = nullptr;
        int32_t block = -1;
        int32_t locked = 0;
        AsyncReadRequest request;
    };

    static bool IsInFlight(const AsyncReadRequest& request)
    {
        return request.status.load(std::memory_order_acquire) == kAsyncReadInProgress;
    }
    uint64_t BlockLength(int32_t block) const;
    void IssueRead(Slot& slot, int32_t block);

    EngineString m_Path;
    uint64_t m_BlockSize;
    uint64_t m_FileSize;
    Slot m_Slots[2];
    AsyncReadRequest m_DirectRequest;
};
