/*
 * Gives managed code file and memory streams and the file operations beside them, turning failed
 * system calls into managed exceptions. Stream's Read and Write check the caller's range once and
 * then hand a raw pointer to ReadBytes or WriteBytes, which the concrete streams implement. A
 * FileStream owns its descriptor from the constructor until Close or Finalize, and m_Open tells
 * which of them still has to close it. A MemoryStream keeps its bytes in a managed array that it
 * replaces when it must grow. The static File methods work on paths, and Move and Replace rest on
 * rename.
 */
#include "Platform/AotRuntime/AotIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/UserFiles.h"

namespace
{
[[noreturn]] void RaiseIO(const char* className, const std::string& message)
{
    aot::RaiseByName("System.IO", className, message.c_str());
}

// Checks a path before it reaches a system call. An embedded NUL is refused because C functions
// would stop there and act on a shorter path than the caller named.
std::string PathText(System::String* path)
{
    if (path == nullptr)
        aot::RaiseArgumentNull("path");
    std::string text = aot::StringToUTF8(path);
    if (text.empty())
        aot::RaiseArgument("Empty path name is not legal.");
    if (text.find('\0') != std::string::npos)
        aot::RaiseArgument("Illegal characters in path.");
    return text;
}

[[noreturn]] void RaiseDisposed()
{
    aot::RaiseByName("System", "ObjectDisposedException", "Cannot access a closed file.");
}
} // namespace

// ---- GC ---------------------------------------------------------------------------------------

AOT_DEFINE_CLASS(System::GC, "System", "GC")
{
    // Sealed and abstract together is how the metadata expresses a static class: it can be neither
    // derived from nor instantiated.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(Collect);
}

void System::GC::Collect()
{
    aot::CollectGarbage();
}

namespace System::IO
{
AOT_DEFINE_CLASS(IOException, "System.IO", "IOException")
{
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(FileNotFoundException, "System.IO", "FileNotFoundException")
{
    d.Flags(aot::kTypeAttrSerializable);
}

// ---- Stream -----------------------------------------------------------------------------------

AOT_DEFINE_CLASS(Stream, "System.IO", "Stream")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_METHOD(Read);
    AOT_METHOD(Write);
    AOT_METHOD(get_Length).Virtual();
    AOT_METHOD(get_Position).Virtual();
    AOT_METHOD(Flush).Virtual();
    AOT_METHOD(Close).Virtual();
    AOT_METHOD(Dispose);
}

namespace
{
// ArgumentNullException / ArgumentOutOfRangeException / ArgumentException for a bad range.
void CheckRange(aot::Array<uint8_t>* buffer, int32_t offset, int32_t count)
{
    if (buffer == nullptr)
        aot::RaiseArgumentNull("buffer");
    if (offset < 0)
        aot::RaiseArgumentOutOfRange("offset");
    if (count < 0)
        aot::RaiseArgumentOutOfRange("count");
    // offset + count could overflow, but this subtraction cannot, as both sides are non-negative
    // by now. Length 10 with offset 8 and count 3 fails on 2 < 3; offset 10 with count 0 passes as
    // an empty range at the end.
    if (buffer->Length() - offset < count)
        aot::RaiseArgument("Offset and length were out of bounds for the array or count is greater than the number of "
                           "elements from index to the end of the source collection.");
}
} // namespace

int32_t Stream::Read(aot::Array<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckRange(buffer, offset, count);
    return ReadBytes(buffer->Items() + offset, count);
}

void Stream::Write(aot::Array<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckRange(buffer, offset, count);
    WriteBytes(buffer->Items() + offset, count);
}

// ---- FileStream -------------------------------------------------------------------------------

AOT_DEFINE_CLASS(FileStream, "System.IO", "FileStream")
{
    AOT_FIELD(m_Path).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Descriptor).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Writing).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Open).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Length).Virtual();
    AOT_METHOD(get_Position).Virtual();
    AOT_METHOD(Flush).Virtual();
    AOT_METHOD(Close).Virtual();
}

// The path and mode must be set before OpenDescriptor, which reads both. m_Open comes last, after
// a successful open, because Close and Finalize take it to mean that m_Descriptor is theirs to
// close.
FileStream::FileStream(String* path, bool forWriting)
{
    m_Path = path;
    m_Writing = forWriting;
    m_Descriptor = OpenDescriptor();
    m_Open = true;
}

int32_t FileStream::OpenDescriptor()
{
    std::string path = PathText(m_Path);
    // Only a regular file: a FIFO, device or socket in its place would hold the reader
    // (or writer) forever or hand it endless bytes.
    const user_files::Opened opened = m_Writing ? user_files::OpenForWriting(path.c_str())
                                                : user_files::OpenForReading(path.c_str());
    if (!opened.Ok())
    {
        // Goes from the most specific failure to the least: a missing file when reading, then
        // something that is not a file, then the system's reason. A missing path when writing
        // falls through to the later cases.
        if (!m_Writing && opened.Missing())
            RaiseIO("FileNotFoundException", "Could not find file \"" + path + "\".");
        if (opened.kind != nullptr)
            RaiseIO("IOException", "\"" + path + "\" is " + opened.kind + ", not a file.");
        RaiseIO("IOException", "Could not open file \"" + path + "\": " + opened.Reason());
    }
    return opened.descriptor;
}

// May return fewer bytes than asked for, and 0 at the end of the file, so callers that need a full
// buffer must loop.
int32_t FileStream::ReadBytes(uint8_t* out, int32_t count)
{
    if (!m_Open)
        RaiseDisposed();
    if (m_Writing)
        aot::RaiseNotSupported("Stream does not support reading.");
    while (true)
    {
        ssize_t got = ::read(m_Descriptor, out, static_cast<size_t>(count));
        if (got >= 0)
            return static_cast<int32_t>(got);
        // A read interrupted by a signal before it moved data is simply tried again.
        if (errno != EINTR)
            RaiseIO("IOException", "Could not read \"" + aot::StringToUTF8(m_Path) + "\": " + std::strerror(errno));
    }
}

// Unlike ReadBytes, returns only when all `count` bytes are handed over: write may take just part
// of them, so the loop goes on from `done`. After an exception some of the bytes may already be in
// the file.
void FileStream::WriteBytes(const uint8_t* bytes, int32_t count)
{
    if (!m_Open)
        RaiseDisposed();
    if (!m_Writing)
        aot::RaiseNotSupported("Stream does not support writing.");
    size_t done = 0;
    while (done < static_cast<size_t>(count))
    {
        ssize_t put = ::write(m_Descriptor, bytes + done, static_cast<size_t>(count) - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        RaiseIO("IOException", "Could not write \"" + aot::StringToUTF8(m_Path) + "\": " + std::strerror(errno));
        done += static_cast<size_t>(put);
    }
}

int64_t FileStream::get_Length()
{
    if (!m_Open)
        RaiseDisposed();
    struct stat info;
    if (::fstat(m_Descriptor, &info) != 0)
        RaiseIO("IOException", "Could not read the length of \"" + aot::StringToUTF8(m_Path) + "\".");
    return static_cast<int64_t>(info.st_size);
}

int64_t FileStream::get_Position()
{
    if (!m_Open)
        RaiseDisposed();
    // Seeking by 0 from the current place moves nothing and returns the offset, so the kernel's
    // position is the only one kept.
    return static_cast<int64_t>(::lseek(m_Descriptor, 0, SEEK_CUR));
}

void FileStream::Flush()
{
    if (!m_Open)
        RaiseDisposed();
    // EINVAL is let through: fsync gives it for descriptors that do not support syncing. A stream
    // opened for reading has nothing to flush.
    if (m_Writing && ::fsync(m_Descriptor) != 0 && errno != EINVAL)
        RaiseIO("IOException", "Could not flush \"" + aot::StringToUTF8(m_Path) + "\": " + std::strerror(errno));
}

void FileStream::Close()
{
    if (!m_Open)
        return;
    // Cleared before the close, so that if the close fails and raises, neither a second Close nor
    // the finalizer closes the same number again; by then it could belong to another file.
    m_Open = false;
    int fd = m_Descriptor;
    // A written file is only as good as its close: report a late failure instead of
    // letting a caller believe the bytes are on disk.
    if (::close(fd) != 0 && m_Writing)
        RaiseIO("IOException", "Could not close \"" + aot::StringToUTF8(m_Path) + "\": " + std::strerror(errno));
}

void FileStream::Finalize()
{
    // The last resort for a stream nobody closed. Its result is ignored, so a late write error is
    // reported only to callers that use Close.
    if (m_Open)
        ::close(m_Descriptor);
    m_Open = false;
    Object::Finalize();
}

// ---- MemoryStream -----------------------------------------------------------------------------

AOT_DEFINE_CLASS(MemoryStream, "System.IO", "MemoryStream")
{
    AOT_FIELD_NAMED(m_Buffer, "_buffer").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_Length, "_length").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_Position, "_position").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_Closed, "_closed").Flags(aot::kFieldPrivate);
    AOT_METHOD(ToArray);
}

MemoryStream::MemoryStream(aot::Array<uint8_t>* buffer)
{
    if (buffer == nullptr)
        aot::RaiseArgumentNull("buffer");
    // The array is taken over, not copied: writes that fit go into the caller's own array, until
    // growth moves the stream to a new one. The length starts as the whole array, with the
    // position set apart from it.
    m_Buffer = buffer;
    m_Length = buffer->Length();
}

void MemoryStream::CheckOpen()
{
    if (m_Closed)
        aot::RaiseByName("System", "ObjectDisposedException", "Cannot access a closed Stream.");
}

void MemoryStream::set_Position(int64_t value)
{
    CheckOpen();
    // A position past the end is allowed; reads there return 0, and a write fills the gap. The
    // limit keeps the cast below exact.
    if (value < 0 || value > INT32_MAX)
        aot::RaiseArgumentOutOfRange("value");
    m_Position = static_cast<int32_t>(value);
}

int32_t MemoryStream::ReadBytes(uint8_t* out, int32_t count)
{
    CheckOpen();
    // Negative when the position was set past the end, which counts as nothing to read. Length 10
    // at position 8 with count 5 copies 2 bytes.
    int32_t available = m_Length - m_Position;
    if (available <= 0 || count <= 0)
        return 0;
    int32_t n = count < available ? count : available;
    std::memcpy(out, m_Buffer->Items() + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

void MemoryStream::WriteBytes(const uint8_t* bytes, int32_t count)
{
    CheckOpen();
    if (count <= 0)
        return;
    // Written as a subtraction so that `end` below cannot overflow.
    if (count > INT32_MAX - m_Position)
        RaiseIO("IOException", "Stream was too long.");
    int32_t end = m_Position + count;
    int32_t capacity = m_Buffer != nullptr ? m_Buffer->Length() : 0;
    if (end > capacity)
    {
        // Computed in 64 bits because the doubled capacity may not fit in 32. Capacity 300 grows
        // to 600 for an end of 301, but to 1000 for an end of 1000. `end` itself fits in 32 bits,
        // so the cap never cuts below it.
        int64_t grown = capacity < 256 ? 256 : static_cast<int64_t>(capacity) * 2;
        if (grown < end)
            grown = end;
        if (grown > INT32_MAX)
            grown = INT32_MAX;
        aot::Array<uint8_t>* bigger = aot::Array<uint8_t>::New(static_cast<int32_t>(grown));
        if (m_Length > 0)
            std::memcpy(bigger->Items(), m_Buffer->Items(), static_cast<size_t>(m_Length));
        m_Buffer = bigger;
    }
    // Bytes between the old end and the position must read as zero. Length 3, position 5 and two
    // bytes: 3 and 4 are cleared, 5 and 6 written, and the length becomes 7. This has to follow
    // the growth above, which makes room for the gap.
    if (m_Position > m_Length)
        std::memset(m_Buffer->Items() + m_Length, 0, static_cast<size_t>(m_Position - m_Length));
    std::memcpy(m_Buffer->Items() + m_Position, bytes, static_cast<size_t>(count));
    m_Position = end;
    // Overwriting in the middle leaves the length alone; only a write past the end extends it.
    if (end > m_Length)
        m_Length = end;
}

// Copies the written length without the spare capacity, whatever the position is. It does not call
// CheckOpen, so the bytes can still be fetched after the stream is closed.
aot::Array<uint8_t>* MemoryStream::ToArray()
{
    aot::Array<uint8_t>* copy = aot::Array<uint8_t>::New(m_Length);
    if (m_Length > 0)
        std::memcpy(copy->Items(), m_Buffer->Items(), static_cast<size_t>(m_Length));
    return copy;
}

// ---- File -------------------------------------------------------------------------------------

AOT_DEFINE_CLASS(File, "System.IO", "File")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(Exists);
    AOT_METHOD(Create);
    AOT_METHOD(OpenRead);
    AOT_METHOD(Delete);
    AOT_METHOD(Move);
    AOT_METHOD(Replace);
}

AOT_DEFINE_CLASS(Directory, "System.IO", "Directory")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(Exists);
}

bool Directory::Exists(String* path)
{
    // Unlike the operations that use PathText, the Exists methods answer false for a null, empty
    // or NUL-bearing path and do not raise.
    if (path == nullptr || path->Length() == 0)
        return false;
    std::string text = aot::StringToUTF8(path);
    return text.find('\0') == std::string::npos && user_files::KindOf(text.c_str()) == user_files::Kind::kFolder;
}

bool File::Exists(String* path)
{
    if (path == nullptr || path->Length() == 0)
        return false;
    std::string text = aot::StringToUTF8(path);
    if (text.find('\0') != std::string::npos)
        return false;
    struct stat info;
    // True for whatever is not a folder, so a device or pipe counts as existing although
    // FileStream would refuse to open it. stat follows symbolic links, so a link to nothing gives
    // false.
    return ::stat(text.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

FileStream* File::Create(String* path)
{
    // The constructor does the opening, so its exceptions come straight out of Create and
    // OpenRead, and a returned stream is open.
    return aot::New<FileStream>(path, true);
}

FileStream* File::OpenRead(String* path)
{
    return aot::New<FileStream>(path, false);
}

void File::Delete(String* path)
{
    std::string text = PathText(path);
    // A path that is already gone counts as deleted, so deleting twice is no error.
    if (::unlink(text.c_str()) != 0 && errno != ENOENT)
        RaiseIO("IOException", "Could not delete \"" + text + "\": " + std::strerror(errno));
}

void File::Move(String* sourceFileName, String* destFileName, bool overwrite)
{
    std::string source = PathText(sourceFileName);
    std::string destination = PathText(destFileName);
    struct stat info;
    // Asked first so that a missing source gets its own exception type instead of the general one
    // from rename.
    if (::stat(source.c_str(), &info) != 0)
        RaiseIO("FileNotFoundException", "Could not find file \"" + source + "\".");
    // rename replaces an existing file without a word, so `overwrite` being false has to be
    // enforced here.
    if (!overwrite && ::stat(destination.c_str(), &info) == 0)
        RaiseIO("IOException", "Cannot move \"" + source + "\" to \"" + destination + "\": the destination exists.");
    if (std::rename(source.c_str(), destination.c_str()) != 0)
        RaiseIO("IOException", "Cannot move \"" + source + "\" to \"" + destination + "\": " + std::strerror(errno));
    user_files::SyncFolderOf(destination.c_str());
}

namespace
{
// Copies source to destination byte for byte, synced; false (errno kept) on failure.
bool CopyFileSynced(const std::string& source, const std::string& destination)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
    {
        // Kept across the close, which may change errno before the caller reads it.
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    // On the heap: the stack-usage limit of the release build is 16 KiB a frame.
    std::vector<char> buffer(65536);
    bool ok = true;
    while (ok)
    {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // Zero bytes is the end of the file and a success; a negative result is an error.
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            // Goes on from `done`, as one write may take only part of the block. A result of zero
            // counts as failure, so the loop cannot spin without progress.
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
    }
    // Skipped once something failed, so that errno still tells of the first error when it is saved
    // below.
    ok = ok && ::fsync(out) == 0;
    const int error = errno;
    // The close stands first in the condition so that it runs even when `ok` is already false; the
    // other order would leak the descriptor.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    errno = error;
    return ok;
}
} // namespace

// The backup is finished before the source takes the destination's name, so a failure while making
// it leaves both files as they were. A missing destination is no error: the backup step is skipped
// and the source is just renamed. All three paths are required, as PathText raises for a null one.
void File::Replace(String* sourceFileName, String* destinationFileName, String* destinationBackupFileName)
{
    const std::string source = PathText(sourceFileName);
    const std::string destination = PathText(destinationFileName);
    const std::string backup = PathText(destinationBackupFileName);
    struct stat info;
    if (::stat(source.c_str(), &info) != 0)
        RaiseIO("FileNotFoundException", "Could not find file \"" + source + "\".");
    if (::stat(destination.c_str(), &info) == 0)
    {
        // The backup is made beside the destination, which stays where it is: a second
        // name for the same bytes (or a copy where the folder has no such names), then
        // renamed over the older backup.
        const std::string pending = backup + ".new";
        ::unlink(pending.c_str());
        // link fails if the name exists, which is why a leftover from an earlier run was removed
        // just before. The copy is tried only when linking fails.
        if (::link(destination.c_str(), pending.c_str()) != 0 && !CopyFileSynced(destination, pending))
        {
            // Saved before the unlink, which may overwrite it.
            const int error = errno;
            ::unlink(pending.c_str());
            RaiseIO("IOException", "Cannot keep \"" + destination + "\" as \"" + backup + "\": " + std::strerror(error));
        }
        if (std::rename(pending.c_str(), backup.c_str()) != 0)
        {
            const int error = errno;
            ::unlink(pending.c_str());
            RaiseIO("IOException", "Cannot keep \"" + destination + "\" as \"" + backup + "\": " + std::strerror(error));
        }
    }
    // Takes the name away from the old bytes, which live on under the backup's name. With "a.new",
    // "a" and "a.bak", "a" then holds what "a.new" held, and "a.bak" the former "a". If this
    // fails, the destination is unchanged but the backup has already been renewed.
    if (std::rename(source.c_str(), destination.c_str()) != 0)
        RaiseIO("IOException", "Cannot replace \"" + destination + "\" with \"" + source + "\": " + std::strerror(errno));
    user_files::SyncFolderOf(destination.c_str());
}
} // namespace System::IO
