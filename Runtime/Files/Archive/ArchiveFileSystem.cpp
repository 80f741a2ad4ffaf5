/*
 * Serves files inside mounted archives through the file system interface, for reading only. Adding
 * a reader enters its directory into m_Nodes, a table from mount-relative path to reader and node,
 * and every path query turns its path into such a key and looks it up there. Open creates an
 * ArchiveReadFile that holds its own reference to the reader, so reads go straight to the archive
 * without the table. m_Mutex guards the table and the reader lists; the private helpers do not
 * lock and rely on their callers for it.
 */
#include "Runtime/Files/Archive/ArchiveFileSystem.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"

// ---------------------------------------------------------------------------------------
// ArchiveReadFile

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(nullptr), m_Node(node), m_Position(0)
{
    if (reader == nullptr)
        return;
    reader->AddRef();
    if (!reader->OpenFile())
    {
        reader->CloseFile();
        reader->Release(kMemFile);
        return;
    }
    m_Reader = reader;
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

// Gives back the open and the reference taken by the constructor. Clearing m_Reader makes a
// repeated call, or the destructor after it, do nothing.
bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        m_Reader->CloseFile();
        m_Reader->Release(kMemFile);
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    // Comes before the subtraction below, which would underflow for a position past the end. A
    // position exactly at the end passes and succeeds with zero bytes.
    if (m_Reader == nullptr || position > m_Node->size)
        return false;
    // Reads are cut at the end of the file: size 100, position 90 and a request for 50 give 10
    // bytes.
    const uint64_t wanted = std::min(size, m_Node->size - position);
    uint64_t read = 0;
    bool ok = true;
    if (wanted > 0)
        ok = m_Reader->Read(m_Node->offset + position, wanted, buffer, &read);
    // ReadAt moves the same position that Read and Seek use. After a failed archive read it stands
    // at the requested position, with zero bytes reported.
    m_Position = position + (ok ? read : 0);
    if (bytesRead != nullptr)
        *bytesRead = ok ? read : 0;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

// Accepts targets from zero up to and including the file size. A refused seek leaves the position
// unchanged.
bool ArchiveReadFile::Seek(int64_t offset, FileSeekOrigin origin)
{
    uint64_t base = 0;
    if (origin == kSeekEnd)
        base = m_Node->size;
    else if (origin == kSeekCurrent)
        base = m_Position;
    uint64_t target;
    if (offset < 0)
    {
        // Adding one before negating keeps the smallest int64_t from overflowing. For -5 this is
        // -(-4) + 1 = 5.
        const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
        if (back > base)
            return false;
        target = base - back;
    }
    else
    {
        target = base + static_cast<uint64_t>(offset);
        // An unsigned sum smaller than its base has wrapped around.
        if (target < base)
            return false;
    }
    if (target > m_Node->size)
        return false;
    m_Position = target;
    return true;
}

// ---------------------------------------------------------------------------------------
// ArchiveFileSystem

ArchiveFileSystem::ArchiveFileSystem(const char* mountName)
    : m_MountName(mountName != nullptr ? mountName : ""), m_Readers(kMemDynamicArray)
{
    // MakeRelative skips one slash after the name and Enumerate adds one, so the stored name must
    // not end in its own: "data/" becomes "data".
    if (!m_MountName.empty() && m_MountName[m_MountName.size() - 1] == '/')
        m_MountName.resize(m_MountName.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    // The nodes point into the readers' directories, so they go before the readers are released.
    // Only readers from MountArchive are released here; those passed to AddArchive take no
    // reference and must be kept alive by their owner until removed.
    m_Nodes.clear();
    m_Readers.clear();
    for (auto& pair : m_Mounted)
        pair.second->Release(kMemFile);
    m_Mounted.clear();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountPrefix)
{
    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(archivePath, 0) != kArchiveReadOk)
    {
        reader->Release(kMemFile);
        return false;
    }
    // The prefix has to be set before AddReader, which builds the table keys from it.
    reader->SetMountPrefix(mountPrefix);
    {
        Mutex::AutoLock lock(m_Mutex);
        // The path is the key, so mounting the same archive path twice fails and leaves the first
        // mount in place. On success m_Mounted keeps the reader's reference until destruction.
        if (!m_Mounted.emplace(EngineString(archivePath), reader).second)
        {
            reader->CloseFile();
            reader->Release(kMemFile);
            return false;
        }
        AddReader(reader);
    }
    // The table needs only the directory; each ArchiveReadFile opens the archive again for itself.
    reader->CloseFile();
    return true;
}

bool ArchiveFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    AddReader(reader);
    return true;
}

bool ArchiveFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    RemoveReader(reader);
    return true;
}

bool ArchiveFileSystem::HasArchives()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Readers.empty();
}

void ArchiveFileSystem::AddReader(ArchiveStorageReader* reader)
{
    if (reader == nullptr)
        return;
    m_Readers.push_back(reader);
    // Prefix and path are joined without a separator, so a prefix must bring its own slash:
    // "base/" and "a.txt" give "base/a.txt". A path that is already in the table now leads to the
    // reader added last.
    for (const ArchiveNode& node : reader->GetDirectory())
        m_Nodes[reader->GetMountPrefix() + node.path] = NodeRef{reader, &node};
}

void ArchiveFileSystem::RemoveReader(ArchiveStorageReader* reader)
{
    auto it = std::find(m_Readers.begin(), m_Readers.end(), reader);
    if (it == m_Readers.end())
        return;
    for (const ArchiveNode& node : reader->GetDirectory())
        m_Nodes.erase(reader->GetMountPrefix() + node.path);
    m_Readers.erase(it);
}

// Cuts the mount name by length, so a path that counts as absolute must begin with it: under
// "data", "data/a/b" becomes "a/b". Other paths stay as they are, and null gives an empty key.
EngineString ArchiveFileSystem::MakeRelative(const char* path) const
{
    if (path == nullptr)
        return EngineString();
    if (IsAbsolutePathText(path))
    {
        path += m_MountName.size();
        if (*path == '/')
            ++path;
    }
    return EngineString(path);
}

// The result points into m_Nodes, so use it only while m_Mutex is held.
const ArchiveFileSystem::NodeRef* ArchiveFileSystem::FindNode(const char* path) const
{
    NodeMap::const_iterator it = m_Nodes.find(MakeRelative(path));
    return it != m_Nodes.end() ? &it->second : nullptr;
}

bool ArchiveFileSystem::Open(FileEntry& entry, FilePermission permission, int32_t)
{
    if (permission != kFileRead)
        return false;
    ArchiveReadFile* file;
    {
        Mutex::AutoLock lock(m_Mutex);
        const NodeRef* ref = FindNode(entry.GetPath());
        if (ref == nullptr)
            return false;
        // Created under the lock so that the reader cannot be removed between the lookup and the
        // file taking its reference.
        file = TALVO_NEW(ArchiveReadFile, kMemFile)(ref->reader, ref->node);
    }
    if (!file->IsOpen())
    {
        TALVO_DELETE(file, kMemFile);
        entry.SetError(kFileErrorFailed);
        return false;
    }
    entry.SetHandlers(this, this);
    entry.SetOpenFile(file);
    entry.SetError(kFileErrorNone);
    return true;
}

namespace
{
ArchiveReadFile* OpenArchiveFile(FileEntry& entry)
{
    // The cast is unchecked: the entry's open file must be one that ArchiveFileSystem::Open put
    // there.
    return static_cast<ArchiveReadFile*>(entry.GetOpenFile());
}
} // namespace

IFile* ArchiveFileSystem::OpenFileOf(FileEntry& entry)
{
    return OpenArchiveFile(entry);
}

bool ArchiveFileSystem::Close(FileEntry& entry)
{
    ArchiveReadFile* file = OpenArchiveFile(entry);
    if (file == nullptr)
        return false;
    // Deleting the file releases its hold on the reader. The entry's pointer is cleared below, so
    // a second Close returns false.
    TALVO_DELETE(file, kMemFile);
    entry.SetError(kFileErrorNone);
    entry.SetOpenFile(nullptr);
    return true;
}

// An open file answers without the lock. Otherwise the table is asked, and an unknown path gives
// 0, just like an empty file.
uint64_t ArchiveFileSystem::Size(FileEntry& entry)
{
    if (ArchiveReadFile* file = OpenArchiveFile(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    const NodeRef* ref = FindNode(entry.GetPath());
    return ref != nullptr ? ref->node->size : 0;
}

bool ArchiveFileSystem::HandlesPath(const char* path)
{
    return IsAbsolutePath(path);
}

EngineString ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathComponent(m_MountName, path != nullptr ? path : "");
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    return IsAbsolutePathText(path);
}

void ArchiveFileSystem::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

bool ArchiveFileSystem::GetParentDirectory(const char* path, EngineString& out)
{
    // Written even when the parent is not in the table and the result is false.
    out = GetParentPath(path != nullptr ? path : "");
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(out.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const NodeRef* ref = FindNode(entry.GetPath());
    return ref != nullptr && (ref->node->flags & kNodeDirectory) != 0;
}

bool ArchiveFileSystem::Move(FileEntry& from, FileEntry&)
{
    from.SetError(kFileErrorNotSupported);
    return false;
}

bool ArchiveFileSystem::Exists(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(entry.GetPath()) != nullptr;
}

// Appends to the listing without clearing it. Relies on m_Nodes iterating in key order, so that
// everything starting with the directory's path follows its own node in one run. A directory other
// than the root must have a node itself, or the call fails.
bool ArchiveFileSystem::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive,
                                  int64_t*, int32_t flags)
{
    EngineString relative = MakeRelative(directory.GetPath());
    if (!relative.empty() && relative[relative.size() - 1] == '/')
        relative.resize(relative.size() - 1);
    const bool withMountName = IsAbsolutePath(directory.GetPath());

    Mutex::AutoLock lock(m_Mutex);
    NodeMap::const_iterator it;
    if (relative.empty())
        it = m_Nodes.begin();
    else
    {
        it = m_Nodes.find(relative);
        if (it == m_Nodes.end())
            return false;
        ++it;
    }
    const size_t childStart = relative.empty() ? 0 : relative.size() + 1;
    for (; it != m_Nodes.end(); ++it)
    {
        const EngineString& key = it->first;
        // The first key without the prefix ends the run. Keys that only share the prefix are
        // skipped below instead, because "dir.txt" sorts before "dir/x" and stopping there would
        // lose the children.
        if (key.size() < relative.size() || memcmp(key.data(), relative.data(), relative.size()) != 0)
            break;
        // Only entries below the directory: "dir/x", not "dirt".
        if (!relative.empty() && (key.size() <= relative.size() || key[relative.size()] != '/'))
            continue;
        // For "dir" the child part starts at 4, so "dir/x" has no further slash and is kept, while
        // "dir/sub/x" is listed only when recursive.
        if (!recursive && strchr(key.c_str() + childStart, '/') != nullptr)
            continue;
        FileEntryInfo info;
        // Results take the form of the question: absolute when the directory was given as
        // absolute, relative otherwise.
        const EngineString path = withMountName ? m_MountName + "/" + key : key;
        // Longer paths are cut, and the terminator comes on top, so info.path needs room for
        // kMaxFilePathLength + 1 characters.
        const size_t length = std::min(path.size(), kMaxFilePathLength);
        memcpy(info.path, path.data(), length);
        info.path[length] = '\0';
        info.isDirectory = (it->second.node->flags & kNodeDirectory) != 0;
        if (flags != 0)
        {
            const char* slash = strrchr(info.path, '/');
            if (!ShouldKeepEnumeratedEntry(slash != nullptr ? slash + 1 : info.path, info.isDirectory, false, flags))
                continue;
        }
        listing.push_back(info);
    }
    return true;
}

// Mounts with an empty prefix, so the archive's paths lie directly under the data folder. Returns
// null when the archive cannot be mounted.
FileSystemHandler* CreatePlayerDataArchiveHandler(const char* dataFolder, const char* archivePath)
{
    ArchiveFileSystem* handler = TALVO_NEW(ArchiveFileSystem, kMemFile)(dataFolder);
    if (!handler->MountArchive(archivePath, ""))
    {
        TALVO_DELETE(handler, kMemFile);
        return nullptr;
    }
    return handler;
}

void RegisterArchiveFileSystem()
{
    SetPlayerDataArchiveFactory(&CreatePlayerDataArchiveHandler);
}
