#pragma once

// Opening and replacing the files that hold the user's own state (saves, preferences,
// pictures, cached downloads, movies). Only regular files are opened: a FIFO, a device or a
// socket in their place would hold the caller forever (a FIFO without a writer) or feed it
// endless bytes, so each is opened non-blocking, looked at, and refused unless it is a plain
// file. A replacement is written whole to a file of its own, synced, and renamed over the
// old one, keeping the old one as its one backup; the folder is synced after the rename, so
// the new name survives a power cut and not only the process's end.

#include <cstddef>
#include <string>

namespace user_files
{
// The descriptor of an opened file, or why there is none.
struct Opened
{
    int descriptor = -1;
    // errno of a failed open (0 when the file opened, or when it was refused for its kind).
    int error = 0;
    // "a folder", "a FIFO", "a device", "a socket": what stood there instead of a regular
    // file (null when the refusal was not for its kind).
    const char* kind = nullptr;

    bool Ok() const { return descriptor >= 0; }
    bool Missing() const;
    // Why it did not open, for a message: the system's error text, or "it is a FIFO, not a
    // regular file".
    std::string Reason() const;
};

// Opens path with the open(2) flags and mode given, only if it is a regular file once open.
Opened Open(const char* path, int flags, int mode);
// Opens path for reading. On success the descriptor blocks as usual (O_CLOEXEC).
Opened OpenForReading(const char* path);
// Creates or truncates path for writing (mode 0644 before the umask); a FIFO, device or
// socket already there is refused, never written into.
Opened OpenForWriting(const char* path);

// What a name holds (links followed): nothing, a regular file, a folder, or something else.
enum class Kind
{
    kMissing,
    kRegular,
    kFolder,
    kOther,
};
Kind KindOf(const char* path);

// A whole file read into bytes, or why not. A file larger than limit is refused.
struct ReadResult
{
    bool ok = false;
    bool missing = false;
    // What stood there instead of a regular file (see Opened::kind).
    const char* kind = nullptr;
    std::string bytes;
    std::string reason;
};
ReadResult ReadWhole(const char* path, size_t limit);

// What a replacement did.
struct Replaced
{
    // Whether path now holds the new bytes; reason says why not.
    bool ok = false;
    std::string reason;
    // Set when the file replaced could not be kept as the backup (path was replaced all
    // the same: the new bytes are worth more than the old ones).
    std::string backupReason;
};

// Writes bytes to path + partSuffix, syncs it, then puts it in place of path in one step.
// With a backup name, the file it replaces (when there is one) is kept under that name
// first and the previous backup goes; without one, the old file simply goes. A failure
// leaves path as it was and removes the part file; the reasons are the system's error text
// with the file it concerns.
Replaced ReplaceWhole(const char* path, const std::string& bytes, const char* partSuffix, const char* backupPath);

// Moves path aside to path + suffix + the local date and time ("YYYYMMDD-HHMMSS"), with
// "-2", "-3", ... when that name is taken; never over another file. Answers the new name,
// empty on failure (reason says why).
std::string MoveAside(const char* path, const char* suffix, std::string& reason);

// Syncs the folder holding path (best effort).
void SyncFolderOf(const char* path);
} // namespace user_files
