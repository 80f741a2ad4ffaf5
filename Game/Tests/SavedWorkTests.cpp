// The saved work: where it goes, when it is written, what comes back, what a damaged or
// foreign file gives, and a save that fails part-way.
#include "Game/Tests/GameTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Game/Tests/Fuzz/SavedWorkFilesFuzzTarget.h"
#include "Game/Tests/Fuzz/SavedWorkFuzzTarget.h"
#include "Platform/AotRuntime/Tests/ObjectGraphBytes.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace GameTests;
using Game::BurnMarkManager;
using Game::BurnMarkRecord;
using Game::SavedWork;
using TalvoEngine::Vector3;

namespace
{
// A file that cannot be opened gives an empty vector, just as an empty file does. Tests that need
// to tell the two apart ask whether the path exists.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream closes on return, so the bytes are written out
// before a manager reads the path.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Uses the manager's own serializer, so the bytes can be compared directly with a file SaveWork
// has written. It takes any managed object, which lets a test write a lone record where a whole
// work belongs, or compare two records byte for byte.
std::vector<uint8_t> Serialized(System::Object* graph)
{
    auto* stream = aot::New<System::IO::MemoryStream>();
    BurnMarkManager::MakeSavedWorkSerializer()->Serialize(stream, graph);
    aot::Array<uint8_t>* bytes = stream->ToArray();
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// Fills the three lists exactly as given and does not check that their lengths agree, so the
// damage cases can build uneven records with it. In a usable record each point has one level and
// one size.
BurnMarkRecord* Record(int32_t kind, std::vector<Vector3> points, std::vector<int32_t> levels, std::vector<float> sizes)
{
    auto* record = aot::New<BurnMarkRecord>();
    record->kind = kind;
    for (Vector3 p : points)
        record->points->Add(aot::New<Game::MarkPoint>(p.x, p.y, p.z));
    record->levels = aot::Array<int32_t>::New(static_cast<int32_t>(levels.size()));
    std::copy(levels.begin(), levels.end(), record->levels->Items());
    record->sizes = aot::Array<float>::New(static_cast<int32_t>(sizes.size()));
    std::copy(sizes.begin(), sizes.end(), record->sizes->Items());
    return record;
}

// Null entries are added like any other, which is how the tests get a work with a hole in it.
SavedWork* Work(std::vector<BurnMarkRecord*> records)
{
    auto* work = aot::New<SavedWork>();
    for (BurnMarkRecord* record : records)
        work->records->Add(record);
    return work;
}

// The records of a save that reads whole; -1 for any other file.
int32_t WholeRecordsIn(const std::string& path)
{
    Game::SavedWorkRead* read = Game::SavedWorkFiles::Read(System::String::New(path.c_str()), 4);
    // The -1 keeps a damaged file apart from a whole save of an empty work, which gives 0.
    return read->IsWhole() ? read->records->get_Count() : -1;
}

// The x value makes dots differ in their bytes, so a test can tell which save a file holds.
BurnMarkRecord* GoodDot(float x) { return Record(1, {Vector3(x, 2, 0)}, {2}, {0.4f}); }
BurnMarkRecord* GoodStroke() { return Record(0, {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 5, 0)}, {1, 2, 3}, {15, 15, 8}); }

} // namespace

// Fixture for tests that play a run, leave the game and start it again. Only the files in m_Folder
// carry over from one start to the next, so what a reloaded manager holds must have come from
// disk. The other helpers look at the traces of a bad load: files moved aside and warnings in the
// log.
class SavedWorkTest : public GameTest
{
protected:
    // A started manager reading what the data folder holds.
    BurnMarkManager* Reload()
    {
        // The order matters: the reset clears the world of the run before, then the data folder is
        // named again, and only then is the manager made, because it reads the save as it starts.
        GameWorld::Reset();
        GameWorld::DataPath() = m_Folder.string();
        return GameWorld::MakeManager(Colours(), Thresholds());
    }
    // Overwrites the save but does not touch a backup. The result is the number of marks on the
    // manager after the load, which can be lower than the number of records in the file.
    int32_t LoadedCount(const std::vector<uint8_t>& file)
    {
        WriteFile(SavePath(), file);
        return Reload()->marks->get_Count();
    }
    // The damaged saves moved aside, by name.
    std::vector<std::string> SetAside() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
        {
            const std::string name = entry.path().filename().string();
            // Matches only names that begin with this prefix. A backup moved aside begins with
            // "savedwork.dat.backup.damaged-" and is therefore not counted here.
            if (name.rfind("savedwork.dat.damaged-", 0) == 0)
                names.push_back(name);
        }
        // Directory iteration has no set order, so the names are sorted to give the same result
        // each time.
        std::sort(names.begin(), names.end());
        return names;
    }
    void RemoveSetAside() const
    {
        // SetAside returns a finished list, so the folder is not being iterated while its files
        // are removed.
        for (const std::string& name : SetAside())
            std::filesystem::remove(m_Folder / name);
    }
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> warnings;
        // Only lines that begin with "2|" are taken, and the prefix is cut off so that tests can
        // compare the whole message.
        for (const std::string& line : GameWorld::Log())
            if (line.rfind("2|", 0) == 0)
                warnings.push_back(line.substr(2));
        return warnings;
    }
};

TEST_F(SavedWorkTest, LeavingTheGameSavesSettingsThenWorkInsideTheDataFolder)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->AddDot(Vector3(5, 6, 0), 1.11f);
    // Gaining focus must not save. Only the message with false, sent below, writes the settings
    // and the work.
    GameWorld::SendMessage(manager, "OnApplicationFocus", true);
    EXPECT_FALSE(std::filesystem::exists(SavePath())) << "coming back saves nothing";
    EXPECT_EQ(GameWorld::PrefsSaves(), 0);

    GameWorld::SendMessage(manager, "OnApplicationFocus", false);
    EXPECT_EQ(GameWorld::PrefsSaves(), 1);
    EXPECT_TRUE(std::filesystem::exists(SavePath()));
    // This is the path that comes out when folder and file name are joined without a separator: a
    // folder "x" would give "xsavedwork.dat" next to it.
    EXPECT_FALSE(std::filesystem::exists(m_Folder.string() + "savedwork.dat")) << "the file lies inside the folder, not beside it";
    EXPECT_FALSE(std::filesystem::exists(SavePath() + ".part"));
    // The pause message (sent when the player comes back) is not the one that saves.
    EXPECT_EQ(aot::FindMethodInHierarchy(BurnMarkManager::StaticClass(), "OnApplicationPause", aot::kSearchInstanceOnly), nullptr);
}

TEST_F(SavedWorkTest, DotsAndStrokesComeBackInOrderWithTheirPointsLevelsAndSizes)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->AddDot(Vector3(5, 6, 0), 1.11f);
    manager->AddDotPoint(Vector3(5, 6, 0), 3.11f);
    manager->StartStroke(Vector3(100, 0, 0), 1.0f);
    manager->ContinueStroke(Vector3(160, 30, 0), 2.0f);
    manager->AddDot(Vector3(-40, 8, 0), 1.11f);
    // The records are kept as bytes because Reload resets the world, and comparing bytes covers
    // kind, points, levels and sizes at once. The five calls above make three marks, since
    // AddDotPoint extends the first dot and ContinueStroke extends the stroke.
    std::vector<std::vector<uint8_t>> before;
    for (Game::BurnMark* mark : *manager->marks)
        before.push_back(Serialized(mark->ToRecord()));
    manager->SaveWork();

    BurnMarkManager* loaded = Reload();
    // Asserted, not just expected, because the lines below index the list up to 2.
    ASSERT_EQ(loaded->marks->get_Count(), 3);
    EXPECT_NE(aot::As<Game::DotMark*>(loaded->marks->get_Item(0)), nullptr);
    EXPECT_NE(aot::As<Game::StrokeMark*>(loaded->marks->get_Item(1)), nullptr);
    EXPECT_NE(aot::As<Game::DotMark*>(loaded->marks->get_Item(2)), nullptr);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Serialized(loaded->marks->get_Item(i)->ToRecord()), before[static_cast<size_t>(i)]) << i;
    auto* stroke = aot::CastClass<Game::StrokeMark*>(loaded->marks->get_Item(1));
    ASSERT_EQ(stroke->pieces->get_Count(), 1) << "a restored stroke is rebuilt";
    // The single rebuilt piece has to carry all the points of the stroke.
    EXPECT_EQ(stroke->pieces->get_Item(0)->get_PointCount(), stroke->GetPointCount());
    auto* dot = aot::CastClass<Game::DotMark*>(loaded->marks->get_Item(0));
    // The size on screen is checked too: the transform must follow the scale that came out of the
    // record.
    EXPECT_TRUE(Same(GameWorld::Of(dot->dotTransform).localScale, Vector3(dot->scale, dot->scale, 1)));
}

TEST_F(SavedWorkTest, WithoutADataFolderNothingIsWrittenOrRead)
{
    GameWorld::DataPath() = "";
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->AddDot(Vector3(5, 6, 0), 1.11f);
    EXPECT_EQ(BurnMarkManager::SaveFilePath(), nullptr);
    // With no path to save to, SaveWork has to stop before it opens anything. Joining the file
    // name to an empty folder would put the part file at the root of the disk. The mark itself
    // stays on the manager.
    manager->SaveWork();
    EXPECT_FALSE(std::filesystem::exists("/savedwork.dat.part"));
    EXPECT_EQ(manager->marks->get_Count(), 1);
}

TEST_F(SavedWorkTest, NoFileOrAnEmptyWorkLoadsNothing)
{
    EXPECT_EQ(Reload()->marks->get_Count(), 0);
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->SaveWork();
    // An empty work is still written, as a graph with no records, so a cleared picture replaces
    // the earlier save instead of leaving it to come back.
    EXPECT_EQ(ReadFile(SavePath()), Serialized(Work({})));
    EXPECT_EQ(Reload()->marks->get_Count(), 0);
}

TEST_F(SavedWorkTest, BadFilesLoadWhatCameBeforeTheDamageAndNeverCrash)
{
    const std::vector<uint8_t> good = Serialized(Work({GoodDot(1), GoodStroke(), GoodDot(3)}));
    BurnMarkRecord* withoutSizes = Record(0, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, {1, 1}, {1, 1});
    // Set to null only after the record is built, so the other two lists are intact and the
    // missing one is the sole damage.
    withoutSizes->sizes = nullptr;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        int32_t marks;
    };
    // There are two kinds of damage here. When the stream itself cannot be read, as in
    // "truncated", no marks load even though good records come first. When the graph reads but a
    // record is unusable, loading stops at that record: dot, null, dot gives 1 mark, not 2. The
    // huge count announces 2147483632 records with no bytes behind them and has to be refused.
    const Case cases[] = {
        {"good", good, 3},
        {"empty file", {}, 0},
        {"text", {'h', 'e', 'l', 'l', 'o'}, 0},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 9), 0},
        {"wrong root", Serialized(GoodStroke()), 0},
        {"foreign type", ObjectGraphBytes().U8(1).Name("System.IO.FileStream").U16(0).out, 0},
        {"foreign type inside", ObjectGraphBytes().U8(1).Name("SavedWork").U16(1).Name("records").U8(3).I32(1).U8(1).Name("GameSingleton`1").U16(0).out, 0},
        {"huge record count", ObjectGraphBytes().U8(1).Name("SavedWork").U16(1).Name("records").U8(3).I32(0x7ffffff0).out, 0},
        {"missing list", Serialized(Work({GoodDot(1), withoutSizes})), 1},
        {"null record", Serialized(Work({GoodDot(1), nullptr, GoodDot(2)})), 1},
        {"lists of different lengths", Serialized(Work({GoodDot(1), GoodStroke(), Record(0, {Vector3(0, 0, 0), Vector3(1, 1, 0)}, {1}, {2, 2})})), 2},
        {"level beyond the colours", Serialized(Work({GoodDot(1), Record(0, {Vector3(0, 0, 0), Vector3(1, 1, 0)}, {1, 4}, {2, 2})})), 1},
        {"negative level", Serialized(Work({Record(1, {Vector3(0, 0, 0)}, {-1}, {0.3f})})), 0},
        {"dot with two points", Serialized(Work({GoodStroke(), Record(1, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, {1, 1}, {1, 1})})), 1},
        {"empty dot", Serialized(Work({Record(7, {}, {}, {})})), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Files moved aside by the case before are removed, so the count of exactly one below
        // belongs to this case.
        RemoveSetAside();
        EXPECT_EQ(LoadedCount(c.file), c.marks);
        if (c.file == good)
        {
            EXPECT_TRUE(SetAside().empty());
            EXPECT_TRUE(Warnings().empty());
            continue;
        }
        // Anything the file held beyond what was loaded is kept, byte for byte, under a
        // name of its own, and one warning names both files.
        ASSERT_EQ(SetAside().size(), 1u);
        const std::string aside = (m_Folder / SetAside()[0]).string();
        EXPECT_EQ(ReadFile(aside), c.file);
        // The damaged file was moved, not copied, so the next save finds its place empty.
        EXPECT_FALSE(std::filesystem::exists(SavePath()));
        ASSERT_EQ(Warnings().size(), 1u);
        // Finding the text at position 0 means that the warning starts with it. The reason in the
        // brackets differs from case to case and is left open.
        EXPECT_EQ(Warnings()[0].rfind("The saved work \"" + SavePath() + "\" is damaged (", 0), 0u) << Warnings()[0];
        EXPECT_NE(Warnings()[0].find("; it was moved to \"" + aside + "\", and the game goes on with the " + std::to_string(c.marks) +
                                     " marks read before the damage."),
                  std::string::npos)
            << Warnings()[0];
    }
}

// The four ways a start could lose the work: a save that only replaces the previous one
// in one step, with one backup; a damaged file, which is moved aside before a save could
// reach it, and which the next save then leaves alone.
TEST_F(SavedWorkTest, ASaveKeepsThePreviousOneAsItsBackup)
{
    const std::string backup = SavePath() + ".backup";
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->AddDot(Vector3(1, 2, 0), 1.11f);
    manager->SaveWork();
    const std::vector<uint8_t> first = ReadFile(SavePath());
    EXPECT_FALSE(std::filesystem::exists(backup)) << "nothing came before the first save";
    manager->AddDot(Vector3(30, 2, 0), 1.11f);
    manager->SaveWork();
    const std::vector<uint8_t> second = ReadFile(SavePath());
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadFile(backup), first);
    // Clearing the marks and saving counts as a save like any other: the file becomes an empty
    // work, and the two dots of the save before remain in the backup.
    manager->ClearMarks();
    manager->SaveWork();
    EXPECT_EQ(ReadFile(SavePath()), Serialized(Work({})));
    EXPECT_EQ(ReadFile(backup), second) << "one generation: the backup follows the save";
}

TEST_F(SavedWorkTest, ADamagedSaveIsMovedAsideAndTheNextSaveLeavesItAlone)
{
    const std::vector<uint8_t> good = Serialized(Work({GoodDot(1), GoodStroke(), GoodDot(3)}));
    // The last record cut short: its lists no longer match.
    const std::vector<uint8_t> lastCut = Serialized(Work({GoodDot(1), GoodStroke(), Record(0, {Vector3(0, 0, 0), Vector3(1, 1, 0)}, {1, 1}, {2})}));
    // One file breaks off in the middle of the stream, the other reads to its end but has two
    // points and only one size in its last record.
    for (const std::vector<uint8_t>& damaged : {std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), lastCut})
    {
        RemoveSetAside();
        WriteFile(SavePath(), damaged);
        BurnMarkManager* manager = Reload();
        // How many marks survive depends on the damage, so the number is taken from the manager.
        // For lastCut it is 2, the records before the uneven one, and the start after the next
        // save must then find 3.
        const int32_t loaded = manager->marks->get_Count();
        ASSERT_EQ(SetAside().size(), 1u);
        const std::string aside = (m_Folder / SetAside()[0]).string();
        manager->AddDot(Vector3(70, 2, 0), 1.11f);
        GameWorld::SendMessage(manager, "OnApplicationFocus", false);
        EXPECT_EQ(ReadFile(aside), damaged);
        EXPECT_EQ(Reload()->marks->get_Count(), loaded + 1) << "what loaded, and the new dot";
    }
    // Damaged again and again (within one second, names then end in "-2", "-3"): each file
    // keeps a name of its own.
    RemoveSetAside();
    for (int round = 0; round < 3; ++round)
    {
        WriteFile(SavePath(), lastCut);
        // Starting the manager is enough to move the file aside, so its result is not needed. All
        // three files have the same content, and a repeated name would leave fewer than three
        // behind.
        Reload();
    }
    const std::vector<std::string> names = SetAside();
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile((m_Folder / name).string()), lastCut) << name;
}

// A manager without its scene data (the scene's was lost to damage and an empty one was
// made in its place) reads nothing and saves nothing; nor does one that never started.
TEST_F(SavedWorkTest, NoSaveWithoutALoadOverTheScenesData)
{
    const std::vector<uint8_t> good = Serialized(Work({GoodDot(1), GoodStroke()}));
    WriteFile(SavePath(), good);
    GameWorld::Reset();
    GameWorld::DataPath() = m_Folder.string();
    // Unlike MakeManager, this gives the component no colours, so the start has nothing to check
    // the levels of the records against.
    BurnMarkManager* bare = GameWorld::MakeWithComponent<BurnMarkManager>("Marks");
    GameWorld::SendMessage(bare, "Start");
    EXPECT_EQ(bare->marks->get_Count(), 0);
    GameWorld::SendMessage(bare, "OnApplicationFocus", false);
    // The file is intact and must stay byte for byte. This manager loaded none of it, and a save
    // would replace two good records with an empty work.
    EXPECT_EQ(ReadFile(SavePath()), good);
    EXPECT_TRUE(SetAside().empty());
    EXPECT_EQ(GameWorld::PrefsSaves(), 1) << "the settings are still saved";
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "The saved work \"" + SavePath() +
                                  "\" is not loaded: the burn-mark manager has no levelColors (its scene data is missing or damaged). "
                                  "It is kept as it is, and nothing is saved over it in this run.",
                              "The work is not saved: the burn-mark manager has no levelColors (its scene data is missing or damaged). \"" +
                                  SavePath() + "\" is left as it is."}));

    GameWorld::Reset();
    GameWorld::DataPath() = m_Folder.string();
    // The last argument keeps the manager from starting, so it has its colours but has not loaded
    // anything. Its one dot must not replace the two records on disk.
    BurnMarkManager* unstarted = GameWorld::MakeManager(Colours(), Thresholds(), false);
    unstarted->AddDot(Vector3(5, 6, 0), 1.11f);
    unstarted->SaveWork();
    EXPECT_EQ(ReadFile(SavePath()), good);
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"The work is not saved: the saved work was never loaded in this run. \"" + SavePath() +
                                                    "\" is left as it is."}));
}

// Points that are not numbers or are endless never become part of a mark, so the saved
// work never holds one; a record holding one is damage.
TEST_F(SavedWorkTest, MarksTakeOnlyFinitePoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->AddDot(Vector3(nan, 1, 0), 1.11f);
    manager->AddDotPoint(Vector3(1, inf, 0), 1.11f);
    manager->StartStroke(Vector3(0, 0, nan), 1.0f);
    manager->ContinueStroke(Vector3(-inf, 0, 0), 1.0f);
    // None of the four calls may leave a mark behind: a bad first point starts nothing, and there
    // is then no dot or stroke for the other two to extend.
    EXPECT_EQ(manager->marks->get_Count(), 0);
    manager->StartStroke(Vector3(0, 0, 0), 1.0f);
    manager->ContinueStroke(Vector3(nan, 0, 0), 1.0f);
    // Points so far apart that their distance is endless.
    manager->ContinueStroke(Vector3(3e38f, 0, 0), 1.0f);
    // Both ends are finite, as the largest float is about 3.4e38, but the 6e38 between them
    // overflows to infinity. Steps worked out from that distance would no longer be finite
    // numbers.
    manager->ContinueStroke(Vector3(-3e38f, 0, 0), 1.0f);
    ASSERT_EQ(manager->marks->get_Count(), 1);
    BurnMarkRecord* stroke = manager->marks->get_Item(0)->ToRecord();
    for (Game::MarkPoint* p : *stroke->points)
        EXPECT_TRUE(std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z));
    // One point from the start of the stroke, plus at most kMaxStepsPerMove for each of the two
    // finite moves. The move to a point that is not a number adds none.
    EXPECT_LE(stroke->points->get_Count(), 1 + 2 * BurnMarkManager::kMaxStepsPerMove);

    // Each refused record has a single bad value, in a point or in a size. The last record has the
    // same shape with finite values and is accepted, so the value is what decides.
    EXPECT_FALSE(BurnMarkRecord::IsUsable(Record(1, {Vector3(nan, 0, 0)}, {1}, {0.2f}), 4));
    EXPECT_FALSE(BurnMarkRecord::IsUsable(Record(0, {Vector3(0, 0, 0), Vector3(1, inf, 0)}, {1, 1}, {2, 2}), 4));
    EXPECT_FALSE(BurnMarkRecord::IsUsable(Record(0, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, {1, 1}, {2, nan}), 4));
    EXPECT_TRUE(BurnMarkRecord::IsUsable(Record(0, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, {1, 1}, {2, 2}), 4));
}

TEST_F(SavedWorkTest, ASaveFailingPartWayKeepsThePreviousWork)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->AddDot(Vector3(1, 2, 0), 1.11f);
    manager->SaveWork();
    const std::vector<uint8_t> previous = ReadFile(SavePath());
    ASSERT_FALSE(previous.empty());

    // The disk fills up in the middle of writing.
    manager->AddDot(Vector3(50, 2, 0), 1.11f);
    // On Linux, writes to /dev/full fail as if the disk had no space left. The link stands at the
    // part file's name, so the save runs into the failure while the real save file is still
    // untouched.
    std::filesystem::create_symlink("/dev/full", SavePath() + ".part");
    manager->SaveWork();
    EXPECT_EQ(ReadFile(SavePath()), previous);
    // symlink_status asks about the link itself and not about the device it points to, so a link
    // left behind would be noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(SavePath() + ".part"))) << "the unfinished file is removed";

    // A mark that cannot make its record: nothing is written either.
    manager->marks->Add(Game::BurnMark::CreateDotMark());
    manager->SaveWork();
    EXPECT_EQ(ReadFile(SavePath()), previous);
    // Only the dot of the first save comes back. The second dot was added after it, and neither of
    // the later saves went through.
    EXPECT_EQ(Reload()->marks->get_Count(), 1);
}

// A save that cannot be read whole gives way to its backup when the backup reads whole: the
// backup's marks come back, the damaged file is kept aside, and one warning names the three
// files and the marks. Records read whole with bytes after them are the user's work whole:
// they are kept, and nothing is moved.
TEST_F(SavedWorkTest, ADamagedSaveGivesWayToItsIntactBackup)
{
    // Five records here against three in the backup, so the number of marks after a start tells
    // which of the two files was used.
    const std::vector<uint8_t> good = Serialized(Work({GoodDot(1), GoodStroke(), GoodDot(3), GoodStroke(), GoodDot(5)}));
    const std::vector<uint8_t> backup = Serialized(Work({GoodDot(7), GoodStroke(), GoodDot(8)}));
    // Copies the good file and flips one bit in the byte at offset at from the first place where
    // the text is found. In "levels", byte 2 is 'v' (0x76), and 0x01 makes it 'w', hence 'lewels'
    // in the message. The offset may equal the length of the text: 7 in "records" reaches the byte
    // just after the name.
    const auto flipped = [&](const std::string& inside, size_t at, uint8_t bit) {
        std::vector<uint8_t> bytes = good;
        auto found = std::search(bytes.begin(), bytes.end(), inside.begin(), inside.end());
        EXPECT_NE(found, bytes.end()) << inside;
        // EXPECT_NE does not end the lambda, so without this test a text that is not found would
        // lead to a write past the end.
        if (found != bytes.end())
            found[static_cast<long>(at)] ^= bit;
        return bytes;
    };
    std::vector<uint8_t> zeroedThird = good;
    // Zeroes the middle third and keeps the length, so the damage lies inside the file and not at
    // its end.
    std::fill(zeroedThird.begin() + static_cast<long>(good.size() / 3), zeroedThird.begin() + static_cast<long>(2 * good.size() / 3), 0);
    std::vector<uint8_t> appended = good;
    appended.insert(appended.end(), 64, 0x5a);
    std::vector<uint8_t> twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    // Two usable records come first, but level 9 makes the third unusable. The save is then not
    // whole, and the backup with all its three marks is preferred.
    const std::vector<uint8_t> lastUnusable =
        Serialized(Work({GoodDot(1), GoodStroke(), Record(0, {Vector3(0, 0, 0), Vector3(1, 1, 0)}, {1, 9}, {2, 2})}));

    enum Place
    {
        kFile,
        kFifo,
        kFolder,
    };
    struct Case
    {
        const char* what;
        Place place;
        std::vector<uint8_t> file;
        int32_t marks;
        const char* said; // what the warning says of the save
    };
    const Case cases[] = {
        {"a bit of a field name", kFile, flipped("levels", 2, 0x01), 3, "is damaged (Field 'lewels' is not a member of 'BurnMarkRecord')"},
        {"a bit of a class name", kFile, flipped("MarkPoint", 0, 0x04), 3, "is damaged (Type 'IarkPoint' is not allowed in this object graph)"},
        {"a bit of a tag", kFile, flipped("records", 7, 0x02), 3, "is damaged ("},
        {"truncated by one byte", kFile, std::vector<uint8_t>(good.begin(), good.end() - 1), 3, "is damaged (A count of 1 does not fit in the stream)"},
        {"truncated to half", kFile, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), 3, "is damaged ("},
        {"empty", kFile, {}, 3, "is damaged (The stream does not hold an object graph)"},
        {"a zeroed third", kFile, zeroedThird, 3, "is damaged ("},
        {"a record that makes no mark", kFile, lastUnusable, 3, "is damaged (record 3 of 3 cannot make a mark)"},
        {"a FIFO in its place", kFifo, {}, 3, "cannot be read (\""},
        {"a folder in its place", kFolder, {}, 3, "is a folder, not a file"},
        {"64 bytes appended", kFile, appended, 5, nullptr},
        {"the file twice", kFile, twice, 5, nullptr},
    };
    const std::string backupPath = SavePath() + ".backup";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before may have left a folder or a FIFO at this path, so it is cleared before
        // anything new is put there.
        std::filesystem::remove_all(SavePath());
        RemoveSetAside();
        WriteFile(backupPath, backup);
        if (c.place == kFile)
            WriteFile(SavePath(), c.file);
        else if (c.place == kFifo)
            ASSERT_EQ(::mkfifo(SavePath().c_str(), 0600), 0);
        else
            std::filesystem::create_directories(SavePath());
        // A FIFO is refused at once: the start does not wait for a writer.
        EXPECT_EQ(Reload()->marks->get_Count(), c.marks);
        EXPECT_EQ(ReadFile(backupPath), backup) << "the backup is read, never changed";
        ASSERT_EQ(Warnings().size(), 1u);
        const std::string warning = Warnings()[0];
        // A case without such a text is one where the save itself is loaded. It stays where it is,
        // all five marks come from it, and the warning only counts the extra bytes: 64 for the
        // appended ones, the size of the whole good file for the doubled one.
        if (c.said == nullptr)
        {
            EXPECT_TRUE(SetAside().empty());
            EXPECT_EQ(ReadFile(SavePath()), c.file);
            EXPECT_EQ(warning, "The saved work \"" + SavePath() + "\" has " + std::to_string(c.file.size() - good.size()) +
                                   " bytes after its 5 marks; the marks are loaded, and the next save leaves the extra bytes out.");
            continue;
        }
        EXPECT_EQ(warning.rfind("The saved work \"" + SavePath() + "\" " + c.said, 0), 0u) << warning;
        const std::string ending = ", and the game goes on with the 3 marks of its backup \"" + backupPath + "\".";
        // Asserted first because the subtraction below is unsigned: a shorter warning would wrap
        // to a huge position and make substr throw.
        ASSERT_GE(warning.size(), ending.size());
        EXPECT_EQ(warning.substr(warning.size() - ending.size()), ending) << warning;
        if (c.place == kFolder)
        {
            EXPECT_TRUE(SetAside().empty()) << "a folder is not moved";
            EXPECT_EQ(warning.find("moved"), std::string::npos) << warning;
            continue;
        }
        ASSERT_EQ(SetAside().size(), 1u);
        const std::string aside = (m_Folder / SetAside()[0]).string();
        EXPECT_NE(warning.find("; it was moved to \"" + aside + "\", and the game"), std::string::npos) << warning;
        // Contents are compared only for a regular file. Reading the FIFO would wait for a writer
        // that never comes, so its type is checked instead.
        if (c.place == kFile)
            EXPECT_EQ(ReadFile(aside), c.file);
        else
            EXPECT_TRUE(std::filesystem::is_fifo(aside));
        // With the path empty, the next save has no damaged file to turn into the backup.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(SavePath())));
    }
}

// The last intact copy is never rotated away: after a start from the backup the next save
// takes the save's empty place and the backup stays; only a save that follows a whole load
// of the save replaces it. With save and backup both damaged, both are kept aside and the
// game goes on with the longer whole start of the two.
TEST_F(SavedWorkTest, TheBackupIsReplacedOnlyAfterAWholeLoad)
{
    const std::string backupPath = SavePath() + ".backup";
    const std::vector<uint8_t> backup = Serialized(Work({GoodDot(7), GoodStroke(), GoodDot(8)}));
    WriteFile(backupPath, backup);
    WriteFile(SavePath(), {'T', 'O', 'G'});
    // Three runs, each adding a dot and leaving: every intact copy on disk starts with the
    // backup's records, and the backup is the save of the run before.
    std::vector<uint8_t> previous;
    // Run 0 finds the three bytes damaged, loads 3 marks from the backup and saves 4, leaving the
    // backup alone. Run 1 loads those 4 and saves 5, and the 4 become the backup. Run 2 loads 5
    // and saves 6, which the start after the loop reads.
    for (int32_t run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        BurnMarkManager* manager = Reload();
        EXPECT_EQ(manager->marks->get_Count(), 3 + run);
        manager->AddDot(Vector3(100.0f + 40.0f * static_cast<float>(run), 2, 0), 1.11f);
        GameWorld::SendMessage(manager, "OnApplicationFocus", false);
        EXPECT_EQ(ReadFile(backupPath), run == 0 ? backup : previous);
        // Read after the backup has been checked, so in the next round it still holds the save of
        // the run before.
        previous = ReadFile(SavePath());
    }
    // Only the first start met a damaged file; the later ones loaded whole saves and moved
    // nothing.
    EXPECT_EQ(SetAside().size(), 1u);
    EXPECT_EQ(Reload()->marks->get_Count(), 6);

    // Both damaged: the backup's three records come before its damage, the save's one.
    RemoveSetAside();
    // One usable record stands before the null here and three before the null in the backup, so
    // the marks of the backup are used although both files are damaged.
    WriteFile(SavePath(), Serialized(Work({GoodDot(1), nullptr})));
    const std::vector<uint8_t> damagedBackup = Serialized(Work({GoodDot(7), GoodStroke(), GoodDot(8), nullptr}));
    WriteFile(backupPath, damagedBackup);
    EXPECT_EQ(Reload()->marks->get_Count(), 3);
    std::vector<std::string> aside;
    // The whole folder is listed because SetAside leaves out a moved backup. Exactly two entries
    // also means that neither file is still at its old path.
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
        aside.push_back(entry.path().filename().string());
    std::sort(aside.begin(), aside.end());
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_EQ(aside[0].rfind("savedwork.dat.backup.damaged-", 0), 0u) << aside[0];
    EXPECT_EQ(aside[1].rfind("savedwork.dat.damaged-", 0), 0u) << aside[1];
    EXPECT_EQ(ReadFile((m_Folder / aside[0]).string()), damagedBackup);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "The saved work \"" + SavePath() + "\" is damaged (record 2 of 2 cannot make a mark); it was moved to \"" +
                                 (m_Folder / aside[1]).string() + "\". Its backup \"" + backupPath +
                                 "\" is damaged (record 4 of 4 cannot make a mark); it was moved to \"" + (m_Folder / aside[0]).string() +
                                 "\". The game goes on with the 3 marks read before the damage of \"" + backupPath + "\".");

    // A save asked to leave the backup alone renames over the last save without keeping it.
    WriteFile(SavePath(), Serialized(Work({GoodDot(1)})));
    System::String* path = System::String::New(SavePath().c_str());
    // A null result means there is no failure to report. Dot 1 becomes the backup when dot 2 is
    // saved; dot 3 then replaces dot 2, which is kept nowhere.
    EXPECT_EQ(Game::SavedWorkFiles::Save(Work({GoodDot(2)}), path, true), nullptr);
    EXPECT_EQ(Game::SavedWorkFiles::Save(Work({GoodDot(3)}), path, false), nullptr);
    EXPECT_EQ(ReadFile(backupPath), Serialized(Work({GoodDot(1)}))) << "kept by the first, left by the second";
    EXPECT_EQ(ReadFile(SavePath()), Serialized(Work({GoodDot(3)})));
}

// Each save that fails logs one warning naming the file and the system's reason, keeps the
// save before it, and leaves no part file of its own behind; the next save tries again.
TEST_F(SavedWorkTest, EveryFailedSaveSaysWhy)
{
    const std::string part = SavePath() + ".part";
    const std::string backupPath = SavePath() + ".backup";
    struct Case
    {
        const char* what;
        std::string obstacle;
        bool fifo;
        std::string warning; // with SAVE and PART for the paths
        bool saved;
    };
    const Case cases[] = {
        {"the part file's name is a folder", part, false,
         "The work could not be saved to \"SAVE\": \"PART\" is a folder, not a file. The save before it is left as it is.", false},
        {"a FIFO stands at the part file's name", part, true,
         "The work could not be saved to \"SAVE\": \"PART\" is a FIFO, not a file. The save before it is left as it is.", false},
        {"the save's name is a folder", SavePath(), false,
         "The work could not be saved to \"SAVE\": Cannot move \"PART\" to \"SAVE\": Is a directory. The save before it is left as it is.",
         false},
        {"the backup's name is a folder", backupPath, false,
         "The work was saved to \"SAVE\", but the save before it could not be kept as its backup: Cannot keep \"SAVE\" as \"SAVE.backup\": "
         "Is a directory.",
         true},
    };
    // Puts the real paths in place of the two words. Each search resumes after the path just
    // inserted, so the replacement is not searched again, and "SAVE.backup" turns into the path of
    // the backup by the same rule.
    const auto expand = [&](std::string text) {
        for (const auto& [name, path] : {std::pair<std::string, std::string>{"PART", part}, {"SAVE", SavePath()}})
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + path.size()))
                text.replace(at, name.size(), path);
        return text;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The whole folder is made anew for each case, so no save, backup or obstacle of the case
        // before can affect it.
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        BurnMarkManager* manager = Reload();
        // If the obstacle stands at the save's own name, no earlier save can exist there. The
        // first dot is then left out as well, and the save at the end of the round holds 1 record
        // instead of 2.
        const bool saveIsObstacle = c.obstacle == SavePath();
        if (!saveIsObstacle)
        {
            manager->AddDot(Vector3(1, 2, 0), 1.11f);
            manager->SaveWork();
        }
        const std::vector<uint8_t> before = saveIsObstacle ? std::vector<uint8_t>() : ReadFile(SavePath());
        if (c.fifo)
            ASSERT_EQ(::mkfifo(c.obstacle.c_str(), 0600), 0);
        else
            std::filesystem::create_directories(c.obstacle);
        manager->AddDot(Vector3(40, 2, 0), 1.11f);
        // Cleared right before the save under test, so the single warning expected below can only
        // come from it.
        GameWorld::Log().clear();
        manager->SaveWork();
        ASSERT_EQ(Warnings().size(), 1u);
        EXPECT_EQ(Warnings()[0], expand(c.warning));
        if (c.saved)
        {
            // Failing to keep a backup does not stop the save: the new file is in place with both
            // dots, and the warning speaks only of the backup.
            EXPECT_EQ(WholeRecordsIn(SavePath()), 2);
        }
        else if (!saveIsObstacle)
        {
            EXPECT_EQ(ReadFile(SavePath()), before);
        }
        // When the obstacle is the part file's name itself, it belongs to the test and remains. In
        // the other cases, a part file still there would be one the save had left behind.
        if (c.obstacle != part)
        {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(part))) << "the part file is removed";
        }

        // With the way clear, the next save goes through.
        std::filesystem::remove_all(c.obstacle);
        GameWorld::Log().clear();
        // The same manager saves again without a new start. Its marks stayed in memory through the
        // failure, so the dot added before the failed save is now written too.
        manager->SaveWork();
        EXPECT_TRUE(Warnings().empty());
        EXPECT_EQ(WholeRecordsIn(SavePath()), saveIsObstacle ? 1 : 2);
    }
}

TEST(SavedWorkFuzz, SeedsRunThroughTheEntry)
{
    // A plain TEST has no fixture to set up the world, so it is reset by hand before managed
    // objects are made.
    GameWorld::Reset();
    FuzzSeeds seeds("Game", "SavedWork");
    seeds.Add("dots-and-stroke", Serialized(Work({GoodDot(1), GoodStroke(), GoodDot(3)})));
    seeds.Add("empty", Serialized(Work({})));
    seeds.Add("null-record", Serialized(Work({GoodDot(1), nullptr})));
    seeds.Add("uneven-lists", Serialized(Work({Record(0, {Vector3(0, 0, 0), Vector3(1, 1, 0)}, {1}, {2, 2})})));
    seeds.Add("wrong-root", Serialized(GoodStroke()));
    // The entry is prepared once, before its first input, in the same way for the seeds and for
    // the mutated inputs.
    SavedWorkFuzzInitialize();
    for (const auto& [name, bytes] : seeds.Get())
        EXPECT_EQ(SavedWorkFuzzOneInput(bytes.data(), bytes.size()), 0) << name;
    EXPECT_TRUE(seeds.WriteIfAsked());

    // A fixed seed gives the same random numbers in each run, so a failing round can be repeated.
    std::mt19937 random(102);
    for (int round = 0; round < 2000; ++round)
    {
        // A copy, so mutations do not pile up in the seeds. The rounds go through the five seeds
        // in turn, 400 each; round 7 takes index 2, "null-record".
        std::vector<uint8_t> input = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        // The length is given because the text begins with a zero byte: built from the pointer
        // alone, the string would be empty.
        MutateFuzzInput(input, random, std::string("\x00\x01\x02\x03\x06\x07\xff", 7));
        // The result is not compared here. What counts is that each mutated input comes back
        // without a crash.
        SavedWorkFuzzOneInput(input.data(), input.size());
    }
}

TEST(SavedWorkFilesFuzz, SeedsRunThroughTheEntry)
{
    GameWorld::Reset();
    // Packs both files into one input: the shape byte, the size of the save in two bytes with the
    // low one first, the save, then the backup, which takes all the rest. A save of 300 bytes
    // gives 0x2c, 0x01. Two bytes allow at most 65535.
    const auto input = [](uint8_t shape, const std::vector<uint8_t>& save, const std::vector<uint8_t>& backup) {
        std::vector<uint8_t> bytes = {shape, static_cast<uint8_t>(save.size() & 0xff), static_cast<uint8_t>(save.size() >> 8)};
        bytes.insert(bytes.end(), save.begin(), save.end());
        bytes.insert(bytes.end(), backup.begin(), backup.end());
        return bytes;
    };
    // The older work holds the first two of the newer one's three records, like a save and the
    // backup made just before it.
    const std::vector<uint8_t> newer = Serialized(Work({GoodDot(1), GoodStroke(), GoodDot(3)}));
    const std::vector<uint8_t> older = Serialized(Work({GoodDot(1), GoodStroke()}));
    std::vector<uint8_t> trailing = newer;
    trailing.insert(trailing.end(), 8, 0x77);
    FuzzSeeds seeds("Game", "SavedWorkFiles");
    seeds.Add("whole-with-backup", input(0, newer, older));
    seeds.Add("cut-with-backup", input(0, std::vector<uint8_t>(newer.begin(), newer.end() - 7), older));
    seeds.Add("both-damaged", input(0, Serialized(Work({GoodDot(1), nullptr})), Serialized(Work({GoodDot(2), GoodDot(3), nullptr}))));
    seeds.Add("trailing-bytes", input(0, trailing, older));
    seeds.Add("missing-with-backup", input(kSavedWorkFilesFuzzMissing, {}, older));
    seeds.Add("fifo-with-backup", input(kSavedWorkFilesFuzzFifo, {}, older));
    seeds.Add("folder-with-backup", input(kSavedWorkFilesFuzzFolder, {}, older));
    // Shifted by two bits, the FIFO shape applies to the backup, while the low bits stay 0 and the
    // save is an ordinary file.
    seeds.Add("whole-with-fifo-backup", input(kSavedWorkFilesFuzzFifo << 2, newer, {}));
    SavedWorkFilesFuzzInitialize();
    for (const auto& [name, bytes] : seeds.Get())
        EXPECT_EQ(SavedWorkFilesFuzzOneInput(bytes.data(), bytes.size()), 0) << name;
    EXPECT_TRUE(seeds.WriteIfAsked());

    std::mt19937 random(148);
    for (int round = 0; round < 600; ++round)
    {
        // With eight seeds, the 600 rounds give each of them 75 mutated copies. A mutation can
        // also hit the first three bytes, which changes the kind of file or the point where the
        // save ends and the backup begins.
        std::vector<uint8_t> bytes = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        MutateFuzzInput(bytes, random, std::string("\x00\x01\x02\x03\x04\x06\x07\x0f\xff", 9));
        SavedWorkFilesFuzzOneInput(bytes.data(), bytes.size());
    }
}
