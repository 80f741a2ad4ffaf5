/*
 * Carries out file operations with POSIX calls and stdio streams. Open stores a FILE* in the
 * entry, and reading, writing, seeking and locking fetch it back through StreamOf, while the other
 * operations work on the entry's path. Failures pass through FileSystemErrorFromErrno, which gives
 * the entry its error code and keeps the errno for GetLastErrorText on the same thread.
 * SetApplicationPathBuffer has to run before the application, contents, data and managed paths of
 * the POSIX class are asked for. The iPhone class replaces a few folders and adds the backup
 * flags.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Files/UserFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"

const char* const kUserConfigVendorFolder = "Talvo";

namespace
{
// Shared by all threads without a lock, so it must be filled before others read it. It needs room
// for kMaxFilePathLength bytes and the terminator.
char gApplicationPath[kFilePathBufferSize] = "";

// The cast holds only for an entry opened by this handler, since its Open is what stores a FILE*.
// Null means the entry is not open.
FILE* StreamOf(FileEntry& entry)
{
    return static_cast<FILE*>(entry.GetOpenFile());
}

// Callers may pass null when they do not want the count. The read and write methods store 0 first,
// so the count is defined on every early return.
void SetCount(uint64_t* out, uint64_t value)
{
    if (out != nullptr)
        *out = value;
}

// fseeko takes a signed offset: positions beyond it cannot be reached. A stream that is
// already there is left alone: block after block of one file then costs no seek call.
bool SeekFromStart(FILE* stream, uint64_t position)
{
    // errno is set by hand because the callers build the entry's error from it.
    if (position > uint64_t(INT64_MAX))
    {
        errno = EINVAL;
        return false;
    }
    if (ftello(stream) == off_t(position))
        return true;
    return fseeko(stream, off_t(position), SEEK_SET) == 0;
}
} // namespace

namespace
{
// The system's reason for the last local operation of this thread that failed, for the
// text of a failure's message ("Read-only file system").
thread_local int tLastFailure = 0;
} // namespace

// Besides translating, this records the errno, so it has to run on the thread that failed. Success
// does not clear the record. A full disk (ENOSPC) becomes plain kFileErrorFailed, yet its text is
// still available from GetLastErrorText.
FileSystemError FileSystemErrorFromErrno(int error)
{
    if (error != 0)
        tLastFailure = error;
    switch (error)
    {
    case 0:
        return kFileErrorNone;
    case EPERM:
    case EACCES:
        return kFileErrorAccessDenied;
    case ENOENT:
        return kFileErrorNotFound;
    // rename cannot cross file systems; the separate code lets a caller of Move recognise that
    // case.
    case EXDEV:
        return kFileErrorCrossDevice;
    default:
        return kFileErrorFailed;
    }
}

// Null stores an empty path; a longer path is cut to kMaxFilePathLength bytes, and the terminator
// is written in every case.
void SetApplicationPathBuffer(const char* path)
{
    const char* source = path != nullptr ? path : "";
    size_t length = strnlen(source, kMaxFilePathLength);
    memcpy(gApplicationPath, source, length);
    gApplicationPath[length] = '\0';
}

LocalFileSystemPosix::LocalFileSystemPosix() = default;
LocalFileSystemPosix::~LocalFileSystemPosix() = default;

// On failure the entry's stream is set to null, so calling Close afterwards does no harm; IsLocked
// and Lock both do that.
bool LocalFileSystemPosix::Open(FileEntry& entry, FilePermission permission, int32_t option)
{
    // "e": the descriptor is not inherited by child processes.
    static const char* const kModes[] = {"rbe", "wbe", "r+be", "abe"};
    // permission indexes both tables, so it is checked before either is read. The tables must keep
    // the same order as the enum.
    if (permission < kFileRead || permission > kFileAppend)
    {
        entry.SetError(kFileErrorFailed);
        return false;
    }
    // Only regular files: a FIFO, device or socket at the path would hold the reader (or
    // writer) forever or feed it without end, so it is opened non-blocking and refused.
    static const int kFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR, O_WRONLY | O_CREAT | O_APPEND};
    user_files::Opened opened = user_files::Open(entry.GetPath(), kFlags[permission], 0666);
    const char* mode = kModes[permission];
    // Read/write first opens without creating, which keeps the content of an existing file. Only
    // when that fails is the file created, with truncation. A path refused for its kind is not
    // tried again.
    if (!opened.Ok() && opened.kind == nullptr && permission == kFileReadWrite)
    {
        opened = user_files::Open(entry.GetPath(), O_RDWR | O_CREAT | O_TRUNC, 0666);
        mode = "w+be";
    }
    FILE* stream = opened.Ok() ? fdopen(opened.descriptor, mode) : nullptr;
    // The EIO fallbacks below keep error from staying 0 when there is no stream; otherwise a
    // failed open would be reported as a success.
    int error = 0;
    if (!opened.Ok())
        error = opened.kind != nullptr ? EINVAL : (opened.error != 0 ? opened.error : EIO);
    else if (stream == nullptr)
    {
        // fdopen takes over the descriptor only when it succeeds, so here it must be closed by
        // hand. errno is read first because close may change it.
        error = errno != 0 ? errno : EIO;
        close(opened.descriptor);
    }
    // O_APPEND already sends writes to the end, but the starting position of the stream is not
    // certain; the seek makes Position report the file's length from the start.
    if (stream != nullptr && permission == kFileAppend && fseeko(stream, 0, SEEK_END) != 0)
        error = errno;
    entry.SetOpenFile(stream);
    entry.SetHandlers(this, this);
    entry.SetError(FileSystemErrorFromErrno(error));
    return entry.GetError() == kFileErrorNone;
}

// Reaching the end of the file is a success, so the caller must look at bytesRead. In a 10-byte
// file, 4 bytes from position 8 give true with a count of 2, and from position 20 true with 0.
bool LocalFileSystemPosix::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FILE* stream = StreamOf(entry);
    SetCount(bytesRead, 0);
    if (stream == nullptr)
        return false;
    // The error and end-of-file marks of a stream persist; without this an old error would make
    // ferror fail the new read.
    clearerr(stream);
    if (!SeekFromStart(stream, position))
    {
        entry.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }
    size_t count = fread(buffer, 1, size_t(size), stream);
    SetCount(bytesRead, count);
    entry.SetError(ferror(stream) ? FileSystemErrorFromErrno(errno != 0 ? errno : EIO) : kFileErrorNone);
    return entry.GetError() == kFileErrorNone;
}

// Unlike ReadAt, this returns false when no bytes arrive. At the end of the file the entry's error
// is kFileErrorNone, which is how a reading loop tells the end from a failure.
bool LocalFileSystemPosix::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FILE* stream = StreamOf(entry);
    SetCount(bytesRead, 0);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    size_t count = fread(buffer, 1, size_t(size), stream);
    SetCount(bytesRead, count);
    if (ferror(stream))
    {
        entry.SetError(FileSystemErrorFromErrno(errno != 0 ? errno : EIO));
        return false;
    }
    entry.SetError(kFileErrorNone);
    return count != 0;
}

// Positions past the end leave a gap that reads as zeros. On an entry opened with kFileAppend the
// position has no effect, as O_APPEND puts every write at the end.
bool LocalFileSystemPosix::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                   uint64_t* bytesWritten)
{
    FILE* stream = StreamOf(entry);
    SetCount(bytesWritten, 0);
    if (stream == nullptr)
        return false;
    if (!SeekFromStart(stream, position))
    {
        entry.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }
    return Write(entry, size, buffer, bytesWritten);
}

// Success means stdio accepted the bytes, which may still sit in its buffer. A disk error can
// therefore appear later, at Close, so that result matters too.
bool LocalFileSystemPosix::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    FILE* stream = StreamOf(entry);
    SetCount(bytesWritten, 0);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    size_t count = fwrite(buffer, 1, size_t(size), stream);
    SetCount(bytesWritten, count);
    if (ferror(stream) || count != size)
        entry.SetError(FileSystemErrorFromErrno(errno != 0 ? errno : EIO));
    else
        entry.SetError(kFileErrorNone);
    return entry.GetError() == kFileErrorNone;
}

// Closing an entry that is not open returns true, so the call may be repeated.
bool LocalFileSystemPosix::Close(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return true;
    entry.SetError(kFileErrorNone);
    // The pointer is cleared first because the stream is gone after fclose, even when fclose
    // reports an error.
    entry.SetOpenFile(nullptr);
    // fclose writes out what is still buffered, so a full disk may be noticed only here.
    if (fclose(stream) != 0)
        entry.SetError(FileSystemErrorFromErrno(errno != 0 ? errno : EIO));
    return entry.GetError() == kFileErrorNone;
}

// An origin other than current or end counts from the start. A failure is reported only by the
// return value; the entry's error stays as it was.
bool LocalFileSystemPosix::Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    int whence = SEEK_SET;
    if (origin == kSeekCurrent)
        whence = SEEK_CUR;
    else if (origin == kSeekEnd)
        whence = SEEK_END;
    return fseeko(stream, off_t(offset), whence) == 0;
}

// 0 is also the answer for an entry that is not open or a stream whose position cannot be read.
uint64_t LocalFileSystemPosix::Position(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return 0;
    off_t position = ftello(stream);
    return position < 0 ? 0 : uint64_t(position);
}

// Growing the file fills the new part with zeros. The position of an open stream does not move.
bool LocalFileSystemPosix::SetLength(FileEntry& entry, uint64_t size)
{
    if (size > uint64_t(INT64_MAX))
        return false;
    // The length is set on the path; buffered writes of an open stream go out first.
    if (FILE* stream = StreamOf(entry))
        fflush(stream);
    if (truncate(entry.GetPath(), off_t(size)) != 0)
    {
        entry.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }
    return true;
}

uint64_t LocalFileSystemPosix::Size(FileEntry& entry)
{
    // stat sees only what has left the stdio buffer: with 100 bytes on disk and 20 buffered it
    // would report 100 rather than 120.
    if (FILE* stream = StreamOf(entry))
        fflush(stream);
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return 0;
    return uint64_t(status.st_size);
}

// Accepts every path, null included, so a HandlerChain that contains this handler also accepts
// every path.
bool LocalFileSystemPosix::HandlesPath(const char* path)
{
    return true;
}

// The first non-empty answer is kept, so a later change of HOME is not noticed. An empty answer is
// not kept and the lookup runs again next time.
EngineString LocalFileSystemPosix::GetHomeFolder()
{
    Mutex::AutoLock lock(m_HomeFolderMutex);
    if (m_HomeFolder.empty())
    {
        const char* home = getenv("HOME");
        if (home != nullptr && home[0] != '\0')
            m_HomeFolder = home;
        else
        {
            struct passwd entry;
            struct passwd* result = nullptr;
            std::vector<char> scratch(16384);
            // getpwuid_r returns 0 with a null result when the user has no record, hence both
            // tests. pw_dir points into scratch, so it is copied into m_HomeFolder before scratch
            // is freed.
            if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &result) == 0 && result != nullptr &&
                result->pw_dir != nullptr)
                m_HomeFolder = result->pw_dir;
        }
    }
    return m_HomeFolder;
}

EngineString LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        return EngineString();
    // Absolute paths come back unchanged, ".." included, which HandlerChain::ToAbsolutePath reads
    // as "not claimed".
    if (IsAbsolutePath(path))
        return EngineString(path);
    // With the home folder /home/u, "~/a" becomes "/home/u/a"; the text after '~' is appended
    // without adding a separator.
    if (path[0] == '~')
    {
        EngineString result = GetHomeFolder();
        result.append(path + 1);
        return result;
    }
    return AppendPathComponent(FileSystem::GetCurrentDirectory(), path);
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

void LocalFileSystemPosix::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

void LocalFileSystemPosix::DetachEntry(FileEntry& entry) {}

const char* LocalFileSystemPosix::GetName() const
{
    return "Local";
}

// Both slash kinds separate, and the result uses '/': "a\b\c" gives "a/b". A single component such
// as "a" returns false and leaves out untouched. "/a" returns true with empty text, where
// FilePathJoin::ParentPath gives "/".
bool LocalFileSystemPosix::GetParentDirectory(const char* path, EngineString& out)
{
    if (path == nullptr)
        return false;
    EngineString copy(path);
    for (char& c : copy)
    {
        if (c == '\\')
            c = '/';
    }
    size_t end = copy.size();
    while (end > 0 && copy[end - 1] == '/')
        --end;
    std::string_view trimmed(copy.data(), end);
    size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos)
        return false;
    out = EngineString(trimmed.substr(0, slash));
    return true;
}

// Returns a pointer into path, not a copy. A backslash counts only when there is no '/' at all:
// "a\b" gives "b", but "a/b\c" gives "b\c". After a trailing '/' the result is empty.
const char* LocalFileSystemPosix::LastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// stat follows links, so a link to a directory counts as a directory; code that must not enter
// links also asks IsSymLink, which uses lstat to look at the link itself.
bool LocalFileSystemPosix::IsDirectory(FileEntry& entry)
{
    struct stat status;
    return stat(entry.GetPath(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsSpecialEntry(FileEntry& entry)
{
    return false;
}

bool LocalFileSystemPosix::IsSymLink(FileEntry& entry)
{
    struct stat status;
    return lstat(entry.GetPath(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Whole seconds only; the fraction is dropped. A path that cannot be examined gives a default
// DateTime.
DateTime LocalFileSystemPosix::GetModificationTime(FileEntry& entry)
{
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return DateTime();
    return DateTimeFromSeconds(uint64_t(status.st_mtim.tv_sec));
}

// A directory counts as locked as soon as one file found in it is. A file that cannot be opened
// for reading counts as locked too.
bool LocalFileSystemPosix::IsLocked(FileEntry& entry)
{
    if (::IsExistingDirectory(entry.GetPath()))
    {
        std::set<EngineString> paths;
        EnumerateDirectory(entry.GetPath(), 0, paths);
        for (const EngineString& path : paths)
        {
            // A link to a directory is not walked, so a cycle of links cannot loop.
            FileEntry child(path.c_str());
            if (IsSymLink(child) && IsDirectory(child))
                continue;
            if (IsFileLocked(path.c_str()))
                return true;
        }
        return false;
    }
    if (::IsExistingFile(entry.GetPath()))
    {
        FileEntry copy(entry);
        if (!Open(copy, kFileRead, 0))
        {
            Close(copy);
            return true;
        }
        FILE* stream = StreamOf(copy);
        // flock belongs to the opening, not the process, so this fresh open also collides with a
        // lock taken by this same program. LOCK_NB makes it fail at once instead of waiting.
        bool lockFailed = flock(fileno(stream), LOCK_EX | LOCK_NB) != 0;
        if (!lockFailed)
            flock(fileno(stream), LOCK_UN);
        Close(copy);
        return lockFailed;
    }
    return false;
}

// No flags are applied here; returning true lets LocalFileSystemiPhone::SetFileFlags go on with
// its own.
bool LocalFileSystemPosix::SetFileFlags(FileEntry& entry, int32_t mask, int32_t values)
{
    return true;
}

// An existing file is emptied. The stream is closed again, so the entry is not open afterwards.
bool LocalFileSystemPosix::CreateAsFile(FileEntry& entry)
{
    FILE* stream = fopen(entry.GetPath(), "wbe");
    if (stream == nullptr)
    {
        entry.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }
    fclose(stream);
    return true;
}

// Makes only the last folder of the path: a missing parent gives kFileErrorNotFound, an existing
// folder kFileErrorFailed.
bool LocalFileSystemPosix::CreateAsDirectory(FileEntry& entry)
{
    if (mkdir(entry.GetPath(), 0755) != 0)
    {
        entry.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Delete(FileEntry& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        // A link to a directory must be removed as a link; walking into it would delete the
        // content of the target.
        const bool isLink = IsSymLink(entry);
        if (recursive && !isLink)
        {
            dynamic_array<FileEntryInfo> listing(kMemDynamicArray);
            int64_t counter = 0;
            // Only direct children are listed, because each child.Delete(true) clears its own
            // subtree before its folder goes.
            Enumerate(entry, listing, false, &counter, 0);
            for (const FileEntryInfo& info : listing)
            {
                FileEntry child(info.path);
                child.Delete(true);
            }
        }
        if (!isLink)
        {
            // Results of the children are not looked at: whatever is left makes rmdir fail, and
            // that failure is reported. A non-recursive delete of a filled folder fails the same
            // way.
            if (rmdir(entry.GetPath()) != 0)
            {
                entry.SetError(FileSystemErrorFromErrno(errno));
                return false;
            }
            return true;
        }
    }
    if (unlink(entry.GetPath()) != 0)
    {
        entry.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::ReadLink(FileEntry& entry, FileEntry& out)
{
    if (IsSymLink(entry))
    {
        char target[1024];
        ssize_t length = readlink(entry.GetPath(), target, sizeof(target));
        // readlink adds no terminator and cuts long targets silently, so a completely filled
        // buffer is refused. The longest accepted target is 1023 bytes.
        if (length < 0 || size_t(length) > sizeof(target) - 1)
            return false;
        target[length] = '\0';
        out.SetPath(target);
        return true;
    }
    // An entry that is not a link resolves to its own path.
    out.SetPath(entry.GetPath());
    return true;
}

// The lock lasts as long as the stream, so the entry stays open while locked and unlocking closes
// it. An entry not yet open is opened for read/write, which creates a missing file. A failed
// attempt closes the entry, even one that was open before the call.
bool LocalFileSystemPosix::Lock(FileEntry& entry, FileLockMode mode)
{
    if (mode == kFileUnlock)
    {
        FILE* stream = StreamOf(entry);
        if (stream != nullptr && flock(fileno(stream), LOCK_UN) == 0)
            return Close(entry);
        return false;
    }
    if (StreamOf(entry) == nullptr && !Open(entry, kFileReadWrite, 1))
    {
        Close(entry);
        return false;
    }
    // The mode is passed straight to flock, so the FileLockMode values must match the LOCK_
    // constants.
    if (flock(fileno(StreamOf(entry)), int(mode) | LOCK_NB) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::Copy(FileEntry& from, FileEntry& to)
{
    return StreamCopyFile(from, to);
}

// rename replaces an existing destination file. The error goes to from, and neither entry's path
// is changed.
bool LocalFileSystemPosix::Move(FileEntry& from, FileEntry& to)
{
    EngineString source = ToAbsolutePath(from.GetPath());
    EngineString destination = ToAbsolutePath(to.GetPath());
    int error = rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
    from.SetError(FileSystemErrorFromErrno(error));
    return from.GetError() == kFileErrorNone;
}

// An odd mode, such as 1 or 3, gives false without touching the disk; mode 2 is a plain Exists.
bool LocalFileSystemPosix::ExistsForMode(FileEntry& entry, int32_t mode)
{
    if (mode & 1)
        return false;
    return Exists(entry);
}

// Adds to listing without clearing it, each folder before its content. When a subfolder cannot be
// read the walk stops with false, and the entries found so far stay in the listing.
bool LocalFileSystemPosix::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive,
                                     int64_t* counter, int32_t flags)
{
    DIR* dir = opendir(directory.GetPath());
    if (dir == nullptr)
    {
        directory.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }

    EngineString base(directory.GetPath());
    if (base.empty() || base.back() != '/')
        base.append("/");

    bool result = true;
    while (struct dirent* item = readdir(dir))
    {
        const char* name = item->d_name;
        // Without this a recursive walk would enter the folder itself or its parent again and
        // again.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;

        FileEntryInfo info;
        EngineString full = base;
        full.append(name);
        // Only the stored path is cut; stat and lstat below use the full one, so the flags still
        // describe the real entry.
        const bool cut = full.size() > kMaxFilePathLength;
        const size_t length = cut ? kMaxFilePathLength : full.size();
        memcpy(info.path, full.data(), length);
        info.path[length] = '\0';

        struct stat status;
        // stat fails for a link whose target is missing; the entry is still considered, with these
        // two fields left as FileEntryInfo starts them.
        if (stat(full.c_str(), &status) == 0)
        {
            info.isDirectory = S_ISDIR(status.st_mode);
            info.modificationTime = DateTimeFromSeconds(uint64_t(status.st_mtim.tv_sec));
        }
        struct stat linkStatus;
        info.isSymLink = lstat(full.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
        info.isHidden = name[0] == '.';

        // A folder filtered out here is not walked either, so nothing below it is listed.
        if (!ShouldKeepEnumeratedEntry(name, info.isDirectory, info.isHidden, flags))
            continue;

        listing.push_back(info);

        // Links to directories are listed but not walked, so a cycle of links cannot
        // recurse forever; a path that had to be cut names another folder and is not walked.
        if (recursive && info.isDirectory && !info.isSymLink && !cut)
        {
            FileEntry child;
            child.SetPath(full.c_str());
            child.SetHandlers(this, this);
            if (!Enumerate(child, listing, recursive, counter, flags))
            {
                result = false;
                break;
            }
        }
    }
    // The break above leads here too, so the directory handle is closed on failure. Each level of
    // recursion holds one handle open.
    closedir(dir);
    return result;
}

// access follows links, so a link with a missing target does not exist here, although IsSymLink is
// true and Delete can still remove it.
bool LocalFileSystemPosix::Exists(FileEntry& entry)
{
    return access(entry.GetPath(), F_OK) == 0;
}

EngineString LocalFileSystemPosix::GetApplicationPath()
{
    return EngineString(gApplicationPath);
}

EngineString LocalFileSystemPosix::GetApplicationContentsPath()
{
    return GetParentPath(GetApplicationPath());
}

EngineString LocalFileSystemPosix::GetManagedPath()
{
    return AppendPathComponent(GetDataPath(), "Managed");
}

// For an application at /opt/app/run the contents are /opt/app, the data /opt/app/Data and the
// managed folder /opt/app/Data/Managed.
EngineString LocalFileSystemPosix::GetDataPath()
{
    return AppendPathComponent(GetApplicationContentsPath(), "Data");
}

EngineString LocalFileSystemPosix::GetCachesPath()
{
    EngineString folder = GetUserDataFolder();
    // Without a user folder the empty path is returned before anything is created; joining onto it
    // would name a folder relative to the current directory.
    if (folder.empty())
        return folder;
    EngineString caches = AppendPathComponent(folder, "Caches");
    CreateDirectory(caches.c_str());
    return caches;
}

EngineString LocalFileSystemPosix::GetUserDataFolder()
{
    return GetUserConfigFolder();
}

// Reads HOME on each call and, unlike GetHomeFolder, has no other source, so the result is empty
// when it is unset. The path is returned whether or not creating the folder worked.
EngineString LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return EngineString();
    // The slash at the end of ".config/" is needed because the next append adds the folder name
    // without a separator.
    EngineString config = AppendPathComponent(home, ".config/");
    config.append(kUserConfigVendorFolder);
    if (!::IsExistingDirectory(config.c_str()))
    {
        PrintConsole("Creating user config folder: %s\n", config.c_str());
        // On a fresh machine ~/.config may not exist yet: every missing folder on the way
        // is made, private to the user, or the preferences could never be saved.
        // (The shared recursive helper creates with the file layer's own mode.)
        const std::string full = config.c_str();
        // The search starts at 1 to skip the root. For "/home/u/.config/x" it checks "/home",
        // "/home/u" and "/home/u/.config"; no slash follows the last folder, so the mkdir after
        // the loop makes it.
        for (size_t end = full.find('/', 1); end != std::string::npos; end = full.find('/', end + 1))
        {
            const std::string parent = full.substr(0, end);
            if (!::IsExistingDirectory(parent.c_str()))
                mkdir(parent.c_str(), 0700);
        }
        mkdir(full.c_str(), 0700);
    }
    return config;
}

// Describes the calling thread's last failure, even if later operations succeeded; empty when
// there was none.
EngineString LocalFileSystemPosix::GetLastErrorText()
{
    return tLastFailure != 0 ? EngineString(std::strerror(tLastFailure)) : EngineString();
}

bool LocalFileSystemPosix::QueryPlatformFlag()
{
    return false;
}

bool LocalFileSystemPosix::GetFreeDiskSpace(const char* path, uint64_t* bytes)
{
    struct statvfs status;
    if (statvfs(path, &status) != 0)
    {
        PrintConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // give 4096000 bytes. Both are widened before multiplying so the product does not overflow 32
    // bits. On failure bytes is left untouched.
    if (bytes != nullptr)
        *bytes = uint64_t(status.f_bavail) * uint64_t(status.f_frsize);
    return true;
}

// LocalFileSystemiPhone

LocalFileSystemiPhone::~LocalFileSystemiPhone() = default;

// Comes from the bundle, so SetApplicationPathBuffer has no influence here.
EngineString LocalFileSystemiPhone::GetApplicationPath()
{
    return GetBundlePath();
}

// The bundle is itself the contents folder, so no parent is taken as in the POSIX class.
EngineString LocalFileSystemiPhone::GetApplicationContentsPath()
{
    return GetApplicationPath();
}

EngineString LocalFileSystemiPhone::GetCachesPath()
{
    return GetCachesDirectoryPath();
}

bool LocalFileSystemiPhone::SetFileFlags(FileEntry& entry, int32_t mask, int32_t values)
{
    const int32_t backupBits = kFileFlagExcludeFromBackup | kFileFlagDoNotBackUp;
    if (!LocalFileSystemPosix::SetFileFlags(entry, mask, values))
        return false;
    if ((mask & backupBits) == 0)
        return true;
    // With kFileFlagDoNotBackUp in the mask, values decides both ways, so 0 lifts the exclusion.
    // With only kFileFlagExcludeFromBackup in the mask, the exclusion can be set but not lifted:
    // values of 0 change nothing and return true.
    if ((mask & kFileFlagDoNotBackUp) || (values & backupBits))
        return SetFileExcludedFromBackup(entry.GetPath(), (values & backupBits) != 0);
    return true;
}
