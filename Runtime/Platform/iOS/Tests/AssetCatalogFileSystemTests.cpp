#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/DataAsset/DataAsset.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Platform/iOS/AssetCatalogFileSystem.h"
#include "Runtime/Platform/iOS/Tests/PlatformTestSupport.h"

namespace
{
class AssetCatalog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Catalog = m_Base.Path() + "/AssetCatalog";
        std::string data;
        for (int i = 0; i < 120; ++i)
            data.push_back(static_cast<char>(i));
        WriteFileBytes(m_Catalog + "/Data/level0", data);
        WriteFileBytes(m_Base.Path() + "/outside", "secret");
        dataasset::SetAssetCatalogRoot(m_Catalog.c_str());
    }
    void TearDown() override
    {
        dataasset::SetAssetCatalogRoot(nullptr);
        dataasset::SetDataAssetAvailableForTesting(true);
    }

    // An entry of this handler for path, as the root would attach it.
    FileEntry EntryFor(const char* path)
    {
        FileEntry entry;
        entry.SetPath(path);
        m_Handler.AttachEntry(entry);
        return entry;
    }

    TempFolder m_Base;
    std::string m_Catalog;
    AssetCatalogFileSystemHandler m_Handler{"res:"};
};
} // namespace

TEST_F(AssetCatalog, PathsNameCatalogAssets)
{
    struct Case
    {
        const char* path;
        const char* name;
    } cases[] = {{"res:/Data/level0", "Data/level0"},
                 {"res:Data/level0", "Data/level0"},
                 {"res:///Data/level0", "Data/level0"},
                 {"res:", ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(m_Handler.GetAssetName(c.path).c_str(), c.name) << c.path;

    EXPECT_TRUE(m_Handler.HandlesPath("res:/x"));
    EXPECT_FALSE(m_Handler.HandlesPath("/res:/x"));
    EXPECT_FALSE(m_Handler.HandlesPath("mem:/x"));
    EXPECT_TRUE(m_Handler.IsAbsolutePath("res:x"));
    EXPECT_STREQ(m_Handler.ToAbsolutePath("Data/level0").c_str(), "res:/Data/level0");
    EXPECT_STREQ(m_Handler.GetName(), "AssetCatalog");

    for (const char* path : {"res:/Data/level0", "res:Data/level0"})
    {
        FileEntry entry = EntryFor(path);
        EXPECT_TRUE(m_Handler.Exists(entry)) << path;
        EXPECT_EQ(m_Handler.Size(entry), 120u) << path;
    }
}

TEST_F(AssetCatalog, PathsOutsideTheCatalogAreRefused)
{
    const std::string absolute = "res:" + m_Base.Path() + "/outside";
    for (const char* path : {"res:/../outside", "res:/Data/../../outside", "res:/Data", "res:/missing",
                             "res:", absolute.c_str(), "res:/Data//level0", "res:/./Data/level0"})
    {
        FileEntry entry = EntryFor(path);
        EXPECT_FALSE(m_Handler.Exists(entry)) << path;
        EXPECT_EQ(m_Handler.Size(entry), 0u) << path;
        EXPECT_FALSE(m_Handler.Open(entry, kFileRead, 0)) << path;
        EXPECT_EQ(entry.GetOpenFile(), nullptr) << path;
    }
}

TEST_F(AssetCatalog, ReadsSeeksAndPositions)
{
    FileEntry entry = EntryFor("res:/Data/level0");
    EXPECT_FALSE(m_Handler.Open(entry, kFileWrite, 0));
    EXPECT_FALSE(m_Handler.Open(entry, kFileReadWrite, 0));
    uint8_t buffer[200] = {};
    uint64_t n = 99;
    EXPECT_FALSE(m_Handler.Read(entry, 10, buffer, &n)); // nothing open
    EXPECT_FALSE(m_Handler.Seek(entry, 0, kSeekBegin));
    EXPECT_FALSE(m_Handler.Close(entry));
    EXPECT_EQ(m_Handler.Position(entry), 0u);

    ASSERT_TRUE(m_Handler.Open(entry, kFileRead, 0));
    EXPECT_FALSE(m_Handler.Open(entry, kFileRead, 0)); // the first open state is kept

    ASSERT_TRUE(m_Handler.ReadAt(entry, 90, 100, buffer, &n));
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(buffer[0], 90);
    EXPECT_EQ(buffer[29], 119);
    EXPECT_EQ(m_Handler.Position(entry), 120u);

    ASSERT_TRUE(m_Handler.ReadAt(entry, 200, 10, buffer, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(m_Handler.Position(entry), 200u);

    struct SeekCase
    {
        int64_t offset;
        FileSeekOrigin origin;
        bool ok;
        uint64_t position;
    } seeks[] = {
        {5, kSeekBegin, true, 5},
        {10, kSeekCurrent, true, 15},
        {20, kSeekEnd, true, 100},
        {-20, kSeekEnd, true, 100},
        {0, kSeekEnd, true, 120},
        {121, kSeekBegin, false, 120},
        {-1, kSeekBegin, false, 120},
        {-121, kSeekCurrent, false, 120},
        {121, kSeekEnd, false, 120},
        {INT64_MIN, kSeekEnd, false, 120},
        {INT64_MAX, kSeekCurrent, false, 120},
        {7, static_cast<FileSeekOrigin>(0), true, 0},
    };
    for (const SeekCase& s : seeks)
    {
        EXPECT_EQ(m_Handler.Seek(entry, s.offset, s.origin), s.ok) << s.offset << " " << s.origin;
        EXPECT_EQ(m_Handler.Position(entry), s.position) << s.offset << " " << s.origin;
    }

    ASSERT_TRUE(m_Handler.Seek(entry, 118, kSeekBegin));
    ASSERT_TRUE(m_Handler.Read(entry, 10, buffer, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buffer[0], 118);
    EXPECT_EQ(m_Handler.Size(entry), 120u);

    uint64_t written = 5;
    EXPECT_FALSE(m_Handler.Write(entry, 1, buffer, &written));
    EXPECT_FALSE(m_Handler.WriteAt(entry, 0, 1, buffer, &written));
    EXPECT_FALSE(m_Handler.SetLength(entry, 1));

    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(entry.GetOpenFile(), nullptr);
    EXPECT_FALSE(m_Handler.Close(entry));
}

TEST_F(AssetCatalog, UnsupportedOperationsReportTheirError)
{
    FileEntry entry = EntryFor("res:/Data/level0");
    FileEntry other = EntryFor("res:/Data/other");
    auto expectError = [&](bool result, FileSystemError error, const char* what)
    {
        EXPECT_FALSE(result) << what;
        EXPECT_EQ(entry.GetError(), error) << what;
        entry.SetError(kFileErrorNone);
    };
    expectError(m_Handler.IsSymLink(entry), kFileErrorNotSupported, "IsSymLink");
    expectError(m_Handler.IsLocked(entry), kFileErrorNotSupported, "IsLocked");
    expectError(m_Handler.ReadLink(entry, other), kFileErrorNotSupported, "ReadLink");
    expectError(m_Handler.Copy(entry, other), kFileErrorNotSupported, "Copy");
    expectError(m_Handler.Move(entry, other), kFileErrorNotSupported, "Move");
    expectError(m_Handler.IsSpecialEntry(entry), kFileErrorNotSupported, "IsSpecialEntry");
    expectError(m_Handler.ExistsForMode(entry, 0), kFileErrorNotSupported, "ExistsForMode");
    expectError(m_Handler.QueryEntryState(entry), kFileErrorNotSupported, "QueryEntryState");
    m_Handler.GetModificationTime(entry);
    EXPECT_EQ(entry.GetError(), kFileErrorNotSupported);
    entry.SetError(kFileErrorNone);

    expectError(m_Handler.IsDirectory(entry), kFileErrorNone, "IsDirectory");
    expectError(m_Handler.SetFileFlags(entry, 1, 1), kFileErrorNone, "SetFileFlags");
    expectError(m_Handler.CreateAsFile(entry), kFileErrorNone, "CreateAsFile");
    expectError(m_Handler.CreateAsDirectory(entry), kFileErrorNone, "CreateAsDirectory");
    expectError(m_Handler.Delete(entry, false), kFileErrorNone, "Delete");
    expectError(m_Handler.SetEntryAttribute(entry, 1), kFileErrorNone, "SetEntryAttribute");
    dynamic_array<FileEntryInfo> listing;
    expectError(m_Handler.Enumerate(entry, listing, true, nullptr, 0), kFileErrorNone, "Enumerate");
    EXPECT_TRUE(m_Handler.DiscardEntry(entry));
    EXPECT_TRUE(m_Handler.Lock(entry, kFileLockShared));
    EXPECT_TRUE(std::filesystem::exists(m_Catalog + "/Data/level0"));
}

TEST_F(AssetCatalog, SystemWithoutDataAssetsPrintsWhyEveryOpenFails)
{
    dataasset::SetDataAssetAvailableForTesting(false);
    ConsoleCapture console;
    FileEntry entry = EntryFor("res:/Data/level0");
    EXPECT_FALSE(m_Handler.Open(entry, kFileRead, 0));
    ASSERT_EQ(ConsoleCapture::Lines().size(), 1u);
    EXPECT_EQ(ConsoleCapture::Lines()[0], "Asset catalog file system is since iOS9 (path: \"Data/level0\")");
}

TEST_F(AssetCatalog, MountedHandlerServesResPathsThroughTheRoot)
{
    InitializeFileSystemLayer();
    MountAssetCatalogFileSystem();
    ASSERT_NE(GetAssetCatalogFileSystem(), nullptr);

    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath("res:/Data/level0", kFileRead));
        uint8_t buffer[4] = {};
        uint64_t n = 0;
        ASSERT_TRUE(file.ReadAt(10, 4, buffer, &n));
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(buffer[3], 13);
        EXPECT_TRUE(file.Close());
    }
    EXPECT_TRUE(FileEntry("res:Data/level0").Exists());
    EXPECT_FALSE(FileEntry("res:/../outside").Exists());

    UnmountAssetCatalogFileSystem();
    EXPECT_EQ(GetAssetCatalogFileSystem(), nullptr);
    EXPECT_FALSE(FileEntry("res:/Data/level0").Exists());
    CleanupFileSystemLayer();
}
