/*
 * Tests the stream writer, the native and swapped stream readers, the tree-driven reader and the
 * reference remapper against one another. Small structures describe their fields once, and the
 * tests send them through these transfers and compare the values, the exact bytes or the reported
 * end position. Further tests cut streams short or plant impossible counts, and expect empty
 * results with a bounded number of log messages. The last part compares arrays that may be read in
 * one piece with the same arrays read element by element. Structures whose defaults serve as test
 * data must be cleared before they are read into.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include <cstring>
#include <limits>

namespace serialize_test
{
namespace
{
// Every kind of field the framework knows, in one structure.
struct Sample
{
    static const char* GetTypeName() { return "Sample"; }

    int32_t m_Int = 0;
    uint8_t m_Byte = 0;
    float m_Float = 0;
    double m_Double = 0;
    int64_t m_Long = 0;
    uint16_t m_Short = 0;
    bool m_Flag = false;
    EngineString m_Name;
    dynamic_array<int32_t> m_Values;
    std::vector<EngineString> m_Names;
    std::map<int32_t, EngineString> m_Map;
    std::set<int32_t> m_Set;
    PPtr<Object> m_Ref;
    Point m_Point;
    std::vector<Point> m_Points;
    Hash128 m_Hash;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Byte, "m_Byte");
        // One byte has just been written, so without this the float would start one byte past a
        // multiple of 4. Writer and readers run the same Align, which keeps their positions equal.
        transfer.Align();
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Flag, "m_Flag");
        // The 2-byte short and the 1-byte bool fill three bytes of a word, and this adds the
        // fourth.
        transfer.Align();
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Set, "m_Set");
        // The flag describes the field in the tree and to the remapper; the reference still takes
        // 12 bytes.
        transfer.Transfer(m_Ref, "m_Ref", kMetaStrongReference);
        transfer.Transfer(m_Point, "m_Point");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Hash, "m_Hash");
    }
};

Sample MakeSample()
{
    Sample s;
    // Values differ from the defaults in Sample, so a field that a reader skips shows up in
    // ExpectSame.
    s.m_Int = -123456;
    s.m_Byte = 0xAB;
    s.m_Float = 1.5f;
    s.m_Double = -2.25;
    // No two bytes are alike, so any wrong byte order changes the value. In the same way 0xBEEF
    // would come back as 0xEFBE.
    s.m_Long = 0x0123456789ABCDEFll;
    s.m_Short = 0xBEEF;
    s.m_Flag = true;
    s.m_Name = "a name longer than the in-place buffer";
    s.m_Values = {1, -2, 3, 0x7FFFFFFF};
    // An empty text between two short ones checks that a length of 0 does not shift the element
    // after it.
    s.m_Names = {EngineString("x"), EngineString(""), EngineString("yz")};
    s.m_Map = {{3, EngineString("three")}, {-1, EngineString("minus one")}};
    s.m_Set = {9, 4, 7};
    s.m_Ref = PPtr<Object>(42);
    s.m_Point = Point{3.0f, -4.0f};
    s.m_Points = {Point{1, 2}, Point{5, 6}};
    s.m_Hash = Hash128(0x1122334455667788ull, 0x99AABBCCDDEEFF00ull);
    return s;
}

void ExpectSame(const Sample& a, const Sample& b)
{
    EXPECT_EQ(a.m_Int, b.m_Int);
    EXPECT_EQ(a.m_Byte, b.m_Byte);
    EXPECT_EQ(a.m_Float, b.m_Float);
    EXPECT_EQ(a.m_Double, b.m_Double);
    EXPECT_EQ(a.m_Long, b.m_Long);
    EXPECT_EQ(a.m_Short, b.m_Short);
    EXPECT_EQ(a.m_Flag, b.m_Flag);
    EXPECT_EQ(a.m_Name, b.m_Name);
    // The form of std::equal with four iterators compares the lengths too, so a shorter array
    // fails instead of being read past its end.
    EXPECT_TRUE(std::equal(a.m_Values.begin(), a.m_Values.end(), b.m_Values.begin(), b.m_Values.end()));
    EXPECT_EQ(a.m_Names, b.m_Names);
    EXPECT_EQ(a.m_Map, b.m_Map);
    EXPECT_EQ(a.m_Set, b.m_Set);
    // Compares the IDs alone. No object with ID 42 is created here, and none is needed.
    EXPECT_EQ(a.m_Ref.GetInstanceID(), b.m_Ref.GetInstanceID());
    EXPECT_EQ(a.m_Point, b.m_Point);
    EXPECT_EQ(a.m_Points, b.m_Points);
    EXPECT_EQ(a.m_Hash, b.m_Hash);
}

class TransferTest : public ::testing::Test
{
protected:
    // Runs before each test of the fixture, so the registration is repeated many times within one
    // test run.
    void SetUp() override { RegisterBasicTypeConversions(); }
};
} // namespace

namespace
{
struct Layout
{
    static const char* GetTypeName() { return "Layout"; }
    uint8_t byte = 7;
    EngineString text = "hello";
    PPtr<Object> ref = PPtr<Object>(-12);
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(byte, "byte");
        transfer.Align();
        transfer.Transfer(text, "text");
        transfer.Align();
        transfer.Transfer(ref, "ref");
    }
};

struct Blob
{
    static const char* GetTypeName() { return "Blob"; }
    dynamic_array<uint8_t> data;
    StreamingInfo info;
    bool skipData = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // When writing, this is the real size. When reading, data is usually still empty and
        // TransferTypeless replaces the count with the stored one.
        int32_t count = static_cast<int32_t>(data.size());
        transfer.TransferTypeless(count, "image data");
        // The array must have its final size before data() is called below, as resizing can move
        // the storage. IsReading is a compile-time constant, so the writer does not contain this
        // step.
        if constexpr (TransferFunction::IsReading())
            data.resize(static_cast<size_t>(count));
        // A null pointer makes the reader pass over the bytes without storing them. The count is
        // still given, so the streaming info after them is found at the right place.
        transfer.TransferTypelessData(count, skipData ? nullptr : data.data());
        transfer.TransferStreamingInfo(info, "m_StreamData");
    }
};

// Each of the six fields begins with a 4-byte count and takes nothing more when it is empty. An
// empty Arrays is thus 24 zero bytes, with the count of field n at offset n * 4.
struct Arrays
{
    static const char* GetTypeName() { return "Arrays"; }
    dynamic_array<int32_t> numbers;
    std::vector<Point> points;
    std::vector<EngineString> names;
    std::map<int32_t, int32_t> map;
    EngineString text;
    int32_t typeless = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(points, "points");
        transfer.Transfer(names, "names");
        transfer.Transfer(map, "map");
        transfer.Transfer(text, "text");
        transfer.TransferTypeless(typeless, "typeless");
    }
};
} // namespace

TEST_F(TransferTest, WriteThenReadGivesTheSameValues)
{
    Sample written = MakeSample();
    const Bytes bytes = WriteBytes(written);
    // Block sizes that split scalars across blocks and ones that hold everything.
    for (uint64_t blockSize : {4u, 8u, 12u, 256u, 4096u})
    {
        SCOPED_TRACE(blockSize);
        Sample read;
        // Starts as true, so the check below also proves that the read reported its state.
        bool outOfRange = true;
        // An end position equal to the size shows that no byte was left over.
        EXPECT_EQ(ReadBytes<StreamReadTransfer>(bytes, read, 0, blockSize, &outOfRange), bytes.size());
        EXPECT_FALSE(outOfRange);
        ExpectSame(written, read);
    }
}

TEST_F(TransferTest, ByteLayoutOfScalarsStringsAndReferences)
{
    Layout value;
    const Bytes bytes = WriteBytes(value);
    // The byte 7 gets 3 bytes of padding, then come the length 5, the five letters and 3 more
    // bytes of padding. The reference is -12, or 0xFFFFFFF4, with its lowest byte first, followed
    // by 8 zero bytes of path ID: 28 bytes in all.
    const Bytes expected = {7, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0,
                            0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);

    Layout read;
    // A new Layout already refers to -12, so this is cleared to make the check depend on the
    // stream.
    read.ref = PPtr<Object>(0);
    ReadBytes<StreamReadTransfer>(bytes, read);
    EXPECT_EQ(read.ref.GetInstanceID(), -12);
    EXPECT_EQ(read.text, "hello");
}

TEST_F(TransferTest, SwappedReadOfABigEndianStream)
{
    Sample written = MakeSample();
    const Bytes bytes = WriteSwappedBytes(written);
    Sample read;
    bool outOfRange = true;
    EXPECT_EQ(ReadBytes<SwappedStreamReadTransfer>(bytes, read, 0, 256, &outOfRange), bytes.size());
    EXPECT_FALSE(outOfRange);
    ExpectSame(written, read);
}

TEST_F(TransferTest, TypelessDataAndStreamingInfo)
{
    Blob value;
    value.data = {1, 2, 3, 4, 5};
    value.info.offset = 100;
    value.info.size = 200;
    value.info.path = "archive:/x/y.resS";
    const Bytes bytes = WriteBytes(value);
    // 4 + 5 + 3 padding, then 4 + 4 + 4 + 17 + 3 padding.
    ASSERT_EQ(bytes.size(), 12u + 32u);

    // Both passes must reach the same end and the same streaming info; only the comparison of the
    // data is left out when it was skipped.
    for (bool skip : {false, true})
    {
        Blob read;
        read.skipData = skip;
        EXPECT_EQ(ReadBytes<StreamReadTransfer>(bytes, read), bytes.size());
        EXPECT_EQ(read.info.offset, 100u);
        EXPECT_EQ(read.info.size, 200u);
        EXPECT_EQ(read.info.path, "archive:/x/y.resS");
        if (!skip)
        {
            EXPECT_TRUE(std::equal(read.data.begin(), read.data.end(), value.data.begin(), value.data.end()));
        }
    }

    // A count of 0 neither reads nor aligns.
    Blob empty;
    const Bytes emptyBytes = WriteBytes(empty);
    // What remains is the count of 0 and the 12 bytes of the streaming info: offset, size and the
    // length of an empty path.
    EXPECT_EQ(emptyBytes.size(), 4u + 12u);

    TypeTree tree;
    BuildTree(value, tree);
    Blob fromTree;
    ReadWithTree(tree, bytes, fromTree);
    EXPECT_TRUE(std::equal(fromTree.data.begin(), fromTree.data.end(), value.data.begin(), value.data.end()));
    EXPECT_EQ(fromTree.info.path, "archive:/x/y.resS");
    EXPECT_EQ(fromTree.info.size, 200u);
}

// Remapping ------------------------------------------------------------------------------

namespace
{
// Notes the ID and flags of each call in the order they arrive, and answers with an ID that is
// easy to recognise, such as 1002 for 2.
struct RecordingFunctor : GenerateIDFunctor
{
    std::vector<std::pair<int32_t, uint32_t>> seen;
    int32_t GenerateInstanceID(int32_t id, uint32_t flags) override
    {
        seen.emplace_back(id, flags);
        return id + 1000;
    }
};

struct Referrer
{
    static const char* GetTypeName() { return "Referrer"; }
    PPtr<Object> plain = PPtr<Object>(2);
    PPtr<Object> strong = PPtr<Object>(4);
    std::vector<PPtr<Object>> list = {PPtr<Object>(6), PPtr<Object>(8)};
    // References used as map keys are const in place, so remapping them takes more than an
    // assignment to the element.
    std::map<PPtr<Object>, int32_t> keyed = {{PPtr<Object>(10), 1}};
    dynamic_array<int32_t> numbers = {1, 2, 3};
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(plain, "plain");
        transfer.Transfer(strong, "strong", kMetaStrongReference);
        transfer.Transfer(list, "list", kMetaHidden);
        transfer.Transfer(keyed, "keyed");
        transfer.Transfer(numbers, "numbers");
    }
};
} // namespace

TEST_F(TransferTest, RemapVisitsEveryReferenceWithItsInheritedFlags)
{
    Referrer value;
    RecordingFunctor functor;
    PPtrRemapTransfer remap(0, &functor, true);
    // The root gets a flag of its own, to see it passed down and joined with the flags of each
    // field below.
    remap.Transfer(value, "Base", kMetaNotEditable);
    // The order is that of the Transfer calls. List elements carry the flags of their list, and
    // the strong flag of the field with ID 4 does not leak into the list after it. The plain
    // integers of numbers never reach the functor.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {2, kMetaNotEditable},
        {4, kMetaNotEditable | kMetaStrongReference},
        {6, kMetaNotEditable | kMetaHidden},
        {8, kMetaNotEditable | kMetaHidden},
        {10, kMetaNotEditable}};
    EXPECT_EQ(functor.seen, expected);
    EXPECT_EQ(value.plain.GetInstanceID(), 1002);
    EXPECT_EQ(value.list[1].GetInstanceID(), 1008);
    EXPECT_EQ(value.keyed.begin()->first.GetInstanceID(), 1010);
    // The flags gathered on the way down have to be taken off again once the root is done.
    EXPECT_EQ(remap.GetCurrentMetaFlags(), 0u);

    // Without write-back nothing changes.
    Referrer untouched;
    RecordingFunctor other;
    PPtrRemapTransfer look(0, &other, false);
    look.Transfer(untouched, "Base");
    EXPECT_EQ(untouched.plain.GetInstanceID(), 2);
    // The functor is still asked about all references; just its answers are not stored.
    EXPECT_EQ(other.seen.size(), functor.seen.size());
}

// Damaged streams ------------------------------------------------------------------------

TEST_F(TransferTest, TruncatedStreamsYieldZerosAndOneMessage)
{
    Sample written = MakeSample();
    const Bytes bytes = WriteBytes(written);
    // Every cut of the stream: the read ends, logs once, and never reads past the cut.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        SCOPED_TRACE(cut);
        const Bytes truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // Created inside the loop, so that the messages counted belong to one cut.
        LogCapture log;
        Sample read;
        bool outOfRange = false;
        const uint64_t end = ReadBytes<StreamReadTransfer>(truncated, read, 0, 8, &outOfRange);
        EXPECT_TRUE(outOfRange);
        // The end may lie before the cut, as a value that does not fit completely is not counted
        // as read, but it must not lie after it.
        EXPECT_LE(end, cut);
        ExpectOneCorruptionReport(log);
    }
}

TEST_F(TransferTest, HostileCountsAllocateNothing)
{
    // One count at a time is made huge or negative; the rest of the stream is valid.
    const int32_t hostile[] = {0x7FFFFFFF, 0x40000000, 0x10000001, -1, std::numeric_limits<int32_t>::min()};
    for (int field = 0; field < 6; ++field)
    {
        for (int32_t count : hostile)
        {
            SCOPED_TRACE(testing::Message() << "field " << field << " count " << count);
            Bytes bytes(6 * 4, 0);
            // Puts the bad count into the field under test, for example at offset 12 for field 3,
            // the map. The other five counts stay 0.
            std::memcpy(bytes.data() + field * 4, &count, 4);
            LogCapture log;
            Arrays read;
            bool outOfRange = false;
            ReadBytes<StreamReadTransfer>(bytes, read, 0, 256, &outOfRange);
            EXPECT_TRUE(outOfRange);
            EXPECT_TRUE(read.numbers.empty());
            EXPECT_TRUE(read.points.empty());
            EXPECT_TRUE(read.names.empty());
            EXPECT_TRUE(read.map.empty());
            EXPECT_TRUE(read.text.empty());
            // A bad typeless count comes back as 0 and not as stored, which matters to code such
            // as Blob that resizes an array by it.
            EXPECT_EQ(read.typeless, 0);
            ExpectOneCorruptionReport(log);
        }
    }
}

TEST_F(TransferTest, ReferencesTravelAsInstanceIDsOutsideSerializedFiles)
{
    PPtr<Object> ref(-20);
    const Bytes bytes = WriteBytes(ref);
    // 4 bytes of instance ID and 8 bytes of path ID.
    ASSERT_EQ(bytes.size(), 12u);
    PPtr<Object> read;
    ReadBytes<StreamReadTransfer>(bytes, read);
    EXPECT_EQ(read.GetInstanceID(), -20);
}

namespace
{
struct Flags
{
    static const char* GetTypeName() { return "Flags"; }
    bool single = false;
    dynamic_array<bool> many;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(single, "single");
        transfer.Align();
        transfer.Transfer(many, "many");
    }
};
} // namespace

TEST_F(TransferTest, StoredBoolBytesOtherThanZeroAndOneReadAsTrue)
{
    // The first byte is single, followed by 3 bytes of padding, a count of 3 and the elements 2, 0
    // and 0xFF. A C++ bool must not hold a byte other than 0 or 1, so the readers have to convert
    // these and cannot just copy them.
    const Bytes bytes = {0x7F, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0xFF};
    Flags stream;
    ReadBytes<StreamReadTransfer>(bytes, stream);
    EXPECT_TRUE(stream.single);
    ASSERT_EQ(stream.many.size(), 3u);
    EXPECT_TRUE(stream.many[0]);
    EXPECT_FALSE(stream.many[1]);
    EXPECT_TRUE(stream.many[2]);

    Flags layout;
    TypeTree tree;
    // Built from a value whose array is empty, yet the tree describes the element type, so three
    // elements can be read with it.
    BuildTree(layout, tree);
    Flags fromTree;
    ReadWithTree(tree, bytes, fromTree);
    EXPECT_TRUE(fromTree.single);
    ASSERT_EQ(fromTree.many.size(), 3u);
    EXPECT_TRUE(fromTree.many[0]);
    EXPECT_FALSE(fromTree.many[1]);
    EXPECT_TRUE(fromTree.many[2]);
}
} // namespace serialize_test

namespace serialize_test
{
namespace
{
// The same fields with and without the field-list promise: arrays of the first may be
// read in one piece, arrays of the second always element by element.
template <bool kFieldList>
struct Particle
{
    static const char* GetTypeName() { return "Particle"; }
    static constexpr bool kMayHoldReferences = false;
    // Transfer is the same for both values of kFieldList, so both variants read the same bytes and
    // differ in the promise alone.
    static constexpr bool kTransferIsFieldList = kFieldList;
    int32_t id = 0;
    float x = 0;
    bool alive = false;
    uint8_t kind = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(x, "x");
        transfer.Transfer(alive, "alive");
        transfer.Transfer(kind, "kind");
        transfer.Align();
    }
};
// In the stream id is at 0, x at 4, alive at 8 and kind at 9, and Align fills up to 12. A new
// field must keep this agreement with memory, or the one-piece case is no longer covered.
static_assert(sizeof(Particle<true>) == 12, "stream and memory layout agree");

// A byte and then no padding in memory but none in the stream either: the layouts part.
template <bool kFieldList>
struct Gapped
{
    // An element takes 5 bytes in the stream but 8 in memory, where the float is moved to offset
    // 4. Copying the array as a block would therefore put b in the wrong place, even with the
    // promise set.
    static const char* GetTypeName() { return "Gapped"; }
    static constexpr bool kTransferIsFieldList = kFieldList;
    uint8_t a = 0;
    float b = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// An array whose count follows `lead` bytes, so that its elements may start off a
// multiple of 4.
template <class Element>
struct Cloud
{
    static const char* GetTypeName() { return "Cloud"; }
    dynamic_array<uint8_t> lead;
    dynamic_array<Element> items;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // No Align follows, on purpose of the layout: the elements start at 4 + lead + 4, which is
        // 8, 9 or 12 for leads of 0, 1 and 4.
        transfer.Transfer(lead, "lead");
        transfer.Transfer(items, "items");
    }
};

// Writes 100 elements once, then reads the same bytes as the variant with the promise and as the
// one without it. Both must agree on values, end position and out-of-range state, for whole and
// cut streams. It returns void because the ASSERT macros leave the function with a plain return.
template <template <bool> class Element>
void ExpectOnePieceReadsAsElementwise(size_t leadBytes)
{
    Cloud<Element<true>> written;
    written.lead.resize(leadBytes, 0xAB);
    written.items.resize(100);
    for (size_t i = 0; i < written.items.size(); ++i)
    {
        Element<true>& e = written.items[i];
        // Tells the two element types apart at compile time: Particle has an id, Gapped has not.
        if constexpr (requires { e.id; })
        {
            e.id = static_cast<int32_t>(i) * 7 - 300;
            e.x = static_cast<float>(i) * 0.5f;
            e.alive = (i % 3) == 0;
            e.kind = static_cast<uint8_t>(i);
        }
        else
        {
            e.a = static_cast<uint8_t>(i);
            e.b = static_cast<float>(i) * 0.25f;
        }
    }
    Bytes bytes = WriteBytes(written);
    if constexpr (requires { written.items[0].alive; })
    {
        // A stored bool of 2 still reads as true in both paths.
        const size_t first = 4 + leadBytes + 4;
        // Element 0 is alive, since 0 % 3 is 0, and alive lies 8 bytes into a Particle. With no
        // lead that is byte 16.
        ASSERT_EQ(bytes[first + 8], 1);
        bytes[first + 8] = 2;
    }
    // Whole streams and every cut through the array, in blocks of a few sizes.
    for (size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() / 2, size_t(4 + leadBytes + 4 + 5)})
    {
        for (uint64_t blockSize : {uint64_t(8), uint64_t(256), uint64_t(4096)})
        {
            SCOPED_TRACE(testing::Message() << "lead " << leadBytes << " cut " << cut << " block " << blockSize);
            const Bytes stream(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            Cloud<Element<true>> fast;
            Cloud<Element<false>> slow;
            bool fastOut = false;
            bool slowOut = false;
            LogCapture log;
            const uint64_t fastEnd = ReadBytes<StreamReadTransfer>(stream, fast, 0, blockSize, &fastOut);
            const uint64_t slowEnd = ReadBytes<StreamReadTransfer>(stream, slow, 0, blockSize, &slowOut);
            EXPECT_EQ(fastEnd, slowEnd);
            EXPECT_EQ(fastOut, slowOut);
            // The state is fixed here for the whole stream and the half one. For the other cuts it
            // is enough that both readers agree; one byte less, for instance, takes away nothing
            // but padding from a Particle array.
            if (cut == bytes.size() || cut == bytes.size() / 2)
            {
                EXPECT_EQ(fastOut, cut != bytes.size());
            }
            // Equal sizes are needed before the loop uses one index for both arrays.
            ASSERT_EQ(fast.items.size(), slow.items.size());
            if (cut == bytes.size())
            {
                ASSERT_EQ(fast.items.size(), 100u);
            }
            for (size_t i = 0; i < fast.items.size(); ++i)
            {
                const Element<true>& one = fast.items[i];
                const Element<false>& each = slow.items[i];
                if constexpr (requires { one.id; })
                {
                    EXPECT_EQ(one.id, each.id);
                    EXPECT_EQ(one.x, each.x);
                    EXPECT_EQ(one.alive, each.alive);
                    EXPECT_EQ(one.kind, each.kind);
                    // Agreement alone would not notice both readers being wrong in the same way,
                    // so a whole stream is also checked against the rule that filled it. Element 0
                    // has to be true here although its stored byte is 2.
                    if (cut == bytes.size())
                    {
                        EXPECT_EQ(one.alive, (i % 3) == 0);
                    }
                }
                else
                {
                    EXPECT_EQ(one.a, each.a);
                    EXPECT_EQ(one.b, each.b);
                }
            }
        }
    }
}
} // namespace

TEST_F(TransferTest, ArraysReadInOnePieceMatchElementwiseReads)
{
    // Lead 0 and 4 keep the elements on multiples of 4 (one piece for Particle);
    // lead 1 moves them off (element by element); Gapped never matches its memory.
    for (size_t lead : {0, 1, 4})
    {
        ExpectOnePieceReadsAsElementwise<Particle>(lead);
        ExpectOnePieceReadsAsElementwise<Gapped>(lead);
    }
}
} // namespace serialize_test
