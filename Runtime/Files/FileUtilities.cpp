/*
 * Wraps the virtual file system in one-call path operations and implements copying and moving
 * across handlers. A move first tries the handler's rename, then falls back to a copy followed by
 * deletion of the source, with an optional backup of the destination. Copying descends through
 * directories and hands each file to the handler's own Copy when both sides share handlers, or
 * streams it through two accessors otherwise. Failures travel as a false result plus an error code
 * in the FileEntry concerned, so the order in which entries are given and their errors are read
 * matters. The move code tracks where the last whole copy lies, and deletes nothing that would
 * destroy it.
 */
#include "Runtime/Files/FileUtilities.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"

namespace
{
constexpr uint64_t kCopyBufferSize = 65536;

// Handler::Copy and Handler::Move may be asked only when this holds. Two entries without handlers
// also compare equal, so a null test is needed before calling through the pointer.
bool SameHandlers(const FileEntry& a, const FileEntry& b)
{
    return a.GetPathHandler() == b.GetPathHandler() && a.GetAccessorHandler() == b.GetAccessorHandler();
}

// These two codes mean that a rename cannot do the job, so copying is worth trying. Any other code
// is a real failure and ends the move.
bool IsMoveFallbackError(FileSystemError error)
{
    return error == kFileErrorCrossDevice || error == kFileErrorNotSupported;
}

// True when child names parent itself or lies inside it.
bool IsSameOrInside(const char* child, const char* parent)
{
    // Trailing slashes are dropped so that "/a/b/" compares as "/a/b" with length 4.
    size_t length = strlen(parent);
    while (length > 1 && parent[length - 1] == '/')
        --length;
    if (strncmp(child, parent, length) != 0)
        return false;
    // The character after the prefix decides: for parent "/a/b", the child "/a/b/c" has '/' at
    // index 4 and is inside, while "/a/bc" has 'c' there and is only a sibling.
    return child[length] == '\0' || child[length] == '/';
}

void LogMoveError(const EngineString& message, int32_t flags)
{
    LogString(message.c_str(), 0, "", __LINE__, flags);
}

void LogCleanupFailure(const FileEntry& from, const FileEntry& to)
{
    LogMoveError(FormatString("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
                              from.GetPath(), to.GetPath()),
                 kLogFlagError);
}

// backup is the path where the surviving data can be found: the renamed old destination, or the
// destination itself when the source could not be restored.
void LogRollbackFailure(const FileEntry& from, const FileEntry& to, const char* backup)
{
    LogMoveError(FormatString("Error while rolling data back after failed file move operation from '%s' to '%s'. "
                              "Backup is located at '%s'",
                              from.GetPath(), to.GetPath(), backup),
                 kLogFlagsError);
}

// Removes what a failed move copied to the destination.
void CleanupDestination(FileEntry& from, FileEntry& to, bool recursive)
{
    if (to.GetPathHandler() == nullptr || !to.Delete(recursive))
    {
        // A delete can fail because nothing was there, which is no leftover, so only a destination
        // that still exists is logged.
        if (to.GetPathHandler() == nullptr || to.Exists())
            LogCleanupFailure(from, to);
    }
}

// Two kinds of failure are kept apart because MoveReplace may clear the destination for its backup
// after the first, but would destroy the only whole copy after the second.
enum MoveOutcome
{
    kMoveDone,
    // The source is whole again and the destination holds nothing of the move.
    kMoveFailedSourceIntact,
    // The source could not be restored: the destination holds the only whole copy.
    kMoveFailedDataAtDestination,
};

// Copies first and deletes last, so the source stays complete until a whole copy exists. If
// deleting a directory stops half-way, the data is copied back from the destination.
MoveOutcome MoveByCopyOutcome(FileEntry& from, FileEntry& to, int32_t flags)
{
    // A destination inside the source (or the source itself) cannot receive it, and
    // cleaning it up would delete source data.
    if (IsSameOrInside(to.GetPath(), from.GetPath()))
    {
        to.SetError(kFileErrorFailed);
        return kMoveFailedSourceIntact;
    }
    if (!CopyRecursive(from, to, flags))
    {
        CleanupDestination(from, to, true);
        return kMoveFailedSourceIntact;
    }

    // A file needs no renaming aside: when its delete fails, the source is still there and just
    // the copy has to go.
    if (!from.IsDirectory())
    {
        if (from.Delete(false))
            return kMoveDone;
        CleanupDestination(from, to, false);
        return kMoveFailedSourceIntact;
    }

    // A directory is first renamed aside so that a delete that stops half-way leaves the
    // source path free for the restore.
    FileEntry aside(AppendPathExtension(from.GetPath(), "tmp").c_str());
    bool movedAside = false;
    // CopyRecursive has already refused entries without a path handler, so the pointer is not null
    // here. A rename that fails with a fallback code leads to deletion in place; any other code
    // abandons the move while the source is untouched.
    if (SameHandlers(aside, from) && from.GetPathHandler()->Move(from, aside))
        movedAside = true;
    else if (SameHandlers(aside, from) && !IsMoveFallbackError(from.GetError()))
    {
        CleanupDestination(from, to, true);
        return kMoveFailedSourceIntact;
    }
    if (!movedAside)
    {
        // From here aside stands for whatever must be deleted, in this case the source itself.
        // Code below must therefore test movedAside before deleting aside again, or it would
        // remove the restored source.
        from.SetError(kFileErrorCrossDevice);
        aside.CopyFrom(from);
    }

    if (aside.Delete(true))
        return kMoveDone;

    // aside is local, so its error is handed to from for the caller to read.
    from.SetError(aside.GetError());
    // Without kCopyDeleteDestination the source directory itself is not deleted first, and each
    // listed child replaces its damaged counterpart.
    if (!CopyRecursive(to, from, kCopyRestore))
    {
        LogRollbackFailure(from, to, to.GetPath());
        return kMoveFailedDataAtDestination;
    }
    // The source is whole again: drop what is left of the renamed copy and the destination.
    if (movedAside && aside.Exists())
        aside.Delete(true);
    CleanupDestination(from, to, true);
    return kMoveFailedSourceIntact;
}
} // namespace

bool IsExistingDirectory(const char* path)
{
    FileEntry entry(MakeAbsolutePath(path).c_str());
    return entry.IsExistingDirectory();
}

// Anything that exists and is not a directory counts as a file.
bool IsExistingFile(const char* path)
{
    FileEntry entry(MakeAbsolutePath(path).c_str());
    if (entry.IsDirectory())
        return false;
    return entry.Exists();
}

bool IsAbsolutePath(const char* path)
{
    FileSystem* fs = GetFileSystem();
    // Before the root file system exists, just a leading '/' makes a path absolute, and null is
    // not absolute.
    return fs != nullptr ? fs->IsAbsolutePath(path) : (path != nullptr && path[0] == '/');
}

// Without a root file system the path comes back unchanged, with null turned into an empty string.
EngineString MakeAbsolutePath(const char* path)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return EngineString(path != nullptr ? path : "");
    return fs->MakeAbsolutePath(path);
}

void SetCurrentDirectory(const char* path)
{
    FileSystem::SetCurrentDirectory(path);
}

void ResetCurrentDirectory()
{
    FileSystem::SetCurrentDirectory("");
}

EngineString GetCurrentDirectory()
{
    return FileSystem::GetCurrentDirectory();
}

// out is not cleared, so several directories can be gathered in one set. The result of Enumerate
// is not passed on, so a directory that cannot be listed looks like an empty one.
bool EnumerateDirectory(const char* path, int32_t flags, std::set<EngineString>& out)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return true;
    dynamic_array<FileEntryInfo> listing(kMemDynamicArray);
    fs->Enumerate(path, listing, false, flags);
    for (const FileEntryInfo& info : listing)
        out.insert(EngineString(info.path));
    return true;
}

// The length is taken before the open and must match the bytes read, so a file that shrinks in
// between gives false. The bytes are stored unconverted.
bool ReadTextFile(EngineString& out, const char* path)
{
    FileEntry entry(path);
    const uint64_t length = entry.GetLength();
    FileAccessor file;
    if (!file.Open(entry, kFileRead, 0))
        return false;
    // Tested before the cast to size_t, which could cut a larger value on a 32-bit target.
    if (length > EngineString::max_size())
    {
        out.clear();
        return false;
    }
    out.clear();
    out.resize(size_t(length), '\0');
    uint64_t bytesRead = 0;
    bool ok = true;
    if (length > 0)
        ok = file.Read(length, out.data(), &bytesRead);
    file.Close();
    if (!ok || bytesRead != length)
    {
        out.clear();
        return false;
    }
    return true;
}

bool WriteBytesToFile(const void* data, uint64_t size, const char* path)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileWrite, 0))
        return false;
    uint64_t written = 0;
    // A short write counts as failure. Close stands first in the return expression so that it runs
    // even then. Opening has already truncated the file, so a failure does not leave the old
    // contents.
    bool ok = file.Write(size, data, &written) && written == size;
    // Buffered bytes reach the disk at close: a failed close means they did not.
    return file.Close() && ok;
}

bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileRead, 0))
        return false;
    uint64_t bytesRead = 0;
    bool ok = file.ReadAt(position, size, buffer, &bytesRead);
    file.Close();
    return ok;
}

bool DeletePathRecursive(const char* path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr && fs->DeletePath(path, true);
}

bool CreateDirectory(const char* path)
{
    EngineString absolute = MakeAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    // An existing directory is a success, while an existing file of that name gives false without
    // a console message.
    if (entry.Exists())
        return entry.IsDirectory();
    if (!entry.CreateAsDirectory())
    {
        FileSystem* fs = GetFileSystem();
        EngineString error = fs != nullptr ? fs->GetLastErrorText() : EngineString();
        PrintConsole("CreateDirectory '%s' failed: %s\n", absolute.c_str(), error.c_str());
        return false;
    }
    return true;
}

uint64_t GetFileLength(const char* path)
{
    return FileEntry(path).GetLength();
}

bool SetFileFlags(const char* path, int32_t mask, int32_t values)
{
    return FileEntry(path).SetFileFlags(mask, values);
}

bool IsFileLocked(const char* path)
{
    return FileEntry(path).IsLocked();
}

// Read problems are reported in source and write problems in destination. On failure a partly
// written destination stays behind for the caller to remove.
bool StreamCopyFile(FileEntry& source, FileEntry& destination)
{
    FileAccessor input;
    if (!input.Open(source, kFileRead, 0))
    {
        source.SetError(input.GetEntry().GetError());
        return false;
    }
    // Opened after the source, so a source that cannot be opened does not cost the destination its
    // old contents.
    FileAccessor output;
    if (!output.Open(destination, kFileWrite, 0))
    {
        destination.SetError(output.GetEntry().GetError());
        return false;
    }

    const uint64_t size = input.Size();
    if (size == 0)
        return true;

    // A 100-byte file gets a 100-byte buffer. One of 150000 bytes gets 65536 and is copied in
    // rounds of 65536, 65536 and 18928.
    const uint64_t bufferSize = size < kCopyBufferSize ? size : kCopyBufferSize;
    void* buffer = TALVO_MALLOC(kMemTempAlloc, size_t(bufferSize));
    bool result = true;
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t bytesRead = 0;
        if (!input.Read(bufferSize, buffer, &bytesRead))
        {
            // kFileErrorFailed stands in when the accessor left no code, so that callers testing
            // the error do not see success.
            source.SetError(input.GetEntry().GetError() != kFileErrorNone ? input.GetEntry().GetError()
                                                                          : kFileErrorFailed);
            result = false;
            break;
        }
        // A read that succeeds without data before the end would repeat forever.
        if (bytesRead == 0)
        {
            source.SetError(kFileErrorFailed);
            result = false;
            break;
        }
        uint64_t bytesWritten = 0;
        if (!output.Write(bytesRead, buffer, &bytesWritten) || bytesWritten != bytesRead)
        {
            destination.SetError(output.GetEntry().GetError() != kFileErrorNone ? output.GetEntry().GetError()
                                                                                : kFileErrorFailed);
            // This branch returns directly and must free the buffer itself; the read failures
            // break out to the shared free below the loop.
            TALVO_FREE(kMemTempAlloc, buffer);
            return false;
        }
        total += bytesWritten;
    }
    TALVO_FREE(kMemTempAlloc, buffer);
    // Closed explicitly because buffered data may fail to be written only now, and that has to
    // turn the result false.
    if (!output.Close())
    {
        destination.SetError(output.GetEntry().GetError());
        result = false;
    }
    return result;
}

// Works depth first and stops at the first failure, leaving what was already copied in place;
// MoveByCopyOutcome removes it afterwards.
bool CopyRecursive(FileEntry& source, FileEntry& destination, int32_t flags)
{
    if (source.GetPathHandler() == nullptr || destination.GetPathHandler() == nullptr)
        return false;

    // Copying a file onto itself would truncate it, a folder into itself would never end,
    // and deleting a destination that holds the source would delete the source.
    if (IsSameOrInside(destination.GetPath(), source.GetPath()) ||
        ((flags & kCopyDeleteDestination) && IsSameOrInside(source.GetPath(), destination.GetPath())))
    {
        destination.SetError(kFileErrorFailed);
        return false;
    }

    if (flags & kCopyDeleteDestination)
        destination.Delete(true);

    if (source.IsDirectory())
    {
        destination.CreateAsDirectory();
        dynamic_array<FileEntryInfo> listing(kMemDynamicArray);
        int64_t counter = 0;
        // Lists one level, since the recursion below handles deeper ones, and passes flags 0 so
        // that hidden and temporary files are copied too.
        source.GetPathHandler()->Enumerate(source, listing, false, &counter, 0);
        for (const FileEntryInfo& info : listing)
        {
            FileEntry child(info.path);
            FileEntry childDestination(AppendPathComponent(destination.GetPath(), child.GetFileName()).c_str());
            // Children are always replaced, whatever the caller's flags. Copying a directory
            // holding x over one holding x and y, with flags 0, replaces x and keeps y.
            if (!CopyRecursive(child, childDestination, kCopyDeleteDestination))
            {
                // The child entries end with this loop pass, so their error is lifted to
                // destination, level by level. The destination side is asked first.
                destination.SetError(childDestination.GetError() != kFileErrorNone ? childDestination.GetError()
                                                                                   : child.GetError());
                return false;
            }
        }
        return true;
    }

    if (SameHandlers(source, destination))
        return source.GetPathHandler()->Copy(source, destination);
    return StreamCopyFile(source, destination);
}

// False covers both failing outcomes, including the one where the destination holds the only whole
// copy.
bool MoveByCopy(FileEntry& from, FileEntry& to, int32_t flags)
{
    return MoveByCopyOutcome(from, to, flags) == kMoveDone;
}

bool MoveReplace(FileEntry& from, FileEntry& to, int32_t flags)
{
    if (SameHandlers(from, to) && from.GetPathHandler() != nullptr)
    {
        if (from.GetPathHandler()->Move(from, to))
            return true;
        // A real rename failure ends here, before any backup or copy has been made.
        if (!IsMoveFallbackError(from.GetError()))
            return false;
    }
    else
    {
        from.SetError(kFileErrorCrossDevice);
    }

    FileEntry backup;
    bool hasBackup = false;
    // Flags 2 and 6 give 2 under the mask and make a backup. Flags 3 give 3 and make none, because
    // the destination is to be deleted.
    if ((flags & 3) == kMoveBackupDestination && to.GetPathHandler() != nullptr && to.Exists())
    {
        backup.SetPath(AppendPathExtension(to.GetPath(), "bak").c_str());
        // The backup is made by renaming, which needs one handler for both paths; the extended
        // path may belong to another.
        if (!SameHandlers(backup, to))
        {
            to.SetError(kFileErrorCrossDevice);
            return false;
        }
        if (!to.GetPathHandler()->Move(to, backup))
        {
            to.SetError(to.GetError() != kFileErrorNone ? to.GetError() : kFileErrorFailed);
            return false;
        }
        // Mask 0xB covers bits 0x1, 0x2 and 0x8, and value 3 sets the first two: the backup is
        // marked excluded from backup and hidden, and kFileFlagDoNotBackUp is cleared.
        backup.SetFileFlags(0xB, 3);
        hasBackup = true;
    }

    const MoveOutcome outcome = MoveByCopyOutcome(from, to, flags);
    if (outcome == kMoveDone)
    {
        // The move has already succeeded, so a backup that cannot be deleted is logged and the
        // result stays true.
        if (hasBackup && !backup.Delete(true))
        {
            LogMoveError(FormatString("Unable to delete backup after file move operation from '%s' to '%s'.",
                                      from.GetPath(), to.GetPath()),
                         kLogFlagError);
        }
        return true;
    }

    if (hasBackup)
    {
        // The destination may only be cleared for the backup while the source is whole.
        bool restored = false;
        // Handlers are compared again because operations on an entry, such as Open, can change
        // them.
        if (outcome == kMoveFailedSourceIntact && SameHandlers(backup, to))
        {
            if (to.Exists())
                to.Delete(true);
            // Existence is checked rather than the delete's result, so the backup is renamed only
            // onto a free path.
            restored = !to.Exists() && backup.GetPathHandler()->Move(backup, to);
        }
        else if (!SameHandlers(backup, to))
        {
            backup.SetError(kFileErrorCrossDevice);
        }
        // The message gives the backup's path, since the old destination now has to be recovered
        // by hand.
        if (!restored)
            LogRollbackFailure(from, to, backup.GetPath());
    }
    return false;
}
