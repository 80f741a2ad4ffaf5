// The builder's own machinery without the engine running: references rewritten along a
// type tree, script fields laid out as the script data stores them, and the staged Data
// folder that replaces the old one only when complete.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataBuilder/DataFile.h"
#include "Tools/DataBuilder/DataFolder.h"

namespace
{
namespace fs = std::filesystem;

// Adds one node below the parent. The order of calls is the order of the fields in the stored
// bytes. A size of -1 marks a node whose length varies, as for the lists and strings below.
TypeTreeIterator Child(TypeTree& tree, TypeTreeIterator parent, const char* type, const char* name, int32_t size,
                       uint32_t flags = 0, bool isArray = false)
{
    TypeTreeIterator node = tree.AddChildNode(parent);
    tree.SetType(node, type);
    tree.SetName(node, name);
    tree.GetNode(node).m_ByteSize = size;
    tree.GetNode(node).m_MetaFlag = flags;
    tree.GetNode(node).m_IsArray = isArray ? 1 : 0;
    return node;
}

// A reference takes 12 bytes, a 4-byte file ID followed directly by an 8-byte path ID. Bytes::Ref
// writes the same shape, so the two must change together.
void Reference(TypeTree& tree, TypeTreeIterator parent, const char* name)
{
    TypeTreeIterator pptr = Child(tree, parent, "PPtr<Object>", name, 12);
    Child(tree, pptr, "int", "m_FileID", 4);
    Child(tree, pptr, "SInt64", "m_PathID", 8);
}

// A flag padded to 4, a reference, a list of references and a name, as an engine class
// stores them.
void BuildTree(TypeTree& tree)
{
    tree.SetType(tree.Root(), "Holder");
    tree.SetName(tree.Root(), "Base");
    tree.GetNode(0).m_ByteSize = -1;
    // The one-byte flag carries the alignment mark, so three padding bytes follow it and m_Target
    // starts at offset 4, not 1.
    Child(tree, tree.Root(), "UInt8", "m_Enabled", 1, kMetaAlignAfter);
    Reference(tree, tree.Root(), "m_Target");
    TypeTreeIterator list = Child(tree, tree.Root(), "vector", "m_List", -1);
    // The array node holds a count and a single element node. The tree describes that element
    // once, and the stored count says how often it repeats.
    TypeTreeIterator array = Child(tree, list, "Array", "Array", -1, 0, true);
    Child(tree, array, "int", "size", 4);
    Reference(tree, array, "data");
    TypeTreeIterator name = Child(tree, tree.Root(), "string", "m_Name", -1);
    TypeTreeIterator chars = Child(tree, name, "Array", "Array", -1, kMetaAlignAfter, true);
    Child(tree, chars, "int", "size", 4);
    Child(tree, chars, "char", "data", 1);
}

// Builds an object's bytes by appending values in the machine's own byte order. Nothing is aligned
// except by Text, so callers write other padding themselves.
struct Bytes
{
    std::vector<uint8_t> data;
    template <class T>
    Bytes& Put(T value)
    {
        // The offset is taken before the resize, which may move the buffer. Copying with memcpy
        // also allows a value to land at an unaligned offset.
        const size_t at = data.size();
        data.resize(at + sizeof(T));
        std::memcpy(data.data() + at, &value, sizeof(T));
        return *this;
    }
    Bytes& Ref(int32_t fileID, int64_t pathID) { return Put(fileID).Put(pathID); }
    // Writes the length, the characters without their terminator, then zeros until the whole
    // buffer is a multiple of 4. From an aligned start "ash" takes 4 + 3 + 1 = 8 bytes, and an
    // empty text just its 4-byte count.
    Bytes& Text(const char* text)
    {
        Put(static_cast<int32_t>(std::strlen(text)));
        data.insert(data.end(), text, text + std::strlen(text));
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
};

// Instance IDs 100 and 102 are placed at path 5 of the same file and path 7 of file 1.
bool Resolve(void*, int32_t instanceID, LocalReference& out)
{
    // Zero has no entry here, yet the null reference in the first test must come out as 0, 0
    // without an error.
    static const std::map<int32_t, LocalReference> places = {{100, {0, 5}}, {102, {1, 7}}};
    auto found = places.find(instanceID);
    if (found == places.end())
        return false;
    out = found->second;
    return true;
}
} // namespace

TEST(DataFileTest, ReferencesAreRewrittenAlongTheTypeTreeAndNothingElse)
{
    TypeTree tree;
    BuildTree(tree);
    // The name's bytes hold an instance ID's value: only the tree says what is a reference.
    Bytes written;
    // The flag and its padding fill bytes 0 to 3, m_Target 4 to 15, the count 16 to 19 and the
    // three list elements 20 to 55. On input the first half of a reference holds the instance ID
    // and the path is 0.
    written.Put<uint8_t>(1).Put<uint8_t>(0).Put<uint16_t>(0).Ref(100, 0).Put<int32_t>(3).Ref(102, 0).Ref(0, 0).Ref(100, 0);
    // A name of four characters, whose bytes equal the instance ID 100 and need no padding.
    written.Put<int32_t>(4).Put<int32_t>(100);
    Bytes expected;
    expected.Put<uint8_t>(1).Put<uint8_t>(0).Put<uint16_t>(0).Ref(0, 5).Put<int32_t>(3).Ref(1, 7).Ref(0, 0).Ref(0, 5);
    expected.Put<int32_t>(4).Put<int32_t>(100);
    std::string error;
    // The rewrite happens in place and keeps the size: instance 100 becomes file 0, path 5, and
    // 102 becomes file 1, path 7.
    ASSERT_TRUE(RewriteReferences(tree, written.data.data(), written.data.size(), &Resolve, nullptr, error)) << error;
    EXPECT_EQ(expected.data, written.data);
}

TEST(DataFileTest, BytesThatDoNotFollowTheTreeOrAnUnplacedObjectFailTheFile)
{
    TypeTree tree;
    BuildTree(tree);
    auto valid = [] {
        Bytes b;
        // Offsets the cases rely on: m_Target at 4, the list's count at 16, its one element at 20
        // and the name's count at 32, 36 bytes in all.
        b.Put<uint32_t>(1).Ref(100, 0).Put<int32_t>(1).Ref(102, 0);
        b.Text("");
        return b;
    };
    // A count of 2 puts the second element at 32, where 4 bytes remain of the 12 it needs. Cutting
    // to 10 bytes leaves m_Target 6 of its 12. The extra integer lies after the name's end at 36,
    // so every field reads well and the leftover itself must be noticed.
    const struct
    {
        const char* what;
        std::function<void(Bytes&)> change;
        const char* error;
    } cases[] = {
        {"an object placed nowhere", [](Bytes& b) { std::memcpy(b.data.data() + 4, "\x2a\0\0\0", 4); },
         "field 'm_Target' refers to an object (instance 42) that has no place in the player data"},
        {"a list longer than the bytes", [](Bytes& b) { std::memcpy(b.data.data() + 16, "\x02\0\0\0", 4); },
         "a reference runs past the object's bytes"},
        {"a negative count", [](Bytes& b) { std::memcpy(b.data.data() + 16, "\xff\xff\xff\xff", 4); },
         "array 'Array' does not follow its tree"},
        {"bytes cut short", [](Bytes& b) { b.data.resize(10); }, "a reference runs past the object's bytes"},
        {"bytes left over", [](Bytes& b) { b.Put<int32_t>(0); }, "the object's bytes do not follow its type tree"},
    };
    {
        // The unchanged object has to pass first; otherwise the failures below could come from the
        // seed rather than from each change.
        Bytes b = valid();
        std::string error;
        ASSERT_TRUE(RewriteReferences(tree, b.data.data(), b.data.size(), &Resolve, nullptr, error)) << error;
    }
    for (const auto& c : cases)
    {
        // Each case needs a fresh object, since both the change and the rewrite alter the bytes.
        Bytes b = valid();
        c.change(b);
        std::string error;
        EXPECT_FALSE(RewriteReferences(tree, b.data.data(), b.data.size(), &Resolve, nullptr, error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.what << ": " << error;
    }
}

// Bounded mutations of a valid object: the walk over bytes it did not make itself may
// refuse them but never reads past them (the sanitizers watch) or loops.
TEST(DataFileTest, MutatedBytesNeverMakeTheWalkReadPastThem)
{
    TypeTree tree;
    BuildTree(tree);
    Bytes seed;
    seed.Put<uint32_t>(1).Ref(100, 0).Put<int32_t>(2).Ref(102, 0).Ref(100, 0);
    seed.Text("walnut");
    // A fixed start value gives the same mutations on every run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, and the remainders taken
        // below would expose them, so they are dropped.
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<uint8_t> bytes = seed.data;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e)
        {
            switch (next() % 3)
            {
            case 0:
                bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
                break;
            case 1:
                // The new length runs from 0 to the current size, so this edit can empty the
                // buffer.
                bytes.resize(next() % (bytes.size() + 1));
                break;
            default:
                bytes.push_back(static_cast<uint8_t>(next()));
                break;
            }
            // Another edit on an empty buffer could take a remainder by zero, so the round goes on
            // with no bytes.
            if (bytes.empty())
                break;
        }
        // A heap copy of exactly the bytes, so that any read past them is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        std::string error;
        // The result is ignored because a mutation may leave a valid object, such as one with a
        // changed letter in its name.
        RewriteReferences(tree, exact.get(), bytes.size(), &Resolve, nullptr, error);
    }
}

TEST(DataFileTest, ScriptFieldsAreLaidOutAsTheScriptDataStoresThem)
{
    ScriptFields fields;
    fields.Bool(true).Int(-2).Text("ash").Reference(nullptr).Floats({0.5f}).Colour(ColorRGBAf(1, 0, 0, 1));
    Bytes expected;
    expected.Put<uint32_t>(1).Put<int32_t>(-2).Text("ash").Ref(0, 0).Put<int32_t>(1).Put(0.5f);
    expected.Put(1.0f).Put(0.0f).Put(0.0f).Put(1.0f);
    EXPECT_EQ(expected.data, fields.Bytes());
    ASSERT_EQ(1u, fields.ReferenceSlots().size());
    // The flag takes 4 bytes, the integer 4 and "ash" 8, which puts the reference at 16. A null
    // reference is still recorded as a slot.
    EXPECT_EQ(16u, fields.ReferenceSlots()[0].first);
}

// Gives each test an empty root named after the process, so that parallel runs stay apart. Data is
// named but not created, which lets a test begin with or without an old build.
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = fs::temp_directory_path() / ("talvo-data-folder-" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        m_Data = (m_Root / "Data").string();
    }
    void TearDown() override { fs::remove_all(m_Root); }

    // The temporary stream closes at the end of the statement, so the text can be read back at
    // once. The folder must already exist.
    static void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A missing file reads as an empty string, so comparing with expected text also catches its
    // absence.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Root))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_Root;
    std::string m_Data;
};

TEST_F(DataFolderTest, ACommittedBuildReplacesTheOldDataWhole)
{
    fs::create_directories(m_Data);
    WriteFile(m_Data + "/level0", "old");
    WriteFile(m_Data + "/stale", "old only");
    {
        // The trailing slash must not change which folder is replaced.
        StagedDataFolder staged(m_Data + "/");
        ASSERT_TRUE(staged.Begin()) << staged.Error();
        EXPECT_NE(m_Data, staged.Path());
        WriteFile(staged.Path() + "/level0", "new");
        // Until the commit the old folder is untouched.
        EXPECT_EQ("old", ReadFile(m_Data + "/level0"));
        ASSERT_TRUE(staged.Commit()) << staged.Error();
    }
    EXPECT_EQ("new", ReadFile(m_Data + "/level0"));
    // A file found just in the old folder must vanish, which tells a replacement from a merge.
    EXPECT_FALSE(fs::exists(m_Data + "/stale"));
    EXPECT_EQ(std::vector<std::string>{"Data"}, Entries());
}

TEST_F(DataFolderTest, ABuildThatStopsPartWayLeavesTheOldDataAndNoStagingFolder)
{
    fs::create_directories(m_Data);
    WriteFile(m_Data + "/level0", "old");
    {
        // Leaving the scope without a commit runs the destructor, which has to remove the staging
        // folder.
        StagedDataFolder staged(m_Data);
        ASSERT_TRUE(staged.Begin());
        WriteFile(staged.Path() + "/level0", "half");
    }
    EXPECT_EQ("old", ReadFile(m_Data + "/level0"));
    EXPECT_EQ(std::vector<std::string>{"Data"}, Entries());

    // A first build has no old folder to keep.
    fs::remove_all(m_Data);
    {
        StagedDataFolder staged(m_Data);
        ASSERT_TRUE(staged.Begin());
    }
    EXPECT_TRUE(Entries().empty());
}

TEST_F(DataFolderTest, AStagingFolderLeftByAnEarlierRunIsStartedAfresh)
{
    StagedDataFolder staged(m_Data);
    // The staging path is known before Begin, which lets the test plant a leftover there.
    fs::create_directories(staged.Path());
    WriteFile(staged.Path() + "/leftover", "x");
    ASSERT_TRUE(staged.Begin());
    EXPECT_TRUE(fs::is_empty(staged.Path()));
    ASSERT_TRUE(staged.Commit());
    // Committing works with no old folder and no files; is_empty throws if Data does not exist, so
    // this checks that too.
    EXPECT_TRUE(fs::is_empty(m_Data));
}
