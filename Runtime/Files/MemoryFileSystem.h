#pragma once

#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/MemoryFile.h"

// Whole files and directories kept in memory under a path prefix ("mem:/" for the one
// of the root). Keys are the paths after the prefix, without leading or trailing "/", in
// small letters; a node may exist without nodes for its parents.
class MemoryFileSystem : public IFileForwardingHandler<FileSystemHandler>
{
public:
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override;
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;

    // Only paths that start with the prefix belong here.
    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;
    const char* GetName() const override { return "Memory"; }
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* LastPathComponent(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsSpecialEntry(FileEntry& entry) override { return false; }
    bool IsSymLink(FileEntry& entry) override { return false; }
    DateTime GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetEntryAttribute(FileEntry& entry, int32_t value) override { return false; }
    bool SetFileFlags(FileEntry& entry, int32_t mask, int32_t values) override { return false; }
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DiscardEntry(FileEntry& entry) override { return false; }
    bool ReadLink(FileEntry& entry, FileEntry& out) override { return false; }
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    bool Copy(FileEntry& from, FileEntry& to) override { return false; }
    bool Move(FileEntry& from, FileEntry& to) override;
    Hash128 GetFileHash(FileEntry& entry) override { return Hash128(); }
    bool ExistsForMode(FileEntry& entry, int32_t mode) override { return false; }
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive, int64_t* counter,
                   int32_t flags) override;
    bool QueryEntryState(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    // The key a path names.
    EngineString GetKey(const char* path) const;

protected:
    IFile* OpenFileOf(FileEntry& entry) override;

private:
    enum OpenState : int32_t
    {
        kOpenForReading = 1,
        kOpenForWriting = 2,
        kIdle = 8,
    };

    struct Node
    {
        MemoryFileData* data; // null for a directory
        DateTime modificationTime;
        int32_t openState;
    };

    typedef std::map<EngineString, Node*, std::less<EngineString>,
                     StlAllocator<std::pair<const EngineString, Node*>, kMemFile>>
        NodeMap;

    Node* FindNode(const EngineString& key);
    Node* CreateNode(const EngineString& key, bool isFile);
    void FreeNode(Node* node);
    static bool IsContentKey(const EngineString& directoryKey, const EngineString& key);
    MemoryFile* GetOpenFile(FileEntry& entry);

    NodeMap m_Nodes;
    Mutex m_Mutex;
    EngineString m_Prefix;
};

// The factory the root uses; RegisterMemoryFileSystem installs it. Call it before the
// root file system is created.
FileSystemHandler* CreateMemoryFileSystemHandler(const char* prefix);
void RegisterMemoryFileSystem();
