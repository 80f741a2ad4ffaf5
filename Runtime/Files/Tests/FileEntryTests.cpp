/*
 * Checks path entries, whole-file helpers, folder creation and EngineFile, mostly against real
 * files in a temporary folder. The fixture creates a fresh file system and makes that folder
 * current; one test runs without any file system to pin down the answers given then. Expected
 * content is written and read back through helpers that call the C library directly, so the code
 * under test does not vouch for itself. Handlers mounted here are locals of their test and are
 * unmounted before it ends.
 */
#include "Runtime/Files/EngineFile.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

TEST_F(FileSystemTest, EntryPathIsCutAndUsesSlashes)
{
    // 1500 characters exceed what an entry holds: the first 1039 stay and the rest is dropped
    // without an error.
    std::string longPath(1500, 'p');
    FileEntry cut(longPath.c_str());
    EXPECT_EQ(strlen(cut.GetPath()), 1039u);

    // Backslashes become slashes on construction, which lets GetFileName find the part after the
    // last one. A path with no separator is its own file name.
    FileEntry slashes("dir\\sub\\file.txt");
    EXPECT_STREQ(slashes.GetPath(), "dir/sub/file.txt");
    EXPECT_STREQ(slashes.GetFileName(), "file.txt");
    FileEntry bare("file");
    EXPECT_STREQ(bare.GetFileName(), "file");

    // A copy carries the path and the handler chosen for it. Neither entry has been opened, so
    // there is no open file.
    FileEntry copy(slashes);
    EXPECT_STREQ(copy.GetPath(), slashes.GetPath());
    EXPECT_EQ(copy.GetPathHandler(), slashes.GetPathHandler());
    EXPECT_EQ(copy.GetOpenFile(), nullptr);
}

TEST(FileEntryWithoutFileSystem, AnswersFalseOrZero)
{
    // A plain TEST skips the fixture, so nothing has created a file system. "/tmp" is named on
    // purpose: the answers are false or zero for lack of a handler, not for lack of a folder.
    FileEntry entry("/tmp");
    EXPECT_EQ(entry.GetPathHandler(), nullptr);
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.GetLength(), 0u);
    FileAccessor file;
    EXPECT_FALSE(file.Open(entry, kFileRead));
    EXPECT_FALSE(file.Close());
}

TEST_F(FileSystemTest, WholeFileHelpers)
{
    // 17 is 8 + 1 + 8 characters, without the terminating zero.
    ASSERT_TRUE(WriteBytesToFile("line one\nline two", 17, P("text").c_str()));
    EngineString text("old");
    ASSERT_TRUE(ReadTextFile(text, P("text").c_str()));
    EXPECT_EQ(text.str(), "line one\nline two");

    // An empty file is a success that replaces the earlier text with nothing, unlike the absent
    // file below, which fails.
    WriteFile(P("empty"), "");
    EXPECT_TRUE(ReadTextFile(text, P("empty").c_str()));
    EXPECT_TRUE(text.empty());

    // A failed read must leave the caller's string as it was.
    text = "untouched";
    EXPECT_FALSE(ReadTextFile(text, P("absent").c_str()));
    EXPECT_EQ(text.str(), "untouched");

    // Position 5, size 3: "line one" has its "o" at index 5, so the bytes are "one".
    char part[4] = {};
    EXPECT_TRUE(ReadFromFile(P("text").c_str(), part, 5, 3));
    EXPECT_EQ(std::string(part, 3), "one");
    EXPECT_FALSE(ReadFromFile(P("absent").c_str(), part, 0, 3));

    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(WriteBytesToFile("x", 1, P("no/such/file").c_str()));
}

TEST_F(FileSystemTest, CreateDirectoryCases)
{
    EXPECT_TRUE(CreateDirectory(P("made").c_str()));
    EXPECT_TRUE(IsExistingDirectory(P("made").c_str()));
    // Creating a folder that already exists counts as success.
    EXPECT_TRUE(CreateDirectory(P("made").c_str()));
    // Relative paths are made absolute against the current directory.
    EXPECT_TRUE(CreateDirectory("relative"));
    // The fixture made the temporary folder current, so "relative" lands inside it.
    EXPECT_TRUE(IsExistingDirectory(P("relative").c_str()));

    WriteFile(P("plainfile"), "x");
    {
        // A plain file in the way fails without printing anything.
        StdoutCapture out;
        EXPECT_FALSE(CreateDirectory(P("plainfile").c_str()));
        EXPECT_EQ(out.Take(), "");
    }
    {
        // Parents are not created along the way, so a missing one makes the call fail.
        StdoutCapture out;
        EXPECT_FALSE(CreateDirectory(P("missing/child").c_str()));
        // The system's reason is said.
        EXPECT_NE(out.Take().find("CreateDirectory '" + P("missing/child") + "' failed: No such file or directory\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(IsExistingFile(P("plainfile").c_str()));
    EXPECT_FALSE(IsExistingFile(P("made").c_str()));
    EXPECT_FALSE(IsExistingDirectory(P("plainfile").c_str()));
}

TEST_F(FileSystemTest, EngineFileTracksItsPosition)
{
    WriteFile(P("data"), "0123456789");
    EngineFile file;
    ASSERT_TRUE(file.Open(P("data").c_str(), kFileRead));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 10u);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(file.GetPosition(), 4);
    // Only 10 - 8 = 2 bytes remain of the 8 asked for. The position then stands at 10, so a
    // positioned read moves it too.
    EXPECT_EQ(file.ReadAt(8, buffer, 8), 2u);
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    EngineFile writer;
    ASSERT_TRUE(writer.Open(P("out").c_str(), kFileWrite));
    EXPECT_TRUE(writer.Write("abc", 3));
    EXPECT_EQ(writer.GetPosition(), 3);
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile(P("out")), "abc");

    EngineFile missing;
    EXPECT_FALSE(missing.Open(P("absent").c_str(), kFileRead));
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(FileSystemTest, EngineFileRetriesAFailedOpen)
{
    FaultyFileSystem faulty(P("faulty"));
    // MakeDir and WriteFile bypass the mounted handlers, so they neither fail nor add to
    // openCalls.
    Fs().Mount(&faulty);
    MakeDir(P("faulty"));
    WriteFile(P("faulty/f"), "x");

    // Succeeds on the third attempt.
    faulty.failOpen = [&](const char*, FilePermission) { return faulty.openCalls < 3; };
    EngineFile file;
    EXPECT_TRUE(file.Open(P("faulty/f").c_str(), kFileRead, kEngineFileOpenRetry));
    EXPECT_EQ(faulty.openCalls.load(), 3);
    file.Close();

    // Never opens: five attempts, then failure; without the flag one attempt.
    faulty.openCalls = 0;
    // This replaces the hook that read the counter; the counter was set back to zero so that the
    // next attempts are counted alone.
    faulty.failOpen = [](const char*, FilePermission) { return true; };
    EXPECT_FALSE(file.Open(P("faulty/f").c_str(), kFileRead, kEngineFileOpenRetry));
    EXPECT_EQ(faulty.openCalls.load(), 5);
    faulty.openCalls = 0;
    EXPECT_FALSE(file.Open(P("faulty/f").c_str(), kFileRead));
    EXPECT_EQ(faulty.openCalls.load(), 1);
    Fs().Unmount(&faulty);
}

TEST_F(FileSystemTest, EngineFileCloseReportsAHandlerThatCannotClose)
{
    InMemoryArchive archive(P("arch"));
    archive.AddFile(P("arch/f"), "x");
    Fs().Mount(&archive);

    struct NoClose : public InMemoryArchive
    {
        using InMemoryArchive::InMemoryArchive;
        bool Close(FileEntry& e) override
        {
            // The base still frees the open file, so only the answer is a failure and nothing
            // leaks.
            InMemoryArchive::Close(e);
            return false;
        }
    } noClose(P("noclose"));
    noClose.AddFile(P("noclose/f"), "y");
    Fs().Mount(&noClose);

    // The capture has to exist before the failing Close for its message to be seen.
    LogCapture log;
    EngineFile good;
    ASSERT_TRUE(good.Open(P("arch/f").c_str(), kFileRead));
    EXPECT_TRUE(good.Close());

    EngineFile bad;
    ASSERT_TRUE(bad.Open(P("noclose/f").c_str(), kFileRead));
    EXPECT_FALSE(bad.Close());
    EXPECT_TRUE(log.Has("Closing file " + P("noclose/f")));
    Fs().Unmount(&noClose);
    Fs().Unmount(&archive);
}
