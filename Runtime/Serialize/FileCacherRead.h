#pragma once

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReader.h"

// Blocks of a file read through the asynchronous read manager: two block buffers, the
// one not handed out reading the next block ahead while the caller works on the other.
// A block stays where it is while any cursor holds it: a read nested in another read (a
// script asset read for the component being produced) takes another buffer, made when
// first needed.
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
    // Two buffers take turns; the others serve reads nested in a read.
    static constexpr int kBaseSlots = 2;
    static constexpr int kSlotCount = 4;
    struct Slot
    {
        char* buffer = nullptr;
        int32_t block = -1;
        int32_t locked = 0; // cursors holding the block
        AsyncReadRequest request;
    };
    int ChooseSlotFor(int32_t blockIndex);

    static bool IsInFlight(const AsyncReadRequest& request)
    {
        return request.status.load(std::memory_order_acquire) == kAsyncReadInProgress;
    }
    uint64_t BlockLength(int32_t block) const;
    void IssueRead(Slot& slot, int32_t block);

    EngineString m_Path;
    uint64_t m_BlockSize;
    uint64_t m_FileSize;
    Slot m_Slots[kSlotCount];
    AsyncReadRequest m_DirectRequest;
};
