/*
 * Presents a group of file system handlers as a single one by passing calls on to the entries of
 * m_Handlers. Yes/no requests go through AnyTrue and end at the first handler that returns true,
 * while facts about an existing entry, such as its size or time, come from the handler
 * FindExisting picks. Enumerate is different: it asks every handler and merges the answers. Calls
 * that need an open stream get fixed replies, and AttachEntry is what points an entry at the chain
 * in the first place.
 */
#include "Runtime/Files/HandlerChain.h"

#include <cstring>

#include "Runtime/Files/FileEntry.h"

HandlerChain::HandlerChain() : m_Handlers(kMemFile) {}

HandlerChain::~HandlerChain() = default;

// The pointer is stored as it is and dereferenced by later walks, so the handler must outlive the
// chain's use of it.
void HandlerChain::Add(FileSystemHandler* handler)
{
    m_Handlers.push_back(handler);
}

// A false result does not say whether a handler refused or failed; either way the next one is
// tried. The entry is shared by reference, so an error written by a failed handler stays on it for
// the next handler and the caller.
template <class Call>
bool HandlerChain::AnyTrue(Call call)
{
    // The test runs before the decrement: three handlers are visited as 2, 1, 0, and an empty
    // array never enters the loop, so the unsigned index is never used after wrapping.
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (call(m_Handlers[i]))
            return true;
    }
    return false;
}

FileSystemHandler* HandlerChain::FindExisting(FileEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    }
    return nullptr;
}

// Exists is not consulted first. In a mode that creates files, the first handler able to create
// the file takes it, even if a handler added earlier already holds one at that path.
bool HandlerChain::Open(FileEntry& entry, FilePermission permission, int32_t option)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Open(entry, permission, option); });
}

// After Open the entry's accessor handler is the handler that opened it, so the chain
// never receives these for an open file.
bool HandlerChain::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*)
{
    return false;
}
bool HandlerChain::Read(FileEntry&, uint64_t, void*, uint64_t*)
{
    return false;
}
bool HandlerChain::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}
bool HandlerChain::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}
// Unlike the stream calls around it this reports success, because the chain holds nothing to
// release.
bool HandlerChain::Close(FileEntry&)
{
    return true;
}
bool HandlerChain::Seek(FileEntry&, int64_t, FileSeekOrigin)
{
    return false;
}
uint64_t HandlerChain::Position(FileEntry&)
{
    return 0;
}
bool HandlerChain::SetLength(FileEntry&, uint64_t)
{
    return false;
}

// 0 means an empty file as well as a missing one; Exists tells them apart.
uint64_t HandlerChain::Size(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr ? handler->Size(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->HandlesPath(path); });
}

// A handler claims a path by changing it. The local handler turns "~/a" into "/home/u/a", which
// ends the walk, but returns "/a" unchanged, so the next handler is asked.
EngineString HandlerChain::ToAbsolutePath(const char* path)
{
    // strcmp needs a real string, so null is compared as empty text; the handlers still receive
    // the null itself.
    const char* text = path != nullptr ? path : "";
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        EngineString result = m_Handlers[i]->ToAbsolutePath(path);
        if (strcmp(result.c_str(), text) != 0)
            return result;
    }
    return EngineString(text);
}

bool HandlerChain::IsAbsolutePath(const char* path)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->IsAbsolutePath(path); });
}

void HandlerChain::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

void HandlerChain::DetachEntry(FileEntry&) {}

const char* HandlerChain::GetName() const
{
    return "Chain";
}

bool HandlerChain::GetParentDirectory(const char* path, EngineString& out)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->GetParentDirectory(path, out); });
}

// The local handler returns a pointer into path, so the result must not be used after path is
// gone.
const char* HandlerChain::LastPathComponent(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (const char* component = m_Handlers[i]->LastPathComponent(path))
            return component;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->IsDirectory(entry);
}

bool HandlerChain::IsSpecialEntry(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->IsSpecialEntry(entry);
}

bool HandlerChain::IsSymLink(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->IsSymLink(entry);
}

DateTime HandlerChain::GetModificationTime(FileEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr ? handler->GetModificationTime(entry) : DateTime();
}

bool HandlerChain::IsLocked(FileEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->IsLocked(entry); });
}

bool HandlerChain::SetEntryAttribute(FileEntry& entry, int32_t value)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->SetEntryAttribute(entry, value); });
}

bool HandlerChain::SetFileFlags(FileEntry& entry, int32_t mask, int32_t values)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->SetFileFlags(entry, mask, values); });
}

bool HandlerChain::CreateAsFile(FileEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->CreateAsFile(entry); });
}

bool HandlerChain::CreateAsDirectory(FileEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->CreateAsDirectory(entry); });
}

// The walk ends at the first success, so an entry with the same path in another handler stays and
// is then the one Exists finds.
bool HandlerChain::Delete(FileEntry& entry, bool recursive)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Delete(entry, recursive); });
}

bool HandlerChain::DiscardEntry(FileEntry& entry)
{
    return Delete(entry, true);
}

bool HandlerChain::ReadLink(FileEntry& entry, FileEntry& out)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->ReadLink(entry, out); });
}

bool HandlerChain::Lock(FileEntry& entry, FileLockMode mode)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Lock(entry, mode); });
}

bool HandlerChain::Copy(FileEntry& from, FileEntry& to)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Copy(from, to); });
}

bool HandlerChain::Move(FileEntry& from, FileEntry& to)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Move(from, to); });
}

// An invalid hash means the handler has no answer, and the next one is asked.
Hash128 HandlerChain::GetFileHash(FileEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        Hash128 hash = m_Handlers[i]->GetFileHash(entry);
        if (hash.IsValid())
            return hash;
    }
    return Hash128();
}

bool HandlerChain::ExistsForMode(FileEntry& entry, int32_t mode)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->ExistsForMode(entry, mode); });
}

bool HandlerChain::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive,
                             int64_t* counter, int32_t flags)
{
    bool any = false;
    // The call stands left of || so that it runs for every handler; with the operands swapped,
    // handlers after the first success would be skipped. The chain removes no duplicates from the
    // listing.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any = m_Handlers[i]->Enumerate(directory, listing, recursive, counter, flags) || any;
    return any;
}

bool HandlerChain::QueryEntryState(FileEntry&)
{
    return false;
}

bool HandlerChain::Exists(FileEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Exists(entry); });
}
