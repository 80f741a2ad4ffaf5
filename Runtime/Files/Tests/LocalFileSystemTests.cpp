/*
 * Exercises the local file system against real files in a temporary folder: open modes, positions,
 * path handling, deletion, listing, locks, backup marks and the per-user folders. Most tests get
 * their paths from the fixture's P() and compare with what is really on disk, often through plain
 * system calls. Tests that depend on HOME change it through EnvOverride, which puts the old value
 * back when its scope ends. Message checks capture standard output around the single call under
 * test.
 */
#include <sys/xattr.h>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

namespace
{
// Sets a variable for the length of a scope. A null value removes the variable, so code can be
// tried without it.
struct EnvOverride
{
    EnvOverride(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        m_HadValue = old != nullptr;
        // The text is copied before the variable changes, because setenv or unsetenv may
        // invalidate the pointer getenv returned.
        if (m_HadValue)
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    std::string m_Name, m_Old;
    // Separates a variable that was set to an empty text from one that was not set; m_Old is empty
    // in both cases.
    bool m_HadValue;
};
} // namespace

// Each row starts from a fresh file or from none, opens it in one mode and writes "ab" where the
// mode allows it. From "0123456789" truncation leaves "ab", read-write overwrites the first two
// bytes to give "ab23456789", and append gives "0123456789ab".
TEST_F(FileSystemTest, OpenModes)
{
    WriteFile(P("existing"), "0123456789");
    struct Case
    {
        const char* name;
        FilePermission permission;
        bool exists;
        bool opens;
        FileSystemError error;
        const char* contentAfter; // after writing "ab"
    };
    const Case cases[] = {
        {"read existing", kFileRead, true, true, kFileErrorNone, "0123456789"},
        {"read missing", kFileRead, false, false, kFileErrorNotFound, "<missing>"},
        {"write truncates", kFileWrite, true, true, kFileErrorNone, "ab"},
        {"write creates", kFileWrite, false, true, kFileErrorNone, "ab"},
        {"read-write keeps", kFileReadWrite, true, true, kFileErrorNone, "ab23456789"},
        {"read-write creates", kFileReadWrite, false, true, kFileErrorNone, "ab"},
        {"append existing", kFileAppend, true, true, kFileErrorNone, "0123456789ab"},
        {"append creates", kFileAppend, false, true, kFileErrorNone, "ab"},
        {"invalid mode", FilePermission(7), true, false, kFileErrorFailed, "0123456789"},
    };
    for (const Case& c : cases)
    {
        const std::string path = P("case");
        // The same path serves every row, so the file left by the row before must go first.
        remove(path.c_str());
        if (c.exists)
            WriteFile(path, "0123456789");
        FileAccessor file;
        EXPECT_EQ(file.OpenPath(path.c_str(), c.permission), c.opens) << c.name;
        // The error is kept in the accessor's entry and can be read even though the open failed.
        EXPECT_EQ(file.GetEntry().GetError(), c.error) << c.name;
        if (c.opens && c.permission != kFileRead)
        {
            uint64_t written = 0;
            EXPECT_TRUE(file.Write(2, "ab", &written)) << c.name;
            EXPECT_EQ(written, 2u);
        }
        // Closing comes before the content check because written bytes may still be buffered. It
        // also has to succeed for the rows whose open failed.
        EXPECT_TRUE(file.Close()) << c.name;
        // ReadFile answers "<missing>" for an absent file, which proves that a failed read-only
        // open did not create one.
        EXPECT_EQ(ReadFile(path), c.contentAfter) << c.name;
    }
}

// The checks build on one another, since each seek starts from the position the previous step left
// in the 11-byte file.
TEST_F(FileSystemTest, ReadSeekAndPositions)
{
    WriteFile(P("f"), "hello world");
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(P("f").c_str(), kFileRead));
    EXPECT_EQ(file.Size(), 11u);

    char buffer[32] = {};
    uint64_t n = 0;
    ASSERT_TRUE(file.Read(5, buffer, &n));
    EXPECT_EQ(std::string(buffer, n), "hello");
    EXPECT_EQ(file.Position(), 5u);

    // Origin 0 and unknown origins seek from the start.
    ASSERT_TRUE(file.Seek(6, FileSeekOrigin(0)));
    EXPECT_EQ(file.Position(), 6u);
    // Two back from the end of 11 bytes is 9.
    ASSERT_TRUE(file.Seek(-2, kSeekEnd));
    EXPECT_EQ(file.Position(), 9u);
    // Relative to the 9 just reached, so the next read starts at 8 and finds "rld".
    ASSERT_TRUE(file.Seek(-1, kSeekCurrent));
    EXPECT_EQ(file.Position(), 8u);

    // Only three bytes remain of the 100 requested; a short read still counts as success, and the
    // count tells how much arrived.
    ASSERT_TRUE(file.Read(100, buffer, &n));
    EXPECT_EQ(std::string(buffer, n), "rld");
    // At the end a read fails with no bytes and no error.
    EXPECT_FALSE(file.Read(10, buffer, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(file.GetEntry().GetError(), kFileErrorNone);

    // ReadAt: a short read at the end succeeds, past the end gives 0 bytes and succeeds.
    ASSERT_TRUE(file.ReadAt(8, 10, buffer, &n));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(file.ReadAt(100, 10, buffer, &n));
    EXPECT_EQ(n, 0u);

    // An accessor that was never opened has position 0, refuses to read, and closes without
    // complaint.
    FileAccessor notOpen;
    EXPECT_EQ(notOpen.Position(), 0u);
    EXPECT_FALSE(notOpen.Read(1, buffer, &n));
    EXPECT_TRUE(notOpen.Close());
}

TEST_F(FileSystemTest, WriteAtSetLengthAndSizeOfAnOpenFile)
{
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(P("w").c_str(), kFileReadWrite));
    uint64_t n = 0;
    ASSERT_TRUE(file.Write(6, "abcdef", &n));
    // Writes two bytes at offset 2, turning "abcdef" into "abXYef"; cutting the length to 4 later
    // leaves "abXY".
    ASSERT_TRUE(file.WriteAt(2, 2, "XY", &n));
    // Size and length work on the path; what the stream still buffers is counted.
    EXPECT_EQ(file.Size(), 6u);
    ASSERT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.Size(), 4u);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(P("w")), "abXY");
    EXPECT_EQ(GetFileLength(P("w").c_str()), 4u);
    // A missing file reports length 0, the same as an empty one.
    EXPECT_EQ(GetFileLength(P("absent").c_str()), 0u);
}

// Covers purely textual path work; none of the paths used here has to exist.
TEST_F(FileSystemTest, PathQueriesOfTheLocalHandler)
{
    LocalFileSystemPosix& local = static_cast<LocalFileSystemPosix&>(*Fs().GetLocalFileSystem());
    EXPECT_EQ(local.ToAbsolutePath("a/b").str(), m_Temp.Path() + "/a/b");
    EXPECT_EQ(local.ToAbsolutePath("/x").str(), "/x");
    {
        // HOME is replaced before the handler is constructed, so the result holds whether the
        // handler looks at it early or late.
        EnvOverride home("HOME", "/home/tester");
        LocalFileSystemiPhone fresh;
        EXPECT_EQ(fresh.ToAbsolutePath("~/name").str(), "/home/tester/name");
        EXPECT_EQ(fresh.ToAbsolutePath("~").str(), "/home/tester");
    }
    EXPECT_STREQ(local.LastPathComponent("plain"), "plain");
    EXPECT_STREQ(local.LastPathComponent("a/b/c"), "c");
    // A backslash separates components just as a slash does.
    EXPECT_STREQ(local.LastPathComponent("a\\b"), "b");

    struct ParentCase
    {
        const char* path;
        bool ok;
        const char* parent;
    };
    // A trailing separator is dropped and backslashes come back as slashes, so "a\b\c\" gives
    // "a/b". The parent of "/a" is an empty text and still a success, so callers must look at the
    // result and not at the text.
    const ParentCase parents[] = {
        {"/a/b/c", true, "/a/b"},     {"a\\b\\c\\", true, "a/b"},  {"/a", true, ""},
        {"name", false, "unchanged"}, {"a//", false, "unchanged"},
    };
    for (const ParentCase& c : parents)
    {
        // The preset text shows that a failed call leaves the output as it was.
        EngineString out("unchanged");
        EXPECT_EQ(local.GetParentDirectory(c.path, out), c.ok) << c.path;
        EXPECT_EQ(out.str(), c.parent) << c.path;
    }
}

// Both links point at a folder that must survive. If deletion followed a link instead of removing
// it, "keep/precious" would vanish and the last content check would fail.
TEST_F(FileSystemTest, DeleteRemovesTreesAndOnlyTheLinkOfALinkedDirectory)
{
    MakeDir(P("keep"));
    WriteFile(P("keep/precious"), "x");
    MakeDir(P("tree"));
    MakeDir(P("tree/a"));
    WriteFile(P("tree/a/f"), "1");
    WriteFile(P("tree/.hidden"), "2");
    ASSERT_EQ(symlink(P("keep").c_str(), P("tree/link").c_str()), 0);
    ASSERT_EQ(symlink(P("keep").c_str(), P("toplink").c_str()), 0);

    FileEntry link(P("toplink").c_str());
    EXPECT_TRUE(link.Delete(true));
    EXPECT_FALSE(PathExists(P("toplink")));

    FileEntry tree(P("tree").c_str());
    // The refused call must leave the tree in place for the recursive one that follows.
    EXPECT_FALSE(tree.Delete(false)); // not empty
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(PathExists(P("tree")));
    EXPECT_EQ(ReadFile(P("keep/precious")), "x");

    FileEntry missing(P("missing").c_str());
    EXPECT_FALSE(missing.Delete(true));
    EXPECT_EQ(missing.GetError(), kFileErrorNotFound);
}

// The folder holds one visible and one hidden item of each kind plus names with special endings,
// so every flag has something to drop and something to keep.
TEST_F(FileSystemTest, EnumerateFlags)
{
    MakeDir(P("d"));
    MakeDir(P("d/dir"));
    MakeDir(P("d/.hiddendir"));
    MakeDir(P("d/folder.TMP"));
    WriteFile(P("d/file"), "");
    WriteFile(P("d/.hiddenfile"), "");
    WriteFile(P("d/CVS"), "");
    WriteFile(P("d/backup~"), "");
    WriteFile(P("d/scratch.TMP"), "");

    struct Case
    {
        int32_t flags;
        // The names that must remain. The temp-file flag drops "scratch.TMP" but keeps
        // "folder.TMP", as it concerns files only. The ignored-names flag drops dot names, "CVS"
        // and "backup~" but keeps both .TMP names.
        std::set<std::string> names;
    };
    const Case cases[] = {
        {0, {"dir", ".hiddendir", "folder.TMP", "file", ".hiddenfile", "CVS", "backup~", "scratch.TMP"}},
        {kEnumerateSkipHiddenFiles, {"dir", ".hiddendir", "folder.TMP", "file", "CVS", "backup~", "scratch.TMP"}},
        {kEnumerateSkipHiddenDirectories,
         {"dir", "folder.TMP", "file", ".hiddenfile", "CVS", "backup~", "scratch.TMP"}},
        {kEnumerateSkipVisibleFiles, {"dir", ".hiddendir", "folder.TMP", ".hiddenfile"}},
        {kEnumerateSkipVisibleDirectories, {".hiddendir", "file", ".hiddenfile", "CVS", "backup~", "scratch.TMP"}},
        {kEnumerateSkipIgnoredNames, {"dir", "folder.TMP", "file", "scratch.TMP"}},
        {kEnumerateSkipTempFiles, {"dir", ".hiddendir", "folder.TMP", "file", ".hiddenfile", "CVS", "backup~"}},
    };
    for (const Case& c : cases)
    {
        std::set<EngineString> paths;
        EXPECT_TRUE(EnumerateDirectory(P("d").c_str(), c.flags, paths));
        std::set<std::string> names;
        // Listed paths are complete, so the folder prefix is cut off before comparing.
        for (const EngineString& p : paths)
            names.insert(p.str().substr(P("d/").size()));
        EXPECT_EQ(names, c.names) << "flags " << c.flags;
    }
}

// The link inside "r/sub" points back to "r"; following it would list the same folders without
// end. The three results are the subfolder, its file and the link itself, while the starting
// folder is not listed.
TEST_F(FileSystemTest, RecursiveListingPutsContentsAfterTheirFolderAndDoesNotFollowLinkCycles)
{
    MakeDir(P("r"));
    MakeDir(P("r/sub"));
    WriteFile(P("r/sub/inner"), "");
    ASSERT_EQ(symlink(P("r").c_str(), P("r/sub/loop").c_str()), 0);

    dynamic_array<FileEntryInfo> listing;
    ASSERT_TRUE(Fs().Enumerate(P("r").c_str(), listing, true, 0));
    std::vector<std::string> paths = ListingPaths(listing);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], P("r/sub"));
    // Only the folder's place before its contents is fixed; the order of the two items inside it
    // is up to the file system.
    std::set<std::string> rest(paths.begin() + 1, paths.end());
    EXPECT_EQ(rest, (std::set<std::string>{P("r/sub/inner"), P("r/sub/loop")}));
    for (const FileEntryInfo& info : listing)
    {
        if (std::string(info.path) == P("r/sub/loop"))
        {
            // A link to a folder carries both marks, so code that walks a listing has to look at
            // isSymLink before descending.
            EXPECT_TRUE(info.isDirectory);
            EXPECT_TRUE(info.isSymLink);
        }
        else
        {
            EXPECT_FALSE(info.isSymLink);
        }
        EXPECT_NE(info.modificationTime.Seconds(), 0u);
    }
}

// The lock belongs to an open stream, not to the process: a second entry in the same process is
// refused. Locking opens the file and unlocking closes it again, which GetOpenFile makes visible.
TEST_F(FileSystemTest, AdvisoryLocks)
{
    WriteFile(P("locked"), "data");
    FileEntry entry(P("locked").c_str());
    EXPECT_FALSE(IsFileLocked(P("locked").c_str()));

    FileAccessor shared;
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &shared));
    EXPECT_NE(entry.GetOpenFile(), nullptr);
    // The accessor passed to Lock shares the entry's stream and does not open one of its own.
    EXPECT_EQ(shared.GetEntry().GetOpenFile(), entry.GetOpenFile());
    EXPECT_TRUE(IsFileLocked(P("locked").c_str()));

    // A second exclusive lock through another entry fails and leaves no stream open.
    FileEntry other(P("locked").c_str());
    EXPECT_FALSE(other.Lock(kFileLockExclusive, nullptr));
    EXPECT_EQ(other.GetOpenFile(), nullptr);

    // A folder is locked when a file inside it is.
    MakeDir(P("folder"));
    EXPECT_FALSE(IsFileLocked(P("folder").c_str()));

    EXPECT_TRUE(entry.Lock(kFileUnlock, nullptr));
    EXPECT_EQ(entry.GetOpenFile(), nullptr);
    EXPECT_FALSE(IsFileLocked(P("locked").c_str()));
    // Unlocking an entry that holds no lock is reported as failure.
    EXPECT_FALSE(entry.Lock(kFileUnlock, nullptr));
}

// The locked file sits two levels down, so the folder check has to search subfolders and not only
// direct children.
TEST_F(FileSystemTest, ALockedFileMakesItsFolderLocked)
{
    MakeDir(P("folder"));
    MakeDir(P("folder/inner"));
    WriteFile(P("folder/inner/file"), "x");
    FileEntry entry(P("folder/inner/file").c_str());
    // Without an accessor the entry itself keeps the stream, and with it the lock, until the
    // unlock below.
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, nullptr));
    EXPECT_TRUE(IsFileLocked(P("folder").c_str()));
    ASSERT_TRUE(entry.Lock(kFileUnlock, nullptr));
    EXPECT_FALSE(IsFileLocked(P("folder").c_str()));
}

TEST_F(FileSystemTest, BackupExclusionFlags)
{
    WriteFile(P("save"), "x");
    // Skip where the temporary folder's file system has no user attributes.
    const unsigned char probe = 1;
    if (setxattr(P("save").c_str(), "user.talvo.probe", &probe, 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";

    // The mask says which bits the call may touch and the values give their new state. 10 is 0x8
    // plus 0x2, so the pair 10/10 sets the mark; 8/0 then clears it; and 0xB/3 sets it again
    // because bit 0x1 is in both.
    struct Case
    {
        int32_t mask;
        int32_t values;
        bool excludedAfter;
    };
    // Applied in order to the same file.
    const Case cases[] = {
        {0x2, 0x2, false},                // neither backup bit in the mask: nothing changes
        {3, 3, true},      {1, 0, true},  // mask 0x1 without 0x8 and no value bits: nothing changes
        {10, 10, true},    {8, 0, false}, // mask with 0x8 and no value bits removes the mark
        {0xB, 3, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SetFileFlags(P("save").c_str(), c.mask, c.values)) << c.mask << "/" << c.values;
        EXPECT_EQ(IsFileExcludedFromBackup(P("save").c_str()), c.excludedAfter) << c.mask << "/" << c.values;
    }
    EXPECT_FALSE(SetFileFlags(P("absent").c_str(), 3, 3));

    // The shell's own call answers the system call's success: removing a mark the file
    // never had fails, through the flags too.
    WriteFile(P("fresh"), "x");
    EXPECT_FALSE(SetFileExcludedFromBackup(P("fresh").c_str(), false));
    EXPECT_FALSE(SetFileFlags(P("fresh").c_str(), 8, 0));
    EXPECT_TRUE(SetFileExcludedFromBackup(P("fresh").c_str(), true));
    EXPECT_TRUE(SetFileExcludedFromBackup(P("fresh").c_str(), false));
    // The mark was removed one line earlier, so a second removal finds nothing and fails.
    EXPECT_FALSE(SetFileExcludedFromBackup(P("fresh").c_str(), false));
    EXPECT_FALSE(SetFileExcludedFromBackup(P("absent").c_str(), false));
    EXPECT_FALSE(SetFileExcludedFromBackup("", true));
}

TEST_F(FileSystemTest, UserConfigFolderFollowsHome)
{
    LocalFileSystemPosix posix;
    {
        // Without HOME there is no base folder: the answer is an empty path, with nothing created
        // and nothing printed.
        EnvOverride home("HOME", nullptr);
        StdoutCapture out;
        EXPECT_EQ(posix.GetUserConfigFolder().str(), "");
        EXPECT_EQ(out.Take(), "");
    }
    MakeDir(P("home"));
    MakeDir(P("home/.config"));
    // Lives to the end of the test, because GetCachesPath below still works out its folder from
    // HOME.
    EnvOverride home("HOME", P("home").c_str());
    const std::string expected = P("home/.config/") + kUserConfigVendorFolder;
    {
        StdoutCapture out;
        EXPECT_EQ(posix.GetUserConfigFolder().str(), expected);
        EXPECT_NE(out.Take().find("Creating user config folder: " + expected + "\n"), std::string::npos);
    }
    EXPECT_TRUE(IsExistingDirectory(expected.c_str()));
    // Asking for the path also makes the folder, which the next check confirms.
    EXPECT_EQ(posix.GetCachesPath().str(), expected + "/Caches");
    EXPECT_TRUE(IsExistingDirectory((expected + "/Caches").c_str()));
}

TEST_F(FileSystemTest, UserConfigFolderIsMadeWithItsMissingParentsOnAFreshHome)
{
    // A fresh account has no ~/.config yet; both levels are made, private to the user.
    LocalFileSystemPosix posix;
    MakeDir(P("fresh"));
    EnvOverride home("HOME", P("fresh").c_str());
    const std::string expected = P("fresh/.config/") + kUserConfigVendorFolder;
    {
        StdoutCapture out;
        EXPECT_EQ(posix.GetUserConfigFolder().str(), expected);
        // Two folders are made but only one line is printed, naming the inner one; the exact
        // comparison would catch an extra message.
        EXPECT_EQ(out.Take(), "Creating user config folder: " + expected + "\n");
    }
    for (const std::string& folder : {P("fresh/.config"), expected})
    {
        struct stat status{};
        ASSERT_EQ(stat(folder.c_str(), &status), 0) << folder;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
        // Both levels must have exactly the owner's permissions, so a parent made with looser
        // default rights fails here too.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
    // Something saved there now lands.
    WriteFile(expected + "/prefs", "1");
    EXPECT_TRUE(IsExistingFile((expected + "/prefs").c_str()));
    // A second ask finds the folder and says nothing.
    StdoutCapture again;
    EXPECT_EQ(posix.GetUserConfigFolder().str(), expected);
    EXPECT_EQ(again.Take(), "");
}

// The bundle and caches paths are process-wide settings. The checks are EXPECTs, which do not
// leave the test on failure, so the resets near the end are reached and later tests do not inherit
// these folders.
TEST_F(FileSystemTest, ShellFoldersGiveTheApplicationPaths)
{
    SetBundlePath(P("App.app").c_str());
    SetCachesDirectoryPath(P("Caches").c_str());
    LocalFileSystemHandler& local = *Fs().GetLocalFileSystem();
    EXPECT_EQ(local.GetApplicationPath().str(), P("App.app"));
    // The data folder is derived from the bundle path, and the managed folder from the data
    // folder.
    EXPECT_EQ(local.GetDataPath().str(), P("App.app/Data"));
    EXPECT_EQ(local.GetManagedPath().str(), P("App.app/Data/Managed"));
    EXPECT_EQ(local.GetCachesPath().str(), P("Caches"));
    // Null drops the override, and the last check confirms that the test's bundle path is no
    // longer returned.
    SetBundlePath(nullptr);
    SetCachesDirectoryPath(nullptr);
    EXPECT_NE(GetBundlePath().str(), P("App.app"));
}

TEST_F(FileSystemTest, FreeDiskSpace)
{
    uint64_t bytes = 0;
    EXPECT_TRUE(Fs().GetFreeDiskSpace(m_Temp.Path().c_str(), &bytes));
    // Capturing starts only after the successful query, so the text belongs to the failing one.
    StdoutCapture out;
    // Error number 2 is ENOENT on Linux: the path does not exist.
    EXPECT_FALSE(Fs().GetFreeDiskSpace(P("missing/dir").c_str(), &bytes));
    EXPECT_NE(out.Take().find("statvfs failed with errno=2; path was " + P("missing/dir") + "\n"), std::string::npos);
}

TEST_F(FileSystemTest, ReadLinkAndModificationTime)
{
    WriteFile(P("target"), "t");
    // The link text is relative on purpose: ReadLink has to return "target" exactly as stored, not
    // resolved against the link's folder.
    ASSERT_EQ(symlink("target", P("link").c_str()), 0);
    FileEntry link(P("link").c_str());
    FileEntry out;
    EXPECT_TRUE(Fs().GetLocalFileSystem()->ReadLink(link, out));
    EXPECT_STREQ(out.GetPath(), "target");
    FileEntry plain(P("target").c_str());
    // A file that is no link counts as success and gives back its own path, so callers need not
    // test for a link first.
    EXPECT_TRUE(Fs().GetLocalFileSystem()->ReadLink(plain, out));
    EXPECT_STREQ(out.GetPath(), P("target").c_str());

    struct stat status;
    ASSERT_EQ(stat(P("target").c_str(), &status), 0);
    // The expected time is built from whole seconds, so the handler must not add a fraction.
    EXPECT_EQ(Fs().GetLocalFileSystem()->GetModificationTime(plain), DateTimeFromSeconds(uint64_t(status.st_mtime)));
    FileEntry missing(P("missing").c_str());
    // A missing file yields the zero time instead of an error.
    EXPECT_TRUE(Fs().GetLocalFileSystem()->GetModificationTime(missing).IsZero());
}
