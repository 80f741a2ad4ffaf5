/*
 * Gives the file tests a temporary folder, raw file helpers, output captures, a fixture and two
 * handlers to mount. The fixture makes the folder the current directory of a newly created file
 * system, and the raw helpers reach the disk without going through it. One handler passes calls on
 * to the local implementation unless a hook or a limit tells it to fail; the other serves
 * read-only files from memory. A test that mounts a handler of its own must unmount it before its
 * body ends, because the file system keeps the pointer until TearDown.
 */
#pragma once

#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace FilesTest
{
// A unique folder under /tmp, removed with everything in it afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array. On
        // failure the path stays empty, which the destructor skips and the fixture's SetUp
        // rejects.
        char pattern[] = "/tmp/talvo-files-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        // FTW_DEPTH visits the contents before their folder, since remove needs a folder to be
        // empty. FTW_PHYS keeps the walk from following symbolic links out of the tree.
        if (!m_Path.empty())
            nftw(m_Path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    // A copy would remove the same folder a second time, possibly while the other is still in use.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
    {
        // Restore permissions a test may have taken away so the tree can go.
        chmod(path, 0700);
        remove(path);
        // Zero lets the walk go on even when one item could not be removed.
        return 0;
    }
    std::string m_Path;
};

// The ASSERT macros need a void function and return from this helper only. The calling test is
// marked failed but carries on.
inline void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!content.empty())
    {
        ASSERT_EQ(fwrite(content.data(), 1, content.size(), f), content.size());
    }
    fclose(f);
}

// A file that cannot be opened gives "<missing>" and not an empty string, so a comparison tells it
// apart from an empty file.
inline std::string ReadFile(const std::string& path)
{
    std::string content;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        content.append(buffer, n);
    fclose(f);
    return content;
}

inline bool PathExists(const std::string& path)
{
    struct stat status;
    // lstat looks at the link itself, so a symbolic link counts as existing even when its target
    // is gone.
    return lstat(path.c_str(), &status) == 0;
}

inline void MakeDir(const std::string& path)
{
    // Makes one level only and fails if the folder is already there.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// Repeatable bytes: the same seed gives the same data, and a shorter result is the start of a
// longer one.
inline std::string Pattern(size_t size, unsigned seed = 1)
{
    std::string data(size, '\0');
    unsigned x = seed;
    for (size_t i = 0; i < size; ++i)
    {
        // Unsigned arithmetic wraps, which the generator relies on. Seed 1 gives 1103527590;
        // shifted right by 16 that is 16838, whose low byte 0xC6 becomes the first byte.
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 16);
    }
    return data;
}

// Captures what the console printer writes to standard error: its errors and warnings.
class StderrCapture
{
public:
    // GoogleTest allows one capture per stream at a time, so two of these must not overlap.
    StderrCapture() { testing::internal::CaptureStderr(); }
    std::string Take()
    {
        // GoogleTest hands out the captured text once; later calls return the stored copy.
        if (m_Taken)
            return m_Text;
        // Text still held in the stdio buffer would otherwise be absent from the capture.
        fflush(stderr);
        m_Text = testing::internal::GetCapturedStderr();
        m_Taken = true;
        return m_Text;
    }
    // Ends the redirection even if the test leaves early, for example through a failed ASSERT.
    ~StderrCapture() { Take(); }

private:
    bool m_Taken = false;
    std::string m_Text;
};

// Captures what the console printer writes to standard output.
class StdoutCapture
{
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    // Works as in StderrCapture: the first call ends the capture, and later ones repeat its text.
    std::string Take()
    {
        if (m_Taken)
            return m_Text;
        fflush(stdout);
        m_Text = testing::internal::GetCapturedStdout();
        m_Taken = true;
        return m_Text;
    }
    ~StdoutCapture() { Take(); }

private:
    bool m_Taken = false;
    std::string m_Text;
};

// A fresh root file system for each test, with the current directory restored after it.
class FileSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a folder the tests would work on paths directly under "/", so a failure here
        // stops the test before its body runs.
        ASSERT_FALSE(m_Temp.Path().empty());
        CreateFileSystem();
        // The old directory is process-wide state and is kept for TearDown.
        m_PreviousDirectory = FileSystem::SetCurrentDirectory(m_Temp.Path().c_str()).str();
    }
    void TearDown() override
    {
        // The body's locals are already gone by now, so a handler still mounted from the stack
        // would be a dangling pointer here.
        DestroyFileSystem();
        FileSystem::SetCurrentDirectory(m_PreviousDirectory.c_str());
    }
    // Valid between SetUp and TearDown only, as it dereferences the current file system.
    FileSystem& Fs() { return *GetFileSystem(); }
    std::string P(const std::string& name) const { return m_Temp / name; }

    // Destroyed with the fixture, after TearDown, so the folder outlives the file system that used
    // it.
    TempFolder m_Temp;
    std::string m_PreviousDirectory;
};

// A local handler for the paths under a prefix, into which tests inject failures. It is
// a handler of its own, so moves and copies between it and the root handler cross handlers.
class FaultyFileSystem : public LocalFileSystemiPhone
{
public:
    explicit FaultyFileSystem(std::string prefix) : m_Prefix(std::move(prefix)) {}

    bool HandlesPath(const char* path) override
    {
        // A plain comparison of the first characters: the prefix "/t/faulty" takes "/t/faulty/f"
        // and also "/t/faulty2".
        return path != nullptr && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
    }
    const char* GetName() const override { return "Faulty"; }

    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override
    {
        // Counted before the hook runs, so the hook sees the number of the current attempt. With
        // "openCalls < 3" attempts 1 and 2 fail and the third opens.
        ++openCalls;
        if (failOpen && failOpen(entry.GetPath(), permission))
        {
            entry.SetHandlers(this, this);
            entry.SetError(kFileErrorAccessDenied);
            return false;
        }
        return LocalFileSystemiPhone::Open(entry, permission, option);
    }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        if (emptyReads && emptyReads(entry.GetPath()))
        {
            *bytesRead = 0;
            // A successful read of zero bytes, as at the end of a file, whatever the file really
            // holds.
            return true;
        }
        return LocalFileSystemiPhone::Read(entry, size, buffer, bytesRead);
    }
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        // Refused writes are recorded as well. With failWriteAfter at 2, the third write makes the
        // count 3, which is above 2, and fails.
        writeSizes.push_back(size);
        if (failWriteAfter >= 0 && int64_t(writeSizes.size()) > failWriteAfter)
        {
            *bytesWritten = 0;
            entry.SetError(kFileErrorFailed);
            return false;
        }
        return LocalFileSystemiPhone::Write(entry, size, buffer, bytesWritten);
    }
    bool Delete(FileEntry& entry, bool recursive) override
    {
        if (failDelete && failDelete(entry.GetPath()))
        {
            entry.SetError(kFileErrorAccessDenied);
            return false;
        }
        return LocalFileSystemiPhone::Delete(entry, recursive);
    }
    bool Move(FileEntry& from, FileEntry& to) override
    {
        if (moveNotSupported)
        {
            // The error goes on the source entry; the target is left as it was.
            from.SetError(kFileErrorNotSupported);
            return false;
        }
        return LocalFileSystemiPhone::Move(from, to);
    }
    uint64_t Size(FileEntry& entry) override
    {
        // Zero means no override, so this cannot pretend that a file is empty.
        if (reportedSize != 0)
            return reportedSize;
        return LocalFileSystemiPhone::Size(entry);
    }
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        // The hook replaces the read completely and must set bytesRead itself.
        if (readAtHook)
            return readAtHook(entry, position, size, buffer, bytesRead);
        return LocalFileSystemiPhone::ReadAt(entry, position, size, buffer, bytesRead);
    }

    // An empty function means no injection. Tests may swap these between calls, as long as no
    // other thread is using the handler.
    std::function<bool(const char*, FilePermission)> failOpen;
    std::function<bool(const char*)> emptyReads;
    std::function<bool(const char*)> failDelete;
    std::function<bool(FileEntry&, uint64_t, uint64_t, void*, uint64_t*)> readAtHook;
    // Negative turns the limit off, while 0 refuses every write.
    int64_t failWriteAfter = -1;
    bool moveNotSupported = false;
    uint64_t reportedSize = 0;
    // Atomic so that opens on several threads are counted properly. writeSizes has no such
    // protection and needs writes from one thread at a time.
    std::atomic<int> openCalls{0};
    std::vector<uint64_t> writeSizes;

private:
    std::string m_Prefix;
};

// A read-only handler over files held in memory, for paths under a prefix: stands in for
// an archive. Its open files are IFile objects.
class InMemoryArchive : public FileSystemHandler
{
public:
    explicit InMemoryArchive(std::string prefix) : m_Prefix(std::move(prefix)) {}

    void AddFile(const std::string& path, const std::string& content)
    {
        m_Files[path] = content;
        // Registers the folders above the file down to the length of the prefix. With prefix
        // "/t/arch", adding "/t/arch/d/f" registers "/t/arch/d" and "/t/arch", then stops at "/t".
        // A prefix ending in a slash leaves its own folder out, as "/t/arch" is shorter than
        // "/t/arch/". The prefix must not be empty, or the loop would not end.
        for (std::string dir = Parent(path); dir.size() >= m_Prefix.size(); dir = Parent(dir))
            m_Directories.insert(dir);
    }

    class File : public IFile
    {
    public:
        // Holds its own copy of the content, so adding the path again later does not change a file
        // already open.
        explicit File(const std::string& data) : m_Data(data) {}
        bool IsOpen() override { return true; }
        bool Close() override { return true; }
        bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
        {
            // The count is cut at the end of the data: with 10 bytes, 8 asked for at position 8
            // give 2.
            uint64_t n = position >= m_Data.size() ? 0 : std::min<uint64_t>(size, m_Data.size() - position);
            memcpy(buffer, m_Data.data() + position, n);
            *bytesRead = n;
            return true;
        }
        bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override
        {
            ReadAt(m_Position, size, buffer, bytesRead);
            m_Position += *bytesRead;
            // At the end this answers false with zero bytes, whereas ReadAt answers true.
            return *bytesRead != 0;
        }
        bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
        bool Write(uint64_t, const void*, uint64_t*) override { return false; }
        bool Seek(int64_t offset, FileSeekOrigin) override
        {
            m_Position = uint64_t(offset);
            return true;
        }
        uint64_t Position() override { return m_Position; }
        bool SetLength(uint64_t) override { return false; }
        uint64_t Size() override { return m_Data.size(); }

    private:
        std::string m_Data;
        uint64_t m_Position = 0;
    };

    bool Open(FileEntry& entry, FilePermission permission, int32_t) override
    {
        auto it = m_Files.find(entry.GetPath());
        // Anything but a pure read is refused, which lets a chain pass writes on to the next
        // handler.
        if (permission != kFileRead || it == m_Files.end())
            return false;
        // The entry owns this object until Close deletes it.
        entry.SetOpenFile(new File(it->second));
        entry.SetHandlers(this, this);
        entry.SetError(kFileErrorNone);
        return true;
    }
    bool ReadAt(FileEntry& e, uint64_t p, uint64_t s, void* b, uint64_t* n) override
    {
        // An entry without an open file answers false here and in the other calls that go through
        // F.
        return F(e) && F(e)->ReadAt(p, s, b, n);
    }
    bool Read(FileEntry& e, uint64_t s, void* b, uint64_t* n) override { return F(e) && F(e)->Read(s, b, n); }
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntry& e) override
    {
        delete F(e);
        // Cleared so that a second Close deletes null, which does nothing.
        e.SetOpenFile(nullptr);
        return true;
    }
    bool Seek(FileEntry& e, int64_t o, FileSeekOrigin origin) override { return F(e) && F(e)->Seek(o, origin); }
    uint64_t Position(FileEntry& e) override { return F(e) ? F(e)->Position() : 0; }
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    uint64_t Size(FileEntry& e) override
    {
        // Answered from the stored content by path, so the entry need not be open.
        auto it = m_Files.find(e.GetPath());
        return it == m_Files.end() ? 0 : it->second.size();
    }
    bool HandlesPath(const char* path) override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    // Paths are taken as complete already and come back unchanged.
    EngineString ToAbsolutePath(const char* path) override { return EngineString(path); }
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    void AttachEntry(FileEntry& e) override { e.SetHandlers(this, this); }
    // The handler keeps nothing per entry, so there is nothing to undo.
    void DetachEntry(FileEntry&) override {}
    const char* GetName() const override { return "Archive"; }
    bool IsDirectory(FileEntry& e) override { return m_Directories.count(e.GetPath()) != 0; }
    bool CreateAsDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool Lock(FileEntry&, FileLockMode) override { return false; }
    bool Enumerate(FileEntry& dir, dynamic_array<FileEntryInfo>& listing, bool, int64_t*, int32_t) override
    {
        if (m_Directories.count(dir.GetPath()) == 0)
            return false;
        for (const auto& file : m_Files)
        {
            // Lists files directly in the folder and adds them to what the listing already holds.
            if (Parent(file.first) == dir.GetPath())
            {
                FileEntryInfo info;
                snprintf(info.path, sizeof(info.path), "%s", file.first.c_str());
                listing.push_back(info);
            }
        }
        return true;
    }
    bool Exists(FileEntry& e) override
    {
        return m_Files.count(e.GetPath()) != 0 || m_Directories.count(e.GetPath()) != 0;
    }

private:
    static IFile* F(FileEntry& e) { return static_cast<IFile*>(e.GetOpenFile()); }
    static std::string Parent(const std::string& path)
    {
        // "/a/f" gives "/a", "/a" gives an empty string, and so does a name without a slash.
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }

    std::string m_Prefix;
    std::map<std::string, std::string> m_Files;
    // Filled by AddFile alone; a folder exists here only because some file lies beneath it.
    std::set<std::string> m_Directories;
};

// Keeps the order of the listing, so a test that does not care about order has to sort or use a
// set.
inline std::vector<std::string> ListingPaths(const dynamic_array<FileEntryInfo>& listing)
{
    std::vector<std::string> paths;
    for (const FileEntryInfo& info : listing)
        paths.push_back(info.path);
    return paths;
}
} // namespace FilesTest
