// Reading script data by name against a stored layout: the zoo against its own layout in
// either byte order, data of an older class read into the newer one (fields moved,
// removed, renamed, added and retyped; arrays turned into lists, retyped, reused or
// replaced; references of another class refused), the byte-swapped reads value by value,
// damaged counts and layouts, and mutated data.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestSupport.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace script_data_test
{
namespace
{
// The tests build their own layouts, data and target objects, then judge a read by the fields it
// left and by the counts of logged reports.
class ScriptDataTypeTreeReadTest : public ScriptDataTest
{
protected:
    void SetUp() override
    {
        ScriptDataTest::SetUp();
        // OldDataReadsIntoTheNewClassByName depends on these converters, for instance where a
        // stored int has to fill a float field.
        RegisterBasicTypeConversions();
    }

    // Searches the messages held at the moment of the call, so the count keeps growing until the
    // log is cleared. Tests clear FlaggedLog() just before the reads they want to measure.
    static size_t DepthLimitReports()
    {
        size_t count = 0;
        for (const std::string& error : Errors())
            count += error.find("Serialization depth limit exceeded") != std::string::npos ? 1 : 0;
        return count;
    }
};

// A null string comes back as "<null>", so an expectation of "" fails for null and accepts only a
// real, empty string. The result is a std::string because the characters belong to a temporary
// that dies with the return statement.
std::string Text(System::String* string)
{
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringRef>(string)).c_str() : "<null>";
}

} // namespace

namespace
{
// Sets only the id. The name stays as construction left it, and ExpectOldZooReadIntoNew relies on
// that when it looks for "it".
Game::ZooItem* Item(int32_t id)
{
    Game::ZooItem* item = aot::New<Game::ZooItem>();
    item->id = id;
    return item;
}

} // namespace

// The values are paired with the literals in ExpectOldZooReadIntoNew, so change both together.
// Each is chosen to make a wrong conversion visible instead of landing on the expected result by
// chance.
Game::ZooOld* FillOldZoo(ScriptingObjectRef gameObject)
{
    Game::ZooOld* old = aot::New<Game::ZooOld>();
    old->first = 1;
    old->second = 2;
    old->gone = aot::Array<System::String*>::New(3);
    old->gone->Items()[0] = System::String::New("x");
    old->gone->Items()[1] = System::String::New("yy");
    old->gone->Items()[2] = System::String::New("zzz");
    old->oldName = 5;
    old->asFloat = -7;
    // The low 32 bits are 2, so a read that merely truncated would leave 2 in the int field, not
    // its default of 99.
    old->wide = 0x100000002ll;
    // Negative on purpose: widened without its sign, -3 would arrive as 4294967293.
    old->narrow = -3;
    // 0.1 has no exact binary form, so the check compares against the double narrowed to float,
    // not against the double.
    old->precise = 0.1;
    old->wasBool = true;
    old->notText = 8;
    old->values = aot::Array<int32_t>::New(3);
    old->floats = aot::Array<int32_t>::New(2);
    old->counts = aot::Array<float>::New(3);
    // Gives values 4, 5, 6 and counts 1.5, 2.5, 3.5. Were the floats converted to int, the last
    // count would read 3, but the check wants 0.
    for (int i = 0; i < 3; ++i)
    {
        old->values->Items()[i] = 4 + i;
        old->counts->Items()[i] = 1.5f + static_cast<float>(i);
    }
    old->floats->Items()[0] = 1;
    old->floats->Items()[1] = -2;
    old->single = 9;
    // A game object, while the newer class wants a transform here. The same reference goes into
    // links, to show that a refused element turns null without shortening its array.
    old->link = static_cast<TalvoEngine::Object*>(gameObject);
    old->links = aot::Array<TalvoEngine::Object*>::New(1);
    old->links->Items()[0] = old->link;
    old->path = aot::Array<TalvoEngine::Vector3>::New(2);
    old->path->Items()[0] = {1, 2, 3};
    old->path->Items()[1] = {4, 5, 6};
    old->same = aot::Array<Game::ZooItem*>::New(2);
    old->same->Items()[0] = Item(11);
    old->same->Items()[1] = Item(12);
    // One element, against the three the reading test puts in the target, so the counts differ and
    // the array has to be replaced.
    old->resized = aot::Array<Game::ZooItem*>::New(1);
    old->resized->Items()[0] = Item(13);
    old->item = Item(14);
    return old;
}

// Holds the checks that need only the values. Whether arrays and elements kept their identity is
// left to the caller, which saved the pointers before the read. It returns void because a gtest
// ASSERT returns from the function it stands in.
void ExpectOldZooReadIntoNew(const Game::ZooNew* fresh)
{
    EXPECT_EQ(1, fresh->first) << "fields that swapped places are both read";
    EXPECT_EQ(2, fresh->second);
    // The stored oldName is 5, so any match other than by name would show 5 here.
    EXPECT_EQ(21, fresh->newName) << "a renamed field is a new one: it keeps its default";
    EXPECT_EQ(42, fresh->added);
    EXPECT_EQ(-7.0f, fresh->asFloat) << "int stored, float wanted: converted";
    EXPECT_EQ(99, fresh->wide) << "SInt64 stored, int wanted: no conversion";
    EXPECT_EQ(-3, fresh->narrow) << "int stored, long wanted: sign-extended";
    EXPECT_EQ(static_cast<float>(0.1), fresh->precise);
    EXPECT_EQ(1, fresh->wasBool) << "a bool is a stored UInt8";
    EXPECT_EQ("", Text(fresh->notText)) << "a string stored as another type becomes empty";
    ASSERT_NE(nullptr, fresh->values) << "a list read from a stored array";
    ASSERT_EQ(3, fresh->values->get_Count());
    EXPECT_EQ(6, fresh->values->get_Item(2));
    ASSERT_NE(nullptr, fresh->floats);
    ASSERT_EQ(2, fresh->floats->Length());
    EXPECT_EQ(-2.0f, fresh->floats->Items()[1]) << "int elements converted to float";
    ASSERT_NE(nullptr, fresh->counts);
    ASSERT_EQ(3, fresh->counts->Length()) << "float elements have no conversion to int: the count stays";
    EXPECT_EQ(0, fresh->counts->Items()[2]);
    ASSERT_NE(nullptr, fresh->single);
    EXPECT_EQ(0, fresh->single->Length()) << "a single value stored where an array is wanted";
    EXPECT_EQ(nullptr, fresh->nullArray);
    EXPECT_EQ(nullptr, fresh->link);
    ASSERT_NE(nullptr, fresh->links);
    ASSERT_EQ(1, fresh->links->Length());
    EXPECT_EQ(nullptr, fresh->links->Items()[0]);
    ASSERT_NE(nullptr, fresh->path);
    ASSERT_EQ(2, fresh->path->Length());
    // Looks at the second vector, which comes out right only if the first one consumed exactly its
    // three floats.
    EXPECT_EQ(4, fresh->path->Items()[1].x);
    EXPECT_EQ(6, fresh->path->Items()[1].z);
    ASSERT_NE(nullptr, fresh->same);
    ASSERT_EQ(2, fresh->same->Length());
    EXPECT_EQ(11, fresh->same->Items()[0]->id);
    EXPECT_EQ(12, fresh->same->Items()[1]->id);
    // The second element is null in the target before the read, so this object was created by the
    // read and then filled.
    EXPECT_EQ("it", Text(fresh->same->Items()[1]->name));
    ASSERT_NE(nullptr, fresh->resized);
    ASSERT_EQ(1, fresh->resized->Length());
    EXPECT_EQ(13, fresh->resized->Items()[0]->id);
    ASSERT_NE(nullptr, fresh->item);
    EXPECT_EQ(14, fresh->item->id);
}

TEST_F(ScriptDataTypeTreeReadTest, TheZooReadByNameReadsBackEqualInEitherByteOrder)
{
    ScriptingObjectRef target = GetOrCreateScriptingObject(MakeObject("Target"));
    Game::Zoo* written = aot::New<Game::Zoo>();
    FillZoo(written, target);
    // One tree serves both byte orders: it describes names, types and sizes, and the order is
    // passed separately in the flags.
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(written, tree);
    MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:Zoo", Zoo(), nullptr);
    for (const StoredFields& c : InBothByteOrders(written))
    {
        // With blocks of 16 bytes, larger values such as the 64-byte matrix have to be gathered
        // from several blocks. The cache is passed only in that pass, so reads with and without
        // one are both covered.
        for (const uint64_t blockSize : {uint64_t(4096), uint64_t(16)})
        {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
            // A new object for each pass, so that no value left from an earlier one can satisfy
            // the checks and afterCalls starts afresh.
            Game::Zoo* read = aot::New<Game::Zoo>();
            ReadScriptWithTree(tree, c.bytes, read, blockSize == 16 ? cache : nullptr, c.flags, blockSize);
            ExpectZooRead(read, target);
            EXPECT_EQ(1, read->afterCalls) << "after every field, once";
        }
    }
    EXPECT_EQ(0u, CorruptionReports());
    cache->Release();
}

TEST_F(ScriptDataTypeTreeReadTest, OldDataReadsIntoTheNewClassByName)
{
    GameObject* go = MakeObject("Linked");
    Game::ZooOld* old = FillOldZoo(GetOrCreateScriptingObject(go));
    TypeTree tree(kMemTypeTree);
    // Built from the old instance: the tree must describe the data as stored, not the class it is
    // read into.
    BuildScriptTree(old, tree);
    for (const StoredFields& c : InBothByteOrders(old))
    {
        SCOPED_TRACE(c.name);
        Game::ZooNew* fresh = aot::New<Game::ZooNew>();
        // Taken before the read, since the pointer is what proves later that the array was left
        // alone.
        aot::Array<int32_t>* keptArray = fresh->keptArray;
        // An array of the stored count is updated in place, element objects included.
        fresh->same = aot::Array<Game::ZooItem*>::New(2);
        // Only the first element gets an object, the second stays null, so one read covers both
        // reuse and creation. The id of 0 has to become the stored 11.
        Game::ZooItem* sameFirst = fresh->same->Items()[0] = Item(0);
        aot::Array<Game::ZooItem*>* sameArray = fresh->same;
        fresh->resized = aot::Array<Game::ZooItem*>::New(3);
        aot::Array<Game::ZooItem*>* resizedArray = fresh->resized;
        ReadScriptWithTree(tree, c.bytes, fresh, nullptr, c.flags);

        ExpectOldZooReadIntoNew(fresh);
        EXPECT_EQ(nullptr, fresh->link) << "a game object is no transform";
        EXPECT_EQ(keptArray, fresh->keptArray) << "an array that is not stored keeps its object";
        EXPECT_EQ(sameArray, fresh->same) << "an array of the stored count is kept";
        EXPECT_EQ(sameFirst, fresh->same->Items()[0]) << "and so are its elements";
        EXPECT_NE(resizedArray, fresh->resized);
    }
    EXPECT_EQ(0u, CorruptionReports());
}

TEST_F(ScriptDataTypeTreeReadTest, TheOtherByteOrderIsReversedAtEachWidth)
{
    Game::ZooItem* layout = aot::New<Game::ZooItem>();
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(layout, tree);
    Game::ZooItem* item = aot::New<Game::ZooItem>();
    // Twelve bytes: the id, the length 3, then three letters with a zero that pads them to four.
    // Read as little-endian, the id would be 0x04030201.
    ReadScriptWithTree(tree, SwappedBytes().Raw({1, 2, 3, 4}).Put<int32_t>(3).Raw({'a', 'b', 'c', 0}).Data(), item,
                       nullptr, kTransferSwapByteOrder);
    EXPECT_EQ(0x01020304, item->id) << "the first byte is the most significant";
    EXPECT_EQ("abc", Text(item->name)) << "the length reversed, the letters not";

    // A 32-bit colour keeps its bytes in stream order, in either swapped kind.
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    FillZoo(zoo, nullptr);
    // Four different bytes, because the layout describes the colour as one unsigned int: reversed
    // like an ordinary int, r would come out as 0x40.
    zoo->color32 = {0x10, 0x20, 0x30, 0x40};
    TypeTree zooTree(kMemTypeTree);
    BuildScriptTree(zoo, zooTree);
    const std::vector<uint8_t> swapped = WriteSwapped(zoo);
    Game::Zoo* byName = aot::New<Game::Zoo>();
    ReadScriptWithTree(zooTree, swapped, byName, nullptr, kTransferSwapByteOrder);
    Game::Zoo* streamed = aot::New<Game::Zoo>();
    ReadScript<SwappedStreamReadTransfer>(swapped, streamed);
    for (const Game::Zoo* read : {byName, streamed})
    {
        EXPECT_EQ(0x10, read->color32.r);
        EXPECT_EQ(0x20, read->color32.g);
        EXPECT_EQ(0x30, read->color32.b);
        EXPECT_EQ(0x40, read->color32.a);
        ASSERT_NE(nullptr, read->ints);
        // Left unreversed, a count of 3 would read as 0x03000000, which is 50331648.
        EXPECT_EQ(3, read->ints->Length()) << "the count is reversed like any int";
    }
    EXPECT_EQ(0u, CorruptionReports());
}

TEST_F(ScriptDataTypeTreeReadTest, DamagedCountsAndLayoutsAreReportedWithoutACrash)
{
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    FillZoo(zoo, nullptr);
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(zoo, tree);
    const std::vector<uint8_t> good = WriteScript(zoo);
    // Where the count of `ints` is: the first byte that differs when it is empty.
    zoo->ints = aot::Array<int32_t>::New(0);
    const std::vector<uint8_t> shorter = WriteScript(zoo);
    size_t at = 0;
    // In little-endian data the count 3 is 03 00 00 00 and the count 0 is 00 00 00 00, so the
    // streams part at the count's first byte. This needs a nonzero low byte: with 256 elements
    // `at` would land one byte late.
    while (at < shorter.size() && shorter[at] == good[at])
        ++at;
    ASSERT_LT(at + 4, good.size());
    // Puts the three ints back, so the swapped data has the same layout as `good` and `at` is
    // valid in both.
    FillZoo(zoo, nullptr);
    const std::vector<uint8_t> goodSwapped = WriteSwapped(zoo);
    enum Reader
    {
        kByName,
        kByNameSwapped,
        kStreamedSwapped
    };
    // The largest int, then -1 when taken as signed, then a count whose size in bytes, 0x40000000
    // times 4, is 2 to the 32nd and wraps to 0 in 32 bits.
    for (const uint32_t count : {0x7fffffffu, 0xffffffffu, 0x40000000u})
    {
        for (const Reader reader : {kByName, kByNameSwapped, kStreamedSwapped})
        {
            SCOPED_TRACE(std::to_string(count) + " read " + std::to_string(reader));
            std::vector<uint8_t> damaged = reader == kByName ? good : goodSwapped;
            uint32_t stored = count;
            // Stored reversed for the swapping readers, so that after their own reversal all three
            // readers meet the same count.
            if (reader != kByName)
                ReverseBytes(stored);
            std::memcpy(damaged.data() + at, &stored, 4);
            Game::Zoo* read = aot::New<Game::Zoo>();
            if (reader == kStreamedSwapped)
                ReadScript<SwappedStreamReadTransfer>(damaged, read);
            else
                ReadScriptWithTree(tree, damaged, read, nullptr, reader == kByName ? 0 : kTransferSwapByteOrder);
            EXPECT_NE(0u, CorruptionReports()) << "the damage is reported";
            EXPECT_EQ(0x11223344, read->number) << "what comes before it is read";
            ASSERT_NE(nullptr, read->ints);
            EXPECT_EQ(0, read->ints->Length()) << "nothing is sized by a refused count";
        }
    }

    // A stored node of an absurd size, either way.
    for (const int32_t size : {0x7fffff00, -5})
    {
        SCOPED_TRACE(size);
        TypeTree damaged(kMemTypeTree);
        // Rebuilt for each size, as the loop below writes into the tree itself.
        BuildScriptTree(zoo, damaged);
        for (TypeTreeIterator child = damaged.Root().Children(); !child.IsNull(); child = child.Next())
        {
            // Only the layout is damaged here; the data stays good. Of the two sizes, -5 is
            // negative without being the -1 that marks a variable size.
            if (std::string(child.Name()) == "number")
                damaged.GetNode(child).m_ByteSize = size;
        }
        Game::Zoo* read = aot::New<Game::Zoo>();
        ReadScriptWithTree(damaged, good, read);
        EXPECT_NE(0u, CorruptionReports());
        EXPECT_TRUE(read->flag) << "what comes before it is read";
    }
}

TEST_F(ScriptDataTypeTreeReadTest, TheSwappedKindBuildsItsListForEveryObject)
{
    Game::ZooCycle* cycle = aot::New<Game::ZooCycle>();
    const std::vector<uint8_t> bytes = WriteSwapped(cycle);
    MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:ZooCycle", GameClass("ZooCycle"), nullptr);
    // WriteSwapped has already walked the class, so the log is emptied to count the reads alone.
    FlaggedLog().clear();
    // The cache is passed on purpose: the second read repeats the reports even though it is given
    // the same cache.
    ReadScript<SwappedStreamReadTransfer>(bytes, aot::New<Game::ZooCycle>(), cache);
    const size_t once = DepthLimitReports();
    EXPECT_NE(0u, once);
    ReadScript<SwappedStreamReadTransfer>(bytes, aot::New<Game::ZooCycle>(), cache);
    EXPECT_EQ(2 * once, DepthLimitReports()) << "the depth message comes again with each object";

    // The cached kinds build once.
    FlaggedLog().clear();
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(cycle, tree);
    // The first use of the cache by a cached kind. Whatever this write and the tree build report
    // is cleared below, leaving only the two reads to be counted.
    const std::vector<uint8_t> native = WriteScript(cycle, cache);
    FlaggedLog().clear();
    ReadScriptWithTree(tree, native, aot::New<Game::ZooCycle>(), cache);
    ReadScriptWithTree(tree, native, aot::New<Game::ZooCycle>(), cache);
    EXPECT_EQ(0u, DepthLimitReports());
    cache->Release();
}

// There are no expectations on values: a round passes by finishing. The fixed random seed repeats
// the same inputs on every run, so a failing round can be reproduced.
TEST_F(ScriptDataTypeTreeReadTest, MutatedDataAndLayoutsNeverCrashInEitherByteOrder)
{
    ScriptingObjectRef target = GetOrCreateScriptingObject(MakeObject("Target"));
    Game::Zoo* written = aot::New<Game::Zoo>();
    FillZoo(written, target);
    const std::vector<uint8_t> seed = WriteScript(written);
    std::mt19937 random(4321);
    // The length is given because the first character is a zero; without it the string would end
    // there and be empty.
    const std::string alphabet("\x00\x01\x7f\x80\xff", 5);
    const int32_t sizes[] = {-2, -1, 0, 1, 3, 4, 0x7fffffff};
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> input = seed;
        MutateFuzzInput(input, random, alphabet);
        // Built anew each round, so a size damaged in one round does not carry over into the next.
        TypeTree tree(kMemTypeTree);
        BuildScriptTree(written, tree);
        if (round % 3 == 0)
        {
            // Every third round damages the layout along with the data; the others pair mutated
            // data with an intact tree.
            TypeTreeNode& node = tree.GetNode(static_cast<uint32_t>(random() % tree.GetNodeCount()));
            node.m_ByteSize = sizes[random() % std::size(sizes)];
        }
        Game::Zoo* read = aot::New<Game::Zoo>();
        ReadScriptWithTree(tree, input, read, nullptr, 0, 64);
        // Reads into the same object again, so this pass starts from whatever arrays and objects
        // the first one left.
        ReadScriptWithTree(tree, input, read, nullptr, kTransferSwapByteOrder, 64);
    }
    // Damaged input may well be reported, and this test does not judge what was logged.
    log.messages.clear();
}
} // namespace script_data_test
