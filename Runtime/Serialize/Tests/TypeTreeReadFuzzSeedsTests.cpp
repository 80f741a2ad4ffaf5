#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialize/Tests/Fuzz/TypeTreeReadFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace serialize_test
{
namespace
{
// The record as an older build stored it: a field under its old name, fields of other
// types, one the record no longer has, and none of the newer ones.
struct FuzzRecordV1
{
    static const char* GetTypeName() { return "FuzzRecord"; }
    int16_t oldCount = 7;
    int32_t scale = 3;
    float precise = 0.5f;
    EngineString retired = "gone";
    std::vector<EngineString> names = {EngineString("a"), EngineString("bc")};
    std::vector<TypeTreeFuzzEntry> entries;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(oldCount, "oldCount");
        transfer.Align();
        transfer.Transfer(scale, "scale");
        transfer.Transfer(precise, "precise");
        transfer.Transfer(retired, "retired");
        transfer.Align();
        transfer.Transfer(names, "names");
        transfer.Transfer(entries, "entries");
    }
};

TypeTreeFuzzRecord SampleRecord()
{
    TypeTreeFuzzRecord record;
    record.count = 3;
    record.scale = 2.5f;
    record.precise = -1.25;
    record.enabled = true;
    record.flags = 0x81;
    record.small = -2;
    record.wide = 0x1122334455667788ull;
    record.name = "fuzz";
    record.position = Vector3f(1, 2, 3);
    record.tint = ColorRGBAf(0.5f, 0.25f, 1, 1);
    record.numbers = {1, -1, 65536};
    record.names = {EngineString("x"), EngineString("yz")};
    TypeTreeFuzzEntry entry;
    entry.label = "first";
    entry.weight = 9;
    entry.samples = {0.5f, 1.5f};
    record.entries = {entry, entry};
    record.lookup = {{1, EngineString("one")}, {2, EngineString("two")}};
    record.blob = {1, 2, 3, 4, 5};
    return record;
}

// Options byte, stored tree, object bytes: the entry's input.
template <class T>
Bytes EntryInput(T& value, bool swapped)
{
    TypeTree tree;
    BuildTree(value, tree);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    tree.WriteBlob(blob);
    if (swapped)
    {
        // The blob as a big-endian writer stores it: each count and node field reversed.
        auto reverse = [&blob](size_t at, size_t width) { std::reverse(blob.data() + at, blob.data() + at + width); };
        int32_t count = 0;
        std::memcpy(&count, blob.data(), 4);
        reverse(0, 4);
        reverse(4, 4);
        for (int32_t i = 0; i < count; ++i)
        {
            const size_t node = 8 + 24 * static_cast<size_t>(i);
            reverse(node, 2);
            for (size_t field = 4; field < 24; field += 4)
                reverse(node + field, 4);
        }
    }
    Bytes input{static_cast<uint8_t>(swapped ? 1 : 0)};
    input.insert(input.end(), blob.begin(), blob.end());
    const Bytes data = swapped ? WriteSwappedBytes(value) : WriteBytes(value);
    input.insert(input.end(), data.begin(), data.end());
    return input;
}

// Reads an entry input back the way the entry does.
TypeTreeFuzzRecord ReadEntryInput(const Bytes& input)
{
    const bool swapped = (input[0] & 1) != 0;
    const uint8_t* cursor = input.data() + 1;
    const uint8_t* end = input.data() + input.size();
    TypeTree tree;
    EXPECT_TRUE(tree.ReadBlob(cursor, end, swapped));
    const Bytes data(cursor, end);
    TypeTreeFuzzRecord record;
    ReadWithTree(tree, data, record, swapped ? kTransferSwapByteOrder : 0);
    return record;
}
} // namespace

// The seed corpus of the type-tree reader's fuzz entry (Tests/Fuzz/Corpus/TypeTreeRead;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): the current layout in both byte orders, an
// older layout, and the damaged tree whose empty elements once made the walk spin.
TEST(TypeTreeReadFuzzSeeds, SeedsReadBackAndAreWritten)
{
    RegisterBasicTypeConversions();
    RegisterRenamedField("FuzzRecord", "oldCount", "count");
    FuzzSeeds seeds("Runtime/Serialize", "TypeTreeRead");
    TypeTreeFuzzRecord record = SampleRecord();
    for (bool swapped : {false, true})
    {
        const Bytes input = EntryInput(record, swapped);
        const TypeTreeFuzzRecord read = ReadEntryInput(input);
        EXPECT_EQ(read.wide, record.wide) << swapped;
        EXPECT_EQ(read.lookup, record.lookup) << swapped;
        EXPECT_EQ(read.blob, record.blob) << swapped;
        ASSERT_EQ(read.entries.size(), 2u);
        EXPECT_EQ(read.entries[1].samples, record.entries[1].samples);
        seeds.Add(swapped ? "current-swapped" : "current", input);
    }
    FuzzRecordV1 old;
    const Bytes oldInput = EntryInput(old, false);
    const TypeTreeFuzzRecord fromOld = ReadEntryInput(oldInput);
    EXPECT_EQ(fromOld.count, 7);
    EXPECT_EQ(fromOld.scale, 3.0f);
    seeds.Add("older-layout", oldInput);

    // A damaged tree: "numbers" holds elements stored as taking no bytes, with a huge
    // count, before "count" (the walk over it once ran the whole count).
    TypeTree tree;
    const TypeTreeIterator root = tree.Root();
    tree.SetType(root, "FuzzRecord");
    tree.SetName(root, "Base");
    tree.GetNode(root).m_ByteSize = -1;
    auto add = [&tree](TypeTreeIterator parent, const char* type, const char* name, int32_t size) {
        const TypeTreeIterator node = tree.AddChildNode(parent);
        tree.SetType(node, type);
        tree.SetName(node, name);
        tree.GetNode(node).m_ByteSize = size;
        return node;
    };
    const TypeTreeIterator numbers = add(root, "vector", "numbers", -1);
    const TypeTreeIterator array = add(numbers, "Array", "Array", -1);
    tree.GetNode(array).m_IsArray = 1;
    add(array, "int", "size", 4);
    add(array, "Hollow", "data", -1);
    add(root, "int", "count", 4);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    tree.WriteBlob(blob);
    Bytes damaged{0};
    damaged.insert(damaged.end(), blob.begin(), blob.end());
    for (uint32_t word : {0x7FFFFFFFu, 42u})
        damaged.insert(damaged.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
    LogCapture log;
    EXPECT_EQ(ReadEntryInput(damaged).count, 0);
    ExpectOneCorruptionReport(log);
    seeds.Add("damaged-hollow-elements", damaged);
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace serialize_test
