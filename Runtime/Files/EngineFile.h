#pragma once

#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/FileEntry.h"

// Flags of EngineFile::Open.
enum EngineFileOpenFlags : int32_t
{
    kEngineFileOpenNoRetry = 0,
    // Retry a failed open: five attempts in all, 0.2 seconds apart.
    kEngineFileOpenRetry = 0x2,
};

// A small file object with a running position and an open that can retry.
class EngineFile
{
public:
    static constexpr int kOpenAttempts = 5;
    static constexpr double kOpenRetryDelaySeconds = 0.2;

    EngineFile();
    ~EngineFile();

    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;

    bool Open(const char* path, FilePermission permission, int32_t flags = 0);
    bool OpenEntry(const FileEntry& entry, FilePermission permission, int32_t flags = 0);
    // Logs "Closing file <path>" and answers false when the handler cannot close it.
    bool Close();

    // The bytes read; the position moves past them.
    uint64_t Read(void* buffer, uint64_t size);
    // Reads at position; the position becomes position plus the bytes read.
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    // True only when every byte was written.
    bool Write(const void* buffer, uint64_t size);
    uint64_t GetLength();
    bool Lock(FileLockMode mode);
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }

    int64_t GetPosition() const { return m_Position; }
    const FileEntry* GetEntry() const { return m_Entry; }

    // Carried for callers; nothing here gives them a meaning.
    EngineString& GetUserText() { return m_UserText; }
    uint64_t GetUserValue() const { return m_UserValue; }
    void SetUserValue(uint64_t value) { m_UserValue = value; }

private:
    void Release();

    FileEntry* m_Entry;
    FileAccessor* m_Accessor;
    int64_t m_Position;
    EngineString m_UserText;
    uint64_t m_UserValue;
};
