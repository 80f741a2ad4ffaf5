// The game's own data, damaged as a disk, a download or a hostile hand would damage it:
// talvo-databuilder writes the Data folder, each case changes a copy (truncations, zeroed
// headers, fixed byte changes, reference edits that make a hierarchy loop or orphan a
// component) and the player runs 30 frames over it. Every run must end by itself, with
// exit 0 or a clear error: never a signal, a sanitizer report or a hang.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Tests/Player/PlayerProcess.h"
#include "Tests/Player/StoredObjects.h"

namespace
{
namespace fs = std::filesystem;

using stored_objects::Bytes;
using stored_objects::ChangeOneReferenceByte;
using stored_objects::FindStored;
using stored_objects::ObjectTable;
using stored_objects::ReadInt32At;
using stored_objects::ReadInt64At;
using stored_objects::StoredObject;
using stored_objects::WriteReferenceAt;

struct PlayerRun
{
    bool exited = false;  // ended by itself, not by a signal
    int exitCode = -1;
    std::string output;   // standard output: the engine's log
    std::string errors;   // standard error: sanitizer reports
    std::string errorLog; // the run's --error-log: its errors, one a line
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A process's status: the shell's timeout gives 124 for a run that did not end by itself.
PlayerRun RunShell(const std::string& command, const fs::path& outPath, const fs::path& errPath)
{
    PlayerRun run;
    const int status =
        std::system((command + " >'" + outPath.string() + "' 2>'" + errPath.string() + "'").c_str());
    if (status != -1 && WIFEXITED(status))
    {
        run.exitCode = WEXITSTATUS(status);
        // 128+N: the shell saw the player end by signal N; 124: the time limit ended it.
        run.exited = run.exitCode < 124;
    }
    run.output = ReadText(outPath);
    run.errors = ReadText(errPath);
    return run;
}

constexpr int32_t kGameObjectClass = 1;
constexpr int32_t kTransformClass = 4;
constexpr int32_t kRectTransformClass = 224;
constexpr int32_t kScriptComponentClass = 114;
// A transform's stored form: its game object (a 12-byte reference), ten floats, the
// children (a count and references), the father.
constexpr size_t kReferenceSize = 12;
constexpr size_t kChildrenCountOffset = kReferenceSize + 10 * sizeof(float);
constexpr size_t kFirstChildOffset = kChildrenCountOffset + sizeof(int32_t);

bool IsTransformClass(int32_t classID)
{
    return classID == kTransformClass || classID == kRectTransformClass;
}

int32_t ChildCount(const Bytes& bytes, const StoredObject& transform)
{
    return ReadInt32At(bytes, transform.start + kChildrenCountOffset);
}

int64_t ChildAt(const Bytes& bytes, const StoredObject& transform, int32_t index)
{
    return ReadInt64At(bytes, transform.start + kFirstChildOffset + index * kReferenceSize + 4);
}

size_t FatherOffset(const Bytes& bytes, const StoredObject& transform)
{
    return transform.start + kFirstChildOffset + ChildCount(bytes, transform) * kReferenceSize;
}

// A rect transform's father set to its child, and that child's first child set back: the
// two name each other as father.
bool MakeTransformCycle(Bytes& bytes, const std::vector<StoredObject>& objects)
{
    for (const StoredObject& parent : objects)
    {
        if (parent.classID != kRectTransformClass || ChildCount(bytes, parent) < 1)
            continue;
        const StoredObject* child = FindStored(objects, ChildAt(bytes, parent, 0));
        if (child == nullptr || !IsTransformClass(child->classID) || ChildCount(bytes, *child) < 1)
            continue;
        // The layout is the one this test assumes only if the child names the parent.
        if (ReadInt64At(bytes, FatherOffset(bytes, *child) + 4) != parent.localID)
            return false;
        WriteReferenceAt(bytes, FatherOffset(bytes, parent), child->localID);
        WriteReferenceAt(bytes, child->start + kFirstChildOffset, parent.localID);
        return true;
    }
    return false;
}

// A script component made to name another game object, which does not list it.
bool MakeOrphanComponent(Bytes& bytes, const std::vector<StoredObject>& objects)
{
    for (const StoredObject& component : objects)
    {
        if (component.classID != kScriptComponentClass)
            continue;
        const int64_t owner = ReadInt64At(bytes, component.start + 4);
        const StoredObject* owning = FindStored(objects, owner);
        if (owning == nullptr || owning->classID != kGameObjectClass)
            return false;
        for (const StoredObject& other : objects)
        {
            if (other.classID == kGameObjectClass && other.localID != owner)
            {
                WriteReferenceAt(bytes, component.start, other.localID);
                return true;
            }
        }
    }
    return false;
}

// A game object's stored form starts with its component list: a count, then per entry a
// class ID and a 12-byte reference.
constexpr size_t kComponentEntrySize = 4 + kReferenceSize;

// One byte of a game object's script-component reference changed: the entry then names an
// object of another class, or nothing the file holds. Messages down the hierarchy once
// bound a handler's reference to whatever the entry named.
std::function<bool(Bytes&, const std::vector<StoredObject>&)> ComponentEntryNaming(bool anotherClass)
{
    return [anotherClass](Bytes& bytes, const std::vector<StoredObject>& objects)
    {
        for (const StoredObject& go : objects)
        {
            if (go.classID != kGameObjectClass)
                continue;
            const int32_t count = ReadInt32At(bytes, go.start);
            for (int32_t i = 0; i < count; ++i)
            {
                const size_t entry = go.start + 4 + static_cast<size_t>(i) * kComponentEntrySize;
                if (ReadInt32At(bytes, entry) != kScriptComponentClass)
                    continue;
                // Another class's component, of another game object.
                std::function<bool(const StoredObject&)> accept;
                if (anotherClass)
                {
                    accept = [&](const StoredObject& named)
                    {
                        const StoredObject* owner = FindStored(objects, ReadInt64At(bytes, named.start + 4));
                        return named.classID != kScriptComponentClass && named.classID != kGameObjectClass &&
                               owner != nullptr && owner->classID == kGameObjectClass && owner->localID != go.localID;
                    };
                }
                if (ChangeOneReferenceByte(bytes, objects, entry + 4, accept))
                    return true;
            }
        }
        return false;
    };
}

// One byte of a transform's first child reference changed so that it names nothing the
// file holds: the list then holds a missing child (once met at shutdown).
bool MissingChildByOneByte(Bytes& bytes, const std::vector<StoredObject>& objects)
{
    for (const StoredObject& transform : objects)
    {
        if (!IsTransformClass(transform.classID) || ChildCount(bytes, transform) < 1)
            continue;
        if (ChangeOneReferenceByte(bytes, objects, transform.start + kFirstChildOffset, nullptr))
            return true;
    }
    return false;
}

struct DamageCase
{
    const char* name;
    const char* file;
    // Changes the bytes; answers whether it could.
    std::function<bool(Bytes&, const std::vector<StoredObject>&)> damage;
    // The start of a line the log must hold (empty: none required).
    std::string expectedLine;
};

std::function<bool(Bytes&, const std::vector<StoredObject>&)> SetBytes(std::vector<std::pair<size_t, uint8_t>> changes)
{
    return [changes](Bytes& bytes, const std::vector<StoredObject>&)
    {
        for (const auto& [offset, value] : changes)
        {
            if (offset >= bytes.size())
                return false;
            bytes[offset] = value;
        }
        return true;
    };
}

std::function<bool(Bytes&, const std::vector<StoredObject>&)> TruncateTo(double fraction)
{
    return [fraction](Bytes& bytes, const std::vector<StoredObject>&)
    {
        bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * fraction));
        return true;
    };
}

std::function<bool(Bytes&, const std::vector<StoredObject>&)> ZeroHeader()
{
    return [](Bytes& bytes, const std::vector<StoredObject>&)
    {
        std::fill(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 20), 0);
        return true;
    };
}

class DamagedDataTest : public ::testing::Test
{
protected:
    static fs::path Root()
    {
        static const fs::path root = fs::temp_directory_path() / ("talvo-damaged-data-" + std::to_string(getpid()));
        return root;
    }

    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root());
        const int status = std::system(("'" TALVO_DATABUILDER_EXECUTABLE "' '" +
                                        (Root() / "Data").string() + "' >'" + (Root() / "builder.log").string() +
                                        "' 2>&1")
                                           .c_str());
        s_Built = status == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }

    // A copy of the data with one file damaged, and the player run over it.
    static PlayerRun RunOver(const DamageCase& damage, std::string& failure)
    {
        const fs::path folder = Root() / damage.name;
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::copy(Root() / "Data", folder / "Data", fs::copy_options::recursive);
        const fs::path target = folder / "Data" / damage.file;
        Bytes bytes = ReadBytes(target);
        const std::vector<StoredObject> table = ObjectTable(bytes);
        if (!damage.damage(bytes, table))
        {
            failure = "the damage could not be applied";
            return PlayerRun();
        }
        WriteBytes(target, bytes);
        const std::string command = "cd '" + folder.string() + "' && " + player_process::OwnHome(folder / "home") +
                                    " TALVO_DEVICE_MODEL=iPad5,3 TALVO_DATA_PATH='" +
                                    (folder / "Data").string() + "' timeout -k 5 120 '" TALVO_PLAYER_EXECUTABLE
                                    "' --headless --screen 512x384 --scale 1 " + player_process::kTestSeed + " --frames 30 --error-log '" +
                                    (folder / "errors.txt").string() + "'";
        PlayerRun run = RunShell(command, folder / "out.txt", folder / "err.txt");
        run.errorLog = ReadText(folder / "errors.txt");
        fs::remove_all(folder / "Data");
        return run;
    }

    static bool s_Built;
};
bool DamagedDataTest::s_Built = false;

TEST_F(DamagedDataTest, ThePlayerEndsEveryDamagedRunByItselfWithoutASanitizerReport)
{
    ASSERT_TRUE(s_Built) << ReadText(Root() / "builder.log");
    const DamageCase cases[] = {
        // Single bytes at the offsets where an earlier build of the scene crashed the player
        // while a canvas sent its messages down the hierarchy, or at shutdown. Today's scene
        // holds other bytes there; the reference-byte cases below make the same faults.
        {"scene-byte-29696", "level1", SetBytes({{29696, 0xC7}}), ""},
        {"scene-byte-45951", "level1", SetBytes({{45951, 0x88}}), ""},
        {"scene-byte-54429", "level1", SetBytes({{54429, 0xCE}}), ""},
        // Five bytes each: a missing child met while caches were invalidated, and a stored
        // identifier so large that doubling it overflowed.
        {"scene-five-bytes-a", "level1",
         SetBytes({{27598, 54}, {47104, 96}, {50636, 107}, {22383, 31}, {45896, 77}}), ""},
        {"scene-five-bytes-b", "level1",
         SetBytes({{25819, 202}, {46469, 51}, {44347, 112}, {51536, 162}, {14435, 95}}), ""},
        // The same faults made by one changed byte of the scene as it is built today: a
        // component entry naming an object of another class or nothing, a missing child.
        {"scene-byte-component-of-another-class", "level1", ComponentEntryNaming(true),
         "Failed to load component ("},
        {"scene-byte-component-missing", "level1", ComponentEntryNaming(false),
         "Component MonoBehaviour could not be loaded when loading game object. Cleaning up!"},
        {"scene-byte-child-missing", "level1", MissingChildByOneByte, "CheckConsistency: Transform child can't be loaded"},
        {"scene-transform-cycle", "level1", MakeTransformCycle,
         "CheckConsistency: Transform parent chain forms a loop; detaching the transform from its parent"},
        {"scene-orphan-component", "level1", MakeOrphanComponent,
         "CheckConsistency: GameObject does not reference component MonoBehaviour. Fixing."},
        {"scene-truncated", "level1", TruncateTo(0.5), ""},
        {"scene-zeroed-header", "level1", ZeroHeader(), ""},
        {"assets-truncated", "sharedassets1.assets", TruncateTo(0.5), ""},
        {"assets-zeroed-header", "sharedassets1.assets", ZeroHeader(), ""},
        {"managers-truncated", "globalgamemanagers", TruncateTo(0.5), ""},
    };
    // Three players at a time: each run is a whole start-up under the sanitizers.
    constexpr size_t kCaseCount = std::size(cases);
    PlayerRun runs[kCaseCount];
    std::string failures[kCaseCount];
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 3; ++worker)
    {
        workers.emplace_back(
            [&]()
            {
                for (size_t i = next++; i < kCaseCount; i = next++)
                    runs[i] = RunOver(cases[i], failures[i]);
            });
    }
    for (std::thread& worker : workers)
        worker.join();

    for (size_t i = 0; i < kCaseCount; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(failures[i], "");
        if (!failures[i].empty())
            continue;
        EXPECT_TRUE(runs[i].exited) << "exit " << runs[i].exitCode << "\n" << runs[i].errors;
        // A run that fails says why.
        EXPECT_TRUE(runs[i].exitCode == 0 || !runs[i].errorLog.empty()) << "exit " << runs[i].exitCode;
        EXPECT_EQ(runs[i].errors.find("runtime error"), std::string::npos) << runs[i].errors;
        EXPECT_EQ(runs[i].errors.find("Sanitizer"), std::string::npos) << runs[i].errors;
        if (!cases[i].expectedLine.empty())
        {
            // An error line that starts with the expected text.
            EXPECT_NE(("\n" + runs[i].errorLog).find("\n" + cases[i].expectedLine), std::string::npos)
                << runs[i].errorLog;
        }
    }
}

TEST_F(DamagedDataTest, ADamagedFileNamesItselfAndTheReason)
{
    ASSERT_TRUE(s_Built) << ReadText(Root() / "builder.log");
    const uintmax_t whole = fs::file_size(Root() / "Data" / "sharedassets1.assets");
    const DamageCase truncated{"assets-named", "sharedassets1.assets",
                               [whole](Bytes& bytes, const std::vector<StoredObject>&)
                               {
                                   bytes.resize(static_cast<size_t>(whole / 2));
                                   return true;
                               },
                               ""};
    std::string failure;
    const PlayerRun run = RunOver(truncated, failure);
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(run.exited);
    const std::string path = (Root() / "assets-named" / "Data" / "sharedassets1.assets").string();
    EXPECT_NE(run.output.find("Invalid serialized file '" + path + "': file size " + std::to_string(whole) +
                              " runs past the end of the data (" + std::to_string(whole / 2) + " bytes).\n"),
              std::string::npos)
        << run.output;
}

// A scene that cannot be read: its message is followed by one line naming the file and the
// first thing that failed in it, here inside the object table.
TEST_F(DamagedDataTest, ADamagedSceneNamesItsFileAndWhereItsReadingStopped)
{
    ASSERT_TRUE(s_Built) << ReadText(Root() / "builder.log");
    int64_t failing = 0;
    const DamageCase outOfOrder{"scene-named", "level1",
                                [&failing](Bytes& bytes, const std::vector<StoredObject>& objects)
                                {
                                    // The first two entries of the table swap their identifiers.
                                    if (objects.size() < 2)
                                        return false;
                                    const std::string text(bytes.begin(), bytes.end());
                                    const std::string first(reinterpret_cast<const char*>(&objects[0].localID), 8);
                                    const std::string second(reinterpret_cast<const char*>(&objects[1].localID), 8);
                                    // The first entry is where the second's identifier follows within one entry.
                                    size_t a = text.find(first);
                                    size_t b = std::string::npos;
                                    for (; a != std::string::npos; a = text.find(first, a + 1))
                                    {
                                        b = text.find(second, a + 8);
                                        if (b != std::string::npos && b <= a + 32)
                                            break;
                                    }
                                    if (a == std::string::npos)
                                        return false;
                                    std::copy(second.begin(), second.end(), bytes.begin() + static_cast<long>(a));
                                    std::copy(first.begin(), first.end(), bytes.begin() + static_cast<long>(b));
                                    failing = objects[0].localID;
                                    return true;
                                },
                                ""};
    std::string failure;
    const PlayerRun run = RunOver(outOfOrder, failure);
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(run.exited);
    const std::string path = (Root() / "scene-named" / "Data" / "level1").string();
    const std::string message = "Unknown error occurred while loading 'level1'.\n";
    const size_t at = run.errorLog.find(message);
    ASSERT_NE(at, std::string::npos) << run.errorLog;
    const std::string next = run.errorLog.substr(at + message.size(), run.errorLog.find('\n', at + message.size()) - at - message.size());
    const std::string reason = "object " + std::to_string(failing) + " is out of order in the object table, at object " +
                               std::to_string(failing) + " of class ";
    EXPECT_EQ(next.rfind("'" + path + "' could not be read: " + reason, 0), 0u) << next;
    EXPECT_NE(next.find(", whose entry is at byte "), std::string::npos) << next;
}
} // namespace
