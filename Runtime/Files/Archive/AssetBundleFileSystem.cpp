/*
 * Routes paths below a prefix to the archives of loaded bundles. MountArchive puts this handler
 * into the root file system and passes readers to an ArchiveFileSystem made on first need;
 * UnmountArchive takes the handler out again once no archive is left. AttachEntry binds entries
 * straight to the handler that serves them. One shared instance is built on demand and destroyed
 * through a registered cleanup or an explicit call.
 */
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace
{
AssetBundleFileSystem* gAssetBundleFileSystem = nullptr;

void CleanupAssetBundleFileSystem(void*)
{
    DestroyAssetBundleFileSystem();
}

InitCleanupRegistration gAssetBundleFileSystemCleanup(nullptr, &CleanupAssetBundleFileSystem, 0);
} // namespace

AssetBundleFileSystem::AssetBundleFileSystem(const char* prefix)
    : m_ArchiveFileSystem(nullptr), m_Prefix(prefix != nullptr ? prefix : ""), m_Mounted(false)
{
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    // Unmounting comes first, so that the root does not keep a pointer to a handler being
    // destroyed.
    if (m_Mounted && GetFileSystem() != nullptr)
        GetFileSystem()->Unmount(this);
    if (m_ArchiveFileSystem != nullptr)
        TALVO_DELETE(m_ArchiveFileSystem, kMemFile);
}

bool AssetBundleFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    // Without a root file system the reader is still added and m_Mounted stays false, so a later
    // call tries the mount again.
    if (!m_Mounted && GetFileSystem() != nullptr)
    {
        GetFileSystem()->Mount(this);
        m_Mounted = true;
    }
    if (m_ArchiveFileSystem == nullptr)
        m_ArchiveFileSystem = TALVO_NEW(ArchiveFileSystem, kMemFile)(m_Prefix.c_str());
    // When adding fails, the mount is undone unless other archives are still held.
    const bool added = m_ArchiveFileSystem->AddArchive(reader);
    if (!added)
        UnmountWhenEmpty();
    return added;
}

void AssetBundleFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    if (m_ArchiveFileSystem == nullptr)
        return;
    m_ArchiveFileSystem->RemoveArchive(reader);
    UnmountWhenEmpty();
}

void AssetBundleFileSystem::UnmountWhenEmpty()
{
    // The emptied ArchiveFileSystem is kept for the next bundle; just the mount ends.
    if (m_Mounted && m_ArchiveFileSystem != nullptr && !m_ArchiveFileSystem->HasArchives())
    {
        if (GetFileSystem() != nullptr)
            GetFileSystem()->Unmount(this);
        m_Mounted = false;
    }
}

bool AssetBundleFileSystem::HandlesPath(const char* path)
{
    return IsAbsolutePath(path);
}

bool AssetBundleFileSystem::IsAbsolutePath(const char* path)
{
    // Case-sensitive prefix test: with "archive:/", "archive:/a/b" matches and "Archive:/a/b" does
    // not. Null is not absolute.
    return path != nullptr && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

EngineString AssetBundleFileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return EngineString(path);
    return AppendPathComponent(m_Prefix, path != nullptr ? path : "");
}

void AssetBundleFileSystem::AttachEntry(FileEntry& entry)
{
    // Entries are served by the archive file system (or the local files before any bundle
    // was added); this handler is not involved after attaching.
    FileSystemHandler* handler = m_ArchiveFileSystem;
    if (handler == nullptr && GetFileSystem() != nullptr)
        handler = GetFileSystem()->GetLocalFileSystem();
    if (handler != nullptr)
        handler->AttachEntry(entry);
}

bool AssetBundleFileSystem::Lock(FileEntry& entry, FileLockMode)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

AssetBundleFileSystem* GetAssetBundleFileSystem()
{
    if (gAssetBundleFileSystem == nullptr)
        gAssetBundleFileSystem = TALVO_NEW(AssetBundleFileSystem, kMemFile)("archive:/");
    return gAssetBundleFileSystem;
}

void DestroyAssetBundleFileSystem()
{
    if (gAssetBundleFileSystem != nullptr)
        TALVO_DELETE(gAssetBundleFileSystem, kMemFile);
    // Cleared so that a second call does nothing and a later GetAssetBundleFileSystem builds a new
    // instance.
    gAssetBundleFileSystem = nullptr;
}
