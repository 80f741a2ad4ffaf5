/*
 * Checks the name rules, ranged reads and the confinement to the catalog against a real folder
 * tree. The fixture builds a fresh temporary catalog for each of its tests, with one link leading
 * inside and one leading outside, and points the process-wide root at it. TearDown must undo both
 * the root and the availability flag, or later tests in the same process would inherit them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

#include "Platform/DataAsset/DataAsset.h"

using namespace dataasset;
namespace fs = std::filesystem;

namespace
{
class DataAssetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array.
        char pattern[] = "/tmp/talvo-dataasset-XXXXXX";
        m_Base = mkdtemp(pattern);
        fs::create_directories(m_Base / "AssetCatalog/Data");
        Write(m_Base / "AssetCatalog/Data/level0", "0123456789");
        Write(m_Base / "AssetCatalog/empty", "");
        Write(m_Base / "secret", "outside");
        fs::create_symlink(m_Base / "secret", m_Base / "AssetCatalog/escape");
        fs::create_symlink(m_Base / "AssetCatalog/Data/level0", m_Base / "AssetCatalog/alias");
        SetAssetCatalogRoot((m_Base / "AssetCatalog").c_str());
    }
    void TearDown() override
    {
        SetAssetCatalogRoot(nullptr);
        SetDataAssetAvailableForTesting(true);
        fs::remove_all(m_Base);
    }
    static void Write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    fs::path m_Base;
};
} // namespace

TEST(DataAssetNames, OnlyRelativeNamesInsideTheCatalog)
{
    // "..." and "c..d" pass because only components that are exactly "." or ".." are refused.
    for (const char* good : {"a", "Data/level0", "a.b/c..d", "...", ".hidden"})
        EXPECT_TRUE(IsCatalogName(good)) << good;
    for (const char* bad : {"", "/etc/passwd", "..", ".", "../x", "a/../../x", "a/..", "a//b", "a/", "./a", "a\\..\\b"})
        EXPECT_FALSE(IsCatalogName(bad)) << bad;
    EXPECT_FALSE(IsCatalogName(nullptr));
    EXPECT_FALSE(IsCatalogName(std::string(2000, 'a').c_str()));
}

TEST_F(DataAssetFixture, AssetsAreFoundAndReadInRanges)
{
    auto asset = DataAsset::CreateWithName("Data/level0");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->Length(), 10u);
    char buffer[8] = {};
    ASSERT_TRUE(asset->GetBytes(buffer, 7, 3));
    EXPECT_EQ(std::string(buffer, 3), "789");
    // The range would end at 11, one past the 10 bytes.
    EXPECT_FALSE(asset->GetBytes(buffer, 8, 3));
    // The sum of this offset and length wraps round to 1, so a check that added them would let it
    // through.
    EXPECT_FALSE(asset->GetBytes(buffer, ~0ull, 2));
    EXPECT_TRUE(asset->GetBytes(buffer, 10, 0));

    auto empty = DataAsset::CreateWithName("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Length(), 0u);
    EXPECT_NE(DataAsset::CreateWithName("alias"), nullptr); // a link inside the catalog
}

TEST_F(DataAssetFixture, NothingOutsideTheCatalogIsReachable)
{
    // The names fail at different gates: those with ".." or a leading '/' by spelling, "missing"
    // when resolved, "escape" because its target lies outside, and "Data" because it is a folder.
    for (const char* name : {"../secret", "escape", "Data", "missing", "/etc/passwd", "Data/../../secret"})
        EXPECT_EQ(DataAsset::CreateWithName(name), nullptr) << name;
}

TEST_F(DataAssetFixture, SystemWithoutDataAssetsFindsNothing)
{
    SetDataAssetAvailableForTesting(false);
    EXPECT_FALSE(IsDataAssetAvailable());
    EXPECT_EQ(DataAsset::CreateWithName("Data/level0"), nullptr);
}
