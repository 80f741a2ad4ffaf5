/*
 * Binds a path to the handlers that serve it and forwards file work to them. SetPath asks the file
 * system which handler takes the path and lets that handler attach itself to the entry. Questions
 * about the path go to the path handler; length and work on the open file go to the accessor
 * handler. A FileAccessor works on its own copy of the entry, so an open file or error that a
 * handler stores there does not show in the caller's entry. A missing handler makes a forwarded
 * call answer false or 0.
 */
#include "Runtime/Files/FileEntry.h"

#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"

FileEntry::FileEntry()
{
    Clear();
}

FileEntry::FileEntry(const char* path)
{
    Clear();
    SetPath(path);
}

FileEntry::FileEntry(const FileEntry& other)
{
    Clear();
    CopyFrom(other);
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Calls into the path handler, which must therefore outlive the entries that hold it.
FileEntry::~FileEntry()
{
    if (m_PathHandler != nullptr)
        m_PathHandler->DetachEntry(*this);
}

void FileEntry::Clear()
{
    m_Path[0] = '\0';
    m_PathHandler = nullptr;
    m_AccessorHandler = nullptr;
    m_OpenFile = nullptr;
    m_Error = kFileErrorNone;
}

void FileEntry::CopyPath(const char* path)
{
    if (path == nullptr)
    {
        m_Path[0] = '\0';
        return;
    }
    // strnlen stops at the limit, so a longer path is cut. memmove lets path point into m_Path
    // itself.
    size_t length = strnlen(path, kMaxFilePathLength);
    memmove(m_Path, path, length);
    m_Path[length] = '\0';
}

void FileEntry::CopyFrom(const FileEntry& other)
{
    // A copy onto itself keeps the path and handlers and does not attach again. operator= skips
    // even this, so self-assignment also keeps the open file and the error.
    if (this == &other)
    {
        m_OpenFile = nullptr;
        m_Error = kFileErrorNone;
        return;
    }
    CopyPath(other.m_Path);
    m_PathHandler = other.m_PathHandler;
    m_AccessorHandler = other.m_AccessorHandler;
    m_OpenFile = nullptr;
    m_Error = kFileErrorNone;
    if (m_PathHandler != nullptr)
        m_PathHandler->AttachEntry(*this);
}

void FileEntry::SetPath(const char* path)
{
    // The old handler is not told: entries carry no per-handler state of their own.
    char original[kFilePathBufferSize];
    const char* source = path != nullptr ? path : "";
    size_t length = strnlen(source, kMaxFilePathLength);
    memcpy(original, source, length);
    original[length] = '\0';

    // path may be this entry's own GetPath(), which Clear empties; that is why the text was saved
    // first.
    Clear();
    memcpy(m_Path, original, length + 1);
    for (char* c = m_Path; *c != '\0'; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }

    FileSystem* fs = GetFileSystem();
    // Before CreateFileSystem has run, the entry keeps its path but has no handlers.
    if (fs == nullptr)
        return;
    // The handler is chosen by the path as given: for "a\b.txt" the entry stores "a/b.txt", while
    // FindHandler sees "a\b.txt".
    FileSystemHandler* handler = fs->FindHandler(original);
    if (handler != nullptr)
        handler->AttachEntry(*this);
}

const char* FileEntry::GetFileName() const
{
    const char* slash = strrchr(m_Path, '/');
    if (slash != nullptr)
        return slash + 1;
    // Reached only without any "/": "a\b" gives "b", but "a/b\c" gives "b\c". A path that ends in
    // a separator gives an empty name.
    const char* backslash = strrchr(m_Path, '\\');
    if (backslash != nullptr)
        return backslash + 1;
    return m_Path;
}

bool FileEntry::Exists()
{
    return m_PathHandler != nullptr && m_PathHandler->Exists(*this);
}

bool FileEntry::IsDirectory()
{
    return m_PathHandler != nullptr && m_PathHandler->IsDirectory(*this);
}

bool FileEntry::IsExistingDirectory()
{
    return IsDirectory() && Exists();
}

bool FileEntry::IsLocked()
{
    return m_PathHandler != nullptr && m_PathHandler->IsLocked(*this);
}

bool FileEntry::CreateAsDirectory()
{
    return m_PathHandler != nullptr && m_PathHandler->CreateAsDirectory(*this);
}

bool FileEntry::Delete(bool recursive)
{
    return m_PathHandler != nullptr && m_PathHandler->Delete(*this, recursive);
}

bool FileEntry::SetFileFlags(int32_t mask, int32_t values)
{
    return m_PathHandler != nullptr && m_PathHandler->SetFileFlags(*this, mask, values);
}

uint64_t FileEntry::GetLength()
{
    return m_AccessorHandler != nullptr ? m_AccessorHandler->Size(*this) : 0;
}

bool FileEntry::Lock(FileLockMode mode, FileAccessor* out)
{
    if (m_PathHandler == nullptr)
        return false;
    bool locked = m_PathHandler->Lock(*this, mode);
    if (locked && out != nullptr)
    {
        // CopyFrom clears the open file, so the shared one is set after it. out's m_IsOpen is not
        // touched: an accessor that was not open stays that way, and its Close and destructor
        // leave the file alone.
        out->m_Entry.CopyFrom(*this);
        out->m_Entry.SetOpenFile(m_OpenFile);
    }
    return locked;
}

// FileAccessor

FileAccessor::FileAccessor() : m_IsOpen(false) {}

// Close leaves m_IsOpen set, so after an explicit Close this calls the handler again, unless the
// handler took itself off the entry as IFileAdapter::Close does.
FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.GetAccessorHandler() != nullptr)
        m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FileEntry& entry, FilePermission permission, int32_t option)
{
    m_Entry.CopyFrom(entry);
    m_Entry.SetOpenFile(nullptr);
    // Set before the outcome is known: it records that an open was tried, not that it worked. A
    // Close after a failed open therefore still reaches the handler if the entry has kept it.
    m_IsOpen = true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Open(m_Entry, permission, option);
}

bool FileAccessor::OpenPath(const char* path, FilePermission permission, int32_t option)
{
    FileEntry entry(path);
    return Open(entry, permission, option);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Write(m_Entry, size, buffer, bytesWritten);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->WriteAt(m_Entry, position, size, buffer, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, FileSeekOrigin origin)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr ? handler->Position(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t size)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->SetLength(m_Entry, size);
}

uint64_t FileAccessor::Size()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr ? handler->Size(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    // An accessor that was never opened has nothing to close, which counts as success; one opened
    // without a handler answers false below.
    if (!m_IsOpen)
        return true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Close(m_Entry);
}
