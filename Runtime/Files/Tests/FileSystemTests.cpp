/*
 * Tests how the file system picks a handler for a path, how it builds absolute paths, and how the
 * memory file system and the player data archive are attached. Mounted handlers are searched from
 * the latest to the earliest, with the local handler as the fallback. The archive takes another
 * route: it joins the local handler in a chain at the root and does not show in the mounted list.
 * Factories are process-wide settings, so the tests that set one clear it again.
 */
#include <thread>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

namespace
{
// Takes the paths under its prefix; nothing else.
class PrefixHandler : public InMemoryArchive
{
public:
    // No files are added by these tests; only the prefix match matters, since it decides lookups
    // and which paths count as absolute.
    explicit PrefixHandler(const std::string& prefix) : InMemoryArchive(prefix) {}
};

// State shared with the fake factories, which are plain function pointers and so cannot capture a
// test's locals.
InMemoryArchive* gArchiveToInstall = nullptr;
std::string gFactoryFolder;

FileSystemHandler* FakeArchiveFactory(const char* dataFolder, const char* archivePath)
{
    // The folder is recorded so that the test can check what was passed on.
    gFactoryFolder = dataFolder;
    InMemoryArchive* archive = gArchiveToInstall;
    // The archive is handed out once; a further call would return null.
    gArchiveToInstall = nullptr;
    return archive;
}

// Stands for an archive that exists but cannot be opened.
FileSystemHandler* FailingArchiveFactory(const char*, const char*)
{
    return nullptr;
}

int gMemoryFactoryCalls = 0;
FileSystemHandler* FakeMemoryFactory(const char* prefix)
{
    ++gMemoryFactoryCalls;
    // Allocated on the heap because the handler outlives this call; the test keeps only the
    // pointer it gets back and does not delete it.
    return TALVO_NEW(InMemoryArchive, kMemFile)(prefix);
}
} // namespace

TEST_F(FileSystemTest, WithNothingMountedEveryPathGoesToTheLocalHandler)
{
    for (const char* path : {"/abs/file", "relative/file", "mem:/x", "archive:/y", ""})
    {
        // The handler is chosen when the entry is constructed. Even the empty path and unknown
        // schemes such as "mem:/" get the local one.
        FileEntry entry(path);
        EXPECT_EQ(entry.GetPathHandler(), Fs().GetLocalFileSystem()) << path;
        EXPECT_STREQ(entry.GetPathHandler()->GetName(), "Local");
    }
}

TEST_F(FileSystemTest, LaterMountWinsAndUnmountRemovesEveryOccurrence)
{
    PrefixHandler first("/mnt/");
    PrefixHandler second("/mnt/");
    PrefixHandler other("/other/");

    // Mounting null is ignored and adds no entry to the list.
    Fs().Mount(nullptr);
    EXPECT_EQ(Fs().GetMountedHandlers().size(), 0u);

    Fs().Mount(&first);
    Fs().Mount(&other);
    Fs().Mount(&second);
    // The same handler may be mounted twice. The list is now first, other, second, first, and the
    // last match wins.
    Fs().Mount(&first);
    EXPECT_EQ(Fs().FindHandler("/mnt/a"), &first);
    EXPECT_EQ(Fs().FindHandler("/other/a"), &other);
    EXPECT_EQ(Fs().FindHandler("/elsewhere"), Fs().GetLocalFileSystem());

    // Both occurrences go, leaving 4 - 2 = 2 handlers, so "/mnt/" falls to second.
    Fs().Unmount(&first);
    EXPECT_EQ(Fs().GetMountedHandlers().size(), 2u);
    EXPECT_EQ(Fs().FindHandler("/mnt/a"), &second);

    Fs().Unmount(&first); // not mounted any more: nothing changes
    EXPECT_EQ(Fs().GetMountedHandlers().size(), 2u);
    Fs().Unmount(&second);
    Fs().Unmount(&other);
    EXPECT_EQ(Fs().FindHandler("/mnt/a"), Fs().GetLocalFileSystem());
}

TEST_F(FileSystemTest, MakeAbsolutePathAsksMountedHandlersThenTheLocalOne)
{
    // With no handler claiming "mem:/", the path is an ordinary relative one and is joined to the
    // current directory.
    EXPECT_EQ(Fs().MakeAbsolutePath("mem:/x").str(), m_Temp.Path() + "/mem:/x");
    EXPECT_FALSE(Fs().IsAbsolutePath("mem:/x"));

    PrefixHandler memory("mem:/");
    Fs().Mount(&memory);
    // The mounted handler now claims the path and returns it unchanged, while paths outside its
    // prefix still go to the local rules.
    EXPECT_EQ(Fs().MakeAbsolutePath("mem:/x").str(), "mem:/x");
    EXPECT_TRUE(Fs().IsAbsolutePath("mem:/x"));
    EXPECT_EQ(Fs().MakeAbsolutePath("a/b").str(), m_Temp.Path() + "/a/b");
    EXPECT_EQ(Fs().MakeAbsolutePath("/a/b").str(), "/a/b");
    Fs().Unmount(&memory);
}

TEST_F(FileSystemTest, CurrentDirectoryKeepsAtMost1039Characters)
{
    std::string longText(2000, 'd');
    // The setter returns the directory it replaces, here the temporary folder set by the fixture.
    // Of the 2000 characters 1039 are kept.
    EngineString previous = FileSystem::SetCurrentDirectory(longText.c_str());
    EXPECT_EQ(previous.str(), m_Temp.Path());
    EXPECT_EQ(FileSystem::GetCurrentDirectory().str(), longText.substr(0, 1039));
    // After a reset the current directory is the empty string; the fixture puts the earlier one
    // back in TearDown.
    ResetCurrentDirectory();
    EXPECT_EQ(GetCurrentDirectory().str(), "");
}

TEST_F(FileSystemTest, EnumerateAndDeletePathGoThroughTheOwningHandler)
{
    MakeDir(P("tree"));
    MakeDir(P("tree/sub"));
    WriteFile(P("tree/sub/f"), "x");
    WriteFile(P("tree/g"), "y");

    dynamic_array<FileEntryInfo> listing;
    ASSERT_TRUE(Fs().Enumerate(P("tree").c_str(), listing, true, 0));
    // Collected in a set, so the test does not depend on the order of the listing. A recursive
    // listing includes the folder "sub" itself but not the folder it started from.
    std::set<std::string> paths;
    for (const std::string& p : ListingPaths(listing))
        paths.insert(p);
    EXPECT_EQ(paths, (std::set<std::string>{P("tree/sub"), P("tree/sub/f"), P("tree/g")}));

    EXPECT_FALSE(Fs().Enumerate(P("missing").c_str(), listing, false, 0));
    // The folder is not empty, so the recursive flag is needed.
    EXPECT_TRUE(Fs().DeletePath(P("tree").c_str(), true));
    EXPECT_FALSE(PathExists(P("tree")));
}

TEST(FileSystemMemory, AcquireMountsTheMemoryFileSystemOnce)
{
    // The factory must be set before the file system is created, which is why this test does
    // without the fixture. Clearing it right after creation shows that later calls do not need it.
    SetMemoryFileSystemFactory(&FakeMemoryFactory);
    gMemoryFactoryCalls = 0;
    CreateFileSystem();
    SetMemoryFileSystemFactory(nullptr);
    FileSystem& fs = *GetFileSystem();
    // Creation calls the factory once but mounts nothing; the first Acquire does the mounting and
    // later ones return the same handler.
    EXPECT_EQ(gMemoryFactoryCalls, 1);
    EXPECT_EQ(fs.GetMountedHandlers().size(), 0u);

    FileSystemHandler* memory = fs.AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(fs.AcquireMemoryFileSystem(), memory);
    EXPECT_EQ(fs.AcquireMemoryFileSystem(), memory);
    EXPECT_EQ(fs.GetMountedHandlers().size(), 1u);
    EXPECT_EQ(fs.FindHandler("mem:/a"), memory);
    DestroyFileSystem();
}

TEST(FileSystemMemory, WithoutAMemoryFileSystemAcquireAnswersNull)
{
    CreateFileSystem();
    // No factory was set for this file system, so there is nothing to mount and the list stays
    // empty.
    EXPECT_EQ(GetFileSystem()->AcquireMemoryFileSystem(), nullptr);
    EXPECT_EQ(GetFileSystem()->GetMountedHandlers().size(), 0u);
    DestroyFileSystem();
}

TEST_F(FileSystemTest, PlayerDataArchiveGoesInFrontOfTheLocalFiles)
{
    const std::string data = P("Data");
    MakeDir(data);
    // The file has to exist for the mount to go ahead. Its content is irrelevant, as the fake
    // factory does not look at it.
    WriteFile(data + "/data.talvo3d", "archive bytes");
    WriteFile(data + "/onlyOnDisk", "disk");
    WriteFile(data + "/both", "disk version");

    gArchiveToInstall = TALVO_NEW(InMemoryArchive, kMemFile)(data + "/");
    gArchiveToInstall->AddFile(data + "/both", "archive version");
    gArchiveToInstall->AddFile(data + "/onlyInArchive", "packed");
    // Kept because the factory clears the global when it hands the archive over.
    InMemoryArchive* archive = gArchiveToInstall;
    SetPlayerDataArchiveFactory(&FakeArchiveFactory);

    EXPECT_TRUE(Fs().MountPlayerDataArchive(data.c_str(), (data + "/data.talvo3d").c_str()));
    EXPECT_EQ(gFactoryFolder, data);
    EXPECT_EQ(Fs().GetPlayerDataArchive(), archive);
    EXPECT_STREQ(Fs().GetRootHandler()->GetName(), "Chain");
    EXPECT_EQ(Fs().GetMountedHandlers().size(), 0u);

    // Three cases in turn: a file in both places is read from the archive, one only in the archive
    // is found there, and one only on disk falls through to it.
    EngineString text;
    EXPECT_TRUE(ReadTextFile(text, (data + "/both").c_str()));
    EXPECT_EQ(text.str(), "archive version");
    EXPECT_TRUE(ReadTextFile(text, (data + "/onlyInArchive").c_str()));
    EXPECT_EQ(text.str(), "packed");
    EXPECT_TRUE(ReadTextFile(text, (data + "/onlyOnDisk").c_str()));
    EXPECT_EQ(text.str(), "disk");

    // Writes fall through to the device.
    EXPECT_TRUE(WriteBytesToFile("new", 3, (data + "/both").c_str()));
    // Read straight from disk, because a read through the file system would find the archive's
    // version first.
    EXPECT_EQ(ReadFile(data + "/both"), "new");

    {
        StdoutCapture out;
        EXPECT_FALSE(Fs().MountPlayerDataArchive(data.c_str(), (data + "/data.talvo3d").c_str()));
        EXPECT_NE(out.Take().find("Player data archive is already mounted!"), std::string::npos);
    }
    // The refused second mount leaves the first archive in place.
    EXPECT_EQ(Fs().GetPlayerDataArchive(), archive);
    SetPlayerDataArchiveFactory(nullptr);
}

TEST_F(FileSystemTest, MissingOrUnmountablePlayerDataArchive)
{
    SetPlayerDataArchiveFactory(&FailingArchiveFactory);
    {
        // An absent archive is an ordinary case: the answer is false and nothing is printed.
        StdoutCapture out;
        EXPECT_FALSE(Fs().MountPlayerDataArchive(P("").c_str(), P("absent.talvo3d").c_str()));
        EXPECT_EQ(out.Take(), "");
    }
    WriteFile(P("broken.talvo3d"), "junk");
    {
        // Here the file exists but the factory returns null, which is reported with the path.
        StdoutCapture out;
        EXPECT_FALSE(Fs().MountPlayerDataArchive(m_Temp.Path().c_str(), P("broken.talvo3d").c_str()));
        EXPECT_NE(out.Take().find("Failed to install Player data archive: " + P("broken.talvo3d") + "!"),
                  std::string::npos);
    }
    // After both failures the root is still the plain local handler, with no chain around it.
    EXPECT_EQ(Fs().GetRootHandler(), Fs().GetLocalFileSystem());
    EXPECT_EQ(Fs().GetPlayerDataArchive(), nullptr);
    SetPlayerDataArchiveFactory(nullptr);
}

// Handlers are selected on several threads while another one mounts and unmounts: each
// lookup must see either list, never a freed or half-written one (run under ASan/TSan).
TEST_F(FileSystemTest, MountingIsSafeAgainstConcurrentLookups)
{
    PrefixHandler bundles("archive:/");
    PrefixHandler memory("mem:/");
    std::atomic<bool> stop{false};
    // The threads count mismatches, and the test checks the total once they have ended.
    std::atomic<int> wrong{0};

    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    // Either answer is right, depending on whether the lookup falls before or
                    // after the mount. Anything else counts as wrong.
                    FileSystemHandler* h = GetFileSystem()->FindHandler("archive:/x");
                    if (h != &bundles && h != GetFileSystem()->GetLocalFileSystem())
                        ++wrong;
                    // Constructing an entry runs the same selection by another way in.
                    FileEntry entry("mem:/y");
                    if (entry.GetPathHandler() != &memory &&
                        entry.GetPathHandler() != GetFileSystem()->GetLocalFileSystem())
                        ++wrong;
                }
            });
    }
    // Each round changes the list four times, so the readers run against 8000 changes.
    for (int i = 0; i < 2000; ++i)
    {
        Fs().Mount(&bundles);
        Fs().Mount(&memory);
        Fs().Unmount(&bundles);
        Fs().Unmount(&memory);
    }
    // Must come before the joins, as the readers loop until they see it. They must also have ended
    // before the two handlers go out of scope.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Fs().GetMountedHandlers().size(), 0u);
}
