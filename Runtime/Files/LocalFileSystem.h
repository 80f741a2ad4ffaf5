/*
 * Declares the handler that carries out file requests on the device's own files, in two layers.
 * The POSIX layer has the file, path, directory and folder operations; the iPhone layer on top
 * replaces three folder lookups and the setting of file flags. Calls arrive through the virtual
 * functions of LocalFileSystemHandler, so the object's actual class decides which version runs.
 * What belongs to one open file travels in the FileEntry passed to a call; the only members
 * declared here concern the home folder.
 */
#pragma once

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

// The device's own files over the POSIX file, directory and stdio calls. The open file
// kept in an entry is a stdio stream.
class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    // The base destructor is virtual, so a handler can be deleted through a pointer to its base.
    ~LocalFileSystemPosix() override;

    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override;
    // Takes an explicit position, while Read and Write take none and work from where the entry's
    // stream stands. Code that mixes the two forms should Seek first instead of relying on the old
    // position.
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Close(FileEntry& entry) override;
    // The offset is signed: with kSeekEnd, -10 means ten bytes before the end, the same convention
    // as MemoryFile::Seek.
    bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t size) override;
    uint64_t Size(FileEntry& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;
    const char* GetName() const override;
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* LastPathComponent(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsSpecialEntry(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    DateTime GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, int32_t mask, int32_t values) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool ReadLink(FileEntry& entry, FileEntry& out) override;
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    bool Copy(FileEntry& from, FileEntry& to) override;
    bool Move(FileEntry& from, FileEntry& to) override;
    bool ExistsForMode(FileEntry& entry, int32_t mode) override;
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive, int64_t* counter,
                   int32_t flags) override;
    bool Exists(FileEntry& entry) override;

    EngineString GetApplicationPath() override;
    EngineString GetApplicationContentsPath() override;
    EngineString GetManagedPath() override;
    EngineString GetDataPath() override;
    EngineString GetCachesPath() override;
    EngineString GetUserDataFolder() override;
    EngineString GetUserConfigFolder() override;
    EngineString GetLastErrorText() override;
    bool QueryPlatformFlag() override;
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes) override;

    // The folder "~" stands for.
    EngineString GetHomeFolder();

private:
    // One string per handler object, so threads that share a handler share it too; use it with
    // m_HomeFolderMutex held.
    EngineString m_HomeFolder;
    Mutex m_HomeFolderMutex;
};

// The engine's local handler: the folders come from the application shell and the
// backup-exclusion flags are applied to the files.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    ~LocalFileSystemiPhone() override;

    // These are overrides, so an unqualified call to one of them from a base class method also
    // lands here.
    EngineString GetApplicationPath() override;
    EngineString GetApplicationContentsPath() override;
    EngineString GetCachesPath() override;
    bool SetFileFlags(FileEntry& entry, int32_t mask, int32_t values) override;
};

// The platform error number as a FileSystemError.
FileSystemError FileSystemErrorFromErrno(int error);

// The application-path buffer: empty unless the platform fills it.
void SetApplicationPathBuffer(const char* path);

