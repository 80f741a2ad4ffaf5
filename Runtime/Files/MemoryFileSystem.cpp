/*
 * Serves files held in memory as a file system of its own, recognized by a path prefix. A path is
 * turned into a key, and one sorted map leads from keys to nodes; a node with data is a file, one
 * without is a directory, and nesting exists only in the keys. Opening a file puts a MemoryFile
 * with its own reference to the node's data into the entry, so contents outlive a deleted node
 * until the last file closes. m_Mutex guards the map and the nodes; the node helpers do not lock
 * it themselves.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"

MemoryFileSystem::MemoryFileSystem(const char* prefix) : m_Prefix(prefix != nullptr ? prefix : "")
{
    if (!m_Prefix.empty() && m_Prefix[m_Prefix.size() - 1] == '/')
        m_Prefix.resize(m_Prefix.size() - 1);
    // The root directory has the empty key. It must exist for Enumerate and GetParentDirectory to
    // succeed at the top level, and Delete refuses to remove it.
    CreateNode(EngineString(), false);
}

MemoryFileSystem::~MemoryFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto& pair : m_Nodes)
        FreeNode(pair.second);
    m_Nodes.clear();
}

// Names match without regard to ASCII case. With the prefix "mem:", both "mem:/Data/A.txt/" and
// "data/a.txt" give "data/a.txt"; null gives the root's empty key. Needs no lock, as m_Prefix does
// not change after construction.
EngineString MemoryFileSystem::GetKey(const char* path) const
{
    if (path == nullptr)
        return EngineString();
    // Only a leading prefix names this file system: "x/mem:/y" is a local path.
    const char* rest = SkipPathPrefix(path, m_Prefix.c_str(), m_Prefix.size(), true);
    while (*rest == '/')
        ++rest;
    EngineString key(rest);
    if (!key.empty() && key[key.size() - 1] == '/')
        key.resize(key.size() - 1);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

MemoryFileSystem::Node* MemoryFileSystem::FindNode(const EngineString& key)
{
    NodeMap::iterator it = m_Nodes.find(key);
    return it != m_Nodes.end() ? it->second : nullptr;
}

// Returns an existing node whatever its kind, so a caller that needs a file must check its data.
// Parent directories are not created.
MemoryFileSystem::Node* MemoryFileSystem::CreateNode(const EngineString& key, bool isFile)
{
    if (Node* existing = FindNode(key))
        return existing;
    Node* node = TALVO_NEW(Node, kMemFile)();
    node->data = isFile ? TALVO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kMemoryFileBlockSize) : nullptr;
    node->openState = kIdle;
    m_Nodes.emplace(key, node);
    return node;
}

// Gives up only the node's own reference; open files hold theirs. Taking the node out of the map
// is left to the caller.
void MemoryFileSystem::FreeNode(Node* node)
{
    if (node->data != nullptr)
        node->data->Release(kMemFile);
    TALVO_DELETE(node, kMemFile);
}

// True at any depth below the directory, but not for the directory itself. For "ab", "ab/c" passes
// (size 4 > 3, '/' at index 2) and "abc/d" does not. The size test comes first so that the index
// and the memcmp stay within key.
bool MemoryFileSystem::IsContentKey(const EngineString& directoryKey, const EngineString& key)
{
    if (directoryKey.empty())
        return !key.empty();
    return key.size() > directoryKey.size() + 1 && key[directoryKey.size()] == '/' &&
           memcmp(key.data(), directoryKey.data(), directoryKey.size()) == 0;
}

MemoryFile* MemoryFileSystem::GetOpenFile(FileEntry& entry)
{
    return static_cast<MemoryFile*>(entry.GetOpenFile());
}

IFile* MemoryFileSystem::OpenFileOf(FileEntry& entry)
{
    return GetOpenFile(entry);
}

bool MemoryFileSystem::Open(FileEntry& entry, FilePermission permission, int32_t option)
{
    const EngineString key = GetKey(entry.GetPath());
    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (permission == kFileRead)
        {
            Node* node = FindNode(key);
            if (node == nullptr || (node->data != nullptr && node->openState == kOpenForWriting))
                return false;
            node->openState = kOpenForReading;
            file = TALVO_NEW(MemoryFile, kMemFile)(kMemFile, node->data, kFileRead);
        }
        else if (permission == kFileWrite || permission == kFileReadWrite || permission == kFileAppend)
        {
            Node* node = CreateNode(key, true);
            // A second writer is turned away, but files already open for reading are no obstacle,
            // and they see the writer's changes because the data is shared. The null test catches
            // a directory of that name.
            if (node->data == nullptr || node->openState == kOpenForWriting)
                return false;
            node->openState = kOpenForWriting;
            file = TALVO_NEW(MemoryFile, kMemFile)(kMemFile, node->data, permission);
            bool ready = true;
            // Write mode drops the old contents, append starts at the end, and read-write keeps
            // the contents and starts at 0.
            if (permission == kFileWrite)
                ready = file->SetLength(0);
            else if (permission == kFileAppend)
                ready = file->Seek(0, kSeekEnd);
            if (!ready)
                file->Close();
        }
        else
            return false;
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

bool MemoryFileSystem::Close(FileEntry& entry)
{
    MemoryFile* file = GetOpenFile(entry);
    if (file == nullptr)
        return false;
    // Must come before the count is read below, because the file's destructor releases its
    // reference.
    TALVO_DELETE(file, kMemFile);
    entry.SetError(kFileErrorNone);
    entry.SetOpenFile(nullptr);
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(GetKey(entry.GetPath()));
    // A count of 1 is the node's own reference, so no open file is left. With two readers, the
    // first Close sees 2 and keeps the state, the second sees 1 and resets it.
    if (node != nullptr && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->openState = kIdle;
    return true;
}

uint64_t MemoryFileSystem::Size(FileEntry& entry)
{
    // An open file answers for itself, so its size is still available after its node was deleted
    // or moved.
    if (MemoryFile* file = GetOpenFile(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(GetKey(entry.GetPath()));
    return node != nullptr && node->data != nullptr ? node->data->GetSize() : 0;
}

bool MemoryFileSystem::HandlesPath(const char* path)
{
    return IsAbsolutePath(path);
}

EngineString MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathComponent(m_Prefix, path != nullptr ? path : "");
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && !m_Prefix.empty() && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

void MemoryFileSystem::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

void MemoryFileSystem::DetachEntry(FileEntry&)
{
}

bool MemoryFileSystem::GetParentDirectory(const char* path, EngineString& out)
{
    out = GetParentPath(path != nullptr ? path : "");
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(GetKey(out.c_str())) != nullptr;
}

const char* MemoryFileSystem::LastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool MemoryFileSystem::IsDirectory(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(GetKey(entry.GetPath()));
    return node != nullptr && node->data == nullptr;
}

DateTime MemoryFileSystem::GetModificationTime(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(GetKey(entry.GetPath()));
    return node != nullptr ? node->modificationTime : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(GetKey(entry.GetPath()));
    return node != nullptr && node->data != nullptr && node->openState == kOpenForWriting;
}

bool MemoryFileSystem::CreateAsFile(FileEntry& entry)
{
    const EngineString key = GetKey(entry.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(key) != nullptr)
        return false;
    CreateNode(key, true);
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(FileEntry& entry)
{
    const EngineString key = GetKey(entry.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(key) != nullptr)
        return false;
    CreateNode(key, false);
    return true;
}

bool MemoryFileSystem::Delete(FileEntry& entry, bool recursive)
{
    const EngineString key = GetKey(entry.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    if (key.empty())
        return false;
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        // Contents sort right after the directory: every key with "key/" in front.
        NodeMap::iterator first = std::next(it);
        NodeMap::iterator last = first;
        // Keys that merely begin with the same letters are walked over too: for "a", "a-b" sorts
        // before "a/c" because '-' is below '/'. IsContentKey then picks out the real contents.
        while (last != m_Nodes.end() && last->first.size() > key.size() &&
               memcmp(last->first.data(), key.data(), key.size()) == 0)
        {
            // This pass only checks, so a refused delete has changed nothing.
            if (IsContentKey(key, last->first))
            {
                if (!recursive)
                    return false;
            }
            ++last;
        }
        for (NodeMap::iterator content = first; content != last;)
        {
            if (IsContentKey(key, content->first))
            {
                FreeNode(content->second);
                content = m_Nodes.erase(content);
            }
            else
                ++content;
        }
        it = m_Nodes.find(key);
    }
    FreeNode(it->second);
    m_Nodes.erase(it);
    return true;
}

bool MemoryFileSystem::Lock(FileEntry&, FileLockMode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::QueryEntryState(FileEntry&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Move(FileEntry& from, FileEntry& to)
{
    const EngineString fromKey = GetKey(from.GetPath());
    const EngineString toKey = GetKey(to.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    if (fromKey.empty())
        return false;
    NodeMap::iterator fromIt = m_Nodes.find(fromKey);
    if (fromIt == m_Nodes.end() || fromIt->second->data == nullptr)
        return false;
    Node* source = fromIt->second;
    Node* target = FindNode(toKey);
    if (target != nullptr)
    {
        // Refuses a move onto itself, onto a directory (the root included) or onto a file open for
        // writing.
        if (target == source || target->data == nullptr || target->openState == kOpenForWriting)
            return false;
        target->data->Release(kMemFile);
    }
    else
        target = CreateNode(toKey, false);
    // The reference travels with the pointer, without AddRef or Release. A new target is created
    // without data, since fresh data would be overwritten here and leak.
    target->data = source->data;
    source->data = nullptr;
    TALVO_DELETE(source, kMemFile);
    m_Nodes.erase(fromIt);
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive,
                                 int64_t*, int32_t flags)
{
    // Listed paths carry the prefix only if the directory was given with it. The names come from
    // the keys, so they are in lower case.
    const bool withPrefix = IsAbsolutePath(directory.GetPath());
    const EngineString key = GetKey(directory.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    for (++it; it != m_Nodes.end(); ++it)
    {
        const EngineString& candidate = it->first;
        // Keys are sorted, so the first one that does not begin with key ends the search.
        if (!key.empty() &&
            (candidate.size() <= key.size() || memcmp(candidate.data(), key.data(), key.size()) != 0))
            break;
        if (!IsContentKey(key, candidate))
            continue;
        // Start of the part below the directory: for "a" and "a/b/c" it is 2, and the '/' left in
        // "b/c" marks a deeper entry.
        const size_t nameStart = key.empty() ? 0 : key.size() + 1;
        if (!recursive && strchr(candidate.c_str() + nameStart, '/') != nullptr)
            continue;

        FileEntryInfo info;
        EngineString path = withPrefix ? m_Prefix + "/" + candidate : candidate;
        const size_t length = path.size() < kMaxFilePathLength ? path.size() : kMaxFilePathLength;
        memcpy(info.path, path.data(), length);
        info.path[length] = '\0';
        info.isDirectory = it->second->data == nullptr;
        info.modificationTime = it->second->modificationTime;
        if (flags != 0 && !ShouldKeepEnumeratedEntry(LastPathComponent(info.path), info.isDirectory, false, flags))
            continue;
        // Added after whatever listing already holds; it is not cleared here.
        listing.push_back(info);
    }
    return true;
}

bool MemoryFileSystem::Exists(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(GetKey(entry.GetPath())) != nullptr;
}

FileSystemHandler* CreateMemoryFileSystemHandler(const char* prefix)
{
    return TALVO_NEW(MemoryFileSystem, kMemFile)(prefix);
}

void RegisterMemoryFileSystem()
{
    SetMemoryFileSystemFactory(&CreateMemoryFileSystemHandler);
}
