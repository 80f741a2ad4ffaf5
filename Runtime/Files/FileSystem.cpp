/*
 * Routes paths to the handlers that serve them. A lookup walks the mounted handlers from newest to
 * oldest and falls back to the root handler, which is the local file system until
 * MountPlayerDataArchive replaces it with a chain of archive and local files. Readers of the mount
 * list take no lock: ReadScope counts them and loads the current list, while Mount and Unmount
 * build a new list under m_Mutex and swap it in. Replaced lists wait on m_RetiredLists until a
 * later check finds no reader active.
 */
#include "Runtime/Files/FileSystem.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace
{
std::atomic<FileSystem*> gFileSystem{nullptr};
std::atomic<PlayerDataArchiveFactory> gPlayerDataArchiveFactory{nullptr};
std::atomic<MemoryFileSystemFactory> gMemoryFileSystemFactory{nullptr};

// The current directory: a fixed buffer so that no static constructor allocates. Guarded
// because any thread may make a relative path absolute while start-up changes it.
char gCurrentDirectory[kFilePathBufferSize] = "";

// A function-local static is built on first use, and the language makes that first use safe
// between threads.
Mutex& CurrentDirectoryMutex()
{
    static Mutex mutex;
    return mutex;
}
} // namespace

// Read at each mount attempt, so it may be registered after the file system exists, as long as
// that is before MountPlayerDataArchive.
void SetPlayerDataArchiveFactory(PlayerDataArchiveFactory factory)
{
    gPlayerDataArchiveFactory.store(factory);
}

// Read once, in the FileSystem constructor: a factory registered after CreateFileSystem has no
// effect on that instance.
void SetMemoryFileSystemFactory(MemoryFileSystemFactory factory)
{
    gMemoryFileSystemFactory.store(factory);
}

FileSystem::ReadScope::ReadScope(FileSystem& fs) : m_FileSystem(fs)
{
    // The count must go up before the list is loaded. With sequentially consistent order, either
    // the publisher sees this reader and frees nothing, or the reader already loads the new list.
    m_FileSystem.m_ActiveReaders.fetch_add(1, std::memory_order_seq_cst);
    list = m_FileSystem.m_MountList.load(std::memory_order_seq_cst);
}

FileSystem::ReadScope::~ReadScope()
{
    m_FileSystem.m_ActiveReaders.fetch_sub(1, std::memory_order_seq_cst);
}

FileSystem::FileSystem()
    : m_RootHandler(nullptr), m_LocalHandler(nullptr), m_PlayerDataArchive(nullptr), m_PlayerDataChain(nullptr),
      m_MemoryFileSystem(nullptr), m_MountList(nullptr), m_ActiveReaders(0), m_RetiredLists(nullptr),
      m_MemoryFileSystemUseCount(0)
{
    m_LocalHandler = TALVO_NEW(LocalFileSystemiPhone, kMemFile)();
    m_RootHandler.store(m_LocalHandler);
    if (MemoryFileSystemFactory factory = gMemoryFileSystemFactory.load())
        m_MemoryFileSystem = factory("mem:/");
    // An empty list rather than null, so readers can use list->count without a test.
    m_MountList.store(AllocateMountList(0));
}

FileSystem::~FileSystem()
{
    // The player data archive may live in a memory file: it goes before the memory files.
    TALVO_DELETE(m_PlayerDataArchive, kMemFile);
    TALVO_DELETE(m_MemoryFileSystem, kMemFile);
    TALVO_DELETE(m_PlayerDataChain, kMemFile);
    TALVO_DELETE(m_LocalHandler, kMemFile);
    m_RootHandler.store(nullptr);

    // The lists are freed here without looking at m_ActiveReaders, so no other thread may still be
    // using the file system.
    MountList* list = m_MountList.exchange(nullptr);
    TALVO_FREE(kMemFile, list);
    while (m_RetiredLists != nullptr)
    {
        MountList* next = m_RetiredLists->nextRetired;
        TALVO_FREE(kMemFile, m_RetiredLists);
        m_RetiredLists = next;
    }
}

FileSystem::MountList* FileSystem::AllocateMountList(size_t count)
{
    // MountList already holds one handler slot, so only the others are added. With 8-byte
    // pointers, three handlers take 24 + 2 * 8 = 40 bytes; zero and one both take 24.
    const size_t bytes = sizeof(MountList) + (count > 0 ? count - 1 : 0) * sizeof(FileSystemHandler*);
    MountList* list = static_cast<MountList*>(TALVO_MALLOC(kMemFile, bytes));
    list->count = count;
    list->nextRetired = nullptr;
    list->handlers[0] = nullptr;
    return list;
}

// Call with m_Mutex held, or before other threads can mount: m_RetiredLists is a plain pointer.
// The list must be completely filled, because readers may walk it from the exchange on. If a
// reader is active, the old list stays retired until a later publish or the destructor.
void FileSystem::PublishMountList(MountList* list)
{
    MountList* old = m_MountList.exchange(list, std::memory_order_seq_cst);
    if (old != nullptr)
    {
        old->nextRetired = m_RetiredLists;
        m_RetiredLists = old;
    }
    FreeRetiredMountLists();
}

void FileSystem::FreeRetiredMountLists()
{
    // A reader that still walks a retired list registered itself before loading it, and
    // that load came before the list was replaced: when no reader is active now, none of
    // them can hold a retired list any more.
    if (m_ActiveReaders.load(std::memory_order_seq_cst) != 0)
        return;
    while (m_RetiredLists != nullptr)
    {
        MountList* next = m_RetiredLists->nextRetired;
        TALVO_FREE(kMemFile, m_RetiredLists);
        m_RetiredLists = next;
    }
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    {
        ReadScope scope(*this);
        // The index is unsigned, so it is tested before it is lowered: a count of 2 visits 1, then
        // 0, and a count of 0 visits nothing. Going backwards lets a later mount hide an earlier
        // one that takes the same path.
        for (size_t i = scope.list->count; i-- > 0;)
        {
            FileSystemHandler* handler = scope.list->handlers[i];
            // The scope pins the list, not the handlers in it. A handler must stay alive as long
            // as callers may still use the pointer returned here.
            if (handler->HandlesPath(path))
                return handler;
        }
    }
    return GetRootHandler();
}

void FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // The lock covers everything from this load to the publish; otherwise two mounts could copy
    // the same list and one handler would be lost. Duplicates are not filtered out.
    const MountList* current = m_MountList.load();
    MountList* list = AllocateMountList(current->count + 1);
    for (size_t i = 0; i < current->count; ++i)
        list->handlers[i] = current->handlers[i];
    list->handlers[current->count] = handler;
    PublishMountList(list);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    Mutex::AutoLock lock(m_Mutex);
    const MountList* current = m_MountList.load();
    // Published lists are never edited, so the survivors are counted first to size the new one.
    // Removing A from A, B, A keeps one and publishes B; a handler that is not mounted publishes
    // nothing.
    size_t kept = 0;
    for (size_t i = 0; i < current->count; ++i)
        kept += current->handlers[i] != handler ? 1 : 0;
    if (kept == current->count)
        return;
    MountList* list = AllocateMountList(kept);
    size_t out = 0;
    for (size_t i = 0; i < current->count; ++i)
    {
        if (current->handlers[i] != handler)
            list->handlers[out++] = current->handlers[i];
    }
    PublishMountList(list);
}

dynamic_array<FileSystemHandler*> FileSystem::GetMountedHandlers()
{
    dynamic_array<FileSystemHandler*> result(kMemFile);
    ReadScope scope(*this);
    for (size_t i = 0; i < scope.list->count; ++i)
        result.push_back(scope.list->handlers[i]);
    return result;
}

bool FileSystem::MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileEntry archive(archivePath);
    if (archive.GetPathHandler() == nullptr || !archive.Exists())
        return false;

    Mutex::AutoLock lock(m_Mutex);
    if (m_PlayerDataArchive != nullptr)
    {
        PrintConsole("Player data archive is already mounted!");
        return false;
    }

    PlayerDataArchiveFactory factory = gPlayerDataArchiveFactory.load();
    // Without a registered factory this ends like a failed mount: the root handler stays as it
    // was.
    FileSystemHandler* archiveFileSystem = factory != nullptr ? factory(dataFolder, archivePath) : nullptr;
    if (archiveFileSystem == nullptr)
    {
        PrintConsole("Failed to install Player data archive: %s!", archivePath);
        return false;
    }

    // The chain asks its last handler first: the archive, then the device.
    HandlerChain* chain = TALVO_NEW(HandlerChain, kMemFile)();
    chain->Add(m_LocalHandler);
    chain->Add(archiveFileSystem);
    m_PlayerDataArchive = archiveFileSystem;
    m_PlayerDataChain = chain;
    // Stored last, with release order: a thread that gets the chain through GetRootHandler also
    // sees both handlers added to it. Mounted handlers are still asked before this root.
    m_RootHandler.store(chain, std::memory_order_release);
    return true;
}

FileSystemHandler* FileSystem::AcquireMemoryFileSystem()
{
    bool mount = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The old count is compared, so the first call alone mounts and later ones just raise the
        // count.
        mount = m_MemoryFileSystemUseCount++ == 0 && m_MemoryFileSystem != nullptr;
        if (mount)
            Mount(m_MemoryFileSystem);
    }
    return m_MemoryFileSystem;
}

EngineString FileSystem::MakeAbsolutePath(const char* path)
{
    {
        ReadScope scope(*this);
        for (size_t i = scope.list->count; i-- > 0;)
        {
            // A path that a mounted handler calls absolute comes back unchanged; everything else
            // is resolved by the local handler, even when the archive chain is the root.
            if (scope.list->handlers[i]->IsAbsolutePath(path))
                return EngineString(path != nullptr ? path : "");
        }
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadScope scope(*this);
        for (size_t i = scope.list->count; i-- > 0;)
        {
            if (scope.list->handlers[i]->IsAbsolutePath(path))
                return true;
        }
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystem::Enumerate(const char* path, dynamic_array<FileEntryInfo>& listing, bool recursive, int32_t flags)
{
    FileSystemHandler* handler = FindHandler(path);
    if (handler == nullptr)
        return false;
    // The path is listed as given, without turning separators.
    FileEntry entry;
    entry.CopyPath(path);
    handler->AttachEntry(entry);
    // Attaching decides which handler the entry ends up with, so that one does the listing and not
    // necessarily the one found above.
    if (entry.GetPathHandler() == nullptr)
        return false;
    int64_t counter = 0;
    return entry.GetPathHandler()->Enumerate(entry, listing, recursive, &counter, flags);
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    FileEntry entry(path);
    if (entry.GetPathHandler() == nullptr)
        return false;
    return entry.GetPathHandler()->Delete(entry, recursive);
}

EngineString FileSystem::GetCurrentDirectory()
{
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    return EngineString(gCurrentDirectory);
}

EngineString FileSystem::SetCurrentDirectory(const char* path)
{
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    // Copied before the buffer is overwritten, so a caller can restore it later. A null path sets
    // an empty directory.
    EngineString previous(gCurrentDirectory);
    const char* source = path != nullptr ? path : "";
    size_t length = strnlen(source, kMaxFilePathLength);
    memcpy(gCurrentDirectory, source, length);
    gCurrentDirectory[length] = '\0';
    return previous;
}

EngineString FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

bool FileSystem::GetFreeDiskSpace(const char* path, uint64_t* bytes)
{
    return m_LocalHandler->GetFreeDiskSpace(path, bytes);
}

void CreateFileSystem()
{
    // A second call while an instance exists does nothing. The pointer is stored after
    // construction, so GetFileSystem answers null while the constructor runs.
    if (gFileSystem.load() == nullptr)
        gFileSystem.store(TALVO_NEW(FileSystem, kMemFile)());
}

void DestroyFileSystem()
{
    // Cleared before the delete, so entries given a path from here on find no file system. Entries
    // that hold one of its own handlers must be gone already, because their destructor calls the
    // path handler.
    FileSystem* fs = gFileSystem.exchange(nullptr);
    TALVO_DELETE(fs, kMemFile);
}

FileSystem* GetFileSystem()
{
    return gFileSystem.load(std::memory_order_acquire);
}
