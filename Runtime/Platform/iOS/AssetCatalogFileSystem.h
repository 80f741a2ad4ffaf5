#pragma once

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/FileSystemHandler.h"

// Makes the data assets of the application's asset catalog readable through the virtual
// file system: "res:/x/y" (or "res:x/y") reads the data asset named "x/y". Read-only.
class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix);
    ~AssetCatalogFileSystemHandler() override;

    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override
    {
        return false;
    }
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override { return false; }
    bool Close(FileEntry& entry) override;
    // Begin: offset; current: position + offset; end: length - offset for a positive offset
    // (the form this handler's callers use) and length + offset otherwise (the form of every
    // other handler). Any other origin goes back to 0. A target outside 0..length fails and
    // keeps the position.
    bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t size) override { return false; }
    uint64_t Size(FileEntry& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override {}
    const char* GetName() const override { return "AssetCatalog"; }
    bool GetParentDirectory(const char* path, EngineString& out) override { return false; }
    const char* LastPathComponent(const char* path) override { return nullptr; }
    bool IsDirectory(FileEntry& entry) override { return false; }
    bool IsSpecialEntry(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    DateTime GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetEntryAttribute(FileEntry& entry, int32_t value) override { return false; }
    bool SetFileFlags(FileEntry& entry, int32_t mask, int32_t values) override { return false; }
    bool CreateAsFile(FileEntry& entry) override { return false; }
    bool CreateAsDirectory(FileEntry& entry) override { return false; }
    bool Delete(FileEntry& entry, bool recursive) override { return false; }
    bool DiscardEntry(FileEntry& entry) override;
    bool ReadLink(FileEntry& entry, FileEntry& out) override;
    bool Lock(FileEntry& entry, FileLockMode mode) override { return true; }
    bool Copy(FileEntry& from, FileEntry& to) override;
    bool Move(FileEntry& from, FileEntry& to) override;
    Hash128 GetFileHash(FileEntry& entry) override { return Hash128(); }
    bool ExistsForMode(FileEntry& entry, int32_t mode) override;
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive, int64_t* counter,
                   int32_t flags) override
    {
        return false;
    }
    bool QueryEntryState(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    // The catalog name of a path: the path with the prefix and the '/' after it skipped.
    EngineString GetAssetName(const char* path) const;

private:
    struct OpenAsset;
    OpenAsset* OpenAssetOf(FileEntry& entry);

    EngineString m_Prefix;
};

// The platform layer's one handler for "res:", created and mounted at launch before any
// player data is read, unmounted and released at shutdown. Both need the root file system.
void MountAssetCatalogFileSystem();
void UnmountAssetCatalogFileSystem();
AssetCatalogFileSystemHandler* GetAssetCatalogFileSystem();
