// The album folder the picker reads and the outbox the share sheet writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Platform/NativeUtilities/NativeUtilities.h"

namespace fs = std::filesystem;

namespace
{
// Gives each test a folder of its own, named by process and test so that parallel runs do not
// share one, with an empty "album" inside.
class NativeUtilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration and the remembered shares outlive a test, so they are cleared before
        // and after each one.
        nativeutils::Reset();
        m_Folder = fs::path(::testing::TempDir()) /
                   ("nativeutils-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "album");
    }
    void TearDown() override
    {
        nativeutils::Reset();
        // With an error code the removal reports a failure instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a pick reads it.
        std::ofstream(m_Folder / "album" / name, std::ios::binary) << bytes;
    }
    void UseAlbum() { nativeutils::Configure({(m_Folder / "album").string(), ""}); }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_Folder;
};
} // namespace

TEST_F(NativeUtilitiesTest, ThePickerTakesTheFirstImageOfTheAlbumByName)
{
    Write("notes.txt", "not an image");
    // Written before a.png and with an upper-case extension: the pick must go by name, not by age,
    // and must still know "JPG" as an image once a.png is gone.
    Write("b.JPG", "second");
    Write("a.png", "first");
    fs::create_directories(m_Folder / "album" / "0.png"); // a folder, not a file
    UseAlbum();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(nativeutils::PickImage(nativeutils::kSourceSavedPhotosAlbum, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");
    fs::remove(m_Folder / "album" / "a.png");
    ASSERT_TRUE(nativeutils::PickImage(nativeutils::kSourceSavedPhotosAlbum, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second");
}

TEST_F(NativeUtilitiesTest, PicksWithoutAnImageAreCancelled)
{
    struct Case
    {
        const char* what;
        bool album;
        int32_t source;
        const char* file;
    };
    const Case cases[] = {
        {"no album configured", false, 1, "a.png"},
        {"another source", true, 0, "a.png"},
        {"an album without images", true, 1, "a.gif"},
        {"an empty album", true, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        // Clears the album set by the case before, without which "no album configured" would
        // depend on the order of the cases.
        nativeutils::Reset();
        fs::remove_all(m_Folder / "album");
        fs::create_directories(m_Folder / "album");
        if (c.file != nullptr)
            Write(c.file, "bytes");
        if (c.album)
            UseAlbum();
        // Filled beforehand, so that the empty check shows a failed pick clears what the caller
        // passed in.
        std::vector<uint8_t> bytes{1, 2, 3};
        EXPECT_FALSE(nativeutils::PickImage(c.source, bytes)) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
    nativeutils::Configure({(m_Folder / "missing").string(), ""});
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(nativeutils::PickImage(1, bytes)) << "a missing album folder";
}

TEST_F(NativeUtilitiesTest, AnImageLargerThanTheLimitIsRefused)
{
    {
        std::ofstream out(m_Folder / "album" / "huge.png", std::ios::binary);
        // Seeking to the limit and writing one byte there makes the size the limit plus one; the
        // closing brace then flushes the file before the pick.
        out.seekp(static_cast<std::streamoff>(nativeutils::kMaxPickedImageBytes));
        out.put('x'); // a sparse file one byte over the limit
    }
    UseAlbum();
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(nativeutils::PickImage(1, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(NativeUtilitiesTest, SharesAreNumberedAndWrittenWholeIntoTheOutbox)
{
    nativeutils::Configure({"", (m_Folder / "outbox").string()});
    ASSERT_TRUE(nativeutils::Share("look", {0x89, 'P', 'N', 'G'}));
    // Even an empty share takes a number and writes its text file, so the count goes to 2 and
    // share-2.txt exists.
    ASSERT_TRUE(nativeutils::Share("", {}));
    EXPECT_EQ(nativeutils::GetShareCount(), 2);
    EXPECT_EQ(Read(m_Folder / "outbox" / "share-1.txt"), "look");
    EXPECT_EQ(Read(m_Folder / "outbox" / "share-1.png"), std::string("\x89PNG", 4));
    EXPECT_TRUE(fs::exists(m_Folder / "outbox" / "share-2.txt"));
    EXPECT_FALSE(fs::exists(m_Folder / "outbox" / "share-2.png")) << "no image, no image file";
    const nativeutils::ShareRecord& last = nativeutils::GetLastShare();
    EXPECT_EQ(last.text, "");
    // Only the text file is listed, as the second share had no image.
    ASSERT_EQ(last.files.size(), 1u);
    for (const auto& entry : fs::directory_iterator(m_Folder / "outbox"))
        EXPECT_NE(entry.path().extension(), ".part") << "no partial file stays behind";
}

TEST_F(NativeUtilitiesTest, WithoutAnOutboxTheShareIsOnlyRemembered)
{
    // No Configure call comes before this, so the outbox folder is still unset after SetUp.
    ASSERT_TRUE(nativeutils::Share("text", {1, 2}));
    EXPECT_EQ(nativeutils::GetShareCount(), 1);
    EXPECT_EQ(nativeutils::GetLastShare().text, "text");
    EXPECT_EQ(nativeutils::GetLastShare().png, (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(nativeutils::GetLastShare().files.empty());
    // An outbox that cannot be made (a file stands in its place) reports the failure.
    std::ofstream(m_Folder / "blocked") << "x";
    // A folder cannot be created under a name that a regular file holds, which makes the write
    // fail whatever the user's rights.
    nativeutils::Configure({"", (m_Folder / "blocked").string()});
    EXPECT_FALSE(nativeutils::Share("text", {1}));
}
