/*
 * Runs CopyRecursive, MoveByCopy and MoveReplace on a real temporary folder, with a
 * FaultyFileSystem mounted over "faulty" so that paths below it belong to a second handler. A move
 * between the two sides copies the data, deletes the source and, when a step fails, rolls back.
 * The failure tests set hooks on the faulty handler before the call and then check both sides:
 * where the data survived, whether a backup or partial copy is left, and what was logged. MakeTree
 * and ExpectTree write and check the same small tree, which shows whether a folder is still whole.
 */
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

namespace
{
// Ends where the source path begins, so tests can look for a rollback message without knowing its
// paths. One test below builds the complete text from it.
const char* kRollbackPrefix = "Error while rolling data back after failed file move operation from '";

bool AnyStartsWith(const std::vector<std::string>& messages, const std::string& prefix)
{
    for (const std::string& m : messages)
    {
        // compare cuts its range to the length of the message, so one shorter than the prefix
        // simply does not match.
        if (m.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}
} // namespace

class CopyMoveTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeDir(P("faulty"));
        m_Faulty = std::make_unique<FaultyFileSystem>(P("faulty"));
        Fs().Mount(m_Faulty.get());
    }
    void TearDown() override
    {
        // The mount was given a raw pointer into m_Faulty, so it is removed while that object
        // still exists.
        Fs().Unmount(m_Faulty.get());
        FileSystemTest::TearDown();
    }
    FaultyFileSystem& Faulty() { return *m_Faulty; }

    // Covers a small file, an empty one and one of 70000 bytes, which needs more than one 64 KiB
    // block. Folders are made before the files in them.
    void MakeTree(const std::string& root)
    {
        MakeDir(root);
        MakeDir(root + "/sub");
        WriteFile(root + "/a", "alpha");
        WriteFile(root + "/sub/b", Pattern(70000, 2));
        WriteFile(root + "/sub/c", "");
    }
    // Checks the contents of the three files only; additional entries under the root go unnoticed.
    void ExpectTree(const std::string& root)
    {
        EXPECT_EQ(ReadFile(root + "/a"), "alpha") << root;
        EXPECT_EQ(ReadFile(root + "/sub/b"), Pattern(70000, 2)) << root;
        EXPECT_EQ(ReadFile(root + "/sub/c"), "") << root;
    }

    std::unique_ptr<FaultyFileSystem> m_Faulty;
};

TEST_F(CopyMoveTest, CopiesFilesInBlocksOf64KiB)
{
    const std::string data = Pattern(200000);
    WriteFile(P("big"), data);
    FileEntry source(P("big").c_str());
    FileEntry destination(P("faulty/big").c_str());
    ASSERT_TRUE(CopyRecursive(source, destination, 0));
    EXPECT_EQ(ReadFile(P("faulty/big")), data);
    // Three full blocks make 196608 bytes, which leaves 200000 - 196608 = 3392 for the last write.
    EXPECT_EQ(Faulty().writeSizes, (std::vector<uint64_t>{65536, 65536, 65536, 3392}));

    WriteFile(P("empty"), "");
    FileEntry emptySource(P("empty").c_str());
    FileEntry emptyDestination(P("faulty/empty").c_str());
    // A source without any bytes counts as finished at once, not as a read that failed to deliver.
    EXPECT_TRUE(CopyRecursive(emptySource, emptyDestination, 0));
    EXPECT_EQ(ReadFile(P("faulty/empty")), "");

    // Same handler on both sides: the handler copies.
    FileEntry local(P("copy-local").c_str());
    EXPECT_TRUE(CopyRecursive(source, local, 0));
    EXPECT_EQ(ReadFile(P("copy-local")), data);
}

TEST_F(CopyMoveTest, CopiesDirectoryTreesAndStopsAtAFailingChild)
{
    MakeTree(P("tree"));
    FileEntry source(P("tree").c_str());
    FileEntry destination(P("faulty/tree").c_str());
    ASSERT_TRUE(CopyRecursive(source, destination, 0));
    ExpectTree(P("faulty/tree"));

    // Refuses only opens for writing below the subfolder. The folder itself can still be made, so
    // the copy fails part of the way through.
    Faulty().failOpen = [](const char* path, FilePermission p)
    { return p == kFileWrite && strstr(path, "/sub/") != nullptr; };
    FileEntry second(P("faulty/tree2").c_str());
    EXPECT_FALSE(CopyRecursive(source, second, 0));
    // A failed copy leaves behind what it had already made. Removing it is the work of the move
    // functions.
    EXPECT_TRUE(PathExists(P("faulty/tree2")));
}

TEST_F(CopyMoveTest, CopyRefusesToCopyOntoOrIntoItself)
{
    WriteFile(P("self"), "keep me");
    FileEntry file(P("self").c_str());
    FileEntry same(P("self").c_str());
    // Both entries name one file, so deleting the destination first would destroy the only data.
    EXPECT_FALSE(CopyRecursive(file, same, kCopyDeleteDestination));
    EXPECT_EQ(ReadFile(P("self")), "keep me");

    MakeTree(P("dir"));
    FileEntry dir(P("dir").c_str());
    FileEntry inside(P("dir/sub/copy").c_str());
    // The target lies inside the folder being copied, so the copy would run into its own output.
    EXPECT_FALSE(CopyRecursive(dir, inside, 0));
    ExpectTree(P("dir"));

    // Replacing a folder that holds the source would delete the source first.
    FileEntry nested(P("dir/sub/b").c_str());
    FileEntry holder(P("dir").c_str());
    EXPECT_FALSE(CopyRecursive(nested, holder, kCopyDeleteDestination));
    ExpectTree(P("dir"));

    // A move into the source's own tree fails without touching the source.
    EXPECT_FALSE(MoveByCopy(dir, inside, 0));
    ExpectTree(P("dir"));
    EXPECT_FALSE(PathExists(P("dir/sub/copy")));
}

// A source whose reads succeed without data before its end used to loop for ever.
TEST_F(CopyMoveTest, CopyStopsWhenAReadGivesNoBytesBeforeTheEnd)
{
    WriteFile(P("faulty/stuck"), "0123456789");
    // Reads now report success with zero bytes, so the copy cannot rely on the return value alone
    // to see that it makes no progress.
    Faulty().emptyReads = [](const char*) { return true; };
    FileEntry source(P("faulty/stuck").c_str());
    FileEntry destination(P("out").c_str());
    EXPECT_FALSE(CopyRecursive(source, destination, 0));
    // The error is left on the source entry, the side that failed to deliver.
    EXPECT_EQ(source.GetError(), kFileErrorFailed);

    // A source that claims more bytes than it has also ends.
    Faulty().emptyReads = nullptr;
    // The file has 10 bytes but claims 100000, so its data ends while the copy still expects more.
    Faulty().reportedSize = 100000;
    EXPECT_FALSE(CopyRecursive(source, destination, 0));
}

TEST_F(CopyMoveTest, MoveWithinOneHandlerRenames)
{
    WriteFile(P("from"), "payload");
    FileEntry from(P("from").c_str());
    FileEntry to(P("to").c_str());
    // Both paths belong to the ordinary handler, so no data has to cross between handlers.
    ASSERT_TRUE(MoveReplace(from, to, 0));
    EXPECT_FALSE(PathExists(P("from")));
    EXPECT_EQ(ReadFile(P("to")), "payload");
}

TEST_F(CopyMoveTest, MoveAcrossHandlersCopiesThenDeletesTheSource)
{
    WriteFile(P("faulty/file"), "payload");
    FileEntry from(P("faulty/file").c_str());
    FileEntry to(P("moved").c_str());
    ASSERT_TRUE(MoveReplace(from, to, 0));
    EXPECT_FALSE(PathExists(P("faulty/file")));
    EXPECT_EQ(ReadFile(P("moved")), "payload");

    MakeTree(P("faulty/tree"));
    FileEntry tree(P("faulty/tree").c_str());
    FileEntry treeTo(P("movedtree").c_str());
    ASSERT_TRUE(MoveReplace(tree, treeTo, 0));
    EXPECT_FALSE(PathExists(P("faulty/tree")));
    // The source folder is renamed aside before it is deleted; that temporary name must be gone as
    // well.
    EXPECT_FALSE(PathExists(P("faulty/tree.tmp")));
    ExpectTree(P("movedtree"));
}

TEST_F(CopyMoveTest, MoveReplaceKeepsABackupUntilTheMoveSucceeds)
{
    WriteFile(P("faulty/new"), "new content");
    WriteFile(P("dest"), "old content");
    FileEntry from(P("faulty/new").c_str());
    FileEntry to(P("dest").c_str());
    ASSERT_TRUE(MoveReplace(from, to, kMoveBackupDestination));
    EXPECT_EQ(ReadFile(P("dest")), "new content");
    // The old destination is kept under this name during the move and dropped once the move has
    // succeeded.
    EXPECT_FALSE(PathExists(P("dest.bak")));
    EXPECT_FALSE(PathExists(P("faulty/new")));
}

TEST_F(CopyMoveTest, MoveReplaceRestoresTheDestinationWhenTheCopyFails)
{
    struct Case
    {
        const char* name;
        std::function<void(FaultyFileSystem&)> inject;
    };
    // The first case lets the source open and then starves the copy; the second refuses the open
    // itself. The destination must come back in both.
    const Case cases[] = {
        {"empty read", [](FaultyFileSystem& f) { f.emptyReads = [](const char*) { return true; }; }},
        {"unreadable", [](FaultyFileSystem& f) { f.failOpen = [](const char*, FilePermission) { return true; }; }},
    };
    for (const Case& c : cases)
    {
        const std::string source = Pattern(150000, 7);
        WriteFile(P("faulty/src"), source);
        WriteFile(P("dest"), "old content");
        c.inject(Faulty());

        LogCapture log;
        FileEntry from(P("faulty/src").c_str());
        FileEntry to(P("dest").c_str());
        EXPECT_FALSE(MoveReplace(from, to, kMoveBackupDestination)) << c.name;
        EXPECT_EQ(ReadFile(P("dest")), "old content") << c.name;
        EXPECT_FALSE(PathExists(P("dest.bak"))) << c.name;
        // The failing hooks are still set here, so the ReadFile helper has to read the disk
        // without passing through the faulty handler.
        EXPECT_EQ(ReadFile(P("faulty/src")), source) << c.name;
        // A rollback that works is silent; this message is kept for one that fails.
        EXPECT_FALSE(AnyStartsWith(log.Take(), kRollbackPrefix)) << c.name;

        // Cleared so that one case's fault does not carry over into the next.
        Faulty().emptyReads = nullptr;
        Faulty().failOpen = nullptr;
    }
}

// The source folder is renamed aside and its deletion stops half-way: the source must be
// whole again afterwards and the move must fail.
TEST_F(CopyMoveTest, FailedDeleteOfAMovedFolderRestoresTheSource)
{
    MakeTree(P("faulty/tree"));
    // Matches a part of the path, because the folder has been renamed by the time its files are
    // deleted and a full original path would no longer match.
    Faulty().failDelete = [](const char* path) { return strstr(path, "/sub/b") != nullptr; };
    LogCapture log;
    FileEntry from(P("faulty/tree").c_str());
    FileEntry to(P("target").c_str());
    EXPECT_FALSE(MoveReplace(from, to, 0));
    ExpectTree(P("faulty/tree"));
    // With the source whole again the copy is surplus, so it is removed and the data exists only
    // once.
    EXPECT_FALSE(PathExists(P("target")));
    EXPECT_FALSE(AnyStartsWith(log.Take(), kRollbackPrefix));
}

// Without a rename the folder is deleted in place; a partial delete is repaired from the copy.
TEST_F(CopyMoveTest, FailedInPlaceDeleteIsRepairedFromTheCopy)
{
    MakeTree(P("faulty/tree"));
    // Rules out renaming the source aside, so files deleted before the failure are really gone
    // from it and have to be copied back.
    Faulty().moveNotSupported = true;
    Faulty().failDelete = [](const char* path) { return strstr(path, "/sub/b") != nullptr; };
    FileEntry from(P("faulty/tree").c_str());
    FileEntry to(P("target").c_str());
    EXPECT_FALSE(MoveReplace(from, to, 0));
    ExpectTree(P("faulty/tree"));
    EXPECT_FALSE(PathExists(P("target")));
}

// When the source cannot be restored the destination keeps the only whole copy: it is
// neither deleted nor replaced by the backup, and the failure is logged.
TEST_F(CopyMoveTest, UnrestorableSourceKeepsTheDataAtTheDestination)
{
    MakeTree(P("faulty/tree"));
    MakeDir(P("target"));
    WriteFile(P("target/old"), "previous");
    Faulty().failDelete = [](const char* path) { return strstr(path, "/sub/b") != nullptr; };
    // Writing back into the source's handler fails as well.
    Faulty().failWriteAfter = 0;

    LogCapture log;
    FileEntry from(P("faulty/tree").c_str());
    FileEntry to(P("target").c_str());
    EXPECT_FALSE(MoveReplace(from, to, kMoveBackupDestination));
    // The new data stays at the destination and the earlier content stays in the backup, so
    // neither is lost.
    ExpectTree(P("target"));
    EXPECT_EQ(ReadFile(P("target.bak/old")), "previous");
    std::vector<std::string> messages = log.Take();
    EXPECT_TRUE(AnyStartsWith(messages, kRollbackPrefix));
    // The full message names source, destination and backup, which is what a user needs to recover
    // by hand.
    const std::string expected = std::string(kRollbackPrefix) + P("faulty/tree") + "' to '" + P("target") +
                                 "'. Backup is located at '" + P("target.bak") + "'";
    EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end());
}

TEST_F(CopyMoveTest, FailedSourceDeleteOfAFileRemovesTheCopy)
{
    WriteFile(P("faulty/file"), "payload");
    // Refuses deletes in the source's handler only. The copy belongs to the other handler and can
    // still be removed.
    Faulty().failDelete = [](const char*) { return true; };
    FileEntry from(P("faulty/file").c_str());
    FileEntry to(P("copy").c_str());
    EXPECT_FALSE(MoveReplace(from, to, 0));
    EXPECT_EQ(ReadFile(P("faulty/file")), "payload");
    EXPECT_FALSE(PathExists(P("copy")));
}

TEST_F(CopyMoveTest, CleanupFailureIsLogged)
{
    WriteFile(P("faulty/src"), Pattern(1000));
    // The destination exists beforehand because no new file can be created once the folder is
    // write-protected, while an existing one can still be opened for writing.
    WriteFile(P("dest"), "x");
    Faulty().emptyReads = [](const char*) { return true; };
    // The destination folder refuses deletes of the partial copy.
    chmod(m_Temp.Path().c_str(), 0500);
    LogCapture log;
    FileEntry from(P("faulty/src").c_str());
    FileEntry to(P("dest").c_str());
    const bool moved = MoveByCopy(from, to, 0);
    // Restored before any check, so the temporary folder can be removed even when a check fails.
    chmod(m_Temp.Path().c_str(), 0700);
    EXPECT_FALSE(moved);
    // Root ignores permission bits, so its cleanup succeeds and there is no message to look for.
    if (geteuid() != 0)
    {
        EXPECT_TRUE(log.Has("Unable to cleanup copied data after failed file move operation from '" +
                                 P("faulty/src") + "' to '" + P("dest") + "'."));
    }
}
