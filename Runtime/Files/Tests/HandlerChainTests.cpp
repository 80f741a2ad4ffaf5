/*
 * Checks how a HandlerChain combines several file handlers: who answers first, when a request
 * moves on to the next handler, and what comes back when nobody answers. The fixture puts an
 * in-memory archive and the local file system behind one chain, with one path present in both
 * under different contents. Sizes and texts therefore reveal which handler replied.
 */
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

// Pins the fallback answers: a path comes back as it was given, a size is 0, and Close succeeds
// because there is nothing to close.
TEST_F(FileSystemTest, EmptyChainAnswersNothing)
{
    HandlerChain chain;
    FileEntry entry(P("x").c_str());
    FileEntry out;
    dynamic_array<FileEntryInfo> listing;
    int64_t counter = 0;
    EngineString parent;
    EXPECT_FALSE(chain.HandlesPath("/any"));
    EXPECT_FALSE(chain.IsAbsolutePath("/any"));
    EXPECT_EQ(chain.ToAbsolutePath("rel").str(), "rel");
    EXPECT_FALSE(chain.Open(entry, kFileRead, 0));
    EXPECT_EQ(chain.Size(entry), 0u);
    EXPECT_FALSE(chain.Exists(entry));
    EXPECT_FALSE(chain.IsDirectory(entry));
    EXPECT_FALSE(chain.Delete(entry, true));
    EXPECT_FALSE(chain.CreateAsDirectory(entry));
    EXPECT_FALSE(chain.GetParentDirectory("/a/b", parent));
    EXPECT_EQ(chain.LastPathComponent("/a/b"), nullptr);
    EXPECT_FALSE(chain.Enumerate(entry, listing, false, &counter, 0));
    EXPECT_FALSE(chain.GetFileHash(entry).IsValid());
    EXPECT_TRUE(chain.GetModificationTime(entry).IsZero());
    EXPECT_TRUE(chain.Close(entry));
    EXPECT_STREQ(chain.GetName(), "Chain");
}

// The chain is given plain pointers. The archive is declared before it, so it is destroyed after
// it and the pointer stays valid for the chain's whole life.
class ChainTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeDir(P("Data"));
        m_Archive = std::make_unique<InMemoryArchive>(P("Data"));
        // The two copies of "both" differ in length, 12 bytes here and 17 on disk, so a size alone
        // tells them apart.
        m_Archive->AddFile(P("Data/both"), "from archive");
        m_Archive->AddFile(P("Data/packed"), "packed");
        WriteFile(P("Data/both"), "from disk, longer");
        WriteFile(P("Data/disk"), "disk only");
        // Order matters: the handler added last is asked first, so adding the archive second is
        // what lets it hide the device's copy.
        m_Chain.Add(Fs().GetLocalFileSystem());
        m_Chain.Add(m_Archive.get());
    }
    // Attaching the entry sends its later operations through the chain instead of a handler looked
    // up by path.
    FileEntry Entry(const std::string& name)
    {
        FileEntry entry(P(name).c_str());
        m_Chain.AttachEntry(entry);
        return entry;
    }

    std::unique_ptr<InMemoryArchive> m_Archive;
    HandlerChain m_Chain;
};

TEST_F(ChainTest, ArchiveIsAskedFirstAndWritesFallThroughToTheDevice)
{
    FileEntry both = Entry("Data/both");
    EXPECT_EQ(both.GetPathHandler(), &m_Chain);
    EXPECT_EQ(m_Chain.Size(both), 12u); // the archive's copy
    FileEntry disk = Entry("Data/disk");
    EXPECT_EQ(m_Chain.Size(disk), 9u); // only on the device
    FileEntry missing = Entry("Data/none");
    // A size of 0 alone does not tell a missing file from an empty one; Exists does.
    EXPECT_EQ(m_Chain.Size(missing), 0u);
    EXPECT_FALSE(m_Chain.Exists(missing));

    FileAccessor reader;
    ASSERT_TRUE(reader.Open(both, kFileRead));
    // The entry keeps the chain as its path handler, while the open file belongs to the handler
    // that accepted the open.
    EXPECT_EQ(reader.GetEntry().GetAccessorHandler(), m_Archive.get());
    char buffer[32] = {};
    uint64_t n = 0;
    ASSERT_TRUE(reader.Read(sizeof(buffer), buffer, &n));
    EXPECT_EQ(std::string(buffer, n), "from archive");

    FileAccessor writer;
    // The same entry that was read from the archive is now opened for writing. The archive does
    // not take it, so the device's file is truncated and the archive's copy stays hidden from this
    // write.
    ASSERT_TRUE(writer.Open(both, kFileWrite));
    EXPECT_EQ(writer.GetEntry().GetAccessorHandler(), Fs().GetLocalFileSystem());
    ASSERT_TRUE(writer.Write(3, "new", &n));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile(P("Data/both")), "new");

    FileEntry newDir = Entry("Data/made");
    EXPECT_TRUE(m_Chain.CreateAsDirectory(newDir));
    EXPECT_TRUE(m_Chain.IsDirectory(newDir));
    EXPECT_TRUE(m_Chain.Delete(newDir, true));
    EXPECT_FALSE(PathExists(P("Data/made")));
}

// The chain joins the listings without removing duplicates: two archive items plus two device
// items make four, with "both" appearing twice. Sets are used for each half because the order
// within one handler is not part of the check.
TEST_F(ChainTest, ListingHoldsTheArchiveEntriesFirstThenTheDevice)
{
    FileEntry dir = Entry("Data");
    dynamic_array<FileEntryInfo> listing;
    int64_t counter = 0;
    ASSERT_TRUE(m_Chain.Enumerate(dir, listing, false, &counter, 0));
    std::vector<std::string> paths = ListingPaths(listing);
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.begin() + 2),
              (std::set<std::string>{P("Data/both"), P("Data/packed")}));
    EXPECT_EQ(std::set<std::string>(paths.begin() + 2, paths.end()),
              (std::set<std::string>{P("Data/both"), P("Data/disk")}));

    // Only the device has this folder: still listed.
    MakeDir(P("Data/sub"));
    WriteFile(P("Data/sub/f"), "");
    FileEntry sub = Entry("Data/sub");
    // Emptied so that the exact comparison below sees this folder's content alone.
    listing.clear();
    EXPECT_TRUE(m_Chain.Enumerate(sub, listing, false, &counter, 0));
    EXPECT_EQ(ListingPaths(listing), (std::vector<std::string>{P("Data/sub/f")}));
}

// An answer that leaves the path as it was does not settle the question: although the archive is
// asked first, "rel" ends up under the device's working folder.
TEST_F(ChainTest, PathQueriesTakeTheFirstAnswer)
{
    EXPECT_TRUE(m_Chain.HandlesPath("/anything"));
    EXPECT_TRUE(m_Chain.IsAbsolutePath("/x"));
    // The archive answers paths unchanged; the device makes them absolute.
    EXPECT_EQ(m_Chain.ToAbsolutePath("rel").str(), m_Temp.Path() + "/rel");
    EXPECT_STREQ(m_Chain.LastPathComponent("a/b"), "b");
    FileEntry packed = Entry("Data/packed");
    EXPECT_FALSE(m_Chain.IsDirectory(packed));
    FileEntry data = Entry("Data");
    EXPECT_TRUE(m_Chain.IsDirectory(data));
}
