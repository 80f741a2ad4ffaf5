// The user's files: only regular files are opened, at once whatever stands at the name; a
// replacement is whole, keeps one backup, and leaves nothing half written; a file moved
// aside never takes another's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Core/Files/UserFiles.h"

namespace
{
namespace fs = std::filesystem;

class UserFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "talvo-user-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    std::string At(const std::string& name) const { return (m_Folder / name).string(); }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    fs::path m_Folder;
};

// A FIFO without a writer, a FIFO opened for writing without a reader, a device, a socket and
// a folder are each refused at once (the test would hang on the FIFOs otherwise), saying what
// stood there; a regular file opens and blocks as usual.
TEST_F(UserFilesTest, OnlyRegularFilesOpenAndOthersAreRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
    fs::create_directory(At("folder"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, At("socket").c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    Write(At("file"), "bytes");

    struct Case
    {
        std::string path;
        bool forWriting;
        const char* kind;
    };
    const Case cases[] = {
        {At("fifo"), false, "a FIFO"},   {At("fifo"), true, "a FIFO"},     {"/dev/zero", false, "a device"},
        {"/dev/null", true, "a device"}, {At("socket"), false, "a socket"}, {At("folder"), false, "a folder"},
        {At("folder"), true, "a folder"},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + (c.forWriting ? " for writing" : " for reading"));
        const user_files::Opened opened =
            c.forWriting ? user_files::OpenForWriting(c.path.c_str()) : user_files::OpenForReading(c.path.c_str());
        EXPECT_FALSE(opened.Ok());
        ASSERT_NE(opened.kind, nullptr);
        EXPECT_STREQ(opened.kind, c.kind);
        EXPECT_EQ(opened.Reason(), std::string("it is ") + c.kind + ", not a regular file");
        EXPECT_FALSE(opened.Missing());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(listener);

    const user_files::ReadResult read = user_files::ReadWhole(At("file").c_str(), 100);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, "bytes");
    const user_files::Opened file = user_files::OpenForReading(At("file").c_str());
    ASSERT_TRUE(file.Ok());
    EXPECT_EQ(::fcntl(file.descriptor, F_GETFL) & O_NONBLOCK, 0) << "a file opened blocks as usual";
    ::close(file.descriptor);

    const user_files::ReadResult missing = user_files::ReadWhole(At("missing").c_str(), 100);
    EXPECT_TRUE(missing.missing);
    EXPECT_EQ(missing.reason, "No such file or directory");
    const user_files::ReadResult large = user_files::ReadWhole(At("file").c_str(), 4);
    EXPECT_FALSE(large.ok);
    EXPECT_EQ(large.reason, "it is larger than 4 bytes");
    const user_files::ReadResult fifo = user_files::ReadWhole(At("fifo").c_str(), 100);
    EXPECT_FALSE(fifo.ok);
    EXPECT_STREQ(fifo.kind, "a FIFO");
}

// A replacement puts the whole new file in place and keeps the one it replaced as the
// backup (the older backup goes); what stands in its way fails it with the file and the
// system's reason, leaving the old file as it was and no part file behind. A backup that
// cannot be kept does not keep the new bytes out.
TEST_F(UserFilesTest, AReplacementIsWholeAndKeepsOneBackup)
{
    const std::string path = At("prefs");
    const std::string backup = At("prefs.backup");
    ASSERT_TRUE(user_files::ReplaceWhole(path.c_str(), "first", ".tmp", backup.c_str()).ok);
    EXPECT_EQ(Read(path), "first");
    EXPECT_FALSE(fs::exists(backup)) << "nothing came before the first";
    ASSERT_TRUE(user_files::ReplaceWhole(path.c_str(), "second", ".tmp", backup.c_str()).ok);
    ASSERT_TRUE(user_files::ReplaceWhole(path.c_str(), "third", ".tmp", backup.c_str()).ok);
    EXPECT_EQ(Read(path), "third");
    EXPECT_EQ(Read(backup), "second");
    ASSERT_TRUE(user_files::ReplaceWhole(path.c_str(), "fourth", ".tmp", nullptr).ok);
    EXPECT_EQ(Read(backup), "second") << "without a backup name the old file simply goes";

    fs::create_directory(At("prefs.tmp"));
    user_files::Replaced blocked = user_files::ReplaceWhole(path.c_str(), "fifth", ".tmp", backup.c_str());
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.reason, "Could not write \"" + At("prefs.tmp") + "\": it is a folder, not a regular file");
    EXPECT_EQ(Read(path), "fourth");
    fs::remove(At("prefs.tmp"));

    ASSERT_EQ(::mkfifo(At("prefs.tmp").c_str(), 0600), 0);
    blocked = user_files::ReplaceWhole(path.c_str(), "fifth", ".tmp", backup.c_str());
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.reason, "Could not write \"" + At("prefs.tmp") + "\": it is a FIFO, not a regular file");
    fs::remove(At("prefs.tmp"));

    fs::remove(backup);
    fs::create_directory(backup);
    const user_files::Replaced withoutBackup = user_files::ReplaceWhole(path.c_str(), "sixth", ".tmp", backup.c_str());
    EXPECT_TRUE(withoutBackup.ok);
    EXPECT_EQ(withoutBackup.backupReason, "Cannot keep \"" + path + "\" as \"" + backup + "\": Is a directory");
    EXPECT_EQ(Read(path), "sixth");

    const std::string folder = At("in-the-way");
    fs::create_directories(folder + "/inside");
    const user_files::Replaced over = user_files::ReplaceWhole(folder.c_str(), "x", ".tmp", nullptr);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.reason.rfind("Could not replace \"" + folder + "\" with \"" + folder + ".tmp\": ", 0), 0u) << over.reason;
    EXPECT_FALSE(fs::exists(folder + ".tmp")) << "the part file is removed";
}

// A file moved aside takes a dated name no file holds: a second move within the second gets
// "-2", never the first one's name.
TEST_F(UserFilesTest, AFileMovedAsideNeverTakesAnothersName)
{
    const std::string path = At("save");
    std::string reason;
    Write(path, "one");
    const std::string first = user_files::MoveAside(path.c_str(), ".damaged-", reason);
    ASSERT_FALSE(first.empty()) << reason;
    Write(path, "two");
    const std::string second = user_files::MoveAside(path.c_str(), ".damaged-", reason);
    ASSERT_FALSE(second.empty()) << reason;
    EXPECT_NE(first, second);
    EXPECT_EQ(Read(first), "one");
    EXPECT_EQ(Read(second), "two");
    EXPECT_EQ(first.rfind(path + ".damaged-", 0), 0u);
    EXPECT_FALSE(fs::exists(path));

    EXPECT_TRUE(user_files::MoveAside(At("missing").c_str(), ".damaged-", reason).empty());
    EXPECT_EQ(reason, "Cannot move \"" + At("missing") + "\" aside: No such file or directory");
}
} // namespace
