/*
 * Checks PlayerPrefs: typed values, key mapping, deletion, and saving to and loading from a file.
 * PlayerPrefs keeps its entries in the store behind GetLocalPreferenceStore, which all tests
 * share, so the fixture empties it before and after each test. Some tests write to or query that
 * store directly to see which key an entry really has.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/Core/Startup/LocalPreferenceStore.h"
#include "Runtime/Settings/PlayerPrefs.h"

namespace
{
class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetLocalPreferenceStore().Open("");
        GetLocalPreferenceStore().DeleteAll();
    }
    void TearDown() override
    {
        GetLocalPreferenceStore().Open("");
        GetLocalPreferenceStore().DeleteAll();
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    // mkdtemp fills in the X characters in place, so the pattern must be a writable array. On
    // failure the result is empty, which callers have to check. The path is kept for TearDown to
    // remove.
    std::string MakeFolder()
    {
        char pattern[] = "/tmp/playerprefs_testXXXXXX";
        const char* folder = mkdtemp(pattern);
        m_Folder = folder != nullptr ? folder : "";
        return m_Folder;
    }

    std::string m_Folder;
};
} // namespace

// Reading with another kind returns the caller's default: 1.5 read as an int gives 7, not 1.
// Setting a key again replaces both its value and its kind.
TEST_F(PlayerPrefsTest, KindsAreNeverConverted)
{
    EXPECT_TRUE(PlayerPrefs::SetFloat("x", 1.5f));
    EXPECT_EQ(7, PlayerPrefs::GetInt("x", 7));
    EXPECT_EQ(1.5f, PlayerPrefs::GetFloat("x", 0.0f));
    EXPECT_STREQ("dflt", PlayerPrefs::GetString("x", "dflt").c_str());

    EXPECT_TRUE(PlayerPrefs::SetInt("x", 3));
    EXPECT_EQ(0.25f, PlayerPrefs::GetFloat("x", 0.25f));
    EXPECT_EQ(3, PlayerPrefs::GetInt("x", 0));

    EXPECT_TRUE(PlayerPrefs::SetString("x", "text"));
    EXPECT_EQ(9, PlayerPrefs::GetInt("x", 9));
    EXPECT_STREQ("text", PlayerPrefs::GetString("x", "").c_str());

    EXPECT_EQ(-4, PlayerPrefs::GetInt("missing", -4));
    EXPECT_STREQ("", PlayerPrefs::GetString("missing", nullptr).c_str());
}

// Keys are mapped on writing and on reading, so user@@score, user@_score and user__score all reach
// one entry, stored under the last spelling.
TEST_F(PlayerPrefsTest, EveryAtSignNamesTheUnderscoreKey)
{
    EXPECT_STREQ("a_b_c", PlayerPrefs::MapKey("a@b@c").c_str());
    EXPECT_STREQ("", PlayerPrefs::MapKey(nullptr).c_str());
    PlayerPrefs::SetInt("user@@score", 12);
    EXPECT_EQ(12, PlayerPrefs::GetInt("user__score", 0));
    EXPECT_EQ(12, PlayerPrefs::GetInt("user@_score", 0));
    EXPECT_TRUE(GetLocalPreferenceStore().HasKey("user__score"));
    EXPECT_FALSE(GetLocalPreferenceStore().HasKey("user@@score"));
}

TEST_F(PlayerPrefsTest, HasKeyForAnyKindAndDeleteOfAMissingKeyDoesNothing)
{
    // Written by other code of the application, as a number.
    GetLocalPreferenceStore().SetInt("StatsDone", 1);
    EXPECT_TRUE(PlayerPrefs::HasKey("StatsDone"));
    EXPECT_STREQ("no", PlayerPrefs::GetString("StatsDone", "no").c_str());
    PlayerPrefs::SetFloat("f", 2.0f);
    EXPECT_TRUE(PlayerPrefs::HasKey("f"));

    PlayerPrefs::DeleteKey("absent");
    EXPECT_TRUE(PlayerPrefs::HasKey("f"));
    PlayerPrefs::DeleteKey("f");
    EXPECT_FALSE(PlayerPrefs::HasKey("f"));
    EXPECT_TRUE(PlayerPrefs::HasKey("StatsDone"));
}

TEST_F(PlayerPrefsTest, SavedToTheUserDataFolderAndReadBack)
{
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(OpenPlayerPrefs(folder.c_str()));
    PlayerPrefs::SetInt("level", 4);
    PlayerPrefs::SetFloat("volume", 0.75f);
    // The @ checks that the mapped key is what gets saved, and the line break that a value may
    // span lines in the file.
    PlayerPrefs::SetString("name@home", "Wood\nBurner");
    ASSERT_TRUE(PlayerPrefs::Save());
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + kPlayerPrefsFileName));

    GetLocalPreferenceStore().Open("");
    EXPECT_FALSE(PlayerPrefs::HasKey("level"));
    // The trailing slash must lead to the same file as the folder name without it.
    ASSERT_TRUE(OpenPlayerPrefs((folder + "/").c_str()));
    EXPECT_EQ(4, PlayerPrefs::GetInt("level", 0));
    EXPECT_EQ(0.75f, PlayerPrefs::GetFloat("volume", 0.0f));
    EXPECT_STREQ("Wood\nBurner", PlayerPrefs::GetString("name_home", "").c_str());

    // Memory only: Save has nowhere to write and succeeds.
    ASSERT_TRUE(OpenPlayerPrefs(nullptr));
    EXPECT_TRUE(PlayerPrefs::Save());
}

TEST_F(PlayerPrefsTest, MalformedFileIsReported)
{
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    {
        std::ofstream out(folder + "/" + kPlayerPrefsFileName, std::ios::binary);
        // Each header gives the kind, the key length and the value length: 5 and 1 split level4
        // into level and 4. The second entry claims 999999 value bytes, but none follow its key.
        out << "i 5 1\nlevel4\n"
            << "s 4 999999\nname";
    }
    EXPECT_FALSE(OpenPlayerPrefs(folder.c_str()));
    // The entry before the fault is kept.
    EXPECT_EQ(4, PlayerPrefs::GetInt("level", 0));
    EXPECT_FALSE(PlayerPrefs::HasKey("name"));
}
