/*
 * Checks that a reader guided by a stored type tree can load bytes whose layout differs from the
 * type being filled. The usual path is to build a tree and bytes from one struct, then read them
 * into another struct, which asks for its fields by name; the result and the captured log are
 * compared with what is expected. Registered conversions and renames bridge the differences, so
 * the fixture sets them up before each test. The later tests pair healthy trees with bad counts or
 * cut data, and damaged or hand-built trees with plain data, and check that errors are reported in
 * a bounded number of messages.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include <bit>
#include <cstring>
#include <limits>

#include "Runtime/Core/Memory/Tests/LargestAllocationProbe.h"

namespace serialize_test
{
namespace
{
// The variable-length label makes the stored size differ from element to element, so arrays and
// maps of this type cannot be stepped over with a fixed stride. The align after the label puts
// weight back on its boundary.
struct Entry
{
    static const char* GetTypeName() { return "Entry"; }
    EngineString label;
    int32_t weight = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(label, "label");
        transfer.Align();
        transfer.Transfer(weight, "weight");
    }
    friend bool operator==(const Entry& a, const Entry& b) { return a.label == b.label && a.weight == b.weight; }
};

// The layout as an older build wrote it.
struct VersionedV1
{
    // Same type name as VersionedV2, because renames are registered per type name and the one for
    // "Versioned" has to apply when this layout is read into the newer struct.
    static const char* GetTypeName() { return "Versioned"; }
    int32_t m_Int = 0;
    // Has no counterpart in VersionedV2. Being of variable length and stored before m_Count, it
    // makes the position of the fields after it depend on the data, so the reader has to walk its
    // strings.
    std::vector<EngineString> m_Gone;
    int32_t m_Count = 0;
    int16_t m_Small = 0;
    uint16_t m_Wide = 0;
    int32_t m_Enabled = 0;
    int64_t m_Big = 0;
    EngineString m_OldName;
    float m_Removed = 0;
    std::vector<EngineString> m_Strings;
    std::vector<Point> m_Points;
    std::vector<Entry> m_Entries;
    std::map<int32_t, Entry> m_Map;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Gone, "m_Gone");
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Small, "m_Small");
        // Together with m_Small this fills four bytes, so the int after it is aligned without an
        // Align call.
        transfer.Transfer(m_Wide, "m_Wide");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Big, "m_Big");
        transfer.Transfer(m_OldName, "m_OldName");
        transfer.Align();
        transfer.Transfer(m_Removed, "m_Removed");
        transfer.Transfer(m_Strings, "m_Strings");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Entries, "m_Entries");
        transfer.Transfer(m_Map, "m_Map");
    }
};

// The layout of the running build: fields added, removed, renamed and retyped, and
// asked for in another order.
struct VersionedV2
{
    static const char* GetTypeName() { return "Versioned"; }
    int32_t m_Int = 0;
    float m_Count = 0;
    uint64_t m_Small = 0;
    int32_t m_Wide = 0;
    bool m_Enabled = false;
    // SInt64 to int has no registered conversion, so the stored value cannot be taken over and
    // this default must survive the read. A default other than zero tells "left alone" from
    // "zeroed".
    int32_t m_Big = -5;
    EngineString m_Name;
    // Not in the stored layout, so 77 must survive. It is also the target of the rename registered
    // for "Camera"; if that rename leaked into this class, the stored m_Int, 11, would show up
    // here.
    int32_t m_Added = 77;
    std::vector<EngineString> m_Strings;
    std::vector<Point> m_Points;
    std::vector<Entry> m_Entries;
    std::map<int32_t, Entry> m_Map;
    bool storedVersionCurrent = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // VersionedV1 sets no version while this type declares 2, so reading the older layout must
        // give false here.
        storedVersionCurrent = transfer.IsStoredVersionCurrent();
        // Asked for first although it is stored near the end, after several variable-length
        // fields. The reader must find it by name and then go back for m_Int.
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Small, "m_Small");
        transfer.Transfer(m_Wide, "m_Wide");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Big, "m_Big");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Added, "m_Added");
        transfer.Transfer(m_Strings, "m_Strings");
        transfer.Transfer(m_Entries, "m_Entries");
        transfer.Transfer(m_Map, "m_Map");
    }
};

// The values are picked so that a wrong conversion shows: -1 must sign-extend from 16 to 64 bits,
// 0xFFFF must stay 65535, and 7 must become true. The strings have uneven lengths, so padding
// errors would shift whatever follows them.
VersionedV1 MakeV1()
{
    VersionedV1 v;
    v.m_Int = 11;
    v.m_Gone = {EngineString("skipped"), EngineString("as well")};
    v.m_Count = 3;
    v.m_Small = -1;
    v.m_Wide = 0xFFFF;
    v.m_Enabled = 7;
    // This is 2^32, whose low 32 bits are all zero. A reader that merely truncated it would store
    // 0 in the newer m_Big, which the check for -5 would catch.
    v.m_Big = 0x100000000ll;
    v.m_OldName = "renamed";
    v.m_Removed = 9.5f;
    v.m_Strings = {EngineString("a"), EngineString("bcd"), EngineString("efghi")};
    v.m_Points = {Point{1, 2}, Point{3, 4}, Point{5, 6}};
    v.m_Entries = {Entry{EngineString("one"), 1}, Entry{EngineString("three"), 3}, Entry{EngineString("xy"), 2}};
    v.m_Map = {{4, Entry{EngineString("four"), 4}}, {1, Entry{EngineString(""), -1}}};
    return v;
}

class TypeTreeReadTest : public ::testing::Test
{
protected:
    // Runs before every test of the fixture, so the same conversions and renames are registered
    // repeatedly within one process and repetition must not change the outcome.
    void SetUp() override
    {
        RegisterBasicTypeConversions();
        // Arguments are the type name, the stored field name, then the name the current code asks
        // for.
        RegisterRenamedField("Versioned", "m_OldName", "m_Name");
        // A rename of another class must not apply here.
        RegisterRenamedField("Camera", "m_Int", "m_Added");
    }

    // Shared by the native and the byte-swapped test, so both orders must give identical values.
    // Scalars are compared with literals because their types changed; the containers kept their
    // types and are compared with the source directly.
    void ExpectConverted(const VersionedV2& read, const VersionedV1& written)
    {
        EXPECT_EQ(read.m_Int, 11);
        EXPECT_EQ(read.m_Count, 3.0f);
        EXPECT_EQ(read.m_Small, std::numeric_limits<uint64_t>::max());
        EXPECT_EQ(read.m_Wide, 65535);
        EXPECT_TRUE(read.m_Enabled);
        EXPECT_EQ(read.m_Big, -5);
        EXPECT_EQ(read.m_Name, "renamed");
        EXPECT_EQ(read.m_Added, 77);
        EXPECT_EQ(read.m_Strings, written.m_Strings);
        EXPECT_EQ(read.m_Points, written.m_Points);
        EXPECT_EQ(read.m_Entries, written.m_Entries);
        EXPECT_EQ(read.m_Map, written.m_Map);
        EXPECT_FALSE(read.storedVersionCurrent);
    }
};
} // namespace

TEST_F(TypeTreeReadTest, OlderLayoutIsReadByName)
{
    VersionedV1 written = MakeV1();
    TypeTree stored;
    BuildTree(written, stored);
    const Bytes bytes = WriteBytes(written);
    // Blocks of 4 and 16 bytes force values and strings to straddle block edges, while 4096 holds
    // the whole record in one block. The result must not depend on this size.
    for (uint64_t blockSize : {4u, 16u, 4096u})
    {
        SCOPED_TRACE(blockSize);
        LogCapture log;
        VersionedV2 read;
        // A stored array of 3 strings replaces the 5 the object held.
        read.m_Strings.assign(5, EngineString("old"));
        ReadWithTree(stored, bytes, read, 0, nullptr, blockSize);
        ExpectConverted(read, written);
        // Missing, extra, renamed and inconvertible fields are all normal for an older layout and
        // must not be logged.
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(TypeTreeReadTest, SwappedStreamIsReadAgainstItsTree)
{
    VersionedV1 written = MakeV1();
    TypeTree stored;
    BuildTree(written, stored);
    const Bytes bytes = WriteSwappedBytes(written);
    VersionedV2 read;
    // Only the data bytes are swapped. The tree comes straight from BuildTree in native order, so
    // the flag concerns the object stream alone.
    ReadWithTree(stored, bytes, read, kTransferSwapByteOrder);
    ExpectConverted(read, written);
}

TEST_F(TypeTreeReadTest, SameLayoutReadsLikeTheStreamReader)
{
    VersionedV1 written = MakeV1();
    TypeTree stored;
    BuildTree(written, stored);
    const Bytes bytes = WriteBytes(written);
    VersionedV1 read;
    ReadWithTree(stored, bytes, read);
    EXPECT_EQ(read.m_Gone, written.m_Gone);
    EXPECT_EQ(read.m_Removed, 9.5f);
    // The registered rename to m_Name must not get in the way when a type still asks for the field
    // under its stored name.
    EXPECT_EQ(read.m_OldName, "renamed");
    EXPECT_EQ(read.m_Entries, written.m_Entries);
    EXPECT_EQ(read.m_Big, written.m_Big);
}

// Calls the converters directly, one stored value at a time, and checks the result bit for bit.
// Among the rules pinned down: narrowing keeps the low bits (0x12345678 to 0x5678), a stored bool
// byte of 2 stays 2 as an int, 2^32 becomes true although its low half is zero, and 1e300
// overflows a float to infinity.
TEST_F(TypeTreeReadTest, ConversionTable)
{
    struct Case
    {
        const char* stored;
        uint64_t storedBits;
        const char* expected;
        uint64_t expectedBits;
    } cases[] = {
        {"SInt16", 0xFFFF, "UInt64", ~0ull},
        {"UInt16", 0xFFFF, "int", 65535},
        {"SInt8", 0x80, "int", 0xFFFFFF80},
        {"UInt8", 0x80, "SInt16", 0x80},
        {"int", 0x12345678, "UInt16", 0x5678},
        {"unsigned int", 0xFFFFFFFF, "SInt64", 0xFFFFFFFFull},
        {"UInt64", 0x1FFFFFFFFull, "unsigned int", 0xFFFFFFFF},
        {"bool", 0x02, "int", 2},
        {"UInt64", 0x100000000ull, "bool", 1},
        {"int", 0, "bool", 0},
        {"int", 3, "float", std::bit_cast<uint32_t>(3.0f)},
        {"float", std::bit_cast<uint32_t>(1.5f), "double", std::bit_cast<uint64_t>(1.5)},
        {"double", std::bit_cast<uint64_t>(-0.25), "float", std::bit_cast<uint32_t>(-0.25f)},
        {"double", std::bit_cast<uint64_t>(1e300), "float", std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.expected);
        ConversionFunction function = FindConversionFunction(c.stored, c.expected);
        ASSERT_NE(function, nullptr);
        // A one-field tree of the stored type over the stored bytes.
        TypeTree tree;
        tree.SetType(tree.Root(), "Holder");
        tree.SetName(tree.Root(), "Base");
        TypeTreeIterator field = tree.AddChildNode(tree.Root());
        tree.SetType(field, c.stored);
        tree.SetName(field, "value");
        Bytes bytes(8, 0);
        // Copies all eight bytes whatever the stored type's width. A narrower field takes the
        // first ones, which hold the low bits on a little-endian machine.
        std::memcpy(bytes.data(), &c.storedBits, 8);
        MemoryCacheReader cache(bytes.data(), bytes.size());
        TypeTreeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).InitRead(cache, 0, bytes.size());
        ASSERT_EQ(transfer.BeginTransfer("Base", "Holder", nullptr, true), 1);
        ConversionFunction found = nullptr;
        // The name matches but the type does not, so the call must say so and hand back the
        // converter. It has to be the same function the direct lookup found.
        ASSERT_EQ(transfer.BeginTransfer("value", c.expected, &found, false), TypeTreeReadTransfer::kFoundOtherType);
        ASSERT_EQ(found, function);
        // Starts as zero because a converter writes just the width of its target. For SInt8 0x80
        // to int, the low half becomes 0xFFFFFF80 and the upper half must remain zero for the
        // comparison to hold.
        uint64_t result = 0;
        EXPECT_TRUE(found(&result, transfer));
        EXPECT_EQ(result, c.expectedBits);
        // Closes the value field, and the next call closes the root, matching the two
        // BeginTransfer calls above.
        transfer.EndTransfer();
        transfer.EndTransfer();
        transfer.GetCachedReader().End();
    }
    // Pairs with no converter must yield null. The first one is the reason m_Big keeps its default
    // in the versioned tests.
    EXPECT_EQ(FindConversionFunction("SInt64", "int"), nullptr);
    EXPECT_EQ(FindConversionFunction("float", "int"), nullptr);
    EXPECT_NE(FindConversionFunction("double", "float"), nullptr);
}

namespace
{
// Shares the type name "Other" with Current but no field name, and the fixture registers no rename
// for it. Whether the value arrives therefore depends only on the registry given to the single
// read.
struct Stored
{
    static const char* GetTypeName() { return "Other"; }
    int32_t m_Legacy = 5;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Legacy, "m_Legacy");
    }
};

struct Current
{
    static const char* GetTypeName() { return "Other"; }
    int32_t m_Modern = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Modern, "m_Modern");
    }
};
} // namespace

TEST_F(TypeTreeReadTest, PerReadRenamesAndRootNameMismatch)
{
    Stored stored;
    TypeTree tree;
    BuildTree(stored, tree);
    const Bytes bytes = WriteBytes(stored);

    Current withoutRename;
    ReadWithTree(tree, bytes, withoutRename);
    EXPECT_EQ(withoutRename.m_Modern, 0);

    // A local registry, passed to one read instead of being registered globally, so the read above
    // it stays without the rename.
    RenamedFieldRegistry renames;
    renames.Register("Other", "m_Legacy", "m_Modern");
    Current renamed;
    ReadWithTree(tree, bytes, renamed, 0, &renames);
    EXPECT_EQ(renamed.m_Modern, 5);

    // The root is read under whatever name was asked for, after one message.
    MemoryCacheReader cache(bytes.data(), bytes.size());
    TypeTreeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).InitRead(cache, 0, bytes.size());
    // The transfer is driven by hand here, so the registry has to be attached before Transfer
    // starts looking up fields.
    transfer.SetRenamedFieldRegistry(&renames);
    LogCapture log;
    Current other;
    transfer.Transfer(other, "NotBase");
    EXPECT_EQ(other.m_Modern, 5);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "name != m_OldBaseType.Name ()");
}

namespace
{
// Written empty, the three arrays take just their four-byte counts, 12 bytes in all, so the count
// of field n sits at offset 4 * n.
struct Lists
{
    static const char* GetTypeName() { return "Lists"; }
    dynamic_array<int32_t> numbers;
    std::vector<Entry> entries;
    std::vector<EngineString> names;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(entries, "entries");
        transfer.Transfer(names, "names");
    }
};
} // namespace

TEST_F(TypeTreeReadTest, HostileStoredCountsAllocateNothing)
{
    Lists empty;
    TypeTree tree;
    BuildTree(empty, tree);
    for (int field = 0; field < 3; ++field)
    {
        // The largest int, a count whose four-byte elements add up to 2^31 bytes and so overflow a
        // signed 32-bit size, and a negative count.
        for (int32_t count : {0x7FFFFFFF, 0x20000000, -1})
        {
            SCOPED_TRACE(testing::Message() << "field " << field << " count " << count);
            Bytes bytes(12, 0);
            std::memcpy(bytes.data() + 4 * field, &count, 4);
            LogCapture log;
            Lists read;
            // The old element may be kept or dropped when the count is refused, so the check below
            // accepts a size of 0 or 1 but no growth.
            read.names = {EngineString("kept until read")};
            ReadWithTree(tree, bytes, read);
            EXPECT_TRUE(read.numbers.empty());
            EXPECT_TRUE(read.entries.empty());
            EXPECT_LE(read.names.size(), 1u);
            ExpectOneCorruptionReport(log);
        }
    }
}

TEST_F(TypeTreeReadTest, TruncatedDataReadsZerosWithoutCrashing)
{
    VersionedV1 written = MakeV1();
    TypeTree stored;
    BuildTree(written, stored);
    const Bytes bytes = WriteBytes(written);
    // A step of 5 moves the cut through all positions within a four-byte word, so values are split
    // as well as dropped. It starts with no data at all and always leaves at least one byte
    // missing, hence exactly one report per cut.
    for (size_t cut = 0; cut < bytes.size(); cut += 5)
    {
        SCOPED_TRACE(cut);
        const Bytes truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        LogCapture log;
        VersionedV2 read;
        ReadWithTree(stored, truncated, read, 0, nullptr, 16);
        ExpectOneCorruptionReport(log);
    }
}

TEST_F(TypeTreeReadTest, DamagedStoredTreesNeverReadOutsideTheObject)
{
    VersionedV1 written = MakeV1();
    TypeTree stored;
    BuildTree(written, stored);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    stored.WriteBlob(blob);
    const Bytes bytes = WriteBytes(written);

    // Fixed seed: damage one to three bytes of the tree's nodes and read the data with
    // whatever still passes as a tree.
    uint32_t seed = 12345;
    // A linear congruential generator, which keeps a failing round repeatable. The shift drops the
    // low bits, since those have short periods in such a generator modulo 2^32.
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // A node takes 24 bytes in the blob, after two four-byte counts. The damage starts at offset
    // 8, so the counts stay intact and only node fields change.
    const size_t nodeBytes = 24 * stored.GetNodeCount();
    int accepted = 0;
    for (int round = 0; round < 400; ++round)
    {
        // Copied from the healthy blob each round, so damage does not pile up, while the random
        // sequence runs on and varies the rounds.
        dynamic_array<uint8_t> damaged(blob);
        const int changes = 1 + static_cast<int>(next() % 3);
        for (int i = 0; i < changes; ++i)
            damaged[8 + next() % nodeBytes] = static_cast<uint8_t>(next());
        TypeTree tree;
        const uint8_t* cursor = damaged.data();
        LogCapture log;
        if (!tree.ReadBlob(cursor, damaged.data() + damaged.size(), false))
            continue;
        ++accepted;
        VersionedV2 read;
        ReadWithTree(tree, bytes, read, 0, nullptr, 16);
        // Values are not checked, since a damaged tree may legitimately describe other fields.
        // What matters is that the read ends and the log stays short.
        EXPECT_LE(log.Messages().size(), 4u) << round;
    }
    // Guards against a vacuous pass: if ReadBlob turned down every damaged tree, the loop would
    // have read nothing.
    EXPECT_GT(accepted, 0);
}

namespace
{
// A stored layout "list" (an array of elementType, or of no element for null) then
// "value" (int), built by hand so that the element can be one that no healthy tree has.
void BuildListThenValue(TypeTree& tree, const char* elementType, int32_t elementSize)
{
    tree.Reset();
    const TypeTreeIterator root = tree.Root();
    tree.SetType(root, "Stored");
    tree.SetName(root, "Base");
    // -1 marks a variable size, so the reader cannot skip by a fixed amount.
    tree.GetNode(root).m_ByteSize = -1;
    const TypeTreeIterator list = tree.AddChildNode(root);
    tree.SetType(list, "vector");
    tree.SetName(list, "list");
    const TypeTreeIterator array = tree.AddChildNode(list);
    tree.SetType(array, "Array");
    tree.SetName(array, "Array");
    tree.GetNode(array).m_IsArray = 1;
    const TypeTreeIterator size = tree.AddChildNode(array);
    tree.SetType(size, "int");
    tree.SetName(size, "size");
    tree.GetNode(size).m_ByteSize = 4;
    // With null the array node has its size child only, leaving the reader no stored element to
    // measure.
    if (elementType != nullptr)
    {
        const TypeTreeIterator element = tree.AddChildNode(array);
        tree.SetType(element, elementType);
        tree.SetName(element, "data");
        tree.GetNode(element).m_ByteSize = elementSize;
    }
    // Comes after the list, so its offset follows from the list's count and element size; a wrong
    // walk over the list shows up here.
    const TypeTreeIterator value = tree.AddChildNode(root);
    tree.SetType(value, "int");
    tree.SetName(value, "value");
    tree.GetNode(value).m_ByteSize = 4;
}

// Never asks for "list", so the reader must step over it to reach value. The -1 default tells an
// untouched field from one read as 0 or 42.
struct ValueOnly
{
    static const char* GetTypeName() { return "Stored"; }
    int32_t value = -1;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }
};

// Asks for the list as Entry elements, whatever element type the tree stores, which exercises the
// reading path instead of the skipping one.
struct ListAndValue
{
    static const char* GetTypeName() { return "Stored"; }
    std::vector<Entry> list;
    int32_t value = -1;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(list, "list");
        transfer.Transfer(value, "value");
    }
};
} // namespace

// A damaged tree whose array elements take no bytes, or a count that the bytes left
// cannot hold, once made the walk over a skipped array run the stored count (up to
// 2^31 - 1 steps), and an array stored without its element made the reader allocate the
// stored count. Such reads now end as out of range at once: one report, nothing
// allocated for the count, and the fields after the array read as zeros.
TEST_F(TypeTreeReadTest, ArraysThatCannotFitEndTheReadAsOutOfRange)
{
    struct Case
    {
        const char* what;
        const char* elementType;
        int32_t elementSize; // -1: variable, and with no children it takes no bytes
        int32_t count;
        bool readList;
    };
    // The data is 8 bytes, so 4 are left after the count. Two int elements need 8 and just miss;
    // three elements of no bytes are refused too, although their total size is zero.
    const Case cases[] = {
        {"skipped, elements of no bytes, huge count", "Hollow", -1, 0x7FFFFFFF, false},
        {"skipped, elements of no bytes, small count", "Hollow", -1, 3, false},
        {"read, elements of no bytes", "Hollow", -1, 3, true},
        {"skipped, fixed elements beyond the data", "int", 4, 0x7FFFFFFF, false},
        {"skipped, fixed elements just beyond the data", "int", 4, 2, false},
        {"read, array stored without its element", nullptr, 0, 0x7FFFFFFF, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree tree;
        BuildListThenValue(tree, c.elementType, c.elementSize);
        Bytes bytes(8, 0);
        std::memcpy(bytes.data(), &c.count, 4);
        const int32_t value = 42;
        std::memcpy(bytes.data() + 4, &value, 4);
        LogCapture log;
        // Set up before the read so that it covers the allocations made while reading.
        LargestAllocationProbe probe;
        int32_t read = -1;
        if (c.readList)
        {
            ListAndValue target;
            ReadWithTree(tree, bytes, target);
            read = target.value;
            // Never more elements than the bytes left could hold.
            EXPECT_LE(target.list.size(), bytes.size());
        }
        else
        {
            ValueOnly target;
            ReadWithTree(tree, bytes, target);
            read = target.value;
        }
        // Accepts 0 as well as an untouched -1. A 42 would mean the reader carried on past the bad
        // array and found the value as if nothing had happened.
        EXPECT_NE(read, 42);
        ExpectOneCorruptionReport(log);
        // The limit is 8 MiB, far below the nearly 2 GiB that 0x7FFFFFFF elements would need even
        // at one byte apiece.
        EXPECT_TRUE(probe.StayedBelow(8u << 20)) << probe.GetLargest();
    }

    // One element of no bytes is nothing to walk over: the value after it reads.
    TypeTree tree;
    // The counterpart to the refused cases: with a count of 1 the walk takes no bytes, value is
    // read at offset 4, and nothing is logged. It keeps the check on empty elements from becoming
    // too strict.
    BuildListThenValue(tree, "Hollow", -1);
    Bytes bytes(8, 0);
    bytes[0] = 1;
    bytes[4] = 42;
    LogCapture log;
    ValueOnly target;
    ReadWithTree(tree, bytes, target);
    EXPECT_EQ(target.value, 42);
    EXPECT_TRUE(log.Messages().empty());
}
} // namespace serialize_test
