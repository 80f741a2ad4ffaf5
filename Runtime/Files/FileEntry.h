#pragma once

#include <cstdint>

#include "Runtime/Files/FileSystemTypes.h"

class FileSystemHandler;
class FileAccessorHandler;
class FileAccessor;

// Names one file and carries the handlers that own it. A plain value: copying copies the
// path and both handlers, never the open file or the error.
class FileEntry
{
public:
    FileEntry();
    explicit FileEntry(const char* path);
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    // Copies the path and both handlers; open file null, error 0; the path handler attaches.
    void CopyFrom(const FileEntry& other);
    // Replaces the entry by one for path (cut to 1039 characters, backslashes turned into
    // "/") and lets the handler that owns the path attach it.
    void SetPath(const char* path);

    const char* GetPath() const { return m_Path; }
    const char* GetFileName() const;

    bool Exists();
    bool IsDirectory();
    bool IsExistingDirectory();
    bool IsLocked();
    bool CreateAsDirectory();
    bool Delete(bool recursive);
    bool SetFileFlags(int32_t mask, int32_t values);
    // The accessor handler's Size; the file need not be open.
    uint64_t GetLength();
    // On success, when out is given, out's entry becomes a copy of this one that shares
    // this entry's open file (out does not close it).
    bool Lock(FileLockMode mode, FileAccessor* out);

    FileSystemHandler* GetPathHandler() const { return m_PathHandler; }
    FileAccessorHandler* GetAccessorHandler() const { return m_AccessorHandler; }
    void SetHandlers(FileSystemHandler* pathHandler, FileAccessorHandler* accessorHandler)
    {
        m_PathHandler = pathHandler;
        m_AccessorHandler = accessorHandler;
    }

    void* GetOpenFile() const { return m_OpenFile; }
    void SetOpenFile(void* file) { m_OpenFile = file; }

    FileSystemError GetError() const { return m_Error; }
    void SetError(FileSystemError error) { m_Error = error; }

private:
    friend class FileSystem;

    void Clear();
    void CopyPath(const char* path);

    char m_Path[kFilePathBufferSize];
    FileSystemHandler* m_PathHandler;
    FileAccessorHandler* m_AccessorHandler;
    void* m_OpenFile;
    FileSystemError m_Error;
};

// Reads and writes one open file through the entry's accessor handler.
class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();

    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileEntry& entry, FilePermission permission, int32_t option = 0);
    bool OpenPath(const char* path, FilePermission permission, int32_t option = 0);

    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    uint64_t Position();
    bool SetLength(uint64_t size);
    uint64_t Size();
    // True when not open; else the handler's Close. Does not clear is-open.
    bool Close();

    FileEntry& GetEntry() { return m_Entry; }
    const FileEntry& GetEntry() const { return m_Entry; }
    bool IsOpen() const { return m_IsOpen; }

private:
    friend class FileEntry;

    FileEntry m_Entry;
    bool m_IsOpen;
};
