/*
 * Opens, reads, replaces and renames files through POSIX calls. Opens go through OpenChecked,
 * which yields either a blocking descriptor on a regular file or the reason for a refusal.
 * ReadWhole and ReplaceWhole build on it and close that descriptor themselves. ReplaceWhole writes
 * and syncs a part file, optionally keeps the old file as a backup, then renames the part over the
 * target and syncs the folder; that order is what keeps the target whole if a step fails. Nothing
 * is shared between calls, and errors come back as errno values or message text.
 */
#include "Runtime/Core/Files/UserFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace user_files
{
namespace
{
// The answers are string literals, so Opened and ReadResult can hold the bare pointer without
// owning it. Each is worded to fit after "it is" in Opened::Reason.
const char* KindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something other than a file";
}

// What stands at path when an open failed in a way its kind explains (a folder, or a FIFO
// without a reader opened for writing).
const char* KindAfterFailure(const char* path, int error)
{
    if (error != EISDIR && error != ENXIO && error != ENODEV && error != EOPNOTSUPP)
        return nullptr;
    struct stat info;
    // This is a second look by name, after the failed open. If the name is gone by now or holds a
    // regular file, the caller keeps the original errno as the reason.
    if (::stat(path, &info) != 0 || S_ISREG(info.st_mode))
        return nullptr;
    return KindName(info.st_mode);
}

// The kind is checked on the open descriptor, not on the name beforehand, so what was checked is
// what the caller uses even if the name is replaced meanwhile. On every failure after the open the
// descriptor is closed here; on success it belongs to the caller.
Opened OpenChecked(const char* path, int flags, mode_t mode)
{
    Opened opened;
    if (path == nullptr || path[0] == '\0')
    {
        opened.error = ENOENT;
        return opened;
    }
    // Non-blocking for the open alone: a FIFO without a writer (or, for writing, without a
    // reader) answers at once instead of waiting for one.
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        opened.error = errno;
        opened.kind = KindAfterFailure(path, opened.error);
        // A refusal is told by kind or by error, not both: Missing and Reason look at kind first.
        if (opened.kind != nullptr)
            opened.error = 0;
        return opened;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0)
    {
        // Saved before close, which may overwrite errno.
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(info.st_mode))
    {
        opened.kind = KindName(info.st_mode);
        ::close(fd);
        return opened;
    }
    // Only O_NONBLOCK is cleared; the other status flags, such as O_APPEND, stay as the caller
    // asked. A caller that passed O_NONBLOCK itself loses it too.
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    opened.descriptor = fd;
    return opened;
}

// Continues after short writes: if 10 bytes are asked for and 4 go out, the next call starts at
// offset 4 with 6 left. On false, errno holds the reason and part of the data may already be
// written. Zero bytes succeed without a call.
bool WriteAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            // A write that returns 0 sets no errno, and callers turn errno into their message.
            if (put == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// Keeps path (which exists) as backup: a second name for the same bytes (a synced copy
// where the file system has no such names), then renamed over the older backup, so the
// backup is whole at every moment.
bool KeepAsBackup(const std::string& path, const std::string& backup, std::string& reason)
{
    // A leftover from an interrupted run would make link fail with EEXIST, so the pending name is
    // cleared first.
    const std::string pending = backup + ".new";
    ::unlink(pending.c_str());
    if (::link(path.c_str(), pending.c_str()) != 0)
    {
        const int linkError = errno;
        // The largest size_t means no limit here. If the read fails, copy stays a default Opened,
        // and the message below falls back to the link's error.
        ReadResult old = ReadWhole(path.c_str(), static_cast<size_t>(-1));
        Opened copy = old.ok ? OpenForWriting(pending.c_str()) : Opened{};
        bool copied = copy.Ok() && WriteAll(copy.descriptor, old.bytes.data(), old.bytes.size()) &&
                      ::fsync(copy.descriptor) == 0;
        const int error = errno;
        // The close comes first in the condition so that it runs even when the copy failed; a
        // failing close also spoils the copy.
        if (copy.Ok())
            copied = ::close(copy.descriptor) == 0 && copied;
        if (!copied)
        {
            reason = "Cannot keep " + Quoted(path) + " as " + Quoted(backup) + ": " +
                     (old.ok ? (copy.Ok() ? std::strerror(error) : copy.Reason()) : std::strerror(linkError));
            ::unlink(pending.c_str());
            return false;
        }
    }
    if (std::rename(pending.c_str(), backup.c_str()) != 0)
    {
        const int error = errno;
        reason = "Cannot keep " + Quoted(path) + " as " + Quoted(backup) + ": " + std::strerror(error);
        ::unlink(pending.c_str());
        return false;
    }
    return true;
}
} // namespace

bool Opened::Missing() const
{
    // ENOTDIR counts as missing because a parent in the path is a file, so nothing can exist below
    // it.
    return kind == nullptr && (error == ENOENT || error == ENOTDIR);
}

std::string Opened::Reason() const
{
    if (kind != nullptr)
        return std::string("it is ") + kind + ", not a regular file";
    // With neither kind nor error set, EIO gives a failure text instead of the system's text for
    // success.
    return std::strerror(error != 0 ? error : EIO);
}

Opened Open(const char* path, int flags, int mode)
{
    return OpenChecked(path, flags, static_cast<mode_t>(mode));
}

Opened OpenForReading(const char* path)
{
    return OpenChecked(path, O_RDONLY, 0);
}

Opened OpenForWriting(const char* path)
{
    return OpenChecked(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

Kind KindOf(const char* path)
{
    struct stat info;
    // Any failed stat reads as missing, including one refused for lack of permission on a folder
    // in the path.
    if (path == nullptr || path[0] == '\0' || ::stat(path, &info) != 0)
        return Kind::kMissing;
    if (S_ISREG(info.st_mode))
        return Kind::kRegular;
    return S_ISDIR(info.st_mode) ? Kind::kFolder : Kind::kOther;
}

// The limit is checked against bytes actually read, not a size asked for beforehand, so a file
// that grows meanwhile is still held to it. A file of exactly limit bytes passes. After any
// failure bytes is empty, so no partial content gets out.
ReadResult ReadWhole(const char* path, size_t limit)
{
    ReadResult result;
    Opened opened = OpenForReading(path);
    if (!opened.Ok())
    {
        result.missing = opened.Missing();
        result.kind = opened.kind;
        result.reason = opened.Reason();
        return result;
    }
    // On the heap: the release build allows 16 KiB a stack frame.
    std::vector<char> chunk(65536);
    while (true)
    {
        const ssize_t got = ::read(opened.descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            result.reason = std::strerror(errno);
            ::close(opened.descriptor);
            result.bytes.clear();
            return result;
        }
        if (got == 0)
            break;
        if (result.bytes.size() + static_cast<size_t>(got) > limit)
        {
            result.reason = "it is larger than " + std::to_string(limit) + " bytes";
            ::close(opened.descriptor);
            result.bytes.clear();
            return result;
        }
        result.bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    ::close(opened.descriptor);
    result.ok = true;
    return result;
}

Replaced ReplaceWhole(const char* path, const std::string& bytes, const char* partSuffix, const char* backupPath)
{
    Replaced result;
    const std::string target = path != nullptr ? path : "";
    const std::string part = target + (partSuffix != nullptr ? partSuffix : ".part");
    Opened out = OpenForWriting(part.c_str());
    if (!out.Ok())
    {
        result.reason = "Could not write " + Quoted(part) + ": " + out.Reason();
        return result;
    }
    bool written = WriteAll(out.descriptor, bytes.data(), bytes.size());
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on an incomplete file.
    written = written && ::fsync(out.descriptor) == 0;
    int error = errno;
    // A close error is reported only if nothing failed earlier, so the first cause is kept.
    if (::close(out.descriptor) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written)
    {
        result.reason = "Could not write " + Quoted(part) + ": " + std::strerror(error);
        ::unlink(part.c_str());
        return result;
    }
    // This runs only once the new bytes are safely synced, and the target keeps its name
    // throughout. The result is ignored on purpose: a failed backup fills backupReason and the
    // replacement goes on.
    if (backupPath != nullptr && backupPath[0] != '\0' && KindOf(target.c_str()) == Kind::kRegular)
        KeepAsBackup(target, backupPath, result.backupReason);
    if (std::rename(part.c_str(), target.c_str()) != 0)
    {
        error = errno;
        result.reason = "Could not replace " + Quoted(target) + " with " + Quoted(part) + ": " + std::strerror(error);
        ::unlink(part.c_str());
        return result;
    }
    SyncFolderOf(target.c_str());
    result.ok = true;
    return result;
}

// Both path and suffix must be non-null, as they go straight into strings. If the local time
// cannot be had, the stamp stays empty and the name is just path plus suffix.
std::string MoveAside(const char* path, const char* suffix, std::string& reason)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string(path) + suffix + stamp;
    int error = EEXIST;
    // The first try has no number, then "-2" up to "-99". When all 99 names are taken, error is
    // still EEXIST and becomes the reason.
    for (int n = 1; n < 100; ++n)
    {
        const std::string candidate = n > 1 ? base + "-" + std::to_string(n) : base;
        // Never over another file: the name is taken only when nothing holds it.
        if (::renameat2(AT_FDCWD, path, AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
        {
            SyncFolderOf(candidate.c_str());
            return candidate;
        }
        error = errno;
        if (error == EINVAL || error == ENOSYS)
        {
            // A file system without the no-replace rename: look, then rename.
            struct stat info;
            // lstat does not follow links, so a dangling link also counts as a taken name.
            if (::lstat(candidate.c_str(), &info) == 0)
            {
                error = EEXIST;
                continue;
            }
            if (std::rename(path, candidate.c_str()) == 0)
            {
                SyncFolderOf(candidate.c_str());
                return candidate;
            }
            error = errno;
        }
        // Only a taken name is worth another number; other errors would recur with the next one.
        if (error != EEXIST)
            break;
    }
    reason = "Cannot move " + Quoted(path) + " aside: " + std::strerror(error);
    return std::string();
}

void SyncFolderOf(const char* path)
{
    const std::string text = path != nullptr ? path : "";
    const size_t slash = text.rfind('/');
    // For example, "save.dat" gives ".", "/save.dat" gives "/", and "/data/save.dat" gives
    // "/data".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace user_files
