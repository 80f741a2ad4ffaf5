#pragma once

#include <cstring>
#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystemHandler.h"

// An open node of an archive. Keeps its reader and the reader's file open while it lives.
class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    bool IsOpen() override { return m_Reader != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // kSeekEnd counts with the sign of local files (offset -1 is the last byte); the end
    // itself is a valid position, anything beyond it is refused.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Node->size; }
    bool IsReady() override { return true; }

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};

// Read-only handler that shows the nodes of one or more archives under a mount name.
class ArchiveFileSystem : public IFileForwardingHandler<FileSystemHandler>
{
public:
    explicit ArchiveFileSystem(const char* mountName);
    ~ArchiveFileSystem() override;

    // Opens the archive at archivePath and adds its nodes under mountPrefix.
    bool MountArchive(const char* archivePath, const char* mountPrefix);
    // Readers owned by the caller.
    bool AddArchive(ArchiveStorageReader* reader);
    bool RemoveArchive(ArchiveStorageReader* reader);
    bool HasArchives();

    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;

    // Only paths that begin with the mount name belong here.
    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry&) override {}
    const char* GetName() const override { return "Archive"; }
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* LastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntry& entry) override;
    bool IsSpecialEntry(FileEntry&) override { return false; }
    bool IsSymLink(FileEntry&) override { return false; }
    DateTime GetModificationTime(FileEntry&) override { return DateTime(); }
    bool IsLocked(FileEntry&) override { return false; }
    bool SetEntryAttribute(FileEntry&, int32_t) override { return false; }
    bool SetFileFlags(FileEntry&, int32_t, int32_t) override { return false; }
    bool CreateAsFile(FileEntry&) override { return false; }
    bool CreateAsDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool DiscardEntry(FileEntry&) override { return false; }
    bool ReadLink(FileEntry&, FileEntry&) override { return false; }
    bool Lock(FileEntry&, FileLockMode) override { return false; }
    bool Copy(FileEntry&, FileEntry&) override { return false; }
    bool Move(FileEntry& from, FileEntry& to) override;
    Hash128 GetFileHash(FileEntry&) override { return Hash128(); }
    bool ExistsForMode(FileEntry&, int32_t) override { return false; }
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive, int64_t* counter,
                   int32_t flags) override;
    bool QueryEntryState(FileEntry&) override { return false; }
    bool Exists(FileEntry& entry) override;

    const EngineString& GetMountName() const { return m_MountName; }

protected:
    IFile* OpenFileOf(FileEntry& entry) override;

private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    typedef std::map<EngineString, NodeRef, std::less<EngineString>,
                     StlAllocator<std::pair<const EngineString, NodeRef>, kMemFile>>
        NodeMap;
    typedef std::map<EngineString, ArchiveStorageReader*, std::less<EngineString>,
                     StlAllocator<std::pair<const EngineString, ArchiveStorageReader*>, kMemFile>>
        MountedMap;

    void AddReader(ArchiveStorageReader* reader);
    void RemoveReader(ArchiveStorageReader* reader);
    EngineString MakeRelative(const char* path) const;
    bool IsAbsolutePathText(const char* path) const
    {
        // The name must end at a separator: "Data" does not own "DataOld/x".
        return path != nullptr && !m_MountName.empty() &&
               strncmp(path, m_MountName.c_str(), m_MountName.size()) == 0 &&
               (path[m_MountName.size()] == '\0' || path[m_MountName.size()] == '/' ||
                m_MountName[m_MountName.size() - 1] == ':');
    }
    const NodeRef* FindNode(const char* path) const;

    EngineString m_MountName;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    MountedMap m_Mounted;
    Mutex m_Mutex;
    NodeMap m_Nodes;
};

// The factory the root uses for the player data archive; RegisterArchiveFileSystem
// installs it.
FileSystemHandler* CreatePlayerDataArchiveHandler(const char* dataFolder, const char* archivePath);
void RegisterArchiveFileSystem();
