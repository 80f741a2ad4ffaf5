/*
 * Serves read-only files out of the platform's data assets, for paths that begin with the
 * handler's prefix. Open strips the prefix, looks the asset up by the remaining name and stores a
 * small state object on the file entry; reading, seeking and closing all go through that object. A
 * single check decides whether an entry's state belongs to this handler, and each operation on an
 * open file starts with it. Mounting creates one process-wide handler and unmounting destroys it.
 * Operations that assets cannot support fail with a not-supported error on the entry.
 */
#include "Runtime/Platform/iOS/AssetCatalogFileSystem.h"

#include <cstring>
#include <memory>

#include "Platform/DataAsset/DataAsset.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"

// Per-file state, created by Open and destroyed by Close, which also frees the asset it owns. The
// length is taken once at opening, so bounds checks need not ask the asset again.
struct AssetCatalogFileSystemHandler::OpenAsset
{
    AssetCatalogFileSystemHandler* owner;
    std::unique_ptr<dataasset::DataAsset> asset;
    uint64_t length;
    uint64_t position;
};

namespace
{
AssetCatalogFileSystemHandler* gAssetCatalog = nullptr;

// Null covers both a system without data assets and a name that is not in the catalog. The caller
// owns the result.
std::unique_ptr<dataasset::DataAsset> LookUpDataAsset(const EngineString& name)
{
    if (!dataasset::IsDataAssetAvailable())
    {
        PrintConsole("Asset catalog file system is since iOS9 (path: \"%s\")", name.c_str());
        return nullptr;
    }
    return dataasset::DataAsset::CreateWithName(name.c_str());
}
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix)
    : m_Prefix(prefix != nullptr ? prefix : "")
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

EngineString AssetCatalogFileSystemHandler::GetAssetName(const char* path) const
{
    if (path == nullptr)
        return EngineString();
    return EngineString(SkipPathPrefix(path, m_Prefix.c_str(), m_Prefix.size(), true));
}

// The handler is compared before the cast, because the stored pointer can be read as an OpenAsset
// only if this class put it there. Null therefore means closed or foreign, and callers treat both
// alike.
AssetCatalogFileSystemHandler::OpenAsset* AssetCatalogFileSystemHandler::OpenAssetOf(FileEntry& entry)
{
    // Only state this handler stored counts: another handler's open file is not ours.
    if (entry.GetAccessorHandler() != this)
        return nullptr;
    OpenAsset* open = static_cast<OpenAsset*>(entry.GetOpenFile());
    return open != nullptr && open->owner == this ? open : nullptr;
}

bool AssetCatalogFileSystemHandler::Open(FileEntry& entry, FilePermission permission, int32_t option)
{
    if (permission != kFileRead)
    {
        entry.SetError(kFileErrorAccessDenied);
        return false;
    }
    if (OpenAssetOf(entry) != nullptr)
    {
        // Opening twice would lose the first state.
        entry.SetError(kFileErrorFailed);
        return false;
    }
    // Looked up before any state is allocated, so a missing asset leaves the entry with nothing
    // but an error.
    std::unique_ptr<dataasset::DataAsset> asset = LookUpDataAsset(GetAssetName(entry.GetPath()));
    if (asset == nullptr)
    {
        entry.SetError(kFileErrorNotFound);
        return false;
    }
    OpenAsset* open = TALVO_NEW(OpenAsset, kMemFile)();
    open->owner = this;
    // Has to come before the move below, which leaves the local pointer empty.
    open->length = asset->Length();
    open->position = 0;
    open->asset = std::move(asset);
    entry.SetOpenFile(open);
    // Needed for the later calls: OpenAssetOf rejects an entry whose accessor handler is not this
    // object.
    entry.SetHandlers(this, this);
    entry.SetError(kFileErrorNone);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                           uint64_t* bytesRead)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    // Short reads succeed. With a length of 10, asking for 5 bytes at position 8 gives 2, and
    // asking at 12 gives 0. Testing the position first also keeps the subtraction from wrapping.
    const uint64_t n = position >= open->length ? 0 : std::min(size, open->length - position);
    // A read that comes to zero bytes needs no buffer and does not touch the asset.
    if (n > 0 && (buffer == nullptr || !open->asset->GetBytes(buffer, position, n)))
    {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        entry.SetError(kFileErrorFailed);
        return false;
    }
    if (bytesRead != nullptr)
        *bytesRead = n;
    // A positioned read moves the file position too, so a following Read continues from where this
    // one ended.
    open->position = position + n;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    return ReadAt(entry, open->position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Close(FileEntry& entry)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    // Uses the same memory label as the allocation in Open. Clearing the entry's pointer
    // afterwards makes a second Close return false instead of freeing twice.
    TALVO_DELETE(open, kMemFile);
    entry.SetOpenFile(nullptr);
    entry.SetError(kFileErrorNone);
    return true;
}

// A target outside 0 to length is refused and leaves the position unchanged. Landing exactly on
// the length is allowed, and the next read then returns 0 bytes.
bool AssetCatalogFileSystemHandler::Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    OpenAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    // Worked out in signed 128-bit so that no offset can wrap around.
    __int128 target;
    if (origin == kSeekBegin)
        target = offset;
    else if (origin == kSeekCurrent)
        target = static_cast<__int128>(open->position) + offset;
    else if (origin == kSeekEnd)
        target =
            offset > 0 ? static_cast<__int128>(open->length) - offset : static_cast<__int128>(open->length) + offset;
    else
    {
        // An origin that is none of the three rewinds to the start and counts as success.
        open->position = 0;
        return true;
    }
    if (target < 0 || target > static_cast<__int128>(open->length))
        return false;
    open->position = static_cast<uint64_t>(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FileEntry& entry)
{
    OpenAsset* open = OpenAssetOf(entry);
    return open != nullptr ? open->position : 0;
}

// Works on closed entries as well, at the cost of a lookup. A missing asset and an empty one both
// give 0.
uint64_t AssetCatalogFileSystemHandler::Size(FileEntry& entry)
{
    if (OpenAsset* open = OpenAssetOf(entry))
        return open->length;
    std::unique_ptr<dataasset::DataAsset> asset = LookUpDataAsset(GetAssetName(entry.GetPath()));
    return asset != nullptr ? asset->Length() : 0;
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path)
{
    return IsAbsolutePath(path);
}

EngineString AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return AppendPathComponent(m_Prefix.c_str(), path != nullptr ? path : "");
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path)
{
    // An empty prefix has to be ruled out, since comparing zero characters would match every path.
    return path != nullptr && !m_Prefix.empty() && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

void AssetCatalogFileSystemHandler::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

bool AssetCatalogFileSystemHandler::IsSpecialEntry(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool AssetCatalogFileSystemHandler::IsSymLink(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

DateTime AssetCatalogFileSystemHandler::GetModificationTime(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return DateTime();
}

bool AssetCatalogFileSystemHandler::IsLocked(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool AssetCatalogFileSystemHandler::DiscardEntry(FileEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadLink(FileEntry& entry, FileEntry& out)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool AssetCatalogFileSystemHandler::Copy(FileEntry& from, FileEntry& to)
{
    from.SetError(kFileErrorNotSupported);
    return false;
}

bool AssetCatalogFileSystemHandler::Move(FileEntry& from, FileEntry& to)
{
    from.SetError(kFileErrorNotSupported);
    return false;
}

bool AssetCatalogFileSystemHandler::ExistsForMode(FileEntry& entry, int32_t mode)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool AssetCatalogFileSystemHandler::QueryEntryState(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool AssetCatalogFileSystemHandler::Exists(FileEntry& entry)
{
    // Creates the asset object just to see whether it can be found, then drops it; the entry's
    // error is left as it was.
    return LookUpDataAsset(GetAssetName(entry.GetPath())) != nullptr;
}

// Does nothing when already mounted, or when there is no file system yet, so it can be called
// again later.
void MountAssetCatalogFileSystem()
{
    FileSystem* fileSystem = GetFileSystem();
    if (gAssetCatalog != nullptr || fileSystem == nullptr)
        return;
    gAssetCatalog = TALVO_NEW(AssetCatalogFileSystemHandler, kMemPermanent)("res:");
    fileSystem->Mount(gAssetCatalog);
}

void UnmountAssetCatalogFileSystem()
{
    if (gAssetCatalog == nullptr)
        return;
    // Unmounted before it is deleted, so the file system does not keep a pointer to a dead
    // handler. The handler is freed even if the file system is already gone.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Unmount(gAssetCatalog);
    TALVO_DELETE(gAssetCatalog, kMemPermanent);
    // Cleared so that a later mount creates a new handler.
    gAssetCatalog = nullptr;
}

AssetCatalogFileSystemHandler* GetAssetCatalogFileSystem()
{
    return gAssetCatalog;
}
