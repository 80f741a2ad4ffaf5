#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/FileSystemTypes.h"

class FileEntry;

// The operations that read and write an open file. The open file itself is kept in the
// FileEntry (FileEntry::GetOpenFile) and belongs to the handler while it is open.
class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() = default;

    // Opens the file the entry names, stores the open file in the entry, makes itself the
    // entry's path handler and accessor handler and sets the entry's error (0 on success).
    // option is 1 when Lock opens the file, 0 otherwise.
    virtual bool Open(FileEntry& entry, FilePermission permission, int32_t option) = 0;
    virtual bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                         uint64_t* bytesWritten) = 0;
    virtual bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Close(FileEntry& entry) = 0;
    virtual bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) = 0;
    virtual uint64_t Position(FileEntry& entry) = 0;
    virtual bool SetLength(FileEntry& entry, uint64_t size) = 0;
    virtual uint64_t Size(FileEntry& entry) = 0;
};

// A handler that owns paths. Operations with a body here are the defaults a handler gets
// when it does not override them.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool HandlesPath(const char* path) = 0;
    virtual EngineString ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Sets the entry's path handler and accessor handler.
    virtual void AttachEntry(FileEntry& entry) = 0;
    virtual void DetachEntry(FileEntry& entry) = 0;
    // "Local", "Chain", "Memory", "Archive", "ArchiveRedirect".
    virtual const char* GetName() const = 0;
    virtual bool GetParentDirectory(const char* path, EngineString& out);
    // Pointer into path, or null.
    virtual const char* LastPathComponent(const char* path);
    virtual bool IsDirectory(FileEntry& entry) = 0;
    virtual bool IsSpecialEntry(FileEntry& entry);
    virtual bool IsSymLink(FileEntry& entry);
    virtual DateTime GetModificationTime(FileEntry& entry);
    virtual bool IsLocked(FileEntry& entry);
    virtual bool SetEntryAttribute(FileEntry& entry, int32_t value);
    virtual bool SetFileFlags(FileEntry& entry, int32_t mask, int32_t values);
    virtual bool CreateAsFile(FileEntry& entry);
    virtual bool CreateAsDirectory(FileEntry& entry) = 0;
    virtual bool Delete(FileEntry& entry, bool recursive) = 0;
    virtual bool DiscardEntry(FileEntry& entry);
    virtual bool ReadLink(FileEntry& entry, FileEntry& out);
    virtual bool Lock(FileEntry& entry, FileLockMode mode) = 0;
    // Only asked when both entries have this handler as path and accessor handler.
    virtual bool Copy(FileEntry& from, FileEntry& to);
    virtual bool Move(FileEntry& from, FileEntry& to);
    virtual Hash128 GetFileHash(FileEntry& entry);
    virtual bool ExistsForMode(FileEntry& entry, int32_t mode);
    // Appends one record per entry (never clears the listing); with recursive set descends
    // into every listed directory. counter is caller-owned and passed on unchanged.
    virtual bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive,
                           int64_t* counter, int32_t flags) = 0;
    virtual bool QueryEntryState(FileEntry& entry);
    virtual bool Exists(FileEntry& entry) = 0;
};

// The handler of the device's own files, with the platform folders.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual EngineString GetApplicationPath() = 0;
    virtual EngineString GetApplicationContentsPath() = 0;
    virtual EngineString GetManagedPath() = 0;
    virtual EngineString GetDataPath() = 0;
    virtual EngineString GetCachesPath() = 0;
    virtual EngineString GetUserDataFolder() = 0;
    virtual EngineString GetUserConfigFolder() = 0;
    virtual EngineString GetLastErrorText() = 0;
    virtual bool QueryPlatformFlag() = 0;
    virtual bool GetFreeDiskSpace(const char* path, uint64_t* bytes) = 0;
};

// An open file that a handler keeps in its FileEntry (memory and archive files).
class IFile
{
public:
    IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;
    virtual ~IFile() = default;

    // Asked once right after construction; false makes the handler's Open fail with error 14.
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Seek(int64_t offset, FileSeekOrigin origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t size) = 0;
    virtual uint64_t Size() = 0;
    virtual bool IsReady() { return true; }
};

// The byte operations of a handler whose open entries hold an IFile: each one forwards
// to the entry's file and fails (answers 0 for Position) when the entry has none.
// Open, Close and Size stay with the handler: they own or look past the file.
template <class Handler>
class IFileForwardingHandler : public Handler
{
public:
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->ReadAt(position, size, buffer, bytesRead);
    }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->Read(size, buffer, bytesRead);
    }
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->WriteAt(position, size, buffer, bytesWritten);
    }
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->Write(size, buffer, bytesWritten);
    }
    bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->Seek(offset, origin);
    }
    uint64_t Position(FileEntry& entry) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr ? file->Position() : 0;
    }
    bool SetLength(FileEntry& entry, uint64_t size) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->SetLength(size);
    }

protected:
    // The entry's open file, typed by the handler that stored it; null when none.
    virtual IFile* OpenFileOf(FileEntry& entry) = 0;
};

// The kind, hidden-ness and name tests of EnumerateFlags: true when a listed record stays.
bool ShouldKeepEnumeratedEntry(const char* name, bool isDirectory, bool isHidden, int32_t flags);
