/*
 * Gives handlers their fallback behaviour for optional operations, and filters directory listings.
 * A fallback reports failure through its return value, and several also store
 * kFileErrorNotSupported in the entry, which lets a caller tell a missing operation from one that
 * was tried and failed. The listing filter is a free function without state, so different handlers
 * can apply the same EnumerateFlags rules to their records.
 */
#include "Runtime/Files/FileSystemHandler.h"

#include <strings.h>

#include <cstring>

#include "Runtime/Files/FileEntry.h"

bool FileSystemHandler::GetParentDirectory(const char* path, EngineString& out)
{
    return false;
}

const char* FileSystemHandler::LastPathComponent(const char* path)
{
    return nullptr;
}

bool FileSystemHandler::IsSpecialEntry(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::IsSymLink(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

DateTime FileSystemHandler::GetModificationTime(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return DateTime();
}

bool FileSystemHandler::IsLocked(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

// Returns false without touching the entry's error, as SetFileFlags and CreateAsFile also do.
// After such a failure the entry still holds the code of an earlier operation.
bool FileSystemHandler::SetEntryAttribute(FileEntry& entry, int32_t value)
{
    return false;
}

bool FileSystemHandler::SetFileFlags(FileEntry& entry, int32_t mask, int32_t values)
{
    return false;
}

bool FileSystemHandler::CreateAsFile(FileEntry& entry)
{
    return false;
}

// Goes through the virtual Delete, so a handler's own deletion is used, and removes directories
// with their contents. The result is true whatever Delete answers.
bool FileSystemHandler::DiscardEntry(FileEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::ReadLink(FileEntry& entry, FileEntry& out)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::Copy(FileEntry& from, FileEntry& to)
{
    from.SetError(kFileErrorNotSupported);
    return false;
}

// The code goes into from, because MoveReplace reads it there and then moves by copying instead of
// giving up.
bool FileSystemHandler::Move(FileEntry& from, FileEntry& to)
{
    from.SetError(kFileErrorNotSupported);
    return false;
}

Hash128 FileSystemHandler::GetFileHash(FileEntry& entry)
{
    return Hash128();
}

bool FileSystemHandler::ExistsForMode(FileEntry& entry, int32_t mode)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::QueryEntryState(FileEntry& entry)
{
    entry.SetError(kFileErrorNotSupported);
    return false;
}

// The length test comes first so that the pointer never lands before the text: "a.TMP" (5) with
// ".tmp" (4) compares from index 1 and matches, while "tmp" (3) fails at once.
static bool EndsWithNoCase(const char* text, size_t length, const char* suffix)
{
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strncasecmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

// Each set bit can only remove entries, so bits combine freely: 0x02 with 0x08 drops hidden and
// visible files alike and leaves just directories.
bool ShouldKeepEnumeratedEntry(const char* name, bool isDirectory, bool isHidden, int32_t flags)
{
    if (flags == 0)
        return true;
    if (isDirectory)
    {
        if (isHidden && (flags & kEnumerateSkipHiddenDirectories))
            return false;
        if (!isHidden && (flags & kEnumerateSkipVisibleDirectories))
            return false;
    }
    else
    {
        if (isHidden && (flags & kEnumerateSkipHiddenFiles))
            return false;
        if (!isHidden && (flags & kEnumerateSkipVisibleFiles))
            return false;
    }
    const size_t length = strlen(name);
    if (flags & kEnumerateSkipIgnoredNames)
    {
        // The length test keeps an empty name from being indexed at -1.
        if (name[0] == '.' || strcasecmp(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~'))
            return false;
    }
    if ((flags & kEnumerateSkipTempFiles) && !isDirectory && EndsWithNoCase(name, length, ".tmp"))
        return false;
    return true;
}
