// The preferences file: written whole with one backup, read back; a damaged, unreadable or
// missing file gives way to its backup without losing an entry the backup holds, is kept
// aside, and one warning names the files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Startup/LocalPreferenceStore.h"
#include "Runtime/Core/Startup/Tests/Fuzz/PreferencesFileFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
namespace fs = std::filesystem;

std::string PreferencesText(char type, const std::string& key, const std::string& value)
{
    return std::string(1, type) + " " + std::to_string(key.size()) + " " + std::to_string(value.size()) + "\n" + key + value + "\n";
}

class PreferencesFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "talvo-prefs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        m_Path = (m_Folder / "prefs").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::vector<std::string> Aside() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Folder))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> Warnings(const LogCapture& capture)
    {
        std::vector<std::string> warnings;
        for (const LogCapture::Message& message : capture.messages())
            if (message.type == kLogTypeWarning)
                warnings.push_back(message.text);
        return warnings;
    }

    fs::path m_Folder;
    std::string m_Path;
};

// Each save writes the whole store to a file of its own and renames it over the last, which
// stays as the one backup; the store reads back what it held.
TEST_F(PreferencesFileTest, ASaveIsWholeAndKeepsTheOneBefore)
{
    LocalPreferenceStore store;
    ASSERT_TRUE(store.Open(m_Path.c_str()));
    store.SetInt("a", 1);
    ASSERT_TRUE(store.Save());
    const std::string first = Read(m_Path);
    EXPECT_FALSE(fs::exists(m_Path + ".backup"));
    store.SetString("b", "two");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(m_Path + ".backup"), first);
    EXPECT_EQ(Read(m_Path), PreferencesText('i', "a", "1") + PreferencesText('s', "b", "two"));
    EXPECT_FALSE(fs::exists(m_Path + ".tmp"));

    LocalPreferenceStore again;
    ASSERT_TRUE(again.Open(m_Path.c_str()));
    EXPECT_EQ(again.SaveToText(), store.SaveToText());
}

// The file damaged (or not a file at all) beside a whole backup: every entry of the backup
// comes back, the whole entries read before the damage over them, the damaged file is kept
// aside byte for byte, and one warning names the file, its reason and the backup.
TEST_F(PreferencesFileTest, ADamagedFileGivesWayToItsBackup)
{
    const std::string backup = PreferencesText('i', "level", "3") + PreferencesText('f', "volume", "0.5") +
                               PreferencesText('s', "name", "old") + PreferencesText('i', "seen", "1");
    const std::string newer = PreferencesText('i', "level", "4") + PreferencesText('f', "volume", "0.75") +
                              PreferencesText('s', "name", "new") + PreferencesText('i', "seen", "1");
    struct Case
    {
        const char* what;
        std::string file;
        const char* kind; // "file", "fifo", "folder", "missing"
        std::string said;
        std::string level; // what "level" reads after the start
    };
    const Case cases[] = {
        {"cut inside its third entry", newer.substr(0, newer.find("s 4 3") + 3), "file", "is damaged (malformed at byte 33)", "4"},
        {"a type letter", "x" + newer.substr(1), "file", "is damaged (malformed at byte 1)", "3"},
        {"empty", "", "file", "is damaged (it is empty)", "3"},
        {"a FIFO in its place", "", "fifo", "cannot be read (it is a FIFO, not a regular file)", "3"},
        {"a folder in its place", "", "folder", "is a folder, not a file", "3"},
        {"missing", "", "missing", "is missing", "3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(m_Folder))
            fs::remove_all(entry.path());
        Write(m_Path + ".backup", backup);
        if (std::string(c.kind) == "file")
            Write(m_Path, c.file);
        else if (std::string(c.kind) == "fifo")
            ASSERT_EQ(::mkfifo(m_Path.c_str(), 0600), 0);
        else if (std::string(c.kind) == "folder")
            fs::create_directory(m_Path);

        LogCapture capture;
        LocalPreferenceStore store;
        EXPECT_FALSE(store.Open(m_Path.c_str()));
        int32_t level = 0;
        ASSERT_TRUE(store.GetInt("level", level));
        EXPECT_EQ(std::to_string(level), c.level);
        EngineString name;
        ASSERT_TRUE(store.GetString("name", name));
        EXPECT_TRUE(store.HasKey("volume"));
        EXPECT_TRUE(store.HasKey("seen"));
        EXPECT_EQ(Read(m_Path + ".backup"), backup) << "the backup is read, not changed";

        const std::vector<std::string> warnings = Warnings(capture);
        ASSERT_EQ(warnings.size(), 1u);
        const std::string head = "Preferences file '" + m_Path + "' " + c.said;
        EXPECT_EQ(warnings[0].rfind(head, 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find("of the backup '" + m_Path + ".backup'"), std::string::npos) << warnings[0];
        const std::vector<std::string> aside = Aside();
        if (std::string(c.kind) == "file" || std::string(c.kind) == "fifo")
        {
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(warnings[0].substr(head.size(), aside[0].size() + 19), "; it was moved to '" + aside[0]);
            if (std::string(c.kind) == "file")
            {
                EXPECT_EQ(Read(aside[0]), c.file);
            }
        }
        else
        {
            EXPECT_TRUE(aside.empty());
        }
    }
}

// Nothing to fall back on: the whole entries before the damage are kept, the file is kept
// aside, and the warning says the defaults stand for the rest; a save after it writes a
// file of its own and leaves the damaged one where it was moved.
TEST_F(PreferencesFileTest, WithoutABackupTheEntriesBeforeTheDamageStay)
{
    Write(m_Path, PreferencesText('i', "level", "4") + "i 3");
    LogCapture capture;
    LocalPreferenceStore store;
    EXPECT_FALSE(store.Open(m_Path.c_str()));
    int32_t level = 0;
    EXPECT_TRUE(store.GetInt("level", level));
    EXPECT_EQ(level, 4);
    const std::vector<std::string> aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(Warnings(capture).size(), 1u);
    EXPECT_EQ(Warnings(capture)[0], "Preferences file '" + m_Path + "' is damaged (malformed at byte 16); it was moved to '" +
                                        aside[0] + "'. The 1 entry read before the damage is used.");
    store.SetInt("more", 1);
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(fs::exists(m_Path + ".backup")) << "nothing whole came before this save";
    EXPECT_EQ(Read(aside[0]), PreferencesText('i', "level", "4") + "i 3");
}

// An empty file beside no backup, or a backup that is not whole, was cut short: the start
// says so with the file and goes on with the defaults (and a damaged backup is kept aside).
// Only an empty file beside an empty backup, a save of nothing, is taken in silence; a save of
// nothing where no file was leaves none behind, and one after every key was deleted stays empty.
TEST_F(PreferencesFileTest, AnEmptyFileIsNeverTakenInSilence)
{
    struct Case
    {
        const char* what;
        const char* backup; // null: no backup
        const char* said;   // null: no warning
        size_t aside;
    };
    const Case cases[] = {
        {"no backup", nullptr, "is damaged (it is empty); it was moved to '", 1},
        {"a damaged backup", "i 3", "is damaged (it is empty); it was moved to '", 2},
        {"an empty backup", "", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(m_Folder))
            fs::remove_all(entry.path());
        Write(m_Path, "");
        if (c.backup != nullptr)
            Write(m_Path + ".backup", c.backup);

        LogCapture capture;
        LocalPreferenceStore store;
        EXPECT_EQ(store.Open(m_Path.c_str()), c.said == nullptr);
        EXPECT_EQ(store.SaveToText(), "");
        const std::vector<std::string> warnings = Warnings(capture);
        const std::vector<std::string> aside = Aside();
        ASSERT_EQ(aside.size(), c.aside);
        if (c.said == nullptr)
        {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("Preferences file '" + m_Path + "' " + c.said, 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find("The defaults are used."), std::string::npos) << warnings[0];
        if (c.backup != nullptr && c.backup[0] != '\0')
        {
            EXPECT_FALSE(fs::exists(m_Path + ".backup"));
            EXPECT_TRUE(Read(aside[0]) == c.backup || Read(aside[1]) == c.backup) << "the damaged backup is kept aside";
        }
    }

    for (const auto& entry : fs::directory_iterator(m_Folder))
        fs::remove_all(entry.path());
    LocalPreferenceStore nothing;
    ASSERT_TRUE(nothing.Open(m_Path.c_str()));
    EXPECT_TRUE(nothing.Save());
    EXPECT_FALSE(fs::exists(m_Path)) << "an empty file of its own would read as one cut short";

    // Every key deleted by the game and saved: the next start has none, and says nothing.
    {
        LocalPreferenceStore store;
        ASSERT_TRUE(store.Open(m_Path.c_str()));
        store.SetInt("a", 1);
        ASSERT_TRUE(store.Save());
        store.SetInt("b", 2);
        ASSERT_TRUE(store.Save());
        store.DeleteKey("a");
        store.DeleteKey("b");
        ASSERT_TRUE(store.Save());
    }
    LogCapture capture;
    LocalPreferenceStore emptied;
    EXPECT_TRUE(emptied.Open(m_Path.c_str()));
    EXPECT_EQ(emptied.SaveToText(), "");
    EXPECT_TRUE(Warnings(capture).empty());
    EXPECT_TRUE(Aside().empty());
}

// A save that cannot be written says why, with the file: a folder in the way of the
// temporary file, or of the file itself.
TEST_F(PreferencesFileTest, AFailedSaveSaysWhy)
{
    LocalPreferenceStore store;
    ASSERT_TRUE(store.Open(m_Path.c_str()));
    store.SetInt("a", 1);
    fs::create_directory(m_Path + ".tmp");
    LogCapture capture;
    EXPECT_FALSE(store.Save());
    ASSERT_EQ(Warnings(capture).size(), 1u);
    EXPECT_EQ(Warnings(capture)[0], "Preferences could not be saved to '" + m_Path + "': Could not write \"" + m_Path +
                                        ".tmp\": it is a folder, not a regular file.");
    fs::remove(m_Path + ".tmp");
    EXPECT_TRUE(store.Save());
}

TEST(PreferencesFileFuzz, SeedsRunThroughTheEntry)
{
    const auto input = [](uint8_t shape, const std::string& file, const std::string& backup) {
        // Built as text first: GCC 12 at -O3 reports a false array-bounds fault for an insert into
        // a three-byte vector made from an initialiser list.
        std::string text(1, static_cast<char>(shape));
        text += static_cast<char>(file.size() & 0xff);
        text += static_cast<char>(file.size() >> 8);
        text += file;
        text += backup;
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    const std::string whole = PreferencesText('i', "level", "4") + PreferencesText('f', "volume", "0.75") +
                              PreferencesText('s', "name", "Wood\nBurner");
    const std::string older = PreferencesText('i', "level", "3") + PreferencesText('s', "kept", "yes");
    FuzzSeeds seeds("Runtime/Core/Startup", "PreferencesFile");
    seeds.Add("whole-with-backup", input(0, whole, older));
    seeds.Add("cut-with-backup", input(0, whole.substr(0, 30), older));
    seeds.Add("empty-with-backup", input(0, "", older));
    seeds.Add("missing-with-backup", input(kPreferencesFuzzMissing, "", older));
    seeds.Add("fifo-with-damaged-backup", input(kPreferencesFuzzFifo, "", older.substr(0, 12)));
    seeds.Add("folder-without-backup", input(kPreferencesFuzzFolder | kPreferencesFuzzMissing << 2, "", ""));
    seeds.Add("whole-with-fifo-backup", input(kPreferencesFuzzFifo << 2, whole, ""));
    PreferencesFileFuzzInitialize();
    for (const auto& [name, bytes] : seeds.Get())
        EXPECT_EQ(PreferencesFileFuzzOneInput(bytes.data(), bytes.size()), 0) << name;
    EXPECT_TRUE(seeds.WriteIfAsked());

    std::mt19937 random(148);
    for (int round = 0; round < 1000; ++round)
    {
        std::vector<uint8_t> bytes = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        MutateFuzzInput(bytes, random, std::string("sif 0123456789\n\x00", 16));
        PreferencesFileFuzzOneInput(bytes.data(), bytes.size());
    }
    // The entry's console silence stays for the rest of the program: put the console back.
    SetConsoleCallback(nullptr);
}
} // namespace
