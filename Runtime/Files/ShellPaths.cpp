/*
 * Answers where the shell's bundle, caches, library and documents folders are, and puts the
 * backup-exclusion mark on files. A getter looks first in gFolders for a path set through the
 * matching setter, and asks the shell's callback only when the slot holds none. The slots are
 * shared by all threads under one mutex. The backup functions use none of this state: the mark
 * lives in the file's extended attributes.
 */
#include "Runtime/Files/ShellPaths.h"

#include <errno.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"

const char* const kBackupExclusionAttribute = "user.talvo.exclude-from-backup";

namespace
{
enum ShellFolder
{
    kFolderBundle,
    kFolderCaches,
    kFolderLibrary,
    kFolderDocuments,
    // The number of slots in gFolders. A new folder goes above it and needs a case in
    // ShellFolderFunction, or it falls to the default and reads as empty.
    kFolderCount
};

// Fixed buffers: no static constructor allocates.
struct FolderSlot
{
    char path[kFilePathBufferSize];
    bool known;
};

// Static storage starts zeroed, so each slot begins with known false and the getters go to the
// shell.
FolderSlot gFolders[kFolderCount];

Mutex& FoldersMutex()
{
    // Built at the first call, so code that runs during static construction can already lock it.
    static Mutex mutex;
    return mutex;
}

// The shell's own folder function, when the shell has installed it.
const char* (*ShellFolderFunction(ShellFolder folder))()
{
    const ShellCallbacks& shell = GetShellCallbacks();
    switch (folder)
    {
    case kFolderBundle:
        return shell.bundlePath;
    case kFolderCaches:
        return shell.cachesPath;
    case kFolderLibrary:
        return shell.libraryPath;
    case kFolderDocuments:
        return shell.documentsPath;
    default:
        return nullptr;
    }
}

void Store(FolderSlot& slot, std::string_view path)
{
    // A longer path is cut, not refused. The terminator goes at index length, so the buffer needs
    // kMaxFilePathLength + 1 bytes.
    size_t length = path.size() < kMaxFilePathLength ? path.size() : kMaxFilePathLength;
    memcpy(slot.path, path.data(), length);
    slot.path[length] = '\0';
    slot.known = true;
}

EngineString GetFolder(ShellFolder folder)
{
    {
        // Held only while the slot is read and copied; the shell's function runs after the
        // release, so it does not block other callers.
        Mutex::AutoLock lock(FoldersMutex());
        const FolderSlot& slot = gFolders[folder];
        if (slot.known)
            return EngineString(slot.path);
    }
    // The shell computes its folder once and keeps it for the process.
    const auto function = ShellFolderFunction(folder);
    const char* path = function != nullptr ? function() : nullptr;
    return EngineString(path != nullptr ? path : "");
}

void SetFolder(ShellFolder folder, const char* path)
{
    Mutex::AutoLock lock(FoldersMutex());
    FolderSlot& slot = gFolders[folder];
    if (path == nullptr || path[0] == '\0')
    {
        slot.known = false;
        slot.path[0] = '\0';
        return;
    }
    Store(slot, path);
}

std::atomic<bool> gReportedNoAttributes{false};
} // namespace

EngineString GetBundlePath()
{
    return GetFolder(kFolderBundle);
}
EngineString GetCachesDirectoryPath()
{
    return GetFolder(kFolderCaches);
}
EngineString GetLibraryDirectoryPath()
{
    return GetFolder(kFolderLibrary);
}
EngineString GetDocumentsDirectoryPath()
{
    return GetFolder(kFolderDocuments);
}

void SetBundlePath(const char* path)
{
    SetFolder(kFolderBundle, path);
}
void SetCachesDirectoryPath(const char* path)
{
    SetFolder(kFolderCaches, path);
}
void SetLibraryDirectoryPath(const char* path)
{
    SetFolder(kFolderLibrary, path);
}
void SetDocumentsDirectoryPath(const char* path)
{
    SetFolder(kFolderDocuments, path);
}

bool SetFileExcludedFromBackup(const char* path, bool exclude)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    if (exclude)
    {
        const unsigned char value = 1;
        if (setxattr(path, kBackupExclusionAttribute, &value, 1, 0) == 0)
            return true;
        // exchange returns the old value, so of several threads failing at once just one prints.
        // It is reached only for the unsupported errors; other failures leave the flag alone.
        if ((errno == ENOTSUP || errno == EOPNOTSUPP) && !gReportedNoAttributes.exchange(true))
            PrintConsole("Excluding files from backup is not supported on the file system of '%s'\n", path);
        return false;
    }
    // Un-marking a file that carries no mark is a failure of the call, as on the device.
    return removexattr(path, kBackupExclusionAttribute) == 0;
}

bool IsFileExcludedFromBackup(const char* path)
{
    unsigned char value = 0;
    // The buffer holds one byte, so a longer attribute makes the call fail with -1 and counts as
    // no mark, as does a missing file.
    ssize_t length = getxattr(path, kBackupExclusionAttribute, &value, 1);
    return length == 1 && value == 1;
}
