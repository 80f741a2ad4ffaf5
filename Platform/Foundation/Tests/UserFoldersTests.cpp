#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/FoundationText.h"
#include "Platform/Foundation/UserFolders.h"

using namespace foundation;

namespace
{
// Sets the variables for the test and puts back what the process had.
class Environment
{
public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv(name);
            m_Saved.push_back({name, old != nullptr ? old : "", old != nullptr});
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~Environment()
    {
        for (const Saved& saved : m_Saved)
        {
            if (saved.present)
                setenv(saved.name, saved.value.c_str(), 1);
            else
                unsetenv(saved.name);
        }
        ResetUserFolderName();
    }

private:
    struct Saved
    {
        const char* name;
        std::string value;
        bool present;
    };
    std::vector<Saved> m_Saved;
};
} // namespace

// Each game has folders of its own under the three base folders, which follow the XDG
// variables (absolute ones only) and otherwise HOME.
TEST(UserFolders, EachBaseFolderFollowsItsVariableAndTheGamesName)
{
    Environment environment{{"HOME", "/home/p"},
                            {"XDG_CONFIG_HOME", "/etc/p"},
                            {"XDG_DATA_HOME", nullptr},
                            {"XDG_CACHE_HOME", "relative/cache"}};
    EXPECT_FALSE(UserFolderNameSet());
    EXPECT_EQ(UserFolderName(), "Talvo");
    EXPECT_EQ(GameUserFolder(UserBaseFolder::kConfig), "/etc/p/Talvo");
    EXPECT_EQ(GameUserFolder(UserBaseFolder::kData), "/home/p/.local/share/Talvo");
    EXPECT_EQ(GameUserFolder(UserBaseFolder::kCache), "/home/p/.cache/Talvo");

    const uint64_t generation = UserFolderNameGeneration();
    SetUserFolderName("Talvo", "Wood Burning");
    EXPECT_TRUE(UserFolderNameSet());
    EXPECT_NE(UserFolderNameGeneration(), generation);
    EXPECT_EQ(GameUserFolder(UserBaseFolder::kConfig), "/etc/p/Talvo/Wood Burning");
    EXPECT_EQ(GetUserDirectory(kDocumentDirectory), "/home/p/.local/share/Talvo/Wood Burning/Documents");
    EXPECT_EQ(GetUserDirectory(kLibraryDirectory), "/home/p/.local/share/Talvo/Wood Burning/Library");
    EXPECT_EQ(GetUserDirectory(kCachesDirectory), "/home/p/.cache/Talvo/Wood Burning");

    Environment noHome{{"HOME", nullptr}, {"XDG_CONFIG_HOME", nullptr}};
    EXPECT_EQ(GameUserFolder(UserBaseFolder::kConfig), "");
    EXPECT_EQ(GetUserDirectory(kCachesDirectory), "");
}

// The names come from the game's data: whatever they hold, the folder stays one level each
// below the base folder, visible and of a sane length.
TEST(UserFolders, NamesFromTheSettingsAreMadeSafeFolderNames)
{
    Environment environment{{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", nullptr}};
    const struct
    {
        const char* company;
        const char* product;
        const char* folder;
    } cases[] = {
        {"Talvo", "Wood Burning", "Talvo/Wood Burning"},
        {"", "Wood Burning", "Wood Burning"},
        {"Talvo", "", "Talvo"},
        {"", "", "Talvo"},
        {"  ", "\t", "Talvo"},
        {"  Acme  ", " Game ", "Acme/Game"},
        {"../..", "..", "_._../_."},
        {"a/b", "/etc", "a_b/_etc"},
        {".hidden", "x\ny", "_hidden/x_y"},
        {"Ölwerk", "Игра", "Ölwerk/Игра"},
    };
    for (const auto& c : cases)
    {
        SetUserFolderName(c.company, c.product);
        EXPECT_EQ(UserFolderName(), c.folder) << c.company << " / " << c.product;
        EXPECT_EQ(GameUserFolder(UserBaseFolder::kConfig), std::string("/home/p/.config/") + c.folder);
    }
    // A long name is cut, never inside a character.
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "\xC3\xA9"; // é
    const std::string cut = UserFolderComponent(longName);
    EXPECT_LE(cut.size(), 128u);
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_EQ(UserFolderComponent(std::string(300, 'x')).size(), 128u);
}

namespace
{
std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

// A user's saved work and settings from before the game had folders of its own are found in
// the game's folders afterwards; what the game already has there wins, and nothing of the
// earlier folders is lost.
TEST(UserFolders, TheEnginesEarlierFilesMoveIntoTheGamesFoldersAndNothingIsLost)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("user-folders-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path home = root / "home";
    // The preferences were under HOME whatever XDG_CONFIG_HOME said; the data under
    // XDG_DATA_HOME.
    Environment environment{{"HOME", home.c_str()},
                            {"XDG_CONFIG_HOME", (root / "config").c_str()},
                            {"XDG_DATA_HOME", nullptr}};
    const fs::path oldData = home / ".local/share/Talvo";
    WriteWhole(home / ".config/Talvo/prefs", "i 17 1\nFirstRunGuideSeen1\n");
    WriteWhole(oldData / "Documents/savedwork.dat", "work");
    WriteWhole(oldData / "Album/a.png", "old a");
    WriteWhole(oldData / "Album/b.png", "old b");
    WriteWhole(oldData / "Outbox/shared.png", "shared");
    const fs::path game = home / ".local/share/Talvo/Wood Burning";
    WriteWhole(game / "Album/a.png", "new a"); // the game's own copy

    // While the game's folders are the engine's, nothing moves.
    EXPECT_TRUE(MoveEngineFolderFiles().empty());
    EXPECT_TRUE(fs::exists(oldData / "Documents/savedwork.dat"));

    SetUserFolderName("Talvo", "Wood Burning");
    EXPECT_TRUE(MoveEngineFolderFiles().empty());
    EXPECT_EQ(ReadWhole(root / "config/Talvo/Wood Burning/prefs"), "i 17 1\nFirstRunGuideSeen1\n");
    EXPECT_FALSE(fs::exists(home / ".config/Talvo/prefs"));
    EXPECT_EQ(ReadWhole(game / "Documents/savedwork.dat"), "work");
    EXPECT_FALSE(fs::exists(oldData / "Documents"));
    EXPECT_EQ(ReadWhole(game / "Outbox/shared.png"), "shared");
    // Merged: the missing picture moved, the game's own copy stayed and so did the earlier one.
    EXPECT_EQ(ReadWhole(game / "Album/b.png"), "old b");
    EXPECT_EQ(ReadWhole(game / "Album/a.png"), "new a");
    EXPECT_EQ(ReadWhole(oldData / "Album/a.png"), "old a");
    EXPECT_FALSE(fs::exists(oldData / "Album/b.png"));

    // A second start finds nothing more to do and changes nothing.
    EXPECT_TRUE(MoveEngineFolderFiles().empty());
    EXPECT_EQ(ReadWhole(game / "Documents/savedwork.dat"), "work");

    // A game folder that cannot be made leaves the earlier files where they are, said.
    WriteWhole(oldData / "Documents/savedwork.dat", "older work");
    SetUserFolderName("Talvo", "Other");
    WriteWhole(home / ".local/share/Talvo/Other", "a file where the folder would be");
    const std::vector<std::string> problems = MoveEngineFolderFiles();
    EXPECT_FALSE(problems.empty());
    for (const std::string& problem : problems)
        EXPECT_NE(problem.find("cannot be moved"), std::string::npos) << problem;
    EXPECT_EQ(ReadWhole(oldData / "Documents/savedwork.dat"), "older work");
    fs::remove_all(root);
}
