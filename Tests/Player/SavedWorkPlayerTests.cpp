// The player's work and drawing preferences through the real player over the game's built
// data, each run with a HOME of its own on the stepped clock (--frames): damaged game data
// and damaged saves never cost the work saved before, a kill at any moment of a save leaves
// at least the last complete save, and preferences that no run of the game could have
// written read as missing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Player/PlayerProcess.h"
#include "Tests/Player/PlayerSession.h"
#include "Tests/Player/SavedWorkFiles.h"
#include "Tests/Player/StoredObjects.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;

using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;
using player_frames::Lines;
using saved_work_files::DescribeSavedWork;
using saved_work_files::MarkRecord;
using saved_work_files::WriteSavedWork;
using stored_objects::Bytes;

constexpr int32_t kScriptComponentClass = 114;
constexpr int32_t kScriptClass = 115;
// A script component's stored form: its game object (a 12-byte reference), the enabled
// flag padded to four bytes, then the script reference.
constexpr size_t kScriptReferenceOffset = 16;

Bytes ReadBytes(const fs::path& path)
{
    const std::string text = ReadWhole(path);
    return Bytes(text.begin(), text.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Whether the saved work described by `after` starts with every record of `before`.
bool KeepsEveryRecordOf(const std::string& after, const std::string& before)
{
    return after != "unreadable" && before != "unreadable" && after.compare(0, before.size(), before) == 0;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// One stroke from the given frame on, then the player leaves (the work is saved).
std::string StrokeThenLeave(int32_t first, int32_t y)
{
    const std::string row = std::to_string(y);
    return std::to_string(first) + " touch began 0 300 " + row + "\n" + std::to_string(first + 2) +
           " touch moved 0 340 " + row + "\n" + std::to_string(first + 4) + " touch moved 0 380 " + row + "\n" +
           std::to_string(first + 6) + " touch moved 0 420 " + row + "\n" + std::to_string(first + 8) +
           " touch ended 0 420 " + row + "\n" + std::to_string(first + 14) + " app resign\n";
}

// The preferences file as the store writes it, each key's type and value ("T VALUE").
std::map<std::string, std::string> ReadPreferences(const fs::path& path)
{
    std::map<std::string, std::string> values;
    player_frames::ForEachPreference(path, [&](char type, const std::string& key, const std::string& value)
                                     { values[key] = std::string(1, type) + " " + value; });
    return values;
}

std::string PreferenceEntry(char type, const std::string& key, const std::string& value)
{
    return std::string(1, type) + " " + std::to_string(key.size()) + " " + std::to_string(value.size()) + "\n" + key +
           value + "\n";
}


// Strokes of three points, one row each, from row y down.
std::vector<MarkRecord> Strokes(int32_t count, float y)
{
    std::vector<MarkRecord> strokes;
    for (int32_t i = 0; i < count; ++i)
    {
        const float row = y + 20.0f * static_cast<float>(i);
        strokes.push_back(MarkRecord{0, {{-200, row, 0}, {-150, row, 0}, {-100, row + 5, 0}}, {i % 3, 1, 2}, {15, 15, 15}});
    }
    return strokes;
}

// The bytes with one bit flipped in the nth (from 0) occurrence of a text.
Bytes Flipped(Bytes bytes, const std::string& inside, size_t nth, size_t at, uint8_t bit)
{
    auto found = bytes.begin();
    for (size_t i = 0; i <= nth && found != bytes.end(); ++i)
        found = std::search(i == 0 ? bytes.begin() : found + 1, bytes.end(), inside.begin(), inside.end());
    if (found != bytes.end())
        found[static_cast<long>(at)] ^= bit;
    return bytes;
}

class GameDataPlayer : public player_frames::GameDataSuite<GameDataPlayer>
{
public:
    static constexpr const char* kFolderName = "saved-work";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    void SetUp() override
    {
        ASSERT_EQ(0, Built().status) << Built().output << Built().log;
        m_Case = Root() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_Case);
        fs::create_directories(Home());
    }

    // Each case's player has a home of its own.
    fs::path Home() const { return m_Case / "home"; }
    fs::path Documents() const { return Home() / ".local/share/Talvo/Documents"; }
    fs::path Saved() const { return Documents() / "savedwork.dat"; }
    fs::path Preferences() const { return Home() / ".config/Talvo/prefs"; }
    std::string Describe(const fs::path& save) const { return DescribeSavedWork(save, m_Case / "work.txt"); }

    // The damaged saves moved aside.
    std::vector<fs::path> SetAside() const
    {
        std::vector<fs::path> found;
        if (fs::is_directory(Documents()))
            for (const auto& entry : fs::directory_iterator(Documents()))
                if (entry.path().filename().string().rfind("savedwork.dat.damaged-", 0) == 0)
                    found.push_back(entry.path());
        return found;
    }

    // With `replace`, the shell becomes the player (so a signal to the process reaches it).
    std::string Command(const fs::path& data, const std::string& options, bool replace = false) const
    {
        return "HOME='" + Home().string() +
               "' TALVO_DEVICE_MODEL=iPad5,3 TALVO_DATA_PATH='" + data.string() + "' " +
               (replace ? "exec " : "") + m_RunAs +
               "'" TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --headless --screen 1024x768 --scale 2 --error-log '" +
               (m_Case / "errors.txt").string() + "' " + options;
    }

    // A session of the given script over the data, on the stepped clock.
    RunResult Session(const std::string& script, int32_t frames, const fs::path& data = Data()) const
    {
        std::ofstream(m_Case / "session.txt") << script;
        return RunCommand(Command(data, "--frames " + std::to_string(frames) + " --input '" +
                                            (m_Case / "session.txt").string() + "'"),
                          m_Case / "player.log");
    }
    std::string Errors() const { return ReadWhole(m_Case / "errors.txt"); }

    // A save the game made itself: one stroke, saved on leaving.
    std::string SaveOneStroke(int32_t y)
    {
        const RunResult run = Session(StrokeThenLeave(5, y), 30);
        EXPECT_EQ(0, run.status) << run.output << run.log;
        const std::string work = Describe(Saved());
        EXPECT_EQ(1u, Count(work, "stroke")) << work;
        return work;
    }

    // The superuser reads and writes any file or folder: for a case of permissions the player
    // runs as nobody then, in a home of that user's.
    void RunAsNobodyIfSuperuser()
    {
        if (::geteuid() != 0)
            return;
        ASSERT_EQ(0, std::system(("chown -R 65534:65534 '" + m_Case.string() + "'").c_str()));
        m_RunAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }

    fs::path m_Case;
    // What the player's command starts with (a change of user, for a file or folder it may not use).
    std::string m_RunAs;
};

// The saved work's roads to loss: damaged game data, damaged saves and kills during saves.
class SavedWorkSurvives : public GameDataPlayer
{
protected:
    struct Chain
    {
        fs::path folder;
        uint32_t seed = 0;
        std::string failure; // empty while every kill left what it must
        int killedWhileWriting = 0;
        std::string last; // the save after the chain's last kill
    };

    static fs::path SavedIn(const fs::path& folder)
    {
        return folder / "home/.local/share/Talvo/Documents/savedwork.dat";
    }

    static std::string ChainCommand(const fs::path& folder)
    {
        return "HOME='" + (folder / "home").string() +
               "' TALVO_DEVICE_MODEL=iPad5,3 TALVO_DATA_PATH='" + Data().string() +
               "' exec '" TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --headless --screen 1024x768 --scale 2 --frames 420 --input '" +
               (folder / "session.txt").string() + "' >'" + (folder / "killed.out").string() + "' 2>'" +
               (folder / "killed.log").string() + "'";
    }

    static void RunChain(Chain& chain, int kills)
    {
        const fs::path saved = SavedIn(chain.folder);
        const fs::path part = saved.string() + ".part";
        const std::string command = ChainCommand(chain.folder);
        std::string last = DescribeSavedWork(saved, chain.folder / "work.txt");
        std::mt19937 random(chain.seed);
        for (int round = 0; round < kills && chain.failure.empty(); ++round)
        {
            const std::string where =
                "kill " + std::to_string(round) + " of " + chain.folder.filename().string() + ": ";
            // What a killed save leaves half written the next save writes anew: it must not
            // be taken for this run's save.
            fs::remove(part);
            const pid_t pid = fork();
            if (pid == 0)
            {
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0)
            {
                chain.failure = where + "no process";
                return;
            }
            const int saves = 1 + static_cast<int>(random() % 3);
            const auto pause = std::chrono::microseconds(random() % 40000);
            int seen = 0;
            bool ended = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            while (!ended && seen < saves && std::chrono::steady_clock::now() < deadline)
            {
                int status = 0;
                ended = waitpid(pid, &status, WNOHANG) == pid;
                if (fs::exists(part))
                {
                    ++seen;
                    while (seen < saves && fs::exists(part) && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (!ended)
            {
                std::this_thread::sleep_for(pause);
                chain.killedWhileWriting += fs::exists(part) ? 1 : 0;
                kill(pid, SIGKILL);
                int status = 0;
                waitpid(pid, &status, 0);
                ended = !WIFSIGNALED(status);
            }
            if (ended)
            {
                chain.failure = where + "the player ended before its saves: " + ReadWhole(chain.folder / "killed.log");
                return;
            }
            const std::string now = DescribeSavedWork(saved, chain.folder / "work.txt");
            if (!KeepsEveryRecordOf(now, last))
                chain.failure = where + "the save lost work; before the run:\n" + last + "after the kill:\n" + now;
            else if (fs::exists(saved.string() + ".backup") &&
                     DescribeSavedWork(saved.string() + ".backup", chain.folder / "backup.txt") == "unreadable")
                chain.failure = where + "the backup does not read";
            else if (ReadWhole(chain.folder / "killed.out").find("saved work") != std::string::npos)
                chain.failure =
                    where + "the start did not take the save as it was: " + ReadWhole(chain.folder / "killed.out");
            last = now;
        }
        chain.last = last;
    }
};

// One changed byte of the scene makes the burn-mark manager's script reference name
// nothing: the scene's manager is lost with its fields, and the tools make an empty one.
// That run neither loads the work nor saves over it.
TEST_F(SavedWorkSurvives, ADamagedSceneThatLosesTheManagersFieldsLeavesTheSaveAlone)
{
    const std::string before = SaveOneStroke(300);
    const Bytes saved = ReadBytes(Saved());

    const fs::path damaged = m_Case / "Data";
    fs::copy(Data(), damaged, fs::copy_options::recursive);
    Bytes scene = ReadBytes(damaged / "level1");
    const std::vector<stored_objects::StoredObject> objects = stored_objects::ObjectTable(scene);
    int64_t managerScript = 0;
    for (const auto& object : objects)
    {
        const std::string bytes(scene.begin() + object.start, scene.begin() + object.start + object.size);
        if (object.classID == kScriptClass && bytes.find("BurnMarkManager") != std::string::npos)
            managerScript = object.localID;
    }
    ASSERT_NE(0, managerScript) << "the scene holds the manager's script";
    bool changed = false;
    for (const auto& object : objects)
    {
        const size_t reference = object.start + kScriptReferenceOffset;
        if (object.classID != kScriptComponentClass || stored_objects::ReadInt32At(scene, reference) != 0 ||
            stored_objects::ReadInt64At(scene, reference + 4) != managerScript)
            continue;
        changed = stored_objects::ChangeOneReferenceByte(scene, objects, reference, nullptr);
        break;
    }
    ASSERT_TRUE(changed) << "a component of the manager's script";
    WriteBytes(damaged / "level1", scene);

    const RunResult run = Session(StrokeThenLeave(5, 340), 30, damaged);
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(saved, ReadBytes(Saved())) << run.output;
    EXPECT_FALSE(fs::exists(Saved().string() + ".backup"));
    EXPECT_TRUE(SetAside().empty());
    const std::string why = "the burn-mark manager has no levelColors (its scene data is missing or damaged)";
    EXPECT_EQ(1u, Count(run.output, "The saved work \"" + Saved().string() + "\" is not loaded: " + why +
                                        ". It is kept as it is, and nothing is saved over it in this run."))
        << run.output;
    EXPECT_EQ(1u,
              Count(run.output, "The work is not saved: " + why + ". \"" + Saved().string() + "\" is left as it is."))
        << run.output;

    // Over the game's own data again, the work comes back and grows.
    const RunResult again = Session(StrokeThenLeave(5, 380), 30);
    ASSERT_EQ(0, again.status) << again.output << again.log;
    const std::string after = Describe(Saved());
    EXPECT_TRUE(KeepsEveryRecordOf(after, before)) << before << "\n" << after;
    EXPECT_EQ(2u, Count(after, "stroke")) << after;
    EXPECT_EQ("", Errors());
}

// A save cut anywhere is moved aside whole before the game could save over it, with one
// warning naming both files; the game then starts from nothing and saves the new work.
TEST_F(SavedWorkSurvives, ATruncatedSaveIsMovedAsideWhole)
{
    SaveOneStroke(300);
    Bytes truncated = ReadBytes(Saved());
    truncated.resize(truncated.size() - 20);
    WriteBytes(Saved(), truncated);

    const RunResult run = Session(StrokeThenLeave(5, 340), 30);
    ASSERT_EQ(0, run.status) << run.output << run.log;
    const std::vector<fs::path> aside = SetAside();
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(truncated, ReadBytes(aside[0]));
    EXPECT_EQ(1u, Count(run.output, "The saved work \"" + Saved().string() + "\" is damaged (")) << run.output;
    EXPECT_EQ(1u, Count(run.output, "); it was moved to \"" + aside[0].string() +
                                        "\", and the game goes on with the 0 marks read "
                                        "before the damage."))
        << run.output;
    EXPECT_EQ(1u, Count(Describe(Saved()), "stroke"));
    EXPECT_EQ("", Errors()) << "a damaged save is reported as a warning";

    // The next start finds nothing damaged.
    const RunResult again = Session(StrokeThenLeave(5, 380), 30);
    ASSERT_EQ(0, again.status) << again.output << again.log;
    EXPECT_EQ(1u, SetAside().size());
    EXPECT_EQ(2u, Count(Describe(Saved()), "stroke"));
    EXPECT_EQ(0u, Count(again.output, "saved work")) << again.output;
}

// Records that read fine up to a last one that was cut (its levels end early): every record
// before it comes back and is saved again with the new work, and the file as it was is
// kept aside.
TEST_F(SavedWorkSurvives, ASaveWhoseLastRecordIsCutKeepsEveryRecordBeforeIt)
{
    fs::create_directories(Documents());
    const MarkRecord stroke{0, {{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}}, {1, 2, 3}, {15, 15, 15}};
    const MarkRecord dot{1, {{1, 2, 0}}, {2}, {0.4f}};
    const MarkRecord cut{0, {{5, 5, 0}, {6, 5, 0}, {7, 5, 0}}, {1, 1}, {15, 15, 15}};
    ASSERT_EQ(0, WriteSavedWork(Saved(), {stroke, dot, stroke, cut}));
    const Bytes original = ReadBytes(Saved());
    const std::string good =
        "stroke (0,0) (1,0) (2,0.5) levels 1 2 3\ndot (1,2) levels 2\nstroke (0,0) (1,0) (2,0.5) levels 1 2 3\n";

    const RunResult run = Session(StrokeThenLeave(5, 340), 30);
    ASSERT_EQ(0, run.status) << run.output << run.log;
    const std::vector<fs::path> aside = SetAside();
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(original, ReadBytes(aside[0]));
    EXPECT_EQ(1u, Count(run.output, "is damaged (record 4 of 4 cannot make a mark); it was moved to \"" +
                                        aside[0].string() +
                                        "\", and the game goes on with the 3 marks read before the damage."))
        << run.output;
    const std::string after = Describe(Saved());
    EXPECT_TRUE(KeepsEveryRecordOf(after, good)) << after;
    EXPECT_EQ(Lines(good).size() + 1, Lines(after).size()) << after;
}

// The player killed (SIGKILL) at random moments while it saves, again and again: every
// kill leaves a save that reads and holds at least the save before the run, and the one
// backup reads too. Each run loads what the last left, then strokes and leaves (saves) and
// comes back, over and over; the kill comes a random moment after one of its first saves
// has begun. Five chains of ten kills, each in a home of its own, three at a time.
TEST_F(SavedWorkSurvives, AKillDuringSavesNeverLeavesLessThanTheLastCompleteSave)
{
    // Work large enough that writing it takes a while: 40 strokes of 150 points.
    std::vector<MarkRecord> work;
    for (int32_t s = 0; s < 40; ++s)
    {
        MarkRecord stroke{0, {}, {}, {}};
        for (int32_t p = 0; p < 150; ++p)
        {
            stroke.points.push_back({static_cast<float>(p * 2), static_cast<float>(s * 10), 0});
            stroke.levels.push_back(p % 5);
            stroke.sizes.push_back(15);
        }
        work.push_back(stroke);
    }
    // Each cycle a stroke, then the player leaves (the work is saved) and comes back.
    std::string script;
    for (int32_t cycle = 0; cycle < 40; ++cycle)
    {
        const int32_t first = 5 + cycle * 10;
        const std::string y = std::to_string(200 + cycle * 3);
        script += std::to_string(first) + " touch began 0 300 " + y + "\n" + std::to_string(first + 2) +
                  " touch moved 0 360 " + y + "\n" + std::to_string(first + 4) + " touch ended 0 360 " + y + "\n" +
                  std::to_string(first + 6) + " app resign\n" + std::to_string(first + 8) + " app activate\n";
    }
    constexpr int kChains = 5;
    constexpr int kKillsPerChain = 10;
    Chain chains[kChains];
    for (int i = 0; i < kChains; ++i)
    {
        chains[i].folder = m_Case / ("chain-" + std::to_string(i));
        chains[i].seed = 135u + static_cast<uint32_t>(i);
        fs::create_directories(SavedIn(chains[i].folder).parent_path());
        ASSERT_EQ(0, WriteSavedWork(SavedIn(chains[i].folder), work));
        ASSERT_EQ(40u, Lines(DescribeSavedWork(SavedIn(chains[i].folder), chains[i].folder / "work.txt")).size());
        std::ofstream(chains[i].folder / "session.txt") << script;
    }
    // Three players at a time: each is a whole start under the sanitizers. The chains run in
    // worker processes, each alone in its process: the saves are read in children forked
    // from the runner, and a fork while another thread of the runner holds the allocator's
    // lock would leave the child waiting for it forever.
    constexpr int kWorkers = 3;
    std::vector<pid_t> workers;
    for (int worker = 0; worker < kWorkers; ++worker)
    {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            for (int i = worker; i < kChains; i += kWorkers)
            {
                RunChain(chains[i], kKillsPerChain);
                std::ofstream(chains[i].folder / "failure.txt") << chains[i].failure;
                std::ofstream(chains[i].folder / "killed-while-writing.txt") << chains[i].killedWhileWriting;
                std::ofstream(chains[i].folder / "last.txt") << chains[i].last;
            }
            std::fflush(nullptr);
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        workers.push_back(pid);
    }
    for (const pid_t pid : workers)
    {
        int status = 0;
        EXPECT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker ended by signal or failed";
    }
    for (Chain& chain : chains)
    {
        if (!fs::exists(chain.folder / "failure.txt"))
        {
            chain.failure = "the chain's worker left no result";
            continue;
        }
        chain.failure = ReadWhole(chain.folder / "failure.txt");
        chain.killedWhileWriting = std::stoi("0" + ReadWhole(chain.folder / "killed-while-writing.txt"));
        chain.last = ReadWhole(chain.folder / "last.txt");
    }
    int killedWhileWriting = 0;
    for (const Chain& chain : chains)
    {
        EXPECT_EQ("", chain.failure);
        killedWhileWriting += chain.killedWhileWriting;
    }
    RecordProperty("killed_while_writing", killedWhileWriting);

    // A run that ends by itself after all that loads the work whole and saves it again.
    const fs::path folder = chains[0].folder;
    const std::string last = chains[0].last;
    std::ofstream(folder / "session.txt") << StrokeThenLeave(5, 600);
    const RunResult run = RunCommand("HOME='" + (folder / "home").string() +
                                         "' TALVO_DEVICE_MODEL=iPad5,3 "
                                         "TALVO_DATA_PATH='" +
                                         Data().string() +
                                         "' '" TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --headless --screen 1024x768 "
                                         "--scale 2 --frames 30 --input '" +
                                         (folder / "session.txt").string() + "'",
                                     folder / "player.log");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    const std::string after = DescribeSavedWork(SavedIn(folder), folder / "work.txt");
    EXPECT_TRUE(KeepsEveryRecordOf(after, last)) << after;
    EXPECT_EQ(Lines(last).size() + 1, Lines(after).size());
    EXPECT_EQ(std::string::npos, run.output.find("saved work")) << run.output;
}


// A save of ten strokes beside a backup of the eight it grew from, damaged in each way a disk,
// a copy or a hand leaves it: the start goes on with the backup's eight (all ten where only
// bytes after the records are wrong), keeps the damaged file aside, says so in one warning
// naming the three files, and saves the new stroke after them. A save the player may not read
// gives way the same.
TEST_F(SavedWorkSurvives, ADamagedSaveGivesWayToItsBackup)
{
    const std::vector<MarkRecord> older = Strokes(8, -300);
    std::vector<MarkRecord> newer = older;
    for (const MarkRecord& more : Strokes(2, 0))
        newer.push_back(more);
    fs::create_directories(Documents());
    ASSERT_EQ(0, WriteSavedWork(m_Case / "newer", newer));
    ASSERT_EQ(0, WriteSavedWork(m_Case / "older", older));
    const Bytes save = ReadBytes(m_Case / "newer");
    const Bytes backup = ReadBytes(m_Case / "older");
    const std::string newerWork = Describe(m_Case / "newer");
    const std::string olderWork = Describe(m_Case / "older");
    ASSERT_EQ(10u, Lines(newerWork).size());

    Bytes zeroedThird = save;
    std::fill(zeroedThird.begin() + static_cast<long>(save.size() / 3), zeroedThird.begin() + static_cast<long>(2 * save.size() / 3), 0);
    Bytes appended = save;
    appended.insert(appended.end(), 64, 0x33);
    Bytes twice = save;
    twice.insert(twice.end(), save.begin(), save.end());
    Bytes hugeCount = save;
    const std::string records = "records";
    auto count = std::search(hugeCount.begin(), hugeCount.end(), records.begin(), records.end()) + 8;
    count[3] = 0x7f;
    struct Case
    {
        const char* what;
        Bytes file;
        bool fifo;
        size_t kept; // strokes the start goes on with
        bool unreadable = false; // the file may not be read by the player's user
    };
    const Case cases[] = {
        {"one bit of a field name", Flipped(save, "levels", 9, 1, 0x01), false, 8},
        {"one bit of a class name", Flipped(save, "MarkPoint", 0, 0, 0x04), false, 8},
        {"two bits", Flipped(Flipped(save, "points", 3, 2, 0x10), "records", 0, 7, 0x02), false, 8},
        {"three bits", Flipped(Flipped(Flipped(save, "sizes", 7, 0, 0x20), "kind", 2, 1, 0x01), "SavedWork", 0, 3, 0x40), false, 8},
        {"the first byte", Flipped(save, "TOG", 0, 0, 0x01), false, 8},
        {"cut by a byte", Bytes(save.begin(), save.end() - 1), false, 8},
        {"cut to half", Bytes(save.begin(), save.begin() + static_cast<long>(save.size() / 2)), false, 8},
        {"cut to its first bytes", Bytes(save.begin(), save.begin() + 16), false, 8},
        {"empty", {}, false, 8},
        {"a third zeroed", zeroedThird, false, 8},
        {"a count beyond the bytes", hugeCount, false, 8},
        {"a FIFO in its place", {}, true, 8},
        {"64 bytes appended", appended, false, 10},
        {"the file twice", twice, false, 10},
        {"a file the player may not read", save, false, 8, true},
    };
    const std::string savePath = Saved().string();
    const std::string backupPath = savePath + ".backup";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(Home());
        fs::create_directories(Documents());
        WriteBytes(backupPath, backup);
        if (c.fifo)
        {
            ASSERT_EQ(0, ::mkfifo(savePath.c_str(), 0600));
        }
        else
            WriteBytes(Saved(), c.file);
        if (c.unreadable)
        {
            fs::permissions(Saved(), fs::perms::owner_write);
            RunAsNobodyIfSuperuser();
        }

        const RunResult run = Session(StrokeThenLeave(5, 420), 30);
        m_RunAs.clear();
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", Errors());
        const std::string after = Describe(Saved());
        EXPECT_EQ(c.kept + 1, Lines(after).size()) << after;
        EXPECT_TRUE(KeepsEveryRecordOf(after, c.kept == 8 ? olderWork : newerWork)) << after;
        if (c.kept == 10)
        {
            EXPECT_EQ(1u, Count(run.output, "The saved work \"" + savePath + "\" has " + std::to_string(c.file.size() - save.size()) +
                                                " bytes after its 10 marks; the marks are loaded, and the next save leaves the "
                                                "extra bytes out."))
                << run.output;
            EXPECT_TRUE(SetAside().empty());
            // The file the records were read from is the backup now: it reads, with its extra bytes.
            EXPECT_EQ(c.file, ReadBytes(backupPath));
            continue;
        }
        EXPECT_EQ(backup, ReadBytes(backupPath)) << "the backup is never written over after a start from it";
        const std::vector<fs::path> aside = SetAside();
        ASSERT_EQ(1u, aside.size());
        if (c.fifo)
        {
            EXPECT_TRUE(fs::is_fifo(aside[0]));
        }
        else
        {
            fs::permissions(aside[0], fs::perms::owner_read, fs::perm_options::add);
            EXPECT_EQ(c.file, ReadBytes(aside[0]));
        }
        EXPECT_EQ(1u, Count(run.output, "The saved work \"" + savePath + "\" ")) << run.output;
        if (c.unreadable)
        {
            EXPECT_EQ(1u, Count(run.output, "The saved work \"" + savePath + "\" cannot be read (Could not open file \"" + savePath +
                                                "\": Permission denied); it was moved to"))
                << run.output;
        }
        EXPECT_EQ(1u, Count(run.output, "; it was moved to \"" + aside[0].string() +
                                            "\", and the game goes on with the 8 marks of its backup \"" + backupPath + "\"."))
            << run.output;
    }
}

// The last intact copy of the work outlasts the runs after a damage: three runs, each
// drawing a stroke and leaving, after a start from the backup. After each the save holds
// every stroke ever saved, and so does the backup from the second on.
TEST_F(SavedWorkSurvives, TheLastIntactCopyOutlastsTheRunsAfterADamage)
{
    const std::vector<MarkRecord> older = Strokes(8, -300);
    fs::create_directories(m_Case);
    ASSERT_EQ(0, WriteSavedWork(m_Case / "older", older));
    const Bytes backup = ReadBytes(m_Case / "older");
    const std::string olderWork = Describe(m_Case / "older");
    struct Case
    {
        const char* what;
        const char* save; // "damaged", "missing", "fifo"
    };
    const Case cases[] = {{"a damaged save", "damaged"}, {"no save", "missing"}, {"a FIFO for a save", "fifo"}};
    const std::string savePath = Saved().string();
    const std::string backupPath = savePath + ".backup";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(Home());
        fs::create_directories(Documents());
        WriteBytes(backupPath, backup);
        if (std::string(c.save) == "damaged")
            WriteBytes(Saved(), Bytes(backup.begin(), backup.end() - 30));
        else if (std::string(c.save) == "fifo")
        {
            ASSERT_EQ(0, ::mkfifo(savePath.c_str(), 0600));
        }
        Bytes before;
        for (int32_t round = 1; round <= 3; ++round)
        {
            SCOPED_TRACE(round);
            const RunResult run = Session(StrokeThenLeave(5, 380 + 40 * round), 30);
            ASSERT_EQ(0, run.status) << run.output << run.log;
            EXPECT_EQ("", Errors());
            const std::string work = Describe(Saved());
            EXPECT_EQ(static_cast<size_t>(8 + round), Lines(work).size()) << work;
            EXPECT_TRUE(KeepsEveryRecordOf(work, olderWork)) << work;
            if (round == 1)
            {
                EXPECT_EQ(backup, ReadBytes(backupPath)) << "a start from the backup leaves it as it is";
            }
            else
            {
                EXPECT_EQ(before, ReadBytes(backupPath)) << "the save before is the backup";
            }
            EXPECT_EQ(round == 1 ? 1u : 0u, Count(run.output, "marks of its backup")) << run.output;
            before = ReadBytes(Saved());
        }
        EXPECT_EQ(std::string(c.save) == "missing" ? 0u : 1u, SetAside().size());
    }
}

// A folder in the way of a save, or a folder the player may not write: every save says
// so in one warning with the file and the system's reason, the game goes on to the end of
// its run, and the work saved before stays as it was (or, where only the backup is in the
// way, the work is saved without it).
TEST_F(SavedWorkSurvives, AFolderInTheWayOfASaveSaysSo)
{
    const std::string savePath = Saved().string();
    const std::string part = savePath + ".part";
    const std::string backupPath = savePath + ".backup";
    struct Case
    {
        const char* what;
        bool savedBefore;
        std::string folder;   // made in the way, or (readOnly) made read-only
        bool readOnly;
        std::string warning;  // the run's one warning
        size_t strokesAfter;
    };
    const Case cases[] = {
        {"the save's name taken by a folder", false, savePath, false,
         "The work could not be saved to \"" + savePath + "\": Cannot move \"" + part + "\" to \"" + savePath +
             "\": Is a directory. The save before it is left as it is.",
         0},
        {"the part file's name taken by a folder", true, part, false,
         "The work could not be saved to \"" + savePath + "\": \"" + part + "\" is a folder, not a file. The save before it is left as it is.",
         1},
        {"the backup's name taken by a folder", true, backupPath, false,
         "The work was saved to \"" + savePath + "\", but the save before it could not be kept as its backup: Cannot keep \"" + savePath +
             "\" as \"" + backupPath + "\": Is a directory.",
         2},
        {"a read-only Documents folder", true, Documents().string(), true,
         "The work could not be saved to \"" + savePath + "\": Could not open file \"" + part +
             "\": Permission denied. The save before it is left as it is.",
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(Home());
        fs::create_directories(Documents());
        m_RunAs.clear();
        if (c.savedBefore)
            SaveOneStroke(300);
        const Bytes before = c.savedBefore ? ReadBytes(Saved()) : Bytes();
        if (c.readOnly)
        {
            fs::permissions(c.folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            RunAsNobodyIfSuperuser();
        }
        else
            fs::create_directories(c.folder);

        const RunResult run = Session(StrokeThenLeave(5, 380), 30);
        m_RunAs.clear();
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", Errors());
        EXPECT_EQ(1u, Count(run.output, "The work ")) << run.output;
        EXPECT_EQ(1u, Count(run.output, c.warning)) << run.output;
        EXPECT_FALSE(fs::exists(fs::symlink_status(part)) && !fs::is_directory(part)) << "no part file is left behind";
        if (c.strokesAfter == 2)
        {
            EXPECT_EQ(2u, Lines(Describe(Saved())).size());
        }
        else if (c.savedBefore)
        {
            EXPECT_EQ(before, ReadBytes(Saved()));
        }
        if (c.readOnly)
            fs::permissions(c.folder, fs::perms::owner_all, fs::perm_options::add);
    }
}

// A FIFO in the place of the save, its backup, the preferences or theirs: the start never
// waits on it (the run is bounded in time), it is refused with a warning where it is read,
// and the run goes on to its end.
TEST_F(SavedWorkSurvives, AFifoInThePlaceOfAFileIsRefusedAtOnce)
{
    const std::string savePath = Saved().string();
    struct Case
    {
        const char* what;
        std::string fifo;
        std::string warning; // empty: a file the start does not read
    };
    const Case cases[] = {
        {"the save", savePath, "The saved work \"" + savePath + "\" cannot be read (\"" + savePath + "\" is a FIFO, not a file)"},
        {"the save's backup", savePath + ".backup", ""},
        {"the preferences", Preferences().string(),
         "Preferences file '" + Preferences().string() + "' cannot be read (it is a FIFO, not a regular file); it was moved to '"},
        {"the preferences' backup", Preferences().string() + ".backup", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(Home());
        fs::create_directories(Documents());
        fs::create_directories(Preferences().parent_path());
        SaveOneStroke(300);
        fs::remove(c.fifo);
        ASSERT_EQ(0, ::mkfifo(c.fifo.c_str(), 0600));
        m_RunAs = "timeout -s KILL 240 ";
        const RunResult run = Session(StrokeThenLeave(5, 380), 30);
        m_RunAs.clear();
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", Errors());
        if (!c.warning.empty())
        {
            EXPECT_EQ(1u, Count(run.output, c.warning)) << run.output;
        }
        EXPECT_GE(Lines(Describe(Saved())).size(), 1u);
    }
}

class PreferencesChecked : public GameDataPlayer
{
};

// Preferences a damaged file left (a zoom that is not a number, zero or beyond every float;
// a brush size that is not a number): the game starts at the defaults, a stroke saves
// finite points at the default brush size, and the preferences written back are the
// defaults.
TEST_F(PreferencesChecked, ImpossibleZoomsAndBrushSizesReadAsTheDefaults)
{
    struct Case
    {
        const char* zoom;
        const char* brush;
    };
    for (const Case& c : {Case{"nan", "15"}, Case{"0", "15"}, Case{"1e39", "15"}, Case{"1", "nan"}, Case{"_", "-inf"}})
    {
        SCOPED_TRACE(std::string("zoom ") + c.zoom + ", brush size " + c.brush);
        fs::remove_all(Home());
        fs::create_directories(Preferences().parent_path());
        std::ofstream(Preferences()) << PreferenceEntry('f', "DrawingZoom", c.zoom)
                                     << PreferenceEntry('f', "DrawingBrushSize", c.brush);

        const RunResult run = Session(StrokeThenLeave(5, 300), 30);
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", Errors());
        const std::string work = DescribeSavedWork(Saved(), m_Case / "work.txt", true);
        ASSERT_EQ(1u, Lines(work).size()) << work;
        EXPECT_EQ(std::string::npos, work.find("nan")) << work;
        EXPECT_EQ(std::string::npos, work.find("inf")) << work;
        // Every point at the default size: 15 at zoom 1.
        const std::string sizes = work.substr(work.find(" sizes") + 6);
        std::istringstream each(sizes);
        float size = 0;
        int count = 0;
        while (each >> size)
        {
            EXPECT_EQ(15.0f, size) << work;
            ++count;
        }
        EXPECT_GE(count, 2) << work;
        const std::map<std::string, std::string> written = ReadPreferences(Preferences());
        ASSERT_EQ(1u, written.count("DrawingZoom")) << ReadWhole(Preferences());
        EXPECT_EQ("f 1", written.at("DrawingZoom"));
        EXPECT_EQ("f 15", written.at("DrawingBrushSize"));
    }
}

// Ten preferences and their backup, the file damaged in each way a disk or a hand leaves it:
// no entry of the backup is lost (each is written back at the end of the run with its
// value), the damaged file is kept aside, and the one warning names the files.
TEST_F(PreferencesChecked, DamagedPreferencesGiveWayToTheirBackup)
{
    const std::vector<std::pair<char, std::pair<std::string, std::string>>> entries = {
        {'i', {"DrawingPictureShown", "1"}}, {'i', {"DrawingSmoke", "0"}},  {'i', {"DrawingSurface", "3"}},
        {'i', {"DrawingToolMode", "2"}},     {'f', {"DrawingZoom", "1.5"}}, {'f', {"DrawingBrushSize", "12"}},
        {'i', {"FirstRunGuideSeen1", "1"}},  {'s', {"KeptA", "alpha"}},     {'s', {"KeptB", "beta"}},
        {'s', {"KeptC", "gamma"}},
    };
    std::string whole;
    for (const auto& [type, entry] : entries)
        whole += PreferenceEntry(type, entry.first, entry.second);
    std::string zeroed = whole;
    std::fill(zeroed.begin() + static_cast<long>(whole.size() / 3), zeroed.begin() + static_cast<long>(2 * whole.size() / 3), '\0');
    const auto flipped = [&](size_t at, char bit) {
        std::string text = whole;
        text[at] = static_cast<char>(text[at] ^ bit);
        return text;
    };
    struct Case
    {
        const char* what;
        std::string file;
        const char* kind; // "file", "fifo", "folder"
    };
    const Case cases[] = {
        {"a type letter", flipped(whole.find("i 12 1\nDrawingSmoke"), 0x04), "file"},
        {"a length", flipped(whole.find("i 14 1\nDrawingSurface") + 3, 0x01), "file"},
        {"a line end", flipped(whole.find("\nf 11 3"), 0x20), "file"},
        {"cut by a byte", whole.substr(0, whole.size() - 1), "file"},
        {"cut to half", whole.substr(0, whole.size() / 2), "file"},
        {"empty", "", "file"},
        {"a third zeroed", zeroed, "file"},
        {"a FIFO in its place", "", "fifo"},
        {"a folder in its place", "", "folder"},
    };
    const std::string path = Preferences().string();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(Home());
        fs::create_directories(Preferences().parent_path());
        std::ofstream(path + ".backup", std::ios::binary) << whole;
        if (std::string(c.kind) == "fifo")
        {
            ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
        }
        else if (std::string(c.kind) == "folder")
            fs::create_directories(path);
        else
            std::ofstream(path, std::ios::binary) << c.file;

        const RunResult run = Session("", 20);
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", Errors());
        EXPECT_EQ(1u, Count(run.output, "Preferences file '" + path + "' ")) << run.output;
        const fs::path written = std::string(c.kind) == "folder" ? fs::path(path + ".backup") : Preferences();
        const std::map<std::string, std::string> values = ReadPreferences(written);
        for (const auto& [type, entry] : entries)
        {
            ASSERT_EQ(1u, values.count(entry.first)) << entry.first << "\n" << ReadWhole(written);
            EXPECT_EQ(std::string(1, type) + " " + entry.second, values.at(entry.first)) << entry.first;
        }
        if (std::string(c.kind) == "folder")
        {
            // Nothing is moved, and every save says why it fails.
            EXPECT_TRUE(fs::is_directory(path));
            EXPECT_GE(Count(run.output, "Preferences could not be saved to '" + path + "': Could not replace \"" + path +
                                            "\" with \"" + path + ".tmp\": Is a directory."),
                      1u)
                << run.output;
            continue;
        }
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(Preferences().parent_path()))
            if (entry.path().filename().string().rfind("prefs.damaged-", 0) == 0)
                aside.push_back(entry.path());
        ASSERT_EQ(1u, aside.size());
        if (std::string(c.kind) == "file")
        {
            EXPECT_EQ(c.file, ReadWhole(aside[0]));
        }
        EXPECT_EQ(1u, Count(run.output, "; it was moved to '" + aside[0].string() + "'")) << run.output;
        EXPECT_EQ(1u, Count(run.output, "of the backup '" + path + ".backup'")) << run.output;
    }
}
} // namespace
