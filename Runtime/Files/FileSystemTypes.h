#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/FileTime.h"

// Records and codes shared by every file operation of the virtual file system.

// Paths live in fixed buffers so that entries never allocate: 1039 characters and the NUL.
constexpr size_t kFilePathBufferSize = 1040;
constexpr size_t kMaxFilePathLength = kFilePathBufferSize - 1;

// Kept in FileEntry after an operation; no other values are ever produced.
enum FileSystemError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    // Also set when two entries belong to different handlers: a move must then copy.
    kFileErrorCrossDevice = 10,
    kFileErrorFailed = 14,
    // The handler does not implement the operation: a move must then copy.
    kFileErrorNotSupported = 15,
};

// The open mode.
enum FilePermission : int32_t
{
    kFileRead = 0,
    kFileWrite = 1,     // create or truncate
    kFileReadWrite = 2, // open existing, else create
    kFileAppend = 3,    // create if missing, position at the end
};

// 0 and any unknown value act as kSeekBegin.
enum FileSeekOrigin : int32_t
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3,
};

// The values of the POSIX advisory lock call.
enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileUnlock = 8,
};

// Bit set of Enumerate; 0 lists everything. The name tests look at the last path component.
enum EnumerateFlags : int32_t
{
    kEnumerateAll = 0,
    kEnumerateSkipHiddenFiles = 0x02,
    kEnumerateSkipHiddenDirectories = 0x04,
    kEnumerateSkipVisibleFiles = 0x08,
    kEnumerateSkipVisibleDirectories = 0x10,
    // Names starting with ".", equal to "cvs" in any case, or ending with "~".
    kEnumerateSkipIgnoredNames = 0x20,
    // Non-directories whose name ends with ".tmp" in any case.
    kEnumerateSkipTempFiles = 0x40,
};

// Bits of SetFileFlags (given as a mask and values).
enum FileFlags : int32_t
{
    kFileFlagExcludeFromBackup = 0x1,
    kFileFlagHidden = 0x2, // carried, no effect here
    kFileFlagDoNotBackUp = 0x8,
};

// One entry of a directory listing.
struct FileEntryInfo
{
    char path[kFilePathBufferSize] = {};
    DateTime modificationTime;
    bool isDirectory = false;
    bool isSymLink = false;
    bool isHidden = false;
};

// Flags of CopyRecursive and MoveReplace.
enum FileCopyFlags : int32_t
{
    // Delete the destination before copying.
    kCopyDeleteDestination = 0x1,
    // With kCopyDeleteDestination clear: keep a backup of an existing destination while moving.
    kMoveBackupDestination = 0x2,
    // The copy restores data after a failed move; it must copy everything or fail.
    kCopyRestore = 0x4,
};
