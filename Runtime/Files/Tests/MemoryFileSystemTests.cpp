/*
 * Checks how paths with the "mem:" prefix are routed to the memory handler, turned into keys,
 * locked, listed, moved and deleted. The fixture builds the global file system before a test and
 * destroys it afterwards, and keeps a pointer to the memory handler for calls that FileEntry and
 * FileAccessor do not cover here. Test bodies set up nodes through the write helper, act on them,
 * then look at the result through the read, list and exists helpers. Those helpers close what they
 * open, because an accessor left open would change which later opens succeed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace
{
// The root with the memory file system registered and mounted.
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    // Runs before each test body. A fresh file system matters because tests reuse paths: two of
    // them create "mem:/dir" and assert success, yet CreateAsDirectory returns false for a
    // directory that already exists.
    void SetUp() override
    {
        RegisterMemoryFileSystem();
        CreateFileSystem();
        SetMemoryFileSystemFactory(nullptr);
        m_Memory = static_cast<MemoryFileSystem*>(GetFileSystem()->AcquireMemoryFileSystem());
        // A fatal failure here makes gtest skip the test body, so the bodies can use m_Memory
        // without checking it. TearDown still runs.
        ASSERT_NE(m_Memory, nullptr);
    }
    void TearDown() override { DestroyFileSystem(); }

    // Replaces the contents by default; pass kFileAppend to keep them. Returns false when the open
    // is refused or fewer bytes than asked for were written.
    bool WriteText(const char* path, const std::string& text, FilePermission mode = kFileWrite)
    {
        FileAccessor file;
        if (!file.OpenPath(path, mode))
            return false;
        uint64_t written = 0;
        const bool ok = file.Write(text.size(), text.data(), &written) && written == text.size();
        // Closed before returning, since a writer still open would make the next ReadText or
        // WriteText on this path fail.
        file.Close();
        return ok;
    }

    // A refused open yields the marker "<unopened>", so it cannot be mistaken for a file without
    // content.
    std::string ReadText(const char* path)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFileRead))
            return "<unopened>";
        // Sized from the file and not cut to the count read, so a short read would leave zero
        // bytes at the end and fail the caller's comparison.
        std::string text(static_cast<size_t>(file.Size()), '\0');
        uint64_t read = 0;
        file.Read(text.size(), text.data(), &read);
        file.Close();
        return text;
    }

    // Returns the paths in the order Enumerate gave them, so comparisons check order as well as
    // content. Directories get a trailing "/", and a failed enumeration gives "<failed>" where an
    // empty directory gives no names.
    std::vector<std::string> List(const char* path, bool recursive = false, int32_t flags = 0)
    {
        dynamic_array<FileEntryInfo> listing;
        FileEntry entry(path);
        if (!m_Memory->Enumerate(entry, listing, recursive, nullptr, flags))
            return {"<failed>"};
        std::vector<std::string> names;
        for (const FileEntryInfo& info : listing)
            names.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return names;
    }

    bool Exists(const char* path) { return FileEntry(path).Exists(); }

    MemoryFileSystem* m_Memory = nullptr;
};
} // namespace

TEST_F(MemoryFileSystemTest, OnlyALeadingPrefixRoutesToMemory)
{
    FileSystem& fs = *GetFileSystem();
    EXPECT_EQ(fs.FindHandler("mem:/a/b"), m_Memory);
    EXPECT_EQ(fs.FindHandler("mem:a"), m_Memory);
    // The prefix counts only at the very start; further in, it is an ordinary part of some other
    // path.
    EXPECT_NE(fs.FindHandler("/tmp/mem:/a"), m_Memory);
    EXPECT_NE(fs.FindHandler("data/mem:x"), m_Memory);
    EXPECT_EQ(std::string(m_Memory->GetName()), "Memory");
    EXPECT_EQ(std::string(m_Memory->ToAbsolutePath("x/y").c_str()), "mem:/x/y");
}

TEST_F(MemoryFileSystemTest, KeysIgnoreCaseAndSlashes)
{
    struct Case
    {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"mem:/Dir/File.TXT", "dir/file.txt"}, {"mem:dir/file.txt", "dir/file.txt"},
        {"mem://dir/file.txt/", "dir/file.txt"}, {"dir/FILE.txt", "dir/file.txt"},
        {"mem:/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(m_Memory->GetKey(c.path).c_str()), c.key) << c.path;

    ASSERT_TRUE(WriteText("mem:/Dir/File.TXT", "hello"));
    EXPECT_EQ(ReadText("mem:dir/file.txt"), "hello");
    EXPECT_TRUE(Exists("mem:/DIR/FILE.txt"));
}

TEST_F(MemoryFileSystemTest, OpenStatesGuardWriters)
{
    // A missing path opened for reading fails; for writing it is created, parents or not.
    FileAccessor missing;
    EXPECT_FALSE(missing.OpenPath("mem:/no/such", kFileRead));
    ASSERT_TRUE(WriteText("mem:/no/parent/here", "abc"));
    // Creating a file adds no nodes for its parents, so a node may exist below a path that does
    // not.
    EXPECT_FALSE(Exists("mem:/no/parent"));

    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath("mem:/no/parent/here", kFileReadWrite));
    EXPECT_TRUE(FileEntry("mem:/no/parent/here").IsLocked());
    FileAccessor second;
    EXPECT_FALSE(second.OpenPath("mem:/no/parent/here", kFileWrite));
    // An open writer shuts out readers as well as a second writer.
    EXPECT_FALSE(second.OpenPath("mem:/no/parent/here", kFileRead));
    writer.Close();

    FileAccessor readerA;
    FileAccessor readerB;
    ASSERT_TRUE(readerA.OpenPath("mem:/no/parent/here", kFileRead));
    ASSERT_TRUE(readerB.OpenPath("mem:/no/parent/here", kFileRead));
    // A writer may join readers; until all of them are gone new readers are refused.
    FileAccessor lateWriter;
    ASSERT_TRUE(lateWriter.OpenPath("mem:/no/parent/here", kFileAppend));
    // Append starts at the length of "abc", which is 3.
    EXPECT_EQ(lateWriter.Position(), 3u);
    lateWriter.Close();
    FileAccessor refused;
    EXPECT_FALSE(refused.OpenPath("mem:/no/parent/here", kFileRead));
    // Both earlier readers have to close before the path accepts a reader again.
    readerA.Close();
    readerB.Close();
    EXPECT_EQ(ReadText("mem:/no/parent/here"), "abc");
}

TEST_F(MemoryFileSystemTest, WriteTruncatesAndAppendPositionsAtTheEnd)
{
    ASSERT_TRUE(WriteText("mem:/f", "0123456789"));
    ASSERT_TRUE(WriteText("mem:/f", "ab", kFileAppend));
    EXPECT_EQ(ReadText("mem:/f"), "0123456789ab");
    ASSERT_TRUE(WriteText("mem:/f", "xy"));
    EXPECT_EQ(ReadText("mem:/f"), "xy");
    EXPECT_EQ(FileEntry("mem:/f").GetLength(), 2u);

    // Seeking from the end moves backwards with a negative offset, as for local files.
    FileAccessor file;
    // kFileReadWrite keeps the contents, unlike kFileWrite: the size is still 2, so seeking by -1
    // from the end lands on 1.
    ASSERT_TRUE(file.OpenPath("mem:/f", kFileReadWrite));
    EXPECT_TRUE(file.Seek(-1, kSeekEnd));
    EXPECT_EQ(file.Position(), 1u);
    // The target would be 2 + 1 = 3, past the end, and seeking does not extend the file.
    EXPECT_FALSE(file.Seek(1, kSeekEnd));
    file.Close();
}

TEST_F(MemoryFileSystemTest, DirectoriesOpenEmptyAndRefuseWriters)
{
    ASSERT_TRUE(FileEntry("mem:/d").CreateAsDirectory());
    EXPECT_FALSE(FileEntry("mem:/d").CreateAsDirectory());
    EXPECT_TRUE(FileEntry("mem:/d").IsDirectory());
    FileAccessor writer;
    EXPECT_FALSE(writer.OpenPath("mem:/d", kFileWrite));
    // Reading is allowed where writing is not: had the open been refused, the helper would have
    // returned "<unopened>".
    EXPECT_EQ(ReadText("mem:/d"), "");
}

TEST_F(MemoryFileSystemTest, DeleteHonoursRecursionAndSiblings)
{
    ASSERT_TRUE(FileEntry("mem:/a").CreateAsDirectory());
    ASSERT_TRUE(WriteText("mem:/a/one", "1"));
    ASSERT_TRUE(WriteText("mem:/a/sub/two", "2"));
    ASSERT_TRUE(WriteText("mem:/ab", "sibling"));
    // '!' sorts before '/', so in key order "a!x" stands between "a" and "a/one". A recursive
    // delete that stopped at the first key not below "a" would miss the children.
    ASSERT_TRUE(WriteText("mem:/a!x", "sorts before a/"));

    EXPECT_FALSE(FileEntry("mem:/").Delete(true));
    EXPECT_FALSE(FileEntry("mem:/zzz").Delete(false));
    // Without recursion a directory that has entries is refused, and nothing below it is touched.
    EXPECT_FALSE(FileEntry("mem:/a").Delete(false));
    EXPECT_TRUE(Exists("mem:/a/one"));
    EXPECT_TRUE(FileEntry("mem:/a").Delete(true));
    EXPECT_FALSE(Exists("mem:/a"));
    EXPECT_FALSE(Exists("mem:/a/one"));
    EXPECT_FALSE(Exists("mem:/a/sub/two"));
    EXPECT_EQ(ReadText("mem:/ab"), "sibling");
    EXPECT_TRUE(Exists("mem:/a!x"));
    EXPECT_TRUE(FileEntry("mem:/ab").Delete(false));
}

TEST_F(MemoryFileSystemTest, ListingsGiveDirectEntriesInKeyOrder)
{
    ASSERT_TRUE(FileEntry("mem:/dir").CreateAsDirectory());
    ASSERT_TRUE(WriteText("mem:/Dir/B", "b"));
    ASSERT_TRUE(WriteText("mem:/dir/a", "a"));
    ASSERT_TRUE(WriteText("mem:/dir/sub/deep", "d"));
    ASSERT_TRUE(WriteText("mem:/dirt", "sibling"));
    ASSERT_TRUE(WriteText("mem:/dir/old.tmp", "t"));

    // "sub" is missing because it was never created as a directory and exists only as part of the
    // key "dir/sub/deep". Names come back in lower case, so "B" is listed as "b".
    EXPECT_EQ(List("mem:/dir"), (std::vector<std::string>{"mem:/dir/a", "mem:/dir/b", "mem:/dir/old.tmp"}));
    // Listed paths keep the form of the path asked for: no prefix given, none returned.
    EXPECT_EQ(List("dir"), (std::vector<std::string>{"dir/a", "dir/b", "dir/old.tmp"}));
    EXPECT_EQ(List("mem:/dir", true),
              (std::vector<std::string>{"mem:/dir/a", "mem:/dir/b", "mem:/dir/old.tmp", "mem:/dir/sub/deep"}));
    EXPECT_EQ(List("mem:/dir", false, kEnumerateSkipTempFiles),
              (std::vector<std::string>{"mem:/dir/a", "mem:/dir/b"}));
    EXPECT_EQ(List("mem:/"), (std::vector<std::string>{"mem:/dir/", "mem:/dirt"}));
    EXPECT_EQ(List("mem:/missing"), (std::vector<std::string>{"<failed>"}));
}

TEST_F(MemoryFileSystemTest, MoveReplacesFilesButNotDirectories)
{
    ASSERT_TRUE(WriteText("mem:/from", "payload"));
    ASSERT_TRUE(FileEntry("mem:/dir").CreateAsDirectory());
    FileEntry from("mem:/from");
    FileEntry dir("mem:/dir");
    // A directory is refused as the target, and so is moving a file onto itself.
    EXPECT_FALSE(m_Memory->Move(from, dir));
    EXPECT_FALSE(m_Memory->Move(from, from));

    // The parent "mem:/fresh" does not exist; a move needs it no more than a write does.
    FileEntry fresh("mem:/fresh/place");
    ASSERT_TRUE(m_Memory->Move(from, fresh));
    EXPECT_FALSE(Exists("mem:/from"));
    EXPECT_EQ(ReadText("mem:/fresh/place"), "payload");

    ASSERT_TRUE(WriteText("mem:/other", "old"));
    FileEntry other("mem:/other");
    ASSERT_TRUE(m_Memory->Move(fresh, other));
    EXPECT_EQ(ReadText("mem:/other"), "payload");

    // An open reader keeps the bytes it holds after its node is replaced.
    ASSERT_TRUE(WriteText("mem:/third", "third"));
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/other", kFileRead));
    FileEntry third("mem:/third");
    // The target is replaced while a reader has it open. That reader still gets the 7 bytes of
    // "payload", and a later open sees "third".
    ASSERT_TRUE(m_Memory->Move(third, other));
    char buffer[7] = {};
    uint64_t read = 0;
    ASSERT_TRUE(reader.Read(7, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "payload");
    reader.Close();
    EXPECT_EQ(ReadText("mem:/other"), "third");
}

TEST_F(MemoryFileSystemTest, SizeAndParentWithoutOpening)
{
    ASSERT_TRUE(WriteText("mem:/p/file", std::string(20000, 'x')));
    EXPECT_EQ(FileEntry("mem:/p/file").GetLength(), 20000u);
    // A missing file reports length 0, so the length alone does not tell whether a file exists.
    EXPECT_EQ(FileEntry("mem:/p/none").GetLength(), 0u);
    EngineString parent;
    // The parent path is filled in even when the result is false. The result turns true once
    // "mem:/p" has been created as a directory.
    EXPECT_FALSE(m_Memory->GetParentDirectory("mem:/p/file", parent));
    EXPECT_EQ(std::string(parent.c_str()), "mem:/p");
    ASSERT_TRUE(FileEntry("mem:/p").CreateAsDirectory());
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/p/file", parent));
    EXPECT_EQ(std::string(m_Memory->LastPathComponent("mem:/p/file")), "file");
    EXPECT_FALSE(FileEntry("mem:/p/file").IsDirectory());
}
