/*
 * Opens one file through a heap copy of its FileEntry and a FileAccessor, and keeps a running
 * position beside them. OpenEntry makes both objects and they are freed together, so the calls
 * that need them test for null and answer 0 or false on a closed file. Reads and writes go through
 * the accessor, while length and lock go through the entry.
 */
#include "Runtime/Files/EngineFile.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

EngineFile::EngineFile() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_UserValue(0) {}

EngineFile::~EngineFile()
{
    Close();
}

// Unlike Close, this logs nothing and leaves m_UserValue alone, so a value set before Open
// survives a successful open.
void EngineFile::Release()
{
    if (m_Accessor != nullptr)
        m_Accessor->Close();
    TALVO_DELETE(m_Entry, kMemResource);
    TALVO_DELETE(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
}

bool EngineFile::Open(const char* path, FilePermission permission, int32_t flags)
{
    FileEntry entry(path);
    return OpenEntry(entry, permission, flags);
}

bool EngineFile::OpenEntry(const FileEntry& entry, FilePermission permission, int32_t flags)
{
    Release();
    m_Position = 0;

    m_Entry = TALVO_NEW(FileEntry, kMemResource)(entry);
    m_Accessor = TALVO_NEW(FileAccessor, kMemResource)();

    // With the retry flag, a file that never opens costs five attempts with four sleeps between
    // them, 4 * 0.2 = 0.8 seconds of waiting on the calling thread.
    const int attempts = (flags & kEngineFileOpenRetry) ? kOpenAttempts : 1;
    bool opened = false;
    for (int attempt = 0; attempt < attempts && !opened; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(kOpenRetryDelaySeconds);
        opened = m_Accessor->Open(*m_Entry, permission, 0);
    }
    if (!opened)
    {
        Close();
        return false;
    }
    return true;
}

bool EngineFile::Close()
{
    bool result = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        EngineString message("Closing file ");
        message.append(m_Entry != nullptr ? m_Entry->GetPath() : "");
        LogString(message.c_str(), 0, "", __LINE__, kLogFlagError);
        result = false;
    }
    TALVO_DELETE(m_Entry, kMemResource);
    TALVO_DELETE(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    m_UserValue = 0;
    return result;
}

uint64_t EngineFile::Read(void* buffer, uint64_t size)
{
    if (m_Accessor == nullptr)
        return 0;
    uint64_t bytesRead = 0;
    m_Accessor->Read(size, buffer, &bytesRead);
    m_Position += int64_t(bytesRead);
    return bytesRead;
}

uint64_t EngineFile::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    if (m_Accessor == nullptr)
        return 0;
    uint64_t bytesRead = 0;
    m_Accessor->ReadAt(position, size, buffer, &bytesRead);
    // Set rather than added to: 12 bytes read at 100 leave 112, whatever the position was before.
    m_Position = int64_t(position + bytesRead);
    return bytesRead;
}

bool EngineFile::Write(const void* buffer, uint64_t size)
{
    if (m_Accessor == nullptr)
        return false;
    uint64_t written = 0;
    bool ok = m_Accessor->Write(size, buffer, &written);
    // A short write still moves the position: 60 of 100 bytes add 60 and answer false.
    m_Position += int64_t(written);
    return ok && written == size;
}

uint64_t EngineFile::GetLength()
{
    return m_Entry != nullptr ? m_Entry->GetLength() : 0;
}

bool EngineFile::Lock(FileLockMode mode)
{
    return m_Entry != nullptr && m_Entry->Lock(mode, nullptr);
}
