#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemTypes.h"

class FileSystemHandler;
class LocalFileSystemHandler;
class HandlerChain;

// Creates the archive handler of the player data: a handler over dataFolder that has
// mounted the archive at archivePath, allocated with TALVO_NEW under kMemFile (the file
// system destroys it with TALVO_DELETE). Null when the archive cannot be mounted.
typedef FileSystemHandler* (*PlayerDataArchiveFactory)(const char* dataFolder, const char* archivePath);
// Creates the in-memory file system for prefix ("mem:/"), allocated like the above.
typedef FileSystemHandler* (*MemoryFileSystemFactory)(const char* prefix);

// The archive and memory file systems register themselves here; until they do, mounting
// the player data archive fails and there is no memory file system.
void SetPlayerDataArchiveFactory(PlayerDataArchiveFactory factory);
void SetMemoryFileSystemFactory(MemoryFileSystemFactory factory);

// The root of the virtual file system: chooses the handler that owns a path.
//
// The mount list may change while other threads select handlers (asset bundles mount
// and unmount themselves at run time), so readers walk an immutable snapshot of it that
// is replaced as a whole under the mutex; a retired snapshot is freed once no reader can
// still be walking it.
class FileSystem
{
public:
    FileSystem();
    ~FileSystem();

    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The last mounted handler that takes the path, else the root handler.
    FileSystemHandler* FindHandler(const char* path);

    // Appends a handler (null is ignored). The file system does not own it.
    void Mount(FileSystemHandler* handler);
    // Removes every occurrence of the handler.
    void Unmount(FileSystemHandler* handler);

    // Puts the archive at archivePath in front of the local files. True when mounted now.
    bool MountPlayerDataArchive(const char* dataFolder, const char* archivePath);
    FileSystemHandler* GetPlayerDataArchive() const { return m_PlayerDataArchive; }

    // The memory file system, mounted on first use (null when none is registered).
    FileSystemHandler* AcquireMemoryFileSystem();

    EngineString MakeAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);

    bool Enumerate(const char* path, dynamic_array<FileEntryInfo>& listing, bool recursive, int32_t flags);
    bool DeletePath(const char* path, bool recursive);

    static EngineString GetCurrentDirectory();
    // Returns the previous value; keeps at most 1039 characters of the new one.
    static EngineString SetCurrentDirectory(const char* path);

    FileSystemHandler* GetRootHandler() const { return m_RootHandler.load(std::memory_order_acquire); }
    LocalFileSystemHandler* GetLocalFileSystem() const { return m_LocalHandler; }
    EngineString GetLastErrorText();
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes);

    // Copy of the mounted handlers in mount order.
    dynamic_array<FileSystemHandler*> GetMountedHandlers();

private:
    struct MountList
    {
        size_t count;
        MountList* nextRetired;
        FileSystemHandler* handlers[1];
    };

    // Readers pin the current snapshot for as long as they walk it.
    class ReadScope
    {
    public:
        explicit ReadScope(FileSystem& fs);
        ~ReadScope();
        const MountList* list;

    private:
        FileSystem& m_FileSystem;
    };

    static MountList* AllocateMountList(size_t count);
    void PublishMountList(MountList* list);
    void FreeRetiredMountLists();

    std::atomic<FileSystemHandler*> m_RootHandler;
    LocalFileSystemHandler* m_LocalHandler;
    FileSystemHandler* m_PlayerDataArchive;
    HandlerChain* m_PlayerDataChain;
    FileSystemHandler* m_MemoryFileSystem;

    std::atomic<MountList*> m_MountList;
    std::atomic<int32_t> m_ActiveReaders;
    MountList* m_RetiredLists;
    int32_t m_MemoryFileSystemUseCount;
    // Guards the use count and every change of the mount list.
    Mutex m_Mutex;
};

void CreateFileSystem();
void DestroyFileSystem();
FileSystem* GetFileSystem();
